/*
 * Lets the user edit an arpeggio's roll length or a trill's permutation level in a modal dialog,
 * each a thin window over a model that holds the value and the two check boxes. Input goes to the
 * model first, from the controls' signals or from the actions of a scripted answer, and ShowModel
 * then copies the model back into the controls. The program settings are reached only through two
 * helpers that tolerate missing settings. They are written in two cases: at once by "Reset
 * Defaults", and on OK when "future files" is ticked.
 */
#include "ui/dialogs/properties/OrnamentPropDlgs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/UiRequests.h"
#include "score/model/PropertiesOwner.h"
#include "ui/dialogs/DialogValues.h"

namespace {

// These texts are both what the controls show and the labels that Act compares with, so rewording
// one also changes the action a scripted answer has to name.
constexpr const char* kBackToDefault = "Back to default";
constexpr const char* kResetDefaults = "Reset Defaults";
constexpr const char* kFutureFiles = "Apply these settings in for all future files?";
constexpr const char* kArpeggioApplyAll = "Apply these settings to all arpeggios";
constexpr const char* kTrillApplyAll = "Apply this settings to all trills";

// A stored setting, or the factory value where the settings hold none (an unregistered setting reads -1).
int32_t StoredSetting(const IPropertiesOwner* settings, int32_t id, int32_t factory) {
    if (settings == nullptr || settings->GetSettingSet() == nullptr)
        return factory;
    const int32_t value = settings->GetSettingInt(id);
    // Zero counts as a stored value, which matters for arpeggios, where 0 is the first of the roll
    // lengths.
    return value < 0 ? factory : value;
}

// Without settings the value is dropped silently, so the models can call this unconditionally.
void StoreSetting(IPropertiesOwner* settings, int32_t id, int32_t value) {
    if (settings != nullptr && settings->GetSettingSet() != nullptr)
        settings->SetSettingInt(id, value);
}

// Texts under a horizontal slider, each below a short tick at the handle's place for its value. A text that
// would run into one before it goes on the next row down, so crowded values stay readable.
class CSliderTickLabels : public QWidget {
public:
    static constexpr int kRows = 3;
    static constexpr int kTickLength = 4;

    // The ticks must come in ascending order of value, because painting remembers only where the
    // last text of each row ended. The slider is borrowed and must share this widget's parent,
    // through which its position is mapped.
    CSliderTickLabels(QSlider* slider, std::vector<std::pair<int, QString>> ticks, QWidget* parent)
        : QWidget(parent), m_slider(slider), m_ticks(std::move(ticks)) {
        // Room for every row is reserved up front, since how many are needed is known only when
        // painting.
        setMinimumHeight(kTickLength + kRows * fontMetrics().height() + 2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The style option is filled by hand because QSlider's own initStyleOption is protected.
        // Only the handle's width is taken from the result, so the slider's current value need not
        // be set.
        QStyleOptionSlider option;
        option.initFrom(m_slider);
        option.orientation = Qt::Horizontal;
        option.minimum = m_slider->minimum();
        option.maximum = m_slider->maximum();
        const QRect handle =
            m_slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, m_slider);
        // The handle's left edge travels over the slider's width less one handle. With a width of
        // 200 and a handle of 10 the span is 190; for the range 1 to 32, value 1 is centred at 5,
        // value 16 at 97 and value 32 at 195, plus the slider's offset.
        const int span = m_slider->width() - handle.width();
        const int left = m_slider->mapTo(parentWidget(), QPoint(0, 0)).x() - x();
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const QFontMetrics metrics = fontMetrics();
        const int gap = metrics.averageCharWidth();
        std::array<int, kRows> rowEnd;
        // A far negative end marks a row as empty: no start, being at least 0, can collide with
        // it.
        rowEnd.fill(INT32_MIN / 2);
        for (const auto& [value, text] : m_ticks) {
            const int centre = left + handle.width() / 2 +
                               QStyle::sliderPositionFromValue(option.minimum, option.maximum, value, span);
            painter.drawLine(centre, 0, centre, kTickLength - 1);
            const int width = metrics.horizontalAdvance(text);
            // The text is centred on its tick but kept inside the widget. The inner max keeps the
            // upper bound from falling below 0 when the text is wider than the widget, as
            // std::clamp requires ordered bounds.
            int start = std::clamp(centre - width / 2, 0, std::max(0, this->width() - width));
            int row = 0;
            // Takes the first row with a free gap. If a row's last text ends at 20 and the gap is
            // 6, a text starting at 15 moves down, while one starting at 26 stays.
            while (row < kRows - 1 && start < rowEnd[size_t(row)] + gap)
                ++row;
            // This changes the start only on the last row, where a text that still collides is
            // pushed right instead of down.
            start = std::max(start, rowEnd[size_t(row)] + gap);
            rowEnd[size_t(row)] = start + width;
            painter.drawText(start, kTickLength + metrics.ascent() + row * metrics.height(), text);
        }
    }

private:
    QSlider* m_slider;
    std::vector<std::pair<int, QString>> m_ticks;
};

QPushButton* AddButton(QWidget* parent, const char* text, const char* id) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(id);
    return button;
}

