// Slurs: their record, the chords they collect between their markers, the shape of the curve and its
// handles, pieces over several systems, pasting, deleting with undo, and whole-file round trips and damaged
// records.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/model/ClefChunk.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/spanning/SlurChunk.h"
#include "score/spanning/SlurChunkData.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/spanning/SpanningTestScore.h"

namespace {

using SPoint = CArcChunkData::SPoint;

// Every slur of the staff agrees with its markers and pieces, and its chord list with the slur lists of its
// chords.
void ExpectConsistentSlurs(const CStaff* staff) {
    for (int i = 0; i < staff->GetLongChunkCount(); ++i) {
        const auto* slur = dynamic_cast<const CSlurChunkData*>(staff->GetLongChunk(i));
        // Long chunks of other classes are skipped, so the helper can run on a staff that holds
        // more than slurs.
        if (!slur)
            continue;
        EXPECT_EQ(slur->GetStaff(), staff);
        // Either marker may be null: a slur loaded from a record with unusable marker ids stays
        // without them, and that state counts as consistent here.
        for (const CLongChunkEnd* marker : {slur->GetStart(), slur->GetEnd()}) {
            if (marker) {
                EXPECT_EQ(marker->GetData(), slur);
            }
        }
        for (const CLongChunk* piece : slur->GetPieceList())
            EXPECT_EQ(piece->GetData(), slur);
        // This checks one direction, from the slur to its chords. A chord that still listed a slur
        // which no longer lists it would pass, so the tests check GetSlurCount on such chords
        // themselves.
        for (const CStemChunk* chord : slur->GetChords()) {
            bool listed = false;
            // The loop has no count to go by and ends at the first null, so GetSlurAt must return
            // null for the index just past the last slur.
            for (int s = 0; chord->GetSlurAt(s); ++s)
                listed = listed || chord->GetSlurAt(s) == slur;
            EXPECT_TRUE(listed);
        }
    }
}

class Slurs : public CSpanningEditScore {
protected:
    // Creates the slur without a transaction, so its creation is no step of the undo history and a
    // test's first Undo reverts that test's own edit. The check is EXPECT because the fatal ASSERT
    // macros cannot be used in a function that returns a value. A test therefore runs on with a
    // null pointer if creation fails.
    CSlurChunkData* Slur(CMeasure* start, int32_t startPosition, CMeasure* end, int32_t endPosition) {
        CSlurChunkData* slur = CreateSlurWithUndo(nullptr, start, startPosition, end, endPosition);
        EXPECT_NE(slur, nullptr);
        return slur;
    }
};

TEST_F(Slurs, NewSlurDefaultsAndRecordFields) {
    CSlurChunkData fresh(5);
    // Points 0 and 3 are the ends and keep an absolute height in y. Points 1 and 2 are the control
    // points, and their y is an offset from the height of the end next to them. One staff step is
    // 256, so 0x08800A00 lies ten steps above 0x08800000.
    EXPECT_EQ(fresh.GetPoint(0), (SPoint{0, 0x08800A00}));
    EXPECT_EQ(fresh.GetPoint(1), (SPoint{600, 375}));
    EXPECT_EQ(fresh.GetPoint(2), (SPoint{600, 375}));
    EXPECT_EQ(fresh.GetEndHeight(false), 0x08800A00);
    EXPECT_EQ(fresh.GetVoice(), -1);
    EXPECT_EQ(fresh.GetExtendValue(), 25);
    EXPECT_FALSE(fresh.IsExtendOff());
    EXPECT_FALSE(fresh.IsCurvedDown());

    // The 13 bytes that open the body: staff id 7, start marker id 8, end marker id 9 and one more
    // byte. Every case has them whole, which is why the pending ids can be checked for all cases
    // after the loop's other expectations.
    auto common = [] { return CRecordBytes().U32(7).U32(8).U32(9).U8(0); };
    // Appends the 32 bytes of the four points as x, y pairs: (3, startHeight), (100, -600), (200,
    // 300) and (5000, endHeight). The bytes are taken by value, so each case extends its own copy.
    auto points = [](CRecordBytes bytes, uint32_t startHeight, uint32_t endHeight) {
        return bytes.U32(3)
            .U32(startHeight)
            .U32(100)
            .U32(uint32_t(-600))
            .U32(200)
            .U32(300)
            .U32(5000)
            .U32(endHeight);
    };
    struct tagCase {
        const char* name;
        CRecordBytes body;
        // The values expected after reading, not the raw ones of the body. They differ where a
        // height gains its selector bits, a voice is out of range or a field is cut off.
        int32_t x0, start, end, y1, voice, extendValue;
        bool extendOff;
    };
    // After the points come the voice, the extension and a last byte. The extension's top bit
    // means off and the rest is the value, so 0x80 | 40 reads as 40 and off, while 10 reads as 10
    // and on. Voices 0xFF and 9 both become -1, a slur of all voices. The height 0x00800A00 gains
    // the bit 0x08000000 and becomes 0x08800A00.
    const tagCase cases[] = {
        {"whole record", points(common(), 0x08800400, 0x087FFC00).U8(2).U8(0x80 | 40).U8(7), 3, 0x08800400,
         0x087FFC00, -600, 2, 40, true},
        // Heights without staff-selector bits lie on the own staff.
        {"heights without selector", points(common(), 0x00800A00, 0x00800A00).U8(0xFF).U8(10).U8(0), 3,
         0x08800A00, 0x08800A00, -600, -1, 10, false},
        {"voice out of range", points(common(), 0x08800A00, 0x08800A00).U8(9).U8(10).U8(0), 3, 0x08800A00,
         0x08800A00, -600, -1, 10, false},
        // Records that end early keep the defaults from there on.
        {"cut after the points", points(common(), 0x08800000, 0x08800000), 3, 0x08800000, 0x08800000, -600,
         -1, 25, false},
        {"cut inside point 1", common().U32(3).U32(0x08800000).U32(100).U16(0), 3, 0x08800000, 0x08800A00,
         375, -1, 25, false},
        {"common part only", common(), 0, 0x08800A00, 0x08800A00, 375, -1, 25, false},
    };
    for (const tagCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        CRecordReader reader(600, CRecordBytes::Record("slu-", 20, entry.body).bytes, &document);
        // The window tells the slur where its record ends. Without that bound, Read could not tell
        // a short record from a whole one and keep the defaults for the missing fields.
        reader->BeginRecordWindow(10 + 6 + entry.body.bytes.size());
        CSlurChunkData slur(20);
        slur.Read(*reader);
        reader->EndRecordWindow();
        EXPECT_EQ(slur.GetPoint(0).x, entry.x0);
        EXPECT_EQ(slur.GetEndHeight(true), entry.start);
        EXPECT_EQ(slur.GetEndHeight(false), entry.end);
        EXPECT_EQ(slur.GetPoint(1).y, entry.y1);
        EXPECT_EQ(slur.GetVoice(), entry.voice);
        EXPECT_EQ(slur.GetExtendValue(), entry.extendValue);
        EXPECT_EQ(slur.IsExtendOff(), entry.extendOff);
        // Read only notes the ids as numbers. The staff and the markers they name do not exist in
        // this test, and turning ids into objects is a separate, later step of loading.
        EXPECT_EQ(slur.GetPendingStaffId(), 7);
        EXPECT_EQ(slur.GetPendingMarkerId(false), 9);
    }
}

TEST_F(Slurs, WrittenRecordIsFiftyEightBytesAndReadsBack) {
    CSlurChunkData* slur = Slur(Measure(0), 0x1000, Measure(0), 0x6000);
    slur->SetPoint(0, {4, 0x08800400});
    slur->SetPoint(1, {700, -500});
    slur->SetVoice(3);
    slur->SetExtend(60, false);
    CZudWriter writer;
    slur->Save(writer);
    const std::vector<uint8_t> bytes = WrittenBytes(writer);
    // The size is made up of a header of 10 bytes, 13 bytes of ids and the byte after them, 32
    // bytes of points, and 3 bytes for voice, extension and the closing byte.
    ASSERT_EQ(bytes.size(), 58u);
    // Point 2 was not set, so its default (600, 375) is written. The x of point 3 is taken from
    // the slur because it follows from the length of its pieces and not from a value set here.
    // SetExtend(60, false) switches the extension off, which sets the top bit: 0x80 | 60.
    CRecordBytes expected = CRecordBytes()
                                .U32(uint32_t(staff->GetId()))
                                .U32(uint32_t(slur->GetStart()->GetId()))
                                .U32(uint32_t(slur->GetEnd()->GetId()))
                                .U8(0)
                                .U32(4)
                                .U32(0x08800400)
                                .U32(700)
                                .U32(uint32_t(-500))
                                .U32(600)
                                .U32(375)
                                .U32(uint32_t(slur->GetPoint(3).x))
                                .U32(0x08800A00)
                                .U8(3)
                                .U8(0x80 | 60)
                                .U8(0);
    // The comparison starts after the 10 header bytes, so it covers the 48 bytes of the body.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 10, bytes.end()), expected.bytes);
}

TEST_F(Slurs, CollectTheChordsOfTheirVoiceBetweenTheirMarkers) {
    CVerticalEventChunk* first = AddEvent(Measure(0), 0x2000);
    CStemChunk* a0 = AddChord(first, 0, 6);
    CStemChunk* a2 = AddChord(first, 2, 6);
    CStemChunk* a3 = AddChord(first, 3, 6);
    CVerticalEventChunk* second = AddEvent(Measure(1), 0x1000);
    CStemChunk* b1 = AddChord(second, 1, 6);
    AddRest(second, 2, 6);
    CStemChunk* b3 = AddChord(second, 3, 6);
    // Outside the markers.
    CStemChunk* outside = AddChord(AddEvent(Measure(1), 0x5000), 2, 6);

    CSlurChunkData* slur = Slur(Measure(0), 0x1000, Measure(1), 0x3000);
    // With voice -1 the slur takes chords of every voice, ordered by event and then by voice slot.
    // The rest in voice 2 of the second event is not collected, and the chord at 0x5000 stands
    // after the end marker at 0x3000.
    EXPECT_EQ(slur->GetChords(), (std::vector<CStemChunk*>{a0, a2, a3, b1, b3}));
    // Events are counted, not chords: five chords stand in two events.
    EXPECT_EQ(slur->CountEvents(), 2);
    EXPECT_TRUE(slur->StartsAtEvent(first));
    EXPECT_TRUE(slur->EndsAtEvent(second));
    EXPECT_EQ(outside->GetSlurCount(), 0);
    ExpectConsistentSlurs(staff);

    // Changing the voice collects the chords again at once and takes the slur off the lists of
    // those it drops. In the second event voice 2 holds a rest, so a2 alone is left; it is both
    // first and last stem, and the event count falls to 1.
    slur->SetVoice(2);
    EXPECT_EQ(slur->GetChords(), (std::vector<CStemChunk*>{a2}));
    EXPECT_EQ(a0->GetSlurCount(), 0);
    EXPECT_EQ(a2->GetSlurAt(0), slur);
    EXPECT_EQ(slur->GetFirstStem(), a2);
    EXPECT_EQ(slur->GetLastStem(), a2);
    EXPECT_EQ(slur->CountEvents(), 1);

    // A chord that goes away leaves the slur's list; a slur that goes away leaves its chords' lists.
    slur->SetVoice(3);
    ASSERT_EQ(slur->GetChordCount(), 2);
    // Voice 3 gave a3 and b3. Removing b3 from its event must also take it out of the slur, or the
    // slur would keep a pointer to a chord that no longer belongs to the staff.
    ASSERT_NE(second->RemoveVoiceChunk(b3), nullptr);
    EXPECT_EQ(slur->GetChords(), (std::vector<CStemChunk*>{a3}));
    ASSERT_TRUE(slur->DeleteWithUndo(nullptr));
    // After the deletion only the chord and the staff are looked at; the slur pointer is not used
    // again.
    EXPECT_EQ(a3->GetSlurCount(), 0);
    EXPECT_EQ(staff->GetLongChunkCount(), 0);
}

TEST_F(Slurs, ShapingTheCurveFromTheEndHeights) {
    struct tagCase {
        int32_t start, end, y1, y2;
        int32_t wantY1, wantY2;
    };
    const int32_t base = 0x08800000;
    // With ends 768 or more apart, one control offset is doubled. In a curve upwards it is the one
    // at the lower end: a start 1000 higher gives 375 and 750. In a curve downwards it is the one
    // at the higher end: the same heights give -750 and -375. An offset of 0 counts as upwards, so
    // the second case gives 768 twice. In the last case the offsets differ in sign, and the result
    // follows point 1: -375 and -750.
    const tagCase cases[] = {
        // Ends less than three staff steps apart: ±768 each, with each control point's sign.
        {base, base + 767, 375, -10, 768, -768},
        {base + 500, base, 0, 0, 768, 768},
        // Start higher than the end.
        {base + 1000, base, 375, 375, 375, 750},
        {base + 1000, base, -375, -375, -750, -375},
        // Start lower than the end.
        {base, base + 1001, 375, 375, 750, 375},
        {base, base + 1001, -375, 375, -375, -750},
    };
    for (const tagCase& entry : cases) {
        SCOPED_TRACE(testing::Message() << entry.start - base << " " << entry.end - base << " " << entry.y1);
        CSlurChunkData slur(1);
        slur.SetPoint(0, {0, entry.start});
        slur.SetPoint(3, {9, entry.end});
        slur.SetPoint(1, {600, entry.y1});
        slur.SetPoint(2, {610, entry.y2});
        slur.ShapeCurveWithUndo(nullptr);
        // Shaping changes only the heights; the x values 600 and 610 must come through as they
        // were set.
        EXPECT_EQ(slur.GetPoint(1), (SPoint{600, entry.wantY1}));
        EXPECT_EQ(slur.GetPoint(2), (SPoint{610, entry.wantY2}));
    }
    CSlurChunkData slur(1);
    // Side false turns the default offset of 375 into -375, a curve downwards, and true turns it
    // back. No notes or markers are needed, as the side lies in the signs of the control offsets.
    slur.SetCurveSideWithUndo(nullptr, false);
    EXPECT_TRUE(slur.IsCurvedDown());
    EXPECT_EQ(slur.GetPoint(2).y, -375);
    slur.SetCurveSideWithUndo(nullptr, true);
    EXPECT_EQ(slur.GetPoint(1).y, 375);
}

TEST_F(Slurs, PlacedBelowOrAboveTheNotesOfItsEndEvents) {
    CVerticalEventChunk* first = AddEvent(Measure(0), 0x2000);
    AddChord(first, 0, 2, 0, 2);
    AddChord(first, 1, 2, 0, 6);
    AddChord(AddEvent(Measure(0), 0x4000), 0, 2, 0, 8);
    CSlurChunkData* slur = Slur(Measure(0), 0x1000, Measure(0), 0x5000);
    ASSERT_EQ(slur->GetChordCount(), 3);
    // The slur takes all voices, so the start must clear the lower of the two chords in the first
    // event. The lowest bound is therefore sought over all four voice slots, not read from the
    // first stem.
    int32_t lowest = 0x7FFFFFFF;
    for (int slot = 0; slot < 4; ++slot) {
        if (const CDurationChunk* chunk = first->GetVoiceChunk(slot))
            lowest = std::min(lowest, chunk->GetLowerBound());
    }
    slur->PlaceAboveOrBelow(nullptr, true);
    // The ends stand 512, or two staff steps, away from the outermost note bound, and the control
    // points change sign so that the curve bends away from the notes.
    EXPECT_EQ(slur->GetEndHeight(true), lowest - 512);
    EXPECT_TRUE(slur->IsCurvedDown());
    EXPECT_LT(slur->GetPoint(2).y, 0);

    // The last event has a single chord, so the upper bound of the last stem is also that of the
    // whole event.
    const int32_t highest = slur->GetLastStem()->GetUpperBound();
    slur->PlaceAboveOrBelow(nullptr, false);
    EXPECT_EQ(slur->GetEndHeight(false), highest + 512);
    EXPECT_FALSE(slur->IsCurvedDown());
}

TEST_F(Slurs, PiecesOverThreeSystemsShareOneCurve) {
    CSlurChunkData* slur = Slur(Measure(0), 0x2000, Measure(2), 0x4000);
    const std::vector<CLongChunk*>& pieces = slur->GetPieceList();
    ASSERT_EQ(pieces.size(), 3u);
    const CLongChunk* middle = pieces[1];
    // A middle piece has no marker in its measure, so it runs from 0 to the full width of the
    // measure.
    EXPECT_EQ(middle->GetStartX(), 0);
    EXPECT_EQ(middle->GetEndX(), Measure(1)->GetWidth());
    int64_t total = 0;
    for (const CLongChunk* piece : pieces)
        total += piece->GetEndX() - piece->GetStartX();
    // The x of point 3 is the length of the whole curve, the sum of all piece lengths, and is kept
    // at 1 or more so that the curve never has zero length.
    EXPECT_EQ(slur->GetPoint(3).x, std::max<int64_t>(total, 1));

    // Unclipped, every piece draws the same curve, moved by where the piece stands.
    const int32_t size = 800;
    auto curveOf = [&](const CLongChunk* piece) {
        return static_cast<const CSlurChunk*>(piece)->GetCurve(piece->GetStartX(), piece->GetEndX(), size,
                                                               false);
    };
    const CSlurChunk::SCurve first = curveOf(pieces[0]);
    for (const CLongChunk* piece : pieces) {
        const CSlurChunk::SCurve curve = curveOf(piece);
        // The shift is taken from the piece's own curve, so the comparison proves that the shape
        // stays rigid: all four x values move by the same amount and no height changes. It does
        // not prove how large the shift is.
        const int32_t shift = curve.x0 - first.x0;
        EXPECT_EQ(curve, (CSlurChunk::SCurve{first.x0 + shift, first.y0, first.x1 + shift, first.y1,
                                             first.x2 + shift, first.y2, first.x3 + shift, first.y3}));
    }
    // In the first piece the curve begins at the piece's start. The control point lies 600 to the
    // right of it, and its height is the end height plus its offset of 375.
    EXPECT_EQ(first.x0, pieces[0]->GetStartX());
    EXPECT_EQ(first.x1, first.x0 + 600);
    EXPECT_EQ(first.y1, 0x08800A00 + 375);

    // Clipped, a middle piece is pulled in by the indents and stays within its ends.
    const CSlurChunk::SCurve clipped = static_cast<const CSlurChunk*>(middle)->GetCurve(0, 50, size, true);
    // The start indent is negative, 800 * 9 / -16 = -450, so subtracting it moves the curve start
    // 450 to the right. The raw length before the piece moves it left, by the part of the curve
    // that earlier systems have already drawn.
    EXPECT_EQ(clipped.x0, -middle->GetRawLengthBefore() - slur->GetStartIndent(size));
    // The piece is only 50 wide here, far less than the control distance of 600, so the control
    // points must be held back from passing the opposite ends.
    EXPECT_LE(clipped.x1, clipped.x3);
    EXPECT_GE(clipped.x2, clipped.x0);
    EXPECT_EQ(slur->GetStartIndent(size), 800 * 9 / -16);
    EXPECT_EQ(slur->GetEndIndent(size), 800 * 9 / 32);
}

TEST_F(Slurs, HitRectangleHandlesAndDraggingThem) {
    CSlurChunkData* slur = Slur(Measure(0), 0x1000, Measure(0), 0x6000);
    slur->SetPoint(1, {600, -300});
    auto* piece = dynamic_cast<CSlurChunk*>(slur->GetFirstPiece());
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->GetPaletteCommandId(), CSlurChunkData::kCommandLegato);
    EXPECT_TRUE(piece->MatchesCommand(nullptr, 0x40, CSlurChunkData::kCommandLegato, 0));
    // The same command 16499 is refused with 0x40 and accepted with 0x400, so the match depends on
    // the command together with the value before it.
    EXPECT_FALSE(piece->MatchesCommand(nullptr, 0x40, 16499, 0));
    EXPECT_TRUE(piece->MatchesCommand(nullptr, 0x400, 16499, 0));
    EXPECT_EQ(piece->GetSymbolId(), slur->GetId());
    piece->Select();
    // Selecting one piece selects the slur itself, which all its pieces share.
    EXPECT_TRUE(slur->IsSelected());

