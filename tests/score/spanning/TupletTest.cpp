// Tuplets: the durations of the chords and rests they hold, the chunks they collect between their markers,
// their ratio, text and bracket, their record with its version gates, deleting with undo, and whole-file
// round trips and damaged records.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "score/model/PasteAssociationsMap.h"
#include "score/spanning/TupletChunk.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/spanning/SpanningTestScore.h"

namespace {

// Every spanning symbol of every staff agrees with its markers and pieces, and every tuplet's chunk list with
// the tuplet lists of its chunks.
void ExpectConsistentSymbols(const CScore& score) {
    // The walk goes part by part, row by row and then over the staff's long chunks. The checks are
    // EXPECT, so one broken link does not hide the others in the same score.
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CSystemManager* grid = score.GetPart(p)->GetSystemManager();
        for (int row = 0; row < grid->GetStaffCount(); ++row) {
            const CStaff* staff = grid->GetStaff(row);
            for (int i = 0; i < staff->GetLongChunkCount(); ++i) {
                const CLongChunkData* data = staff->GetLongChunk(i);
                EXPECT_EQ(data->GetStaff(), staff);
                // Either marker may be null: a record whose marker ids lead nowhere still loads,
                // and its data then stands without them. Only a marker that is there has to point
                // back to its data and sit in a measure.
                for (const CLongChunkEnd* marker : {data->GetStart(), data->GetEnd()}) {
                    if (marker) {
                        EXPECT_EQ(marker->GetData(), data);
                        EXPECT_NE(marker->GetMeasure(), nullptr);
                    }
                }
                for (const CLongChunk* piece : data->GetPieceList()) {
                    EXPECT_EQ(piece->GetData(), data);
                    EXPECT_NE(piece->GetMeasure(), nullptr);
                }
                const auto* tuplet = dynamic_cast<const CTupletChunkData*>(data);
                // The remaining check is for tuplets alone; other long chunks on the staff are
                // done once their markers and pieces have been checked.
                if (!tuplet)
                    continue;
                for (const CDurationChunk* chunk : tuplet->GetChunks()) {
                    bool listed = false;
                    // A chunk can lie in several tuplets, so its whole list is searched.
                    // GetTupletAt returns null past the last entry, and that ends the loop.
                    for (int t = 0; chunk->GetTupletAt(t); ++t)
                        listed = listed || chunk->GetTupletAt(t) == tuplet;
                    EXPECT_TRUE(listed);
                }
            }
        }
    }
}

// The tests build their music with the inherited helpers. In AddChord the arguments after the
// event are the slot, the duration code, the dots and the step. Code 4 lasts 43008, code 5 lasts
// 21504 and code 6 lasts 10752, each half of the one before.
class Tuplets : public CSpanningEditScore {
protected:
};

TEST_F(Tuplets, ChunksScaleByEveryTupletInListOrder) {
    CVerticalEventChunk* event = AddEvent(Measure(0), 0x2000);
    CStemChunk* sixteenth = AddChord(event, 0, 6);
    CTupletChunkData* triplet = Span(Measure(0), 0x1000, Measure(0), 0x3000);
    // The 3:2 triplet scales by normal over actual: 10752 * 2 / 3 = 7168. Span has already
    // collected the chunk, so no further call is needed before the duration is read.
    EXPECT_EQ(sixteenth->GetDuration(true), 7168);
    // A sixteenth divides the quarter by 4, and each tuplet around it multiplies that by its
    // actual count: 4 * 3 = 12 here, and 60 once the quintuplet is added.
    EXPECT_EQ(sixteenth->GetSubdivision(), 4 * 3);
    // Both tuplets have markers at the same positions, so the chunk belongs to both. Its list
    // keeps them in the order in which they were made.
    CTupletChunkData* quintuplet = Span(Measure(0), 0x1000, Measure(0), 0x3000);
    quintuplet->SetRatioByCount(5);
    quintuplet->RebuildPieces();
    EXPECT_EQ(sixteenth->GetTupletAt(0), triplet);
    EXPECT_EQ(sixteenth->GetTupletAt(1), quintuplet);
    EXPECT_EQ(sixteenth->GetTupletAt(2), nullptr);
    // The second ratio applies to the result of the first: 7168 * 4 / 5 = 5734.4, which is cut to
    // 5734.
    EXPECT_EQ(sixteenth->GetDuration(true), 5734);
    EXPECT_EQ(sixteenth->GetDurationScaled(CDurationChunk::kQuarterDuration), 5734);
    EXPECT_EQ(sixteenth->GetSubdivision(), 4 * 3 * 5);
    int32_t actual = 0, normal = 0, kind = 0;
    // The nested ratios are multiplied into one: actual 3 * 5 = 15 and normal 2 * 4 = 8.
    ASSERT_TRUE(sixteenth->GetTupletRatio(actual, normal, kind));
    EXPECT_EQ(actual, 15);
    EXPECT_EQ(normal, 8);
    EXPECT_EQ(kind, 2);

    // A tuplet that dies releases the chunk; a chunk that dies leaves the tuplet.
    ASSERT_TRUE(quintuplet->DeleteWithUndo(nullptr));
    EXPECT_EQ(sixteenth->GetDuration(true), 7168);
    // Detaching the chord from its event has to clear the tuplet's list as well, otherwise the
    // tuplet would go on listing a chunk that is no longer in the score.
    ASSERT_NE(sixteenth->DetachFromVerticalEvent(), nullptr);
    EXPECT_EQ(triplet->GetChunkCount(), 0);
}

