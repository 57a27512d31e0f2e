/*
 * Moves a jump symbol by setting position word and x offset as one place. Both constructors set
 * the same merge key, so live and stored-value operations carry it alike.
 */
#include "score/undo/OpJumpSymbolPos.h"

#include "score/model/JumpChunk.h"

namespace {
// Without a jump the old place is the default position word with offset 0.
tagJumpPlace PlaceOf(const CJumpChunk* jump) {
    return jump ? tagJumpPlace{jump->GetPositionWord(), jump->GetXOffset()}
                : tagJumpPlace{CJumpChunk::kDefaultPositionWord, 0};
}
} // namespace

COpJumpSymbolPos::COpJumpSymbolPos(CJumpChunk* jump, int32_t positionWord, int32_t xOffset)
    : CValueChangeOperation(PlaceOf(jump), tagJumpPlace{positionWord, xOffset}) {
    SetMergeKey(MergePointPos);
    SetPathFromJump(jump);
}

COpJumpSymbolPos::COpJumpSymbolPos(const Path& path, const tagJumpPlace& oldPlace,
                                   const tagJumpPlace& newPlace)
    : CValueChangeOperation(oldPlace, newPlace) {
    SetMergeKey(MergePointPos);
    OwnPath().ids = path.ids;
}

bool COpJumpSymbolPos::Execute() {
    CJumpChunk* jump = ResolveJump();
    if (!jump)
        return false;
    jump->SetPosition(GetNewValue().positionWord, GetNewValue().xOffset);
    return true;
}
