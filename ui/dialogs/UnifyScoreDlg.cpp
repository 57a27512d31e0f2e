/*
 * Builds and runs a modal box of check boxes and radios over the plain values in m_values.
 * LoadControls copies the values into the controls and ReadControls copies them back, while
 * UpdateEnabling takes its decisions from the values, so it has to follow a load or a read.
 * DoModal loads afresh, then either replays a scripted answer as clicks on the same controls or
 * lets the user work in exec(). Both ways end in ReadControls on OK, so the caller finds the
 * result in m_values.
 */
#include "ui/dialogs/UnifyScoreDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <vector>

#include "platform/UiRequests.h"
#include "ui/dialogs/DialogValues.h"

namespace {

constexpr const char* kCaption = "Redir Izoro";
// These texts are lookup keys as well as labels: FindControl compares them with the buttons'
// texts, so each has to stay unique within the dialog.
constexpr const char* kUnifyKeysText = "Unify Key Signatures";
constexpr const char* kKeyTopmostText = "Based on Topmost Staffline";
constexpr const char* kKeyFirstMeasureText = "Based on First Measure";
constexpr const char* kUnifyTimesText = "Unify Time Signatures";
constexpr const char* kUnifyClefsText = "Unify Clef Signs";
constexpr const char* kParseText = "Parse for changes";
constexpr const char* kUnifySpacingText = "Unify System, Staff and Line Spacing";
constexpr const char* kSpacingActiveText = "Based on active System";
constexpr const char* kSpacingFirstText = "Based on 1st System";
constexpr const char* kDoNotLaunchText = "Do not launch Redir Izoro after Recognition";
constexpr const char* kNoteText =
    "Note: Uncheck Unify Key Signatures if this is an orchestral score with transposed instruments.";
// Indentation of the controls that depend on a box above them.
constexpr int kIndent = 20;

// The id becomes the object name in decimal digits, 1040 giving "1040", so a control can be found
// by number as well as by text.
template <class TButton> TButton* MakeButton(QWidget* parent, const char* text, int id) {
    auto* button = new TButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::number(id));
    return button;
}

// Two radios side by side under their box, indented, in a group of their own.
QWidget* RadioPair(QWidget* parent, QRadioButton* a, QRadioButton* b) {
    auto* row = new QWidget(parent);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(kIndent, 0, 0, 0);
    // Adding a radio to this layout also moves it from the group box to row, its new parent.
    layout->addWidget(a);
    layout->addWidget(b);
    // The group makes the two radios exclusive: checking one clears the other, which LoadControls
    // relies on when it checks a single radio of a pair.
    auto* group = new QButtonGroup(row);
    group->addButton(a);
    group->addButton(b);
    return row;
}

} // namespace

CUnifyScoreDlg::CUnifyScoreDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setObjectName(QString::number(kTemplateId));
    auto* layout = new QVBoxLayout(this);

    auto* signatures = new QGroupBox("Signatures", this);
    auto* signatureLayout = new QVBoxLayout(signatures);
    m_unifyKeys = MakeButton<QCheckBox>(signatures, kUnifyKeysText, 1040);
    m_keyTopmost = MakeButton<QRadioButton>(signatures, kKeyTopmostText, 1056);
    m_keyFirstMeasure = MakeButton<QRadioButton>(signatures, kKeyFirstMeasureText, 1057);
    m_unifyTimes = MakeButton<QCheckBox>(signatures, kUnifyTimesText, 1041);
    m_unifyClefs = MakeButton<QCheckBox>(signatures, kUnifyClefsText, 1042);
    m_parse = MakeButton<QCheckBox>(signatures, kParseText, 1158);
    signatureLayout->addWidget(m_unifyKeys);
    signatureLayout->addWidget(RadioPair(signatures, m_keyTopmost, m_keyFirstMeasure));
    signatureLayout->addWidget(m_unifyTimes);
    signatureLayout->addWidget(m_unifyClefs);
    // Indented like the radio pairs because this box depends on Unify Clef Signs just above it.
    auto* parseRow = new QWidget(signatures);
    auto* parseLayout = new QVBoxLayout(parseRow);
    parseLayout->setContentsMargins(kIndent, 0, 0, 0);
    parseLayout->addWidget(m_parse);
    signatureLayout->addWidget(parseRow);
    layout->addWidget(signatures);

    auto* spacing = new QGroupBox("Spacing", this);
    auto* spacingLayout = new QVBoxLayout(spacing);
    m_unifySpacing = MakeButton<QCheckBox>(spacing, kUnifySpacingText, 1043);
    m_spacingActive = MakeButton<QRadioButton>(spacing, kSpacingActiveText, 1058);
    m_spacingFirst = MakeButton<QRadioButton>(spacing, kSpacingFirstText, 1059);
    spacingLayout->addWidget(m_unifySpacing);
    spacingLayout->addWidget(RadioPair(spacing, m_spacingActive, m_spacingFirst));
    layout->addWidget(spacing);

    auto* note = new QLabel(QString::fromUtf8(kNoteText), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    m_doNotLaunch = MakeButton<QCheckBox>(this, kDoNotLaunchText, 1182);
    layout->addWidget(m_doNotLaunch);
    layout->addWidget(CreateOkCancelButtons(*this));

    // A click on one of the three boxes reads the controls and applies the enabling rules again.
    for (QCheckBox* box : {m_unifyKeys, m_unifyClefs, m_unifySpacing})
        connect(box, &QCheckBox::clicked, this, [this] {
            ReadControls();
            UpdateEnabling();
        });
    connect(m_doNotLaunch, &QCheckBox::clicked, this,
            [this](bool checked) { m_values.doNotLaunch = checked; });
    // The radios, Unify Time Signatures and Parse have no click handler of their own, so a change
    // to one of them reaches m_values here or at the next click on one of the three boxes above.
    connect(this, &QDialog::accepted, this, [this] { ReadControls(); });
    LoadControls();
}