TEST_F(Tuplets, CollectTheChunksBetweenTheirMarkersInTheirVoice) {
    CStemChunk* before = AddChord(AddEvent(Measure(0), 0x0800), 0, 5);
    CVerticalEventChunk* first = AddEvent(Measure(0), 0x2000);
    CStemChunk* slot0 = AddChord(first, 0, 5);
    // Slot 2 is filled before slot 1 on purpose: the expected list is in slot order, so a
    // collection that followed the order of adding would fail.
    CRestChunk* slot2 = AddRest(first, 2, 5);
    CStemChunk* slot1 = AddChord(first, 1, 5);
    CVerticalEventChunk* second = AddEvent(Measure(1), 0x1000);
    CRestChunk* slot3 = AddRest(second, 3, 5);
    // This chord shares measure 1 with the end marker but lies behind it (0x5000 against 0x4000),
    // as the one at 0x0800 lies before the start marker. The marker positions, not whole measures,
    // bound the collection.
    CStemChunk* after = AddChord(AddEvent(Measure(1), 0x5000), 0, 5);

    // All voices (the default): every slot of every event between the markers, in event and slot order.
    CTupletChunkData* tuplet = Span(Measure(0), 0x1000, Measure(1), 0x4000);
    EXPECT_EQ(tuplet->GetVoice(), -1);
    EXPECT_EQ(tuplet->GetChunks(), (std::vector<CDurationChunk*>{slot0, slot1, slot2, slot3}));
    EXPECT_EQ(before->GetTupletAt(0), nullptr);
    EXPECT_EQ(after->GetTupletAt(0), nullptr);
    EXPECT_EQ(slot2->GetTupletAt(0), tuplet);
    EXPECT_EQ(tuplet->GetFirstChunk(), slot0);
    EXPECT_EQ(tuplet->GetLastChunk(), slot3);
    EXPECT_EQ(tuplet->GetNextChunk(slot1), slot2);
    EXPECT_EQ(tuplet->GetPreviousChunk(slot0), nullptr);
    // The chunk asked about is not in the tuplet, so there is no neighbour to return; the answer
    // is null, as it is before the first chunk.
    EXPECT_EQ(tuplet->GetNextChunk(after), nullptr);
    EXPECT_TRUE(tuplet->StartsAtEvent(first));
    EXPECT_TRUE(tuplet->EndsAtEvent(second));
    EXPECT_FALSE(tuplet->EndsAtEvent(first));

    // One voice: only that slot.
    tuplet->SetVoice(1);
    EXPECT_EQ(tuplet->GetChunks(), (std::vector<CDurationChunk*>{slot1}));
    EXPECT_EQ(slot0->GetTupletAt(0), nullptr);
    EXPECT_EQ(slot1->GetDuration(true), 21504 * 2 / 3);
    EXPECT_EQ(slot0->GetDuration(true), 21504);
    // Releasing empties both sides, the tuplet's list and the chunks' lists. StartsAtEvent answers
    // from the collected chunks, so it turns false for an event that still lies between the
    // markers.
    tuplet->ReleaseChunks();
    EXPECT_EQ(tuplet->GetChunkCount(), 0);
    EXPECT_EQ(slot1->GetTupletAt(0), nullptr);
    EXPECT_FALSE(tuplet->StartsAtEvent(first));
}

TEST_F(Tuplets, RatiosTextsAndPaletteCommands) {
    // This tuplet has no staff, markers or chunks, so the test sees just the values that a new
    // object starts with and what the ratio setters do to them.
    CTupletChunkData tuplet(1);
    EXPECT_EQ(tuplet.GetActual(), 3);
    EXPECT_EQ(tuplet.GetNormal(), 2);
    EXPECT_EQ(tuplet.GetText(), "3");
    EXPECT_EQ(tuplet.GetPaletteCommandId(), CTupletChunkData::kCommandTriplet);
    struct tagCount {
        int32_t n, actual, normal;
    };
    // The count becomes the actual number, and the normal number is looked up for it: 6 and 7 go
    // with 4, but 8 and 10 go with 12. A count of 8 therefore lengthens or shortens by 12 / 8,
    // which makes each chunk longer.
    for (const tagCount& entry : {tagCount{2, 2, 3}, tagCount{4, 4, 3}, tagCount{6, 6, 4}, tagCount{7, 7, 4},
                                  tagCount{8, 8, 12}, tagCount{10, 10, 12}}) {
        ASSERT_TRUE(tuplet.SetRatioByCount(entry.n)) << entry.n;
        EXPECT_EQ(tuplet.GetActual(), entry.actual) << entry.n;
        EXPECT_EQ(tuplet.GetNormal(), entry.normal) << entry.n;
        EXPECT_EQ(tuplet.GetText(), std::to_string(entry.n));
    }
    // A refused count leaves the tuplet as it was: the actual number is still the 10 of the last
    // entry in the loop.
    EXPECT_FALSE(tuplet.SetRatioByCount(11));
    EXPECT_FALSE(tuplet.SetRatioByCount(1));
    EXPECT_EQ(tuplet.GetActual(), 10);

    struct tagText {
        int32_t actual, normal;
        const char* text;
        uint32_t command;
    };
    // The command depends on both numbers of the ratio: 7:4 is the septuplet, while 7:2 is custom.
    // Ratios with a command of their own are written as the bare count, the others as
    // actual:normal.
    for (const tagText& entry : {tagText{2, 3, "2", CTupletChunkData::kCommandDuplet},
                                 tagText{3, 2, "3", CTupletChunkData::kCommandTriplet},
                                 tagText{4, 3, "4", CTupletChunkData::kCommandQuadruplet},
                                 tagText{5, 4, "5", CTupletChunkData::kCommandQuintuplet},
                                 tagText{6, 4, "6", CTupletChunkData::kCommandSextuplet},
                                 tagText{7, 4, "7", CTupletChunkData::kCommandSeptuplet},
                                 tagText{7, 2, "7:2", CTupletChunkData::kCommandCustom},
                                 tagText{5, 2, "5:2", CTupletChunkData::kCommandCustom},
                                 tagText{8, 12, "8:12", CTupletChunkData::kCommandCustom}}) {
        // Mind the argument order: MakeTupletText takes the normal count first, SetRatio the
        // actual count first. The text for 8:12 is "8:12" here, although SetRatioByCount(8) gives
        // the same ratio the text "8".
        EXPECT_EQ(CTupletChunkData::MakeTupletText(entry.normal, entry.actual), entry.text);
        tuplet.SetRatio(entry.actual, entry.normal, entry.text);
        EXPECT_EQ(tuplet.GetPaletteCommandId(), entry.command) << entry.text;
    }
}

