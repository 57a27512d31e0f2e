#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CMeasure;

// Inserts a key signature without accidentals, with a given id, that starts at a measure; the key is set
// afterwards by a key change. The measure is named by its path; the new id travels in the chunk entry.
class COpKeySignatureIns : public CScoreAtomOperation {
public:
    COpKeySignatureIns(CMeasure* measure, int32_t id);
    // From stored values (the inverse of a deletion): the path names the measure and the id.
    explicit COpKeySignatureIns(const Path& path);

    // Creates the key signature (CreateKeySignatureChunk); false when the measure is not found.
    bool Execute() override;
    // COpKeySignatureDel of the same key signature.
    std::unique_ptr<COperation> CreateInverse() const override;

    int32_t GetKeySignatureId() const { return GetPath().ids[PathChunk]; }
};

// Makes a key signature with the id, gives it the measure (the measure leaves the key signature it had, which
// dies when no measure is left to it) and rechains the key signatures of the measure's staff, which hands the
// new key on to the following measures that shared the old one. False without a measure.
bool CreateKeySignatureChunk(CMeasure* measure, int32_t id);
