#pragma once

#include <cstdint>

#include "score/undo/ScoreAtomOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CDynaSymbolChunk;

// Changes the playback volume of a dynamics mark (CDynaSymbolChunk::SetVolume).
class COpDynamicsSymbolVolume : public CValueChangeOperation<CScoreAtomOperation, COpDynamicsSymbolVolume> {
public:
    // From the live mark; the old volume is its current one.
    COpDynamicsSymbolVolume(CDynaSymbolChunk* chunk, int32_t volume);
    // From stored values (the inverse).
    COpDynamicsSymbolVolume(const Path& path, int32_t oldVolume, int32_t newVolume);

    // Stores the new volume; false when the mark is not found.
    bool Execute() override;
};
