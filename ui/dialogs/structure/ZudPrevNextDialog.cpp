/*
 * Runs a modal dialog that steps through a score and can place an editor control over one list
 * cell. A button click or a scripted click ends in the virtual Navigate, which asks
 * PrepareToLeave, moves the editor, reloads the dialog's data and then tests the buttons against
 * the new position. A run goes through the opening steps once and then through either the Qt event
 * loop or the scripted rounds; both finish through EndDialog, which keeps the result and the ended
 * flag they share. The in-place editor works as a pair of calls: ShowInPlaceEditor disables the
 * list and RefreshListItem enables it again.
 */
#include "ui/dialogs/structure/ZudPrevNextDialog.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "score/model/PropertiesOwner.h"
#include "ui/dialogs/CheckedMessageBox.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/dialogs/structure/ScrollListBox.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"

namespace {

// The position in this array is cast to ENavigationButton and also indexes m_navigation, so the
// order must stay that of the enum.
constexpr std::array<const char*, kNavigationButtonCount> kNavigationTexts{
    "<< Prev Pa&rt", "<< Prev Pag&e", "<< Prev S&ystem", "Next &System >>", "Next Pa&ge >>", "Next &Part >>"};
// The three-button box of unapplied changes: the program's title, text 112, "Do not display this dialog box
// in the future", and "Apply", "Discard", "Cancel".
constexpr uint32_t kProgramTitle = 57344, kChangesText = 112, kDontShowAgain = 30, kApplyText = 24634,
                   kDiscardText = 24650, kCancelText = 24603;

// Works on its own copy: "<< Prev Pa&rt" gives "<< Prev Part", the label a scripted click is
// compared with.
std::string WithoutMnemonic(std::string text) {
    std::erase(text, '&');
    return text;
}

} // namespace

CZudPrevNextDialog::CZudPrevNextDialog(int32_t templateId, QWidget* parent)
    : QDialog(parent), m_templateId(templateId) {
    for (int i = 0; i < kNavigationButtonCount; ++i) {
        auto* button = new QPushButton(QString::fromUtf8(kNavigationTexts[size_t(i)]), this);
        // The decimal id as object name is what GetDlgItem searches for.
        button->setObjectName(QString::number(kFirstNavigationId + i));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
        // press a navigation button instead of OK.
        button->setAutoDefault(false);
        // The click goes through the virtual Navigate, so an override receives it too; i is
        // captured by value because the loop variable is gone by then.
        connect(button, &QPushButton::clicked, this, [this, i] { Navigate(ENavigationButton(i)); });
        m_navigation[size_t(i)] = button;
    }
}

CZudPrevNextDialog::~CZudPrevNextDialog() = default;

IPropertiesOwner* CZudPrevNextDialog::GetProgramSettings() const {
    if (m_editor == nullptr || m_editor->GetView() == nullptr)
        return nullptr;
    return m_editor->GetView()->GetProgramSettings();
}

// The layout is returned without a parent, so the caller has to add it to its own; the buttons are
// already children of the dialog.
QHBoxLayout* CZudPrevNextDialog::MakeNavigationRow() {
    auto* row = new QHBoxLayout;
    for (QPushButton* button : m_navigation)
        row->addWidget(button);
    return row;
}

bool CZudPrevNextDialog::InitDialog() {
    if (m_initialised)
        return true;
    // Set before the opening runs, so a nested or later call returns true without opening twice.
    m_initialised = true;
    return OnInitDialog();
}

bool CZudPrevNextDialog::OnInitDialog() {
    EnableNavigation(true);
    return true;
}

void CZudPrevNextDialog::EndDialog(int result) {
    m_result = result;
    m_ended = true;
    // Only a visible dialog has to be closed. During the opening steps the code is just recorded,
    // and DoModal finds it in m_ended.
    if (isVisible())
        done(result);
}

int CZudPrevNextDialog::DoModal() {
    return RunDialogRequest([this] {
        // Resetting both lets the same object run again, though InitDialog does its work only the
        // first time. The result stays 2 until EndDialog gives another.
        m_ended = false;
        m_result = 2;
        InitDialog();
        // OnInitDialog may have ended the dialog already; its code is returned and nothing is
        // shown.
        if (m_ended)
            return m_result;
        if (GetUiAnswerer() != nullptr)
            return RunScripted();
        exec();
        return m_result;
    });
}

