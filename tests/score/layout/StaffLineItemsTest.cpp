// The staff line's item lists, hit tests and nudge handles on the fixture score.

#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/RecordingDrawContext.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/layout/LayoutEditor.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "tests/score/layout/FixtureScore.h"

namespace {

// A symbol that records what the layout asks of it: it draws into a list of flags, accepts filters as told,
// builds one handle at its record's anchor and records the moves of its handles.
class CProbeChunk : public CMeasureChunk {
public:
    // The point becomes the last part of the handle's key, after the symbol id and 1. Probes with
    // the default 6 move together in a drag of selected handles, while one built with another
    // point stays out of it.
    explicit CProbeChunk(int32_t id, int32_t point = 6)
        : CMeasureChunk(MakeTag("prob"), id), m_point(point) {}

    // The flags kept here are the ones that reach the chunk after the hit record has merged in the
    // chunk's own state. The list stays in draw order, so a test can compare whole sequences, and
    // its size tells how often the chunk was drawn.
    bool Draw(CScorePainter& /*painter*/, const CChunkHitRect* /*item*/, uint32_t flags,
              int32_t /*extra*/) override {
        drawn.push_back(flags);
        return true;
    }
    // The filter values are ignored and one switch answers for them all. A false answer makes the
    // hit test go on to the next record under the point instead of stopping at this one.
    bool MatchesCommand(const CChunkHitRect* /*area*/, uint32_t /*mode*/, uint32_t /*command*/,
                        uint32_t /*extra*/) const override {
        return matches;
    }
    void PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                          const CChunkHitRect* item) override {
        // The pool hands out an index, and the record is looked up from it. The caller's list
        // receives the index, not a pointer. Without a hit record the handle stands at x 0; its
        // height is 0x800400 in both cases, midway between the 0x800000 and 0x800800 that most
        // records here span.
        const int32_t index = pool.Allocate();
        pool.GetRecord(index)->Set(item ? item->GetAnchor() : 0, 0x800400, 1, this, m_point);
        placements.push_back(index);
    }
    void HandleEditAction(CChunkPlacement* /*placement*/, int32_t x, int32_t verticalValue,
                          COperationTransaction* /*transaction*/) override {
        // Only the requested position is stored. Neither the hit record nor the placement is
        // changed, so handles that are rebuilt afterwards stand at the record's old anchor again.
        moves.emplace_back(x, verticalValue);
        // Runs after the move has been recorded, so a callback that rebuilds the handles in the
        // middle of a drag cannot lose the move that triggered it.
        if (onMove)
            onMove();
    }
    // When true, a move is measured inside the chunk's own measure, and nothing moves if that
    // measure is not on the handle's staff line.
    bool IsConfinedToMeasure() const override { return confined; }
    void BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t /*sizeUnit*/,
                       std::vector<int32_t>& hitRects) override {
        // Used when a measure builds its own chunks into the staff line's items. The record is 400
        // wide, starts 1000 to the right of the given offset and has its anchor at its left edge.
        // Tests that place records through Item() do not pass through here.
        const int32_t index = pool.Allocate();
        pool.GetRecord(index)->Set(this, xOffset + 1000, 0x800000, xOffset + 1400, 0x800800, xOffset + 1000);
        hitRects.push_back(index);
    }

    std::vector<uint32_t> drawn;
    std::vector<std::pair<int32_t, int32_t>> moves;
    std::function<void()> onMove;
    bool matches = true;
    bool confined = false;

private:
    int32_t m_point;
};

struct StaffLineItems : testing::Test {
    // The fixture must stay the first member: line, hits and handles are taken from its score
    // during construction. The chunks come last, so they are destroyed first, while the pools that
    // hold their records still exist.
    FixtureScore fixture;
    CStaffLine* line = fixture.score->GetPage(0)->GetLine(0)->GetStaffLine(0);
    CChunkHitRectPool& hits = fixture.score->GetHitRectPool();
    CChunkPlacementPool& handles = fixture.score->GetPlacementPool();
    std::vector<std::unique_ptr<CProbeChunk>> chunks;

    CProbeChunk* Chunk(int32_t point = 6) {
        // Ids count up from 100 with the size of the list, so they stay distinct as long as a test
        // does not clear the list and then add more. Handle keys depend on this, as they find a
        // symbol by its id.
        chunks.push_back(std::make_unique<CProbeChunk>(int32_t(100 + chunks.size()), point));
        return chunks.back().get();
    }
    // A main item of the chunk: x from the line's left edge, y as fine position codes.
    int32_t Item(CChunk* chunk, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t flags = 0) {
        // The last argument of Set is the anchor, here the left edge, and the probe puts its
        // handle there. The flags are set before the record is added to the line, because they go
        // with the list it lands in: main, system or lyric.
        const int32_t index = hits.Allocate();
        CChunkHitRect* record = hits.GetRecord(index);
        record->Set(chunk, x1, y1, x2, y2, x1);
        record->SetFlags(flags);
        line->AddItem(index);
        return index;
    }
    // The word is a fine position code without its lowest eight bits: 0x8003 stands for 0x800300,
    // which lies between the edges 0x800200 and 0x800400. The result is null when no record is
    // hit.
    CChunkHitRect* Hit(int32_t x, int32_t word) {
        CChunkHitRect* record = nullptr;
        line->HitTest(x, word, 0, 0, 0, record);
        return record;
    }
};

