/*
 * Edits a metronome mark through a windowless model: the widget handlers pass each user action to
 * CTempoDlgModel, and ShowModel then copies the model's whole state back into the widgets. Typed
 * text, slider moves and spin steps go through SetEditText, which derives the beats per minute and
 * the slider position from the text; a new base note rescales the tempo and takes the same path.
 * While ShowModel writes, m_showing keeps the widgets' own signals from being taken for user
 * input. A scripted answerer drives the same model calls without opening the window, and the
 * caller's values are replaced only after OK.
 */
#include "ui/dialogs/TempoDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "platform/UiRequests.h"
#include "platform/qt/QtDrawContext.h"
#include "score/layout/MusicFontCache.h"
#include "score/model/TempoMarkChunk.h"
#include "ui/dialogs/DialogValues.h"

namespace {

constexpr const char* kCaption = "Tempo";
constexpr const char* kEditLabel = "Tempo value";
constexpr const char* kComboLabel = "Base note";
constexpr const char* kSliderLabel = "Slider";
// The mark's staff size and the origin of its drawing in the control.
constexpr int32_t kMarkStaffSpace = 12;
constexpr int32_t kMarkLeft = 10;
constexpr int32_t kMarkAboveBottom = 20;

// Takes 64 bits so that the product in ChooseBaseNote is clamped before it is narrowed to 32.
int32_t ClampBpm(int64_t bpm) {
    return int32_t(std::clamp<int64_t>(bpm, CTempoDlgModel::kMinBpm, CTempoDlgModel::kMaxBpm));
}

} // namespace

// ---- The model

CTempoDlgModel::CTempoDlgModel(const STempoDialogValues& values) : m_values(values) {}

// Packs dots and beat the way kBaseNotes does, so one dot on a quarter gives 1 * 256 + 4 = 260 =
// 0x104, the dotted quarter row.
void CTempoDlgModel::Init() {
    const int32_t value = m_values.dots * 256 + m_values.beatValue;
    m_baseNote = kQuarterIndex;
    for (size_t i = 0; i < kBaseNotes.size(); ++i)
        if (kBaseNotes[i].value == value)
            m_baseNote = int(i);
    // Writes the found row back, so that an unlisted beat is replaced by the quarter in the values
    // too and they agree with the list. The beats per minute are not converted for that.
    TakeBaseNote();
    SetEditText(std::to_string(m_values.bpm));
}

// Unpacks the row: 0x104 gives beat 4 and 1 dot.
void CTempoDlgModel::TakeBaseNote() {
    m_values.beatValue = kBaseNotes[size_t(m_baseNote)].value & 0xff;
    m_values.dots = kBaseNotes[size_t(m_baseNote)].value >> 8;
}

void CTempoDlgModel::ChooseBaseNote(int index) {
    if (index < 0 || index >= int(kBaseNotes.size()))
        return;
    // The old length must be read before TakeBaseNote overwrites the beat and dots. From quarter
    // to dotted quarter 120 becomes 80; from quarter to eighth it would be 240 and is clamped to
    // 200, so going back to the quarter then gives 100, not 120.
    const int32_t oldLength = GetNoteValueLength(m_values.beatValue, m_values.dots);
    m_baseNote = index;
    TakeBaseNote();
    const int32_t newLength = GetNoteValueLength(m_values.beatValue, m_values.dots);
    // Guards the division. The new base note stays chosen and the tempo keeps its number.
    if (oldLength <= 0 || newLength <= 0)
        return;
    // The same speed in the new beat: multiply, then divide.
    SetEditText(std::to_string(ClampBpm(int64_t(m_values.bpm) * oldLength / newLength)));
}

// Keeps the text exactly as typed, even when it is no number or out of range, so that the edit is
// not rewritten under the user's hands. Typing "5" on the way to "50" leaves "5" showing while the
// tempo is 30 and the slider 3; text without a number leaves both at their last values.
void CTempoDlgModel::SetEditText(const std::string& text) {
    m_editText = text;
    const std::optional<int32_t> number = ParseDialogInteger(text);
    if (!number)
        return;
    m_values.bpm = ClampBpm(*number);
    // Rounds to the nearest ten, halves up: 124 gives position 12, 125 gives 13.
    m_slider = std::clamp((m_values.bpm + 5) / 10, kSliderMin, kSliderMax);
}

