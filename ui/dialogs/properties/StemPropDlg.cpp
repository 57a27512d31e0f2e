/*
 * Edits one stem's note value, dots, half-beam direction, head shape, ornament accidentals and
 * playback percentages. The model unpacks the inputs into list indices and a set of playback
 * pages, one of which is shown at a time. ShowModel and ShowPage copy the model into the widgets,
 * while widget signals and Act carry changes the other way. m_showing is raised while widgets are
 * being filled, so that the signals this sets off are not taken for the user's edits. Accepting
 * writes the pages marked for future files to the settings; the other choices stay in the model,
 * where GetStoredByte packs a page back into its byte.
 */
#include "ui/dialogs/properties/StemPropDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <string>

#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "score/model/PropertiesOwner.h"
#include "ui/dialogs/DialogValues.h"

namespace {

constexpr const char* kCaption = "Properties";
constexpr uint32_t kTurnAccidentals = 52038;
constexpr uint32_t kMordentAccidental = 52039;
// A playback byte holds its value in the low seven bits and the "don't use" mark in the top bit:
// 0x9e is value 30, not used.
constexpr uint8_t kValueBits = 0x7f;
constexpr uint8_t kDontUseBit = 0x80;

// By page kind: staccato, tenuto, fermata, accents.
constexpr CStemPropDlgModel::SKindInfo kKinds[] = {
    {63010, 25, 90, 0, 1068, 50, 63014, 63015, 63016},
    {63011, 105, 150, 100, 1064, 30, 63017, 63018, 63019},
    {63012, 25, 90, 0, 1066, 50, 63020, 63021, 63022},
    {63013, 110, 200, 100, 1065, 25, 63023, 63024, 63025},
};

// fromStdString reads the loaded text as UTF-8.
QString Text(uint32_t id) {
    return QString::fromStdString(LoadString(id));
}

// Turns an accidental code into its row in the accidental lists by searching the code table.
int AccidentalIndex(uint8_t code) {
    for (size_t i = 0; i < CStemPropDlgModel::kAccidentalCodes.size(); ++i)
        if (CStemPropDlgModel::kAccidentalCodes[i] == code)
            return int(i);
    // A code that is not in the table selects the first row, so the result is a valid index for
    // the combo box.
    return 0;
}

// Rows are added in array order because the model stores array indices: sorting or skipping items
// here would make a chosen row stand for a different value.
template <size_t N> void Fill(QComboBox* combo, const std::array<const char*, N>& items) {
    for (const char* item : items)
        combo->addItem(QString::fromUtf8(item));
}

// The index of a scripted item in a list; -1 when it names none.
template <size_t N> int IndexOf(const std::array<const char*, N>& items, const std::string& value) {
    for (size_t i = 0; i < N; ++i)
        if (value == items[i])
            return int(i);
    return -1;
}

} // namespace

// ---- The model

const CStemPropDlgModel::SKindInfo& CStemPropDlgModel::Info(SStemPropPage::Kind kind) {
    // The clamp keeps a kind outside 0..3 from reading past the four rows. The reference points
    // into a constant table, so callers may keep it.
    return kKinds[std::clamp(int(kind), 0, 3)];
}

