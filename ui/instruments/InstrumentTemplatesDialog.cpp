/*
 * Lets the user edit a table of instrument templates in a list whose cells open in-place editors.
 * SetTable has to come before DoModal, which builds the model from that table, fills the controls
 * and runs the dialog for a user or a script. A click first commits the open editor through
 * CommitEditor, then goes to the model, and ShowEditor lays the control the model asks for over
 * the cell. One editor is open at a time, and the list is disabled meanwhile. On OK the model's
 * table is copied back into m_table, where the caller reads it.
 */
#include "ui/instruments/InstrumentTemplatesDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "midi/playback/MidiDeviceManager.h"
#include "platform/MessageBox.h"
#include "platform/UiRequests.h"
#include "score/instruments/InstrumentSets.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/instruments/QLColorDlg.h"
#include "ui/instruments/VoiceColorsListBox.h"
#include "ui/instruments/VoiceColorsStatic.h"

namespace {

using Model = CInstrumentTemplatesModel;

// The order of both arrays is the numbering of the sets: an instrument set is the item's index, a
// drum set the index plus 6. Moving an item would change what the numbers in a table select.
constexpr const char* kInstrumentSetItems[] = {"GM", "MT32", "RolandGS", "YamahaXG", "Numeric", "Custom"};
constexpr const char* kDrumSetItems[] = {"None", "GM", "RolandGS", "YamahaXG", "Numeric", "Custom"};
constexpr const char* kSaveAsUserText = "Apply these settings in for all future files";
// The list shows this many rows and is this wide (dialog units, without its scroll bar).
constexpr int kVisibleRows = 14;
constexpr int kListWidth = 250;
constexpr int kStripWidth = 26;

// The number stored as the object name is what GetDlgItem searches for.
template <class T> T* Named(T* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

// Scripted actions pass -1 as the fallback, a number no row or item has, for text that is not an
// integer.
int ToNumber(const std::string& text, int fallback) {
    return ParseDialogInteger(text).value_or(fallback);
}

} // namespace

// The table is an empty placeholder until SetTable. The model stays null until OnInitDialog, so
// handlers that can run earlier, such as resizeEvent and accept, test it first.
CInstrumentTemplatesDialog::CInstrumentTemplatesDialog(QWidget* parent)
    : QDialog(parent), m_table(CInstrumentTable::SEmpty{}) {
    setObjectName(QString::number(kTemplateId));
    setWindowTitle("Instrument Templates");
    BuildControls();
}

CInstrumentTemplatesDialog::~CInstrumentTemplatesDialog() = default;

void CInstrumentTemplatesDialog::SetTable(const CInstrumentTable& table) {
    m_table = table;
}

void CInstrumentTemplatesDialog::BuildControls() {
    auto* layout = new QVBoxLayout(this);

    auto* sets = new QHBoxLayout;
    auto* setLabel = new QLabel("Instrument &Set", this);
    m_instrumentSet = Named(new QComboBox(this), kInstrumentSetId);
    for (const char* item : kInstrumentSetItems)
        m_instrumentSet->addItem(item);
    // The buddy gives the label's mnemonic key a target: it moves the focus to the combo box.
    setLabel->setBuddy(m_instrumentSet);
    // The drum set has its controls but stays hidden: drum templates follow the table's drum set.
    m_drumSetLabel = Named(new QLabel("&Drum Set", this), kDrumSetLabelId);
    m_drumSetLabel->setStyleSheet("color: rgb(255, 0, 0);");
    m_drumSet = Named(new QComboBox(this), kDrumSetId);
    for (const char* item : kDrumSetItems)
        m_drumSet->addItem(item);
    m_drumSetLabel->setBuddy(m_drumSet);
    m_drumSetLabel->hide();
    m_drumSet->hide();
    sets->addWidget(setLabel);
    sets->addWidget(m_instrumentSet);
    sets->addSpacing(16);
    sets->addWidget(m_drumSetLabel);
    sets->addWidget(m_drumSet);
    sets->addStretch();
    layout->addLayout(sets);

    // The column heads stand over the list at the column edges (placed when the dialog is laid out).
    m_headRow = new QWidget(this);
    m_headRow->setFixedHeight(fontMetrics().height() + 2);
    layout->addWidget(m_headRow);
    const std::array<std::pair<const char*, int>, 4> heads = {{{"Name", kNameLabelId},
                                                               {"Abbr", kAbbreviationLabelId},
                                                               {"Instrument", kInstrumentLabelId},
                                                               {"Transpose", kTransposeLabelId}}};
    // The heads are children of the dialog but in no layout. The head row only reserves their
    // height, and PlaceHeaders sets their positions.
    for (size_t i = 0; i < heads.size(); ++i)
        m_heads[i] = Named(new QLabel(heads[i].first, this), heads[i].second);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(2);
    m_strip = new CVoiceColorsStatic(this);
    m_strip->setFixedWidth(kStripWidth);
    m_list = new CVoiceColorsListBox(this);
    m_strip->SetList(m_list);
    const int rowHeight = m_list->GetRowHeight();
    m_list->setFixedHeight(kVisibleRows * rowHeight + 2 * m_list->frameWidth());
    m_list->setMinimumWidth(DialogUnitsToPixels(*this, kListWidth) +
                            m_list->verticalScrollBar()->sizeHint().width());
    middle->addWidget(m_strip);
    middle->addWidget(m_list, 1);
    middle->addSpacing(8);

    auto* buttons = new QVBoxLayout;
    auto button = [this, buttons](const char* text, int id) {
        auto* made = Named(new QPushButton(text, this), id);
        // In a Qt dialog an auto-default button becomes the default one when it gets the focus;
        // switching this off keeps Enter on OK.
        made->setAutoDefault(false);
        buttons->addWidget(made);
        return made;
    };
    m_add = button("&Add", kAddId);
    m_default = button("&Default", kDefaultId);
    m_resetDefault = button("&Reset Default", kResetDefaultId);
    buttons->addSpacing(12);
    m_instrumentSettings = button("&Instrument Settings", kInstrumentSettingsId);
    buttons->addStretch();
    middle->addLayout(buttons);
    layout->addLayout(middle, 1);

    m_saveAsUser = Named(new QCheckBox(kSaveAsUserText, this), kSaveAsUserId);
    layout->addWidget(m_saveAsUser);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    // The ids 1 and 2 equal the results DoModal returns for OK and Cancel.
    m_ok = Named(new QPushButton("OK", this), 1);
    m_ok->setDefault(true);
    m_cancel = Named(new QPushButton("Cancel", this), 2);
    m_cancel->setAutoDefault(false);
    bottom->addWidget(m_ok);
    bottom->addWidget(m_cancel);
    layout->addLayout(bottom);

    // The in-place editors, hidden until a cell opens one.
    m_edit = Named(new QLineEdit(this), kEditId);
    m_programList = Named(new QComboBox(this), kProgramListId);
    m_drumList = Named(new QComboBox(this), kDrumListId);
    m_transposeList = Named(new QComboBox(this), kTransposeListId);
    // Entries run from the highest transposition down, so position 0 is +kTransposeRange and
    // position kTransposeRange is 0. The model exchanges these positions through GetEditPosition
    // and CommitPosition, so both sides must keep this order.
    for (int transposition = Model::kTransposeRange; transposition >= -Model::kTransposeRange;
         --transposition)
        m_transposeList->addItem(QString::number(transposition));
    for (QWidget* editor : {static_cast<QWidget*>(m_edit), static_cast<QWidget*>(m_programList),
                            static_cast<QWidget*>(m_drumList), static_cast<QWidget*>(m_transposeList)})
        editor->hide();

    connect(m_ok, &QPushButton::clicked, this, &CInstrumentTemplatesDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CInstrumentTemplatesDialog::reject);
    connect(m_add, &QPushButton::clicked, this, [this] { Add(); });
    connect(m_default, &QPushButton::clicked, this, [this] { LoadDefault(); });
    connect(m_resetDefault, &QPushButton::clicked, this, [this] { ResetDefault(); });
    connect(m_instrumentSettings, &QPushButton::clicked, this, [this] { InstrumentSettings(); });
    // The activated signal is sent only for a choice by the user, so the setCurrentIndex calls
    // inside the two handlers do not start them again.
    connect(m_instrumentSet, &QComboBox::activated, this, [this](int index) { ChangeInstrumentSet(index); });
    connect(m_drumSet, &QComboBox::activated, this, [this](int index) { ChangeDrumSet(index); });
    connect(m_list, &CVoiceColorsListBox::leftButtonPressed, this,
            [this](const QPoint& point) { OnLButtonDown(point); });
    connect(m_list, &CVoiceColorsListBox::scrolled, m_strip, [this] { m_strip->update(); });
    // Row changes made with the keyboard reach the model here. The m_updating flag keeps out those
    // that RebuildRows and UpdateControls cause themselves, and an open editor keeps the model on
    // the row being edited.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_updating || !m_model || row < 0 || m_model->GetOpenEditor() != Model::NoEditor)
            return;
        m_model->SelectRow(row);
        m_strip->update();
    });
    connect(m_strip, &CVoiceColorsStatic::rowClicked, this, [this](int row) { ClickStrip(row); });
    connect(m_strip, &CVoiceColorsStatic::rowDoubleClicked, this, [this](int row) { DoubleClickStrip(row); });
}

