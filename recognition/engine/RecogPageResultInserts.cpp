// The page-result operations that turn one recognised symbol into score objects of the page score.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/Arithmetic.h"
#include "recognition/engine/RecogPageResult.h"
#include "score/model/ArpeggioChunk.h"
#include "score/model/BarlineChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/DocumentContext.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/JumpChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/PedalChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/All8ChunkData.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/LongChunkData.h"
#include "score/spanning/LongPedalChunkData.h"
#include "score/spanning/LongPedalStepChunk.h"
#include "score/spanning/TrillChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"

namespace {
// Vertical words: a positioned symbol's height carries the anchor bit; head and rest positions carry the
// own-staff bit (or the bit of the staff above or below).
constexpr int32_t kAnchorBit = 0x8000000;
constexpr int32_t kOwnStaff = 0x80000;
constexpr int32_t kStaffAbove = 0x200000;
constexpr int32_t kStaffBelow = 0x10000;
// A staff step value plus this is a step word (0x8000 the bottom line), less the 0x80 rounding of a height.
constexpr int32_t kStepBase = 0x7F80;
// Step words of the second line, the middle line and the fourth line of a five-line stave.
constexpr int32_t kSecondLine = 0x8002;
constexpr int32_t kMiddleLine = 0x8004;
constexpr int32_t kFourthLine = 0x8006;
// Note-value codes up to this one (breve, whole, half) are rests hanging from a line.
constexpr int kLongestHangingRest = 3;
// A rest further than this many steps outside the stave is no rest of it.
constexpr int32_t kRestReach = 20;
// The note-value code of a grace note: an eighth.
constexpr int kGraceNoteValue = 5;

// The accidental shapes a note record holds: natural, flat, double flat, sharp, double sharp.
bool KnownAccidentalShape(int shape) {
    return shape == 8 || shape == 32 || shape == 48 || shape == 128 || shape == 192;
}
// Clef kind bit: a change inside the measure.
constexpr int kClefChange = 0x80;
// Clef kind bit: a change standing just before the barline that closes its measure, in force from the next
// measure's start.
constexpr int kClefNextMeasure = 0x100;
// A position fraction past the middle of a measure.
constexpr int32_t kMiddleFraction = 0x4000;
constexpr int32_t kLastFraction = 0x7fff;
// An unnumbered ending, numbered when the part is finished.
constexpr int32_t kUnnumberedEnding = 255;
// The bottom line as a tuplet bracket height.
constexpr int32_t kBottomLineHeight = 0x8800000;
// The ending numbers a barline can hold: endings 1 .. 8, bit n - 1 for ending n.
constexpr int32_t kEndingBits = 0xFF;
// The staff position word of the middle line of a five-line stave: an octave line whose middle lies above it
// is an 8va, otherwise an 8vb.
constexpr int32_t kStaveMiddlePosition = 0x800400;

tagRecogRect RecogRect(int page, const TPixelRect& box) {
    tagRecogRect rect;
    rect.Set(page, box.left, box.top, box.right, box.bottom);
    return rect;
}

// Position fraction of an offset without the clamping at 0 (grace notes may sit left of the content).
int32_t RawFraction(const CMeasure* measure, int32_t offset) {
    const int64_t content = measure->GetLeadingWidth();
    const int64_t width = int64_t(measure->GetStoredWidth()) - content;
    if (width == 0)
        return 0;
    return ClampToInt32((int64_t(offset) - content) * CRecogPageResult::kFractionScale / width);
}

// Positions of the vertical events of a measure, in list order.
std::vector<int32_t> EventPositions(const CMeasure* measure) {
    std::vector<CMeasureChunk*> verticals;
    measure->CollectVerticals(verticals);
    std::vector<int32_t> positions;
    for (const CMeasureChunk* chunk : verticals)
        positions.push_back(chunk->GetPosition());
    return positions;
}
} // namespace

int32_t CRecogPageResult::PosOfY(int c, int y) const {
    const TRecogStave* stave = GetCursorStave(c);
    return stave ? stave->YToPosition(y) : 0x800400;
}

int CRecogPageResult::BoxSpacing(const TRecogStave* stave) {
    return stave ? (int(stave->bottom) - int(stave->top)) / 4 : 0;
}

