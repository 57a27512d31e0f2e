/*
 * Edits two tabs of names line by line, through a line edit laid over the list. The model holds
 * the names, the tab, the selected line and whether an edit is open; FillList, RebuildLine and
 * UpdateEnabling bring the widgets in line with it, and m_filling stops the signals raised by a
 * refill from being taken for user input. StartEdit and EndEdit enclose an edit, during which the
 * list is disabled and keys and clicks get a meaning of their own. accept and reject close an open
 * edit first and the dialog only when there is none.
 */
#include "ui/instruments/InstrumentSettingsDialogCustom.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "ui/dialogs/DialogValues.h"

namespace {

constexpr const char* kCaption = "Custom Instrument Names";
constexpr uint32_t kInstrumentsTab = 57359;
constexpr uint32_t kDrumsTab = 57375;
// The list's columns end at 19 and 200 dialog units.
constexpr int kNumberColumnUnits = 19;
// The second column is given by its width and not its end: 200 - 19 = 181 units.
constexpr int kNameColumnUnits = 200 - kNumberColumnUnits;

} // namespace

CInstrumentSettingsDialogCustom::CInstrumentSettingsDialogCustom(QWidget* parent) : QDialog(parent) {
    setWindowTitle(kCaption);
    setObjectName(QString::number(kTemplateId));
    BuildControls();
}

CInstrumentSettingsDialogCustom::~CInstrumentSettingsDialogCustom() = default;

void CInstrumentSettingsDialogCustom::BuildControls() {
    auto* layout = new QGridLayout(this);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QString::number(kTabId));
    // Tab 0 holds the instruments and tab 1 the drums; the index goes to the model unchanged. Act
    // compares its labels with these same two strings.
    m_tabs->addTab(QString::fromStdString(LoadString(kInstrumentsTab)));
    m_tabs->addTab(QString::fromStdString(LoadString(kDrumsTab)));
    m_tabs->setExpanding(false);
    layout->addWidget(m_tabs, 0, 0);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QString::number(kListId));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({"No", "Name"});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view's own editing is off, because m_editor and the model handle a name's edit.
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->header()->setStretchLastSection(true);
    m_list->header()->setSectionsMovable(false);
    // Dialog units follow the dialog's font, so they are converted here and not fixed in pixels.
    const int numberWidth = DialogUnitsToPixels(*this, kNumberColumnUnits) + 8;
    m_list->setColumnWidth(0, numberWidth);
    m_list->setMinimumWidth(numberWidth + DialogUnitsToPixels(*this, kNameColumnUnits) + 24);
    m_list->setMinimumHeight(m_list->fontMetrics().height() * 16);
    // The items are made once, owned by the tree, and later only their texts change. Line indexes
    // count from 0 and the shown numbers from 1.
    for (int line = 0; line < CCustomNamesModel::kLineCount; ++line) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, QString::number(line + 1));
        item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    }
    m_list->installEventFilter(this);
    layout->addWidget(m_list, 1, 0);

    // The in-place editor stands over the list, hidden until a name is edited.
    m_editor = new QLineEdit(this);
    // The editor's parent is the dialog and not the list: the list is disabled during an edit, and
    // Qt disables the children of a disabled widget along with it.
    m_editor->setObjectName(QString::number(kEditorId));
    m_editor->hide();
    m_editor->installEventFilter(this);

    auto* buttons = new QVBoxLayout;
    m_edit = new QPushButton("&Edit", this);
    m_edit->setObjectName(QString::number(kEditId));
    m_clear = new QPushButton("&Clear", this);
    m_clear->setObjectName(QString::number(kClearId));
    m_clearAll = new QPushButton("Clear &All", this);
    m_clearAll->setObjectName(QString::number(kClearAllId));
    for (QPushButton* button : {m_edit, m_clear, m_clearAll}) {
        // These buttons must not become the default when focused. Enter in the editor then goes to
        // OK, and accept ends the edit.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addSpacing(16);
    m_take = new QPushButton("&Take names from:", this);
    m_take->setObjectName(QString::number(kTakeId));
    m_take->setAutoDefault(false);
    buttons->addWidget(m_take);
    m_sets = new QComboBox(this);
    m_sets->setObjectName(QString::number(kSetListId));
    m_sets->setMinimumContentsLength(16);
    m_sets->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    buttons->addWidget(m_sets);
    buttons->addStretch(1);
    auto* okCancel =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    okCancel->button(QDialogButtonBox::Ok)->setObjectName("1");
    okCancel->button(QDialogButtonBox::Cancel)->setObjectName("2");
    // accept and reject are virtual, so these pointers to the QDialog versions still reach the
    // overrides below, which deal with an open edit.
    connect(okCancel, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(okCancel, &QDialogButtonBox::rejected, this, &QDialog::reject);
    buttons->addWidget(okCancel);
    layout->addLayout(buttons, 1, 1);

    // Connected after the tabs are added, since adding the first one already emits currentChanged.
    // The signal also fires for setCurrentIndex: FillList guards against that with m_filling,
    // while Act relies on it to switch the model's tab.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int tab) {
        if (m_filling)
            return;
        m_model.SetTab(tab);
        FillList();
    });
    // The item is null when the list loses its current item, which the model receives as line -1.
    // Enabling is updated even during a refill.
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!m_filling)
            m_model.SelectLine(item ? m_list->indexOfTopLevelItem(item) : -1);
        UpdateEnabling();
    });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { StartEdit(m_list->indexOfTopLevelItem(item)); });
    connect(m_sets, &QComboBox::activated, this, [this](int position) { m_model.SetSetPosition(position); });
    connect(m_edit, &QPushButton::clicked, this, [this] { StartEdit(m_model.GetSelectedLine()); });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_model.Clear();
        RebuildLine(m_model.GetSelectedLine());
    });
    connect(m_clearAll, &QPushButton::clicked, this, [this] {
        m_model.ClearAll();
        FillList();
    });
    connect(m_take, &QPushButton::clicked, this, [this] {
        m_model.TakeNamesFrom();
        FillList();
    });
}

