#pragma once

#include <memory>

#include "score/undo/TimeSignatureOperation.h"

class CTimeSignatureChunk;

// Hides or shows a time signature.
class COpHideTimeSignature : public CTimeSignatureOperation {
public:
    // From the live time signature: the old flag is its own.
    COpHideTimeSignature(CTimeSignatureChunk* timeSignature, bool hidden);
    // From stored values (the inverse).
    COpHideTimeSignature(const Path& path, bool oldHidden, bool newHidden);

    // Stores the new flag on the resolved system's time signature; false when there is none.
    bool Execute() override;
    // The same change with the flags exchanged.
    std::unique_ptr<COperation> CreateInverse() const override;

    bool GetOldHidden() const { return m_oldHidden; }
    bool GetNewHidden() const { return m_newHidden; }

private:
    bool m_oldHidden;
    bool m_newHidden;
};
