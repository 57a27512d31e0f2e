/*
 * Checks operations that reshape a column or copy a whole score, and that undo takes them back.
 * The merge tests share a fixture of document, history and transaction: they dump the grid as
 * text, run one operation between Begin and End or Rollback, and compare the dumps before, after
 * and once undone. The score tests build their documents directly and compare tables, settings and
 * ids, because a cloned score must stand on its own and a deleted part must return with its page
 * templates.
 */
#include <array>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "GridTestDocument.h"
#include "score/undo/OpScoreDrumTrack.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

// The order of the members matters: the transaction is built from the addresses of the document,
// its counter and the history, so it is declared last and destroyed first. The constructor body
// runs once all three exist.
struct MergeFixture {
    MergeFixture(int staves, int columns) {
        document.AddPart(1, staves, columns);
        history.SetOwner(&document);
    }
    CSystemManager* Grid() const { return document.Grid(); }
    std::string Dump() const { return DumpGrid(*Grid()); }

    CGridTestDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
};

} // namespace

TEST(SystemMerge, TwoStaffPartWithoutHiddenRowsRefusesAndTheRollbackLeavesTheGrid) {
    MergeFixture f(2, 2);
    const std::string before = f.Dump();
    f.transaction.Begin(1);
    // Merging column 1 into column 0 needs a place for each of its rows, and without a hidden
    // measure there is none. A refusal leaves the transaction open, so the caller has to roll
    // back.
    EXPECT_FALSE(f.Grid()->GetSystem(1)->MergeInto(f.Grid()->GetSystem(0), &f.transaction));
    f.transaction.Rollback();
    EXPECT_EQ(f.Dump(), before);
    // An undo that finds no step answers 0, so the rolled back attempt has left nothing in the
    // history.
    EXPECT_EQ(f.history.Undo(), 0);

    // One hidden trailing measure: the first row is exchanged into it, the second finds no room. The
    // caller's rollback takes the recorded exchange back.
    MergeFixture g(2, 2);
    // Column 0, row 1. This one hidden measure gives room for one of the two moving rows.
    g.document.Measure(0, 1)->SetVisibleDirect(false);
    AddTagged(*g.document.Measure(1, 0), MakeTag("text"), 900, 0x1000);
    const std::string hidden = g.Dump();
    g.transaction.Begin(1);
    EXPECT_FALSE(g.Grid()->GetSystem(1)->MergeInto(g.Grid()->GetSystem(0), &g.transaction));
    // A refusal can come after part of the work is done, so a caller that ignores the false result
    // and skips the rollback keeps a half merged grid.
    EXPECT_NE(g.Dump(), hidden);
    g.transaction.Rollback();
    EXPECT_EQ(g.Dump(), hidden);
    ExpectConsistentCells(*g.Grid());
    EXPECT_EQ(g.history.Undo(), 0);
}

TEST(SystemMerge, OneStaffPartGetsASecondStaffAndLosesTheColumn) {
    MergeFixture f(1, 2);
    CMeasure* moving = f.document.Measure(1, 0);
    AddTagged(*moving, MakeTag("text"), 900, 0x1000);
    // An unusual value, so that the check on the new second staff shows the flags were taken over
    // from the first.
    f.Grid()->GetStaff(0)->SetGroupFlags(0x37);
    const std::string before = f.Dump();
    f.transaction.Begin(1);
    EXPECT_TRUE(f.Grid()->GetSystem(1)->MergeInto(f.Grid()->GetSystem(0), &f.transaction));
    f.transaction.End();
    ASSERT_EQ(f.Grid()->GetStaffCount(), 2);
    ASSERT_EQ(f.Grid()->GetSystemCount(), 1);
    // The same measure object moves into the new row and is not copied, so pointers to it stay
    // valid across the merge.
    EXPECT_EQ(f.Grid()->GetStaff(1)->GetMeasure(0), moving);
    EXPECT_EQ(f.Grid()->GetStaff(1)->GetGroupFlags(), 0x37u);
    ExpectConsistentCells(*f.Grid());
    const std::string after = f.Dump();
    ASSERT_EQ(f.history.Undo(), 1);
    // One undo has to bring back the removed column and also take away the added staff.
    EXPECT_EQ(f.Dump(), before);
    ASSERT_EQ(f.history.Redo(), 1);
    EXPECT_EQ(f.Dump(), after);
}

