/*
 * Runs the staff properties dialog, in which a part's visibility, measures per line and staff type
 * are chosen together with the scope they apply to. The model holds all choices and the rules
 * between them; the controls only mirror it. A user's change goes to a model setter, and ShowModel
 * then redraws values and enabled states. Scripted actions take the same path through Act, and
 * ConfirmOk guards OK in both the window and the scripted run. The caller fills the model before
 * DoModal and should use its contents according to the returned code, since edits reach the model
 * at once.
 */
#include "ui/dialogs/properties/StaffPropDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "score/model/PropertiesOwner.h"
#include "ui/dialogs/CheckedMessageBox.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/instruments/drums/DrumSetDlg.h"
#include "ui/instruments/tablature/CustTabDlg.h"

namespace {

// Most of these texts serve twice, as what the window shows and as the labels Act compares with
// scripted actions. Changing one therefore changes the scripts' vocabulary too.
constexpr const char* kCaption = "Staff properties";
constexpr const char* kVisibilityText = "Visibility";
constexpr const char* kHideText = "Hide Staff";
constexpr const char* kShowText = "Show Staff";
constexpr const char* kApplyTypeText = "Apply staff type";
constexpr const char* kTypeLabel = "Staff type";
constexpr const char* kConvertText = "Convert fingerings";
constexpr const char* kLineSpacingText = "Apply current line spacing";
constexpr const char* kSetMeasuresText = "Set number of measures";
constexpr const char* kMeasuresLabel = "Measures";
constexpr const char* kScopeLabel = "Apply to:";
constexpr const char* kPercussionMapText = "Percussion Map...";
constexpr const char* kCustomTabText = "Custom TAB Setup...";
constexpr const char* kSpacingText = "Open Line/Staff Spacing";
constexpr const char* kStaffPage = "Staff";
constexpr const char* kTypePage = "Staff Type";
// The limits are written out in this text and not taken from kMinMeasures and kMaxMeasures, so
// they have to be changed together.
constexpr const char* kMeasuresRange = "Please enter an integer between 1 and 20.";
constexpr uint32_t kProgramTitle = 57344, kDontShowAgain = 124;

// The position in this table is the staffType value and also the combo box index, so entries must
// not be reordered without the kType constants. The 2-line and 3-line percussion rows differ only
// in their hidden lines, 2 against 0. Custom TAB has -1 for its line count, so a real count does
// not match it.
constexpr std::array<CStaffPropDlgModel::SStaffType, CStaffPropDlgModel::kTypeCount> kTypes{{
    {"5-line melody (default)", 5, 0x8000, 0, CStaffPropDlgModel::KindStandard},
    {"6-string Guitar TAB", 6, 0x7FFF, 0, CStaffPropDlgModel::KindTablature},
    {"5-string Bass Guitar TAB", 5, 0x8000, 0, CStaffPropDlgModel::KindTablature},
    {"4-string Bass Guitar TAB", 4, 0x8001, 0, CStaffPropDlgModel::KindTablature},
    {"Custom TAB", -1, 0x8001, 0, CStaffPropDlgModel::KindTablature},
    {"1-line percussion", 1, 0x8004, 0, CStaffPropDlgModel::KindPercussion},
    {"2-line percussion", 3, 0x8002, 2, CStaffPropDlgModel::KindPercussion},
    {"3-line percussion", 3, 0x8002, 0, CStaffPropDlgModel::KindPercussion},
    {"4-line percussion", 4, 0x8001, 0, CStaffPropDlgModel::KindPercussion},
    {"5-line percussion", 5, 0x8000, 0, CStaffPropDlgModel::KindPercussion},
}};

// Works for check boxes, radio buttons and push buttons alike, as all three are constructed from a
// text and a parent. The id becomes the object name.
template <class TButton> TButton* MakeButton(QWidget* parent, const char* text, int id) {
    auto* button = new TButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::number(id));
    return button;
}

} // namespace

