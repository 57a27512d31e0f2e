// The part's pages and printed systems: lookups at both ends, the walk over staff lines, removing a staff
// from printed systems with undo, the source page images of the pages, and the common time base of its
// staves.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/structure/ImgList.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/layout/FixtureScore.h"

namespace {

// The layout fixture (60 columns, three to a line, eight lines to a page: pages of 24, 24 and 12 columns)
// with a history to undo into.
struct SPagesFixture : FixtureScore {
    COperationHistory history;
    COperationTransaction transaction{this, &history, &counter};
    SPagesFixture() { history.SetOwner(this); }
    CPart& Part() { return *score->GetPart(0); }
    std::string Dump() const { return DumpGrid(*Grid()); }
    // The columns whose measure of the row is hidden.
    std::vector<int> HiddenColumns(int row) const {
        std::vector<int> hidden;
        for (int column = 0; column < kColumns; ++column) {
            if (!Measure(column, row)->IsVisible())
                hidden.push_back(column);
        }
        return hidden;
    }
    static std::vector<int> Range(int first, int last) {
        std::vector<int> columns;
        for (int column = first; column <= last; ++column)
            columns.push_back(column);
        return columns;
    }
};

} // namespace

TEST(PartPages, PageLookupsAtBothEndsAndWithoutPages) {
    SPagesFixture f;
    CPart& part = f.Part();
    ASSERT_EQ(part.GetPageCount(), 3);
    EXPECT_EQ(part.GetFirstPage(), part.GetPage(0));
    EXPECT_EQ(part.GetLastPage(), part.GetPage(2));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(part.GetPageIndexInPart(part.GetPage(i)), i);
    EXPECT_EQ(part.GetPageIndexInPart(nullptr), -1);

    // AppendPagesTo keeps what the list held.
    std::vector<CScorePage*> pages{nullptr};
    part.AppendPagesTo(pages);
    EXPECT_EQ(pages, (std::vector<CScorePage*>{nullptr, part.GetPage(0), part.GetPage(1), part.GetPage(2)}));

    // A part that was never laid out has no pages: every lookup answers null or -1, and a page of another
    // part is not its own.
    CPart empty(77);
    EXPECT_EQ(empty.GetFirstPage(), nullptr);
    EXPECT_EQ(empty.GetLastPage(), nullptr);
    EXPECT_EQ(empty.GetPageIndexInPart(part.GetPage(0)), -1);
    EXPECT_EQ(empty.FindPrintedSystemByMeasureNumber(1), nullptr);
    EXPECT_EQ(empty.FindPrintedSystemBySystemIndex(0), nullptr);
    int visited = 0;
    empty.ForEachStaffLine([&](CStaffLine&) { ++visited; });
    EXPECT_EQ(visited, 0);
    std::vector<CScorePage*> none;
    empty.AppendPagesTo(none);
    EXPECT_TRUE(none.empty());
}

TEST(PartPages, PrintedSystemsByMeasureNumberAndSystemIndex) {
    SPagesFixture f;
    CPart& part = f.Part();
    const CScorePage* first = part.GetPage(0);
    const CScorePage* second = part.GetPage(1);
    const CScorePage* last = part.GetPage(2);
    struct SCase {
        int32_t value;
        const CSystemLine* byNumber; // measures are numbered from 1
        const CSystemLine* byIndex;  // columns from 0
    };
    const SCase cases[] = {
        {-1, nullptr, nullptr},
        {0, nullptr, first->GetLine(0)},
        {1, first->GetLine(0), first->GetLine(0)},
        {24, first->GetLine(7), second->GetLine(0)},
        {25, second->GetLine(0), second->GetLine(0)},
        {59, last->GetLine(3), last->GetLine(3)},
        {60, last->GetLine(3), nullptr},
        {61, nullptr, nullptr},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(part.FindPrintedSystemByMeasureNumber(c.value), c.byNumber) << c.value;
        EXPECT_EQ(part.FindPrintedSystemBySystemIndex(c.value), c.byIndex) << c.value;
    }
    // The line that holds a column is the one its index finds.
    const CSystem* column = f.Grid()->GetSystem(40);
    EXPECT_EQ(part.FindPrintedSystemOf(column), part.FindPrintedSystemBySystemIndex(40));
}

TEST(PartPages, ForEachStaffLineVisitsEveryStaffLineInPageOrder) {
    SPagesFixture f;
    std::vector<const CStaffLine*> visited;
    f.Part().ForEachStaffLine([&](CStaffLine& staffLine) { visited.push_back(&staffLine); });
    // 20 printed lines of two staves.
    ASSERT_EQ(visited.size(), 40u);
    EXPECT_EQ(visited.front(), f.Part().GetPage(0)->GetLine(0)->GetStaffLine(0));
    EXPECT_EQ(visited[1], f.Part().GetPage(0)->GetLine(0)->GetStaffLine(1));
    EXPECT_EQ(visited[16], f.Part().GetPage(1)->GetLine(0)->GetStaffLine(0));
    EXPECT_EQ(visited.back(), f.Part().GetLastPage()->GetLine(3)->GetStaffLine(1));
    // An empty action is no action.
    f.Part().ForEachStaffLine(nullptr);
}

