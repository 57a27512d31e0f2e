// Dragging the markers of a spanning symbol on a printed line: positions from the pointer, the step into the
// neighbouring measure, the order of two markers in one measure, and a drag in many steps as one change.
#include <gtest/gtest.h>

#include <memory>

#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/layout/StaffLine.h"
#include "score/spanning/All8Chunk.h"
#include "score/spanning/All8ChunkData.h"
#include "score/spanning/SlurChunk.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TupletChunk.h"
#include "score/structure/System.h"
#include "score/undo/MultiOperation.h"
#include "score/undo/OpMeasureChunkMove.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/spanning/SpanningTestScore.h"

namespace {

constexpr int32_t kWidth = 4000;
constexpr int32_t kLeading = 200;
// 4000 less 200 leading and 3700 content leaves 100 trailing. A full measure of 0x8000 positions
// maps onto the 3700 units, so one unit of x is about 8.9 positions.
constexpr int32_t kContent = 3700;

class MarkerDrags : public CSpanningEditScore {
protected:
    void SetUp() override {
        BuildGrid(4);
        history.SetOwner(&document);
        for (int column = 0; column < 4; ++column) {
            CSystem* system = Measure(column)->GetSystem();
            system->SetLaidOutWidth(kWidth);
            system->SetLeadingWidth(kLeading);
            system->SetTrailingWidth(kWidth - kLeading - kContent);
        }
    }
    // A printed line holding the columns from first to last.
    std::unique_ptr<CStaffLine> Line(int first, int last) {
        auto line = std::make_unique<CStaffLine>(staff, nullptr);
        for (int column = first; column <= last; ++column)
            line->AddMeasure(Measure(column));
        return line;
    }
    CAll8ChunkData* Octave(int startColumn, int32_t start, int endColumn, int32_t end) {
        CAll8ChunkData* line =
            CreateOctaveLine(nullptr, Measure(startColumn), start, Measure(endColumn), end, 5);
        // A helper that returns a value can't use a fatal ASSERT, so a null line is reported here
        // and still returned.
        EXPECT_NE(line, nullptr);
        return line;
    }
    // The x on a line that starts at column first for a position in the column.
    static int32_t XFor(int first, int column, int32_t position) {
        return (column - first) * kWidth + kLeading + int32_t(int64_t(position) * kContent / 32768);
    }

    // The handles a piece places over its hit rectangle, each on the printed line.
    std::vector<CChunkPlacement*> Handles(CLongChunk* piece, int32_t xOffset, const CStaffLine* line) {
        CChunkHitRectPool& rects = document.score->GetHitRectPool();
        std::vector<int32_t> rectIndexes;
        piece->BuildHitRects(rects, xOffset, 800, rectIndexes);
        EXPECT_EQ(rectIndexes.size(), 1u);
        CChunkPlacementPool& pool = document.score->GetPlacementPool();
        std::vector<int32_t> placements;
        piece->PlaceInStaffLine(pool, placements, rects.GetRecord(rectIndexes.at(0)));
        std::vector<CChunkPlacement*> handles;
        for (int32_t index : placements) {
            handles.push_back(pool.GetRecord(index));
            PutOnLine(index, line);
        }
        return handles;
    }

