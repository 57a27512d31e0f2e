/*
 * Lets the user choose a page or measure number to go to and, where permitted, ask for it in a new
 * view. The model keeps a range and a current number for each kind; the dialog copies its edit
 * into the model before a kind change and before OK, then redraws its controls from the model. The
 * constructor already opens the model, so the caller's ranges and new-view permission must be set
 * before the dialog is built. A successful OK clamps and stores the number and remembers the kind
 * for the next dialog. With an answerer installed, scripted actions drive the same model and no
 * window is executed.
 */
#include "ui/dialogs/GotoDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/UiRequests.h"
#include "ui/dialogs/DialogValues.h"

namespace {

constexpr const char* kCaption = "Go To ...";
constexpr const char* kKindLabels[CGotoModel::kKindCount] = {"Score Part", "Page", "Measure"};
constexpr const char* kKindTexts[CGotoModel::kKindCount] = {"&Score Part", "&Page", "&Measure"};
constexpr const char* kNumberLabel = "number";
constexpr const char* kNewViewLabel = "Open target in new view";

// The kind chosen at the last OK, shared by every Go To dialog of the run.
int g_chosenKind = CGotoModel::KindPage;

bool IsKind(int kind) {
    // The callers take a plain int, so it is tested here before it indexes the per-kind arrays.
    return kind >= 0 && kind < CGotoModel::kKindCount;
}

} // namespace

// ---- The model

void CGotoModel::SetRange(int kind, int32_t smallest, int32_t largest, int32_t current) {
    if (!IsKind(kind))
        return;
    m_smallest[kind] = smallest;
    // std::clamp in StoreEdit and Step needs a lower bound that is not above the upper one, so an
    // inverted range collapses: 5 to 0 becomes 5 to 5. The current number is stored as given,
    // without clamping.
    m_largest[kind] = std::max(smallest, largest);
    m_current[kind] = current;
}

int32_t CGotoModel::GetSmallest(int kind) const {
    return IsKind(kind) ? m_smallest[kind] : 0;
}

int32_t CGotoModel::GetLargest(int kind) const {
    return IsKind(kind) ? m_largest[kind] : 0;
}

int32_t CGotoModel::GetCurrent(int kind) const {
    return IsKind(kind) ? m_current[kind] : 0;
}

int CGotoModel::GetChosenKind() {
    return g_chosenKind;
}

void CGotoModel::SetChosenKind(int kind) {
    if (IsKind(kind))
        g_chosenKind = kind;
}

void CGotoModel::Open() {
    // The caller's flag is copied before Accept reuses the same field for the result. A model
    // opened again therefore needs SetNewView first, or the last answer acts as the permission.
    m_newViewAllowed = m_newView != 0;
    m_newViewChecked = false;
    m_kind = g_chosenKind == KindPart ? KindPage : g_chosenKind;
    m_editText = std::to_string(m_current[m_kind]);
}

bool CGotoModel::StoreEdit() {
    const std::optional<int32_t> number = ParseDialogInteger(m_editText);
    if (!number)
        return false;
    // An out-of-range number is accepted and pulled in: with a range of 1 to 12, typing 40 stores
    // 12. The edit text itself is left alone.
    m_current[m_kind] = std::clamp(*number, m_smallest[m_kind], m_largest[m_kind]);
    return true;
}

void CGotoModel::ChooseKind(int kind) {
    if (!IsKind(kind) || kind == KindPart)
        return;
    // The result is ignored on purpose of the switch: unreadable text is dropped and the kind
    // being left keeps its former number. Clicking the kind already chosen also normalises its
    // text, so 40 in a range of 1 to 12 is shown as 12.
    StoreEdit();
    m_kind = kind;
    m_editText = std::to_string(m_current[m_kind]);
}

bool CGotoModel::Accept() {
    if (!StoreEdit())
        return false;
    m_newView = m_newViewChecked ? 1 : 0;
    // Reached only after the number was stored, so a refused OK leaves the shared kind unchanged.
    g_chosenKind = m_kind;
    return true;
}

std::string CGotoModel::GetRangeText() const {
    char text[64];
    // Two 32-bit numbers take at most 11 characters each, so with the separator and terminator the
    // text needs no more than 28 bytes.
    std::snprintf(text, sizeof text, "%d ... %d", m_smallest[m_kind], m_largest[m_kind]);
    return text;
}

// ---- The dialog

CGotoDlg::CGotoDlg(CGotoModel& model, QWidget* parent) : QDialog(parent), m_model(model) {
    setWindowTitle(kCaption);
    setObjectName(QString::number(kTemplateId));
    // The controls must exist before ShowModel, which writes to them through the member pointers.
    BuildControls();
    m_model.Open();
    ShowModel();
}

CGotoDlg::~CGotoDlg() = default;

