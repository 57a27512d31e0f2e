/*
 * Runs the System Manager dialog: it builds the widgets in code, shows the rows of a
 * CSystemDlgModel in a list and passes the user's edits back to that model. The model exists only
 * from OnInitDialog on. A user action typically commits the open in-place editor, changes the
 * model and then redraws through FillList, RefreshRow or UpdateControls, which read everything
 * back from the model. Apply turns the model into a plan for the score editor and then reloads the
 * rows from the score. List rows and part rows are numbered separately, and PartRowOf converts the
 * first into the second.
 */
#include "ui/dialogs/structure/SystemDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "score/model/PropertiesOwner.h"
#include "ui/dialogs/CheckedMessageBox.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/dialogs/structure/ScrollListBox.h"
#include "ui/instruments/InstrumentTemplatesCommand.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"

namespace {

// Row boxes and voice boxes take consecutive ids from their first one. That leaves eight ids (1040
// to 1047) for row boxes before the voice boxes begin, and the four voice boxes end at 1051, just
// before kVisibilityId.
constexpr int kListId = 1120, kFirstRowBoxId = 1040, kFirstVoiceBoxId = 1048, kModeId = 1136, kScopeId = 1138;
constexpr int kVisibilityId = 1052, kNamesId = 1053, kVoicesId = 1054, kInsertAboveId = 1024,
              kInsertBelowId = 1025, kRemoveId = 1026, kApplyId = 1028, kApplyToNewId = 1027,
              kAddPartId = 2188, kTemplatesId = 2012, kFormatScoreId = 2187, kSeparatorId = 1088;
constexpr int kNameEditorId = 1139, kAbbreviationEditorId = 1153, kVoiceEditorId = 1140;
// The name editor spans the name and abbreviation columns: its cell is widened by this many dialog units.
constexpr int kNameEditorWidening = 25;
constexpr uint32_t kProgramTitle = 57344, kDontShowAgain = 30, kDontShowInformation = 124;
constexpr uint32_t kOkNewText = 24608, kOkText = 24604, kCancelText = 24603;
constexpr uint32_t kInformationCaption = 52049, kInformationText = 52050;
// "Show warning when data can be lost" and "show the Add Part information".
constexpr int32_t kDataLossPreference = 770, kAddPartInformationPreference = 539;
// The check-box message box answers OK-New, OK and Cancel as Yes, No and Cancel.
constexpr int kAnswerOkNew = 6, kAnswerOk = 7;

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// Stores the control id as the object name in decimal and returns the same pointer, so a widget
// can be created and named in one expression.
template <class T> T* Named(T* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

} // namespace

// In dialog units. Column 0 is the blank one up to 12, column 1 the name (12 to 66), column 2 the
// abbreviation (66 to 91) and columns 3 to 6 the four voices. The "column - 3" in the editor code
// depends on this order.
const std::vector<int> CZudSystemDlg::kTabStops{12, 66, 91, 149, 208, 266, 325};

// The mode is only remembered here, because the model that takes it is created in OnInitDialog.
CZudSystemDlg::CZudSystemDlg(bool superMode, QWidget* parent)
    : CZudPrevNextDialog(kTemplateId, parent), m_superAtOpening(superMode) {
    setWindowTitle("System Manager");
    BuildControls();
}

CZudSystemDlg::~CZudSystemDlg() = default;

// Creates the widgets and connects them. The check boxes and combo boxes are connected through
// clicked and activated, which Qt emits for user action but not for setChecked or setCurrentIndex,
// so UpdateControls can write to them without starting the handlers again.
void CZudSystemDlg::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* modeLabel = new QLabel("Controlling &System", this);
    m_modeCombo = Named(new QComboBox(this), kModeId);
    m_modeCombo->addItems({"Active", "Super"});
    modeLabel->setBuddy(m_modeCombo);
    auto* scopeLabel = new QLabel("A&pply To", this);
    m_scopeCombo = Named(new QComboBox(this), kScopeId);
    for (const char* name : CSystemDlgModel::kScopeNames)
        m_scopeCombo->addItem(name);
    scopeLabel->setBuddy(m_scopeCombo);
    top->addWidget(modeLabel);
    top->addWidget(m_modeCombo);
    top->addSpacing(16);
    top->addWidget(scopeLabel);
    top->addWidget(m_scopeCombo);
    top->addStretch();
    layout->addLayout(top);

    // Column heads over the list's columns (after the blank leading one), placed at the tab stops.
    m_headRow = new QWidget(this);
    m_headRow->setFixedHeight(fontMetrics().height() + 2);
    layout->addWidget(m_headRow);
    for (const char* head : {"Name", "Abbr.", "Voice 1", "Voice 2", "Voice 3", "Voice 4"})
        m_heads.push_back(new QLabel(head, this));

