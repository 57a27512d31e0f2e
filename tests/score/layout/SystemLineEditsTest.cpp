// The edits of printed systems and staff lines: each made the way the score view makes it (lay the part out,
// edit one line inside a group), compared with the expected grid, undone and redone.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/layout/LayoutEditor.h"
#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/BarlineChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/TempoMarkChunk.h"
#include "score/structure/Score.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/GridTestDocument.h"

namespace {

constexpr uint32_t kTagText = MakeTag("text");

class CRecordingNotifier : public ILayoutNotifier {
public:
    void ShowMessage(int32_t stringId) override { messages.push_back(stringId); }
    std::vector<int32_t> messages;
};

struct LineEdits : ::testing::Test {
    LineEdits() { history.SetOwner(&doc); }

    // A part of the staves and columns, all measures shown, laid out on Letter: columns of 30000 make lines
    // of two columns, of 20000 lines of three.
    CPart* MakePart(int staves, int columns, int32_t width) {
        part = doc.AddPart(1, staves, columns);
        for (int c = 0; c < columns; ++c) {
            CSystem* system = Grid()->GetSystem(c);
            system->SetWidthValue(width);
            for (int s = 0; s < staves; ++s)
                system->GetMeasure(s)->SetVisibleDirect(true);
        }
        part->Paginate(false);
        return part;
    }
    CSystemManager* Grid() const { return doc.Grid(); }
    CSystemLine* Line(int page, int line) const { return part->GetPage(page)->GetLine(line); }
    std::string Dump() const { return DumpGrid(*Grid()); }
    // A rest of the voice in a new time slice at the position.
    void AddRest(CMeasure& measure, int32_t position, int32_t voice) {
        auto event = std::make_unique<CVerticalEventChunk>(TakeNextObjectId(&doc.counter));
        event->SetMeasurePosition(position);
        auto rest = std::make_unique<CRestChunk>(TakeNextObjectId(&doc.counter), 4);
        rest->SetVoiceIndex(voice);
        int32_t slot = voice;
        ASSERT_TRUE(event->TakeVoiceChunk(rest.get(), slot));
        rest.release();
        measure.AddChunk(event.release());
    }
    // Runs the edit in one group (its own, with ownGroup), checks that it is one undo step, that undo gives
    // back the grid it started from and redo the edited one; the edited dump is returned.
    template <typename Edit> std::string EditUndoRedo(Edit edit, bool ownGroup = false) {
        const std::string before = Dump();
        const int groups = history.GetCount();
        if (!ownGroup)
            transaction.Begin(1);
        edit();
        if (!ownGroup)
            transaction.End();
        EXPECT_EQ(history.GetCount(), groups + 1);
        const std::string after = Dump();
        EXPECT_NE(after, before);
        EXPECT_EQ(history.Undo(), 1);
        EXPECT_EQ(Dump(), before);
        EXPECT_EQ(history.Redo(), 1);
        EXPECT_EQ(Dump(), after);
        return after;
    }