// ---- Model

const std::array<CStaffPropDlgModel::SStaffType, CStaffPropDlgModel::kTypeCount>&
CStaffPropDlgModel::Types() {
    return kTypes;
}

int CStaffPropDlgModel::FindType(int32_t lines, int32_t lowestLine, int32_t hiddenLines, int32_t kind,
                                 bool ownTuning) {
    // A tablature staff with its own tuning is custom whatever its line count, so this must come
    // before the table search: six lines would otherwise match the guitar entry.
    if (kind == KindTablature && ownTuning)
        return kTypeCustomTab;
    for (int i = 0; i < kTypeCount; ++i) {
        const SStaffType& type = kTypes[size_t(i)];
        // All four properties must agree. Three lines from 0x8002 are 2-line percussion with 2
        // hidden lines and 3-line percussion with 0.
        if (type.lines == lines && type.lowestLine == lowestLine && type.hiddenLines == hiddenLines &&
            type.kind == kind)
            return i;
    }
    // A combination not in the table, such as a 7-line tablature without its own tuning, is shown
    // as the standard staff.
    return kTypeStandard;
}

// An index outside the table reads as the standard type, so the rules below can use the result
// without a check of their own.
const CStaffPropDlgModel::SStaffType& CStaffPropDlgModel::GetType() const {
    return kTypes[size_t(staffType >= 0 && staffType < kTypeCount ? staffType : kTypeStandard)];
}

// Conversion needs fingerings on both sides: the staff must already be tablature and the type to
// be applied must be tablature too.
bool CStaffPropDlgModel::IsConvertFingeringsEnabled() const {
    return applyStaffType && staffIsTablature && GetType().kind == KindTablature;
}

// Looks only at the selected type; unlike the custom tablature button, it does not need
// applyStaffType.
bool CStaffPropDlgModel::IsPercussionMapEnabled() const {
    return GetType().kind == KindPercussion;
}

bool CStaffPropDlgModel::IsCustomTabEnabled() const {
    return applyStaffType && staffType == kTypeCustomTab;
}

// Keeps the rule that the staves of all parts in all systems cannot be hidden at once.
// SetVisibility and SetShow call it after their change, so a Hide chosen in that state turns
// straight back to Show.
void CStaffPropDlgModel::ForceShowForAllParts() {
    if (scope == AllPartsAllSystems && visibility)
        show = 1;
}

void CStaffPropDlgModel::SetScope(int32_t value) {
    // Relies on AllPartsAllSystems being the lowest scope value and CurrentSystem the highest.
    // Anything outside is ignored, and does not count as a choice.
    if (value < AllPartsAllSystems || value > CurrentSystem)
        return;
    scope = value;
    // From here on SetStaffType and SetApplyStaffType leave the scope alone.
    scopeChosen = true;
    // Show is set here even while visibility is off, so ticking it later does not start from Hide.
    if (scope == AllPartsAllSystems)
        show = 1;
}

void CStaffPropDlgModel::SetVisibility(bool on) {
    visibility = on;
    ForceShowForAllParts();
}

void CStaffPropDlgModel::SetShow(int32_t value) {
    show = value != 0 ? 1 : 0;
    ForceShowForAllParts();
}

void CStaffPropDlgModel::SetStaffType(int index) {
    if (index < 0 || index >= kTypeCount)
        return;
    staffType = index;
    // Until the user has picked a scope, choosing a type moves it to the entire part. An explicit
    // choice is never overridden.
    if (!scopeChosen)
        scope = EntirePart;
}

void CStaffPropDlgModel::SetApplyStaffType(bool on) {
    applyStaffType = on;
    // This happens when the box is cleared as well as when it is ticked.
    if (!scopeChosen)
        scope = EntirePart;
}