void CTempoDlgModel::MoveSlider(int32_t position) {
    SetEditText(std::to_string(std::clamp(position, kSliderMin, kSliderMax) * 10));
}

// Parses the text again instead of trusting m_values.bpm, which still holds the last valid number
// when the edit now contains none.
bool CTempoDlgModel::Accept() {
    const std::optional<int32_t> number = ParseDialogInteger(m_editText);
    if (!number)
        return false;
    TakeBaseNote();
    m_values.bpm = ClampBpm(*number);
    return true;
}

// ---- The metronome mark

CTempoCtrl::CTempoCtrl(QWidget* parent) : QWidget(parent) {
    setObjectName("1088");
    setMinimumSize(120, 50);
}

void CTempoCtrl::SetValues(int32_t beatValue, int32_t dots, int32_t bpm) {
    m_beatValue = beatValue;
    m_dots = dots;
    m_bpm = bpm;
    // Only schedules a repaint; the mark is drawn later in paintEvent.
    update();
}

QImage CTempoCtrl::Render() const {
    const QRect area = rect().adjusted(1, 1, -1, -1);
    // At least one pixel each way, because QPainter cannot paint on an empty image.
    QImage image(std::max(1, area.width()), std::max(1, area.height()), QImage::Format_RGB32);
    image.fill(palette().color(QPalette::Window));
    QPainter painter(&image);
    CQtDrawContext dc(painter, false);
    const QColor text = palette().color(QPalette::WindowText);
    dc.SetTextColor(MakeColorRef(uint8_t(text.red()), uint8_t(text.green()), uint8_t(text.blue())));
    CMusicFontCache cache;
    cache.Prepare(&dc, kMarkStaffSpace, kMarkStaffSpace, 100.0);
    // The vertical origin is counted from the bottom edge: a control 50 high gives an image of 48
    // and the origin at 28.
    cache.DrawTempoMark(kMarkLeft, image.height() - kMarkAboveBottom, m_beatValue, m_dots, m_bpm);
    cache.Detach();
    return image;
}

void CTempoCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The offset puts back the one-pixel margin that Render leaves out.
    painter.drawImage(QPoint(1, 1), Render());
}

// ---- The dialog

CTempoDlg::CTempoDlg(const STempoDialogValues& values, QWidget* parent) : QDialog(parent), m_model(values) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setObjectName(QString::number(kTemplateId));
    // The model is initialised first, since ShowModel reads it, and ShowModel comes last, since it
    // writes to the widgets BuildControls creates.
    m_model.Init();
    BuildControls();
    ShowModel();
}

CTempoDlg::~CTempoDlg() = default;

void CTempoDlg::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto* editLabel = new QLabel("&Tempo value", this);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("1152");
    editLabel->setBuddy(m_edit);
    auto* up = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(this);
    down->setArrowType(Qt::DownArrow);
    auto* spin = new QHBoxLayout;
    spin->addWidget(m_edit);
    spin->addWidget(up);
    spin->addWidget(down);
    grid->addWidget(editLabel, 0, 0);
    grid->addLayout(spin, 0, 1);

    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName("1169");
    m_slider->setRange(CTempoDlgModel::kSliderMin, CTempoDlgModel::kSliderMax);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setTickInterval(5);
    grid->addWidget(m_slider, 1, 0, 1, 2);
    auto* ticks = new QHBoxLayout;
    // The labels stand under their slider positions (3, 5, 10, 15 and 20 tens).
    const std::pair<const char*, int> labels[] = {{"30", 2}, {"50", 5}, {"100", 5}, {"150", 5}, {"200", 0}};
    // Each gap is a stretch factor in tens of beats per minute, so 30 to 50 gets 2 and 50 to 100
    // gets 5.
    for (const auto& [label, gap] : labels) {
        ticks->addWidget(new QLabel(label, this));
        if (gap > 0)
            ticks->addStretch(gap);
    }
    grid->addLayout(ticks, 2, 0, 1, 2);

    auto* comboLabel = new QLabel("&Base note", this);
    m_combo = new QComboBox(this);
    m_combo->setObjectName("1136");
    for (const CTempoDlgModel::SBaseNote& note : CTempoDlgModel::kBaseNotes)
        m_combo->addItem(QString::fromUtf8(note.text), note.value);
    comboLabel->setBuddy(m_combo);
    grid->addWidget(comboLabel, 3, 0);
    grid->addWidget(m_combo, 3, 1);
    layout->addLayout(grid);

    m_display = new CTempoCtrl(this);
    layout->addWidget(m_display);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    connect(buttons, &QDialogButtonBox::accepted, this, &CTempoDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // textEdited is emitted for the user's typing only, not for setText, so this handler needs no
    // m_showing test. The signals of the slider and the combo also fire on changes made by the
    // program. They are connected after the widgets are filled, so building does not reach the
    // model.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model.SetEditText(text.toStdString());
        ShowModel();
    });
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        if (m_showing)
            return;
        m_model.MoveSlider(position);
        ShowModel();
    });
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_showing)
            return;
        m_model.ChooseBaseNote(index);
        ShowModel();
    });
    connect(up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down, &QToolButton::clicked, this, [this] { Step(-1); });
}

