#pragma once

#include <cstdint>

#include "score/model/ScoreObject.h"

// Base of every symbol of a score: the chunks that sit in a measure and the objects they own in turn (the
// chords and rests of a vertical event, the note heads of a chord).
class CChunk : public CScoreObject {
public:
    CChunk(uint32_t tag, int32_t id) : CScoreObject(tag, id) {}
    ~CChunk() override = default;

    // The child object with that persistent id that this chunk owns directly (a chord or rest of a vertical
    // event, a note head of a chord), or null. Edit operations walk down to their target through it.
    virtual CChunk* FindChildById(int32_t id) {
        (void)id;
        return nullptr;
    }
};