TEST_F(Tuplets, PiecesMatchTupletCommandsAndForwardToTheTuplet) {
    CTupletChunkData* tuplet = Span(Measure(0), 0x1000, Measure(0), 0x3000);
    auto* piece = dynamic_cast<CTupletChunk*>(tuplet->GetFirstPiece());
    ASSERT_NE(piece, nullptr);
    // Without any flag every command tried here matches, even an id that is no tuplet command.
    EXPECT_TRUE(piece->MatchesCommand(nullptr, 0, 12345, 1));
    // With 0x40 the command id counts. A tuplet command matches although it names another ratio
    // than this triplet's, and so does 0, but 16504 does not; with 0x400 that same id is accepted.
    EXPECT_TRUE(piece->MatchesCommand(nullptr, 0x40, CTupletChunkData::kCommandSeptuplet, 0));
    EXPECT_TRUE(piece->MatchesCommand(nullptr, 0x40, 0, 0));
    EXPECT_FALSE(piece->MatchesCommand(nullptr, 0x40, 16504, 0));
    EXPECT_TRUE(piece->MatchesCommand(nullptr, 0x400, 16504, 0));
    // 0x10 alone does not match this piece; 0x10000 has to be set together with it.
    EXPECT_TRUE(piece->MatchesCommand(nullptr, 0x10 | 0x10000, 0, 0));
    EXPECT_FALSE(piece->MatchesCommand(nullptr, 0x10, 0, 0));
    // The voice is set on the tuplet and read through its piece and its start marker, and hiding
    // goes the other way, from the piece to the tuplet. All of them must show the one state that
    // the tuplet holds.
    tuplet->SetVoice(2);
    EXPECT_EQ(piece->GetVoice(), 2);
    EXPECT_EQ(tuplet->GetStart()->GetVoice(), 2);
    piece->SetHidden(true);
    EXPECT_TRUE(tuplet->IsHidden());
    EXPECT_EQ(piece->GetPaletteCommandId(), CTupletChunkData::kCommandTriplet);
}

TEST_F(Tuplets, HitRectangleAndHandlesOfAPiece) {
    CTupletChunkData* tuplet = Span(Measure(0), 0x1000, Measure(0), 0x3000);
    tuplet->SetBracketHeight(0, 0x08801000);
    // The end height differs from the start height so that the test can tell which of the two is
    // used; a flat bracket has to ignore this one.
    tuplet->SetBracketHeight(1, 0x08801800);
    auto* piece = dynamic_cast<CTupletChunk*>(tuplet->GetFirstPiece());
    ASSERT_NE(piece, nullptr);
    CChunkHitRectPool& hits = document.score->GetHitRectPool();
    std::vector<int32_t> rects;
    const int32_t staffSize = 800;
    // The 100 is a horizontal offset that is added to both ends of the piece. The rectangles
    // themselves go into the score's pool, and the vector receives their record numbers.
    piece->BuildHitRects(hits, 100, staffSize, rects);
    ASSERT_EQ(rects.size(), 1u);
    const CChunkHitRect* rect = hits.GetRecord(rects[0]);
    const int32_t indent = tuplet->GetEndIndent(staffSize);
    EXPECT_EQ(rect->GetX1(), piece->GetStartX() + 100);
    // The right edge lies one end indent beyond the end of the piece; the left edge has no such
    // addition.
    EXPECT_EQ(rect->GetX2(), piece->GetEndX() + 100 + indent);
    // "Triplet Angle" is "Flat" by default: the bracket is level at the start height.
    EXPECT_EQ(rect->GetY1(), 0x08801000 - CTupletChunk::kHitMargin);
    EXPECT_EQ(rect->GetY2(), 0x08801000 + CTupletChunk::kHitMargin);

    CChunkPlacementPool& handles = document.score->GetPlacementPool();
    std::vector<int32_t> placements;
    // The handles are derived from the hit rectangle, so BuildHitRects has to run first. There is
    // one for each end, in the order start, end.
    piece->PlaceInStaffLine(handles, placements, rect);
    ASSERT_EQ(placements.size(), 2u);
    const CChunkPlacement* start = handles.GetRecord(placements[0]);
    const CChunkPlacement* end = handles.GetRecord(placements[1]);
    EXPECT_EQ(start->GetPoint(), CTupletChunk::kPointStart);
    EXPECT_EQ(start->GetX(), rect->GetX1());
    EXPECT_EQ(end->GetPoint(), CTupletChunk::kPointEnd);
    EXPECT_EQ(end->GetX(), rect->GetX2());
    // The end handle also lies at the start height, since the bracket is flat, and not at the
    // 0x08801800 set for the end.
    EXPECT_EQ(end->GetY(), 0x08801000);
    // The handle's x includes the indent. Carrying the indent along lets it be taken off again to
    // get back to the end of the piece.
    EXPECT_EQ(end->GetExtra(), indent);
    EXPECT_EQ(end->GetKind(), CTupletChunk::kPlacementKind);
}