QWidget* CInstrumentTemplatesDialog::GetDlgItem(int id) const {
    return findChild<QWidget*>(QString::number(id));
}

// Three edges split a row into four columns; the first column starts at 0 and has no entry.
std::array<int, 3> CInstrumentTemplatesDialog::ColumnEdges() const {
    std::array<int, 3> edges{};
    for (size_t i = 0; i < edges.size(); ++i)
        edges[i] = DialogUnitsToPixels(*this, VoiceColorsGeometry::kColumnEdges[i]);
    return edges;
}

// The viewport's origin takes in the list's position and frame, which lines the heads up with the
// cells. With edges at 100, 150 and 220 pixels the second head starts at origin + 102 and is 48
// wide. The last head ends at the list's width.
void CInstrumentTemplatesDialog::PlaceHeaders() {
    const std::array<int, 3> edges = ColumnEdges();
    const std::array<int, 4> lefts = {0, edges[0], edges[1], edges[2]};
    m_list->SetLabelLefts(lefts);
    const QPoint origin = m_list->viewport()->mapTo(this, QPoint(0, 0));
    for (size_t i = 0; i < m_heads.size(); ++i) {
        const int left = origin.x() + lefts[i] + 2;
        const int right = i + 1 < lefts.size() ? origin.x() + lefts[i + 1] : origin.x() + m_list->width();
        m_heads[i]->setGeometry(left, m_headRow->geometry().top(), std::max(0, right - left),
                                m_headRow->height());
    }
}