// Each list index is clamped to its array, so an out-of-range input opens on the nearest row
// instead of indexing past the end.
CStemPropDlgModel::CStemPropDlgModel(const SStemPropInputs& inputs, IPropertiesOwner* settings)
    : m_inputs(inputs), m_settings(settings) {
    // The note value input counts from 1 and the list from 0: input 3 selects row 2, and 0 is
    // raised to row 0.
    noteValueIndex = std::clamp(inputs.noteValue - 1, 0, int(kNoteValues.size()) - 1);
    dotsIndex = std::clamp(inputs.dots, 0, int(kDots.size()) - 1);
    halfBeamIndex = std::clamp(inputs.halfBeam, 0, 1);
    headShapeIndex = std::clamp(inputs.headShape, 0, int(kHeadShapes.size()) - 1);
    // The box starts ticked exactly when it can be used.
    applyToSelected = ApplySelectedEnabled();
    upperIndex = AccidentalIndex(inputs.upperAccidental);
    lowerIndex = AccidentalIndex(inputs.lowerAccidental);
    // Pages are added in tab order, which is not the order of the kinds: for a chord, index 2 is
    // the accents page, while row 2 of kKinds is the fermata. Look a page up by kind with
    // FindPage, not by its kind number. Without a chord the fermata is the sole page, at index 0.
    if (inputs.chord) {
        AddPage(SStemPropPage::Staccato, inputs.staccatoByte);
        AddPage(SStemPropPage::Tenuto, inputs.tenutoByte);
        AddPage(SStemPropPage::Accents, inputs.accentByte);
    }
    AddPage(SStemPropPage::Fermata, inputs.fermataByte);
    // Opens on the first page whose mark the stem has. When it has none, page 0 is shown with its
    // controls disabled.
    int first = 0;
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (Present(m_pages[i].kind)) {
            first = int(i);
            break;
        }
    SelectPage(first);
}

// Unpacks a byte into a page, the reverse of StoredByte. With the tenuto's offset of 100, byte 30
// becomes 130 percent. The value is not limited to the slider's range here, so a page left
// untouched packs back into the byte it came from.
void CStemPropDlgModel::AddPage(SStemPropPage::Kind kind, uint8_t byte) {
    SStemPropPage page;
    page.kind = kind;
    page.value = (byte & kValueBits) + Info(kind).offset;
    page.dontUse = (byte & kDontUseBit) != 0;
    m_pages.push_back(page);
}

// Returns the text id of the ornament group's title, or 0 for no ornament controls; ShowModel
// hides the group on 0. Both mordents share one title.
uint32_t CStemPropDlgModel::OrnamentCaption() const {
    if (!m_inputs.chord)
        return 0;
    switch (m_inputs.ornament) {
    case SStemPropInputs::UpperMordent:
    case SStemPropInputs::LowerMordent:
        return kMordentAccidental;
    case SStemPropInputs::Turn:
        return kTurnAccidentals;
    default:
        return 0;
    }
}

// A turn shows both accidental lists, a mordent just the one on its own side, so Turn appears in
// this test and in ShowsLowerOrnament.
bool CStemPropDlgModel::ShowsUpperOrnament() const {
    return m_inputs.chord &&
           (m_inputs.ornament == SStemPropInputs::UpperMordent || m_inputs.ornament == SStemPropInputs::Turn);
}

bool CStemPropDlgModel::ShowsLowerOrnament() const {
    return m_inputs.chord &&
           (m_inputs.ornament == SStemPropInputs::LowerMordent || m_inputs.ornament == SStemPropInputs::Turn);
}

// Tells whether the stem carries the mark a page is about. A page can exist without it: it can
// still be selected, but PageEnabled then keeps its controls disabled.
bool CStemPropDlgModel::Present(SStemPropPage::Kind kind) const {
    switch (kind) {
    case SStemPropPage::Staccato:
        return m_inputs.staccato;
    case SStemPropPage::Tenuto:
        return m_inputs.tenuto;
    case SStemPropPage::Fermata:
        return m_inputs.fermata;
    case SStemPropPage::Accents:
        return m_inputs.accents;
    }
    return false;
}

void CStemPropDlgModel::SelectPage(int index) {
    // The pages keep their own state, so the page left needs nothing stored back.
    if (index >= 0 && index < int(m_pages.size()))
        m_current = index;
}

// Null when the current index names no page. The pointer goes into the page vector, so adding
// pages would invalidate it.
const SStemPropPage* CStemPropDlgModel::GetShownPage() const {
    return m_current >= 0 && m_current < int(m_pages.size()) ? &m_pages[size_t(m_current)] : nullptr;
}

// The writable counterpart of GetShownPage, with the same bounds check; the editing methods do
// nothing when it returns null.
SStemPropPage* CStemPropDlgModel::Shown() {
    return m_current >= 0 && m_current < int(m_pages.size()) ? &m_pages[size_t(m_current)] : nullptr;
}

