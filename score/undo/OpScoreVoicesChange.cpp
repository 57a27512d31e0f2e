/*
 * Exchanges the score's instrument table for a private copy, so later edits to the caller's table
 * have no effect here.
 */
#include "score/undo/OpScoreVoicesChange.h"

#include "score/structure/Score.h"

COpScoreVoicesChange::COpScoreVoicesChange(CScore* score, const CInstrumentTable& table)
    : m_target(score), m_newTable(std::make_unique<CInstrumentTable>(table)) {
    // Without a score this copies the new table, so CreateInverse can dereference m_oldTable in
    // either case.
    m_oldTable = std::make_unique<CInstrumentTable>(score ? score->GetInstrumentTable() : table);
}

bool COpScoreVoicesChange::Execute() {
    if (!m_target)
        return false;
    m_target->SetInstrumentTable(*m_newTable);
    return true;
}

std::unique_ptr<COperation> COpScoreVoicesChange::CreateInverse() const {
    return std::make_unique<COpScoreVoicesChange>(m_target, *m_oldTable);
}