    CGridTestDocument doc;
    COperationHistory history;
    COperationTransaction transaction{&doc, &history, &doc.counter};
    CPart* part = nullptr;
};

TEST_F(LineEdits, SplitAtABarlineInsideTheLineSetsIndentsWidthsTopOffsetAndFormat) {
    MakePart(2, 4, 10000);
    CSystemLine* line = Line(0, 0);
    ASSERT_EQ(line->GetColumnCount(), 4);
    CSystem* first = line->GetSystem(0);
    CSystem* left = line->GetSystem(1);
    CSystem* right = line->GetSystem(2);
    first->SetPropertyValue(CSystem::PropertyLeftIndent, 500);
    first->SetPropertyValue(CSystem::PropertyRightIndent, 300);
    first->GetMeasure(1)->SetParamDirect(CMeasure::ParamDistanceAbove, 1111);
    first->GetMeasure(1)->SetParamDirect(CMeasure::ParamDistanceBelow, 2222);
    first->GetMeasure(1)->SetParamDirect(CMeasure::ParamLineSpacing, 555);
    first->GetMeasure(1)->SetParamDirect(CMeasure::ParamLowerLevel, 0x87ff000);
    const int32_t contentWidth = line->GetContentWidth();
    const int32_t height = line->GetHeight();
    const int32_t topOffset = line->GetTopOffset();

    EditUndoRedo([&] { line->SplitAtBarline(&transaction, left->GetRightBarline(), 30000); });
    EXPECT_EQ(right->GetProperty(CSystem::PropertyLeftIndent), 500 + 30000 + 1800);
    EXPECT_EQ(first->GetProperty(CSystem::PropertyRightIndent), 300 + contentWidth - 30000 + 1800);
    EXPECT_EQ(left->GetStoredWidth(), 10000 - 1800);
    EXPECT_EQ(right->GetStoredWidth(), 10000 - 1800);
    EXPECT_EQ(right->GetProperty(CSystem::PropertyTopOffset), topOffset - height);
    const CMeasure* copied = right->GetMeasure(1);
    EXPECT_EQ(copied->GetParam(CMeasure::ParamDistanceAbove), 1111);
    EXPECT_EQ(copied->GetParam(CMeasure::ParamDistanceBelow), 2222);
    EXPECT_EQ(copied->GetParam(CMeasure::ParamLineSpacing), 555);
    EXPECT_EQ(copied->GetParam(CMeasure::ParamLowerLevel), 0x87ff000);
}

TEST_F(LineEdits, SplitAtTheLinesEdgeDoesNothing) {
    MakePart(1, 4, 30000); // two lines of two columns
    CSystemLine* second = Line(0, 1);
    ASSERT_EQ(second->GetColumnCount(), 2);
    const std::string before = Dump();
    transaction.Begin(1);
    // The line's first barline has its left system on the line before; the part's last barline has none.
    second->SplitAtBarline(&transaction, second->GetSystem(0)->GetLeftBarline(), 0);
    second->SplitAtBarline(&transaction, second->GetSystem(1)->GetRightBarline(), 1000);
    Line(0, 0)->SplitAtBarline(&transaction, second->GetSystem(0)->GetLeftBarline(), 1000);
    second->SplitAtBarline(&transaction, nullptr, 1000);
    transaction.End();
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(history.GetCount(), 0);
}

TEST_F(LineEdits, MergingLinesOfDifferentColumnCountsShowsTheMessageAndChangesNothing) {
    MakePart(1, 4, 20000); // lines of three columns and one
    CSystemLine* first = Line(0, 0);
    CSystemLine* second = Line(0, 1);
    ASSERT_EQ(first->GetColumnCount(), 3);
    ASSERT_EQ(second->GetColumnCount(), 1);
    CRecordingNotifier notifier;
    EXPECT_FALSE(first->CanMergeWithNext(&notifier));
    EXPECT_FALSE(second->CanMergeWithPrevious(&notifier));
    EXPECT_FALSE(first->CanMergeWithPrevious(&notifier)); // the part's first line has no line before it
    EXPECT_EQ(notifier.messages, (std::vector<int32_t>{61471, 61471, 61471}));
    EXPECT_FALSE(first->CanMergeWithNext(nullptr));

    const std::string before = Dump();
    transaction.Begin(1);
    EXPECT_FALSE(first->MergeWithNext(&transaction));
    EXPECT_FALSE(second->MergeWithPrevious(&transaction));
    transaction.End();
    EXPECT_EQ(Dump(), before);
    EXPECT_EQ(history.GetCount(), 0);
}

TEST_F(LineEdits, MergingTwoLinesOfEqualColumnsStacksTheSecondBelowTheFirst) {
    MakePart(1, 4, 30000);
    CSystemLine* first = Line(0, 0);
    CSystemLine* second = Line(0, 1);
    CRecordingNotifier notifier;
    ASSERT_TRUE(first->CanMergeWithNext(&notifier));
    EXPECT_TRUE(second->CanMergeWithPrevious(&notifier));
    EXPECT_TRUE(notifier.messages.empty());
    CMeasure* lower0 = doc.Measure(2, 0);
    CMeasure* lower1 = doc.Measure(3, 0);
    CMeasure* upper0 = doc.Measure(0, 0);

    EditUndoRedo([&] { EXPECT_TRUE(second->MergeWithPrevious(&transaction)); });
    ASSERT_EQ(Grid()->GetStaffCount(), 2);
    ASSERT_EQ(Grid()->GetSystemCount(), 2);
    EXPECT_EQ(doc.Measure(0, 0), upper0);
    EXPECT_EQ(doc.Measure(0, 1), lower0);
    EXPECT_EQ(doc.Measure(1, 1), lower1);
    ExpectConsistentCells(*Grid());
}

TEST_F(LineEdits, RelinkMovesTheShownStavesToTheListedOnesAndTheHiddenMeasuresIntoTheFreedRows) {
    MakePart(3, 2, 10000);
    for (int c = 0; c < 2; ++c)
        doc.Measure(c, 2)->SetVisibleDirect(false);
    part->Paginate(false);
    CSystemLine* line = Line(0, 0);
    CMeasure* top = doc.Measure(0, 0);
    CMeasure* middle = doc.Measure(0, 1);
    CMeasure* hidden = doc.Measure(0, 2);
    CMeasure* column1Top = doc.Measure(1, 0);
    const int32_t order[] = {1, 2};

    EditUndoRedo([&] { line->RelinkParts(order, 2, &transaction, 0); });
    EXPECT_EQ(doc.Measure(0, 0), hidden);
    EXPECT_EQ(doc.Measure(0, 1), top);
    EXPECT_EQ(doc.Measure(0, 2), middle);
    EXPECT_EQ(doc.Measure(1, 1), column1Top); // every column of the line relinks
    ExpectConsistentCells(*Grid());

    // A count that differs from the shown regular staves, or a repeated staff, changes nothing.
    const std::string before = Dump();
    const int32_t twice[] = {0, 0};
    transaction.Begin(1);
    line->RelinkParts(order, 1, &transaction, 0);
    line->RelinkParts(twice, 2, &transaction, 0);
    transaction.End();
    EXPECT_EQ(Dump(), before);
}

TEST_F(LineEdits, RelinkToTheEndFollowsTheColumnsThatShowAsManyStaves) {
    MakePart(2, 3, 10000);
    doc.Measure(2, 1)->SetVisibleDirect(false); // column 2 shows one staff: the relink stops there
    part->Paginate(false);
    CMeasure* column1Top = doc.Measure(1, 0);
    CMeasure* column2Top = doc.Measure(2, 0);
    const int32_t order[] = {1, 0};
    transaction.Begin(1);
    Grid()->GetSystem(0)->RelinkParts(order, 2, &transaction, CSystem::kPermuteToEnd);
    transaction.End();
    EXPECT_EQ(doc.Measure(1, 1), column1Top);
    EXPECT_EQ(doc.Measure(2, 0), column2Top);
}

TEST_F(LineEdits, SpacingMarginAndShowCoverTheLinesColumnsOrRunToTheEnd) {
    MakePart(2, 6, 30000); // three lines of two columns
    CSystemLine* middle = Line(0, 1);
    ASSERT_EQ(middle->GetSystem(0), Grid()->GetSystem(2));
    auto above = [&](int column) { return doc.Measure(column, 1)->GetParam(CMeasure::ParamDistanceAbove); };
    auto margin = [&](int column) {
        return Grid()->GetSystem(column)->GetProperty(CSystem::PropertySpacing);
    };

    for (const bool toEnd : {false, true}) {
        SCOPED_TRACE(toEnd);
        std::vector<int32_t> aboveBefore, marginBefore;
        for (int column = 0; column < 6; ++column) {
            aboveBefore.push_back(above(column));
            marginBefore.push_back(margin(column));
        }
        const int32_t value = toEnd ? 1500 : 1000;
        EditUndoRedo([&] {
            middle->SetStaffSpacing(&transaction, 1, value, 2000, 700, toEnd);
            middle->SetMargin(&transaction, value, toEnd);
        });
        for (int column = 0; column < 6; ++column) {
            const bool inRange = column >= 2 && column <= (toEnd ? 5 : 3);
            EXPECT_EQ(above(column), inRange ? value : aboveBefore[size_t(column)]) << column;
            EXPECT_EQ(margin(column), inRange ? value : marginBefore[size_t(column)]) << column;
        }
        EXPECT_EQ(doc.Measure(2, 0)->GetParam(CMeasure::ParamDistanceAbove), CMeasure::kDefaultDistance);
        EXPECT_EQ(doc.Measure(3, 1)->GetParam(CMeasure::ParamDistanceBelow), 2000);
        EXPECT_EQ(doc.Measure(2, 1)->GetParam(CMeasure::ParamLineSpacing), 700);
    }

    for (int column = 0; column < 6; ++column)
        doc.Measure(column, 0)->SetVisibleDirect(false);
    middle->ShowStaffMeasures(&transaction, 0, false);
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(doc.Measure(column, 0)->IsVisible(), column == 2 || column == 3) << column;
    middle->ShowStaffMeasures(&transaction, 0, true);
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(doc.Measure(column, 0)->IsVisible(), column >= 2) << column;
}

TEST_F(LineEdits, ClearingAStaffTakesItsOssiaStavesAlongAndLeavesTheOthers) {
    MakePart(2, 4, 30000);
    CStaff* lower = Grid()->GetStaff(1);
    CStaff* ossiaAbove = lower->EnsureOssiaAbove(nullptr, 0, lower);
    CStaff* ossiaBelow = lower->EnsureOssiaBelow(nullptr, 0, lower);
    ASSERT_NE(ossiaAbove, nullptr);
    ASSERT_NE(ossiaBelow, nullptr);
    part->Paginate(false);
    for (CStaff* staff : Grid()->GetStaves()) {
        for (int column = 0; column < 4; ++column) {
            staff->GetMeasure(column)->SetVisibleDirect(true);
            AddTagged(*staff->GetMeasure(column), kTagText, 5000 + 10 * staff->GetRowIndex() + column, 0x100);
        }
    }
    const int row = lower->GetRowIndex();
    ASSERT_EQ(row, 2);

    EditUndoRedo([&] { Line(0, 1)->ClearStaffMeasures(&transaction, row, false); });
    for (CStaff* staff : Grid()->GetStaves()) {
        const bool cleared = staff != Grid()->GetStaff(0);
        for (int column = 0; column < 4; ++column) {
            const CMeasure* measure = staff->GetMeasure(column);
            const bool emptied = cleared && column >= 2;
            EXPECT_EQ(measure->IsVisible(), !emptied) << staff->GetRowIndex() << ' ' << column;
            EXPECT_EQ(measure->GetChunkCount(), emptied ? 0 : 1) << staff->GetRowIndex() << ' ' << column;
        }
    }
}

TEST_F(LineEdits, UsedVoicesAreCollectedPerRowAndTheClearedOnesDeleted) {
    MakePart(2, 4, 30000);
    AddRest(*doc.Measure(0, 0), 0x100, 0);
    AddRest(*doc.Measure(1, 0), 0x100, 2);
    AddRest(*doc.Measure(1, 1), 0x100, 1);
    AddRest(*doc.Measure(2, 0), 0x100, 2); // on the next line
    AddRest(*doc.Measure(3, 0), 0x200, 2);
    CSystemLine* first = Line(0, 0);
    CSystemLine::VoiceTable table;
    first->CollectUsedVoices(table);
    EXPECT_EQ(std::vector<int32_t>(table[0], table[0] + 4), (std::vector<int32_t>{1, 0, 1, 0}));
    EXPECT_EQ(std::vector<int32_t>(table[1], table[1] + 4), (std::vector<int32_t>{0, 1, 0, 0}));
    EXPECT_EQ(table[2][0] + table[99][3], 0);

    table[0][2] = 0; // the user drops voice 2 of the upper staff
    EditUndoRedo([&] { first->DeleteVoices(&transaction, table, false); });
    EXPECT_EQ(doc.Measure(0, 0)->GetChunkCount(), 1);
    EXPECT_EQ(doc.Measure(1, 0)->GetChunkCount(), 0); // the empty time slice went with its rest
    EXPECT_EQ(doc.Measure(1, 1)->GetChunkCount(), 1);
    EXPECT_EQ(doc.Measure(2, 0)->GetChunkCount(), 1);

    EditUndoRedo([&] { first->DeleteVoices(&transaction, table, true); });
    EXPECT_EQ(doc.Measure(2, 0)->GetChunkCount(), 0);
    EXPECT_EQ(doc.Measure(3, 0)->GetChunkCount(), 0);
    EXPECT_EQ(doc.Measure(0, 0)->GetChunkCount(), 1);

    // A staff whose row index lies past the table stays out of it both ways: nothing is collected for it,
    // and an empty table deletes none of its voices.
    Grid()->GetStaff(0)->SetRowIndex(CSystemLine::kVoiceTableStaves);
    first->CollectUsedVoices(table);
    EXPECT_EQ(std::vector<int32_t>(table[0], table[0] + 4), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(table[1][1], 1);
    const CSystemLine::VoiceTable none{};
    EditUndoRedo([&] { first->DeleteVoices(&transaction, none, false); });
    EXPECT_EQ(doc.Measure(0, 0)->GetChunkCount(), 1);
    EXPECT_EQ(doc.Measure(1, 1)->GetChunkCount(), 0);
    Grid()->GetStaff(0)->SetRowIndex(0);
}

TEST_F(LineEdits, DeletingAStaffMovesItsTextsKeyAndOssiaAndIsOneUndoStep) {
    MakePart(2, 4, 30000);
    CStaff* upper = Grid()->GetStaff(0);
    ASSERT_NE(upper->EnsureOssiaBelow(nullptr, 0, upper), nullptr);
    CMeasure* ossiaMeasure = Grid()->GetStaff(1)->GetMeasure(1);
    ossiaMeasure->SetVisibleDirect(true);
    AddTagged(*ossiaMeasure, kTagText, 6001, 0x100);
    part->Paginate(false);
    CSystemLine* first = Line(0, 0);
    ASSERT_EQ(first->GetStaffLineCount(), 3);
    CMeasureChunk* text = AddTagged(*doc.Measure(1, 0), kTagText, 6000, 0x300);
    ASSERT_NE(doc.Measure(0, 0)->SetKeySignature(nullptr, 2, 0, false), nullptr);
    upper->LinkKeySignatures();

    EditUndoRedo([&] { first->GetStaffLine(0)->DeleteStaff(&transaction); }, true);
    EXPECT_EQ(history.GetCurrent()->GetLabel(), CStaff::kTextDeleteStaff);
    // The text went to the regular staff below (past the ossia line), the ossia below was emptied with it.
    EXPECT_EQ(text->GetMeasure(), doc.Measure(1, 2));
    EXPECT_EQ(ossiaMeasure->GetChunkCount(), 0);
    EXPECT_FALSE(ossiaMeasure->IsVisible());
    for (int column = 0; column < 2; ++column) {
        EXPECT_FALSE(doc.Measure(column, 0)->IsVisible());
        EXPECT_EQ(doc.Measure(column, 0)->GetChunkCount(), 0);
    }
    // The key signature now starts in the staff's first measure after the line.
    const CKeySignatureChunk* key = doc.Measure(2, 0)->GetKeySignature();
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->IsFirstMeasure(doc.Measure(2, 0)));
    EXPECT_EQ(key->GetCount(), 2);
}

TEST_F(LineEdits, TheLastStaffLineHandsItsTextsUpAndLinesOfOtherLengthsTakeNone) {
    MakePart(2, 4, 30000);
    CSystemLine* first = Line(0, 0);
    CMeasureChunk* text = AddTagged(*doc.Measure(0, 1), kTagText, 6000, 0x300);
    EditUndoRedo([&] { first->GetStaffLine(1)->DeleteStaff(&transaction); });
    EXPECT_EQ(text->GetMeasure(), doc.Measure(0, 0));
}

TEST_F(LineEdits, TextsCopiedBetweenLinesOfDifferentLengthsStayWhereTheyAre) {
    MakePart(1, 3, 30000); // lines of two columns and one
    CMeasure* source = doc.Measure(0, 0);
    AddTagged(*source, kTagText, 7000, 0x100);
    CStaffLine* twoMeasures = Line(0, 0)->GetStaffLine(0);
    CStaffLine* oneMeasure = Line(0, 1)->GetStaffLine(0);
    EXPECT_EQ(twoMeasures->CopyTextsTo(&transaction, oneMeasure), 2);
    EXPECT_EQ(oneMeasure->CopyTextsTo(&transaction, twoMeasures), 1);
    EXPECT_EQ(source->GetChunkCount(), 1);
}

TEST(PartForwarders, CollectMeasuresAndTheLayoutForwarders) {
    CGridTestDocument doc;
    CPart* part = doc.AddPart(1, 2, 3);
    std::vector<CMeasure*> all;
    part->CollectMeasures(all, -1, -1, -1);
    EXPECT_EQ(all.size(), 6u);
    std::vector<CMeasure*> lower;
    part->CollectMeasures(lower, 1, -1, 1);
    EXPECT_EQ(lower, (std::vector<CMeasure*>{doc.Measure(1, 1), doc.Measure(2, 1)}));
    std::vector<CMeasure*> none;
    part->CollectMeasures(none, 2, 1, -1);
    EXPECT_TRUE(none.empty());

    EXPECT_EQ(part->GetDocumentSettings(), &doc.settings);
    const int32_t generation = doc.score->GetLayoutGeneration();
    part->BumpLayoutGeneration();
    EXPECT_EQ(doc.score->GetLayoutGeneration(), generation + 1);
    part->UpdateAllLongChunkExtents();

    CPart loose(9);
    EXPECT_EQ(loose.GetDocumentSettings(), nullptr);
    EXPECT_EQ(loose.FindStaffById(1), nullptr);
    EXPECT_EQ(loose.FindBarlineById(1), nullptr);
    loose.BumpLayoutGeneration();
    loose.CollectMeasures(none, -1, -1, -1);
    EXPECT_TRUE(none.empty());
}

} // namespace