// Counts the lines that are seen: 2-line percussion has 3 lines with hidden ones, giving 3 - 1 =
// 2, while 3-line percussion gives 3. OnPercussionMap uses the number as the kit to open.
int32_t CStaffPropDlgModel::PercussionLineCount() const {
    const SStaffType& type = GetType();
    return type.hiddenLines != 0 ? type.lines - 1 : type.lines;
}

// ---- Dialog

CStaffPropDlg::CStaffPropDlg(IPropertiesOwner* settings, QWidget* parent)
    : QDialog(parent), m_settings(settings) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setObjectName(QString::number(kTemplateId));
    // The controls are only built here and do not show the model yet; DoModal does that once the
    // caller has filled it.
    BuildControls();
}

CStaffPropDlg::~CStaffPropDlg() = default;

void CStaffPropDlg::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    m_name = new QLabel(this);
    m_name->setObjectName("2054");
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);
    layout->addWidget(m_name);

    m_pages = new QTabWidget(this);
    // The staff page: visibility, spacing and measures per line.
    auto* staffPage = new QWidget(m_pages);
    auto* staffLayout = new QVBoxLayout(staffPage);
    auto* visibilityGroup = new QGroupBox(staffPage);
    auto* visibilityLayout = new QVBoxLayout(visibilityGroup);
    m_visibility = MakeButton<QCheckBox>(visibilityGroup, kVisibilityText, 1158);
    m_hide = MakeButton<QRadioButton>(visibilityGroup, kHideText, 1179);
    m_show = MakeButton<QRadioButton>(visibilityGroup, kShowText, 1180);
    // The group makes the two buttons exclusive, so ShowModel needs to check only one of them and
    // the other clears itself.
    auto* radios = new QButtonGroup(visibilityGroup);
    radios->addButton(m_hide);
    radios->addButton(m_show);
    auto* radioRow = new QHBoxLayout;
    radioRow->setContentsMargins(20, 0, 0, 0);
    radioRow->addWidget(m_hide);
    radioRow->addWidget(m_show);
    radioRow->addStretch();
    visibilityLayout->addWidget(m_visibility);
    visibilityLayout->addLayout(radioRow);
    staffLayout->addWidget(visibilityGroup);

    auto* formatGroup = new QGroupBox(staffPage);
    auto* formatLayout = new QGridLayout(formatGroup);
    m_lineSpacing = MakeButton<QCheckBox>(formatGroup, kLineSpacingText, 1182);
    m_setMeasures = MakeButton<QCheckBox>(formatGroup, kSetMeasuresText, 2008);
    m_measures = new QSpinBox(formatGroup);
    m_measures->setObjectName("1185");
    // The range is set before the signals are connected further down, so a value change it causes
    // cannot reach the model.
    m_measures->setRange(CStaffPropDlgModel::kMinMeasures, CStaffPropDlgModel::kMaxMeasures);
    m_spacing = MakeButton<QPushButton>(formatGroup, kSpacingText, 2014);
    formatLayout->addWidget(m_lineSpacing, 0, 0, 1, 2);
    formatLayout->addWidget(m_setMeasures, 1, 0);
    formatLayout->addWidget(m_measures, 1, 1);
    formatLayout->addWidget(m_spacing, 2, 0, 1, 2, Qt::AlignLeft);
    staffLayout->addWidget(formatGroup);
    staffLayout->addStretch();
    m_pages->addTab(staffPage, QString::fromUtf8(kStaffPage));

    // The staff-type page: the type, its percussion map or tuning, and the fingering conversion.
    auto* typePage = new QWidget(m_pages);
    auto* typeLayout = new QVBoxLayout(typePage);
    m_applyType = MakeButton<QCheckBox>(typePage, kApplyTypeText, 2009);
    m_type = new QComboBox(typePage);
    m_type->setObjectName("2047");
    // Added in table order, which lets the combo index be passed to SetStaffType unchanged.
    for (const CStaffPropDlgModel::SStaffType& type : CStaffPropDlgModel::Types())
        m_type->addItem(QString::fromUtf8(type.name));
    m_convert = MakeButton<QCheckBox>(typePage, kConvertText, 2179);
    m_percussionMap = MakeButton<QPushButton>(typePage, kPercussionMapText, 2012);
    m_customTab = MakeButton<QPushButton>(typePage, kCustomTabText, 2013);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(QString::fromUtf8(kTypeLabel), typePage));
    typeRow->addWidget(m_type, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_percussionMap);
    buttonRow->addWidget(m_customTab);
    buttonRow->addStretch();
    typeLayout->addWidget(m_applyType);
    typeLayout->addLayout(typeRow);
    typeLayout->addWidget(m_convert);
    typeLayout->addLayout(buttonRow);
    typeLayout->addStretch();
    m_pages->addTab(typePage, QString::fromUtf8(kTypePage));
    layout->addWidget(m_pages);

    auto* scopeRow = new QHBoxLayout;
    m_scope = new QComboBox(this);
    m_scope->setObjectName("2053");
    // The order of kScopes must follow the scope values, because SetScope receives the combo index
    // as it is.
    for (const char* scope : CStaffPropDlgModel::kScopes)
        m_scope->addItem(QString::fromUtf8(scope));
    scopeRow->addWidget(new QLabel(QString::fromUtf8(kScopeLabel), this));
    scopeRow->addWidget(m_scope, 1);
    layout->addLayout(scopeRow);
    layout->addWidget(CreateOkCancelButtons(*this));

    // Every change goes to the model, which applies its rules; the controls then show the model again.
    const auto changed = [this](const std::function<void()>& change) {
        return [this, change] {
            if (m_showing)
                return;
            change();
            ShowModel();
        };
    };
    connect(m_visibility, &QCheckBox::clicked, this,
            changed([this] { m_model.SetVisibility(m_visibility->isChecked()); }));
    connect(m_hide, &QRadioButton::clicked, this, changed([this] { m_model.SetShow(0); }));
    connect(m_show, &QRadioButton::clicked, this, changed([this] { m_model.SetShow(1); }));
    connect(m_lineSpacing, &QCheckBox::clicked, this,
            changed([this] { m_model.applyLineSpacing = m_lineSpacing->isChecked(); }));
    connect(m_setMeasures, &QCheckBox::clicked, this,
            changed([this] { m_model.setMeasures = m_setMeasures->isChecked(); }));
    // valueChanged also fires when the program sets the value. Without the check, ShowModel would
    // write the box's clamped number over an out-of-range one in the model, and ConfirmOk would no
    // longer see it.
    connect(m_measures, &QSpinBox::valueChanged, this, [this](int value) {
        if (!m_showing)
            m_model.measuresPerLine = value;
    });
    connect(m_applyType, &QCheckBox::clicked, this,
            changed([this] { m_model.SetApplyStaffType(m_applyType->isChecked()); }));
    connect(m_convert, &QCheckBox::clicked, this,
            changed([this] { m_model.convertFingerings = m_convert->isChecked(); }));
    // activated comes only from a user's choice and not from setCurrentIndex, which is why Act
    // calls the model itself.
    connect(m_type, &QComboBox::activated, this, [this](int index) {
        if (m_showing)
            return;
        m_model.SetStaffType(index);
        ShowModel();
    });
    connect(m_scope, &QComboBox::activated, this, [this](int index) {
        if (m_showing)
            return;
        m_model.SetScope(index);
        ShowModel();
    });
    connect(m_percussionMap, &QPushButton::clicked, this, [this] { OnPercussionMap(); });
    connect(m_customTab, &QPushButton::clicked, this, [this] { OnCustomTab(); });
    // Ends the dialog with its own code, without going through accept(), so ConfirmOk is not
    // asked.
    connect(m_spacing, &QPushButton::clicked, this, [this] { done(kResultSpacing); });
}

