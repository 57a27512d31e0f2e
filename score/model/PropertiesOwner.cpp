#include "score/model/PropertiesOwner.h"

#include <mutex>

#include "platform/ProfileStore.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

namespace {

// The current value of an item of exactly that kind, or the answer for a missing set or item.
template <class TKind, class TValue>
TValue GetValue(const CPropertySet* set, int32_t id, char typeLetter, TValue noSet, TValue noItem) {
    if (set == nullptr)
        return noSet;
    const TKind* item = set->FindItemOfKind<TKind>(id, typeLetter);
    return item != nullptr ? item->GetCurrent() : noItem;
}

} // namespace

IPropertiesOwner::~IPropertiesOwner() = default;

IProfileStore* IPropertiesOwner::GetProfileStore() const {
    std::shared_lock lock(m_mutex);
    return m_profile;
}

void IPropertiesOwner::SetProfileStore(IProfileStore* profile) {
    std::unique_lock lock(m_mutex);
    m_profile = profile;
}

void IPropertiesOwner::CreatePreferenceSet(bool persistent) {
    std::unique_lock lock(m_mutex);
    m_preferences = std::make_unique<CPropertySet>(persistent);
    m_cursor = CPropertyLayoutCursor{m_preferences.get(), nullptr};
}

void IPropertiesOwner::CreateSettingSet(bool persistent) {
    std::unique_lock lock(m_mutex);
    m_settings = std::make_unique<CPropertySet>(persistent);
    m_cursor = CPropertyLayoutCursor{m_settings.get(), nullptr};
}

void IPropertiesOwner::SetDialogTitle(const std::string& title) {
    std::unique_lock lock(m_mutex);
    if (m_preferences)
        m_preferences->SetDialogTitle(title);
}

CPropertyItem* IPropertiesOwner::Register(std::unique_ptr<CPropertyItem> item, bool load) {
    std::unique_lock lock(m_mutex);
    if (m_cursor.set == nullptr)
        return nullptr;
    if (load)
        item->LoadFromProfile(m_profile, false);
    m_cursor.item = m_cursor.set->AddItem(std::move(item));
    return m_cursor.item;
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
    return GetValue<CPropertyItem_string, std::string>(m_preferences.get(), id, 's', "", "error");
}

uint32_t IPropertiesOwner::GetPreferenceDword(int32_t id) const {
    std::shared_lock lock(m_mutex);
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

template <class TKind, class TValue>
void IPropertiesOwner::SetValue(CPropertySet* set, int32_t id, char typeLetter, const TValue& value) {
    if (set == nullptr)
        return;
    TKind* item = set->FindItemOfKind<TKind>(id, typeLetter);
    if (item == nullptr)
        return;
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
        set->ResetAllEditsToDefault();
        set->CommitAll(true);
    }
}

void IPropertiesOwner::ReloadAllFromProfile() {
    std::unique_lock lock(m_mutex);
    for (CPropertySet* set : {m_preferences.get(), m_settings.get()}) {
        if (set == nullptr)
            continue;
        set->LoadAllFromProfile(m_profile, true);
        set->CommitAll(true);
    }
}

void IPropertiesOwner::WriteToDocument(CZudWriter& writer) const {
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
        if (!(set != nullptr ? set : &none)->ReadFromDocument(reader, endPosition))
            return false;
    }
    return true;
}