QCheckBox* AddCheck(QWidget* parent, const char* text, const char* id) {
    auto* check = new QCheckBox(QString::fromUtf8(text), parent);
    check->setObjectName(id);
    return check;
}

} // namespace

// ---- Arpeggio model

CArpeggioPropDlgModel::CArpeggioPropDlgModel(uint8_t value, IPropertiesOwner* settings)
    : m_settings(settings), m_position(PositionOf(value)) {}

int CArpeggioPropDlgModel::PositionOf(int32_t value) {
    // The comparison is made on the full 32-bit value, so 288 is not mistaken for 32. An unlisted
    // length such as 50 gives step 2, for which GetValue then returns 64.
    for (size_t i = 0; i < kValues.size(); ++i)
        if (kValues[i] == value)
            return int(i);
    return kMiddle;
}

void CArpeggioPropDlgModel::MoveSlider(int position) {
    // The clamp keeps the position a valid index into kValues, which GetValue relies on.
    m_position = std::clamp(position, 0, int(kValues.size()) - 1);
}

void CArpeggioPropDlgModel::BackToDefault() {
    // The null check is needed although StoredSetting accepts null: that would answer the factory
    // value and move the slider, whereas without settings it has to stay put.
    if (m_settings != nullptr)
        m_position = PositionOf(StoredSetting(m_settings, kSetting, kFactory));
}

void CArpeggioPropDlgModel::ResetDefaults() {
    StoreSetting(m_settings, kSetting, kFactory);
}

void CArpeggioPropDlgModel::Accept() {
    // This runs after any "Reset Defaults", so with "future files" ticked the chosen value
    // replaces the factory value stored earlier.
    if (futureFiles)
        StoreSetting(m_settings, kSetting, GetValue());
}

// ---- Arpeggio dialog

CArpeggioPropDlg::CArpeggioPropDlg(uint8_t value, IPropertiesOwner* settings, QWidget* parent)
    : QDialog(parent), m_model(value, settings) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setObjectName(QString::number(kTemplateId));
    // The controls must exist before ShowModel, which uses their pointers unchecked.
    BuildControls();
    ShowModel();
}

CArpeggioPropDlg::~CArpeggioPropDlg() = default;

