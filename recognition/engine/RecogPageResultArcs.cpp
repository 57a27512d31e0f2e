// The page-result operations that turn a recognised arc into a tie between two note heads or into a slur.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/Arithmetic.h"
#include "recognition/engine/ArcheInfo.h"
#include "recognition/engine/RecogPageResult.h"
#include "score/model/DocumentContext.h"
#include "score/model/DurationChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/RecogArc.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/HalfTies.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/undo/OpLongChunkCreate.h"

namespace {
// A positioned or spanning symbol's height carries the own-staff anchor bit.
constexpr int32_t kAnchorBit = 0x8000000;
// A tie's ends lie at most this many line spacings apart in height, and its curve at most this tall.
constexpr int64_t kTieEndRise = 3;
constexpr int64_t kTieHeight = 5;

// A tie's curve rises (or sags) above its ends by at most this many hundredths of a line spacing, by its
// width: up to 4, 6 and 8 spacings wide, and wider. Engraved ties stay flat as they grow; a slur over two
// heads of one pitch curves higher (measured on both engravers' pages, with a margin for worn prints).
constexpr int64_t kTieRiseLimits[] = {80, 93, 110, 135};

// The vertical events of a measure.
std::vector<const CVerticalEventChunk*> EventsOf(const CMeasure* measure) {
    std::vector<CMeasureChunk*> verticals;
    measure->CollectVerticals(verticals);
    std::vector<const CVerticalEventChunk*> events;
    for (const CMeasureChunk* chunk : verticals)
        if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk))
            events.push_back(event);
    return events;
}

const CVerticalEventChunk* EventOf(const CNoteChunk* note) {
    const CDurationChunk* chord = note ? note->GetStem() : nullptr;
    return chord ? chord->GetVerticalEvent() : nullptr;
}

// The recognised extent of an event's voice chunks in page pixels: [left, right), empty when none has one.
struct SEventExtent {
    int32_t left = INT32_MAX;
    int32_t right = 0;
};

