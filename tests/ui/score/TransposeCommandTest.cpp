// The Transpose command in a score window: the Score menu's row and its key, the sheet it opens on the
// fixture's key and selection, what OK stores and hands on, and Cancel, which changes nothing but the
// selection.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CmdTarget.h"
#include "app/MainFrame.h"
#include "app/Quillora4Doc.h"
#include "app/ZudFrame.h"
#include "platform/UiRequests.h"
#include "score/model/ProgramSettings.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/undo/OperationHistory.h"
#include "tests/score/layout/FixtureScore.h"
#include "tests/score/structure/ScoreBytes.h"
#include "tests/ui/score/ScoreWindowFixture.h"
#include "ui/dialogs/TransposeSheet.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreSelection.h"

namespace {

// The number is also part of the menu row's object name, so MenuRow depends on it as much as the
// SendCommand and UpdateCommand calls do.
constexpr uint32_t kTranspose = 32851;

// Each test gets its own settings. The starting values come from the registration in the
// constructor: the Cancel test reads 785 as 1 without having written it.
class CTransposePreferences : public IPropertiesOwner {
public:
    CTransposePreferences() { RegisterProgramSettings(*this); }
};

// Answers the Transpose sheet with the paths and button given; looks at the sheet as it opens.
class CTransposeScript : public IUiAnswerer {
public:
    // The script puts itself in place as the answerer at once, so it has to exist before the
    // command is sent.
    CTransposeScript(std::vector<std::string> paths, int button)
        : m_paths(std::move(paths)), m_button(button) {
        SetUiAnswerer(this);
    }
    // The slot is set to null and not back to an earlier answerer, so two scripts must not be
    // alive at the same time.
    ~CTransposeScript() override { SetUiAnswerer(nullptr); }
    // A question that is not a dialog has its text kept and gets a default answer. A dialog has
    // its caption kept, is shown to the look callback, and then gets the scripted paths and
    // button.
    SUiAnswer Answer(const SUiQuestion& question) override {
        SUiAnswer answer;
        if (question.kind != SUiQuestion::Dialog) {
            messages.push_back(question.text);
            return answer;
        }
        captions.push_back(question.caption);
        // The sheet is looked up among the application's top-level widgets. The callback runs
        // before the answer is returned, so it sees the sheet as it opened, without the scripted
        // choices.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* sheet = qobject_cast<CTransposeSheet*>(widget); sheet != nullptr && look)
                look(*sheet);
        // A path either names a choice, such as "Change Pitch", or sets a field, as "from=4" does.
        // In these tests button 1 is OK and 2 is Cancel.
        answer.paths = m_paths;
        answer.button = m_button;
        return answer;
    }
    std::vector<std::string> captions;
    std::vector<std::string> messages;
    std::function<void(CTransposeSheet&)> look;

private:
    std::vector<std::string> m_paths;
    int m_button;
};

// A main window with one score window on the layout fixture (two sharps, treble and bass staves).
class TransposeCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The score is moved out of the fixture, so tests must reach it through the document from
        // here on.
        document.SetScore(std::move(fixture.score));
        // Ids given out later continue from the fixture's counter and so do not collide with those
        // already in the score.
        document.GetIdCounter()->store(fixture.counter.load());
        document.GetScore()->Relayout(nullptr);
        frame = std::make_unique<CMainFrame>();
        frame->resize(1000, 800);
        frame->show();
        view = OpenScoreWindow(*frame, document, preferences, &palette, &zud);
        ASSERT_NE(view, nullptr);
    }
    // The frame goes while the document, preferences and palette its window was opened on still
    // exist.
    void TearDown() override { frame.reset(); }
    std::vector<uint8_t> Bytes() { return SaveScoreBytes(*document.GetScore()); }
    // The row is found by its object name, here "menu129command32851"; the result is null if the
    // frame has no such action.
    QAction* MenuRow() const {
        return frame->findChild<QAction*>(QString("menu129command%1").arg(kTranspose));
    }

    FixtureScore fixture;
    CQuillora4Doc document;
    CTransposePreferences preferences;
    CPaletteManager palette;
    std::unique_ptr<CMainFrame> frame;
    CZudFrame* zud = nullptr;
    CQuillora4View* view = nullptr;
};

} // namespace

