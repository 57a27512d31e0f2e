/*
 * Collects the settings for formatting a score: measures per system, indent, staff distances,
 * scale and punctuation. The model keeps the check boxes directly in its values but the edits as
 * raw text, which Accept parses and stores as numbers. Handlers and scripted actions change the
 * model, and ShowModel copies it to the controls and greys the edits whose box is clear. An OK
 * passes through TakeValues, which refuses a text that is no number. Opening the page setup ends
 * the dialog as a cancel with a flag set, so the run function has three results.
 */
#include "ui/dialogs/FormatScoreDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/MessageBox.h"
#include "platform/UiRequests.h"
#include "ui/dialogs/DialogValues.h"

namespace {

constexpr const char* kCaption = "Format Score";
// Both button texts double as the action names that a scripted answer uses, so rewording one
// changes what scripts must say.
constexpr const char* kFindOptimalText = "Find Optimal";
constexpr const char* kOpenPageSetupText = "Open Page Setup";

using Model = CFormatScoreDlgModel;

// The boxes' texts and control ids, in ECheck order.
struct SCheckRow {
    const char* text;
    const char* id;
};
constexpr SCheckRow kChecks[Model::kCheckCount] = {{"Set num of measures per system to", "1158"},
                                                   {"Setup indents", "2008"},
                                                   {"Setup spacing", "2009"},
                                                   {"Scale entire score", "2010"},
                                                   {"Apply punctuation", "1182"}};

// The edits' labels (the names scripted answers type into) and control ids, in EEdit order.
struct SEditRow {
    const char* label;
    const char* id;
    const char* labelId;
    const char* unitId;
};
// The measures and the scale have no label id, because their rows show a check box where the
// lengths have a label. The label column still names them to scripts.
constexpr SEditRow kEdits[Model::kEditCount] = {
    {"Measures per system", "1185", "", ""},     {"Indent of first system", "1162", "2078", "2079"},
    {"Over staff", "1163", "2083", "2080"},      {"Below staff", "1164", "2084", "2081"},
    {"Between systems", "1165", "2085", "2082"}, {"Scale", "1186", "", "2128"}};

// Tells apart the edits that Step may change, that Accept reads with ParseDialogInteger, and that
// get the integer message when refused.
bool IsWholeNumberEdit(Model::EEdit edit) {
    return edit == Model::EditMeasures || edit == Model::EditScale;
}

} // namespace

// ---- The model

CFormatScoreDlgModel::CFormatScoreDlgModel(const SFormatScoreValues& values) : m_values(values) {
    m_texts[EditMeasures] = std::to_string(values.measuresPerSystem);
    // Lengths appear with three decimals, and Accept reads that text back: 1.23456 is shown as
    // "1.235", and an OK without any typing stores 1.235.
    m_texts[EditIndent] = FormatReal(values.indent);
    m_texts[EditOverStaff] = FormatReal(values.overStaff);
    m_texts[EditBelowStaff] = FormatReal(values.belowStaff);
    m_texts[EditBetweenSystems] = FormatReal(values.betweenSystems);
    m_texts[EditScale] = std::to_string(values.scalePercent);
}

bool CFormatScoreDlgModel::GetCheck(ECheck check) const {
    switch (check) {
    case CheckMeasures:
        return m_values.setMeasuresPerSystem;
    case CheckIndents:
        return m_values.setUpIndents;
    case CheckSpacing:
        return m_values.setUpSpacing;
    case CheckScale:
        return m_values.scaleScore;
    case CheckPunctuation:
        return m_values.applyPunctuation;
    default:
        return false;
    }
}

// Changes the flag and leaves the numbers' texts alone, so clearing a box and ticking it again
// brings back what was typed.
void CFormatScoreDlgModel::SetCheck(ECheck check, bool on) {
    switch (check) {
    case CheckMeasures:
        m_values.setMeasuresPerSystem = on;
        break;
    case CheckIndents:
        m_values.setUpIndents = on;
        break;
    case CheckSpacing:
        m_values.setUpSpacing = on;
        break;
    case CheckScale:
        m_values.scaleScore = on;
        break;
    case CheckPunctuation:
        m_values.applyPunctuation = on;
        break;
    default:
        break;
    }
}

bool CFormatScoreDlgModel::IsEditEnabled(EEdit edit) const {
    switch (edit) {
    case EditMeasures:
        return m_values.setMeasuresPerSystem;
    case EditIndent:
        return m_values.setUpIndents;
    case EditOverStaff:
    case EditBelowStaff:
    case EditBetweenSystems:
        return m_values.setUpSpacing;
    case EditScale:
        return m_values.scaleScore;
    default:
        return false;
    }
}

