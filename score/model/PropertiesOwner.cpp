/*
 * Keeps two sets of typed items, preferences and settings, and links them to a profile store, to
 * score documents and to a modal dialog. Creating a set aims m_cursor at it, and the calls that
 * follow build on that cursor in order: page, frame, item, then the item's controls. Getters read
 * current values under a shared lock, while setters and layout calls take m_mutex exclusively. An
 * item also has an edited value, which the dialog, the reset and the reload work on before it is
 * committed to the current one. Documents hold the preferences block first and the settings block
 * second.
 */
#include "score/model/PropertiesOwner.h"

#include <mutex>

#include "platform/ProfileStore.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

namespace {

// The current value of an item of exactly that kind, or the answer for a missing set or item.
template <class TKind, class TValue>
TValue GetValue(const CPropertySet* set, int32_t id, char typeLetter, TValue noSet, TValue noItem) {
    // The two fallbacks let a caller tell a set that was never created from an id that is unknown
    // or of another kind: an int preference gives 0 for the first and -1 for the second. This
    // helper takes no lock, so the caller must already hold m_mutex.
    if (set == nullptr)
        return noSet;
    const TKind* item = set->FindItemOfKind<TKind>(id, typeLetter);
    return item != nullptr ? item->GetCurrent() : noItem;
}

} // namespace

IPropertiesOwner::~IPropertiesOwner() = default;

IProfileStore* IPropertiesOwner::GetProfileStore() const {
    // The lock covers only the read of the pointer, not what the caller later does with the store.
    std::shared_lock lock(m_mutex);
    return m_profile;
}

void IPropertiesOwner::SetProfileStore(IProfileStore* profile) {
    std::unique_lock lock(m_mutex);
    // Changing the store loads nothing: registered items keep their values until
    // ReloadAllFromProfile. Items registered with the load flag read from the store set at that
    // moment, so it has to be set first.
    m_profile = profile;
}

void IPropertiesOwner::CreatePreferenceSet(bool persistent) {
    std::unique_lock lock(m_mutex);
    // Replacing the set destroys the old one with its items, so pointers returned by earlier Add
    // calls for it become invalid. The cursor is cleared for the same reason, as its page, frame
    // and item belong to the old set.
    m_preferences = std::make_unique<CPropertySet>(persistent);
    m_cursor = CPropertyLayoutCursor{};
    m_cursor.set = m_preferences.get();
}

void IPropertiesOwner::CreateSettingSet(bool persistent) {
    std::unique_lock lock(m_mutex);
    m_settings = std::make_unique<CPropertySet>(persistent);
    // Moves registration over to the settings. From here on no item can be added to the
    // preferences, since the cursor is the only way in.
    m_cursor = CPropertyLayoutCursor{};
    m_cursor.set = m_settings.get();
}

void IPropertiesOwner::SetDialogTitle(const std::string& title) {
    std::unique_lock lock(m_mutex);
    if (m_preferences)
        m_preferences->SetDialogTitle(title);
}

// Shared end of the typed Add methods. The set takes ownership of the item, and the returned
// pointer is just for access. Without a set the item is destroyed and null comes back.
CPropertyItem* IPropertiesOwner::Register(std::unique_ptr<CPropertyItem> item, bool load) {
    std::unique_lock lock(m_mutex);
    if (m_cursor.set == nullptr)
        return nullptr;
    // Loading comes before the move into the set, because the local pointer is empty afterwards.
    if (load)
        item->LoadFromProfile(m_profile, false);
    m_cursor.item = m_cursor.set->AddItem(std::move(item));
    // Item and frame are linked in both directions. An item registered while no frame is open, as
    // after AddGroup, belongs to the set but to no frame.
    if (m_cursor.frame != nullptr) {
        m_cursor.item->SetFrame(m_cursor.frame);
        m_cursor.frame->AddItem(m_cursor.item);
    }
    return m_cursor.item;
}

