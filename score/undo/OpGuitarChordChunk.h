#pragma once

#include <cstdint>
#include <memory>

#include "score/model/GuitarChordChunk.h"
#include "score/undo/OpMeasureChunkDel.h"
#include "score/undo/OpMeasureChunkIns.h"
#include "score/undo/ValueChangeOperation.h"

// Inserts a guitar chord with an empty description at a position fraction.
class COpGuitarChordChunkIns : public COpMeasureChunkIns {
public:
    COpGuitarChordChunkIns(CMeasure* measure, int32_t id, int32_t position);
    // From stored values (the inverse of a deletion).
    COpGuitarChordChunkIns(const Path& path, int32_t position);
    // COpGuitarChordChunkDel of the same chord.
    std::unique_ptr<COperation> CreateInverse() const override;
};

// Deletes a guitar chord; the deleting code records its description and word first.
class COpGuitarChordChunkDel : public COpMeasureChunkDel {
public:
    explicit COpGuitarChordChunkDel(CGuitarChordChunk* chord);
    // From stored values (the inverse of an insertion).
    COpGuitarChordChunkDel(const Path& path, int32_t position);
    // COpGuitarChordChunkIns with the same id and position.
    std::unique_ptr<COperation> CreateInverse() const override;
};

// A chord's description with its display mode (the option word), changed together.
struct tagGuitarChordState {
    CGuitarChordData data;
    int32_t displayMode = 0;
    bool operator==(const tagGuitarChordState&) const = default;
};

// Replaces the description and display mode of a guitar chord.
class COpGuitarChordChunkChange
    : public CValueChangeOperation<CScoreAtomOperation, COpGuitarChordChunkChange, tagGuitarChordState> {
public:
    COpGuitarChordChunkChange(CGuitarChordChunk* chord, const CGuitarChordData& data, int32_t displayMode);
    COpGuitarChordChunkChange(const Path& path, tagGuitarChordState oldState, tagGuitarChordState newState);
    // Stores the new values; false when the chord is not found.
    bool Execute() override;
};
