// What the System Manager and the relink ask of staves and grids: voice programs, the start symbols carried
// onto a hidden first measure, the removal of detached ossia staves and the system spacing of every column.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "midi/model/MidiInstrument.h"
#include "score/model/ClefChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/GridTestDocument.h"
#include "tests/score/structure/ScoreBytes.h"

namespace {

// Ties the grid test document to an undo history and a transaction. Members are built in the order
// they are declared, so the history exists before the transaction takes its address; the id
// counter comes from the base, which is built before both.
struct StavesDocument : CGridTestDocument {
    COperationHistory history;
    COperationTransaction transaction{this, &history, &counter};
    StavesDocument() { history.SetOwner(this); }
    // One undo step, undo back to the bytes before and redo to those after.
    void ExpectOneStep(const std::vector<uint8_t>& before) {
        // Taken before the undo, because the redo must bring back exactly these bytes. A failed
        // ASSERT further down leaves only this helper, and the calling test goes on.
        const std::vector<uint8_t> after = SaveScoreBytes(*score);
        EXPECT_NE(after, before);
        // A count of exactly 1 means that everything a test does to prepare its score must stay
        // out of the history.
        EXPECT_EQ(history.CountUndoable(), 1);
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(SaveScoreBytes(*score), before);
        ASSERT_EQ(history.Redo(), 1);
        EXPECT_EQ(SaveScoreBytes(*score), after);
    }
};

} // namespace

TEST(SystemManagerStaves, VoiceProgramFollowsTheEntryUnlessTheVoiceHasItsOwn) {
    StavesDocument document;
    CPart* part = document.AddPart(1, 1, 1);
    CStaff* staff = part->GetSystemManager()->GetStaff(0);
    CInstrumentTable& table = document.score->GetInstrumentTable();
    ASSERT_GT(table.GetCount(), 1);
    // Points the staff at entry 1, which the ASSERT above has shown to exist. No voice has a
    // program of its own yet, so all four answer with the entry's.
    staff->SetTemplateValue(1);
    const uint8_t entryProgram = uint8_t(table.GetProgram(1));
    for (int voice = 0; voice < 4; ++voice)
        EXPECT_EQ(staff->GetVoiceProgram(voice), entryProgram);
    // Five steps further modulo 128 always differs from the entry's program and stays in 0 to 127:
    // 125, for instance, gives 2.
    staff->ChangeVoiceProgram(nullptr, 2, uint8_t((entryProgram + 5) % 128));
    EXPECT_EQ(staff->GetVoiceProgram(2), (entryProgram + 5) % 128);
    // Voices run from 0 to 3. An index on either side of that range answers 0 and not the entry's
    // program.
    EXPECT_EQ(staff->GetVoiceProgram(4), 0);
    EXPECT_EQ(staff->GetVoiceProgram(-1), 0);
}

TEST(SystemManagerStaves, StartSymbolsAreCarriedOntoAHiddenFirstMeasure) {
    StavesDocument document;
    CPart* part = document.AddPart(1, 1, 3);
    CSystemManager* grid = part->GetSystemManager();
    CStaff* staff = grid->GetStaff(0);
    // One staff with three columns: column 0 is hidden, so column 1 is the first shown measure. It
    // gets the bass clef and the key signature that column 0 must show afterwards.
    document.Measure(0, 0)->SetVisibleDirect(false);
    document.Measure(1, 0)->SetVisibleDirect(true);
    document.Measure(2, 0)->SetVisibleDirect(true);
    AddClef(*document.Measure(1, 0), TakeNextObjectId(&document.counter), 0, CClefChunk::KindBass);
    InsertKeySignature(nullptr, TakeNextObjectId(&document.counter), document.Measure(1, 0))
        ->ChangeWithUndo(nullptr, 2, 128, 1);
    // Linking comes before the bytes are saved, so whatever it changes belongs to the starting
    // state and not to the step under test.
    staff->LinkKeysAndClefs();
    const std::vector<uint8_t> before = SaveScoreBytes(*document.score);
    // There is no Begin or End around this call, yet one undoable step is expected below, so the
    // call has to open and close the step itself.
    staff->CarryStartSymbols(&document.transaction);
    const CMeasure* first = document.Measure(0, 0);
    ASSERT_NE(first->FindStartClefChunk(), nullptr);
    EXPECT_EQ(first->FindStartClefChunk()->GetKind(), CClefChunk::KindBass);
    ASSERT_NE(first->GetKeySignature(), nullptr);
    EXPECT_EQ(first->GetKeySignature()->GetCount(), 2);
    EXPECT_EQ(first->GetKeySignature()->GetKind(), 128);
    document.ExpectOneStep(before);

    // A shown first measure, or a staff without a shown measure, is left alone.
    StavesDocument shown;
    CPart* other = shown.AddPart(1, 1, 2);
    shown.Measure(0, 0)->SetVisibleDirect(true);
    other->GetSystemManager()->GetStaff(0)->CarryStartSymbols(&shown.transaction);
    shown.Measure(0, 0)->SetVisibleDirect(false);
    shown.Measure(1, 0)->SetVisibleDirect(false);
    other->GetSystemManager()->GetStaff(0)->CarryStartSymbols(&shown.transaction);
    // Both calls share this history, so a count of 0 covers the two cases at once and also rules
    // out an empty step.
    EXPECT_EQ(shown.history.CountUndoable(), 0);
}

TEST(SystemManagerStaves, DetachedOssiaStavesGoAndSystemSpacingReachesEveryColumn) {
    StavesDocument document;
    CPart* part = document.AddPart(1, 2, 2);
    CSystemManager* grid = part->GetSystemManager();
    // Rows: ossia above (attached to staff 1), regular, regular, ossia above with nothing below it.
    grid->CreateStaff(0, 1, 1);
    // The last argument is the row index. The part starts with two regular rows; inserting at 1
    // puts the first ossia between them, and index 3 then appends the second one at the end.
    grid->CreateStaff(0, 1, 3);
    grid->FillStaffRow(1, nullptr, &document.counter);
    grid->FillStaffRow(3, nullptr, &document.counter);
    ASSERT_EQ(grid->GetStaffCount(), 4);
    // Relinking before the bytes are saved keeps its changes out of the step that the removal
    // records.
    grid->RelinkUpdateStaves();
    const std::vector<uint8_t> before = SaveScoreBytes(*document.score);
    grid->RemoveDetachedOssias(&document.transaction);
    // Row 3 has no row below it and goes. The ossia in row 1 still stands over the regular row 2,
    // so three rows of kinds 0, 1 and 0 remain.
    ASSERT_EQ(grid->GetStaffCount(), 3);
    EXPECT_EQ(grid->GetStaff(0)->GetOssiaKind(), 0);
    EXPECT_EQ(grid->GetStaff(1)->GetOssiaKind(), 1);
    EXPECT_EQ(grid->GetStaff(2)->GetOssiaKind(), 0);
    document.ExpectOneStep(before);

    StavesDocument spacing;
    CPart* spaced = spacing.AddPart(1, 1, 3);
    const std::vector<uint8_t> unspaced = SaveScoreBytes(*spacing.score);
    // Here the caller opens and closes the step. The three columns are changed inside it, which is
    // why the history holds one step and not three.
    spacing.transaction.Begin(0);
    spaced->GetSystemManager()->SetSystemSpacingAll(&spacing.transaction, 1234);
    spacing.transaction.End();
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(spaced->GetSystemManager()->GetSystem(column)->GetProperty(CSystem::PropertySpacing), 1234);
    spacing.ExpectOneStep(unspaced);
}
