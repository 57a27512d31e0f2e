// The page-result builder on stave tables made by hand: staves added to the part, recognised measures,
// stave boxes, spacing, margins, cursors and column lookups.
#include <memory>

#include <gtest/gtest.h>

#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/StaveTable.h"
#include "score/model/DocumentContext.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

namespace {

class CCounterDocument : public CDocumentContext {
public:
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    ObjectIdCounter counter{0};
};

// A stave record: lines from top, spaced by spacing, from left to right; next says the following record is
// in the same system.
TStave Stave(int left, int right, int top, int spacing, int lines = 5, bool next = false) {
    TStave stave;
    stave.spacing = spacing;
    stave.leftEnd = left;
    stave.rightEnd = right;
    stave.sectionCount = 2;
    for (int s = 0; s < 2; ++s) {
        TStaveLines& section = stave.sections[size_t(s)];
        section.x = s == 0 ? left : right;
        section.lineCount = lines;
        for (int i = 0; i < lines; ++i)
            section.y[size_t(i)] = top + i * spacing;
    }
    if (next)
        stave.systemWord = StaveSystem::NextInSystem;
    return stave;
}

struct Page {
    CCounterDocument document;
    CScore score;
    std::unique_ptr<CRecogPageResult> result;
    TStaveTable table;

    explicit Page(bool linking) {
        score.SetDocument(&document);
        result = std::make_unique<CRecogPageResult>(&score, 0);
        result->SetPartLinking(linking);
        result->CreatePart();
        CPageTemplate pageTemplate;
        pageTemplate.SetSizeFromPixels(2550, 3300, 300);
        result->StartPage(nullptr, 1, pageTemplate, 300);
    }
    void Add(const TStave& stave) { table.staves[size_t(table.staveCount++)] = stave; }
    CSystemManager* Grid() const { return result->GetPart()->GetSystemManager(); }
    // Whether the measure at (column, row) is recognised.
    bool Shown(int column, int row) const { return Grid()->GetSystem(column)->GetMeasure(row)->IsVisible(); }
};

} // namespace

TEST(RecogPageResult, MoreStavesThanThePartAddBelowWithLinkingAndAboveWithout) {
    for (bool linking : {true, false}) {
        SCOPED_TRACE(linking);
        Page page(linking);
        page.Add(Stave(100, 2400, 300, 20));
        page.Add(Stave(100, 2400, 600, 20, 5, true));
        page.Add(Stave(100, 2400, 800, 20));
        page.result->BuildMeasures(page.table);
        CSystemManager* grid = page.Grid();
        ASSERT_EQ(grid->GetStaffCount(), 2);
        ASSERT_EQ(grid->GetSystemCount(), 2);
        // The first column reached only the staff that was there; the added staff's measure stays hidden.
        const int oldRow = linking ? 0 : 1;
        const int newRow = linking ? 1 : 0;
        EXPECT_TRUE(page.Shown(0, oldRow));
        EXPECT_FALSE(page.Shown(0, newRow));
        EXPECT_EQ(grid->GetSystem(0)->GetMeasure(newRow)->GetParam(CMeasure::ParamDistanceAbove), 0);
        EXPECT_TRUE(page.Shown(1, 0));
        EXPECT_TRUE(page.Shown(1, 1));
        // Each recognised measure carries its stave's rectangle on page 0.
        const tagRecogRect rect = grid->GetSystem(1)->GetMeasure(1)->GetRecognitionRect();
        EXPECT_EQ(rect.page, 0);
        EXPECT_EQ(rect.top, 800);
        EXPECT_EQ(rect.bottom, 880);
        EXPECT_EQ(page.result->GetFirstColumns().size(), 2u);
    }
}