TEST(PartPages, DeleteStaffLinesIsOneUndoStepOverEveryPage) {
    SPagesFixture f;
    CStaff* treble = f.Grid()->GetStaff(0);
    CStaff* bass = f.Grid()->GetStaff(1);
    const std::string before = f.Dump();

    // Column 10 is inside the fourth line (columns 9 to 11), which keeps the staff; every later line lets
    // go of it, on all three pages.
    f.transaction.Begin(1);
    f.Part().DeleteStaffLines(&f.transaction, bass, 10);
    f.transaction.End();
    const std::string after = f.Dump();
    EXPECT_EQ(f.HiddenColumns(1), SPagesFixture::Range(12, 59));
    EXPECT_TRUE(f.HiddenColumns(0).empty());
    ASSERT_EQ(f.history.CountUndoable(), 1);

    ASSERT_EQ(f.history.Undo(), 1);
    EXPECT_EQ(f.Dump(), before);
    EXPECT_TRUE(f.HiddenColumns(1).empty());
    ASSERT_EQ(f.history.Redo(), 1);
    EXPECT_EQ(f.Dump(), after);

    // Its own group is "Delete staff" when the caller opened none.
    f.score->Relayout(nullptr);
    f.Part().DeleteStaffLines(&f.transaction, treble, 0);
    ASSERT_NE(f.history.GetCurrent(), nullptr);
    EXPECT_EQ(f.history.GetCurrent()->GetLabel(), CStaff::kTextDeleteStaff);
    // The lines that show the bass let the treble go; the lines where the treble is the only regular staff
    // keep it.
    EXPECT_EQ(f.HiddenColumns(0), SPagesFixture::Range(0, 11));
    EXPECT_EQ(f.HiddenColumns(1), SPagesFixture::Range(12, 59));
    ASSERT_EQ(f.history.Undo(), 1);
    EXPECT_EQ(f.Dump(), after);
}

TEST(PartPages, DeleteStaffLinesOfNoStaffOrAStaffOfAnotherPartRecordsNothing) {
    SPagesFixture f, other;
    const std::string before = f.Dump();
    f.transaction.Begin(1);
    f.Part().DeleteStaffLines(&f.transaction, nullptr, 0);
    f.Part().DeleteStaffLines(&f.transaction, other.Grid()->GetStaff(1), 0);
    // Past the last line's first column nothing is chosen.
    f.Part().DeleteStaffLines(&f.transaction, f.Grid()->GetStaff(1), 58);
    f.transaction.End();
    EXPECT_EQ(f.Dump(), before);
    EXPECT_EQ(f.history.CountUndoable(), 0);
}

TEST(PartPages, PageImagesOfTheLaidOutPages) {
    SPagesFixture f;
    CPart& part = f.Part();
    // Page numbers count from 1 and are stored from 0; an empty path clears the slot.
    ASSERT_TRUE(part.SetPageImage(0, "/nowhere/scan.tif", 1));
    std::string path;
    int32_t page = -1;
    ASSERT_TRUE(part.GetPageImage(0, path, page));
    EXPECT_EQ(path, "/nowhere/scan.tif");
    EXPECT_EQ(page, 0);
    EXPECT_FALSE(part.SetPageImage(0, "/nowhere/scan.tif", 0));
    ASSERT_TRUE(part.SetPageImage(1, "", 7));
    EXPECT_FALSE(part.GetPageImage(1, path, page));

    // Two slots, three laid-out pages: three rows, the third without a slot.
    CImgList list;
    part.ListPageImages(list);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetAt(0)->imagePath, "/nowhere/scan.tif");
    EXPECT_EQ(list.GetAt(0)->imagePage, 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list.GetAt(i)->part, 0);
        EXPECT_EQ(list.GetAt(i)->page, i);
    }
    EXPECT_TRUE(list.GetAt(1)->imagePath.empty());
    EXPECT_TRUE(list.GetAt(2)->imagePath.empty());

    CPageImageCache cache(9);
    part.ResetPageImageCache(cache);
    EXPECT_EQ(cache.size(), 2u);
}

TEST(PartPages, DurationGcdIsTheTimeBaseOfEveryStaff) {
    using D = CDurationChunk;
    struct SCase {
        const char* name;
        std::vector<FixtureScore::Symbol> symbols;
        int64_t expected;
    };
    const SCase cases[] = {
        {"empty", {}, 1},
        {"quarters",
         {{0, 0x0800, D::kQuarter, 0, {2}, false, 0}, {1, 0x0800, D::kHalf, 0, {2}, false, 0}},
         1},
        {"eighths and dotted quarters",
         {{0, 0x0800, D::kEighth, 0, {2}, false, 0},
          {0, 0x1C00, D::kEighth, 0, {}, false, 0},
          {1, 0x0800, D::kQuarter, 1, {2}, false, 0}},
         2},
        {"a dotted eighth on one staff",
         {{0, 0x0800, D::kQuarter, 1, {2}, false, 0}, {1, 0x0800, D::kEighth, 1, {2}, false, 0}},
         4},
    };
    for (const SCase& c : cases) {
        CGridTestDocument document;
        CPart* part = document.AddPart(1, 2, 2);
        int32_t id = 5000;
        for (const FixtureScore::Symbol& symbol : c.symbols)
            FixtureScore::AddSymbol(*document.Measure(1, symbol.staff), symbol, id);
        EXPECT_EQ(part->GetDurationGcd(), c.expected) << c.name;
    }
}
