#pragma once

#include <QDialog>
#include <QWidget>
#include <array>
#include <cstdint>
#include <string>

class QComboBox;
class QLineEdit;
class QSlider;

// The values of a metronome mark the tempo dialog edits: the beat as a note-value code (3 half, 4 quarter,
// 5 eighth), its dots and the beats per minute.
struct STempoDialogValues {
    int32_t beatValue = 4;
    int32_t dots = 0;
    int32_t bpm = 120;
};

// What the tempo dialog shows and does, without a window: the base-note list, the edit's text and the
// slider's position, and the values they give.
class CTempoDlgModel {
public:
    static constexpr int32_t kMinBpm = 30;
    static constexpr int32_t kMaxBpm = 200;
    // The slider counts tens of beats per minute.
    static constexpr int32_t kSliderMin = 3;
    static constexpr int32_t kSliderMax = 20;
    struct SBaseNote {
        const char* text;
        // The note-value code in the low byte, the dots in the next.
        int32_t value;
    };
    static constexpr std::array<SBaseNote, 4> kBaseNotes{
        {{"eighth", 5}, {"quarter", 4}, {"dotted quarter", 0x104}, {"half", 3}}};
    static constexpr int kQuarterIndex = 1;

    explicit CTempoDlgModel(const STempoDialogValues& values);

    // The base note the values name ("quarter" for any other), and the beats per minute in the edit.
    void Init();
    // A base note chosen in the list: the beats per minute change so that the speed stays the same, clamped.
    void ChooseBaseNote(int index);
    // Text typed into the edit: a number sets the beats per minute (clamped) and moves the slider.
    void SetEditText(const std::string& text);
    // The slider moved: the edit shows its position in beats per minute.
    void MoveSlider(int32_t position);
    // OK: the values from the list and the edit; false (nothing taken) when the edit holds no whole number.
    bool Accept();

    int GetBaseNoteIndex() const { return m_baseNote; }
    const std::string& GetEditText() const { return m_editText; }
    int32_t GetSliderPosition() const { return m_slider; }
    const STempoDialogValues& GetValues() const { return m_values; }

private:
    void TakeBaseNote();

    STempoDialogValues m_values;
    int m_baseNote = kQuarterIndex;
    std::string m_editText;
    int32_t m_slider = kSliderMin;
};

// The metronome mark of the tempo dialog, drawn with the music font at the staff size 12.
class CTempoCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CTempoCtrl(QWidget* parent = nullptr);
    void SetValues(int32_t beatValue, int32_t dots, int32_t bpm);
    // Draws the mark into an image of the control's client rectangle less one pixel on each side.
    QImage Render() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int32_t m_beatValue = 4;
    int32_t m_dots = 0;
    int32_t m_bpm = 120;
};

// The modal tempo dialog (template 171, "Tempo") over CTempoDlgModel: the edit "&Tempo value" with its spin
// box, the slider, the list "&Base note" and the metronome mark.
//
// A scripted answerer (tests) is asked in place of the user: the question names the caption, the edit's
// text as its text and the base notes as its rows; each of the answer's paths is an action, in order:
// "Base note=<row>", "Tempo value=<text>" or "Slider=<position>". Its button 1 is OK.
class CTempoDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 171;

    explicit CTempoDlg(const STempoDialogValues& values, QWidget* parent = nullptr);
    ~CTempoDlg() override;
    // Shows the dialog modally on the user-interface thread; true on OK.
    bool DoModal();
    const STempoDialogValues& GetValues() const { return m_model.GetValues(); }
    CTempoDlgModel& GetModel() { return m_model; }

    void accept() override;

private:
    void BuildControls();
    void ShowModel();
    // The spin buttons beside the edit: one beat per minute up or down, within the range.
    void Step(int32_t delta);

    CTempoDlgModel m_model;
    QLineEdit* m_edit = nullptr;
    QSlider* m_slider = nullptr;
    QComboBox* m_combo = nullptr;
    CTempoCtrl* m_display = nullptr;
    bool m_showing = false;
};

// Runs the tempo dialog on the values; true on OK (the values then hold the user's choice).
bool RunTempoDialog(STempoDialogValues& values);
