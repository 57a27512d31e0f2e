#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/JumpOperation.h"

class CBarlineChunk;

// Inserts a jump symbol of a kind with a given id on a barline; the new id travels in the child entry.
class COpJumpSymbolIns : public CJumpOperation {
public:
    COpJumpSymbolIns(CBarlineChunk* barline, int32_t id, int32_t kind);
    // From stored values (the inverse of a deletion): the path names the barline and the jump's id.
    COpJumpSymbolIns(const Path& path, int32_t kind);

    // Creates the jump (CreateJumpSymbol); false when the barline is not found or already has the id.
    bool Execute() override;
    // COpJumpSymbolDel of the same jump.
    std::unique_ptr<COperation> CreateInverse() const override;

    int32_t GetKind() const { return m_kind; }
    int32_t GetJumpId() const { return GetPath().ids[PathChild]; }

private:
    int32_t m_kind;
};

// Makes a jump of the kind with the id, at the default place, and attaches it to the barline, which owns it
// from then on. False without a barline, or when the barline holds a jump with that id already.
bool CreateJumpSymbol(CBarlineChunk* barline, int32_t id, int32_t kind);
