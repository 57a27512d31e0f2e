// A chord on a printed staff line: its width in the time slice, its hit areas and stem-end handle, and what
// it asks the score painter to draw.

#include <algorithm>
#include <cstdlib>
#include <set>

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/layout/ScorePainter.h"
#include "score/model/NoteChunk.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/structure/Measure.h"

namespace {

// One staff step in the fine vertical unit of bounds and hit areas.
constexpr int64_t kStep = 256;
// A head column is 4 quarters wide.
constexpr int32_t kHeadQuarters = 4;
// Note values from the eighth on carry flags.
constexpr int kFirstFlaggedValue = CDurationChunk::kEighth;
// A flag reaches six steps from the stem end; every two further flags one step more.
constexpr int64_t kFlagReach = 6 * kStep;
// The stem-end handle: kind 1, may be dragged onto a neighbouring staff.
constexpr int32_t kStemHandleKind = 1;
// Head kinds of the ledger lines: normal, grace, whole note or breve.
constexpr int32_t kLedgerNormal = 0;
constexpr int32_t kLedgerGrace = 1;
constexpr int32_t kLedgerLong = 2;

// The head column of a chord: 9/8 of the head width, half that in grace chords.
int64_t HeadColumn(int64_t headWidth, bool grace) {
    return grace ? headWidth * 9 / 16 : headWidth * 9 / 8;
}

bool HasUnbeamedFlag(const CStemChunk& chord) {
    return chord.GetNoteValue() >= kFirstFlaggedValue && !chord.IsBeamed();
}

int32_t AddArea(CChunkHitRectPool& pool, CChunk* chunk, int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                int64_t anchor, int32_t flags, std::vector<int32_t>& hitRects) {
    const int32_t index = pool.Allocate();
    CChunkHitRect* record = pool.GetRecord(index);
    if (!record)
        return -1;
    record->Set(chunk, ClampToInt32(x1), ClampToInt32(y1), ClampToInt32(x2), ClampToInt32(y2),
                ClampToInt32(anchor));
    record->SetFlags(flags);
    hitRects.push_back(index);
    return index;
}

// The chord's (or rest's) main area: its first record that is no articulation area.
const CChunkHitRect* MainArea(const CChunk& chord) {
    const CChunkHitRectPool* pool = chord.GetHitRectPool();
    if (!pool)
        return nullptr;
    for (int32_t index : chord.GetHitRects()) {
        const CChunkHitRect* record = pool->IsTaken(index) ? pool->GetRecord(index) : nullptr;
        if (record && !(record->GetFlags() & (CStemChunk::kAreaAbove | CStemChunk::kAreaBelow)))
            return record;
    }
    return nullptr;
}

// Document setting 8248, the cross-staff line style: 0 solid (also when missing), 1 dotted.
constexpr int32_t kSettingCrossStaffLineStyle = 8248;
constexpr int32_t kCrossStaffLinesDotted = 1;
// The connecting line keeps this far (two steps, fine codes) from the chords it joins.
constexpr int32_t kConnectingLineGap = 2 * kStep;

bool IsWhollyOnOwnStaff(const CDurationChunk* chunk) {
    if (const auto* chord = dynamic_cast<const CStemChunk*>(chunk))
        return chord->IsOnOwnStaff();
    if (const auto* rest = dynamic_cast<const CRestChunk*>(chunk))
        return rest->IsOnOwnStaff();
    return false;
}

// The chunk of the chord's voice next to it (before it when next is false) that a cross-staff line joins:
// the nearest one in the chord's measure, else the first (last) one of the staff's following (preceding)
// measure when that stands on the same staff line as the chord's record; a neighbour on another printed
// line would give a line across the page. Answers the neighbour's main record, or null.
const CChunkHitRect* LineNeighbour(const CStemChunk& chord, const CChunkHitRect& item, bool next) {
    const CMeasure* measure = chord.GetMeasure();
    const int voice = chord.GetVoice();
    const CDurationChunk* neighbour =
        next ? measure->FindNextVoiceChunk(&chord, voice) : measure->FindPrevVoiceChunk(&chord, voice);
    if (!neighbour) {
        const CMeasure* adjacent = next ? measure->GetNext() : measure->GetPrev();
        if (adjacent)
            neighbour = next ? adjacent->FindNextVoiceChunk(nullptr, voice)
                             : adjacent->FindPrevVoiceChunk(nullptr, voice);
    }
    const CChunkHitRect* record = IsWhollyOnOwnStaff(neighbour) ? MainArea(*neighbour) : nullptr;
    return record && record->GetStaffLine() == item.GetStaffLine() ? record : nullptr;
}

} // namespace

