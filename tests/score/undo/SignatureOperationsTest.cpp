// Clef, key signature and time signature operations on a real score: each edit, its undo and its redo.
#include <gtest/gtest.h>

#include <vector>

#include "UndoTestDocument.h"
#include "score/model/ClefChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/structure/Staff.h"
#include "score/undo/OpClefChg.h"
#include "score/undo/OpClefDel.h"
#include "score/undo/OpTimeSignatureChg.h"
#include "score/undo/OpTimeSignatureDel.h"
#include "score/undo/OpTimeSignatureIns.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

// The fixture starts with an empty document, and each test adds its part. Starting states are
// built through the transaction without a history, so that an undo meets only the edits under
// test. After an undo or redo that recreates a signature or clef, tests fetch it again from the
// grid or by id, because the old pointer is no longer valid.
class SignatureOperations : public ::testing::Test {
protected:
    void SetUp() override { history.SetOwner(&document); }

    // Part 100 with the grid; every system shares one time signature of common time.
    CSystemManager* MakeGrid(int staffCount, int systemCount) {
        CSystemManager* grid = document.AddPart(100, staffCount, systemCount)->GetSystemManager();
        // Inserting at system 0 is enough for the whole grid, since a time signature also covers
        // the systems after it. The id is drawn from the document's counter to keep it distinct
        // from ids handed out later.
        InsertTimeSignatureChunk(grid->GetSystem(0), TakeNextObjectId(&document.counter));
        return grid;
    }
    // The time signature of each system, in system order.
    static std::vector<CTimeSignatureChunk*> Meters(const CSystemManager* grid) {
        // The list has one entry per system, null where a system has no time signature. Tests
        // compare pointers, so they also see whether systems share one object.
        std::vector<CTimeSignatureChunk*> meters;
        for (int i = 0; i < grid->GetSystemCount(); ++i)
            meters.push_back(grid->GetSystem(i)->GetTimeSignature());
        return meters;
    }
    // The key signature of each measure of a staff row.
    static std::vector<CKeySignatureChunk*> Keys(const CStaff* staff) {
        std::vector<CKeySignatureChunk*> keys;
        for (int i = 0; i < staff->GetMeasureCount(); ++i)
            keys.push_back(staff->GetMeasure(i)->GetKeySignature());
        return keys;
    }

    CUndoTestDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    // Edits through this transaction take effect without being recorded, since it has no history.
    COperationTransaction direct{&document, nullptr, &document.counter};
};

} // namespace

TEST_F(SignatureOperations, ATimeSignatureInsertedInTheThirdOfFiveSystemsTakesOverTheRest) {
    CSystemManager* grid = MakeGrid(2, 5);
    CTimeSignatureChunk* common = grid->GetSystem(0)->GetTimeSignature();
    ASSERT_NE(common, nullptr);
    ASSERT_EQ(Meters(grid), std::vector<CTimeSignatureChunk*>(5, common));

    // The id is chosen before the insertion and kept, so that it can be compared with the object
    // that redo creates.
    const int32_t id = transaction.NewObjectId();
    transaction.Begin(44068);
    CTimeSignatureChunk* waltz = InsertTimeSignature(&transaction, grid->GetSystem(2), id);
    ASSERT_NE(waltz, nullptr);
    // The arguments are numerator, denominator and display style. The change lies in the same
    // group as the insertion, so one undo removes both.
    waltz->ChangeWithUndo(&transaction, 3, 4, 1);
    transaction.End();

    EXPECT_EQ(waltz->GetId(), id);
    EXPECT_EQ(Meters(grid), (std::vector<CTimeSignatureChunk*>{common, common, waltz, waltz, waltz}));
    EXPECT_EQ(common->GetSystems(), (std::vector<CSystem*>{grid->GetSystem(0), grid->GetSystem(1)}));
    EXPECT_EQ(waltz->GetFirstMeasure(), grid->GetSystem(2));
    // The full measure of 172032 makes 43008 per quarter, and three quarters make 129024. Index 1
    // is the second staff, so the new duration has to reach more than the top row.
    EXPECT_EQ(grid->GetSystem(4)->GetMeasure(1)->GetDuration(), 129024);
    EXPECT_EQ(grid->GetSystem(1)->GetMeasure(1)->GetDuration(), 172032);

    // Undo gives every system the old meter back and destroys the new time signature (the sanitizer build
    // would report a leak or a link to it).
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(Meters(grid), std::vector<CTimeSignatureChunk*>(5, common));
    EXPECT_EQ(common->GetSystems().size(), 5u);
    EXPECT_EQ(common->GetFirstMeasure(), grid->GetSystem(0));
    EXPECT_EQ(grid->GetSystem(4)->GetMeasure(0)->GetDuration(), 172032);

    // Redo makes it again under the same id.
    ASSERT_EQ(history.Redo(), 1);
    // The undo destroyed the first waltz object, so the new one is fetched from the grid. System 3
    // lies after the insertion point, which shows that the redo spreads the meter again too.
    CTimeSignatureChunk* again = grid->GetSystem(3)->GetTimeSignature();
    ASSERT_NE(again, common);
    EXPECT_EQ(again->GetId(), id);
    EXPECT_EQ(again->GetMeasureDuration(), 129024);
    EXPECT_EQ(Meters(grid), (std::vector<CTimeSignatureChunk*>{common, common, again, again, again}));
}

