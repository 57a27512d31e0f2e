// The Re-link dialog's rules without its window, and the editor's relink and merge of the current printed
// system: the count check and its messages, the boxes over the list rows, the scopes, and one undo step per
// relink or merge whose undo gives back the saved bytes.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/UiRequests.h"
#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/ScoreBytes.h"
#include "tests/ui/score/QuietEditorView.h"
#include "tests/ui/score/TestScoreBuilders.h"
#include "ui/dialogs/structure/RelinkModel.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditor.h"

namespace {

constexpr uint32_t kLabelMergeSystems = 44101;
constexpr uint32_t kLabelRelinkParts = 44102;

std::vector<CRelinkModel::SRow> Rows(int count) {
    std::vector<CRelinkModel::SRow> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({"Staff " + std::to_string(i + 1), "S" + std::to_string(i + 1)});
    return rows;
}

TEST(RelinkModel, TenBoxesFollowTheListsTopRowOverTwelveStaves) {
    CRelinkModel model;
    model.Load(Rows(12), {0, 2, 11});
    EXPECT_EQ(model.GetRowCount(), 12);
    EXPECT_EQ(model.GetSystemStaffCount(), 3);
    EXPECT_EQ(model.GetLinkedCount(), 3);
    EXPECT_EQ(model.GetListItemText(2), "Staff 3\tS3");
    EXPECT_EQ(model.GetListItemText(12), "");

    // At the top, boxes 0..9 stand for rows 0..9; there is no eleventh box.
    EXPECT_TRUE(model.IsBoxChecked(0));
    EXPECT_FALSE(model.IsBoxChecked(1));
    EXPECT_TRUE(model.IsBoxChecked(2));
    EXPECT_TRUE(model.IsBoxShown(9));
    EXPECT_FALSE(model.IsBoxShown(10));
    // Scrolled down by two rows, box 0 is row 2 and box 9 row 11.
    model.SetTopRow(2);
    EXPECT_EQ(model.RowOfBox(0), 2);
    EXPECT_TRUE(model.IsBoxChecked(0));
    EXPECT_TRUE(model.IsBoxChecked(9));
    // Further down, the boxes past the last row are hidden.
    model.SetTopRow(5);
    EXPECT_TRUE(model.IsBoxShown(6));
    EXPECT_FALSE(model.IsBoxShown(7));
    model.SetTopRow(40);
    EXPECT_EQ(model.GetTopRow(), 11);

    // A click on a box changes the row it stands for now and selects it.
    model.SetTopRow(2);
    EXPECT_FALSE(model.HasPendingChanges());
    model.ClickBox(1, true);
    EXPECT_TRUE(model.IsLinked(3));
    EXPECT_EQ(model.GetSelectedRow(), 3);
    EXPECT_EQ(model.GetLinkedCount(), 4);
    EXPECT_TRUE(model.HasPendingChanges());
    EXPECT_EQ(model.GetLinkedRows(), (std::vector<int32_t>{0, 2, 3, 11}));
    model.ClickBox(12, true); // no such box
    EXPECT_EQ(model.GetLinkedCount(), 4);
}

TEST(RelinkModel, TheCountCheckAsksToCheckOrUncheckTheDifference) {
    struct Case {
        std::vector<std::pair<int, bool>> clicks; // box, new state
        uint32_t message;
        uint32_t difference;
        const char* text;
    };
    const std::vector<Case> cases = {
        {{}, 0, 0, ""},
        {{{1, true}}, 79, 1, "You cannot change number of parts in system.\nPlease uncheck 1 part(s)."},
        {{{1, true}, {3, true}},
         79,
         2,
         "You cannot change number of parts in system.\nPlease uncheck 2 part(s)."},
        {{{0, false}}, 78, 1, "You cannot change number of parts in system.\nPlease check 1 part(s)."},
        {{{0, false}, {1, true}}, 0, 0, ""},
    };
    for (const Case& c : cases) {
        CRelinkModel model;
        model.Load(Rows(5), {0, 2});
        for (const auto& [box, state] : c.clicks)
            model.ClickBox(box, state);
        uint32_t difference = 99;
        EXPECT_EQ(model.CheckCount(difference), c.message);
        EXPECT_EQ(difference, c.difference);
        EXPECT_EQ(model.GetCountMessage(), c.text);
    }
    // Rows outside the part are not linked; the scope codes.
    CRelinkModel model;
    model.Load(Rows(2), {1, 5, -1});
    EXPECT_EQ(model.GetSystemStaffCount(), 1);
    EXPECT_EQ(model.GetScopeCode(), CRelinkModel::kScopeSystem);
    model.SetScopeIndex(1);
    EXPECT_EQ(model.GetScopeCode(), 8);
}

// Records the message boxes asked and answers OK.
class CMessageRecorder : public IUiAnswerer {
public:
    CMessageRecorder() { SetUiAnswerer(this); }
    ~CMessageRecorder() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        texts.push_back(question.text);
        styles.push_back(question.style);
        return SUiAnswer{};
    }
    std::vector<std::string> texts;
    std::vector<uint32_t> styles;
};