void CFormatScoreDlgModel::FindOptimal() {
    if (IsFindOptimalEnabled())
        m_texts[EditScale] = std::to_string(m_values.optimalScalePercent);
}

void CFormatScoreDlgModel::Step(EEdit edit, int32_t delta) {
    if (!IsWholeNumberEdit(edit))
        return;
    // A text that is no whole number counts as low in the sum below. A step down then falls under
    // the range and leaves the text as it is; a step up starts from low.
    const std::optional<int32_t> value = ParseDialogInteger(m_texts[size_t(edit)]);
    const int32_t low = edit == EditMeasures ? kMinMeasures : kMinScale;
    const int32_t high = edit == EditMeasures ? kMaxMeasures : kMaxScale;
    // A step past the range leaves the number where it stands.
    const int64_t next = int64_t(value.value_or(low)) + delta;
    // next is 64 bits wide, so a typed 2147483647 plus 1 is seen as out of range here instead of
    // overflowing.
    if (next < low || next > high)
        return;
    m_texts[size_t(edit)] = std::to_string(next);
}

// Works in two passes. The first parses the texts into numbers and returns the first edit that
// fails, in EEdit order, so a refusal leaves the stored numbers as they were. The second stores
// them, and nullopt then means success. Edits whose box is clear are parsed too, so a bad text in
// a greyed edit also refuses the OK.
std::optional<CFormatScoreDlgModel::EEdit> CFormatScoreDlgModel::Accept() {
    std::array<double, kEditCount> numbers{};
    for (int i = 0; i < kEditCount; ++i) {
        const EEdit edit = EEdit(i);
        if (IsWholeNumberEdit(edit)) {
            const std::optional<int32_t> value = ParseDialogInteger(m_texts[size_t(i)]);
            if (!value)
                return edit;
            numbers[size_t(i)] = *value;
        } else {
            const std::optional<double> value = ParseReal(m_texts[size_t(i)]);
            if (!value)
                return edit;
            numbers[size_t(i)] = *value;
        }
    }
    // Typed whole numbers are kept in the ranges their spin buttons have.
    m_values.measuresPerSystem = std::clamp(int32_t(numbers[EditMeasures]), kMinMeasures, kMaxMeasures);
    m_values.scalePercent = std::clamp(int32_t(numbers[EditScale]), kMinScale, kMaxScale);
    m_values.indent = numbers[EditIndent];
    m_values.overStaff = numbers[EditOverStaff];
    m_values.belowStaff = numbers[EditBelowStaff];
    m_values.betweenSystems = numbers[EditBetweenSystems];
    return std::nullopt;
}

// Divides page units into the user's unit and rounds to three decimals: 100 at 3 per unit is
// 33.3333, floor(33333.33 + 0.5) is 33333, giving 33.333. A divisor of 0 or less yields 0 instead
// of a division by zero.
double CFormatScoreDlgModel::ToUnit(int32_t pageUnits, int32_t unitsPerUnit) {
    if (unitsPerUnit <= 0)
        return 0.0;
    return std::floor(double(pageUnits) / unitsPerUnit * 1000.0 + 0.5) / 1000.0;
}

int32_t CFormatScoreDlgModel::ToPageUnits(double value, int32_t unitsPerUnit) {
    const double units = value * unitsPerUnit;
    if (!std::isfinite(units))
        return 0;
    // The clamp comes before the cast, because casting a double outside int32_t's range is
    // undefined in C++. Infinities and NaN have already left with 0.
    return int32_t(std::clamp(std::trunc(units), double(INT32_MIN), double(INT32_MAX)));
}

std::string CFormatScoreDlgModel::FormatReal(double value) {
    // Written without the locale, so that the point is always a point.
    char text[64];
    // Fixed notation with three decimals: 2.5 becomes "2.500". Very large numbers do not fit in 64
    // characters (1e70 needs 75); to_chars then reports an error and "0.000" is returned.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("0.000");
}

std::optional<double> CFormatScoreDlgModel::ParseReal(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    // from_chars takes a minus sign but no plus sign, so a leading plus is removed here.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "1.5 cm" and "1,5" stop early and are refused, "1e3" passes
    // as 1000. from_chars also reads "inf" and "nan", hence the test for a finite number.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// ---- The dialog

CFormatScoreDlg::CFormatScoreDlg(const SFormatScoreValues& values, QWidget* parent)
    : QDialog(parent), m_model(values) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setObjectName(QString::number(kTemplateId));
    BuildControls();
    ShowModel();
}

CFormatScoreDlg::~CFormatScoreDlg() = default;

