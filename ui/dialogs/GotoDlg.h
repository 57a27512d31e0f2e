#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// What the Go To dialog shows and does, without a window: for each kind of target (score part, page,
// measure) the smallest, largest and current number, the kind being edited, the edit's text and whether the
// target opens in a new window.
//
// The kind chosen at OK is kept process-wide, so the next Go To opens on it (the page at program start).
class CGotoModel {
public:
    enum EKind : int { KindPart = 0, KindPage = 1, KindMeasure = 2 };
    static constexpr int kKindCount = 3;

    // The caller's values for a kind before the dialog opens.
    void SetRange(int kind, int32_t smallest, int32_t largest, int32_t current);
    int32_t GetSmallest(int kind) const;
    int32_t GetLargest(int kind) const;
    int32_t GetCurrent(int kind) const;
    // Before opening: 0 disables "Open target in new view". After OK: 1 when the box was ticked.
    void SetNewView(int newView) { m_newView = newView; }
    int GetNewView() const { return m_newView; }

    // Opening: the process-wide kind (a score part becomes the page, the part choice is not offered), its
    // current number in the edit, the box unticked.
    void Open();
    // A kind's radio button clicked: the edit is stored for the kind being left, then the new kind's
    // current number is shown.
    void ChooseKind(int kind);
    void SetEditText(const std::string& text) { m_editText = text; }
    void SetNewViewChecked(bool checked) { m_newViewChecked = checked && m_newViewAllowed; }
    // OK: the edit stored for the selected kind, which becomes the process-wide kind; false (nothing
    // taken) when the edit holds no whole number.
    bool Accept();

    int GetKind() const { return m_kind; }
    const std::string& GetEditText() const { return m_editText; }
    bool IsNewViewAllowed() const { return m_newViewAllowed; }
    bool IsNewViewChecked() const { return m_newViewChecked; }
    // "smallest ... largest" of the kind being edited.
    std::string GetRangeText() const;

    static int GetChosenKind();
    static void SetChosenKind(int kind);

private:
    // The edit's number, clamped to the kind's range, becomes its current number; false when the edit
    // holds no whole number (the current number stays).
    bool StoreEdit();

    int32_t m_smallest[kKindCount] = {1, 1, 1};
    int32_t m_largest[kKindCount] = {1, 1, 1};
    int32_t m_current[kKindCount] = {1, 1, 1};
    int m_newView = 1;
    int m_kind = KindPage;
    std::string m_editText;
    bool m_newViewAllowed = true;
    bool m_newViewChecked = false;
};

// The modal "Go To ..." dialog (template 158) over CGotoModel: the radio buttons "&Page" and "&Measure"
// (the "&Score Part" one is kept hidden), the edit "&number:" with its spin buttons and range, and the box
// "Open &target in new view".
//
// A scripted answerer (tests) is asked in place of the user: the question names the caption, the edit's
// text as its text and the kinds as its rows; each of the answer's paths is an action, in order: "Page" or
// "Measure" (a radio click), "number=<text>", "Open target in new view" (toggles the box). Its button 1 is
// OK.
class CGotoDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 158;

    CGotoDlg(CGotoModel& model, QWidget* parent = nullptr);
    ~CGotoDlg() override;
    // Shows the dialog modally on the user-interface thread; true on OK (the model then holds the answer).
    bool DoModal();
    // Opens the dialog on the model; true on OK.
    static bool Run(CGotoModel& model);

    void accept() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildControls();
    void ShowModel();
    void Step(int32_t delta);

    CGotoModel& m_model;
    QRadioButton* m_radios[CGotoModel::kKindCount] = {nullptr, nullptr, nullptr};
    QButtonGroup* m_kinds = nullptr;
    QLabel* m_numberLabel = nullptr;
    QLineEdit* m_edit = nullptr;
    QLabel* m_range = nullptr;
    QCheckBox* m_newView = nullptr;
    bool m_showing = false;
};