CMeasure* CRecogPageResult::MeasureAtPixel(int c, int x, int32_t& offset) const {
    return FindMeasureAt(c, PixelsToUnits(x), offset);
}

CBarlineChunk* CRecogPageResult::NearestBarline(const CSystem* column, int32_t offset) {
    if (!column)
        return nullptr;
    return offset < column->GetStoredWidth() / 2 ? column->GetLeftBarline() : column->GetRightBarline();
}

// ---- Notes and rests
// -----------------------------------------------------------------------------------------

CStemChunk* CRecogPageResult::InsertStem(int c, int x, int noteValue, int dots, bool side,
                                         CBeamChunkData* beam) {
    int32_t offset = 0;
    CMeasure* measure = MeasureAtPixel(c, x, offset);
    if (!measure || !m_score)
        return nullptr;
    offset += side ? -1 : 1;
    auto* event = new CVerticalEventChunk(TakeNextObjectId(m_score->GetIdCounter()));
    event->SetMeasurePosition(std::max(PositionFraction(measure, offset), 0));
    event->AttachToMeasure(measure);
    auto chord = std::make_unique<CStemChunk>(TakeNextObjectId(m_score->GetIdCounter()), noteValue, dots);
    if (!chord->AttachToVerticalEvent(event))
        return nullptr;
    m_currentChord = chord.release();
    if (beam)
        beam->AddStem(m_currentChord);
    return m_currentChord;
}

CNoteChunk* CRecogPageResult::InsertNoteHead(int c, int step, int shape, int side, const TPixelRect& box) {
    (void)c;
    if (!m_currentChord || !m_score)
        return nullptr;
    int32_t word = ClampToInt32(int64_t(step) + kStepBase);
    word += side < 0 ? kStaffAbove : side > 0 ? kStaffBelow : kOwnStaff;
    auto note = std::make_unique<CNoteChunk>(TakeNextObjectId(m_score->GetIdCounter()), word,
                                             uint8_t(KnownAccidentalShape(shape) ? shape : 0));
    note->SetRecogRect(RecogRect(m_pageIndex, box));
    if (!note->MoveToStem(m_currentChord))
        return nullptr;
    return note.release();
}

void CRecogPageResult::SetStemLength(int c, CStemChunk* chord, bool side, const TPixelRect& box) {
    if (!chord)
        return;
    const int64_t length = std::llabs(int64_t(PosOfY(c, box.top)) - PosOfY(c, box.bottom));
    chord->SetStemLength(ClampToInt32(side ? length : -length));
    chord->ArrangeNoteHeads();
}

CStemChunk* CRecogPageResult::InsertGraceNote(int c, const TPixelRect& box, int step, int shape) {
    int32_t offset = 0;
    CMeasure* measure = MeasureAtPixel(c, box.left, offset);
    if (!measure || !m_score)
        return nullptr;
    auto* event = new CVerticalEventChunk(TakeNextObjectId(m_score->GetIdCounter()));
    event->SetMeasurePosition(RawFraction(measure, offset));
    event->SetGrace(true);
    event->AttachToMeasure(measure);
    auto chord = std::make_unique<CStemChunk>(TakeNextObjectId(m_score->GetIdCounter()), kGraceNoteValue, 0);
    if (!chord->AttachToVerticalEvent(event))
        return nullptr;
    CStemChunk* grace = chord.release();
    grace->SetStemLength(CStemChunk::kDefaultStemLength / 2);
    grace->ArrangeNoteHeads();
    const int32_t word = ClampToInt32(int64_t(step) + kStepBase) | kOwnStaff;
    auto note = std::make_unique<CNoteChunk>(TakeNextObjectId(m_score->GetIdCounter()), word,
                                             uint8_t(KnownAccidentalShape(shape) ? shape : 0));
    if (note->MoveToStem(grace))
        note.release();
    return grace;
}

