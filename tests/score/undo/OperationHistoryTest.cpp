// The undo history: cursor, undo and redo, the redo tail, the drop-down lists and the autosave count.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UndoTestDocument.h"
#include "score/undo/MultiOperation.h"
#include "score/undo/OpMeasureParam.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

// A fresh measure holds 609 for this parameter, the value expected whenever everything has been
// undone.
constexpr int kSpacing = CMeasure::ParamLineSpacing;
constexpr uint32_t kDeleteRest = 44047;
constexpr uint32_t kChangeDrumSet = 44160;

// Fixture around a single measure whose line spacing serves as the visible state: each undo or
// redo can be checked by the one number it leaves.
class OperationHistory : public ::testing::Test {
protected:
    void SetUp() override {
        document.AddPart(100, 1, 1);
        history.SetOwner(&document);
        measure = document.Measure(0, 0);
    }
    // One user action: sets the line spacing inside a group with the label.
    void Edit(int32_t spacing, uint32_t label = kDeleteRest) {
        // The setter records only into an open group, and closing the group commits it, so each
        // call adds exactly one entry to the history.
        transaction.Begin(label);
        measure->SetParam(&transaction, kSpacing, spacing);
        transaction.End();
    }
    int32_t Spacing() const { return measure->GetParam(kSpacing); }

    CUndoTestDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    CMeasure* measure = nullptr;
};

} // namespace

// The cursor marks the last applied entry. Undo returns 1 and steps back, redo steps forward, and
// both return 0 at their end of the list without changing anything. With nothing applied, the
// current entry is null.
TEST_F(OperationHistory, UndoAndRedoWalkTheCursor) {
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(history.Undo(), 0);
    EXPECT_EQ(history.Redo(), 0);
    EXPECT_EQ(history.GetCurrent(), nullptr);

    Edit(700);
    const COperation* first = history.GetCurrent();
    Edit(800, kChangeDrumSet);
    EXPECT_EQ(Spacing(), 800);
    EXPECT_NE(history.GetCurrent(), first);

    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(Spacing(), 700);
    EXPECT_EQ(history.GetCurrent(), first);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(Spacing(), 609);

    // Everything undone: the cursor stands before the first group.
    EXPECT_FALSE(history.CanUndo());
    EXPECT_TRUE(history.CanRedo());
    EXPECT_EQ(history.GetCurrent(), nullptr);
    EXPECT_EQ(history.CountUndoable(), 0);
    EXPECT_EQ(history.CountRedoable(), 2);
    EXPECT_EQ(history.Undo(), 0);
    // The leftover row shows that the list is cleared before filling, even when there is nothing
    // to show.
    std::vector<std::string> rows{"stale"};
    history.FillList(rows, COperationHistory::UndoCommand);
    EXPECT_TRUE(rows.empty());
    history.FillList(rows, COperationHistory::RedoCommand);
    // Redo rows run in the order in which redo would apply them, so the oldest undone entry comes
    // first.
    EXPECT_EQ(rows, (std::vector<std::string>{"Delete rest", "Change Drum Set"}));

    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(Spacing(), 700);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(Spacing(), 800);
    EXPECT_EQ(history.Redo(), 0);
    EXPECT_EQ(history.CountUndoable(), 2);
    EXPECT_EQ(history.CountRedoable(), 0);
}

// A commit first drops every entry behind the cursor. After two undos only the first entry (609 to
// 700) is applied, so the new edit (700 to 650) replaces the other two and the count is 2.
TEST_F(OperationHistory, NewEditAfterUndoDiscardsTheRedoTail) {
    Edit(700);
    Edit(800);
    Edit(900);
    history.Undo();
    history.Undo();
    EXPECT_EQ(Spacing(), 700);

    Edit(650);
    EXPECT_EQ(history.GetCount(), 2);
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(history.Redo(), 0);
    EXPECT_EQ(Spacing(), 650);
    history.Undo();
    history.Undo();
    EXPECT_EQ(Spacing(), 609);

    // From before the first group a new edit replaces all of them.
    Edit(610);
    EXPECT_EQ(history.GetCount(), 1);
    history.Undo();
    // The cursor stands before the only entry, so dropping the redo tail empties the history.
    history.DiscardRedo();
    EXPECT_EQ(history.GetCount(), 0);
    EXPECT_FALSE(history.CanRedo());
}

// Groups are added straight to the history because a transaction would discard them for being
// empty. Even entries get one label and odd ones the other, so a row's text tells which end of the
// list it came from.
TEST_F(OperationHistory, ListsShowAtMostAThousandRowsNewestFirst) {
    for (int i = 0; i < 1500; ++i)
        history.Add(std::make_unique<CMultiOperation>(i % 2 == 0 ? kDeleteRest : kChangeDrumSet));
    EXPECT_EQ(history.CountUndoable(), 1500);

    std::vector<std::string> rows;
    history.FillList(rows, COperationHistory::UndoCommand);
    // The cap cuts off the far end: of 1500 entries the undo list shows 1499 down to 500.
    ASSERT_EQ(rows.size(), 1000u);
    EXPECT_EQ(rows.front(), "Change Drum Set"); // entry 1499, the newest
    EXPECT_EQ(rows[1], "Delete rest");
    history.FillList(rows, COperationHistory::RedoCommand);
    EXPECT_TRUE(rows.empty());
    rows.push_back("stale");
    // An unknown command also clears the rows and adds none.
    history.FillList(rows, 12345);
    EXPECT_TRUE(rows.empty());

    for (int i = 0; i < 1500; ++i)
        history.Undo();
    history.FillList(rows, COperationHistory::RedoCommand);
    ASSERT_EQ(rows.size(), 1000u);
    EXPECT_EQ(rows.front(), "Delete rest"); // entry 0, the oldest
}

// A commit, an undo and a redo each count once, giving 3; a redo that finds nothing does not
// count.
TEST_F(OperationHistory, AutosaveCountsCommitsUndosAndRedosOfScoreDocuments) {
    Edit(700);
    EXPECT_EQ(document.autosaveEdits, 1);
    history.Undo();
    history.Redo();
    EXPECT_EQ(document.autosaveEdits, 3);
    history.Redo(); // nothing to redo: no count
    EXPECT_EQ(document.autosaveEdits, 3);

    // A document without a score (MIDI only) is never autosaved by edits; neither is a history without owner.
    class CMidiOnlyDocument : public CDocumentContext {
    public:
        void OnAutosaveEdit() override { ++edits; }
        // Stays 0 as long as the history does not report edits to a document that has no score.
        int edits = 0;
    } midiOnly;
    COperationHistory midiHistory;
    midiHistory.SetOwner(&midiOnly);
    midiHistory.Add(std::make_unique<CMultiOperation>(kDeleteRest));
    midiHistory.Undo();
    EXPECT_EQ(midiOnly.edits, 0);
    COperationHistory ownerless;
    ownerless.Add(std::make_unique<CMultiOperation>(kDeleteRest));
    // An owner is needed only for notifications: undo works without one.
    EXPECT_EQ(ownerless.Undo(), 1);
}