bool CStemPropDlgModel::PageEnabled() const {
    const SStemPropPage* page = GetShownPage();
    return page != nullptr && Present(page->kind);
}

// PageEnabled must be tested first: it rules out the null page that is dereferenced next.
bool CStemPropDlgModel::SliderEnabled() const {
    return PageEnabled() && !GetShownPage()->dontUse;
}

// Converts the page's percentage to a slider position. Three kinds use it unchanged; the fermata
// is mirrored within 25..90, so 50 percent sits at 25 + 90 - 50 = 65.
int32_t CStemPropDlgModel::GetSliderPosition() const {
    const SStemPropPage* page = GetShownPage();
    if (page == nullptr)
        return 0;
    const SKindInfo& info = Info(page->kind);
    // The fermata slows the tempo: its slider runs from the largest percentage to the smallest.
    return page->kind == SStemPropPage::Fermata ? info.minimum + info.maximum - page->value : page->value;
}

// The reverse of GetSliderPosition. Clamping the position before mirroring keeps the result in
// range too: on the fermata page, position 10 is raised to 25 and gives 90 percent.
void CStemPropDlgModel::MoveSlider(int32_t position) {
    SStemPropPage* page = Shown();
    if (page == nullptr)
        return;
    const SKindInfo& info = Info(page->kind);
    position = std::clamp(position, info.minimum, info.maximum);
    page->value = page->kind == SStemPropPage::Fermata ? info.minimum + info.maximum - position : position;
}

// Sets the mark on the shown page and leaves its percentage alone, so clearing the mark brings the
// earlier value back into use.
void CStemPropDlgModel::SetDontUse(bool on) {
    if (SStemPropPage* page = Shown())
        page->dontUse = on;
}

void CStemPropDlgModel::SetApplyToAll(bool on) {
    if (SStemPropPage* page = Shown())
        page->applyToAll = on;
}

// Only marks the page; the setting itself is written by Accept.
void CStemPropDlgModel::SetFutureFiles(bool on) {
    if (SStemPropPage* page = Shown())
        page->futureFiles = on;
}

// Loads the stored default into the shown page without writing any setting. The "apply to all" and
// "future files" marks keep their state.
void CStemPropDlgModel::BackToDefault() {
    SStemPropPage* page = Shown();
    if (page == nullptr || m_settings == nullptr)
        return;
    const SKindInfo& info = Info(page->kind);
    const int32_t stored = m_settings->GetSettingInt(info.setting);
    // A setting that is not registered reads as -1: the factory value stands in for it.
    const int32_t byte = stored < 0 ? info.factory : stored;
    // Unlike AddPage, this limits the value to the slider's range: a stored tenuto byte of 0 gives
    // 100, which is raised to 105. A stored 158 is 128 + 30, so it gives 130 percent with "don't
    // use" ticked.
    page->value = std::clamp((byte & kValueBits) + info.offset, info.minimum, info.maximum);
    page->dontUse = (byte & kDontUseBit) != 0;
}

// Writes the factory value to the setting at once, without waiting for OK. The shown page does not
// change; BackToDefault is what reads the setting into it.
void CStemPropDlgModel::ResetDefaults() {
    const SStemPropPage* page = GetShownPage();
    if (page != nullptr && m_settings != nullptr)
        m_settings->SetSettingInt(Info(page->kind).setting, Info(page->kind).factory);
}

// Packs a page into its byte. A tenuto of 130 percent gives 130 - 100 = 30, or 158 with "don't
// use" set. The clamp to 0..127 keeps the value from spilling into the top bit.
uint8_t CStemPropDlgModel::StoredByte(const SStemPropPage& page) {
    const int32_t value = std::clamp(page.value - Info(page.kind).offset, 0, int32_t(kValueBits));
    return uint8_t(value | (page.dontUse ? kDontUseBit : 0));
}

// Goes through every page, not just the shown one, since a page may have been marked before the
// user moved to another tab. Without settings there is nowhere to store, and the choices remain in
// the model.
void CStemPropDlgModel::Accept() {
    if (m_settings == nullptr)
        return;
    for (const SStemPropPage& page : m_pages)
        if (page.futureFiles)
            m_settings->SetSettingInt(Info(page.kind).setting, StoredByte(page));
}

