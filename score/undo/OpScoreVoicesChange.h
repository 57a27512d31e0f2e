#pragma once

#include <memory>

#include "score/instruments/InstrumentTable.h"
#include "score/undo/ScoreAtomOperation.h"

class CScore;

// Replaces the score's instrument table as a whole. A score-level operation: it holds the score itself and
// whole copies of the old and the new table, exchanged on undo.
class COpScoreVoicesChange : public CScoreAtomOperation {
public:
    // The old table is the score's current one.
    COpScoreVoicesChange(CScore* score, const CInstrumentTable& table);

    // Copies the new table over the score's; false without a score.
    bool Execute() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    CScore* m_target;
    std::unique_ptr<CInstrumentTable> m_oldTable;
    std::unique_ptr<CInstrumentTable> m_newTable;
};
