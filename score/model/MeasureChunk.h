#pragma once

#include <cstdint>

#include "score/model/Chunk.h"

class CMeasure;

// A symbol placed directly in a measure. The measure owns it in its chunk list, which is kept sorted by the
// horizontal position fraction: 0 is the start and 0x8000 the end of the measure's content width (a symbol of
// the first measure of a line may hold a negative value).
class CMeasureChunk : public CChunk {
public:
    CMeasureChunk(uint32_t tag, int32_t id) : CChunk(tag, id) {}
    ~CMeasureChunk() override = default;

    // The measure whose list holds the chunk; null while the chunk is detached.
    CMeasure* GetMeasure() const { return m_measure; }

    int32_t GetPosition() const { return m_position; }
    // Stores the position fraction only: no undo, and the measure's list is not re-sorted.
    virtual void SetMeasurePosition(int32_t position) { m_position = position; }

private:
    // The measure sets and clears the back link as it takes the chunk into its list.
    friend class CMeasure;

    CMeasure* m_measure = nullptr;
    int32_t m_position = 0;
};
