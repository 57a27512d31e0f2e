// The Score menu's part commands in a score window: insert a part above or below the current one through
// the New Score dialog in its new-part mode, and remove the current part; each as one undo step.

#include <QApplication>
#include <QMdiArea>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/MainFrame.h"
#include "app/Quillora4Doc.h"
#include "app/ZudFrame.h"
#include "platform/ShellUtilities.h"
#include "platform/UiRequests.h"
#include "score/model/ProgramSettings.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "tests/platform/TestEnvironment.h"
#include "tests/score/layout/FixtureScore.h"
#include "tests/score/structure/ScoreBytes.h"
#include "tests/ui/score/ScoreWindowFixture.h"
#include "ui/dialogs/NewZuvDlg.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"

namespace fs = std::filesystem;

namespace {

// The command ids go to SendCommand to run a command and to Enabled to ask for its state; the
// labels are what LastLabel returns for the undo step a command leaves.
constexpr uint32_t kInsertPartAbove = 32828, kInsertPartBelow = 32829, kRemovePart = 32831;
constexpr uint32_t kLabelInsertPart = 44121, kLabelDeletePart = 44124;

class CPartPreferences : public IPropertiesOwner {
public:
    CPartPreferences() { RegisterProgramSettings(*this); }
};

// Answers the new-part dialog with the system type given (and OK unless told otherwise), writing a picture
// of the dialog as it is asked when a name is given.
class CPartUser : public IUiAnswerer {
public:
    CPartUser(std::string type, int button = 1, std::string picture = {})
        : m_type(std::move(type)), m_button(button), m_picture(std::move(picture)) {
        // The answerer is global, and the destructor sets it to null instead of bringing back an
        // earlier one, so two users must not overlap; the tests keep each one in its own block.
        SetUiAnswerer(this);
    }
    ~CPartUser() override { SetUiAnswerer(nullptr); }
    // The question is recorded before its kind is looked at, so a test that counts questions also
    // notices ones that are not dialogs; those get a default answer.
    SUiAnswer Answer(const SUiQuestion& question) override {
        questions.push_back(question);
        SUiAnswer answer;
        if (question.kind != SUiQuestion::Dialog)
            return answer;
        if (!m_picture.empty())
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<CNewZuvDlg*>(window)) {
                    const std::string path = std::string(QUILLORA_BUILD_DIR) + "/" + m_picture;
                    EXPECT_TRUE(dialog->grab().save(QString::fromStdString(path)));
                    std::printf("new part dialog: %s\n", path.c_str());
                }
        answer.button = m_button;
        // The entry has the form control=value; for the type "Piano" it reads "System Type in
        // Part=Piano".
        answer.paths = {"System Type in Part=" + m_type};
        return answer;
    }
    std::vector<SUiQuestion> questions;

private:
    std::string m_type;
    int m_button;
    std::string m_picture;
};

// A main window with one score window on the layout fixture (one part of a grand staff); the program folder
// holds the shipped system templates.
class PartsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path resources =
            (fs::path(QUILLORA_TEST_DATA) / ".." / ".." / "resources" / "templates").lexically_normal();
        fs::copy_file(resources / CSystemTemplates::kFileName, m_home.Root() / CSystemTemplates::kFileName);
        SetProgramFolder(m_home.Root());
        // The score moves out of the fixture here, so later code must reach it through Score() and
        // not through fixture.score.
        document.SetScore(std::move(fixture.score));
        // The document goes on counting where the fixture stopped, so ids given to new parts do
        // not repeat those already in the score.
        document.GetIdCounter()->store(fixture.counter.load());
        document.GetScore()->Relayout(nullptr);
        frame = std::make_unique<CMainFrame>();
        frame->resize(1000, 800);
        frame->show();
        view = OpenScoreWindow(*frame, document, preferences, &palette);
        // A fatal failure here keeps the test body from running with a null view; TearDown still
        // runs.
        ASSERT_NE(view, nullptr);
    }
    // The window goes first, while the program folder is still set. After the reset, view points
    // to nothing usable.
    void TearDown() override {
        frame.reset();
        SetProgramFolder({});
    }

    CScore& Score() { return *document.GetScore(); }
    CScoreEditor& Editor() { return *view->GetEditor(); }
    std::vector<uint8_t> Bytes() { return SaveScoreBytes(Score()); }
    uint32_t LastLabel() {
        const COperation* current = document.GetHistory().GetCurrent();
        return current ? current->GetLabel() : 0;
    }
    // Passing a CCmdUI asks the view for the command's state instead of running it; the
    // expectation fails if the view does not handle the id at all.
    bool Enabled(uint32_t id) {
        CCmdUI ui;
        ui.id = id;
        EXPECT_TRUE(view->OnCmdMsg(id, &ui));
        return ui.enabled;
    }
    // The staff count of each part, in score order.
    std::vector<int> StaffCounts() {
        std::vector<int> counts;
        for (int p = 0; p < Score().GetPartCount(); ++p)
            counts.push_back(Score().GetPart(p)->GetSystemManager()->GetStaffCount());
        return counts;
    }
    // Undoes and redoes the one step the command left, comparing the score with its states before and after.
    void ExpectUndoAndRedo(const std::vector<uint8_t>& before) {
        // Must be called straight after the command, with the bytes taken before it. It ends in
        // the redone state, and the layout is renewed after each direction before the bytes are
        // compared.
        const std::vector<uint8_t> after = Bytes();
        EXPECT_NE(after, before);
        ASSERT_EQ(document.GetHistory().Undo(), 1);
        Score().Relayout(nullptr);
        EXPECT_EQ(Bytes(), before);
        ASSERT_EQ(document.GetHistory().Redo(), 1);
        Score().Relayout(nullptr);
        EXPECT_EQ(Bytes(), after);
    }

    // Members are destroyed in reverse order, so the frame would go before the palette,
    // preferences and document its window was opened with, and the home folder goes last.
    CTestHome m_home;
    FixtureScore fixture;
    CQuillora4Doc document;
    CPartPreferences preferences;
    CPaletteManager palette;
    std::unique_ptr<CMainFrame> frame;
    CQuillora4View* view = nullptr;
};

} // namespace

