#include "score/structure/Score.h"

#include <utility>

#include "score/structure/Part.h"
#include "score/undo/OpScoreParam.h"
#include "score/undo/OperationTransaction.h"

CScore::CScore() : CScoreObject(MakeTag("scor"), 0) {}

CScore::~CScore() {
    // Taking the parts out first keeps the vector consistent while each part (and its grid) is destroyed.
    std::vector<std::unique_ptr<CPart>> parts = std::move(m_parts);
    parts.clear();
}

ObjectIdCounter* CScore::GetIdCounter() const {
    return m_document ? m_document->GetIdCounter() : nullptr;
}

CPart* CScore::GetPart(int index) const {
    if (index < 0 || size_t(index) >= m_parts.size())
        return nullptr;
    return m_parts[size_t(index)].get();
}

void CScore::AddPart(std::unique_ptr<CPart> part) {
    if (!part)
        return;
    part->m_score = this;
    m_parts.push_back(std::move(part));
    RenumberParts();
}

void CScore::RemovePartAt(int index) {
    if (index < 0 || size_t(index) >= m_parts.size())
        return;
    std::unique_ptr<CPart> removed = std::move(m_parts[size_t(index)]);
    m_parts.erase(m_parts.begin() + index);
    RenumberParts();
    // Destroyed only once the part list no longer holds it.
    removed.reset();
}

CPart* CScore::FindPartById(int32_t id) const {
    for (const std::unique_ptr<CPart>& part : m_parts) {
        if (part->GetId() == id)
            return part.get();
    }
    return nullptr;
}

int CScore::GetPartIndex(const CPart* part) const {
    for (size_t i = 0; i < m_parts.size(); ++i) {
        if (m_parts[i].get() == part)
            return int(i);
    }
    return -1;
}

void CScore::RenumberParts() {
    for (size_t i = 0; i < m_parts.size(); ++i)
        m_parts[i]->SetPartIndex(int(i));
}

int32_t CScore::GetParam(int index) const {
    return index == 0 ? int32_t(m_recognisedLayout) : 0;
}

void CScore::SetParamDirect(int index, int32_t value) {
    if (index == 0)
        m_recognisedLayout = value != 0;
}

bool CScore::SetParam(COperationTransaction* transaction, int index, int32_t value) {
    if (transaction && transaction->GetHistory())
        return transaction->Add(std::make_unique<COpScoreParam>(this, index, value));
    SetParamDirect(index, value);
    return true;
}
