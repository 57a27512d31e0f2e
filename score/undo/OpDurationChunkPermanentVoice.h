#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/VerticalEventOperation.h"

// Changes the permanent voice of a chord, tablature chord or rest (the voice the user pinned it to; -1 none).
class COpDurationChunkPermanentVoice : public CVerticalEventOperation {
public:
    // From the live chunk: the old value is its current one.
    COpDurationChunkPermanentVoice(CDurationChunk* chunk, int32_t voice);
    // From stored values (the inverse).
    COpDurationChunkPermanentVoice(const Path& path, int32_t oldValue, int32_t newValue);

    // Applies the new value; false when the chunk is not found.
    bool Execute() override;
    // The same change with the values exchanged.
    std::unique_ptr<COperation> CreateInverse() const override;

    int32_t GetOldValue() const { return m_oldValue; }
    int32_t GetNewValue() const { return m_newValue; }

private:
    int32_t m_oldValue;
    int32_t m_newValue;
};