// PlaceHeaders reads positions that the layout has set, so it runs on showing and on each resize
// and not while the controls are built.
void CInstrumentTemplatesDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    PlaceHeaders();
}

void CInstrumentTemplatesDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlaceHeaders();
    if (m_model && m_model->GetOpenEditor() != Model::NoEditor)
        ShowEditor();
}

void CInstrumentTemplatesDialog::OnInitDialog() {
    // The model comes first: the list is given a pointer to it, and both fill methods read the set
    // numbers from its table.
    m_model = std::make_unique<Model>(m_table);
    m_list->SetModel(m_model.get());
    m_edit->setMaxLength(int(CInstrumentTable::kMaxAbbreviationBytes));
    m_instrumentSet->setCurrentIndex(std::clamp(m_table.GetInstrumentSet(), 0, 5));
    // Drum set 8 is item 2. The clamps put a set number outside the lists on the nearest existing
    // item.
    m_drumSet->setCurrentIndex(std::clamp(m_table.GetDrumSet() - 6, 0, 5));
    FillProgramList();
    FillDrumList();
    // Open settles the selected row before RebuildRows copies it to the list, and Add needs the
    // rows in place.
    m_model->Open(m_initialRow, false);
    RebuildRows();
    if (m_addOnOpening)
        Add();
    UpdateControls();
}