TEST_F(StaffLineItems, HitTestIncludesTheEdgesAndPrefersSmallRecords) {
    CProbeChunk* slur = Chunk();
    CProbeChunk* head = Chunk();
    CProbeChunk* barline = Chunk();
    // The slur covers 4000 by 0x800 and the head 400 by 0x200, that is 8192000 against 204800. The
    // head lies wholly inside the slur, so a point in the head hits both and only the list order
    // decides between them.
    const int32_t large = Item(slur, 0, 0x800000, 4000, 0x800800);
    const int32_t small = Item(head, 1000, 0x800200, 1400, 0x800400);
    Item(barline, 5000, 0x800000, 5100, 0x800800, CChunkHitRect::kFlagSystemItem);
    EXPECT_EQ(line->GetSystemItems().size(), 1u);

    // Before sorting the larger record, built first, wins; after sorting the note head inside it does.
    EXPECT_EQ(Hit(1200, 0x8003)->GetChunk(), slur);
    // Sorting puts the smaller area first, and the hit test takes the first match. The barline's
    // record is in the system list and therefore does not appear in the sorted main list.
    line->SortMainItems();
    EXPECT_EQ(line->GetMainItems(), (std::vector<int32_t>{small, large}));
    EXPECT_EQ(Hit(1200, 0x8003)->GetChunk(), head);
    // Every edge of a record hits it.
    EXPECT_EQ(Hit(1000, 0x8002)->GetChunk(), head);
    // This corner belongs to the slur's record as well, so getting the head back shows that its
    // right and lower or upper limits count as inside, not merely that something was hit.
    EXPECT_EQ(Hit(1400, 0x8004)->GetChunk(), head);
    EXPECT_EQ(Hit(4000, 0x8008)->GetChunk(), slur);
    // One unit past the right edge of the slur and still short of the barline at 5000, so no list
    // has a record here.
    EXPECT_EQ(Hit(4001, 0x8008), nullptr);
    // The system list comes after the main list.
    EXPECT_EQ(Hit(5050, 0x8004)->GetChunk(), barline);
    // A chunk that refuses the filter is passed over.
    head->matches = false;
    // The head still comes first in the sorted list, but its refusal lets the search continue to
    // the larger slur around it.
    EXPECT_EQ(Hit(1200, 0x8003)->GetChunk(), slur);
}

TEST_F(StaffLineItems, EqualAreasKeepTheirBuildOrder) {
    // The areas of a, b and c are all 100 by 0x100, or 25600, while tiny has 10 by 0x100, or 2560.
    // The sort has to bring tiny to the front and leave the other three in the order they were
    // added, so it must be stable.
    const int32_t a = Item(Chunk(), 0, 0x800000, 100, 0x800100);
    const int32_t b = Item(Chunk(), 50, 0x800000, 150, 0x800100);
    const int32_t tiny = Item(Chunk(), 60, 0x800000, 70, 0x800100);
    const int32_t c = Item(Chunk(), 0, 0x800100, 100, 0x800200);
    line->SortMainItems();
    EXPECT_EQ(line->GetMainItems(), (std::vector<int32_t>{tiny, a, b, c}));
}

TEST_F(StaffLineItems, ReleasedRecordsLeaveTheListsAndListedOnesAreNotHandedOut) {
    CProbeChunk* chunk = Chunk();
    // Two records with the same rectangle and the same chunk, told apart only by the lyric flag,
    // which puts the second in a list of its own.
    const int32_t index = Item(chunk, 0, 0x800000, 100, 0x800100);
    const int32_t lyric = Item(chunk, 0, 0x800000, 100, 0x800100, CChunkHitRect::kFlagLyricItem);
    EXPECT_EQ(line->GetLyricItems(), std::vector<int32_t>{lyric});
    // While the line lists the record, the pool never hands its index out again.
    for (int i = 0; i < 50; ++i)
        EXPECT_NE(hits.Allocate(), index);
    // The chunk's death releases its records, and the line drops them.
    chunks.clear();
    // The chunk pointer is dangling from here on, so the checks go through the line and the pool
    // only.
    EXPECT_TRUE(line->GetMainItems().empty());
    EXPECT_TRUE(line->GetLyricItems().empty());
    EXPECT_FALSE(hits.IsTaken(index));
}

