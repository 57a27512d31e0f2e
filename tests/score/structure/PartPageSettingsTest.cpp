/*
 * Replaces a part's page template set through SetPageTemplates and checks the return value, the
 * undo steps and the columns on each printed line. The fixture's transaction records into its
 * history, so a change is bracketed by Begin and End before the history is counted or walked with
 * Undo and Redo. LandscapeSet derives the new set from the current one, and ColumnsPerLine lays
 * the part out again so that line breaks can be compared.
 */
#include <vector>

#include <gtest/gtest.h>

#include "platform/ProgressDlg.h"
#include "score/layout/ScorePage.h"
#include "score/layout/SystemLine.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/layout/FixtureScore.h"

namespace {

constexpr uint32_t kPageSettingsLabel = 44135;

// The number of columns on each printed line of the part, page by page.
std::vector<int> ColumnsPerLine(CPart& part) {
    // Paginating first makes the counts reflect the templates now in force, not whatever layout
    // the part held before the call.
    part.Paginate(false);
    std::vector<int> counts;
    for (int p = 0; p < part.GetPageCount(); ++p)
        for (int l = 0; l < part.GetPage(p)->GetLineCount(); ++l)
            counts.push_back(part.GetPage(p)->GetLine(l)->GetColumnCount());
    return counts;
}

// Letter landscape on every page: wider lines than the fixture's portrait Letter.
CPageTemplateSet LandscapeSet(const CPageTemplateSet& from) {
    CPageTemplateSet set = from;
    CPageTemplate page;
    page.LoadPreset(12 + 4 + 1); // Default Centered (Letter, Landscape)
    set.SetFixedTemplate(CPageTemplateSet::kAllPages, page);
    set.SetMode(CPageTemplateSet::ModeLooseLeaf);
    // The set holds paper and orientation besides its templates, and the tests read the
    // orientation back from the set.
    set.SetPaper(CPageTemplate::kPaperLetter, CPageTemplate::kLandscape);
    return set;
}

struct PageSettingsFixture : FixtureScore {
    COperationHistory history;
    // Declared after history because it takes that address: members are built in declaration order
    // and destroyed in reverse, so the history outlives the transaction.
    COperationTransaction transaction{this, &history, &counter};
    CPart& Part(int i = 0) { return *score->GetPart(i); }
};

} // namespace

TEST(PartPageSettings, ANewSetIsOneUndoStepThatUndoAndRedoExchange) {
    PageSettingsFixture f;
    const CPageTemplateSet before = f.Part().GetPageTemplates();
    const CPageTemplateSet after = LandscapeSet(before);

    f.transaction.Begin(kPageSettingsLabel);
    EXPECT_TRUE(f.Part().SetPageTemplates(&f.transaction, after, false, nullptr));
    f.transaction.End();
    EXPECT_EQ(f.history.CountUndoable(), 1);
    EXPECT_EQ(f.Part().GetPageTemplates().GetFixedTemplate(0), after.GetFixedTemplate(0));

    ASSERT_EQ(f.history.Undo(), 1);
    EXPECT_EQ(f.Part().GetPageTemplates().GetFixedTemplate(0), before.GetFixedTemplate(0));
    EXPECT_EQ(f.Part().GetPageTemplates().GetPaperKind(), before.GetPaperKind());
    ASSERT_EQ(f.history.Redo(), 1);
    EXPECT_EQ(f.Part().GetPageTemplates().GetOrientation(), CPageTemplate::kLandscape);
}

TEST(PartPageSettings, TheSameSetChangesNothingAndLeavesNoUndoStep) {
    PageSettingsFixture f;
    f.transaction.Begin(kPageSettingsLabel);
    // The part is handed its own set, so the call answers false, and a Begin and End pair around
    // no change leaves nothing to undo.
    EXPECT_FALSE(f.Part().SetPageTemplates(&f.transaction, f.Part().GetPageTemplates(), true, nullptr));
    f.transaction.End();
    EXPECT_EQ(f.history.CountUndoable(), 0);
}

TEST(PartPageSettings, KeepingLineBreaksKeepsTheColumnsOfEveryLineOnWiderPages) {
    PageSettingsFixture kept, reflowed;
    const std::vector<int> before = ColumnsPerLine(kept.Part());
    ASSERT_EQ(before.front(), 3);
    const int32_t orientation = kept.Part().GetPageTemplates().GetOrientation();

    // Re-applying the lines is reported as one phase that runs to its end and is closed again.
    CProgressDlg keptProgress;
    kept.transaction.Begin(kPageSettingsLabel);
    kept.Part().SetPageTemplates(&kept.transaction, LandscapeSet(kept.Part().GetPageTemplates()), true,
                                 &keptProgress);
    kept.transaction.End();
    EXPECT_EQ(ColumnsPerLine(kept.Part()), before);
    // The displayed position stays at the end, 1.0, while the position itself is back at 0.0.
    // Without kept line breaks no such phase runs, and the displayed position below stays 0.0.
    EXPECT_DOUBLE_EQ(keptProgress.GetDisplayedPosition(), 1.0);
    EXPECT_DOUBLE_EQ(keptProgress.GetPosition(), 0.0);

    CProgressDlg reflowedProgress;
    reflowed.transaction.Begin(kPageSettingsLabel);
    reflowed.Part().SetPageTemplates(&reflowed.transaction, LandscapeSet(reflowed.Part().GetPageTemplates()),
                                     false, &reflowedProgress);
    reflowed.transaction.End();
    EXPECT_GT(ColumnsPerLine(reflowed.Part()).front(), 3);
    EXPECT_DOUBLE_EQ(reflowedProgress.GetDisplayedPosition(), 0.0);

    // Undo brings the old pages back with the old widths; redo the wider pages with the same lines.
    ASSERT_EQ(kept.history.Undo(), 1);
    EXPECT_EQ(ColumnsPerLine(kept.Part()), before);
    EXPECT_EQ(kept.Part().GetPageTemplates().GetOrientation(), orientation);
    ASSERT_EQ(kept.history.Redo(), 1);
    EXPECT_EQ(kept.Part().GetPageTemplates().GetOrientation(), CPageTemplate::kLandscape);
    // ColumnsPerLine paginates on every call, so the kept breaks must also survive a fresh layout
    // after redo.
    EXPECT_EQ(ColumnsPerLine(kept.Part()), before);
}