    const int32_t size = 800;
    CChunkHitRectPool& hits = document.score->GetHitRectPool();
    std::vector<int32_t> rects;
    // The pool holds the rectangles, and the vector receives only their indexes. The 100 is an x
    // offset added to both sides of the rectangle.
    piece->BuildHitRects(hits, 100, size, rects);
    ASSERT_EQ(rects.size(), 1u);
    const CChunkHitRect* rect = hits.GetRecord(rects[0]);
    // With size 800 the left side is the piece start plus 100 plus 450, and the right side is the
    // piece end plus 100 plus 225.
    EXPECT_EQ(rect->GetX1(), piece->GetStartX() + 100 - slur->GetStartIndent(size));
    EXPECT_EQ(rect->GetX2(), piece->GetEndX() + 100 + slur->GetEndIndent(size));
    // The rectangle reaches vertically to the control points: point 1 lies 300 below the end
    // height and point 2 lies 375 above it.
    EXPECT_EQ(rect->GetY1(), 0x08800A00 - 300);
    EXPECT_EQ(rect->GetY2(), 0x08800A00 + 375);

    CChunkPlacementPool& handles = document.score->GetPlacementPool();
    std::vector<int32_t> placements;
    piece->PlaceInStaffLine(handles, placements, rect);
    ASSERT_EQ(placements.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const CChunkPlacement* handle = handles.GetRecord(placements[size_t(i)]);
        // There is one handle for each curve point, in point order. HandleEditAction has only the
        // handle to go by, so this number decides which point a drag changes.
        EXPECT_EQ(handle->GetPoint(), i);
        EXPECT_EQ(handle->GetKind(), CSlurChunk::kPlacementKind);
        EXPECT_EQ(handle->GetExtra(), i < 2 ? slur->GetStartIndent(size) : slur->GetEndIndent(size));
    }
    // Each link joins an end with its own control point: 0 with 1 and 2 with 3.
    EXPECT_EQ(handles.GetRecord(placements[0])->GetLinkedIndex(), placements[1]);
    EXPECT_EQ(handles.GetRecord(placements[2])->GetLinkedIndex(), placements[3]);
    CChunkPlacement* control = handles.GetRecord(placements[1]);
    EXPECT_EQ(control->GetX(), rect->GetX1() + 600);
    EXPECT_EQ(control->GetY(), 0x08800A00 - 300);

