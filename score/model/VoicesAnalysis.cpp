/*
 * Chooses which of an event's four voices should become voices 0 to 3 by comparing arrangements
 * with the neighbouring music. FindVoiceOrder writes the order by pitch as a fallback, then fills
 * a reference from the earlier events, or from the next one for a grace event. AddAllPermutations
 * collects the distinct arrangements that pass IsAdmissible, and Cost weighs each against the
 * reference. The cheapest one replaces the fallback. The chunks are only read; applying the order
 * is left to the caller.
 */
#include "score/model/VoicesAnalysis.h"

#include <algorithm>
#include <cstdlib>

#include "score/model/DurationChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/BeamChunkData.h"

namespace {

constexpr int kSlots = 4;
// Far above the most a matched slot can cost (329990, with rank 3, opposite stems and the largest
// gap), so the number of matched slots decides before anything else.
constexpr int64_t kEmptySlotCost = 10000000;
// Stays below 1000, the weight of one step of stem difference, so distance can never outweigh a
// stem.
constexpr int64_t kMaxGap = 999;
// Chords of this note-value code or shorter (half notes and shorter) have a stem direction that counts.
constexpr int kLongestStemmedCode = 2;

// A chunk that is neither chord nor rest keeps 0 for both positions and for the stem.
std::unique_ptr<tagVoiceSlot> DescribeChunk(CDurationChunk* chunk) {
    auto slot = std::make_unique<tagVoiceSlot>();
    slot->chunk = chunk;
    const CVerticalEventChunk* event = chunk->GetVerticalEvent();
    if (const auto* chord = dynamic_cast<const CStemChunk*>(chunk)) {
        slot->top = chord->GetHighestPosition();
        slot->bottom = chord->GetLowestPosition();
        if (chunk->GetNoteValue() > kLongestStemmedCode && !(event && event->IsGrace()))
            slot->stem = chord->IsStemDown() ? 1 : -1;
    } else if (const auto* rest = dynamic_cast<const CRestChunk*>(chunk)) {
        slot->top = rest->GetPositionWord();
        slot->bottom = rest->GetPositionWord();
    }
    slot->onset = event ? event->GetOnset() : 0;
    // The sum is made in 64 bits and clamped, so a huge duration cannot wrap round to an early
    // end.
    slot->end =
        int32_t(std::clamp<int64_t>(int64_t(slot->onset) + chunk->GetDuration(true), INT32_MIN, INT32_MAX));
    return slot;
}

// The voice of the earlier chord whose ties lead into the chord, -1 when none does.
int32_t TiedFromVoice(const CDurationChunk* chunk) {
    const auto* chord = dynamic_cast<const CStemChunk*>(chunk);
    if (!chord)
        return -1;
    // The first head tied from another chord decides; later heads are not looked at, even if their
    // ties come from a different voice.
    for (int i = 0; i < chord->GetNoteCount(); ++i) {
        const CNoteChunk* note = chord->GetNoteAt(i);
        const CNoteChunk* from = note ? note->GetTiedFromHead() : nullptr;
        const CDurationChunk* earlier = from ? from->GetStem() : nullptr;
        if (earlier && earlier != chunk)
            return earlier->GetVoice();
    }
    return -1;
}

} // namespace

// ---- CVoicesStruct
// ------------------------------------------------------------------------------------------

void CVoicesStruct::Fill(const CVerticalEventChunk* event, const Order* permutation) {
    m_event = event;
    m_perm = permutation ? *permutation : kIdentity;
    for (int i = 0; i < kSlots; ++i) {
        CDurationChunk* chunk = event ? event->GetVoiceChunk(m_perm[size_t(i)]) : nullptr;
        // Each Fill replaces all four records, so pointers taken from GetSlot before it are no
        // longer valid.
        m_slots[size_t(i)] = chunk ? DescribeChunk(chunk) : nullptr;
    }
}

void CVoicesStruct::SetSlot(int i, CDurationChunk* chunk) {
    m_slots[size_t(i)] = chunk ? DescribeChunk(chunk) : nullptr;
}

void CVoicesStruct::SwapSlots(int a, int b) {
    // Record and permutation entry must move together, or slot i would no longer describe voice
    // perm[i].
    std::swap(m_slots[size_t(a)], m_slots[size_t(b)]);
    std::swap(m_perm[size_t(a)], m_perm[size_t(b)]);
}

bool CVoicesStruct::SameChunksAs(const CVoicesStruct& other) const {
    for (int i = 0; i < kSlots; ++i) {
        const tagVoiceSlot* mine = GetSlot(i);
        const tagVoiceSlot* theirs = other.GetSlot(i);
        if ((mine ? mine->chunk : nullptr) != (theirs ? theirs->chunk : nullptr))
            return false;
    }
    return true;
}