int CZudPrevNextDialog::RunScripted() {
    IUiAnswerer* answerer = GetUiAnswerer();
    for (int round = 0; round < kMaxScriptRounds && !m_ended; ++round) {
        SUiQuestion question;
        question.kind = SUiQuestion::Dialog;
        question.caption = windowTitle().toStdString();
        question.filters = GetScriptRows();
        question.buttons = {"OK", "Cancel"};
        const SUiAnswer answer = answerer->Answer(question);
        for (const SDialogAction& action : ParseDialogActions(answer.paths)) {
            // An earlier action may have ended the dialog; the remaining ones are dropped.
            if (m_ended)
                break;
            bool navigation = false;
            for (int i = 0; i < kNavigationButtonCount; ++i)
                if (action.clicked && action.label == WithoutMnemonic(kNavigationTexts[size_t(i)])) {
                    // Set even for a disabled button: the click is used up here and does not fall
                    // through to ActScripted.
                    navigation = true;
                    if (m_navigation[size_t(i)]->isEnabled())
                        Navigate(ENavigationButton(i));
                }
            if (!navigation)
                ActScripted(action);
        }
        // A dialog ended by an action gets no button press on top, which could replace its result.
        if (m_ended)
            break;
        if (answer.button == 1)
            OnOK();
        else if (answer.button == 2)
            OnCancel();
    }
    // Reached when the rounds run out. An override of OnCancel may decline to end the dialog, so
    // the code 2 is then forced below.
    if (!m_ended)
        OnCancel();
    if (!m_ended)
        EndDialog(2);
    return m_result;
}

// QDialog's own accept is not called, so the dialog closes only if OnOK reaches EndDialog; an
// override can keep it open. The same holds for reject and OnCancel.
void CZudPrevNextDialog::accept() {
    OnOK();
}

void CZudPrevNextDialog::reject() {
    OnCancel();
}

void CZudPrevNextDialog::OnOK() {
    EndDialog(1);
}

void CZudPrevNextDialog::OnCancel() {
    EndDialog(2);
}

// With enable false, or without an editor, the position keeps its default values and the editor is
// not asked.
void CZudPrevNextDialog::EnableNavigation(bool enable) {
    SNavigationPosition position;
    if (enable && m_editor != nullptr) {
        position.hasPreviousPart = m_editor->HasPreviousPart();
        position.hasPreviousPage = m_editor->HasPreviousPage();
        position.hasPreviousSystem = m_editor->HasPreviousSystem();
        position.hasNextSystem = m_editor->HasNextSystem();
        position.hasNextPage = m_editor->HasNextPage();
        position.hasNextPart = m_editor->HasNextPart();
    }
    const std::array<bool, kNavigationButtonCount> enabled = NavigationEnabling(position, enable);
    for (int i = 0; i < kNavigationButtonCount; ++i)
        m_navigation[size_t(i)]->setEnabled(enabled[size_t(i)]);
}

bool CZudPrevNextDialog::Navigate(ENavigationButton button) {
    if (!PrepareToLeave())
        return false;
    if (m_editor != nullptr) {
        switch (button) {
        case PrevPart:
            m_editor->GoToPreviousPart();
            break;
        case PrevPage:
            m_editor->GoToPreviousPage();
            break;
        case PrevSystem:
            m_editor->GoToPreviousSystem();
            break;
        case NextSystem:
            m_editor->GoToNextSystem();
            break;
        case NextPage:
            m_editor->GoToNextPage();
            break;
        case NextPart:
            m_editor->GoToNextPart();
            break;
        }
        if (IScoreEditorView* view = m_editor->GetView())
            view->RedrawView();
    }
    // Reloading comes after the move, so that it reads the system just reached, and the button
    // tests come last because they depend on the same position.
    ReloadFromScore();
    EnableNavigation(true);
    return true;
}

bool CZudPrevNextDialog::PrepareToLeave() {
    return true;
}

// The base PrepareToLeave does not call this, so a dialog gets the question only by calling it
// itself. The box is built inside the callback and thus appears only if the rule asks for an
// answer.
bool CZudPrevNextDialog::ConfirmPendingChanges() {
    const auto outcome = CPendingChangesRule::Decide(m_changesPending, GetProgramSettings(), [this] {
        CCheckedMessageBox box(this);
        CPendingChangesRule::SAnswer answer;
        answer.result = box.ShowCustomIds(kProgramTitle, kChangesText, kDontShowAgain, kApplyText,
                                          kDiscardText, kCancelText, 0, 0, 0);
        answer.dontAskAgain = box.GetCheckState() != 0;
        return answer;
    });
    switch (outcome) {
    case CPendingChangesRule::Proceed:
        return true;
    case CPendingChangesRule::ApplyAndProceed:
        // ApplyChanges reports no outcome, so navigation continues in any case; clearing the
        // pending flag is left to it.
        ApplyChanges();
        return true;
    case CPendingChangesRule::DiscardAndProceed:
        // The changes are dropped when the dialog reloads the next system.
        m_changesPending = false;
        return true;
    case CPendingChangesRule::Stop:
        break;
    }
    return false;
}