    // Within one staff step of its end height a control point goes one step away; dragged left past the
    // curve start its x is 0.
    piece->HandleEditAction(control, control->GetX() - 700, 0x08800A00 + 100, nullptr);
    EXPECT_EQ(slur->GetPoint(1), (SPoint{0, 256}));
    // The x goes on from where the last drag left the point: 0 + 50 = 50. A height 10 below the
    // end is less than a step, so it becomes -256, on the side the drag went to.
    piece->HandleEditAction(control, control->GetX() + 50, 0x08800A00 - 10, nullptr);
    EXPECT_EQ(slur->GetPoint(1), (SPoint{50, -256}));
    CChunkPlacement* second = handles.GetRecord(placements[2]);
    // Point 2 keeps its x as a distance back from the curve end, so dragging it 100 to the left
    // makes 600 into 700. The height of -1000 is more than a step away and is kept.
    piece->HandleEditAction(second, second->GetX() - 100, 0x08800A00 - 1000, nullptr);
    EXPECT_EQ(slur->GetPoint(2), (SPoint{700, -1000}));
    piece->HandleEditAction(handles.GetRecord(placements[3]), 0, 0x08800200, nullptr);
    EXPECT_EQ(slur->GetEndHeight(false), 0x08800200);
}

// ---- Undo and paste
// -------------------------------------------------------------------------------------------