    auto* middle = new QHBoxLayout;
    // Room for the row boxes, which stand beside the visible rows.
    auto* boxColumn = new QWidget(this);
    boxColumn->setFixedWidth(18);
    middle->addWidget(boxColumn);
    m_list = Named(new CScrollListBox(this), kListId);
    m_list->setMinimumSize(DialogUnitsToPixels(*this, 380), 0);
    m_list->SetTabStops(kTabStops);
    m_list->SetListStyle(0x10015);
    m_list->SetBackgroundColourIndex(CScrollListBox::kColourButtonFace);
    m_list->SetColumnGap(6);
    middle->addWidget(m_list, 1);
    layout->addLayout(middle, 1);
    // A fixed set of boxes serves whichever rows are visible: i is a position in the view, not a
    // list row. They are in no layout, since LayOutRowBoxes places them beside the rows.
    for (int i = 0; i < kRowBoxes; ++i) {
        auto* box = Named(new QCheckBox(this), kFirstRowBoxId + i);
        connect(box, &QCheckBox::clicked, this, [this, i] { ClickRowBox(i); });
        m_rowBoxes[size_t(i)] = box;
    }
    WatchList(*m_list);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // The signal also comes when the code itself clears or refills the list, and with row -1
        // when nothing is current. Neither is a choice by the user, so neither may reach the
        // model.
        if (m_updating || row < 0)
            return;
        m_model->SelectRow(row);
        UpdateControls();
    });

    m_separator = Named(new QFrame(this), kSeparatorId);
    m_separator->setFrameShape(QFrame::HLine);
    layout->addWidget(m_separator);

    auto* lower = new QHBoxLayout;
    auto* voices = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        auto* box = Named(new QCheckBox(QString("Voice %1").arg(i + 1), this), kFirstVoiceBoxId + i);
        connect(box, &QCheckBox::clicked, this, [this, i] { ClickVoiceBox(i); });
        m_voiceBoxes[size_t(i)] = box;
        voices->addWidget(box);
    }
    lower->addLayout(voices);
    lower->addStretch();
    m_visibilityBox = Named(new QCheckBox("Visibility", this), kVisibilityId);
    m_namesBox = Named(new QCheckBox("Part names", this), kNamesId);
    m_voicesBox = Named(new QCheckBox("Voices", this), kVoicesId);
    connect(m_visibilityBox, &QCheckBox::clicked, this, [this](bool on) {
        // CommitEditor can run UpdateControls, which sets this box back to the model's old value.
        // The new state survives because it was passed in as "on", so it must not be read from the
        // box after this call. The two handlers below work the same way.
        CommitEditor();
        m_model->applyVisibility = on;
        UpdateControls();
    });
    connect(m_namesBox, &QCheckBox::clicked, this, [this](bool on) {
        CommitEditor();
        m_model->SetApplyNames(on);
        UpdateControls();
    });
    connect(m_voicesBox, &QCheckBox::clicked, this, [this](bool on) {
        CommitEditor();
        m_model->applyVoices = on;
        UpdateControls();
    });
    lower->addWidget(m_visibilityBox);
    lower->addWidget(m_namesBox);
    lower->addWidget(m_voicesBox);
    layout->addLayout(lower);

    auto button = [this](const char* text, int id) {
        auto* made = Named(new QPushButton(text, this), id);
        // Buttons in a QDialog are auto-default unless told otherwise, and would take over the
        // Enter key when focused. Turning that off leaves it to OK.
        made->setAutoDefault(false);
        return made;
    };
    auto* staves = new QHBoxLayout;
    m_insertAbove = button("Insert &Above", kInsertAboveId);
    m_insertBelow = button("Insert &Below", kInsertBelowId);
    m_remove = button("&Remove", kRemoveId);
    m_addPart = button("Add Part", kAddPartId);
    m_templates = button("Open Instrument Templates", kTemplatesId);
    m_formatScore = button("Format Score", kFormatScoreId);
    for (QPushButton* each : {m_insertAbove, m_insertBelow, m_remove, m_addPart, m_templates, m_formatScore})
        staves->addWidget(each);
    staves->addStretch();
    layout->addLayout(staves);
    connect(m_insertAbove, &QPushButton::clicked, this, [this] { InsertStaff(false); });
    connect(m_insertBelow, &QPushButton::clicked, this, [this] { InsertStaff(true); });
    connect(m_remove, &QPushButton::clicked, this, [this] { RemoveStaff(); });
    // Adds nothing by itself: it switches to the Super system, which is why UpdateControls enables
    // it only in Active mode.
    connect(m_addPart, &QPushButton::clicked, this, [this] { SetMode(CSystemDlgModel::Super); });
    // Posts the command and closes with the same result as Cancel, without applying the model's
    // pending changes.
    connect(m_formatScore, &QPushButton::clicked, this, [this] {
        if (m_postCommand)
            m_postCommand(kFormatScoreCommand);
        EndDialog(2);
    });
    // The score's instrument templates, edited as one undo step; the rows then read the new table.
    connect(m_templates, &QPushButton::clicked, this, [this] { OpenInstrumentTemplates(); });

    layout->addLayout(MakeNavigationRow());
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    m_ok = button("&OK", 1);
    m_ok->setDefault(true);
    m_cancel = button("&Cancel", 2);
    m_apply = button("App&ly", kApplyId);
    m_applyToNew = button("Apply to &New", kApplyToNewId);
    for (QPushButton* each : {m_ok, m_cancel, m_apply, m_applyToNew})
        bottom->addWidget(each);
    layout->addLayout(bottom);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_apply, &QPushButton::clicked, this, [this] { Apply(false); });
    connect(m_applyToNew, &QPushButton::clicked, this, [this] {
        CommitEditor();
        EndWithNewDocument();
    });
    connect(m_modeCombo, &QComboBox::activated, this,
            [this](int index) { SetMode(index == 1 ? CSystemDlgModel::Super : CSystemDlgModel::Active); });
    connect(m_scopeCombo, &QComboBox::activated, this, [this](int index) { SetScope(index); });

    // The in-place editors, hidden until a cell opens one.
    m_nameEditor = Named(new QComboBox(this), kNameEditorId);
    m_nameEditor->setEditable(true);
    m_nameEditor->lineEdit()->setMaxLength(CSystemDlgModel::kNameLimit);
    m_abbreviationEditor = Named(new QLineEdit(this), kAbbreviationEditorId);
    m_abbreviationEditor->setMaxLength(CSystemDlgModel::kAbbreviationLimit);
    // Not editable, unlike the name editor: the user picks a program, and its index in the list is
    // what gets stored.
    m_voiceEditor = Named(new QComboBox(this), kVoiceEditorId);
    for (QWidget* editor : std::initializer_list<QWidget*>{m_nameEditor, m_abbreviationEditor, m_voiceEditor})
        editor->hide();
    connect(m_abbreviationEditor, &QLineEdit::returnPressed, this, [this] { CommitEditor(); });
    connect(m_nameEditor->lineEdit(), &QLineEdit::returnPressed, this, [this] { CommitEditor(); });
}

