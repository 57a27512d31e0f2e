/*
 * Collects the settings for a new score, or for a new part of an existing score, from a list of
 * system types and six numbers. The dialog passes its controls' contents to the model with
 * ReadTexts, lets the model act, and shows the outcome with ShowModel. The model holds the numbers
 * twice, as typed texts and as parsed settings, and moves texts into settings only when all six
 * can be read. A type other than the custom one fills the numbers from a system template; the
 * custom type takes them from the program settings and saves them back at OK. Each modal run
 * starts with a fresh model, which must be initialised before it is shown.
 */
#include "ui/dialogs/NewZuvDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "score/model/PropertiesOwner.h"
#include "score/structure/Score.h"
#include "ui/dialogs/DialogDocumentPageSetup.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/dialogs/TempoDlg.h"

namespace {

constexpr const char* kCaption = "New Quillora Document";
constexpr uint32_t kStringPartCaption = 43;   // "New Part Settings"
constexpr uint32_t kStringPartTypeLabel = 42; // "System Type in Part"
constexpr const char* kScoreTypeLabel = "&System Type in Score";
constexpr const char* kTitleLabel = "&Title";
constexpr const char* kComposerLabel = "&Composer";
constexpr const char* kPartNameLabel = "&Part Name";
constexpr const char* kInsertClefsLabel = "Insert Clef Signs &Automatically";
constexpr const char* kPageSetupLabel = "&Page Setup...";
constexpr const char* kTempoLabel = "Te&mpo...";
// The six numbers' labels and their edits' and spins' control ids, in the order of EValue.
struct SValueControl {
    const char* label;
    int32_t editId;
    int32_t spinId;
};
// The position in this table is the EValue number and also indexes the model's texts and the
// dialog's edits. BuildControls puts the first three rows in the left column and the last three in
// the right, so reordering changes both meaning and layout.
constexpr std::array<SValueControl, CNewZuvDlgModel::ValueCount> kValueControls{{
    {"Staves p&er System", 1152, 1168},
    {"&Number of Systems", 1153, 1169},
    {"&Measures in System", 1157, 1173},
    {"S&taff Spacing", 1154, 1170},
    {"S&ystem Spacing", 1155, 1171},
    {"&Line Spacing", 1156, 1172},
}};

// A label as the scripted user names it: without its mnemonic and the dots of a button.
std::string PlainLabel(std::string_view label) {
    // "&Page Setup..." becomes "Page Setup" and "Te&mpo..." becomes "Tempo". Only trailing dots
    // are removed; dots inside a label stay.
    std::string plain;
    for (char c : label)
        if (c != '&')
            plain += c;
    while (!plain.empty() && plain.back() == '.')
        plain.pop_back();
    return plain;
}

// The five-character code of a type entry.
bool OfferedForParts(int type) {
    // The range test comes first because the type indexes the entry table; a leading '+' in the
    // entry marks a type that a part may use.
    return type >= 0 && type < CNewZuvDlgModel::kTypeCount &&
           CNewZuvDlgModel::kTypeEntries[size_t(type)][0] == '+';
}

} // namespace

// ---- The model

CNewZuvDlgModel::CNewZuvDlgModel(const CSystemTemplates& templates, IPropertiesOwner* programSettings,
                                 bool newScore)
    : m_templates(templates), m_programSettings(programSettings), m_newScore(newScore) {
    // The new score's page set-up starts from the program's paper and orientation.
    m_pageSet.InitFromSettings(programSettings);
}

// The texts are kept apart from the settings as well, because Init copies them into the settings
// again for a part. For that reason this must be called before Init.
void CNewZuvDlgModel::SetScoreTexts(const std::string& title, const std::string& composer) {
    m_scoreTitle = title;
    m_scoreComposer = composer;
    m_settings.title = title;
    m_settings.composer = composer;
}

// Translates a list row into a type number. A new score lists every type, so the two are equal; a
// part lists only the offered types, so if 0, 2 and 5 are offered, row 1 means type 2. The filter
// must match the one Init uses to build the list. A row past the last offered type gives 0.
int CNewZuvDlgModel::TemplateIndexOf(int comboIndex) const {
    if (m_newScore)
        return comboIndex;
    int row = 0;
    for (int type = 0; type < kPartTypeLimit; ++type) {
        if (!OfferedForParts(type))
            continue;
        if (row == comboIndex)
            return type;
        ++row;
    }
    return 0;
}

