#pragma once

#include <cstdint>
#include <string>

#include "score/undo/LongChunkOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CTupletChunkData;

// The ratio of a tuplet: `actual` notes written in the time of `normal`, and the text shown at the bracket.
struct tagTupletRatio {
    int32_t actual = 0;
    int32_t normal = 0;
    std::string text;
    bool operator==(const tagTupletRatio&) const = default;
};

// Sets a tuplet's counts and text (CTupletChunkData::SetRatio).
class COpTupletSetData : public CValueChangeOperation<CLongChunkOperation, COpTupletSetData, tagTupletRatio> {
public:
    // From the live tuplet; the old ratio is its current one.
    COpTupletSetData(CTupletChunkData* tuplet, int32_t actual, int32_t normal, const std::string& text);
    // From stored values (the inverse).
    COpTupletSetData(const Path& path, tagTupletRatio oldRatio, tagTupletRatio newRatio);

    // False when the tuplet is not found.
    bool Execute() override;
};
