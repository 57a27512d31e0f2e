/*
 * Moves a chord, tablature chord or rest from one vertical event to another. Execute finds the
 * chunk by the operation's own path and the target event by a second one, lets
 * MoveDurationChunkToEvent do the transfer and then stores the slot really taken. CreateInverse
 * builds on that slot, so it describes the way back once Execute has succeeded.
 */
#include "score/undo/OpDurationChunkChangeVe.h"

#include "score/model/DurationChunk.h"
#include "score/model/VerticalEventChunk.h"

bool MoveDurationChunkToEvent(CDurationChunk* chunk, CVerticalEventChunk* destination, int32_t voice) {
    CVerticalEventChunk* source = chunk ? chunk->GetVerticalEvent() : nullptr;
    if (!source || !destination)
        return false;
    const int32_t formerVoice = chunk->GetVoice();
    // held owns the chunk until an event has accepted it; release then gives up ownership without
    // destroying the chunk.
    std::unique_ptr<CDurationChunk> held = chunk->DetachFromVerticalEvent();
    if (!held)
        return false;
    // AttachToVerticalEvent takes no slot argument, so the wanted slot must be on the chunk before
    // the call.
    chunk->SetVoiceIndex(voice);
    if (chunk->AttachToVerticalEvent(destination)) {
        held.release();
        return true;
    }
    // Refused: the chunk goes back where it stood, so nothing is lost.
    chunk->SetVoiceIndex(formerVoice);
    if (chunk->AttachToVerticalEvent(source))
        held.release();
    return false;
}

COpDurationChunkChangeVe::COpDurationChunkChangeVe(CVerticalEventChunk* destination, CDurationChunk* chunk,
                                                   int32_t voice)
    : m_oldVoice(chunk ? chunk->GetVoice() : -1), m_newVoice(voice) {
    SetPathFromVoiceChunk(chunk);
    SetPathFromEvent(destination, m_destination);
    m_destinationResolved = true;
}

COpDurationChunkChangeVe::COpDurationChunkChangeVe(const Path& path, const Path& destination,
                                                   int32_t oldVoice, int32_t newVoice)
    : m_oldVoice(oldVoice), m_newVoice(newVoice) {
    SetDepth(2);
    OwnPath().ids = path.ids;
    m_destination.ids = destination.ids;
}

void COpDurationChunkChangeVe::ResetTargets() {
    CVerticalEventOperation::ResetTargets();
    m_destination.objects.fill(nullptr);
    // The flag must fall together with the pointers, or Execute would take the cleared entry for
    // the destination and fail.
    m_destinationResolved = false;
}

bool COpDurationChunkChangeVe::Execute() {
    if (!EnsureResolved())
        return false;
    CDurationChunk* chunk = GetTargetVoiceChunk();
    if (!chunk)
        return false;
    CVerticalEventChunk* destination =
        m_destinationResolved ? dynamic_cast<CVerticalEventChunk*>(m_destination.objects[PathChunk])
                              : ResolveEvent(m_destination);
    if (!destination)
        return false;
    m_destinationResolved = true;
    if (!MoveDurationChunkToEvent(chunk, destination, m_newVoice))
        return false;
    // The inverse moves the chunk back out of the slot it really took.
    m_newVoice = chunk->GetVoice();
    return true;
}

std::unique_ptr<COperation> COpDurationChunkChangeVe::CreateInverse() const {
    Path moved;
    moved.ids = m_destination.ids;
    moved.ids[PathChild] = GetPath().ids[PathChild];
    Path former;
    former.ids = GetPath().ids;
    // The destination path names an event only, so the chunk's id is cleared. A chunk sent from
    // slot 0 with -1 that landed in slot 2 gets an inverse from 2 to 0.
    former.ids[PathChild] = 0;
    auto inverse = std::make_unique<COpDurationChunkChangeVe>(moved, former, m_newVoice, m_oldVoice);
    inverse->SetScore(GetScore());
    return inverse;
}
