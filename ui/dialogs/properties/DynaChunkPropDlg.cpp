/*
 * Edits one or two slider values, a "None" state and a name for a dynamics or tempo symbol, and
 * maintains the stored defaults for such symbols. ConfigureDynaChunkPropDlg picks the texts, range
 * and defaults; the dialog then works on the model by reference, its controls changing the model
 * and ShowModel redrawing them from it. Run edits a copy and hands it back on OK alone.
 * StoreDynaChunkDefaults is a separate step that writes to the settings just what the flags
 * resetPressed and futureFiles ask for.
 */
#include "ui/dialogs/properties/DynaChunkPropDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/TempoSymbolChunk.h"
#include "score/model/ZudWriter.h"
#include "ui/dialogs/DialogValues.h"

namespace {

constexpr uint32_t kNoneText = 63507;
constexpr uint32_t kTempoNoneText = 63508;
constexpr const char* kFutureText = "Apply these settings in for all future files?";
constexpr const char* kNameLabel = "Uncommon name:\n (leave empty for default)";

// The slur's setting keeps the extension in its low 7 bits and "None" in bit 7.
constexpr int32_t kSlurSetting = 1027;
// Both parts share one integer: 153 is 0x80 + 25, an extension of 25 with "None" ticked.
constexpr int32_t kSlurValueBits = 0x7f;
constexpr int32_t kSlurNoneBit = 0x80;
// Dynamics marks of the types 0..15 keep their velocity in 1031 + type; other types show 85.
constexpr int32_t kOtherMarkVelocity = 85;
// A tempo word of a type outside 1..9 shows 120 and stores nothing.
constexpr int32_t kOtherWordTempo = 120;

// Which of the two values has to give way: EndNotBelowStart suits the growing symbols,
// StartNotBelowEnd the falling ones.
enum Constraint { NoConstraint, EndNotBelowStart, StartNotBelowEnd };

// The configurations with two stored values (hairpins, written crescendos, tempo-change lines).
struct SPairKind {
    EDynaSymbol symbol;
    uint32_t caption;
    uint32_t label1;
    uint32_t label2;
    uint32_t applyAll;
    int32_t minimum;
    int32_t maximum;
    // The settings of the start and end values, and their factory values.
    int32_t setting1;
    int32_t setting2;
    int32_t factory1;
    int32_t factory2;
    Constraint constraint;
    bool showName;
};

// The rows are filled by position, so a new field in SPairKind has to be added at the same place
// in each row. The two hairpins share the settings 1025 and 1026 with start and end exchanged:
// storing 50 to 100 for a crescendo makes the decrescendo default 100 to 50.
constexpr SPairKind kPairKinds[] = {
    {EDynaSymbol::CrescendoHairpin, 61450, 61448, 61449, 61447, 10, 127, 1025, 1026, 40, 110,
     EndNotBelowStart, false},
    {EDynaSymbol::DecrescendoHairpin, 61450, 61448, 61449, 61447, 10, 127, 1026, 1025, 110, 40,
     StartNotBelowEnd, false},
    {EDynaSymbol::CrescendoMark, 61453, 61448, 61449, 61451, 10, 127, 1028, 1029, 40, 110, EndNotBelowStart,
     true},
    {EDynaSymbol::DecrescendoMark, 61454, 61448, 61449, 61452, 10, 127, 1024, 1023, 90, 40, StartNotBelowEnd,
     true},
    {EDynaSymbol::Accelerando, 61463, 61466, 61465, 61462, 100, 400, 1047, 1048, 100, 150, EndNotBelowStart,
     true},
    {EDynaSymbol::Decelerando, 61464, 61466, 61465, 61462, 15, 100, 1049, 1050, 100, 35, StartNotBelowEnd,
     true},
    {EDynaSymbol::Ritenuto, 63009, 61466, 61465, 61462, 15, 100, 1051, 1052, 100, 50, StartNotBelowEnd, true},
};

// A null result is how the callers recognise a symbol of the one-slider kind.
const SPairKind* FindPairKind(EDynaSymbol symbol) {
    for (const SPairKind& kind : kPairKinds)
        if (kind.symbol == symbol)
            return &kind;
    return nullptr;
}

// A setting the store lacks (or a store without settings) gives the factory value.
int32_t ReadSetting(const IPropertiesOwner* settings, int32_t id, int32_t fallback) {
    // The -1 stands for "no value", so any negative number falls back. A stored 0 is returned as
    // it is, which the tempo words need because 0 has a meaning of its own there.
    const int32_t value = settings != nullptr && settings->GetSettingSet() ? settings->GetSettingInt(id) : -1;
    return value >= 0 ? value : fallback;
}

// The setting of a dynamics mark's velocity; 0 for a type without one.
int32_t MarkSetting(int32_t type) {
    return type >= 0 && type <= CDynaSymbolChunk::kMaxKind ? CDynaSymbolChunk::kFirstVolumeSetting + type : 0;
}

// Asks for the default volume only when the type has a setting, which keeps types outside 0 to
// kMaxKind away from GetDefaultVolume.
int32_t MarkFactory(int32_t type) {
    return MarkSetting(type) != 0 ? CDynaSymbolChunk::GetDefaultVolume(type) : kOtherMarkVelocity;
}

// The factory tempo of a tempo word's type: 30 × type for Lento .. Prestissimo, none (0) for "a tempo".
int32_t WordFactory(int32_t type) {
    // Type 1 gives 30, type 4 gives 120 and type 8 gives 240.
    if (type >= 1 && type <= 8)
        return 30 * type;
    return type == CTempoSymbolChunk::kKindATempo ? 0 : kOtherWordTempo;
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// ---- The model

CDynaChunkPropDlgModel::CDynaChunkPropDlgModel() : noneText(LoadString(kNoneText)) {}

// Run by the dialog's constructor before the sliders get their range. An inverted range is closed
// to the single value minimum first, because std::clamp is undefined when its upper bound lies
// below its lower one.
void CDynaChunkPropDlgModel::Open() {
    if (maximum < minimum)
        maximum = minimum;
    value1 = std::clamp(value1, minimum, maximum);
    value2 = std::clamp(value2, minimum, maximum);
}

// The moved slider wins and the other value is dragged along when the pair would break its
// constraint. With values 40 and 110 and endNotBelowStart set, moving slider 1 to 120 makes both
// 120; moving slider 2 to 30 makes both 30. The position is clamped first, so a dragged value is
// in range as well. Any which other than 1 means slider 2.
void CDynaChunkPropDlgModel::MoveSlider(int which, int32_t position) {
    position = std::clamp(position, minimum, maximum);
    if (which == 1)
        value1 = position;
    else
        value2 = position;
    if ((endNotBelowStart && value2 < value1) || (startNotBelowEnd && value1 < value2)) {
        if (which == 1)
            value2 = value1;
        else
            value1 = value2;
    }
}

// Takes the current defaults, which ResetDefaults may have replaced with the factory values. They
// are clamped because a stored setting or the score's tempo can lie outside the slider's range: a
// stored slur extension of 60 becomes 50. "None" is left untouched where its box is hidden.
void CDynaChunkPropDlgModel::BackToDefault() {
    value1 = std::clamp(default1, minimum, maximum);
    value2 = std::clamp(default2, minimum, maximum);
    if (!hideNone)
        none = defaultNone;
}

// Changes the defaults but not the values on the sliders; BackToDefault has to follow to bring
// them there. resetPressed stays set so that StoreDynaChunkDefaults later writes the factory
// values.
void CDynaChunkPropDlgModel::ResetDefaults() {
    resetPressed = true;
    default1 = factory1;
    default2 = factory2;
    if (!hideNone)
        defaultNone = factoryNone;
}

// Tidies the name on OK: spaces and tabs at both ends go, and a name made of nothing else becomes
// empty, which stands for the default name.
void CDynaChunkPropDlgModel::Accept() {
    const auto first = uncommonName.find_first_not_of(" \t");
    if (first == std::string::npos) {
        uncommonName.clear();
        return;
    }
    const auto last = uncommonName.find_last_not_of(" \t");
    // For two spaces, "sfz" and a tab, first is 2 and last is 4, so three characters are kept.
    uncommonName = uncommonName.substr(first, last - first + 1);
    // The score file keeps the name in a field of at most 0xFFFF bytes: a longer name is cut there, at the
    // start of a UTF-8 character, so that the score can still be saved.
    if (uncommonName.size() > CZudWriter::kMaxFieldCount) {
        size_t cut = CZudWriter::kMaxFieldCount;
        // Bytes of the form 10xxxxxx continue a character. If the byte at the cut is one, the cut
        // moves back to that character's first byte and the whole character is dropped: a two-byte
        // character whose second byte sits at the limit loses both bytes. The size test above
        // guarantees that index cut exists.
        while (cut > 0 && (static_cast<unsigned char>(uncommonName[cut]) & 0xC0) == 0x80)
            --cut;
        uncommonName.resize(cut);
    }
}

// ---- The configurations

CDynaChunkPropDlgModel ConfigureDynaChunkPropDlg(EDynaSymbol symbol, const IPropertiesOwner* settings,
                                                 int32_t type, int32_t defaultTempo) {
    // Fills the texts, range, factory values and defaults. The values being edited and the "None"
    // state itself are not set here, only their defaults.
    CDynaChunkPropDlgModel model;
    if (const SPairKind* kind = FindPairKind(symbol)) {
        model.caption = LoadString(kind->caption);
        model.label1 = LoadString(kind->label1);
        model.label2 = LoadString(kind->label2);
        model.applyAllText = LoadString(kind->applyAll);
        model.minimum = kind->minimum;
        model.maximum = kind->maximum;
        model.factory1 = kind->factory1;
        model.factory2 = kind->factory2;
        // default1 and default2 are what the store holds now, factory1 and factory2 what Reset
        // Defaults returns to; the two pairs differ once the user has stored values of their own.
        model.default1 = ReadSetting(settings, kind->setting1, kind->factory1);
        model.default2 = ReadSetting(settings, kind->setting2, kind->factory2);
        model.endNotBelowStart = kind->constraint == EndNotBelowStart;
        model.startNotBelowEnd = kind->constraint == StartNotBelowEnd;
        model.showName = kind->showName;
        return model;
    }
    // The one-slider configurations: slider 1 is hidden and "apply to all" starts ticked.
    model.hideSlider1 = true;
    model.applyToAll = true;
    switch (symbol) {
    case EDynaSymbol::Slur: {
        model.caption = LoadString(61480);
        model.label2 = LoadString(61479);
        model.applyAllText = LoadString(61481);
        model.minimum = 10;
        model.maximum = 50;
        model.hideNone = false;
        model.factory2 = 25;
        // Read as one integer and then split. A missing setting falls back to 25, which has bit 7
        // clear, so "None" starts unticked.
        const int32_t stored = ReadSetting(settings, kSlurSetting, model.factory2);
        model.default2 = stored & kSlurValueBits;
        model.defaultNone = (stored & kSlurNoneBit) != 0;
        break;
    }
    case EDynaSymbol::DynamicMark: {
        model.caption = LoadString(61459);
        model.label2 = LoadString(61461);
        model.applyAllText = LoadString(61460);
        model.minimum = 10;
        model.maximum = 127;
        model.showName = true;
        model.factory2 = MarkFactory(type);
        // 0 marks a type without a setting; such a mark shows the fixed velocity and the store is
        // not asked.
        const int32_t setting = MarkSetting(type);
        model.default2 = setting != 0 ? ReadSetting(settings, setting, model.factory2) : kOtherMarkVelocity;
        break;
    }
    case EDynaSymbol::TempoWord: {
        model.caption = LoadString(61456);
        model.label2 = LoadString(61455);
        model.applyAllText = LoadString(61458);
        model.minimum = 20;
        model.maximum = 400;
        model.showName = true;
        model.hideNone = false;
        model.noneText = LoadString(kTempoNoneText);
        // A stored or factory tempo of 0 means the score's default tempo: shown with "None" ticked.
        const int32_t factory = WordFactory(type);
        const int32_t setting = CTempoSymbolChunk::GetSettingId(type);
        // Only the low 16 bits count as the tempo. With nothing stored, type 3 gives 90 and "None"
        // unticked, while a factory tempo of 0 leads to defaultTempo on the slider and "None"
        // ticked.
        const int32_t stored =
            setting != 0 ? ReadSetting(settings, setting, factory) & 0xFFFF : kOtherWordTempo;
        model.factory2 = factory != 0 ? factory : defaultTempo;
        model.factoryNone = factory == 0;
        model.default2 = stored != 0 ? stored : defaultTempo;
        model.defaultNone = stored == 0;
        break;
    }
    default:
        break;
    }
    return model;
}

void StoreDynaChunkDefaults(const CDynaChunkPropDlgModel& model, EDynaSymbol symbol,
                            IPropertiesOwner* settings, int32_t type) {
    // Without a settings store there is nowhere to keep defaults, and both requests are dropped
    // silently.
    if (settings == nullptr || settings->GetSettingSet() == nullptr)
        return;
    if (const SPairKind* kind = FindPairKind(symbol)) {
        // The reset is written before the future-files values, so when both are asked for, the
        // chosen values are the ones that remain. With neither flag set the store is not touched.
        if (model.resetPressed) {
            settings->SetSettingInt(kind->setting1, kind->factory1);
            settings->SetSettingInt(kind->setting2, kind->factory2);
        }
        if (model.futureFiles) {
            settings->SetSettingInt(kind->setting1, model.value1);
            settings->SetSettingInt(kind->setting2, model.value2);
        }
        return;
    }
    int32_t setting = 0;
    int32_t factory = 0;
    int32_t chosen = 0;
    switch (symbol) {
    case EDynaSymbol::Slur:
        setting = kSlurSetting;
        factory = 25;
        // Packs the value and "None" the way ConfigureDynaChunkPropDlg unpacks them: 30 with
        // "None" ticked is stored as 158, which reads back as 30 and ticked.
        chosen = (model.value2 & kSlurValueBits) | (model.none ? kSlurNoneBit : 0);
        break;
    case EDynaSymbol::DynamicMark:
        setting = MarkSetting(type);
        factory = MarkFactory(type);
        chosen = model.value2;
        break;
    case EDynaSymbol::TempoWord:
        setting = CTempoSymbolChunk::GetSettingId(type);
        // Taken from WordFactory and not from model.factory2, which holds the score's tempo where
        // the factory tempo is 0. Storing 0 keeps the meaning "use the score's default tempo"
        // instead of fixing one score's number.
        factory = WordFactory(type);
        chosen = TempoWordTempoOf(model);
        break;
    default:
        return;
    }
    // Types without a setting of their own end here, so neither flag can write to the id 0.
    if (setting == 0)
        return;
    if (model.resetPressed)
        settings->SetSettingInt(setting, factory);
    if (model.futureFiles)
        settings->SetSettingInt(setting, chosen);
}

// ---- The dialog

CDynaChunkPropDlg::CDynaChunkPropDlg(CDynaChunkPropDlgModel& model, QWidget* parent)
    : QDialog(parent), m_model(model) {
    // Open comes first because BuildControls copies minimum and maximum into the sliders, and
    // ShowModel comes last because it needs the controls. The model is held by reference and has
    // to outlive the dialog.
    m_model.Open();
    setWindowTitle(Text(m_model.caption));
    setObjectName(QString::number(kTemplateId));
    BuildControls();
    ShowModel();
}

CDynaChunkPropDlg::~CDynaChunkPropDlg() = default;

void CDynaChunkPropDlg::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // Creates one row of label, slider and number field and hands the three back through the
    // reference parameters. The field is read-only, so a value changes through its slider and the
    // field merely displays it.
    auto addSlider = [&](int row, const char* name, const char* editName, QLabel*& label, QSlider*& slider,
                         QLineEdit*& edit) {
        label = new QLabel(this);
        slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(name);
        slider->setRange(m_model.minimum, m_model.maximum);
        slider->setMinimumWidth(DialogUnitsToPixels(*this, 120));
        edit = new QLineEdit(this);
        edit->setObjectName(editName);
        edit->setReadOnly(true);
        edit->setMaximumWidth(DialogUnitsToPixels(*this, 28));
        grid->addWidget(label, row, 0);
        grid->addWidget(slider, row, 1);
        grid->addWidget(edit, row, 2);
    };
    addSlider(0, "1156", "1162", m_label1, m_slider1, m_edit1);
    addSlider(1, "1157", "1163", m_label2, m_slider2, m_edit2);
    m_label1->setObjectName("1159");
    m_label2->setObjectName("1160");
    m_none = new QCheckBox(this);
    m_none->setObjectName("1197");
    grid->addWidget(m_none, 2, 1, 1, 2);
    layout->addLayout(grid);

    auto* nameRow = new QHBoxLayout;
    m_nameLabel = new QLabel(QString::fromUtf8(kNameLabel), this);
    m_nameLabel->setObjectName("2075");
    m_name = new QLineEdit(this);
    m_name->setObjectName("1185");
    nameRow->addWidget(m_nameLabel);
    nameRow->addWidget(m_name, 1);
    layout->addLayout(nameRow);

    m_applyAll = new QCheckBox(this);
    m_applyAll->setObjectName("1158");
    m_future = new QCheckBox(QString::fromUtf8(kFutureText), this);
    m_future->setObjectName("1178");
    layout->addWidget(m_applyAll);
    layout->addWidget(m_future);
    auto* defaults = new QHBoxLayout;
    m_backToDefault = new QPushButton("Back to default", this);
    m_backToDefault->setObjectName("1164");
    m_resetDefaults = new QPushButton("Reset Defaults", this);
    m_resetDefaults->setObjectName("1165");
    defaults->addWidget(m_backToDefault);
    defaults->addWidget(m_resetDefaults);
    defaults->addStretch(1);
    layout->addLayout(defaults);
    layout->addWidget(CreateOkCancelButtons(*this));

    // The m_showing test ignores the valueChanged signals that ShowModel causes itself; without
    // it, redrawing slider 1 could drag value 2 before slider 2 was drawn. A real move redraws
    // everything because MoveSlider may have changed the other value too.
    connect(m_slider1, &QSlider::valueChanged, this, [this](int position) {
        if (m_showing)
            return;
        m_model.MoveSlider(1, position);
        ShowModel();
    });
    connect(m_slider2, &QSlider::valueChanged, this, [this](int position) {
        if (m_showing)
            return;
        m_model.MoveSlider(2, position);
        ShowModel();
    });
    connect(m_none, &QCheckBox::toggled, this, [this](bool on) {
        if (m_showing)
            return;
        m_model.SetNone(on);
        ShowModel();
    });
    // textEdited is emitted for typing but not for setText, so this handler needs no m_showing
    // test.
    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_model.uncommonName = text.toStdString(); });
    connect(m_applyAll, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showing)
            m_model.applyToAll = on;
    });
    connect(m_future, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showing)
            m_model.futureFiles = on;
    });
    connect(m_backToDefault, &QPushButton::clicked, this, [this] {
        m_model.BackToDefault();
        ShowModel();
    });
    // No redraw here, since the defaults are not displayed.
    connect(m_resetDefaults, &QPushButton::clicked, this, [this] { m_model.ResetDefaults(); });
}

