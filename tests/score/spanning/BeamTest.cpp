// Beams: the chords they join and the links that keep both sides in step, the pieces per measure and their
// segment records (full and partial beam lines), the heights and their fitting, splitting, merging, deleting
// and pasting with undo, the record, and whole-file round trips with damaged records.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/spanning/BeamChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/spanning/SpanningTestScore.h"

namespace {

// Every beam of the score lists exactly the chords that name it, each once, and every listed chord's piece
// is one of the beam's pieces that lists it too.
void ExpectBeamsInStep(const CScore& score) {
    // Each staff is swept twice, because either side of a link can be broken alone: first from the
    // beams to their chords, then from the chords back to their beams.
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CSystemManager* grid = score.GetPart(p)->GetSystemManager();
        for (int row = 0; row < grid->GetStaffCount(); ++row) {
            const CStaff* staff = grid->GetStaff(row);
            for (int i = 0; i < staff->GetLongChunkCount(); ++i) {
                const auto* beam = dynamic_cast<const CBeamChunkData*>(staff->GetLongChunk(i));
                if (!beam)
                    continue;
                for (const CDurationChunk* chord : beam->GetStems()) {
                    EXPECT_EQ(chord->GetBeam(), beam);
                    EXPECT_EQ(std::count(beam->GetStems().begin(), beam->GetStems().end(), chord), 1);
                    // A chord without a piece is let through here; tests that need the piece look
                    // for it themselves.
                    if (const CBeamChunk* piece = chord->GetBeamPiece()) {
                        EXPECT_EQ(piece->GetData(), beam);
                        EXPECT_NE(std::find(piece->GetStems().begin(), piece->GetStems().end(), chord),
                                  piece->GetStems().end());
                    }
                }
            }
            // The second sweep catches a chord that names a beam which does not list it. Null
            // measures, chunks that are not events and voices without a chord are skipped by the
            // conditions.
            for (int m = 0; m < staff->GetMeasureCount(); ++m) {
                const CMeasure* measure = staff->GetMeasure(m);
                for (int c = 0; measure && c < measure->GetChunkCount(); ++c) {
                    const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(c));
                    for (int slot = 0; event && slot < 4; ++slot) {
                        const CDurationChunk* chord = event->GetVoiceChunk(slot);
                        if (chord && chord->GetBeam()) {
                            const auto& stems = chord->GetBeam()->GetStems();
                            EXPECT_NE(std::find(stems.begin(), stems.end(), chord), stems.end());
                        }
                    }
                }
            }
        }
    }
}

class Beams : public CSpanningEditScore {
protected:
    // Enough measures for a table of cases, one measure each.
    void SetUp() override { BuildGrid(8); }
    // A beam made without a transaction over the chords, in the order given.
    CBeamChunkData* Beam(std::initializer_list<CDurationChunk*> chords) {
        // With the null transaction the beam is no undo step, so a test's first Undo takes back
        // the test's own edit and not this setup.
        CBeamChunkData* beam = CreateBeamChunkData(nullptr, staff);
        EXPECT_NE(beam, nullptr);
        for (CDurationChunk* chord : chords)
            EXPECT_TRUE(beam->AddStem(chord));
        return beam;
    }
    // Chords of the codes in voice 0, one event each, 0x1000 apart in the measure.
    std::vector<CStemChunk*> Chords(CMeasure* measure, std::initializer_list<int> codes, int32_t step = 4) {
        std::vector<CStemChunk*> chords;
        int32_t position = 0x1000;
        for (int code : codes) {
            chords.push_back(AddChord(AddEvent(measure, position), 0, code, 0, step));
            position += 0x1000;
        }
        return chords;
    }
};

TEST_F(Beams, ChordsAndBeamAgreeWhicheverSideStarts) {
    CStemChunk* a = AddChord(AddEvent(Measure(0), 0x1000), 0, 5);
    CStemChunk* b = AddChord(AddEvent(Measure(0), 0x5000), 0, 5);
    CStemChunk* c = AddChord(AddEvent(Measure(1), 0x2000), 0, 5);
    CBeamChunkData* beam = CreateBeamChunkData(nullptr, staff);
    ASSERT_NE(beam, nullptr);
    // A beam without chords already exists but is incomplete, hidden and without a voice, for
    // which -1 stands.
    EXPECT_FALSE(beam->IsComplete());
    EXPECT_TRUE(beam->IsHidden());
    EXPECT_EQ(beam->GetVoice(), -1);
    // The last chord joins first, one chord joins from its own side and the others from the
    // beam's: SetBeam and AddStem must lead to the same links.
    EXPECT_TRUE(beam->AddStem(c));
    EXPECT_TRUE(a->SetBeam(beam));
    // The two sides answer a repeated join differently. SetBeam returns false because nothing
    // changes; AddStem returns true because the chord is in the beam. Neither may list the chord
    // twice.
    EXPECT_FALSE(a->SetBeam(beam));
    EXPECT_TRUE(beam->AddStem(b));
    EXPECT_TRUE(beam->AddStem(b));
    // The list follows the chords' places, whatever order they joined in.
    EXPECT_EQ(beam->GetStems(), (std::vector<CDurationChunk*>{a, b, c}));
    EXPECT_TRUE(a->IsBeamStart());
    EXPECT_FALSE(b->IsBeamStart());
    EXPECT_TRUE(beam->IsValid());
    EXPECT_TRUE(beam->SpansMeasures());
    EXPECT_EQ(beam->GetNextStem(a), b);
    EXPECT_EQ(beam->GetPreviousStem(a), nullptr);
    EXPECT_EQ(beam->GetNextStem(c), nullptr);
    EXPECT_TRUE(beam->IsSecondStem(b));
    EXPECT_TRUE(beam->IsPenultimateStem(b));
    EXPECT_TRUE(beam->IsLastStem(c));

    // One piece per measure, each holding the chords of its measure.
    ASSERT_EQ(beam->GetPieceList().size(), 2u);
    auto* first = static_cast<CBeamChunk*>(beam->GetPieceList()[0]);
    auto* second = static_cast<CBeamChunk*>(beam->GetPieceList()[1]);
    EXPECT_EQ(first->GetMeasure(), Measure(0));
    EXPECT_EQ(second->GetMeasure(), Measure(1));
    EXPECT_EQ(first->GetStems(), (std::vector<CDurationChunk*>{a, b}));
    EXPECT_EQ(c->GetBeamPiece(), second);
    EXPECT_TRUE(first->IsFirstPiece() && !first->IsLastPiece() && second->IsLastPiece());
    EXPECT_EQ(CountTagged(Measure(0), CBeamChunk::kTag), 1);
    ExpectBeamsInStep(*document.score);

    // Rests are never beamed.
    CRestChunk* rest = AddRest(AddEvent(Measure(0), 0x6000), 0, 5);
    EXPECT_FALSE(rest->SetBeam(beam));
    EXPECT_FALSE(beam->AddStem(rest));
    EXPECT_FALSE(rest->IsBeamed());

    // Leaving: the chord's links are cleared and the piece of a measure without chords goes.
    c->SetBeam(nullptr);
    EXPECT_EQ(c->GetBeamPiece(), nullptr);
    EXPECT_EQ(beam->GetStemCount(), 2);
    EXPECT_EQ(beam->GetPieceList().size(), 1u);
    EXPECT_EQ(CountTagged(Measure(1), CBeamChunk::kTag), 0);

    // Moving to another beam leaves the first one.
    CBeamChunkData* other = Beam({b});
    EXPECT_EQ(beam->GetStems(), (std::vector<CDurationChunk*>{a}));
    EXPECT_EQ(other->GetStems(), (std::vector<CDurationChunk*>{b}));
    ExpectBeamsInStep(*document.score);

    // A chord that dies leaves its beam and piece.
    std::unique_ptr<CDurationChunk> detached = b->DetachFromVerticalEvent();
    // Beam and piece list plain pointers, so a destroyed chord must come off both lists, or they
    // would point at freed memory. The emptied piece stays with its beam here, unlike the piece
    // that went when c left.
    detached.reset();
    EXPECT_EQ(other->GetStemCount(), 0);
    EXPECT_TRUE(static_cast<CBeamChunk*>(other->GetPieceList()[0])->GetStems().empty());
}