void CStaffPropDlg::ShowModel() {
    // Handlers check this flag, so it must stay set until the last control has been updated.
    m_showing = true;
    const CStaffPropDlgModel& model = m_model;
    m_name->setText(QString::fromStdString(model.partName));
    m_visibility->setChecked(model.visibility);
    (model.show != 0 ? m_show : m_hide)->setChecked(true);
    // The tick is hidden while line spacing is unavailable, but the model keeps its value and the
    // tick returns once the control is enabled again.
    m_lineSpacing->setChecked(model.applyLineSpacing && model.IsLineSpacingEnabled());
    m_setMeasures->setChecked(model.setMeasures);
    m_measures->setValue(model.measuresPerLine);
    m_applyType->setChecked(model.applyStaffType);
    m_type->setCurrentIndex(model.staffType);
    m_convert->setChecked(model.convertFingerings);
    m_scope->setCurrentIndex(model.scope);

    // Enabled states are worked out afresh from the model each time. Act depends on them, because
    // it skips disabled controls.
    m_applyType->setEnabled(model.IsApplyStaffTypeEnabled());
    m_lineSpacing->setEnabled(model.IsLineSpacingEnabled());
    m_hide->setEnabled(model.IsHideEnabled());
    m_show->setEnabled(model.IsShowEnabled());
    m_measures->setEnabled(model.IsMeasuresEnabled());
    m_type->setEnabled(model.IsTypeListEnabled());
    m_convert->setEnabled(model.IsConvertFingeringsEnabled());
    m_percussionMap->setEnabled(model.IsPercussionMapEnabled());
    m_customTab->setEnabled(model.IsCustomTabEnabled());
    m_showing = false;
}

