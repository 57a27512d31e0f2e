/*
 * Replaces a measure chunk's custom text. The constructor copies the current text before the
 * change, and Execute looks the chunk up by path and stores the new one.
 */
#include "score/undo/OpMeasureChunkSetUncommonName.h"

#include <utility>

#include "score/model/MeasureChunk.h"

COpMeasureChunkSetUncommonName::COpMeasureChunkSetUncommonName(CMeasureChunk* chunk, std::string text)
    : CValueChangeOperation(chunk ? chunk->GetUncommonName() : std::string(), std::move(text)) {
    SetPathFromMeasureChunk(chunk);
}

COpMeasureChunkSetUncommonName::COpMeasureChunkSetUncommonName(const Path& path, std::string oldText,
                                                               std::string newText)
    : CValueChangeOperation(std::move(oldText), std::move(newText)) {
    // The text belongs to the chunk, so the path has to resolve beyond the measure.
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpMeasureChunkSetUncommonName::Execute() {
    if (!EnsureResolved())
        return false;
    auto* chunk = dynamic_cast<CMeasureChunk*>(GetTargetChunk(PathChunk));
    if (!chunk)
        return false;
    chunk->SetUncommonName(GetNewValue());
    return true;
}
