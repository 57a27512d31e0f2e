#include "recognition/symbols/LocMgrFingering.h"

#include <array>

#include "recognition/engine/RecogPageResult.h"

namespace {

// A page keeps its fingerings when this many of the digits 1 to 5 occur at least kMinOccurrences times.
constexpr int kMinFrequentDigits = 3;
constexpr int kMinOccurrences = 3;

} // namespace

int CLocMgrFingering::GetMeanHeight(int stave) const {
    int64_t sum = 0;
    int count = 0;
    for (int i = 0; i < GetCount(); ++i) {
        const TLocMgrData& item = ItemAt(i);
        if (item.stave != stave)
            continue;
        sum += int64_t(item.bottom) - item.top;
        ++count;
    }
    return count == 0 ? 0 : int(sum / count);
}

void CLocMgrFingering::Finish() {
    std::array<int, 10> counts{};
    for (int i = 0; i < GetCount(); ++i) {
        const int digit = ItemAt(i).value;
        if (digit >= 0 && digit <= 9)
            ++counts[size_t(digit)];
    }
    int frequent = 0;
    for (int digit = 1; digit <= 5; ++digit)
        if (counts[size_t(digit)] >= kMinOccurrences)
            ++frequent;
    if (frequent < kMinFrequentDigits)
        RemoveAll();
}

void CLocMgrFingering::ApplyItem(int, CRecogPageResult&, int cursor) {
    // A fingering becomes a text of its digit, twice the stave's mean digit height tall; the page result
    // places no texts, so nothing is created.
    CRecogPageResult::IgnoreSymbol(cursor);
}
