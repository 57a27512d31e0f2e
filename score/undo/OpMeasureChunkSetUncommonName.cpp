#include "score/undo/OpMeasureChunkSetUncommonName.h"

#include <utility>

#include "score/model/MeasureChunk.h"

COpMeasureChunkSetUncommonName::COpMeasureChunkSetUncommonName(CMeasureChunk* chunk, std::string text)
    : m_oldText(chunk ? chunk->GetUncommonName() : std::string()), m_newText(std::move(text)) {
    SetDepth(1);
    SetPathFromMeasure(chunk ? chunk->GetMeasure() : nullptr, OwnPath());
    SetPathEntry(PathChunk, chunk);
}

COpMeasureChunkSetUncommonName::COpMeasureChunkSetUncommonName(const Path& path, std::string oldText,
                                                               std::string newText)
    : m_oldText(std::move(oldText)), m_newText(std::move(newText)) {
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpMeasureChunkSetUncommonName::Execute() {
    if (!EnsureResolved())
        return false;
    auto* chunk = dynamic_cast<CMeasureChunk*>(GetTargetChunk(PathChunk));
    if (!chunk)
        return false;
    chunk->SetUncommonName(m_newText);
    return true;
}

std::unique_ptr<COperation> COpMeasureChunkSetUncommonName::CreateInverse() const {
    auto inverse = std::make_unique<COpMeasureChunkSetUncommonName>(GetPath(), m_newText, m_oldText);
    inverse->SetScore(GetScore());
    return inverse;
}