void CZudPrevNextDialog::ReloadFromScore() {}

void CZudPrevNextDialog::ApplyChanges() {}

std::string CZudPrevNextDialog::GetListItemText(int) {
    return {};
}

QWidget* CZudPrevNextDialog::GetDlgItem(int id) const {
    return findChild<QWidget*>(QString::number(id));
}

SCellHit CZudPrevNextDialog::HitTestCell(const CScrollListBox& list, const std::vector<int>& edges,
                                         const QPoint& point, int column) const {
    // The row comes from the list's selection; of the point only x is used, and only when no
    // column is given.
    const int item = list.GetCurSel();
    if (item < 0)
        return {};
    const QRect rect = list.GetItemRect(item);
    // QRect's right() and bottom() lie on the last pixel, so one is added to get exclusive edges:
    // a row at 0 of width 100 has right() 99 and gives 100.
    const SCellRect row{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
    std::vector<int> pixels;
    for (int edge : edges)
        pixels.push_back(DialogUnitsToPixels(*this, edge));
    // The viewport's corner in dialog coordinates links the two systems: with the viewport at x
    // 12, a click at 50 is at 38 within the row.
    const QPoint origin = list.viewport()->mapTo(this, QPoint(0, 0));
    if (column < 0)
        column = ColumnAtX(row, pixels, point.x() - origin.x());
    return PlaceCellEditor(row, pixels, item, column, origin.x(), origin.y());
}

void CZudPrevNextDialog::ShowInPlaceEditor(CScrollListBox& list, int controlId, const QRect& cell) {
    QWidget* control = GetDlgItem(controlId);
    if (control == nullptr)
        return;
    control->setGeometry(cell);
    control->show();
    control->raise();
    // All the text selected and no undo history: the editor starts on the cell's value.
    QLineEdit* edit = qobject_cast<QLineEdit*>(control);
    // lineEdit() is null for a combo box that is not editable, and the text steps below are then
    // skipped.
    if (auto* combo = qobject_cast<QComboBox*>(control))
        edit = combo->lineEdit();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(control))
        spin->selectAll();
    if (edit != nullptr) {
        edit->setText(edit->text());
        edit->selectAll();
    }
    control->setFocus();
    control->update();
    // Disabled only after the editor has taken the focus, since Qt moves the focus on from a
    // widget that is disabled while holding it.
    list.setEnabled(false);
    list.SetCurSel(-1);
}

void CZudPrevNextDialog::RefreshListItem(CScrollListBox& list, int editorId, int, int index) {
    list.DeleteString(index);
    // The text is fetched after the old row has been deleted, so GetListItemText must build it
    // from the dialog's data and not from the list.
    list.InsertString(index, GetListItemText(index));
    if (QWidget* control = GetDlgItem(editorId))
        control->hide();
    list.SetCurSel(index);
    list.setEnabled(true);
}

// Call it once for each list: a second call would connect again and deliver every report twice.
void CZudPrevNextDialog::WatchList(CScrollListBox& list) {
    connect(&list, &CScrollListBox::ButtonDownPosted, this, [this](QPoint point) { OnLButtonDown(point); });
    connect(&list, &CScrollListBox::ScrollPosted, this,
            [this, &list](int code, int) { OnListScrolled(list, code); });
}

void CZudPrevNextDialog::OnListScrolled(CScrollListBox&, int) {}

void CZudPrevNextDialog::OnLButtonDown(const QPoint&) {}

void CZudPrevNextDialog::mousePressEvent(QMouseEvent* event) {
    QDialog::mousePressEvent(event);
    // The position is relative to the dialog, the same coordinates HitTestCell expects.
    OnLButtonDown(event->position().toPoint());
}

std::vector<std::string> CZudPrevNextDialog::GetScriptRows() const {
    return {};
}

void CZudPrevNextDialog::ActScripted(const SDialogAction&) {}