TEST_F(Tuplets, AutomaticBracketHeight) {
    struct tagCase {
        const char* name;
        int code;
        int32_t lowestStep, highestStep;
        int32_t bracket;
        int32_t expected;
    };
    // One step is 0x100 in a height, counted from 0x08800000. Below: 0 - 6 = -6 is pushed down to
    // -9, giving 0x087FF700, and -10 - 6 = -16 gives 0x087FF000. Above: 8 + 7 + 3 = 18 gives
    // 0x08801200, and 4 + 3 = 7 is raised to 14, giving 0x08800E00.
    const tagCase cases[] = {
        // Below the middle line: six steps under the lowest chunk, never above step -9.
        {"lowest at step 0", 4, 0, 0, 0x08800000, 0x087FF700},
        {"lowest at step -10", 4, -10, -10, 0x08800000, 0x087FF000},
        // Above: three steps over the highest chunk (its up stem of 7 steps included), at least step 14.
        {"highest at step 8 with stem", 4, 8, 8, CTupletChunkData::kDefaultHeight, 0x08801200},
        {"whole note at step 4", 2, 4, 4, CTupletChunkData::kDefaultHeight, 0x08800E00},
    };
    for (const tagCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        CMeasure* measure = Measure(2);
        // All cases share measure 2. The chords of the case before must go, or they would count
        // towards the lowest and highest step of this one.
        measure->DetachAllChunks(nullptr, false);
        CVerticalEventChunk* event = AddEvent(measure, 0x2000);
        AddChord(event, 0, entry.code, 0, entry.lowestStep);
        AddChord(AddEvent(measure, 0x3000), 0, entry.code, 0, entry.highestStep);
        CTupletChunkData* tuplet = Span(measure, 0x1000, measure, 0x4000);
        // The height set beforehand tells the two groups apart: the cases that end up below start
        // from 0x08800000, those that end up above from the default height.
        tuplet->SetBracketHeight(0, entry.bracket);
        tuplet->SetBracketHeight(1, entry.bracket);
        tuplet->AutoPlaceBracket(nullptr);
        EXPECT_EQ(tuplet->GetBracketHeight(0), entry.expected);
        EXPECT_EQ(tuplet->GetBracketHeight(1), entry.expected);
        // The tuplet is removed with its markers before the next case, so that each round has a
        // single tuplet over the measure.
        ASSERT_TRUE(tuplet->DeleteWithUndo(nullptr));
    }
    // Nothing happens without chunks.
    CTupletChunkData* empty = Span(Measure(0), 0x1000, Measure(0), 0x2000);
    empty->AutoPlaceBracket(nullptr);
    EXPECT_EQ(empty->GetBracketHeight(0), CTupletChunkData::kDefaultHeight);
    // There are just the two heights, 0 for the start and 1 for the end; an index past them gives
    // 0.
    EXPECT_EQ(empty->GetBracketHeight(2), 0);
}

TEST_F(Tuplets, RhythmPatternAndNotatedUnit) {
    AddChord(AddEvent(Measure(0), 0x1000), 0, 4);
    AddRest(AddEvent(Measure(0), 0x3000), 0, 4);
    AddChord(AddEvent(Measure(0), 0x5000), 0, 5, 1);
    CTupletChunkData* tuplet = Span(Measure(0), 0x0800, Measure(0), 0x6000);
    // Each chunk gives a letter and a digit. The letter follows the duration code, D for 4, E for
    // 5 and F for 6, and is lower case for a rest; the digit is the number of dots. So the dotted
    // eighth chord becomes E1.
    EXPECT_EQ(tuplet->GetRhythmPattern(), "D0d0E1");
    int32_t value = 0, dots = 0;
    ASSERT_TRUE(tuplet->GetNotatedUnit(CDurationChunk::kQuarterDuration, value, dots));
    EXPECT_EQ(value, CDurationChunk::kQuarter);
    EXPECT_EQ(dots, 0);

    // Three eighths in a triplet are written as eighths, also inside a quintuplet around them.
    for (int i = 0; i < 3; ++i)
        AddChord(AddEvent(Measure(1), 0x1000 + 0x1000 * i), 0, 5);
    // The outer tuplet covers the same three eighths as the inner one. Both scale them, 21504 * 4
    // / 5 * 2 / 3 being about 11468, yet the inner one must still report a plain eighth: the unit
    // is the written value, free of either ratio.
    CTupletChunkData* outer = Span(Measure(1), 0x0800, Measure(1), 0x7000);
    outer->SetRatioByCount(5);
    outer->RebuildPieces();
    CTupletChunkData* eighths = Span(Measure(1), 0x0800, Measure(1), 0x3800);
    ASSERT_TRUE(eighths->GetNotatedUnit(120, value, dots));
    EXPECT_EQ(value, CDurationChunk::kEighth);
    EXPECT_EQ(dots, 0);
    CTupletChunkData* none = Span(Measure(2), 0x1000, Measure(2), 0x2000);
    // A tuplet without chunks has no unit. The call then returns false, so callers must test the
    // result before using the value and the dots.
    EXPECT_FALSE(none->GetNotatedUnit(120, value, dots));
}

// ---- Record
// ---------------------------------------------------------------------------------------------------