void CStaffPropDlg::OnPercussionMap() {
    if (!m_model.IsPercussionMapEnabled())
        return;
    // The percussion map dialog edits a copy of the map on the type's kit; OK brings both back.
    CDrumSetDlg dialog(this);
    dialog.SetTable(m_model.drumKits);
    // The map opens on the kit of the selected type's visible lines; 2-line percussion opens kit
    // 2.
    dialog.SetKit(m_model.PercussionLineCount());
    if (!dialog.DoModal())
        return;
    m_model.drumKits = dialog.GetTable();
    // The kit is read back too, as it may differ from the one the dialog was opened on. The
    // changed flag is set on every OK, even if the map was not edited.
    m_model.kitIndex = uint8_t(dialog.GetKit());
    m_model.percussionMapChanged = true;
}

void CStaffPropDlg::OnCustomTab() {
    // This accepts any tablature type, while the button is enabled only for Custom TAB with the
    // type being applied.
    if (m_model.GetType().kind != CStaffPropDlgModel::KindTablature)
        return;
    // The custom tablature dialog edits a copy of the tuning; OK brings it back.
    CCustTabDlg dialog(this);
    dialog.SetTuning(m_model.tuning);
    if (dialog.DoModal())
        m_model.tuning = dialog.GetTuning();
}

