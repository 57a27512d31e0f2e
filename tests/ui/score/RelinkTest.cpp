// The Re-link dialog's rules without its window, and the editor's relink and merge of the current printed
// system: the count check and its messages, the boxes over the list rows, the scopes, and one undo step per
// relink or merge whose undo gives back the saved bytes.
#include <QApplication>
#include <QCheckBox>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/TitleMenu.h"
#include "platform/UiRequests.h"
#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/MidiChunk.h"
#include "score/model/ProgramSettings.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/layout/FixtureScore.h"
#include "tests/score/structure/ScoreBytes.h"
#include "tests/ui/score/QuietEditorView.h"
#include "tests/ui/score/ScoreWindowFixture.h"
#include "tests/ui/score/TestScoreBuilders.h"
#include "ui/dialogs/structure/RelinkDlg.h"
#include "ui/dialogs/structure/RelinkModel.h"
#include "ui/dialogs/structure/ScrollListBox.h"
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
    // The editor's transaction is the document's, as in the program.
    COperationTransaction* GetTransaction() override { return &transaction; }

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
            // The staves updated after the relink name their tracks, inside the relink's undo step.
            for (int row = 0; row < 3; ++row) {
                const auto* name =
                    dynamic_cast<const CMetaEvChunk*>(s.Grid()->GetStaff(row)->FindTrackNameEvent());
                ASSERT_NE(name, nullptr) << row;
                EXPECT_EQ(name->GetText(), "Staff " + std::to_string(row + 1));
            }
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

// Answers the Re-link dialog round by round with the scripted paths and buttons, the message boxes with OK
// (recording their texts) and the pending-changes box with its Apply button.
class CRelinkUser : public IUiAnswerer {
public:
    struct SRound {
        std::vector<std::string> paths;
        int button;
    };
    explicit CRelinkUser(std::vector<SRound> rounds) : m_rounds(std::move(rounds)) { SetUiAnswerer(this); }
    ~CRelinkUser() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        SUiAnswer answer;
        if (question.kind == SUiQuestion::MessageBox) {
            messages.push_back(question.text);
            return answer;
        }
        if (question.kind == SUiQuestion::CheckedMessageBox) {
            prompts.push_back(question.text);
            answer.button = 6; // Apply
            return answer;
        }
        captions.push_back(question.caption);
        rows.push_back(question.filters);
        if (m_next < m_rounds.size()) {
            answer.paths = m_rounds[m_next].paths;
            answer.button = m_rounds[m_next].button;
            ++m_next;
        } else {
            answer.button = 2;
        }
        return answer;
    }
    std::vector<std::string> messages, prompts, captions;
    std::vector<std::vector<std::string>> rows;

private:
    std::vector<SRound> m_rounds;
    size_t m_next = 0;
};

