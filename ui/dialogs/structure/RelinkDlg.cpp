/*
 * Lets the user tick which staves the current system's lines belong to, then hands the ticks to
 * the score editor. The model holds the rows, flags and counts; the list and the ten check boxes
 * are a view of it, refreshed by FillList and LayoutBoxes. A box click goes through OnBoxClicked
 * into the model and marks changes pending. Relink checks the count before it touches the score,
 * and both Apply and OK go through it. After Apply or a merge, ReloadFromScore replaces the
 * model's state with what the editor reports, so unsaved ticks are lost at that point.
 */
#include "ui/dialogs/structure/RelinkDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/MessageBox.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/dialogs/structure/ScrollListBox.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"

namespace {

// The list's columns: the staff name up to 86 dialog units, the abbreviation up to 140, then the rest.
const std::vector<int> kTabStops = {86, 140};
// In pixels, unlike the tab stops, which are dialog units.
constexpr int kColumnGap = 6;
// The order matters: the combo index goes straight to SetScopeIndex, where 1 means "System +" and
// everything else "System".
constexpr const char* kScopeItems[] = {"System", "System +"};
// Shared by the boxes' accessible names and the scripted "Box k" actions, so both change together.
constexpr const char* kBoxLabel = "Box ";

} // namespace

CRelinkDlg::CRelinkDlg(QWidget* parent) : CZudPrevNextDialog(kTemplateId, parent) {
    setWindowTitle("Re-link parts");
    auto* layout = new QVBoxLayout(this);

    m_list = new CScrollListBox(this);
    m_list->setObjectName(QString::number(kListId));
    auto* listLabel = new QLabel("Part Name && Abbr", this);
    listLabel->setBuddy(m_list);
    layout->addWidget(listLabel);

    // The boxes stand in a narrow column left of the list, each placed beside the row it stands for.
    auto* listRow = new QHBoxLayout;
    // The column has no layout of its own; LayoutBoxes sets each box's geometry by hand to follow
    // the list's rows.
    m_boxColumn = new QWidget(this);
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth);
    m_boxColumn->setFixedWidth(indicator + 6);
    for (int k = 0; k < CRelinkModel::kBoxCount; ++k) {
        auto* box = new QCheckBox(m_boxColumn);
        box->setObjectName(QString::number(kFirstBoxId + k));
        box->setAccessibleName(QString("%1%2").arg(kBoxLabel).arg(k));
        box->hide();
        // Uses clicked rather than toggled, because clicked is not emitted by setChecked and so
        // LayoutBoxes cannot be taken for the user.
        connect(box, &QCheckBox::clicked, this, [this, k] { OnBoxClicked(k); });
        m_boxes[size_t(k)] = box;
    }
    listRow->addWidget(m_boxColumn);
    listRow->addWidget(m_list, 1);

    auto* buttons = new QVBoxLayout;
    QDialogButtonBox* okCancel = CreateOkCancelButtons(*this);
    okCancel->setOrientation(Qt::Vertical);
    buttons->addWidget(okCancel);
    m_apply = new QPushButton("&Apply", this);
    m_apply->setObjectName(QString::number(kApplyId));
    // Keeps Apply from becoming the default button, the one Enter presses, when it takes the
    // focus.
    m_apply->setAutoDefault(false);
    connect(m_apply, &QPushButton::clicked, this, [this] { ApplyChanges(); });
    buttons->addWidget(m_apply);
    buttons->addStretch(1);
    listRow->addLayout(buttons);
    layout->addLayout(listRow);

    auto* options = new QHBoxLayout;
    m_scope = new QComboBox(this);
    m_scope->setObjectName(QString::number(kScopeId));
    for (const char* item : kScopeItems)
        m_scope->addItem(item);
    auto* scopeLabel = new QLabel("A&pply To", this);
    scopeLabel->setBuddy(m_scope);
    options->addWidget(scopeLabel);
    options->addWidget(m_scope);
    options->addSpacing(DialogUnitsToPixels(*this, 20));
    m_merge = new QCheckBox("Merge with", this);
    m_merge->setObjectName(QString::number(kMergeId));
    options->addWidget(m_merge);
    options->addStretch(1);
    layout->addLayout(options);
    layout->addLayout(MakeNavigationRow());

    // Ten rows show at a time, one box beside each.
    const int rowHeight = QFontMetrics(m_list->font()).height();
    // The list's delegate makes rows one font line high, so the height is exact: 16-pixel lines
    // and a 1-pixel frame give 10 * 16 + 2 = 162.
    m_list->setFixedHeight(rowHeight * CRelinkModel::kBoxCount + 2 * m_list->frameWidth());
    m_list->setMinimumWidth(DialogUnitsToPixels(*this, 190));
    WatchList(*m_list);
}