// Creates the model, from empty inputs when there is no editor, and fills the list from it.
// Handlers that use the model without a check rely on this having run.
bool CZudSystemDlg::OnInitDialog() {
    CZudPrevNextDialog::OnInitDialog();
    m_model = std::make_unique<CSystemDlgModel>(
        m_editor != nullptr ? m_editor->ReadSystemManagerInputs() : SSystemDlgInputs{},
        m_superAtOpening ? CSystemDlgModel::Super : CSystemDlgModel::Active);
    m_model->SetScopeIndex(4);
    // Cleared after the scope is set, so the three boxes start unticked whatever the scope change
    // does to these flags.
    m_model->applyVisibility = m_model->applyNames = m_model->applyVoices = false;
    std::vector<std::string> programs = m_model->GetInputs().programNames;
    // The items keep the order of programNames, because ClickCell and CommitEditor exchange plain
    // indexes with the model.
    for (const std::string& name : programs)
        m_voiceEditor->addItem(Text(name));
    // Laid out before it shows, so that the cells an in-place editor covers have their places at once.
    adjustSize();
    if (layout() != nullptr)
        layout()->activate();
    FillList();
    // A dialog driven by an answerer may not be shown, and then showEvent does not come. The
    // information is therefore asked for here, and m_informationShown prevents a second box if the
    // dialog is shown later.
    if (!isVisible() && GetUiAnswerer() != nullptr)
        ShowStartInformation();
    return true;
}

void CZudSystemDlg::showEvent(QShowEvent* event) {
    CZudPrevNextDialog::showEvent(event);
    LayOutRowBoxes();
    ShowStartInformation();
}

