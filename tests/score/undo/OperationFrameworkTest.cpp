// Groups, merging, inversion and the transaction, on the measures of a real score.
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "UndoTestDocument.h"
#include "score/undo/MultiOperation.h"
#include "score/undo/OpMeasureParam.h"
#include "score/undo/OpScoreParam.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

// A fresh measure holds 2286 for this parameter; the tests use that number as the untouched state.
constexpr int kDistance = CMeasure::ParamDistanceAbove;
constexpr uint32_t kDeleteRest = 44047;

// Fixture with two measures to edit and a transaction that records into the history. Tests that
// must not record create a local transaction with a null history.
class OperationFramework : public ::testing::Test {
protected:
    void SetUp() override {
        document.AddPart(100, 2, 2);
        history.SetOwner(&document);
        // The two differ in both indexes, so an operation that reached the wrong measure would
        // show up in the other one's value.
        a = document.Measure(0, 0);
        b = document.Measure(1, 1);
    }

    CUndoTestDocument document;
    COperationHistory history;
    // Its initializer takes the addresses of the members above, so it has to stay below them.
    COperationTransaction transaction{&document, &history, &document.counter};
    CMeasure* a = nullptr;
    CMeasure* b = nullptr;
};

} // namespace

// Having no children counts as success, and inverting still yields a group and not null. The label
// is not carried over to the inverse (0 instead of 44047), while a group with a name passes it on
// with a suffix.
TEST_F(OperationFramework, EmptyGroupExecutesAndInvertsToAnEmptyGroup) {
    CMultiOperation group(kDeleteRest);
    EXPECT_TRUE(group.Execute());
    std::unique_ptr<COperation> inverse = group.CreateInverse();
    auto* inverseGroup = dynamic_cast<CMultiOperation*>(inverse.get());
    ASSERT_NE(inverseGroup, nullptr);
    EXPECT_EQ(inverseGroup->GetChildCount(), 0u);
    EXPECT_EQ(inverseGroup->GetLabel(), 0u);

    CMultiOperation named(std::string("Move"));
    EXPECT_EQ(named.CreateInverse()->GetName(), "Move - inverted");
}

// Plain parameter operations do not merge even on the same target, so the three steps 2286 to 1, 1
// to 2 and 2 to 3 stay three children. The inverse starts with 3 to 2 and ends with 1 to 2286.
TEST_F(OperationFramework, InverseRunsTheChildrenNewestFirst) {
    transaction.Begin(kDeleteRest);
    for (int32_t value : {1, 2, 3})
        ASSERT_TRUE(transaction.Add(std::make_unique<COpMeasureParam>(a, kDistance, value)));
    ASSERT_EQ(transaction.GetOpenGroup()->GetChildCount(), 3u);
    transaction.End();
    EXPECT_EQ(a->GetParam(kDistance), 3);

    // Running a^-1 before c^-1 would leave 2 behind; the inverse of [a, b, c] is [c^-1, b^-1, a^-1].
    std::unique_ptr<COperation> inverse = history.GetCurrent()->CreateInverse();
    auto* group = static_cast<CMultiOperation*>(inverse.get());
    ASSERT_EQ(group->GetChildCount(), 3u);
    auto* first = dynamic_cast<COpMeasureParam*>(group->GetChild(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetOldValue(), 3);
    EXPECT_EQ(first->GetNewValue(), 2);
    // Executed directly and not through the history, whose cursor therefore does not move.
    EXPECT_TRUE(inverse->Execute());
    EXPECT_EQ(a->GetParam(kDistance), 2286);
}

// A drag adds an operation per step, and each step that continues an earlier one is folded into
// it: the old value of the first and the new value of the last survive.
TEST_F(OperationFramework, DragStepsMergeIntoOneChildPerTarget) {
    transaction.Begin(kDeleteRest);
    for (int32_t step : {100, 200, 300})
        transaction.Add(
            std::make_unique<CDragParamOperation>(a, kDistance, step, COperation::MergeChunkMove));
    transaction.Add(std::make_unique<COpMeasureParam>(b, kDistance, 7));
    // The merge looks past the newest child: the operation on the other measure stands in between,
    // yet this step still joins child 0 and turns its 2286 to 300 into 2286 to 400.
    transaction.Add(std::make_unique<CDragParamOperation>(a, kDistance, 400, COperation::MergeChunkMove));

    const CMultiOperation* group = transaction.GetOpenGroup();
    ASSERT_EQ(group->GetChildCount(), 2u);
    auto* drag = dynamic_cast<CDragParamOperation*>(group->GetChild(0));
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->OldValue(), 2286);
    EXPECT_EQ(drag->NewValue(), 400);
    EXPECT_NE(dynamic_cast<COpMeasureParam*>(group->GetChild(1)), nullptr);
    transaction.End();

    // Undo takes the whole drag back to the value before its first step.
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(a->GetParam(kDistance), 2286);
    EXPECT_EQ(b->GetParam(kDistance), 2286);
}

