// Barline operations: endings found across systems, merging and copying values, joining two systems by
// deleting their barline (with undo), and the palette filter.
#include <gtest/gtest.h>

#include <cstdint>

#include "score/model/BarlineChunk.h"
#include "score/model/JumpChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/SystemManager.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/GridTestDocument.h"

namespace {

// Single-bit mode values handed to MatchesCommand in the palette table at the end.
constexpr uint32_t kModeInsert = 0x10;
constexpr uint32_t kModeDeleteGroup = 0x40;
constexpr uint32_t kModeSelect = 0x100;
constexpr uint32_t kModeProperties = 0x100000;

// A one-part score of four systems, so barlines 1 to 3 have a system on both sides while 0 and 4
// have one on a single side only.
class BarlineOperations : public ::testing::Test {
protected:
    void SetUp() override {
        document.AddPart(9000, 1, 4);
        history.SetOwner(&document);
    }
    // Barline k stands left of system k; barline 4 is the part's last.
    CBarlineChunk* Barline(int k) const {
        // The barline is looked up afresh on every call, so after a join the same k can name
        // another barline. With four systems, k = 4 is not below the count and gives the right
        // barline of system 3.
        CSystemManager* grid = document.Grid();
        return k < grid->GetSystemCount() ? grid->GetSystem(k)->GetLeftBarline()
                                          : grid->GetSystem(k - 1)->GetRightBarline();
    }

    CGridTestDocument document;
    COperationHistory history;
    // Must stay declared after the document and the history: its initializer takes their
    // addresses, and members are destroyed in reverse order.
    COperationTransaction transaction{&document, &history, &document.counter};
};

} // namespace

TEST_F(BarlineOperations, EndingsAreFoundUpToTheNearestMarkOrThePartsEnds) {
    // A non-zero mask marks where an ending starts, and the end flag marks where it closes.
    Barline(1)->SetEndingMask(1);
    Barline(3)->SetEndingEnd(true);
    CBarlineChunk* start = nullptr;
    // The backward walk returns the mask it found and hands the barline back through the argument.
    EXPECT_EQ(Barline(3)->FindEndingStart(start), 1);
    EXPECT_EQ(start, Barline(1));
    EXPECT_EQ(Barline(1)->FindEndingEnd(), Barline(3));
    // Without a mark of their own both answer nothing.
    EXPECT_EQ(Barline(2)->FindEndingStart(start), 0);
    // The pointer still held barline 1 from the call before, so a failed search has to clear it.
    EXPECT_EQ(start, nullptr);
    EXPECT_EQ(Barline(2)->FindEndingEnd(), nullptr);

    // A closing barline between them ends both walks.
    Barline(2)->SetEndingEnd(true);
    // The end mark on barline 2 stops the walk from 3 before it reaches the mask on 1.
    EXPECT_EQ(Barline(3)->FindEndingStart(start), 0);
    EXPECT_EQ(Barline(1)->FindEndingEnd(), Barline(2));
    Barline(2)->SetEndingEnd(false);
    Barline(2)->SetEndingMask(2);
    // Now barline 2 opens an ending of its own, which cuts off the forward walk from 1 although
    // barline 3 still carries an end mark.
    EXPECT_EQ(Barline(1)->FindEndingEnd(), nullptr);
    EXPECT_EQ(Barline(3)->FindEndingStart(start), 2);
    EXPECT_EQ(start, Barline(2));

    // Walks that reach the part's ends find nothing.
    Barline(3)->SetEndingEnd(false);
    EXPECT_EQ(Barline(2)->FindEndingEnd(), nullptr);
    Barline(1)->SetEndingMask(0);
    Barline(2)->SetEndingMask(0);
    Barline(1)->SetEndingEnd(true);
    // Barline 1 has the end mark, but only barline 0 lies before it and that has no mask.
    EXPECT_EQ(Barline(1)->FindEndingStart(start), 0);
}

TEST_F(BarlineOperations, MergeCombinesValuesAndCopyLeavesCountAndLayoutMark) {
    CBarlineChunk* a = Barline(1);
    CBarlineChunk* b = Barline(2);
    a->SetEndingMask(2);
    b->SetEndingMask(1);
    b->SetParam(CBarlineChunk::ParamRepeatCount, 3);
    b->SetEndingEnd(true);
    auto* coda = new CJumpChunk(700, 1);
    coda->AttachToBarline(b);
    a->MergeFrom(b);
    // The masks are joined bit by bit: 2 and 1 give 3.
    EXPECT_EQ(a->GetEndingMask(), 3);
    EXPECT_EQ(a->GetParam(CBarlineChunk::ParamRepeatCount), 3);
    EXPECT_TRUE(a->GetEndingEnd());
    EXPECT_EQ(a->GetJumpCount(), 1);
    // The jump is moved, not copied, so the source barline ends up without it.
    EXPECT_EQ(b->GetJumpCount(), 0);

    CBarlineChunk* target = Barline(3);
    // The target's count 4 and layout mark 1 differ from the source's 3 and 2, so a copy that
    // overwrote either would show.
    target->SetParam(CBarlineChunk::ParamRepeatCount, 4);
    target->SetParam(CBarlineChunk::ParamLayoutMark, 1);
    a->SetParam(CBarlineChunk::ParamType, CBarlineChunk::TypeRepeatEnd);
    a->SetParam(CBarlineChunk::ParamLayoutMark, 2);
    transaction.Begin(44000);
    a->CopyPropertiesTo(target, &transaction);
    transaction.End();
    EXPECT_EQ(target->GetType(), CBarlineChunk::TypeRepeatEnd);
    EXPECT_EQ(target->GetEndingMask(), 3);
    EXPECT_TRUE(target->GetEndingEnd());
    EXPECT_EQ(target->GetJumpCount(), 1);
    EXPECT_EQ(target->GetParam(CBarlineChunk::ParamRepeatCount), 4);
    EXPECT_EQ(target->GetParam(CBarlineChunk::ParamLayoutMark), 1);
    // The whole copy is one undo step, which takes back the mask and the added jump together.
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(target->GetEndingMask(), 0);
    EXPECT_EQ(target->GetJumpCount(), 0);
}