void CZudSystemDlg::ShowStartInformation() {
    if (m_informationShown)
        return;
    // Set before the box opens, so that another show event during its run returns at once.
    m_informationShown = true;
    IPropertiesOwner* settings = GetProgramSettings();
    if (settings == nullptr || !settings->GetPreferenceBool(kAddPartInformationPreference))
        return;
    CCheckedMessageBox box(this);
    box.ShowIds(kInformationCaption, kInformationText, kDontShowInformation,
                MessageBoxStyle::Ok | MessageBoxStyle::IconAsterisk, 0);
    // The preference means "show it", the tick means "do not show it again", so the state is
    // inverted: unticked (0) stores true.
    settings->SetPreferenceBool(kAddPartInformationPreference, box.GetCheckState() == 0);
}

void CZudSystemDlg::wheelEvent(QWheelEvent* event) {
    // The score view scrolls, as the dialog has nothing of its own to scroll.
    if (m_editor != nullptr && m_editor->GetView() != nullptr) {
        IScoreEditorView* view = m_editor->GetView();
        int32_t x = 0, y = 0, maxX = 0, maxY = 0;
        view->GetCanvasScroll(x, y);
        view->GetCanvasMaxScroll(maxX, maxY);
        // Turning the wheel away from the user gives a positive delta and moves up: from y = 300 a
        // delta of 120 leads to 180. The max keeps the upper bound from falling below 0, as
        // std::clamp needs ordered bounds.
        view->ScrollView(x, std::clamp(y - event->angleDelta().y(), 0, std::max(0, maxY)));
    }
    // Accepted even without a view, so the event does not travel on to the parent widget.
    event->accept();
}

// Rebuilds the whole list from the model, including scroll position and selection. It is needed
// when the set of rows may have changed; for a single changed row RefreshRow is enough.
void CZudSystemDlg::FillList() {
    // Keeps the currentRowChanged handler quiet while the rows are replaced. Otherwise the passing
    // selections would overwrite the model's selected row, which is read a few lines below.
    m_updating = true;
    m_list->ResetContent();
    for (int row = 0; row < m_model->GetListCount(); ++row) {
        m_list->AddString(m_model->GetRowText(row));
        m_list->SetItemEnabled(row, m_model->IsRowEnabled(row));
    }
    m_list->SetTopIndex(m_model->GetFirstRow());
    m_list->SetCurSel(m_model->GetSelectedRow());
    m_updating = false;
    UpdateControls();
}

std::string CZudSystemDlg::GetListItemText(int index) {
    return m_model->GetRowText(index);
}

// Rewrites one row and leaves the others and the scroll position alone. A row outside the list,
// such as -1, changes nothing and does not update the controls either.
void CZudSystemDlg::RefreshRow(int listRow) {
    if (listRow < 0 || listRow >= m_list->GetCount())
        return;
    m_updating = true;
    const int top = m_list->GetTopIndex();
    m_list->ReplaceItemText(listRow, m_model->GetRowText(listRow));
    // Replacing the text enables the row again.
    m_list->SetItemEnabled(listRow, m_model->IsRowEnabled(listRow));
    m_list->setEnabled(true);
    m_list->SetCurSel(m_model->GetSelectedRow());
    // Restored after the selection is set, so that selecting a row cannot leave the list scrolled
    // elsewhere.
    m_list->SetTopIndex(top);
    m_updating = false;
    UpdateControls();
}

// Brings every control in line with the model: the single place where enabling and ticks are
// decided after a change. It does nothing before the model exists.
void CZudSystemDlg::UpdateControls() {
    if (!m_model)
        return;
    const CSystemDlgModel::SRights rights = m_model->GetRights();
    m_modeCombo->setCurrentIndex(m_model->GetMode() == CSystemDlgModel::Super ? 1 : 0);
    m_scopeCombo->setCurrentIndex(m_model->GetScopeIndex());
    // The name columns are grey while names cannot be edited.
    m_list->SetColumnEnabled(0, rights.names);
    m_list->SetColumnEnabled(1, rights.names);
    m_list->SetColumnEnabled(2, rights.names);
    m_list->viewport()->update();
    LayOutRowBoxes();
    const int row = m_model->GetSelectedPartRow();
    const bool voicesEnabled = m_model->AreVoiceChecksEnabled();
    for (int voice = 0; voice < 4; ++voice) {
        QCheckBox* box = m_voiceBoxes[size_t(voice)];
        box->setEnabled(voicesEnabled);
        // With the voice checks disabled the boxes show no tick, and the short circuit means that
        // IsVoiceKept is not asked about a row that may not be a valid part row.
        box->setChecked(voicesEnabled && m_model->IsVoiceKept(row, voice));
    }
    m_visibilityBox->setEnabled(rights.visibilityBox);
    m_namesBox->setEnabled(rights.namesBox);
    m_voicesBox->setEnabled(rights.voicesBox);
    m_visibilityBox->setChecked(m_model->applyVisibility);
    m_namesBox->setChecked(m_model->applyNames);
    m_voicesBox->setChecked(m_model->applyVoices);
    // While an in-place editor is open both Apply buttons are off, but OK stays on, because OnOK
    // then only takes over the edited text.
    const bool editing = m_openEditor != CSystemDlgModel::NoEditor;
    m_apply->setEnabled(!editing && m_model->CanApply());
    m_applyToNew->setEnabled(!editing && m_model->CanApplyToNew());
    m_ok->setEnabled(editing || m_model->CanApply());
    m_insertAbove->setEnabled(m_model->CanInsert(false));
    m_insertBelow->setEnabled(m_model->CanInsert(true));
    m_remove->setEnabled(m_model->CanRemove());
    m_addPart->setEnabled(m_model->GetMode() == CSystemDlgModel::Active);
    // The base learns of unapplied changes here, so code that changes the model has to end in
    // UpdateControls to keep that state current.
    SetChangesPending(m_model->HasChangesPending());
}