// Redraws every control from the model, with m_showing set throughout so that the change handlers
// stay quiet.
void CDynaChunkPropDlg::ShowModel() {
    m_showing = true;
    m_label1->setText(Text(m_model.label1));
    m_label2->setText(Text(m_model.label2));
    for (QWidget* control :
         {static_cast<QWidget*>(m_label1), static_cast<QWidget*>(m_slider1), static_cast<QWidget*>(m_edit1)})
        control->setVisible(!m_model.hideSlider1);
    for (QWidget* control :
         {static_cast<QWidget*>(m_label2), static_cast<QWidget*>(m_slider2), static_cast<QWidget*>(m_edit2)})
        control->setVisible(!m_model.hideSlider2);
    m_slider1->setValue(m_model.value1);
    m_slider2->setValue(m_model.value2);
    m_edit1->setText(QString::number(m_model.value1));
    m_edit2->setText(QString::number(m_model.value2));
    m_slider2->setEnabled(m_model.Slider2Enabled());
    m_edit2->setEnabled(m_model.Slider2Enabled());
    m_none->setText(Text(m_model.noneText));
    m_none->setVisible(!m_model.hideNone);
    m_none->setChecked(m_model.none);
    m_nameLabel->setVisible(m_model.showName);
    m_name->setVisible(m_model.showName);
    // Set only on a difference, because setText moves the cursor to the end of the field.
    if (m_name->text().toStdString() != m_model.uncommonName)
        m_name->setText(Text(m_model.uncommonName));
    m_applyAll->setText(Text(m_model.applyAllText));
    m_applyAll->setVisible(m_model.showApplyAll);
    m_applyAll->setChecked(m_model.applyToAll);
    m_future->setVisible(m_model.showFuture);
    m_future->setChecked(m_model.futureFiles);
    m_resetDefaults->setVisible(m_model.showReset);
    m_showing = false;
}

