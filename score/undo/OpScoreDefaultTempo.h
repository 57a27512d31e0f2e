#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/ScoreAtomOperation.h"

class CScore;

// Changes the score's default tempo (beat as a note-value code, its dots, beats per minute). A score-level
// operation: it holds the score itself and no path.
class COpScoreDefaultTempo : public CScoreAtomOperation {
public:
    // From the live score: the old tempo is the score's current one.
    COpScoreDefaultTempo(CScore* score, int32_t unit, int32_t dots, int32_t rate);

    // CScore::SetDefaultTempoDirect with the new values; false without a score.
    bool Execute() override;
    // A new operation back to the old values on the same score (it reads the score's current tempo as its
    // own old values).
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    CScore* m_target;
    int32_t m_old[3] = {4, 0, 100};
    int32_t m_new[3];
};