// Places the column heads and row boxes, which are children of the dialog and not of the list. It
// must therefore run after each scroll, resize or change of rows. The guard covers resize events
// that arrive before OnInitDialog.
void CZudSystemDlg::LayOutRowBoxes() {
    if (!m_model || m_list == nullptr)
        return;
    const int top = std::max(0, m_list->GetTopIndex());
    const QPoint origin = m_list->viewport()->mapTo(this, QPoint(0, 0));
    // 18 is the width of the empty column that BuildControls keeps free to the left of the list.
    const int x = m_list->geometry().left() - 18;
    for (size_t i = 0; i < m_heads.size() && i < kTabStops.size(); ++i) {
        // Head i starts at tab stop i and ends at the next one: "Name" spans 12 to 66 dialog
        // units, "Abbr." 66 to 91.
        const int left = origin.x() + DialogUnitsToPixels(*this, kTabStops[i]);
        const int right = i + 1 < kTabStops.size() ? origin.x() + DialogUnitsToPixels(*this, kTabStops[i + 1])
                                                   : origin.x() + m_list->viewport()->width();
        m_heads[i]->setGeometry(left, m_headRow->geometry().top(), std::max(0, right - left),
                                m_headRow->height());
    }
    for (int i = 0; i < kRowBoxes; ++i) {
        QCheckBox* box = m_rowBoxes[size_t(i)];
        // With row 3 at the top, box 2 stands for list row 5.
        const int listRow = top + i;
        const QRect item = listRow < m_list->GetCount() ? m_list->GetItemRect(listRow) : QRect();
        // Boxes past the last row, or beside a row cut off at the lower edge, are hidden so that
        // they do not hang below the list.
        if (item.isNull() || item.bottom() > m_list->viewport()->height()) {
            box->hide();
            continue;
        }
        // Centres the 16-pixel box on its row: a row 20 pixels high puts it 2 pixels below the
        // row's top.
        box->setGeometry(x, origin.y() + item.top() + (item.height() - 16) / 2, 16, 16);
        box->setChecked(m_model->IsRowChecked(listRow));
        box->setEnabled(m_model->IsRowCheckEnabled(listRow));
        box->show();
        box->raise();
    }
}

void CZudSystemDlg::resizeEvent(QResizeEvent* event) {
    CZudPrevNextDialog::resizeEvent(event);
    LayOutRowBoxes();
}

void CZudSystemDlg::OnListScrolled(CScrollListBox&, int) {
    LayOutRowBoxes();
}

void CZudSystemDlg::SetMode(CSystemDlgModel::Mode mode) {
    // Has to come before the mode changes, because m_editRow is an index into the rows as they are
    // listed now.
    CommitEditor();
    m_model->SetMode(mode);
    FillList();
}

// Unlike a change of mode this leaves the listed rows as they are, so updating the controls is
// enough.
void CZudSystemDlg::SetScope(int index) {
    CommitEditor();
    m_model->SetScopeIndex(index);
    UpdateControls();
}

// Opens the editor through the base and then sets the buttons as UpdateControls would for an open
// editor. OK and Cancel now act on the editor first and not on the dialog.
void CZudSystemDlg::ShowInPlaceEditor(CScrollListBox& list, int controlId, const QRect& cell) {
    CZudPrevNextDialog::ShowInPlaceEditor(list, controlId, cell);
    m_apply->setEnabled(false);
    m_applyToNew->setEnabled(false);
    m_ok->setEnabled(true);
    m_cancel->setEnabled(true);
    LayOutRowBoxes();
}