int CNewZuvDlgModel::PaperVariant() const {
    // Selects which paper's variant of a template is read: 1 for A4 and 0 for any other paper,
    // Legal included. It depends on the page template, so Init sets the paper before it applies a
    // template.
    return m_pageTemplate.paperKind == CPageTemplate::kPaperA4 ? 1 : 0;
}

// Returns a reference so that the loops over EValue can both read and write the settings through
// one mapping.
int32_t& CNewZuvDlgModel::ValueField(EValue value) {
    switch (value) {
    case Staves:
        return m_settings.stavesPerSystem;
    case Systems:
        return m_settings.systems;
    case Measures:
        return m_settings.measuresPerSystem;
    case StaffSpacing:
        return m_settings.staffSpacing;
    case SystemSpacing:
        return m_settings.systemSpacing;
    case LineSpacing:
    case ValueCount:
        break;
    }
    return m_settings.lineSpacing;
}

void CNewZuvDlgModel::LoadCustomValues() {
    // Without program settings there is nothing to load, and the present numbers stay.
    if (m_programSettings == nullptr)
        return;
    for (int v = 0; v < ValueCount; ++v)
        ValueField(EValue(v)) = m_programSettings->GetSettingInt(kCustomSettings[size_t(v)]);
}

void CNewZuvDlgModel::ShowValues() {
    for (int v = 0; v < ValueCount; ++v)
        m_texts[size_t(v)] = std::to_string(ValueField(EValue(v)));
}

// Reads all six texts before storing any. If the third is unreadable, badValue names Measures and
// the first two settings also keep their old numbers. The clamped results reach the texts only
// when ShowValues runs, which the callers do afterwards.
bool CNewZuvDlgModel::ReadValues(EValue* badValue) {
    std::array<int32_t, ValueCount> read{};
    for (int v = 0; v < ValueCount; ++v) {
        const std::optional<int32_t> number = ParseDialogInteger(m_texts[size_t(v)]);
        if (!number) {
            if (badValue != nullptr)
                *badValue = EValue(v);
            return false;
        }
        // A typed number outside the spin's range is brought into it.
        read[size_t(v)] = std::clamp(*number, kRanges[size_t(v)].minimum, kRanges[size_t(v)].maximum);
    }
    for (int v = 0; v < ValueCount; ++v)
        ValueField(EValue(v)) = read[size_t(v)];
    return true;
}

// Copies a template's numbers, clefs and keys into the settings. The custom type is skipped unless
// forced, since its numbers come from the program settings or the user.
void CNewZuvDlgModel::ApplyTemplate(int type, bool force) {
    if (type == kCustomType && !force)
        return;
    if (!m_templates.FillStaffLayout(type, PaperVariant(), m_layout))
        return; // a type the file does not hold keeps the values shown
    // Bounds the count before it is used to index the layout's entries.
    const int staves = std::clamp<int>(m_layout.staves, 0, TStaffLayout::kMaxStaves);
    m_settings.systems = m_layout.systems;
    m_settings.stavesPerSystem = m_layout.staves;
    m_settings.measuresPerSystem = m_layout.measuresPerSystem;
    // With no staves there is no last entry to read, so the three spacings keep their values.
    // Otherwise the system spacing is the space below the last staff: for four staves it comes
    // from entry 3 and the staff spacing from entry 0. With one staff both come from the same
    // entry.
    if (staves > 0) {
        m_settings.staffSpacing = m_layout.entries[0].spacingBelow;
        m_settings.systemSpacing = m_layout.entries[size_t(staves - 1)].spacingBelow;
        m_settings.lineSpacing = m_layout.entries[0].lineSpacing;
    }
    // The loop stops at the shorter of the layout and the settings' staff table; later clefs and
    // keys are not touched.
    for (int i = 0; i < std::min(staves, CNewScoreSettings::kStaffTableSize); ++i) {
        m_settings.clefs[size_t(i)] = m_layout.entries[size_t(i)].clef;
        m_settings.keys[size_t(i)] = m_layout.entries[size_t(i)].key;
    }
}

