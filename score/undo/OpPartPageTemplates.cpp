/*
 * Overwrites a part's template set with a stored copy and keeps the earlier set for the way back.
 */
#include "score/undo/OpPartPageTemplates.h"

#include "score/structure/Part.h"

COpPartPageTemplates::COpPartPageTemplates(CPart* part, const CPageTemplateSet& templates)
    : m_newTemplates(templates) {
    // The old set has to be copied now, as Execute assigns over it; without a part it stays
    // default-constructed.
    if (part)
        m_oldTemplates = part->GetPageTemplates();
    SetPathFromPart(part, OwnPath());
}

COpPartPageTemplates::COpPartPageTemplates(const Path& path, const CPageTemplateSet& oldTemplates,
                                           const CPageTemplateSet& newTemplates)
    : m_oldTemplates(oldTemplates), m_newTemplates(newTemplates) {
    OwnPath().ids = path.ids;
}

bool COpPartPageTemplates::Execute() {
    if (!EnsureResolved() || !GetTargetPart())
        return false;
    // The assignment goes through the reference the part returns, and m_newTemplates stays intact
    // for the inverse and further runs.
    GetTargetPart()->GetPageTemplates() = m_newTemplates;
    return true;
}

std::unique_ptr<COperation> COpPartPageTemplates::CreateInverse() const {
    auto inverse = std::make_unique<COpPartPageTemplates>(GetPath(), m_newTemplates, m_oldTemplates);
    inverse->SetScore(GetScore());
    return inverse;
}