TEST_F(TransposeCommandTest, TheScoreMenuRowOpensTheSheetOnTheScoresKey) {
    // The program loads its music font at start-up; the small staff draws with it.
    static const int font = QFontDatabase::addApplicationFont(QUILLORA_MUSIC_FONT);
    // addApplicationFont returns -1 when the file can't be loaded. The static keeps one
    // registration for the whole process.
    ASSERT_GE(font, 0);
    QAction* row = MenuRow();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(), "&Transpose");
    EXPECT_EQ(row->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    CCmdUI ui;
    ASSERT_TRUE(view->UpdateCommand(kTranspose, ui));
    EXPECT_TRUE(ui.enabled);
    // The score tool box's button follows the view.
    frame->UpdateToolBoxes();
    EXPECT_TRUE(frame->GetAction(kTranspose)->isEnabled());

    // Button 2 cancels, so this test only inspects the sheet.
    CTransposeScript script({}, 2);
    script.look = [](CTransposeSheet& sheet) {
        // Two sharps give D major, and its relative minor is B minor. The widgets' object names
        // are control numbers written as text.
        EXPECT_EQ(sheet.findChild<QLabel*>("1089")->text(), "D Major");
        EXPECT_EQ(sheet.findChild<QLabel*>("1090")->text(), "B Minor");
        // The Key kind (the default), no selection: the whole score, every staff.
        EXPECT_TRUE(sheet.GetTypePage()->findChild<QRadioButton*>("1057")->isChecked());
        // Both pages have a radio button named "1057", so each lookup starts from its own page; a
        // search of the whole sheet could return the wrong one.
        QWidget* limits = sheet.GetRangePage();
        EXPECT_TRUE(limits->findChild<QRadioButton*>("1056")->isChecked());
        EXPECT_FALSE(limits->findChild<QRadioButton*>("1057")->isEnabled());
        // Measure numbers in the sheet count from one, so the whole score reads 1 to 60.
        EXPECT_EQ(limits->findChild<QLineEdit*>("1152")->text(), "1");
        EXPECT_EQ(limits->findChild<QLineEdit*>("1153")->text(), "60");
        auto* parts = limits->findChild<QComboBox*>("1136");
        // A failed ASSERT returns from this lambda only; the sheet is still answered and the test
        // goes on after the trigger.
        ASSERT_EQ(parts->count(), 3);
        EXPECT_EQ(parts->itemText(0), "All Parts");
        EXPECT_EQ(parts->currentIndex(), 0);

        sheet.adjustSize();
        const std::string path = std::string(QUILLORA_BUILD_DIR) + "/transpose.png";
        EXPECT_TRUE(sheet.grab().save(QString::fromStdString(path)));
        std::printf("transpose sheet: %s\n", path.c_str());
        // The grab shows the current tab, so the second page has to be brought forward before its
        // picture is taken.
        sheet.GetTabs()->setCurrentIndex(1);
        const std::string limitsPath = std::string(QUILLORA_BUILD_DIR) + "/transpose-limits.png";
        EXPECT_TRUE(sheet.grab().save(QString::fromStdString(limitsPath)));
        std::printf("transpose limits page: %s\n", limitsPath.c_str());
        sheet.GetTabs()->setCurrentIndex(0);
    };
    // The sheet is answered inside this call, so the look callback must already be set and the
    // captions can be checked straight after.
    row->trigger();
    EXPECT_EQ(script.captions, std::vector<std::string>{"Transpose"});
}