TEST_F(Beams, AMovedEventReordersItsBeam) {
    std::vector<CStemChunk*> chords = Chords(Measure(0), {5, 6});
    CBeamChunkData* beam = Beam({chords[0], chords[1]});
    // The event moves from 0x2000 to 0x0800, ahead of the other at 0x1000. Only the position is
    // set, so the new order has to come from that call.
    chords[1]->GetVerticalEvent()->SetMeasurePosition(0x0800);
    EXPECT_EQ(beam->GetStems(), (std::vector<CDurationChunk*>{chords[1], chords[0]}));
    EXPECT_TRUE(chords[1]->IsBeamStart());
    ExpectBeamsInStep(*document.score);
}

// Each case checks how many beam lines run from a chord to its left and to its right. A chord has
// code - 4 lines: none for 4, one for 5, two for 6. Lines shared with a neighbour run to it; an
// extra line goes toward the half-beam side, 1 for right and 0 for left. At an end of the beam it
// goes inward whatever the side says: in the case {6, 5} the first chord has side 0 and still
// counts {0, 2}.
TEST_F(Beams, SegmentRecordsAndPartialBeamCounts) {
    struct tagCase {
        const char* name;
        std::vector<int> codes;
        std::vector<int32_t> sides;
        // Left and right counts of each chord's record.
        std::vector<std::pair<int32_t, int32_t>> counts;
    };
    const tagCase cases[] = {
        {"two sixteenths: two full lines", {6, 6}, {1, 1}, {{0, 2}, {2, 0}}},
        {"eighth, sixteenth last: the extra line goes left", {5, 6}, {1, 1}, {{0, 1}, {2, 0}}},
        {"middle sixteenth, side 1: partial right", {5, 6, 5}, {1, 1, 1}, {{0, 1}, {1, 2}, {1, 0}}},
        {"middle sixteenth, side 0: partial left", {5, 6, 5}, {1, 0, 1}, {{0, 1}, {2, 1}, {1, 0}}},
        {"sixteenth first: the extra line goes right", {6, 5}, {0, 1}, {{0, 2}, {1, 0}}},
        {"a quarter gets no line", {4, 5, 5}, {1, 1, 1}, {{0, 0}, {0, 1}, {1, 0}}},
    };
    for (const tagCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        // The case's index in the table, from pointer arithmetic, picks its measure, so the cases
        // do not share chords. The six cases use measures 0 to 5; measure 7 is used after the
        // loop.
        CMeasure* measure = Measure(int(&entry - cases));
        std::vector<CStemChunk*> chords;
        for (size_t i = 0; i < entry.codes.size(); ++i) {
            chords.push_back(AddChord(AddEvent(measure, int32_t(0x1000 * (i + 1))), 0, entry.codes[i]));
            chords.back()->SetHalfBeamSide(entry.sides[i]);
        }
        CBeamChunkData* beam = CreateBeamChunkData(nullptr, staff);
        for (CStemChunk* chord : chords)
            beam->AddStem(chord);
        ASSERT_EQ(beam->GetPieceList().size(), 1u);
        const auto& segments = static_cast<CBeamChunk*>(beam->GetFirstPiece())->GetSegments();
        // There is one record per chord and one more at each end, which stands for the neighbour
        // outside the piece. Chord k is therefore at k + 1.
        ASSERT_EQ(segments.size(), chords.size() + 2);
        for (size_t k = 0; k < chords.size(); ++k) {
            EXPECT_EQ(segments[k + 1].ownCount, entry.codes[k] - 4) << k;
            EXPECT_EQ(std::make_pair(segments[k + 1].leftCount, segments[k + 1].rightCount), entry.counts[k])
                << k;
        }
    }

    // The chord's own answer: a chord with more lines than both neighbours sends them to its half-beam side,
    // or nowhere with noPartial; the ends have no neighbour outside.
    std::vector<CStemChunk*> chords = Chords(Measure(7), {5, 6, 5});
    CBeamChunkData* beam = Beam({chords[0], chords[1], chords[2]});
    int32_t left = -1;
    int32_t right = -1;
    chords[1]->GetPartialBeamCounts(left, right, false);
    EXPECT_EQ(std::make_pair(left, right), std::make_pair(1, 2));
    // Without partial lines the middle chord keeps just the one line it shares on each side; its
    // second line is dropped.
    chords[1]->GetPartialBeamCounts(left, right, true);
    EXPECT_EQ(std::make_pair(left, right), std::make_pair(1, 1));
    chords[1]->SetHalfBeamSide(0);
    chords[1]->GetPartialBeamCounts(left, right, false);
    EXPECT_EQ(std::make_pair(left, right), std::make_pair(2, 1));
    chords[0]->GetPartialBeamCounts(left, right, false);
    EXPECT_EQ(std::make_pair(left, right), std::make_pair(0, 1));
    chords[2]->GetPartialBeamCounts(left, right, false);
    EXPECT_EQ(std::make_pair(left, right), std::make_pair(1, 0));
    beam->RemoveStem(chords[2]);
    chords[2]->GetPartialBeamCounts(left, right, false);
    EXPECT_EQ(std::make_pair(left, right), std::make_pair(0, 0));
}

