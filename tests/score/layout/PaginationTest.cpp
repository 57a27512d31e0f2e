// Pagination of a part into pages and printed systems, and the page, printed system and staff line
// operations it relies on.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "score/layout/LineLayoutSnapshot.h"
#include "score/layout/PageTemplateSet.h"
#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/StaffRecord.h"
#include "score/layout/SystemLine.h"
#include "score/model/ClefChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "tests/score/structure/GridTestDocument.h"

namespace {

// 77724 - 2 * 4572 = 68580, the width that decides below how many columns fit on a line of a
// default page.
constexpr int32_t kLetterUsableWidth = CPageTemplate::kLetterWidth - 2 * CPageTemplate::kDefaultMargin;

// Holds one document whose grid of columns and staves the tests fill through MakePart. A column is
// a CSystem of the grid, while a printed line is a CSystemLine that takes in several of them.
struct PaginationFixture : ::testing::Test {
    // A part of the staves and columns, every column of the width, its measures shown.
    CPart* MakePart(int staves, int columns, int32_t width) {
        // The loop below addresses grid columns and staves from 0, so the part must be the first
        // one in the score; a test that needs a second part swaps in a new score.
        CPart* part = doc.AddPart(1, staves, columns);
        for (int c = 0; c < columns; ++c) {
            CSystem* system = doc.Grid()->GetSystem(c);
            system->SetWidthValue(width);
            for (int s = 0; s < staves; ++s)
                system->GetMeasure(s)->SetVisibleDirect(true);
        }
        return part;
    }
    // Every measure of the part gets the spaces above and below.
    void SetDistances(int32_t above, int32_t below) {
        for (int c = 0; c < doc.Grid()->GetSystemCount(); ++c) {
            CSystem* system = doc.Grid()->GetSystem(c);
            for (int s = 0; s < system->GetMeasureCount(); ++s) {
                system->GetMeasure(s)->SetParamDirect(CMeasure::ParamDistanceAbove, above);
                system->GetMeasure(s)->SetParamDirect(CMeasure::ParamDistanceBelow, below);
            }
        }
    }
    // The mark sits on the barline at the left of the column, so it governs what happens between
    // this column and the one before it. Mark 1 starts a new page there, mark 2 keeps the two
    // columns on one line.
    void SetBreak(int column, int32_t mark) {
        doc.Grid()->GetSystem(column)->GetLeftBarline()->SetParam(CBarlineChunk::ParamLayoutMark, mark);
    }
    // Column counts of every line, page by page.
    std::vector<std::vector<int>> Shape(const CPart* part) const {
        std::vector<std::vector<int>> shape;
        for (int p = 0; p < part->GetPageCount(); ++p) {
            std::vector<int> lines;
            for (int l = 0; l < part->GetPage(p)->GetLineCount(); ++l)
                lines.push_back(part->GetPage(p)->GetLine(l)->GetColumnCount());
            shape.push_back(lines);
        }
        return shape;
    }

