#pragma once

#include <memory>
#include <vector>

#include "score/instruments/TextStyle.h"
#include "score/undo/ScoreAtomOperation.h"

class CScore;

// Replaces the score's text styles as a whole. A score-level operation: it holds the score itself and copies
// of the old and the new styles, exchanged on undo.
class COpScoreTextStylesChange : public CScoreAtomOperation {
public:
    // The old styles are the score's current ones.
    COpScoreTextStylesChange(CScore* score, const CETextStyleMgr& styles);

    // Empties the score's styles and copies the new ones in; false without a score.
    bool Execute() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    CScore* m_target;
    std::vector<tagETextStyle> m_oldStyles;
    std::vector<tagETextStyle> m_newStyles;
};