TEST_F(StaffLineItems, MeasureAtAndXInMeasure) {
    const int32_t left = line->GetLeftX();
    const int32_t width = line->GetMeasure(0)->GetWidth();
    ASSERT_GT(width, 0);
    CMeasure* measure = nullptr;
    // A start value that no check expects, so that the 10 below must have been written by the
    // call.
    int32_t offset = -7;
    EXPECT_TRUE(line->MeasureAt(left + 10, measure, offset, false));
    EXPECT_EQ(measure, line->GetMeasure(0));
    EXPECT_EQ(offset, 10);
    // Exactly on a boundary: no measure unless clamped.
    measure = nullptr;
    // The two edges of the first measure belong to no measure here: left is where it begins, and
    // left + width is where the second one begins.
    EXPECT_FALSE(line->MeasureAt(left + width, measure, offset, false));
    EXPECT_FALSE(line->MeasureAt(left, measure, offset, false));
    EXPECT_EQ(measure, nullptr);
    // Clamping picks the nearest measure but does not clamp the offset: 5 units before the line
    // gives the first measure with -5, so callers must be ready for negative offsets.
    EXPECT_TRUE(line->MeasureAt(left - 5, measure, offset, true));
    EXPECT_EQ(measure, line->GetMeasure(0));
    EXPECT_EQ(offset, -5);

    // A measure of another line: false, offset untouched.
    CStaffLine* other = fixture.score->GetPage(0)->GetLine(1)->GetStaffLine(0);
    offset = 1234;
    EXPECT_FALSE(line->GetXInMeasure(other->GetMeasure(0), left + 10, offset));
    EXPECT_EQ(offset, 1234);
    // The second measure begins where the first one ends, at left + width, so 25 units remain.
    EXPECT_TRUE(line->GetXInMeasure(line->GetMeasure(1), left + width + 25, offset));
    EXPECT_EQ(offset, 25);
}

TEST_F(StaffLineItems, FindHandleAtReturnsTheFirstBuiltOfOverlappingHandles) {
    CProbeChunk* first = Chunk(6);
    CProbeChunk* second = Chunk(5);
    // The two rectangles have the same area and differ by one unit in x, so the handles are built
    // in the order in which the items were added.
    Item(first, 1000, 0x800000, 1400, 0x800800);
    Item(second, 1001, 0x800000, 1401, 0x800800);
    line->BuildHandles();
    ASSERT_EQ(line->GetHandles().size(), 2u);
    for (int32_t index : line->GetHandles()) {
        EXPECT_EQ(handles.GetRecord(index)->GetStaffLine(), line);
        // Handles are found by their device point, which is normally stored when they are drawn.
        // Setting it by hand puts both on the same spot without a painter.
        handles.GetRecord(index)->SetDevicePoint(200, 300);
    }
    // The point is 3 off in both directions and still hits; the next check, 4 off in x, misses.
    // Both handles are in reach, and the one built first is returned.
    EXPECT_EQ(line->FindHandleAt(203, 297)->GetChunk(), first);
    EXPECT_EQ(line->FindHandleAt(204, 300), nullptr);
    // The key is made of the symbol id, 1 and the point. The second probe was created with point
    // 5, so the same key with 6 finds nothing.
    EXPECT_EQ(line->FindHandleByKey({second->GetSymbolId(), 1, 5})->GetChunk(), second);
    EXPECT_EQ(line->FindHandleByKey({second->GetSymbolId(), 1, 6}), nullptr);
    // Unlinking a handle takes it off the list.
    CChunkPlacement* handle = line->FindHandleAt(200, 300);
    // The handle at this point is the first probe's. Unlinking takes it off the line's list and
    // leaves the second probe's handle there, which ClearHandles then removes.
    handle->Unlink();
    EXPECT_EQ(line->GetHandles().size(), 1u);
    line->ClearHandles();
    EXPECT_TRUE(line->GetHandles().empty());
    EXPECT_TRUE(first->GetPlacements().empty());
}

TEST_F(StaffLineItems, DragMovesOnlyTheUnselectedSymbolOrEverySelectedOne) {
    CProbeChunk* a = Chunk();
    CProbeChunk* b = Chunk();
    CProbeChunk* c = Chunk();
    CProbeChunk* otherPoint = Chunk(5);
    Item(a, 1000, 0x800000, 1400, 0x800800);
    Item(b, 3000, 0x800000, 3400, 0x800800);
    Item(c, 5000, 0x800000, 5400, 0x800800);
    Item(otherPoint, 7000, 0x800000, 7400, 0x800800);
    // The selection has to mix b and c, which share point 6, with one symbol of point 5; a stays
    // unselected. That makes both conditions of the group move visible, the selection and the
    // point.
    b->Select();
    c->Select();
    otherPoint->Select();
    line->BuildHandles();
    const int32_t left = line->GetLeftX();

    // The unselected symbol's handle moves it alone, to the offset inside the measure under x.
    line->FindHandleByKey(tagHandleKey{a->GetSymbolId(), 1, 6})->Drag(left + 1100, 0x800600, nullptr);
    ASSERT_EQ(a->moves.size(), 1u);
    EXPECT_EQ(a->moves[0], std::make_pair(1100, 0x800600));
    EXPECT_TRUE(b->moves.empty());
    EXPECT_TRUE(c->moves.empty());

    // A selected symbol's handle moves every selected handle of its point by the same amount.
    line->FindHandleByKey({b->GetSymbolId(), 1, 6})->Drag(left + 3000 + 50, 0x800400 + 0x200, nullptr);
    ASSERT_EQ(b->moves.size(), 1u);
    ASSERT_EQ(c->moves.size(), 1u);
    EXPECT_EQ(b->moves[0], std::make_pair(3050, 0x800600));
    EXPECT_EQ(c->moves[0], std::make_pair(5050, 0x800600));
    EXPECT_TRUE(otherPoint->moves.empty());
    EXPECT_EQ(a->moves.size(), 1u);
}

