/*
 * Swaps the whole text data of a text symbol found through its path, holding complete old and new
 * copies.
 */
#include "score/undo/OpTextChangeData.h"

#include "score/model/TextChunk.h"

COpTextChangeData::COpTextChangeData(CTextChunk* text, const CTextData& data)
    : CValueChangeOperation(text ? text->GetTextData() : CTextData(), data) {
    SetPathFromMeasureChunk(text);
}

COpTextChangeData::COpTextChangeData(const Path& path, CTextData oldData, CTextData newData)
    : CValueChangeOperation(std::move(oldData), std::move(newData)) {
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpTextChangeData::Execute() {
    if (!EnsureResolved())
        return false;
    // The cast also gives null when the path leads to a chunk of another type.
    auto* text = dynamic_cast<CTextChunk*>(GetTargetChunk(PathChunk));
    if (!text)
        return false;
    text->SetTextData(GetNewValue());
    return true;
}
