#pragma once

#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CMeasure;
class CMeasureChunk;

// Moves a measure chunk into another measure, keeping its position fraction. The own path names the chunk in
// its measure, the second path the destination measure.
class COpMeasureChunkChangeMeasure : public CScoreAtomOperation {
public:
    // From the live chunk and destination measure.
    COpMeasureChunkChangeMeasure(CMeasureChunk* chunk, CMeasure* destination);
    // From stored paths (the inverse): the chunk's path and the destination measure's path.
    COpMeasureChunkChangeMeasure(const Path& chunkPath, const Path& destinationPath);

    // Resolves both paths (false when either fails); the chunk leaves its measure without being destroyed and
    // joins the destination measure.
    bool Execute() override;
    // The move back: the chunk named in the destination measure, going to the source measure.
    std::unique_ptr<COperation> CreateInverse() const override;

    const Path& GetDestinationPath() const { return m_destination; }

private:
    Path m_destination;
};