// A part of the staves (all shown) and columns of the width, laid out, with an editor on its first printed
// system. Columns of 30000 give printed systems of two columns on the page.
struct RelinkScore : CGridTestDocument {
    COperationHistory history;
    COperationTransaction transaction{this, &history, &counter};
    CQuietEditorView view;
    CPaletteManager palette;
    std::unique_ptr<CScoreEditor> editor;
    int32_t id = 500000;

    RelinkScore(int staves, int columns, int32_t width = 30000) {
        history.SetOwner(this);
        settings.AddBool(8253, false, true);
        AddTestPart(*score, id, std::vector<int32_t>(size_t(staves), 0), columns, width, 5000);
        for (int s = 0; s < staves; ++s) {
            Grid()->GetStaff(s)->SetNameText("Staff " + std::to_string(s + 1));
            Grid()->GetStaff(s)->SetAbbreviationText("S" + std::to_string(s + 1));
        }
        score->SetViewArrangement(1);
        editor = std::make_unique<CScoreEditor>(score.get(), &transaction, &view);
        editor->SetPalette(&palette);
        editor->SetZoom(100);
        Show(0, 0);
    }
    ~RelinkScore() override { editor.reset(); }

    // Hides the measure and lays the part out again.
    void Hide(int column, int row) {
        Measure(column, row)->SetVisibleDirect(false);
        score->Relayout(nullptr);
        editor->SetIndices(0, 0, 0);
        EXPECT_TRUE(editor->RefreshLayoutState());
    }
    void Show(int page, int line) {
        score->Relayout(nullptr);
        editor->SetIndices(page, line, 0);
        EXPECT_TRUE(editor->RefreshLayoutState());
    }
    std::vector<uint8_t> Bytes() { return SaveScoreBytes(*score); }
    uint32_t LastLabel() const { return history.GetCurrent() ? history.GetCurrent()->GetLabel() : 0; }
    int ColumnsOfFirstLine() { return score->GetPart(0)->GetPage(0)->GetLine(0)->GetColumnCount(); }
};

TEST(RelinkEditor, TheModelListsThePartsStavesAndLinksTheSystemsStaffLines) {
    RelinkScore s(3, 4);
    for (int c = 0; c < 4; ++c)
        s.Measure(c, 1)->SetVisibleDirect(false);
    s.Show(0, 0);
    CRelinkModel model;
    s.editor->LoadRelinkModel(model);
    EXPECT_EQ(model.GetRowCount(), 3);
    EXPECT_EQ(model.GetListItemText(1), "Staff 2\tS2");
    EXPECT_EQ(model.GetSystemStaffCount(), 2);
    EXPECT_EQ(model.GetLinkedRows(), (std::vector<int32_t>{0, 2}));
}

TEST(RelinkEditor, RelinkIsOneUndoStepOverTheSystemsColumns) {
    RelinkScore s(3, 4);
    for (int c = 0; c < 4; ++c)
        s.Measure(c, 2)->SetVisibleDirect(false);
    s.Show(0, 0);
    const int columns = s.ColumnsOfFirstLine();
    ASSERT_GE(columns, 1);
    ASSERT_LT(columns, 4);
    CMeasure* top = s.Measure(0, 0);
    CMeasure* middle = s.Measure(0, 1);
    CMeasure* lastTop = s.Measure(columns - 1, 0);
    CMeasure* nextTop = s.Measure(columns, 0);

    ExpectOneStep(
        s, kLabelRelinkParts,
        [&] {
            EXPECT_TRUE(s.editor->RelinkCurrentSystem({1, 2}, CRelinkModel::kScopeSystem));
        },
        [&] {
            EXPECT_EQ(s.Measure(0, 1), top);
            EXPECT_EQ(s.Measure(0, 2), middle);
            EXPECT_EQ(s.Measure(columns - 1, 1), lastTop);
            EXPECT_EQ(s.Measure(columns, 0), nextTop); // the next printed system keeps its staves
        });

    // A list that does not match the system's staff lines changes nothing.
    const std::vector<uint8_t> before = s.Bytes();
    s.editor->SetIndices(0, 0, 0);
    s.editor->RefreshLayoutState();
    EXPECT_FALSE(s.editor->RelinkCurrentSystem({0, 1, 2}, CRelinkModel::kScopeSystem));
    EXPECT_FALSE(s.editor->RelinkCurrentSystem({}, CRelinkModel::kScopeSystem));
    EXPECT_EQ(s.Bytes(), before);
    EXPECT_EQ(s.history.CountUndoable(), 1);
}