TEST_F(Tuplets, RecordVersionGatesAndShortRecords) {
    // Common part: staff 7, markers 8 and 9, hidden.
    auto common = [] { return CRecordBytes().U32(7).U32(8).U32(9).U8(1); };
    // Before version 583 a string has no kind byte: u16 length and Windows-1252 bytes.
    auto oldText = [](CRecordBytes bytes, const std::string& text) {
        bytes.U16(uint32_t(text.size()));
        bytes.bytes.insert(bytes.bytes.end(), text.begin(), text.end());
        return bytes;
    };
    struct tagCase {
        const char* name;
        uint16_t version;
        CRecordBytes body;
        int32_t voice, actual, normal;
        std::string text;
        int32_t start, end;
    };
    const int32_t def = CTupletChunkData::kDefaultHeight;
    // After the common part come the voice, the normal count, the actual count, the text and the
    // two heights. The normal count precedes the actual one: U16(4).U16(5) is read as 5:4. The 513
    // case has neither voice nor heights, the 520 case has heights only, and from the 524 case on
    // both are there.
    const tagCase cases[] = {
        {"513: no voice, no heights", 513, oldText(common().U16(4).U16(5), "5"), -1, 5, 4, "5", def, def},
        {"520: heights, no voice", 520, oldText(common().U16(4).U16(5), "5").U32(0x08800000).U32(0x08800100),
         -1, 5, 4, "5", 0x08800000, 0x08800100},
        {"524: voice 2", 524, oldText(common().U8(2).U16(4).U16(6), "6").U32(1).U32(2), 2, 6, 4, "6", 1, 2},
        {"585: voice 0xFF is all voices", 585, common().U8(0xFF).U16(4).U16(7).Text("7").U32(3).U32(4), -1, 7,
         4, "7", 3, 4},
        {"voice out of range is all voices", 585, common().U8(9).U16(2).U16(3).Text("3").U32(3).U32(4), -1, 3,
         2, "3", 3, 4},
        // Records that end before their last fields keep the defaults from there on.
        {"cut after the normal count", 585, common().U8(1).U16(4), 1, 3, 4, "3", def, def},
        {"cut inside the end height", 585, common().U8(1).U16(4).U16(5).Text("x").U32(5).U16(0), 1, 5, 4, "x",
         5, def},
        {"common part only, cut", 585, CRecordBytes().U32(7).U32(8), -1, 3, 2, "3", def, def},
    };
    // The cut cases show that each field stands alone: after the normal count 4, the actual count
    // is still the default 3, giving 3:4. An end height with two of its four bytes is dropped
    // whole and not read as a partial number.
    for (const tagCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        CRecordReader reader(entry.version, CRecordBytes::Record("tup-", 20, entry.body).bytes, &document);
        // The window has to be open before Read, because it marks where this record ends. That is
        // how the tuplet can tell a missing field from one that follows.
        reader->BeginRecordWindow(10 + 6 + entry.body.bytes.size());
        CTupletChunkData tuplet(20);
        tuplet.Read(*reader);
        reader->EndRecordWindow();
        EXPECT_EQ(tuplet.GetVoice(), entry.voice);
        EXPECT_EQ(tuplet.GetActual(), entry.actual);
        EXPECT_EQ(tuplet.GetNormal(), entry.normal);
        EXPECT_EQ(tuplet.GetText(), entry.text);
        EXPECT_EQ(tuplet.GetBracketHeight(0), entry.start);
        EXPECT_EQ(tuplet.GetBracketHeight(1), entry.end);
        // Read only keeps the staff's id; linking to the staff comes later. Even the shortest case
        // holds these first four bytes, so the expected 7 applies to all of them.
        EXPECT_EQ(tuplet.GetPendingStaffId(), 7);
    }
}

TEST_F(Tuplets, WrittenRecordReadsBack) {
    CTupletChunkData* tuplet = Span(Measure(0), 0x1000, Measure(1), 0x2000);
    tuplet->SetRatio(5, 4, "5");
    tuplet->SetVoice(3);
    tuplet->SetBracketHeight(0, 0x087FF000);
    tuplet->SetBracketHeight(1, 0x087FF100);
    CZudWriter writer;
    tuplet->Save(writer);
    const std::vector<uint8_t> bytes = WrittenBytes(writer);
    // The expected bytes are the body in file order: three ids, the hidden byte, the voice, the
    // normal count before the actual count, the text and both heights. Changing the order breaks
    // files that have already been saved.
    CRecordBytes expected = CRecordBytes()
                                .U32(uint32_t(staff->GetId()))
                                .U32(uint32_t(tuplet->GetStart()->GetId()))
                                .U32(uint32_t(tuplet->GetEnd()->GetId()))
                                .U8(0)
                                .U8(3)
                                .U16(4)
                                .U16(5)
                                .Text("5")
                                .U32(0x087FF000)
                                .U32(0x087FF100);
    // The first 10 bytes are the record header: a tag of four, a length of two and an id of four.
    // Only the body behind them is compared.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 10, bytes.end()), expected.bytes);

    CZudWriter markerWriter;
    tuplet->GetEnd()->Save(markerWriter, false);
    // A marker's record names its measure, its position and the tuplet it belongs to, so the link
    // between the two is stored on both sides.
    CRecordBytes marker =
        CRecordBytes().U32(uint32_t(Measure(1)->GetId())).U32(0x2000).U32(uint32_t(tuplet->GetId()));
    const std::vector<uint8_t> markerBytes = WrittenBytes(markerWriter);
    EXPECT_EQ(std::vector<uint8_t>(markerBytes.begin() + 10, markerBytes.end()), marker.bytes);
}

// ---- Undo
// -----------------------------------------------------------------------------------------------------

class TupletEdits : public Tuplets {
protected:
    // The states are written out with braces in this order throughout the tests, so a new or moved
    // field must be carried into each of those lists. The defaulted comparison takes it in by
    // itself.
    struct tagState {
        int count;
        int32_t id, actual, normal, voice, start, end;
        std::string text;
        bool hidden;
        int chunks, startMarkers, endMarkers, pieces;
        bool operator==(const tagState&) const = default;
    };
    tagState State() const {
        tagState state{staff->GetLongChunkCount(), 0, 0, 0, 0, 0, 0, "", false, 0, 0, 0, 0};
        // Markers and pieces are counted in the measures and not through the tuplet. Leftovers of
        // a deleted tuplet would show up here even though the staff no longer lists it.
        for (int column = 0; column < 3; ++column) {
            state.startMarkers += CountTagged(Measure(column), CTupletChunkData::kStartTag);
            state.endMarkers += CountTagged(Measure(column), CTupletChunkData::kEndTag);
            state.pieces += CountTagged(Measure(column), CTupletChunkData::kPieceTag);
        }
        // Only the first symbol of the staff is described. On an empty staff the cast yields null
        // and the fields stay at zero, which makes an all-zero state the expected one after a
        // delete; even the voice is then 0 and not -1.
        if (auto* tuplet = dynamic_cast<CTupletChunkData*>(staff->GetLongChunk(0))) {
            state.id = tuplet->GetId();
            state.actual = tuplet->GetActual();
            state.normal = tuplet->GetNormal();
            state.voice = tuplet->GetVoice();
            state.start = tuplet->GetBracketHeight(0);
            state.end = tuplet->GetBracketHeight(1);
            state.text = tuplet->GetText();
            state.hidden = tuplet->IsHidden();
            state.chunks = tuplet->GetChunkCount();
        }
        return state;
    }
};