TEST_F(Beams, APieceOnEachSideOfABarlineCountsTheChordsAcrossIt) {
    CStemChunk* a = AddChord(AddEvent(Measure(0), 0x6000), 0, 6);
    CStemChunk* b = AddChord(AddEvent(Measure(1), 0x1000), 0, 5);
    CBeamChunkData* beam = Beam({a, b});
    ASSERT_EQ(beam->GetPieceList().size(), 2u);
    const auto* first = static_cast<CBeamChunk*>(beam->GetPieceList()[0]);
    const auto* second = static_cast<CBeamChunk*>(beam->GetPieceList()[1]);
    EXPECT_EQ(beam->GetFirstStemAfter(first), b);
    EXPECT_EQ(beam->GetLastStemBefore(second), a);
    // The first piece: the sixteenth and, after it, the eighth beyond the barline at the piece's right end.
    const auto& before = first->GetSegments();
    // Three records for one chord: the left edge, the sixteenth, and the eighth beyond the
    // barline. A record's x counts from the start of the piece, so the right edge is at the
    // piece's width.
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before[2].leftCount, 1);
    EXPECT_EQ(before[2].x, first->GetEndX() - first->GetStartX());
    // The beam's first chord sends its extra line right, toward the chord beyond the barline.
    EXPECT_EQ(std::make_pair(before[1].leftCount, before[1].rightCount), std::make_pair(0, 2));
    const auto& after = second->GetSegments();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].rightCount, 2);
    EXPECT_EQ(std::make_pair(after[1].leftCount, after[1].rightCount), std::make_pair(1, 0));
    // The running lengths join the two pieces into one line.
    EXPECT_EQ(second->GetRawLengthBefore(), first->GetEndX() - first->GetStartX());
    EXPECT_EQ(beam->GetTotalLength(), std::max(1, (first->GetEndX() - first->GetStartX()) +
                                                      (second->GetEndX() - second->GetStartX())));
}

TEST_F(Beams, BothHeightsKeepOneStaffSelector) {
    CBeamChunkData* beam = Beam({});
    EXPECT_EQ(beam->GetBeginHeight(), CBeamChunkData::kDefaultHeight);
    // A height has two parts: the low 16 bits are the height itself, 256 to a staff step, and the
    // part above them picks the staff. Setting one end copies its upper part to the other end and
    // leaves the other's low bits alone: here the end height takes 0x0180 and keeps 0x1000 from
    // the default.
    beam->SetBeginHeight(0x01802000);
    EXPECT_EQ(beam->GetEndHeight(), 0x01801000);
    beam->SetEndHeight(0x08800500);
    EXPECT_EQ(beam->GetBeginHeight(), 0x08802000);
    EXPECT_EQ(beam->GetEndHeight(), 0x08800500);
}

TEST_F(Beams, FittingPutsTheLineOnTheStemsClearOfTheHeads) {
    // Up stems of seven steps on steps 8 and 10: the line from step 15 to 17, the highest head plus five.
    std::vector<CStemChunk*> up = {AddChord(AddEvent(Measure(0), 0x1000), 0, 5, 0, 8),
                                   AddChord(AddEvent(Measure(0), 0x3000), 0, 5, 0, 10)};
    CBeamChunkData* beam = Beam({up[0], up[1]});
    // A stem length is in the same unit as a height. The heads on steps 8 and 10 with stems of 7
    // steps end on 15 and 17, which are 0x0F00 and 0x1100 in the low bits.
    beam->FitToStems(nullptr);
    EXPECT_EQ(beam->GetBeginHeight(), 0x08800F00);
    EXPECT_EQ(beam->GetEndHeight(), 0x08801100);
    // The highest head is on step 10, so the line may not come below step 15. Its lower end is
    // exactly there, so the fit leaves the stems at seven steps.
    EXPECT_GE(beam->GetBeginHeight(), (0x8800A + 5) << 8);
    // Each stem ends on the line.
    EXPECT_EQ(up[0]->GetStemLength(), 0x700);
    EXPECT_EQ(up[1]->GetStemLength(), 0x700);
    EXPECT_EQ(beam->GetFirstStemEnd(), 0x08800F00);
    EXPECT_EQ(beam->GetEndDifference(), 0x200);

    // Flipping mirrors the heights about the end chords and turns the up stems down.
    beam->FlipWithUndo(nullptr);
    // Each end now lies as far below its head as it lay above: 8 - 7 = 1 and 10 - 7 = 3, so the
    // slope keeps its direction.
    EXPECT_EQ(beam->GetBeginHeight(), 0x08800100);
    EXPECT_EQ(beam->GetEndHeight(), 0x08800300);
    EXPECT_EQ(up[0]->GetStemLengthRaw(), -0x700);
    EXPECT_TRUE(beam->IsFirstStemDown());

    // A last chord pointing the other way is turned over before the fit; the down line stays five steps
    // below the lowest head.
    std::vector<CStemChunk*> mixed = {AddChord(AddEvent(Measure(1), 0x1000), 0, 5, 0, 8),
                                      AddChord(AddEvent(Measure(1), 0x3000), 0, 5, 0, 10)};
    // Only the first chord is turned down. The fit takes its direction and turns the last chord to
    // match.
    mixed[0]->SetStemLength(-0x700);
    CBeamChunkData* other = Beam({mixed[0], mixed[1]});
    other->FitToStems(nullptr);
    EXPECT_EQ(mixed[1]->GetStemLengthRaw(), -0x700);
    EXPECT_EQ(other->GetBeginHeight(), 0x08800100);
    EXPECT_EQ(other->GetEndHeight(), 0x08800300);
}

TEST_F(Beams, AChordAcrossAKneedBeamReachesToTheFarLine) {
    // The beam's first chord points down; an up chord of code c reaches on by 375 × (c − 4) − 188, halved
    // for a grace chord.
    struct tagCase {
        int code;
        bool grace;
        int32_t extra;
    };
    // Worked through: 375 x 1 - 188 = 187 for code 5, 375 x 2 - 188 = 562 for code 6, and -188 for
    // code 4, where the stem stops short of the line's height. For the grace chord 187 is halved
    // to 93, the fraction dropped.
    const tagCase cases[] = {{5, false, 187}, {6, false, 562}, {4, false, -188}, {5, true, 93}};
    for (const tagCase& entry : cases) {
        SCOPED_TRACE(entry.code);
        CMeasure* measure = Measure(int(&entry - cases));
        CStemChunk* down = AddChord(AddEvent(measure, 0x1000), 0, 5);
        down->SetStemLength(-0x700);
        CVerticalEventChunk* event = AddEvent(measure, 0x3000);
        event->SetGrace(entry.grace);
        CStemChunk* up = AddChord(event, 0, entry.code, 0, 2);
        // The line runs from below the first chord to above the second.
        CBeamChunkData* beam = Beam({down, up});
        // The heights are set by hand: FitToStems would turn the up chord over to match the first,
        // and there would be no knee to test.
        beam->SetBeginHeight(0x08800000);
        beam->SetEndHeight(0x08800C00);
        beam->UpdatePieceExtents();
        ASSERT_TRUE(beam->IsFirstStemDown());
        // SetStemEnd gets the line's height, not a length. The chord works out its length as the
        // distance from its own head to that height and adds the extra, so the stem can end above
        // or below the given height.
        up->SetStemEnd(0x08800C00);
        EXPECT_FALSE(up->IsStemDown());
        EXPECT_EQ(up->GetStemLength(), 0x08800C00 - 256 * OwnStep(2) + entry.extra);
    }
}

