/*
 * Puts a window over CTextStylesDlgModel: the buttons and the list change the model, and ShowModel
 * then copies the model's state back into the widgets, so the widgets hold no state of their own
 * that matters. The caller's collection is written in one place, the Commit after an accepted
 * DoModal. SetCurrentStyle and SetFixedStyle belong before DoModal, and GetCurrentStyle is -1
 * until OK. User clicks and scripted actions end in the same On... methods.
 */
#include "ui/instruments/TextStylesDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "score/instruments/TextStyleLib.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/dialogs/FirstPageDlg.h"
#include "ui/instruments/TextCtrl.h"
#include "ui/instruments/TextStylesLibDialog.h"
#include "ui/instruments/TextStylesNewDlg.h"

namespace {

// Replaces the first "%s" only; a string without one comes back unchanged. The name is inserted as
// plain text, so a percent sign in it has no effect.
std::string WithName(uint32_t id, const std::string& name) {
    std::string text = LoadString(id);
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, name);
    return text;
}

} // namespace

// m_model takes its own copy of the styles, while m_caller stays a reference for the commit, so
// the caller's collection must outlive the dialog.
CTextStylesDlg::CTextStylesDlg(CETextStyleMgr& styles, const std::string& sampleText, QWidget* parent)
    : QDialog(parent), m_caller(styles), m_model(styles) {
    setWindowTitle(kCaption);
    setObjectName(QString::number(kTemplateId));
    auto* layout = new QGridLayout(this);
    auto* listLabel = new QLabel("&Styles:", this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QString::number(kListId));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setMinimumSize(DialogUnitsToPixels(*this, 140), DialogUnitsToPixels(*this, 100));
    listLabel->setBuddy(m_list);
    layout->addWidget(listLabel, 0, 0);
    layout->addWidget(m_list, 1, 0);

    auto* buttons = new QVBoxLayout;
    auto addButton = [this, buttons](int32_t id, const char* text) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QString::number(id));
        // Push buttons in a QDialog are auto-default unless told otherwise; without this, Enter
        // could press one of these commands instead of OK.
        button->setAutoDefault(false);
        buttons->addWidget(button);
        return button;
    };
    m_new = addButton(kNewId, "&New Style...");
    m_font = addButton(kFontId, "&Font...");
    m_delete = addButton(kDeleteId, "&Delete");
    buttons->addSpacing(DialogUnitsToPixels(*this, 8));
    m_addToLibrary = addButton(kAddToLibraryId, "&Add to Library");
    m_import = addButton(kImportId, "&Import from Library...");
    buttons->addStretch(1);
    layout->addLayout(buttons, 1, 1);

    auto* previewLabel = new QLabel("Preview:", this);
    m_preview = new CTextCtrl(this);
    m_preview->setObjectName(QString::number(kPreviewId));
    m_preview->setMinimumHeight(DialogUnitsToPixels(*this, 50));
    // The preview points at the model's own working collection, so an edited font or colour needs
    // just a repaint, not another SetStyles.
    m_preview->SetStyles(&m_model.GetWorking());
    m_preview->SetSampleText(sampleText);
    layout->addWidget(previewLabel, 2, 0, 1, 2);
    layout->addWidget(m_preview, 3, 0, 1, 2);
    layout->addWidget(CreateOkCancelButtons(*this), 4, 0, 1, 2);
    layout->setRowStretch(1, 1);

    // Qt also emits this signal when ShowModel itself clears, refills or selects rows. Without the
    // m_filling test those changes would go back into the model as if the user had made them, and
    // would call ShowModel again from within itself.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_filling)
            return;
        m_model.SelectItem(row);
        ShowModel();
    });
    connect(m_new, &QPushButton::clicked, this, [this] { OnNewStyle(); });
    connect(m_font, &QPushButton::clicked, this, [this] { OnFont(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(m_addToLibrary, &QPushButton::clicked, this, [this] { OnAddToLibrary(); });
    connect(m_import, &QPushButton::clicked, this, [this] { OnImport(); });
    // Must follow the creation of the list, the buttons and the preview, since ShowModel uses them
    // without null checks.
    ShowModel();
}

CTextStylesDlg::~CTextStylesDlg() = default;

void CTextStylesDlg::SetCurrentStyle(int index) {
    m_model.SetCurrentStyle(index);
    ShowModel();
}

void CTextStylesDlg::SetFixedStyle(bool fixed) {
    m_model.SetFixedStyle(fixed);
    ShowModel();
}

// Serves the five command buttons; another id, such as that of the list or the preview, gives
// null.
QPushButton* CTextStylesDlg::GetButton(int32_t id) const {
    switch (id) {
    case kNewId:
        return m_new;
    case kFontId:
        return m_font;
    case kDeleteId:
        return m_delete;
    case kAddToLibraryId:
        return m_addToLibrary;
    case kImportId:
        return m_import;
    default:
        return nullptr;
    }
}

void CTextStylesDlg::ShowModel() {
    m_filling = true;
    // The rows are rebuilt when their number differs from the model's, as after a new, deleted or
    // imported style. With an equal number the texts are set in place, which keeps the list's
    // items and scroll position.
    if (m_list->count() != m_model.GetItemCount()) {
        m_list->clear();
        for (int item = 0; item < m_model.GetItemCount(); ++item)
            m_list->addItem(QString::fromStdString(m_model.GetItemText(item)));
    } else {
        for (int item = 0; item < m_model.GetItemCount(); ++item)
            m_list->item(item)->setText(QString::fromStdString(m_model.GetItemText(item)));
    }
    // A current style without an item gives -1, which leaves the list with no current row.
    m_list->setCurrentRow(m_model.GetSelectedItem());
    m_filling = false;
    // Font has no line here: it stays enabled, also with a fixed style, because changing the
    // current style's font does not change which style is chosen.
    m_list->setEnabled(m_model.IsListEnabled());
    m_new->setEnabled(m_model.IsNewEnabled());
    m_delete->setEnabled(m_model.IsDeleteEnabled());
    m_addToLibrary->setEnabled(m_model.IsAddToLibraryEnabled());
    m_preview->SetStyle(m_model.GetCurrentPosition());
    m_preview->update();
}

void CTextStylesDlg::OnFont() {
    // The font dialog works on local copies, so cancelling it leaves the model untouched.
    tagLogFont font = m_model.GetCurrentStyle().font;
    uint32_t colour = m_model.GetCurrentStyle().colour;
    if (!RunFontColourDialog(font, colour))
        return;
    m_model.SetCurrentFont(font, colour);
    ShowModel();
}

// Asks for the font and colour first, starting from those of the current style, and for the name
// second. Cancelling either dialog adds nothing, because the model is changed only once both
// answers are in.
void CTextStylesDlg::OnNewStyle() {
    tagLogFont font = m_model.GetCurrentStyle().font;
    uint32_t colour = m_model.GetCurrentStyle().colour;
    if (!RunFontColourDialog(font, colour))
        return;
    // The name is asked again until it is one a new style can take, or the user cancels.
    for (;;) {
        CTextStylesNewDlg dialog(this);
        if (!dialog.DoModal())
            return;
        const CTextStylesDlgModel::ENameCheck check = m_model.CheckNewName(dialog.GetName());
        if (check == CTextStylesDlgModel::ENameCheck::Ok) {
            m_model.AddNewStyle(font, colour, dialog.GetName());
            break;
        }
        // Only a name that cannot be stored gets a message here; an empty or taken one just brings
        // up the name dialog again.
        if (check == CTextStylesDlgModel::ENameCheck::NotStorable)
            MessageBoxId(kNameNotStorable, 0, MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
    }
    ShowModel();
}

void CTextStylesDlg::OnDelete() {
    // The message comes before the deletion because it names the current style, and DeleteCurrent
    // makes another one current. It has only an OK button, so it informs and does not ask. For a
    // standard style DeleteCurrent returns false and nothing needs redrawing.
    MessageBoxText(m_model.DeleteMessage(), "", MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
    if (m_model.DeleteCurrent())
        ShowModel();
}

void CTextStylesDlg::OnAddToLibrary() {
    // Checked here as well as by the button's enabling, since this public method can be called
    // without a click.
    if (!m_model.IsAddToLibraryEnabled())
        return;
    const std::string name = m_model.GetCurrentStyle().GetName();
    CETextStyleLib library;
    // The model calls the question only if FindByName gave a valid index of the library; otherwise
    // the style is added without asking. Answering No ends the command before anything is saved.
    const bool added = m_model.AddCurrentToLibrary(library, library.FindByName(name), [&name] {
        return MessageBoxText(WithName(kOverwriteQuestion, name), LoadString(kStyleExistsCaption),
                              MessageBoxStyle::YesNo | MessageBoxStyle::IconQuestion) ==
               MessageBoxResult::Yes;
    });
    if (!added)
        return;
    // Saved now, so that the message tells what is on disk.
    if (library.Save())
        MessageBoxText(WithName(kAddedToLibrary, name), "", MessageBoxStyle::Ok);
    else
        MessageBoxText(WithName(kLibraryNotSaved, name), "",
                       MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
}

void CTextStylesDlg::OnImport() {
    CETextStyleLib library;
    CTextStylesLibDialog dialog(library, this);
    // Styles that the working collection already has are skipped by the model, and the current
    // style stays selected.
    if (dialog.DoModal())
        m_model.Import(dialog.GetChosen());
    ShowModel();
}

bool CTextStylesDlg::DoModal() {
    SUiQuestion question;
    question.caption = kCaption;
    question.text = m_model.GetCurrentStyle().GetName();
    // The names are gathered once, before the dialog runs, so the question lists the styles as
    // they were at the start.
    for (int item = 0; item < m_model.GetItemCount(); ++item)
        question.filters.push_back(m_model.GetItemText(item));
    const bool ok = RunModelDialog(
        *this, question,
        [this](const SDialogAction& action) {
            if (action.label == "Style") {
                // With a fixed style the list is disabled and the action is ignored, as a user's
                // click would be. Of several items with the same text the first is taken; an
                // unknown name keeps the selection.
                if (m_list->isEnabled()) {
                    for (int item = 0; item < m_model.GetItemCount(); ++item) {
                        if (m_model.GetItemText(item) == action.value) {
                            m_model.SelectItem(item);
                            break;
                        }
                    }
                    ShowModel();
                }
                return;
            }
            // A click on a disabled button does nothing, as for a user.
            QPushButton* button = nullptr;
            // Pairing the button with its method lets a single enabled test cover all five
            // commands. An unknown label leaves both null and is ignored.
            void (CTextStylesDlg::*command)() = nullptr;
            if (action.label == "Font") {
                button = m_font;
                command = &CTextStylesDlg::OnFont;
            } else if (action.label == "New Style") {
                button = m_new;
                command = &CTextStylesDlg::OnNewStyle;
            } else if (action.label == "Delete") {
                button = m_delete;
                command = &CTextStylesDlg::OnDelete;
            } else if (action.label == "Add to Library") {
                button = m_addToLibrary;
                command = &CTextStylesDlg::OnAddToLibrary;
            } else if (action.label == "Import from Library") {
                button = m_import;
                command = &CTextStylesDlg::OnImport;
            }
            if (button != nullptr && button->isEnabled())
                (this->*command)();
        },
        [this] { ShowModel(); }, [] {});
    if (!ok)
        return false;
    // Commit appends the added styles to the caller's collection each time it is called, so it
    // runs once here and its result is kept for GetCurrentStyle.
    m_chosen = m_model.Commit(m_caller);
    return true;
}
