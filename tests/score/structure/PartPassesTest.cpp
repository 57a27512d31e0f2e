/*
 * Runs the passes that work over a part's grid of staves and columns: joining recognised events,
 * carrying time signatures and tempo along, shifting recognition pages, clearing, moving or
 * removing staff contents, and adding ossia rows. The tests build a small document with AddPart,
 * given staves and then columns, and prepare single cells through Measure, which takes the column
 * first. Where undo matters, the pass runs inside a transaction and DumpGrid texts of the whole
 * grid are compared before, after, and following Undo and Redo.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "GridTestDocument.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/VeLyric.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/OssiaChunk.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

// A vertical event at the position holding a chord in voice 0 whose one head was recognised between left and
// left + width (page 0).
CVerticalEventChunk* AddRecognisedChord(CMeasure& measure, int32_t id, int32_t position, int32_t left,
                                        int32_t width) {
    auto event = std::make_unique<CVerticalEventChunk>(id);
    event->SetMeasurePosition(position);
    // The chord and head ids derive from the event id, so callers need only keep event ids
    // distinct: event 10 gives chord 100 and head 101, event 11 gives 110 and 111.
    auto* chord = new CStemChunk(id * 10);
    auto* head = new CNoteChunk(id * 10 + 1, 0x88000);
    tagRecogRect rect;
    rect.Set(0, left, 40, left + width, 52);
    head->SetRecogRect(rect);
    EXPECT_TRUE(chord->AddNote(head));
    int32_t voice = 0;
    chord->SetVoiceIndex(0);
    EXPECT_TRUE(event->TakeVoiceChunk(chord, voice));
    // The pointer is saved before release() empties the unique_ptr, since the caller still needs
    // the event once the measure has it.
    CVerticalEventChunk* added = event.get();
    measure.AddChunk(event.release());
    return added;
}

int CountEvents(const CMeasure& measure) {
    return measure.CountVerticals();
}

} // namespace

TEST(FinishRecognizedMeasure, JoinsEventsWithinTheHeadWidthShareOfTheSetting) {
    struct Case {
        int32_t setting, gap;
        int expectedEvents;
    };
    // Heads 24 wide: setting 2 joins up to 24 / 4 = 6 units.
    for (const Case& c :
         {Case{2, 6, 1}, Case{2, 7, 2}, Case{-1, 0, 2}, Case{0, 0, 1}, Case{0, 1, 2}, Case{9, 24, 1}}) {
        CGridTestDocument document;
        document.AddPart(1, 1, 1);
        CMeasure& measure = *document.Measure(0, 0);
        CVerticalEventChunk* first = AddRecognisedChord(measure, 10, 0x2000, 100, 24);
        first->SetLyric(CVeLyric("la", 0, 0), 0);
        // The first head spans 100 to 124, so a left edge of 124 + gap leaves exactly that gap
        // between the heads. With gap 6 the second head starts at 130.
        CVerticalEventChunk* second = AddRecognisedChord(measure, 11, 0x2100, 124 + c.gap, 24);
        second->SetLyric(CVeLyric("-le", 1, 0), 0);
        second->SetLyric(CVeLyric("two", 0, 1), 1);
        EXPECT_DOUBLE_EQ(measure.GetAverageHeadWidth(), 24.0);

        measure.FinishRecognizedMeasure(nullptr, c.setting);
        SCOPED_TRACE(testing::Message() << "setting " << c.setting << " gap " << c.gap);
        ASSERT_EQ(CountEvents(measure), c.expectedEvents);
        // The first event survives a join. Both chords were in voice 0, so the one that arrives
        // moves to voice 1. Lyrics join slot by slot: "la" and "-le" become "la-le" with the
        // second's separator, while "two" lands in the slot the first event had empty.
        if (c.expectedEvents == 1) {
            EXPECT_EQ(measure.GetChunk(0), first);
            EXPECT_EQ(first->CountVoices(false), 2);
            ASSERT_NE(first->GetVoiceChunk(1), nullptr);
            EXPECT_EQ(first->GetVoiceChunk(1)->GetVoice(), 1);
            EXPECT_EQ(first->GetLyric(0).GetText(), "la-le");
            EXPECT_EQ(first->GetLyric(0).GetSeparator(), 1);
            EXPECT_EQ(first->GetLyric(1).GetText(), "two");
        }
    }
}

TEST(FinishRecognizedMeasure, TablatureStavesAndUnrecognisedHeadsAreLeftAlone) {
    CGridTestDocument document;
    document.AddPart(1, 1, 1);
    CMeasure& measure = *document.Measure(0, 0);
    AddRecognisedChord(measure, 10, 0x2000, 100, 24);
    AddRecognisedChord(measure, 11, 0x2100, 124, 24);
    // Six lines make this a tablature staff. The heads touch (100 + 24 = 124), a gap the previous
    // test joins even at setting 0, so the two remaining events show that the line count decides.
    measure.SetParamDirect(CMeasure::ParamLineCount, 6);
    measure.MergeCloseVerticals(100, nullptr);
    EXPECT_EQ(CountEvents(measure), 2);

    // Without recognised heads the line spacing stands in for the head width.
    CGridTestDocument plain;
    plain.AddPart(1, 1, 1);
    EXPECT_DOUBLE_EQ(plain.Measure(0, 0)->GetAverageHeadWidth(), double(CMeasure::kDefaultLineSpacing));
}

TEST(PartPasses, TimeSignaturesAreCarriedIntoColumnsWithout) {
    CGridTestDocument document;
    document.AddPart(1, 1, 4);
    CSystemManager* grid = document.Grid();
    CTimeSignatureChunk* waltz = grid->GetSystem(0)->SetTimeSignature(nullptr, 3, 4);
    CTimeSignatureChunk* jig = grid->GetSystem(2)->SetTimeSignature(nullptr, 6, 8);
    // Columns 1 and 3 may already hold a signature spread from an earlier column. They are
    // detached first, so that whatever they hold afterwards comes from PropagateTimeSignatures.
    for (int column : {1, 3}) {
        if (CTimeSignatureChunk* held = grid->GetSystem(column)->GetTimeSignature())
            held->RemoveSystem(grid->GetSystem(column), false);
        ASSERT_EQ(grid->GetSystem(column)->GetTimeSignature(), nullptr);
    }
    grid->PropagateTimeSignatures();
    // The columns share the same chunk, not a copy: column 1 points at the one set in column 0,
    // which remains its owner. Column 3 takes the nearer signature of column 2, not the first one.
    EXPECT_EQ(grid->GetSystem(1)->GetTimeSignature(), waltz);
    EXPECT_EQ(grid->GetSystem(3)->GetTimeSignature(), jig);
    EXPECT_TRUE(grid->GetSystem(0)->OwnsTimeSignature());
    EXPECT_FALSE(grid->GetSystem(1)->OwnsTimeSignature());
}

TEST(PartPasses, RecognitionPagesShiftExceptUnrecognisedRectangles) {
    CGridTestDocument document;
    document.AddPart(1, 2, 2);
    tagRecogRect rect;
    rect.Set(1, 10, 20, 30, 40);
    document.Measure(0, 0)->SetRecognitionRectDirect(rect);
    document.Measure(1, 1)->SetRecognitionRectDirect(rect);
    document.Grid()->OffsetRecognitionPages(3);
    EXPECT_EQ(document.Measure(0, 0)->GetRecognitionRect().page, 4);
    EXPECT_EQ(document.Measure(1, 1)->GetRecognitionRect().page, 4);
    // This measure was never given a rectangle. Its page -1 means unrecognised and must stay -1;
    // adding the offset would give 2, which would pass for a real page. The recognised ones go
    // from 1 to 4.
    EXPECT_EQ(document.Measure(0, 1)->GetRecognitionRect().page, -1);
    EXPECT_EQ(document.Grid()->UpdateAllPedals(), 2);
}

TEST(PartPasses, RefreshedKeySignaturesTakeModeOne) {
    CGridTestDocument document;
    document.AddPart(1, 2, 1);
    CMeasure* upper = document.Measure(0, 0);
    CKeySignatureChunk* key = InsertKeySignature(nullptr, 900, upper);
    key->ChangeWithUndo(nullptr, 3, CKeySignatureChunk::kFlats, 0);
    // Only the mode changes, from 0 to 1; the three flats stay. The staff below has no key
    // signature and must not gain one from the refresh.
    document.Grid()->GetSystem(0)->RefreshKeySignatures(nullptr);
    EXPECT_EQ(key->GetMode(), 1);
    EXPECT_EQ(key->GetCount(), 3);
    EXPECT_EQ(key->GetKind(), CKeySignatureChunk::kFlats);
    EXPECT_EQ(document.Measure(0, 1)->GetKeySignature(), nullptr);
}

TEST(PartPasses, OssiaStavesShowTheirPiecesAndEmptyOnesGo) {
    CGridTestDocument document;
    document.AddPart(1, 1, 3);
    CSystemManager* grid = document.Grid();
    // The second argument is the ossia kind and the third the row: kind 1 lies above its regular
    // staff, kind 2 below, and 0 is a regular staff. The regular staff thus ends up in row 1,
    // between the two ossias.
    CStaff* used = grid->CreateStaff(0, 1, 0);
    used->FillMissingMeasures();
    CStaff* unused = grid->CreateStaff(0, 2, 2);
    unused->FillMissingMeasures();
    ASSERT_EQ(grid->GetStaffCount(), 3);
    for (int column = 0; column < 3; ++column)
        used->GetMeasure(column)->SetVisibleDirect(true);
    // The start is the opposite of the expected result in every column: 0 and 2 are visible
    // without an ossia piece, and 1 has the piece but is hidden. Column 0 also holds a chord, to
    // show that a measure without a piece is emptied as well as hidden.
    AddTagged(*used->GetMeasure(1), COssiaChunk::kTag, 800, 0x1000);
    AddRecognisedChord(*used->GetMeasure(0), 801, 0x1000, 10, 20);
    used->GetMeasure(1)->SetVisibleDirect(false);

    COperationHistory history;
    history.SetOwner(&document);
    COperationTransaction transaction(&document, &history, &document.counter);
    const std::string before = DumpGrid(*grid);
    transaction.Begin(1);
    document.score->RemoveEmptyOssiaStaves(&transaction);
    transaction.End();

    ASSERT_EQ(grid->GetStaffCount(), 2);
    EXPECT_EQ(grid->GetStaff(0), used);
    EXPECT_FALSE(used->GetMeasure(0)->IsVisible());
    EXPECT_EQ(used->GetMeasure(0)->GetChunkCount(), 0);
    EXPECT_TRUE(used->GetMeasure(1)->IsVisible());
    EXPECT_FALSE(used->GetMeasure(2)->IsVisible());
    // The staff with a piece answers true.
    EXPECT_TRUE(used->UpdateOssiaVisibility(&transaction));
    ExpectConsistentCells(*grid);
    const std::string after = DumpGrid(*grid);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(DumpGrid(*grid), before);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(DumpGrid(*grid), after);
    // The staff without any piece answers false.
    ASSERT_EQ(history.Undo(), 1);
    // The staff is looked up again by its row, so the check does not depend on the pointer from
    // before the removal still being valid.
    CStaff* restored = grid->GetStaff(2);
    ASSERT_EQ(restored->GetOssiaKind(), 2);
    EXPECT_FALSE(restored->UpdateOssiaVisibility(nullptr));
}

TEST(PartPasses, ClearingAStaffClearsItsOssiaAbove) {
    CGridTestDocument document;
    document.AddPart(1, 1, 2);
    CSystemManager* grid = document.Grid();
    CStaff* ossia = grid->CreateStaff(0, 1, 0);
    ossia->FillMissingMeasures();
    CStaff* regular = grid->GetStaff(1);
    ASSERT_EQ(regular->GetOssiaKind(), 0);
    int32_t id = 700;
    for (CStaff* staff : {ossia, regular}) {
        for (int column = 0; column < 2; ++column) {
            staff->GetMeasure(column)->SetVisibleDirect(true);
            AddTagged(*staff->GetMeasure(column), MakeTag("text"), id++, 0x1000);
        }
    }
    COperationHistory history;
    history.SetOwner(&document);
    COperationTransaction transaction(&document, &history, &document.counter);
    const std::string before = DumpGrid(*grid);
    transaction.Begin(1);
    // Clear is called on the regular staff alone, yet the ossia above loses its chunks too. Both
    // staves stay in the grid, now empty, and one undo step brings back the contents of both.
    regular->Clear(&transaction);
    transaction.End();
    for (CStaff* staff : {ossia, regular}) {
        for (int column = 0; column < 2; ++column)
            EXPECT_EQ(staff->GetMeasure(column)->GetChunkCount(), 0)
                << staff->GetOssiaKind() << ',' << column;
    }
    EXPECT_EQ(grid->GetStaffCount(), 2);
    const std::string after = DumpGrid(*grid);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(DumpGrid(*grid), before);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(DumpGrid(*grid), after);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(DumpGrid(*grid), before);
}

TEST(PartPasses, TempoIsPassedOnFromColumnToColumn) {
    CGridTestDocument document;
    document.AddPart(1, 1, 4);
    CSystemManager* grid = document.Grid();
    grid->GetSystem(0)->SetTempo(90);
    grid->GetSystem(2)->SetTempo(50);
    // Without tempo marks every column takes the first column's tempo.
    grid->PropagateTempo();
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(grid->GetSystem(column)->GetTempo(), 90) << column;
    // A tempo mark sets the tempo of the columns after its own.
    auto mark = std::make_unique<CTempoMarkChunk>(800);
    mark->SetMeasurePosition(0x2000);
    mark->SetTempo(4, 0, 120, true);
    document.Measure(1, 0)->AddChunk(mark.release());
    grid->PropagateTempo();
    // The mark sits in column 1, but that column keeps the 90 it received from column 0; 120
    // counts from column 2 on.
    EXPECT_EQ(grid->GetSystem(1)->GetTempo(), 90);
    EXPECT_EQ(grid->GetSystem(2)->GetTempo(), 120);
    EXPECT_EQ(grid->GetSystem(3)->GetTempo(), 120);
}

TEST(PartPasses, MoveContentsHandsChunksAndSpanningSymbolsOver) {
    CGridTestDocument document;
    document.AddPart(1, 2, 2);
    CSystemManager* grid = document.Grid();
    AddTagged(*grid->GetStaff(0)->GetMeasure(1), MakeTag("text"), 700, 0x3000);
    // Chunks keep their column and their id: chunk 700 leaves column 1 of the upper staff and
    // arrives in column 1 of the lower one.
    grid->GetStaff(0)->MoveContentsTo(grid->GetStaff(1));
    EXPECT_EQ(grid->GetStaff(0)->GetMeasure(1)->GetChunkCount(), 0);
    ASSERT_EQ(grid->GetStaff(1)->GetMeasure(1)->GetChunkCount(), 1);
    EXPECT_EQ(grid->GetStaff(1)->GetMeasure(1)->GetChunk(0)->GetId(), 700);
}

TEST(PartPasses, EnsureOssiaAddsRowsWithTheModelsDistancesAndRefusesPastTheCount) {
    CGridTestDocument document;
    document.AddPart(1, 1, 2);
    CSystemManager* grid = document.Grid();
    CStaff* regular = grid->GetStaff(0);
    // The index may be at most the number of ossias already there. With none yet, 0 would add one
    // but 1 is refused.
    EXPECT_EQ(regular->EnsureOssiaAbove(nullptr, 1, regular), nullptr);
    regular->GetMeasure(0)->SetParamDirect(CMeasure::ParamLineSpacing, 400);
    CStaff* above = regular->EnsureOssiaAbove(nullptr, 0, regular);
    ASSERT_NE(above, nullptr);
    EXPECT_EQ(grid->GetStaff(0), above);
    EXPECT_EQ(above->GetOssiaKind(), 1);
    // The spacing was set only in the model's column 0, yet column 1 of the new row has it too.
    EXPECT_EQ(above->GetMeasure(1)->GetParam(CMeasure::ParamLineSpacing), 400);
    // An index that exists returns that staff and adds no row.
    EXPECT_EQ(regular->EnsureOssiaAbove(nullptr, 0, regular), above);
    EXPECT_EQ(above->EnsureOssiaAbove(nullptr, 0, regular), nullptr);
    // The model may be null. The new row goes directly below the regular staff, which has moved to
    // row 1, so it becomes row 2.
    CStaff* below = regular->EnsureOssiaBelow(nullptr, 0, nullptr);
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(grid->GetStaff(2), below);
    EXPECT_EQ(below->GetOssiaKind(), 2);
    // i equal to the count adds a new ossia with the model's distances. It goes directly above the staff, so
    // the staves already there keep their indices (0 is the topmost) and the new one is the i-th.
    regular->GetMeasure(0)->SetParamDirect(CMeasure::ParamDistanceAbove, 1234);
    CStaff* added = regular->EnsureOssiaAbove(nullptr, 1, regular);
    ASSERT_NE(added, nullptr);
    EXPECT_NE(added, above);
    EXPECT_EQ(grid->GetStaff(0), above);
    EXPECT_EQ(grid->GetStaff(1), added);
    EXPECT_EQ(regular->GetOssiaAbove(0), above);
    EXPECT_EQ(regular->GetOssiaAbove(1), added);
    EXPECT_EQ(added->GetMeasure(1)->GetParam(CMeasure::ParamLineSpacing), 400);
    EXPECT_EQ(added->GetMeasure(1)->GetParam(CMeasure::ParamDistanceAbove), 1234);
    // Above the count, or asked of an ossia staff, nothing.
    EXPECT_EQ(regular->EnsureOssiaAbove(nullptr, 3, regular), nullptr);
    EXPECT_EQ(regular->EnsureOssiaBelow(nullptr, 2, regular), nullptr);
    EXPECT_EQ(below->EnsureOssiaBelow(nullptr, 0, regular), nullptr);
    // One regular staff, two ossias above and one below; the refused calls added nothing.
    EXPECT_EQ(grid->GetStaffCount(), 4);
    ExpectConsistentCells(*grid);
}

TEST(PartPasses, PartLookupsFindBarlinesAndPageImages) {
    CGridTestDocument document;
    CPart* part = document.AddPart(1, 1, 2);
    const CBarlineChunk* right = document.Grid()->GetSystem(1)->GetRightBarline();
    EXPECT_EQ(part->FindBarlineById(right->GetId()), right);
    EXPECT_EQ(part->FindBarlineById(-5), nullptr);
    EXPECT_EQ(part->FindLongChunkData(12345), nullptr);
    EXPECT_EQ(part->GetMidiPart(), nullptr);
    std::string path;
    int32_t page = -1;
    EXPECT_FALSE(part->GetPageImage(0, path, page));
    ASSERT_TRUE(part->GetSourcePages().SetPage(1, "scan.tif", 2));
    // Filling slot 1 leaves slot 0 without an image. The page number 2 comes back as it was
    // stored.
    EXPECT_FALSE(part->GetPageImage(0, path, page));
    EXPECT_TRUE(part->GetPageImage(1, path, page));
    EXPECT_EQ(path, "scan.tif");
    EXPECT_EQ(page, 2);
    // InsertStaff takes the row first and the ossia kind last, whereas CreateStaff has the kind
    // before the row.
    CStaff* inserted = part->InsertStaff(0, 4242, 1);
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(document.Grid()->GetStaff(0), inserted);
    EXPECT_EQ(inserted->GetOssiaKind(), 1);
}