TEST_F(StaffLineItems, ADragWhoseMovesRebuildTheHandlesFindsThemByKey) {
    CProbeChunk* b = Chunk();
    CProbeChunk* c = Chunk();
    CProbeChunk* d = Chunk();
    // The anchors lie far apart, so an index that came to mean another symbol's handle after a
    // rebuild would show up as a wrong x or as a second move of the same chunk.
    Item(b, 1000, 0x800000, 1400, 0x800800);
    Item(c, 3000, 0x800000, 3400, 0x800800);
    Item(d, 5000, 0x800000, 5400, 0x800800);
    for (CProbeChunk* chunk : {b, c, d})
        chunk->Select();
    line->BuildHandles();
    // Every move rebuilds the list, which hands the indices out in another order.
    for (CProbeChunk* chunk : {b, c, d})
        chunk->onMove = [this] { line->BuildHandles(); };
    // The arguments after the transaction are the amounts in x and height and the point. Each move
    // replaces the handles being walked, so indices taken before the first move would no longer be
    // reliable; the symbol's key stays the same. The rebuilt handles stand at the unchanged
    // anchors, so every chunk ends exactly 10 to the right of its own.
    line->DragSelectedHandles(nullptr, 10, 0, 6);
    for (CProbeChunk* chunk : {b, c, d})
        EXPECT_EQ(chunk->moves.size(), 1u);
    EXPECT_EQ(b->moves[0].first, 1010);
    EXPECT_EQ(c->moves[0].first, 3010);
    EXPECT_EQ(d->moves[0].first, 5010);
}

TEST_F(StaffLineItems, MoveToOfASymbolConfinedToAMeasureOfAnotherLineChangesNothing) {
    // The chunk's measure lies on the second line.
    CMeasure* elsewhere = fixture.score->GetPage(0)->GetLine(1)->GetStaffLine(0)->GetMeasure(0);
    // This probe is not taken from Chunk(), because the measure becomes its owner through
    // release(). Keeping it in the fixture's list as well would delete it twice.
    auto owned = std::make_unique<CProbeChunk>(200);
    CProbeChunk* chunk = owned.get();
    chunk->confined = true;
    elsewhere->AddChunk(owned.release());
    // The record is listed on the first line although the chunk's measure is on the second. The
    // handle's line and the symbol's measure therefore disagree, which is the case under test.
    Item(chunk, 1000, 0x800000, 1400, 0x800800);
    line->BuildHandles();
    ASSERT_EQ(line->GetHandles().size(), 1u);
    handles.GetRecord(line->GetHandles()[0])->MoveTo(line->GetLeftX() + 1200, 0x800400, nullptr);
    EXPECT_TRUE(chunk->moves.empty());
    // On its own line it moves, measured inside its measure.
    CMeasure* own = line->GetMeasure(1);
    // The chunk is added to another measure right afterwards, so this removal must leave it alive;
    // ownership passes from one measure to the other.
    elsewhere->RemoveChunk(chunk, false, nullptr);
    own->AddChunk(chunk);
    // The second measure starts after the width of the first. Its own width is used for that
    // distance, so the expected 1200 depends on the fixture giving both measures the same width.
    handles.GetRecord(line->GetHandles()[0])
        ->MoveTo(line->GetLeftX() + own->GetWidth() + 1200, 0x800400, nullptr);
    ASSERT_EQ(chunk->moves.size(), 1u);
    EXPECT_EQ(chunk->moves[0].first, 1200);
}

