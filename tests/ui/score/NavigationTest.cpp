// The score editor's navigation on a three-part score: the has-next and has-previous queries, the next and
// previous system, page and part moves, and Go To by part, page and measure number, numbers outside the
// score going to the nearest target.

#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "score/layout/ScorePage.h"
#include "score/layout/SystemLine.h"
#include "score/structure/System.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/ui/score/QuietEditorView.h"
#include "tests/ui/score/TestScoreBuilders.h"
#include "ui/score/ScoreEditor.h"

namespace {

constexpr int32_t kColumnWidth = 20000; // three columns to a Letter line
constexpr int32_t kSpace = 1500;

class CScrollView : public CQuietEditorView {
public:
    void ScrollView(int32_t x, int32_t y) override { scrolls.emplace_back(x, y); }
    std::vector<std::pair<int32_t, int32_t>> scrolls;
};

// Three parts of two staves: 36 columns (twelve printed systems over two pages), 3 columns (one page of one
// system) and 30 columns (ten systems over two pages).
struct ThreePartScore : CGridTestDocument {
    COperationHistory history;
    COperationTransaction transaction{this, &history, &counter};
    CScrollView view;
    std::unique_ptr<CScoreEditor> editor;
    int32_t id = 700000;

    ThreePartScore() {
        history.SetOwner(this);
        for (int columns : {36, 3, 30})
            AddTestPart(*score, id, {0, 0}, columns, kColumnWidth, kSpace);
        score->RenumberMeasures();
        score->ComputeEventTimes();
        score->SetViewArrangement(1);
        score->Relayout(nullptr);
        editor = std::make_unique<CScoreEditor>(score.get(), &transaction, &view);
        editor->SetIndices(0, 0, 0);
        EXPECT_TRUE(editor->RefreshLayoutState());
    }
    ~ThreePartScore() override { editor.reset(); }