TEST_F(LineEdits, ColumnWidthsAreStoredFromTheLayoutAndScaledByTheContentWidth) {
    MakePart(1, 6, 20000); // two lines of three columns
    CSystemLine* line = Line(0, 0);
    ASSERT_EQ(line->GetColumnCount(), 3);
    std::vector<int32_t> laidOut;
    for (int i = 0; i < 3; ++i)
        laidOut.push_back(line->GetSystem(i)->GetLaidOutWidth());
    ASSERT_NE(laidOut[0], 20000);

    EditUndoRedo([&] { line->StoreColumnWidths(&transaction); });
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(line->GetSystem(i)->GetStoredWidth(), laidOut[size_t(i)]) << i;
    EXPECT_EQ(Grid()->GetSystem(3)->GetStoredWidth(), 20000);

    const int32_t content = line->GetContentWidth();
    const int32_t delta = -content / 3;
    EditUndoRedo([&] { line->ScaleColumnWidths(&transaction, delta); });
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(line->GetSystem(i)->GetStoredWidth(),
                  int32_t(laidOut[size_t(i)] * ((double(content) + delta) / content)))
            << i;

    // A line that never shared out a width has none to scale by.
    CSystemLine unplaced;
    unplaced.AddColumn(Grid()->GetSystem(3));
    const std::string before = Dump();
    unplaced.ScaleColumnWidths(&transaction, 5000);
    EXPECT_EQ(Dump(), before);
}