TEST_F(TupletEdits, DeletingAndUndoingGivesEverythingBack) {
    CVerticalEventChunk* event = AddEvent(Measure(0), 0x2000);
    CStemChunk* chord = AddChord(event, 1, 6);
    AddChord(AddEvent(Measure(1), 0x1000), 1, 6);
    CTupletChunkData* tuplet = Span(Measure(0), 0x1000, Measure(1), 0x2000);
    tuplet->SetRatio(5, 4, "five");
    tuplet->SetVoice(1);
    tuplet->SetBracketHeight(0, 0x087FF000);
    tuplet->SetBracketHeight(1, 0x087FF300);
    tuplet->SetHidden(true);
    const tagState original = State();
    ASSERT_EQ(original.chunks, 2);
    // There is one piece for each measure the tuplet passes through, here measures 0 and 1.
    ASSERT_EQ(original.pieces, 2);
    EXPECT_EQ(chord->GetDuration(true), 10752 * 4 / 5);

    // Deleting a piece deletes the whole tuplet.
    ASSERT_TRUE(tuplet->GetLastPiece()->DeleteWithUndo(&transaction, 0));
    EXPECT_EQ(State(), (tagState{0, 0, 0, 0, 0, 0, 0, "", false, 0, 0, 0, 0}));
    EXPECT_EQ(chord->GetDuration(true), 10752);
    EXPECT_EQ(chord->GetTupletAt(0), nullptr);

    history.Undo();
    // The state includes the id, so undo has to bring the tuplet back under its old id, with which
    // later steps and its markers can still find it.
    EXPECT_EQ(State(), original);
    EXPECT_EQ(chord->GetDuration(true), 10752 * 4 / 5);
    ExpectConsistentSymbols(*document.score);

    history.Redo();
    EXPECT_EQ(State().count, 0);
    EXPECT_EQ(chord->GetDuration(true), 10752);
    // Undoing once more after the redo checks that the redone delete can be taken back as well as
    // the first one.
    history.Undo();
    EXPECT_EQ(State(), original);
}

TEST_F(TupletEdits, PastedTupletLandsWhereTheMapSendsItsMarkers) {
    CTupletChunkData* source = Span(Measure(0), 0x1000, Measure(0), 0x7000);
    source->SetRatio(5, 4, "five");
    source->SetVoice(1);
    // Measure 0's content pasted with a shift of 0x2000: into measure 1, and from 0x6000 on into measure 2.
    CPasteAssociationsMap map;
    map.AddPastedMeasure(Measure(0)->GetId(), 0, Measure(1));
    // Both entries name the same source measure; the position tells them apart. The start at
    // 0x1000 falls to the first entry and lands at 0x1000 + 0x2000 = 0x3000 in measure 1. The end
    // at 0x7000 falls to the second and lands at 0x7000 - 0x6000 = 0x1000 in measure 2, without
    // the shift.
    map.AddPastedMeasure(Measure(0)->GetId(), 0x6000, Measure(2));
    transaction.Begin(44001);
    source->PasteCopy(staff, &transaction, map, 0x2000);
    transaction.End();
    ASSERT_EQ(staff->GetLongChunkCount(), 2);
    auto* copy = dynamic_cast<CTupletChunkData*>(staff->GetLongChunk(1));
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->GetStart() && copy->GetEnd());
    EXPECT_EQ(copy->GetStart()->GetMeasure(), Measure(1));
    EXPECT_EQ(copy->GetStart()->GetPosition(), 0x3000);
    EXPECT_EQ(copy->GetEnd()->GetMeasure(), Measure(2));
    EXPECT_EQ(copy->GetEnd()->GetPosition(), 0x1000);
    EXPECT_EQ(copy->GetActual(), 5);
    EXPECT_EQ(copy->GetNormal(), 4);
    EXPECT_EQ(copy->GetText(), "five");
    EXPECT_EQ(copy->GetVoice(), 1);
    history.Undo();
    EXPECT_EQ(staff->GetLongChunkCount(), 1);

    // A marker whose measure was not pasted: nothing is made.
    CPasteAssociationsMap partial;
    // The only entry begins at 0x4000. The end marker at 0x7000 has a target, but the start marker
    // at 0x1000 has none, and a tuplet with one marker is not made.
    partial.AddPastedMeasure(Measure(0)->GetId(), 0x4000, Measure(1));
    transaction.Begin(44001);
    source->PasteCopy(staff, &transaction, partial, 0);
    transaction.End();
    EXPECT_EQ(staff->GetLongChunkCount(), 1);
}