void CGotoDlg::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    m_kinds = new QButtonGroup(this);
    const char* names[CGotoModel::kKindCount] = {"1056", "1057", "1058"};
    for (int kind = 0; kind < CGotoModel::kKindCount; ++kind) {
        m_radios[kind] = new QRadioButton(kKindTexts[kind], this);
        m_radios[kind]->setObjectName(names[kind]);
        // The button's group id is its kind, so idClicked hands the model a kind directly.
        m_kinds->addButton(m_radios[kind], kind);
        grid->addWidget(m_radios[kind], kind, 0);
    }
    // The part choice is not offered.
    m_radios[CGotoModel::KindPart]->hide();

    m_numberLabel = new QLabel("&number:", this);
    m_numberLabel->setObjectName("1088");
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("1152");
    // Eleven characters are enough for the longest 32-bit number, -2147483648.
    m_edit->setMaxLength(11);
    m_numberLabel->setBuddy(m_edit);
    auto* up = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(this);
    down->setArrowType(Qt::DownArrow);
    auto* spin = new QHBoxLayout;
    spin->addWidget(m_edit);
    spin->addWidget(up);
    spin->addWidget(down);
    m_range = new QLabel(this);
    m_range->setObjectName("1089");
    // The label and edit stand beside the kinds, a little apart, so that the line from the chosen kind to
    // the label can be drawn between them.
    grid->setColumnMinimumWidth(1, 30);
    grid->addWidget(m_numberLabel, 1, 2, 2, 1);
    grid->addLayout(spin, 1, 3, 2, 1);
    grid->addWidget(m_range, 3, 3);
    layout->addLayout(grid);

    m_newView = new QCheckBox("Open &target in new view", this);
    m_newView->setObjectName("1040");
    layout->addWidget(m_newView);
    layout->addWidget(CreateOkCancelButtons(*this));

    connect(m_kinds, &QButtonGroup::idClicked, this, [this](int kind) {
        if (m_showing)
            return;
        m_model.SetEditText(m_edit->text().toStdString());
        m_model.ChooseKind(kind);
        ShowModel();
        // The painted line starts at the chosen radio button, so a kind change needs a repaint.
        update();
    });
    connect(m_edit, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.SetEditText(text.toStdString()); });
    // setChecked in ShowModel also emits toggled; the flag keeps that from being taken as a user's
    // choice.
    connect(m_newView, &QCheckBox::toggled, this, [this](bool checked) {
        if (!m_showing)
            m_model.SetNewViewChecked(checked);
    });
    connect(up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void CGotoDlg::Step(int32_t delta) {
    const int kind = m_model.GetKind();
    // Unreadable text steps from the stored number: with "abc" in the edit and a current number of
    // 5, the up button gives 6 if the range allows it.
    const int32_t now = ParseDialogInteger(m_edit->text().toStdString()).value_or(m_model.GetCurrent(kind));
    // The sum is made in 64 bits so that stepping past the 32-bit limit cannot overflow before it
    // is clamped.
    const int64_t next =
        std::clamp<int64_t>(int64_t(now) + delta, m_model.GetSmallest(kind), m_model.GetLargest(kind));
    m_model.SetEditText(std::to_string(next));
    ShowModel();
}

void CGotoDlg::ShowModel() {
    m_showing = true;
    m_radios[m_model.GetKind()]->setChecked(true);
    const QString text = QString::fromStdString(m_model.GetEditText());
    // Setting a text moves the cursor to the end, so an unchanged text is not set again.
    if (m_edit->text() != text)
        m_edit->setText(text);
    m_range->setText(QString::fromStdString(m_model.GetRangeText()));
    m_newView->setEnabled(m_model.IsNewViewAllowed());
    m_newView->setChecked(m_model.IsNewViewChecked());
    m_showing = false;
}

void CGotoDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // A line from the chosen kind to the number it takes.
    const QRadioButton* radio = m_radios[m_model.GetKind()];
    // The geometries are relative to the dialog, the parent of both widgets, so they serve as
    // painting coordinates unchanged.
    const QPoint from(radio->geometry().right(), radio->geometry().center().y());
    const QPoint to(m_numberLabel->geometry().left() - 2, m_numberLabel->geometry().center().y());
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawLine(from, to);
}

void CGotoDlg::accept() {
    m_model.SetEditText(m_edit->text().toStdString());
    // On a refusal the base accept is not called, which keeps the dialog open with the bad text
    // selected for retyping.
    if (!m_model.Accept()) {
        ShowEnterIntegerMessage();
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    QDialog::accept();
}

bool CGotoDlg::DoModal() {
    const int result = RunDialogRequest([this] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = kCaption;
            question.text = m_model.GetEditText();
            for (int kind = CGotoModel::KindPage; kind < CGotoModel::kKindCount; ++kind)
                question.filters.emplace_back(kKindLabels[kind]);
            question.checkText = kNewViewLabel;
            question.checkState = m_model.IsNewViewChecked() ? 1 : 0;
            question.buttons = {"OK", "Cancel"};
            const SUiAnswer answer = answerer->Answer(question);
            // The order matters: on a dialog opened on Page, "Measure" then "number=7" enters 7
            // for the measure, while the reverse stores 7 for the page and then shows the
            // measure's own number.
            for (const SDialogAction& action : ParseDialogActions(answer.paths)) {
                if (action.label == kNumberLabel) {
                    m_model.SetEditText(action.value);
                } else if (action.label == kNewViewLabel) {
                    m_model.SetNewViewChecked(!m_model.IsNewViewChecked());
                } else {
                    for (int kind = CGotoModel::KindPage; kind < CGotoModel::kKindCount; ++kind)
                        if (action.label == kKindLabels[kind])
                            m_model.ChooseKind(kind);
                }
            }
            ShowModel();
            // Cancelling does not undo numbers already stored by kind changes; the shared kind and
            // the new-view result stay as they were.
            if (answer.button != 1)
                return 2;
            if (!m_model.Accept()) {
                // The scripted user cannot type again: the refused dialog ends as cancelled.
                ShowEnterIntegerMessage();
                return 2;
            }
            return 1;
        }
        return exec() == QDialog::Accepted ? 1 : 2;
    });
    return result == 1;
}

bool CGotoDlg::Run(CGotoModel& model) {
    CGotoDlg dialog(model);
    return dialog.DoModal();
}
