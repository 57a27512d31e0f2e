// The Bracketing commands, "Redir Izoro" and the shift of every staff as the editor runs them (each an
// undoable edit compared through the saved bytes), and through the score window's menu command and keys.

#include <QAbstractButton>
#include <QApplication>
#include <QMdiArea>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CmdTarget.h"
#include "app/MainFrame.h"
#include "app/Quillora4Doc.h"
#include "app/ZudFrame.h"
#include "platform/UiRequests.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/ProgramSettings.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/layout/FixtureScore.h"
#include "tests/score/structure/ScoreBytes.h"
#include "tests/ui/score/QuietEditorView.h"
#include "tests/ui/score/ScoreWindowFixture.h"
#include "tests/ui/score/TestScoreBuilders.h"
#include "ui/dialogs/UnifyScoreDlg.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"

namespace {

// These tests drive the bracketing, unify and staff-shift commands at two levels: directly on a
// CScoreEditor over a small built score, and through SendCommand and OnKeyDown on a real score
// window. UnifyScore builds the staves first, the test then puts flags, keys or chords on them,
// and Open creates the editor last. Edits made through its transaction are counted in its history,
// while setup edits bypass it. CUnifyAnswerer plays the user at the dialog, so it has to be alive
// before the unify command runs.
constexpr uint32_t kNone = 32951, kBrace = 32952, kGrandStaff = 32953, kUnify = 32853;
constexpr int32_t kColumnWidth = 20000;
constexpr int32_t kSpace = 1500;
// The position word of a note at step 0, to which the step is added: a note at step 3 reads
// kStepZero + 3.
constexpr int32_t kStepZero = 0x88000;

class CProgramSettings : public IPropertiesOwner {
public:
    CProgramSettings() { RegisterProgramSettings(*this); }
};

// A view that keeps the program settings and records the busy marks.
class CUnifyView : public CQuietEditorView {
public:
    IPropertiesOwner* GetProgramSettings() const override { return settings; }
    // Records each call in order, so a test can tell a matched true and false pair from no call at
    // all.
    void SetDocumentBusy(bool busy) override { busyMarks.push_back(busy); }
    IPropertiesOwner* settings = nullptr;
    std::vector<bool> busyMarks;
};

// Answers the "Redir Izoro" dialog with the actions and button given, noting which key basis it opened with.
class CUnifyAnswerer : public IUiAnswerer {
public:
    // Constructing the answerer registers it and destroying it leaves none registered, rather than
    // an earlier one. Keep one at a time, in scope around the command that opens the dialog.
    CUnifyAnswerer(std::vector<std::string> paths, int button, std::string png = {})
        : m_paths(std::move(paths)), m_button(button), m_png(std::move(png)) {
        SetUiAnswerer(this);
    }
    ~CUnifyAnswerer() override { SetUiAnswerer(nullptr); }
    // Finds the open dialog among the application's top-level widgets and reads its check boxes
    // before returning the answer, so the two flags hold the state the dialog opened with, not the
    // state the answer asks for.
    SUiAnswer Answer(const SUiQuestion& question) override {
        captions.push_back(question.caption);
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<CUnifyScoreDlg*>(widget);
            if (dialog == nullptr)
                continue;
            openedWithFirstMeasure = dialog->FindControl("Based on First Measure")->isChecked();
            openedWithDoNotLaunch =
                dialog->FindControl("Do not launch Redir Izoro after Recognition")->isChecked();
            // A picture is saved only for a test that names one; the size is adjusted first so
            // that the grab shows the dialog at its fitted size.
            if (!m_png.empty()) {
                dialog->adjustSize();
                const std::string path = std::string(QUILLORA_BUILD_DIR) + "/" + m_png;
                EXPECT_TRUE(dialog->grab().save(QString::fromStdString(path)));
                std::printf("unify dialog: %s\n", path.c_str());
            }
        }
        SUiAnswer answer;
        // The tests pass 1 to accept the dialog and 2 to cancel it. The paths carry the check box
        // actions as "label=1" to tick and "label=0" to clear.
        answer.button = m_button;
        answer.paths = m_paths;
        return answer;
    }
    std::vector<std::string> captions;
    bool openedWithFirstMeasure = false;
    bool openedWithDoNotLaunch = false;

private:
    std::vector<std::string> m_paths;
    int m_button;
    std::string m_png;
};

