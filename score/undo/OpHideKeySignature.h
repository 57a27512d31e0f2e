#pragma once

#include <memory>

#include "score/undo/KeySignatureOperation.h"

class CKeySignatureChunk;

// Hides or shows a key signature.
class COpHideKeySignature : public CKeySignatureOperation {
public:
    // From the live key signature: the old flag is its own.
    COpHideKeySignature(CKeySignatureChunk* keySignature, bool hidden);
    // From stored values (the inverse).
    COpHideKeySignature(const Path& path, bool oldHidden, bool newHidden);

    // Stores the new flag; false when the key signature is not found.
    bool Execute() override;
    // The same change with the flags exchanged.
    std::unique_ptr<COperation> CreateInverse() const override;

    bool GetOldHidden() const { return m_oldHidden; }
    bool GetNewHidden() const { return m_newHidden; }

private:
    bool m_oldHidden;
    bool m_newHidden;
};