TEST(RelinkDialog, TwelveStavesShowTenBoxesThatFollowTheListsScrolling) {
    RelinkScore s(12, 2);
    for (int c = 0; c < 2; ++c)
        for (int row : {3, 7})
            s.Measure(c, row)->SetVisibleDirect(false);
    s.Show(0, 0);
    CRelinkDlg dialog;
    dialog.SetEditor(s.editor.get());
    ASSERT_TRUE(dialog.InitDialog());
    dialog.show();
    QApplication::processEvents();
    CScrollListBox* list = dialog.GetList();
    ASSERT_EQ(list->GetCount(), 12);
    EXPECT_EQ(list->GetText(3), "Staff 4\tS4");
    EXPECT_EQ(dialog.GetModel().GetSystemStaffCount(), 10);

    // Each shown box stands beside the row it stands for and shows that row's link.
    auto expectBoxesOnRows = [&](int top) {
        for (int k = 0; k < CRelinkModel::kBoxCount; ++k) {
            QCheckBox* box = dialog.GetBox(k);
            const int row = top + k;
            ASSERT_EQ(box->isVisible(), row < 12) << "box " << k;
            if (row >= 12)
                continue;
            EXPECT_EQ(box->isChecked(), row != 3 && row != 7) << "box " << k;
            const QRect rect = list->GetItemRect(row);
            const int rowCentre = list->viewport()->mapTo(&dialog, rect.center()).y();
            const int boxCentre = box->mapTo(&dialog, box->rect().center()).y();
            EXPECT_LE(std::abs(rowCentre - boxCentre), 1) << "box " << k;
        }
    };
    expectBoxesOnRows(0);
    list->SetTopIndex(2);
    QApplication::processEvents();
    ASSERT_EQ(list->GetTopIndex(), 2);
    EXPECT_EQ(dialog.GetModel().GetTopRow(), 2);
    expectBoxesOnRows(2);

    // Box 1 now stands for row 3: ticking it links staff 4 and selects its row.
    dialog.GetBox(1)->click();
    EXPECT_TRUE(dialog.GetModel().IsLinked(3));
    EXPECT_EQ(list->GetCurSel(), 3);
    EXPECT_TRUE(dialog.HasChangesPending());
    QApplication::processEvents();

    const QImage picture = dialog.grab().toImage();
    const std::filesystem::path png = std::filesystem::path(QUILLORA_BUILD_DIR) / "relink-dialog.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(png.string())));
    std::printf("Re-link parts: %s\n", png.string().c_str());

    // One staff too many: message 79 with 1, and nothing changes.
    const std::vector<uint8_t> before = s.Bytes();
    CRelinkUser user({});
    EXPECT_FALSE(dialog.Relink());
    EXPECT_EQ(user.messages, (std::vector<std::string>{
                                 "You cannot change number of parts in system.\nPlease uncheck 1 part(s)."}));
    EXPECT_EQ(s.Bytes(), before);
    EXPECT_EQ(s.history.CountUndoable(), 0);
}

TEST(RelinkDialog, OkWithAWrongCountStaysOpenAndARightCountRelinksInOneStep) {
    RelinkScore s(3, 4);
    for (int c = 0; c < 4; ++c)
        s.Measure(c, 2)->SetVisibleDirect(false);
    s.Show(0, 0);
    CMeasure* top = s.Measure(0, 0);
    // Round 1 ticks staff 3 too and presses OK: message 79, the dialog stays. Round 2 unticks staff 1 and
    // presses OK: the system's two lines go to staves 2 and 3.
    ExpectOneStep(
        s, kLabelRelinkParts,
        [&] {
            CRelinkUser user({{{"Box 2"}, 1}, {{"Box 0"}, 1}});
            CRelinkDlg dialog;
            dialog.SetEditor(s.editor.get());
            EXPECT_EQ(dialog.DoModal(), 1);
            EXPECT_EQ(user.captions, (std::vector<std::string>{"Re-link parts", "Re-link parts"}));
            EXPECT_EQ(user.rows[0],
                      (std::vector<std::string>{"[x] Staff 1\tS1", "[x] Staff 2\tS2", "[ ] Staff 3\tS3"}));
            ASSERT_EQ(user.messages.size(), 1u);
            EXPECT_NE(user.messages[0].find("uncheck 1 part(s)"), std::string::npos);
        },
        [&] { EXPECT_EQ(s.Measure(0, 1), top); });

    // Cancel changes nothing.
    const std::vector<uint8_t> before = s.Bytes();
    s.Show(0, 0);
    CRelinkUser user({{{"Box 2", "Box 0"}, 2}});
    CRelinkDlg dialog;
    dialog.SetEditor(s.editor.get());
    EXPECT_EQ(dialog.DoModal(), 2);
    EXPECT_EQ(s.Bytes(), before);
    EXPECT_EQ(s.history.CountUndoable(), 1);
}