// Prepares the model for showing: it builds the type list, sets up the page template, settles the
// starting type and fills the numbers. The order counts, because the row is looked up in the
// finished list and the template is chosen by the paper.
void CNewZuvDlgModel::Init() {
    int type = m_programSettings != nullptr ? m_programSettings->GetSettingInt(kSettingLastType) : 0;
    if (type == kCustomType)
        LoadCustomValues();

    // The type list: the names after their codes, in new-part mode only the part types of the first eight.
    m_typeNames.clear();
    m_rowTypes.clear();
    for (int t = 0; t < kTypeCount; ++t) {
        if (!m_newScore && (t >= kPartTypeLimit || !OfferedForParts(t)))
            continue;
        // The first five characters of an entry are its code, and the name follows. The type
        // number goes into the parallel list, so both lists keep the same row order.
        m_typeNames.emplace_back(kTypeEntries[size_t(t)] + 5);
        m_rowTypes.push_back(t);
    }

    // The page template: defaults on the program's paper, portrait; custom paper becomes Letter.
    m_pageTemplate = CPageTemplate();
    m_pageTemplate.ResetToDefault();
    int32_t paper = m_pageSet.GetPaperKind();
    if (paper != CPageTemplate::kPaperA4 && paper != CPageTemplate::kPaperLegal)
        paper = CPageTemplate::kPaperLetter;
    m_pageTemplate.paperKind = paper;
    m_pageTemplate.orientation = CPageTemplate::kPortrait;
    // Legal shares Letter's width and differs only in height, so it has no width case of its own.
    m_pageTemplate.width =
        paper == CPageTemplate::kPaperA4 ? CPageTemplate::kA4Width : CPageTemplate::kLetterWidth;
    m_pageTemplate.height = paper == CPageTemplate::kPaperA4      ? CPageTemplate::kA4Height
                            : paper == CPageTemplate::kPaperLegal ? CPageTemplate::kLegalHeight
                                                                  : CPageTemplate::kLetterHeight;

    // A stored number above the custom type becomes 1 before the general range test; a negative
    // one falls through to that test and becomes 0.
    if (type > kCustomType)
        type = 1;
    if (type < 0 || type >= kTypeCount)
        type = 0;
    // A part ignores the type last used and starts from type 0, with the title and composer of its
    // score.
    if (!m_newScore) {
        type = 0;
        m_settings.title = m_scoreTitle;
        m_settings.composer = m_scoreComposer;
    }
    // Row 0 stands if the type is not in the list, as can happen when a part is not offered type
    // 0.
    m_comboIndex = 0;
    for (size_t row = 0; row < m_rowTypes.size(); ++row)
        if (m_rowTypes[row] == type)
            m_comboIndex = int(row);

    const int chosen = TemplateIndexOf(m_comboIndex);
    // For the custom type only the layout is filled, so the numbers loaded from the program
    // settings survive. Applying the template here would overwrite them.
    if (chosen == kCustomType)
        m_templates.FillStaffLayout(kCustomType, PaperVariant(), m_layout);
    else
        ApplyTemplate(chosen, true);
    ShowValues();
}

// Switches to another row of the type list. It returns false with the former type kept when the
// row does not exist or one of the six texts is not a number.
bool CNewZuvDlgModel::ChooseType(int comboIndex) {
    if (comboIndex < 0 || comboIndex >= int(m_typeNames.size()))
        return false;
    if (!ReadValues(nullptr))
        return false;
    m_comboIndex = comboIndex;
    if (m_programSettings != nullptr)
        m_programSettings->SetSettingInt(kSettingLastType, comboIndex);
    const int type = TemplateIndexOf(comboIndex);
    // Does nothing for the custom type, whose saved numbers are loaded next. Numbers typed under
    // it before switching away are not brought back, since only Accept saves them.
    ApplyTemplate(type, false);
    if (type == kCustomType)
        LoadCustomValues();
    ShowValues();
    return true;
}

void CNewZuvDlgModel::Step(EValue value, int32_t delta) {
    const SRange& range = kRanges[size_t(value)];
    const std::optional<int32_t> number = ParseDialogInteger(m_texts[size_t(value)]);
    // Unreadable text goes to the range's minimum whichever button was pressed. The sum is made in
    // 64 bits so that a huge typed number cannot overflow before clamping.
    const int64_t stepped = number ? int64_t(*number) + delta : range.minimum;
    m_texts[size_t(value)] = std::to_string(std::clamp<int64_t>(stepped, range.minimum, range.maximum));
}

