#pragma once

#include <memory>
#include <string>

#include "score/undo/ScoreAtomOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CMeasureChunk;

// Replaces the custom text of a measure chunk (CMeasureChunk::SetUncommonName). The texts are kept by value.
class COpMeasureChunkSetUncommonName
    : public CValueChangeOperation<CScoreAtomOperation, COpMeasureChunkSetUncommonName, std::string> {
public:
    // From the live chunk; the old text is the chunk's current one.
    COpMeasureChunkSetUncommonName(CMeasureChunk* chunk, std::string text);
    // From stored values (the inverse).
    COpMeasureChunkSetUncommonName(const Path& path, std::string oldText, std::string newText);

    // Stores the new text; false when the chunk is not found.
    bool Execute() override;

    const std::string& GetOldText() const { return GetOldValue(); }
    const std::string& GetNewText() const { return GetNewValue(); }
};