// One part of the staves and columns on the grid test document, laid out, with its editor.
struct UnifyScore : CGridTestDocument {
    COperationHistory history;
    // Edits made through this one land in the history, and the tests count them.
    COperationTransaction transaction{this, &history, &counter};
    // With no history behind it, this one serves for preparing the score without adding to the
    // undo count.
    COperationTransaction direct{this, nullptr, &counter};
    CProgramSettings settings;
    CUnifyView view;
    std::unique_ptr<CScoreEditor> editor;
    int32_t id = 700000;

    explicit UnifyScore(int staves, int columns = 3) {
        history.SetOwner(this);
        AddTestPart(*score, id, std::vector<int32_t>(size_t(staves), 0), columns, kColumnWidth, kSpace);
        view.settings = &settings;
    }
    // The editor was given plain pointers to the score, the transaction and the view, so it goes
    // while all three still exist.
    ~UnifyScore() override { editor.reset(); }
    // Call this once the staves are prepared, since it computes the event times and creates the
    // editor that the tests then use. The assertion leaves only this method when it fails; the
    // calling test runs on.
    void Open() {
        score->ComputeEventTimes();
        score->SetViewArrangement(1);
        editor = std::make_unique<CScoreEditor>(score.get(), &transaction, &view);
        editor->SetIndices(0, 0, 0);
        ASSERT_TRUE(editor->RefreshLayoutState());
    }
    uint32_t Flags(int row) const { return Grid()->GetStaff(row)->GetGroupFlags(); }
    std::vector<uint8_t> Bytes() { return SaveScoreBytes(*score); }
    // Gives 0 when the history has no current step.
    uint32_t LastLabel() const { return history.GetCurrent() ? history.GetCurrent()->GetLabel() : 0; }
};

} // namespace

TEST(UnifyBracket, BracketingCommandsSetTheGroupBitsAsOneStep) {
    struct Case {
        int staves;
        uint32_t command;
        std::vector<uint32_t> before, after; // the brace and grand-staff bits of each staff
    };
    // The brace uses the digit under 0x070 and the grand staff the one under 0x700, with the same
    // pattern in each: 3 on the first staff, 1 on a middle one, 5 on the last, and 7 on a staff
    // that is both first and last. Three staves in a grand staff therefore read 0x300, 0x100,
    // 0x500.
    const Case cases[] = {
        {1, kBrace, {0}, {0x070}},
        {1, kGrandStaff, {0}, {0x700}},
        // Brace on a grand staff removes the grand-staff bits.
        {2, kBrace, {0x300, 0x500}, {0x030, 0x050}},
        {3, kGrandStaff, {0, 0, 0}, {0x300, 0x100, 0x500}},
        {2, kNone, {0x330, 0x550}, {0, 0}},
    };
    // Each case gets a fresh score. Its starting flags replace only the bits under 0x770, so the
    // low bits the staff was built with stay; they go in before Open, ahead of the step being
    // checked.
    for (const Case& c : cases) {
        UnifyScore s(c.staves);
        for (int row = 0; row < c.staves; ++row)
            s.Grid()->GetStaff(row)->SetBracketFlags(nullptr,
                                                     (s.Flags(row) & ~0x770u) | c.before[size_t(row)]);
        s.Open();
        // The low three bits share the word with the group bits, and the command has to leave them
        // alone.
        const uint32_t barlineBits = s.Flags(0) & 0x7;
        ExpectOneStep(
            s, 44106, [&] { s.editor->SetBracketing(c.command); },
            [&] {
                for (int row = 0; row < c.staves; ++row) {
                    EXPECT_EQ(s.Flags(row) & 0x770, c.after[size_t(row)]) << c.command << " row " << row;
                }
                EXPECT_EQ(s.Flags(0) & 0x7, barlineBits);
                EXPECT_TRUE(s.editor->IsBracketingChecked(c.command)) << c.command;
            });
    }
}

// Fresh staves already count as None, so choosing it again must not create an empty undo step.
TEST(UnifyBracket, ABracketingCommandThatChangesNothingLeavesNoStep) {
    UnifyScore s(2);
    s.Open();
    EXPECT_TRUE(s.editor->IsBracketingChecked(kNone));
    EXPECT_FALSE(s.editor->IsBracketingChecked(kBrace));
    const std::vector<uint8_t> before = s.Bytes();
    s.editor->SetBracketing(kNone);
    EXPECT_EQ(s.history.CountUndoable(), 0);
    EXPECT_EQ(s.Bytes(), before);
    // A number that is none of the bracketing commands must be ignored in the same way.
    s.editor->SetBracketing(12345);
    EXPECT_EQ(s.history.CountUndoable(), 0);
}