int CVoicesStruct::OccupiedCount() const {
    return int(
        std::count_if(m_slots.begin(), m_slots.end(), [](const auto& slot) { return slot != nullptr; }));
}

// ---- CVoicesAnalysis
// ----------------------------------------------------------------------------------------

int CVoicesAnalysis::FindVoiceOrder(const CVerticalEventChunk* event, Order& order) {
    // AddAllPermutations only appends and compares with what is already there, so leftovers of an
    // earlier event would compete with this one.
    m_candidates.clear();
    m_discarded.clear();
    CVoicesStruct reference;
    const bool haveReference =
        event->IsGrace() ? FillFromNext(event, reference) : FillFromPrevious(event, reference);
    // Written before the early return, so the caller gets a usable order even without a reference.
    DefaultOrder(event, order);
    if (!haveReference)
        return 1;

    AddAllPermutations(event);
    const Order defaultOrder = order;
    int64_t best = 0;
    const CVoicesStruct* winner = nullptr;
    for (const std::unique_ptr<CVoicesStruct>& candidate : m_candidates) {
        // A null winner marks the first round, not the 0 in best: a grace event's reference keeps
        // rank -1, which can make a cost negative.
        const int64_t cost = Cost(*candidate, reference, defaultOrder);
        // Ties go to the candidate generated first.
        if (!winner || cost < best) {
            best = cost;
            winner = candidate.get();
        }
    }
    // When the rules for permanent voices, beams and ties contradict each other, no candidate is
    // left and the order by pitch stands.
    if (winner)
        order = winner->GetPerm();
    return 1;
}

void CVoicesAnalysis::DefaultOrder(const CVerticalEventChunk* event, Order& order) {
    CVoicesStruct slots;
    slots.Fill(event);
    order = CVoicesStruct::kIdentity;
    // Voices with a permanent voice keep their number; the others (empty ones included) are sorted.
    std::vector<int> free;
    for (int i = 0; i < kSlots; ++i) {
        const tagVoiceSlot* slot = slots.GetSlot(i);
        if (!slot || slot->chunk->GetPermanentVoice() == -1)
            free.push_back(i);
    }
    // Takes slot positions, not voices, and looks at the records as they stand after earlier
    // swaps. It is strict: equal entries answer false both ways, which keeps the sort stable.
    auto comesFirst = [&slots](int at, int before) {
        const tagVoiceSlot* a = slots.GetSlot(at);
        const tagVoiceSlot* b = slots.GetSlot(before);
        if (!a)
            return false;
        if (!b)
            return true;
        return a->top > b->top || (a->top == b->top && a->stem == 1 && b->stem != 1);
    };
    // A stable exchange sort over the free voices.
    const int n = int(free.size());
    // Each pass carries the entry that comes first down to free[k - 1]. With tops 3 and 8 in
    // voices 0 and 1 and the rest empty, one swap gives the order 1, 0, 2, 3.
    for (int k = 1; k < n; ++k) {
        for (int l = n - 1; l >= k; --l) {
            if (comesFirst(free[size_t(l)], free[size_t(l - 1)]))
                slots.SwapSlots(free[size_t(l)], free[size_t(l - 1)]);
        }
    }
    order = slots.GetPerm();
}

int64_t CVoicesAnalysis::Cost(const CVoicesStruct& candidate, const CVoicesStruct& reference,
                              const Order& defaultOrder) {
    int64_t cost = 0;
    for (int i = 0; i < kSlots; ++i) {
        const tagVoiceSlot* r = reference.GetSlot(i);
        const tagVoiceSlot* c = candidate.GetSlot(i);
        if (r && c) {
            // Overlapping ranges cost nothing; otherwise the distance is squared. A reference top
            // of 4 under a candidate bottom of 10 gives 36, and from 32 steps on the cap applies.
            int64_t gap = 0;
            if (r->top < c->bottom)
                gap = (int64_t(c->bottom) - r->top) * (int64_t(c->bottom) - r->top);
            else if (r->bottom > c->top)
                gap = (int64_t(r->bottom) - c->top) * (int64_t(r->bottom) - c->top);
            gap = std::min(gap, kMaxGap);
            // Rank weighs most, then stem, then distance. Rank 1, opposite stems and a gap of 36
            // give ((2 + 10) * 1000 + 36) * 10 = 120360.
            cost += ((std::abs(int64_t(r->stem) - c->stem) + 10 * int64_t(r->rank)) * 1000 + gap) * 10;
        } else {
            // A slot empty on both sides costs as much as one empty on one side. Two voices laid
            // on the reference's two leave 2 such slots, but shifted by one voice they leave 3.
            cost += kEmptySlotCost;
        }
        // All other terms are multiples of 10 and this adds at most 4, so it only settles
        // otherwise equal costs. Empty slots are left out because their entries depend on which
        // duplicate arrangement was kept.
        if (c && candidate.GetPerm()[size_t(i)] != defaultOrder[size_t(i)])
            cost += 1;
    }
    return cost;
}

