/*
 * Lets the user choose how a document's pages are laid out: a mode, a paper and orientation, and a
 * library layout for each of four slots. The model keeps the choices as indexes into lists that it
 * rebuilds in order of dependence: mode, then paper and orientation, then layouts. The dialog
 * hands input to the model and redraws from it with ShowModel. ReadBack moves the choices into the
 * page template set on OK or Apply, and the library is saved after it. A scripted run drives the
 * same model through RunAction.
 */
#include "ui/dialogs/DialogDocumentPageSetup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "score/model/PropertiesOwner.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/dialogs/PageTemplateSettings.h"

namespace {

// The mode's number is added to this id, so the modes must stay numbered in step with the strings.
// The centred mode and the separator have ids of their own and are picked out first in ModeText.
constexpr uint32_t kStringFirstMode = 46000; // 46000 to 46004: modes 0 to 4
constexpr uint32_t kStringCenterOnPage = 46032;
constexpr uint32_t kStringSeparator = 46036;
constexpr uint32_t kStringPortrait = 46005;
constexpr uint32_t kStringLandscape = 46006;
constexpr uint32_t kStringA4 = 46007;
constexpr uint32_t kStringLetter = 46008;
constexpr uint32_t kStringLegal = 46009;
constexpr uint32_t kStringCustom = 46021;
// Slot 0 is the common layout and slot 1 the front one, so the first two ids are not in ascending
// order.
constexpr uint32_t kStringSlotLabels[4] = {46014, 46013, 46015, 46016}; // by slot
constexpr uint32_t kStringPageMargins = 46017;
constexpr uint32_t kStringPageTypes = 46018;
constexpr uint32_t kStringAvailableLayouts = 46019;
constexpr uint32_t kStringDocumentLayouts = 46020;
constexpr uint32_t kStringAvailableA4 = 46022;
constexpr uint32_t kStringAvailableLetter = 46023;
constexpr uint32_t kStringAvailableLegal = 46024;
constexpr uint32_t kStringAvailableCustom = 46025;
constexpr uint32_t kStringRemoveQuestion = 46026;
constexpr uint32_t kStringCaption = 46027;
constexpr uint32_t kStringNewLayout = 46034;

constexpr const char* kOrientationGroup = "Page Orientation";
constexpr const char* kAllPartsText = "Set these settings in all score-parts.";

// The first position of value in the list, or -1.
int IndexOf(const std::vector<int32_t>& values, int32_t value) {
    const auto it = std::find(values.begin(), values.end(), value);
    return it == values.end() ? -1 : int(it - values.begin());
}

// Turns a combo index into its value. An index of -1 or past the end gives -1, which callers read
// as "nothing chosen", so they need no range check of their own.
int32_t At(const std::vector<int32_t>& values, int index) {
    return index >= 0 && index < int(values.size()) ? values[size_t(index)] : -1;
}

// Which slot combos each mode shows: common (0), front (1), left (2), right (3).
std::array<bool, 4> SlotsOfMode(int32_t mode) {
    switch (mode) {
    case CPageTemplateSet::ModeLooseLeaf:
        return {true, false, false, false};
    case CPageTemplateSet::ModeLooseLeafWithHeader:
        return {true, true, false, false};
    case CPageTemplateSet::ModeFacing:
        return {false, false, true, true};
    case CPageTemplateSet::ModeFacingWithHeader:
        return {false, true, true, true};
    default:
        return {false, false, false, false};
    }
}

} // namespace

// ---- The model

CDocumentPageSetupModel::CDocumentPageSetupModel(IPropertiesOwner* programSettings)
    : m_settings(programSettings) {}

std::string CDocumentPageSetupModel::ModeText(int32_t mode) {
    if (mode == kSeparator)
        return LoadString(kStringSeparator);
    if (mode == CPageTemplateSet::ModeCenterOnPage)
        return LoadString(kStringCenterOnPage);
    return LoadString(kStringFirstMode + uint32_t(mode));
}

std::string CDocumentPageSetupModel::PaperText(int32_t paperKind) {
    switch (paperKind) {
    case CPageTemplate::kPaperA4:
        return LoadString(kStringA4);
    case CPageTemplate::kPaperLetter:
        return LoadString(kStringLetter);
    case CPageTemplate::kPaperLegal:
        return LoadString(kStringLegal);
    default:
        return LoadString(kStringCustom);
    }
}

std::string CDocumentPageSetupModel::OrientationText(int32_t orientation) {
    return LoadString(orientation == CPageTemplate::kLandscape ? kStringLandscape : kStringPortrait);
}