TEST(SystemMerge, PermuteStavesSwapsMeasuresWithTheirOssiasAndRefusesBadOrders) {
    MergeFixture f(2, 2);
    CSystemManager* grid = f.Grid();
    CStaff* upper = grid->GetStaff(0);
    CStaff* lower = grid->GetStaff(1);
    // Both staves get an ossia in column 0. From here on the test holds on to staff and measure
    // pointers and not to row numbers.
    ASSERT_NE(upper->EnsureOssiaAbove(nullptr, 0, upper), nullptr);
    ASSERT_NE(lower->EnsureOssiaAbove(nullptr, 0, lower), nullptr);
    CSystem* column = grid->GetSystem(0);
    CMeasure* upperMeasure = upper->GetMeasure(0);
    CMeasure* lowerMeasure = lower->GetMeasure(0);
    CMeasure* upperOssia = upper->GetOssiaAbove(0)->GetMeasure(0);
    CMeasure* lowerOssia = lower->GetOssiaAbove(0)->GetMeasure(0);
    const std::string before = f.Dump();

    // Three orders to be refused: one names staff 0 twice, one names index 2 where only 0 and 1
    // exist, and one has three entries for two regular staves. A refusal changes nothing, so the
    // dump stays the same after End.
    const std::array<int32_t, 2> twice{0, 0};
    const std::array<int32_t, 2> outside{1, 2};
    const std::array<int32_t, 3> three{2, 1, 0};
    f.transaction.Begin(1);
    column->PermuteStaves(twice.data(), 2, &f.transaction, 0);
    column->PermuteStaves(outside.data(), 2, &f.transaction, 0);
    column->PermuteStaves(three.data(), 3, &f.transaction, 0);
    f.transaction.End();
    EXPECT_EQ(f.Dump(), before);

    // Entries count regular staves only, so two are enough although ossias are present. The upper
    // staff gets the measure of the lower one and the reverse, and each ossia measure follows its
    // own measure.
    const std::array<int32_t, 2> swap{1, 0};
    f.transaction.Begin(1);
    column->PermuteStaves(swap.data(), 2, &f.transaction, 0);
    f.transaction.End();
    EXPECT_EQ(upper->GetMeasure(0), lowerMeasure);
    EXPECT_EQ(lower->GetMeasure(0), upperMeasure);
    EXPECT_EQ(upper->GetOssiaAbove(0)->GetMeasure(0), lowerOssia);
    EXPECT_EQ(lower->GetOssiaAbove(0)->GetMeasure(0), upperOssia);
    // The second column is left alone without mode 8.
    EXPECT_EQ(upper->GetMeasure(1)->GetStaff(), upper);
    ExpectConsistentCells(*grid);
    ASSERT_EQ(f.history.Undo(), 1);
    EXPECT_EQ(f.Dump(), before);
}