TEST_F(StaffLineItems, HitRecordDrawAddsTheChunkStateAndSkipsWhatTheClipMisses) {
    CScorePainter painter;
    // The order matters: the zoom and the page layouts come before Begin, and the current staff
    // line is set last, as the record's device position depends on all of them.
    painter.SetZoom(100);
    fixture.score->CollectPageLayouts(painter, kLayoutSingle);
    CRecordingDrawContext dc;
    painter.Begin(&dc, false, true);
    painter.SetCurrentStaffLine(line);
    CProbeChunk* chunk = Chunk();
    const int32_t index = Item(chunk, 1000, 0x800000, 1400, 0x800800);
    const CChunkHitRect* record = hits.GetRecord(index);
    // A null clip means that nothing is skipped. The true result is the one the probe's own Draw
    // returns.
    EXPECT_TRUE(record->Draw(painter, 0x8, nullptr, 0));
    chunk->Select();
    chunk->SetHidden(true);
    chunk->SetHighlight();
    EXPECT_TRUE(record->Draw(painter, 0x8, nullptr, 0));
    // The first entry is the caller's 0x8 alone. The second has 0x1, 0x2 and 0x10 added for the
    // selected, hidden and highlighted chunk, with the caller's flag kept.
    EXPECT_EQ(chunk->drawn, (std::vector<uint32_t>{0x8, 0x8 | 0x1 | 0x2 | 0x10}));
    const tagLayoutRect away{-100000, 0, -90000, 10};
    // The clip ends at x -90000, far to the left of the record. False here means that the chunk
    // was not asked to draw, which the unchanged count confirms.
    EXPECT_FALSE(record->Draw(painter, 0x8, &away, 0));
    EXPECT_EQ(chunk->drawn.size(), 2u);
    // Without a chunk nothing matches and nothing is drawn.
    CChunkHitRect empty;
    EXPECT_FALSE(empty.MatchesFilter(0, 0, 1));
    EXPECT_FALSE(empty.Draw(painter, 0x8, nullptr, 0));
    // There is nothing to compare for this call; it only has to return without touching the
    // missing chunk.
    empty.DrawChunk(painter, line, 0, 0);
    painter.End();
}

TEST_F(StaffLineItems, RedrawingAChunkMarksTheRecordsOnTheLineAndKeepsThePaintersLine) {
    CScorePainter painter;
    painter.SetZoom(100);
    fixture.score->CollectPageLayouts(painter, kLayoutSingle);
    CStaffLine* bass = fixture.score->GetPage(0)->GetLine(0)->GetStaffLine(1);
    ASSERT_NE(bass, nullptr);
    CRecordingDrawContext dc;
    painter.Begin(&dc, false, true);
    CProbeChunk* chunk = Chunk();
    Item(chunk, 1000, 0x800000, 1400, 0x800800);
    // Item() adds to the fixture's line only, so the record on the bass line is built by hand. One
    // chunk now has records on two staff lines, the upper one first.
    const int32_t lower = hits.Allocate();
    hits.GetRecord(lower)->Set(chunk, 1000, 0x800000, 1400, 0x800800, 1000);
    bass->AddItem(lower);
    const CChunkHitRect* upper = hits.GetRecord(chunk->GetHitRects().front());

    // Full strength (0x8) only on the given line; every record without one. The painter stays on its line
    // although the last record drew on the bass line.
    painter.SetCurrentStaffLine(line);
    upper->DrawChunk(painter, line, 0x20, 0);
    EXPECT_EQ(painter.GetCurrentStaffLine(), line);
    upper->DrawChunk(painter, nullptr, 0, 0);
    EXPECT_EQ(painter.GetCurrentStaffLine(), line);
    // The first call gives 0x28 on the treble line and the bare 0x20 on the bass line. The second
    // call has no line and no flags of its own, so both records get 0x8.
    EXPECT_EQ(chunk->drawn, (std::vector<uint32_t>{0x20 | 0x8, 0x20, 0x8, 0x8}));
    painter.End();
}

TEST(StaffLineDrawing, AClipThatMissesEveryRecordStillDrawsTheStaffLines) {
    FixtureScore fixture;
    // One probe symbol in every measure of the first line, built into the items by the measures.
    CSystemLine* first = fixture.score->GetPage(0)->GetLine(0);
    std::vector<CProbeChunk*> probes;
    for (int s = 0; s < first->GetStaffLineCount(); ++s) {
        for (CMeasure* measure : first->GetStaffLine(s)->GetMeasures()) {
            auto probe = std::make_unique<CProbeChunk>(int32_t(300 + probes.size()));
            probes.push_back(probe.get());
            // The measure owns the probe from here. The raw pointers in the list stay valid
            // because the fixture, declared before them, lives until the end of the test.
            measure->AddChunk(probe.release());
        }
    }
    CScorePainter painter;
    painter.SetZoom(100);
    fixture.score->CollectPageLayouts(painter, kLayoutSingle);
    // Each call records into a fresh context, so the counts of the two runs do not add up. Staff
    // and ledger lines are counted as filled rectangles.
    auto strokes = [&](const tagLayoutRect* clip) {
        CRecordingDrawContext dc;
        painter.Begin(&dc, false, true);
        first->Draw(painter, nullptr, clip);
        painter.End();
        return dc.CallsOf(DrawCall::Kind::FillRect).size();
    };
    const size_t unclipped = strokes(nullptr);
    for (CProbeChunk* probe : probes) {
        ASSERT_EQ(probe->drawn.size(), 1u);
        EXPECT_EQ(probe->drawn[0], CStaffLine::kDrawBlack);
    }
    // Missing every record, the clip leaves only the staff lines of every measure (two staves of three
    // measures of five lines) and the four ledger lines drawn with them (the first line's notes reach one
    // line below and above each staff), and no barline or other symbol.
    const tagLayoutRect away{-100000, 0, -90000, 10};
    // Two staves of three measures with five lines make 30, and the four ledger lines bring it to
    // 34. An exact count also catches any symbol that slips past the clip.
    EXPECT_EQ(strokes(&away), 2u * 3 * 5 + 4);
    EXPECT_GT(unclipped, 2u * 3 * 5);
    for (CProbeChunk* probe : probes)
        EXPECT_EQ(probe->drawn.size(), 1u);
    // The barline records of each line's columns went to the system list.
    EXPECT_EQ(first->GetStaffLine(0)->GetSystemItems().size(), 4u);
    // The comparison adds 1 for each record whose chunk is a probe. The first staff has three
    // measures with one probe each; the probes of the bass are in that staff's own list.
    size_t probeItems = 0;
    for (int32_t index : first->GetStaffLine(0)->GetMainItems())
        probeItems +=
            fixture.score->GetHitRectPool().GetRecord(index)->GetChunk()->GetTag() == MakeTag("prob");
    EXPECT_EQ(probeItems, 3u);
}