TEST_F(Beams, HandlesAndHitRectangleOfThePieces) {
    CStemChunk* a = AddChord(AddEvent(Measure(0), 0x4000), 0, 5);
    CStemChunk* b = AddChord(AddEvent(Measure(1), 0x2000), 0, 5);
    CBeamChunkData* beam = Beam({a, b});
    beam->SetBeginHeight(0x08800E00);
    beam->SetEndHeight(0x08800F00);
    auto* first = static_cast<CBeamChunk*>(beam->GetFirstPiece());
    auto* last = static_cast<CBeamChunk*>(beam->GetLastPiece());
    CChunkHitRectPool& hits = document.score->GetHitRectPool();
    std::vector<int32_t> rects;
    // BuildHitRects adds an index into the pool to the list and not the rectangle, so the record
    // is fetched afterwards. Its second argument moves the piece's own x range: start and end each
    // gain 100.
    first->BuildHitRects(hits, 100, 800, rects);
    last->BuildHitRects(hits, 5000, 800, rects);
    ASSERT_EQ(rects.size(), 2u);
    const CChunkHitRect* rect = hits.GetRecord(rects[0]);
    EXPECT_EQ(rect->GetX1(), first->GetStartX() + 100);
    EXPECT_EQ(rect->GetX2(), first->GetEndX() + 100);
    EXPECT_EQ(rect->GetY1(), CBeamChunk::kHitTop);
    EXPECT_EQ(rect->GetY2(), CBeamChunk::kHitBottom);

    // The first piece carries the begin handle, the last the end handle.
    CChunkPlacementPool& handles = document.score->GetPlacementPool();
    std::vector<int32_t> placements;
    first->PlaceInStaffLine(handles, placements, rect);
    last->PlaceInStaffLine(handles, placements, hits.GetRecord(rects[1]));
    ASSERT_EQ(placements.size(), 2u);
    CChunkPlacement* begin = handles.GetRecord(placements[0]);
    CChunkPlacement* end = handles.GetRecord(placements[1]);
    EXPECT_EQ(begin->GetPoint(), CBeamChunk::kPointBegin);
    EXPECT_EQ(begin->GetY(), 0x08800E00);
    EXPECT_EQ(end->GetPoint(), CBeamChunk::kPointEnd);
    EXPECT_EQ(end->GetX(), hits.GetRecord(rects[1])->GetX2());
    EXPECT_EQ(end->GetY(), 0x08800F00);
    EXPECT_EQ(end->GetKind(), CBeamChunk::kPlacementKind);

    // Dragging a handle sets that end's height.
    last->HandleEditAction(end, 0, 0x08801200, nullptr);
    EXPECT_EQ(beam->GetEndHeight(), 0x08801200);
    first->HandleEditAction(begin, 0, 0x08800A00, nullptr);
    EXPECT_EQ(beam->GetBeginHeight(), 0x08800A00);
    EXPECT_EQ(beam->GetEndHeight(), 0x08801200);
}

TEST_F(Beams, InTheSelectionOnlyWithTwoChords) {
    std::vector<CStemChunk*> chords = Chords(Measure(0), {5, 5, 5});
    CBeamChunkData* beam = Beam({chords[0], chords[1], chords[2]});
    EXPECT_FALSE(beam->IsInSelection());
    chords[1]->SetInSelection(true);
    EXPECT_FALSE(beam->IsInSelection());
    chords[2]->SetInSelection(true);
    EXPECT_TRUE(beam->IsInSelection());
}

TEST_F(Beams, RecordListsItsChordsInStoredOrder) {
    const int32_t beamId = 40;
    // Lays out a beam record's body up to the chord ids: 13 bytes of leading fields, beginning
    // with the staff id 7, then a two-byte count and four bytes per id. The caller adds the two
    // heights, or leaves them off to cut the record.
    auto body = [](std::initializer_list<uint32_t> ids) {
        CRecordBytes bytes;
        bytes.U32(7).U32(0).U32(0).U8(0).U16(uint32_t(ids.size()));
        for (uint32_t id : ids)
            bytes.U32(id);
        return bytes;
    };
    struct tagCase {
        const char* name;
        CRecordBytes body;
        std::vector<int32_t> stems;
        int32_t begin, end;
    };
    const int32_t def = CBeamChunkData::kDefaultHeight;
    // The cut cases show which fields depend on which. A height that is cut falls back to the
    // default while the fields before it stand: begin is 5 though end has two bytes of four. A
    // chord list is taken whole or not at all: with count 2 and one id present, the beam gets no
    // chord.
    const tagCase cases[] = {
        {"whole record",
         body({33, 31, 32}).U32(0x08800700).U32(0x08800900),
         {33, 31, 32},
         0x08800700,
         0x08800900},
        {"a rest and an unknown id are passed over", body({33, 35, 99}).U32(1).U32(2), {33}, 1, 2},
        {"cut inside the end height", body({32, 31}).U32(5).U16(0), {32, 31}, 5, def},
        {"cut inside the ids", CRecordBytes().U32(7).U32(0).U32(0).U8(0).U16(2).U32(31), {}, def, def},
        {"cut before the count", CRecordBytes().U32(7).U32(0).U32(0).U8(0).U8(0), {}, def, def},
    };
    for (const tagCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Chords 31 to 33 name the beam in their records, chord 34 does not; 35 is a rest.
        std::vector<std::unique_ptr<CDurationChunk>> chords;
        for (int32_t id = 31; id <= 34; ++id) {
            auto chord = std::make_unique<CStemChunk>(id, 5);
            if (id != 34)
                chord->AddPendingPartnerId(beamId);
            chords.push_back(std::move(chord));
        }
        chords.push_back(std::make_unique<CRestChunk>(35, 5));
        CRecordReader reader(600, CRecordBytes::Record("bea-", beamId, entry.body).bytes, &document);
        reader->BeginRecordWindow(10 + 6 + entry.body.bytes.size());
        auto beam = std::make_unique<CBeamChunkData>(beamId);
        beam->Read(*reader);
        reader->EndRecordWindow();
        // Read just notes ids; the chords are linked when ResolveReference offers the objects. The
        // staff id is known in all five cases, because it is the first field and no case cuts it.
        EXPECT_EQ(beam->GetPendingStaffId(), 7);
        // Offered in id order, twice, and from the chords' side too.
        for (int round = 0; round < 2; ++round) {
            // The stored order has to win over the order of offering: 31, 32, 33 are offered in
            // turn, yet the first case expects 33, 31, 32. The second round repeats the offers
            // from both sides and must add nothing.
            for (const auto& chord : chords) {
                beam->ResolveReference(chord.get());
                chord->ResolveReference(beam.get());
            }
        }
        std::vector<int32_t> ids;
        for (const CDurationChunk* chord : beam->GetStems()) {
            ids.push_back(chord->GetId());
            EXPECT_EQ(chord->GetBeam(), beam.get());
        }
        EXPECT_EQ(ids, entry.stems);
        EXPECT_EQ(chords[3]->GetBeam(), nullptr);
        EXPECT_EQ(beam->GetBeginHeight(), entry.begin);
        EXPECT_EQ(beam->GetEndHeight(), entry.end);
        // A second beam naming a taken chord gets nothing: the first claim wins.
        auto rival = std::make_unique<CBeamChunkData>(beamId + 1);
        CRecordReader rivalReader(600, CRecordBytes::Record("bea-", beamId + 1, body({31, 32, 33})).bytes,
                                  &document);
        rivalReader->BeginRecordWindow(10 + 6 + 13 + 2 + 12);
        rival->Read(*rivalReader);
        rivalReader->EndRecordWindow();
        for (const auto& chord : chords)
            rival->ResolveReference(chord.get());
        // This holds also where the first beam took no chord because its ids were cut: chords 31
        // to 33 are free then, but their records name the first beam, and being listed by the
        // rival alone does not win them.
        EXPECT_EQ(rival->GetStemCount(), 0);
    }
}