TEST(SystemMerge, SpreadFirstKeySignatureGivesEveryMeasureTheFirstKey) {
    MergeFixture f(3, 1);
    CMeasure* first = f.document.Measure(0, 0);
    CKeySignatureChunk* key = InsertKeySignature(nullptr, 800, first);
    key->ChangeWithUndo(nullptr, 2, CKeySignatureChunk::kFlats, 1);
    // Row 2 starts with a different key and row 1 with none, so the spread has to replace one
    // signature and create another.
    CKeySignatureChunk* other = InsertKeySignature(nullptr, 801, f.document.Measure(0, 2));
    other->ChangeWithUndo(nullptr, 5, CKeySignatureChunk::kSharps, 0);
    const std::string before = f.Dump();
    f.transaction.Begin(1);
    f.Grid()->GetSystem(0)->SpreadFirstKeySignature(&f.transaction);
    f.transaction.End();
    // Starts at row 1, because row 0 is the source of the key.
    for (int row = 1; row < 3; ++row) {
        const CKeySignatureChunk* spread = f.document.Measure(0, row)->GetKeySignature();
        ASSERT_NE(spread, nullptr) << row;
        EXPECT_EQ(spread->GetCount(), 2);
        EXPECT_EQ(spread->GetKind(), CKeySignatureChunk::kFlats);
    }
    ASSERT_EQ(f.history.Undo(), 1);
    // The undo must remove the created signature from row 1 and give row 2 its five sharps back.
    EXPECT_EQ(f.Dump(), before);
}

TEST(ScoreCopy, CloneCarriesTablesAndTheDrumPartOnlyWithItsPart) {
    CGridTestDocument source;
    CPart* drums = source.AddPart(1, 1, 2);
    CPart* melody = source.AddPart(2, 2, 1);
    source.score->SetDrumPart(drums);
    source.score->SetTitleAndComposer("Title", "Composer");
    source.score->SetDefaultTempoDirect(2, 1, 66);
    source.score->SetParamDirect(0, 1);
    ASSERT_TRUE(source.score->GetInstrumentTable().SetName(2, "Oboe"));
    CDrumTrackSettings rhythm;
    rhythm.InsertRange("Rock", 1, 3);
    source.score->SetDrumTrack(&rhythm, drums);
    ASSERT_EQ(source.score->GetDrumPart(), drums);

    CGridTestDocument target;
    // The target counter starts at 5000, so ids taken from it can be told from those of the
    // source.
    target.counter = 5000;
    std::unique_ptr<CScore> whole = source.score->CloneForDocument(&target, nullptr);
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(whole->GetPartCount(), 2);
    // The drum part of the copy is the copy's own first part. A pointer kept from the source would
    // tie the two scores together.
    EXPECT_EQ(whole->GetDrumPart(), whole->GetPart(0));
    EXPECT_NE(whole->GetPart(0)->GetId(), drums->GetId());
    EXPECT_EQ(whole->GetTitle(), "Title");
    EXPECT_EQ(whole->GetComposer(), "Composer");
    int32_t unit = 0, dots = 0, rate = 0;
    whole->GetDefaultTempo(unit, dots, rate);
    EXPECT_EQ(unit, 2);
    EXPECT_EQ(dots, 1);
    EXPECT_EQ(rate, 66);
    // Parameter 0 was set to 1 on the source above, so this shows the value was carried over.
    EXPECT_EQ(whole->GetParam(0), 1);
    EXPECT_EQ(whole->GetDocument(), &target);
    EXPECT_EQ(whole->GetTextStyles().GetStyles().size(), source.score->GetTextStyles().GetStyles().size());
    EXPECT_EQ(whole->GetPart(1)->GetSystemManager()->GetStaffCount(), 2);
    EXPECT_TRUE(whole->GetInstrumentTable() == source.score->GetInstrumentTable());
    EXPECT_EQ(whole->GetInstrumentTable().GetName(2), "Oboe");
    EXPECT_TRUE(whole->GetDrumTrackSettings() == rhythm);
    // Fresh ids from the target's counter for every object of the grid.
    const CSystemManager* copied = whole->GetPart(0)->GetSystemManager();
    const CSystemManager* original = drums->GetSystemManager();
    EXPECT_GT(copied->GetStaff(0)->GetId(), 5000);
    EXPECT_NE(copied->GetStaff(0)->GetId(), original->GetStaff(0)->GetId());
    EXPECT_NE(copied->GetSystem(1)->GetId(), original->GetSystem(1)->GetId());
    EXPECT_NE(copied->GetSystem(1)->GetMeasure(0)->GetId(), original->GetSystem(1)->GetMeasure(0)->GetId());

    // With a part as the second argument the clone holds only that part, and the drum part is set
    // only if it is the one copied. The melody clone below therefore has none.
    std::unique_ptr<CScore> onlyDrums = source.score->CloneForDocument(&target, drums);
    ASSERT_NE(onlyDrums, nullptr);
    ASSERT_EQ(onlyDrums->GetPartCount(), 1);
    EXPECT_EQ(onlyDrums->GetDrumPart(), onlyDrums->GetPart(0));
    std::unique_ptr<CScore> onlyMelody = source.score->CloneForDocument(&target, melody);
    ASSERT_NE(onlyMelody, nullptr);
    EXPECT_EQ(onlyMelody->GetDrumPart(), nullptr);
}

