#pragma once

#include <QBrush>
#include <QColor>
#include <QDialog>
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <vector>

#include "midi/playback/PlaybackConsole.h"
#include "ui/playback/MidiConsoleLayout.h"

class CLScroll;
class CMCButton;
class CMCComboBox;
class CMCScrollBar;
class CMidi;
class CMidiConsoleViewProxy;
class CQuillora4Doc;
class CTrPlDlg;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QCursor;
class QLabel;

// The playback console (template 20609): the caption-less "PLAYBACK CONSOLE" window for the MIDI sequence of
// one document, with general volume per port, transposition, tempo, play position and the transport
// buttons, and below them the track strips. At most one exists; it registers itself as the engine's console
// link while it lives, so UpdatePlaybackConsole and the transport's position reports reach it.
//
// The window is dragged by its face and resized vertically only; its top-left corner is kept in settings
// 1280 and 1281. Closing it (Close, Escape, the document's command) hides it at once, ends its registration
// and deletes it when control returns to the event loop; a document that goes away destroys a console that
// shows its sequence at once (DestroyForMidi).
class CMidiConsole : public QDialog, public CPlaybackConsoleLink {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 20609;
    // Settings: the window's left and top on the screen.
    static constexpr int32_t kSettingLeft = 1280, kSettingTop = 1281;
    // Pictures of the sliders (track, thumb, their masks) and the cursor of the instrument heading.
    static constexpr uint32_t kSliderTrack = 761, kSliderTrackMask = 762, kSliderThumb = 763,
                              kSliderThumbMask = 764, kCursorId = 219;
    // Ranges of the volume (percent) and tempo (beats per minute) sliders.
    static constexpr int kMinTempo = 20, kMaxTempo = 300;

    // Becomes the one console and shows the sequence (SetMidi).
    CMidiConsole(CMidi* midi, QWidget* parent = nullptr);
    ~CMidiConsole() override;

    // The open console, or null.
    static CMidiConsole* GetConsole();

    // Points the console at another sequence (null: none); its document's view proxy moves with it.
    void SetMidi(CMidi* midi);
    CMidi* GetMidi() const { return m_midi; }
    // Reads every field from the sequence and lays the strips out again.
    void Refresh();

    // The Close button; others close the console through it too.
    void OnButtonClose();
    // Clears the shown sequence's channel lock and unchecks the Lock button (the strips call it).
    static void ReleaseLock();
    // The strips window scrolled horizontally by dx pixels: every other control of the console follows.
    void OnStripsScrolled(int dx);
    // The strips' face was dragged: the console window moves by the offset.
    void MoveWindowBy(int dx, int dy);
    // The sequence's document is going away: a console showing the sequence, open or closing, is destroyed
    // at once, without offering the conversion.
    static void DestroyForMidi(const CMidi* midi);

    // When set (the default), closing the console offers the document's MIDI-to-notation conversion.
    void SetCloseDocument(bool on) { m_closeDocument = on; }
    bool GetCloseDocument() const { return m_closeDocument; }
    // When set (the default), the console follows the active document.
    void SetFollowActive(bool on) { m_follow = on; }
    bool GetFollowActive() const { return m_follow; }

    // CPlaybackConsoleLink.
    void OnConsoleUpdate(CDocumentContext* document, int32_t code, CMidiHint* hint) override;
    void OnTransportPosition(CMidi* midi) override;

    // ---- The parts of the window, also run by the update codes and the commands
    // The transport buttons show the sequence's playing, paused and recording state.
    void UpdateTransportButtons();
    // The position slider and its measure:beat text follow the transport, except during and just after a
    // drag of the slider.
    void ShowPosition();
    // The volume slider and text show the general volume of the chosen port (or of all devices).
    void UpdateVolumeDisplay();
    // Sets the general volume of the chosen port (or of all devices) to percent.
    void SetGeneralVolume(int percent);
    // Plays the sequence at a tempo set by hand; the transport keeps it.
    void ChangeTempo(double beatsPerMinute);
    // The tempo the transport plays at (the sequence's initial tempo without a transport).
    void ReloadTempo();
    // A scroll notification of one of the three sliders (by its id) with a scroll code and position.
    void OnSliderScroll(int id, int code, int position);
    // The pop-up combo boxes' notifications (the transposition and the port).
    void OnTranspositionNotify(int code);
    void OnPortNotify(int code);
    // A click (or double click) on the L or R box.
    void OnSideClicked(bool right, bool doubleClick);