TEST(RecogPageResult, FewerStavesMarkTopOrBottomMeasuresAndCursorsSkipTheRest) {
    for (bool linking : {true, false}) {
        SCOPED_TRACE(linking);
        Page page(linking);
        page.Add(Stave(100, 2400, 300, 20, 5, true));
        page.Add(Stave(100, 2400, 500, 20));
        page.Add(Stave(100, 2400, 900, 20));
        page.result->BuildMeasures(page.table);
        const int shownRow = linking ? 0 : 1;
        EXPECT_TRUE(page.Shown(1, shownRow));
        EXPECT_FALSE(page.Shown(1, 1 - shownRow));
        ASSERT_TRUE(page.result->SelectSystem(0, 1));
        ASSERT_TRUE(page.result->SelectStave(0, 0));
        EXPECT_EQ(page.result->GetCursorMeasure(0), page.Grid()->GetSystem(1)->GetMeasure(shownRow));
        EXPECT_FALSE(page.result->SelectStave(0, CRecogPageResult::kNext));
        const TRecogStatistics stats = page.result->GetStatistics();
        EXPECT_EQ(stats.largestSystem, 2);
        EXPECT_EQ(stats.smallestSystem, 1);
        EXPECT_EQ(stats.systemsFound, 2);
    }
}

TEST(RecogPageResult, ShortStavesGetAFiveLineBox) {
    Page page(false);
    page.Add(Stave(100, 2400, 300, 20, 1));
    page.Add(Stave(100, 2400, 700, 20, 3));
    page.result->BuildMeasures(page.table);
    ASSERT_TRUE(page.result->SelectStaveByNumber(0, 0));
    const TRecogStave* one = page.result->GetCursorStave(0);
    EXPECT_EQ(one->top, 300 - 40);
    EXPECT_EQ(one->bottom, 300 + 40);
    EXPECT_EQ(page.result->GetCursorMeasure(0)->GetParam(CMeasure::ParamLineSpacing), 20 * 9144 / 300);
    EXPECT_EQ(page.result->GetCursorMeasure(0)->GetParam(CMeasure::ParamLineCount), 1);
    ASSERT_TRUE(page.result->SelectStaveByNumber(0, 1));
    const TRecogStave* three = page.result->GetCursorStave(0);
    EXPECT_EQ(three->top, 700 - 20);
    EXPECT_EQ(three->bottom, 740 + 20);
    // The middle line is the middle position whatever the line count; a spacing above it is two steps up.
    EXPECT_EQ(three->YToPosition(720), 0x800400);
    EXPECT_EQ(three->YToPosition(700), 0x800400 + 512);
    EXPECT_EQ(one->YToPosition(280), 0x800400 + 512);
    EXPECT_FALSE(page.result->SelectStaveByNumber(0, 2));
}

TEST(RecogPageResult, OverlappingStavesGiveANegativeTopOffset) {
    Page page(true);
    page.Add(Stave(100, 2400, 300, 20, 5, true));
    page.Add(Stave(100, 2400, 370, 20));
    page.result->BuildMeasures(page.table);
    const CSystem* column = page.Grid()->GetSystem(0);
    EXPECT_EQ(column->GetProperty(CSystem::PropertyTopOffset), -10 * 9144 / 300);
    EXPECT_EQ(column->GetMeasure(0)->GetParam(CMeasure::ParamDistanceBelow), 0);
    EXPECT_EQ(column->GetMeasure(1)->GetParam(CMeasure::ParamDistanceAbove), 0);
}

TEST(RecogPageResult, MarginsTakeAtMostTheLimitOnTopAndNothingBelowFourSpacings) {
    Page page(true);
    page.Add(Stave(150, 2400, 300, 20));  // 9144 units above
    page.Add(Stave(100, 2400, 3220, 20)); // 80 px to the page's bottom edge: under four spacings
    page.result->BuildMeasures(page.table);
    page.result->FinishPage();
    const CPageTemplate& t = page.result->GetPart()->GetPageTemplates().GetPageTemplates().back();
    EXPECT_EQ(t.topMargin, CRecogPageResult::kMarginLimit);
    EXPECT_EQ(page.Grid()->GetSystem(0)->GetMeasure(0)->GetParam(CMeasure::ParamDistanceAbove),
              9144 - CRecogPageResult::kMarginLimit);
    EXPECT_EQ(t.bottomMargin, 0);
    EXPECT_EQ(t.leftMargin, 100 * 9144 / 300);
    EXPECT_EQ(page.Grid()->GetSystem(0)->GetProperty(CSystem::PropertyLeftIndent), 50 * 9144 / 300);
    EXPECT_EQ(page.Grid()->GetSystem(1)->GetProperty(CSystem::PropertyLeftIndent), 0);
    EXPECT_EQ(t.name, "Recognized page 1");
    EXPECT_EQ(page.result->GetStatistics().pagesFinished, 1);
    EXPECT_EQ(page.result->GetStage(), 1);
}

