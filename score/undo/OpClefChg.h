#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CClefChunk;

// Changes the kind of a clef.
class COpClefChg : public CValueChangeOperation<CScoreAtomOperation, COpClefChg> {
public:
    // From the live clef: the old kind is the clef's.
    COpClefChg(CClefChunk* clef, int32_t kind);
    // From stored values (the inverse).
    COpClefChg(const Path& path, int32_t oldKind, int32_t newKind);

    // Sets the new kind (SetClefKind); false when the clef is not found.
    bool Execute() override;

    int32_t GetOldKind() const { return GetOldValue(); }
    int32_t GetNewKind() const { return GetNewValue(); }
};

// Stores the clef's kind and relinks the clefs of its measure's staff, whose pitches depend on it. False for
// null.
bool SetClefKind(CClefChunk* clef, int32_t kind);
