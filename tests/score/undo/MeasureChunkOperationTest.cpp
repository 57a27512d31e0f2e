// Edits of the chunks that sit in a measure, made the way the editor makes them: inside a transaction with a
// history, then undone and redone; and the same edits without a history, which apply directly.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "score/layout/ChunkPlacement.h"
#include "score/model/ClefChunk.h"
#include "score/model/MeasureSimplePosChunk.h"
#include "score/model/ObjectFactory.h"
#include "score/model/PedalChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/System.h"
#include "score/undo/MultiOperation.h"
#include "score/undo/OpHideChunk.h"
#include "score/undo/OpMeasureChunkDel.h"
#include "score/undo/OpMeasureChunkIns.h"
#include "score/undo/OpMeasureChunkMove.h"
#include "score/undo/OpMeasureChunkSimplePosPitch.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/undo/UndoTestDocument.h"

namespace {

// The tag belongs to this test alone. SetUp registers a factory function for it, so an operation
// that knows a chunk only by its tag can build one.
constexpr uint32_t kTestTag = MakeTag("tstp");

// A positioned symbol the factory can re-create, so that undoing its deletion works as for the real ones.
class CTestPositioned : public CMeasureSimplePosChunk {
public:
    // The last argument is the pitch a new symbol starts with. A re-created symbol therefore comes
    // back at 0x8800C00 until some other step restores the pitch it had before its deletion.
    explicit CTestPositioned(int32_t id) : CMeasureSimplePosChunk(kTestTag, id, 0x8800C00) {}
};

// The signature is the one the factory expects. Only the id matters here, since the function is
// registered for a single tag.
std::unique_ptr<CScoreObject> MakeTestPositioned(uint32_t, int32_t id, int32_t) {
    return std::make_unique<CTestPositioned>(id);
}

// Shared setup for the chunk tests: one part, a history owned by the document, and a transaction
// that records into that history. Tests that need edits applied directly build a second
// transaction with a null history.
class MeasureChunkEdits : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before any undo of a deletion or any insertion by tag, because both go through
        // the factory to create the symbol.
        CObjectFactory::RegisterClass(kTestTag, &MakeTestPositioned);
        document.AddPart(1, 2, 3);
        history.SetOwner(&document);
    }
    // The registration is static and outlives the fixture, so it is taken back by registering null
    // for the tag.
    void TearDown() override { CObjectFactory::RegisterClass(kTestTag, nullptr); }

    // Goes around the transaction, so the history holds nothing about the symbol's arrival and the
    // first recorded group is the edit under test. The position is set before attaching, so the
    // measure sees the final value when it takes the chunk in. Ownership then passes to the
    // measure; the returned pointer is only good while the chunk lives there.
    CTestPositioned* AddSymbol(CMeasure* measure, int32_t id, int32_t position) {
        auto chunk = std::make_unique<CTestPositioned>(id);
        chunk->SetMeasurePosition(position);
        EXPECT_TRUE(chunk->AttachToMeasure(measure));
        return chunk.release();
    }
    // A drag handle of the chunk with the given point.
    CChunkPlacement* Handle(CChunk* chunk, int32_t point) {
        CChunkPlacementPool& pool = document.score->GetPlacementPool();
        // The record stays in the score's placement pool, so callers must not free it. Its chunk
        // and point tell the drag code what is being dragged and by which handle.
        CChunkPlacement* record = pool.GetRecord(pool.Allocate());
        record->Set(0, 0, 3, chunk, point);
        return record;
    }
    // Call this only after a group has been committed and not undone: it dereferences the current
    // entry, and the cast to a reference throws if that entry is not a group.
    const CMultiOperation& Group() const {
        return dynamic_cast<const CMultiOperation&>(*history.GetCurrent());
    }
    // The index is not checked here, so tests assert the child count first.
    const COperation& Child(int i) const { return *Group().GetChild(size_t(i)); }

    CUndoTestDocument document;
    COperationHistory history;
    // Declared last because its initializer takes the addresses of the document, its id counter
    // and the history, which must exist by then and must outlive it.
    COperationTransaction transaction{&document, &history, &document.counter};
};

} // namespace