TEST(PageNumber, PlaceFollowsTheDocumentSettings) {
    struct Case {
        int32_t numbering, side, edge, pageIndex, pageSide;
        bool shown, atTop;
        int32_t placedSide;
    };
    // Numbering 1 hides the number on page index 0 but not on 1, and 2 hides it on index 1. Sides
    // 0, 1 and 2 give -1, 1 and 0. Side 3 follows the page side, 2 giving 1 and 1 giving -1, and
    // side 4 turns this round. The last row has values outside these ranges: side 9 gives 0, and
    // edge 7 counts as not at the top. Hidden numbers still get an edge and a side.
    const Case cases[] = {
        {0, 0, 0, 0, 0, true, true, -1},  {1, 0, 0, 0, 0, false, true, -1}, {1, 1, 1, 1, 0, true, false, 1},
        {2, 0, 0, 1, 0, false, true, -1}, {0, 2, 0, 0, 0, true, true, 0},   {0, 3, 1, 0, 2, true, false, 1},
        {0, 3, 1, 0, 1, true, false, -1}, {0, 4, 1, 0, 2, true, false, -1}, {0, 4, 0, 0, 0, true, true, 1},
        {0, 9, 7, 0, 0, true, false, 0},
    };
    for (const Case& c : cases) {
        const PageNumberPlace place = PlacePageNumber(c.numbering, c.side, c.edge, c.pageIndex, c.pageSide);
        EXPECT_EQ(place.shown, c.shown) << c.numbering << " " << c.side;
        EXPECT_EQ(place.atTop, c.atTop) << c.edge;
        EXPECT_EQ(place.side, c.placedSide) << c.side << " " << c.pageSide;
    }
}

TEST(PainterHandles, DrawHandleStoresItsDevicePointAndLinksDrawDotted) {
    FixtureScore fixture;
    CStaffLine* line = fixture.score->GetPage(0)->GetLine(0)->GetStaffLine(0);
    CScorePainter painter;
    painter.SetZoom(100);
    fixture.score->CollectPageLayouts(painter, kLayoutSingle);
    CChunkPlacementPool& pool = fixture.score->GetPlacementPool();
    const int32_t a = pool.Allocate();
    const int32_t b = pool.Allocate();
    // Neither handle has a chunk, so drawing a handle or its link must not need one. The first
    // stands at 0x800800, which the check against topY below shows to be the top of the staff.
    pool.GetRecord(a)->Set(100, 0x800800, 1, nullptr, 0);
    pool.GetRecord(b)->Set(300, 0x800000, 1, nullptr, 1);
    pool.GetRecord(a)->LinkTo(b);
    CRecordingDrawContext dc;
    painter.Begin(&dc, false, false);
    painter.SetCurrentStaffLine(line);
    // The staff line must be current before its origin is taken. The handle's x of 100 is then
    // measured from that origin, and DevX(100) further down gives the same device position.
    painter.UseStaffOrigin();
    painter.DrawHandle(*pool.GetRecord(a));
    const PainterStaffRecord* record = painter.GetCurrentStaffRecord();
    EXPECT_EQ(pool.GetRecord(a)->GetDeviceX(), painter.DevX(100));
    EXPECT_EQ(pool.GetRecord(a)->GetDeviceY(), record->topY);
    const auto squares = dc.CallsOf(DrawCall::Kind::FillRect);
    ASSERT_EQ(squares.size(), 1u);
    EXPECT_EQ(squares[0].rect.right - squares[0].rect.left, 5);
    painter.DrawHandleLink(*pool.GetRecord(a));
    const auto lines = dc.CallsOf(DrawCall::Kind::Line);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].pen.style, PenStyle::Dot);
    painter.End();
}

