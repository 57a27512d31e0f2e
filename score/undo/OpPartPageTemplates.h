#pragma once

#include <memory>

#include "score/layout/PageTemplateSet.h"
#include "score/undo/ScoreAtomOperation.h"

class CPart;

// Replaces a part's page templates as a whole. The part is named by its id (path entry 0); the old and the
// new set are kept as copies, exchanged on undo.
class COpPartPageTemplates : public CScoreAtomOperation {
public:
    // From the live part; the old set is its current one.
    COpPartPageTemplates(CPart* part, const CPageTemplateSet& templates);
    // From stored values (the inverse).
    COpPartPageTemplates(const Path& path, const CPageTemplateSet& oldTemplates,
                         const CPageTemplateSet& newTemplates);

    // Assigns the new set to the part; false when the part is not found.
    bool Execute() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    CPageTemplateSet m_oldTemplates;
    CPageTemplateSet m_newTemplates;
};
