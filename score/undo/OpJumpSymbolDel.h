#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/JumpOperation.h"

class CJumpChunk;

// Deletes a jump symbol. It keeps the kind, so that its inverse re-creates the jump with the same id; the
// deleting code records the jump's place and shown state first as operations of their own.
class COpJumpSymbolDel : public CJumpOperation {
public:
    explicit COpJumpSymbolDel(CJumpChunk* jump);
    // From stored values (the inverse of an insertion).
    COpJumpSymbolDel(const Path& path, int32_t kind);

    // Detaches and destroys the jump; false when it is not found.
    bool Execute() override;
    // COpJumpSymbolIns with the same ids and kind.
    std::unique_ptr<COperation> CreateInverse() const override;

    int32_t GetKind() const { return m_kind; }

private:
    int32_t m_kind;
};
