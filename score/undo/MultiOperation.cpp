#include "score/undo/MultiOperation.h"

void CMultiOperation::Add(std::unique_ptr<COperation> operation) {
    if (!operation)
        return;
    operation->ResetTargets();
    const int32_t key = operation->GetMergeKey();
    if (key == MergeNone) {
        m_children.push_back(std::move(operation));
        return;
    }
    // Only children of the same key and target can absorb it; the newest of them that can is asked.
    std::vector<size_t>& candidates = m_mergeCandidates[{key, operation->GetMergeTarget()}];
    for (auto index = candidates.rbegin(); index != candidates.rend(); ++index) {
        COperation& child = *m_children[*index];
        if (!child.CanAbsorb(*operation))
            continue;
        // An operation that accepted but then did not absorb is kept as a child of its own.
        if (child.Absorb(operation)) {
            child.ResetTargets();
            return;
        }
        break;
    }
    if (!operation)
        return;
    candidates.push_back(m_children.size());
    m_children.push_back(std::move(operation));
}

bool CMultiOperation::Execute() {
    for (std::unique_ptr<COperation>& child : m_children) {
        child->Execute();
        child->ResetTargets();
    }
    return true;
}

std::unique_ptr<COperation> CMultiOperation::CreateInverse() const {
    auto inverse = std::make_unique<CMultiOperation>(GetName() + " - inverted");
    for (auto child = m_children.rbegin(); child != m_children.rend(); ++child) {
        // A child whose inverse cannot be built is left out rather than failing the whole group.
        if (std::unique_ptr<COperation> childInverse = (*child)->CreateInverse())
            inverse->Add(std::move(childInverse));
    }
    return inverse;
}