class SlurEdits : public Slurs {
protected:
    // A snapshot by value, so states before and after an undo can be compared even if the slur
    // object has been replaced meanwhile. Markers and pieces are counted in the measures
    // themselves, which shows leftovers that the slur no longer knows of.
    struct tagState {
        int count;
        int32_t id, voice;
        std::vector<SPoint> points;
        uint8_t extend;
        bool hidden;
        int chords, startMarkers, endMarkers, pieces;
        bool operator==(const tagState&) const = default;
    };
    tagState State() const {
        // These are also the values of a staff without slurs, which the deletion test compares
        // against. Only the first long chunk is described, so tests using this keep to a single
        // slur.
        tagState state{staff->GetLongChunkCount(), 0, 0, {}, 0, false, 0, 0, 0, 0};
        for (int column = 0; column < 3; ++column) {
            state.startMarkers += CountTagged(Measure(column), CSlurChunkData::kStartTag);
            state.endMarkers += CountTagged(Measure(column), CSlurChunkData::kEndTag);
            state.pieces += CountTagged(Measure(column), CSlurChunkData::kPieceTag);
        }
        // Relies on GetLongChunk(0) giving null for an empty list; the cast then yields null too,
        // and the fields keep their empty values.
        if (auto* slur = dynamic_cast<CSlurChunkData*>(staff->GetLongChunk(0))) {
            state.id = slur->GetId();
            state.voice = slur->GetVoice();
            for (int i = 0; i < 4; ++i)
                state.points.push_back(slur->GetPoint(i));
            state.extend = slur->GetExtendByte();
            state.hidden = slur->IsHidden();
            state.chords = slur->GetChordCount();
        }
        return state;
    }
};