TEST_F(LineEdits, IndentsResetTheInnerColumnsToTheSystemAfterTheLine) {
    MakePart(2, 6, 20000); // two lines of three columns
    CSystemLine* first = Line(0, 0);
    CSystemLine* second = Line(0, 1);
    ASSERT_EQ(second->GetSystem(0), Grid()->GetSystem(3));
    // The inner columns carry formats of their own; the column after the line has another one.
    Grid()->GetSystem(1)->SetPropertyValue(CSystem::PropertySpacing, 999);
    Grid()->GetSystem(2)->SetPropertyValue(CSystem::PropertyTopOffset, 777);
    doc.Measure(2, 1)->SetParamDirect(CMeasure::ParamDistanceAbove, 1234);
    Grid()->GetSystem(3)->SetPropertyValue(CSystem::PropertyNamePosition, 55);
    doc.Measure(3, 1)->SetParamDirect(CMeasure::ParamDistanceAbove, 4321);

    EditUndoRedo([&] { first->SetLeftIndent(&transaction, 4000); });
    EXPECT_EQ(Grid()->GetSystem(0)->GetProperty(CSystem::PropertyLeftIndent), 4000);
    EXPECT_EQ(Grid()->GetSystem(0)->GetProperty(CSystem::PropertyNamePosition), 0);
    for (int column = 1; column <= 2; ++column) {
        for (int property = CSystem::PropertySpacing; property <= CSystem::PropertyTopOffset; ++property)
            EXPECT_EQ(Grid()->GetSystem(column)->GetProperty(property),
                      Grid()->GetSystem(3)->GetProperty(property))
                << column << ' ' << property;
        EXPECT_EQ(doc.Measure(column, 1)->GetParam(CMeasure::ParamDistanceAbove), 4321) << column;
    }

    // At the part's end the line's own first column is the model.
    Grid()->GetSystem(5)->SetPropertyValue(CSystem::PropertySpacing, 999);
    EditUndoRedo([&] { second->SetRightIndent(&transaction, 3000); });
    EXPECT_EQ(Grid()->GetSystem(3)->GetProperty(CSystem::PropertyRightIndent), 3000);
    EXPECT_EQ(Grid()->GetSystem(5)->GetProperty(CSystem::PropertySpacing),
              Grid()->GetSystem(3)->GetProperty(CSystem::PropertySpacing));
    EXPECT_EQ(Grid()->GetSystem(5)->GetProperty(CSystem::PropertyNamePosition), 55);
}