    CGridTestDocument doc;
};

using Lines = std::vector<std::vector<int>>;

TEST_F(PaginationFixture, ColumnsThatAllFitGiveOnePageWithOneLineSpreadOverTheUsableWidth) {
    // Four columns need 40000 of the 68580 available, so they share one line and are stretched to
    // 17145 each.
    CPart* part = MakePart(2, 4, 10000);
    const int32_t generation = doc.score->GetLayoutGeneration();
    part->Paginate(false);
    EXPECT_EQ(Shape(part), (Lines{{4}}));
    const CSystemLine* line = part->GetPage(0)->GetLine(0);
    EXPECT_EQ(line->GetStaffLineCount(), 2);
    EXPECT_EQ(line->GetContentWidth(), kLetterUsableWidth);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(line->GetSystem(c)->GetLaidOutWidth(), kLetterUsableWidth / 4);
    // Paginating must change the layout generation, and the score's own page list must hold the
    // new page too.
    EXPECT_NE(doc.score->GetLayoutGeneration(), generation);
    ASSERT_EQ(doc.score->GetPageCount(), 1);
    EXPECT_EQ(doc.score->GetPage(0)->GetScorePageIndex(), 0);
}

TEST_F(PaginationFixture, BarlineMarksKeepColumnsTogetherOrBreakThePage) {
    // Mark 2 before column 1 keeps two columns that do not fit on one line.
    CPart* part = MakePart(1, 3, 40000);
    // Two columns need 80000 of the 68580 available, so without the mark each column would stand
    // on a line of its own.
    SetBreak(1, 2);
    part->Paginate(false);
    EXPECT_EQ(Shape(part), (Lines{{2, 1}}));

    // Mark 1 before column 2 ends the line and starts a new page.
    CGridTestDocument other;
    // The fixture needs an empty score for the second half. The score taken from the other
    // document must be pointed at the fixture's document, which now holds it.
    doc.score.swap(other.score);
    doc.score->SetDocument(&doc);
    part = MakePart(1, 4, 10000);
    // All four columns would fit on one line with 40000, so the split into two pages comes from
    // the mark alone.
    SetBreak(2, 1);
    part->Paginate(false);
    EXPECT_EQ(Shape(part), (Lines{{2}, {2}}));
    // Hands the first score back to the fixture; the second one then goes away with the local
    // document, and its part with it.
    doc.score.swap(other.score);
}

TEST_F(PaginationFixture, ALineThatDoesNotFitBelowStartsTheNextPageWhereAWiderPageTakesMoreColumns) {
    CPart* part = MakePart(1, 5, 30000);
    SetDistances(3000, 3000);
    CPageTemplateSet& templates = part->GetPageTemplates();
    templates.SetMode(CPageTemplateSet::ModeFromRecognition);
    CPageTemplate narrow;
    // Usable width 40000 holds one column of 30000, while the wide page's 100000 holds three.
    narrow.width = 40000 + 2 * CPageTemplate::kDefaultMargin;
    narrow.height = 12000 + 2 * CPageTemplate::kDefaultMargin; // room for one line of 8436
    CPageTemplate wide;
    wide.width = 100000 + 2 * CPageTemplate::kDefaultMargin;
    templates.AddRecognizedPageTemplate(narrow);
    templates.AddRecognizedPageTemplate(wide);
    // Two lines of 8436 need 16872, more than the 12000 of the first page. The refused line must
    // be filled again for the width of the page it lands on, or it would keep its single column
    // there.
    part->Paginate(false);
    // The second line, refused by the short first page, grows on the wide page to three columns.
    EXPECT_EQ(Shape(part), (Lines{{1}, {3, 1}}));
    EXPECT_EQ(part->GetPage(1)->GetUsableWidth(), 100000);
}

TEST_F(PaginationFixture, LongViewPutsEverythingOnOnePageThatFitsItsLine) {
    CPart* part = MakePart(2, 12, 20000);
    // The page break must have no effect in this view, where all twelve columns stay on one line.
    SetBreak(4, 1);
    // Setting the arrangement lays the part out again by itself, so no Paginate call follows.
    doc.score->SetViewArrangement(3);
    EXPECT_EQ(Shape(part), (Lines{{12}}));
    CScorePage* page = part->GetPage(0);
    CSystemLine* line = page->GetLine(0);
    EXPECT_EQ(page->GetHeight(), 2 * CPageTemplate::kDefaultMargin + line->ComputeHeight());
    // The page is as wide as the columns together, 12 * 20000 = 240000, far beyond its template's
    // 68580.
    EXPECT_EQ(page->GetUsableWidth(), doc.Grid()->GetTotalWidth());
}

TEST_F(PaginationFixture, BothHeaderFlagsTakeRoomOnTheFirstPageOnly) {
    // A line holds one column, since two would need 120000. Forty lines are enough to fill the
    // second page, which the count at the end depends on.
    CPart* part = MakePart(1, 40, 60000);
    SetDistances(3000, 3000);
    part->SetParamDirect(CPart::ParamShowTitle, 1);
    part->SetParamDirect(CPart::ParamShowComposer, 1);
    part->Paginate(false);
    ASSERT_GE(part->GetPageCount(), 3);
    CScorePage* first = part->GetPage(0);
    CScorePage* second = part->GetPage(1);
    // The two flags together take 7620, so the first line starts at 4572 + 7620 = 12192.
    EXPECT_EQ(first->GetLineTop(first->GetLine(0)), CPageTemplate::kDefaultMargin + 7620);
    EXPECT_EQ(second->GetLineTop(second->GetLine(0)), CPageTemplate::kDefaultMargin);
    const int32_t lineHeight = first->GetLine(0)->ComputeHeight();
    const int32_t usable = first->GetUsableHeight();
    // With lines of 8436 and a usable height of 91440, the first page takes (91440 - 7620) / 8436
    // = 9 lines and the second 91440 / 8436 = 10. The division drops the part of a line that no
    // longer fits.
    EXPECT_EQ(first->GetLineCount(), (usable - 7620) / lineHeight);
    EXPECT_EQ(second->GetLineCount(), usable / lineHeight);
}

TEST_F(PaginationFixture, ATemplateWithoutUsableRoomStillPaginatesAndEnds) {
    CPart* part = MakePart(1, 3, 10000);
    CPageTemplateSet& templates = part->GetPageTemplates();
    CPageTemplate empty;
    // The margins alone need 9144, so the usable width and height are negative. Pagination must
    // still put one column on each line and one line on each page, or it would never reach the end
    // of the part.
    empty.width = 4000;
    empty.height = 4000;
    for (int slot = 0; slot < CPageTemplateSet::kFixedCount; ++slot)
        templates.SetFixedTemplate(slot, empty);
    part->Paginate(false);
    EXPECT_EQ(Shape(part), (Lines{{1}, {1}, {1}}));
}

TEST_F(PaginationFixture, PagesAnswerForTheirLinesAndRefuseALineBelowTheTitleBlock) {
    // Each column fills a line of its own, so the fourteen lines spread over two pages and there
    // is a page boundary to look across.
    CPart* part = MakePart(1, 14, 60000);
    SetDistances(3000, 3000);
    part->Paginate(false);
    CScorePage* page = part->GetPage(0);
    ASSERT_GE(page->GetLineCount(), 2);
    ASSERT_GE(part->GetPageCount(), 2);
    CSystemLine* first = page->GetLine(0);
    EXPECT_EQ(page->GetPreviousLine(first, false), nullptr);
    EXPECT_EQ(page->GetPreviousLine(first, true), nullptr);
    CScorePage* next = part->GetPage(1);
    // The flag lets the search go on to the last line of the page before; without it the search
    // stops at the top of the page.
    EXPECT_EQ(next->GetPreviousLine(next->GetLine(0), true), page->GetLine(page->GetLineCount() - 1));
    EXPECT_EQ(next->GetPreviousLine(next->GetLine(0), false), nullptr);
    // A line that stands on another page has index -1.
    EXPECT_EQ(next->GetLineIndex(first), -1);
    EXPECT_EQ(first->GetPrevLine(), nullptr);
    EXPECT_TRUE(first->IsFirstOfPart());

    // A second line that fits except for the title block.
    CPageTemplate pageTemplate;
    const int32_t lineHeight = first->ComputeHeight();
    // Leaves 100 units to spare after two lines, less than the title block takes, so the title
    // alone decides whether the second line is accepted. The first line is accepted in both cases.
    pageTemplate.height = 2 * lineHeight + 2 * CPageTemplate::kDefaultMargin + 100;
    for (bool titled : {true, false}) {
        CScorePage fresh(pageTemplate, 0, nullptr);
        fresh.SetHeaderHeights(titled ? CScorePage::kTitleHeight : 0, 0);
        for (int c = 0; c < 2; ++c) {
            auto line = std::make_unique<CSystemLine>();
            line->AddColumn(doc.Grid()->GetSystem(c));
            EXPECT_EQ(fresh.AddLine(line), c == 0 || !titled) << titled;
        }
    }
}

TEST_F(PaginationFixture, APrintedSystemAlwaysShowsAStaffAndSpacesItsColumnStarts) {
    MakePart(2, 3, 10000);
    // With every measure hidden the line would have no staff to draw, so BuildStaffLines must show
    // the first staff again. It does so in the measures themselves, while the second staff stays
    // hidden.
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < 2; ++s)
            doc.Measure(c, s)->SetVisibleDirect(false);
    doc.Grid()->GetSystem(0)->GetLeftBarline()->SetParam(CBarlineChunk::ParamType,
                                                         CBarlineChunk::TypeRepeatStart);
    doc.Grid()->GetSystem(2)->GetLeftBarline()->SetParam(CBarlineChunk::ParamType,
                                                         CBarlineChunk::TypeRepeatBoth);
    CSystemLine line;
    for (int c = 0; c < 3; ++c)
        line.AddColumn(doc.Grid()->GetSystem(c));
    // The staff lines are built before the column starts are spaced, and both steps work on the
    // columns added above.
    line.BuildStaffLines();
    ASSERT_EQ(line.GetStaffLineCount(), 1);
    EXPECT_EQ(line.GetStaffLine(0)->GetStaff(), doc.Grid()->GetStaff(0));
    EXPECT_TRUE(doc.Measure(1, 0)->IsStaffShown());
    EXPECT_FALSE(doc.Measure(1, 1)->IsStaffShown());