// Null when the dialog has no page of this kind, as for staccato, tenuto and accents without a
// chord.
const SStemPropPage* CStemPropDlgModel::FindPage(SStemPropPage::Kind kind) const {
    for (const SStemPropPage& page : m_pages)
        if (page.kind == kind)
            return &page;
    return nullptr;
}

// Gives 0 for a missing page, which is also the byte of a page with value 0 in use; call FindPage
// where the two must be told apart.
uint8_t CStemPropDlgModel::GetStoredByte(SStemPropPage::Kind kind) const {
    const SStemPropPage* page = FindPage(kind);
    return page != nullptr ? StoredByte(*page) : 0;
}

// ---- The dialog

CStemPropDlg::CStemPropDlg(const SStemPropInputs& inputs, IPropertiesOwner* settings, QWidget* parent)
    : QDialog(parent), m_model(inputs, settings) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setObjectName(QString::number(kTemplateId));
    // The controls must exist before ShowModel fills them, and the tabs are made from the model's
    // pages, so the model has to be complete by now.
    BuildControls();
    ShowModel();
}

CStemPropDlg::~CStemPropDlg() = default;

void CStemPropDlg::BuildControls() {
    auto* layout = new QVBoxLayout(this);

    auto* grid = new QGridLayout;
    m_duration = new QComboBox(this);
    m_duration->setObjectName("2038");
    Fill(m_duration, CStemPropDlgModel::kNoteValues);
    m_dots = new QComboBox(this);
    m_dots->setObjectName("2039");
    Fill(m_dots, CStemPropDlgModel::kDots);
    m_halfBeam = new QComboBox(this);
    m_halfBeam->setObjectName("2037");
    Fill(m_halfBeam, CStemPropDlgModel::kHalfBeams);
    m_halfBeamLabel = new QLabel("Default half-beam direction:", this);
    grid->addWidget(new QLabel("Duration:", this), 0, 0);
    grid->addWidget(m_duration, 0, 1);
    grid->addWidget(new QLabel("Dots:", this), 1, 0);
    grid->addWidget(m_dots, 1, 1);
    grid->addWidget(m_halfBeamLabel, 2, 0);
    grid->addWidget(m_halfBeam, 2, 1);
    layout->addLayout(grid);

    m_headGroup = new QGroupBox("Note head type:", this);
    m_headGroup->setObjectName("2091");
    auto* head = new QVBoxLayout(m_headGroup);
    m_headShape = new QComboBox(m_headGroup);
    m_headShape->setObjectName("2036");
    Fill(m_headShape, CStemPropDlgModel::kHeadShapes);
    m_similar = new QCheckBox("Apply to all similar note values", m_headGroup);
    m_similar->setObjectName("1158");
    m_selected = new QCheckBox("Apply to selected notes", m_headGroup);
    m_selected->setObjectName("1182");
    head->addWidget(m_headShape);
    head->addWidget(m_similar);
    head->addWidget(m_selected);
    layout->addWidget(m_headGroup);

    m_ornamentGroup = new QGroupBox(this);
    m_ornamentGroup->setObjectName("2095");
    auto* ornament = new QGridLayout(m_ornamentGroup);
    m_upLabel = new QLabel("Up:", m_ornamentGroup);
    m_up = new QComboBox(m_ornamentGroup);
    m_up->setObjectName("2040");
    Fill(m_up, CStemPropDlgModel::kAccidentals);
    m_downLabel = new QLabel("Down:", m_ornamentGroup);
    m_down = new QComboBox(m_ornamentGroup);
    m_down->setObjectName("2041");
    Fill(m_down, CStemPropDlgModel::kAccidentals);
    ornament->addWidget(m_upLabel, 0, 0);
    ornament->addWidget(m_up, 0, 1);
    ornament->addWidget(m_downLabel, 1, 0);
    ornament->addWidget(m_down, 1, 1);
    layout->addWidget(m_ornamentGroup);

    auto* playback = new QGroupBox("Playback", this);
    auto* pages = new QVBoxLayout(playback);
    m_tabs = new QTabBar(playback);
    // Tabs follow the order of the model's pages, because the tab index is passed to SelectPage as
    // the page index.
    for (const SStemPropPage& page : m_model.GetPages())
        m_tabs->addTab(Text(CStemPropDlgModel::Info(page.kind).tab));
    pages->addWidget(m_tabs);
    m_description = new QLabel(playback);
    m_description->setWordWrap(true);
    pages->addWidget(m_description);
    auto* sliderRow = new QHBoxLayout;
    m_slider = new QSlider(Qt::Horizontal, playback);
    m_slider->setObjectName("1156");
    m_percent = new QLineEdit(playback);
    m_percent->setObjectName("1185");
    m_percent->setReadOnly(true);
    m_percent->setMaximumWidth(DialogUnitsToPixels(*this, 28));
    m_percentLabel = new QLabel("%", playback);
    sliderRow->addWidget(m_slider, 1);
    sliderRow->addWidget(m_percent);
    sliderRow->addWidget(m_percentLabel);
    pages->addLayout(sliderRow);
    // This box and the next get their captions from ShowPage, since the wording differs from page
    // to page.
    m_dontUse = new QCheckBox(playback);
    m_dontUse->setObjectName("2013");
    m_applyAll = new QCheckBox(playback);
    m_future = new QCheckBox("Apply these settings for all future files.", playback);
    pages->addWidget(m_dontUse);
    pages->addWidget(m_applyAll);
    pages->addWidget(m_future);
    auto* defaults = new QHBoxLayout;
    m_backToDefault = new QPushButton("Back to default", playback);
    m_backToDefault->setObjectName("2012");
    m_resetDefaults = new QPushButton("Reset defaults", playback);
    m_resetDefaults->setObjectName("2016");
    defaults->addWidget(m_backToDefault);
    defaults->addWidget(m_resetDefaults);
    defaults->addStretch(1);
    pages->addLayout(defaults);
    layout->addWidget(playback);
    layout->addWidget(CreateOkCancelButtons(*this));

    // Signals are connected after the lists and tabs are filled. Adding the first item makes row 0
    // current, and an earlier connection would write that 0 over the model's values. The inner
    // lambda captures a reference to the model's field itself, so it remains usable after this
    // helper returns.
    auto combo = [this](QComboBox* box, int& member) {
        connect(box, &QComboBox::currentIndexChanged, this, [this, &member](int index) {
            // An index of -1 means that no row is selected; it must not reach the model, whose
            // indices address arrays.
            if (!m_showing && index >= 0)
                member = index;
        });
    };
    combo(m_duration, m_model.noteValueIndex);
    combo(m_dots, m_model.dotsIndex);
    combo(m_halfBeam, m_model.halfBeamIndex);
    combo(m_headShape, m_model.headShapeIndex);
    combo(m_up, m_model.upperIndex);
    combo(m_down, m_model.lowerIndex);
    // These two boxes need no m_showing test: ShowModel ticks them from the same fields, so the
    // signal writes back the value already there.
    connect(m_similar, &QCheckBox::toggled, this, [this](bool on) { m_model.applyToSimilar = on; });
    connect(m_selected, &QCheckBox::toggled, this, [this](bool on) { m_model.applyToSelected = on; });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (m_showing)
            return;
        m_model.SelectPage(index);
        ShowPage();
    });
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        if (m_showing)
            return;
        m_model.MoveSlider(position);
        // Refreshes the percentage beside the slider. Setting the slider again inside ShowPage
        // does not loop, because m_showing makes this handler return.
        ShowPage();
    });
    connect(m_dontUse, &QCheckBox::toggled, this, [this](bool on) {
        if (m_showing)
            return;
        m_model.SetDontUse(on);
        ShowPage();
    });
    connect(m_applyAll, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showing)
            m_model.SetApplyToAll(on);
    });
    connect(m_future, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showing)
            m_model.SetFutureFiles(on);
    });
    connect(m_backToDefault, &QPushButton::clicked, this, [this] {
        m_model.BackToDefault();
        ShowPage();
    });
    // No refresh is needed, as resetting changes the setting and not the page.
    connect(m_resetDefaults, &QPushButton::clicked, this, [this] { m_model.ResetDefaults(); });
}