// Steps from the model's last valid tempo, not from the text: with "abc" typed over 120, the up
// button gives 121.
void CTempoDlg::Step(int32_t delta) {
    const int32_t bpm =
        std::clamp(m_model.GetValues().bpm + delta, CTempoDlgModel::kMinBpm, CTempoDlgModel::kMaxBpm);
    m_model.SetEditText(std::to_string(bpm));
    ShowModel();
}

void CTempoDlg::ShowModel() {
    m_showing = true;
    const QString text = QString::fromStdString(m_model.GetEditText());
    // Setting equal text would still move the cursor to the end while the user types.
    if (m_edit->text() != text)
        m_edit->setText(text);
    // Without m_showing this would feed back: a typed 125 puts the slider at 13, whose handler
    // would turn the tempo into 130.
    m_slider->setValue(m_model.GetSliderPosition());
    m_combo->setCurrentIndex(m_model.GetBaseNoteIndex());
    const STempoDialogValues& values = m_model.GetValues();
    m_display->SetValues(values.beatValue, values.dots, values.bpm);
    m_showing = false;
}

// A refused OK leaves the dialog open with the text selected, ready to be typed over.
void CTempoDlg::accept() {
    if (!m_model.Accept()) {
        ShowEnterIntegerMessage();
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    QDialog::accept();
}

bool CTempoDlg::DoModal() {
    const int result = RunDialogRequest([this] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = kCaption;
            question.text = m_model.GetEditText();
            for (const CTempoDlgModel::SBaseNote& note : CTempoDlgModel::kBaseNotes)
                question.filters.emplace_back(note.text);
            question.buttons = {"OK", "Cancel"};
            const SUiAnswer answer = answerer->Answer(question);
            // The order of actions changes the result: starting from a quarter, "Tempo value=120"
            // followed by "Base note=half" gives 60, the reverse order gives 120. Unknown labels
            // and rows are skipped.
            for (const SDialogAction& action : ParseDialogActions(answer.paths)) {
                if (action.label == kEditLabel) {
                    m_model.SetEditText(action.value);
                } else if (action.label == kSliderLabel) {
                    if (const std::optional<int32_t> position = ParseDialogInteger(action.value))
                        m_model.MoveSlider(*position);
                } else if (action.label == kComboLabel) {
                    for (size_t i = 0; i < CTempoDlgModel::kBaseNotes.size(); ++i)
                        if (action.value == CTempoDlgModel::kBaseNotes[i].text)
                            m_model.ChooseBaseNote(int(i));
                }
            }
            ShowModel();
            // Actions were applied to the model even so; the caller is protected because
            // RunTempoDialog copies the values only on success.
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

// After OK the values can differ even if the user touched nothing: a dotted half comes back as a
// quarter, and a tempo of 250 as 200.
bool RunTempoDialog(STempoDialogValues& values) {
    CTempoDlg dialog(values);
    if (!dialog.DoModal())
        return false;
    values = dialog.GetValues();
    return true;
}
