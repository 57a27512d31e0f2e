/*
 * Changes one indexed barline value and remembers the old one; the work is done by a free function
 * that also serves callers holding a live barline, with no undo record made.
 */
#include "score/undo/OpBarlineParam.h"

#include "score/model/BarlineChunk.h"

COpBarlineParam::COpBarlineParam(CBarlineChunk* barline, int32_t index, int32_t value)
    : m_index(index), m_oldValue(barline ? barline->GetParam(index) : 0), m_newValue(value) {
    SetPathFromBarline(barline);
}

COpBarlineParam::COpBarlineParam(const Path& path, int32_t index, int32_t oldValue, int32_t newValue)
    : m_index(index), m_oldValue(oldValue), m_newValue(newValue) {
    OwnPath().ids = path.ids;
}

bool COpBarlineParam::Execute() {
    // A barline that is not found arrives as null and comes back as false.
    return SetBarlineParam(ResolveBarline(), m_index, m_newValue);
}

std::unique_ptr<COperation> COpBarlineParam::CreateInverse() const {
    // The index stays while the two values trade places.
    auto inverse = std::make_unique<COpBarlineParam>(GetPath(), m_index, m_newValue, m_oldValue);
    inverse->SetScore(GetScore());
    return inverse;
}

bool SetBarlineParam(CBarlineChunk* barline, int32_t index, int32_t value) {
    if (!barline)
        return false;
    barline->SetParam(index, value);
    return true;
}