int CDocumentPageSetupModel::HasRecognizedTemplates() const {
    // The answer is 1 or 2 and never 0, so it must be compared with 2; used as a plain condition
    // it would always be true.
    return m_set.GetPageTemplates().empty() ? 1 : 2;
}

int32_t CDocumentPageSetupModel::GetSelectedMode() const {
    return At(m_modes, m_modeIndex);
}
int32_t CDocumentPageSetupModel::GetSelectedPaper() const {
    return At(m_papers, m_paperIndex);
}
int32_t CDocumentPageSetupModel::GetSelectedOrientation() const {
    return At(m_orientations, m_orientationIndex);
}

std::string CDocumentPageSetupModel::Caption(const CPageTemplate& layout) const {
    return layout.GetCaption(m_settings);
}

CPagePresets::ELoadResult CDocumentPageSetupModel::Init(const std::filesystem::path& presetsPath) {
    // The lists are filled whatever the load result is; the result is only passed on, for the
    // caller to report.
    const CPagePresets::ELoadResult result = m_presets.Load(presetsPath);
    InitWithPresets();
    return result;
}

// Brings all lists and indexes in line with the template set. The library must already be loaded,
// because the layout lists are drawn from it. The slot search has to come last: FillLayoutLists
// puts default positions into the slots, and the search replaces them with the set's own
// templates.
void CDocumentPageSetupModel::InitWithPresets() {
    FillModeCombo();
    FillPaperCombo();
    FillOrientationCombo();
    UpdateLayoutControls();
    FillLayoutLists();
    m_modeIndex = IndexOf(m_modes, m_set.GetMode());
    OnModeChanged();
    StorePaperIndex();
    FillLayoutLists();
    UpdateEditButtons();
    // Each slot combo shows the set's own template of that slot; none when the library has no such entry,
    // so that the read-back leaves the slot as it was.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // Templates are matched by caption, since m_layouts holds captions and not library
        // positions.
        const std::string caption = Caption(m_set.GetFixedTemplate(slot));
        const auto it = std::find(m_layouts.begin(), m_layouts.end(), caption);
        m_slotIndex[size_t(slot)] = it == m_layouts.end() ? -1 : int(it - m_layouts.begin());
    }
}

void CDocumentPageSetupModel::FillModeCombo() {
    m_modes.clear();
    // With recognised templates there are seven rows: recognition at 0, centred at 1, the
    // separator at 2 and the four fixed modes at 3 to 6. Without them the fixed modes are rows 0
    // to 3, so a row number means nothing without m_modes. A set whose mode is not listed gets
    // index -1.
    if (HasRecognizedTemplates() == 2)
        m_modes = {CPageTemplateSet::ModeFromRecognition, CPageTemplateSet::ModeCenterOnPage, kSeparator};
    for (int32_t mode : {CPageTemplateSet::ModeLooseLeaf, CPageTemplateSet::ModeLooseLeafWithHeader,
                         CPageTemplateSet::ModeFacing, CPageTemplateSet::ModeFacingWithHeader})
        m_modes.push_back(mode);
    m_modeIndex = IndexOf(m_modes, m_set.GetMode());
}

// The papers depend on the selected mode: none for recognition, three standard sizes for the
// centred page, and custom paper as a fourth for the other modes. The index is then looked up from
// the set's paper, not from the earlier combo choice, so a change of mode returns to the paper the
// set holds. A paper that is not in the list gives -1.
void CDocumentPageSetupModel::FillPaperCombo() {
    m_papers.clear();
    const int32_t mode = GetSelectedMode();
    if (mode != CPageTemplateSet::ModeFromRecognition) {
        m_papers = {CPageTemplate::kPaperA4, CPageTemplate::kPaperLetter, CPageTemplate::kPaperLegal};
        if (mode != CPageTemplateSet::ModeCenterOnPage)
            m_papers.push_back(CPageTemplate::kPaperCustom);
    }
    // A set without a paper takes its default from the program settings, or 0 when there are none.
    // This writes to the set at once, before any ReadBack, so the lookup below has a value to
    // find.
    if (m_set.GetPaperKind() == CPageTemplate::kPaperNotSet)
        m_set.SetPaper(m_settings ? m_settings->GetPreferenceInt(kSettingPaperKind) : 0,
                       m_set.GetOrientation());
    m_paperIndex = IndexOf(m_papers, m_set.GetPaperKind());
}