// Undo runs the children of a group newest first. With the order pitch, hide, delete, the undo
// first brings the chunk back and only then sets its hidden flag and pitch, which need a chunk to
// act on.
TEST_F(MeasureChunkEdits, DeletingAHiddenPositionedSymbolRecordsItsRestoreFirst) {
    CMeasure* measure = document.Measure(1, 0);
    CTestPositioned* symbol = AddSymbol(measure, 500, 0x3000);
    // Differs from the constructor's 0x8800C00, so the check after the undo can tell a restored
    // pitch from the one every new symbol gets.
    symbol->SetPitch(0x8800600);
    symbol->SetHidden(true);

    transaction.Begin(44046);
    EXPECT_TRUE(symbol->DeleteWithUndo(&transaction, 0));
    transaction.End();
    EXPECT_EQ(measure->GetChunkCount(), 0);
    ASSERT_EQ(Group().GetChildCount(), 3u);
    EXPECT_NE(dynamic_cast<const COpMeasureChunkSimplePosPitch*>(&Child(0)), nullptr);
    EXPECT_NE(dynamic_cast<const COpHideChunk*>(&Child(1)), nullptr);
    EXPECT_NE(dynamic_cast<const COpMeasureChunkDel*>(&Child(2)), nullptr);

    ASSERT_EQ(history.Undo(), 1);
    ASSERT_EQ(measure->GetChunkCount(), 1);
    // Looked up again in the measure rather than through the old pointer, because the deletion
    // ended that object's life and the undo has the factory build another with the same id.
    auto* restored = dynamic_cast<CTestPositioned*>(measure->GetChunk(0));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetId(), 500);
    EXPECT_EQ(restored->GetPosition(), 0x3000);
    EXPECT_EQ(restored->GetPitch(), 0x8800600);
    EXPECT_TRUE(restored->IsHidden());

    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(measure->GetChunkCount(), 0);
}

// With a null history no Begin is needed: the deletion is carried out inside the call, and nothing
// remains that could bring the chunk back.
TEST_F(MeasureChunkEdits, DeletingWithoutHistoryDestroysAtOnce) {
    COperationTransaction batch(&document, nullptr, &document.counter);
    CMeasure* measure = document.Measure(0, 0);
    CTestPositioned* symbol = AddSymbol(measure, 501, 100);
    EXPECT_TRUE(symbol->DeleteWithUndo(&batch, 0));
    EXPECT_EQ(measure->GetChunkCount(), 0);
    // A chunk without a measure is left to its holder.
    CTestPositioned detached(502);
    // The chunk lives on the stack, so the call must refuse it by returning false and must not
    // destroy it.
    EXPECT_FALSE(detached.DeleteWithUndo(&batch, 0));
}

// Positions run from 0 to 0x8000 across the content width, counted from the end of the leading
// space. Half the width gives 0x8000 / 2 = 0x4000; three widths would give 0x18000 and are held at
// 0x8000; 5000 units left of the start are held at 0.
TEST_F(MeasureChunkEdits, HorizontalDragsClampAndFoldIntoOneMove) {
    CMeasure* measure = document.Measure(0, 1);
    auto* chunk = new CMeasureChunk(MakeTag("text"), 600);
    chunk->SetMeasurePosition(0x1000);
    chunk->AttachToMeasure(measure);
    CChunkPlacement* handle = Handle(chunk, CChunkPlacement::kPointClef);
    const int32_t width = measure->GetContentWidth();
    // A drag over a measure without content width changes nothing, so the expectations below would
    // be meaningless without this.
    ASSERT_GT(width, 0);
    const int32_t left = measure->GetLeadingWidth();

    transaction.Begin(44001);
    chunk->HandleEditAction(handle, left - 5000, 0, &transaction);
    EXPECT_EQ(chunk->GetPosition(), 0);
    chunk->HandleEditAction(handle, left + width / 2, 0, &transaction);
    EXPECT_EQ(chunk->GetPosition(), 0x4000);
    chunk->HandleEditAction(handle, left + 3 * width, 0, &transaction);
    EXPECT_EQ(chunk->GetPosition(), 0x8000);
    transaction.End();

    // Three drag steps leave one child, from the position before the first step (0x1000) to that
    // after the last (0x8000). The positions 0 and 0x4000 in between are not kept, so a single
    // undo takes back the whole drag.
    ASSERT_EQ(Group().GetChildCount(), 1u);
    const auto* move = dynamic_cast<const COpMeasureChunkMove*>(&Child(0));
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->GetOldPosition(), 0x1000);
    EXPECT_EQ(move->GetNewPosition(), 0x8000);
    history.Undo();
    EXPECT_EQ(chunk->GetPosition(), 0x1000);
}

