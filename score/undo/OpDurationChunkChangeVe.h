#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/VerticalEventOperation.h"

// Moves a chord, tablature chord or rest into a voice slot of another vertical event. It keeps two paths: its
// own (the chunk in its current event) and the destination event's.
class COpDurationChunkChangeVe : public CVerticalEventOperation {
public:
    // From the live objects: the chunk moves from its event into the destination's slot.
    COpDurationChunkChangeVe(CVerticalEventChunk* destination, CDurationChunk* chunk, int32_t voice);
    // From stored values: the chunk's path (event and chunk), the destination event's path, the slot the
    // chunk holds and the slot it goes to.
    COpDurationChunkChangeVe(const Path& path, const Path& destination, int32_t oldVoice, int32_t newVoice);

    // Resolves both paths and moves the chunk; false (nothing changed) when either fails or the destination
    // refuses the chunk.
    bool Execute() override;
    // The move back: own path the destination with the chunk's id, destination the former event, slots
    // exchanged.
    std::unique_ptr<COperation> CreateInverse() const override;
    void ResetTargets() override;

    const Path& GetDestination() const { return m_destination; }
    int32_t GetOldVoice() const { return m_oldVoice; }
    int32_t GetNewVoice() const { return m_newVoice; }

private:
    Path m_destination;
    bool m_destinationResolved = false;
    int32_t m_oldVoice;
    int32_t m_newVoice;
};

// Takes the chunk out of its event and lets the destination take it into the slot (the first free one for
// -1). When the destination refuses, the chunk goes back into its former slot and the answer is false. A
// chunk without event is not moved.
bool MoveDurationChunkToEvent(CDurationChunk* chunk, CVerticalEventChunk* destination, int32_t voice);