TEST_F(SignatureOperations, DeletingATimeSignatureFallsBackToTheMeterBeforeIt) {
    CSystemManager* grid = MakeGrid(1, 4);
    CTimeSignatureChunk* common = grid->GetSystem(0)->GetTimeSignature();
    transaction.Begin(44068);
    CTimeSignatureChunk* cut =
        InsertTimeSignature(&transaction, grid->GetSystem(2), transaction.NewObjectId());
    // Numerator 2, style 0 and the hidden flag are set so that the restored object can be checked
    // field by field against something other than a new time signature.
    cut->ChangeWithUndo(&transaction, 2, 0, 0);
    cut->HideWithUndo(&transaction, true);
    transaction.End();
    // The id is saved now because the deletion below destroys the object.
    const int32_t cutId = cut->GetId();

    transaction.Begin(44068);
    EXPECT_TRUE(cut->DeleteWithUndo(&transaction, 0));
    transaction.End();
    EXPECT_EQ(Meters(grid), std::vector<CTimeSignatureChunk*>(4, common));

    // Undoing the deletion restores the time signature with its id, meter and visibility.
    history.Undo();
    CTimeSignatureChunk* back = grid->GetSystem(2)->GetTimeSignature();
    ASSERT_NE(back, common);
    EXPECT_EQ(back->GetId(), cutId);
    EXPECT_EQ(back->GetNumerator(), 2);
    EXPECT_EQ(back->GetDenominator(), 0);
    EXPECT_EQ(back->GetDisplayStyle(), 0);
    EXPECT_TRUE(back->IsHidden());
    EXPECT_EQ(Meters(grid), (std::vector<CTimeSignatureChunk*>{common, common, back, back}));

    // The first system's time signature has nothing before it: its systems are left without one.
    EXPECT_TRUE(DeleteTimeSignatureChunk(common));
    // Only the systems that used the deleted time signature lose theirs. The later ones keep their
    // own.
    EXPECT_EQ(Meters(grid), (std::vector<CTimeSignatureChunk*>{nullptr, nullptr, back, back}));
    // A measure without a time signature still has the full duration of 172032, not zero.
    EXPECT_EQ(grid->GetSystem(0)->GetMeasure(0)->GetDuration(), 172032);
}

TEST_F(SignatureOperations, ChangingASymbolMeterKeepsItsZeroDenominatorForUndo) {
    CSystemManager* grid = MakeGrid(1, 2);
    CTimeSignatureChunk* meter = grid->GetSystem(0)->GetTimeSignature();
    transaction.Begin(44068);
    meter->ChangeWithUndo(&transaction, 3, 4, 1);
    transaction.End();
    EXPECT_EQ(meter->GetMeasureDuration(), 129024);

    history.Undo();
    EXPECT_EQ(meter->GetNumerator(), 4);
    // The stored denominator of 0 marks a meter shown as a symbol, and GetMeter turns it into the
    // 4 used for counting. If the undo kept that 4 instead of the 0, the symbol would come back as
    // plain numbers.
    EXPECT_EQ(meter->GetDenominator(), 0);
    int32_t numerator = 0, denominator = 0;
    meter->GetMeter(numerator, denominator);
    EXPECT_EQ(denominator, 4);
    EXPECT_EQ(meter->GetPaletteCommandId(), 16474u);
}