// Applies one scripted action to the model directly, under the fixed names below and not the texts
// shown in the dialog. The conditions mirror the visibility and enabling of ShowModel, so an
// action on a hidden or disabled control does nothing. It does not redraw.
void CDynaChunkPropDlg::Act(const std::string& label, const std::string& value, bool clicked) {
    if (label == "Slider 1" && !m_model.hideSlider1) {
        // Text that is no integer leaves the slider alone; a number outside the range is clamped
        // by MoveSlider.
        if (const std::optional<int32_t> position = ParseDialogInteger(value))
            m_model.MoveSlider(1, *position);
    } else if (label == "Slider 2" && m_model.Slider2Enabled()) {
        if (const std::optional<int32_t> position = ParseDialogInteger(value))
            m_model.MoveSlider(2, *position);
    } else if (label == "Name" && m_model.showName) {
        m_model.uncommonName = value;
    } else if (!clicked) {
        return;
    } else if (label == "None" && !m_model.hideNone) {
        m_model.SetNone(!m_model.none);
    } else if (label == "Apply to all" && m_model.showApplyAll) {
        m_model.applyToAll = !m_model.applyToAll;
    } else if (label == "Future files" && m_model.showFuture) {
        m_model.futureFiles = !m_model.futureFiles;
    } else if (label == "Back to default") {
        m_model.BackToDefault();
    } else if (label == "Reset Defaults" && m_model.showReset) {
        m_model.ResetDefaults();
    }
}

void CDynaChunkPropDlg::accept() {
    // The name is tidied before the base class closes the dialog, so the model is final when the
    // modal loop returns.
    m_model.Accept();
    QDialog::accept();
}

bool CDynaChunkPropDlg::DoModal() {
    // The question shows the model's own texts, with the two slider labels as its rows; the
    // callbacks apply an action, redraw the controls and finish the model.
    SUiQuestion question;
    question.caption = m_model.caption;
    question.text = m_model.applyAllText;
    question.filters = {m_model.label1, m_model.label2};
    return RunModelDialog(
        *this, question,
        [this](const SDialogAction& action) { Act(action.label, action.value, action.clicked); },
        [this] { ShowModel(); }, [this] { m_model.Accept(); });
}

bool CDynaChunkPropDlg::Run(CDynaChunkPropDlgModel& model) {
    // Cancel leaves the caller's values as they were.
    CDynaChunkPropDlgModel edited = model;
    // edited is declared before the dialog and so outlives the reference the dialog holds. Reset
    // Defaults also acts on this copy, which means that Cancel discards it together with the moved
    // sliders.
    CDynaChunkPropDlg dialog(edited);
    if (!dialog.DoModal())
        return false;
    model = edited;
    return true;
}