SEventExtent ExtentOf(const CVerticalEventChunk& event) {
    SEventExtent extent;
    for (int32_t slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
        if (const CDurationChunk* chunk = event.GetVoiceChunk(slot)) {
            extent.left = std::min(extent.left, chunk->GetLeft());
            extent.right = std::max(extent.right, chunk->GetRight());
        }
    return extent;
}

// The position of the first event of the group that `chosen` joins when its measure is finished. The
// finishing pass (CMeasure::MergeCloseVerticals) walks the measure's events left to right and joins an event
// into the one before it when their voice chunks stand at most an eighth of a head width apart (two voices'
// heads in one column, their stems on opposite sides): the joined event keeps the first one's position. A
// slur's start placed just before a later event of such a group would then lie after the joined event, and
// the slur would start on the next chord.
int32_t FirstPositionOfJoinedGroup(const CMeasure& measure, const CVerticalEventChunk& chosen) {
    const int64_t gap = std::llround(measure.GetAverageHeadWidth() / 8);
    const CVerticalEventChunk* first = nullptr;
    int64_t right = 0;
    for (const CVerticalEventChunk* event : EventsOf(&measure)) {
        if (event->IsGrace() || !event->HasVoices())
            continue;
        const SEventExtent extent = ExtentOf(*event);
        if (!first || int64_t(extent.left) - right > gap || !first->CanMergeWith(*event)) {
            first = event;
            right = extent.right;
        } else {
            right = std::max<int64_t>(right, extent.right);
        }
        if (event == &chosen)
            return first->GetPosition();
    }
    return chosen.GetPosition();
}

// The arc as the score's head search takes it.
tagRecogArc ScoreArc(const CArcheInfo& arc, int page) {
    tagRecogArc ends;
    ends.page = page;
    ends.x0 = arc.leftEnd.x;
    ends.y0 = arc.leftEnd.y;
    ends.x1 = arc.rightEnd.x;
    ends.y1 = arc.rightEnd.y;
    ends.sagging = arc.sagging;
    return ends;
}

// Twice the x of a head's recognition rectangle's centre.
int64_t DoubleCentreX(const CNoteChunk* note) {
    const tagRecogRect& rect = note->GetRecogRect();
    return int64_t(rect.left) + rect.right;
}

// The direction of a chord's stem: 1 up, -1 down, 0 without a stem or a chord.
int StemDirection(const CDurationChunk* chunk) {
    const auto* chord = dynamic_cast<const CStemChunk*>(chunk);
    const int32_t length = chord ? chord->GetStemLengthRaw() : 0;
    return length > 0 ? 1 : length < 0 ? -1 : 0;
}

// Whether the chord belongs to another voice than a tie on the head `tied` whose end chords' stems point
// `direction` (0 when they differ or are missing): its stem points the other way and all its heads stand on
// its stem's side of the tied head, as a lower voice stands under an upper one. One voice's stems point up
// below the middle line and down above it, so in one voice a chord never stands so.
bool OfAnotherVoice(const CStemChunk& chord, int direction, const tagRecogRect& tied) {
    const int own = StemDirection(&chord);
    if (direction == 0 || own != -direction)
        return false;
    const int64_t tiedCentre = int64_t(tied.top) + tied.bottom;
    for (int n = 0; n < chord.GetNoteCount(); ++n) {
        const CNoteChunk* head = chord.GetNoteAt(n);
        if (!head)
            continue;
        const int64_t centre = int64_t(head->GetRecogRect().top) + head->GetRecogRect().bottom;
        if (own < 0 ? centre <= tiedCentre : centre >= tiedCentre)
            return false;
    }
    return true;
}

// Whether a chord of the tie's own voice stands between the two heads: a head of it lies more than half a
// head width right of the first head (in the first head's measure) and left of the last (in the last
// head's measure), or it stands in a measure between theirs. The half head width keeps a head set beside a
// stem (a second in a chord) out. Grace notes do not count. A slur that begins and ends on one pitch spans
// such chords, a tie never does. False when the last head's measure does not follow the first's.
bool ChordBetween(const CNoteChunk& first, const CNoteChunk& last) {
    const CVerticalEventChunk* firstEvent = EventOf(&first);
    const CVerticalEventChunk* lastEvent = EventOf(&last);
    const CMeasure* from = firstEvent ? firstEvent->GetMeasure() : nullptr;
    const CMeasure* to = lastEvent ? lastEvent->GetMeasure() : nullptr;
    if (!from || !to)
        return false;
    std::vector<const CMeasure*> measures{from};
    while (measures.back() != to) {
        const CMeasure* next = measures.back()->GetNext();
        if (!next)
            return false;
        measures.push_back(next);
    }
    const tagRecogRect& left = first.GetRecogRect();
    const tagRecogRect& right = last.GetRecogRect();
    const int direction =
        StemDirection(first.GetStem()) == StemDirection(last.GetStem()) ? StemDirection(first.GetStem()) : 0;
    const auto between = [&](const CMeasure* measure, const CNoteChunk& head) {
        const tagRecogRect& rect = head.GetRecogRect();
        if (!rect.IsRecognised() || head.GetStem() == first.GetStem() || head.GetStem() == last.GetStem())
            return false;
        const int64_t halfLeft = (int64_t(left.right) - left.left) / 2;
        const int64_t halfRight = (int64_t(right.right) - right.left) / 2;
        return (measure != from || int64_t(rect.left) > int64_t(left.right) + halfLeft) &&
               (measure != to || int64_t(rect.right) < int64_t(right.left) - halfRight);
    };
    for (const CMeasure* measure : measures)
        for (const CVerticalEventChunk* event : EventsOf(measure)) {
            if (event->IsGrace())
                continue;
            for (int32_t slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
                const auto* chord = dynamic_cast<const CStemChunk*>(event->GetVoiceChunk(slot));
                if (!chord || OfAnotherVoice(*chord, direction, left))
                    continue;
                for (int n = 0; n < chord->GetNoteCount(); ++n)
                    if (const CNoteChunk* head = chord->GetNoteAt(n); head && between(measure, *head))
                        return true;
            }
        }
    return false;
}

// Whether the arc curves too high for a tie of its width (spacing: the stave's line spacing in pixels).
bool TooHighForTie(const CArcheInfo& arc, int64_t spacing) {
    if (spacing <= 0)
        return false;
    const int64_t rise = arc.sagging ? int64_t(arc.box.bottom) - std::max(arc.leftEnd.y, arc.rightEnd.y)
                                     : int64_t(std::min(arc.leftEnd.y, arc.rightEnd.y)) - arc.box.top;
    const int64_t width = int64_t(arc.rightEnd.x) - arc.leftEnd.x;
    const size_t step = width < 4 * spacing ? 0 : width < 6 * spacing ? 1 : width < 8 * spacing ? 2 : 3;
    return rise * 100 > kTieRiseLimits[step] * spacing;
}

// The tie that an earlier arc already carried over the line break, when this arc is its other half: the arc
// lies left of a line's first head that is tied from the line before, or right of a line's last head that
// is tied on to the next line.
CTieChunkData* CarriedTie(const CRecogPageResult& page, const CNoteChunk* start, const CNoteChunk* end,
                          const CArcheInfo& arc) {
    const int64_t middle = int64_t(arc.box.left) + arc.box.right;
    CTieChunkData* incoming = end ? end->GetTie(0) : nullptr;
    if (incoming && incoming->GetStartNote() && middle < DoubleCentreX(end) &&
        page.IsFirstEventOfLine(EventOf(end)))
        return incoming;
    CTieChunkData* outgoing = start ? start->GetTie(1) : nullptr;
    if (outgoing && outgoing->GetEndNote() && middle > DoubleCentreX(start) &&
        page.IsLastEventOfLine(EventOf(start)))
        return outgoing;
    return nullptr;
}
} // namespace