// Item n is program n, so the position doubles as the program number. The names depend on the
// table's instrument set, hence a refill after each change of it.
void CInstrumentTemplatesDialog::FillProgramList() {
    m_programList->clear();
    for (int n = 0; n < Model::kProgramCount; ++n)
        m_programList->addItem(
            QString::fromStdString(GetInstrumentName(n, m_model->GetTable().GetInstrumentSet())));
}

void CInstrumentTemplatesDialog::FillDrumList() {
    m_drumList->clear();
    for (int n = 0; n < Model::kProgramCount; ++n)
        m_drumList->addItem(QString::fromStdString(GetDrumName(n, m_model->GetTable().GetDrumSet())));
}

// The items carry no text and only give the list its rows and selection. Clearing and selecting
// send currentRowChanged, and without m_updating those passing rows would overwrite the model's
// selection.
void CInstrumentTemplatesDialog::RebuildRows() {
    m_updating = true;
    // The scroll position is saved before clear loses it and put back after setCurrentRow, which
    // may scroll by itself.
    const int top = m_list->verticalScrollBar()->value();
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    for (int row = 0; row < m_model->GetRowCount(); ++row)
        m_list->addItem(new QListWidgetItem());
    m_list->setCurrentRow(m_model->GetSelectedRow());
    if (m_model->GetSelectedRow() < 0)
        m_list->clearSelection();
    m_list->verticalScrollBar()->setValue(top);
    m_list->setUpdatesEnabled(true);
    m_updating = false;
    m_strip->update();
}

void CInstrumentTemplatesDialog::UpdateControls() {
    m_add->setEnabled(m_model->CanAdd());
    // The selection goes from the model to the list here, so the flag stops the list from
    // reporting it back.
    m_updating = true;
    if (m_model->GetSelectedRow() >= 0) {
        m_list->setCurrentRow(m_model->GetSelectedRow());
    } else {
        m_list->clearSelection();
    }
    m_updating = false;
    m_list->viewport()->update();
    m_strip->update();
}

// Name and abbreviation share one line edit, and the model's open editor tells them apart at
// commit. Null means that no editor is open or that the model does not exist yet.
QWidget* CInstrumentTemplatesDialog::GetOpenEditorControl() const {
    switch (m_model ? m_model->GetOpenEditor() : Model::NoEditor) {
    case Model::NameEdit:
    case Model::AbbreviationEdit:
        return m_edit;
    case Model::ProgramList:
        return m_programList;
    case Model::DrumList:
        return m_drumList;
    case Model::TransposeList:
        return m_transposeList;
    case Model::NoEditor:
        break;
    }
    return nullptr;
}

void CInstrumentTemplatesDialog::ShowEditor() {
    QWidget* control = GetOpenEditorControl();
    if (control == nullptr)
        return;
    const int row = m_model->GetEditRow();
    // Scrolling has to come before the rectangle is read, since the row's place in the viewport
    // depends on it.
    m_list->scrollToItem(m_list->item(row));
    const QRect rowRect = m_list->GetRowRect(row);
    const std::array<int, 3> edges = ColumnEdges();
    // A QRect's right and bottom are its last pixels inside; adding 1 turns them into edges just
    // past the row.
    const SVoiceColorsRect cell = VoiceColorsGeometry::CellRect(
        {rowRect.left(), rowRect.top(), rowRect.right() + 1, rowRect.bottom() + 1}, m_model->GetEditColumn(),
        edges.data());
    const SVoiceColorsRect editor = VoiceColorsGeometry::EditorRect(cell);
    const QPoint origin = m_list->viewport()->mapTo(this, QPoint(0, 0));
    if (control == m_edit) {
        // The limit is set before the text because setText cuts to the length in force, which may
        // still be that of the last cell edited.
        m_edit->setMaxLength(m_model->GetEditLimit());
        m_edit->setText(QString::fromStdString(m_model->GetEditText()));
        m_edit->selectAll();
    } else {
        static_cast<QComboBox*>(control)->setCurrentIndex(m_model->GetEditPosition());
    }
    // The editor is a child of the dialog, so the cell's viewport coordinates are shifted by the
    // origin. A control taller than the row keeps its own height and overlaps the row below.
    control->setGeometry(origin.x() + editor.left, origin.y() + editor.top, editor.Width(),
                         std::max(editor.Height(), control->sizeHint().height()));
    m_add->setEnabled(false);
    control->show();
    control->raise();
    control->setFocus();
    // Disabled only after the editor has taken the focus; Qt moves the focus to another widget
    // when the focused one is disabled.
    m_list->setEnabled(false);
    m_updating = true;
    m_list->clearSelection();
    m_updating = false;
}