TEST(ScoreCopy, DrumTrackOperationAndItsUndoGiveBackSettingsAndPart) {
    CGridTestDocument document;
    CPart* first = document.AddPart(1, 1, 1);
    CPart* second = document.AddPart(2, 1, 1);
    COperationHistory history;
    history.SetOwner(&document);
    COperationTransaction transaction(&document, &history, &document.counter);
    document.score->SetDrumPart(first);
    // A copy by value, since the operation changes the settings held by the score.
    const CDrumTrackSettings original = document.score->GetDrumTrackSettings();

    CDrumTrackSettings changed;
    changed.InsertRange("Rock", 2, 5);
    transaction.Begin(1);
    // The operation carries the new settings and the new drum part together, so a single undo has
    // to restore both.
    EXPECT_TRUE(transaction.Add(std::make_unique<COpScoreDrumTrack>(document.score.get(), changed, second)));
    transaction.End();
    EXPECT_EQ(document.score->GetDrumPart(), second);
    EXPECT_TRUE(document.score->GetDrumTrackSettings() == changed);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(document.score->GetDrumPart(), first);
    EXPECT_TRUE(document.score->GetDrumTrackSettings() == original);

    // Without a MIDI partner the answer is 0; null settings give the defaults.
    EXPECT_EQ(document.score->SetDrumTrack(nullptr, nullptr), 0);
    EXPECT_TRUE(document.score->GetDrumTrackSettings() == CDrumTrackSettings());
    // The defaults are one entry without a name and not an empty list, which is why the entry can
    // be read on the next line.
    ASSERT_EQ(document.score->GetDrumTrackSettings().GetCount(), 1);
    EXPECT_EQ(document.score->GetDrumTrackSettings().GetEntries().front().GetName(), "");
    EXPECT_EQ(document.score->GetDrumPart(), nullptr);
}

TEST(ScoreCopy, DeletedPartGetsItsPageTemplatesBack) {
    CGridTestDocument document;
    document.AddPart(1, 1, 1);
    CPart* part = document.AddPart(2, 1, 1);
    part->GetPageTemplates().SetMode(3);
    part->GetPageTemplates().SetPaper(5, 1);
    // Copied before the deletion, so the comparison does not depend on the deleted part.
    const CPageTemplateSet changed = part->GetPageTemplates();
    // Guards the test itself: if the changes equalled the defaults, a part restored with fresh
    // templates would pass unnoticed.
    ASSERT_FALSE(changed == CPageTemplateSet());
    COperationHistory history;
    history.SetOwner(&document);
    COperationTransaction transaction(&document, &history, &document.counter);
    ASSERT_TRUE(document.score->DeletePart(part, &transaction));
    ASSERT_EQ(history.Undo(), 1);
    // The part is looked up again by its id, because the old pointer can't be relied on after the
    // deletion and its undo.
    CPart* back = document.score->FindPartById(2);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->GetPageTemplates() == changed);
}