// Selects the row and, if the model allows editing the cell, opens the matching editor filled with
// the current value. The previous editor is committed first, so that EditorFor and the values read
// below already reflect that edit.
void CZudSystemDlg::ClickCell(int listRow, int column) {
    CommitEditor();
    const CSystemDlgModel::Editor editor = m_model->EditorFor(listRow, column);
    m_model->SelectRow(listRow);
    m_list->SetCurSel(listRow);
    if (editor == CSystemDlgModel::NoEditor) {
        UpdateControls();
        return;
    }
    const int row = m_model->PartRowOf(listRow);
    const SStaffRow& staff = m_model->GetPartRow(row);
    // The column is given by number with an empty point, so the method also works for scripted
    // clicks that have no mouse position.
    const SCellHit hit = HitTestCell(*m_list, kTabStops, QPoint(), column);
    QRect cell(hit.rect.left, hit.rect.top, hit.rect.Width(), hit.rect.bottom - hit.rect.top);
    int id = kVoiceEditorId;
    if (editor == CSystemDlgModel::NameEditor) {
        id = kNameEditorId;
        // 25 units is the width of the abbreviation column (91 - 66), so the widened cell ends
        // where that column ends.
        cell.setWidth(cell.width() + DialogUnitsToPixels(*this, kNameEditorWidening));
        m_nameEditor->clear();
        for (const std::string& name : m_model->GetNameChoices())
            m_nameEditor->addItem(Text(name));
        m_nameEditor->setEditText(Text(staff.name));
    } else if (editor == CSystemDlgModel::AbbreviationEditor) {
        id = kAbbreviationEditorId;
        m_abbreviationEditor->setText(Text(staff.abbreviation));
    } else {
        // Columns 3 to 6 hold voices 0 to 3.
        m_voiceEditor->setCurrentIndex(staff.programs[size_t(column - 3)]);
    }
    // CommitEditor finds its target through these three members. The row is kept as a list row and
    // converted to a part row only when committing.
    m_openEditor = editor;
    m_editRow = listRow;
    m_editColumn = column;
    ShowInPlaceEditor(*m_list, id, cell);
}

// Writes the open editor's value to the model and closes the editor. With no editor open it does
// nothing, so handlers can call it unconditionally.
void CZudSystemDlg::CommitEditor() {
    if (m_openEditor == CSystemDlgModel::NoEditor)
        return;
    const int row = m_model->PartRowOf(m_editRow);
    switch (m_openEditor) {
    case CSystemDlgModel::NameEditor:
        m_model->CommitName(row, m_nameEditor->currentText().toStdString());
        break;
    case CSystemDlgModel::AbbreviationEditor:
        m_model->CommitAbbreviation(row, m_abbreviationEditor->text().toStdString());
        break;
    case CSystemDlgModel::VoiceEditor:
        m_model->CommitVoice(row, m_editColumn - 3, m_voiceEditor->currentIndex());
        break;
    case CSystemDlgModel::NoEditor:
        break;
    }
    // The value is already in the model, so cancelling now only closes the editor and redraws the
    // row.
    CancelEditor();
}

// Closes the editor without storing its value, and selects the edited row again. Callers that want
// another row selected must do so afterwards.
void CZudSystemDlg::CancelEditor() {
    if (m_openEditor == CSystemDlgModel::NoEditor)
        return;
    // Cleared before RefreshRow, whose call to UpdateControls reads it to decide whether the Apply
    // buttons come back.
    m_openEditor = CSystemDlgModel::NoEditor;
    for (QWidget* editor : std::initializer_list<QWidget*>{m_nameEditor, m_abbreviationEditor, m_voiceEditor})
        editor->hide();
    // Copied because the member is reset before the row is redrawn.
    const int row = m_editRow;
    m_editRow = -1;
    m_editColumn = -1;
    m_model->SelectRow(row);
    RefreshRow(row);
}

// The point is in dialog coordinates and is mapped into the list's viewport. A click outside the
// list, or below its last row, still commits the open editor but selects nothing.
void CZudSystemDlg::OnLButtonDown(const QPoint& point) {
    CommitEditor();
    const QPoint inList = m_list->viewport()->mapFrom(this, point);
    if (!m_list->viewport()->rect().contains(inList))
        return;
    QListWidgetItem* item = m_list->itemAt(inList);
    if (item == nullptr)
        return;
    const int listRow = m_list->row(item);
    m_list->SetCurSel(listRow);
    const SCellHit hit = HitTestCell(*m_list, kTabStops, point);
    ClickCell(listRow, hit.column);
}

void CZudSystemDlg::ClickRowBox(int box) {
    CommitEditor();
    // Turns the box's place in the view into a list row. Qt has already flipped the box itself,
    // and RefreshRow then sets it to what the model holds.
    const int listRow = std::max(0, m_list->GetTopIndex()) + box;
    m_model->ToggleRow(listRow);
    RefreshRow(listRow);
}

