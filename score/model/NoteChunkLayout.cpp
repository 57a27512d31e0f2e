// A note head on a printed staff line: its hit areas, its handle and its drawing with its accidental.

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/layout/ScorePainter.h"
#include "score/model/NoteChunk.h"
#include "score/model/StaffSelector.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"

namespace {

// One staff step in the fine vertical unit of bounds and hit areas.
constexpr int64_t kStep = 256;
// The head's handle: kind 6, at the head's position.
constexpr int32_t kHeadHandleKind = 6;

// The width of one head column, half as wide for grace notes: a head width of 16 gives 18, or 9
// for grace. Multiplying first keeps the integer division from losing more than the final
// fraction.
int64_t HeadColumn(int64_t headWidth, bool grace) {
    return grace ? headWidth * 9 / 16 : headWidth * 9 / 8;
}

void AddArea(CChunkHitRectPool& pool, CChunk* chunk, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
             int64_t anchor, int32_t flags, std::vector<int32_t>& hitRects) {
    // When the pool has no record to give, the area is dropped silently. The index is listed only
    // once the record is filled.
    const int32_t index = pool.Allocate();
    CChunkHitRect* record = pool.GetRecord(index);
    if (!record)
        return;
    record->Set(chunk, ClampToInt32(x1), ClampToInt32(y1), ClampToInt32(x2), ClampToInt32(y2),
                ClampToInt32(anchor));
    record->SetFlags(flags);
    hitRects.push_back(index);
}

} // namespace

int32_t CNoteChunk::GetAccidentalX(int32_t headWidth, int32_t stemX) const {
    const CVerticalEventChunk* event = m_stem ? m_stem->GetVerticalEvent() : nullptr;
    if (!event)
        return stemX;
    // The accidental column counts from the event's x, which lies left of the stem by the stem's offset.
    const int64_t eventX = int64_t(stemX) - (int64_t(m_stem->GetStemX(headWidth)) - event->GetX());
    // The accidental column counts in quarters of a head column. With stemX 100, a stem at 30 and
    // the event at 10, eventX is 80; a head width of 16 and a column of -4 then give 80 - 18 = 62.
    return ClampToInt32(eventX + HeadColumn(headWidth, m_stem->IsGrace()) * m_accidentalColumn / 4);
}

void CNoteChunk::BuildHeadHitRects(CChunkHitRectPool& pool, int32_t headWidth, int32_t stemX,
                                   std::vector<int32_t>& hitRects) {
    const int64_t c = HeadColumn(headWidth, m_stem && m_stem->IsGrace());
    const int64_t x = stemX;
    const int64_t word = m_position;
    // The head's area lies wholly on one side of the stem and spans one step either way, so
    // position 5 covers 1024 to 1536. The anchor is the stem's x on both sides, because Draw takes
    // its x from there.
    if (m_headSide == kSideLeft)
        AddArea(pool, this, x - c, (word - 1) * kStep, x, (word + 1) * kStep, x, 0, hitRects);
    else
        AddArea(pool, this, x, (word - 1) * kStep, x + c, (word + 1) * kStep, x, 0, hitRects);
    if (m_accidental == kAccidentalNone)
        return;
    const int64_t end = GetAccidentalX(headWidth, stemX);
    // The accidental's area ends at its x and reaches three steps up and down. Its flag lets
    // PlaceInStaffLine and Draw skip it, so the head gets one handle and is drawn once.
    AddArea(pool, this, end - c, (word - 3) * kStep, end, (word + 3) * kStep, x, kAreaAccidental, hitRects);
}

void CNoteChunk::PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                                  const CChunkHitRect* item) {
    if (!item || (item->GetFlags() & kAreaAccidental))
        return;
    const int32_t index = pool.Allocate();
    CChunkPlacement* placement = pool.GetRecord(index);
    if (!placement)
        return;
    // The handle sits midway across the head's area: 82 to 100 gives 91. The sum is taken in 64
    // bits so that it cannot overflow.
    placement->Set(ClampToInt32((int64_t(item->GetX1()) + item->GetX2()) / 2),
                   ClampToInt32(int64_t(m_position) * kStep), kHeadHandleKind, this,
                   CChunkPlacement::kPointNoteHead);
    placements.push_back(index);
}

void CNoteChunk::HandleEditAction(CChunkPlacement* placement, int32_t /*x*/, int32_t verticalValue,
                                  COperationTransaction* transaction) {
    if (!placement || placement->GetPoint() != CChunkPlacement::kPointNoteHead || !m_stem || IsSelected())
        return;
    // Turns the fine vertical unit back into a staff position by dividing by 256 and rounding
    // down: 1280 to 1535 all give 5, and -1 gives -1.
    const int32_t word = verticalValue >> 8;
    const int32_t old = m_position;
    SetPositionWithUndo(transaction, word, false);
    if (CVerticalEventChunk* event = m_stem->GetVerticalEvent())
        event->GetVisitingVe(StaffSelectorOf(word));
    RefreshPitchCache();
    // Compares the position actually stored, not the requested one, so the note sounds only if the
    // edit moved it.
    if (m_position != old)
        PreviewNote();
}

bool CNoteChunk::Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t /*extra*/) {
    if (!item || !m_stem || (item->GetFlags() & kAreaAccidental))
        return false;
    painter.PushChunkColors(flags, GetVoice(), 0);
    const int32_t x = item->GetAnchor();
    const bool grace = m_stem->IsGrace();
    const bool left = m_headSide == kSideLeft;
    if (grace)
        painter.DrawCueHead(x, m_position, left ? 1 : 0);
    else
        painter.DrawNoteHead(x, m_stem->GetNoteValue(), m_position, left, m_headShape);
    if (m_accidental != kAccidentalNone) {
        // The accidental ends at its x: the glyph is centred half its width further left.
        const int32_t headWidth = item->GetStaffSize();
        int32_t above = 0;
        int32_t below = 0;
        int32_t width = 0;
        GetAccidentalExtent(m_accidental, above, below, width);
        // The accidental's width is in quarters of a head column, so dividing by 8 gives half of
        // it: with a column of 18 and a width of 4, an x of 62 puts the centre at 53. The glyph
        // matches its hit area only if the head width here equals the one given to
        // BuildHeadHitRects.
        const int64_t centre =
            int64_t(GetAccidentalX(headWidth, x)) - HeadColumn(headWidth, grace) * width / 8;
        if (grace)
            painter.DrawSmallAccidental(ClampToInt32(centre), m_position, m_accidental);
        else
            painter.DrawAccidental(ClampToInt32(centre), m_position, m_accidental);
    }
    painter.PopChunkColors(1);
    return true;
}
