/*
 * Looks texts up in the compiled table by binary search, which works only while the entries are
 * sorted by id. The overloads with values fill placeholders in a copy, so the table never changes.
 */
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
    // lower_bound stops at the first id not below the key: with ids 10 and 20, a search for 15
    // lands on 20, hence the second test.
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

std::string LoadString(uint32_t id, std::string_view first, std::string_view second, std::string_view third) {
    const std::string text = LoadString(id);
    std::string result;
    result.reserve(text.size() + first.size() + second.size() + third.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A "%4" or a final "%" is copied as it stands; "%2-%1" with a and b gives "b-a".
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '3') {
            result += text[i + 1] == '1' ? first : text[i + 1] == '2' ? second : third;
            ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}