    line.SpaceColumnStarts();
    const int32_t u = CMeasure::kDefaultLineSpacing;
    const CSystemLine::Column& first = line.GetColumn(0);
    // The time signature adds two spacings only where the column owns one; one more spacing
    // follows in either case. The repeat start at the left barline then adds two to the lead.
    const int32_t timeEnd = first.keyEnd + (doc.Grid()->GetSystem(0)->OwnsTimeSignature() ? 2 * u : 0) + u;
    EXPECT_EQ(first.timeEnd, timeEnd);
    EXPECT_EQ(first.lead, timeEnd + 2 * u);
    EXPECT_EQ(line.GetColumn(1).clefEnd, u / 2);
    // Each half is rounded down on its own, so for an odd spacing 2 * (u / 2) is one less than u
    // and must not be shortened to it.
    EXPECT_EQ(line.GetColumn(2).clefEnd, 2 * (u / 2) + u);
    // The lead is also stored in the grid's column, not just in the line.
    EXPECT_EQ(doc.Grid()->GetSystem(0)->GetLeadingWidth(), first.lead);
}

TEST_F(PaginationFixture,
       TheLineThatEndsThePartKeepsItsTrailingWidthsAndShrinkingBeyondTheSpacingDoesNothing) {
    MakePart(1, 2, 10000);
    SetDistances(1000, 1000);
    // Any value the spacing would not produce by itself will do; it has to survive because no
    // column follows this one.
    doc.Grid()->GetSystem(1)->SetTrailingWidth(777);
    CSystemLine line;
    line.AddColumn(doc.Grid()->GetSystem(0));
    line.AddColumn(doc.Grid()->GetSystem(1));
    line.BuildStaffLines();
    line.SpaceColumnEnds();
    EXPECT_EQ(doc.Grid()->GetSystem(1)->GetTrailingWidth(), 777);

    const int32_t height = line.ComputeHeight();
    // The staff has 1000 above and 1000 below, so 2001 is one more than can be taken and nothing
    // changes. Taking 1000 is shared evenly, which leaves 500 on each side.
    line.ShrinkSpacing(2001);
    EXPECT_EQ(line.ComputeHeight(), height);
    line.ShrinkSpacing(1000);
    EXPECT_EQ(line.GetStaffLine(0)->GetSpaceAbove(), 500);
    EXPECT_EQ(line.ComputeHeight(), height - 1000);
}