TEST_F(PartsTest, InsertBelowTheLastPartAppendsAPartAndMakesItCurrent) {
    EXPECT_FALSE(Enabled(kRemovePart));
    const std::vector<uint8_t> before = Bytes();
    {
        CPartUser user("Solo / Part", 1, "new-part-dialog.png");
        view->SendCommand(kInsertPartBelow);
        ASSERT_EQ(user.questions.size(), 1u);
        EXPECT_EQ(user.questions[0].caption, "New Part Settings");
        EXPECT_EQ(user.questions[0].filters, (std::vector<std::string>{"Solo / Part", "Piano"}));
    }
    ASSERT_EQ(Score().GetPartCount(), 2);
    // The fixture's grand staff gives 2 and the appended solo part gives 1, so the order of the
    // counts shows where the new part went.
    EXPECT_EQ(StaffCounts(), (std::vector<int>{2, 1}));
    EXPECT_EQ(Editor().GetCurrentPartNumber(), 1);
    EXPECT_EQ(Editor().GetCurrentPart(), Score().GetPart(1));
    EXPECT_EQ(Editor().GetSystemIndex(), 0);
    EXPECT_EQ(Editor().GetStaffIndex(), 0);
    EXPECT_EQ(document.GetHistory().CountUndoable(), 1);
    EXPECT_EQ(LastLabel(), kLabelInsertPart);
    EXPECT_TRUE(Enabled(kRemovePart));
    ExpectUndoAndRedo(before);
}

TEST_F(PartsTest, InsertAboveTakesTheCurrentIndexAndCancelChangesNothing) {
    const std::vector<uint8_t> before = Bytes();
    CPart* fixturePart = Score().GetPart(0);
    {
        // The type is a valid one, so button 2 alone is what makes the command give up.
        CPartUser user("Piano", 2);
        view->SendCommand(kInsertPartAbove);
    }
    EXPECT_EQ(Score().GetPartCount(), 1);
    EXPECT_EQ(document.GetHistory().CountUndoable(), 0);
    EXPECT_EQ(Bytes(), before);
    {
        CPartUser user("Piano");
        view->SendCommand(kInsertPartAbove);
    }
    ASSERT_EQ(Score().GetPartCount(), 2);
    // The new piano part stands first, the fixture's part second.
    EXPECT_EQ(StaffCounts(), (std::vector<int>{2, 2}));
    // Both parts have two staves, so the counts cannot tell them apart; the pointer proves that
    // the old part itself moved from index 0 to 1.
    EXPECT_EQ(Score().GetPart(1), fixturePart);
    EXPECT_EQ(Editor().GetCurrentPartNumber(), 0);
    EXPECT_EQ(document.GetHistory().CountUndoable(), 1);
    ExpectUndoAndRedo(before);
}

TEST_F(PartsTest, RemovingTheFirstOfTwoPartsLeavesTheSecondCurrent) {
    // A one-part score: the command does nothing.
    const std::vector<uint8_t> single = Bytes();
    // Sent directly, although the command is disabled for a single part, to show that running it
    // is harmless too.
    view->SendCommand(kRemovePart);
    EXPECT_EQ(Score().GetPartCount(), 1);
    EXPECT_EQ(document.GetHistory().CountUndoable(), 0);
    EXPECT_EQ(Bytes(), single);
    {
        CPartUser user("Solo / Part");
        view->SendCommand(kInsertPartBelow);
    }
    ASSERT_EQ(Score().GetPartCount(), 2);
    CPart* second = Score().GetPart(1);
    // The first part becomes current again, then goes.
    Editor().SetIndices(0, 0, 0);
    Editor().RefreshLayoutState();
    // The insertion made the new part current, so without going back to part 0 the command would
    // remove the wrong one.
    ASSERT_EQ(Editor().GetCurrentPartNumber(), 0);
    // Taken with two parts present, so the undo below must bring back the removed part and leave
    // the insertion in place.
    const std::vector<uint8_t> before = Bytes();
    view->SendCommand(kRemovePart);
    ASSERT_EQ(Score().GetPartCount(), 1);
    EXPECT_EQ(Score().GetPart(0), second);
    EXPECT_EQ(Editor().GetCurrentPart(), second);
    EXPECT_EQ(Editor().GetCurrentPartNumber(), 0);
    // One step for the insertion and one for the removal.
    EXPECT_EQ(document.GetHistory().CountUndoable(), 2);
    EXPECT_EQ(LastLabel(), kLabelDeletePart);
    EXPECT_FALSE(Enabled(kRemovePart));
    ExpectUndoAndRedo(before);
}