bool CStaffPropDlg::ConfirmOk() {
    // The range is tested first, so the data loss question is not asked about input that would be
    // refused anyway. Returning false keeps the dialog open with its edits.
    if (!m_model.IsMeasuresValid()) {
        MessageBoxText(kMeasuresRange, "", MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
        return false;
    }
    // The question is asked only if the staff would be hidden, settings are present and the
    // preference is still on. Without settings, OK passes at once.
    if (!m_model.HidesStaff() || m_settings == nullptr ||
        !m_settings->GetPreferenceBool(kNotifyDataLossPreference))
        return true;
    CCheckedMessageBox box(this);
    const int answer = box.ShowIds(kProgramTitle, kDataLossText, kDontShowAgain,
                                   MessageBoxStyle::YesNo | MessageBoxStyle::IconAsterisk, 0);
    // The tick is saved whatever the answer. After No with the box ticked, the dialog stays open
    // and the next OK is no longer questioned.
    if (box.GetCheckState() != 0)
        m_settings->SetPreferenceBool(kNotifyDataLossPreference, false);
    return answer == MessageBoxResult::Yes;
}

void CStaffPropDlg::accept() {
    if (ConfirmOk())
        QDialog::accept();
}

void CStaffPropDlg::Act(const SDialogAction& action) {
    // click() emits the same signal as a real click, so the model rules run and ShowModel
    // refreshes the enabled states before the next action. Order therefore matters: "Apply staff
    // type" and a tablature type have to come before "Convert fingerings".
    const auto click = [](QAbstractButton* button) {
        if (button->isEnabled())
            button->click();
    };
    const std::string& label = action.label;
    if (label == kVisibilityText)
        click(m_visibility);
    else if (label == kHideText)
        click(m_hide);
    else if (label == kShowText)
        click(m_show);
    else if (label == kApplyTypeText)
        click(m_applyType);
    else if (label == kConvertText)
        click(m_convert);
    else if (label == kLineSpacingText)
        click(m_lineSpacing);
    else if (label == kSetMeasuresText)
        click(m_setMeasures);
    else if (label == kPercussionMapText)
        click(m_percussionMap);
    else if (label == kCustomTabText)
        click(m_customTab);
    else if (label == kSpacingText)
        click(m_spacing);
    else if (label == kTypeLabel && m_type->isEnabled()) {
        const int index = m_type->findText(QString::fromStdString(action.value));
        // An unknown type name leaves the selection as it was.
        if (index >= 0) {
            m_model.SetStaffType(index);
            ShowModel();
        }
    } else if (label == kScopeLabel) {
        // Unlike the type list and the measures box, the scope is never disabled here, so no check
        // is needed.
        const int index = m_scope->findText(QString::fromStdString(action.value));
        if (index >= 0) {
            m_model.SetScope(index);
            ShowModel();
        }
    } else if (label == kMeasuresLabel && m_measures->isEnabled()) {
        // The number goes straight to the model and not through the spin box, which would clamp
        // it. An out-of-range value thus survives until ConfirmOk can report it; text that is no
        // integer brings up a message and keeps the old number.
        if (const std::optional<int32_t> value = ParseDialogInteger(action.value))
            m_model.measuresPerLine = *value;
        else
            ShowEnterIntegerMessage();
    }
}

int CStaffPropDlg::DoModal() {
    // Page 0 is the staff page and page 1 the type page, following the order of the addTab calls.
    m_pages->setCurrentIndex(m_openOnTypePage ? 1 : 0);
    ShowModel();
    return RunDialogRequest([this] {
        IUiAnswerer* answerer = GetUiAnswerer();
        // The window returns what exec() gives, which is 0 for QDialog's rejection, whereas the
        // scripted run below returns 2 on Cancel. Compare with 1 and kResultSpacing, not with a
        // single cancel value.
        if (answerer == nullptr)
            return exec();
        // Round by round until OK is accepted, the dialog is cancelled or a button ended it.
        for (;;) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = kCaption;
            question.filters = {kStaffPage, kTypePage};
            question.buttons = {"OK", "Cancel"};
            // Clears the code of an earlier run, so that kResultSpacing found below can only come
            // from this round's actions.
            setResult(0);
            const SUiAnswer answer = answerer->Answer(question);
            for (const SDialogAction& action : ParseDialogActions(answer.paths)) {
                Act(action);
                // The spacing button's done() only sets the result here, as no event loop is
                // running. The remaining actions of the answer are dropped.
                if (result() == kResultSpacing)
                    return kResultSpacing;
            }
            // Needed because a measures action changes the model without redrawing the controls.
            ShowModel();
            // The actions were applied before the button is looked at, so the model may hold edits
            // even after Cancel.
            if (answer.button != 1)
                return 2;
            // If OK is refused, the next round asks again and builds on the model as it now
            // stands.
            if (ConfirmOk())
                return 1;
        }
    });
}