// The courtesy signatures that end a line before a change set its trailing width: a key alone its width
// and half a spacing, a time signature alone two spacings. A tablature staff, whose lines stand three
// spacings apart, counts a third of its spacing for the column starts and all of it for the ends.
TEST(PrintedSystemEnds, CourtesySignaturesSetTheTrailAndATablatureStaffCountsItsSpacingByEnd) {
    const int32_t s = CMeasure::kDefaultLineSpacing;
    struct Case {
        const char* name;
        bool key, time, tablature;
    };
    // The tablature case carries a time signature as well, so its trail of two spacings comes to
    // six default spacings.
    for (const Case& c : {Case{"key", true, false, false}, Case{"time", false, true, false},
                          Case{"tablature", false, true, true}}) {
        SCOPED_TRACE(c.name);
        const int32_t spacing = c.tablature ? 3 * s : s;
        CGridTestDocument doc;
        doc.AddPart(1, 1, 3);
        CSystemManager* grid = doc.Grid();
        for (int column = 0; column < 3; ++column) {
            grid->GetSystem(column)->SetWidthValue(10000);
            CMeasure* measure = grid->GetSystem(column)->GetMeasure(0);
            measure->SetVisibleDirect(true);
            // The spacing must be set before the staff lines are built below, since the line's
            // widths are measured in it.
            measure->SetParamDirect(CMeasure::ParamLineSpacing, spacing);
        }
        int32_t id = 800000;
        AddClef(*grid->GetSystem(0)->GetMeasure(0), ++id, 0,
                c.tablature ? CClefChunk::KindTablature : CClefChunk::KindTreble);
        // The changes stand at the start of the column after the line; the key shows at the line's end.
        CKeySignatureChunk* key = nullptr;
        // The pointer outlives the block because the expected trail needs the key's width; it
        // stays null in the two cases without a key.
        if (c.key) {
            key = InsertKeySignature(nullptr, ++id, grid->GetSystem(2)->GetMeasure(0));
            ASSERT_NE(key, nullptr);
            key->SetKey(3, CKeySignatureChunk::kSharps, 1);
        }
        if (c.time) {
            CTimeSignatureChunk* time = InsertTimeSignature(nullptr, grid->GetSystem(2), ++id);
            ASSERT_NE(time, nullptr);
            time->SetMeter(3, 4, 1);
        }
        CSystemLine line;
        // The line takes columns 0 and 1 only, so the changes in column 2 fall just after its end
        // and are announced there.
        line.AddColumn(grid->GetSystem(0));
        line.AddColumn(grid->GetSystem(1));
        line.BuildStaffLines();
        ASSERT_EQ(line.GetStaffLine(0)->IsTablature(), c.tablature);

        line.SpaceColumnStarts();
        // The same result in all three cases: the tablature spacing of 3 * s is divided by three
        // before it is halved.
        EXPECT_EQ(line.GetColumn(1).clefEnd, s / 2);
        line.SpaceColumnEnds();
        const int32_t trail = c.key ? key->GetWidth(spacing, true) + spacing / 2 : 2 * spacing;
        EXPECT_EQ(line.GetColumn(1).trail, trail);
        EXPECT_EQ(grid->GetSystem(1)->GetTrailingWidth(), trail);
        // No trail is set inside the line; column 0 is followed by a column of the same line.
        EXPECT_EQ(grid->GetSystem(0)->GetTrailingWidth(), 0);
    }
}

