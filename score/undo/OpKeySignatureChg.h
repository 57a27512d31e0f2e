#pragma once

#include <cstdint>
#include <memory>

#include "score/undo/KeySignatureOperation.h"

class CKeySignatureChunk;

// Changes the key of a key signature: accidental count, kind (0x80 sharps, 0x20 flats) and mode.
class COpKeySignatureChg : public CKeySignatureOperation {
public:
    // The values a key signature holds.
    struct Key {
        int32_t count = 0;
        uint8_t kind = 0;
        uint8_t mode = 0;
    };

    // From the live key signature: the old values are its own.
    COpKeySignatureChg(CKeySignatureChunk* keySignature, int32_t count, uint8_t kind, uint8_t mode);
    // From stored values (the inverse).
    COpKeySignatureChg(const Path& path, const Key& oldKey, const Key& newKey);

    // Stores the new key (SetKeySignatureKey); false when the key signature is not found.
    bool Execute() override;
    // The same change with the keys exchanged.
    std::unique_ptr<COperation> CreateInverse() const override;

    const Key& GetOldKey() const { return m_oldKey; }
    const Key& GetNewKey() const { return m_newKey; }

private:
    Key m_oldKey;
    Key m_newKey;
};

// Stores the key and rechains the key signatures of the staff of its first measure, whose measures then
// refresh their pitches. False for null.
bool SetKeySignatureKey(CKeySignatureChunk* keySignature, int32_t count, uint8_t kind, uint8_t mode);