TEST(RelinkEditor, SystemPlusGoesOnUntilASystemShowsAnotherStaffCount) {
    RelinkScore s(3, 8);
    for (int c = 0; c < 8; ++c)
        s.Measure(c, 2)->SetVisibleDirect(false);
    s.Show(0, 0);
    const int columns = s.ColumnsOfFirstLine();
    ASSERT_LT(columns + 2, 8);
    // The second column after the first printed system shows one staff: "System +" stops there.
    const int stop = columns + 1;
    s.Measure(stop, 1)->SetVisibleDirect(false);
    s.Show(0, 0);
    std::vector<CMeasure*> tops;
    for (int c = 0; c < 8; ++c)
        tops.push_back(s.Measure(c, 0));

    EXPECT_TRUE(s.editor->RelinkCurrentSystem({1, 2}, CRelinkModel::kScopeSystemPlus));
    EXPECT_EQ(s.LastLabel(), kLabelRelinkParts);
    for (int c = 0; c < stop; ++c)
        EXPECT_EQ(s.Measure(c, 1), tops[size_t(c)]) << "column " << c;
    for (int c = stop; c < 8; ++c)
        EXPECT_EQ(s.Measure(c, 0), tops[size_t(c)]) << "column " << c;
}

TEST(RelinkEditor, SystemsOfDifferentColumnCountsAreNotMerged) {
    RelinkScore s(1, 5, 20000);
    const CSystemLine* first = s.score->GetPart(0)->GetPage(0)->GetLine(0);
    const CSystemLine* second = first->GetNextLine();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first->GetColumnCount(), second->GetColumnCount());
    const std::vector<uint8_t> before = s.Bytes();
    CMessageRecorder recorder;
    EXPECT_FALSE(s.editor->MergeCurrentSystem(true));
    ASSERT_EQ(recorder.texts.size(), 1u);
    EXPECT_EQ(recorder.texts[0], "Numbers of barlines in systems aren't equal or there are no barlines. \n"
                                 "Please check barlines before merging.");
    EXPECT_EQ(recorder.styles[0] & 0xF0, 0x10u); // the error icon
    EXPECT_EQ(s.Bytes(), before);
    EXPECT_EQ(s.history.CountUndoable(), 0);
}

TEST(RelinkEditor, MergingWithTheNextSystemIsOneUndoStepAndTheMergedSystemBecomesCurrent) {
    RelinkScore s(1, 4);
    ASSERT_EQ(s.ColumnsOfFirstLine(), 2);
    CMeasure* lower = s.Measure(2, 0);
    CSystem* kept = s.Grid()->GetSystem(0);
    // From the second printed system, merging with the previous one.
    s.Show(0, 1);
    ExpectOneStep(
        s, kLabelMergeSystems, [&] { EXPECT_TRUE(s.editor->MergeCurrentSystem(false)); },
        [&] {
            ASSERT_EQ(s.Grid()->GetSystemCount(), 2);
            EXPECT_EQ(s.Measure(0, 1), lower);
        });
    s.editor->RefreshLayoutState();
    ASSERT_NE(s.editor->GetCurrentSystemLine(), nullptr);
    EXPECT_EQ(s.editor->GetCurrentSystemLine()->GetFirstSystem(), kept);
}

TEST(RelinkEditor, AMergeThatFailsPartWayLeavesTheScoreUnchanged) {
    // Two staves: the first printed system's first column has a spare (hidden) row, its second none, so
    // the second column's merge fails after the first one moved its measures.
    RelinkScore s(2, 4);
    ASSERT_EQ(s.ColumnsOfFirstLine(), 2);
    for (int c : {0, 2, 3})
        s.Measure(c, 1)->SetVisibleDirect(false);
    s.Show(0, 0);
    ASSERT_EQ(s.ColumnsOfFirstLine(), 2);
    const std::vector<uint8_t> before = s.Bytes();
    // The fixture really fails part-way: the first column's measures have moved when the merge gives up.
    s.transaction.Begin(1);
    EXPECT_FALSE(s.editor->GetCurrentSystemLine()->MergeWithNext(&s.transaction));
    EXPECT_NE(s.Bytes(), before);
    s.transaction.Rollback();
    s.Show(0, 0);
    ASSERT_EQ(s.Bytes(), before);

    CMessageRecorder recorder;
    EXPECT_FALSE(s.editor->MergeCurrentSystem(true));
    EXPECT_TRUE(recorder.texts.empty());
    EXPECT_EQ(s.Bytes(), before);
    EXPECT_EQ(s.history.CountUndoable(), 0);
    EXPECT_EQ(s.Grid()->GetSystemCount(), 4);
}

} // namespace