TEST_F(PaginationFixture, StaffLinesWidenNarrowExtentsAndNeverHaveAZeroSpacing) {
    MakePart(1, 1, 10000);
    struct Case {
        int32_t lines;
        int32_t top, bottom;
    };
    // One and three lines are widened to a distance of 8 between top and bottom. Four lines
    // already span 6 and stay as they are. The spacings 0 and -5 both come out as 1.
    for (const Case& c : {Case{1, 0x8008, 0x8000}, Case{3, 0x8008, 0x8000}, Case{4, 0x8006, 0x8000}}) {
        CMeasure* measure = doc.Measure(0, 0);
        measure->SetParamDirect(CMeasure::ParamLineCount, c.lines);
        measure->SetParamDirect(CMeasure::ParamLineSpacing, c.lines == 1 ? 0 : -5);
        CStaffLine staffLine(doc.Grid()->GetStaff(0), nullptr);
        staffLine.AddMeasure(measure);
        staffLine.EnsureMinimumExtent();
        EXPECT_EQ(staffLine.GetTopLine(), c.top) << c.lines;
        EXPECT_EQ(staffLine.GetBottomLine(), c.bottom) << c.lines;
        EXPECT_EQ(staffLine.GetLineSpacing(), 1) << c.lines;
    }
}