void CDocumentPageSetupModel::FillOrientationCombo() {
    m_orientations.clear();
    if (GetSelectedMode() != CPageTemplateSet::ModeFromRecognition)
        m_orientations = {CPageTemplate::kPortrait, CPageTemplate::kLandscape};
    // Works like the paper default: the set itself is changed here, and its paper kind is handed
    // back unchanged because SetPaper takes both values together.
    if (m_set.GetOrientation() == CPageTemplate::kOrientationNotSet)
        m_set.SetPaper(m_set.GetPaperKind(),
                       m_settings ? m_settings->GetPreferenceInt(kSettingOrientation) : 0);
    m_orientationIndex = IndexOf(m_orientations, m_set.GetOrientation());
}

void CDocumentPageSetupModel::UpdateLayoutControls() {
    // Everything starts enabled and is then switched off by mode, so controls disabled by an
    // earlier mode come back. The centred mode keeps paper and orientation enabled but loses the
    // layout list and the slots; recognition loses all of them.
    m_paperEnabled = m_layoutListEnabled = m_slotGroupEnabled = true;
    const int32_t mode = GetSelectedMode();
    if (mode < 0)
        return; // the separator or nothing: the slot combos stay as they are
    m_slotShown = SlotsOfMode(mode);
    if (mode == CPageTemplateSet::ModeFromRecognition)
        m_paperEnabled = false;
    if (mode == CPageTemplateSet::ModeFromRecognition || mode == CPageTemplateSet::ModeCenterOnPage) {
        m_layoutListEnabled = false;
        m_slotGroupEnabled = false;
        m_editEnabled = false;
    }
}

// Rebuilds the captions for the selected paper and orientation. The clearing comes before the
// early return, so modes without layouts end up with empty lists and no selection. Because the
// indexes are reset together with m_layouts, a non-negative m_listIndex or slot index always fits
// the current list, and later code uses it without a range check.
void CDocumentPageSetupModel::FillLayoutLists() {
    m_layouts.clear();
    m_listIndex = -1;
    m_slotIndex = {-1, -1, -1, -1};
    const int32_t mode = GetSelectedMode();
    if (mode == CPageTemplateSet::ModeFromRecognition || mode == CPageTemplateSet::ModeCenterOnPage ||
        m_paperIndex < 0 || m_orientationIndex < 0)
        return;
    const int32_t paper = GetSelectedPaper();
    const int32_t orientation = GetSelectedOrientation();
    switch (paper) {
    case CPageTemplate::kPaperA4:
        m_layoutsTitle = LoadString(kStringAvailableA4);
        break;
    case CPageTemplate::kPaperLetter:
        m_layoutsTitle = LoadString(kStringAvailableLetter);
        break;
    case CPageTemplate::kPaperLegal:
        m_layoutsTitle = LoadString(kStringAvailableLegal);
        break;
    default:
        m_layoutsTitle = LoadString(kStringAvailableCustom);
        break;
    }
    // The captions keep library order but skip other papers and orientations, so a row here is not
    // a library index. That is why lookups go back through the caption.
    for (const CPageTemplate& preset : m_presets.GetList())
        if (preset.paperKind == paper && preset.orientation == orientation)
            m_layouts.push_back(Caption(preset));
    // With the built-ins first these are the header page, the centred page, the left and the right page.
    const int count = int(m_layouts.size());
    // Slot 0 (common) takes row 1 and slot 1 (front) takes row 0. With only two layouts in the
    // list, slots 2 and 3 stay at -1.
    const std::array<int, kSlotCount> positions = {1, 0, 2, 3}; // by slot
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (positions[size_t(slot)] < count)
            m_slotIndex[size_t(slot)] = positions[size_t(slot)];
}

void CDocumentPageSetupModel::UpdateEditButtons() {
    // The first four of a paper size are its built-in layouts: only custom paper lets them be changed.
    m_editEnabled =
        m_listIndex >= 0 && (m_listIndex >= 4 || GetSelectedPaper() == CPageTemplate::kPaperCustom);
}

// The order matters: the paper list reads the mode, and the layout list reads the paper and
// orientation. Filling the layouts earlier would filter them by the old values.
void CDocumentPageSetupModel::OnModeChanged() {
    FillPaperCombo();
    FillOrientationCombo();
    UpdateLayoutControls();
    FillLayoutLists();
    UpdateEditButtons();
}

// Stores the position in the paper combo, not the paper kind, and does so as soon as a choice is
// made, without waiting for OK. When no paper is selected, -1 is stored.
void CDocumentPageSetupModel::StorePaperIndex() {
    if (m_settings)
        m_settings->SetSettingInt(kSettingPaperIndex, m_paperIndex);
}

