// The format passes of a part and of the score: measures per printed line, widths taken from the layout and
// the scale of the whole score, each undone and redone through the history.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "score/layout/ScorePage.h"
#include "score/layout/SystemLine.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/GridTestDocument.h"

namespace {

// Letter paper with half-inch margins leaves this much for a printed line.
constexpr int32_t kUsableWidth = 77724 - 2 * 4572;
constexpr int32_t kColumnWidth = 20000;

// A one-part score of two staves and twelve columns of 20000 units (three to a printed line), laid out, with
// a history to undo into.
struct SFormatScore {
    SFormatScore() : transaction(&document, &history, &document.counter) {
        history.SetOwner(&document);
        part = document.AddPart(1, 2, 12);
        for (int c = 0; c < 12; ++c) {
            CSystem* system = document.Grid()->GetSystem(c);
            system->SetWidthValue(kColumnWidth);
            for (int row = 0; row < 2; ++row) {
                system->GetMeasure(row)->SetVisibleDirect(true);
                system->GetMeasure(row)->SetParamDirect(CMeasure::ParamDistanceAbove, 1500);
                system->GetMeasure(row)->SetParamDirect(CMeasure::ParamDistanceBelow, 1200);
            }
        }
        document.score->Relayout(nullptr);
    }
    // The column count of every printed line, in page order.
    std::vector<int> LineColumns() const {
        std::vector<int> counts;
        for (const auto& page : part->GetPages())
            for (int l = 0; l < page->GetLineCount(); ++l)
                counts.push_back(page->GetLine(l)->GetColumnCount());
        return counts;
    }
    std::string Dump() const { return DumpGrid(*document.Grid()); }
    // Runs the edit in one group, then undoes and redoes it, comparing the grid dumps.
    void ExpectUndoable(const std::function<void()>& edit) {
        const std::string before = Dump();
        transaction.Begin(1);
        edit();
        transaction.End();
        const std::string after = Dump();
        EXPECT_NE(after, before);
        history.Undo();
        EXPECT_EQ(Dump(), before);
        history.Redo();
        EXPECT_EQ(Dump(), after);
    }

    CGridTestDocument document;
    COperationHistory history;
    COperationTransaction transaction;
    CPart* part = nullptr;
};

} // namespace

TEST(PartFormat, MeasuresPerLineSharesEachLineAmongCountColumns) {
    struct SCase {
        int count;
        std::vector<int> lines;
    };
    const SCase cases[] = {
        {4, {4, 4, 4}},
        {2, {2, 2, 2, 2, 2, 2}},
        // Count 0 counts as 1: every column takes a line alone.
        {0, std::vector<int>(12, 1)},
    };
    for (const SCase& c : cases) {
        SFormatScore s;
        ASSERT_EQ(s.LineColumns(), (std::vector<int>{3, 3, 3, 3}));
        s.ExpectUndoable([&] { s.part->SetMeasuresPerLine(&s.transaction, 0, 0x7fffffff, c.count); });
        s.document.score->Relayout(nullptr);
        EXPECT_EQ(s.LineColumns(), c.lines) << c.count;
        // The first line's width is shared equally.
        const int count = std::max(c.count, 1);
        EXPECT_EQ(s.document.Grid()->GetSystem(0)->GetStoredWidth(), kUsableWidth / count) << c.count;
    }
}

TEST(PartFormat, MeasuresPerLineFromALaterColumnLeavesTheEarlierLines) {
    SFormatScore s;
    // Column 6 starts the third line; the first two keep their three columns.
    s.transaction.Begin(1);
    s.part->SetMeasuresPerLine(&s.transaction, 6, 100, 6);
    s.transaction.End();
    s.document.score->Relayout(nullptr);
    EXPECT_EQ(s.LineColumns(), (std::vector<int>{3, 3, 6}));
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(s.document.Grid()->GetSystem(c)->GetStoredWidth(), kColumnWidth) << c;
}

TEST(PartFormat, RefreshedLinesStoreTheLaidOutWidths) {
    SFormatScore s;
    s.ExpectUndoable([&] { s.part->RefreshPrintedSystems(&s.transaction); });
    for (int c = 0; c < 12; ++c) {
        const CSystem* system = s.document.Grid()->GetSystem(c);
        EXPECT_EQ(system->GetStoredWidth(), system->GetLaidOutWidth()) << c;
        EXPECT_EQ(system->GetStoredWidth(), kUsableWidth / 3) << c;
    }
}

TEST(PartFormat, ScalingTheScoreScalesItsOwnStylesColumnsAndPages) {
    SFormatScore s;
    CScore& score = *s.document.score;
    tagETextStyle own = score.GetTextStyles().GetAt(0);
    own.font.height = -40;
    score.GetTextStyles().Add(own);
    const CETextStyleMgr stylesBefore = score.GetTextStyles();
    const CPageTemplateSet pagesBefore = s.part->GetPageTemplates();

    s.ExpectUndoable([&] { score.ScaleTextStylesAndSpacing(&s.transaction, 50); });
    EXPECT_EQ(score.GetTextStyles().GetAt(5).font.height, -20);
    for (int i = 0; i < CETextStyleMgr::kStandardStyleCount; ++i)
        EXPECT_EQ(score.GetTextStyles().GetAt(i), stylesBefore.GetAt(i)) << i;
    const CSystem* first = s.document.Grid()->GetSystem(0);
    EXPECT_EQ(first->GetStoredWidth(), kColumnWidth / 2);
    EXPECT_EQ(first->GetMeasure(0)->GetParam(CMeasure::ParamDistanceAbove), 750);
    EXPECT_EQ(first->GetMeasure(1)->GetParam(CMeasure::ParamDistanceBelow), 600);
    const CPageTemplate& page = s.part->GetPageTemplates().GetFixedTemplate(0);
    EXPECT_EQ(page.width, pagesBefore.GetFixedTemplate(0).width / 2);
    EXPECT_EQ(page.leftMargin, pagesBefore.GetFixedTemplate(0).leftMargin / 2);

    // Undo gives the styles and the page set-up back too.
    s.history.Undo();
    EXPECT_EQ(score.GetTextStyles(), stylesBefore);
    EXPECT_EQ(s.part->GetPageTemplates().GetFixedTemplate(0), pagesBefore.GetFixedTemplate(0));

    // 100 % changes nothing and records nothing.
    const int undoable = s.history.CountUndoable();
    s.transaction.Begin(1);
    score.ScaleTextStylesAndSpacing(&s.transaction, 100);
    s.transaction.End();
    EXPECT_EQ(s.history.CountUndoable(), undoable);
}
