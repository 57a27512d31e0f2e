#pragma once

#include "score/undo/ScoreAtomOperation.h"

class CBarlineChunk;

// Base of the operations on a barline. A barline belongs to no measure: the path names the part (of the
// barline's left system, else of its right system) and carries the barline's id in the chunk entry; the
// barline is found again among the left and right barlines of the part's systems.
class CBarlineOperation : public CScoreAtomOperation {
protected:
    CBarlineOperation() = default;
    void SetPathFromBarline(CBarlineChunk* barline);
    // Resolves the path and finds the barline; null when either fails.
    CBarlineChunk* ResolveBarline();
    // Renumbers the measures of the resolved part (the endings count in the play order).
    void RenumberPart();
};