TEST_F(LineEdits, NameAndTopOffsetsGoToEveryColumnOrToTheFirst) {
    MakePart(1, 6, 20000);
    CSystemLine* line = Line(0, 1); // columns 3 to 5
    struct Case {
        std::function<void()> edit;
        int property;
        bool firstOnly;
    };
    const Case cases[] = {
        {[&] { line->SetNameOffset(&transaction, 610); }, CSystem::PropertyNamePosition, false},
        {[&] { line->SetTopOffsetAll(&transaction, 620); }, CSystem::PropertyTopOffset, false},
        {[&] { line->SetTopOffset(&transaction, 630); }, CSystem::PropertyTopOffset, true},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> before;
        for (int column = 0; column < 6; ++column)
            before.push_back(Grid()->GetSystem(column)->GetProperty(c.property));
        EditUndoRedo(c.edit);
        const int32_t value = Grid()->GetSystem(3)->GetProperty(c.property);
        EXPECT_NE(value, before[3]);
        for (int column = 0; column < 6; ++column) {
            const bool changed = column == 3 || (!c.firstOnly && column > 3);
            EXPECT_EQ(Grid()->GetSystem(column)->GetProperty(c.property),
                      changed ? value : before[size_t(column)])
                << c.property << ' ' << column;
        }
    }
}