bool CRecogPageResult::IsFirstEventOfLine(const CMeasureChunk* chunk) const {
    const CMeasure* measure = chunk ? chunk->GetMeasure() : nullptr;
    if (!measure || !IsLineStart(measure->GetSystem()))
        return false;
    for (const CVerticalEventChunk* event : EventsOf(measure))
        if (event != chunk && event->GetPosition() < chunk->GetPosition())
            return false;
    return true;
}

bool CRecogPageResult::IsLastEventOfLine(const CMeasureChunk* chunk) const {
    const CMeasure* measure = chunk ? chunk->GetMeasure() : nullptr;
    if (!measure || !IsLineEnd(measure->GetSystem()))
        return false;
    for (const CVerticalEventChunk* event : EventsOf(measure))
        if (event != chunk && event->GetPosition() > chunk->GetPosition())
            return false;
    return true;
}

bool CRecogPageResult::InsertTieOrSlur(int c, const CArcheInfo& arc, bool allowSlur, int& kind) {
    if (InsertTie(c, arc)) {
        kind = CArcheInfo::kKindTie;
        return true;
    }
    if (allowSlur && InsertSlur(c, arc)) {
        kind = CArcheInfo::kKindLegato;
        return true;
    }
    return false;
}

CTieChunkData* CRecogPageResult::InsertTie(int c, const CArcheInfo& arc) {
    const TRecogStave* stave = GetCursorStave(c);
    if (!stave || !m_score)
        return nullptr;
    const int64_t spacing = BoxSpacing(stave);
    if (std::llabs(int64_t(arc.rightEnd.y) - arc.leftEnd.y) > kTieEndRise * spacing ||
        int64_t(arc.box.bottom) - arc.box.top > kTieHeight * spacing)
        return nullptr;
    int32_t offset = 0;
    CMeasure* startMeasure = MeasureAtPixel(c, arc.leftEnd.x, offset);
    CMeasure* endMeasure = MeasureAtPixel(c, arc.rightEnd.x, offset);
    if (!startMeasure || !endMeasure)
        return nullptr;
    // The heads under the two ends, looked up in the ends' measures and in their neighbours on the staff.
    const tagRecogArc ends = ScoreArc(arc, m_pageIndex);
    int64_t distance = 0;
    CNoteChunk* start = startMeasure->FindArcEndNote(ends, true, true, distance);
    CNoteChunk* end = endMeasure->FindArcEndNote(ends, false, true, distance);
    if (CTieChunkData* carried = CarriedTie(*this, start, end, arc))
        return carried;
    // A head tied on that side already is no end of this arc.
    if (start && start->GetTie(1))
        start = nullptr;
    if (end && end->GetTie(0))
        end = nullptr;

    CNoteChunk* tieStart = nullptr;
    CNoteChunk* tieEnd = nullptr;
    if (start && end && start != end) {
        if (start->GetPositionWord() != end->GetPositionWord() || ChordBetween(*start, *end) ||
            TooHighForTie(arc, spacing))
            return nullptr;
        tieStart = start;
        tieEnd = end;
    } else if (start && end) {
        // One head under both ends: a tie coming in from the line before when the arc lies left of the head,
        // else one going on to the next line.
        if (int64_t(arc.box.left) + arc.box.right < DoubleCentreX(start))
            tieEnd = start;
        else
            tieStart = start;
    } else {
        tieStart = start;
        tieEnd = end;
    }
    if (!tieStart && !tieEnd)
        return nullptr;
    // A tie with only one head reaches over a line break.
    if (!tieStart && !IsFirstEventOfLine(EventOf(tieEnd)))
        return nullptr;
    if (!tieEnd && !IsLastEventOfLine(EventOf(tieStart)))
        return nullptr;

    CStaff* staff = startMeasure->GetStaff();
    if (!staff)
        return nullptr;
    const int32_t id = TakeNextObjectId(m_score->GetIdCounter());
    if (!CreateLongChunkData(staff, CTieChunkData::kTag, id, 0))
        return nullptr;
    auto* tie = dynamic_cast<CTieChunkData*>(staff->FindLongChunkData(id));
    if (!tie)
        return nullptr;
    if (tieStart)
        tie->SetNote(0, tieStart);
    if (tieEnd)
        tie->SetNote(1, tieEnd);
    tie->SetBelow(arc.sagging);
    tie->RebuildPieces();
    // A half tie takes the head on the other side of the line break when that line is already built.
    if (CTieChunkData* whole = JoinHalfTie(tie))
        return whole;
    return tie;
}