    // The score-wide index of page i of part p.
    int PageOf(int p, int i) const { return score->GetPageIndex(score->GetPart(p)->GetPage(i)); }
    int LinesOn(int page) const { return score->GetPage(page)->GetLineCount(); }
    std::pair<int, int> Position() const { return {editor->GetPageIndex(), editor->GetSystemIndex()}; }
};

TEST(Navigation, TheFixtureHasSeveralPagesPerPart) {
    ThreePartScore s;
    ASSERT_EQ(s.score->GetPartCount(), 3);
    EXPECT_EQ(s.score->GetPart(0)->GetPageCount(), 2);
    EXPECT_EQ(s.score->GetPart(1)->GetPageCount(), 1);
    EXPECT_EQ(s.score->GetPart(2)->GetPageCount(), 2);
    EXPECT_GT(s.LinesOn(0), 1);
}

TEST(Navigation, QueriesFollowThePositionInTheScore) {
    ThreePartScore s;
    struct Case {
        const char* name;
        int part, page, system; // page counted inside the part; system -1: the page's last
        bool nextPart, previousPart, nextPage, previousPage, nextSystem, previousSystem;
    };
    const Case cases[] = {
        {"first system of the score", 0, 0, 0, true, false, true, false, true, false},
        {"second system of the first page", 0, 0, 1, true, false, true, false, true, true},
        {"last page of the first part", 0, 1, 0, true, false, true, true, true, true},
        {"the middle part's only page", 1, 0, 0, true, true, true, true, true, true},
        {"first page of the last part", 2, 0, 0, false, true, true, true, true, true},
        {"last page, first system", 2, 1, 0, false, true, false, true, true, true},
        {"very last system", 2, 1, -1, false, true, false, true, false, true},
    };
    for (const Case& c : cases) {
        const int page = s.PageOf(c.part, c.page);
        s.editor->SetIndices(page, c.system < 0 ? s.LinesOn(page) - 1 : c.system, 0);
        ASSERT_TRUE(s.editor->RefreshLayoutState()) << c.name;
        EXPECT_EQ(s.editor->HasNextPart(), c.nextPart) << c.name;
        EXPECT_EQ(s.editor->HasPreviousPart(), c.previousPart) << c.name;
        EXPECT_EQ(s.editor->HasNextPage(), c.nextPage) << c.name;
        EXPECT_EQ(s.editor->HasPreviousPage(), c.previousPage) << c.name;
        EXPECT_EQ(s.editor->HasNextSystem(), c.nextSystem) << c.name;
        EXPECT_EQ(s.editor->HasPreviousSystem(), c.previousSystem) << c.name;
    }
}

TEST(Navigation, SystemMovesCrossPagesAndStopAtTheEnds) {
    ThreePartScore s;
    // Previous system from a page's first system: the previous page's last system.
    s.editor->SetIndices(1, 0, 0);
    ASSERT_TRUE(s.editor->RefreshLayoutState());
    s.editor->GoToPreviousSystem();
    EXPECT_EQ(s.Position(), std::make_pair(0, s.LinesOn(0) - 1));
    EXPECT_FALSE(s.view.scrolls.empty()) << "the move scrolls to the system";
    // Next system from a page's last system: the next page's first.
    s.editor->GoToNextSystem();
    EXPECT_EQ(s.Position(), std::make_pair(1, 0));
    // The very last system stays where it is, and so does the very first.
    const int last = s.score->GetPageCount() - 1;
    s.editor->SetIndices(last, s.LinesOn(last) - 1, 0);
    ASSERT_TRUE(s.editor->RefreshLayoutState());
    s.view.scrolls.clear();
    s.editor->GoToNextSystem();
    EXPECT_EQ(s.Position(), std::make_pair(last, s.LinesOn(last) - 1));
    EXPECT_TRUE(s.view.scrolls.empty());
    s.editor->SetIndices(0, 0, 0);
    ASSERT_TRUE(s.editor->RefreshLayoutState());
    s.editor->GoToPreviousSystem();
    EXPECT_EQ(s.Position(), std::make_pair(0, 0));
}

TEST(Navigation, PageAndPartMovesLandOnSystemZero) {
    ThreePartScore s;
    s.editor->SetIndices(0, 2, 0);
    ASSERT_TRUE(s.editor->RefreshLayoutState());
    s.editor->GoToNextPage();
    EXPECT_EQ(s.Position(), std::make_pair(1, 0));
    s.editor->GoToPreviousPage();
    EXPECT_EQ(s.Position(), std::make_pair(0, 0));
    s.editor->GoToPreviousPage();
    EXPECT_EQ(s.Position(), std::make_pair(0, 0));
    // Next part: the page after the current part's last page.
    s.editor->GoToNextPart();
    EXPECT_EQ(s.Position(), std::make_pair(s.PageOf(1, 0), 0));
    s.editor->GoToNextPart();
    EXPECT_EQ(s.Position(), std::make_pair(s.PageOf(2, 0), 0));
    s.editor->GoToNextPart();
    EXPECT_EQ(s.Position(), std::make_pair(s.PageOf(2, 0), 0));
    // Previous part from the last part's second page: the middle part's (last) page.
    s.editor->GoToNextPage();
    EXPECT_EQ(s.Position(), std::make_pair(s.PageOf(2, 1), 0));
    s.editor->GoToPreviousPart();
    EXPECT_EQ(s.Position(), std::make_pair(s.PageOf(1, 0), 0));
    s.editor->GoToPreviousPart();
    EXPECT_EQ(s.Position(), std::make_pair(s.PageOf(0, 1), 0));
    s.editor->GoToNextPage();
    EXPECT_EQ(s.editor->GetCurrentPart(), s.score->GetPart(1)) << "next page crosses into the next part";
}

TEST(Navigation, GoToClampsToTheNearestTarget) {
    ThreePartScore s;
    const int pages = s.score->GetPageCount();
    struct Case {
        const char* name;
        int32_t kind, number;
        int page, system;
    };
    // Part 0 holds measures 1..36, three to a printed system: measure 28 is on the first page's tenth
    // system when a page holds twelve, else on the second page.
    const CScorePage* first = s.score->GetPage(0);
    const int perPage = first->GetLineCount();
    const int line28 = 27 / 3;
    const Case cases[] = {
        {"page 2", CScoreEditor::GoToPage, 2, 1, 0},
        {"page 999", CScoreEditor::GoToPage, 999, pages - 1, 0},
        {"page 0", CScoreEditor::GoToPage, 0, 0, 0},
        {"part 2", CScoreEditor::GoToPart, 2, s.PageOf(1, 0), 0},
        {"part 9", CScoreEditor::GoToPart, 9, s.PageOf(2, 0), 0},
        {"part -1", CScoreEditor::GoToPart, -1, 0, 0},
        {"measure 28", CScoreEditor::GoToMeasure, 28, line28 / perPage, line28 % perPage},
        {"measure 5000", CScoreEditor::GoToMeasure, 5000, 1, s.LinesOn(1) - 1},
        {"measure -4", CScoreEditor::GoToMeasure, -4, 0, 0},
    };
    for (const Case& c : cases) {
        s.editor->SetIndices(0, 1, 0);
        ASSERT_TRUE(s.editor->RefreshLayoutState());
        s.editor->GoTo(c.kind, c.number);
        EXPECT_EQ(s.Position(), std::make_pair(c.page, c.system)) << c.name;
    }
}

} // namespace