CRestChunk* CRecogPageResult::InsertRest(int c, int x, int noteValue, int dots, const TPixelRect& box) {
    int32_t offset = 0;
    CMeasure* measure = MeasureAtPixel(c, x, offset);
    if (!measure || !m_score)
        return nullptr;
    const int y = noteValue <= kLongestHangingRest ? box.bottom : (box.top + box.bottom) / 2;
    int32_t step = (PosOfY(c, y) + 119) >> 8;
    if (step >= kMiddleLine - 1 && step <= kMiddleLine + 1)
        step = kMiddleLine;
    const int64_t lines = measure->GetParam(CMeasure::ParamLineCount);
    const int64_t base = measure->GetParam(CMeasure::ParamLineBase);
    if (step - 2 * lines - base + 2 > kRestReach || base - step > kRestReach)
        return nullptr;
    auto* event = new CVerticalEventChunk(TakeNextObjectId(m_score->GetIdCounter()));
    event->SetMeasurePosition(std::max(PositionFraction(measure, offset), 0));
    event->AttachToMeasure(measure);
    auto rest = std::make_unique<CRestChunk>(TakeNextObjectId(m_score->GetIdCounter()), noteValue, dots);
    if (!rest->AttachToVerticalEvent(event))
        return nullptr;
    if (noteValue > kLongestHangingRest) {
        if (step < kSecondLine)
            --step;
        else if (step > kFourthLine)
            ++step;
    }
    rest->SetPosition(step | kOwnStaff);
    rest->SetRecogRect(RecogRect(m_pageIndex, box));
    return rest.release();
}

CBeamChunkData* CRecogPageResult::InsertBeam(int c, int yStart, int yEnd) {
    CStaff* staff = GetCursorStaff(c);
    if (!staff || !m_score)
        return nullptr;
    auto* beam = new CBeamChunkData(TakeNextObjectId(m_score->GetIdCounter()));
    beam->SetBeginHeight(PosOfY(c, yStart) | kAnchorBit);
    beam->SetEndHeight(PosOfY(c, yEnd) | kAnchorBit);
    beam->SetStaff(staff);
    return beam;
}

// ---- Measure starts
// ------------------------------------------------------------------------------------------

CClefChunk* CRecogPageResult::InsertClef(int c, const TPixelRect& box, int kind) {
    int32_t offset = 0;
    CMeasure* measure = MeasureAtPixel(c, box.left, offset);
    if (!measure || !m_score)
        return nullptr;
    if ((kind & kClefNextMeasure) != 0) {
        // The next measure's start clef, also after a multi-measure rest, which is one column. Before the
        // system's last barline the clef only announces the next line, whose own start clef says it; a
        // measure that has its start clef already keeps it.
        const CSystem* column = measure->GetSystem();
        CSystem* next = column ? column->GetNext() : nullptr;
        if (!next || next == NextSystemStart(GetCursorSystemIndex(c)))
            return nullptr;
        CMeasure* following = GetStaveMeasure(next, m_cursorStave[size_t(c)]);
        if (!following)
            return nullptr;
        for (int i = 0; i < following->GetChunkCount(); ++i) {
            const CMeasureChunk* chunk = following->GetChunk(i);
            if (chunk && chunk->GetTag() == CClefChunk::kTag && chunk->GetPosition() == 0)
                return nullptr;
        }
        auto* clef = new CClefChunk(TakeNextObjectId(m_score->GetIdCounter()));
        clef->SetMeasurePosition(0);
        clef->SetKind(kind & ~(kClefChange | kClefNextMeasure));
        clef->AttachToMeasure(following);
        return clef;
    }
    const int32_t width = PixelsToUnits(box.right) - PixelsToUnits(box.left);
    const int32_t fraction = PositionFraction(measure, offset);
    const CStaff* staff = measure->GetStaff();
    if (staff && staff->GetOssiaKind() != 0 && fraction > kMiddleFraction)
        kind |= kClefChange;
    auto* clef = new CClefChunk(TakeNextObjectId(m_score->GetIdCounter()));
    if ((kind & kClefChange) != 0) {
        clef->SetMeasurePosition(fraction);
    } else {
        clef->SetMeasurePosition(0);
        if (CSystem* column = measure->GetSystem())
            column->SetLeadingWidth(
                std::max<int32_t>(column->GetLeadingWidth(), ClampToInt32(int64_t(offset) + width)));
    }
    clef->SetKind(kind & ~(kClefChange | kClefNextMeasure));
    clef->AttachToMeasure(measure);
    return clef;
}