CRelinkDlg::~CRelinkDlg() = default;

// Tab stops and style are set before the rows are loaded, and the scope is chosen before
// ReloadFromScore copies it into the model.
bool CRelinkDlg::OnInitDialog() {
    CZudPrevNextDialog::OnInitDialog();
    m_list->SetTabStops(kTabStops);
    m_list->SetListStyle(CScrollListBox::kShortenTexts | CScrollListBox::kNoRepaint);
    m_list->SetBackgroundColourIndex(CScrollListBox::kColourButtonFace);
    m_list->SetColumnGap(kColumnGap);
    m_scope->setCurrentIndex(0);
    ReloadFromScore();
    return true;
}

// Without an editor the model is loaded empty, which leaves an empty list and hides every box.
void CRelinkDlg::ReloadFromScore() {
    if (m_editor != nullptr)
        m_editor->LoadRelinkModel(m_model);
    else
        m_model.Load({}, {});
    ReadScope();
    // What was loaded is what the score holds: nothing is pending any more.
    m_changesPending = false;
    FillList();
    // Comes after FillList, since the boxes take their positions from the list's row rectangles.
    LayoutBoxes();
}

// List and model both go back to row 0, so box 0 stands for the first row again.
void CRelinkDlg::FillList() {
    m_list->ResetContent();
    for (int row = 0; row < m_model.GetRowCount(); ++row)
        m_list->AddString(m_model.GetListItemText(row));
    m_list->SetTopIndex(0);
    m_model.SetTopRow(0);
}

void CRelinkDlg::ReadScope() {
    m_model.SetScopeIndex(m_scope->currentIndex());
}

// Box k shows row top + k: with top row 3, box 2 stands for row 5. Must run again whenever the top
// row, the links or the geometry change.
void CRelinkDlg::LayoutBoxes() {
    for (int k = 0; k < CRelinkModel::kBoxCount; ++k) {
        QCheckBox* box = m_boxes[size_t(k)];
        if (!m_model.IsBoxShown(k)) {
            box->hide();
            continue;
        }
        const QRect row = m_list->GetItemRect(m_model.RowOfBox(k));
        const QRect viewport = m_list->viewport()->rect();
        // The row's rectangle is in viewport coordinates and the box's in those of its column, so
        // the point is mapped through the dialog, their common ancestor.
        const QPoint topLeft = m_boxColumn->mapFrom(this, m_list->viewport()->mapTo(this, row.topLeft()));
        const QSize size = box->sizeHint();
        // Centres the box on its row: a 13-pixel box in a 16-pixel row starts 1 pixel down.
        box->setGeometry(0, topLeft.y() + (row.height() - size.height()) / 2, m_boxColumn->width(),
                         size.height());
        {
            const QSignalBlocker quiet(box);
            box->setChecked(m_model.IsBoxChecked(k));
        }
        // A row scrolled out of the list's window (a list made smaller than ten rows) has no box.
        box->setVisible(row.isValid() && viewport.contains(row.center()));
    }
}

// Asks the list for its real top row instead of relying on the scroll code, which need not
// describe the movement.
void CRelinkDlg::OnListScrolled(CScrollListBox& list, int) {
    m_model.SetTopRow(list.GetTopIndex());
    LayoutBoxes();
}

void CRelinkDlg::resizeEvent(QResizeEvent* event) {
    CZudPrevNextDialog::resizeEvent(event);
    LayoutBoxes();
}

// The layout may not have had its final geometry when OnInitDialog placed the boxes, so they are
// placed again here.
void CRelinkDlg::showEvent(QShowEvent* event) {
    CZudPrevNextDialog::showEvent(event);
    LayoutBoxes();
}

