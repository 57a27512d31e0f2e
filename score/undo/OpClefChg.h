#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CClefChunk;

// Changes the kind of a clef.
class COpClefChg : public CScoreAtomOperation {
public:
    // From the live clef: the old kind is the clef's.
    COpClefChg(CClefChunk* clef, int32_t kind);
    // From stored values (the inverse).
    COpClefChg(const Path& path, int32_t oldKind, int32_t newKind);

    // Sets the new kind (SetClefKind); false when the clef is not found.
    bool Execute() override;
    // The same change with the kinds exchanged.
    std::unique_ptr<COperation> CreateInverse() const override;

    int32_t GetOldKind() const { return m_oldKind; }
    int32_t GetNewKind() const { return m_newKind; }

private:
    int32_t m_oldKind;
    int32_t m_newKind;
};

// Stores the clef's kind and relinks the clefs of its measure's staff, whose pitches depend on it. False for
// null.
bool SetClefKind(CClefChunk* clef, int32_t kind);
