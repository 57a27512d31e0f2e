#pragma once

#include <memory>
#include <string>

#include "score/undo/ScoreAtomOperation.h"

class CScore;

// Changes the score's title and composer. A score-level operation: it holds the score itself and no path.
class COpScoreTitleComposer : public CScoreAtomOperation {
public:
    // From the live score: the old texts are the score's current ones.
    COpScoreTitleComposer(CScore* score, std::string title, std::string composer);

    // Stores the new texts; false without a score.
    bool Execute() override;
    // A new operation back to the old texts on the same score (it reads the score's current texts as its own
    // old ones).
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    CScore* m_target;
    std::string m_oldTitle;
    std::string m_oldComposer;
    std::string m_newTitle;
    std::string m_newComposer;
};
