// The Go To dialog: its model as tables, and the dialog opened through the score view's Go To command on
// the layout fixture (three pages), answered by script, with a picture of it in the build tree.

#include <QApplication>
#include <QMdiArea>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/DocTemplate.h"
#include "app/MainFrame.h"
#include "app/Quillora4Doc.h"
#include "app/ZudFrame.h"
#include "platform/UiRequests.h"
#include "score/model/ProgramSettings.h"
#include "score/structure/Score.h"
#include "tests/score/layout/FixtureScore.h"
#include "tests/ui/score/ScoreWindowFixture.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/dialogs/GotoDlg.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"

namespace fs = std::filesystem;

namespace {

// A model of 3 parts, 12 pages and measures 1 to 48, on page 5, measure 17.
CGotoModel TwelvePages() {
    CGotoModel model;
    // The arguments after the kind are the lowest number, the highest number and the current one.
    model.SetRange(CGotoModel::KindPart, 1, 3, 1);
    model.SetRange(CGotoModel::KindPage, 1, 12, 5);
    model.SetRange(CGotoModel::KindMeasure, 1, 48, 17);
    return model;
}

} // namespace

// Sends typed text through Accept, which trims it, clamps it to the range and makes it the current
// number of the kind.
TEST(GotoModel, TypedNumbersAreClampedToTheKindsRange) {
    struct Case {
        const char* typed;
        int32_t page;
    } cases[] = {{"999", 12}, {"0", 1}, {" 7 ", 7}, {"-3", 1}};
    for (const Case& c : cases) {
        // The chosen kind is static and shared by all models, so it is set before Open reads it;
        // otherwise the result would depend on which test ran earlier.
        CGotoModel::SetChosenKind(CGotoModel::KindPage);
        CGotoModel model = TwelvePages();
        // Open fills the edit text from the current number of the chosen kind, here page 5.
        model.Open();
        EXPECT_EQ(model.GetEditText(), "5");
        EXPECT_EQ(model.GetRangeText(), "1 ... 12");
        model.SetEditText(c.typed);
        ASSERT_TRUE(model.Accept()) << c.typed;
        EXPECT_EQ(model.GetCurrent(CGotoModel::KindPage), c.page) << c.typed;
    }
    // Text that is no number is refused and nothing is taken.
    CGotoModel model = TwelvePages();
    model.Open();
    model.SetEditText("twelve");
    EXPECT_FALSE(model.Accept());
    EXPECT_EQ(model.GetCurrent(CGotoModel::KindPage), 5);
}

// Follows what passes from one kind to the other and from one model to the next: typed numbers
// stay with their model, while the chosen kind is shared.
TEST(GotoModel, TheLastKindIsPreselectedAndSwitchingKeepsTheTypedNumber) {
    CGotoModel::SetChosenKind(CGotoModel::KindPage);
    CGotoModel first = TwelvePages();
    first.Open();
    first.SetEditText("30");
    // Leaving the page kind takes the typed 30 into the page range, so 12 is waiting when the user
    // returns. The edit meanwhile shows measure 17.
    first.ChooseKind(CGotoModel::KindMeasure);
    EXPECT_EQ(first.GetEditText(), "17");
    EXPECT_EQ(first.GetRangeText(), "1 ... 48");
    first.ChooseKind(CGotoModel::KindPage);
    EXPECT_EQ(first.GetEditText(), "12") << "the page typed, clamped";
    first.ChooseKind(CGotoModel::KindMeasure);
    first.SetEditText("40");
    ASSERT_TRUE(first.Accept());
    // The accepted kind is remembered for the next dialog.
    EXPECT_EQ(CGotoModel::GetChosenKind(), CGotoModel::KindMeasure);
    EXPECT_EQ(first.GetCurrent(CGotoModel::KindMeasure), 40);

    CGotoModel second = TwelvePages();
    second.Open();
    EXPECT_EQ(second.GetKind(), CGotoModel::KindMeasure);
    // The second model starts from its own measure 17, not from the 40 accepted in the first; the
    // kind is what carries over.
    EXPECT_EQ(second.GetEditText(), "17");
    // The part choice is never offered: a stored part kind opens on the page.
    CGotoModel::SetChosenKind(CGotoModel::KindPart);
    second.Open();
    EXPECT_EQ(second.GetKind(), CGotoModel::KindPage);
    second.ChooseKind(CGotoModel::KindPart);
    // Choosing the part kind is ignored and the page kind stays.
    EXPECT_EQ(second.GetKind(), CGotoModel::KindPage);
    // Puts the shared kind back to the page for the tests that follow.
    CGotoModel::SetChosenKind(CGotoModel::KindPage);
}

TEST(GotoModel, TheNewViewBoxIsAllowedOnlyWhenTheCallerCanOpenOne) {
    for (int allowed : {0, 1}) {
        CGotoModel model = TwelvePages();
        model.SetNewView(allowed);
        model.Open();
        EXPECT_EQ(model.IsNewViewAllowed(), allowed != 0);
        EXPECT_FALSE(model.IsNewViewChecked());
        // The box is checked in both runs. When no new view is allowed, GetNewView must still give
        // 0 after Accept, so callers need not ask about permission again.
        model.SetNewViewChecked(true);
        ASSERT_TRUE(model.Accept());
        EXPECT_EQ(model.GetNewView(), allowed);
    }
}

// ---- Through the score view's Go To command