TEST_F(LineEdits, InsertStaffShowsAHiddenNeighbourOrAddsAStaffWhereTheClickAsks) {
    MakePart(2, 4, 30000); // two lines of two columns
    for (int column = 0; column < 2; ++column)
        doc.Measure(column, 1)->SetVisibleDirect(false);
    part->Paginate(false);
    CSystemLine* line = Line(0, 0);
    ASSERT_EQ(line->GetStaffLineCount(), 1);
    CStaffLine* clicked = line->GetStaffLine(0);
    CStaff* upper = Grid()->GetStaff(0);
    CStaff* lower = Grid()->GetStaff(1);

    // A staff line of another printed system is refused.
    EXPECT_EQ(line->InsertStaff(&transaction, Line(0, 1)->GetStaffLine(0), true, 0, 0), nullptr);

    // The regular staff below is hidden on this line: it is shown there and nothing is inserted.
    CStaff* shown = nullptr;
    EditUndoRedo([&] { shown = line->InsertStaff(&transaction, clicked, true, 0, 0); });
    EXPECT_EQ(shown, lower);
    EXPECT_EQ(Grid()->GetStaffCount(), 2);
    EXPECT_TRUE(doc.Measure(0, 1)->IsVisible());
    EXPECT_TRUE(doc.Measure(1, 1)->IsVisible());

    // Above the top staff a new regular staff comes first, shown only in the line's columns. (Redo makes the
    // staff again under its id, so staves are looked up after each edit.)
    int32_t addedId = 0;
    EditUndoRedo([&] { addedId = line->InsertStaff(&transaction, clicked, false, 0, 0)->GetId(); });
    CStaff* added = Grid()->GetStaff(0);
    EXPECT_EQ(added->GetId(), addedId);
    EXPECT_EQ(added->GetOssiaKind(), 0);
    EXPECT_EQ(Grid()->GetStaffCount(), 3);
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(added->GetMeasure(column)->IsVisible(), column < 2) << column;

    // An ossia above the clicked staff goes right above it; asked again, the same ossia serves.
    int32_t ossiaId = 0;
    EditUndoRedo([&] { ossiaId = line->InsertStaff(&transaction, clicked, false, 1, 0)->GetId(); });
    CStaff* ossia = Grid()->GetStaff(upper->GetRowIndex() - 1);
    EXPECT_EQ(ossia->GetId(), ossiaId);
    EXPECT_EQ(ossia->GetOssiaKind(), 1);
    EXPECT_EQ(line->InsertStaff(&transaction, clicked, false, 1, 0), ossia);
    EXPECT_EQ(Grid()->GetStaffCount(), 4);

    // An ossia below the last staff is appended.
    CSystemLine* next = Line(0, 1);
    ASSERT_EQ(next->GetStaffLine(1)->GetStaff(), lower);
    CStaff* below = next->InsertStaff(&transaction, next->GetStaffLine(1), true, 2, 0);
    ASSERT_NE(below, nullptr);
    EXPECT_EQ(below->GetOssiaKind(), 2);
    EXPECT_EQ(below->GetRowIndex(), 4);
    EXPECT_EQ(Grid()->GetStaffCount(), 5);
}

