#pragma once

#include <cstdint>
#include <memory>

#include "score/instruments/DrumTrackSettings.h"
#include "score/undo/ScoreAtomOperation.h"

class CPart;
class CScore;

// Changes the score's drum-track settings and the part that carries the drum track (CScore::SetDrumTrack). A
// score-level operation: it holds the score and copies of the old and new settings; the parts are named by
// id (0: none), so that the operation still finds a part that undo has deleted and created again.
class COpScoreDrumTrack : public CScoreAtomOperation {
public:
    // The old settings and part are the score's current ones. A null part: no drum part.
    COpScoreDrumTrack(CScore* score, const CDrumTrackSettings& settings, const CPart* part);

    // CScore::SetDrumTrack with the new settings and the part of the new id (none when no part has it);
    // false without a score, or when a part id is given that the score does not hold.
    bool Execute() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    CScore* m_target;
    CDrumTrackSettings m_oldSettings;
    CDrumTrackSettings m_newSettings;
    int32_t m_oldPartId = 0;
    int32_t m_newPartId = 0;
};