CKeySignatureChunk* CRecogPageResult::InsertKeySignature(int c, const TPixelRect& box, int kind, int count,
                                                         bool onlyEndingAKey) {
    const int middle = (box.left + box.right) / 2;
    int32_t offset = 0;
    CMeasure* measure = MeasureAtPixel(c, middle, offset);
    if (!measure)
        return nullptr;
    if (onlyEndingAKey &&
        (measure->GetKeySignature() == nullptr || measure->GetKeySignature()->GetCount() == 0))
        return nullptr;
    CKeySignatureChunk* key = measure->SetKeySignature(m_transaction.get(), count, uint8_t(kind), false);
    if (!key)
        return nullptr;
    key->SetKey(count, uint8_t(kind), 0);
    if (CSystem* column = measure->GetSystem())
        column->SetLeadingWidth(std::max<int32_t>(
            column->GetLeadingWidth(),
            ClampToInt32(int64_t(offset) + PixelsToUnits(box.right) - PixelsToUnits(middle))));
    return key;
}

CTimeSignatureChunk* CRecogPageResult::InsertTimeSignature(int c, const TPixelRect& box, int numerator,
                                                           int denominator) {
    const TRecogSystem* system = GetCursorSystem(c);
    if (!system || system->staves.empty())
        return nullptr;
    int32_t offset = 0;
    CSystem* column = FindColumnAt(c, PixelsToUnits(box.right) - PixelsToUnits(system->left), offset);
    if (!column)
        return nullptr;
    const int spacing = BoxSpacing(system->staves.front().get());
    if (int64_t(box.right) + spacing > system->right)
        return nullptr;
    // A change engraved before a start-repeat barline stands at the end of the measure before the one it
    // opens: a sign that ends within a spacing of its column's end, where the line goes on, opens the next
    // column.
    if (!IsLineEnd(column) && int64_t(column->GetStoredWidth()) - offset < PixelsToUnits(spacing)) {
        column = column->GetNext();
        offset = 0;
    }
    auto* meter = new CTimeSignatureChunk(TakeNextObjectId(m_score->GetIdCounter()));
    if (numerator == 0)
        meter->SetMeter(denominator, 0, 1);
    else
        meter->SetMeter(numerator, denominator, 1);
    meter->AddSystem(column, true);
    column->SetLeadingWidth(std::max(column->GetLeadingWidth(), offset));
    return meter;
}

// ---- Barlines and what sits on them
// --------------------------------------------------------------------------

CBarlineChunk* CRecogPageResult::InsertBarline(int c, int x, int minDistance) {
    const TRecogSystem* system = GetCursorSystem(c);
    if (!system || system->staves.empty() || !m_score)
        return nullptr;
    // x is a page column; the column lookup counts from the system's left end.
    int32_t offset = 0;
    CSystem* column = FindColumnAt(c, PixelsToUnits(x) - PixelsToUnits(system->left), offset);
    if (!column)
        return nullptr;
    const TRecogStave* first = system->staves.front().get();
    const int32_t snap = PixelsToUnits(int(first->bottom) - int(first->top)) / 2;
    const int32_t width = column->GetStoredWidth();
    if (offset < snap)
        return column->GetLeftBarline();
    if (int64_t(width) - offset < snap ||
        (minDistance >= 0 && IsLineEnd(column) && int64_t(width) - offset < PixelsToUnits(minDistance)))
        return column->GetRightBarline();

    // Split: a new column after this one takes the part right of x. Its fresh barline goes on its left side,
    // at x, so the barline at the column's right end keeps whatever was set on it before.
    CSystemManager* grid = column->GetSystemManager();
    ObjectIdCounter* counter = m_score->GetIdCounter();
    const int32_t systemId = TakeNextObjectId(counter);
    const int32_t barlineId = TakeNextObjectId(counter);
    CSystem* added = grid->CreateSystem(systemId, barlineId, column->GetIndex() + 1, true);
    if (!added)
        return nullptr;
    added->FillMissingMeasures();
    for (int m = 0; m < column->GetMeasureCount(); ++m) {
        CMeasure* old = column->GetMeasure(m);
        CMeasure* measure = added->GetMeasure(m);
        if (!old || !measure)
            continue;
        for (int param :
             {CMeasure::ParamDistanceAbove, CMeasure::ParamDistanceBelow, CMeasure::ParamLineSpacing})
            measure->SetParamDirect(param, old->GetParam(param));
        measure->SetLineCount(old->GetParam(CMeasure::ParamLineCount));
        // The new column shows the same recognised measures as the one it was cut from.
        measure->SetVisibleDirect(old->IsVisible());
        tagRecogRect rect = old->GetRecognitionRect();
        if (rect.IsRecognised()) {
            const int32_t cut =
                width > 0 ? ClampToInt32(rect.left + int64_t(rect.right - rect.left) * offset / width)
                          : rect.left;
            tagRecogRect right = rect;
            right.left = cut;
            rect.right = cut;
            old->SetRecognitionRectDirect(rect);
            measure->SetRecognitionRectDirect(right);
        }
    }
    added->SetWidthValue(ClampToInt32(int64_t(width) - offset));
    column->SetWidthValue(offset);
    // What was placed before the barlines (an ossia) keeps its place on the page.
    for (int m = 0; m < column->GetMeasureCount(); ++m)
        if (CMeasure* old = column->GetMeasure(m), *measure = added->GetMeasure(m); old && measure)
            CarryMarkersAcrossSplit(*old, *measure, width, offset, snap);
    return added->GetLeftBarline();
}

