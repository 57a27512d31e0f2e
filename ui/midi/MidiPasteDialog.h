#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class CMidiClipboard;
class CMidiNumberField;
class CMidiPart;
class CMidiTimeField;
class CMidiTrack;
class QListWidget;
class QRadioButton;

// The paste dialog (template 20610, "Paste Special" of the track overview): where the MIDI clipboard goes
// (time edit 20993 with spin 21000), how often (repeat count 21001 with spin 21002, 1 to 100), how it meets
// what is there (placement radios 21007-21010: into new tracks at the end of the part, mixed in, replacing,
// inserted) and which tracks take it (radios 20994 one track each from the chosen one, 20995 all into the
// chosen one; track list 20996). The opener sets the start tick (the paste position) and the target track,
// runs the dialog and pastes with its results (PasteFromClipboard does that).
//
// The spin moves the time by the snap grid and snaps it against the start tick, as the MIDI view that opens
// the dialog snaps: by default the grid is the sequence's snap grid; SetSnapGrid(0) stands for an opener
// that is no MIDI view (the step is then a quarter note and nothing snaps).
class CMidiPasteDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 20610;

    CMidiPasteDialog(CMidiPart* part, QWidget* parent = nullptr);
    ~CMidiPasteDialog() override;

    CMidiPart* GetPart() const { return m_part; }
    // The paste position; also the reference the time snaps against. The current tick starts there.
    void SetStartTick(int32_t tick);
    int32_t GetStartTick() const { return m_startTick; }
    // The time chosen (after OK, or as the controls stand).
    int32_t GetCurrentTick() const;
    std::string GetTimeText() const;
    // 1 to 100.
    void SetRepeatCount(uint32_t count);
    uint32_t GetRepeatCount() const;
    // Radio group 21007: 0 new tracks, 1 mix (default), 2 replace, 3 insert.
    void SetPlacementChoice(int32_t choice);
    int32_t GetPlacementChoice() const;
    // Radio group 20994: 0 one target track per pasted track (default), 1 all into the target track.
    void SetTrackChoice(int32_t choice);
    int32_t GetTrackChoice() const;
    // The track the paste starts at (preset by the opener; after OK the list's selected entry, or null).
    void SetTargetTrack(CMidiTrack* track) { m_targetTrack = track; }
    CMidiTrack* GetTargetTrack() const { return m_targetTrack; }
    // Index of the target track in the part, -1 without one.
    int GetTargetTrackIndex() const;
    // Whether the track list and radio 20994 can be used (default true).
    void SetTrackListEnabled(bool enabled) { m_trackListEnabled = enabled; }
    bool IsTrackListEnabled() const { return m_trackListEnabled; }
    // The step and snap grid of the spin in ticks; 0 when no MIDI view opened the dialog.
    void SetSnapGrid(int32_t grid) { m_snapGrid = grid; }
    int32_t GetSnapGrid() const { return m_snapGrid; }

    // What the choices mean to the clipboard: its paste mode (0 mix, 1 replace, 2 insert), merging into the
    // target track, pasting into new tracks.
    int GetPasteMode() const;
    bool IsMerge() const { return GetTrackChoice() == 1; }
    bool IsNewTracks() const { return GetPlacementChoice() == 0; }
    // The clipboard's special paste into the part with the dialog's results, as one undo step "Paste" that is
    // rolled back when it fails; false when it failed (or no target track was chosen where one is needed).
    bool PasteFromClipboard(CMidiClipboard& clipboard) const;

    // Sets up the controls from the fields (DoModal does it; tests call it to drive the controls).
    void InitDialog();
    // Runs the dialog modally (or through the scripted answerer); true on OK.
    bool DoModal();
    // Takes the target track from the list, then the fields from the controls.
    void accept() override;

private:
    void OnTimeLeft();
    void OnTimeStepped(int delta);

    CMidiPart* m_part;
    CMidiTrack* m_targetTrack = nullptr;
    int32_t m_startTick = 0;
    bool m_trackListEnabled = true;
    int32_t m_snapGrid = 0;
    CMidiTimeField* m_time = nullptr;
    CMidiNumberField* m_count = nullptr;
    QRadioButton* m_placement[4] = {};
    QRadioButton* m_tracks[2] = {};
    QListWidget* m_trackList = nullptr;
};