void CArpeggioPropDlg::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName("1156");
    // The slider counts steps 0 to 4, not roll lengths; the model translates a step into its
    // length.
    m_slider->setRange(0, int(CArpeggioPropDlgModel::kValues.size()) - 1);
    m_slider->setPageStep(1);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setTickInterval(1);
    m_slider->setMinimumWidth(DialogUnitsToPixels(*this, 200));
    layout->addWidget(m_slider);
    auto* labels = new QHBoxLayout;
    auto* none = new QLabel("Don't play arpeggio", this);
    auto* half = new QLabel("Half duration arpeggio", this);
    half->setAlignment(Qt::AlignHCenter);
    auto* full = new QLabel("Full duration arpeggio", this);
    full->setAlignment(Qt::AlignRight);
    // Equal stretch gives each text a third of the width, so with left, centre and right alignment
    // they sit near steps 0, 2 and 4.
    labels->addWidget(none, 1);
    labels->addWidget(half, 1);
    labels->addWidget(full, 1);
    layout->addLayout(labels);

    m_applyAll = AddCheck(this, kArpeggioApplyAll, "1158");
    m_future = AddCheck(this, kFutureFiles, "1178");
    layout->addSpacing(DialogUnitsToPixels(*this, 8));
    layout->addWidget(m_applyAll);
    layout->addWidget(m_future);
    auto* defaults = new QHBoxLayout;
    m_backToDefault = AddButton(this, kBackToDefault, "1164");
    m_resetDefaults = AddButton(this, kResetDefaults, "1165");
    defaults->addWidget(m_backToDefault);
    defaults->addWidget(m_resetDefaults);
    defaults->addStretch(1);
    layout->addLayout(defaults);
    layout->addWidget(CreateOkCancelButtons(*this));

    // Connected before the constructor's first ShowModel, so the m_showing guard already matters
    // then: it ignores changes made by the program.
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        if (!m_showing)
            m_model.MoveSlider(position);
    });
    connect(m_applyAll, &QCheckBox::toggled, this, [this](bool on) { m_model.applyToAll = on; });
    connect(m_future, &QCheckBox::toggled, this, [this](bool on) { m_model.futureFiles = on; });
    connect(m_backToDefault, &QPushButton::clicked, this, [this] {
        m_model.BackToDefault();
        ShowModel();
    });
    // No ShowModel here, because only the stored setting changes and the slider keeps its place.
    connect(m_resetDefaults, &QPushButton::clicked, this, [this] { m_model.ResetDefaults(); });
}

// setValue emits valueChanged synchronously, and the flag stops that from being taken for a user's
// move. The check boxes need no guard, as their handlers only write back the value just read from
// the model.
void CArpeggioPropDlg::ShowModel() {
    m_showing = true;
    m_slider->setValue(m_model.GetPosition());
    m_applyAll->setChecked(m_model.applyToAll);
    m_future->setChecked(m_model.futureFiles);
    m_showing = false;
}

// Applies one scripted action to the model alone; the controls are refreshed by the separate
// callback given in DoModal. A slider value that does not parse is ignored, and one out of range
// is clamped. Clicks on a check box toggle it, so naming it twice restores it.
void CArpeggioPropDlg::Act(const std::string& label, const std::string& value, bool clicked) {
    if (label == "Slider") {
        if (const std::optional<int32_t> position = ParseDialogInteger(value))
            m_model.MoveSlider(*position);
    } else if (!clicked) {
        return;
    } else if (label == kArpeggioApplyAll) {
        m_model.applyToAll = !m_model.applyToAll;
    } else if (label == kFutureFiles) {
        m_model.futureFiles = !m_model.futureFiles;
    } else if (label == kBackToDefault) {
        m_model.BackToDefault();
    } else if (label == kResetDefaults) {
        m_model.ResetDefaults();
    }
}

// The model stores its default before the dialog closes with the accepted result.
void CArpeggioPropDlg::accept() {
    m_model.Accept();
    QDialog::accept();
}

bool CArpeggioPropDlg::DoModal() {
    SUiQuestion question;
    question.caption = kCaption;
    return RunModelDialog(
        *this, question,
        [this](const SDialogAction& action) { Act(action.label, action.value, action.clicked); },
        [this] { ShowModel(); }, [this] { m_model.Accept(); });
}