    // Points a handle at a printed line the test owns. The line does not list the handle, so the handle
    // forgets the line again when the test ends, before the symbols that own the handles go.
    void PutOnLine(int32_t index, const CStaffLine* line) {
        document.score->GetPlacementPool().GetRecord(index)->SetStaffLine(const_cast<CStaffLine*>(line));
        m_onLine.push_back(index);
    }
    void TearDown() override {
        CChunkPlacementPool& pool = document.score->GetPlacementPool();
        for (int32_t index : m_onLine) {
            // A slot may have been given back during the test; only those still taken hold a
            // handle that can be reset.
            if (pool.IsTaken(index))
                pool.GetRecord(index)->SetStaffLine(nullptr);
        }
    }
    std::vector<int32_t> m_onLine;
};

TEST_F(MarkerDrags, PositionsFollowThePointerAcrossMeasures) {
    struct tagCase {
        const char* name;
        int lineFirst, lineLast;
        bool dragStart;
        int32_t x;
        int column;
        int32_t position;
    };
    // x 100 lies 100 units before the content of the line's first measure: -885.6 of 0x8000.
    const tagCase cases[] = {
        {"left past 0, not first on its line", 0, 2, true, kWidth + 100, 0, 0x8000 - 885},
        {"left past 0, first on its line", 1, 2, true, 100, 1, -885},
        {"start past its end in one measure", 1, 2, true, 3530, 1, 0x3000 - 1},
        {"end before its start in one measure", 1, 2, false, 150, 1, 0x1000 + 1},
        {"end on into the next measure", 1, 2, false, 2 * kWidth + 100, 2, 4428},
        {"end right past the measure's width", 0, 2, false, kWidth + kLeading + kContent + 10, 2, 88},
    };
    for (const tagCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Each row gets its own octave line with both markers in measure 1, deleted at the end of
        // the round, so no row starts from where the last one left a marker.
        CAll8ChunkData* line = Octave(1, 0x1000, 1, 0x3000);
        const std::unique_ptr<CStaffLine> printed = Line(entry.lineFirst, entry.lineLast);
        CLongChunkEnd* marker = entry.dragStart ? line->GetStart() : line->GetEnd();
        transaction.Begin(0);
        marker->DragTo(entry.x, printed.get(), &transaction);
        transaction.End();
        EXPECT_EQ(marker->GetMeasure(), Measure(entry.column));
        EXPECT_EQ(marker->GetPosition(), entry.position);
        // A drag that changes both measure and position is one step, so a single undo must bring
        // the marker back to measure 1.
        history.Undo();
        EXPECT_EQ(marker->GetMeasure(), Measure(1));
        ASSERT_TRUE(line->DeleteWithUndo(nullptr));
    }
}

TEST_F(MarkerDrags, NothingMovesWithoutContentOrOffTheLine) {
    CAll8ChunkData* line = Octave(1, 0x1000, 2, 0x3000);
    // This line holds columns 2 and 3, but the start marker is in column 1, so there is no x on it
    // to measure from and the drag must do nothing.
    const std::unique_ptr<CStaffLine> other = Line(2, 3);
    line->GetStart()->DragTo(500, other.get(), &transaction);
    EXPECT_EQ(line->GetStart()->GetPosition(), 0x1000);
    // A width of 200 + 100 = 300 is used up by leading and trailing, which leaves 0 for the
    // content. Turning x into a position divides by the content width, so the drag has to stop
    // before that.
    Measure(1)->GetSystem()->SetLaidOutWidth(kLeading + (kWidth - kLeading - kContent));
    const std::unique_ptr<CStaffLine> printed = Line(1, 2);
    line->GetStart()->DragTo(500, printed.get(), &transaction);
    EXPECT_EQ(line->GetStart()->GetPosition(), 0x1000);
    EXPECT_EQ(history.CountUndoable(), 0);
}

TEST_F(MarkerDrags, HandleDragInManyStepsIsOneMove) {
    CAll8ChunkData* line = Octave(1, 0x1000, 2, 0x3000);
    const std::unique_ptr<CStaffLine> printed = Line(1, 2);
    CLongChunk* last = line->GetLastPiece();
    CChunkHitRectPool& rects = document.score->GetHitRectPool();
    std::vector<int32_t> rectIndexes;
    // The last piece lies in column 2, the second measure of the printed line, so its offset is
    // one measure width.
    last->BuildHitRects(rects, kWidth, 800, rectIndexes);
    ASSERT_EQ(rectIndexes.size(), 1u);
    CChunkPlacementPool& pool = document.score->GetPlacementPool();
    std::vector<int32_t> placements;
    last->PlaceInStaffLine(pool, placements, rects.GetRecord(rectIndexes[0]));
    ASSERT_EQ(placements.size(), 1u);
    CChunkPlacement* handle = pool.GetRecord(placements[0]);
    EXPECT_EQ(handle->GetPoint(), 6);
    // The handle stands 900 to the right of the marker. The drag takes this extra off the
    // pointer's x, which is why 900 is added to each x below.
    EXPECT_EQ(handle->GetExtra(), 900);
    PutOnLine(placements[0], printed.get());

    transaction.Begin(0);
    // Five steps of 0x400 take the end from 0x3000 to 0x4400. Each sends the pointer's absolute
    // place, so the steps replace one another and don't add up.
    for (int32_t step = 1; step <= 5; ++step)
        last->HandleEditAction(handle, XFor(1, 2, 0x3000 + step * 0x400) + 900, 0x08801000, &transaction);
    // The group can be inspected only while the transaction is open, so the moves are counted
    // before End.
    ASSERT_NE(transaction.GetOpenGroup(), nullptr);
    int moves = 0;
    for (size_t i = 0; i < transaction.GetOpenGroup()->GetChildCount(); ++i)
        moves += dynamic_cast<const COpMeasureChunkMove*>(transaction.GetOpenGroup()->GetChild(i)) ? 1 : 0;
    transaction.End();
    EXPECT_EQ(moves, 1);
    // 0x4400 is 17408, which maps to x 1965 in the content and back to 17402; the tolerance of 10
    // covers the one unit of x lost in rounding.
    EXPECT_NEAR(line->GetEnd()->GetPosition(), 0x3000 + 5 * 0x400, 10);
    history.Undo();
    // The merged move must keep the position from before the first step; keeping that of the last
    // step would bring back 0x4000 instead.
    EXPECT_EQ(line->GetEnd()->GetPosition(), 0x3000);
}

TEST_F(MarkerDrags, SlurAndTupletEndHandlesMoveTheirEndMarkers) {
    const std::unique_ptr<CStaffLine> printed = Line(1, 2);
    CSlurChunkData* slur = CreateSlurWithUndo(nullptr, Measure(1), 0x1000, Measure(1), 0x3000);
    ASSERT_NE(slur, nullptr);
    const std::vector<CChunkPlacement*> slurHandles = Handles(slur->GetFirstPiece(), 0, printed.get());
    ASSERT_EQ(slurHandles.size(), 4u);
    // The fourth handle, point 3, is the slur's end. The drag has two effects, a new end height
    // and a new marker position, and the x again includes the handle's extra.
    CChunkPlacement* slurEnd = slurHandles[3];
    ASSERT_EQ(slurEnd->GetPoint(), 3);
    const int32_t endIndent = slur->GetEndIndent(800);
    EXPECT_EQ(slurEnd->GetExtra(), endIndent);
    transaction.Begin(0);
    slur->GetFirstPiece()->HandleEditAction(slurEnd, XFor(1, 1, 0x5000) + endIndent, 0x08800600,
                                            &transaction);
    transaction.End();
    EXPECT_EQ(slur->GetEndHeight(false), 0x08800600);
    EXPECT_NEAR(slur->GetEnd()->GetPosition(), 0x5000, 10);
    // The slur's marker returns to 0x3000 with one undo, so the height and the move were recorded
    // in the same step.
    history.Undo();
    EXPECT_EQ(slur->GetEnd()->GetPosition(), 0x3000);

    // With "Triplet Angle" "Flat" (the default) the end handle sets both heights, then moves the marker.
    CTupletChunkData* tuplet = CreateTuplet(nullptr, Measure(1), 0x1000, Measure(1), 0x3000);
    ASSERT_NE(tuplet, nullptr);
    const std::vector<CChunkPlacement*> tupletHandles = Handles(tuplet->GetFirstPiece(), 0, printed.get());
    ASSERT_EQ(tupletHandles.size(), 2u);
    // The tuplet has two handles, and the second one is the end. Its extra is read from the handle
    // itself, so the x stays right if the indent changes.
    CChunkPlacement* tupletEnd = tupletHandles[1];
    transaction.Begin(0);
    tuplet->GetFirstPiece()->HandleEditAction(tupletEnd, XFor(1, 1, 0x6000) + tupletEnd->GetExtra(),
                                              0x08801400, &transaction);
    transaction.End();
    EXPECT_EQ(tuplet->GetBracketHeight(0), 0x08801400);
    EXPECT_EQ(tuplet->GetBracketHeight(1), 0x08801400);
    EXPECT_NEAR(tuplet->GetEnd()->GetPosition(), 0x6000, 10);
}

} // namespace
