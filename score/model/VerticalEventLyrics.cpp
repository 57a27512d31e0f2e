// The vertical event's lyric-line edits with undo, the measuring of its syllables and their drawing.
#include "score/model/VerticalEventChunk.h"

#include <string>

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/StaffLine.h"
#include "score/structure/Measure.h"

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

void CVerticalEventChunk::MeasureLyricWidths(ITextMeasurer& measurer, const CETextStyleMgr* styles) {
    for (CVeLyric& entry : m_lyrics)
        entry.MeasureWidth(measurer, styles);
}

void CVerticalEventChunk::DrawLyric(CScorePainter& painter, const CChunkHitRect* item,
                                    const CChunkHitRect* previous, const CChunkHitRect* next) {
    const CMeasure* measure = GetMeasure();
    const CStaffLine* staffLine = item ? item->GetStaffLine() : nullptr;
    const PainterStaffRecord* record = painter.GetCurrentStaffRecord();
    if (!measure || !staffLine || !record)
        return;
    const auto eventOf = [](const CChunkHitRect* neighbour) {
        return neighbour ? dynamic_cast<const CVerticalEventChunk*>(neighbour->GetChunk()) : nullptr;
    };
    const CVerticalEventChunk* before = eventOf(previous);
    const CVerticalEventChunk* after = eventOf(next);
    const int64_t x = item->GetAnchor();
    const int32_t base = staffLine->GetLyricsPosition();
    const int32_t lines = measure->CountLyricLines();
    const std::string hyphen(1, char(CVeLyric::kSeparatorHyphen));
    const std::string extender(1, char(CVeLyric::kSeparatorExtender));
    for (int line = 0; line < GetLyricCount(); ++line) {
        const CVeLyric& entry = m_lyrics[size_t(line)];
        if (line == m_editedLyricLine || entry.IsEmpty())
            continue;
        // The room between the neighbours' syllables; at the line's ends half the way to its edge.
        const int64_t right = after ? int64_t(next->GetAnchor()) - after->GetLyricWidth(line) / 2
                                    : x + (int64_t(record->width) - x) / 2;
        const int64_t left =
            before ? int64_t(previous->GetAnchor()) + before->GetLyricWidth(line) / 2 : x / 2;
        if (entry.IsExtenderOnly()) {
            painter.DrawLyricFill(ClampToInt32(left), ClampToInt32(x), base, line, lines, extender, false);
            continue;
        }
        painter.DrawLyric(ClampToInt32(x), base, line, lines, entry.GetText());
        const int64_t halfWidth = entry.GetWidth() / 2;
        if (entry.GetSeparator() == CVeLyric::kSeparatorHyphen) {
            const bool joined = after && (after->GetLyric(line).IsHyphenOnly() || entry.IsHyphenOnly());
            if (!joined)
                painter.DrawLyric(ClampToInt32((x + halfWidth + right) / 2), base, line, lines, hyphen);
        }
        if (!after && entry.GetSeparator() == CVeLyric::kSeparatorExtender)
            painter.DrawLyricFill(ClampToInt32(x + halfWidth), ClampToInt32(right), base, line, lines,
                                  extender, false);
    }
}
