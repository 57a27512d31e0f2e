#include "score/undo/OpNoteParam.h"

#include "score/model/NoteBaseChunk.h"

bool SetNoteParam(CNoteBaseChunk* note, int32_t index, int32_t value) {
    if (!note)
        return false;
    note->SetParam(index, value);
    return true;
}

COpNoteParam::COpNoteParam(CNoteBaseChunk* note, int32_t index, int32_t value)
    : m_index(index), m_oldValue(note ? note->GetParam(index) : 0), m_newValue(value) {
    SetMergeKey(MergeNoteParam);
    SetPathFromNote(note);
}

COpNoteParam::COpNoteParam(const Path& path, int32_t index, int32_t oldValue, int32_t newValue)
    : m_index(index), m_oldValue(oldValue), m_newValue(newValue) {
    SetMergeKey(MergeNoteParam);
    SetDepth(3);
    OwnPath().ids = path.ids;
}

bool COpNoteParam::Execute() {
    if (!EnsureResolved())
        return false;
    return SetNoteParam(GetTargetNote(), m_index, m_newValue);
}

std::unique_ptr<COperation> COpNoteParam::CreateInverse() const {
    auto inverse = std::make_unique<COpNoteParam>(GetPath(), m_index, m_newValue, m_oldValue);
    inverse->SetScore(GetScore());
    return inverse;
}

bool COpNoteParam::CanAbsorb(const COperation& later) const {
    const auto* change = dynamic_cast<const COpNoteParam*>(&later);
    return change && IsSameTarget(later) && change->m_index == m_index && change->m_oldValue == m_newValue;
}

bool COpNoteParam::Absorb(std::unique_ptr<COperation>& later) {
    m_newValue = static_cast<const COpNoteParam&>(*later).m_newValue;
    later.reset();
    return true;
}