TEST(RecogPageResult, CursorAndColumnLookupsStopAtTheEnds) {
    Page page(true);
    page.Add(Stave(100, 2400, 300, 20));
    page.result->BuildMeasures(page.table);
    ASSERT_TRUE(page.result->SelectSystem(1, 0));
    ASSERT_TRUE(page.result->SelectStave(1, 0));
    EXPECT_FALSE(page.result->SelectStave(1, CRecogPageResult::kPrevious));
    EXPECT_EQ(page.result->GetCursorStave(1), nullptr);
    EXPECT_FALSE(page.result->SelectSystem(1, CRecogPageResult::kNext));
    EXPECT_EQ(page.result->GetCursorSystemIndex(1), -1);

    // Past the only column's width the column is still found, with an offset beyond it.
    ASSERT_TRUE(page.result->SelectSystem(1, 0));
    int32_t offset = 0;
    const CSystem* column = page.result->FindColumnAt(1, 200000, offset);
    EXPECT_EQ(column, page.Grid()->GetSystem(0));
    EXPECT_EQ(offset, 200000);
    EXPECT_GT(offset, column->GetStoredWidth());
    EXPECT_TRUE(page.result->IsLineStart(column));
    EXPECT_TRUE(page.result->IsLineEnd(column));
}

TEST(RecogPageResult, PositionFractionsAreGuardedAndClamped) {
    Page page(true);
    page.Add(Stave(100, 2400, 300, 20));
    page.result->BuildMeasures(page.table);
    CSystem* column = page.Grid()->GetSystem(0);
    const CMeasure* measure = column->GetMeasure(0);
    column->SetLeadingWidth(1000);
    const int32_t width = column->GetStoredWidth();
    EXPECT_EQ(CRecogPageResult::PositionFraction(measure, 1000 + (width - 1000) / 2), 16384);
    EXPECT_EQ(CRecogPageResult::PositionFraction(measure, 0), 0);
    EXPECT_EQ(CRecogPageResult::PositionFraction(measure, width * 2), 32768);
    column->SetLeadingWidth(width);
    EXPECT_EQ(CRecogPageResult::PositionFraction(measure, width), 0);
}

TEST(RecogPageResult, OssiaRecordsStandAboveTheirStaveInPageAndRowOrder) {
    Page page(true);
    page.Add(Stave(100, 2400, 300, 20));
    page.Add(Stave(100, 2400, 800, 20));
    page.result->BuildMeasures(page.table);
    // The ossia stage puts its record in front of the second stave's, in that stave's system.
    TStaveTable marked;
    marked.staves[0] = page.table.staves[0];
    marked.staves[1] = Stave(900, 1600, 700, 10, 5, true);
    marked.staves[1].ossiaWord = 1;
    marked.staves[2] = page.table.staves[1];
    marked.staveCount = 3;
    page.result->BuildOssias(marked);

    // Stave number n is table record n, from the top of the page down.
    const int tops[] = {300, 700, 800};
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const TRecogStave* stave = page.result->GetStaveByNumber(n);
        ASSERT_NE(stave, nullptr);
        EXPECT_EQ(stave->top, tops[n]);
        EXPECT_EQ(stave->ossia, n == 1 ? 1 : 0);
        // The cursor on it reaches a measure of its own kind of staff.
        ASSERT_TRUE(page.result->SelectStaveByNumber(0, n));
        const CMeasure* measure = page.result->GetCursorMeasure(0);
        ASSERT_NE(measure, nullptr);
        EXPECT_EQ(measure->GetStaff()->GetOssiaKind(), n == 1 ? 1 : 0);
    }
    // The ossia row stands above the regular one, and the staves of the second system do not overlap.
    CSystemManager* grid = page.Grid();
    ASSERT_EQ(grid->GetStaffCount(), 2);
    EXPECT_EQ(grid->GetStaff(0)->GetOssiaKind(), 1);
    EXPECT_EQ(grid->GetSystem(1)->GetProperty(CSystem::PropertyTopOffset), 0);
}
