#pragma once

#include <cstdint>

#include "score/undo/JumpOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CJumpChunk;

// The place of a jump symbol: its vertical position word and its horizontal offset from the barline.
struct tagJumpPlace {
    int32_t positionWord = 0;
    int32_t xOffset = 0;
    bool operator==(const tagJumpPlace&) const = default;
};

// Moves a jump symbol. The steps of a drag fold into one operation while both values chain.
class COpJumpSymbolPos : public CValueChangeOperation<CJumpOperation, COpJumpSymbolPos, tagJumpPlace> {
public:
    // From the live jump; the old place is its current one.
    COpJumpSymbolPos(CJumpChunk* jump, int32_t positionWord, int32_t xOffset);
    // From stored values (the inverse).
    COpJumpSymbolPos(const Path& path, const tagJumpPlace& oldPlace, const tagJumpPlace& newPlace);

    // Stores both values; false when the jump is not found.
    bool Execute() override;
};