TEST_F(Beams, TupletsOverABeam) {
    std::vector<CStemChunk*> chords = Chords(Measure(0), {5, 5, 5});
    AddRest(AddEvent(Measure(0), 0x4000), 0, 5);
    CBeamChunkData* beam = Beam({chords[0], chords[1], chords[2]});
    CTupletChunkData* whole = Span(Measure(0), 0x0800, Measure(0), 0x4800);
    CBeamChunkData* found = nullptr;
    // The tuplet is a beam group when its chords cover one whole beam. The flag makes the check
    // skip rests, such as the one at 0x4000, and the beam is handed back through the pointer.
    EXPECT_TRUE(whole->IsBeamGroup(true, &found));
    EXPECT_EQ(found, beam);
    // Without skipping rests the rest at the end is not the beam's last chord.
    EXPECT_FALSE(whole->IsBeamGroup(false));
    EXPECT_FALSE(Span(Measure(0), 0x0800, Measure(0), 0x2800)->IsBeamGroup(true));
    chords[2]->SetBeam(nullptr);
    // Now the span begins in one beam and ends in another, which reaches on to 0x5000, so it
    // matches neither.
    Beam({chords[2], AddChord(AddEvent(Measure(0), 0x5000), 0, 5)});
    EXPECT_FALSE(whole->IsBeamGroup(true));
}

TEST_F(Beams, TupletsFitToTheBeamsAfterRecognition) {
    // A quintuplet that misses the beam's last chord grows to the whole beam, and takes its chords' voice.
    std::vector<CStemChunk*> five = Chords(Measure(0), {5, 5, 5, 5, 5});
    Beam({five[0], five[1], five[2], five[3], five[4]});
    CTupletChunkData* grows = Span(Measure(0), 0x0800, Measure(0), 0x4800);
    grows->SetRatioByCount(5);
    ASSERT_EQ(grows->GetChunkCount(), 4);
    grows->FitToBeams();
    EXPECT_EQ(grows->GetChunkCount(), 5);
    // The ends are set one unit outside the chords: 0x1000 - 1 and 0x5000 + 1. The chords at the
    // edges then lie inside the span.
    EXPECT_EQ(grows->GetStart()->GetPosition(), 0x0FFF);
    EXPECT_EQ(grows->GetEnd()->GetPosition(), 0x5001);
    EXPECT_EQ(grows->GetVoice(), 0);

    // A triplet that reaches into the first chord of a beam of three gives that chord up.
    std::vector<CStemChunk*> six = Chords(Measure(1), {5, 5, 5, 5, 5, 5});
    Beam({six[0], six[1], six[2]});
    Beam({six[3], six[4], six[5]});
    // The fourth chord, at 0x4000, opens the second beam. Taking it out leaves three chords that
    // are one whole beam, and the end moves back to 0x3001.
    CTupletChunkData* shrinks = Span(Measure(1), 0x0800, Measure(1), 0x4800);
    ASSERT_EQ(shrinks->GetChunkCount(), 4);
    shrinks->FitToBeams();
    EXPECT_EQ(shrinks->GetChunks(), (std::vector<CDurationChunk*>{six[0], six[1], six[2]}));
    EXPECT_EQ(shrinks->GetEnd()->GetPosition(), 0x3001);
}

// ---- Edits with undo
// ------------------------------------------------------------------------------------------

class BeamEdits : public Beams {
protected:
    // A snapshot of the staff's beams to compare before and after undo. The chords are kept by id,
    // in the beam's order, and the heights in pairs of begin and end. The count is that of all
    // long chunks on the staff; these tests put nothing but beams there.
    struct tagState {
        int beams;
        std::vector<std::vector<int32_t>> stems;
        std::vector<int32_t> heights;
        bool operator==(const tagState&) const = default;
    };
    tagState State() const {
        tagState state{staff->GetLongChunkCount(), {}, {}};
        for (int i = 0; i < staff->GetLongChunkCount(); ++i) {
            const auto* beam = dynamic_cast<const CBeamChunkData*>(staff->GetLongChunk(i));
            if (!beam)
                continue;
            std::vector<int32_t> ids;
            for (const CDurationChunk* chord : beam->GetStems())
                ids.push_back(chord->GetId());
            state.stems.push_back(ids);
            state.heights.push_back(beam->GetBeginHeight());
            state.heights.push_back(beam->GetEndHeight());
        }
        // Each snapshot also checks the links on both sides, so an undo that restores the lists
        // but not the chords' own links fails here.
        ExpectBeamsInStep(*document.score);
        return state;
    }
};