CRecogPageResult::SChordEnd CRecogPageResult::SlurEndAt(int c, int x, bool start) const {
    SChordEnd end;
    int32_t offset = 0;
    end.measure = MeasureAtPixel(c, x, offset);
    if (!end.measure)
        return end;
    // An engraved slur ends over or under its chord's head, which lies up to a head width left or right of
    // the chord's position (its stem's): the end belongs to the nearest chord of its measure, not to the
    // first chord past a fixed offset, which a slur starting right of its stem missed.
    const int32_t at = PositionFraction(end.measure, offset);
    const CVerticalEventChunk* chord = nullptr;
    for (const CVerticalEventChunk* event : EventsOf(end.measure))
        if (event->CountVoices(true) > 0 && (!chord || std::llabs(int64_t(event->GetPosition()) - at) <
                                                           std::llabs(int64_t(chord->GetPosition()) - at)))
            chord = event;
    if (!chord)
        end.position = at;
    else if (start)
        end.position = std::max(FirstPositionOfJoinedGroup(*end.measure, *chord) - 1, 0);
    else
        end.position = std::min(chord->GetPosition() + 1, kFractionScale);
    return end;
}

CSlurChunkData* CRecogPageResult::MakeSlur(int c, const SChordEnd& first, const SChordEnd& last,
                                           const CArcheInfo& arc) {
    const TRecogStave* stave = GetCursorStave(c);
    if (!stave || !m_score || !first.measure || !last.measure)
        return nullptr;
    auto* slur = dynamic_cast<CSlurChunkData*>(
        CreateMarkedLongChunk(m_transaction.get(), CSlurChunkData::kTag, first.measure, first.position,
                              last.measure, last.position));
    if (!slur)
        return nullptr;
    const int spacing = BoxSpacing(stave);
    const int64_t start = PixelsToUnits(arc.leftEnd.x - spacing);
    const int64_t end = PixelsToUnits(arc.rightEnd.x + spacing / 4);
    const int64_t middle = PixelsToUnits((arc.box.left + arc.box.right) / 2);
    const int32_t startHeight = PosOfY(c, arc.leftEnd.y) | kAnchorBit;
    const int32_t endHeight = PosOfY(c, arc.rightEnd.y) | kAnchorBit;
    // The curve's extreme: its bottom for an arc that sags, else its top.
    const int32_t extreme = PosOfY(c, arc.sagging ? arc.box.bottom : arc.box.top) | kAnchorBit;
    slur->SetPoint(0, {slur->GetPoint(0).x, startHeight});
    slur->SetPoint(1, {ClampToInt32((end - middle) / 3), ClampToInt32(int64_t(extreme) - startHeight)});
    slur->SetPoint(2, {ClampToInt32((middle - start) / 3), ClampToInt32(int64_t(extreme) - endHeight)});
    slur->SetPoint(3, {slur->GetPoint(3).x, endHeight});
    return slur;
}

CSlurChunkData* CRecogPageResult::InsertSlur(int c, const CArcheInfo& arc) {
    return MakeSlur(c, SlurEndAt(c, arc.leftEnd.x, true), SlurEndAt(c, arc.rightEnd.x, false), arc);
}

CSlurChunkData* CRecogPageResult::InsertJoinedSlur(int c, int firstStave, const CArcheInfo& firstArc,
                                                   int secondStave, const CArcheInfo& secondArc) {
    if (!SelectStaveByNumber(c, secondStave))
        return nullptr;
    const SChordEnd last = SlurEndAt(c, secondArc.rightEnd.x, false);
    if (!SelectStaveByNumber(c, firstStave))
        return nullptr;
    return MakeSlur(c, SlurEndAt(c, firstArc.leftEnd.x, true), last, firstArc);
}
