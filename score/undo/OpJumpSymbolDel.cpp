/*
 * Deletes a jump symbol and keeps its kind for the inverse.
 */
#include "score/undo/OpJumpSymbolDel.h"

#include "score/model/JumpChunk.h"
#include "score/undo/OpJumpSymbolIns.h"

COpJumpSymbolDel::COpJumpSymbolDel(CJumpChunk* jump) : m_kind(jump ? jump->GetKind() : 0) {
    SetPathFromJump(jump);
}

COpJumpSymbolDel::COpJumpSymbolDel(const Path& path, int32_t kind) : m_kind(kind) {
    OwnPath().ids = path.ids;
}

bool COpJumpSymbolDel::Execute() {
    CJumpChunk* jump = ResolveJump();
    if (!jump)
        return false;
    jump->DetachFromBarline(true);
    return true;
}

std::unique_ptr<COperation> COpJumpSymbolDel::CreateInverse() const {
    // Ids and kind are all the inverse gets, so the jump returns at the default place; its own
    // place and shown state need separate operations.
    auto inverse = std::make_unique<COpJumpSymbolIns>(GetPath(), m_kind);
    inverse->SetScore(GetScore());
    return inverse;
}
