/*
 * Creates a jump symbol on a barline. Execute resolves the barline and hands the stored id and
 * kind to CreateJumpSymbol.
 */
#include "score/undo/OpJumpSymbolIns.h"

#include "score/model/BarlineChunk.h"
#include "score/model/JumpChunk.h"
#include "score/undo/OpJumpSymbolDel.h"

COpJumpSymbolIns::COpJumpSymbolIns(CBarlineChunk* barline, int32_t id, int32_t kind) : m_kind(kind) {
    SetPathFromBarline(barline);
    // The id is set after the barline's path, so it stands whatever that call writes to the child
    // entry.
    OwnPath().ids[PathChild] = id;
}

COpJumpSymbolIns::COpJumpSymbolIns(const Path& path, int32_t kind) : m_kind(kind) {
    OwnPath().ids = path.ids;
}

bool COpJumpSymbolIns::Execute() {
    return CreateJumpSymbol(ResolveBarline(), GetJumpId(), m_kind);
}

std::unique_ptr<COperation> COpJumpSymbolIns::CreateInverse() const {
    auto inverse = std::make_unique<COpJumpSymbolDel>(GetPath(), m_kind);
    inverse->SetScore(GetScore());
    return inverse;
}

bool CreateJumpSymbol(CBarlineChunk* barline, int32_t id, int32_t kind) {
    // Jumps are looked up by id, so a duplicate is refused before anything is created.
    if (!barline || barline->FindJumpById(id))
        return false;
    auto jump = std::make_unique<CJumpChunk>(id, kind);
    jump->AttachToBarline(barline);
    // The barline's list owns the jump now.
    jump.release();
    return true;
}
