#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CDurationChunk;
class CVerticalEventChunk;

// One duration chunk as the voice-order analysis sees it.
struct tagVoiceSlot {
    // Highest and lowest staff position word: a chord's highest and lowest note head, a rest's own word.
    int32_t top = 0;
    int32_t bottom = 0;
    // Onset of the chunk's vertical event and that onset plus the chunk's nominal duration.
    int32_t onset = 0;
    int32_t end = 0;
    // Order of the end among the slots of a reference; -1 until ranked.
    int32_t rank = -1;
    // -1 stem up, +1 stem down, 0 otherwise (only chords of a half note or shorter outside grace events).
    int32_t stem = 0;
    CDurationChunk* chunk = nullptr;
};

// The four voice slots of one vertical event seen through a permutation: slot i describes the chunk in voice
// perm[i] of the event, or is empty when that voice is.
class CVoicesStruct {
public:
    using Order = std::array<int32_t, 4>;
    static constexpr Order kIdentity = {0, 1, 2, 3};

    virtual ~CVoicesStruct() = default;

    // Describes the event through the permutation (the identity when none is given).
    void Fill(const CVerticalEventChunk* event, const Order* permutation = nullptr);
    // Describes a chunk of another event in slot i (a note still sounding in a voice the reference lacks).
    void SetSlot(int i, CDurationChunk* chunk);
    const tagVoiceSlot* GetSlot(int i) const { return m_slots[size_t(i)].get(); }
    tagVoiceSlot* GetSlot(int i) { return m_slots[size_t(i)].get(); }
    const Order& GetPerm() const { return m_perm; }
    const CVerticalEventChunk* GetEvent() const { return m_event; }
    // Exchanges the slot records and permutation entries of two slots.
    void SwapSlots(int a, int b);
    // Every slot holds the same chunk (or is empty) in both.
    bool SameChunksAs(const CVoicesStruct& other) const;
    int OccupiedCount() const;

private:
    std::array<std::unique_ptr<tagVoiceSlot>, 4> m_slots;
    Order m_perm = kIdentity;
    const CVerticalEventChunk* m_event = nullptr;
};

// Proposes the order of the four voices of a vertical event, so that each voice continues the voice of the
// same number before it: a melody stays in one voice, stems keep their direction and notes still sounding
// keep their voice. The event is compared with a reference built from the events before it (the event after
// it, for a grace event); every admissible permutation is scored and the cheapest wins. With nothing to
// compare with, the voices are ordered by pitch, the highest first.
class CVoicesAnalysis {
public:
    using Order = CVoicesStruct::Order;

    // Writes the proposed order: order[i] is the current voice that should become voice i. Returns 1.
    int FindVoiceOrder(const CVerticalEventChunk* event, Order& order);

    // The order by pitch: voices with a permanent voice keep it; the others, empty ones last, go from the
    // highest top down (on equal tops a stem-down chord first).
    static void DefaultOrder(const CVerticalEventChunk* event, Order& order);
    // The cost of a candidate against the reference; lower is better.
    static int64_t Cost(const CVoicesStruct& candidate, const CVoicesStruct& reference,
                        const Order& defaultOrder);

    // The reference of an ordinary event: the previous non-grace event of the measure, with the voices it
    // leaves empty filled by earlier notes still sounding, ranked by their ends. False without a previous
    // event.
    static bool FillFromPrevious(const CVerticalEventChunk* event, CVoicesStruct& reference);
    // The reference of a grace event: the next event along the staff, unranked. False without one.
    static bool FillFromNext(const CVerticalEventChunk* event, CVoicesStruct& reference);

    // The admissible permutations of the event, in lexicographic order, without repeats of the same chunks.
    void AddAllPermutations(const CVerticalEventChunk* event);
    const std::vector<std::unique_ptr<CVoicesStruct>>& GetCandidates() const { return m_candidates; }

private:
    static bool IsAdmissible(const CVoicesStruct& candidate);

    std::vector<std::unique_ptr<CVoicesStruct>> m_candidates;
    std::vector<std::unique_ptr<CVoicesStruct>> m_discarded;
};
