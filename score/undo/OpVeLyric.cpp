#include "score/undo/OpVeLyric.h"

#include "score/model/VerticalEventChunk.h"

COpVeLyric::COpVeLyric(CVerticalEventChunk* event, int32_t line, const CVeLyric& entry)
    : m_line(line), m_oldEntry(event ? event->GetLyric(line) : CVeLyric()), m_newEntry(entry) {
    SetDepth(1);
    SetPathFromEvent(event, OwnPath());
}

COpVeLyric::COpVeLyric(const Path& path, int32_t line, const CVeLyric& oldEntry, const CVeLyric& newEntry)
    : m_line(line), m_oldEntry(oldEntry), m_newEntry(newEntry) {
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpVeLyric::Execute() {
    if (!EnsureResolved())
        return false;
    CVerticalEventChunk* event = GetTargetEvent();
    return event && event->SetLyric(m_newEntry, m_line);
}

std::unique_ptr<COperation> COpVeLyric::CreateInverse() const {
    auto inverse = std::make_unique<COpVeLyric>(GetPath(), m_line, m_newEntry, m_oldEntry);
    inverse->SetScore(GetScore());
    return inverse;
}
