/*
 * Applies the operations of one edit as they arrive and gathers them into a group for the history.
 * Begin and End keep a nesting depth, and only the outermost pair creates, settles and commits the
 * group; Add works between them. Rollback runs the group's inverse instead of committing it.
 */
#include "score/undo/OperationTransaction.h"

#include <utility>

#include "score/structure/Score.h"
#include "score/undo/AtomOperation.h"
#include "score/undo/MultiOperation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/ScoreAtomOperation.h"

COperationTransaction::COperationTransaction(CDocumentContext* document, COperationHistory* history,
                                             ObjectIdCounter* idCounter)
    : m_document(document), m_history(history), m_idCounter(idCounter) {
    // The first id from the private counter is 1, which leaves 0 free to mark an empty path entry.
    if (!m_idCounter) {
        m_ownCounter = std::make_unique<ObjectIdCounter>(0);
        m_idCounter = m_ownCounter.get();
    }
}

COperationTransaction::~COperationTransaction() = default;

void COperationTransaction::Begin(uint32_t label) {
    ++m_depth;
    if (m_depth != 1)
        return;
    m_openGroup = std::make_unique<CMultiOperation>(label);
    // The group respaces only the columns its own changes ask for.
    if (CScore* score = GetTargetScore())
        score->DropRespaceRequests();
}

bool COperationTransaction::Add(std::unique_ptr<COperation> operation) {
    if (!operation || !m_openGroup)
        return false;
    // SetDocument points the operation at the document's score, so the override below has to come
    // after it.
    if (auto* atom = dynamic_cast<CAtomOperation*>(operation.get()))
        atom->SetDocument(m_document);
    if (m_overrideScore) {
        if (auto* scoreOperation = dynamic_cast<CScoreAtomOperation*>(operation.get()))
            scoreOperation->SetScore(m_overrideScore);
    }
    if (!operation->Execute())
        return false;
    m_openGroup->Add(std::move(operation));
    return true;
}

void COperationTransaction::End() {
    if (m_depth <= 0)
        return;
    // The outermost level settles while its group is still open, so that what the settle records (the
    // respacing of the changed columns) is undone and redone with the edit.
    if (m_depth == 1) {
        if (CScore* score = GetTargetScore())
            score->SettleDerivedState(this);
    }
    // With Begin(5), Begin(7), End, End the depth runs 1, 2, 1, 0: the last End commits one group,
    // labelled 5.
    if (--m_depth != 0)
        return;
    std::unique_ptr<CMultiOperation> group = std::move(m_openGroup);
    if (group && group->GetChildCount() > 0 && m_history) {
        if (m_document)
            m_document->SetModifiedFlag(true);
        m_history->Add(std::move(group), m_document);
    }
}

void COperationTransaction::Rollback() {
    m_depth = 0;
    std::unique_ptr<CMultiOperation> group = std::move(m_openGroup);
    if (!group)
        return;
    if (std::unique_ptr<COperation> inverse = group->CreateInverse())
        inverse->Execute();
    // The group has already been moved out, so settling is given no transaction to record into.
    if (CScore* score = GetTargetScore())
        score->SettleDerivedState();
}

CScore* COperationTransaction::GetTargetScore() const {
    if (m_overrideScore)
        return m_overrideScore;
    return m_document ? m_document->GetScore() : nullptr;
}

int32_t COperationTransaction::NewObjectId() {
    return TakeNextObjectId(m_idCounter);
}
