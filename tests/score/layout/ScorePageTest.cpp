// The page's questions about its printed systems on the layout fixture (three columns to a line, eight lines
// to a page), drawn once so that every staff line knows its place.

#include "score/layout/ScorePage.h"

#include <gtest/gtest.h>

#include "platform/RecordingDrawContext.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/LayoutRect.h"
#include "score/layout/PageTemplate.h"
#include "score/layout/ScorePainter.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/structure/Part.h"
#include "tests/score/layout/FixtureScore.h"

namespace {

struct DrawnFixture : ::testing::Test {
    FixtureScore fixture;
    CScorePainter painter;
    CRecordingDrawContext dc;

    DrawnFixture() {
        painter.SetZoom(100);
        fixture.score->CollectPageLayouts(painter, kLayoutVertical);
        painter.Begin(&dc, false, false);
        for (int page = 0; page < fixture.score->GetPageCount(); ++page)
            fixture.score->GetPage(page)->Draw(painter, page, true);
        painter.End();
    }

    // The device y of a step of the staff line's own staff (step 0 its bottom line).
    int32_t StepY(const CStaffLine* staffLine, int32_t step) {
        painter.SetCurrentStaffLine(staffLine);
        return painter.StaffPosToY(0x88000 + step);
    }
};

TEST_F(DrawnFixture, FindLineAtTakesTheNineStepsOfAStaffOnly) {
    CScorePage* page = fixture.score->GetPage(0);
    CSystemLine* line = page->GetLine(2);
    CStaffLine* bass = line->GetStaffLine(1);
    const int32_t x = bass->GetLeftX() + (bass->GetRunningX() - bass->GetLeftX()) / 2;
    for (int32_t step = -1; step <= 9; ++step) {
        CStaffLine* staffLine = nullptr;
        CSystemLine* found = nullptr;
        const bool inside = step >= 0 && step <= 8;
        EXPECT_EQ(page->FindLineAt(x, StepY(bass, step), painter, staffLine, found), inside) << step;
        EXPECT_EQ(staffLine, inside ? bass : nullptr) << step;
        EXPECT_EQ(found, inside ? line : nullptr) << step;
    }
    // Left of the staff line's start and right of where its last draw ended, no line is under the point.
    CStaffLine* staffLine = nullptr;
    CSystemLine* found = nullptr;
    EXPECT_FALSE(page->FindLineAt(bass->GetLeftX() - 1, StepY(bass, 4), painter, staffLine, found));
    EXPECT_FALSE(page->FindLineAt(bass->GetRunningX() + 1, StepY(bass, 4), painter, staffLine, found));
}

TEST_F(DrawnFixture, FindNearestLineKeepsTheEarlierLineOnATie) {
    CScorePage* page = fixture.score->GetPage(0);
    CStaffLine* upper = page->GetLine(1)->GetLastStaffLine();
    CStaffLine* lower = page->GetLine(2)->GetFirstStaffLine();
    painter.SetCurrentStaffLine(upper);
    const tagLayoutRect above = painter.GetCurrentStaffRect();
    painter.SetCurrentStaffLine(lower);
    const tagLayoutRect below = painter.GetCurrentStaffRect();
    const int32_t x = above.left + 100;
    CStaffLine* staffLine = nullptr;
    CSystemLine* line = nullptr;
    // Halfway between the two staves, both lines lie at the same distance.
    ASSERT_EQ((below.top - above.bottom) % 2, 0);
    const int32_t middle = above.bottom + (below.top - above.bottom) / 2;
    EXPECT_TRUE(page->FindNearestLine(x, middle, painter, staffLine, line));
    EXPECT_EQ(line, page->GetLine(1));
    EXPECT_EQ(staffLine, upper);
    // One unit lower, the later line is nearer.
    EXPECT_TRUE(page->FindNearestLine(x, middle + 1, painter, staffLine, line));
    EXPECT_EQ(line, page->GetLine(2));
    EXPECT_EQ(staffLine, lower);
}

TEST_F(DrawnFixture, FindsLinesByBarNumberSystemIndexAndSystem) {
    CScorePage* first = fixture.score->GetPage(0);
    CScorePage* last = fixture.score->GetPage(fixture.score->GetPageCount() - 1);
    // Three columns to a line: measure 17 is the middle column of the sixth line.
    CSystemLine* holding17 = first->FindLineByBarNumber(17);
    ASSERT_NE(holding17, nullptr);
    EXPECT_EQ(holding17, first->GetLine(5));
    EXPECT_EQ(holding17->GetSystem(1)->GetMeasureNumber(), 17);
    EXPECT_EQ(first->FindLineByBarNumber(16), first->GetLine(5));
    EXPECT_EQ(first->FindLineByBarNumber(18), first->GetLine(5));
    EXPECT_EQ(first->FindLineByBarNumber(0), nullptr);
    // Past the page's last measure, and past the part's.
    EXPECT_EQ(first->FindLineByBarNumber(25), nullptr);
    EXPECT_EQ(last->FindLineByBarNumber(FixtureScore::kColumns), last->GetLine(last->GetLineCount() - 1));
    EXPECT_EQ(last->FindLineByBarNumber(FixtureScore::kColumns + 1), nullptr);

    EXPECT_EQ(first->FindLineBySystemIndex(16), first->GetLine(5));
    EXPECT_EQ(first->FindLineBySystemIndex(24), nullptr);
    CSystem* column = fixture.Grid()->GetSystem(7);
    EXPECT_EQ(first->FindLineWithSystem(column), first->GetLine(2));
    EXPECT_EQ(last->FindLineWithSystem(column), nullptr);
    EXPECT_EQ(first->FindLineWithSystem(nullptr), nullptr);
}

TEST_F(DrawnFixture, SizeCaptionAndSourceImage) {
    CScorePage* page = fixture.score->GetPage(1);
    EXPECT_EQ(page->GetSizeCaption(), page->GetTemplate().GetSizeCaption());
    EXPECT_EQ(page->GetSizeCaption().rfind("8.5 x 11.0 in.", 0), 0u);
    EXPECT_EQ(page->GetPageSize(), std::make_pair(CPageTemplate::kLetterWidth, CPageTemplate::kLetterHeight));
    int32_t width = 0;
    int32_t height = 0;
    page->GetSize(width, height);
    EXPECT_EQ(std::make_pair(width, height), page->GetPageSize());
    // The fixture was not recognised from page images.
    std::string path = "unchanged";
    int32_t imagePage = -7;
    EXPECT_FALSE(page->GetSourceImage(path, imagePage));
}

TEST_F(DrawnFixture, TakeGeometryPlacesStaffLinesAsDrawingDoes) {
    CScorePage* page = fixture.score->GetPage(1);
    auto places = [&] {
        std::vector<std::pair<int32_t, int32_t>> result;
        for (int i = 0; i < page->GetLineCount(); ++i)
            for (int s = 0; s < page->GetLine(i)->GetStaffLineCount(); ++s)
                result.emplace_back(page->GetLine(i)->GetStaffLine(s)->GetLeftX(),
                                    page->GetLine(i)->GetStaffLine(s)->GetBottomY());
        return result;
    };
    const auto atFull = places();
    // Drawn at half size, the staff lines move; taking the geometry at full size again puts them back.
    painter.SetZoom(50);
    fixture.score->CollectPageLayouts(painter, kLayoutVertical);
    painter.Begin(&dc, false, false);
    page->Draw(painter, 1, true);
    painter.End();
    ASSERT_NE(places(), atFull);
    painter.SetZoom(100);
    fixture.score->CollectPageLayouts(painter, kLayoutVertical);
    painter.SetOriginX(12345);
    page->TakeGeometry(painter);
    EXPECT_EQ(painter.GetOriginX(), 12345);
    EXPECT_EQ(places(), atFull);
}

// A vertical event's record spans every position of its staff line, so only the page rows decide which pages
// a rectangle reaches: one over a page's rows collects that page's records and measures, none of another.
TEST_F(DrawnFixture, ARectangleCollectsOnlyFromThePageItsRowsMeet) {
    constexpr uint32_t kModePaste = 0x1000;
    ASSERT_EQ(fixture.score->GetPageCount(), 3);
    CPart* part = fixture.score->GetPart(0);
    for (int32_t index = 0; index < 3; ++index) {
        const tagLayoutRect rows = painter.GetPageDeviceRect(index);
        const CScorePage* page = fixture.score->GetPage(index);
        std::vector<CChunkHitRect*> records;
        part->CollectItemsInRect(-1000000, rows.top, 1000000, rows.bottom, painter, kModePaste, 0, 0,
                                 records);
        ASSERT_FALSE(records.empty()) << index;
        for (const CChunkHitRect* record : records)
            EXPECT_EQ(record->GetStaffLine()->GetSystemLine()->GetPage(), page) << index;
        std::vector<CMeasure*> measures;
        part->CollectMeasuresInRect(-1000000, rows.top, 1000000, rows.bottom, painter, measures);
        // Eight printed systems of three columns on two staves.
        EXPECT_EQ(measures.size(), index < 2 ? 48u : 24u) << index;
    }
    // Between the rows of two pages and beyond the gap below the last, nothing.
    const tagLayoutRect last = painter.GetPageFrameRect(2);
    std::vector<CChunkHitRect*> records;
    part->CollectItemsInRect(-1000000, last.bottom + 10, 1000000, last.bottom + 5000, painter, kModePaste, 0,
                             0, records);
    EXPECT_TRUE(records.empty());
}

TEST_F(DrawnFixture, DeleteStaffFromHidesTheStaffFromTheColumnOnThatPageOnly) {
    CScorePage* page = fixture.score->GetPage(0);
    CStaff* bass = fixture.Grid()->GetStaff(1);
    // Column 10 is inside the fourth line, which starts at column 9 and keeps the staff.
    page->DeleteStaffFrom(nullptr, bass, 10);
    for (int column = 0; column < FixtureScore::kColumns; ++column) {
        const bool hidden = column >= 12 && column < 24;
        EXPECT_EQ(fixture.Measure(column, 1)->IsVisible(), !hidden) << column;
        EXPECT_TRUE(fixture.Measure(column, 0)->IsVisible()) << column;
    }
}

} // namespace