TEST_F(LineEdits, StaffLineSpacingSettersChangeOnlyTheLinesMeasures) {
    MakePart(2, 4, 30000);
    CStaffLine* staffLine = Line(0, 1)->GetStaffLine(1);
    EditUndoRedo([&] {
        staffLine->SetSpaceAbove(&transaction, 1111);
        staffLine->SetSpaceBelow(&transaction, 2222);
        staffLine->SetLineSpacing(&transaction, 700);
    });
    for (int column = 0; column < 4; ++column) {
        const bool onLine = column >= 2;
        const CMeasure* measure = doc.Measure(column, 1);
        EXPECT_EQ(measure->GetParam(CMeasure::ParamDistanceAbove),
                  onLine ? 1111 : CMeasure::kDefaultDistance);
        EXPECT_EQ(measure->GetParam(CMeasure::ParamDistanceBelow),
                  onLine ? 2222 : CMeasure::kDefaultDistance);
        EXPECT_EQ(measure->GetParam(CMeasure::ParamLineSpacing) == 700, onLine) << column;
        EXPECT_EQ(doc.Measure(column, 0)->GetParam(CMeasure::ParamDistanceAbove), CMeasure::kDefaultDistance);
    }
    // The verse commands visit the measures; no measure refuses them yet.
    EXPECT_TRUE(staffLine->CanApplyToAllMeasures(1));
}

TEST_F(LineEdits, ShiftingSelectedNotesMovesOnlyTheSelectedRestsOfTheLine) {
    MakePart(1, 4, 30000);
    AddRest(*doc.Measure(0, 0), 0x1000, 0);
    AddRest(*doc.Measure(0, 0), 0x5000, 0);
    AddRest(*doc.Measure(2, 0), 0x1000, 0);
    auto restAt = [&](int column, int event) {
        auto* vertical = dynamic_cast<CVerticalEventChunk*>(doc.Measure(column, 0)->GetChunk(event));
        return dynamic_cast<CRestChunk*>(vertical->GetVoiceChunk(0));
    };
    restAt(0, 0)->Select();
    restAt(2, 0)->Select(); // selected, but on another line
    const int32_t word = restAt(0, 0)->GetPositionWord();
    transaction.Begin(1);
    Line(0, 0)->GetStaffLine(0)->ShiftSelectedNotes(&transaction, 3, 0);
    transaction.End();
    EXPECT_EQ(restAt(0, 0)->GetPositionWord(), word + 3);
    EXPECT_EQ(restAt(0, 1)->GetPositionWord(), word);
    EXPECT_EQ(restAt(2, 0)->GetPositionWord(), word);
    EXPECT_EQ(history.Undo(), 1);
    EXPECT_EQ(restAt(0, 0)->GetPositionWord(), word);
}

TEST_F(LineEdits, TempoMarksBetweenTwoPlacesAreRemovedPastTheFirstUpToTheSecond) {
    MakePart(1, 4, 30000);
    CStaffLine* staffLine = Line(0, 0)->GetStaffLine(0);
    std::vector<int32_t> xs;
    int32_t id = 7000;
    for (const auto& [column, position] : {std::pair{0, 0x1000}, {0, 0x2000}, {1, 0x3000}}) {
        auto mark = std::make_unique<CTempoMarkChunk>(++id);
        mark->SetMeasurePosition(position);
        CMeasure* measure = doc.Measure(column, 0);
        const CTempoMarkChunk* added = mark.get();
        measure->AddChunk(mark.release());
        xs.push_back(staffLine->GetMeasureX(measure) + added->GetX());
    }
    ASSERT_LT(xs[0], xs[1]);
    ASSERT_LT(xs[1], xs[2]);
    auto marks = [&] {
        int count = 0;
        for (int column = 0; column < 2; ++column)
            for (int i = 0; i < doc.Measure(column, 0)->GetChunkCount(); ++i)
                count += doc.Measure(column, 0)->GetChunk(i)->GetTag() == CTempoMarkChunk::kTag;
        return count;
    };

    // An empty stretch and a stretch that ends just before a mark remove nothing.
    EXPECT_FALSE(staffLine->RemoveTempoMarksBetween(&transaction, xs[1], nullptr, xs[1]));
    EXPECT_FALSE(staffLine->RemoveTempoMarksBetween(&transaction, xs[0], nullptr, xs[1] - 1));
    EXPECT_EQ(marks(), 3);
    // Given from right to left, the stretch keeps the mark at its first bound (the right one) and takes the
    // mark at its second bound with the one between.
    EditUndoRedo(
        [&] { EXPECT_TRUE(staffLine->RemoveTempoMarksBetween(&transaction, xs[2], nullptr, xs[0])); });
    EXPECT_EQ(marks(), 1);
    EXPECT_EQ(doc.Measure(0, 0)->GetChunkCount(), 0);
    // From left to right the mark at the second bound goes.
    EXPECT_TRUE(staffLine->RemoveTempoMarksBetween(&transaction, xs[1], nullptr, xs[2]));
    EXPECT_EQ(marks(), 0);
}