// ---- Trill model

CTrillPropDlgModel::CTrillPropDlgModel(int32_t level, IPropertiesOwner* settings) : m_settings(settings) {
    // Masking comes before clamping: 100 becomes 36 and then 32, but 64 becomes 0 and then 1.
    MoveSlider(level & kLevelBits);
}

void CTrillPropDlgModel::MoveSlider(int32_t level) {
    m_level = std::clamp(level, kMinimum, kMaximum);
}

std::array<int32_t, 5> CTrillPropDlgModel::GetExamples() const {
    // Rounds the quotient up and then doubles it, so the count is even and at least 2. Level 5
    // gives 20, 10, 6, 4 and 2; level 12 gives 48, 24, 12, 6 and 4.
    auto halvesUp = [this](int32_t divisor) { return 2 * ((m_level + divisor - 1) / divisor); };
    return {4 * m_level, 2 * m_level, halvesUp(2), halvesUp(4), halvesUp(8)};
}

void CTrillPropDlgModel::BackToDefault() {
    // A stored 0 passes as a valid setting but is raised to level 1 by MoveSlider.
    if (m_settings != nullptr)
        MoveSlider(StoredSetting(m_settings, kSetting, kFactory) & kLevelBits);
}

void CTrillPropDlgModel::ResetDefaults() {
    StoreSetting(m_settings, kSetting, kFactory);
}

void CTrillPropDlgModel::Accept() {
    if (futureFiles)
        StoreSetting(m_settings, kSetting, m_level & kLevelBits);
}

// ---- Trill dialog

CTrillPropDlg::CTrillPropDlg(int32_t level, IPropertiesOwner* settings, QWidget* parent)
    : QDialog(parent), m_model(level, settings) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setObjectName(QString::number(kTemplateId));
    BuildControls();
    ShowModel();
}

CTrillPropDlg::~CTrillPropDlg() = default;

void CTrillPropDlg::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Permutation Level", this));
    auto* sliderRow = new QGridLayout;
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName("1156");
    m_slider->setRange(CTrillPropDlgModel::kMinimum, CTrillPropDlgModel::kMaximum);
    m_slider->setPageStep(4);
    m_slider->setMinimumWidth(DialogUnitsToPixels(*this, 200));
    m_level = new QLineEdit(this);
    m_level->setObjectName("1185");
    m_level->setReadOnly(true);
    m_level->setMaximumWidth(DialogUnitsToPixels(*this, 28));
    // Each tick names the note value of the alternating notes at that level (a whole note makes 4 x level).
    std::vector<std::pair<int, QString>> ticks;
    const char* names[] = {"4th", "8th", "16th", "32nd", "64th", "128th"};
    // The ticks stand at levels 1, 2, 4, 8, 16 and 32. Level 8, for instance, makes 32 notes of a
    // whole note and is therefore named "32nd".
    for (int i = 0; i < 6; ++i)
        ticks.emplace_back(1 << i, QString::fromUtf8(names[i]));
    sliderRow->addWidget(m_slider, 0, 0);
    sliderRow->addWidget(m_level, 0, 1);
    // Placed in the slider's own column so that it gets the same width, while the level field
    // stays beside the slider.
    sliderRow->addWidget(new CSliderTickLabels(m_slider, std::move(ticks), this), 1, 0);
    layout->addLayout(sliderRow);

    auto* examples = new QGridLayout;
    examples->addWidget(new QLabel("Notes played in a trill on a", this), 0, 0, 1, 2);
    for (size_t i = 0; i < m_examples.size(); ++i) {
        examples->addWidget(new QLabel(QString::fromUtf8(CTrillPropDlgModel::kExampleNotes[i]) + ":", this),
                            int(i) + 1, 0);
        m_examples[i] = new QLabel(this);
        m_examples[i]->setObjectName(QString::number(2101 + i));
        examples->addWidget(m_examples[i], int(i) + 1, 1);
    }
    examples->setColumnStretch(2, 1);
    layout->addLayout(examples);

    m_applyAll = AddCheck(this, kTrillApplyAll, "1182");
    m_future = AddCheck(this, kFutureFiles, "1178");
    layout->addWidget(m_applyAll);
    layout->addWidget(m_future);
    auto* defaults = new QHBoxLayout;
    m_backToDefault = AddButton(this, kBackToDefault, "1164");
    m_resetDefaults = AddButton(this, kResetDefaults, "1165");
    defaults->addWidget(m_backToDefault);
    defaults->addWidget(m_resetDefaults);
    defaults->addStretch(1);
    layout->addLayout(defaults);
    layout->addWidget(CreateOkCancelButtons(*this));

    connect(m_slider, &QSlider::valueChanged, this, [this](int level) {
        if (m_showing)
            return;
        m_model.MoveSlider(level);
        // Unlike the arpeggio slider, a move here has to refresh the window, as the level field
        // and the five counts depend on it.
        ShowModel();
    });
    connect(m_applyAll, &QCheckBox::toggled, this, [this](bool on) { m_model.applyToAll = on; });
    connect(m_future, &QCheckBox::toggled, this, [this](bool on) { m_model.futureFiles = on; });
    connect(m_backToDefault, &QPushButton::clicked, this, [this] {
        m_model.BackToDefault();
        ShowModel();
    });
    connect(m_resetDefaults, &QPushButton::clicked, this, [this] { m_model.ResetDefaults(); });
}

