/*
 * Replaces one lyric line of a vertical event, keeping the line number beside the old and new
 * entry.
 */
#include "score/undo/OpVeLyric.h"

#include "score/model/VerticalEventChunk.h"

COpVeLyric::COpVeLyric(CVerticalEventChunk* event, int32_t line, const CVeLyric& entry)
    : CValueChangeOperation(line, event ? event->GetLyric(line) : CVeLyric(), entry) {
    SetDepth(1);
    SetPathFromEvent(event, OwnPath());
}

COpVeLyric::COpVeLyric(const Path& path, int32_t line, const CVeLyric& oldEntry, const CVeLyric& newEntry)
    : CValueChangeOperation(line, oldEntry, newEntry) {
    SetDepth(1);
    OwnPath().ids = path.ids;
}

bool COpVeLyric::Execute() {
    if (!EnsureResolved())
        return false;
    CVerticalEventChunk* event = GetTargetEvent();
    // Success is SetLyric's own answer, so a refused line makes the operation fail.
    return event && event->SetLyric(GetNewValue(), GetIndex());
}