// topLevelItem gives null for a line outside the list, so a call with -1, when nothing is
// selected, does nothing.
void CInstrumentSettingsDialogCustom::RebuildLine(int line) {
    if (QTreeWidgetItem* item = m_list->topLevelItem(line))
        item->setText(1, QString::fromStdString(m_model.GetName(m_model.GetTab(), line)));
}

void CInstrumentSettingsDialogCustom::FillList() {
    m_filling = true;
    // The items stay, so the top line and the selection stay with them.
    for (int line = 0; line < CCustomNamesModel::kLineCount; ++line)
        RebuildLine(line);
    // This call and the tab change below emit signals whose handlers would change the model
    // halfway through the refill; m_filling holds them back.
    m_list->setCurrentItem(m_model.GetSelectedLine() >= 0 ? m_list->topLevelItem(m_model.GetSelectedLine())
                                                          : nullptr);
    m_tabs->setCurrentIndex(m_model.GetTab());
    m_sets->clear();
    for (const std::string& name : m_model.GetSetNames())
        m_sets->addItem(QString::fromStdString(name));
    m_sets->setCurrentIndex(m_model.GetSetPosition());
    m_filling = false;
    UpdateEnabling();
}

void CInstrumentSettingsDialogCustom::UpdateEnabling() {
    m_edit->setEnabled(m_model.IsEditEnabled());
    m_clear->setEnabled(m_model.IsClearEnabled());
    const bool idle = m_model.IsTabEnabled();
    m_clearAll->setEnabled(idle);
    m_take->setEnabled(idle);
    m_sets->setEnabled(idle);
    m_tabs->setEnabled(idle);
    m_list->setEnabled(idle);
}

void CInstrumentSettingsDialogCustom::StartEdit(int line) {
    // The model decides whether the line may be edited; if it refuses, no widget has been touched
    // yet.
    if (m_model.IsEditing() || !m_model.StartEdit(line))
        return;
    QTreeWidgetItem* item = m_list->topLevelItem(line);
    m_list->setCurrentItem(item);
    // Scrolling has to come before measuring, because the row's rectangle depends on the scroll
    // position.
    m_list->scrollToItem(item);
    // Over the name column, its middle level with the line's middle.
    const QRect row = m_list->visualItemRect(item);
    // Viewport coordinates are mapped to the dialog, the editor's parent. With the viewport at y =
    // 40, a row centre at 100 and an editor 22 high, the editor's top lies at 40 + 100 - 11 = 129.
    const QPoint origin = m_list->viewport()->mapTo(this, QPoint(m_list->columnViewportPosition(1), 0));
    const int height = m_editor->sizeHint().height();
    m_editor->setGeometry(origin.x(), origin.y() + row.center().y() - height / 2, m_list->columnWidth(1),
                          height);
    m_editor->setText(QString::fromStdString(m_model.GetName(m_model.GetTab(), line)));
    m_editor->selectAll();
    m_editor->show();
    m_editor->raise();
    UpdateEnabling();
    // Focus is set last: UpdateEnabling disables the list, which may move the focus away, and a
    // hidden editor could not take it.
    m_editor->setFocus();
}

void CInstrumentSettingsDialogCustom::EndEdit(bool commit) {
    if (!m_model.IsEditing())
        return;
    // The model gets the text first and the row is then read back from it, so the list shows the
    // name the model kept, whether the edit was committed or dropped.
    m_model.EndEdit(commit, m_editor->text().toStdString());
    RebuildLine(m_model.GetSelectedLine());
    m_editor->hide();
    UpdateEnabling();
    // The list must be enabled again before this, as a disabled widget does not take the focus.
    m_list->setFocus();
}

void CInstrumentSettingsDialogCustom::MoveEdit(int step) {
    const int line = m_model.GetSelectedLine() + step;
    if (!m_model.IsEditing() || line < 0 || line >= CCustomNamesModel::kLineCount)
        return;
    EndEdit(true);
    StartEdit(line);
}

