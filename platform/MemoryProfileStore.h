#pragma once

#include <map>
#include <mutex>
#include <variant>

#include "platform/ProfileStore.h"

// A profile kept in memory only: what tests and tools use in place of the program's profile file. Values
// follow the rules of IProfileStore.
class CMemoryProfileStore : public IProfileStore {
public:
    int32_t GetInt(std::string_view section, std::string_view name, int32_t defaultValue) const override;
    std::optional<std::string> GetString(std::string_view section, std::string_view name) const override;
    std::optional<std::vector<uint8_t>> GetBinary(std::string_view section,
                                                  std::string_view name) const override;
    using IProfileStore::GetString;

    bool WriteInt(std::string_view section, std::string_view name, int32_t value) override;
    bool WriteString(std::string_view section, std::string_view name, std::string_view value) override;
    bool WriteBinary(std::string_view section, std::string_view name,
                     std::span<const uint8_t> value) override;

    // True when the section holds a value of that name, of any kind.
    bool HasValue(std::string_view section, std::string_view name) const;
    // Removes every section and value.
    void Clear();

    // One stored value with its section and name, for backends that write the whole profile to a file.
    using Value = std::variant<int32_t, std::string, std::vector<uint8_t>>;
    struct SEntry {
        std::string section;
        std::string name;
        Value value;
    };
    // Every value, sections and names in ascending case-blind order.
    std::vector<SEntry> GetAllEntries() const;

private:
    // Orders names by their ASCII lower-case form, so "Settings" and "settings" name the same section.
    struct SCaseBlindLess {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    using Section = std::map<std::string, Value, SCaseBlindLess>;

    const Value* Find(std::string_view section, std::string_view name) const;
    void Store(std::string_view section, std::string_view name, Value value);

    mutable std::mutex m_mutex;
    std::map<std::string, Section, SCaseBlindLess> m_sections;
};