CJumpChunk* CRecogPageResult::InsertJump(int c, const TPixelRect& box, int kind) {
    int32_t offset = 0;
    CMeasure* measure = MeasureAtPixel(c, (box.left + box.right) / 2, offset);
    if (!measure || !m_score)
        return nullptr;
    CBarlineChunk* barline = NearestBarline(measure->GetSystem(), offset);
    if (!barline)
        return nullptr;
    if (kind == CJumpChunk::KindCoda && barline->HasJumpOfKind(CJumpChunk::KindToCoda))
        return nullptr;
    if (kind == CJumpChunk::KindToCoda) {
        if (CJumpChunk* coda = barline->FindJumpOfKind(CJumpChunk::KindCoda)) {
            coda->SetKindValue(CJumpChunk::KindToCoda);
            return coda;
        }
    }
    if (barline->HasJumpOfKind(kind))
        return nullptr;
    auto* jump = new CJumpChunk(TakeNextObjectId(m_score->GetIdCounter()), kind);
    jump->AttachToBarline(barline);
    return jump;
}

CBarlineChunk* CRecogPageResult::InsertEnding(int c, TPixelRect& box, bool start, bool end, int numbers) {
    const TRecogSystem* system = GetCursorSystem(c);
    if (!system)
        return nullptr;
    box.left -= system->left;
    box.right -= system->left;
    CBarlineChunk* result = nullptr;
    int32_t offset = 0;
    if (start) {
        const CSystem* column = FindColumnAt(c, PixelsToUnits(box.left), offset);
        if (CBarlineChunk* barline = NearestBarline(column, offset)) {
            // The numbers come as the barline keeps them (bit n - 1 for ending n); an ending without a
            // number is numbered when the part is finished.
            const int32_t mask = numbers & kEndingBits;
            barline->SetEndingMask(mask == 0 ? kUnnumberedEnding : mask);
            result = barline;
        }
    }
    if (end) {
        const CSystem* column = FindColumnAt(c, PixelsToUnits(box.right), offset);
        if (CBarlineChunk* barline = NearestBarline(column, offset)) {
            barline->SetEndingEnd(true);
            result = result ? result : barline;
        }
    }
    return result;
}

CSystem* CRecogPageResult::InsertMultiRest(int c, TPixelRect& box, int count) {
    const TRecogSystem* system = GetCursorSystem(c);
    if (!system)
        return nullptr;
    box.left -= system->left;
    box.right -= system->left;
    int32_t offset = 0;
    CSystem* column = FindColumnAt(c, PixelsToUnits((box.left + box.right) / 2), offset);
    if (column)
        column->SetMultiRestCount(count);
    return column;
}

