#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The program's texts, addressed by numeric id. They are kept in resources/strings/*.txt and compiled in at
// build time (format: resources/strings/README.md). Texts are UTF-8.

// Returns the text with the given id, or an empty text when no text has that id.
std::string LoadString(uint32_t id);
// The text with the given id with its first "%1" replaced by the value (the text as it is when it has none).
std::string LoadString(uint32_t id, std::string_view value);
// The text with the given id with every "%1", "%2" and "%3" replaced by the values, in one pass, so that a
// value holding "%2" (a file name, say) stays as it is.
std::string LoadString(uint32_t id, std::string_view first, std::string_view second,
                       std::string_view third = {});

namespace string_table_detail {
// One compiled text. The generated table is sorted by id with every id once.
struct SStringTableEntry {
    uint32_t id;
    const char* text;
    uint32_t length;
};
extern const SStringTableEntry* const kStringTableEntries;
extern const size_t kStringTableCount;
} // namespace string_table_detail
