// The measure's part of building a printed staff line: the hit records of its symbols and barlines.

#include <cstdint>
#include <vector>

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/SystemLine.h"
#include "score/model/BarlineChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VeBaseChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/System.h"

namespace {

// Placement flags of clefs and key signatures: drawn at the start of a staff line; a clef of the measure's
// own at position 0 that was placed as the line's start clef already.
constexpr int32_t kPlaceLineStart = 0x1;
constexpr int32_t kPlaceSkipAtStart = 0x2;
// A clef repeated at the line start from an earlier measure.
constexpr int32_t kPlaceRepeatedClef = 0x81;

// Barline records: system item, at the line's start, the caller's mark 8, the repeat dots.
constexpr int32_t kBarlineSystemItem = 0x20;
constexpr int32_t kBarlineAtStart = 0x4;
constexpr int32_t kBarlineFlag8 = 0x8;
constexpr int32_t kBarlineDots = 0x40;
// From staff step -1 to staff step 9 of the own staff, as fine position codes.
constexpr int32_t kBarlineBottom = 0x87fff00;
constexpr int32_t kBarlineTop = 0x8800900;

// The chunks that carry voices: vertical events and the visiting events of cross-staff notes.
constexpr uint32_t kVerticalEventTag = MakeTag("vert");
constexpr uint32_t kVisitingEventTag = MakeTag("vis~");

// Barline types that open a repeat.
bool OpensRepeat(int32_t type) {
    return type == 4 || type == 6 || type == 7 || type == 8;
}

} // namespace

void CMeasure::PlaceInStaffLine(CChunkHitRectPool& pool, int32_t x, int32_t unit, std::vector<int32_t>& items,
                                bool lineStart, bool lineEnd, const tagLineColumn& column, bool showHidden) {
    m_lineX = x;
    auto shown = [showHidden](const CChunk* chunk) { return chunk && (showHidden || !chunk->IsHidden()); };
    const int32_t clefKind = m_startClef ? m_startClef->GetKind() : 0;

    if (lineStart && shown(m_startClef) && GetStartClefWidth(unit) > 0) {
        const bool own = OwnsStartClef() && m_startClef->GetPosition() == 0;
        m_startClef->BuildHitRects(pool, ClampToInt32(int64_t(x) + column.gap), unit, items,
                                   own ? kPlaceLineStart : kPlaceRepeatedClef);
    }
    if (shown(m_keySignature) && (lineStart || m_keySignature->IsFirstMeasure(this)))
        m_keySignature->BuildHitRects(pool, ClampToInt32(int64_t(x) + column.clefEnd), unit, items,
                                      lineStart ? kPlaceLineStart : 0, clefKind);
    if (CTimeSignatureChunk* time = m_system ? m_system->GetTimeSignature() : nullptr) {
        if (shown(time) && time->IsFirstMeasure(m_system))
            time->BuildHitRects(pool, ClampToInt32(int64_t(x) + column.keyEnd), unit, items);
    }
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (!shown(chunk.get()))
            continue;
        if (chunk->GetTag() == CClefChunk::kTag)
            static_cast<CClefChunk*>(chunk.get())
                ->BuildHitRects(pool, x, unit, items, lineStart ? kPlaceSkipAtStart : 0);
        else
            chunk->BuildHitRects(pool, x, unit, items);
    }
    if (!lineEnd || !m_system)
        return;
    // The courtesy signatures stand in the room the printed system kept before the column's end.
    const int64_t courtesyStart = int64_t(x) + m_system->GetLaidOutWidth() - column.endInset;
    CSystem* next = m_system->GetNext();
    CTimeSignatureChunk* nextTime = next ? next->GetTimeSignature() : nullptr;
    if (nextTime && nextTime != m_system->GetTimeSignature() && shown(nextTime) && column.courtesyTimeEnd > 0)
        nextTime->BuildHitRects(pool, ClampToInt32(courtesyStart + column.gap), unit, items);
    CMeasure* nextMeasure = GetNext();
    CKeySignatureChunk* nextKey = nextMeasure ? nextMeasure->GetKeySignature() : nullptr;
    if (nextKey && nextKey != m_keySignature && shown(nextKey) && column.courtesyKeyEnd > 0) {
        const CClefChunk* endClef = GetEndClef();
        nextKey->BuildHitRects(pool, ClampToInt32(courtesyStart + column.courtesyTimeEnd + column.gap), unit,
                               items, 0, endClef ? endClef->GetKind() : clefKind);
    }
}

void CMeasure::AddBarlineHitRects(CChunkHitRectPool& pool, bool left, int32_t x, int32_t halfWidth,
                                  std::vector<int32_t>& items, bool atStart, bool flag8,
                                  const tagLineColumn& column, bool showHidden) {
    if (!m_system)
        return;
    CBarlineChunk* barline = left ? m_system->GetLeftBarline() : m_system->GetRightBarline();
    if (!barline || (!showHidden && barline->GetParam(CBarlineChunk::ParamHidden) != 0))
        return;
    const int32_t index = pool.Allocate();
    CChunkHitRect* record = pool.GetRecord(index);
    if (!record)
        return;
    const int64_t reach = left ? int64_t(halfWidth) + column.lead : halfWidth;
    record->Set(barline, atStart ? x : ClampToInt32(int64_t(x) - halfWidth), kBarlineBottom,
                ClampToInt32(int64_t(x) + reach), kBarlineTop, x);
    record->SetFlags(kBarlineSystemItem | (atStart ? kBarlineAtStart : 0) | (flag8 ? kBarlineFlag8 : 0));
    items.push_back(index);
    if (!atStart || !OpensRepeat(barline->GetParam(CBarlineChunk::ParamType)))
        return;
    const int32_t dots = pool.Allocate();
    CChunkHitRect* dotsRecord = pool.GetRecord(dots);
    if (!dotsRecord)
        return;
    const int64_t d = int64_t(x) + column.timeEnd;
    dotsRecord->Set(barline, ClampToInt32(d - halfWidth), kBarlineBottom, ClampToInt32(d + halfWidth),
                    kBarlineTop, ClampToInt32(d));
    dotsRecord->SetFlags(kBarlineDots | kBarlineSystemItem);
    items.push_back(dots);
}

void CMeasure::DrawVoiceParts(CScorePainter& painter) {
    for (const std::unique_ptr<CMeasureChunk>& chunk : m_chunks) {
        if (chunk->GetTag() == kVerticalEventTag || chunk->GetTag() == kVisitingEventTag)
            static_cast<CVeBaseChunk*>(chunk.get())->DrawVoiceParts(painter, 0);
    }
}
