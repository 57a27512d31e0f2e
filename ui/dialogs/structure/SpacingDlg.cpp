/*
 * Edits the staff distances, system spacing and top offset of the current system and previews
 * accepted changes in the score at once. A typed or stepped change runs from OnEditChanged to
 * LiveApply, which reads the edits into the model, rolls back the open transaction group and
 * records the whole spacing in a new one. OK ends that group, Cancel rolls it back, and
 * PrepareToLeave ends it so that its changes stay. The score counts in page units and the edits in
 * inches or centimetres; CSpacingDlgModel converts between them. OnInitDialog fetches the
 * transaction and fills the controls, so it has to run before any editing.
 */
#include "ui/dialogs/structure/SpacingDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/PropertiesOwner.h"
#include "score/structure/Staff.h"
#include "score/undo/OperationTransaction.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/dialogs/structure/ScrollListBox.h"
#include "ui/score/ScoreEditor.h"

namespace {

using EValue = CSpacingDlgModel::EValue;

// Indexed by EValue, so the order of the rows must follow the enum. A spin counts whole positions
// and the shown value is position / scale: the third row's 1 to 1000 at scale 100 covers 0.01 to
// 10.00, the first row's at scale 10 covers 0.1 to 100.0.
constexpr std::array<CSpacingDlgModel::SSpin, CSpacingDlgModel::kValueCount> kSpins{{
    {1152, 2061, 1, 1000, 10.0, "%.1lf"},
    {1153, 2062, 1, 1000, 10.0, "%.1lf"},
    {1154, 2063, 1, 1000, 100.0, "%.02f"},
    {1155, 2064, 1, 100, 10.0, "%.1lf"},
    {1156, 2065, -3200, 3200, 1.0, "%.0lf"},
}};
// The list's columns of the three distances, and the labels the dialog shows over the list's columns.
constexpr int kFirstDistanceColumn = 3;
// The first title stands at the list's left edge and title i at tab stop i - 1, so a further title
// needs a further tab stop.
constexpr std::array<const char*, 6> kColumnTitles{"No.", "Name", "Abbr.", "Top", "Bottom", "Line"};
constexpr const char* kCaption = "Spacing";
constexpr const char* kEnterNumberMessage = "Please enter a number.";
// The list's looks: item colours, no selected disabled rows, shortened cells; no repaint now.
constexpr uint32_t kListStyle = 0x10015;
constexpr int kColumnGap = 6;

// The result is cut at 63 characters.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

// ---- Model

const CSpacingDlgModel::SSpin& CSpacingDlgModel::Spin(EValue value) {
    return kSpins[size_t(value)];
}

// One centimetre is 360 page units and one inch 914.4 (360 * 2.54), written as 9144 / 10. Any unit
// setting other than Centimetres is treated as inches.
double CSpacingDlgModel::ToDisplay(int32_t pageUnits) const {
    return m_units == Centimetres ? pageUnits / 360.0 : pageUnits * 10.0 / 9144.0;
}

// The fraction is cut off, not rounded: 0.5 inch is 457.2 and becomes 457. The clamp comes before
// the cast because converting a double outside the int32 range is undefined.
int32_t CSpacingDlgModel::ToPageUnits(double display) const {
    const double units = m_units == Centimetres ? display * 360.0 : display * 9144.0 / 10.0;
    return int32_t(std::clamp(units, double(INT32_MIN), double(INT32_MAX)));
}

// Adds a half and cuts: 1.26 at one decimal gives 12.6 + 0.5 = 13.1, then 13, then 1.3.
double CSpacingDlgModel::Round(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return double(int64_t(value * scale + 0.5)) / scale;
}

// The tabs divide the text into the list's six columns, so their number and order must match
// kColumnTitles. Staff numbers count from 0 and are shown from 1. Text beyond 511 characters is
// cut.
std::string CSpacingDlgModel::RowText(const SRow& row) const {
    char text[512];
    std::snprintf(text, sizeof text, "%i.\t%s\t%s\t%.1lf\t%.1lf\t%.2lf", row.number + 1, row.name.c_str(),
                  row.abbreviation.c_str(), ToDisplay(row.above), ToDisplay(row.below),
                  ToDisplay(row.lineSpacing));
    return text;
}

// The nearest position the spin can hold: 2.5 at scale 10 is 25, while 0.0 is raised to the
// minimum of 1. Only the spin is limited here; the edit may go on showing the value outside the
// range.
int32_t CSpacingDlgModel::PositionOf(EValue value, double shown) {
    const SSpin& spin = Spin(value);
    const double position = std::round(shown * spin.scale);
    return int32_t(std::clamp(position, double(spin.minimum), double(spin.maximum)));
}

// The sum is made in 64 bits so that a large delta cannot overflow before the clamp. At a maximum
// of 1000, a step of 1 from 1000 stays at 1000.
int32_t CSpacingDlgModel::Step(EValue value, int32_t position, int32_t delta) {
    const SSpin& spin = Spin(value);
    return int32_t(std::clamp<int64_t>(int64_t(position) + delta, spin.minimum, spin.maximum));
}

std::string CSpacingDlgModel::FormatPosition(EValue value, int32_t position) {
    return FormatValue(value, position / Spin(value).scale);
}

std::string CSpacingDlgModel::FormatValue(EValue value, double shown) {
    return Format(Spin(value).format, shown);
}

// Accepts one finite number with blanks around it: "12 " gives 12, while "12x", "inf" and an empty
// text give nothing. strtod takes the decimal separator from the C locale, as snprintf does in
// Format, so shown texts can be read back.
std::optional<double> CSpacingDlgModel::ParseValue(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(value))
        return std::nullopt;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return std::nullopt;
    return value;
}