TEST_F(SignatureOperations, InsertingAtTheFirstSystemOfAMeterLeavesNothingBehind) {
    CSystemManager* grid = MakeGrid(1, 3);
    // The new time signature takes every system of the old one, which is then destroyed, not leaked.
    ASSERT_TRUE(InsertTimeSignatureChunk(grid->GetSystem(0), 9000));
    CTimeSignatureChunk* meter = grid->GetSystem(0)->GetTimeSignature();
    // The id is the one passed in, which shows that the systems hold the new object and not the
    // old one.
    EXPECT_EQ(meter->GetId(), 9000);
    EXPECT_EQ(Meters(grid), std::vector<CTimeSignatureChunk*>(3, meter));
}

TEST_F(SignatureOperations, UndoingAClefDeletionRestoresItCompletely) {
    CSystemManager* grid = document.AddPart(100, 1, 2)->GetSystemManager();
    CMeasure* measure = grid->GetSystem(0)->GetMeasure(0);
    // Clef 500 is the one to fall back to when the later clef is deleted. It is inserted without a
    // history, so the undo steps below do not reach it.
    InsertClefChunk(&direct, measure, 0, 500)->SetKindWithUndo(&direct, CClefChunk::KindTreble);

    transaction.Begin(44070);
    CClefChunk* change = InsertClefChunk(&transaction, measure, 12000, 501);
    ASSERT_NE(change, nullptr);
    change->SetKindWithUndo(&transaction, CClefChunk::KindTablature);
    // Setting string 1 extends an empty tuning to two entries, and string 0 is filled with 0,
    // which gives {0, 45}.
    change->SetTabStringPitchWithUndo(&transaction, 1, 45);
    change->SetHiddenWithUndo(&transaction, true);
    transaction.End();
    // A clef in the middle of a measure becomes the start clef of the next measure on the staff,
    // so insertion, deletion and undo each have to update measures beyond their own.
    EXPECT_EQ(grid->GetSystem(1)->GetMeasure(0)->GetStartClef(), change);

    transaction.Begin(44071);
    EXPECT_TRUE(change->DeleteWithUndo(&transaction, 0));
    transaction.End();
    EXPECT_EQ(measure->FindChunkById(501), nullptr);
    EXPECT_EQ(grid->GetSystem(1)->GetMeasure(0)->GetStartClef()->GetId(), 500);

    history.Undo();
    // The cast gives null both for a missing chunk and for one of another kind, so the check below
    // covers both.
    auto* back = dynamic_cast<CClefChunk*>(measure->FindChunkById(501));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetPosition(), 12000);
    EXPECT_EQ(back->GetKind(), CClefChunk::KindTablature);
    EXPECT_TRUE(back->IsHidden());
    EXPECT_EQ(back->GetTabStringPitches(), (std::vector<int32_t>{0, 45}));
    EXPECT_EQ(grid->GetSystem(1)->GetMeasure(0)->GetStartClef(), back);

    // Undoing the insertion takes the clef away again; the tuning that the insertion extended is gone too.
    history.Undo();
    EXPECT_EQ(measure->FindChunkById(501), nullptr);
    // Redo creates a new clef under the same id, and the recorded kind, tuning and visibility
    // changes then have to find that object instead of the destroyed one.
    history.Redo();
    back = dynamic_cast<CClefChunk*>(measure->FindChunkById(501));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetTabStringPitches(), (std::vector<int32_t>{0, 45}));
}

TEST_F(SignatureOperations, UndoingATuningChangeGivesTheDefaultTuningBack) {
    CSystemManager* grid = document.AddPart(100, 1, 1)->GetSystemManager();
    CMeasure* measure = grid->GetSystem(0)->GetMeasure(0);
    // The staff gets six lines so that strings 0 and 2 have the default pitches 52 and 62 expected
    // below.
    measure->SetLineCount(6);
    CClefChunk* clef = InsertClefChunk(&direct, measure, 0, 500);
    clef->SetKindWithUndo(&direct, CClefChunk::KindTablature);
    EXPECT_EQ(clef->GetTabStringPitch(2), 62);

    transaction.Begin(0);
    clef->SetTabStringPitchWithUndo(&transaction, 2, 61);
    transaction.End();
    // Changing string 2 extends the list to three entries, with 0 for the two strings that were
    // not set.
    EXPECT_EQ(clef->GetTabStringPitches(), (std::vector<int32_t>{0, 0, 61}));
    history.Undo();
    // The undo has to bring back the empty list and not write 62 into it. With no entries left,
    // the pitches come from the default tuning again.
    EXPECT_TRUE(clef->GetTabStringPitches().empty());
    EXPECT_EQ(clef->GetTabStringPitch(2), 62);
    EXPECT_EQ(clef->GetTabStringPitch(0), 52);
}

