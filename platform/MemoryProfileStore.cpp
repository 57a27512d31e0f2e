/*
 * Holds typed values in a map of sections, each a map of names, and converts between numbers and
 * text on reading. The public methods defined here lock m_mutex and then work through Find, Store
 * or the map itself. Find and Store do not lock, and the mutex is not recursive, so code that
 * holds it must not call those public methods. Both map levels order their keys by SCaseBlindLess,
 * so a lookup in another case reaches the same entry.
 */
#include "platform/MemoryProfileStore.h"

#include <charconv>

namespace {

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Parses a text that is exactly one decimal integer in the 32-bit signed range.
std::optional<int32_t> ParseInt(const std::string& text) {
    int32_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no blanks and takes no plus sign. "12" gives 12, while "12 " stops before
    // the end, "+12" does not match and "3000000000" is out of range; these three give no value.
    auto [next, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || next != end || text.empty())
        return std::nullopt;
    return value;
}

} // namespace

bool CMemoryProfileStore::SCaseBlindLess::operator()(std::string_view a, std::string_view b) const {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        char ca = LowerAscii(a[i]);
        char cb = LowerAscii(b[i]);
        // Compared as unsigned so that bytes above 0x7F sort after ASCII whether or not char is
        // signed.
        if (ca != cb)
            return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb);
    }
    // A name that is a prefix of the other sorts first, "ab" before "abc". Names that differ only
    // in case are less in neither direction, which is what makes the map treat them as one key.
    return a.size() < b.size();
}

// The returned pointer refers into the map, so it may be used only while the caller still holds
// the lock; a later Store or Clear can change or destroy the value.
const CMemoryProfileStore::Value* CMemoryProfileStore::Find(std::string_view section,
                                                            std::string_view name) const {
    auto s = m_sections.find(section);
    if (s == m_sections.end())
        return nullptr;
    auto v = s->second.find(name);
    return v == s->second.end() ? nullptr : &v->second;
}

// The caller must hold the lock. An existing entry keeps the spelling of its first write, and its
// new value may be of another kind than the old one.
void CMemoryProfileStore::Store(std::string_view section, std::string_view name, Value value) {
    auto s = m_sections.find(section);
    if (s == m_sections.end())
        s = m_sections.emplace(std::string(section), Section()).first;
    auto v = s->second.find(name);
    if (v == s->second.end())
        s->second.emplace(std::string(name), std::move(value));
    else
        v->second = std::move(value);
}

int32_t CMemoryProfileStore::GetInt(std::string_view section, std::string_view name,
                                    int32_t defaultValue) const {
    std::lock_guard lock(m_mutex);
    const Value* value = Find(section, name);
    if (value == nullptr)
        return defaultValue;
    if (const int32_t* number = std::get_if<int32_t>(value))
        return *number;
    // Text that is a whole number is converted; other text and binary values give the default.
    if (const std::string* text = std::get_if<std::string>(value))
        return ParseInt(*text).value_or(defaultValue);
    return defaultValue;
}

std::optional<std::string> CMemoryProfileStore::GetString(std::string_view section,
                                                          std::string_view name) const {
    std::lock_guard lock(m_mutex);
    const Value* value = Find(section, name);
    if (value == nullptr)
        return std::nullopt;
    if (const std::string* text = std::get_if<std::string>(value))
        return *text;
    // A number is returned as decimal text, so a value from WriteInt can be read either way.
    // Binary data has no text form and answers nullopt.
    if (const int32_t* number = std::get_if<int32_t>(value))
        return std::to_string(*number);
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> CMemoryProfileStore::GetBinary(std::string_view section,
                                                                   std::string_view name) const {
    std::lock_guard lock(m_mutex);
    const Value* value = Find(section, name);
    if (value == nullptr)
        return std::nullopt;
    // Binary values are not converted: a number or a text under this name answers nullopt, as a
    // missing name does.
    if (const std::vector<uint8_t>* bytes = std::get_if<std::vector<uint8_t>>(value))
        return *bytes;
    return std::nullopt;
}

bool CMemoryProfileStore::WriteInt(std::string_view section, std::string_view name, int32_t value) {
    std::lock_guard lock(m_mutex);
    Store(section, name, value);
    return true;
}

bool CMemoryProfileStore::WriteString(std::string_view section, std::string_view name,
                                      std::string_view value) {
    std::lock_guard lock(m_mutex);
    Store(section, name, std::string(value));
    return true;
}

bool CMemoryProfileStore::WriteBinary(std::string_view section, std::string_view name,
                                      std::span<const uint8_t> value) {
    std::lock_guard lock(m_mutex);
    Store(section, name, std::vector<uint8_t>(value.begin(), value.end()));
    return true;
}

bool CMemoryProfileStore::HasValue(std::string_view section, std::string_view name) const {
    std::lock_guard lock(m_mutex);
    return Find(section, name) != nullptr;
}

void CMemoryProfileStore::Clear() {
    std::lock_guard lock(m_mutex);
    m_sections.clear();
}

std::vector<CMemoryProfileStore::SEntry> CMemoryProfileStore::GetAllEntries() const {
    std::lock_guard lock(m_mutex);
    // Entries are copied under the lock, so the caller can work through them while other threads
    // go on writing. The nested map order gives the sorted result.
    std::vector<SEntry> entries;
    for (const auto& [section, values] : m_sections)
        for (const auto& [name, value] : values)
            entries.push_back({section, name, value});
    return entries;
}