void IPropertiesOwner::AddGroup(uint32_t captionId) {
    std::unique_lock lock(m_mutex);
    if (m_cursor.set == nullptr)
        return;
    m_cursor.page = m_cursor.set->AddPage(m_cursor.pageCounter++, captionId);
    // The old frame lies on the previous page, so it must not collect items of the new one. Frame
    // numbers restart at 0 on each page, while page numbers run on through the set. The cursor's
    // item stays, so a control added before the next item still goes to the last one.
    m_cursor.frame = nullptr;
    m_cursor.frameCounter = 0;
}

void IPropertiesOwner::AddFrame(uint32_t captionId, SPropertyRect rect) {
    std::unique_lock lock(m_mutex);
    // A frame needs an open page; without one the call does nothing.
    if (m_cursor.page == nullptr)
        return;
    m_cursor.frame = m_cursor.page->AddFrame(m_cursor.frameCounter++, captionId, rect);
}

// Attaches the control to the item registered last, so an item's controls must be added before the
// next item is registered. Any controlId already in the control is overwritten here.
void IPropertiesOwner::AddControl(CPropertyControl control, int32_t binding) {
    std::unique_lock lock(m_mutex);
    if (m_cursor.item == nullptr)
        return;
    const int32_t id = m_cursor.item->GetId();
    // Radio buttons of one item are told apart by value: for item 300, the button with value 2
    // gets id 302, while a check box gets 300 itself. Item 302's own main control would also get
    // 302, so ids after a radio item have to leave room for its values.
    if (binding == CPropertyControl::kBindMain)
        control.controlId = control.kind == CPropertyControl::RadioButton ? id + control.value : id;
    else if (binding == CPropertyControl::kBindSecondary)
        control.controlId = id + CPropertyControl::kSecondaryIdBit;
    else
        control.controlId = control.kind == CPropertyControl::Static ? 0 : CPropertyControl::kNoControlId;
    m_cursor.item->AddControl(std::move(control), binding);
}

void IPropertiesOwner::AddStatic(uint32_t textId, SPropertyRect rect, int32_t binding, bool fill,
                                 uint32_t fillColour) {
    // Text id 0 means an empty text and skips the string table. Like the other control builders,
    // this takes no lock itself: AddControl locks m_mutex, which one thread may not lock twice.
    AddStaticText(textId == 0 ? std::string() : LoadString(textId), rect, binding, fill, fillColour);
}

void IPropertiesOwner::AddStaticText(const std::string& text, SPropertyRect rect, int32_t binding, bool fill,
                                     uint32_t fillColour) {
    CPropertyControl control;
    control.kind = CPropertyControl::Static;
    // The list gets one entry even when the text is empty, unlike edits and sliders, whose list
    // stays empty without a text.
    control.texts = {text};
    control.rect = rect;
    control.fill = fill;
    control.fillColour = fillColour;
    AddControl(std::move(control), binding);
}

namespace {
CPropertyControl TextControl(int32_t kind, uint32_t textId, SPropertyRect rect) {
    CPropertyControl control;
    control.kind = kind;
    control.texts = {LoadString(textId)};
    control.rect = rect;
    return control;
}
} // namespace

void IPropertiesOwner::AddPushButton(uint32_t textId, SPropertyRect rect, int32_t binding) {
    AddControl(TextControl(CPropertyControl::PushButton, textId, rect), binding);
}

void IPropertiesOwner::AddCheckBox(uint32_t textId, SPropertyRect rect, int32_t binding) {
    AddControl(TextControl(CPropertyControl::CheckBox, textId, rect), binding);
}

void IPropertiesOwner::AddRadioButton(uint32_t textId, SPropertyRect rect, int32_t binding, int32_t value) {
    CPropertyControl control = TextControl(CPropertyControl::RadioButton, textId, rect);
    // The value must be set before AddControl, which derives the button's id from it. A group is
    // built by one call per button after a single item.
    control.value = value;
    AddControl(std::move(control), binding);
}

void IPropertiesOwner::AddComboBox(const std::vector<uint32_t>& textIds, SPropertyRect rect, int32_t binding,
                                   bool sorted) {
    // Texts keep the order of textIds, so entry n belongs to id n. The sorted flag is only passed
    // on with the control; nothing is sorted here.
    std::vector<std::string> texts;
    for (uint32_t id : textIds)
        texts.push_back(LoadString(id));
    AddComboBoxStrings(texts, rect, binding, sorted);
}