void CTrillPropDlg::ShowModel() {
    m_showing = true;
    m_slider->setValue(m_model.GetLevel());
    m_level->setText(QString::number(m_model.GetLevel()));
    const std::array<int32_t, 5> counts = m_model.GetExamples();
    for (size_t i = 0; i < m_examples.size(); ++i)
        m_examples[i]->setText(QString::number(counts[i]));
    m_applyAll->setChecked(m_model.applyToAll);
    m_future->setChecked(m_model.futureFiles);
    m_showing = false;
}

// Reads the labels rather than the model, so it gives the counts of the last ShowModel; the
// constructor's call makes sure there are some.
std::array<std::string, 5> CTrillPropDlg::GetExampleTexts() const {
    std::array<std::string, 5> texts;
    for (size_t i = 0; i < texts.size(); ++i)
        texts[i] =
            std::string(CTrillPropDlgModel::kExampleNotes[i]) + ": " + m_examples[i]->text().toStdString();
    return texts;
}

void CTrillPropDlg::Act(const std::string& label, const std::string& value, bool clicked) {
    if (label == "Slider") {
        // The parsed level is clamped without the constructor's mask, so 64 gives 32 here.
        if (const std::optional<int32_t> level = ParseDialogInteger(value))
            m_model.MoveSlider(*level);
    } else if (!clicked) {
        return;
    } else if (label == kTrillApplyAll) {
        m_model.applyToAll = !m_model.applyToAll;
    } else if (label == kFutureFiles) {
        m_model.futureFiles = !m_model.futureFiles;
    } else if (label == kBackToDefault) {
        m_model.BackToDefault();
    } else if (label == kResetDefaults) {
        m_model.ResetDefaults();
    }
}

void CTrillPropDlg::accept() {
    m_model.Accept();
    QDialog::accept();
}

bool CTrillPropDlg::DoModal() {
    SUiQuestion question;
    question.caption = kCaption;
    // The texts are collected before any action runs, so they describe the level the dialog was
    // opened with.
    for (const std::string& text : GetExampleTexts())
        question.filters.push_back(text);
    return RunModelDialog(
        *this, question,
        [this](const SDialogAction& action) { Act(action.label, action.value, action.clicked); },
        [this] { ShowModel(); }, [this] { m_model.Accept(); });
}