void CDocumentPageSetupModel::ChooseMode(int index) {
    m_modeIndex = index >= 0 && index < int(m_modes.size()) ? index : -1;
    // The separator cannot be a choice. It exists only in the long list, where row 0 is the
    // recognition mode, so choosing it lands there.
    if (GetSelectedMode() == kSeparator)
        m_modeIndex = 0;
    OnModeChanged();
}

// Only the index changes here; the set keeps its old paper until ReadBack. Refilling the layouts
// drops the list selection and puts the slots back to their default rows.
void CDocumentPageSetupModel::ChoosePaper(int index) {
    m_paperIndex = index >= 0 && index < int(m_papers.size()) ? index : -1;
    StorePaperIndex();
    FillLayoutLists();
    UpdateEditButtons();
}

void CDocumentPageSetupModel::ChooseOrientation(int index) {
    m_orientationIndex = index >= 0 && index < int(m_orientations.size()) ? index : -1;
    StorePaperIndex();
    FillLayoutLists();
    UpdateEditButtons();
}

void CDocumentPageSetupModel::SelectLayout(int index) {
    m_listIndex = index >= 0 && index < int(m_layouts.size()) ? index : -1;
    UpdateEditButtons();
}

// An unknown slot is ignored, while a bad row clears the slot, and ReadBack then leaves that
// slot's template alone.
void CDocumentPageSetupModel::SelectSlot(int slot, int index) {
    if (slot >= 0 && slot < kSlotCount)
        m_slotIndex[size_t(slot)] = index >= 0 && index < int(m_layouts.size()) ? index : -1;
}

CPageTemplate CDocumentPageSetupModel::NewLayout() const {
    CPageTemplate layout;
    const int32_t paper = GetSelectedPaper();
    const int32_t orientation = GetSelectedOrientation();
    // The new layout starts with the paper and orientation on show, so it appears in the current
    // list if they are not edited. Where nothing is selected it falls back to custom paper and
    // portrait.
    layout.SetPaper(paper < 0 ? CPageTemplate::kPaperCustom : paper,
                    orientation < 0 ? CPageTemplate::kPortrait : orientation);
    layout.name = LoadString(kStringNewLayout);
    return layout;
}

// Moves the combos to the layout's paper and orientation, so that the next refresh lists the
// layout just stored. A value the combos do not offer leaves that index unchanged.
void CDocumentPageSetupModel::SelectPaperOf(const CPageTemplate& layout) {
    if (const int i = IndexOf(m_papers, layout.paperKind); i >= 0)
        m_paperIndex = i;
    if (const int i = IndexOf(m_orientations, layout.orientation); i >= 0)
        m_orientationIndex = i;
}

bool CDocumentPageSetupModel::AddLayout(const CPageTemplate& layout) {
    if (!m_presets.Add(layout))
        return false;
    SelectPaperOf(layout);
    return true;
}

// Gives the library index of the selected row, found by caption. It is empty when nothing is
// selected or the library no longer has that caption. The index holds only until the library
// changes.
std::optional<int> CDocumentPageSetupModel::FindSelectedPreset() const {
    if (m_listIndex < 0)
        return std::nullopt;
    const int index = m_presets.Find(m_layouts[size_t(m_listIndex)], m_settings);
    return index < 0 ? std::nullopt : std::optional<int>(index);
}

// The index is a library position from FindSelectedPreset, not a list row; one that is out of
// range is ignored. The captions on show stay old until RefreshLayouts runs.
void CDocumentPageSetupModel::StoreEditedLayout(int index, const CPageTemplate& layout) {
    if (index < 0 || index >= int(m_presets.GetList().size()))
        return;
    SelectPaperOf(layout);
    m_presets.GetList()[size_t(index)] = layout;
}

std::optional<std::string> CDocumentPageSetupModel::RemoveQuestion() const {
    if (!FindSelectedPreset())
        return std::nullopt;
    std::string question = LoadString(kStringRemoveQuestion);
    // Only the first "%s" is replaced, two characters by the caption. A string without the mark is
    // shown as it is, and the caption is never treated as a format.
    if (const size_t at = question.find("%s"); at != std::string::npos)
        question.replace(at, 2, m_layouts[size_t(m_listIndex)]);
    return question;
}

void CDocumentPageSetupModel::RemoveSelected() {
    if (const std::optional<int> index = FindSelectedPreset())
        m_presets.RemoveEqual(m_presets.GetList()[size_t(*index)]);
}