TEST_F(BarlineOperations, DeletingABarlineJoinsItsSystemsAndUndoRestoresThem) {
    CSystemManager* grid = document.Grid();
    // The outer barlines have no second system to join, so the call returns false and records
    // nothing.
    EXPECT_FALSE(Barline(4)->DeleteByJoiningSystems(&transaction, false));
    EXPECT_FALSE(Barline(0)->DeleteByJoiningSystems(&transaction, false));
    EXPECT_EQ(history.CountUndoable(), 0);

    CSystem* left = grid->GetSystem(1);
    CSystem* right = grid->GetSystem(2);
    left->SetWidthValue(3000);
    right->SetWidthValue(5000);
    // Ids are kept because the objects are looked up again after undo and compared by id, not by
    // pointer.
    const int32_t rightId = right->GetId();
    CBarlineChunk* barline = Barline(2);
    const int32_t barlineId = barline->GetId();
    barline->SetEndingMask(4);
    barline->SetParam(CBarlineChunk::ParamRepeatCount, 3);
    (new CJumpChunk(701, 2))->AttachToBarline(barline);

    transaction.Begin(44000);
    EXPECT_TRUE(barline->DeleteByJoiningSystems(&transaction, false));
    transaction.End();
    ASSERT_EQ(grid->GetSystemCount(), 3);
    // The joined system takes the sum of both widths: 3000 + 5000 = 8000.
    EXPECT_EQ(grid->GetSystem(1)->GetStoredWidth(), 8000);

    ASSERT_EQ(history.Undo(), 1);
    ASSERT_EQ(grid->GetSystemCount(), 4);
    EXPECT_EQ(grid->GetSystem(1)->GetStoredWidth(), 3000);
    EXPECT_EQ(grid->GetSystem(2)->GetStoredWidth(), 5000);
    EXPECT_EQ(grid->GetSystem(2)->GetId(), rightId);
    // Undo has to bring back the barline's id, mask, repeat count and jump as well as the system.
    CBarlineChunk* restored = Barline(2);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetId(), barlineId);
    EXPECT_EQ(restored->GetEndingMask(), 4);
    EXPECT_EQ(restored->GetParam(CBarlineChunk::ParamRepeatCount), 3);
    EXPECT_EQ(restored->GetJumpCount(), 1);

    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(grid->GetSystemCount(), 3);
    EXPECT_EQ(grid->GetSystem(1)->GetStoredWidth(), 8000);
}

TEST_F(BarlineOperations, PaletteFilterAndCommands) {
    struct Case {
        int barline;
        uint32_t mode, command, extra;
        bool matches;
    };
    // Group deletion matches inner barline 2 but not outer 0, and command 16468 is refused even on
    // the inner one. Selecting needs a non-zero extra value.
    const Case cases[] = {
        {2, kModeDeleteGroup, 0, 0, true},      {0, kModeDeleteGroup, 0, 0, false},
        {4, kModeDeleteGroup, 16457, 0, false}, {2, kModeDeleteGroup, 16468, 0, false},
        {2, kModeSelect, 0, 0, false},          {2, kModeSelect, 0, 1, true},
        {0, kModeInsert, 16465, 0, true},       {0, kModeInsert, 16529, 0, false},
        {4, kModeProperties, 0, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Barline(c.barline)->MatchesCommand(nullptr, c.mode, c.command, c.extra), c.matches)
            << c.barline << " " << c.mode << " " << c.command;

    // Indexed by barline type, so it needs one entry for each type of the loop below. Types 0 and
    // 1 share a command, and types 7 and 8 give the same one as type 4.
    const uint32_t commands[] = {16456, 16456, 16457, 16458, 16459, 16460, 16461, 16459, 16459};
    for (int32_t type = 0; type <= 8; ++type) {
        Barline(1)->SetParam(CBarlineChunk::ParamType, type);
        EXPECT_EQ(Barline(1)->GetPaletteCommandId(), commands[type]) << type;
    }
}
