/*
 * Exercises the bracket and brace words of staves, the undoable staff property operations and the
 * deletion of whole staves. The grouping tests copy the words into a snapshot, change or normalize
 * them there, and in some cases write them back with Apply, which forms an undo group of its own.
 * The operation and deletion tests edit the staves through a transaction and compare grid dumps
 * across undo and redo. A word holds three bits per group: member, first and last, as in 0x10,
 * 0x20 and 0x40.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GridTestDocument.h"
#include "midi/model/MidiInstrument.h"
#include "score/model/TempoMarkChunk.h"
#include "score/structure/StaffBracketing.h"
#include "score/undo/OpStaffBracketing.h"
#include "score/undo/OpStaffDrumSet.h"
#include "score/undo/OpStaffNameAbbr.h"
#include "score/undo/OpStaffTemplate.h"
#include "score/undo/OpStaffVoiceInstr.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

// A part of the given staves with a history that records the edits.
struct GroupingFixture {
    explicit GroupingFixture(int staves, int systems = 1) {
        part = document.AddPart(1, staves, systems);
        history.SetOwner(&document);
    }
    CStaff* Staff(int row) const { return document.Grid()->GetStaff(row); }
    // Writes the words directly, without history, one per row from the top; there must not be more
    // words than staves.
    void SetWords(const std::vector<uint32_t>& words) {
        for (size_t row = 0; row < words.size(); ++row)
            Staff(int(row))->SetGroupFlags(words[row]);
    }
    std::vector<uint32_t> Words() const {
        std::vector<uint32_t> words;
        for (int row = 0; row < document.Grid()->GetStaffCount(); ++row)
            words.push_back(Staff(row)->GetGroupFlags());
        return words;
    }
    template <typename Edit> void Run(Edit edit) {
        transaction.Begin(1);
        edit(&transaction);
        transaction.End();
    }
    // Undo gives the first dump, redo the second, undo the first again.
    void ExpectRoundTrip(const std::string& before, const std::string& after) {
        // The final undo leaves the old state in place, so checks that follow a call see the staff
        // as it was before the edit.
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(DumpGrid(*document.Grid()), before);
        ASSERT_EQ(history.Redo(), 1);
        EXPECT_EQ(DumpGrid(*document.Grid()), after);
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(DumpGrid(*document.Grid()), before);
    }

    CGridTestDocument document;
    CPart* part = nullptr;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
};

} // namespace

// ---- The grouping snapshot
// ------------------------------------------------------------------------------------

TEST(StaffBracketing, UnchangedSnapshotRecordsNothing) {
    GroupingFixture f(3);
    CStaffBracketing bracketing(f.part);
    ASSERT_EQ(bracketing.GetCount(), 3);
    EXPECT_EQ(bracketing.GetEntry(1).staff, f.Staff(1));
    // A fresh staff has 7 in its lowest group: member, first and last at once, which is a group of
    // one.
    EXPECT_EQ(bracketing.GetEntry(1).flags, 7u);
    bracketing.Apply(&f.transaction);
    EXPECT_FALSE(f.history.CanUndo());
}

TEST(StaffBracketing, ApplyWritesChangedWordsInOneUndoGroup) {
    GroupingFixture f(2);
    const std::string before = DumpGrid(*f.document.Grid());
    CStaffBracketing bracketing(f.part);
    // Both staves become members of the 0x10 and 0x100 groups without first or last bits.
    // Normalizing adds 0x20 and 0x200 to the upper one, 0x117 to 0x337, and 0x40 and 0x400 to the
    // lower one, 0x117 to 0x557.
    bracketing.GetEntry(0).flags = 0x7 | 0x110;
    bracketing.GetEntry(1).flags = 0x7 | 0x110;
    bracketing.NormalizeAll();
    // Apply is called with no open group and brings its own, so both changed words are undone
    // together under one label.
    bracketing.Apply(&f.transaction);
    EXPECT_EQ(f.Words(), (std::vector<uint32_t>{0x337, 0x557}));
    EXPECT_EQ(f.history.CountUndoable(), 1);
    std::vector<std::string> labels;
    f.history.FillList(labels, COperationHistory::UndoCommand);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0], "Change bracketing");
    f.ExpectRoundTrip(before, DumpGrid(*f.document.Grid()));
}

TEST(StaffBracketing, InsertedStaffJoinsTheGroupsOfTheStaffBelow) {
    GroupingFixture f(1);
    f.Staff(0)->SetGroupFlags(0x37);
    // The snapshot is taken before the staff is created, and InsertStaffJoining then adds the
    // missing entry. The new staff takes over the first bits: 0x37 below becomes 0x15, and the new
    // entry gets 0x33.
    CStaffBracketing snapshot(f.part);
    CStaff* added = f.document.Grid()->CreateStaff(900, 0, 0);
    ASSERT_EQ(added->GetRowIndex(), 0);
    snapshot.InsertStaffJoining(0, added, f.Staff(1));
    EXPECT_EQ(snapshot.GetEntry(0).flags, 0x33u);
    EXPECT_EQ(snapshot.GetEntry(1).flags, 0x15u);

    // Below a reference staff the new staff joins upwards and takes over the last bits.
    GroupingFixture g(1);
    g.Staff(0)->SetGroupFlags(0x57);
    CStaffBracketing below(g.part);
    CStaff* appended = g.document.Grid()->CreateStaff(901, 0, 1);
    below.InsertStaffJoining(1, appended, g.Staff(0));
    // The mirror case: the old staff gives up its last bits, 0x57 to 0x13, and the new one below
    // carries them as 0x55.
    EXPECT_EQ(below.GetEntry(0).flags, 0x13u);
    EXPECT_EQ(below.GetEntry(1).flags, 0x55u);
}

TEST(StaffBracketing, InsertedOssiaStaysOutsideTheBrace) {
    GroupingFixture f(1);
    f.Staff(0)->SetGroupFlags(0x307);
    CStaffBracketing snapshot(f.part);
    CStaff* ossia = f.document.Grid()->CreateStaff(900, 1, 0);
    // The regular staff keeps its word, first bit included, and the ossia gets a plain 7 with no
    // share in the 0x100 group.
    snapshot.InsertStaffJoining(0, ossia, f.Staff(1));
    EXPECT_EQ(snapshot.GetEntry(0).flags, 7u);
    EXPECT_EQ(snapshot.GetEntry(1).flags, 0x307u);
    EXPECT_EQ(snapshot.GetStaffName(0), ossia->GetName());
    EXPECT_EQ(snapshot.GetStaffName(5), "");
}

TEST(StaffBracketing, JoinsAtTheEdgesLeaveTheGroup) {
    // Joining a neighbour that does not exist counts as joining a non-member.
    GroupingFixture f(2);
    f.SetWords({0x117, 0x117});
    CStaffBracketing snapshot(f.part);
    // Row 1 has no staff below it, so it loses its 0x100 bit: 0x117 becomes 0x17. The next call
    // does the same at the top for 0x10, giving 0x107.
    snapshot.JoinWithNext(1, 0x100, 0x200, 0x400);
    EXPECT_EQ(snapshot.GetEntry(1).flags, 0x17u);
    snapshot.JoinWithPrevious(0, 0x10, 0x20, 0x40);
    EXPECT_EQ(snapshot.GetEntry(0).flags, 0x107u);
    // A regular staff joining the staff above takes over its last bit.
    snapshot.GetEntry(0).flags = 0x7 | 0x10 | 0x20 | 0x40;
    // The last bit moves down: 0x77 loses 0x40 and becomes 0x37, while 0x17 gains it and becomes
    // 0x57.
    snapshot.JoinWithPrevious(1, 0x10, 0x20, 0x40);
    EXPECT_EQ(snapshot.GetEntry(0).flags, 0x37u);
    EXPECT_EQ(snapshot.GetEntry(1).flags, 0x57u);
}

TEST(StaffBracketing, NormalizeAddsFirstAndLastBitsOnly) {
    GroupingFixture f(4);
    // Two bracket members; stray bits outside the groups (0x8, 0x80000) stay as they are.
    f.SetWords({0x10, 0x10, 0x80008, 0x1});
    CStaffBracketing snapshot(f.part);
    snapshot.Normalize(0x10, 0x20, 0x40);
    EXPECT_EQ(snapshot.GetEntry(0).flags, 0x30u);
    EXPECT_EQ(snapshot.GetEntry(1).flags, 0x50u);
    // Row 3 is a member with no member above it, so it is first and last at once and 0x1 becomes
    // 0x7. Row 2 belongs to no group and stays as it is.
    snapshot.NormalizeAll();
    EXPECT_EQ(snapshot.GetEntry(2).flags, 0x80008u);
    EXPECT_EQ(snapshot.GetEntry(3).flags, 0x7u);
}

// ---- Staff property operations
// --------------------------------------------------------------------------------

TEST(StaffOperations, DrumKitUndoRestoresThePreviousKitNotTheDefault) {
    GroupingFixture f(1);
    CStaff* staff = f.Staff(0);
    CDrumKitTable own;
    own.SetDrumNote(5, CDrumKitTable::kFirstPosition + 8, 40);
    // The staff gets a kit of its own before the edit. With the default kit in place, an undo that
    // merely reset the kit would pass as well.
    staff->GetDrumKits() = own;
    const std::string before = DumpGrid(*f.document.Grid());

    CDrumKitTable changed = own;
    changed.SetDrumNote(5, CDrumKitTable::kFirstPosition + 8, 51);
    f.Run([&](COperationTransaction* t) { staff->SetDrumSet(t, changed); });
    EXPECT_TRUE(staff->GetDrumKits() == changed);
    f.ExpectRoundTrip(before, DumpGrid(*f.document.Grid()));
    EXPECT_TRUE(staff->GetDrumKits() == own);
}

TEST(StaffOperations, NamesTemplateVoiceProgramAndGroupFlagsRoundTrip) {
    GroupingFixture f(1);
    CStaff* staff = f.Staff(0);
    const std::string before = DumpGrid(*f.document.Grid());
    // Four different changes share one group, so a single undo has to take them back together.
    f.Run([&](COperationTransaction* t) {
        t->Add(std::make_unique<COpStaffNameAbbr>(staff, "Violin", "Vl."));
        t->Add(std::make_unique<COpStaffTemplate>(staff, 12));
        t->Add(std::make_unique<COpStaffVoiceInstr>(staff, 2, uint8_t(40)));
        staff->SetBracketFlags(t, 0x337);
    });
    EXPECT_EQ(staff->GetOwnName(), "Violin");
    EXPECT_EQ(staff->GetOwnAbbreviation(), "Vl.");
    EXPECT_EQ(staff->GetInstrumentIndex(), 12);
    EXPECT_EQ(staff->GetVoiceInstrumentSlot(2)->GetOwnProgram(), 40);
    EXPECT_EQ(staff->GetGroupFlags(), 0x337u);
    f.ExpectRoundTrip(before, DumpGrid(*f.document.Grid()));
    // A staff without a name of its own gets an empty own name back; a program of 255 comes back as 255.
    EXPECT_EQ(staff->GetOwnName(), "");
    EXPECT_EQ(staff->GetVoiceInstrumentSlot(2)->GetOwnProgram(), CMidiInstrument::kProgramFromEntry);
}

TEST(StaffOperations, TemplateIndexOutsideAnyTableLeavesTheStaffAndSucceeds) {
    GroupingFixture f(1);
    CStaff* staff = f.Staff(0);
    staff->SetInstrumentIndex(3);
    f.transaction.Begin(1);
    // The first index past the limit. The operation reports success although it changes nothing,
    // so the edit is not treated as failed.
    EXPECT_TRUE(f.transaction.Add(std::make_unique<COpStaffTemplate>(staff, CStaff::kMaxInstrumentEntries)));
    f.transaction.End();
    EXPECT_EQ(staff->GetInstrumentIndex(), 3);
}

TEST(StaffOperations, PathThatNoLongerResolvesFails) {
    GroupingFixture f(2);
    CStaff* staff = f.Staff(1);
    // The operations are built while the staff is still in the grid, because their constructors
    // take it. After RemoveStaff they have to find out for themselves that it is gone.
    auto name = std::make_unique<COpStaffNameAbbr>(staff, "Gone", "");
    auto flags = std::make_unique<COpStaffBracketing>(staff, 0x17u);
    auto voice = std::make_unique<COpStaffVoiceInstr>(staff, 7, uint8_t(1));
    f.document.Grid()->RemoveStaff(staff);
    for (COperation* operation : std::initializer_list<COperation*>{name.get(), flags.get(), voice.get()}) {
        auto* atom = dynamic_cast<CScoreAtomOperation*>(operation);
        atom->SetDocument(&f.document);
        // Makes the operation look for its staff again, so that Execute fails because the staff
        // cannot be found.
        atom->ResetTargets();
        EXPECT_FALSE(operation->Execute());
    }
    // A voice index outside 0..3 fails even on a live staff.
    COpStaffVoiceInstr badVoice(f.Staff(0), 4, 1);
    badVoice.SetDocument(&f.document);
    EXPECT_FALSE(badVoice.Execute());
}

// ---- Deleting a staff
// -----------------------------------------------------------------------------------------

TEST(StaffDelete, OssiaStavesGoAlongAndUndoRestoresEverything) {
    GroupingFixture f(2, 2);
    CSystemManager* grid = f.document.Grid();
    // The rows end up as two ossias of kind 1, the first regular staff, one ossia of kind 2 and
    // the second regular staff. Kind 1 goes with the staff below it and kind 2 with the staff
    // above, so deleting row 2 takes four staves and leaves one.
    for (auto [kind, row] : std::vector<std::pair<int, int>>{{1, 0}, {1, 0}, {2, 3}})
        grid->CreateStaff(0, kind, row)->FillMissingMeasures();
    ASSERT_EQ(grid->GetStaffCount(), 5);
    ExpectConsistentCells(*grid);
    CStaff* staff = f.Staff(2);
    ASSERT_EQ(staff->GetOssiaKind(), 0);
    // From here the staff gets values that differ from the defaults, so that a property lost on
    // the way through delete and undo shows in the dump.
    staff->SetGroupFlags(0x17 | 0x20);
    f.Staff(4)->SetGroupFlags(0x17);
    CDrumKitTable kits;
    kits.SetDrumNote(5, CDrumKitTable::kFirstPosition + 8, 41);
    staff->GetDrumKits() = kits;
    staff->SetNameText("Piano");
    staff->SetAbbreviationText("Pno.");
    staff->SetInstrumentIndex(7);
    staff->GetVoiceInstrument(1, &f.document)->SetProgram(33);
    auto mark = std::make_unique<CTempoMarkChunk>(900);
    mark->SetMeasurePosition(0x2000);
    // release() gives up the pointer, so the measure is responsible for the mark from here on.
    staff->GetMeasure(1)->AddChunk(mark.release());
    const std::string before = DumpGrid(*grid);

    // The deletion opens its own undo group.
    EXPECT_TRUE(staff->Delete(&f.transaction));
    ASSERT_EQ(grid->GetStaffCount(), 1);
    // The surviving staff was a middle member at 0x17. Left alone in its group it becomes first
    // and last too: 0x17 + 0x20 + 0x40 = 0x77.
    EXPECT_EQ(f.Staff(0)->GetGroupFlags(), 0x77u);
    ExpectConsistentCells(*grid);
    EXPECT_EQ(f.history.CountUndoable(), 1);
    std::vector<std::string> labels;
    f.history.FillList(labels, COperationHistory::UndoCommand);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0], "Delete staff");
    const std::string after = DumpGrid(*grid);
    f.ExpectRoundTrip(before, after);
    ExpectConsistentCells(*grid);
}

TEST(StaffDelete, TheLastRegularStaffStays) {
    GroupingFixture f(1, 2);
    f.document.Grid()->CreateStaff(0, 1, 0)->FillMissingMeasures();
    const std::string before = DumpGrid(*f.document.Grid());
    // The ossia in row 0 does not count as a remaining staff, so the one regular staff in row 1 is
    // refused, and the open group stays empty and leaves nothing to undo.
    f.Run([&](COperationTransaction* t) { EXPECT_FALSE(f.Staff(1)->Delete(t)); });
    EXPECT_FALSE(f.history.CanUndo());
    EXPECT_EQ(DumpGrid(*f.document.Grid()), before);
    // An ossia staff may go.
    f.Run([&](COperationTransaction* t) { EXPECT_TRUE(f.Staff(0)->Delete(t)); });
    EXPECT_EQ(f.document.Grid()->GetStaffCount(), 1);
}