// Copies the whole model into the widgets. It can be called again after the model has been changed
// from outside the widgets, as Act does.
void CStemPropDlg::ShowModel() {
    m_showing = true;
    m_duration->setCurrentIndex(m_model.noteValueIndex);
    m_dots->setCurrentIndex(m_model.dotsIndex);
    m_halfBeamLabel->setVisible(m_model.ShowsHalfBeam());
    m_halfBeam->setVisible(m_model.ShowsHalfBeam());
    m_halfBeam->setEnabled(m_model.HalfBeamEnabled());
    m_halfBeam->setCurrentIndex(m_model.halfBeamIndex);
    m_headGroup->setVisible(m_model.ShowsHeadControls());
    m_headShape->setCurrentIndex(m_model.headShapeIndex);
    m_similar->setChecked(m_model.applyToSimilar);
    m_selected->setChecked(m_model.applyToSelected);
    m_selected->setEnabled(m_model.ApplySelectedEnabled());
    m_ornamentGroup->setVisible(m_model.OrnamentCaption() != 0);
    if (m_model.OrnamentCaption() != 0)
        m_ornamentGroup->setTitle(Text(m_model.OrnamentCaption()));
    m_upLabel->setVisible(m_model.ShowsUpperOrnament());
    m_up->setVisible(m_model.ShowsUpperOrnament());
    m_up->setCurrentIndex(m_model.upperIndex);
    m_downLabel->setVisible(m_model.ShowsLowerOrnament());
    m_down->setVisible(m_model.ShowsLowerOrnament());
    m_down->setCurrentIndex(m_model.lowerIndex);
    // Cleared before ShowPage, which raises and lowers the flag itself but returns early when
    // there is no page; the flag would then stay up and later edits would be ignored.
    m_showing = false;
    ShowPage();
}