// Unlike the plain chunk above, a positioned symbol is not held at the right edge but carried over
// into the following measure, and it takes the third argument of the drag as its pitch.
TEST_F(MeasureChunkEdits, PositionedSymbolDraggedPastItsMeasureMovesToTheNext) {
    CMeasure* first = document.Measure(0, 0);
    CMeasure* second = document.Measure(1, 0);
    CTestPositioned* symbol = AddSymbol(first, 700, 0x2000);
    CChunkPlacement* handle = Handle(symbol, CChunkPlacement::kPointPositioned);
    // One and a half content widths past the leading space: 0xC000 in the first measure's scale,
    // which is 0x8000 for the whole first measure and 0x4000 into the second.
    const int32_t x = first->GetLeadingWidth() + first->GetContentWidth() * 3 / 2;

    transaction.Begin(44001);
    symbol->HandleEditAction(handle, x, 0x8800400, &transaction);
    transaction.End();
    EXPECT_EQ(symbol->GetMeasure(), second);
    EXPECT_EQ(symbol->GetPosition(), 0x4000);
    EXPECT_EQ(symbol->GetPitch(), 0x8800400);
    EXPECT_EQ(first->GetChunkCount(), 0);

    history.Undo();
    ASSERT_EQ(first->GetChunkCount(), 1);
    // The same object comes back, not a copy. A move between measures hands the chunk over,
    // whereas undoing a deletion builds a new one.
    EXPECT_EQ(first->GetChunk(0), symbol);
    EXPECT_EQ(symbol->GetPosition(), 0x2000);
    EXPECT_EQ(symbol->GetPitch(), 0x8800C00);
    history.Redo();
    EXPECT_EQ(symbol->GetMeasure(), second);
}

// No measure precedes the first one, so a drag to the left of its content has nowhere to carry the
// symbol; it stays in its measure at position 0.
TEST_F(MeasureChunkEdits, PositionedSymbolDraggedBeforeTheFirstMeasureStopsAtZero) {
    CMeasure* first = document.Measure(0, 0);
    CTestPositioned* symbol = AddSymbol(first, 701, 0x2000);
    CChunkPlacement* handle = Handle(symbol, CChunkPlacement::kPointPositioned);
    COperationTransaction batch(&document, nullptr, &document.counter);
    symbol->HandleEditAction(handle, first->GetLeadingWidth() - 100, 0x8800400, &batch);
    EXPECT_EQ(symbol->GetMeasure(), first);
    EXPECT_EQ(symbol->GetPosition(), 0);
}

// A drag turns a distance into a share of the content width, so a width of zero gives no scale to
// work with and both position and pitch stay as they were.
TEST_F(MeasureChunkEdits, DragsDoNothingWithoutContentWidth) {
    CMeasure* measure = document.Measure(0, 0);
    // The leading space takes the whole column.
    measure->GetSystem()->SetLeadingWidth(measure->GetSystem()->GetLaidOutWidth());
    // Confirms that the leading space really used up the column before the drag is tried.
    ASSERT_EQ(measure->GetContentWidth(), 0);
    CTestPositioned* symbol = AddSymbol(measure, 702, 0x2000);
    symbol->HandleEditAction(Handle(symbol, CChunkPlacement::kPointPositioned), 50, 0x8800400, &transaction);
    EXPECT_EQ(symbol->GetPosition(), 0x2000);
    EXPECT_EQ(symbol->GetPitch(), 0x8800C00);
}

// No Begin precedes the call: hiding opens and closes a group of its own, which is why a labelled
// entry stands in the history right afterwards.
TEST_F(MeasureChunkEdits, HidingIsItsOwnLabelledGroup) {
    CTestPositioned* symbol = AddSymbol(document.Measure(2, 1), 800, 0);
    symbol->SetHiddenWithUndo(&transaction, true);
    EXPECT_TRUE(symbol->IsHidden());
    ASSERT_NE(history.GetCurrent(), nullptr);
    EXPECT_EQ(history.GetCurrent()->GetLabel(), 44115u);
    history.Undo();
    EXPECT_FALSE(symbol->IsHidden());
}

// Target and position are given outright here, without the geometry of a drag. The undo has to
// restore both the owning measure and the old position, since 0x5000 belongs to the target only.
TEST_F(MeasureChunkEdits, MovingToAnotherMeasureIsUndone) {
    CMeasure* source = document.Measure(0, 1);
    CMeasure* target = document.Measure(2, 1);
    CTestPositioned* symbol = AddSymbol(source, 900, 0x1000);
    transaction.Begin(44001);
    symbol->MoveToMeasureWithUndo(&transaction, target, 0x5000);
    transaction.End();
    EXPECT_EQ(symbol->GetMeasure(), target);
    EXPECT_EQ(symbol->GetPosition(), 0x5000);
    ASSERT_EQ(target->GetChunkCount(), 1);
    history.Undo();
    EXPECT_EQ(symbol->GetMeasure(), source);
    EXPECT_EQ(symbol->GetPosition(), 0x1000);
    EXPECT_EQ(target->GetChunkCount(), 0);
}

