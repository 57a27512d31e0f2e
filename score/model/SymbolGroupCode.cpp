#include "score/model/SymbolGroupCode.h"

#include <map>

#include "platform/StringTable.h"

namespace {

// The value words ("double" … "128th") are numbered from these bases by the letter's character code, so
// that 'A' and 'a' both give the breve's word.
constexpr uint32_t kNoteValueWordBase = 25036;
constexpr uint32_t kRestValueWordBase = 25004;
constexpr uint32_t kWordNote = 25110;
constexpr uint32_t kWordNotes = 25111;
constexpr uint32_t kWordRest = 25112;
constexpr uint32_t kWordRests = 25113;
constexpr uint32_t kWordDotted = 25114;
constexpr uint32_t kWordAnd = 25129;

bool IsRestCode(char letter) {
    return letter >= 'a' && letter <= 'z';
}

// The number of whole two-character codes; an odd last character does not count.
size_t CodeCount(std::string_view code) {
    return code.size() / 2;
}

} // namespace

int CountLeadingRests(std::string_view code) {
    int count = 0;
    for (size_t i = 0; i < CodeCount(code) && IsRestCode(code[2 * i]); ++i)
        ++count;
    return count;
}

int CountTrailingRests(std::string_view code) {
    int count = 0;
    for (size_t i = CodeCount(code); i > 0 && IsRestCode(code[2 * (i - 1)]); --i)
        ++count;
    return count;
}

std::string DescribeSymbolGroup(std::string_view code) {
    // std::string's ordering is byte-wise, so capital (note) codes come before small (rest) ones.
    std::map<std::string, int> counts;
    for (size_t i = 0; i < CodeCount(code); ++i)
        ++counts[std::string(code.substr(2 * i, 2))];

    std::string text;
    size_t index = 0;
    for (const auto& [symbol, count] : counts) {
        if (index > 0)
            text += index + 1 == counts.size() ? " " + LoadString(kWordAnd) + " " : ", ";
        ++index;
        const auto letter = static_cast<unsigned char>(symbol[0]);
        const bool rest = IsRestCode(symbol[0]);
        text += LoadString((rest ? kRestValueWordBase : kNoteValueWordBase) + letter) + " ";
        if (symbol[1] >= '1')
            text += LoadString(kWordDotted) + " ";
        if (rest)
            text += LoadString(count == 1 ? kWordRest : kWordRests);
        else
            text += LoadString(count == 1 ? kWordNote : kWordNotes);
    }
    return text;
}

void CScaledSize::Set(int32_t newWidth, int32_t newHeight, double percent) {
    scaledWidth = static_cast<int32_t>(newWidth * percent / 100.0);
    scaledHeight = static_cast<int32_t>(percent * newHeight / 100.0);
    width = newWidth;
    height = newHeight;
}