// Needed after any change to the library, since m_layouts is a copy of its captions. The selection
// is lost, so Edit stays disabled until a row is chosen again.
void CDocumentPageSetupModel::RefreshLayouts() {
    StorePaperIndex();
    FillLayoutLists();
    UpdateEditButtons();
}

// Writes the choices into the template set. Hidden slots and slots without a choice are skipped
// and keep their template. The slots go first, so the early return below also leaves the mode and
// paper unwritten.
void CDocumentPageSetupModel::ReadBack() {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const int index = m_slotIndex[size_t(slot)];
        if (!m_slotShown[size_t(slot)] || index < 0)
            continue;
        const int preset = m_presets.Find(m_layouts[size_t(index)], m_settings);
        // A name the library no longer holds ends the read-back: the set keeps the rest as it was.
        if (preset < 0)
            return;
        m_set.SetFixedTemplate(slot, m_presets.GetList()[size_t(preset)]);
    }
    if (const int32_t mode = GetSelectedMode(); mode >= 0)
        m_set.SetMode(mode);
    const int32_t paper = GetSelectedPaper();
    const int32_t orientation = GetSelectedOrientation();
    // In recognition mode both combos are empty and give -1, so the set's own paper and
    // orientation are written back unchanged.
    m_set.SetPaper(paper >= 0 ? paper : m_set.GetPaperKind(),
                   orientation >= 0 ? orientation : m_set.GetOrientation());
}

void CDocumentPageSetupModel::CenterOnPage() {
    InitWithPresets();
    // The centred mode is listed only when the set has recognised templates. Without them the mode
    // stays as it was, and ReadBack still runs.
    if (const int index = IndexOf(m_modes, CPageTemplateSet::ModeCenterOnPage); index >= 0)
        ChooseMode(index);
    ReadBack();
}

// ---- The dialog

CDialogDocumentPageSetup::CDialogDocumentPageSetup(QWidget* parent, IPropertiesOwner* programSettings)
    : QDialog(parent), m_model(programSettings), m_settings(programSettings),
      m_presetsPath(CPagePresets::GetDefaultPath()) {
    setWindowTitle(QString::fromStdString(LoadString(kStringCaption)));
    setObjectName(QString::number(kTemplateId));
    // The combos and the list are created empty; InitDialog loads the library and fills them
    // later.
    BuildControls();
}

CDialogDocumentPageSetup::~CDialogDocumentPageSetup() = default;