TEST_F(TupletEdits, CreatingWithUndoAndTheValueOperations) {
    CStemChunk* chord = AddChord(AddEvent(Measure(0), 0x2000), 0, 4);
    transaction.Begin(44081);
    // The creation and the three value changes share one transaction, so one Undo removes the
    // tuplet and one Redo brings it back with all changed values.
    CTupletChunkData* tuplet = CreateTuplet(&transaction, Measure(0), 0x1000, Measure(0), 0x3000);
    ASSERT_NE(tuplet, nullptr);
    tuplet->SetRatioWithUndo(&transaction, 2, 3, "2");
    tuplet->SetBracketHeightWithUndo(&transaction, 1, 0x08800000);
    tuplet->SetHiddenWithUndo(&transaction, true);
    transaction.End();
    const tagState created = State();
    EXPECT_EQ(created, (tagState{1, tuplet->GetId(), 2, 3, -1, CTupletChunkData::kDefaultHeight, 0x08800000,
                                 "2", true, 1, 1, 1, 1}));
    // A duplet of 2:3 lengthens its chunks: 43008 * 3 / 2 = 64512.
    EXPECT_EQ(chord->GetDuration(true), 43008 * 3 / 2);

    history.Undo();
    EXPECT_EQ(State(), (tagState{0, 0, 0, 0, 0, 0, 0, "", false, 0, 0, 0, 0}));
    EXPECT_EQ(chord->GetDuration(true), 43008);
    history.Redo();
    EXPECT_EQ(State(), created);
    EXPECT_EQ(chord->GetDuration(true), 43008 * 3 / 2);

    // Voice changes go through the staff's symbol by id and collect the chunks again.
    transaction.Begin(0);
    staff->GetLongChunk(0)->SetVoiceWithUndo(&transaction, 2);
    transaction.End();
    // The only chord is in voice 0, so a tuplet for voice 2 collects nothing. Undoing must collect
    // again too, or the count would stay at 0 and differ from the created state.
    EXPECT_EQ(State().chunks, 0);
    history.Undo();
    EXPECT_EQ(State(), created);
}

// ---- Whole files
// ----------------------------------------------------------------------------------------------

class TupletFiles : public Tuplets {
protected:
    // A staff with a quintuplet over two measures in voice 0 and a chord after it.
    void BuildScore() {
        AddChord(AddEvent(Measure(0), 0x4000), 0, 6);
        AddRest(AddEvent(Measure(0), 0x6000), 0, 6);
        AddChord(AddEvent(Measure(1), 0x1000), 0, 5, 1);
        // This chord is in another voice and also lies behind the end marker at 0x2000, so it must
        // not turn up in the rhythm pattern. The next one has the tuplet's voice and is left out
        // by its position alone.
        AddChord(AddEvent(Measure(1), 0x3000), 1, 4);
        AddChord(AddEvent(Measure(1), 0x6000), 0, 4);
        tuplet = Span(Measure(0), 0x3000, Measure(1), 0x2000);
        tuplet->SetRatio(5, 4, "5");
        tuplet->SetVoice(0);
        tuplet->SetBracketHeight(0, 0x087FF000);
        tuplet->SetBracketHeight(1, 0x087FF100);
        tuplet->SetHidden(true);
        // This has to come last: the times follow from the scaled durations, so the chunks must be
        // collected and the ratio set. The first sixteenth lasts 10752 * 4 / 5 = 8601 here and not
        // 10752.
        for (int column = 0; column < 3; ++column)
            Measure(column)->ComputeEventTimes(false);
    }
    // Loads the bytes into a new score; null when the load failed.
    std::unique_ptr<CScore> Load(const std::vector<uint8_t>& bytes) {
        // Each load goes through the consistency check, so every test that uses this function
        // makes that check without asking for it. The caller owns the score.
        std::unique_ptr<CScore> score = LoadScore(bytes, target);
        if (score)
            ExpectConsistentSymbols(*score);
        return score;
    }

    CTupletChunkData* tuplet = nullptr;
    CGridTestDocument target;
};