TEST_F(BeamEdits, DeletingAndUndoingGivesEverythingBack) {
    std::vector<CStemChunk*> chords = Chords(Measure(0), {5, 6, 5});
    transaction.Begin(44001);
    CBeamChunkData* beam = CreateBeamChunkData(&transaction, staff);
    ASSERT_NE(beam, nullptr);
    // Creation, joining and both heights go into one transaction and so make one undo step.
    for (CStemChunk* chord : chords)
        EXPECT_TRUE(beam->Associate(&transaction, chord));
    beam->SetBeginHeightWithUndo(&transaction, 0x08800E00);
    beam->SetEndHeightWithUndo(&transaction, 0x08800D00);
    transaction.End();
    const tagState made = State();
    ASSERT_EQ(made.beams, 1);
    EXPECT_EQ(made.stems[0].size(), 3u);
    EXPECT_EQ(made.heights, (std::vector<int32_t>{0x08800E00, 0x08800D00}));

    transaction.Begin(44002);
    // Deleting the piece takes the whole beam with it; the chords remain and lose their links to
    // beam and piece.
    ASSERT_TRUE(beam->GetFirstPiece()->DeleteWithUndo(&transaction, 0));
    transaction.End();
    EXPECT_EQ(State().beams, 0);
    for (CStemChunk* chord : chords) {
        EXPECT_FALSE(chord->IsBeamed());
        EXPECT_EQ(chord->GetBeamPiece(), nullptr);
    }
    EXPECT_EQ(CountTagged(Measure(0), CBeamChunk::kTag), 0);

    history.Undo();
    EXPECT_EQ(State(), made);
    EXPECT_EQ(CountTagged(Measure(0), CBeamChunk::kTag), 1);
    history.Redo();
    EXPECT_EQ(State().beams, 0);
    history.Undo();
    EXPECT_EQ(State(), made);
    // Undoing the creation takes the beam away again.
    history.Undo();
    // The deletion is already undone, so this step takes back the whole first transaction at once:
    // beam, joins and heights.
    EXPECT_EQ(State().beams, 0);
    EXPECT_FALSE(chords[0]->IsBeamed());
    history.Redo();
    EXPECT_EQ(State(), made);
}

TEST_F(BeamEdits, SplittingAndMergingMoveTheChordsBetweenBeams) {
    std::vector<CStemChunk*> chords = Chords(Measure(0), {5, 5, 5, 5});
    CBeamChunkData* beam = Beam({chords[0], chords[1], chords[2], chords[3]});
    const tagState original = State();

    // At the ends nothing changes.
    transaction.Begin(44003);
    // A split at an end would leave one of the two beams without chords, so it is left out.
    beam->SplitBefore(&transaction, chords[0]);
    beam->SplitAfter(&transaction, chords[3]);
    transaction.End();
    EXPECT_EQ(State(), original);

    transaction.Begin(44003);
    beam->SplitAfter(&transaction, chords[1]);
    transaction.End();
    const tagState split = State();
    ASSERT_EQ(split.beams, 2);
    EXPECT_EQ(split.stems[0], (std::vector<int32_t>{chords[0]->GetId(), chords[1]->GetId()}));
    EXPECT_EQ(split.stems[1], (std::vector<int32_t>{chords[2]->GetId(), chords[3]->GetId()}));
    EXPECT_TRUE(beam->IsLastStem(chords[1]));

    history.Undo();
    EXPECT_EQ(State().stems, original.stems);
    history.Redo();
    EXPECT_EQ(State(), split);

    auto* later = dynamic_cast<CBeamChunkData*>(staff->GetLongChunk(1));
    ASSERT_NE(later, nullptr);
    transaction.Begin(44004);
    // Merging a beam with itself must change nothing. The next call moves all chords of the later
    // beam over, and the emptied beam leaves the staff.
    later->MergeFrom(&transaction, later);
    beam->MergeFrom(&transaction, later);
    transaction.End();
    const tagState merged = State();
    ASSERT_EQ(merged.beams, 1);
    EXPECT_EQ(merged.stems[0], original.stems[0]);
    history.Undo();
    EXPECT_EQ(State(), split);
    history.Redo();
    EXPECT_EQ(State(), merged);

    // SplitBefore leaves the chord first; the chords before it go to the new beam.
    transaction.Begin(44003);
    beam->SplitBefore(&transaction, chords[3]);
    transaction.End();
    EXPECT_EQ(beam->GetStems(), (std::vector<CDurationChunk*>{chords[3]}));
    // The new beam is at index 1 although its chords come first in the measure: the list follows
    // creation and not place. The old beam is left with a single chord, which a split allows.
    auto* head = dynamic_cast<CBeamChunkData*>(staff->GetLongChunk(1));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->GetStems(), (std::vector<CDurationChunk*>{chords[0], chords[1], chords[2]}));
}

TEST_F(BeamEdits, TheChordsOfABeamChangeVoiceTogether) {
    std::vector<CStemChunk*> chords = Chords(Measure(0), {5, 5, 5});
    Beam({chords[0], chords[1], chords[2]});
    transaction.Begin(44006);
    // Changing the middle chord is enough. The beam's chords change voice as a group, so the call
    // has to reach those before and after it, and one Undo has to take all three back.
    chords[1]->SetVoiceWithUndo(&transaction, 2);
    transaction.End();
    for (const CStemChunk* chord : chords) {
        EXPECT_EQ(chord->GetVoice(), 2);
        EXPECT_EQ(chord->GetPermanentVoice(), 2);
    }
    history.Undo();
    for (const CStemChunk* chord : chords) {
        EXPECT_EQ(chord->GetVoice(), 0);
        // -1 means that no permanent voice is set; undo restores that and not just voice 0.
        EXPECT_EQ(chord->GetPermanentVoice(), -1);
    }
    transaction.Begin(44007);
    chords[2]->SetPermanentVoiceWithUndo(&transaction, 3);
    transaction.End();
    for (const CStemChunk* chord : chords)
        EXPECT_EQ(chord->GetPermanentVoice(), 3);
    ExpectBeamsInStep(*document.score);
}

TEST_F(BeamEdits, AChordStaysOutOfAnEventThatHoldsItsBeamsChord) {
    CVerticalEventChunk* source = AddEvent(Measure(0), 0x1000);
    CVerticalEventChunk* target = AddEvent(Measure(0), 0x1100);
    CStemChunk* beamed = AddChord(source, 0, 5);
    CStemChunk* unbeamed = AddChord(source, 2, 5);
    // The partner is in the target event, in voice 1, while the source's chords are in voices 0
    // and 2. No two chords compete for a voice, so the beam alone is what keeps a chord back.
    CStemChunk* partner = AddChord(target, 1, 5);
    Beam({beamed, partner});
    transaction.Begin(44009);
    // Moving the beamed chord would put two chords of one beam into one event, where they have no
    // order in time. It stays in the source while the unbeamed chord moves.
    source->MergeVoicesIntoWithUndo(&transaction, target);
    transaction.End();
    EXPECT_EQ(beamed->GetVerticalEvent(), source);
    EXPECT_EQ(unbeamed->GetVerticalEvent(), target);
    ExpectBeamsInStep(*document.score);
}