TEST_F(TransposeCommandTest, CancelChangesNothingButClearsTheSelection) {
    CScoreEditor* editor = view->GetEditor();
    // Columns 0 to 1 are selected, counted from zero; the sheet shows them as 1 and 2.
    ASSERT_NE(editor->SelectMeasureRange(0, 1, 0), nullptr);
    const std::vector<uint8_t> before = Bytes();
    const int undoable = document.GetHistory().CountUndoable();
    // The stored 4 differs from the 7 the script enters, so a Cancel that stored the field would
    // show up in the last check.
    preferences.SetSettingInt(787, 4);
    CTransposeScript script({"Change Pitch", "No. of 1/2 Steps=7"}, 2);
    script.look = [](CTransposeSheet& sheet) {
        // A selection is offered and chosen: the measures it holds.
        QWidget* limits = sheet.GetRangePage();
        EXPECT_TRUE(limits->findChild<QRadioButton*>("1057")->isChecked());
        EXPECT_EQ(limits->findChild<QLineEdit*>("1152")->text(), "1");
        EXPECT_EQ(limits->findChild<QLineEdit*>("1153")->text(), "2");
        EXPECT_FALSE(limits->findChild<QComboBox*>("1136")->isEnabled());
    };
    view->SendCommand(kTranspose);
    ASSERT_EQ(script.captions.size(), 1u);
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(document.GetHistory().CountUndoable(), undoable);
    // The selection goes even though the sheet was cancelled, while the bytes and the undo count
    // stay as they were.
    EXPECT_EQ(editor->GetSelection(), nullptr);
    // The settings are stored only with OK.
    EXPECT_EQ(preferences.GetSettingInt(785), 1);
    EXPECT_EQ(preferences.GetSettingInt(787), 4);
}

TEST_F(TransposeCommandTest, OkStoresTheSettingsWithTheAmountsClamped) {
    CTransposeScript script(
        {"Change Pitch", "No. of 1/2 Steps=20", "Adjust Stems=0", "Measure", "from=4", "through=9"}, 1);
    view->SendCommand(kTranspose);
    ASSERT_EQ(script.captions.size(), 1u);
    EXPECT_TRUE(script.messages.empty());
    // Setting 785 holds the kind of change: it starts at 1 and becomes 2 for "Change Pitch".
    EXPECT_EQ(preferences.GetSettingInt(785), 2);
    // The 20 half steps entered are limited to an octave, 12, before they are stored.
    EXPECT_EQ(preferences.GetSettingInt(787), 12);
    // Transpose Symbols kept as remembered; Adjust Stems cleared.
    EXPECT_EQ(preferences.GetSettingInt(784), 4);
    EXPECT_EQ(view->GetEditor()->GetSelection(), nullptr);
    EXPECT_FALSE(document.IsBusy());
}

TEST(TransposeTwoPanes, TheImagePaneHandsTheCommandToTheScorePane) {
    FixtureScore fixture;
    CQuillora4Doc document;
    CTransposePreferences preferences;
    document.SetScore(std::move(fixture.score));
    document.GetIdCounter()->store(fixture.counter.load());
    document.GetScore()->Relayout(nullptr);
    // Declared after the document and the preferences, the splitter is destroyed before them, and
    // its panes with it.
    CZudSplitter splitter;
    splitter.resize(900, 900);
    // The factory has to be set before Split, which needs it for the second pane. The panes it
    // makes get settings here but no document.
    splitter.SetPaneFactory([&preferences] {
        auto* pane = new CQuillora4View;
        pane->SetPreferenceSource(&preferences);
        pane->SetProgramSettings(&preferences);
        return pane;
    });
    auto* scorePane = new CQuillora4View;
    scorePane->SetPreferenceSource(&preferences);
    scorePane->SetProgramSettings(&preferences);
    scorePane->SetDocument(&document);
    splitter.SetFirstView(scorePane);
    scorePane->OnInitialUpdate();
    splitter.show();
    splitter.Split(450);
    auto* imagePane = dynamic_cast<CQuillora4View*>(splitter.GetImageView());
    ASSERT_NE(imagePane, nullptr);
    ASSERT_TRUE(imagePane->IsImagePane());

    CTransposeScript script({}, 2);
    // The parent is noted while the sheet is open, because it shows which pane opened it: the
    // command goes to the image pane, yet the owner must be the score pane.
    QWidget* owner = nullptr;
    script.look = [&owner](CTransposeSheet& sheet) { owner = sheet.parentWidget(); };
    imagePane->SendCommand(kTranspose);
    ASSERT_EQ(script.captions.size(), 1u);
    EXPECT_EQ(owner, scorePane);
}