void IPropertiesOwner::AddComboBoxStrings(const std::vector<std::string>& texts, SPropertyRect rect,
                                          int32_t binding, bool sorted) {
    CPropertyControl control;
    control.kind = CPropertyControl::ComboBox;
    control.texts = texts;
    control.rect = rect;
    control.sorted = sorted;
    AddControl(std::move(control), binding);
}

void IPropertiesOwner::AddEdit(SPropertyRect rect, int32_t binding, int32_t subKind, int32_t minimum,
                               int32_t maximum, SPropertyRect secondRect, uint32_t secondTextId) {
    CPropertyControl control;
    control.kind = CPropertyControl::Edit;
    control.subKind = subKind;
    control.minimum = minimum;
    control.maximum = maximum;
    control.rect = rect;
    control.secondRect = secondRect;
    // Text id 0 leaves the control without a second text, though secondRect is stored either way.
    if (secondTextId != 0)
        control.texts = {LoadString(secondTextId)};
    AddControl(std::move(control), binding);
}

void IPropertiesOwner::AddSlider(SPropertyRect rect, int32_t minimum, int32_t maximum, int32_t binding,
                                 bool showValue, SPropertyRect labelRect, const std::string& format) {
    CPropertyControl control;
    control.kind = CPropertyControl::Slider;
    // The sub-kind alone records whether the value is shown; labelRect is stored in both cases.
    control.subKind = showValue ? CPropertyControl::kSliderWithValue : 0;
    control.minimum = minimum;
    control.maximum = maximum;
    control.rect = rect;
    control.secondRect = labelRect;
    if (!format.empty())
        control.texts = {format};
    AddControl(std::move(control), binding);
}

CPropertyItem* IPropertiesOwner::AddBool(int32_t id, bool load, bool defaultValue) {
    return Register(std::make_unique<CPropertyItem_bool>(id, defaultValue), load);
}

CPropertyItem* IPropertiesOwner::AddInt(int32_t id, bool load, int32_t defaultValue) {
    return Register(std::make_unique<CPropertyItem_int>(id, defaultValue), load);
}

CPropertyItem* IPropertiesOwner::AddDword(int32_t id, bool load, uint32_t defaultValue) {
    return Register(std::make_unique<CPropertyItem_dword>(id, defaultValue), load);
}

CPropertyItem* IPropertiesOwner::AddDouble(int32_t id, bool load, double defaultValue) {
    return Register(std::make_unique<CPropertyItem_double>(id, defaultValue), load);
}

CPropertyItem* IPropertiesOwner::AddString(int32_t id, bool load, const std::string& defaultValue,
                                           bool emptyMeansDefault) {
    return Register(std::make_unique<CPropertyItem_string>(id, defaultValue, emptyMeansDefault), load);
}

CPropertyItem* IPropertiesOwner::AddCommand(int32_t id, uint32_t commandId) {
    // A command has no value to fetch from the profile, so it is registered with loading off.
    return Register(std::make_unique<CPropertyItem_command>(id, commandId), false);
}

bool IPropertiesOwner::GetPreferenceBool(int32_t id) const {
    std::shared_lock lock(m_mutex);
    return GetValue<CPropertyItem_bool, bool>(m_preferences.get(), id, 'b', false, false);
}

int32_t IPropertiesOwner::GetPreferenceInt(int32_t id) const {
    std::shared_lock lock(m_mutex);
    return GetValue<CPropertyItem_int, int32_t>(m_preferences.get(), id, 'i', 0, -1);
}

double IPropertiesOwner::GetPreferenceDouble(int32_t id) const {
    std::shared_lock lock(m_mutex);
    return GetValue<CPropertyItem_double, double>(m_preferences.get(), id, 'd', 0.0, -1.0);
}