void CZudSystemDlg::ClickVoiceBox(int voice) {
    CommitEditor();
    // Asked again here because scripted actions call this method without looking at the box, and
    // because the commit above may have changed the selected row.
    if (!m_model->AreVoiceChecksEnabled())
        return;
    const int row = m_model->GetSelectedPartRow();
    m_model->SetVoiceKept(row, voice, !m_model->IsVoiceKept(row, voice));
    UpdateControls();
}

// Returns true only when the changes went through and the dialog may close. An open editor makes
// the call commit its text and stop there. A non-zero CheckApply is the id of the message that
// refuses the plan.
bool CZudSystemDlg::Apply(bool fromOk) {
    if (m_openEditor != CSystemDlgModel::NoEditor) {
        CommitEditor();
        return false;
    }
    if (const uint32_t message = m_model->CheckApply(); message != 0) {
        MessageBoxId(message, 0, MessageBoxStyle::Ok | MessageBoxStyle::IconHand);
        return false;
    }
    IPropertiesOwner* settings = GetProgramSettings();
    // The warning belongs to OK alone; the Apply button and navigation pass false and skip it.
    if (fromOk && m_model->NeedsDataLossPrompt(settings != nullptr &&
                                               settings->GetPreferenceBool(kDataLossPreference))) {
        CCheckedMessageBox box(this);
        const int answer = box.ShowCustomIds(kProgramTitle, CSystemDlgModel::kTextDataLoss, kDontShowAgain,
                                             kOkNewText, kOkText, kCancelText, 0, 0, 0);
        if (box.GetCheckState() != 0)
            settings->SetPreferenceBool(kDataLossPreference, false);
        if (answer == kAnswerOkNew) {
            // This call ends the dialog with its own result. Returning false keeps OnOK from
            // ending it a second time with result 1.
            EndWithNewDocument();
            return false;
        }
        if (answer != kAnswerOk)
            return false;
    }
    // The plan has to be built before the lines below, since reloading replaces the model's
    // contents with what the score now holds.
    if (m_editor != nullptr)
        m_editor->ApplySystemManagerPlan(m_model->BuildPlan());
    m_model->ClearPending();
    ReloadFromScore();
    EnableNavigation(true);
    return true;
}

// Goes without the data loss prompt. A refusal is shown to the user by Apply but not reported to
// the caller.
void CZudSystemDlg::ApplyChanges() {
    Apply(false);
}

bool CZudSystemDlg::PrepareToLeave() {
    // Committed first, so that text still in an editor counts among the pending changes the next
    // call asks about.
    CommitEditor();
    return ConfirmPendingChanges();
}

// Load replaces the model's rows with the score's. Without an editor both model and list stay as
// they are.
void CZudSystemDlg::ReloadFromScore() {
    if (m_editor != nullptr) {
        m_model->Load(m_editor->ReadSystemManagerInputs());
        FillList();
    }
}

void CZudSystemDlg::InsertStaff(bool below) {
    if (!m_model->CanInsert(below))
        return;
    if (m_model->HasChangesPending())
        Apply(false);
    const int row = m_model->GetSelectedPartRow();
    if (row < 0 || m_editor == nullptr || !m_editor->InsertSystemManagerStaff(row, below))
        return;
    ReloadFromScore();
    // Inserting below row 2 makes the new staff row 3; inserting above makes it row 2 and moves
    // the old one down. The mark is set after the reload, which would replace it, and the list is
    // filled again to show it.
    m_model->MarkInserted(below ? row + 1 : row);
    FillList();
}

void CZudSystemDlg::RemoveStaff() {
    if (!m_model->CanRemove())
        return;
    const int row = m_model->GetSelectedPartRow();
    if (m_model->HasChangesPending())
        Apply(false);
    if (row < 0 || m_editor == nullptr)
        return;
    // Changes the score directly and not through a plan, so the rows are read again afterwards.
    m_editor->RemoveSystemManagerStaff(row);
    ReloadFromScore();
}

void CZudSystemDlg::OpenInstrumentTemplates() {
    CommitEditor();
    if (m_editor == nullptr || m_editor->GetScore() == nullptr || m_editor->GetTransaction() == nullptr)
        return;
    // While changes are pending the reload is left out, because it would overwrite them with the
    // score's state.
    if (EditScoreInstrumentTemplates(*m_editor->GetScore(), *m_editor->GetTransaction(), this) &&
        !m_model->HasChangesPending())
        ReloadFromScore();
}

