/*
 * Undoable change of one indexed property of a system. Undo is the same write in the other
 * direction, done by an operation with old and new value exchanged.
 */
#include "score/undo/OpSystemFavSysParam.h"

#include "score/structure/System.h"

// Must be created before the property changes, since the old value is read from the system here.
COpSystemFavSysParam::COpSystemFavSysParam(CSystem* system, int32_t index, int32_t value)
    : m_index(index), m_oldValue(system ? system->GetProperty(index) : 0), m_newValue(value) {
    SetPathFromSystem(system, OwnPath(), true);
}

COpSystemFavSysParam::COpSystemFavSysParam(const Path& path, int32_t index, int32_t oldValue,
                                           int32_t newValue)
    : m_index(index), m_oldValue(oldValue), m_newValue(newValue) {
    OwnPath().ids = path.ids;
}

bool COpSystemFavSysParam::Execute() {
    if (!EnsureResolved())
        return false;
    return SetSystemParam(GetTargetSystem(), m_index, m_newValue);
}

std::unique_ptr<COperation> COpSystemFavSysParam::CreateInverse() const {
    // A change from 5 to 8 gives an inverse with old value 8 and new value 5.
    auto inverse = std::make_unique<COpSystemFavSysParam>(GetPath(), m_index, m_newValue, m_oldValue);
    inverse->SetScore(GetScore());
    return inverse;
}

bool SetSystemParam(CSystem* system, int32_t index, int32_t value) {
    if (!system)
        return false;
    system->SetPropertyValue(index, value);
    return true;
}