// The chords sit on different staves and in different columns, so a shift that reached only the
// first staff or the first measure would fail. Steps 2 and 4 become 3 and 5, and step 0 becomes 1.
TEST(UnifyBracket, ShiftStavesMovesEveryStaffByOneStepInOneStep) {
    UnifyScore s(2);
    CStemChunk* upper = AddTestChord(s.id, s.Measure(0, 0), 0x1000, CDurationChunk::kQuarter, {2, 4});
    CStemChunk* lower = AddTestChord(s.id, s.Measure(2, 1), 0x1000, CDurationChunk::kQuarter, {0});
    s.Open();
    ExpectOneStep(
        s, 44090, [&] { s.editor->ShiftStaves(1); },
        [&] {
            EXPECT_EQ(upper->GetLowestNote()->GetPositionWord(), kStepZero + 3);
            EXPECT_EQ(upper->GetHighestNote()->GetPositionWord(), kStepZero + 5);
            EXPECT_EQ(lower->GetFirstNote()->GetPositionWord(), kStepZero + 1);
        });
}

TEST(UnifyBracket, UnifyRunsThePassesAsOneStepAndStoresTheLaunchSetting) {
    // Six staves: the dialog opens with the first-measure basis. The lower staves carry a misread key.
    UnifyScore s(6);
    // Row 0 here and rows 1 to 5 in the loop give all six staves two sharps in the first column,
    // written through the direct transaction so that the undo count stays at zero.
    s.Measure(0, 0)->SetKeySignature(&s.direct, 2, CKeySignatureChunk::kSharps, false);
    for (int row = 1; row < 6; ++row)
        s.Measure(0, row)->SetKeySignature(&s.direct, 2, CKeySignatureChunk::kSharps, false);
    // The odd key starts in the middle column of staff 3, while its first measure still has two
    // sharps. Unifying on the first measure must therefore bring the count back to 2 in all three
    // columns.
    s.Measure(1, 3)->SetKeySignature(&s.direct, 1, CKeySignatureChunk::kSharps, false);
    // Preference 530 is the inverse of the check box. True opens the dialog with the box clear,
    // and the answer's tick then stores false.
    s.settings.SetPreferenceBool(530, true);
    s.Open();
    CUnifyAnswerer answerer({"Do not launch Redir Izoro after Recognition=1"}, 1);
    ExpectOneStep(
        s, 44157, [&] { s.editor->UnifySignatures(); },
        [&] {
            for (int column = 0; column < 3; ++column)
                EXPECT_EQ(s.Measure(column, 3)->GetKeySignature()->GetEffectiveCount(), 2) << column;
        });
    EXPECT_TRUE(answerer.openedWithFirstMeasure);
    EXPECT_FALSE(answerer.openedWithDoNotLaunch);
    EXPECT_FALSE(s.settings.GetPreferenceBool(530));
    // The view is marked busy once and released once.
    EXPECT_EQ(s.view.busyMarks, (std::vector<bool>{true, false}));
    EXPECT_FALSE(s.editor->IsDialogOpen());
}

TEST(UnifyBracket, CancelledUnifyChangesNothingButStoresTheLaunchSetting) {
    // Two staves open the dialog without the first-measure basis, unlike the six staves of the
    // test above.
    UnifyScore s(2);
    s.settings.SetPreferenceBool(530, false);
    s.Open();
    // Button 2 cancels, yet the cleared box is still stored: the preference goes from false to
    // true while the score and history stay put.
    CUnifyAnswerer answerer({"Do not launch Redir Izoro after Recognition=0"}, 2);
    const std::vector<uint8_t> before = s.Bytes();
    s.editor->UnifySignatures();
    EXPECT_EQ(answerer.captions, std::vector<std::string>{"Redir Izoro"});
    EXPECT_FALSE(answerer.openedWithFirstMeasure);
    EXPECT_TRUE(answerer.openedWithDoNotLaunch);
    EXPECT_EQ(s.history.CountUndoable(), 0);
    EXPECT_EQ(s.Bytes(), before);
    EXPECT_TRUE(s.settings.GetPreferenceBool(530));
    // No busy mark at all shows that the passes never began.
    EXPECT_TRUE(s.view.busyMarks.empty());
}