TEST(StaffLineSelection, ARectangleCollectsTheMeasuresWhoseStaffItMeets) {
    FixtureScore fixture;
    CSystemLine* first = fixture.score->GetPage(0)->GetLine(0);
    CStaffLine* line = first->GetStaffLine(0);
    ASSERT_EQ(line->GetMeasureCount(), 3);
    CScorePainter painter;
    painter.SetZoom(100);
    fixture.score->CollectPageLayouts(painter, kLayoutSingle);
    painter.SetCurrentStaffLine(line);
    // The line takes its position from the painter, whose current staff line has to be this one at
    // that moment. The collecting calls below rely on that geometry.
    line->TakeGeometry(painter);
    const int32_t left = line->GetLeftX();
    const int32_t second = left + line->GetMeasureX(line->GetMeasure(1));
    const int32_t third = left + line->GetMeasureX(line->GetMeasure(2));
    // Staff positions count half spacings: the bottom line is at 0x88000 and the top line eight
    // steps higher. Forty steps above the bottom line is 20 spacings up, well clear of the staff.
    // Y grows downward, so farAbove - 10 is higher still.
    const int32_t staffTop = painter.StaffPosToY(0x88008);
    const int32_t staffBottom = painter.StaffPosToY(0x88000);
    const int32_t farAbove = painter.StaffPosToY(0x88000 + 40);
    struct Case {
        int32_t x1, y1, x2, y2;
        std::vector<int> measures;
    };
    const Case cases[] = {
        {second + 100, staffTop, third - 100, staffBottom, {1}},     // inside the middle measure
        {third - 100, staffBottom, second - 100, staffTop, {0, 1}},  // corners swapped, across a barline
        {left + 50, farAbove, third + 50, farAbove - 10, {}},        // far above the staff
        {left - 1000, staffTop, left + 999999, staffTop, {0, 1, 2}}, // a line along the top staff line
    };
    for (const Case& c : cases) {
        std::vector<CMeasure*> found;
        // The corners may come in any order, and a rectangle without height still meets the staff
        // if it lies on one of its lines. The measures are returned from left to right.
        line->CollectMeasuresInRect(c.x1, c.y1, c.x2, c.y2, painter, found);
        std::vector<CMeasure*> expected;
        for (int i : c.measures)
            expected.push_back(line->GetMeasure(i));
        EXPECT_EQ(found, expected) << c.x1 << ' ' << c.y1;
    }
    // The printed system asks every staff line in turn; the bass staff lies far from the treble's top line.
    std::vector<CMeasure*> found;
    first->CollectMeasuresInRect(second + 100, staffTop, third - 100, staffTop, painter, found);
    EXPECT_EQ(found, std::vector<CMeasure*>{line->GetMeasure(1)});
}

// Staff position words have 16 bits: a rectangle a whole turn of them (65536 steps) above or below the staff,
// as on a page far down a long part, must not come back round onto the staff's own positions.
TEST(StaffLineSelection, ARectangleAWholeTurnOfPositionsAwayCollectsNothing) {
    constexpr uint32_t kModeSelect = 0x100;
    FixtureScore fixture;
    CStaffLine* line = fixture.score->GetPage(0)->GetLine(0)->GetStaffLine(0);
    CScorePainter painter;
    painter.SetZoom(100);
    fixture.score->CollectPageLayouts(painter, kLayoutSingle);
    // Drawing builds the staff lines' items.
    CRecordingDrawContext dc;
    painter.Begin(&dc, false, false);
    fixture.score->GetPage(0)->Draw(painter, 0, true);
    painter.End();
    painter.SetCurrentStaffLine(line);
    // Two position steps are one staff spacing. The lower position has the larger y, so the
    // difference is positive.
    const int32_t spacing = painter.StaffPosToY(0x88000) - painter.StaffPosToY(0x88002);
    ASSERT_GT(spacing, 0);
    const int32_t top = painter.StaffPosToY(0x88008) - spacing;
    const int32_t bottom = painter.StaffPosToY(0x88000) + spacing;
    // 65536 steps at two steps to a spacing make 32768 spacings. The product stays within 32 bits
    // as long as a spacing is below 65536 units.
    const int32_t turn = 32768 * spacing;
    const int32_t x1 = line->GetLeftX() - 1000;
    const int32_t x2 = line->GetLeftX() + 999999;
    auto collect = [&](int32_t shift, std::vector<CChunkHitRect*>& records,
                       std::vector<CMeasure*>& measures) {
        line->CollectInRect(x1, top + shift, x2, bottom + shift, painter, kModeSelect, 0, 0, records);
        line->CollectMeasuresInRect(x1, top + shift, x2, bottom + shift, painter, measures);
    };
    // The same rectangle without a shift must find records and all three measures; otherwise the
    // empty results of the shifted ones would prove nothing.
    std::vector<CChunkHitRect*> onStaff;
    std::vector<CMeasure*> measuresOnStaff;
    collect(0, onStaff, measuresOnStaff);
    ASSERT_FALSE(onStaff.empty());
    ASSERT_EQ(measuresOnStaff.size(), 3u);
    for (const int32_t shift : {-turn, turn}) {
        std::vector<CChunkHitRect*> records;
        std::vector<CMeasure*> measures;
        collect(shift, records, measures);
        EXPECT_TRUE(records.empty()) << shift;
        EXPECT_TRUE(measures.empty()) << shift;
    }
}