// Qt has already switched the box when clicked arrives, so isChecked gives the new state.
void CRelinkDlg::OnBoxClicked(int k) {
    if (!m_model.IsBoxShown(k))
        return;
    m_model.ClickBox(k, m_boxes[size_t(k)]->isChecked());
    m_list->SetCurSel(m_model.RowOfBox(k));
    m_changesPending = true;
}

std::string CRelinkDlg::GetListItemText(int index) {
    return m_model.GetListItemText(index);
}

bool CRelinkDlg::PrepareToLeave() {
    return ConfirmPendingChanges();
}

// The ticks must match the number of staves loaded: with 4 staves and 3 ticks, message 78 asks for
// 1 more and the score stays untouched.
bool CRelinkDlg::Relink() {
    // The combo has no change handler, so its choice is fetched just before use.
    ReadScope();
    uint32_t difference = 0;
    if (m_model.CheckCount(difference) != 0) {
        MessageBoxText(m_model.GetCountMessage(), "", MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
        return false;
    }
    m_changesPending = false;
    m_model.ClearPendingChanges();
    if (m_editor != nullptr)
        m_editor->RelinkCurrentSystem(m_model.GetLinkedRows(), m_model.GetScopeCode());
    return true;
}

void CRelinkDlg::ApplyChanges() {
    if (!Relink())
        return;
    if (m_editor != nullptr && m_editor->GetView() != nullptr)
        m_editor->GetView()->UpdateAllViews();
    // Makes the score's present links the new baseline for the count check.
    ReloadFromScore();
}

void CRelinkDlg::OnOK() {
    if (Relink())
        EndDialog(1);
}

bool CRelinkDlg::Navigate(ENavigationButton button) {
    if ((button != PrevSystem && button != NextSystem) || !m_merge->isChecked())
        return CZudPrevNextDialog::Navigate(button);
    // Asked before merging, because the reload below discards the ticks.
    if (!PrepareToLeave())
        return false;
    if (m_editor != nullptr) {
        m_editor->MergeCurrentSystem(button == NextSystem);
        if (IScoreEditorView* view = m_editor->GetView())
            view->RedrawView();
    }
    EnableNavigation(true);
    ReloadFromScore();
    return true;
}

// Lists every row, including those scrolled out of view, with the tab between name and
// abbreviation kept.
std::vector<std::string> CRelinkDlg::GetScriptRows() const {
    std::vector<std::string> rows;
    for (int row = 0; row < m_model.GetRowCount(); ++row)
        rows.push_back(std::string(m_model.IsLinked(row) ? "[x] " : "[ ] ") + m_model.GetListItemText(row));
    return rows;
}

void CRelinkDlg::ActScripted(const SDialogAction& action) {
    if (action.clicked && action.label.rfind(kBoxLabel, 0) == 0) {
        const std::optional<int32_t> k =
            ParseDialogInteger(action.label.substr(std::string(kBoxLabel).size()));
        // The range is checked before k is used as an index into m_boxes.
        if (k && *k >= 0 && *k < CRelinkModel::kBoxCount && m_model.IsBoxShown(*k)) {
            QCheckBox* box = m_boxes[size_t(*k)];
            {
                const QSignalBlocker quiet(box);
                // Switches the box first, as a real click would, because OnBoxClicked reads the
                // new state from the widget.
                box->setChecked(!m_model.IsBoxChecked(*k));
            }
            OnBoxClicked(*k);
        }
    } else if (action.label == "Top") {
        if (const std::optional<int32_t> top = ParseDialogInteger(action.value)) {
            m_list->SetTopIndex(*top);
            // The list reports scrolling through a queued call, so the model is told at once for
            // the next scripted action.
            m_model.SetTopRow(*top);
            LayoutBoxes();
        }
    } else if (action.label == "Apply To") {
        // An unknown text gives -1 and leaves the scope as it was.
        const int index = m_scope->findText(QString::fromStdString(action.value));
        if (index >= 0)
            m_scope->setCurrentIndex(index);
    } else if (action.clicked && action.label == "Merge with") {
        m_merge->setChecked(!m_merge->isChecked());
    } else if (action.clicked && action.label == "Apply") {
        ApplyChanges();
    }
}