namespace {

class CGotoPreferences : public IPropertiesOwner {
public:
    // The settings are registered on construction, so the object can be handed to a view straight
    // away as its source of preferences and program settings.
    CGotoPreferences() { RegisterProgramSettings(*this); }
};

// Answers the Go To dialog with the actions given, recording its question and taking a picture of it.
class CGotoUser : public IUiAnswerer {
public:
    // The object is the current answerer from here until it is destroyed. Button 1 confirms the
    // dialog and button 2 cancels it.
    explicit CGotoUser(std::vector<std::string> actions, int button = 1)
        : m_actions(std::move(actions)), m_button(button) {
        SetUiAnswerer(this);
    }
    // Clears the answerer instead of restoring an earlier one, so after this no scripted user is
    // in place, even if another object is still alive.
    ~CGotoUser() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        questions.push_back(question);
        SUiAnswer answer;
        // Other questions, such as message boxes, get the default answer and no picture.
        if (question.kind != SUiQuestion::Dialog)
            return answer;
        // The dialog already exists as a top-level widget when its question is asked, so it can be
        // found and drawn here. It is sized to its contents before the grab so that the picture
        // shows its full layout.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = dynamic_cast<CGotoDlg*>(widget)) {
                dialog->adjustSize();
                picture = dialog->grab().toImage();
            }
        answer.button = m_button;
        answer.paths = m_actions;
        return answer;
    }
    std::vector<SUiQuestion> questions;
    QImage picture;

private:
    std::vector<std::string> m_actions;
    int m_button;
};

// A main window with one score window on the layout fixture; the document's template makes further score
// windows the way the program does.
class GotoCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        CGotoModel::SetChosenKind(CGotoModel::KindPage);
        // The score moves into the document, and fixture.score is empty afterwards.
        document.SetScore(std::move(fixture.score));
        // Numbering and layout come before the window opens, since the tests look up targets by
        // measure number and by page.
        document.GetScore()->RenumberMeasures();
        document.GetScore()->Relayout(nullptr);
        frame = std::make_unique<CMainFrame>();
        frame->resize(1000, 800);
        frame->show();
        // The document factory returns null because the tests bring their own document. The view
        // factory gives a further window the same preferences as the first one.
        docTemplate = std::make_unique<CMultiDocTemplate>(
            0, [] { return std::unique_ptr<CDocument>(); }, [] { return new CZudFrame; },
            [this] {
                auto* view = new CQuillora4View;
                view->SetPreferenceSource(&preferences);
                view->SetProgramSettings(&preferences);
                return view;
            });
        document.SetDocTemplate(docTemplate.get());
        view = OpenScoreWindow(*frame, document, preferences, nullptr, &zud);
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        // The windows go first, while the document and the preferences they use still exist. The
        // document then lets go of the template, which is destroyed before it because members die
        // in reverse order of declaration.
        frame.reset();
        document.SetDocTemplate(nullptr);
    }

    FixtureScore fixture;
    CQuillora4Doc document;
    CGotoPreferences preferences;
    std::unique_ptr<CMultiDocTemplate> docTemplate;
    std::unique_ptr<CMainFrame> frame;
    // Both pointers refer to objects inside the frame and are not to be used once it is reset.
    CZudFrame* zud = nullptr;
    CQuillora4View* view = nullptr;
};

} // namespace

TEST_F(GotoCommandTest, GoToOpensOnTheCurrentPageAndMovesThere) {
    CCmdUI ui;
    ASSERT_TRUE(view->UpdateCommand(32876, ui));
    EXPECT_TRUE(ui.enabled);
    CGotoUser user({"number=999"});
    // The command returns after the dialog has been answered, so the recorded question and the new
    // position can be checked at once.
    view->SendCommand(32876);
    ASSERT_EQ(user.questions.size(), 1u);
    EXPECT_EQ(user.questions[0].caption, "Go To ...");
    // The question's text is the number shown in the edit as the dialog opens: page 1, counted
    // from 1, while the editor's page index counts from 0.
    EXPECT_EQ(user.questions[0].text, "1");
    EXPECT_EQ(user.questions[0].filters, (std::vector<std::string>{"Page", "Measure"}));
    EXPECT_EQ(view->GetEditor()->GetPageIndex(), 2) << "999 pages clamp to the last of three";
    EXPECT_EQ(view->GetEditor()->GetSystemIndex(), 0);

    ASSERT_FALSE(user.picture.isNull());
    const fs::path png = fs::path(QUILLORA_BUILD_DIR) / "goto-dialog.png";
    ASSERT_TRUE(user.picture.save(QString::fromStdString(png.string())));
    std::printf("Go To dialog: %s\n", png.string().c_str());

    // Cancel moves nothing.
    CGotoUser cancel({"number=1"}, 2);
    view->SendCommand(32876);
    EXPECT_EQ(view->GetEditor()->GetPageIndex(), 2);
}

TEST_F(GotoCommandTest, AMeasureInANewWindowOpensASecondWindowThere) {
    // Measure 30 stands on the second page's second printed system (eight systems of three measures a page).
    CGotoUser user({"Measure", "number=30", "Open target in new view"});
    view->SendCommand(32876);
    ASSERT_EQ(document.GetViews().size(), 2u);
    auto* second = dynamic_cast<CQuillora4View*>(document.GetViews().back());
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->GetEditor(), nullptr);
    // A page holds 8 * 3 = 24 measures, so the second page starts at measure 25. Its systems begin
    // with 25 to 27 and 28 to 30, which puts measure 30 at page index 1, system index 1.
    EXPECT_EQ(second->GetEditor()->GetPageIndex(), 1);
    EXPECT_EQ(second->GetEditor()->GetSystemIndex(), 1);
    EXPECT_EQ(view->GetEditor()->GetPageIndex(), 0) << "the first window stays";
    EXPECT_EQ(CGotoModel::GetChosenKind(), CGotoModel::KindMeasure);
}