TEST_F(PaginationFixture, HiddenStavesGetEvenlySpreadStaffRecordsAndOssiaStavesNone) {
    MakePart(5, 1, 10000);
    SetDistances(1000, 1000);
    doc.Measure(0, 1)->SetVisibleDirect(false);
    doc.Measure(0, 2)->SetVisibleDirect(false);
    // An ossia staff still gets a staff line, hence three staff lines for staves 0, 3 and 4, but
    // no staff record, hence four records for staves 0 to 3.
    doc.Grid()->GetStaff(4)->SetOssiaKind(2);
    const int32_t freeBefore = doc.score->GetStaffRecordPool().GetFreeCount();
    {
        // The line borrows its records from the score's pool and gives them back when it goes out
        // of scope, which the check after the block relies on.
        CSystemLine line(&doc.score->GetStaffRecordPool());
        line.AddColumn(doc.Grid()->GetSystem(0));
        line.BuildStaffLines();
        ASSERT_EQ(line.GetStaffLineCount(), 3);
        line.BuildStaffRecords();
        ASSERT_EQ(line.GetStaffRecordCount(), 4);
        const int32_t height = line.GetStaffLine(0)->GetStaffHeight();
        const int32_t shown0 = height / 2;
        // Positions are staff centres measured from the top of the first staff. The fourth staff
        // lies one staff height, the space below, the space above and half a height further down.
        const int32_t shown3 = height + 1000 + 1000 + height / 2;
        EXPECT_EQ(line.GetStaffRecord(0)->GetY(), shown0);
        EXPECT_EQ(line.GetStaffRecord(0)->GetStaffLine(), line.GetStaffLine(0));
        EXPECT_EQ(line.GetStaffRecord(3)->GetY(), shown3);
        // The hidden staves 1 and 2 divide the distance between the shown staves 0 and 3 into
        // three equal steps and have no staff line to refer to.
        const int32_t step = (shown3 - shown0) / 3;
        EXPECT_EQ(line.GetStaffRecord(1)->GetY(), shown0 + step);
        EXPECT_EQ(line.GetStaffRecord(2)->GetY(), shown0 + 2 * step);
        EXPECT_EQ(line.GetStaffRecord(1)->GetStaffLine(), nullptr);
        // Building again hands the old records back first.
        line.BuildStaffRecords();
        // Four records are in use, not eight. The total is what was free before, or one growth
        // step if the pool had to grow first.
        EXPECT_EQ(doc.score->GetStaffRecordPool().GetFreeCount() + 4,
                  std::max(freeBefore, int32_t(CStaffRecordPool::kGrowStep)));
    }
    EXPECT_EQ(doc.score->GetStaffRecordPool().GetFreeCount(),
              std::max(freeBefore, int32_t(CStaffRecordPool::kGrowStep)));
}

TEST_F(PaginationFixture, ALineSnapshotKeepsLineBreaksAcrossAPageWidthChange) {
    CPart* part = MakePart(1, 6, 10000);
    // Two lines of three columns: 2000, 3000 and 5000 of a 10000-unit line.
    const int32_t widths[3] = {2000, 3000, 5000};
    for (int c = 0; c < 6; ++c)
        doc.Grid()->GetSystem(c)->SetWidthValue(widths[c % 3]);
    SetBreak(3, 1);
    CPageTemplate narrow;
    narrow.width = 10000 + 2 * CPageTemplate::kDefaultMargin;
    for (int slot = 0; slot < CPageTemplateSet::kFixedCount; ++slot)
        part->GetPageTemplates().SetFixedTemplate(slot, narrow);
    CLineLayoutSnapshot snapshot(part);
    // The test has not called Paginate yet, so the capture with true must give the two lines that
    // the new templates and the break lead to.
    snapshot.Capture(true);
    ASSERT_EQ(snapshot.GetRecords().size(), 2u);
    EXPECT_EQ(snapshot.GetRecords()[0].columnWidths, (std::vector<int32_t>{2000, 3000, 5000}));

    CPageTemplate wide = narrow;
    wide.width = 12000 + 2 * CPageTemplate::kDefaultMargin;
    for (int slot = 0; slot < CPageTemplateSet::kFixedCount; ++slot)
        part->GetPageTemplates().SetFixedTemplate(slot, wide);
    // Returns the number of lines applied. The usable width grew from 10000 to 12000, so each
    // recorded width is multiplied by 1.2: 2000, 3000 and 5000 become 2400, 3600 and 6000.
    EXPECT_EQ(snapshot.Apply(nullptr), 2);
    part->Paginate(false);
    EXPECT_EQ(Shape(part), (Lines{{3}, {3}}));
    EXPECT_EQ(doc.Grid()->GetSystem(0)->GetStoredWidth(), 2400);
    EXPECT_EQ(doc.Grid()->GetSystem(1)->GetStoredWidth(), 3600);
    EXPECT_EQ(doc.Grid()->GetSystem(2)->GetStoredWidth(), 6000);

    // Recorded columns that no longer exist are skipped.
    CLineLayoutSnapshot stale(part);
    stale.Capture(false);
    // Removes the last column of the second line after the capture; that line still counts as
    // applied with its two remaining columns.
    doc.Grid()->RemoveSystem(doc.Grid()->GetSystem(5), false, nullptr);
    EXPECT_EQ(stale.Apply(nullptr), 2);
}

} // namespace