CMeasure* CRecogPageResult::InsertMeasureRepeat(int c, const TPixelRect& box, bool onlyEmpty) {
    int32_t offset = 0;
    CMeasure* measure = MeasureAtPixel(c, (box.left + box.right) / 2, offset);
    if (!measure)
        return nullptr;
    if (!onlyEmpty || measure->GetChunkCount() == 0)
        measure->SetRepeatLast(true);
    return measure;
}

// ---- Positioned and spanning symbols
// -------------------------------------------------------------------------

CPedalChunk* CRecogPageResult::InsertPedalMark(int c, const TPixelRect& box, int kind) {
    int32_t offset = 0;
    CMeasure* measure = MeasureAtPixel(c, box.left, offset);
    if (!measure || !m_score)
        return nullptr;
    auto* pedal = new CPedalChunk(TakeNextObjectId(m_score->GetIdCounter()), kind);
    pedal->SetMeasurePosition(PositionFraction(measure, offset));
    pedal->AttachToMeasure(measure);
    pedal->SetPitch(PosOfY(c, (box.top + box.bottom) / 2) | kAnchorBit);
    return pedal;
}

CDynaSymbolChunk* CRecogPageResult::InsertDynamics(int c, const TPixelRect& box, int kind) {
    int32_t offset = 0;
    CMeasure* measure = MeasureAtPixel(c, box.left, offset);
    if (!measure || !m_score)
        return nullptr;
    auto* dynamics = new CDynaSymbolChunk(TakeNextObjectId(m_score->GetIdCounter()), kind);
    dynamics->SetMeasurePosition(PositionFraction(measure, offset));
    dynamics->AttachToMeasure(measure);
    dynamics->SetPitch(PosOfY(c, (box.top + box.bottom) / 2) | kAnchorBit);
    return dynamics;
}

CTupletChunkData* CRecogPageResult::InsertTuplet(int c, const TPixelRect& box, int n) {
    if (m_limitToTriplets && n != 3)
        return nullptr;
    int32_t startOffset = 0, endOffset = 0;
    CMeasure* startMeasure = MeasureAtPixel(c, box.left, startOffset);
    CMeasure* endMeasure = MeasureAtPixel(c, box.right, endOffset);
    if (!startMeasure || !endMeasure)
        return nullptr;
    int32_t s = PositionFraction(startMeasure, startOffset);
    int32_t e = PositionFraction(endMeasure, endOffset);
    // A tuplet stays inside one measure: the one holding the larger part of the box.
    if (startMeasure != endMeasure) {
        if (e < 0x8000 - s) {
            endMeasure = startMeasure;
            e = kLastFraction;
        } else {
            startMeasure = endMeasure;
            s = 1;
        }
    }
    // Snap to the events: the start to the one nearest s, the end to the last one at or before e.
    const std::vector<int32_t> events = EventPositions(startMeasure);
    if (!events.empty()) {
        int32_t nearest = events.front();
        for (int32_t p : events)
            if (std::llabs(int64_t(p) - s) < std::llabs(int64_t(nearest) - s))
                nearest = p;
        s = nearest - 1;
        int32_t before = -1;
        for (int32_t p : events)
            if (p <= e && p > before)
                before = p;
        if (before >= 0)
            e = before + 1;
    }
    auto* tuplet = dynamic_cast<CTupletChunkData*>(
        CreateMarkedLongChunk(m_transaction.get(), CTupletChunkData::kTag, startMeasure, s, endMeasure, e));
    if (!tuplet)
        return nullptr;
    tuplet->SetRatioByCount(n);
    if (box.bottom < box.top) {
        tuplet->SetBracketHeight(0, kBottomLineHeight);
        tuplet->SetBracketHeight(1, kBottomLineHeight);
    }
    return tuplet;
}

CRecogPageResult::SChordEnd CRecogPageResult::RawEndAt(int c, int x) const {
    SChordEnd end;
    int32_t offset = 0;
    end.measure = MeasureAtPixel(c, x, offset);
    if (end.measure)
        end.position = PositionFraction(end.measure, offset);
    return end;
}

CLongChunkData* CRecogPageResult::MakeMarkedSpan(int c, const SChordEnd& start, const SChordEnd& end,
                                                 const TPixelRect& box, uint32_t tag, int32_t type) {
    if (!start.measure || !end.measure)
        return nullptr;
    CLongChunkData* data = CreateMarkedLongChunk(m_transaction.get(), tag, start.measure, start.position,
                                                 end.measure, end.position, type);
    if (data)
        data->SetBasePitch(PosOfY(c, (box.top + box.bottom) / 2) | kAnchorBit);
    return data;
}