bool CVoicesAnalysis::FillFromPrevious(const CVerticalEventChunk* event, CVoicesStruct& reference) {
    const CVerticalEventChunk* previous = event->GetPreviousVe(true, true);
    if (!previous)
        return false;
    const int32_t onset = previous->GetOnset();
    reference.Fill(previous);
    // Voices the previous event leaves empty take an earlier note that still sounds at its onset.
    for (const CVerticalEventChunk* earlier = previous->GetPreviousVe(true, true); earlier;
         earlier = earlier->GetPreviousVe(true, true)) {
        // The walk goes backwards and filled slots are skipped, so the nearest sounding note wins.
        for (int i = 0; i < kSlots; ++i) {
            if (reference.GetSlot(i))
                continue;
            CDurationChunk* chunk = earlier->GetVoiceChunk(i);
            // A note that ends exactly at the onset no longer sounds: from 0 with duration 480 it
            // does not reach an onset of 480, with 720 it does.
            if (chunk && int64_t(earlier->GetOnset()) + chunk->GetDuration(false) > onset)
                reference.SetSlot(i, chunk);
        }
    }
    // Rank the ends; the analysed event's extra voices shift the ranks down so that its voices can line up
    // with the latest ends.
    std::array<int32_t, kSlots> ends{};
    // Must follow the filling above, so that the notes held over are ranked too. The -1 of an
    // empty slot normally sorts before the real ends.
    for (int i = 0; i < kSlots; ++i)
        ends[size_t(i)] = reference.GetSlot(i) ? reference.GetSlot(i)->end : -1;
    std::array<int32_t, kSlots> sorted = ends;
    std::sort(sorted.begin(), sorted.end());
    CVoicesStruct analysed;
    analysed.Fill(event);
    const int shift = analysed.OccupiedCount() - 1;
    for (int i = 0; i < kSlots; ++i) {
        tagVoiceSlot* slot = reference.GetSlot(i);
        if (!slot)
            continue;
        // Equal ends share the first index. Ends 480, 960, 960 and one empty slot sort to -1, 480,
        // 960, 960 and give 1, 2, 2; an event with two voices shifts them to 0, 1, 1. Low ranks
        // are cheap, so voices that end early are continued first.
        const int first = int(std::find(sorted.begin(), sorted.end(), ends[size_t(i)]) - sorted.begin());
        slot->rank = std::max(first - shift, 0);
    }
    return true;
}

bool CVoicesAnalysis::FillFromNext(const CVerticalEventChunk* event, CVoicesStruct& reference) {
    const CVerticalEventChunk* next = event->GetNextVe(false, false);
    if (!next)
        return false;
    reference.Fill(next);
    return true;
}

void CVoicesAnalysis::AddAllPermutations(const CVerticalEventChunk* event) {
    // next_permutation reaches all 24 arrangements only when it starts from the sorted one.
    Order permutation = CVoicesStruct::kIdentity;
    do {
        auto candidate = std::make_unique<CVoicesStruct>();
        candidate->Fill(event, &permutation);
        // Swapping two empty voices changes nothing, so an event with one chunk yields 4 distinct
        // arrangements out of 24. Checking the kept candidates is enough: a repeat of a refused
        // one fails IsAdmissible again.
        const bool repeated =
            std::any_of(m_candidates.begin(), m_candidates.end(),
                        [&candidate](const auto& earlier) { return earlier->SameChunksAs(*candidate); });
        if (repeated || !IsAdmissible(*candidate))
            m_discarded.push_back(std::move(candidate));
        else
            m_candidates.push_back(std::move(candidate));
    } while (std::next_permutation(permutation.begin(), permutation.end()));
}

bool CVoicesAnalysis::IsAdmissible(const CVoicesStruct& candidate) {
    // Here i is the voice the chunk would get, while the beam and the tied chord are asked for the
    // voice they have now.
    for (int i = 0; i < kSlots; ++i) {
        const tagVoiceSlot* slot = candidate.GetSlot(i);
        if (!slot)
            continue;
        // A permanent voice is kept.
        const int32_t permanent = slot->chunk->GetPermanentVoice();
        if (permanent != -1 && permanent != i)
            return false;
        // A beamed chord other than the beam's first stays in the beam's voice.
        const CBeamChunkData* beam = slot->chunk->GetBeam();
        if (beam && !slot->chunk->IsBeamStart() && beam->GetVoice() != i)
            return false;
        // A chord that ties continue stays in the voice of the chord the ties come from.
        const int32_t tiedFrom = TiedFromVoice(slot->chunk);
        if (tiedFrom != -1 && tiedFrom != i)
            return false;
    }
    return true;
}
