#pragma once

#include <cstdint>

#include "score/undo/ScoreAtomOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CTempoMarkChunk;

// The four values of a metronome mark that one change replaces together.
struct tagTempoMarkData {
    int32_t beat = 4;
    int32_t dots = 0;
    int32_t beatsPerMinute = 120;
    bool displayed = true;

    bool operator==(const tagTempoMarkData&) const = default;
};

// Changes a metronome mark's beat, dots, beats per minute and display flag (CTempoMarkChunk::SetTempo).
class COpTempoMarkData
    : public CValueChangeOperation<CScoreAtomOperation, COpTempoMarkData, tagTempoMarkData> {
public:
    // From the live mark; the old values are its current ones.
    COpTempoMarkData(CTempoMarkChunk* mark, int32_t beat, int32_t dots, int32_t beatsPerMinute,
                     bool displayed);
    // From stored values (the inverse).
    COpTempoMarkData(const Path& path, tagTempoMarkData oldData, tagTempoMarkData newData);

    // Stores the new values; false when the mark is not found.
    bool Execute() override;
};