void CFormatScoreDlg::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    const QString unit = QString::fromStdString(m_model.GetValues().unitText);
    for (int i = 0; i < Model::kCheckCount; ++i) {
        m_checks[size_t(i)] = new QCheckBox(QString::fromUtf8(kChecks[i].text), this);
        m_checks[size_t(i)]->setObjectName(kChecks[i].id);
    }
    for (int i = 0; i < Model::kEditCount; ++i) {
        m_edits[size_t(i)] = new QLineEdit(this);
        m_edits[size_t(i)]->setObjectName(kEdits[i].id);
        m_edits[size_t(i)]->setMaximumWidth(80);
    }
    // A whole-number edit with its spin buttons.
    auto spinRow = [this](Model::EEdit edit, const char* spinId) {
        auto* row = new QHBoxLayout;
        row->addWidget(m_edits[edit]);
        auto* up = new QToolButton(this);
        up->setArrowType(Qt::UpArrow);
        up->setObjectName(spinId);
        auto* down = new QToolButton(this);
        down->setArrowType(Qt::DownArrow);
        row->addWidget(up);
        row->addWidget(down);
        // ShowModel enables and greys these companions together with the edit; unused places stay
        // null.
        m_companions[edit] = {up, down, nullptr};
        connect(up, &QToolButton::clicked, this, [this, edit] {
            m_model.Step(edit, 1);
            ShowModel();
        });
        connect(down, &QToolButton::clicked, this, [this, edit] {
            m_model.Step(edit, -1);
            ShowModel();
        });
        return row;
    };

    auto* measures = new QHBoxLayout;
    measures->addWidget(m_checks[Model::CheckMeasures]);
    measures->addLayout(spinRow(Model::EditMeasures, "1168"));
    measures->addStretch(1);
    layout->addLayout(measures);

    // The lengths: a box, then label, edit and unit on each row.
    auto* grid = new QGridLayout;
    int row = 0;
    auto lengthRow = [&](Model::EEdit edit) {
        auto* label = new QLabel(QString::fromUtf8(kEdits[edit].label) + ":", this);
        label->setObjectName(kEdits[edit].labelId);
        label->setBuddy(m_edits[edit]);
        auto* unitLabel = new QLabel(unit, this);
        unitLabel->setObjectName(kEdits[edit].unitId);
        grid->addWidget(label, row, 1);
        grid->addWidget(m_edits[edit], row, 2);
        grid->addWidget(unitLabel, row, 3);
        m_companions[edit] = {label, unitLabel, nullptr};
        ++row;
    };
    // The shared row counter gives the indents box row 0 and its edit row 1, the spacing box row 2
    // and the three distances rows 3 to 5. The boxes span four columns; column 0 stays empty on
    // the length rows and so indents them.
    grid->addWidget(m_checks[Model::CheckIndents], row++, 0, 1, 4);
    lengthRow(Model::EditIndent);
    grid->addWidget(m_checks[Model::CheckSpacing], row++, 0, 1, 4);
    lengthRow(Model::EditOverStaff);
    lengthRow(Model::EditBelowStaff);
    lengthRow(Model::EditBetweenSystems);
    grid->setColumnMinimumWidth(0, 16);
    grid->setColumnStretch(4, 1);
    layout->addLayout(grid);

    auto* scale = new QHBoxLayout;
    scale->addWidget(m_checks[Model::CheckScale]);
    scale->addLayout(spinRow(Model::EditScale, "1169"));
    auto* percent = new QLabel("%", this);
    percent->setObjectName("2128");
    // Must come after spinRow, which assigns all three places and would set this one back to null.
    m_companions[Model::EditScale][2] = percent;
    scale->addWidget(percent);
    m_findOptimal = new QPushButton(kFindOptimalText, this);
    m_findOptimal->setObjectName("2012");
    scale->addWidget(m_findOptimal);
    scale->addStretch(1);
    layout->addLayout(scale);
    layout->addWidget(m_checks[Model::CheckPunctuation]);

    // "Open Page Setup" stands apart from OK and Cancel, at the left of the button row.
    auto* buttonRow = new QHBoxLayout;
    auto* pageSetup = new QPushButton(kOpenPageSetupText, this);
    pageSetup->setObjectName("2191");
    // Push buttons in a QDialog are auto-default, so Enter could otherwise press this one instead
    // of OK.
    pageSetup->setAutoDefault(false);
    connect(pageSetup, &QPushButton::clicked, this, &CFormatScoreDlg::OpenPageSetup);
    buttonRow->addWidget(pageSetup);
    buttonRow->addStretch(1);
    buttonRow->addWidget(CreateOkCancelButtons(*this));
    layout->addLayout(buttonRow);

    for (int i = 0; i < Model::kCheckCount; ++i) {
        // setChecked in ShowModel fires this too. Without the test a nested ShowModel would run
        // and clear m_showing while the outer one is still at work. After a user's click, the call
        // below enables or greys the edits of the box.
        connect(m_checks[size_t(i)], &QCheckBox::toggled, this, [this, i](bool on) {
            if (m_showing)
                return;
            m_model.SetCheck(Model::ECheck(i), on);
            ShowModel();
        });
    }
    for (int i = 0; i < Model::kEditCount; ++i) {
        connect(m_edits[size_t(i)], &QLineEdit::textEdited, this,
                [this, i](const QString& text) { m_model.SetText(Model::EEdit(i), text.toStdString()); });
    }
    connect(m_findOptimal, &QPushButton::clicked, this, [this] {
        m_model.FindOptimal();
        ShowModel();
    });
}