// Refreshes the playback group from the shown page. The handlers call it after a change, so
// dependent controls follow: ticking "don't use" disables the slider.
void CStemPropDlg::ShowPage() {
    const SStemPropPage* page = m_model.GetShownPage();
    if (page == nullptr)
        return;
    m_showing = true;
    const CStemPropDlgModel::SKindInfo& info = CStemPropDlgModel::Info(page->kind);
    m_tabs->setCurrentIndex(m_model.GetCurrentPage());
    m_description->setText(Text(info.description));
    m_dontUse->setText(Text(info.dontUse));
    m_applyAll->setText(Text(info.applyToAll));
    // The range has to come before the value, because QSlider limits a value to its current range:
    // 130 set under a range of 25..90 would end up as 90.
    m_slider->setRange(info.minimum, info.maximum);
    m_slider->setValue(m_model.GetSliderPosition());
    // Shows the percentage, not the slider position; on the fermata page the slider at 65 reads
    // 50.
    m_percent->setText(QString::number(page->value));
    m_dontUse->setChecked(page->dontUse);
    m_applyAll->setChecked(page->applyToAll);
    m_future->setChecked(page->futureFiles);
    const bool enabled = m_model.PageEnabled();
    // The slider and its percentage need both the stem's mark and "don't use" unticked. The
    // controls below need just the mark, so that "don't use" can be unticked again.
    const bool slider = m_model.SliderEnabled();
    m_slider->setEnabled(slider);
    m_percent->setEnabled(slider);
    m_percentLabel->setEnabled(slider);
    // The casts give the list elements one common type, without which the braced list would not
    // compile.
    for (QWidget* control : {static_cast<QWidget*>(m_dontUse), static_cast<QWidget*>(m_applyAll),
                             static_cast<QWidget*>(m_future), static_cast<QWidget*>(m_backToDefault),
                             static_cast<QWidget*>(m_resetDefaults)})
        control->setEnabled(enabled);
    m_showing = false;
}