void CDialogDocumentPageSetup::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto text = [](uint32_t id) { return QString::fromStdString(LoadString(id)); };

    // The mode, paper and orientation side by side.
    auto* top = new QHBoxLayout;
    auto* modeGroup = new QGroupBox(text(kStringPageMargins), this);
    modeGroup->setObjectName("2063");
    m_mode = new QComboBox(modeGroup);
    m_mode->setObjectName("2038");
    (new QVBoxLayout(modeGroup))->addWidget(m_mode);
    m_paperGroup = new QGroupBox(text(kStringPageTypes), this);
    m_paperGroup->setObjectName("2064");
    m_paper = new QComboBox(m_paperGroup);
    m_paper->setObjectName("2036");
    (new QVBoxLayout(m_paperGroup))->addWidget(m_paper);
    m_orientationGroup = new QGroupBox(kOrientationGroup, this);
    m_orientationGroup->setObjectName("2074");
    m_orientation = new QComboBox(m_orientationGroup);
    m_orientation->setObjectName("2055");
    (new QVBoxLayout(m_orientationGroup))->addWidget(m_orientation);
    top->addWidget(modeGroup, 2);
    top->addWidget(m_paperGroup, 2);
    top->addWidget(m_orientationGroup, 1);
    layout->addLayout(top);

    // The library of the chosen paper and orientation, with its buttons.
    m_layoutsGroup = new QGroupBox(text(kStringAvailableLayouts), this);
    m_layoutsGroup->setObjectName("2065");
    auto* libraryLayout = new QHBoxLayout(m_layoutsGroup);
    m_list = new QListWidget(m_layoutsGroup);
    m_list->setObjectName("2056");
    m_list->setMinimumWidth(320);
    libraryLayout->addWidget(m_list, 1);
    auto* buttons = new QVBoxLayout;
    m_add = new QPushButton("Add", m_layoutsGroup);
    m_add->setObjectName("2060");
    m_edit = new QPushButton("Edit", m_layoutsGroup);
    m_edit->setObjectName("2061");
    m_remove = new QPushButton("Remove", m_layoutsGroup);
    m_remove->setObjectName("2062");
    for (QPushButton* button : {m_add, m_edit, m_remove})
        buttons->addWidget(button);
    buttons->addStretch();
    libraryLayout->addLayout(buttons);
    layout->addWidget(m_layoutsGroup, 1);

    // The four slots, in the order front, common, left, right.
    m_slotGroup = new QGroupBox(text(kStringDocumentLayouts), this);
    m_slotGroup->setObjectName("2066");
    auto* slotGrid = new QGridLayout(m_slotGroup);
    // These arrays are indexed by slot, while rows gives the place on screen: slot 1 (front) goes
    // to row 0 and slot 0 (common) to row 1. All three must change together if a slot is moved.
    const char* comboIds[4] = {"2049", "2069", "2070", "2073"};
    const char* labelIds[4] = {"2068", "2067", "2071", "2072"};
    const int rows[4] = {1, 0, 2, 3};
    for (int slot = 0; slot < CDocumentPageSetupModel::kSlotCount; ++slot) {
        m_slotLabels[size_t(slot)] = new QLabel(text(kStringSlotLabels[slot]), m_slotGroup);
        m_slotLabels[size_t(slot)]->setObjectName(labelIds[slot]);
        m_slots[size_t(slot)] = new QComboBox(m_slotGroup);
        m_slots[size_t(slot)]->setObjectName(comboIds[slot]);
        slotGrid->addWidget(m_slotLabels[size_t(slot)], rows[slot], 0);
        slotGrid->addWidget(m_slots[size_t(slot)], rows[slot], 1);
    }
    slotGrid->setColumnStretch(1, 1);
    layout->addWidget(m_slotGroup);

    auto* bottom = new QHBoxLayout;
    auto* formatScore = new QPushButton("Format Score", this);
    formatScore->setObjectName("2187");
    m_allParts = new QCheckBox(kAllPartsText, this);
    m_allParts->setObjectName("1158");
    bottom->addWidget(formatScore);
    bottom->addWidget(m_allParts);
    bottom->addStretch();
    auto* box = new QDialogButtonBox(this);
    QPushButton* ok = box->addButton("OK", QDialogButtonBox::AcceptRole);
    ok->setObjectName("1");
    ok->setDefault(true);
    QPushButton* apply = box->addButton("Apply", QDialogButtonBox::ApplyRole);
    apply->setObjectName("3");
    QPushButton* cancel = box->addButton("Cancel", QDialogButtonBox::RejectRole);
    cancel->setObjectName("2");
    bottom->addWidget(box);
    layout->addLayout(bottom);

    connect(ok, &QPushButton::clicked, this, [this] { Commit(kResultOk); });
    connect(apply, &QPushButton::clicked, this, [this] { Commit(kResultApply); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(kResultCancel); });
    connect(formatScore, &QPushButton::clicked, this, &CDialogDocumentPageSetup::OnFormatScore);
    connect(m_add, &QPushButton::clicked, this, &CDialogDocumentPageSetup::OnAdd);
    connect(m_edit, &QPushButton::clicked, this, &CDialogDocumentPageSetup::OnEdit);
    connect(m_remove, &QPushButton::clicked, this, &CDialogDocumentPageSetup::OnRemove);
    // The activated signal comes only from the user's choice, not from code that sets the index,
    // so the redraw inside the handler does not call it again.
    connect(m_mode, &QComboBox::activated, this, [this](int i) {
        m_model.ChooseMode(i);
        ShowModel();
    });
    connect(m_paper, &QComboBox::activated, this, [this](int i) {
        m_model.ChoosePaper(i);
        ShowModel();
    });
    connect(m_orientation, &QComboBox::activated, this, [this](int i) {
        m_model.ChooseOrientation(i);
        ShowModel();
    });
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        // Unlike activated, this signal also follows changes made by code, so rows set while
        // ShowModel rebuilds the list must not be taken as a selection.
        if (m_showing)
            return;
        m_model.SelectLayout(row);
        ShowModel();
    });
    for (int slot = 0; slot < CDocumentPageSetupModel::kSlotCount; ++slot)
        connect(m_slots[size_t(slot)], &QComboBox::activated, this,
                [this, slot](int i) { m_model.SelectSlot(slot, i); });
    connect(m_allParts, &QCheckBox::toggled, this, [this](bool on) { m_model.SetAllParts(on); });
}