// Turns the typed texts into the final settings. On an unreadable number it returns false, names
// the edit through badValue and changes no setting.
bool CNewZuvDlgModel::Accept(EValue* badValue) {
    if (!ReadValues(badValue))
        return false;
    // Systems may not lie closer together than staves: a staff spacing of 12 with a system spacing
    // of 8 gives 12 for both.
    if (m_settings.systemSpacing < m_settings.staffSpacing)
        m_settings.systemSpacing = m_settings.staffSpacing;
    const int type = TemplateIndexOf(m_comboIndex);
    // The custom numbers are written back into the layout, the reverse of ApplyTemplate. With
    // three staves, entries 0 and 1 get the staff spacing and entry 2, the last, gets the system
    // spacing.
    if (type == kCustomType) {
        const int staves = std::min(m_settings.stavesPerSystem, TStaffLayout::kMaxStaves);
        m_layout.staves = int16_t(staves);
        m_layout.systems = int16_t(m_settings.systems);
        for (int i = 0; i < staves; ++i) {
            TStaffLayoutEntry& entry = m_layout.entries[size_t(i)];
            entry.spacingBelow = int16_t(i + 1 < staves ? m_settings.staffSpacing : m_settings.systemSpacing);
            entry.templateIndex = uint8_t(i);
        }
        // Saved after clamping and after the system spacing was raised, so the next custom start
        // shows the corrected numbers.
        if (m_programSettings != nullptr)
            for (int v = 0; v < ValueCount; ++v)
                m_programSettings->SetSettingInt(kCustomSettings[size_t(v)], ValueField(EValue(v)));
    }
    // The type number is stored, not the list row, since the two differ for a part.
    m_settings.templateIndex = type;
    ShowValues();
    return true;
}

// ---- The dialog

CNewZuvDlg::CNewZuvDlg(IPropertiesOwner* programSettings, QWidget* parent) : QDialog(parent) {
    // The dialog owns these templates; the plain pointer lets the rest of the class treat owned
    // and borrowed ones alike.
    m_ownTemplates = std::make_unique<CSystemTemplates>();
    m_templates = m_ownTemplates.get();
    Construct(programSettings);
}

// The templates are borrowed, so the caller must keep them alive as long as the dialog.
CNewZuvDlg::CNewZuvDlg(const CSystemTemplates& templates, IPropertiesOwner* programSettings, QWidget* parent)
    : QDialog(parent), m_templates(&templates) {
    Construct(programSettings);
}

CNewZuvDlg::~CNewZuvDlg() = default;

// Shared by both constructors and run once the template pointer is set, because the model takes a
// reference to what it points to.
void CNewZuvDlg::Construct(IPropertiesOwner* programSettings) {
    m_programSettings = programSettings;
    m_model = std::make_unique<CNewZuvDlgModel>(*m_templates, programSettings, true);
    setWindowTitle(QString::fromUtf8(kCaption));
    setObjectName(QString::number(kTemplateId));
    BuildControls();
}