CUnifyScoreDlg::~CUnifyScoreDlg() = default;

// setChecked does not emit clicked, so loading never starts the click handlers, which would read
// half-loaded controls back over the values.
void CUnifyScoreDlg::LoadControls() {
    m_unifyKeys->setChecked(m_values.unifyKeys);
    (m_values.keyBasis == SUnifyScoreValues::kKeyBasisFirstMeasure ? m_keyFirstMeasure : m_keyTopmost)
        ->setChecked(true);
    m_unifyTimes->setChecked(m_values.unifyTimes);
    m_unifyClefs->setChecked(m_values.unifyClefs);
    m_parse->setChecked(m_values.parseForChanges);
    m_unifySpacing->setChecked(m_values.unifySpacing);
    (m_values.spacingBasis == SUnifyScoreValues::kSpacingBasisFirstSystem ? m_spacingFirst : m_spacingActive)
        ->setChecked(true);
    m_doNotLaunch->setChecked(m_values.doNotLaunch);
    UpdateEnabling();
}

// Disabled controls are read too, so a basis chosen earlier survives while the box it depends on
// is clear.
void CUnifyScoreDlg::ReadControls() {
    m_values.unifyKeys = m_unifyKeys->isChecked();
    m_values.keyBasis = m_keyFirstMeasure->isChecked() ? SUnifyScoreValues::kKeyBasisFirstMeasure
                                                       : SUnifyScoreValues::kKeyBasisTopmostStaff;
    m_values.unifyTimes = m_unifyTimes->isChecked();
    m_values.unifyClefs = m_unifyClefs->isChecked();
    m_values.parseForChanges = m_parse->isChecked();
    m_values.unifySpacing = m_unifySpacing->isChecked();
    m_values.spacingBasis = m_spacingFirst->isChecked() ? SUnifyScoreValues::kSpacingBasisFirstSystem
                                                        : SUnifyScoreValues::kSpacingBasisActiveSystem;
    m_values.doNotLaunch = m_doNotLaunch->isChecked();
}

// Decides from m_values, not from the controls, which is why the click handler calls ReadControls
// first. Disabling a control leaves its check mark as it is.
void CUnifyScoreDlg::UpdateEnabling() {
    m_keyTopmost->setEnabled(m_values.IsKeyBasisEnabled());
    m_keyFirstMeasure->setEnabled(m_values.IsKeyBasisEnabled());
    m_parse->setEnabled(m_values.IsParseEnabled());
    m_spacingActive->setEnabled(m_values.IsSpacingBasisEnabled());
    m_spacingFirst->setEnabled(m_values.IsSpacingBasisEnabled());
}

QAbstractButton* CUnifyScoreDlg::FindControl(const char* text) const {
    for (QAbstractButton* button : findChildren<QAbstractButton*>())
        if (button->text() == QString::fromUtf8(text))
            return button;
    return nullptr;
}

bool CUnifyScoreDlg::DoModal() {
    // Loaded again because the caller sets m_values after the constructor has already shown the
    // defaults.
    LoadControls();
    const int result = RunDialogRequest([this] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = kCaption;
            question.filters = {kUnifyKeysText,    kKeyTopmostText, kKeyFirstMeasureText, kUnifyTimesText,
                                kUnifyClefsText,   kParseText,      kUnifySpacingText,    kSpacingActiveText,
                                kSpacingFirstText, kDoNotLaunchText};
            question.buttons = {"OK", "Cancel"};
            const SUiAnswer answer = answerer->Answer(question);
            // Each action acts as a click would: a disabled control is left alone.
            for (const SDialogAction& action : ParseDialogActions(answer.paths)) {
                // The enabled test sees the effect of the earlier actions, so their order matters:
                // with both boxes clear, "Unify Clef Signs=1" followed by "Parse for changes=1"
                // ticks both, while the reverse order skips Parse.
                QAbstractButton* control = FindControl(action.label.c_str());
                if (control == nullptr || !control->isEnabled())
                    continue;
                const bool on = action.clicked || action.value != "0";
                // Clicking only on a difference sets a state instead of toggling it. A checked
                // radio stays checked when clicked, so "=0" on it changes nothing; its partner has
                // to be chosen.
                if (control->isChecked() != on)
                    control->click();
            }
            if (answer.button != 1)
                return 2;
            // This branch does not go through accept(), so the handler of the accepted signal does
            // not run and the values are read here.
            ReadControls();
            return 1;
        }
        return exec() == QDialog::Accepted ? 1 : 2;
    });
    return result == 1;
}