CTrillChunkData* CRecogPageResult::InsertTrill(int c, const TPixelRect& box) {
    return dynamic_cast<CTrillChunkData*>(
        MakeMarkedSpan(c, RawEndAt(c, box.left), RawEndAt(c, box.right), box, CTrillChunkData::kTag, 0));
}

CArpeggioChunk* CRecogPageResult::InsertArpeggio(int c, CVerticalEventChunk* event, const TPixelRect& box,
                                                 CArpeggioChunk* upper) {
    if (!event || !m_score || event->GetArpeggio())
        return nullptr;
    auto arpeggio = std::make_unique<CArpeggioChunk>(TakeNextObjectId(m_score->GetIdCounter()));
    if (!arpeggio->AttachToVe(event))
        return nullptr;
    // The event owns the arpeggio from here on.
    CArpeggioChunk* made = arpeggio.release();
    made->SetRange((PosOfY(c, box.top) >> 8) | kOwnStaff, (PosOfY(c, box.bottom) >> 8) | kOwnStaff);
    if (upper && upper != made)
        upper->ConnectTo(made, true);
    return made;
}

CLongPedalChunkData* CRecogPageResult::InsertLongPedal(int c, const TPixelRect& box,
                                                       const std::vector<int32_t>& changes) {
    int32_t startOffset = 0, endOffset = 0;
    CMeasure* startMeasure = MeasureAtPixel(c, box.left, startOffset);
    CMeasure* endMeasure = MeasureAtPixel(c, box.right, endOffset);
    if (!startMeasure || !endMeasure)
        return nullptr;
    CLongPedalChunkData* pedal = CreateLongPedal(m_transaction.get(), CLongPedalChunkData::kKindBracket,
                                                 startMeasure, PositionFraction(startMeasure, startOffset),
                                                 endMeasure, PositionFraction(endMeasure, endOffset));
    if (!pedal)
        return nullptr;
    const int32_t bottom = PosOfY(c, box.bottom);
    pedal->SetBasePitch(bottom | kAnchorBit);
    pedal->SetMainProperty(PosOfY(c, box.top) - bottom);
    // A change step at every notch, in order; a notch in no measure ends the list, the line made so far
    // stays.
    for (const int32_t x : changes) {
        int32_t offset = 0;
        CMeasure* measure = MeasureAtPixel(c, x, offset);
        if (!measure)
            break;
        CreateStepWithUndo(m_transaction.get(), measure, PositionFraction(measure, offset), pedal);
    }
    return pedal;
}

CAll8ChunkData* CRecogPageResult::InsertOctaveLine(int c, const TPixelRect& box) {
    return MakeOctaveLine(c, box, ShiftEndAt(c, box.right));
}

CAll8ChunkData* CRecogPageResult::InsertJoinedOctaveLine(int c, int firstStave, const TPixelRect& firstBox,
                                                         int secondStave, const TPixelRect& secondBox) {
    if (!SelectStaveByNumber(c, secondStave))
        return nullptr;
    const SChordEnd end = ShiftEndAt(c, secondBox.right);
    if (!SelectStaveByNumber(c, firstStave))
        return nullptr;
    return MakeOctaveLine(c, firstBox, end);
}

CAll8ChunkData* CRecogPageResult::MakeOctaveLine(int c, const TPixelRect& box, const SChordEnd& end) {
    const bool above = PosOfY(c, (box.top + box.bottom) / 2) > kStaveMiddlePosition;
    // The 8 stands over or under the first chord the line shifts, often a little right of the chord's
    // position (a stem down, a narrow head): taken by its raw position, the line would start at the second
    // chord and leave the first unshifted.
    return dynamic_cast<CAll8ChunkData*>(
        MakeMarkedSpan(c, ChordEndAt(c, box.left), end, box, CAll8ChunkData::kTag,
                       above ? CAll8ChunkData::kTypeAlta : CAll8ChunkData::kTypeBassa));
}