// Applies one scripted action to the model alone; the widgets are brought up to date by ShowModel.
// Each condition repeats the rule that shows or enables the control, so an action on an
// unavailable control falls through the chain and changes nothing.
void CStemPropDlg::Act(const std::string& label, const std::string& value, bool clicked) {
    auto choose = [&value](const auto& items, int& member) {
        const int index = IndexOf(items, value);
        // An item that is not in the list leaves the earlier choice in place.
        if (index >= 0)
            member = index;
    };
    if (label == "Duration")
        choose(CStemPropDlgModel::kNoteValues, m_model.noteValueIndex);
    else if (label == "Dots")
        choose(CStemPropDlgModel::kDots, m_model.dotsIndex);
    else if (label == "Default half-beam direction" && m_model.HalfBeamEnabled())
        choose(CStemPropDlgModel::kHalfBeams, m_model.halfBeamIndex);
    else if (label == "Note head type" && m_model.ShowsHeadControls())
        choose(CStemPropDlgModel::kHeadShapes, m_model.headShapeIndex);
    else if (label == "Up" && m_model.ShowsUpperOrnament())
        choose(CStemPropDlgModel::kAccidentals, m_model.upperIndex);
    else if (label == "Down" && m_model.ShowsLowerOrnament())
        choose(CStemPropDlgModel::kAccidentals, m_model.lowerIndex);
    else if (label == "Apply to all similar note values" && clicked && m_model.ShowsHeadControls())
        m_model.applyToSimilar = !m_model.applyToSimilar;
    else if (label == "Apply to selected notes" && clicked && m_model.ApplySelectedEnabled())
        m_model.applyToSelected = !m_model.applyToSelected;
    else if (label == "Page") {
        // Pages are chosen by their tab text. A text that matches no tab leaves the current page
        // shown.
        const std::vector<SStemPropPage>& pages = m_model.GetPages();
        for (size_t i = 0; i < pages.size(); ++i)
            if (LoadString(CStemPropDlgModel::Info(pages[i].kind).tab) == value)
                m_model.SelectPage(int(i));
    } else if (label == "Slider" && m_model.SliderEnabled()) {
        // The number is a slider position, not a percentage: 40 on the fermata page gives 25 + 90
        // - 40 = 75 percent. Text that yields no number is ignored.
        if (const std::optional<int32_t> position = ParseDialogInteger(value))
            m_model.MoveSlider(*position);
    } else if (clicked && m_model.PageEnabled()) {
        // PageEnabled has just shown that there is a page, so the pointer can be dereferenced. The
        // clicks below toggle from the page's present state.
        const SStemPropPage& page = *m_model.GetShownPage();
        if (label == "Don't use")
            m_model.SetDontUse(!page.dontUse);
        else if (label == "Apply to all")
            m_model.SetApplyToAll(!page.applyToAll);
        else if (label == "Future files")
            m_model.SetFutureFiles(!page.futureFiles);
        else if (label == "Back to default")
            m_model.BackToDefault();
        else if (label == "Reset defaults")
            m_model.ResetDefaults();
    }
}

void CStemPropDlg::accept() {
    // The settings are stored before the base class closes the dialog with an accepted result.
    m_model.Accept();
    QDialog::accept();
}

bool CStemPropDlg::DoModal() {
    // The question carries the tab texts in page order, the same texts that Act compares for a
    // "Page" action.
    SUiQuestion question;
    question.caption = kCaption;
    for (const SStemPropPage& page : m_model.GetPages())
        question.filters.push_back(LoadString(CStemPropDlgModel::Info(page.kind).tab));
    // The helper receives the dialog's operations as callbacks: applying an action, redrawing from
    // the model and storing the accepted pages. They capture this, so the dialog must outlive the
    // call.
    return RunModelDialog(
        *this, question,
        [this](const SDialogAction& action) { Act(action.label, action.value, action.clicked); },
        [this] { ShowModel(); }, [this] { m_model.Accept(); });
}