// The plan is left in a member before the dialog ends, and the result code tells this ending apart
// from OK (1) and Cancel (2).
void CZudSystemDlg::EndWithNewDocument() {
    m_newDocumentPlan = m_model->BuildNewDocumentPlan();
    EndDialog(kResultNewDocument);
}

// With an editor open the first OK only commits its text, and a second one is needed to close.
// When there is nothing to apply the dialog closes at once; otherwise it closes only if Apply
// succeeds.
void CZudSystemDlg::OnOK() {
    if (m_openEditor != CSystemDlgModel::NoEditor) {
        CommitEditor();
        return;
    }
    if (!m_model->CanApply() || Apply(true))
        EndDialog(1);
}

// With an editor open this drops its text and keeps the dialog. Otherwise it closes, and changes
// applied earlier are not undone here.
void CZudSystemDlg::OnCancel() {
    if (m_openEditor != CSystemDlgModel::NoEditor) {
        CancelEditor();
        return;
    }
    EndDialog(2);
}

std::vector<std::string> CZudSystemDlg::GetScriptRows() const {
    std::vector<std::string> rows;
    // Before OnInitDialog there is no model, and the result is an empty list.
    for (int row = 0; m_model && row < m_model->GetListCount(); ++row)
        rows.push_back(m_model->GetRowText(row));
    return rows;
}

// Runs one scripted action, mostly through the same handlers as the user's clicks. Labels are the
// visible captions or the words "Select", "Cell", "Editor" and "Row".
void CZudSystemDlg::ActScripted(const SDialogAction& action) {
    const std::string& label = action.label;
    // Text that is not a number becomes -1, which stands for no row.
    auto number = [&](const std::string& text) { return ParseDialogInteger(text).value_or(-1); };
    if (label == "Controlling System") {
        SetMode(action.value == "Super" ? CSystemDlgModel::Super : CSystemDlgModel::Active);
    } else if (label == "Apply To") {
        const auto& names = CSystemDlgModel::kScopeNames;
        const auto found = std::find(names.begin(), names.end(), action.value);
        if (found != names.end())
            SetScope(int(found - names.begin()));
    } else if (label == "Select") {
        CommitEditor();
        m_model->SelectRow(number(action.value));
        m_list->SetCurSel(m_model->GetSelectedRow());
        UpdateControls();
    } else if (label == "Cell") {
        const auto comma = action.value.find(',');
        // "2,3" clicks list row 2 in column 3, the first voice. A value without a comma is
        // ignored.
        if (comma != std::string::npos)
            ClickCell(number(action.value.substr(0, comma)), number(action.value.substr(comma + 1)));
    } else if (label == "Editor") {
        // Only fills the open editor. The value reaches the model with a later action that
        // commits, such as OK or a click on another cell.
        if (m_openEditor == CSystemDlgModel::NameEditor)
            m_nameEditor->setEditText(Text(action.value));
        else if (m_openEditor == CSystemDlgModel::AbbreviationEditor)
            m_abbreviationEditor->setText(Text(action.value));
        else if (m_openEditor == CSystemDlgModel::VoiceEditor)
            m_voiceEditor->setCurrentIndex(std::clamp(number(action.value), 0, m_voiceEditor->count() - 1));
    } else if (label == "Row") {
        // A list row, not a box position, so rows scrolled out of view can be switched too.
        const int listRow = number(action.value);
        CommitEditor();
        if (m_model->IsRowCheckEnabled(listRow)) {
            m_model->ToggleRow(listRow);
            RefreshRow(listRow);
        }
    } else if (label.rfind("Voice ", 0) == 0 && label.size() == 7) {
        // "Voice 3" gives index 2. The label "Voices" has no space after "Voice", so it falls
        // through to the next branch.
        ClickVoiceBox(label[6] - '1');
    } else if (label == "Visibility" || label == "Part names" || label == "Voices") {
        QCheckBox* box = label == "Visibility"   ? m_visibilityBox
                         : label == "Part names" ? m_namesBox
                                                 : m_voicesBox;
        // The click flips the box and runs its normal handler; the action's value is not looked
        // at.
        if (box->isEnabled())
            box->click();
    } else {
        for (QPushButton* button : {m_insertAbove, m_insertBelow, m_remove, m_apply, m_applyToNew, m_addPart,
                                    m_templates, m_formatScore}) {
            QString text = button->text();
            // Captions are compared without their mnemonic mark, so "App&ly" answers to "Apply".
            // Disabled buttons are passed over, as they would be for a user.
            text.remove('&');
            if (text.toStdString() == label && button->isEnabled())
                button->click();
        }
    }
}