// Creates the controls and connects them. The handlers reach the model through the member pointer
// when they run, so they keep working after a modal run has replaced the model.
void CNewZuvDlg::BuildControls() {
    auto* layout = new QVBoxLayout(this);

    // Title, composer and part name.
    auto* texts = new QGridLayout;
    m_titleCheck = new QCheckBox(QString::fromUtf8(kTitleLabel), this);
    m_titleCheck->setObjectName("1050");
    m_title = new QLineEdit(this);
    m_title->setObjectName("1162");
    m_composerCheck = new QCheckBox(QString::fromUtf8(kComposerLabel), this);
    m_composerCheck->setObjectName("1051");
    m_composer = new QLineEdit(this);
    m_composer->setObjectName("1163");
    auto* partNameLabel = new QLabel(QString::fromUtf8(kPartNameLabel), this);
    m_partName = new QLineEdit(this);
    m_partName->setObjectName("1164");
    partNameLabel->setBuddy(m_partName);
    texts->addWidget(m_titleCheck, 0, 0);
    texts->addWidget(m_title, 0, 1);
    texts->addWidget(m_composerCheck, 1, 0);
    texts->addWidget(m_composer, 1, 1);
    texts->addWidget(partNameLabel, 2, 0);
    texts->addWidget(m_partName, 2, 1);
    texts->setColumnStretch(1, 1);
    layout->addLayout(texts);

    // The system type and its numbers.
    auto* systems = new QGroupBox(this);
    auto* grid = new QGridLayout(systems);
    m_typeLabel = new QLabel(QString::fromUtf8(kScoreTypeLabel), systems);
    m_type = new QComboBox(systems);
    m_type->setObjectName("1136");
    m_typeLabel->setBuddy(m_type);
    grid->addWidget(m_typeLabel, 0, 0);
    grid->addWidget(m_type, 0, 1, 1, 5);
    for (int v = 0; v < CNewZuvDlgModel::ValueCount; ++v) {
        const SValueControl& control = kValueControls[size_t(v)];
        auto* label = new QLabel(QString::fromUtf8(control.label), systems);
        auto* edit = new QLineEdit(systems);
        edit->setObjectName(QString::number(control.editId));
        edit->setMaximumWidth(64);
        label->setBuddy(edit);
        auto* up = new QToolButton(systems);
        up->setArrowType(Qt::UpArrow);
        up->setObjectName(QString::number(control.spinId));
        auto* down = new QToolButton(systems);
        down->setArrowType(Qt::DownArrow);
        auto* spin = new QHBoxLayout;
        spin->setSpacing(1);
        spin->addWidget(edit);
        spin->addWidget(up);
        spin->addWidget(down);
        // Two columns: the counts on the left, the spacings on the right.
        const int row = 1 + v % 3;
        // Value 4, for example, goes to row 2 of the right-hand group, whose label is in column 3
        // and edit in column 4.
        const int column = v < 3 ? 0 : 3;
        grid->addWidget(label, row, column);
        grid->addLayout(spin, row, column + 1);
        m_values[size_t(v)] = edit;
        // Each value has two neighbouring slots, up then down: value 2 uses 4 and 5.
        m_spins[size_t(2 * v)] = up;
        m_spins[size_t(2 * v + 1)] = down;
        for (auto [button, delta] : {std::pair{up, 1}, std::pair{down, -1}})
            connect(button, &QToolButton::clicked, this, [this, v, delta = delta] {
                // ShowModel rewrites every control, so the current contents are read first;
                // otherwise a title being typed would be lost on a spin click.
                ReadTexts();
                m_model->Step(CNewZuvDlgModel::EValue(v), delta);
                ShowModel();
            });
        connect(edit, &QLineEdit::textEdited, this, [this, v](const QString& text) {
            if (!m_showing)
                m_model->SetText(CNewZuvDlgModel::EValue(v), text.toStdString());
        });
    }
    grid->setColumnMinimumWidth(2, 16);
    m_insertClefs = new QCheckBox(QString::fromUtf8(kInsertClefsLabel), systems);
    m_insertClefs->setObjectName("1040");
    grid->addWidget(m_insertClefs, 4, 0, 1, 6);
    layout->addWidget(systems);

    auto* row = new QHBoxLayout;
    m_pageSetup = new QPushButton(QString::fromUtf8(kPageSetupLabel), this);
    m_pageSetup->setObjectName("1024");
    m_tempo = new QPushButton(QString::fromUtf8(kTempoLabel), this);
    m_tempo->setObjectName("1025");
    row->addWidget(m_pageSetup);
    row->addWidget(m_tempo);
    row->addStretch(1);
    QDialogButtonBox* buttons = CreateOkCancelButtons(*this);
    row->addWidget(buttons);
    layout->addLayout(row);

    // activated is emitted for a user's choice but not for setCurrentIndex, so ShowModel can
    // select a row without running the type change again.
    connect(m_type, &QComboBox::activated, this, [this](int index) { OnTypeChosen(index); });
    connect(m_pageSetup, &QPushButton::clicked, this, [this] { OnPageSetup(); });
    connect(m_tempo, &QPushButton::clicked, this, [this] { OnTempo(); });
}