int32_t CStemChunk::GetColumnWidth() const {
    int32_t width = GetColumnShift();
    if (HasHeadsOnSide(CNoteChunk::kSideLeft))
        width += kHeadQuarters;
    if (HasHeadsOnSide(CNoteChunk::kSideRight) || HasUnbeamedFlag(*this))
        width += kHeadQuarters;
    return width;
}

int32_t CStemChunk::GetAccidentalWidth() const {
    int32_t widest = 0;
    for (const std::unique_ptr<CNoteChunk>& note : m_notes) {
        if (note->GetAccidentalFlags() == CNoteChunk::kAccidentalNone)
            continue;
        int32_t above = 0;
        int32_t below = 0;
        int32_t width = 0;
        CNoteChunk::GetAccidentalExtent(note->GetAccidentalFlags(), above, below, width);
        widest = std::max<int32_t>(widest, ClampToInt32(int64_t(width) - note->GetAccidentalColumn()));
    }
    return widest;
}

int32_t CStemChunk::GetFlagTop() const {
    if (GetNoteValue() < kFirstFlaggedValue)
        return 0;
    if (!IsStemDown())
        return GetUpperBound();
    return ClampToInt32(int64_t(GetLowerBound()) + kStep * ((GetNoteValue() - kFirstFlaggedValue) / 2) +
                        kFlagReach);
}

int32_t CStemChunk::GetFlagBottom() const {
    if (GetNoteValue() < kFirstFlaggedValue)
        return 0;
    if (IsStemDown())
        return GetLowerBound();
    return ClampToInt32(int64_t(GetUpperBound()) - kStep * ((GetNoteValue() - kFirstFlaggedValue) / 2) -
                        kFlagReach);
}

void CStemChunk::LayoutHorizontally(CChunkHitRectPool& pool, int32_t parentIndex, int32_t headWidth,
                                    int32_t xOffset, std::vector<int32_t>& hitRects) {
    const int64_t c = HeadColumn(headWidth, IsGrace());
    const int64_t x = int64_t(GetStemX(headWidth)) + xOffset;
    const int64_t left = HasHeadsOnSide(CNoteChunk::kSideLeft) ? x - c : x;
    const int64_t right = HasHeadsOnSide(CNoteChunk::kSideRight) || HasUnbeamedFlag(*this) ? x + c : x;
    const int64_t upper = GetUpperBound();
    const int64_t lower = GetLowerBound();
    // The chord's record is taken first, so that it is the first the chord lists; the heads' follow it in
    // the list, in front of the chord's own index.
    const int32_t own = pool.Allocate();
    CChunkHitRect* record = pool.GetRecord(own);
    if (!record)
        return;
    record->Set(this, ClampToInt32(left), ClampToInt32(upper), ClampToInt32(right), ClampToInt32(lower),
                ClampToInt32(x));
    record->SetFlags(0);
    for (const std::unique_ptr<CNoteChunk>& note : m_notes)
        note->BuildHeadHitRects(pool, headWidth, ClampToInt32(x), hitRects);
    hitRects.push_back(own);
    if (CChunkHitRect* parent = pool.IsTaken(parentIndex) ? pool.GetRecord(parentIndex) : nullptr) {
        // The pool may have grown: the chord's record is looked up again.
        const CChunkHitRect* chord = pool.GetRecord(own);
        parent->SetRect(parent->GetChunk(), std::min(parent->GetX1(), chord->GetX1()),
                        std::min(parent->GetY1(), chord->GetY1()), std::max(parent->GetX2(), chord->GetX2()),
                        std::max(parent->GetY2(), chord->GetY2()), parent->GetAnchor());
    }
    if (GetFermata() < 0 || m_articulations.HasAbove())
        AddArea(pool, this, left, upper + 2 * kStep, right, upper + 6 * kStep, x, kAreaAbove, hitRects);
    if (GetFermata() > 0 || m_articulations.HasBelow())
        AddArea(pool, this, left, lower - 5 * kStep, right, lower - kStep, x, kAreaBelow, hitRects);
}