// Deals with the controls alone; callers commit, cancel or replace the model's edit first, because
// UpdateControls reads the result. The list is enabled before setFocus, as a disabled widget takes
// no focus.
void CInstrumentTemplatesDialog::EndEdit() {
    for (QWidget* editor : {static_cast<QWidget*>(m_edit), static_cast<QWidget*>(m_programList),
                            static_cast<QWidget*>(m_drumList), static_cast<QWidget*>(m_transposeList)})
        editor->hide();
    m_list->setEnabled(true);
    UpdateControls();
    m_list->setFocus();
}

// Serves as a gate for the other handlers: true means no editor is open any more, false that the
// model refused the text. The editor then stays open with the focus, and the caller must stop.
bool CInstrumentTemplatesDialog::CommitEditor() {
    switch (m_model->GetOpenEditor()) {
    case Model::NoEditor:
        return true;
    case Model::NameEdit:
    case Model::AbbreviationEdit:
        if (!m_model->CommitText(m_edit->text().toStdString())) {
            MessageBoxId(kTextNameNotStored, 0, MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
            m_edit->setFocus();
            return false;
        }
        break;
    case Model::ProgramList:
    case Model::DrumList:
    case Model::TransposeList:
        // A position from a list has no refused case, unlike a typed text.
        m_model->CommitPosition(static_cast<QComboBox*>(GetOpenEditorControl())->currentIndex());
        break;
    }
    EndEdit();
    return true;
}

void CInstrumentTemplatesDialog::CancelEditor() {
    if (m_model->GetOpenEditor() == Model::NoEditor)
        return;
    m_model->CancelEdit();
    EndEdit();
}

void CInstrumentTemplatesDialog::OnLButtonDown(const QPoint& point) {
    // The open edit is settled before the click is looked at; when its text is refused, the click
    // has no further effect.
    if (!m_model || !CommitEditor())
        return;
    // The point is in dialog coordinates. A click below the last row finds no item and so does no
    // more than commit.
    const QPoint inList = m_list->viewport()->mapFrom(this, point);
    if (m_list->viewport()->rect().contains(inList)) {
        if (QListWidgetItem* item = m_list->itemAt(inList)) {
            const std::array<int, 3> edges = ColumnEdges();
            ClickCell(m_list->row(item), VoiceColorsGeometry::ColumnAt(inList.x(), edges.data()));
        }
        return;
    }
    // RowAt counts from the strip's own top, so that offset is taken off the dialog's y.
    if (m_strip->geometry().contains(point))
        ClickStrip(m_strip->RowAt(point.y() - m_strip->geometry().top()));
}

void CInstrumentTemplatesDialog::mousePressEvent(QMouseEvent* event) {
    // Presses on the list while it is disabled (a cell is edited) arrive here too.
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(event->position().toPoint());
    QDialog::mousePressEvent(event);
}

// After a mouse click OnLButtonDown has already committed, and this commit returns true at once;
// scripted clicks come here directly and rely on it. When BeginEdit opens no editor, the click is
// a plain selection.
void CInstrumentTemplatesDialog::ClickCell(int row, int column) {
    if (!CommitEditor() || row < 0 || row >= m_model->GetRowCount())
        return;
    m_model->SelectRow(row);
    if (m_model->BeginEdit(row, column) == Model::NoEditor) {
        UpdateControls();
        return;
    }
    ShowEditor();
}

// The strip works like a row header: a click selects the row without opening a cell.
void CInstrumentTemplatesDialog::ClickStrip(int row) {
    if (!CommitEditor() || row < 0)
        return;
    m_list->setFocus();
    m_model->SelectRow(row);
    UpdateControls();
}

void CInstrumentTemplatesDialog::DoubleClickStrip(int row) {
    if (row < 0 || row >= m_model->GetRowCount())
        return;
    // The picker starts from the row's present colour, and any result but 1 leaves that colour
    // alone.
    CQLColorDlg picker(m_model->GetRowColour(row), 0, this);
    if (picker.DoModal() != 1)
        return;
    m_model->SetRowColour(row, picker.GetColor());
    m_strip->update();
}

void CInstrumentTemplatesDialog::Add() {
    if (!m_model->CanAdd() || !m_model->Add())
        return;
    // The new row needs its list item before ShowEditor can scroll to it. Which cell opens is up
    // to the model, and ShowEditor returns at once if none does.
    RebuildRows();
    ShowEditor();
}

void CInstrumentTemplatesDialog::LoadDefault() {
    // Whether an editor is open is read before the model call, which may end the edit. EndEdit
    // then hides the control without storing its content.
    const bool editing = m_model->GetOpenEditor() != Model::NoEditor;
    m_model->LoadDefault();
    if (editing)
        EndEdit();
    RebuildRows();
    UpdateControls();
}

// Keeps the order of LoadDefault: note the open editor, change the model, hide the controls,
// rebuild the rows.
void CInstrumentTemplatesDialog::ResetDefault() {
    const bool editing = m_model->GetOpenEditor() != Model::NoEditor;
    m_model->ResetDefault();
    if (editing)
        EndEdit();
    RebuildRows();
    UpdateControls();
}

void CInstrumentTemplatesDialog::InstrumentSettings() {
    // A refused text stops here, so the modal settings dialog does not open over an unfinished
    // edit.
    if (!CommitEditor())
        return;
    GetMidiDeviceManager()->EditInstrumentSettings(this);
    // The instrument settings dialog may change the custom names the rows and the program list show.
    RebuildRows();
    FillProgramList();
    UpdateControls();
}

// The combo box already shows the new choice when this runs, so a refused commit has to set it
// back to the table's set.
void CInstrumentTemplatesDialog::ChangeInstrumentSet(int position) {
    if (!CommitEditor()) {
        m_instrumentSet->setCurrentIndex(std::clamp(m_model->GetTable().GetInstrumentSet(), 0, 5));
        return;
    }
    m_model->SetInstrumentSet(position);
    // Read back from the table, so the box shows the set the model holds and not just the one
    // asked for.
    m_instrumentSet->setCurrentIndex(m_model->GetTable().GetInstrumentSet());
    RebuildRows();
    FillProgramList();
    UpdateControls();
}

void CInstrumentTemplatesDialog::ChangeDrumSet(int position) {
    if (!CommitEditor()) {
        m_drumSet->setCurrentIndex(std::clamp(m_model->GetTable().GetDrumSet() - 6, 0, 5));
        return;
    }
    // The list counts from 0 and drum sets from 6, so position 1 asks for set 7.
    m_model->SetDrumSet(position + 6);
    m_drumSet->setCurrentIndex(m_model->GetTable().GetDrumSet() - 6);
    RebuildRows();
    FillDrumList();
    UpdateControls();
}

// The model decides whether the dialog may close. Any answer but Close leaves the table and the
// selected template's name as they were.
bool CInstrumentTemplatesDialog::FinishOk() {
    if (m_model->Ok(m_saveAsUser->isChecked()) != Model::Close)
        return false;
    m_table = m_model->GetTable();
    m_hasSelected = m_model->HasSelectedTemplate();
    m_selectedName = m_model->GetSelectedTemplateName();
    return true;
}

void CInstrumentTemplatesDialog::accept() {
    if (!m_model)
        return;
    // With an editor open, OK or Enter ends at most the edit, even when the commit succeeds;
    // closing takes another press.
    if (m_model->GetOpenEditor() != Model::NoEditor) {
        CommitEditor();
        return;
    }
    if (FinishOk())
        QDialog::accept();
}

void CInstrumentTemplatesDialog::reject() {
    // Escape works in the same two steps: it first drops the open edit and closes the dialog only
    // when there is none.
    if (m_model && m_model->GetOpenEditor() != Model::NoEditor) {
        CancelEditor();
        return;
    }
    QDialog::reject();
}

// Joins a row's four cell texts with tabs, and gives no rows while there is no model.
std::vector<std::string> CInstrumentTemplatesDialog::GetScriptRows() const {
    std::vector<std::string> rows;
    for (int row = 0; m_model && row < m_model->GetRowCount(); ++row) {
        std::string text;
        for (int column = 0; column < 4; ++column)
            text += (column ? "\t" : "") + m_model->GetCellText(row, column);
        rows.push_back(text);
    }
    return rows;
}

// Actions go through the handlers that the mouse and the buttons use, so a script meets the same
// commits and refusals. A label that matches no branch is tried as a button text.
void CInstrumentTemplatesDialog::ActScripted(const SDialogAction& action) {
    const std::string& label = action.label;
    // The value is looked up as an item's text before it is read as a position. In the transpose
    // list "0" finds the entry reading 0 and not the first one; in the instrument set list "2"
    // matches no text and becomes position 2, RolandGS.
    auto chooseItem = [&](QComboBox* combo) {
        const int found = combo->findText(QString::fromStdString(action.value));
        return found >= 0 ? found : ToNumber(action.value, -1);
    };
    if (label == "Select") {
        if (CommitEditor()) {
            m_model->SelectRow(ToNumber(action.value, -1));
            UpdateControls();
        }
    } else if (label == "Cell") {
        // "3,1" means row 3 and column 1, both counted from 0; a value without a comma does
        // nothing.
        const size_t comma = action.value.find(',');
        if (comma != std::string::npos)
            ClickCell(ToNumber(action.value.substr(0, comma), -1),
                      ToNumber(action.value.substr(comma + 1), -1));
    } else if (label == "Editor") {
        // Without an open editor the control is null, which is neither the line edit nor a combo
        // box, so nothing happens. The value only fills the control and reaches the model with the
        // next commit.
        if (QWidget* control = GetOpenEditorControl(); control == m_edit)
            m_edit->setText(QString::fromStdString(action.value));
        else if (auto* combo = qobject_cast<QComboBox*>(control))
            combo->setCurrentIndex(chooseItem(combo));
    } else if (label == "Enter") {
        if (m_model->GetOpenEditor() != Model::NoEditor)
            CommitEditor();
    } else if (label == "Escape") {
        CancelEditor();
    } else if (label == "Strip") {
        ClickStrip(ToNumber(action.value, -1));
    } else if (label == "Strip color") {
        DoubleClickStrip(ToNumber(action.value, -1));
    } else if (label == "Instrument Set") {
        if (const int index = chooseItem(m_instrumentSet); index >= 0 && index < m_instrumentSet->count())
            ChangeInstrumentSet(index);
    } else if (label == "Drum Set") {
        if (const int index = chooseItem(m_drumSet); index >= 0 && index < m_drumSet->count())
            ChangeDrumSet(index);
    } else if (label == kSaveAsUserText) {
        m_saveAsUser->toggle();
    } else {
        for (QPushButton* button : {m_add, m_default, m_resetDefault, m_instrumentSettings}) {
            // Removing the mnemonic mark lets "Add" match "&Add". A disabled button is passed
            // over, as Add is while a cell is edited.
            QString text = button->text();
            text.remove('&');
            if (text.toStdString() == label && button->isEnabled())
                button->click();
        }
    }
}

int CInstrumentTemplatesDialog::DoModal() {
    // The model has to exist before the question is built, since the question's rows are read from
    // it.
    OnInitDialog();
    SUiQuestion question;
    question.caption = windowTitle().toStdString();
    question.filters = GetScriptRows();
    const bool ok = RunModelDialog(
        *this, question, [this](const SDialogAction& action) { ActScripted(action); }, [] {},
        [this] {
            // The scripted OK presses OK until the dialog closes; a refused text is dropped.
            if (!CommitEditor())
                CancelEditor();
            FinishOk();
        });
    return ok ? 1 : 2;
}