TEST_F(BeamEdits, PastedBeamJoinsTheCopiesAndMovesWithThem) {
    std::vector<CStemChunk*> source = Chords(Measure(0), {5, 5}, 4);
    std::vector<CStemChunk*> copies = Chords(Measure(1), {5, 5}, 6);
    CBeamChunkData* beam = Beam({source[0], source[1]});
    beam->SetBeginHeight(0x08800B00);
    beam->SetEndHeight(0x08800C00);
    CPasteAssociationsMap map;
    map.Associate(source[0]->GetId(), copies[0]);
    map.Associate(source[1]->GetId(), copies[1]);
    transaction.Begin(44005);
    beam->PasteCopy(staff, &transaction, map, 0);
    transaction.End();
    ASSERT_EQ(staff->GetLongChunkCount(), 2);
    auto* copy = dynamic_cast<CBeamChunkData*>(staff->GetLongChunk(1));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetStems(), (std::vector<CDurationChunk*>{copies[0], copies[1]}));
    // The heads moved two steps up: so do the heights.
    EXPECT_EQ(copy->GetBeginHeight(), 0x08800D00);
    // 0x0C00 plus two steps of 256 gives 0x0E00; the begin height goes from 0x0B00 to 0x0D00 in
    // the same way.
    EXPECT_EQ(copy->GetEndHeight(), 0x08800E00);
    ExpectBeamsInStep(*document.score);
    history.Undo();
    EXPECT_EQ(staff->GetLongChunkCount(), 1);
    EXPECT_FALSE(copies[0]->IsBeamed());
}

TEST_F(BeamEdits, DeletingABeamedChordAndUndoingPutsItBack) {
    std::vector<CStemChunk*> three = Chords(Measure(0), {5, 5, 5});
    std::vector<CStemChunk*> two = Chords(Measure(1), {5, 5});
    Beam({three[0], three[1], three[2]});
    Beam({two[0], two[1]});
    const tagState original = State();
    // The events are kept because the deleted chords are looked up through them again after the
    // undo.
    CVerticalEventChunk* middle = three[1]->GetVerticalEvent();
    CVerticalEventChunk* last = two[1]->GetVerticalEvent();

    // A chord out of three: the beam keeps two.
    three[1]->DeleteWithUndo(&transaction, 0);
    // No Begin or End surrounds the deletions here, and each becomes its own undo step, as the two
    // Undo calls below rely on.
    EXPECT_EQ(State().stems[0], (std::vector<int32_t>{three[0]->GetId(), three[2]->GetId()}));
    // A chord out of two: the other is let go and the empty beam goes.
    two[1]->DeleteWithUndo(&transaction, 0);
    const tagState deleted = State();
    EXPECT_EQ(deleted.beams, 1);
    EXPECT_FALSE(two[0]->IsBeamed());

    history.Undo();
    history.Undo();
    EXPECT_EQ(State(), original);
    EXPECT_TRUE(middle->GetVoiceChunk(0)->IsBeamed());
    // The restored chord and the one that was let go must be in the same beam again, not each in a
    // beam of its own.
    EXPECT_EQ(last->GetVoiceChunk(0)->GetBeam(), two[0]->GetBeam());
    history.Redo();
    history.Redo();
    EXPECT_EQ(State(), deleted);
}

TEST_F(BeamEdits, ABeamFollowsItsChordsToTheirStaff) {
    // A second part of two staves: the chords stand in its lower staff, the beam in the upper one.
    document.AddPart(91000, 2, 2);
    CSystemManager* grid = document.score->GetPart(1)->GetSystemManager();
    CStaff* upper = grid->GetStaff(0);
    CStaff* lower = grid->GetStaff(1);
    std::vector<CStemChunk*> chords = Chords(grid->GetSystem(0)->GetMeasure(1), {5, 5});
    CBeamChunkData* beam = CreateBeamChunkData(nullptr, upper);
    ASSERT_NE(beam, nullptr);
    beam->AddStem(chords[0]);
    beam->AddStem(chords[1]);
    transaction.Begin(44008);
    beam->MoveToEndsStaff(&transaction);
    transaction.End();
    EXPECT_EQ(beam->GetStaff(), lower);
    EXPECT_EQ(upper->GetLongChunkCount(), 0);
    history.Undo();
    EXPECT_EQ(beam->GetStaff(), upper);
    EXPECT_EQ(lower->GetLongChunkCount(), 0);
    history.Redo();
    EXPECT_EQ(beam->GetStaff(), lower);

    // Chords in two staves: the beam goes.
    CStemChunk* above = AddChord(AddEvent(grid->GetSystem(0)->GetMeasure(0), 0x3000), 0, 5);
    // The third chord stands in the upper staff at 0x3000, after the other two, so the beam now
    // begins in one staff and ends in another. It joins outside the transaction, so the undo below
    // brings back a beam with all three.
    beam->AddStem(above);
    transaction.Begin(44008);
    beam->MoveToEndsStaff(&transaction);
    transaction.End();
    EXPECT_EQ(lower->GetLongChunkCount(), 0);
    EXPECT_FALSE(above->IsBeamed());
    EXPECT_FALSE(chords[0]->IsBeamed());
    history.Undo();
    ASSERT_EQ(lower->GetLongChunkCount(), 1);
    EXPECT_EQ(dynamic_cast<CBeamChunkData*>(lower->GetLongChunk(0))->GetStemCount(), 3);
}

// ---- Whole files
// ----------------------------------------------------------------------------------------------

class BeamFiles : public Beams {
protected:
    // Two beams: one of three chords across the first barline, one of two chords in the last measure.
    void BuildScore() {
        CStemChunk* a = AddChord(AddEvent(Measure(0), 0x5000), 0, 5);
        CStemChunk* b = AddChord(AddEvent(Measure(0), 0x7000), 0, 6);
        CStemChunk* c = AddChord(AddEvent(Measure(1), 0x1000), 0, 6);
        CStemChunk* d = AddChord(AddEvent(Measure(2), 0x1000), 1, 5, 0, 2);
        CStemChunk* e = AddChord(AddEvent(Measure(2), 0x3000), 1, 5, 0, 3);
        AddRest(AddEvent(Measure(2), 0x5000), 0, 5);
        first = Beam({a, b, c});
        first->SetBeginHeight(0x08800E00);
        first->SetEndHeight(0x08800F00);
        second = Beam({d, e});
        // The first beam's heights are plain set values, the second's come from the fit; both must
        // go through the file.
        second->FitToStems(nullptr);
    }
    // Checks the links of any score that loads and passes a null on, so a caller that needs the
    // score asserts it.
    std::unique_ptr<CScore> Load(const std::vector<uint8_t>& bytes) {
        std::unique_ptr<CScore> score = LoadScore(bytes, target);
        if (score)
            ExpectBeamsInStep(*score);
        return score;
    }
    // Where the chords stand (measure index, event position, voice): loading gives the objects new ids.
    static std::vector<std::tuple<int, int32_t, int32_t>> PlacesOf(const CBeamChunkData* beam) {
        std::vector<std::tuple<int, int32_t, int32_t>> places;
        for (const CDurationChunk* chord : beam->GetStems())
            places.emplace_back(chord->GetMeasure() ? chord->GetMeasure()->GetIndexInStaff() : -1,
                                chord->GetPosition(), chord->GetVoice());
        return places;
    }