// Writes the model into all controls, replacing whatever they hold, so callers read the controls
// first if their contents matter. The flag marks the changes as coming from the program.
void CNewZuvDlg::ShowModel() {
    m_showing = true;
    const CNewScoreSettings& settings = m_model->GetSettings();
    m_titleCheck->setChecked(settings.showTitle != 0);
    m_title->setText(QString::fromStdString(settings.title));
    m_composerCheck->setChecked(settings.showComposer != 0);
    m_composer->setText(QString::fromStdString(settings.composer));
    m_partName->setText(QString::fromStdString(settings.partName));
    m_insertClefs->setChecked(settings.insertClefs != 0);
    if (m_type->count() != int(m_model->GetTypeNames().size())) {
        m_type->clear();
        for (const std::string& name : m_model->GetTypeNames())
            m_type->addItem(QString::fromStdString(name));
    }
    m_type->setCurrentIndex(m_model->GetComboIndex());
    // The six edits, their spin buttons and the clef box are enabled or disabled together.
    const bool custom = m_model->AreValuesEnabled();
    for (int v = 0; v < CNewZuvDlgModel::ValueCount; ++v) {
        m_values[size_t(v)]->setText(QString::fromStdString(m_model->GetText(CNewZuvDlgModel::EValue(v))));
        m_values[size_t(v)]->setEnabled(custom);
    }
    for (QToolButton* spin : m_spins)
        spin->setEnabled(custom);
    m_insertClefs->setEnabled(custom);
    m_showing = false;
}

// Copies every control into the model without checking the numbers, which stay texts until
// ReadValues parses them.
void CNewZuvDlg::ReadTexts() {
    CNewScoreSettings& settings = m_model->GetSettings();
    settings.showTitle = m_titleCheck->isChecked() ? 1 : 0;
    settings.showComposer = m_composerCheck->isChecked() ? 1 : 0;
    settings.insertClefs = m_insertClefs->isChecked() ? 1 : 0;
    // For a part the title and composer belong to the score and are not taken from the edits.
    if (m_model->IsNewScore()) {
        settings.title = m_title->text().toStdString();
        settings.composer = m_composer->text().toStdString();
    }
    settings.partName = m_partName->text().toStdString();
    for (int v = 0; v < CNewZuvDlgModel::ValueCount; ++v)
        m_model->SetText(CNewZuvDlgModel::EValue(v), m_values[size_t(v)]->text().toStdString());
}

void CNewZuvDlg::OnInitDialog() {
    m_model->Init();
    ShowModel();
    // The disabling comes after ShowModel, which does not touch the enabled state of these five
    // controls, so later refreshes leave them disabled.
    if (!m_model->IsNewScore()) {
        for (QWidget* widget : {static_cast<QWidget*>(m_titleCheck), static_cast<QWidget*>(m_title),
                                static_cast<QWidget*>(m_composerCheck), static_cast<QWidget*>(m_composer),
                                static_cast<QWidget*>(m_tempo)})
            widget->setEnabled(false);
        setWindowTitle(QString::fromStdString(LoadString(kStringPartCaption)));
        m_typeLabel->setText(QString::fromStdString(LoadString(kStringPartTypeLabel)));
    }
    // Done last, since the replaced caption and label can change the size needed.
    adjustSize();
}

// Shared by the OK button and the scripted run. A refusal shows the message and selects the
// failing edit; success refreshes the controls so that they show the clamped numbers.
bool CNewZuvDlg::TakeValues() {
    ReadTexts();
    CNewZuvDlgModel::EValue bad = CNewZuvDlgModel::Staves;
    if (!m_model->Accept(&bad)) {
        ShowEnterIntegerMessage();
        m_values[size_t(bad)]->setFocus();
        m_values[size_t(bad)]->selectAll();
        return false;
    }
    ShowModel();
    return true;
}

void CNewZuvDlg::accept() {
    if (TakeValues())
        QDialog::accept();
}

void CNewZuvDlg::OnTypeChosen(int row) {
    ReadTexts();
    if (!m_model->ChooseType(row)) {
        // A number that is not one keeps the former type; the user corrects the edit first.
        ShowEnterIntegerMessage();
        // The list already shows the row the user picked, so it is set back to match the model.
        m_type->setCurrentIndex(m_model->GetComboIndex());
        return;
    }
    ShowModel();
}

void CNewZuvDlg::OnPageSetup() {
    // The page set-up edits a copy of the new score's set as for a document of one part; OK and Apply both
    // take the copy back. Its Format Score button has no score to format yet and only closes it.
    CDialogDocumentPageSetup dialog(this, m_programSettings);
    dialog.SetTemplateSet(m_model->GetPageTemplateSet());
    dialog.SetPartCount(1);
    const int result = dialog.DoModal();
    if (result == CDialogDocumentPageSetup::kResultOk || result == CDialogDocumentPageSetup::kResultApply)
        m_model->GetPageTemplateSet() = dialog.GetTemplateSet();
}