void CFormatScoreDlg::ShowModel() {
    m_showing = true;
    for (int i = 0; i < Model::kCheckCount; ++i)
        m_checks[size_t(i)]->setChecked(m_model.GetCheck(Model::ECheck(i)));
    for (int i = 0; i < Model::kEditCount; ++i) {
        const Model::EEdit edit = Model::EEdit(i);
        const QString text = QString::fromStdString(m_model.GetText(edit));
        if (m_edits[size_t(i)]->text() != text)
            m_edits[size_t(i)]->setText(text);
        const bool enabled = m_model.IsEditEnabled(edit);
        m_edits[size_t(i)]->setEnabled(enabled);
        for (QWidget* companion : m_companions[size_t(i)])
            if (companion != nullptr)
                companion->setEnabled(enabled);
    }
    m_findOptimal->setEnabled(m_model.IsFindOptimalEnabled());
    m_showing = false;
}

bool CFormatScoreDlg::TakeValues() {
    const std::optional<Model::EEdit> refused = m_model.Accept();
    if (!refused)
        return true;
    if (IsWholeNumberEdit(*refused))
        ShowEnterIntegerMessage();
    else
        MessageBoxText(kEnterNumberMessage, "", MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
    m_edits[*refused]->setFocus();
    m_edits[*refused]->selectAll();
    return false;
}

// Withholding the base class's accept is what keeps the window open after a refused text.
void CFormatScoreDlg::accept() {
    if (TakeValues())
        QDialog::accept();
}

// The flag is set before reject, which closes the dialog as a cancel: Accept does not run and the
// typed values do not reach the caller. RunFormatScoreDialog tells this from a plain cancel
// through WantsPageSetup.
void CFormatScoreDlg::OpenPageSetup() {
    m_openPageSetup = true;
    reject();
}

bool CFormatScoreDlg::DoModal() {
    const int result = RunDialogRequest([this] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = kCaption;
            for (const SEditRow& row : kEdits)
                question.filters.emplace_back(row.label);
            question.buttons = {"OK", "Cancel", kOpenPageSetupText};
            const SUiAnswer answer = answerer->Answer(question);
            for (const SDialogAction& action : ParseDialogActions(answer.paths)) {
                for (int i = 0; i < Model::kCheckCount; ++i) {
                    if (action.label != kChecks[i].text)
                        continue;
                    const bool on =
                        action.clicked ? !m_model.GetCheck(Model::ECheck(i)) : action.value != "0";
                    m_model.SetCheck(Model::ECheck(i), on);
                }
                for (int i = 0; i < Model::kEditCount; ++i) {
                    if (action.label == kEdits[i].label)
                        m_model.SetText(Model::EEdit(i), action.value);
                }
                if (action.label == kFindOptimalText)
                    m_model.FindOptimal();
                // Leaves at once: later actions and the answer's button are not looked at.
                if (action.label == kOpenPageSetupText) {
                    m_openPageSetup = true;
                    return 2;
                }
            }
            ShowModel();
            if (answer.button != 1)
                return 2;
            // The scripted user cannot type again: a refused text ends the dialog as cancelled.
            return TakeValues() ? 1 : 2;
        }
        return exec() == QDialog::Accepted ? 1 : 2;
    });
    return result == 1;
}

// Returns 1 for OK, 3 for a cancel made to open the page setup and 2 for a plain cancel. values is
// written for 1 alone.
int RunFormatScoreDialog(SFormatScoreValues& values) {
    CFormatScoreDlg dialog(values);
    if (dialog.DoModal()) {
        values = dialog.GetValues();
        return 1;
    }
    return dialog.WantsPageSetup() ? 3 : 2;
}