// Tells the beginnings of a number from wrong input, so that typing "-5" raises no message at the
// "-". It is meant for texts ParseValue has refused; "1." never gets here because strtod already
// reads it as 1.
bool CSpacingDlgModel::IsIncompleteNumber(const std::string& text) {
    std::string trimmed = text;
    std::erase(trimmed, ' ');
    return trimmed.empty() || trimmed == "-" || trimmed == "+" || trimmed == "." || trimmed == "-." ||
           trimmed == "+.";
}

// One entry per row, in row order. Only the edited row is converted from display values; the
// others pass through in page units, since a trip through rounded display values would shift them:
// 460 units show as 0.5 inch, which converts back to 457. With editedRow at -1 no index matches
// and every row is kept.
std::vector<CSpacingDlgModel::SDistances>
CSpacingDlgModel::PlanDistances(const std::vector<SRow>& rows) const {
    std::vector<SDistances> plan;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (int(i) == editedRow)
            plan.push_back(
                {ToPageUnits(values[Top]), ToPageUnits(values[Bottom]), ToPageUnits(values[LineDistance])});
        else
            plan.push_back({rows[i].above, rows[i].below, rows[i].lineSpacing});
    }
    return plan;
}

// ---- Spin buttons

CSpinButtons::CSpinButtons(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const auto& [arrow, delta] : {std::pair{Qt::UpArrow, 1}, std::pair{Qt::DownArrow, -1}}) {
        auto* button = new QToolButton(this);
        button->setArrowType(arrow);
        button->setAutoRepeat(true);
        // Without focus of their own the arrows leave the keyboard in the edit while they are
        // pressed.
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        button->setFixedWidth(16);
        // The delta is copied into the lambda because the loop's binding is gone by the time the
        // button is clicked.
        connect(button, &QToolButton::clicked, this, [this, d = delta] { emit Stepped(d); });
        layout->addWidget(button);
    }
    setFixedWidth(16);
}

// ---- Dialog

CZudSpacingDlg::CZudSpacingDlg(QWidget* parent) : CZudPrevNextDialog(kTemplateId, parent) {
    setWindowTitle(kCaption);
    BuildControls();
}