TEST_F(SlurEdits, DeletingUndoingAndRedoing) {
    CStemChunk* chord = AddChord(AddEvent(Measure(0), 0x2000), 1, 6);
    AddChord(AddEvent(Measure(1), 0x1000), 1, 6);
    CSlurChunkData* slur = Slur(Measure(0), 0x1000, Measure(1), 0x2000);
    slur->SetVoice(1);
    slur->SetPoint(0, {0, 0x087FF000});
    slur->SetPoint(2, {450, -900});
    slur->SetExtend(70, false);
    slur->SetHidden(true);
    const tagState original = State();
    ASSERT_EQ(original.chords, 2);
    ASSERT_EQ(original.pieces, 2);

    // Deleting a piece deletes the whole slur.
    ASSERT_TRUE(slur->GetLastPiece()->DeleteWithUndo(&transaction, 0));
    // Both markers and both pieces must leave the measures along with the slur's entry in the
    // staff.
    EXPECT_EQ(State(), (tagState{0, 0, 0, {}, 0, false, 0, 0, 0, 0}));
    EXPECT_EQ(chord->GetSlurCount(), 0);

    history.Undo();
    EXPECT_EQ(State(), original);
    // The chord's link back to the slur is no part of State, so it is checked separately after
    // each step.
    EXPECT_EQ(chord->GetSlurCount(), 1);
    ExpectConsistentSlurs(staff);
    history.Redo();
    EXPECT_EQ(State().count, 0);
    EXPECT_EQ(chord->GetSlurCount(), 0);
    history.Undo();
    EXPECT_EQ(State(), original);
}