// Redraws every control from the model, which is the only holder of the state. It has to follow
// each change that can affect other controls. A slot choice affects none, so its handler leaves
// this out.
void CDialogDocumentPageSetup::ShowModel() {
    m_showing = true;
    auto fill = [](QComboBox* combo, const std::vector<std::string>& texts, int index) {
        QSignalBlocker block(combo);
        combo->clear();
        for (const std::string& t : texts)
            combo->addItem(QString::fromStdString(t));
        // A combo selects its first item by itself when filled, so the index is set after the
        // items; -1 then shows no choice.
        combo->setCurrentIndex(index);
    };
    std::vector<std::string> texts;
    for (int32_t mode : m_model.GetModes())
        texts.push_back(CDocumentPageSetupModel::ModeText(mode));
    fill(m_mode, texts, m_model.GetModeIndex());
    texts.clear();
    for (int32_t paper : m_model.GetPapers())
        texts.push_back(CDocumentPageSetupModel::PaperText(paper));
    fill(m_paper, texts, m_model.GetPaperIndex());
    texts.clear();
    for (int32_t orientation : m_model.GetOrientations())
        texts.push_back(CDocumentPageSetupModel::OrientationText(orientation));
    fill(m_orientation, texts, m_model.GetOrientationIndex());
    for (int slot = 0; slot < CDocumentPageSetupModel::kSlotCount; ++slot) {
        fill(m_slots[size_t(slot)], m_model.GetLayouts(), m_model.GetSlotIndex(slot));
        m_slots[size_t(slot)]->setVisible(m_model.IsSlotShown(slot));
        m_slotLabels[size_t(slot)]->setVisible(m_model.IsSlotShown(slot));
    }
    {
        QSignalBlocker block(m_list);
        m_list->clear();
        for (const std::string& t : m_model.GetLayouts())
            m_list->addItem(QString::fromStdString(t));
        m_list->setCurrentRow(m_model.GetListIndex());
    }
    // The model sets a title only when it lists layouts. Until then the general title from
    // BuildControls stays.
    if (!m_model.GetLayoutsTitle().empty())
        m_layoutsGroup->setTitle(QString::fromStdString(m_model.GetLayoutsTitle()));
    m_paperGroup->setEnabled(m_model.IsPaperEnabled());
    m_orientationGroup->setEnabled(m_model.IsPaperEnabled());
    m_layoutsGroup->setEnabled(m_model.IsLayoutListEnabled());
    m_slotGroup->setEnabled(m_model.IsSlotGroupEnabled());
    m_edit->setEnabled(m_model.IsEditEnabled());
    m_remove->setEnabled(m_model.IsRemoveEnabled());
    m_allParts->setVisible(m_model.IsAllPartsShown());
    m_allParts->setChecked(m_model.GetAllParts());
    m_showing = false;
}

CPagePresets::ELoadResult CDialogDocumentPageSetup::LoadPresets() {
    return m_model.GetPresets().Load(m_presetsPath);
}

