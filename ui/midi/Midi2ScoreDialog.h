#pragma once

#include <QDialog>
#include <cstdint>

class CMidi;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

// The "MIDI To ZUD" dialog (template 178): the options of converting a MIDI sequence into a score. Its two
// grid lists hold one kind of grid at a time, triplet or not, with the duration grid at most as fine as the
// note-on grid; the finest grid ("1/128") stands for no quantization. The opener reads the fields and the two
// grids in ticks after OK.
class CMidi2ScoreDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 178;
    static constexpr int kGridCount = 10;
    static constexpr int kDefaultGrid = 6;

    CMidi2ScoreDialog(CMidi* midi, QWidget* parent = nullptr);
    ~CMidi2ScoreDialog() override;

    // The entries "1" up to count are appended to the systems-per-page list when the dialog is set up.
    void SetSystemsPerPageCount(int32_t count) { m_systemsPerPageCount = count; }
    // Sets up the controls from the fields (done by DoModal; tests call it to drive the controls).
    void InitDialog();
    // Runs the dialog modally (or through the scripted answerer); true on OK.
    bool DoModal();

    // Grid indexes 5, 7 and 9 are the triplet grids.
    static bool IsTripletGrid(int index) { return index == 5 || index == 7 || index == 9; }
    // The grid of a list index in ticks at the ticks per quarter: 1-4 whole to eighth, 6 sixteenth, 8 32nd,
    // 5, 7 and 9 two thirds of an eighth, sixteenth and 32nd, any other index a 128th.
    static int32_t GridTicks(int index, int32_t ticksPerQuarter);
    int32_t GetNoteOnGrid() const;
    int32_t GetDurationGrid() const;

    bool GetSmoothVoices() const { return m_smoothVoices; }
    bool GetByMidiChannel() const { return m_byMidiChannel; }
    bool GetInterpretTuplets() const { return m_interpretTuplets; }
    bool GetDivideByBeats() const { return m_divideByBeats; }
    bool GetNoQuantization() const { return m_none; }
    int GetNoteOnGridIndex() const { return m_noteOnGrid; }
    int GetDurationGridIndex() const { return m_durationGrid; }
    // Index + 1 voices.
    int GetMaximumVoices() const { return m_maximumVoices; }
    // 0 quantizes note-on and note-off times, 1 note-on times and durations.
    int GetNoteOffOrDuration() const { return m_noteOffOrDuration; }
    // 0 shorten, 1 lengthen, 2 justify.
    int GetLengthMode() const { return m_lengthMode; }
    // 0 automatic, else that many measures.
    int GetMeasuresPerSystem() const { return m_measuresPerSystem; }
    int GetSystemsPerPage() const { return m_systemsPerPage; }
    CMidi* GetMidi() const { return m_midi; }

    void accept() override;

private:
    void BuildControls();
    // A note-on grid chosen (by the user or by the coupling); depth bounds the coupling's back and forth.
    void OnNoteOnGrid(int depth);
    void OnDurationGrid(int depth);
    // The none box's state taken and the controls enabled to match.
    void OnNone();
    // The quantization choice taken from its radios.
    void OnNoteOffOrDuration();
    void SetInterpretTuplets(bool on);

    CMidi* m_midi;
    int32_t m_systemsPerPageCount = 0;
    bool m_smoothVoices = true;
    bool m_byMidiChannel = false;
    bool m_interpretTuplets = false;
    bool m_divideByBeats = true;
    bool m_none = false;
    int m_noteOnGrid = kDefaultGrid;
    int m_durationGrid = kDefaultGrid;
    int m_maximumVoices = 0;
    int m_noteOffOrDuration = 0;
    int m_lengthMode = 2;
    int m_measuresPerSystem = 3;
    int m_systemsPerPage = 0;

    QCheckBox* m_smoothBox = nullptr;
    QCheckBox* m_channelBox = nullptr;
    QCheckBox* m_tupletBox = nullptr;
    QCheckBox* m_beatsBox = nullptr;
    QCheckBox* m_noneBox = nullptr;
    QComboBox* m_noteOnList = nullptr;
    QComboBox* m_durationList = nullptr;
    QComboBox* m_voicesList = nullptr;
    QComboBox* m_measuresList = nullptr;
    QComboBox* m_pagesList = nullptr;
    QRadioButton* m_noteOffRadio = nullptr;
    QRadioButton* m_durationRadio = nullptr;
    QRadioButton* m_lengthRadios[3] = {};
    QLabel* m_noteOnLabel = nullptr;
    QLabel* m_durationLabel = nullptr;
};