TEST_F(SlurEdits, CreatingAndChangingTheExtensionWithUndo) {
    AddChord(AddEvent(Measure(0), 0x2000), 0, 4);
    // Creation and the new end height share one transaction and so form one undo step. The
    // extension change below runs outside it and is a step of its own: the first Undo brings back
    // the created state, the second removes the slur.
    transaction.Begin(44054);
    CSlurChunkData* slur = CreateSlurWithUndo(&transaction, Measure(0), 0x1000, Measure(0), 0x3000);
    ASSERT_NE(slur, nullptr);
    slur->SetEndHeightWithUndo(&transaction, true, 0x08800000);
    transaction.End();
    const tagState created = State();
    EXPECT_EQ(created.chords, 1);
    EXPECT_EQ(created.points[0], (SPoint{0, 0x08800000}));
    slur->SetExtendDurationWithUndo(&transaction, 12, false);
    EXPECT_EQ(slur->GetExtendValue(), 12);
    EXPECT_TRUE(slur->IsExtendOff());
    history.Undo();
    EXPECT_EQ(State(), created);
    history.Undo();
    EXPECT_EQ(State().count, 0);
    history.Redo();
    EXPECT_EQ(State(), created);
}

TEST_F(SlurEdits, PastedSlurKeepsItsValuesAndFollowsItsNotes) {
    AddChord(AddEvent(Measure(0), 0x2000), 0, 6, 0, 2);
    AddChord(AddEvent(Measure(1), 0x2000), 0, 6, 0, 5);
    CSlurChunkData* source = Slur(Measure(0), 0x1000, Measure(0), 0x3000);
    source->SetPoint(0, {0, 0x08800600});
    source->SetPoint(3, {source->GetPoint(3).x, 0x08800700});
    source->SetPoint(1, {300, -400});
    source->SetExtend(30, false);
    CPasteAssociationsMap map;
    // Source positions from 0 on in measure 0 go to measure 1, so both markers of the slur land
    // there.
    map.AddPastedMeasure(Measure(0)->GetId(), 0, Measure(1));
    transaction.Begin(44001);
    source->PasteCopy(staff, &transaction, map, 0);
    transaction.End();
    ASSERT_EQ(staff->GetLongChunkCount(), 2);
    auto* copy = dynamic_cast<CSlurChunkData*>(staff->GetLongChunk(1));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetStart()->GetMeasure(), Measure(1));
    EXPECT_EQ(copy->GetChordCount(), 1);
    EXPECT_TRUE(copy->IsExtendOff());
    EXPECT_EQ(copy->GetExtendValue(), 30);
    // Control offsets are relative to the ends, so they are copied unchanged although the ends
    // move.
    EXPECT_EQ(copy->GetPoint(1), (SPoint{300, -400}));
    // The notes stand three steps higher: so do the ends.
    EXPECT_EQ(copy->GetEndHeight(true), 0x08800600 + 3 * 256);
    // The source chord stands at step 2 and the one in the target measure at step 5. The start
    // goes from 0x08800600 to 0x08800900 and the end from 0x08800700 to 0x08800A00.
    EXPECT_EQ(copy->GetEndHeight(false), 0x08800700 + 3 * 256);
    ExpectConsistentSlurs(staff);
    history.Undo();
    EXPECT_EQ(staff->GetLongChunkCount(), 1);

    // A map that sends the end to a measure before the start's: nothing is pasted.
    CPasteAssociationsMap backwards;
    backwards.AddPastedMeasure(Measure(0)->GetId(), 0, Measure(2));
    // The second entry takes over from position 0x2000. The start at 0x1000 goes to measure 2 and
    // the end at 0x3000 to measure 1, which would turn the slur round.
    backwards.AddPastedMeasure(Measure(0)->GetId(), 0x2000, Measure(1));
    transaction.Begin(44001);
    source->PasteCopy(staff, &transaction, backwards, 0);
    transaction.End();
    EXPECT_EQ(staff->GetLongChunkCount(), 1);

    // Nothing is pasted into a tablature staff.
    ASSERT_NE(Measure(0)->SetStartClefKind(nullptr, CClefChunk::KindTablature), nullptr);
    ASSERT_TRUE(staff->IsTablature());
    transaction.Begin(44001);
    // This uses the map that worked before, so only the tablature clef can keep the slur from
    // being pasted.
    source->PasteCopy(staff, &transaction, map, 0);
    transaction.End();
    EXPECT_EQ(staff->GetLongChunkCount(), 1);
}

