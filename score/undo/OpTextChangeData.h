#pragma once

#include "score/model/TextData.h"
#include "score/undo/ScoreAtomOperation.h"
#include "score/undo/ValueChangeOperation.h"

class CTextChunk;

// Replaces the lines and the style index of a text symbol.
class COpTextChangeData : public CValueChangeOperation<CScoreAtomOperation, COpTextChangeData, CTextData> {
public:
    // From the live symbol; the old text is its current one.
    COpTextChangeData(CTextChunk* text, const CTextData& data);
    // From stored texts (the inverse).
    COpTextChangeData(const Path& path, CTextData oldData, CTextData newData);

    // Stores the new text; false when the symbol is not found.
    bool Execute() override;
};
