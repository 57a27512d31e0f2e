#include "score/undo/MultiOperation.h"

void CMultiOperation::Add(std::unique_ptr<COperation> operation) {
    if (!operation)
        return;
    operation->ResetTargets();
    if (operation->GetMergeKey() != MergeNone) {
        for (auto child = m_children.rbegin(); child != m_children.rend(); ++child) {
            if (!(*child)->CanAbsorb(*operation))
                continue;
            // An operation that accepted but then did not absorb is kept as a child of its own.
            if ((*child)->Absorb(operation)) {
                (*child)->ResetTargets();
                return;
            }
            break;
        }
    }
    if (operation)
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