// Two operations merge only if they share a merge key other than MergeNone and the second starts
// at the value where the first ended. The first always goes from 0 to 100, so a second that starts
// at 150 is kept apart even with the same key.
TEST_F(OperationFramework, OperationsThatDoNotChainOrShareAKeyStaySeparate) {
    struct Case {
        const char* what;
        int32_t secondKey;
        int32_t secondStart; // the value the measure holds when the second operation is built
        size_t children;
    } cases[] = {
        {"continues the first drag", COperation::MergeChunkMove, 100, 1},
        {"starts elsewhere", COperation::MergeChunkMove, 150, 2},
        {"other merge key on the same target", COperation::MergeSystemResize, 100, 2},
        {"no merge key", COperation::MergeNone, 100, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from 0, whatever the previous one left behind.
        a->SetParamDirect(kDistance, 0);
        COperationTransaction local(&document, nullptr, &document.counter);
        local.Begin(0);
        local.Add(std::make_unique<CDragParamOperation>(a, kDistance, 100, COperation::MergeChunkMove));
        // Changes the value behind the transaction's back. An operation takes its old value from
        // the measure when it is built, so this has to happen before the next line constructs the
        // second one.
        a->SetParamDirect(kDistance, c.secondStart);
        local.Add(std::make_unique<CDragParamOperation>(a, kDistance, 200, c.secondKey));
        // Read before End, since the open group is gone once the outermost level closes.
        EXPECT_EQ(local.GetOpenGroup()->GetChildCount(), c.children);
        local.End();
    }
}

// Only the outermost End hands the group to the history. The inner Begin just raises the depth:
// its label 0 is dropped, and its operations land in the group that the outer Begin labelled.
TEST_F(OperationFramework, NestedLevelsCommitOneGroupAtTheOutermostEnd) {
    transaction.Begin(kDeleteRest);
    transaction.Begin(0);
    ASSERT_TRUE(transaction.Add(std::make_unique<COpMeasureParam>(a, kDistance, 5)));
    transaction.End();
    EXPECT_EQ(history.GetCount(), 0);
    EXPECT_EQ(transaction.GetDepth(), 1);
    // The modified flag and the autosave count also wait for the commit, although the parameter
    // has already been changed by Add.
    EXPECT_FALSE(document.modified);

    transaction.End();
    ASSERT_EQ(history.GetCount(), 1);
    EXPECT_EQ(history.GetCurrent()->GetLabel(), kDeleteRest);
    EXPECT_EQ(static_cast<const CMultiOperation*>(history.GetCurrent())->GetChildCount(), 1u);
    EXPECT_TRUE(document.modified);
    EXPECT_EQ(document.autosaveEdits, 1);
    EXPECT_EQ(transaction.GetDepth(), 0);
    EXPECT_EQ(transaction.GetOpenGroup(), nullptr);

    // An End without an open level changes nothing.
    transaction.End();
    EXPECT_EQ(transaction.GetDepth(), 0);
}

// A group without children is thrown away at End, so an action that turned out to change nothing
// gives the user no empty undo step and does not mark the document as modified.
TEST_F(OperationFramework, EmptyGroupLeavesHistoryAndModifiedFlagAlone) {
    transaction.Begin(kDeleteRest);
    transaction.End();
    EXPECT_EQ(history.GetCount(), 0);
    EXPECT_FALSE(document.modified);
    EXPECT_EQ(document.autosaveEdits, 0);
}

// Add needs an open group, with or without a history. Otherwise it returns false and the operation
// is dropped unexecuted, so callers have to check the result or call Begin first.
TEST_F(OperationFramework, AddOutsideAGroupAppliesNothing) {
    EXPECT_FALSE(transaction.Add(std::make_unique<COpMeasureParam>(a, kDistance, 5)));
    EXPECT_EQ(a->GetParam(kDistance), 2286);

    COperationTransaction batch(&document, nullptr, &document.counter);
    EXPECT_FALSE(batch.Add(std::make_unique<COpMeasureParam>(a, kDistance, 5)));
    EXPECT_EQ(a->GetParam(kDistance), 2286);
    EXPECT_EQ(history.GetCount(), 0);
}

// Inside a group, operations are executed even when there is no history; End then discards the
// group, so neither the history nor the modified flag sees it.
TEST_F(OperationFramework, TransactionWithoutHistoryAppliesAndRecordsNothing) {
    COperationTransaction batch(&document, nullptr, &document.counter);
    // Batch code opens a group around its work so that operations it adds directly are applied.
    batch.Begin(0);
    EXPECT_TRUE(batch.Add(std::make_unique<COpMeasureParam>(a, kDistance, 5)));
    EXPECT_TRUE(batch.Add(std::make_unique<COpScoreParam>(document.score.get(), 0, 1)));
    batch.End();
    EXPECT_EQ(a->GetParam(kDistance), 5);
    EXPECT_EQ(document.score->GetParam(0), 1);
    EXPECT_EQ(history.GetCount(), 0);
    EXPECT_FALSE(document.modified);

    // The undo-recording twins call the plain setters when there is no history, group or not.
    EXPECT_TRUE(b->SetParam(&batch, kDistance, 9));
    EXPECT_EQ(b->GetParam(kDistance), 9);
    EXPECT_TRUE(document.score->SetParam(&batch, 0, 0));
    EXPECT_EQ(document.score->GetParam(0), 0);
    EXPECT_TRUE(b->SetParam(nullptr, kDistance, 10));
    EXPECT_EQ(b->GetParam(kDistance), 10);
    EXPECT_EQ(history.GetCount(), 0);
}

// With a history the same setters go through Add, so they need the open group. Two different
// targets, a measure and the score, end up in one entry and are undone and redone together.
TEST_F(OperationFramework, TwinsRecordIntoTheOpenGroupWithAHistory) {
    transaction.Begin(kDeleteRest);
    EXPECT_TRUE(b->SetParam(&transaction, CMeasure::ParamLineCount, 3));
    EXPECT_TRUE(document.score->SetParam(&transaction, 0, 1));
    transaction.End();
    EXPECT_EQ(b->GetParam(CMeasure::ParamLineCount), 3);
    EXPECT_EQ(document.score->GetParam(0), 1);
    ASSERT_EQ(history.GetCount(), 1);

    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(b->GetParam(CMeasure::ParamLineCount), 5);
    EXPECT_EQ(document.score->GetParam(0), 0);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(b->GetParam(CMeasure::ParamLineCount), 3);
    EXPECT_EQ(document.score->GetParam(0), 1);
}

// Rollback reverts what the open group has applied and drops all levels at once, not just the
// innermost. The distance goes 6, 5, 2286, and depth falls from 2 to 0.
TEST_F(OperationFramework, RollbackUndoesTheOpenGroupFromAnyDepth) {
    transaction.Begin(kDeleteRest);
    transaction.Begin(0);
    transaction.Add(std::make_unique<COpMeasureParam>(a, kDistance, 5));
    transaction.Add(std::make_unique<COpMeasureParam>(a, kDistance, 6));
    transaction.Add(std::make_unique<COpScoreParam>(document.score.get(), 0, 1));
    transaction.Rollback();

    EXPECT_EQ(a->GetParam(kDistance), 2286);
    EXPECT_EQ(document.score->GetParam(0), 0);
    EXPECT_EQ(transaction.GetDepth(), 0);
    EXPECT_EQ(transaction.GetOpenGroup(), nullptr);
    EXPECT_EQ(history.GetCount(), 0);
    EXPECT_FALSE(document.modified);

    // The levels the caller had opened are gone; its Ends do nothing, and the next group starts clean.
    transaction.End();
    transaction.End();
    // Without an open group a rollback has nothing to revert and must leave the state usable for
    // the Begin that follows.
    transaction.Rollback();
    transaction.Begin(kDeleteRest);
    transaction.Add(std::make_unique<COpMeasureParam>(a, kDistance, 7));
    transaction.End();
    EXPECT_EQ(history.GetCount(), 1);
}

// Without a shared counter a transaction counts for itself from 1. With one, it advances the
// document's counter and returns the new value, so ids stay distinct among all transactions using
// that counter.
TEST_F(OperationFramework, NewObjectIdsFromAPrivateOrTheSharedCounter) {
    COperationTransaction own(nullptr, nullptr, nullptr);
    EXPECT_EQ(own.NewObjectId(), 1);
    EXPECT_EQ(own.NewObjectId(), 2);

    int32_t before = document.counter.load();
    EXPECT_EQ(transaction.NewObjectId(), before + 1);
    EXPECT_EQ(document.counter.load(), before + 1);
}

// Several transactions may draw ids from one document counter in parallel, so reading and
// advancing it has to be a single atomic step.
TEST_F(OperationFramework, ConcurrentTransactionsNeverHandOutTheSameId) {
    constexpr int kThreads = 4;
    constexpr int kIds = 5000;
    int32_t before = document.counter.load();
    // Sized in advance so that the outer vector never reallocates while the threads run. Each
    // thread appends only to its own inner vector, which makes a lock unnecessary.
    std::vector<std::vector<int32_t>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop goes on changing it while the thread
        // runs.
        threads.emplace_back([this, &taken, t] {
            COperationTransaction pageBuilder(&document, nullptr, &document.counter);
            for (int i = 0; i < kIds; ++i)
                taken[size_t(t)].push_back(pageBuilder.NewObjectId());
        });
    }
    // All threads must have finished before their lists are read.
    for (std::thread& thread : threads)
        thread.join();

    std::set<int32_t> unique;
    for (const std::vector<int32_t>& ids : taken)
        unique.insert(ids.begin(), ids.end());
    // A set drops duplicates, so the full 4 * 5000 = 20000 entries mean that no id was given out
    // twice. The counter check below adds that none was skipped.
    EXPECT_EQ(unique.size(), size_t(kThreads * kIds));
    EXPECT_EQ(document.counter.load(), before + kThreads * kIds);
}