namespace {

// The drag handles of barlines on a staff line, with their points, in the line's order.
std::vector<CChunkPlacement*> BarlineHandles(const CStaffLine& staffLine) {
    std::vector<CChunkPlacement*> handles;
    for (int32_t index : staffLine.GetHandles()) {
        CChunkPlacement* handle = staffLine.GetHandlePool()->GetRecord(index);
        if (handle && dynamic_cast<CBarlineChunk*>(handle->GetChunk()))
            handles.push_back(handle);
    }
    return handles;
}

} // namespace

TEST_F(LineEdits, BarlineHandlesDragColumnWidthsAndClearTheRecognisedLayoutFlag) {
    MakePart(1, 6, 20000); // two lines of three columns
    // Lays the part out afresh (an undone resize leaves stored and laid-out widths equal) and answers the
    // first line's barline handles with the columns' laid-out widths.
    std::vector<int32_t> laidOut;
    auto layOut = [&] {
        part->Paginate(false);
        CSystemLine* line = Line(0, 0);
        line->Relayout(false);
        laidOut.clear();
        for (int i = 0; i < line->GetColumnCount(); ++i)
            laidOut.push_back(line->GetSystem(i)->GetLaidOutWidth());
        return BarlineHandles(*line->GetFirstStaffLine());
    };
    std::vector<CChunkPlacement*> handles = layOut();
    CSystemLine* line = Line(0, 0);
    ASSERT_EQ(line->GetColumnCount(), 3);
    // The line's opening barline has none; the inner ones move two columns, the closing one the whole line.
    ASSERT_EQ(handles.size(), 3u);
    EXPECT_EQ(handles[0]->GetChunk(), line->GetSystem(0)->GetRightBarline());
    EXPECT_EQ(handles[0]->GetPoint(), CBarlineChunk::kDragBoth);
    EXPECT_EQ(handles[1]->GetPoint(), CBarlineChunk::kDragBoth);
    EXPECT_EQ(handles[2]->GetChunk(), line->GetLastSystem()->GetRightBarline());
    EXPECT_EQ(handles[2]->GetPoint(), CBarlineChunk::kDragLine);
    EXPECT_EQ(handles[2]->GetY(), 0x800800);

    struct Case {
        int32_t kind;
        int32_t delta;
        // The expected widths of the three columns from their laid-out widths a, b, c.
        std::function<std::vector<int32_t>(int32_t, int32_t, int32_t)> widths;
    };
    const Case cases[] = {
        {CBarlineChunk::kDragBoth, 1000,
         [](int32_t a, int32_t b, int32_t c) {
             return std::vector<int32_t>{a + 1000, b - 1000, c};
         }},
        {CBarlineChunk::kDragBoth, -700,
         [](int32_t a, int32_t b, int32_t c) {
             return std::vector<int32_t>{a - 700, b + 700, c};
         }},
        // Neither system falls below a width of 1.
        {CBarlineChunk::kDragBoth, 90000,
         [](int32_t a, int32_t b, int32_t c) {
             return std::vector<int32_t>{a + b - 1, 1, c};
         }},
        {CBarlineChunk::kDragBoth, -90000,
         [](int32_t a, int32_t b, int32_t c) {
             return std::vector<int32_t>{1, a + b - 1, c};
         }},
        {CBarlineChunk::kDragRight, 500,
         [](int32_t a, int32_t b, int32_t c) {
             return std::vector<int32_t>{a, b - 500, c};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " delta " << c.delta);
        handles = layOut();
        line = Line(0, 0);
        doc.score->SetParamDirect(0, 1);
        // The handle of the first inner barline, standing for the drag kind of the case.
        CChunkPlacement handle = *handles[0];
        handle.Set(handles[0]->GetX(), 0x800800, 2, nullptr, c.kind);
        auto* barline = static_cast<CBarlineChunk*>(handles[0]->GetChunk());
        const std::vector<int32_t> expected = c.widths(laidOut[0], laidOut[1], laidOut[2]);
        EditUndoRedo([&] { barline->HandleEditAction(&handle, handle.GetX() + c.delta, 0, &transaction); });
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(line->GetSystem(i)->GetStoredWidth(), expected[size_t(i)]) << i;
        EXPECT_EQ(doc.score->GetParam(0), 0);
        history.Undo();
        EXPECT_EQ(doc.score->GetParam(0), 1);
        history.Redo();
        // Every case starts from the same columns.
        for (int i = 0; i < Grid()->GetSystemCount(); ++i)
            Grid()->GetSystem(i)->SetWidthValue(20000);
    }

    // The closing barline scales every column of the line by the content width's change.
    handles = layOut();
    line = Line(0, 0);
    const int32_t content = line->GetContentWidth();
    const int32_t delta = -content / 4;
    const CStaffLine* staffLine = line->GetFirstStaffLine();
    EditUndoRedo(
        [&] { handles[2]->MoveTo(staffLine->GetLeftX() + handles[2]->GetX() + delta, 0, &transaction); });
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(line->GetSystem(i)->GetStoredWidth(),
                  int32_t(laidOut[size_t(i)] * ((double(content) + delta) / content)))
            << i;
    EXPECT_EQ(Grid()->GetSystem(3)->GetStoredWidth(), 20000);
}