void CNewZuvDlg::OnTempo() {
    // Every opening starts from these same values, not from a tempo chosen earlier in the dialog.
    // Cancelling leaves the settings as they are.
    STempoDialogValues values{4, 0, 120};
    if (!RunTempoDialog(values))
        return;
    CNewScoreSettings& settings = m_model->GetSettings();
    settings.tempoUnit = values.beatValue;
    settings.tempoDots = values.dots;
    settings.tempoRate = values.bpm;
}

// Finds a number edit by its plain label, so "Staff Spacing" matches "S&taff Spacing". An unknown
// label gives null, which the caller tests before use.
QLineEdit* CNewZuvDlg::ValueEdit(const std::string& label) const {
    for (int v = 0; v < CNewZuvDlgModel::ValueCount; ++v)
        if (PlainLabel(kValueControls[size_t(v)].label) == label)
            return m_values[size_t(v)];
    return nullptr;
}

// Runs the dialog with a user or with the answerer and returns 1 for OK and 2 for cancel. The
// model must already be the right one for the mode.
int CNewZuvDlg::RunModal() {
    return RunDialogRequest([this] {
        OnInitDialog();
        IUiAnswerer* answerer = GetUiAnswerer();
        if (answerer == nullptr)
            return exec() == QDialog::Accepted ? 1 : 2;
        SUiQuestion question;
        question.kind = SUiQuestion::Dialog;
        // Read after OnInitDialog, so a part's question carries the part caption; the type label
        // below is likewise the one for the current mode.
        question.caption = windowTitle().toStdString();
        question.text = m_type->currentText().toStdString();
        question.filters = m_model->GetTypeNames();
        question.buttons = {"OK", "Cancel"};
        const SUiAnswer answer = answerer->Answer(question);
        const std::string typeLabel = PlainLabel(m_typeLabel->text().toStdString());
        for (const SDialogAction& action : ParseDialogActions(answer.paths)) {
            if (action.clicked) {
                QAbstractButton* button = nullptr;
                if (action.label == PlainLabel(kTitleLabel))
                    button = m_titleCheck;
                else if (action.label == PlainLabel(kComposerLabel))
                    button = m_composerCheck;
                else if (action.label == PlainLabel(kInsertClefsLabel))
                    button = m_insertClefs;
                else if (action.label == PlainLabel(kPageSetupLabel))
                    button = m_pageSetup;
                else if (action.label == PlainLabel(kTempoLabel))
                    button = m_tempo;
                // Scripted clicks obey the same limits as a user's: "Tempo" has no effect while a
                // part is being made, because that button is disabled.
                if (button != nullptr && button->isEnabled())
                    button->click();
            } else if (action.label == typeLabel) {
                const int row = m_type->findText(QString::fromStdString(action.value));
                // A name missing from the list is ignored. A type change refreshes which edits are
                // enabled, so an action that picks the custom type must precede those that type
                // its numbers.
                if (row >= 0)
                    OnTypeChosen(row);
            } else if (QLineEdit* edit = action.label == PlainLabel(kTitleLabel)      ? m_title
                                         : action.label == PlainLabel(kComposerLabel) ? m_composer
                                         : action.label == PlainLabel(kPartNameLabel)
                                             ? m_partName
                                             : ValueEdit(action.label);
                       edit != nullptr && edit->isEnabled()) {
                edit->setText(QString::fromStdString(action.value));
                // setText does not emit textEdited, so the new text has to be carried to the model
                // here.
                ReadTexts();
            }
        }
        if (answer.button != 1)
            return 2;
        // The scripted user cannot type again: a refused number ends the dialog as cancelled.
        return TakeValues() ? 1 : 2;
    });
}

bool CNewZuvDlg::DoModal() {
    // A fresh model drops the entries of an earlier run, and references taken from the former
    // model's settings are no longer valid.
    m_model = std::make_unique<CNewZuvDlgModel>(*m_templates, m_programSettings, true);
    return RunModal() == 1;
}

bool CNewZuvDlg::DoModalForPart(const CScore* score) {
    m_model = std::make_unique<CNewZuvDlgModel>(*m_templates, m_programSettings, false);
    // The texts must be in the model before RunModal, whose initialisation copies them into the
    // settings. Without a score they keep the new model's initial values.
    if (score != nullptr)
        m_model->SetScoreTexts(score->GetTitle(), score->GetComposer());
    return RunModal() == 1;
}