void CStemChunk::PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                                  const CChunkHitRect* item) {
    if (!item || IsBeamed() || GetNoteValue() < kHalf || (item->GetFlags() & (kAreaAbove | kAreaBelow)))
        return;
    const int32_t index = pool.Allocate();
    CChunkPlacement* placement = pool.GetRecord(index);
    if (!placement)
        return;
    placement->Set(item->GetAnchor(), GetStemEnd(), kStemHandleKind, this, CChunkPlacement::kPointStemEnd);
    placement->SetFlags(CChunkPlacement::kFlagCrossStaff);
    placements.push_back(index);
}

void CStemChunk::HandleEditAction(CChunkPlacement* placement, int32_t /*x*/, int32_t verticalValue,
                                  COperationTransaction* transaction) {
    if (!placement || placement->GetPoint() != CChunkPlacement::kPointStemEnd || m_notes.empty())
        return;
    const int64_t low = kStep * m_lowestPosition;
    const int64_t high = kStep * m_highestPosition;
    if (verticalValue < low)
        SetStemLengthWithUndo(transaction, ClampToInt32(verticalValue - low));
    else if (verticalValue > high)
        SetStemLengthWithUndo(transaction, ClampToInt32(verticalValue - high));
}

bool CStemChunk::Draw(CScorePainter& painter, const CChunkHitRect* item, uint32_t flags, int32_t extra) {
    if (!item || (item->GetFlags() & (kAreaAbove | kAreaBelow)) || m_notes.empty())
        return false;
    painter.PushChunkColors(flags, GetVoice(), 0);
    const int32_t x = item->GetAnchor();
    const int code = GetNoteValue();
    const bool grace = IsGrace();
    const int32_t length = code <= kWhole ? 0 : GetStemLength();

    // Stem and flags; a chord beamed with others gets its beam lines from the beam piece instead.
    const CBeamChunkData* beam = GetBeam();
    const bool beamed = beam && beam->GetStemCount() > 1;
    painter.DrawStem(x, beamed ? kQuarter : code, m_lowestPosition, m_highestPosition, length, grace,
                     m_articulations.Get(CStemArticulations::TremoloStrokes), beamed);

    // Articulations over the middle of the head column, beyond the stem end on the stem's side.
    const int64_t head = item->GetStaffSize();
    const int64_t middle =
        HasHeadsOnSide(CNoteChunk::kSideLeft) ? int64_t(x) - head * 9 / 16 : int64_t(x) + head * 9 / 16;
    const int64_t stemSteps = length / kStep;
    const int64_t above = int64_t(m_highestPosition) + 3 + (length > 0 ? stemSteps : 0);
    const int64_t below = int64_t(m_lowestPosition) - 3 + (length < 0 ? stemSteps : 0);
    if (GetFermata() != 0 || m_articulations.HasAbove() || m_articulations.HasBelow())
        painter.DrawArticulations(ClampToInt32(middle), ClampToInt32(above), ClampToInt32(below),
                                  &m_articulations, GetFermata());

    // Drawn as a whole symbol (a highlight, not the staff line's walk, in which the heads draw from their own
    // areas), the heads come along, each adding its own state.
    if (extra != 0) {
        for (const std::unique_ptr<CNoteChunk>& note : m_notes) {
            if (const CChunkHitRect* area = note->FindHitRect(item->GetStaffLine()))
                area->Draw(painter, flags, nullptr, 0);
        }
    }

    // Augmentation dots: a head on a line puts its dot in the space above; each place once.
    if (GetDots() > 0) {
        std::vector<int32_t> positions;
        std::set<int32_t> seen;
        for (const std::unique_ptr<CNoteChunk>& note : m_notes) {
            int32_t word = note->GetPositionWord();
            if ((word & 1) == 0)
                word += 1;
            if (seen.insert(word).second)
                positions.push_back(word);
        }
        int64_t dotX = int64_t(x) + head * 3 / 4;
        if (HasHeadsOnSide(CNoteChunk::kSideRight))
            dotX += head;
        painter.DrawDots(ClampToInt32(dotX), GetDots(), positions);
    }
    if (!beamed && (IsOnUpperStaff() || IsOnLowerStaff()))
        DrawCrossStaffLines(painter, *item, flags);
    painter.PopChunkColors(1);
    return true;
}