CZudSpacingDlg::~CZudSpacingDlg() {
    // A dialog that ends without OK or Cancel leaves no preview behind.
    if (m_transaction != nullptr && m_groupOpen)
        m_transaction->Rollback();
}

void CZudSpacingDlg::BuildControls() {
    m_list = new CScrollListBox(this);
    // Object names carry the numeric control ids; ShowInPlaceEditor, for one, is told which edit
    // to place by its id alone.
    m_list->setObjectName(QString::number(kListId));
    WatchList(*m_list);

    auto* layout = new QVBoxLayout(this);
    // Column titles over the list, at its tab stops.
    auto* titles = new QWidget(this);
    const int frame = m_list->frameWidth();
    int height = 0;
    for (size_t i = 0; i < kColumnTitles.size(); ++i) {
        auto* title = new QLabel(kColumnTitles[i], titles);
        title->adjustSize();
        // The list's columns start inside its frame, so the titles are moved right by the frame
        // width to line up with them.
        title->move(frame + (i == 0 ? 0 : DialogUnitsToPixels(*this, kTabStops[i - 1])), 0);
        height = std::max(height, title->height());
    }
    titles->setFixedHeight(height);
    titles->setMinimumWidth(DialogUnitsToPixels(*this, kTabStops.back() + 60));
    layout->addWidget(titles);
    m_list->setMinimumHeight(QFontMetrics(font()).height() * 8 + 2 * frame);
    m_list->setMinimumWidth(DialogUnitsToPixels(*this, kTabStops.back() + 50));
    layout->addWidget(m_list, 1);

    auto makeValue = [this](EValue value) {
        const CSpacingDlgModel::SSpin& spin = CSpacingDlgModel::Spin(value);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(spin.editId));
        auto* buttons = new CSpinButtons(this);
        buttons->setObjectName(QString::number(spin.spinId));
        m_edits[size_t(value)] = edit;
        m_spins[size_t(value)] = buttons;
        // textChanged also fires when the program sets the text. StepSpin and ActScripted rely on
        // this to start the preview, and ShowValues has to hold it off with m_loading.
        connect(edit, &QLineEdit::textChanged, this, [this, value] { OnEditChanged(value); });
        connect(buttons, &CSpinButtons::Stepped, this, [this, value](int delta) { StepSpin(value, delta); });
    };
    for (int v = 0; v < CSpacingDlgModel::kValueCount; ++v)
        makeValue(EValue(v));
    // The three distance edits are laid over the list's cells when a row is edited.
    for (int v = CSpacingDlgModel::Top; v <= CSpacingDlgModel::LineDistance; ++v) {
        // An explicit hide keeps these from appearing when the dialog shows its children. The
        // hidden state also serves as the record of whether a cell is being edited, see
        // IsCellEditorShown.
        m_edits[size_t(v)]->hide();
        m_spins[size_t(v)]->hide();
    }

    auto* values = new QGridLayout;
    const std::array<std::pair<EValue, const char*>, 2> systemValues{
        {{CSpacingDlgModel::SystemSpacing, "System Spacing:"},
         {CSpacingDlgModel::TopOffset, "System Top offset:"}}};
    int column = 0;
    for (const auto& [value, text] : systemValues) {
        auto* label = new QLabel(text, this);
        label->setBuddy(m_edits[size_t(value)]);
        m_edits[size_t(value)]->setFixedWidth(DialogUnitsToPixels(*this, 40));
        m_spins[size_t(value)]->setFixedHeight(m_edits[size_t(value)]->sizeHint().height());
        values->addWidget(label, 0, column);
        auto* pair = new QHBoxLayout;
        pair->setSpacing(0);
        pair->addWidget(m_edits[size_t(value)]);
        pair->addWidget(m_spins[size_t(value)]);
        values->addLayout(pair, 0, column + 1);
        column += 2;
    }
    // Each value takes two grid columns, label and edit with spin, so after two values this is
    // column 4, an empty one that takes up the spare width.
    values->setColumnStretch(column, 1);
    layout->addLayout(values);

    auto* copyRow = new QHBoxLayout;
    auto* copyLabel = new QLabel("Copy settings to:", this);
    m_copyTarget = new QComboBox(this);
    m_copyTarget->setObjectName(QString::number(kCopyTargetId));
    // The order matters: the index is stored in the model, and OnCopy takes 1 as all systems and
    // anything else as the following ones.
    m_copyTarget->addItems({"Next systems", "All systems"});
    m_copyTarget->setCurrentIndex(m_model.copyTarget);
    copyLabel->setBuddy(m_copyTarget);
    connect(m_copyTarget, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_model.copyTarget = index; });
    auto* copy = new QPushButton("Copy", this);
    copy->setObjectName(QString::number(kCopyId));
    // Keeps Enter in an edit from pressing Copy.
    copy->setAutoDefault(false);
    connect(copy, &QPushButton::clicked, this, [this] { OnCopy(); });
    copyRow->addWidget(copyLabel);
    copyRow->addWidget(m_copyTarget);
    copyRow->addWidget(copy);
    copyRow->addStretch(1);
    layout->addLayout(copyRow);

    layout->addLayout(MakeNavigationRow());
    layout->addWidget(CreateOkCancelButtons(*this));
}