TEST_F(SignatureOperations, AKeyChangeInsideARunOfMeasures) {
    CSystemManager* grid = document.AddPart(100, 1, 4)->GetSystemManager();
    CStaff* staff = grid->GetStaff(0);
    // The key signature is inserted at the first measure and covers the whole row, as the check
    // below expects.
    CKeySignatureChunk* threeSharps = InsertKeySignature(&direct, 700, staff->GetMeasure(0));
    threeSharps->ChangeWithUndo(&direct, 3, CKeySignatureChunk::kSharps, 1);
    ASSERT_EQ(Keys(staff), std::vector<CKeySignatureChunk*>(4, threeSharps));

    transaction.Begin(44069);
    CKeySignatureChunk* twoFlats = InsertKeySignature(&transaction, 701, staff->GetMeasure(2));
    ASSERT_NE(twoFlats, nullptr);
    twoFlats->ChangeWithUndo(&transaction, 2, CKeySignatureChunk::kFlats, 1);
    transaction.End();

    EXPECT_EQ(Keys(staff), (std::vector<CKeySignatureChunk*>{threeSharps, threeSharps, twoFlats, twoFlats}));
    // Key signatures along a staff are linked in both directions, and an insertion has to set both
    // links.
    EXPECT_EQ(twoFlats->GetPrevious(), threeSharps);
    EXPECT_EQ(threeSharps->GetNext(), twoFlats);
    // The two flats follow three sharps, so three naturals are needed to cancel them. The number
    // depends on the previous key signature and not on the new one.
    EXPECT_EQ(twoFlats->GetNaturalCount(), 3);

    history.Undo();
    EXPECT_EQ(Keys(staff), std::vector<CKeySignatureChunk*>(4, threeSharps));
    // A link left here after the undo would point to the destroyed key signature.
    EXPECT_EQ(threeSharps->GetNext(), nullptr);
    EXPECT_EQ(threeSharps->GetMeasures().size(), 4u);

    history.Redo();
    // Measure 3 lies after the insertion point at measure 2, so finding the key here shows that
    // the redo covers the rest of the row again.
    CKeySignatureChunk* again = staff->GetMeasure(3)->GetKeySignature();
    ASSERT_NE(again, threeSharps);
    EXPECT_EQ(again->GetId(), 701);
    EXPECT_EQ(again->GetCount(), 2);
    EXPECT_EQ(again->GetKind(), CKeySignatureChunk::kFlats);

    // Deleting it with undo and undoing that restores key and visibility.
    again->HideWithUndo(&direct, true);
    // The key signature was hidden without a history, so its visibility can only come back from
    // what the deletion itself recorded.
    transaction.Begin(44069);
    EXPECT_TRUE(again->DeleteWithUndo(&transaction, 0));
    transaction.End();
    EXPECT_EQ(Keys(staff), std::vector<CKeySignatureChunk*>(4, threeSharps));
    history.Undo();
    CKeySignatureChunk* restored = staff->GetMeasure(2)->GetKeySignature();
    ASSERT_NE(restored, threeSharps);
    EXPECT_EQ(restored->GetId(), 701);
    EXPECT_EQ(restored->GetCount(), 2);
    EXPECT_TRUE(restored->IsHidden());
    EXPECT_EQ(restored->GetMode(), 1);
}

TEST_F(SignatureOperations, OperationsOnVanishedTargetsFail) {
    CSystemManager* grid = document.AddPart(100, 1, 2)->GetSystemManager();
    CMeasure* measure = grid->GetSystem(1)->GetMeasure(0);
    CClefChunk* clef = InsertClefChunk(&direct, measure, 8000, 600);
    // The operation is built while the clef still exists, since it takes its target from the
    // object.
    COpClefChg change(clef, CClefChunk::KindBass);
    // Outside a transaction the document has to be set by hand, or the operation would have no
    // score to search.
    change.SetDocument(&document);
    ASSERT_TRUE(DeleteClefChunk(clef));
    // The targets must be dropped before Execute, which then has to look the clef up by its ids
    // and fails. A pointer kept from construction would lead to the deleted clef.
    change.ResetTargets();
    EXPECT_FALSE(change.Execute());

    // A time-signature change on a system that has none.
    COpTimeSignatureChg meter(nullptr, 3, 4, 1);
    // With null as its target the operation has nothing to look up, and Execute must report
    // failure without using the pointer.
    meter.SetDocument(&document);
    EXPECT_FALSE(meter.Execute());
    COpTimeSignatureDel removal(nullptr);
    removal.SetDocument(&document);
    EXPECT_FALSE(removal.Execute());
}
