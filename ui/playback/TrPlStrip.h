#pragma once

#include <array>
#include <string>

#include "ui/playback/TrPlLayout.h"

class CChanBox;
class CMCCheckBox;
class CMCComboBox;
class CMCScrollBar;
class CMidi;
class CMidiInstrument;
class CMidiTrack;
class CTrPlDlg;
class QBrush;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollBar;
class QWidget;

// One row of the track strips: a track and one instrument the track uses, shown and edited by sixteen
// controls of kinds 0..15 (CTrPlLayout::EKind) with the ids base + kind, children of the strips window.
// Every row of every strips window is on one process-wide list from construction to destruction, so that a
// change of an instrument refreshes every row that shows its output.
class CTrPlStrip {
public:
    CTrPlStrip();
    // Destroys the controls and leaves the list.
    ~CTrPlStrip();
    CTrPlStrip(const CTrPlStrip&) = delete;
    CTrPlStrip& operator=(const CTrPlStrip&) = delete;

    // The first row of the process-wide list and the next one (the latest made comes first).
    static CTrPlStrip* GetFirst();
    CTrPlStrip* GetNext() const { return m_next; }

    // Makes the row's controls at the row rectangle with ids base + kind from the layout entries (count of
    // them), then fills every field.
    bool Create(const STrPlRect& row, int baseId, CTrPlDlg* parent, CMidiTrack* track,
                CMidiInstrument* instrument, const STrPlEntry* layout, int count);
    // Destroys the controls.
    void DestroyWindows();

    // Shows the instrument's and the track's values in the controls of the kinds first..last.
    void UpdateFields(int first, int last);
    // A notification from the control of a kind: a command code, or a scroll code with its position.
    void OnCommand(int kind, int code);
    void OnScroll(int kind, int code, int pos);

    // The row and its controls move by (dx, dy) (the strips window scrolled).
    void MoveBy(int dx, int dy);
    // The brush of the row's band (0 light, 1 dark): the row's controls take it as their background.
    void SetBackground(int brush);
    int GetBackground() const { return m_brush; }

    CMidiTrack* GetTrack() const { return m_track; }
    // The strips window that holds the row.
    CTrPlDlg* GetParent() const { return m_parent; }
    CMidiInstrument* GetInstrument() const { return m_instrument; }
    const STrPlRect& GetRect() const { return m_rect; }
    int GetBaseId() const { return m_baseId; }
    // The control of a kind, or null when the row has none.
    QWidget* GetControl(int kind) const { return m_controls[size_t(kind)]; }
    // The instrument list's items: the program names, or the drum names of a percussion instrument, in the
    // names of the first instrument map of its output device.
    void FillInstrumentList();
    // The staff names of the score (each once), then every name of its instrument table.
    void FillStaffNameList();

    // The track's staff takes a name: a name of the score's instrument table (case-blind) makes its entry the
    // staff's template, with its program on all four voices and their transpositions following the staff;
    // another staff's name gives its voices' programs and transpositions; then the track is renamed. One undo
    // step "Change staff name".
    void ApplyStaffName(const std::string& name);

private:
    CMidi* GetMidi() const;
    bool IsPlaying() const;
    bool HasScore() const;
    // The parts: one per kind.
    void OnChannelBoxClicked();
    void OnNameEditDone();
    void OnStaffNameDone();
    void OnStaffNameTyped();
    void OnOutputChanged(int kind);
    void OnLockClicked();
    void OnInstrumentChosen();
    void OnMuteClicked();
    void OnSoloClicked();
    void OnValueScroll(int kind, int code, int pos);
    void OnTranspositionChosen();
    // Applies the brush to the controls.
    void ApplyBackground();

    CTrPlStrip* m_next = nullptr;
    CTrPlStrip* m_prev = nullptr;
    CMidiTrack* m_track = nullptr;
    CMidiInstrument* m_instrument = nullptr;
    STrPlRect m_rect;
    CTrPlDlg* m_parent = nullptr;
    std::array<QWidget*, CTrPlLayout::kKinds> m_controls{};
    std::array<STrPlEntry, CTrPlLayout::kKinds> m_layout{};
    int m_layoutCount = 0;
    int m_baseId = 0;
    int m_brush = 0;

    QLabel* m_number = nullptr;
    CChanBox* m_channelBox = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    CMCComboBox* m_staffName = nullptr;
    CMCCheckBox* m_mute = nullptr;
    CMCCheckBox* m_solo = nullptr;
    CMCCheckBox* m_lock = nullptr;
    QScrollBar* m_volumeStore = nullptr;
    CMCScrollBar* m_volume = nullptr;
    QScrollBar* m_panStore = nullptr;
    CMCScrollBar* m_pan = nullptr;
    QLabel* m_volumeText = nullptr;
    QLabel* m_panText = nullptr;
    QComboBox* m_portMaster = nullptr;
    CMCComboBox* m_port = nullptr;
    CMCComboBox* m_channel = nullptr;
    CMCComboBox* m_instrumentList = nullptr;
    CMCComboBox* m_transposition = nullptr;
    // Whether the instrument list holds drum names.
    bool m_listIsPercussion = false;
};
