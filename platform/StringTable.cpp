#include "platform/StringTable.h"

#include <algorithm>

using string_table_detail::kStringTableCount;
using string_table_detail::kStringTableEntries;
using string_table_detail::SStringTableEntry;

std::string LoadString(uint32_t id) {
    const SStringTableEntry* begin = kStringTableEntries;
    const SStringTableEntry* end = kStringTableEntries + kStringTableCount;
    const SStringTableEntry* found =
        std::lower_bound(begin, end, id, [](const SStringTableEntry& e, uint32_t key) { return e.id < key; });
    if (found == end || found->id != id)
        return {};
    return std::string(found->text, found->length);
}

std::string LoadString(uint32_t id, std::string_view value) {
    std::string text = LoadString(id);
    if (size_t at = text.find("%1"); at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}
