#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// What the Format Score dialog edits: five independent actions, each switched on by its own box, with their
// values. The four lengths are in the unit the caller names (inches or centimetres).
struct SFormatScoreValues {
    int32_t measuresPerSystem = 0;
    bool setMeasuresPerSystem = false;
    bool applyPunctuation = false;
    bool setUpIndents = false;
    bool setUpSpacing = false;
    bool scaleScore = false;
    std::string unitText = "mm";
    double betweenSystems = 0.0;
    double belowStaff = 0.0;
    double overStaff = 0.0;
    double indent = 0.0;
    int32_t scalePercent = 100;
    int32_t optimalScalePercent = 100;
};

// The Format Score dialog without a window: the edits' texts, which controls the boxes enable, "Find
// Optimal" and the values OK takes.
class CFormatScoreDlgModel {
public:
    static constexpr int32_t kMinMeasures = 1, kMaxMeasures = 10;
    static constexpr int32_t kMinScale = 10, kMaxScale = 300;

    // The number edits.
    enum EEdit {
        EditMeasures,
        EditIndent,
        EditOverStaff,
        EditBelowStaff,
        EditBetweenSystems,
        EditScale,
        kEditCount
    };
    // The five boxes.
    enum ECheck { CheckMeasures, CheckIndents, CheckSpacing, CheckScale, CheckPunctuation, kCheckCount };
    // The controls the boxes enable: each edit (and the spin beside it) and the "Find Optimal" button.
    enum EControl { ControlEdit, ControlFindOptimal };

    explicit CFormatScoreDlgModel(const SFormatScoreValues& values);

    const std::string& GetText(EEdit edit) const { return m_texts[size_t(edit)]; }
    void SetText(EEdit edit, std::string text) { m_texts[size_t(edit)] = std::move(text); }
    bool GetCheck(ECheck check) const;
    void SetCheck(ECheck check, bool on);
    // The enabling rules: an edit follows its box (the three spacing edits the spacing box), "Find Optimal"
    // the scale box.
    bool IsEditEnabled(EEdit edit) const;
    bool IsFindOptimalEnabled() const { return m_values.scaleScore; }
    // "Find Optimal": the scale edit shows the optimal percentage (nothing while it is disabled).
    void FindOptimal();
    // A spin button: the edit's whole number one up or down, kept in its range.
    void Step(EEdit edit, int32_t delta);
    // OK: every edit read as its stored type; the whole numbers are kept in their spin ranges. The first edit
    // whose text is not a number, with nothing taken, or none.
    std::optional<EEdit> Accept();

    const SFormatScoreValues& GetValues() const { return m_values; }

    // A length in page units shown in a unit of unitsPerUnit page units, rounded to thousandths.
    static double ToUnit(int32_t pageUnits, int32_t unitsPerUnit);
    // A length typed in the unit, back in page units (truncated).
    static int32_t ToPageUnits(double value, int32_t unitsPerUnit);
    // A real number as the edits show it: three decimals.
    static std::string FormatReal(double value);
    // A real number typed into an edit (white space around it allowed); none for any other text.
    static std::optional<double> ParseReal(std::string_view text);

private:
    SFormatScoreValues m_values;
    std::array<std::string, kEditCount> m_texts;
};

// The modal Format Score dialog (template 346) over CFormatScoreDlgModel. "Open Page Setup" closes it as
// cancelled and tells the caller to open the page set-up.
//
// A scripted answerer (tests) is asked in place of the user: the question names the caption and the edits'
// labels as its rows. Each of the answer's paths is an action, in order: "<box text>=1" or "=0" sets a box
// and a bare box text toggles it; "<edit label>=<text>" types into an edit; "Find Optimal" and "Open Page
// Setup" click those buttons. Its button 1 is OK.
class CFormatScoreDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int32_t kTemplateId = 346;
    static constexpr const char* kEnterNumberMessage = "Please enter a number.";

    explicit CFormatScoreDlg(const SFormatScoreValues& values, QWidget* parent = nullptr);
    ~CFormatScoreDlg() override;
    // True on OK (the values then hold the user's).
    bool DoModal();
    // The dialog was closed through "Open Page Setup".
    bool WantsPageSetup() const { return m_openPageSetup; }
    const SFormatScoreValues& GetValues() const { return m_model.GetValues(); }
    CFormatScoreDlgModel& GetModel() { return m_model; }

    void accept() override;

private:
    void BuildControls();
    // Shows the model's texts, boxes and enabling.
    void ShowModel();
    // Takes the values at OK; false (after the message, with the failing edit focused) when one is no number.
    bool TakeValues();
    void OpenPageSetup();

    CFormatScoreDlgModel m_model;
    bool m_openPageSetup = false;
    bool m_showing = false;
    std::array<QLineEdit*, CFormatScoreDlgModel::kEditCount> m_edits{};
    std::array<QCheckBox*, CFormatScoreDlgModel::kCheckCount> m_checks{};
    // The labels and spin buttons each edit enables with it.
    std::array<std::array<QWidget*, 3>, CFormatScoreDlgModel::kEditCount> m_companions{};
    QPushButton* m_findOptimal = nullptr;
};

// Runs the Format Score dialog on the values; 1 on OK (the values then hold the user's), 2 on Cancel, 3 when
// it was closed to open the page set-up.
int RunFormatScoreDialog(SFormatScoreValues& values);