TEST(RelinkDialog, PendingLinksAreAppliedBeforeMovingOnAndMergeWithJoinsTheNextSystem) {
    RelinkScore s(3, 6);
    for (int c = 0; c < 6; ++c)
        for (int row : {1, 2})
            s.Measure(c, row)->SetVisibleDirect(false);
    s.Show(0, 0);
    ASSERT_EQ(s.ColumnsOfFirstLine(), 2);
    CMeasure* top = s.Measure(0, 0);
    CMeasure* lowerTop = s.Measure(2, 0);
    // Staff 2 instead of staff 1 for this and the following systems, then "Next System >>": the prompt's
    // Apply relinks before the move. On the second system, "Merge with" and "<< Prev System" merge it into
    // the first system's free row; then Cancel.
    CRelinkUser user({{{"Box 0", "Box 1", "Apply To=System +", "Next System >>"}, 0},
                      {{"Merge with", "<< Prev System"}, 2}});
    CRelinkDlg dialog;
    dialog.SetEditor(s.editor.get());
    EXPECT_EQ(dialog.DoModal(), 2);
    EXPECT_EQ(user.prompts.size(), 1u);
    EXPECT_TRUE(user.messages.empty());
    ASSERT_EQ(user.rows.size(), 2u);
    // The second system was relinked with the first.
    EXPECT_EQ(user.rows[1],
              (std::vector<std::string>{"[ ] Staff 1\tS1", "[x] Staff 2\tS2", "[ ] Staff 3\tS3"}));
    ASSERT_EQ(s.history.CountUndoable(), 2);
    EXPECT_EQ(s.LastLabel(), kLabelMergeSystems);
    EXPECT_EQ(s.Grid()->GetSystemCount(), 4);
    EXPECT_EQ(s.Measure(0, 1), top);
    EXPECT_EQ(s.Measure(0, 2), lowerTop);
    ASSERT_NE(s.editor->GetCurrentSystemLine(), nullptr);
    EXPECT_EQ(s.editor->GetCurrentSystemLine()->GetFirstSystem(), s.Grid()->GetSystem(0));
}

class CRelinkPreferences : public IPropertiesOwner {
public:
    CRelinkPreferences() { RegisterProgramSettings(*this); }
};

// Cancels the Re-link dialog, noting whether the editor's dialog-open flag was up while it ran.
class CFlagWatcher : public IUiAnswerer {
public:
    explicit CFlagWatcher(CScoreEditor* editor) : m_editor(editor) { SetUiAnswerer(this); }
    ~CFlagWatcher() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        captions.push_back(question.caption);
        flagUp = m_editor->IsDialogOpen();
        SUiAnswer answer;
        answer.button = 2;
        return answer;
    }
    std::vector<std::string> captions;
    bool flagUp = false;

private:
    CScoreEditor* m_editor;
};

TEST(RelinkCommand, PartLinkingInTheScorePropertiesMenuOpensTheDialogWithTheDialogFlagUp) {
    FixtureScore fixture;
    CQuillora4Doc document;
    document.SetScore(std::move(fixture.score));
    document.GetIdCounter()->store(fixture.counter.load());
    document.GetScore()->Relayout(nullptr);
    CRelinkPreferences preferences;
    CPaletteManager palette;
    CMainFrame frame;
    frame.resize(1000, 800);
    frame.show();
    CQuillora4View* view = OpenScoreWindow(frame, document, preferences, &palette);
    ASSERT_NE(view, nullptr);

    std::unique_ptr<CTitleMenu> menu = view->CreateScorePropertiesMenu();
    QAction* linking = menu->findChild<QAction*>("menu22502command32939");
    ASSERT_NE(linking, nullptr);
    EXPECT_TRUE(linking->isEnabled());
    const std::vector<uint8_t> before = SaveScoreBytes(*document.GetScore());
    CFlagWatcher watcher(view->GetEditor());
    linking->trigger();
    EXPECT_EQ(watcher.captions, (std::vector<std::string>{"Re-link parts"}));
    EXPECT_TRUE(watcher.flagUp);
    EXPECT_FALSE(view->GetEditor()->IsDialogOpen());
    EXPECT_EQ(SaveScoreBytes(*document.GetScore()), before);
}

} // namespace
