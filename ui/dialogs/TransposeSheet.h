#pragma once

#include <QDialog>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "ui/dialogs/TransposeModel.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollBar;
class QTabWidget;
class QToolButton;

// The small staff of the Type page (control 1088): the clef and key signature being chosen, drawn with the
// music font. The chosen element is drawn in the window-text colour, the other in the grey-text colour; for
// Change Pitch the control is only filled with the button-face colour.
class CThumbKey : public QWidget {
    Q_OBJECT
public:
    explicit CThumbKey(QWidget* parent = nullptr);
    void SetValues(int32_t kind, int32_t clef, int32_t key);
    // The control's picture as it paints it.
    QImage Render() const;
    QSize sizeHint() const override { return {150, 110}; }

    // The staff position (0 the bottom line) of the n-th sharp or flat of a key signature in the clef.
    static int32_t KeySignatureStep(int32_t clef, bool sharps, int n);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int32_t m_kind = CTransposeTypeModel::KindKey;
    int32_t m_clef = 1;
    int32_t m_key = 0;
};

// The Type page (template 156 "Type") over CTransposeTypeModel: the kind radios, the key labels, the small
// staff and its scroll bar, Move notes with Closest / Up / Down, the half steps and octaves with their spin
// buttons, the options and the strategy.
class CTransposeTypePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 156;

    CTransposeTypePage(CTransposeTypeModel& model, QWidget* parent = nullptr);
    // The model's state into the controls (values, enabling, labels, the small staff).
    void ShowModel();
    // The edits' texts into the model; false when one holds no whole number.
    bool ReadEdits();
    CTransposeTypeModel& GetModel() { return m_model; }
    // Called after a change that the Limits page must show.
    void SetLimitsChanged(std::function<void()> changed) { m_limitsChanged = std::move(changed); }

private:
    void BuildControls();
    void Changed();
    // The edits' numbers into the model before an action shows the model again (text that is no number
    // stays in its edit until OK refuses it).
    void PullEdits();

    CTransposeTypeModel& m_model;
    std::function<void()> m_limitsChanged;
    bool m_showing = false;
    QRadioButton* m_kinds[3] = {nullptr, nullptr, nullptr};
    QLabel* m_major = nullptr;
    QLabel* m_minor = nullptr;
    CThumbKey* m_thumb = nullptr;
    QScrollBar* m_scroll = nullptr;
    QCheckBox* m_moveNotes = nullptr;
    QRadioButton* m_closest = nullptr;
    QRadioButton* m_up = nullptr;
    QRadioButton* m_down = nullptr;
    QLineEdit* m_halfSteps = nullptr;
    QToolButton* m_halfStepsSpin[2] = {nullptr, nullptr};
    QLineEdit* m_octaves = nullptr;
    QToolButton* m_octavesSpin[2] = {nullptr, nullptr};
    QCheckBox* m_adjustStems = nullptr;
    QCheckBox* m_moveRests = nullptr;
    QCheckBox* m_transposeSymbols = nullptr;
    QCheckBox* m_askForChord = nullptr;
    QComboBox* m_strategy = nullptr;
};

// The Limits page (template 155 "Limits") over CTransposeRangeModel: Entire Score, Selected Area or the
// measures "from" ... "through", the Part and the Part Voice.
class CTransposeRangePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 155;

    CTransposeRangePage(CTransposeRangeModel& model, QWidget* parent = nullptr);
    void ShowModel();
    // OK: the measure numbers checked; false with the standard message shown when refused.
    bool Validate();
    // The edits' numbers into the model (text that is no number stays in its edit until OK refuses it).
    void PullEdits();
    CTransposeRangeModel& GetModel() { return m_model; }

private:
    void BuildControls();

    CTransposeRangeModel& m_model;
    bool m_showing = false;
    QRadioButton* m_ranges[3] = {nullptr, nullptr, nullptr};
    QLineEdit* m_from = nullptr;
    QToolButton* m_fromSpin[2] = {nullptr, nullptr};
    QLineEdit* m_through = nullptr;
    QToolButton* m_throughSpin[2] = {nullptr, nullptr};
    QComboBox* m_part = nullptr;
    QComboBox* m_voice = nullptr;
};

// The property sheet "Transpose" (string 24609): the Type page first, the Limits page second, OK and
// Cancel, no Apply.
//
// A scripted answerer (tests) is asked in place of the user: the question names the caption and the
// controls' texts as its rows. Each of the answer's paths is an action, in order: a radio's text
// ("Clef", "Key", "Change Pitch", "Closest", "Up", "Down", "Entire Score", "Selected Area", "Measure")
// clicks it; "<check box text>=1" or "=0" sets a box; "Key=<n>" or "Clef=<n>" moves the scroll bar to the
// key or clef; "No. of 1/2 Steps=<text>", "No. of Octaves=<text>", "from=<text>" and "through=<text>" type
// into the edits; "Part=<row>", "Part Voice=<row>" and "Strategy=<row>" choose a combo's row. A control that
// is disabled at that moment is left alone. Button 1 is OK; an OK the pages refuse shows its message and
// asks the answerer again.
class CTransposeSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kCaptionId = 24609;

    CTransposeSheet(CTransposeTypeModel& type, CTransposeRangeModel& limits, QWidget* parent = nullptr);
    ~CTransposeSheet() override;
    // Opens the pages (currentStaffChoice as CTransposeTypeModel::Open takes it) and runs the sheet
    // modally; true on OK, the models then hold the answer.
    bool DoModal(int32_t currentStaffChoice);
    void accept() override;

    CTransposeTypePage* GetTypePage() const { return m_typePage; }
    CTransposeRangePage* GetRangePage() const { return m_rangePage; }
    QTabWidget* GetTabs() const { return m_tabs; }

private:
    // One scripted action; false when no control answers to it.
    void RunAction(const std::string& label, const std::string& value, bool clicked);
    // The checks of OK: the edits of both pages; false (message shown) when refused.
    bool Validate();

    CTransposeTypeModel& m_type;
    CTransposeRangeModel& m_limits;
    QTabWidget* m_tabs = nullptr;
    CTransposeTypePage* m_typePage = nullptr;
    CTransposeRangePage* m_rangePage = nullptr;
};