std::string IPropertiesOwner::GetPreferenceString(int32_t id) const {
    std::shared_lock lock(m_mutex);
    // The string is returned as a copy, so it stays valid after the lock is released. A missing
    // set gives an empty string, a missing item the text "error".
    return GetValue<CPropertyItem_string, std::string>(m_preferences.get(), id, 's', "", "error");
}

uint32_t IPropertiesOwner::GetPreferenceDword(int32_t id) const {
    std::shared_lock lock(m_mutex);
    // Both fallbacks are 0 here, so a missing dword looks the same as a stored 0.
    return GetValue<CPropertyItem_dword, uint32_t>(m_preferences.get(), id, '2', 0u, 0u);
}

bool IPropertiesOwner::GetSettingBool(int32_t id) const {
    std::shared_lock lock(m_mutex);
    return GetValue<CPropertyItem_bool, bool>(m_settings.get(), id, 'b', false, false);
}

int32_t IPropertiesOwner::GetSettingInt(int32_t id) const {
    std::shared_lock lock(m_mutex);
    return GetValue<CPropertyItem_int, int32_t>(m_settings.get(), id, 'i', 0, -1);
}

std::string IPropertiesOwner::GetSettingString(int32_t id) const {
    std::shared_lock lock(m_mutex);
    return GetValue<CPropertyItem_string, std::string>(m_settings.get(), id, 's', "", "error");
}

uint32_t IPropertiesOwner::GetSettingDword(int32_t id) const {
    std::shared_lock lock(m_mutex);
    return GetValue<CPropertyItem_dword, uint32_t>(m_settings.get(), id, '2', 0u, 0u);
}

// Needs m_mutex held exclusively by the caller. An unknown id, or one of another kind, is ignored
// without a report.
template <class TKind, class TValue>
void IPropertiesOwner::SetValue(CPropertySet* set, int32_t id, char typeLetter, const TValue& value) {
    if (set == nullptr)
        return;
    TKind* item = set->FindItemOfKind<TKind>(id, typeLetter);
    if (item == nullptr)
        return;
    // The item must hold the new value first, because SaveToProfile is given only the store. Each
    // change to a persistent set is written at once; in other sets it stays in memory.
    item->SetCurrent(value);
    if (set->IsPersistent() && m_profile != nullptr)
        item->SaveToProfile(*m_profile);
}

void IPropertiesOwner::SetPreferenceBool(int32_t id, bool value) {
    std::unique_lock lock(m_mutex);
    SetValue<CPropertyItem_bool>(m_preferences.get(), id, 'b', value);
}

void IPropertiesOwner::SetPreferenceInt(int32_t id, int32_t value) {
    std::unique_lock lock(m_mutex);
    SetValue<CPropertyItem_int>(m_preferences.get(), id, 'i', value);
}

void IPropertiesOwner::SetPreferenceString(int32_t id, const std::string& value) {
    std::unique_lock lock(m_mutex);
    SetValue<CPropertyItem_string>(m_preferences.get(), id, 's', value);
}

void IPropertiesOwner::SetSettingBool(int32_t id, bool value) {
    std::unique_lock lock(m_mutex);
    SetValue<CPropertyItem_bool>(m_settings.get(), id, 'b', value);
}

void IPropertiesOwner::SetSettingInt(int32_t id, int32_t value) {
    std::unique_lock lock(m_mutex);
    SetValue<CPropertyItem_int>(m_settings.get(), id, 'i', value);
}

void IPropertiesOwner::SetSettingString(int32_t id, const std::string& value) {
    std::unique_lock lock(m_mutex);
    SetValue<CPropertyItem_string>(m_settings.get(), id, 's', value);
}

void IPropertiesOwner::SetSettingDword(int32_t id, uint32_t value) {
    std::unique_lock lock(m_mutex);
    SetValue<CPropertyItem_dword>(m_settings.get(), id, '2', value);
}

void IPropertiesOwner::ResetAllToDefaults() {
    std::unique_lock lock(m_mutex);
    for (CPropertySet* set : {m_preferences.get(), m_settings.get()}) {
        if (set == nullptr)
            continue;
        // Defaults go into the edited values first, and the commit then makes them current. No
        // save to the profile is requested here, unlike in CommitPreferenceEdits.
        set->ResetAllEditsToDefault();
        set->CommitAll(true);
    }
}