namespace {

// A main window with one score window on the layout fixture, as the program shows it.
class UnifyWindowTest : public ::testing::Test {
protected:
    // The document's id counter takes over the fixture's value, so that ids handed out later
    // continue after those already in the score. The score is laid out before the window opens on
    // it.
    void SetUp() override {
        document.SetScore(std::move(fixture.score));
        document.GetIdCounter()->store(fixture.counter.load());
        document.GetScore()->Relayout(nullptr);
        frame = std::make_unique<CMainFrame>();
        frame->resize(1000, 800);
        frame->show();
        view = OpenScoreWindow(*frame, document, settings, &palette, &zud);
        ASSERT_NE(view, nullptr);
    }
    // The window was given the document, settings and palette, so it is destroyed while they still
    // exist.
    void TearDown() override { frame.reset(); }
    int Undoable() { return document.GetHistory().CountUndoable(); }

    FixtureScore fixture;
    CQuillora4Doc document;
    CProgramSettings settings;
    CPaletteManager palette;
    std::unique_ptr<CMainFrame> frame;
    CZudFrame* zud = nullptr;
    CQuillora4View* view = nullptr;
};

} // namespace

TEST_F(UnifyWindowTest, UnifySignaturesOpensTheDialogFromItsCommandAndRunsAsOneStep) {
    // One measure of the bass staff spaced apart from the rest: the spacing pass from the first system
    // gives it the first column's distance again.
    CSystemManager* grid = document.GetScore()->GetPart(0)->GetSystemManager();
    CMeasure* odd = grid->GetSystem(5)->GetMeasure(1);
    const int32_t first = grid->GetSystem(0)->GetMeasure(1)->GetParam(CMeasure::ParamDistanceAbove);
    // The change is made directly on the measure and adds no undo step, which is why the count is
    // exactly 1 after the command. The offset of 777 makes sure the value differs from the first
    // system's.
    odd->SetParamDirect(CMeasure::ParamDistanceAbove, first + 777);
    CUnifyAnswerer answerer({"Unify Time Signatures=1", "Unify Clef Signs=1",
                             "Unify System, Staff and Line Spacing=1", "Based on 1st System=1"},
                            1, "unify-dialog.png");
    // The answerer replies while the command runs, so the results can be checked as soon as the
    // call returns.
    view->SendCommand(kUnify);
    EXPECT_EQ(answerer.captions, std::vector<std::string>{"Redir Izoro"});
    EXPECT_EQ(Undoable(), 1);
    EXPECT_EQ(document.GetHistory().GetCurrent()->GetLabel(), 44157u);
    EXPECT_EQ(odd->GetParam(CMeasure::ParamDistanceAbove), first);
    EXPECT_FALSE(document.IsBusy());
}

TEST_F(UnifyWindowTest, BracketingCommandsAreCheckedAndCtrlArrowsShiftTheStaves) {
    CCmdUI ui;
    ASSERT_TRUE(view->UpdateCommand(kBrace, ui));
    EXPECT_TRUE(ui.enabled);
    // The fixture's staves are grouped already: None clears them, so that Brace changes something.
    view->SendCommand(kNone);
    // Counting starts after None, so the test does not depend on how many steps None itself made.
    const int afterNone = Undoable();
    view->SendCommand(kBrace);
    // Each query gets its own CCmdUI, so a check mark from an earlier one cannot carry over.
    CCmdUI brace;
    ASSERT_TRUE(view->UpdateCommand(kBrace, brace));
    EXPECT_EQ(brace.checked, 1);
    CCmdUI none;
    ASSERT_TRUE(view->UpdateCommand(kNone, none));
    EXPECT_EQ(none.checked, 0);
    const int afterBrace = Undoable();
    EXPECT_EQ(afterBrace, afterNone + 1);
    EXPECT_EQ(document.GetHistory().GetCurrent()->GetLabel(), 44106u);

    view->OnKeyDown(Qt::Key_Up, Qt::ControlModifier, QString());
    EXPECT_EQ(Undoable(), afterBrace + 1);
    EXPECT_EQ(document.GetHistory().GetCurrent()->GetLabel(), 44090u);
    // Shifting back down is an edit of its own: it adds a second step instead of undoing the
    // first.
    view->OnKeyDown(Qt::Key_Down, Qt::ControlModifier, QString());
    EXPECT_EQ(Undoable(), afterBrace + 2);
}