TEST_F(SlurEdits, ReorderingVoicesTakesASlurOfOneVoiceAlong) {
    CVerticalEventChunk* event = AddEvent(Measure(0), 0x2000);
    // A low chord in voice 0 and a high one in voice 1: the order analysis puts the high one first.
    AddChord(event, 0, 4, 0, 0);
    CStemChunk* high = AddChord(event, 1, 4, 0, 8);
    CSlurChunkData* slur = Slur(Measure(0), 0x1000, Measure(0), 0x3000);
    slur->SetVoice(1);
    ASSERT_EQ(slur->GetFirstStem(), high);
    transaction.Begin(0);
    const bool changed = event->ReorderVoicesWithUndo(&transaction, true);
    transaction.End();
    // Whether the voices move is decided by the order analysis, not by the slur. If it keeps the
    // order there is nothing to follow, and the test is skipped rather than failed. The
    // transaction is already closed at this point.
    if (!changed)
        GTEST_SKIP() << "the analysis kept the order";
    // Compared with the chord's own voice, not a fixed number, so the test holds wherever the
    // analysis puts the high chord.
    EXPECT_EQ(slur->GetVoice(), high->GetVoice());
    EXPECT_EQ(slur->GetFirstStem(), high);
    // Undoing puts the voices back; the staff's symbols collect their chords again as after every edit.
    history.Undo();
    staff->RefreshLongChunks();
    EXPECT_EQ(slur->GetVoice(), 1);
    EXPECT_EQ(slur->GetFirstStem(), high);
}

// ---- Whole files
// ----------------------------------------------------------------------------------------------

class SlurFiles : public Slurs {
protected:
    // A slur in voice 0 over two measures, a rest and a chord of another voice inside it.
    void BuildScore() {
        AddChord(AddEvent(Measure(0), 0x4000), 0, 6);
        AddRest(AddEvent(Measure(0), 0x6000), 0, 6);
        AddChord(AddEvent(Measure(1), 0x1000), 0, 5, 1);
        AddChord(AddEvent(Measure(1), 0x3000), 1, 4);
        AddChord(AddEvent(Measure(1), 0x6000), 0, 4);
        // The slur runs from 0x3000 in measure 0 to 0x2000 in measure 1. In voice 0 it takes the
        // chords at 0x4000 and 0x1000; the rest at 0x6000 is passed over, and the chords at 0x3000
        // and 0x6000 of measure 1 stand behind the end marker.
        slur = Slur(Measure(0), 0x3000, Measure(1), 0x2000);
        slur->SetVoice(0);
        // These values differ from the defaults, so a field lost in saving or loading shows up.
        slur->SetPoint(0, {0, 0x087FF000});
        slur->SetPoint(2, {450, -900});
        slur->SetExtend(40, false);
        slur->SetHidden(true);
        for (int column = 0; column < 3; ++column)
            Measure(column)->ComputeEventTimes(false);
    }
    // Loads the bytes into a new score; null when the load failed.
    std::unique_ptr<CScore> Load(const std::vector<uint8_t>& bytes) {
        std::unique_ptr<CScore> score = LoadScore(bytes, target);
        // Every load in these tests goes through this check, so a test that ignores the result
        // still verifies the links.
        if (score)
            ExpectConsistentSlurs(StaffOf(*score));
        return score;
    }

    CSlurChunkData* slur = nullptr;
    // Kept apart from the document of the source score, so both can be compared side by side. As a
    // member it outlives the loaded scores that tests hold in local variables.
    CGridTestDocument target;
};

