/*
 * Asks for a template name in two modal dialogs, one picking from a list and one taking free text.
 * Each DoModal calls OnInitDialog first, then either puts the question to a scripted answerer or
 * runs the dialog, and reduces the outcome to true for OK and false for the rest. The name is
 * stored in m_name only when it is accepted, so a cancelled dialog leaves the earlier value. No
 * template is loaded or saved here; that is left to the caller.
 */
#include "ui/dialogs/TemplateNameDlgs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/UiRequests.h"
#include "ui/dialogs/DialogValues.h"

namespace {

constexpr const char* kLoadCaption = "Select template to load";
constexpr const char* kSaveCaption = "Save as template";
constexpr const char* kSaveLabel = "New template name:";
constexpr const char* kSaveNote =
    "NOTE: Saving a template will overwrite any existing template with the same name.";

std::vector<std::string> Rows(const QComboBox& combo) {
    std::vector<std::string> rows;
    for (int i = 0; i < combo.count(); ++i)
        rows.push_back(combo.itemText(i).toStdString());
    return rows;
}

} // namespace

// Blanks inside the name are kept. For "  Duo \r\n" the first kept character is at 2 and the last
// at 4, so 4 - 2 + 1 = 3 characters remain: "Duo". Empty or all-blank text gives nullopt, which
// lets callers tell "no name" from a name.
std::optional<std::string> TrimTemplateName(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return std::nullopt;
    return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

// ---- Load

CLoadTemplateDlg::CLoadTemplateDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kLoadCaption));
    setObjectName(QString::number(kTemplateId));
    auto* layout = new QVBoxLayout(this);
    m_list = new QComboBox(this);
    m_list->setObjectName(QString::number(kListId));
    m_list->setMinimumWidth(240);
    layout->addWidget(m_list);
    layout->addWidget(CreateOkCancelButtons(*this));
}

CLoadTemplateDlg::~CLoadTemplateDlg() = default;

void CLoadTemplateDlg::accept() {
    // Taken before the dialog closes; with an empty list the text, and so the name, is empty.
    m_name = m_list->currentText().toStdString();
    QDialog::accept();
}

bool CLoadTemplateDlg::DoModal() {
    const int result = RunDialogRequest([this] {
        // Has to come before the question, because the rows offered to the answerer are read from
        // the combo box.
        OnInitDialog();
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = kLoadCaption;
            question.filters = Rows(*m_list);
            question.buttons = {"OK", "Cancel"};
            const SUiAnswer answer = answerer->Answer(question);
            // findText gives -1 for a name that is not in the list; the selection then stays, and
            // an OK takes the row already selected.
            const int row = m_list->findText(QString::fromStdString(answer.text));
            if (row >= 0)
                m_list->setCurrentIndex(row);
            if (answer.button != 1)
                return 2;
            // Called here as well so that the name is stored in the same way as after a click on
            // OK.
            accept();
            return 1;
        }
        return exec() == QDialog::Accepted ? 1 : 2;
    });
    return result == 1;
}

// ---- Save

CSaveTemplateDlg::CSaveTemplateDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(kSaveCaption));
    setObjectName(QString::number(kTemplateId));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QString::fromUtf8(kSaveLabel), this);
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QString::number(kComboId));
    m_combo->setEditable(true);
    // Typed text must not become a row of the list when Enter is pressed.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_combo->setMinimumWidth(240);
    label->setBuddy(m_combo);
    auto* note = new QLabel(QString::fromUtf8(kSaveNote), this);
    note->setWordWrap(true);
    layout->addWidget(label);
    layout->addWidget(m_combo);
    layout->addWidget(note);
    QDialogButtonBox* buttons = CreateOkCancelButtons(*this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons);
}

CSaveTemplateDlg::~CSaveTemplateDlg() = default;

bool CSaveTemplateDlg::TakeName() {
    // Shared by accept() and the scripted path, so both trim alike. A blank text returns false and
    // leaves m_name untouched. The name is not compared with the existing rows; the note in the
    // dialog is the warning about overwriting.
    const std::optional<std::string> name = TrimTemplateName(m_combo->currentText().toStdString());
    if (!name)
        return false;
    m_name = *name;
    return true;
}

void CSaveTemplateDlg::accept() {
    // A blank name keeps the dialog open for another.
    if (TakeName())
        QDialog::accept();
    else
        m_combo->setFocus();
}

bool CSaveTemplateDlg::DoModal() {
    const int result = RunDialogRequest([this] {
        OnInitDialog();
        // Set after OnInitDialog, since adding rows to an empty combo box can change its edit
        // text; the dialog thus starts with the name held in m_name.
        m_combo->setEditText(QString::fromStdString(m_name));
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = kSaveCaption;
            question.text = kSaveLabel;
            question.filters = Rows(*m_combo);
            question.buttons = {"OK", "Cancel"};
            const SUiAnswer answer = answerer->Answer(question);
            m_combo->setEditText(QString::fromStdString(answer.text));
            if (answer.button != 1)
                return 2;
            // Nobody is there to correct a blank name, so a scripted OK with "   " counts as
            // Cancel instead of keeping the dialog open as accept() does.
            return TakeName() ? 1 : 2;
        }
        return exec() == QDialog::Accepted ? 1 : 2;
    });
    return result == 1;
}
