/*
 * Sets one indexed value of a part found by id, remembering the value it replaces.
 */
#include "score/undo/OpPartParam.h"

#include "score/structure/Part.h"

// The previous value is read before Execute can change it, and is 0 without a part.
COpPartParam::COpPartParam(CPart* part, int32_t index, int32_t value)
    : m_index(index), m_oldValue(part ? part->GetParam(index) : 0), m_newValue(value) {
    SetPathFromPart(part, OwnPath());
}

COpPartParam::COpPartParam(const Path& path, int32_t index, int32_t oldValue, int32_t newValue)
    : m_index(index), m_oldValue(oldValue), m_newValue(newValue) {
    OwnPath().ids = path.ids;
}

bool COpPartParam::Execute() {
    if (!EnsureResolved())
        return false;
    return SetPartParam(GetTargetPart(), m_index, m_newValue);
}

std::unique_ptr<COperation> COpPartParam::CreateInverse() const {
    // The index stays and the values swap: a change of index 2 from 10 to 25 is undone by one from
    // 25 to 10.
    auto inverse = std::make_unique<COpPartParam>(GetPath(), m_index, m_newValue, m_oldValue);
    inverse->SetScore(GetScore());
    return inverse;
}

bool SetPartParam(CPart* part, int32_t index, int32_t value) {
    if (!part)
        return false;
    part->SetParamDirect(index, value);
    return true;
}