void IPropertiesOwner::ReloadAllFromProfile() {
    std::unique_lock lock(m_mutex);
    for (CPropertySet* set : {m_preferences.get(), m_settings.get()}) {
        if (set == nullptr)
            continue;
        // Passes true where Register passes false, and so needs the commit that follows to bring
        // the loaded values into use.
        set->LoadAllFromProfile(m_profile, true);
        set->CommitAll(true);
    }
}

void IPropertiesOwner::WriteToDocument(CZudWriter& writer) const {
    // A shared lock is enough for writing out: getters may run meanwhile, but no setter can change
    // a value between the two blocks. The block order must match ReadFromDocument.
    std::shared_lock lock(m_mutex);
    // A score record always holds two blocks; a set that does not exist is written as an empty block.
    for (const CPropertySet* set : {m_preferences.get(), m_settings.get()}) {
        if (set != nullptr)
            set->WriteToDocument(writer);
        else
            writer.WriteU32(0);
    }
}

bool IPropertiesOwner::ReadFromDocument(CZudReader& reader, size_t endPosition) {
    std::unique_lock lock(m_mutex);
    for (CPropertySet* set : {m_preferences.get(), m_settings.get()}) {
        // The block of a set this owner does not have is read past, so the next block is read from its start.
        CPropertySet none(false);
        // Stops at the first block that fails. If that is the second one, the preferences already
        // read are not rolled back, so a false result can leave the owner partly updated.
        if (!(set != nullptr ? set : &none)->ReadFromDocument(reader, endPosition))
            return false;
    }
    return true;
}

void IPropertiesOwner::CommitPreferenceEdits() {
    std::unique_lock lock(m_mutex);
    if (m_preferences == nullptr)
        return;
    // Commit comes before the save so that the profile receives the accepted edits. The settings
    // are left alone.
    m_preferences->CommitAll(true);
    m_preferences->SaveAllToProfile(m_profile);
}

int IPropertiesOwner::ShowDialog(PropertiesCommandSink sink, bool mode, int32_t startPage) {
    constexpr int kCancel = CDialogPropertiesManager::kCancelId;
    // Without preferences there is nothing to show, and the caller gets the same answer as for a
    // cancelled dialog.
    if (m_preferences == nullptr)
        return kCancel;
    CDialogPropertiesManager dialog(*this, mode, startPage, std::move(sink));
    {
        // The edited values start equal to the current ones.
        std::shared_lock lock(m_mutex);
        // The flag false copies current to edited, the reverse of the commits with true, and drops
        // edits left from an earlier dialog. The lock ends with this block: if it were held while
        // the dialog runs, an owner call that needs m_mutex exclusively would wait forever.
        for (const auto& [id, item] : m_preferences->GetItems())
            item->CommitEdit(false);
    }
    // The lambda refers to the local dialog, so it has to finish before this method returns.
    const int result = RunDialogRequest([&dialog] {
        // Initialisation comes first, as the question below takes its caption and page text from
        // the dialog.
        dialog.OnInitDialog();
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::PropertiesDialog;
            question.caption = dialog.GetCaption();
            question.text = dialog.GetSelectedPageCaption();
            question.buttons = {"Restore default", "OK", "Apply", "Cancel"};
            // With an answerer no window host is used. Only OK is carried out; "Apply" and
            // "Restore default" end like Cancel, without reaching the dialog's command handling.
            if (answerer->Answer(question).button != CDialogPropertiesManager::kOkId)
                return kCancel;
            dialog.OnCommand(CDialogPropertiesManager::kOkId);
            return dialog.GetResult();
        }
        IPropertiesDialogHost* host = GetPropertiesDialogHost();
        return host != nullptr ? host->RunModal(dialog) : kCancel;
    });
    // A request that could not be run is reported as Cancel, so callers need not know
    // kUiRequestFailed.
    return result == kUiRequestFailed ? kCancel : result;
}