// An insertion can fail when it is applied, and Add then returns false. The group stays open and
// usable after that, so the third insertion succeeds, and the count of 1 shows that the failed
// ones left nothing in the measure.
TEST_F(MeasureChunkEdits, InsertingATagThatMakesNoMeasureChunkFails) {
    CMeasure* measure = document.Measure(0, 0);
    transaction.Begin(44001);
    EXPECT_FALSE(transaction.Add(std::make_unique<COpMeasureChunkIns>(measure, MakeTag("zzzz"), 77, 0, 0)));
    EXPECT_FALSE(transaction.Add(std::make_unique<COpMeasureChunkIns>(measure, MakeTag("meas"), 78, 0, 0)));
    EXPECT_TRUE(transaction.Add(std::make_unique<COpMeasureChunkIns>(measure, kTestTag, 79, 0x7000, 0)));
    transaction.End();
    ASSERT_EQ(measure->GetChunkCount(), 1);
    EXPECT_EQ(measure->GetChunk(0)->GetId(), 79);
    EXPECT_EQ(measure->GetChunk(0)->GetPosition(), 0x7000);
}

// A measure keeps its chunks sorted by position. Moving the first from 0x1000 to 0x3000 carries it
// past the one at 0x2000, so the two swap indexes even though no operation was recorded.
TEST_F(MeasureChunkEdits, PositionWithoutHistoryResortsTheMeasure) {
    CMeasure* measure = document.Measure(1, 1);
    CTestPositioned* early = AddSymbol(measure, 1000, 0x1000);
    CTestPositioned* late = AddSymbol(measure, 1001, 0x2000);
    COperationTransaction batch(&document, nullptr, &document.counter);
    early->SetPositionWithUndo(&batch, 0x3000);
    EXPECT_EQ(measure->GetChunk(0), late);
    EXPECT_EQ(measure->GetChunk(1), early);
}

// Chunks at one position keep the order they were added in, and a file keeps that order: undoing the deletion
// or the move of one of them puts it back where it stood among the others, for every kind of measure chunk.
TEST_F(MeasureChunkEdits, UndoPutsAChunkBackInItsPlaceAmongTheChunksAtItsPosition) {
    struct SCase {
        const char* name;
        // Adds one chunk at 0x2000 and returns it. The transaction is for the kinds whose insert
        // function wants one; the positioned symbol ignores it.
        std::function<CMeasureChunk*(CMeasure*, COperationTransaction*)> add;
    };
    const SCase cases[] = {
        {"positioned symbol",
         [this](CMeasure* measure, COperationTransaction*) { return AddSymbol(measure, 700, 0x2000); }},
        {"clef", [](CMeasure* measure,
                    COperationTransaction* direct) { return InsertClefChunk(direct, measure, 0x2000, 700); }},
        {"pedal mark",
         [](CMeasure* measure, COperationTransaction* direct) {
             return InsertPedal(direct, measure, CPedalChunk::kKindDown, 0x2000);
         }},
    };
    // Without a history, so that inserting the clef or pedal mark creates no entry and the only
    // group to undo is the deletion or move.
    COperationTransaction direct(&document, nullptr, &document.counter);
    for (const SCase& c : cases) {
        for (const bool move : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (move ? " moved" : " deleted"));
            CMeasure* measure = document.Measure(2, 1);
            // Each round ends with an undo that puts its chunks back, so the measure has to be
            // emptied before the next of the six rounds.
            ASSERT_TRUE(measure->ClearContents(nullptr, false));
            CMeasureChunk* chunk = c.add(measure, &direct);
            ASSERT_NE(chunk, nullptr);
            AddSymbol(measure, 701, 0x2000);
            AddSymbol(measure, 702, 0x2000);
            // Compares by id rather than by pointer, because undoing a deletion makes a new object
            // and the original pointer must not be used after it.
            auto ids = [measure] {
                std::vector<int32_t> list;
                for (int i = 0; i < measure->GetChunkCount(); ++i)
                    list.push_back(measure->GetChunk(i)->GetId());
                return list;
            };
            const std::vector<int32_t> before = ids();
            // The chunk under test stands first among three at the same position, so putting it
            // back at the end of its equals would show. The id is read from the chunk because the
            // pedal mark is not given one by the test.
            ASSERT_EQ(before.front(), chunk->GetId());

            transaction.Begin(0);
            if (move)
                chunk->SetPositionWithUndo(&transaction, 0x5000);
            else
                chunk->DeleteWithUndo(&transaction, 0);
            transaction.End();
            const std::vector<int32_t> after = ids();
            // With ids 700, 701 and 702, a deletion leaves 701, 702 and a move to 0x5000 leaves
            // 701, 702, 700. If nothing had changed, the undo check below would prove nothing.
            ASSERT_NE(after, before);
            ASSERT_EQ(history.Undo(), 1);
            EXPECT_EQ(ids(), before);
            ASSERT_EQ(history.Redo(), 1);
            EXPECT_EQ(ids(), after);
            // A second undo shows that the place is still known after a redo. It also leaves the
            // cursor before the group, so the commit of the next round replaces this group and
            // does not pile up on it.
            ASSERT_EQ(history.Undo(), 1);
            EXPECT_EQ(ids(), before);
        }
    }
}
