// The vertical event's lyric-line edits with undo.
#include "score/model/VerticalEventChunk.h"

namespace {
// Stores the entry on the line of the event, with undo, renumbered to that line.
void MoveLyric(COperationTransaction* transaction, CVerticalEventChunk& event, int line, CVeLyric entry) {
    if (!entry.IsEmpty())
        entry.SetLine(line);
    event.SetLyricWithUndo(transaction, line, entry);
}
} // namespace

bool CVerticalEventChunk::SetLyricTextWithUndo(COperationTransaction* transaction, int line,
                                               const std::string& text, int separator) {
    return SetLyricWithUndo(transaction, line, CVeLyric(text, separator, line));
}

void CVerticalEventChunk::DeleteLyricLineWithUndo(COperationTransaction* transaction, int line) {
    const int count = GetLyricCount();
    if (line < 0 || line >= count)
        return;
    // Upwards, so that every entry is read before its line is overwritten.
    for (int l = line; l + 1 < count; ++l)
        MoveLyric(transaction, *this, l, GetLyric(l + 1));
    // Emptying the last line drops it, with the empty lines before it.
    MoveLyric(transaction, *this, count - 1, CVeLyric());
}

void CVerticalEventChunk::InsertLyricLineWithUndo(COperationTransaction* transaction, int line) {
    if (line < 0)
        return;
    // From the last line down, so that every line is read before it is overwritten.
    for (int l = GetLyricCount(); l > line; --l)
        MoveLyric(transaction, *this, l, GetLyric(l - 1));
    MoveLyric(transaction, *this, line, CVeLyric());
}