TEST_F(SlurFiles, SaveThenLoadKeepsTheSlurItsMarkersAndItsChords) {
    BuildScore();
    ASSERT_EQ(slur->GetChordCount(), 2);
    std::unique_ptr<CScore> loaded = Load(Saved());
    ASSERT_NE(loaded, nullptr);
    CStaff* loadedStaff = StaffOf(*loaded);
    ASSERT_EQ(loadedStaff->GetLongChunkCount(), 1);
    auto* copy = dynamic_cast<CSlurChunkData*>(loadedStaff->GetLongChunk(0));
    ASSERT_NE(copy, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(copy->GetPoint(i), slur->GetPoint(i)) << i;
    EXPECT_EQ(copy->GetVoice(), 0);
    EXPECT_EQ(copy->GetExtendByte(), slur->GetExtendByte());
    EXPECT_TRUE(copy->IsHidden());
    ASSERT_NE(copy->GetStart(), nullptr);
    ASSERT_NE(copy->GetEnd(), nullptr);
    EXPECT_EQ(copy->GetEnd()->GetMeasure(), loadedStaff->GetMeasure(1));
    EXPECT_EQ(copy->GetPieceList().size(), 2u);
    ASSERT_EQ(copy->GetChordCount(), 2);
    EXPECT_EQ(copy->GetFirstStem()->GetMeasure(), loadedStaff->GetMeasure(0));
    EXPECT_EQ(copy->GetLastStem()->GetMeasure(), loadedStaff->GetMeasure(1));
    // Note value 5 belongs to the chord at 0x1000 alone, so this shows that the right chord was
    // found again and not merely one in the right measure.
    EXPECT_EQ(copy->GetLastStem()->GetNoteValue(), 5);
    // Saving the loaded score gives the same slur record again (ids aside).
    CZudWriter again;
    copy->Save(again);
    CZudWriter original;
    slur->Save(original);
    const std::vector<uint8_t> first = WrittenBytes(original);
    const std::vector<uint8_t> second = WrittenBytes(again);
    // The comparison below reads as many bytes from the second record as from the first, so the
    // sizes must match before it runs.
    ASSERT_EQ(first.size(), second.size());
    // Skips the 10 header bytes and the 13 up to the points, where the ids stand. The remaining 35
    // bytes are the points, voice, extension and closing byte.
    EXPECT_TRUE(std::equal(first.begin() + 10 + 13, first.end(), second.begin() + 10 + 13));
}

TEST_F(SlurFiles, ARecordNamingObjectsOfTheWrongClassLoadsWithoutThem) {
    BuildScore();
    std::vector<uint8_t> bytes = Saved();
    const size_t at = FindRecord(bytes, CSlurChunkData::kTag);
    ASSERT_NE(at, std::string::npos);
    // The start-marker id names a vertical event, the end-marker id a measure.
    const int32_t event = Measure(0)->FindFirstChunk(MakeTag("vert"))->GetId();
    const int32_t measure = Measure(1)->GetId();
    for (int i = 0; i < 4; ++i) {
        // The body starts 10 bytes into the record with the staff id, so the start marker id lies
        // at 4 and the end marker id at 8. Both are written with the highest byte first. The ids
        // name objects that do exist, so the lookup succeeds and only the class can rule them out.
        bytes[at + 10 + 4 + size_t(i)] = uint8_t(uint32_t(event) >> (24 - 8 * i));
        bytes[at + 10 + 8 + size_t(i)] = uint8_t(uint32_t(measure) >> (24 - 8 * i));
    }
    std::unique_ptr<CScore> loaded = Load(bytes);
    ASSERT_NE(loaded, nullptr);
    CStaff* loadedStaff = StaffOf(*loaded);
    // The loader may drop the slur or keep it. If it stays, it must be without markers, and so
    // without pieces and chords.
    for (int i = 0; i < loadedStaff->GetLongChunkCount(); ++i) {
        const auto* copy = dynamic_cast<const CSlurChunkData*>(loadedStaff->GetLongChunk(i));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetStart(), nullptr);
        EXPECT_EQ(copy->GetEnd(), nullptr);
        EXPECT_TRUE(copy->GetPieceList().empty());
        EXPECT_EQ(copy->GetChordCount(), 0);
    }
}

TEST_F(SlurFiles, ShortAndDamagedSlurRecordsLoadWithoutHarm) {
    BuildScore();
    const std::vector<uint8_t> original = Saved();
    const size_t at = FindRecord(original, CSlurChunkData::kTag);
    ASSERT_NE(at, std::string::npos);
    // The length is stored in two bytes after the tag, high byte first, and counts the whole
    // record including its header.
    const size_t length = (size_t(original[at + 4]) << 8) | original[at + 5];
    ASSERT_EQ(length, 58u);

    // The record cut short at every length: the fields it lacks keep their defaults.
    for (size_t body = 0; body + 10 < length; ++body) {
        std::vector<uint8_t> bytes(original.begin(), original.begin() + std::ptrdiff_t(at));
        // The new header carries the shortened length, so the file stays well formed and the
        // records that follow are still found. The last four header bytes are copied from the
        // original together with the start of the body.
        CRecordBytes header = CRecordBytes().Tag("slu-").U16(uint32_t(10 + body));
        bytes.insert(bytes.end(), header.bytes.begin(), header.bytes.end());
        bytes.insert(bytes.end(), original.begin() + std::ptrdiff_t(at + 6),
                     original.begin() + std::ptrdiff_t(at + 10 + body));
        bytes.insert(bytes.end(), original.begin() + std::ptrdiff_t(at + length), original.end());
        std::unique_ptr<CScore> loaded = Load(bytes);
        ASSERT_NE(loaded, nullptr) << body;
        const CStaff* loadedStaff = StaffOf(*loaded);
        // A cut that leaves too little to tie the slur to its staff may load without it, and then
        // there are no fields to check.
        if (loadedStaff->GetLongChunkCount() == 0)
            continue;
        const auto* copy = dynamic_cast<const CSlurChunkData*>(loadedStaff->GetLongChunk(0));
        ASSERT_NE(copy, nullptr) << body;
        // The extension is the 47th byte of the body, after 13 + 32 + 1 others, so any shorter
        // body lacks it.
        if (body < 13 + 32 + 2) {
            EXPECT_EQ(copy->GetExtendValue(), CSlurChunkData::kDefaultExtend) << body;
        }
        // The end height fills the last four bytes of the points, so it is incomplete in any body
        // under 45 bytes.
        if (body < 13 + 32) {
            EXPECT_EQ(copy->GetEndHeight(false), CSlurChunkData::kDefaultHeight) << body;
        }
    }

    // Random damage inside the record: whatever loads is consistent.
    std::mt19937 random(2110);
    for (int round = 0; round < 300; ++round) {
        // Each round starts from the undamaged file; damage does not add up. One to four bytes are
        // overwritten from offset 6 on, which leaves the tag and the length intact.
        std::vector<uint8_t> bytes = original;
        const int flips = 1 + int(random() % 4);
        for (int i = 0; i < flips; ++i)
            bytes[at + 6 + random() % (length - 6)] = uint8_t(random());
        // The result is dropped on purpose: a refused file is as acceptable as a loaded one, and
        // Load checks the links of whatever did load.
        Load(bytes);
    }
}

} // namespace