TEST(StaffLineSelection, RespaceAndClearDropsEveryStaffLinesItemsAndHandles) {
    FixtureScore fixture;
    CSystemLine* first = fixture.score->GetPage(0)->GetLine(0);
    ASSERT_EQ(first->Relayout(false), 2);
    // The leading width is saved and then set to zero, so that finding the old value again shows
    // that it was worked out anew and not just left alone.
    const int32_t lead = first->GetSystem(0)->GetLeadingWidth();
    first->GetSystem(0)->SetLeadingWidth(0);
    for (int i = 0; i < 2; ++i) {
        // Both staff lines must have items and handles at this point, or the empty lists after the
        // call would mean nothing.
        EXPECT_FALSE(first->GetStaffLine(i)->GetMainItems().empty());
        EXPECT_FALSE(first->GetStaffLine(i)->GetHandles().empty());
    }
    EXPECT_EQ(first->RespaceAndClear(), 2);
    EXPECT_EQ(first->GetSystem(0)->GetLeadingWidth(), lead);
    for (int i = 0; i < 2; ++i) {
        const CStaffLine* line = first->GetStaffLine(i);
        EXPECT_TRUE(line->GetMainItems().empty() && line->GetSystemItems().empty() &&
                    line->GetHandles().empty());
        // The marks are checked apart from the lists, since an empty list alone does not tell a
        // line that is not built from one that has nothing on it.
        EXPECT_FALSE(line->AreItemsBuilt());
        EXPECT_FALSE(line->AreHandlesBuilt());
    }
}

TEST(StaffLineSearch, NearestStaffLineBySquaredDistance) {
    FixtureScore fixture;
    CScorePainter painter;
    painter.SetZoom(150);
    fixture.score->CollectPageLayouts(painter, kLayoutSingle);
    const CSystemLine* line = fixture.score->GetPage(0)->GetLine(0);
    CStaffLine* treble = line->GetStaffLine(0);
    CStaffLine* bass = line->GetStaffLine(1);
    painter.SetCurrentStaffLine(treble);
    const tagLayoutRect t = painter.GetCurrentStaffRect();
    painter.SetCurrentStaffLine(bass);
    const tagLayoutRect b = painter.GetCurrentStaffRect();
    ASSERT_LT(t.bottom, b.top);
    const int32_t gap = b.top - t.bottom;

    struct tagCase {
        const char* what;
        int32_t x, y;
        const CStaffLine* staffLine;
        int32_t score;
    };
    // The score is the squared distance to the staff's rectangle, and zero inside it or on its
    // edge: 300 and 400 give 90000 + 160000 = 250000, as does 500 on its own. For the last case
    // 50000 squared is 2500000000, more than a 32-bit integer holds, so no line is found and the
    // score is the largest such value, 2147483647.
    const tagCase cases[] = {
        {"inside the treble's lines", (t.left + t.right) / 2, t.top + 10, treble, 0},
        {"on the bass's top line", t.left, b.top, bass, 0},
        {"300 left of the line and 400 above the treble", t.left - 300, t.top - 400, treble, 250000},
        {"500 right of the line, level with the bass", t.right + 500, b.bottom - 1, bass, 250000},
        {"10 nearer the bass between the staves", t.left + 10, b.top - 10, bass, 100},
        // Equally far from both (an even gap): the first staff line wins.
        {"halfway between the staves", t.left, t.bottom + gap / 2, treble, (gap / 2) * (gap / 2)},
        {"50000 below the bass", t.left, b.bottom + 50000, nullptr, 2147483647},
    };
    ASSERT_EQ(gap % 2, 0) << "the halfway case needs an even gap";
    // The bass is made current before the search, so that the last check in the loop notices a
    // search that leaves the painter on a different line.
    painter.SetCurrentStaffLine(bass);
    for (const tagCase& entry : cases) {
        SCOPED_TRACE(entry.what);
        // Starting from a real staff line makes the last case meaningful: the search has to write
        // null itself when nothing is near enough.
        CStaffLine* found = treble;
        EXPECT_EQ(line->FindNearestStaffLine(painter, entry.x, entry.y, found), entry.score);
        EXPECT_EQ(found, entry.staffLine);
        // The painter's current staff line stays.
        EXPECT_EQ(painter.GetCurrentStaffLine(), bass);
    }
}

} // namespace
