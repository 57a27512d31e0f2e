#pragma once

#include "score/undo/ScoreAtomOperation.h"

class CDurationChunk;
class CVerticalEventChunk;

// Base of the operations on a vertical event and on the duration chunks in its voice slots. Their paths run
// from the event's measure: the event in the chunk entry, a chord or rest in the child entry.
class CVerticalEventOperation : public CScoreAtomOperation {
protected:
    // Writes the event's measure path and the event (entry 4) into the path; entry 5 is left alone.
    void SetPathFromEvent(CVerticalEventChunk* event, Path& path);
    // The own path of a chord or rest: its event's path with the chunk in entry 5; resolves to depth 2.
    void SetPathFromVoiceChunk(CDurationChunk* chunk);

    // The objects of the resolved own path; null when missing or of another kind.
    CVerticalEventChunk* GetTargetEvent() const;
    CDurationChunk* GetTargetVoiceChunk() const;
    // Resolves a second path (a destination event) and returns the event it names, or null.
    CVerticalEventChunk* ResolveEvent(Path& path) const;
};