TEST_F(TupletFiles, SaveThenLoadKeepsTheTupletItsMarkersAndItsChunks) {
    BuildScore();
    const std::string pattern = tuplet->GetRhythmPattern();
    ASSERT_EQ(pattern, "F0f0E1");
    // The last event of measure 0 stands behind a shortened sixteenth, so its time would differ if
    // the loaded score worked it out from the written durations.
    const int32_t lastOnset = Measure(0)->FindLastChunk(MakeTag("vert"))->GetTimePosition();
    std::unique_ptr<CScore> loaded = Load(Saved());
    ASSERT_NE(loaded, nullptr);
    CStaff* loadedStaff = StaffOf(*loaded);
    ASSERT_EQ(loadedStaff->GetLongChunkCount(), 1);
    auto* copy = dynamic_cast<CTupletChunkData*>(loadedStaff->GetLongChunk(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetActual(), 5);
    EXPECT_EQ(copy->GetNormal(), 4);
    EXPECT_EQ(copy->GetText(), "5");
    EXPECT_EQ(copy->GetVoice(), 0);
    EXPECT_EQ(copy->GetBracketHeight(0), 0x087FF000);
    EXPECT_EQ(copy->GetBracketHeight(1), 0x087FF100);
    EXPECT_TRUE(copy->IsHidden());
    ASSERT_NE(copy->GetStart(), nullptr);
    ASSERT_NE(copy->GetEnd(), nullptr);
    EXPECT_EQ(copy->GetStart()->GetMeasure(), loadedStaff->GetMeasure(0));
    EXPECT_EQ(copy->GetEnd()->GetMeasure(), loadedStaff->GetMeasure(1));
    EXPECT_EQ(copy->GetEnd()->GetPosition(), 0x2000);
    EXPECT_EQ(copy->GetPieceList().size(), 2u);
    EXPECT_EQ(copy->GetRhythmPattern(), pattern);
    // The event times were computed from the scaled durations.
    EXPECT_EQ(loadedStaff->GetMeasure(0)->FindLastChunk(MakeTag("vert"))->GetTimePosition(), lastOnset);
    // Saving the loaded score gives the same tuplet record again (ids aside).
    CZudWriter again;
    copy->Save(again);
    CZudWriter original;
    tuplet->Save(original);
    const std::vector<uint8_t> first = WrittenBytes(original);
    const std::vector<uint8_t> second = WrittenBytes(again);
    // The sizes must agree before the bytes are compared, because std::equal is given no end for
    // the second range and would read past it.
    ASSERT_EQ(first.size(), second.size());
    // Skipped are the 10 header bytes and the 13 of the common part: three ids of four bytes and
    // the hidden byte. The hidden flag is therefore checked separately above.
    EXPECT_TRUE(std::equal(first.begin() + 10 + 13, first.end(), second.begin() + 10 + 13));
}

TEST_F(TupletFiles, ARecordNamingObjectsOfTheWrongClassLoadsWithoutThem) {
    BuildScore();
    std::vector<uint8_t> bytes = Saved();
    const size_t at = FindRecord(bytes, CTupletChunkData::kTag);
    ASSERT_NE(at, std::string::npos);
    // The start-marker id names a vertical event, the end-marker id a measure.
    const int32_t event = Measure(0)->FindFirstChunk(MakeTag("vert"))->GetId();
    const int32_t measure = Measure(1)->GetId();
    for (int i = 0; i < 4; ++i) {
        // The body starts at offset 10 with the staff id; the start marker's id is at 4 and the
        // end marker's at 8. Numbers are stored with the highest byte first, so an id of 0x0102 is
        // written as 00 00 01 02.
        bytes[at + 10 + 4 + size_t(i)] = uint8_t(uint32_t(event) >> (24 - 8 * i));
        bytes[at + 10 + 8 + size_t(i)] = uint8_t(uint32_t(measure) >> (24 - 8 * i));
    }
    std::unique_ptr<CScore> loaded = Load(bytes);
    ASSERT_NE(loaded, nullptr);
    CStaff* loadedStaff = StaffOf(*loaded);
    // The staff id was left alone, so the tuplet still reaches its staff. It stays there without
    // markers, and so without pieces or chunks.
    ASSERT_EQ(loadedStaff->GetLongChunkCount(), 1);
    const auto* copy = dynamic_cast<const CTupletChunkData*>(loadedStaff->GetLongChunk(0));
    EXPECT_EQ(copy->GetStart(), nullptr);
    EXPECT_EQ(copy->GetEnd(), nullptr);
    EXPECT_TRUE(copy->GetPieceList().empty());
    EXPECT_EQ(copy->GetChunkCount(), 0);
    // The markers found no data object; the measure keeps them as plain markers.
    EXPECT_EQ(loadedStaff->GetMeasure(0)->FindFirstChunk(CTupletChunkData::kStartTag) != nullptr, true);
}

TEST_F(TupletFiles, ShortAndDamagedTupletRecordsLoadWithoutHarm) {
    BuildScore();
    const std::vector<uint8_t> original = Saved();
    const size_t at = FindRecord(original, CTupletChunkData::kTag);
    ASSERT_NE(at, std::string::npos);
    // The length is stored with its high byte first and counts the whole record, its 10 header
    // bytes included.
    const size_t length = (size_t(original[at + 4]) << 8) | original[at + 5];

    // The record cut short at every length: the fields it lacks keep their defaults.
    for (size_t body = 0; body + 10 < length; ++body) {
        std::vector<uint8_t> bytes(original.begin(), original.begin() + std::ptrdiff_t(at));
        // The new header states the shortened length, so the records behind it are still found at
        // the right place. Only this record is short; the file around it remains well formed.
        CRecordBytes header = CRecordBytes().Tag("tup-").U16(uint32_t(10 + body));
        bytes.insert(bytes.end(), header.bytes.begin(), header.bytes.end());
        // The copy starts at offset 6, behind the tag and the length just written, and takes the
        // record's id along with the first body bytes.
        bytes.insert(bytes.end(), original.begin() + std::ptrdiff_t(at + 6),
                     original.begin() + std::ptrdiff_t(at + 10 + body));
        bytes.insert(bytes.end(), original.begin() + std::ptrdiff_t(at + length), original.end());
        std::unique_ptr<CScore> loaded = Load(bytes);
        ASSERT_NE(loaded, nullptr) << body;
        const CStaff* loadedStaff = StaffOf(*loaded);
        // The staff id takes the first four body bytes. With fewer the tuplet does not know its
        // staff and is not added to one.
        ASSERT_EQ(loadedStaff->GetLongChunkCount(), body >= 4 ? 1 : 0) << body;
        if (body >= 4) {
            const auto* copy = dynamic_cast<const CTupletChunkData*>(loadedStaff->GetLongChunk(0));
            // Without its normal count the tuplet is still the default triplet.
            if (body < 13 + 1 + 2) {
                EXPECT_EQ(copy->GetNormal(), 2) << body;
            }
            // The sum of 26 leaves out the bytes of the text. It is thus a lower bound: below it
            // the end height cannot be complete, while a slightly longer body that lacks it too
            // goes unchecked.
            if (body < 13 + 1 + 2 + 2 + 4 + 4) {
                EXPECT_EQ(copy->GetBracketHeight(1), CTupletChunkData::kDefaultHeight) << body;
            }
        }
    }

    // Random damage inside the record: whatever loads is consistent.
    std::mt19937 random(2121);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = original;
        // One to four bytes are overwritten. Two of them may hit the same place, or a byte may get
        // the value it already had, so some rounds change less than the number says.
        const int flips = 1 + int(random() % 4);
        for (int i = 0; i < flips; ++i)
            bytes[at + 6 + random() % (length - 6)] = uint8_t(random());
        // The result is dropped because a refused load is an accepted outcome here; what counts is
        // that loading returns and that the check inside Load holds for a score that does come
        // back.
        Load(bytes);
    }
}

} // namespace