// Tells the user why saving failed and returns false. Commit and DoModal go on regardless, so the
// choices already in the template set are kept even if the library could not be written.
bool CDialogDocumentPageSetup::SavePresets() {
    std::string message;
    if (m_model.GetPresets().Save(m_presetsPath, message))
        return true;
    MessageBoxText(message, {}, MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
    return false;
}

void CDialogDocumentPageSetup::InitDialog() {
    const CPagePresets::ELoadResult loaded = m_model.Init(m_presetsPath);
    ShowModel();
    // The slots shown vary with the mode, so the size is fitted after ShowModel has hidden the
    // others.
    adjustSize();
    if (loaded == CPagePresets::ELoadResult::Damaged)
        MessageBoxText(CPagePresets::MessageWithPath(CPagePresets::kDamagedMessage, m_presetsPath), {},
                       MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
}

void CDialogDocumentPageSetup::OnAdd() {
    // The file counts its presets in one byte: a full library is said so before anything is edited.
    if (m_model.GetPresets().GetList().size() >= CPagePresets::kMaxPresets) {
        MessageBoxText(CPagePresets::kFullMessage, {},
                       MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
        return;
    }
    // The editor works on a local copy, so a cancelled edit adds nothing to the library. The lists
    // are refreshed in either case.
    CPageTemplate layout = m_model.NewLayout();
    if (RunPageTemplateSettings(layout, m_settings, this))
        m_model.AddLayout(layout);
    m_model.RefreshLayouts();
    ShowModel();
}

void CDialogDocumentPageSetup::OnEdit() {
    if (const std::optional<int> index = m_model.FindSelectedPreset()) {
        // A copy again: the library entry is replaced only when the editor is accepted. The index
        // found before the editor opens is used after it closes, so nothing may reorder the
        // library in between.
        CPageTemplate layout = m_model.GetPresets().GetList()[size_t(*index)];
        if (RunPageTemplateSettings(layout, m_settings, this))
            m_model.StoreEditedLayout(*index, layout);
    }
    m_model.RefreshLayouts();
    ShowModel();
}

void CDialogDocumentPageSetup::OnRemove() {
    // The question is built first because it needs the selected caption, which the refresh after
    // the removal discards.
    const std::optional<std::string> question = m_model.RemoveQuestion();
    if (!question)
        return;
    if (MessageBoxText(*question, LoadString(kStringCaption), MessageBoxStyle::OkCancel) !=
        MessageBoxResult::Ok)
        return;
    m_model.RemoveSelected();
    m_model.RefreshLayouts();
    ShowModel();
}

// Closes with the cancel code before the callback runs, so the dialog is already hidden by then.
// Neither ReadBack nor SavePresets is called on this path.
void CDialogDocumentPageSetup::OnFormatScore() {
    done(kResultCancel);
    if (m_onFormatScore)
        m_onFormatScore();
}

// The set must be updated before the dialog closes, because the caller acts on the returned code.
// OK and Apply differ only in that code.
void CDialogDocumentPageSetup::Commit(int code) {
    m_model.ReadBack();
    SavePresets();
    done(code);
}

// Performs one scripted step as a user would. Buttons work only when clicked and enabled, and
// combo values are matched by their displayed text; a text that is not found changes nothing.
// False means that the dialog has ended, which only "Format Score" causes.
bool CDialogDocumentPageSetup::RunAction(const std::string& label, const std::string& value, bool clicked) {
    auto choose = [&](QComboBox* combo, const std::function<void(int)>& apply) {
        const int index = combo->findText(QString::fromStdString(value));
        if (index >= 0)
            apply(index);
    };
    if (label == "Mode")
        choose(m_mode, [this](int i) { m_model.ChooseMode(i); });
    else if (label == "Paper")
        choose(m_paper, [this](int i) { m_model.ChoosePaper(i); });
    else if (label == "Orientation")
        choose(m_orientation, [this](int i) { m_model.ChooseOrientation(i); });
    else if (label == "Layouts") {
        const auto& layouts = m_model.GetLayouts();
        const auto it = std::find(layouts.begin(), layouts.end(), value);
        // A caption that is not listed clears the selection, unlike the combos, which keep theirs.
        m_model.SelectLayout(it == layouts.end() ? -1 : int(it - layouts.begin()));
    } else if (label == "All parts")
        m_model.SetAllParts(value == "1");
    else if (clicked && label == "Add" && m_model.IsLayoutListEnabled())
        OnAdd();
    else if (clicked && label == "Edit" && m_model.IsEditEnabled())
        OnEdit();
    else if (clicked && label == "Remove" && m_model.IsRemoveEnabled())
        OnRemove();
    else if (clicked && label == "Format Score") {
        OnFormatScore();
        return false;
    } else {
        for (int slot = 0; slot < CDocumentPageSetupModel::kSlotCount; ++slot)
            if (label == LoadString(kStringSlotLabels[slot]))
                choose(m_slots[size_t(slot)], [this, slot](int i) { m_model.SelectSlot(slot, i); });
    }
    // The next step looks its text up in the widgets, so they must match the model before it runs.
    ShowModel();
    return true;
}

int CDialogDocumentPageSetup::DoModal() {
    return RunDialogRequest([this] {
        InitDialog();
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = LoadString(kStringCaption);
            question.filters = m_model.GetLayouts();
            question.buttons = {"OK", "Apply", "Cancel"};
            const SUiAnswer answer = answerer->Answer(question);
            // The steps run in order before the closing button is looked at, so each sees the
            // lists left by the one before. "Format Score" ends the run as cancelled, whatever
            // button the answer names.
            for (const SDialogAction& action : ParseDialogActions(answer.paths))
                if (!RunAction(action.label, action.value, action.clicked))
                    return kResultCancel;
            if (answer.button != kResultOk && answer.button != kResultApply)
                return kResultCancel;
            // Does the work of Commit without done, since the dialog was never opened by exec on
            // this path.
            m_model.ReadBack();
            SavePresets();
            return answer.button;
        }
        return exec();
    });
}

// Applies the centred mode without opening the dialog. The library is loaded first because the
// model fills its lists from it. A failed save can still bring up a message box.
void CDialogDocumentPageSetup::CenterOnPage() {
    const CPagePresets::ELoadResult loaded = LoadPresets();
    (void)loaded; // nothing is shown here: a damaged library still gives its layouts or the built-ins
    m_model.CenterOnPage();
    SavePresets();
}