    // The commands of the buttons.
    void OnPlay();
    void OnRewind();
    void OnStop();
    void OnDefaultTempo();
    void OnInstrumentSettings();
    void OnLock();
    void OnDefault();

    // What the window shows (tests).
    double GetVolume() const { return m_volume; }
    double GetTempo() const { return m_tempo; }
    int GetTransposition() const { return m_transposition; }
    bool IsPositionDragging() const { return m_positionDragging; }
    static int GetPositionHoldOff();
    CTrPlDlg* GetStrips() const { return m_strips; }
    // The window when the strips area is empty: its size is the console's minimum.
    QSize GetMinimumWindowSize() const { return m_minimumSize; }
    const QColor& GetPanelColor() const { return m_panelColour; }
    const QColor& GetBackgroundColor() const { return m_backgroundColour; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    // Set-up (in the order the constructor runs them).
    void CreateTemplateControls();
    void SetUpColours();
    void SetUpSliders();
    void SetUpTransportButtons();
    void SetUpCombos();
    void LayOutFrames();
    void ConnectCommands();

    // Shows the tempo slider for a sequence without a score, the "Default Tempo" button for a score.
    void ShowTempoControls();
    void UpdateTempoDisplay();
    // The measure:beat text of a tick.
    void ShowPositionText(int32_t tick);
    // Destroys the strips window and makes it again for the sequence, aiming the window at the rectangle.
    void PlaceStrips(const SConsoleRect& aim);
    // The headings stand over the columns of the first strip.
    void AlignHeadings();
    // The window's rectangle clamped to the work area and the minimum size, then moved there.
    void ClampAndMove();
    SConsoleRect WindowRect() const;
    SConsoleRect WorkArea() const;
    void MoveWindowTo(const SConsoleRect& rect);
    QPoint SavedPosition() const;
    void SavePosition();
    // The document of the shown sequence (null without one).
    CQuillora4Doc* GetDocument() const;
    // The transport of the sequence, made when asked and missing; null without a sequence.
    class CMidiTransport* Transport(bool make) const;
    // The row of the port combo's choice: its device index, -1 for all devices, below -1 for none.
    int ChosenPort();
    // The pixel rectangle of a template control in client coordinates.
    QRect TemplateRect(int id) const;
    QWidget* Control(int id) const;
    // Ends the console's registration and detaches it from its document.
    void Unregister();

    CMidi* m_midi = nullptr;
    bool m_closeDocument = true;
    bool m_follow = true;
    bool m_closing = false;
    CMidiConsoleViewProxy* m_proxy = nullptr;
    CTrPlDlg* m_strips = nullptr;

    bool m_positionDragging = false;
    int m_transposition = 0;
    double m_volume = 100.0;
    double m_tempo = 120.0;
    bool m_playing = false;
    bool m_paused = false;
    bool m_recording = false;

    QBrush m_panelBrush;
    QBrush m_backgroundBrush;
    QColor m_panelColour;
    QColor m_textColour;
    QColor m_backgroundColour;
    const QCursor* m_cursor = nullptr;
    QSize m_minimumSize;
    int m_margin = 0;
    // The window's set-up has run (the dialog exists); the initialised flag is off while Refresh runs.
    bool m_setUp = false;
    bool m_initialised = false;
    bool m_refreshing = false;
    // How far the strips have scrolled the band sideways (pixels).
    int m_scrollX = 0;
    SDialogBase m_base;

    // The controls the console works with (the template's others are found by id).
    CMCScrollBar* m_volumeSlider = nullptr;
    CMCScrollBar* m_tempoSlider = nullptr;
    CLScroll* m_positionSlider = nullptr;
    CMCComboBox* m_transpositionCombo = nullptr;
    CMCComboBox* m_portCombo = nullptr;
    QComboBox* m_portMaster = nullptr;
    CMCButton* m_rewind = nullptr;
    CMCButton* m_stop = nullptr;
    CMCButton* m_play = nullptr;
    CMCButton* m_record = nullptr;
    QCheckBox* m_left = nullptr;
    QCheckBox* m_right = nullptr;
    QAbstractButton* m_lock = nullptr;
    // Where the tempo value and the "Default Tempo" button stand in the template.
    QRect m_tempoValueHome;
    QRect m_defaultTempoHome;

    // Dragging the window by its face, or resizing it from an edge: the pointer's start on the screen and
    // the window's rectangle then.
    EConsoleHit m_pressHit = EConsoleHit::Move;
    bool m_pressing = false;
    QPoint m_pressGlobal;
    QRect m_pressGeometry;
};
