/*
 * Inserts and removes whole parts as two operations that are each other's inverse. Both carry the
 * same index and six ids by value and work on the score directly, without resolving a path.
 * Passing the ids back and forth unchanged is what lets a rebuilt part keep its identity through
 * repeated undo and redo.
 */
#include "score/undo/OpPartIns.h"

#include "score/structure/Part.h"
#include "score/structure/Score.h"

COpPartIns::COpPartIns(CScore* score, int32_t index, int32_t partId, int32_t staffId, int32_t systemId,
                       int32_t measureId, int32_t leftBarlineId, int32_t rightBarlineId)
    : m_index(index), m_ids{partId, staffId, systemId, measureId, leftBarlineId, rightBarlineId} {
    // The score is handed over in the constructor, so CreateInverse needs no separate SetScore
    // call.
    SetScore(score);
}

bool COpPartIns::Execute() {
    CScore* score = GetScore();
    // A second part under the same id would make every path to it ambiguous.
    if (!score || score->FindPartById(m_ids[0]))
        return false;
    return InsertScorePart(score, m_index, m_ids[0], m_ids[1], m_ids[2], m_ids[3], m_ids[4], m_ids[5]);
}

std::unique_ptr<COperation> COpPartIns::CreateInverse() const {
    // The six ids are positional and of one type, so their order must match the constructor's; a
    // swap would compile unnoticed.
    return std::make_unique<COpPartDel>(GetScore(), m_index, m_ids[0], m_ids[1], m_ids[2], m_ids[3], m_ids[4],
                                        m_ids[5]);
}

COpPartDel::COpPartDel(CScore* score, int32_t index, int32_t partId, int32_t staffId, int32_t systemId,
                       int32_t measureId, int32_t leftBarlineId, int32_t rightBarlineId)
    : m_index(index), m_ids{partId, staffId, systemId, measureId, leftBarlineId, rightBarlineId} {
    SetScore(score);
}

bool COpPartDel::Execute() {
    CScore* score = GetScore();
    CPart* part = score ? score->GetPart(m_index) : nullptr;
    // Index and id must both agree. If part 12 is expected at index 1 but part 15 now stands
    // there, nothing is removed and the result is false.
    if (!part || part->GetId() != m_ids[0])
        return false;
    score->RemovePartAt(m_index);
    return true;
}

std::unique_ptr<COperation> COpPartDel::CreateInverse() const {
    return std::make_unique<COpPartIns>(GetScore(), m_index, m_ids[0], m_ids[1], m_ids[2], m_ids[3], m_ids[4],
                                        m_ids[5]);
}

// This form does not look for an existing part with the same id; COpPartIns::Execute makes that
// check before calling it.
bool InsertScorePart(CScore* score, int32_t index, int32_t partId, int32_t staffId, int32_t systemId,
                     int32_t measureId, int32_t leftBarlineId, int32_t rightBarlineId) {
    if (!score)
        return false;
    score->InsertPart(index, partId, staffId, systemId, measureId, leftBarlineId, rightBarlineId);
    return true;
}