bool CZudSpacingDlg::OnInitDialog() {
    CZudPrevNextDialog::OnInitDialog();
    const IPropertiesOwner* settings = GetProgramSettings();
    // The model is replaced below to take the unit setting, but the combo box is not reset, so its
    // choice is carried over to keep the two in step.
    const int copyTarget = m_model.copyTarget;
    m_model =
        CSpacingDlgModel(settings != nullptr ? settings->GetPreferenceInt(CSpacingDlgModel::kUnitsPreference)
                                             : CSpacingDlgModel::Inches);
    m_model.copyTarget = copyTarget;
    m_list->SetTabStops(std::vector<int>(kTabStops.begin(), kTabStops.end()));
    m_list->SetListStyle(kListStyle);
    m_list->SetBackgroundColourIndex(CScrollListBox::kColourButtonFace);
    m_list->SetColumnGap(kColumnGap);
    // Has to be set before ReloadFromScore, which opens the first group on it. Without an editor
    // it stays null and the group methods do nothing.
    m_transaction = m_editor != nullptr ? m_editor->GetTransaction() : nullptr;
    // The list's rows need their places for the cell editors even before the dialog shows.
    adjustSize();
    ReloadFromScore();
    // From here on a change of the two system values is applied to the score.
    m_initialised = true;
    return true;
}

// Calling it with a group already open changes nothing, so Begin and End stay paired.
void CZudSpacingDlg::OpenGroup() {
    if (m_transaction != nullptr && !m_groupOpen) {
        m_transaction->Begin(kLabelChangeSpacing);
        m_groupOpen = true;
    }
}

// Ends the group and keeps its changes; a later Cancel can no longer roll them back.
void CZudSpacingDlg::CloseGroup() {
    if (m_transaction != nullptr && m_groupOpen)
        m_transaction->End();
    m_groupOpen = false;
}

// Opens the group first, so that whatever is changed next can be rolled back. With no current
// system the system values keep what they had and the list ends up empty.
void CZudSpacingDlg::ReloadFromScore() {
    OpenGroup();
    const CSystemLine* line = m_editor != nullptr ? m_editor->GetCurrentSystemLine() : nullptr;
    if (line != nullptr) {
        m_model.values[CSpacingDlgModel::SystemSpacing] =
            CSpacingDlgModel::Round(m_model.ToDisplay(line->GetMargin()), 1);
        // Rounded to a whole number, as this value is shown without decimals and its spin has a
        // scale of 1: 2.6 becomes 3.
        m_model.values[CSpacingDlgModel::TopOffset] =
            double(int64_t(m_model.ToDisplay(line->GetTopOffset()) + 0.5));
    }
    FillList();
    ShowValues();
    SetSpinPositions();
}