    CBeamChunkData* first = nullptr;
    CBeamChunkData* second = nullptr;
    CGridTestDocument target;
};

TEST_F(BeamFiles, SaveThenLoadKeepsTheBeamsAndTheirChords) {
    BuildScore();
    const std::vector<uint8_t> bytes = Saved();
    std::unique_ptr<CScore> loaded = Load(bytes);
    ASSERT_NE(loaded, nullptr);
    CStaff* loadedStaff = StaffOf(*loaded);
    ASSERT_EQ(loadedStaff->GetLongChunkCount(), 2);
    const CBeamChunkData* beams[] = {first, second};
    for (int i = 0; i < 2; ++i) {
        const auto* copy = dynamic_cast<const CBeamChunkData*>(loadedStaff->GetLongChunk(i));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(PlacesOf(copy), PlacesOf(beams[i]));
        EXPECT_EQ(copy->GetStemCount(), beams[i]->GetStemCount());
        EXPECT_EQ(copy->GetBeginHeight(), beams[i]->GetBeginHeight());
        EXPECT_EQ(copy->GetEndHeight(), beams[i]->GetEndHeight());
        EXPECT_EQ(copy->GetPieceList().size(), beams[i]->GetPieceList().size());
        // The chords' links to their pieces have to be there after loading too; the shared check
        // lets a missing piece pass.
        for (const CDurationChunk* chord : copy->GetStems())
            EXPECT_NE(chord->GetBeamPiece(), nullptr);
    }
    // Saved again and loaded again, the beams are still the same.
    CZudWriter again;
    ASSERT_TRUE(CScoreFile::SaveZud(*loaded, again, false));
    std::unique_ptr<CScore> reloaded = Load(WrittenBytes(again));
    ASSERT_NE(reloaded, nullptr);
    ASSERT_EQ(StaffOf(*reloaded)->GetLongChunkCount(), 2);
    EXPECT_EQ(PlacesOf(dynamic_cast<const CBeamChunkData*>(StaffOf(*reloaded)->GetLongChunk(1))),
              PlacesOf(second));
}

TEST_F(BeamFiles, ARecordNamingObjectsOfTheWrongClassLoadsWithoutThem) {
    BuildScore();
    std::vector<uint8_t> bytes = Saved();
    const size_t at = FindRecord(bytes, CBeamChunkData::kTag);
    ASSERT_NE(at, std::string::npos);
    // The first chord id names a vertical event, the second a measure; the third chord stays.
    const int32_t event = Measure(0)->FindFirstChunk(MakeTag("vert"))->GetId();
    const int32_t measure = Measure(1)->GetId();
    // The ids begin after the 10-byte record head, 13 bytes of leading fields and the two-byte
    // count.
    const size_t ids = at + 10 + 13 + 2;
    // The ids are overwritten in place, high byte first, with shifts of 24, 16, 8 and 0. The
    // record keeps its size, so its length field stays right, and both ids name objects that exist
    // in the file.
    for (int i = 0; i < 4; ++i) {
        bytes[ids + size_t(i)] = uint8_t(uint32_t(event) >> (24 - 8 * i));
        bytes[ids + 4 + size_t(i)] = uint8_t(uint32_t(measure) >> (24 - 8 * i));
    }
    std::unique_ptr<CScore> loaded = Load(bytes);
    ASSERT_NE(loaded, nullptr);
    const auto* copy = dynamic_cast<const CBeamChunkData*>(StaffOf(*loaded)->GetLongChunk(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(PlacesOf(copy), (std::vector<std::tuple<int, int32_t, int32_t>>{{1, 0x1000, 0}}));
}

TEST_F(BeamFiles, ShortAndDamagedBeamRecordsLoadWithoutHarm) {
    BuildScore();
    const std::vector<uint8_t> original = Saved();
    const size_t at = FindRecord(original, CBeamChunkData::kTag);
    ASSERT_NE(at, std::string::npos);
    const size_t length = (size_t(original[at + 4]) << 8) | original[at + 5];
    // 10 for the head, 23 for the fields other than ids (13 leading bytes, the count and two
    // heights of 4), and 12 for three ids: 45 in all.
    ASSERT_EQ(length, 10u + 23u + 12u);

    // The record cut short at every length: the fields it lacks keep their defaults, and a chord list cut
    // short names no chord.
    for (size_t body = 0; body + 10 < length; ++body) {
        // The file is put together from four parts: all before the record, a new tag and length,
        // the record's id with the first bytes of its body, and all after the record. The new
        // length matches what follows, so the next record is still found.
        std::vector<uint8_t> bytes(original.begin(), original.begin() + std::ptrdiff_t(at));
        CRecordBytes header = CRecordBytes().Tag("bea-").U16(uint32_t(10 + body));
        bytes.insert(bytes.end(), header.bytes.begin(), header.bytes.end());
        bytes.insert(bytes.end(), original.begin() + std::ptrdiff_t(at + 6),
                     original.begin() + std::ptrdiff_t(at + 10 + body));
        bytes.insert(bytes.end(), original.begin() + std::ptrdiff_t(at + length), original.end());
        std::unique_ptr<CScore> loaded = Load(bytes);
        ASSERT_NE(loaded, nullptr) << body;
        const CStaff* loadedStaff = StaffOf(*loaded);
        // The staff id is the first four bytes of the body. Without all four the beam finds no
        // staff, and the second beam is alone on the list.
        ASSERT_EQ(loadedStaff->GetLongChunkCount(), body >= 4 ? 2 : 1) << body;
        if (body < 4)
            continue;
        const auto* copy = dynamic_cast<const CBeamChunkData*>(loadedStaff->GetLongChunk(0));
        ASSERT_NE(copy, nullptr);
        // 27 bytes are needed for the full list: at 26 the last id lacks a byte and no chord is
        // linked, at 27 there are three.
        EXPECT_EQ(copy->GetStemCount(), body >= 13 + 2 + 12 ? 3 : 0) << body;
        // The end height is the last field, so even 34 bytes, with three of its four present,
        // leave it at the default.
        if (body < 13 + 2 + 12 + 8) {
            EXPECT_EQ(copy->GetEndHeight(), CBeamChunkData::kDefaultHeight) << body;
        }
    }

    // Random damage inside the record: whatever loads keeps both sides in step.
    std::mt19937 random(2112);
    // The fixed seed makes every run damage the same bytes, so a failure can be repeated.
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = original;
        const int flips = 1 + int(random() % 4);
        // Damage starts at offset 6, behind tag and length, so the record's borders stay intact
        // and the id, count and fields are what changes.
        for (int i = 0; i < flips; ++i)
            bytes[at + 6 + random() % (length - 6)] = uint8_t(random());
        // The score is dropped, for the check runs inside Load; a damaged file that does not load
        // at all is accepted here.
        Load(bytes);
    }
}

} // namespace