// Returning true consumes the key. Without that, Enter on a list line would go on to the dialog's
// default button, and OK would close the dialog where the line should open for editing.
bool CInstrumentSettingsDialogCustom::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == m_list && (key == Qt::Key_Return || key == Qt::Key_Enter) && !m_model.IsEditing() &&
            m_model.GetSelectedLine() >= 0) {
            StartEdit(m_model.GetSelectedLine());
            return true;
        }
        if (watched == m_editor && (key == Qt::Key_Up || key == Qt::Key_Down)) {
            MoveEdit(key == Qt::Key_Up ? -1 : 1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CInstrumentSettingsDialogCustom::mousePressEvent(QMouseEvent* event) {
    // While editing the list is disabled, so its clicks arrive here: a click on a line edits that line, any
    // other click commits.
    if (m_model.IsEditing()) {
        const QPoint inList = m_list->viewport()->mapFrom(this, event->position().toPoint());
        // itemAt expects viewport coordinates; the rectangle test leaves out clicks on the header
        // and beside the list.
        QTreeWidgetItem* item =
            m_list->viewport()->rect().contains(inList) ? m_list->itemAt(inList) : nullptr;
        EndEdit(true);
        if (item != nullptr)
            StartEdit(m_list->indexOfTopLevelItem(item));
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

// With an edit open, OK or Enter only commits the name, and a second one closes the dialog.
// m_accepted is set only on the closing path, which is how DoModal tells the two apart.
void CInstrumentSettingsDialogCustom::accept() {
    if (m_model.IsEditing()) {
        EndEdit(true);
        return;
    }
    m_model.Ok({});
    m_accepted = true;
    QDialog::accept();
}

// Escape or Cancel likewise drops an open edit first and leaves the dialog standing.
void CInstrumentSettingsDialogCustom::reject() {
    if (m_model.IsEditing()) {
        EndEdit(false);
        return;
    }
    QDialog::reject();
}

void CInstrumentSettingsDialogCustom::Act(const SDialogAction& action) {
    // Scripted line numbers count from 1: "12" gives index 11. A value that yields no number
    // counts as 0 and gives -1, for which topLevelItem returns null.
    const auto line = [&] { return ParseDialogInteger(action.value).value_or(0) - 1; };
    if (action.label == LoadString(kInstrumentsTab) || action.label == LoadString(kDrumsTab)) {
        if (!m_model.IsEditing())
            m_tabs->setCurrentIndex(action.label == LoadString(kDrumsTab) ? 1 : 0);
    } else if (action.label == "Line") {
        if (!m_model.IsEditing())
            m_list->setCurrentItem(m_list->topLevelItem(line()));
    } else if (action.label == "Click") {
        // Mirrors mousePressEvent: during an edit, a click commits the name and edits the clicked
        // line; otherwise it only selects.
        if (m_model.IsEditing()) {
            EndEdit(true);
            StartEdit(line());
        } else {
            m_list->setCurrentItem(m_list->topLevelItem(line()));
        }
    } else if (action.label == "Names from") {
        const int position = m_sets->findText(QString::fromStdString(action.value));
        if (position >= 0 && m_sets->isEnabled()) {
            // setCurrentIndex does not emit activated, so the model has to be told separately.
            m_sets->setCurrentIndex(position);
            m_model.SetSetPosition(position);
        }
    } else if (action.label == "Name") {
        if (m_model.IsEditing())
            m_editor->setText(QString::fromStdString(action.value));
    } else if (action.label == "Up" || action.label == "Down") {
        MoveEdit(action.label == "Up" ? -1 : 1);
    } else if (action.label == "Enter") {
        if (m_model.IsEditing())
            accept();
        else
            StartEdit(m_model.GetSelectedLine());
    } else if (action.label == "Escape") {
        reject();
    } else {
        // The ampersands are taken out before comparing, so "Clear &All" answers to "Clear All".
        // click() runs the connected handler as a real press would, and a disabled button is
        // passed over.
        for (QPushButton* button : {m_edit, m_clear, m_clearAll, m_take}) {
            if (button->text().remove('&').toStdString() == action.label && button->isEnabled())
                button->click();
        }
    }
}

void CInstrumentSettingsDialogCustom::Open() {
    m_model.Open();
    FillList();
}

// With an answerer set, no event loop runs and the actions are played directly. m_accepted stands
// in for the result of exec there: a script has to end its edit before answering OK, because
// accept would otherwise only commit the name and the result would be 2.
bool CInstrumentSettingsDialogCustom::DoModal() {
    Open();
    const int result = RunDialogRequest([this] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = kCaption;
            question.filters = m_model.GetSetNames();
            question.buttons = {"OK", "Cancel"};
            const SUiAnswer answer = answerer->Answer(question);
            for (const SDialogAction& action : ParseDialogActions(answer.paths))
                Act(action);
            m_accepted = false;
            if (answer.button == 1)
                accept();
            else
                reject();
            return m_accepted ? 1 : 2;
        }
        return exec() == QDialog::Accepted ? 1 : 2;
    });
    return result == 1;
}