// Rebuilds m_rows and the list together, so that a list index is also an index into m_rows. The
// rebuild loses the selection; callers that need it must set it again.
void CZudSpacingDlg::FillList() {
    m_rows.clear();
    const CSystemLine* line = m_editor != nullptr ? m_editor->GetCurrentSystemLine() : nullptr;
    if (line != nullptr) {
        const std::vector<CScoreEditor::SStaffDistances> distances = m_editor->GetStaffDistances();
        // Distances are matched to staff lines by index, and the shorter of the two sequences sets
        // the number of rows.
        for (int i = 0; i < line->GetStaffLineCount() && i < int(distances.size()); ++i) {
            const CStaff* staff = line->GetStaffLine(i)->GetStaff();
            CSpacingDlgModel::SRow row;
            // A line without a staff is numbered by its place and has empty names.
            row.number = staff != nullptr ? staff->GetIndex() : i;
            row.name = staff != nullptr ? staff->GetName() : std::string();
            row.abbreviation = staff != nullptr ? staff->GetAbbreviation() : std::string();
            row.above = distances[size_t(i)].above;
            row.below = distances[size_t(i)].below;
            row.lineSpacing = distances[size_t(i)].lineSpacing;
            m_rows.push_back(row);
        }
    }
    m_list->ResetContent();
    for (const CSpacingDlgModel::SRow& row : m_rows)
        m_list->AddString(m_model.RowText(row));
}

std::string CZudSpacingDlg::GetListItemText(int index) {
    if (index < 0 || index >= int(m_rows.size()))
        return {};
    return m_model.RowText(m_rows[size_t(index)]);
}

void CZudSpacingDlg::ShowValues() {
    // Setting the texts fires textChanged; the flag stops OnEditChanged from applying half-loaded
    // values to the score.
    m_loading = true;
    for (int v = 0; v < CSpacingDlgModel::kValueCount; ++v) {
        // The text and its value are kept as a pair, by which ReadControls recognises an edit
        // nobody has changed.
        m_written[size_t(v)] = CSpacingDlgModel::FormatValue(EValue(v), m_model.values[size_t(v)]);
        m_writtenValues[size_t(v)] = m_model.values[size_t(v)];
        m_edits[size_t(v)]->setText(QString::fromStdString(m_written[size_t(v)]));
    }
    m_loading = false;
}

void CZudSpacingDlg::SetSpinPositions() {
    for (int v = 0; v < CSpacingDlgModel::kValueCount; ++v)
        m_spins[size_t(v)]->SetPosition(CSpacingDlgModel::PositionOf(EValue(v), m_model.values[size_t(v)]));
}

// Asks for the hidden state, not for visibility, so the answer also holds while the dialog itself
// is not on screen.
bool CZudSpacingDlg::IsCellEditorShown() const {
    for (int v = CSpacingDlgModel::Top; v <= CSpacingDlgModel::LineDistance; ++v)
        if (!m_edits[size_t(v)]->isHidden())
            return true;
    return false;
}

void CZudSpacingDlg::StepSpin(EValue value, int32_t delta) {
    CSpinButtons* spin = m_spins[size_t(value)];
    const int32_t position = CSpacingDlgModel::Step(value, spin->GetPosition(), delta);
    // Stored before the text is set, because setText runs the whole preview at once and
    // SetSpinPositions then writes the position from the model. From 25, a step of 1 stores 26 and
    // writes "2.6", which reads back as 26.
    spin->SetPosition(position);
    // Writing the edit is a change of the edit: the preview follows.
    m_edits[size_t(value)]->setText(
        QString::fromStdString(CSpacingDlgModel::FormatPosition(value, position)));
}

