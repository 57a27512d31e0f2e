#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The program's persistent profile: named sections holding named values, each an integer, a text or a block
// of bytes. It stands where the per-user registry key of the maker stands on the system the program was first
// written for; the application shell backs it with an INI file, tests with CMemoryProfileStore.
//
// Section and value names compare without regard to ASCII case, as registry names do. A value has one kind;
// reading it as another kind follows the text form: an integer reads as its decimal text, a text that holds
// exactly one decimal integer reads as that integer, and a byte block reads only as a byte block.
// Implementations are safe to call from several threads.
class IProfileStore {
public:
    virtual ~IProfileStore() = default;

    // The integer stored under the name, or defaultValue when there is none (or it has no integer form).
    virtual int32_t GetInt(std::string_view section, std::string_view name, int32_t defaultValue) const = 0;
    // The text stored under the name, or nothing when there is none.
    virtual std::optional<std::string> GetString(std::string_view section, std::string_view name) const = 0;
    // The byte block stored under the name, or nothing when there is none.
    virtual std::optional<std::vector<uint8_t>> GetBinary(std::string_view section,
                                                          std::string_view name) const = 0;

    // Each write replaces whatever the name held, of any kind. False when the value could not be stored.
    virtual bool WriteInt(std::string_view section, std::string_view name, int32_t value) = 0;
    virtual bool WriteString(std::string_view section, std::string_view name, std::string_view value) = 0;
    virtual bool WriteBinary(std::string_view section, std::string_view name,
                             std::span<const uint8_t> value) = 0;

    // The text stored under the name, or defaultValue when there is none.
    std::string GetString(std::string_view section, std::string_view name,
                          std::string_view defaultValue) const {
        std::optional<std::string> value = GetString(section, name);
        return value ? std::move(*value) : std::string(defaultValue);
    }
};
