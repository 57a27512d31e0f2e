// Placing the system bounds a pasted range needs: copies of a system's meter, and splitting systems so that a
// range starts and ends on system bounds.
#include <algorithm>
#include <cstdint>

#include "midi/model/Midi.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "score/undo/OperationTransaction.h"

CMidiSystem* CMidiPart::InsertSystemCopy(const CMidiSystem* source, int index) {
    if (!source || GetSystemCount() >= kMaxSystems)
        return nullptr;
    CMidiSystem* system = InsertSystem(source->GetId(), index, true);
    if (!system)
        return nullptr;
    system->SetSignatureFields(source->GetNumerator(), source->GetDenominator(), source->GetClocksPerClick(),
                               source->GetThirtySecondsPerQuarter());
    system->SetMeasureCount(source->GetMeasureCount());
    system->SetFree(source->IsFree());
    return system;
}

bool CMidiPart::AlignSystems(COperationTransaction* transaction, int32_t start, int32_t length) {
    const int64_t end = int64_t(start) + std::max(length, int32_t(0));
    if (start < 0 || end > INT32_MAX)
        return false;
    // The part reaches the end of the range; the systems of several bars that the range reaches (a linked
    // part's multi-measure rests) are split bar by bar, so each bound lies on the bar line of a system of its
    // own. A bound inside a bar stays inside that bar's system: a system never splits a bar.
    if (!ExtendToTick(transaction, int32_t(end), true))
        return false;
    return SplitMultiRests(transaction, start, length) != nullptr;
}
