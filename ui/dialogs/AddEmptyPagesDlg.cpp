/*
 * Lets the user type two whole numbers, systems per page and measures per system, and hands them
 * back only on OK. The edits hold raw text while the members hold the last accepted numbers, and
 * TakeValues is the step that carries one into the other. A real OK reaches it through accept, a
 * scripted one straight from DoModal. RunAddEmptyPagesDialog wraps the whole round for callers
 * that just have two variables.
 */
#include "ui/dialogs/AddEmptyPagesDlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "platform/UiRequests.h"
#include "ui/dialogs/DialogValues.h"

namespace {

constexpr const char* kCaption = "Add empty pages";
// Both labels are also the keys that DoModal compares scripted actions with, so rewording one
// changes what a script must send.
constexpr const char* kSystemsLabel = "Number of systems";
constexpr const char* kMeasuresLabel = "Number of measures per system";

} // namespace

CAddEmptyPagesDlg::CAddEmptyPagesDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setObjectName(QString::number(kTemplateId));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_systemsEdit = new QLineEdit(this);
    m_systemsEdit->setObjectName("1185");
    m_measuresEdit = new QLineEdit(this);
    m_measuresEdit->setObjectName("1162");
    form->addRow(kSystemsLabel, m_systemsEdit);
    form->addRow(kMeasuresLabel, m_measuresEdit);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    connect(buttons, &QDialogButtonBox::accepted, this, &CAddEmptyPagesDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Needs both edits to exist; shows the members' initial 3 and 3 until a caller sets other
    // values.
    SetValues(m_systems, m_measures);
}

CAddEmptyPagesDlg::~CAddEmptyPagesDlg() = default;

void CAddEmptyPagesDlg::SetValues(int32_t systems, int32_t measures) {
    // Stored unclamped: a start value outside its range is shown as given and is brought in only
    // by TakeValues.
    m_systems = systems;
    m_measures = measures;
    m_systemsEdit->setText(QString::number(systems));
    m_measuresEdit->setText(QString::number(measures));
}

void CAddEmptyPagesDlg::SetTexts(const std::string& systems, const std::string& measures) {
    m_systemsEdit->setText(QString::fromStdString(systems));
    m_measuresEdit->setText(QString::fromStdString(measures));
}

bool CAddEmptyPagesDlg::TakeValues() {
    // Both texts are checked before either member is written, so a bad measures text leaves the
    // old systems number in place too.
    for (QLineEdit* edit : {m_systemsEdit, m_measuresEdit}) {
        if (!ParseDialogInteger(edit->text().toStdString())) {
            ShowEnterIntegerMessage();
            edit->setFocus();
            edit->selectAll();
            return false;
        }
    }
    // Typing 250 systems and 0 measures gives 100 and 1; the edits keep the typed text.
    m_systems =
        std::clamp(*ParseDialogInteger(m_systemsEdit->text().toStdString()), kMinSystems, kMaxSystems);
    m_measures =
        std::clamp(*ParseDialogInteger(m_measuresEdit->text().toStdString()), kMinMeasures, kMaxMeasures);
    return true;
}

void CAddEmptyPagesDlg::accept() {
    // Without the base call the dialog stays open, with the refused text selected for retyping.
    if (TakeValues())
        QDialog::accept();
}

bool CAddEmptyPagesDlg::DoModal() {
    const int result = RunDialogRequest([this] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = kCaption;
            question.filters = {kSystemsLabel, kMeasuresLabel};
            question.buttons = {"OK", "Cancel"};
            const SUiAnswer answer = answerer->Answer(question);
            for (const SDialogAction& action : ParseDialogActions(answer.paths)) {
                if (action.label == kSystemsLabel)
                    m_systemsEdit->setText(QString::fromStdString(action.value));
                else if (action.label == kMeasuresLabel)
                    m_measuresEdit->setText(QString::fromStdString(action.value));
            }
            // The texts are already in the edits here, but the members are still untouched, so a
            // cancel keeps the earlier numbers.
            if (answer.button != 1)
                return 2;
            // The scripted user cannot type again: a refused text ends the dialog as cancelled.
            return TakeValues() ? 1 : 2;
        }
        return exec() == QDialog::Accepted ? 1 : 2;
    });
    return result == 1;
}

bool RunAddEmptyPagesDialog(int32_t& systems, int32_t& measures) {
    CAddEmptyPagesDlg dialog;
    dialog.SetValues(systems, measures);
    if (!dialog.DoModal())
        return false;
    // Reached only after OK; a cancel leaves the caller's variables as they were.
    systems = dialog.GetSystems();
    measures = dialog.GetMeasures();
    return true;
}