void CZudSpacingDlg::OnEditChanged(EValue value) {
    if (m_loading)
        return;
    // Relies on the three distances coming first in EValue. They count only while a cell editor is
    // open, the system values only once the dialog is initialised.
    const bool rowValue = value <= CSpacingDlgModel::LineDistance;
    if ((rowValue && IsCellEditorShown()) || (!rowValue && m_initialised)) {
        LiveApply(false);
        // If the text was refused, the model still holds the last accepted values and the spins go
        // back to those.
        SetSpinPositions();
    }
}

bool CZudSpacingDlg::ReadControls() {
    // Works on a copy, so one unreadable edit leaves all the model's values as they were.
    std::array<double, CSpacingDlgModel::kValueCount> read = m_model.values;
    for (int v = 0; v < CSpacingDlgModel::kValueCount; ++v) {
        const std::string text = m_edits[size_t(v)]->text().toStdString();
        // A value the dialog showed from the score is kept exactly, even outside the spin's range.
        if (text == m_written[size_t(v)]) {
            // A spacing of 0.0 from the score thus stays 0.0, though the spin's lowest position
            // would make it 0.1.
            read[size_t(v)] = m_writtenValues[size_t(v)];
            continue;
        }
        const std::optional<double> value = CSpacingDlgModel::ParseValue(text);
        if (!value) {
            // A number still being typed waits for its next character; anything else is refused.
            if (!CSpacingDlgModel::IsIncompleteNumber(text))
                MessageBoxText(kEnterNumberMessage, "",
                               MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
            return false;
        }
        // Typed values are held to what the spin can reach.
        const CSpacingDlgModel::SSpin& spin = CSpacingDlgModel::Spin(EValue(v));
        // Typing 5000 as the top distance gives 100.0, the spin's 1000 / 10.
        read[size_t(v)] = std::clamp(*value, spin.minimum / spin.scale, spin.maximum / spin.scale);
    }
    m_model.values = read;
    return true;
}

void CZudSpacingDlg::LiveApply(bool following) {
    if (m_editor == nullptr || !ReadControls())
        return;
    // Every other staff line keeps what it shows now, the previous preview included.
    const std::vector<CScoreEditor::SStaffDistances> current = m_editor->GetStaffDistances();
    // Must happen before the rollback below. If row 0 was changed and row 1 is now edited, row 0's
    // new distances exist only in the preview about to be undone; they are picked up here and
    // applied again with row 1's.
    for (size_t i = 0; i < m_rows.size() && i < current.size(); ++i) {
        m_rows[i].above = current[i].above;
        m_rows[i].below = current[i].below;
        m_rows[i].lineSpacing = current[i].lineSpacing;
    }
    std::vector<CScoreEditor::SStaffDistances> distances;
    for (const CSpacingDlgModel::SDistances& d : m_model.PlanDistances(m_rows))
        distances.push_back({d.above, d.below, d.lineSpacing});
    // The previous preview is undone and the new one recorded in a fresh group.
    if (m_transaction != nullptr && m_groupOpen)
        m_transaction->Rollback();
    // Cleared even without a rollback, so that OpenGroup begins a new group. However many
    // keystrokes there were, the open group holds just the latest spacing.
    m_groupOpen = false;
    OpenGroup();
    m_editor->ApplySpacing(distances, m_model.SystemSpacingPageUnits(), m_model.TopOffsetPageUnits(),
                           following);
}

// Keeps what was typed, since it is already in the score, and refills the list to show it. The row
// is selected again through editedRow, so callers that end the editing reset editedRow only
// afterwards.
void CZudSpacingDlg::CloseCellEditor() {
    for (int v = CSpacingDlgModel::Top; v <= CSpacingDlgModel::LineDistance; ++v) {
        m_edits[size_t(v)]->hide();
        m_spins[size_t(v)]->hide();
    }
    FillList();
    if (m_model.editedRow >= 0)
        m_list->SetCurSel(m_model.editedRow);
    // While disabled, the list lets clicks through to the dialog; with the editor gone it takes
    // them itself again.
    m_list->setEnabled(true);
}

// Closes an open editor first, whatever was clicked. An enabled row is then selected, and only
// columns 3 to 5 open an editor on it.
void CZudSpacingDlg::ClickCell(int row, int column) {
    if (IsCellEditorShown())
        CloseCellEditor();
    if (row < 0 || row >= m_list->GetCount() || m_list->GetItemEnabled(row) != 1)
        return;
    m_list->SetCurSel(row);
    if (column < kFirstDistanceColumn || column > kFirstDistanceColumn + 2 || m_editor == nullptr)
        return;
    const std::vector<CScoreEditor::SStaffDistances> current = m_editor->GetStaffDistances();
    if (row >= int(current.size()))
        return;
    // LiveApply writes the three distance values to this row, so the row and its values must
    // change together, before any edit can trigger a preview.
    m_model.editedRow = row;
    m_model.values[CSpacingDlgModel::Top] =
        CSpacingDlgModel::Round(m_model.ToDisplay(current[size_t(row)].above), 1);
    m_model.values[CSpacingDlgModel::Bottom] =
        CSpacingDlgModel::Round(m_model.ToDisplay(current[size_t(row)].below), 1);
    m_model.values[CSpacingDlgModel::LineDistance] =
        CSpacingDlgModel::Round(m_model.ToDisplay(current[size_t(row)].lineSpacing), 2);
    ShowValues();
    SetSpinPositions();
    // Column 3 is the top distance, 4 the bottom and 5 the line distance: column 4 gives value 1.
    const EValue value = EValue(column - kFirstDistanceColumn);
    const SCellHit hit =
        HitTestCell(*m_list, std::vector<int>(kTabStops.begin(), kTabStops.end()), QPoint(), column);
    // The cell's right and bottom lie just outside it, while QRect takes its last inner pixel:
    // left 100 and right 150 give a last pixel of 149 and a width of 50.
    const QRect cell(QPoint(hit.rect.left, hit.rect.top), QPoint(hit.rect.right - 1, hit.rect.bottom - 1));
    // The spin stands right of the edit as its buddy.
    CSpinButtons* spin = m_spins[size_t(value)];
    const QRect editRect = cell.adjusted(0, 0, -spin->width(), 0);
    ShowInPlaceEditor(*m_list, CSpacingDlgModel::Spin(value).editId, editRect);
    // right() is the last pixel of the edit, so one further on the spin adjoins it. In a cell 50
    // wide the edit gets 34 and the spin its fixed 16.
    spin->setGeometry(editRect.right() + 1, editRect.top(), spin->width(), editRect.height());
    spin->show();
    spin->raise();
}

void CZudSpacingDlg::OnLButtonDown(const QPoint& point) {
    // The point comes in dialog coordinates, while rows and columns are found in those of the
    // list's viewport.
    const QPoint inList = m_list->viewport()->mapFrom(this, point);
    const QModelIndex index =
        m_list->viewport()->rect().contains(inList) ? m_list->indexAt(inList) : QModelIndex();
    // A click beside the rows only ends the editing.
    if (!index.isValid()) {
        if (IsCellEditorShown())
            CloseCellEditor();
        return;
    }
    const QRect rect = m_list->GetItemRect(index.row());
    // Turns QRect's inclusive corners into exclusive ones, the reverse of the step in ClickCell.
    const SCellRect row{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
    std::vector<int> edges;
    for (int stop : kTabStops)
        edges.push_back(DialogUnitsToPixels(*this, stop));
    ClickCell(index.row(), ColumnAtX(row, edges, inList.x()));
}

bool CZudSpacingDlg::PrepareToLeave() {
    CloseCellEditor();
    // Reset after the editor is closed, which still needs it for the selection. Rows loaded later
    // must not receive this row's values.
    m_model.editedRow = -1;
    CloseGroup();
    return true;
}

// Nothing is asked: the changes are already in the score, so leaving only ends their group.
bool CZudSpacingDlg::ConfirmPendingChanges() {
    return PrepareToLeave();
}

void CZudSpacingDlg::OnOK() {
    // With a cell editor open, OK ends only the cell's editing. The dialog stays and the group
    // remains open, so Cancel can still undo the change.
    if (IsCellEditorShown()) {
        CloseCellEditor();
        m_model.editedRow = -1;
        return;
    }
    CloseGroup();
    EndDialog(1);
}

void CZudSpacingDlg::OnCancel() {
    if (m_transaction != nullptr && m_groupOpen)
        m_transaction->Rollback();
    // Also keeps the destructor from rolling back a second time.
    m_groupOpen = false;
    if (m_editor != nullptr)
        m_editor->RefreshAfterSpacing();
    EndDialog(2);
}

void CZudSpacingDlg::OnCopy() {
    if (m_editor == nullptr || !ReadControls())
        return;
    if (m_model.copyTarget == 1) {
        // The current system is brought up to date first, because its distances, read back from
        // the editor, are what the whole part receives.
        LiveApply(false);
        m_editor->ApplySpacingToWholePart(m_editor->GetStaffDistances(), m_model.SystemSpacingPageUnits());
    } else {
        LiveApply(true);
    }
    // Ends the group, so Cancel does not undo a finished copy; ReloadFromScore then opens a new
    // group for further changes.
    PrepareToLeave();
    ReloadFromScore();
    m_editor->RefreshAfterSpacing();
}

std::vector<std::string> CZudSpacingDlg::GetScriptRows() const {
    std::vector<std::string> rows;
    for (int i = 0; i < m_list->GetCount(); ++i)
        rows.push_back(m_list->GetText(i));
    return rows;
}

// Drives the dialog by control label through the same methods as the mouse and keyboard, so
// previews run as usual. Unknown labels do nothing, and edits and spins that are hidden are passed
// over: a distance can be set only after a "Cell" action has opened it.
void CZudSpacingDlg::ActScripted(const SDialogAction& action) {
    if (action.label == "Cell") {
        int row = -1, column = -1;
        // Both numbers count from 0: "0,3" opens the top distance of the first row.
        if (std::sscanf(action.value.c_str(), "%d,%d", &row, &column) == 2)
            ClickCell(row, column);
        return;
    }
    if (action.label == "Copy settings to") {
        const int index = m_copyTarget->findText(QString::fromStdString(action.value));
        if (index >= 0)
            m_copyTarget->setCurrentIndex(index);
        return;
    }
    if (action.label == "Copy" && action.clicked) {
        OnCopy();
        return;
    }
    if (action.label.rfind("Spin ", 0) == 0) {
        // The id follows the five characters of "Spin ". The label "Spin 2061" with the value "-5"
        // takes a top distance of 2.5 from position 25 to 20, which shows 2.0.
        const int id = std::atoi(action.label.c_str() + 5);
        const std::optional<int32_t> delta = ParseDialogInteger(action.value);
        for (int v = 0; v < CSpacingDlgModel::kValueCount && delta; ++v)
            if (CSpacingDlgModel::Spin(EValue(v)).spinId == id && !m_spins[size_t(v)]->isHidden())
                StepSpin(EValue(v), *delta);
        return;
    }
    const std::array<std::pair<const char*, EValue>, 5> edits{
        {{"Top distance", CSpacingDlgModel::Top},
         {"Bottom distance", CSpacingDlgModel::Bottom},
         {"Line distance", CSpacingDlgModel::LineDistance},
         {"System Spacing", CSpacingDlgModel::SystemSpacing},
         {"System Top offset", CSpacingDlgModel::TopOffset}}};
    for (const auto& [label, value] : edits)
        if (action.label == label && !m_edits[size_t(value)]->isHidden())
            m_edits[size_t(value)]->setText(QString::fromStdString(action.value));
}