void CStemChunk::DrawCrossStaffLines(CScorePainter& painter, const CChunkHitRect& item,
                                     uint32_t flags) const {
    const CMeasure* measure = GetMeasure();
    if (!measure)
        return;
    const IPropertiesOwner* settings = measure->GetDocumentSettings();
    const bool dashed =
        settings && settings->GetPreferenceInt(kSettingCrossStaffLineStyle) == kCrossStaffLinesDotted;
    const bool above = IsOnUpperStaff();
    const int64_t top = int64_t(item.GetY2()) + kConnectingLineGap;
    const int64_t bottom = int64_t(item.GetY1()) - kConnectingLineGap;
    // On the staff above, the line runs from the top of the neighbour on the own staff to the bottom of this
    // chord; on the staff below, from the neighbour's bottom to this chord's top.
    if (const CChunkHitRect* other = LineNeighbour(*this, item, false)) {
        const int64_t from = above ? int64_t(other->GetY2()) + kConnectingLineGap
                                   : int64_t(other->GetY1()) - kConnectingLineGap;
        painter.DrawConnectingLine(other->GetAnchor(), ClampToInt32(from), item.GetAnchor(),
                                   ClampToInt32(above ? bottom : top), dashed, GetVoice(), flags);
    }
    if (const CChunkHitRect* other = LineNeighbour(*this, item, true)) {
        const int64_t to = above ? int64_t(other->GetY2()) + kConnectingLineGap
                                 : int64_t(other->GetY1()) - kConnectingLineGap;
        painter.DrawConnectingLine(item.GetAnchor(), ClampToInt32(above ? bottom : top), other->GetAnchor(),
                                   ClampToInt32(to), dashed, GetVoice(), flags);
    }
}

void CStemChunk::DrawAttachments(CScorePainter& painter, int32_t staff) {
    const CChunkHitRect* item = MainArea(*this);
    const CMeasure* measure = GetMeasure();
    if (!item || m_notes.empty() || !measure || staff < -1 || staff > 1)
        return;
    // Side ranges per side: highest above, own, below, then lowest above, own, below.
    const size_t k = size_t(staff + 1);
    const int32_t highLeft = m_sideRanges[k];
    const int32_t lowLeft = m_sideRanges[3 + k];
    const int32_t highRight = m_sideRanges[6 + k];
    const int32_t lowRight = m_sideRanges[9 + k];
    const int32_t kind = IsGrace() ? kLedgerGrace : GetNoteValue() >= kHalf ? kLedgerNormal : kLedgerLong;
    const int64_t lines = std::max(measure->GetParam(CMeasure::ParamLineCount), 1);
    const int64_t bottom = measure->GetParam(CMeasure::ParamLineBase);
    painter.DrawLedgerLines(item->GetAnchor(), lowLeft, highLeft, lowRight, highRight, kind,
                            ClampToInt32(bottom), ClampToInt32(bottom + 2 * (lines - 1)));
}
