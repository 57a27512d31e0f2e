// Score Header, Format Score and Add empty pages run from their menu commands on a score window of the layout
// fixture, answered by script: each an undoable edit, and each dialog written as a picture.

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/MainFrame.h"
#include "app/Quillora4Doc.h"
#include "app/ZudFrame.h"
#include "platform/UiRequests.h"
#include "score/layout/PageTemplateSet.h"
#include "score/layout/ScorePage.h"
#include "score/layout/SystemLine.h"
#include "score/model/ProgramSettings.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "tests/platform/TestEnvironment.h"
#include "tests/score/layout/FixtureScore.h"
#include "tests/score/structure/ScoreBytes.h"
#include "tests/ui/score/ScoreWindowFixture.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"

namespace {

constexpr uint32_t kScoreHeader = 32888, kFormatScore = 32947, kAddEmptyPages = 906;

class CStructurePreferences : public IPropertiesOwner {
public:
    CStructurePreferences() { RegisterProgramSettings(*this); }
};

// Answers each dialog by its caption with the actions and button given; every question is recorded, and
// the first time a dialog with a template id is asked, its picture is written as the name given.
class CDialogScript : public IUiAnswerer {
public:
    struct SReply {
        std::vector<std::string> paths;
        int button = 1;
    };
    CDialogScript() { SetUiAnswerer(this); }
    ~CDialogScript() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        questions.push_back(question);
        SUiAnswer answer;
        if (question.kind != SUiQuestion::Dialog) {
            messages.push_back(question.text);
            return answer;
        }
        if (auto picture = pictures.find(question.caption); picture != pictures.end())
            SavePicture(picture->second.first, picture->second.second);
        if (auto look = inspect.find(question.caption); look != inspect.end())
            look->second.second(FindDialog(look->second.first));
        // A dialog the script does not name (the page set-up that Format Score can open) is cancelled.
        answer.button = 2;
        if (auto reply = replies.find(question.caption); reply != replies.end()) {
            answer.paths = reply->second.paths;
            answer.button = reply->second.button;
        }
        return answer;
    }
    // The dialog being answered: the one with the template id as its name.
    static QDialog* FindDialog(const char* templateId) {
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (dialog != nullptr && dialog->objectName() == templateId)
                return dialog;
        }
        ADD_FAILURE() << "no dialog " << templateId;
        return nullptr;
    }
    // The dialog as the user would see it.
    static void SavePicture(const char* templateId, const std::string& name) {
        QDialog* dialog = FindDialog(templateId);
        if (dialog == nullptr)
            return;
        dialog->adjustSize();
        const std::string path = std::string(QUILLORA_BUILD_DIR) + "/" + name;
        EXPECT_TRUE(dialog->grab().save(QString::fromStdString(path)));
        std::printf("%s: %s\n", name.c_str(), path.c_str());
    }
    // The text of a control of the dialog, by its id.
    static std::string Text(QDialog* dialog, const char* id) {
        if (dialog == nullptr)
            return {};
        if (auto* edit = dialog->findChild<QLineEdit*>(id))
            return edit->text().toStdString();
        if (auto* label = dialog->findChild<QLabel*>(id))
            return label->text().toStdString();
        return {};
    }

    std::map<std::string, SReply> replies;
    // Caption → (template id, picture name).
    std::map<std::string, std::pair<const char*, std::string>> pictures;
    // Caption → (template id, a look at the dialog as it opens).
    std::map<std::string, std::pair<const char*, std::function<void(QDialog*)>>> inspect;
    std::vector<SUiQuestion> questions;
    std::vector<std::string> messages;
};

// A main window with one score window on the fixture's score, laid out.
class StructureCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        document.SetScore(std::move(fixture.score));
        document.GetIdCounter()->store(fixture.counter.load());
        Score()->Relayout(nullptr);
        frame = std::make_unique<CMainFrame>();
        frame->resize(1000, 800);
        frame->show();
        view = OpenScoreWindow(*frame, document, preferences, &palette, &zud);
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override { frame.reset(); }

    CScore* Score() { return document.GetScore(); }
    CPart* Part() { return Score()->GetPart(0); }
    std::vector<uint8_t> Bytes() { return SaveScoreBytes(*Score()); }
    uint32_t LastLabel() {
        const COperationHistory& history = document.GetHistory();
        return history.GetCurrent() ? history.GetCurrent()->GetLabel() : 0;
    }
    // Runs the command; it must leave one undo step with the label, whose undo gives the bytes before it
    // back and whose redo the bytes after it. check runs on the edited state, and again after the redo.
    void ExpectOneStep(uint32_t command, uint32_t label, const std::function<void()>& check) {
        const std::vector<uint8_t> before = Bytes();
        const int undoable = document.GetHistory().CountUndoable();
        view->SendCommand(command);
        ASSERT_EQ(document.GetHistory().CountUndoable(), undoable + 1);
        EXPECT_EQ(LastLabel(), label);
        const std::vector<uint8_t> after = Bytes();
        EXPECT_NE(after, before);
        check();
        ASSERT_EQ(document.GetHistory().Undo(), 1);
        Score()->Relayout(nullptr);
        EXPECT_EQ(Bytes(), before);
        ASSERT_EQ(document.GetHistory().Redo(), 1);
        Score()->Relayout(nullptr);
        EXPECT_EQ(Bytes(), after);
        check();
    }
    // Runs the command and expects no change and no undo step.
    void ExpectNoStep(uint32_t command) {
        const std::vector<uint8_t> before = Bytes();
        const int undoable = document.GetHistory().CountUndoable();
        view->SendCommand(command);
        EXPECT_EQ(document.GetHistory().CountUndoable(), undoable);
        EXPECT_EQ(Bytes(), before);
    }
    // The column count of every printed line of the part, in page order.
    std::vector<int> LineColumns() {
        std::vector<int> counts;
        for (const auto& page : Part()->GetPages())
            for (int l = 0; l < page->GetLineCount(); ++l)
                counts.push_back(page->GetLine(l)->GetColumnCount());
        return counts;
    }

    FixtureScore fixture;
    CQuillora4Doc document;
    CStructurePreferences preferences;
    CPaletteManager palette;
    std::unique_ptr<CMainFrame> frame;
    CZudFrame* zud = nullptr;
    CQuillora4View* view = nullptr;
};

} // namespace

// ---- Score header

TEST_F(StructureCommandsTest, HeaderOkIsOneStepOverTitleComposerPartNameFlagsAndTwoStyles) {
    CDialogScript script;
    script.pictures["Header"] = {"170", "header-dialog.png"};
    script.pictures["Font"] = {"1543", "header-font-dialog.png"};
    script.replies["Header"] = {{"Title=Sonata", "Composer=Anon", "Part Name=Piano", "Title font"}, 1};
    script.replies["Font"] = {{"Font=DejaVu Sans", "Size=20", "Italic=1", "Color=Red"}, 1};
    const CETextStyleMgr stylesBefore = Score()->GetTextStyles();
    ExpectOneStep(kScoreHeader, 44103, [&] {
        EXPECT_EQ(Score()->GetTitle(), "Sonata");
        EXPECT_EQ(Score()->GetComposer(), "Anon");
        EXPECT_EQ(Part()->GetName(), "Piano");
        // Typing the first characters ticked both boxes.
        EXPECT_EQ(Part()->GetParam(CPart::ParamShowTitle), 1);
        EXPECT_EQ(Part()->GetParam(CPart::ParamShowComposer), 1);
        const tagETextStyle& title = Score()->GetTextStyles().GetAt(2);
        EXPECT_EQ(title.font.GetFaceName(), "DejaVu Sans");
        EXPECT_EQ(title.font.height, -27); // 20 pt on a 96-dpi screen
        EXPECT_EQ(title.font.italic, 1);
        EXPECT_EQ(title.colour, 0x0000FFu);
        EXPECT_EQ(Score()->GetTextStyles().GetAt(3), stylesBefore.GetAt(3));
        EXPECT_EQ(Score()->GetTextStyles().GetAt(0), stylesBefore.GetAt(0));
    });
    EXPECT_TRUE(script.messages.empty());
    // The dialog opened on the score's own values: the font dialog started from style 2.
    ASSERT_GE(script.questions.size(), 2u);
    EXPECT_EQ(script.questions[1].caption, "Font");
    EXPECT_EQ(script.questions[1].text, stylesBefore.GetAt(2).font.GetFaceName());
}

TEST_F(StructureCommandsTest, HeaderCancelOrAFontDialogCancelChangesNothing) {
    CDialogScript script;
    script.replies["Header"] = {{"Title=Sonata"}, 2};
    ExpectNoStep(kScoreHeader);
    // OK with the font dialog cancelled and nothing typed keeps the fonts: no step at all.
    script.replies["Header"] = {{"Composer font"}, 1};
    script.replies["Font"] = {{"Font=DejaVu Sans", "Color=Red"}, 2};
    ExpectNoStep(kScoreHeader);
    EXPECT_EQ(script.questions.back().caption, "Font");
}

// ---- Format Score

TEST_F(StructureCommandsTest, FormatScoreShowsLengthsInCentimetresAndAppliesTheTickedActions) {
    preferences.SetPreferenceInt(48, 1);
    CSystemManager* grid = Part()->GetSystemManager();
    grid->GetSystem(0)->SetPropertyValue(CSystem::PropertyLeftIndent, 3600);
    Score()->Relayout(nullptr);
    ASSERT_EQ(LineColumns().front(), 3);

    CDialogScript script;
    script.pictures["Format Score"] = {"346", "format-score-dialog.png"};
    script.replies["Format Score"] = {{"Setup indents=1", "Indent of first system=1.5",
                                       "Set num of measures per system to=1", "Measures per system=4"},
                                      1};
    // The dialog opens with the part's values: 3600 units as 1.000 cm, three measures to the line.
    script.inspect["Format Score"] = {"346", [](QDialog* dialog) {
                                          EXPECT_EQ(CDialogScript::Text(dialog, "1162"), "1.000");
                                          EXPECT_EQ(CDialogScript::Text(dialog, "2079"), "cm");
                                          EXPECT_EQ(CDialogScript::Text(dialog, "1185"), "3");
                                          EXPECT_EQ(CDialogScript::Text(dialog, "1186"), "100");
                                      }};
    ExpectOneStep(kFormatScore, 44166, [&] {
        EXPECT_EQ(grid->GetSystem(0)->GetProperty(CSystem::PropertyLeftIndent), 5400);
        EXPECT_EQ(grid->GetSystem(1)->GetProperty(CSystem::PropertyLeftIndent), 0);
        const std::vector<int> lines = LineColumns();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1], 4);
    });
    ASSERT_FALSE(script.questions.empty());
    EXPECT_EQ(script.questions.front().caption, "Format Score");
    EXPECT_FALSE(document.IsBusy());
}

TEST_F(StructureCommandsTest, FormatScoreWithEveryBoxClearOrCancelledLeavesNoStep) {
    CDialogScript script;
    script.replies["Format Score"] = {{}, 1};
    ExpectNoStep(kFormatScore);
    script.replies["Format Score"] = {{"Setup spacing=1", "Between systems=2"}, 2};
    ExpectNoStep(kFormatScore);
    // "Open Page Setup" closes the dialog without applying what was ticked.
    script.replies["Format Score"] = {{"Setup spacing=1", "Between systems=2", "Open Page Setup"}, 1};
    ExpectNoStep(kFormatScore);
}

TEST_F(StructureCommandsTest, OpenPageSetupClosesFormatScoreAndOpensPageSetup) {
    CTestHome home; // the page set-up keeps its library of layouts there
    CDialogScript script;
    // The user ticks a box, then presses the dialog's own "Open Page Setup", which closes it.
    script.inspect["Format Score"] = {"346", [](QDialog* dialog) {
                                          ASSERT_NE(dialog, nullptr);
                                          QPushButton* open = nullptr;
                                          for (QPushButton* button : dialog->findChildren<QPushButton*>())
                                              if (button->text() == "Open Page Setup")
                                                  open = button;
                                          ASSERT_NE(open, nullptr);
                                          open->click();
                                          EXPECT_EQ(dialog->result(), QDialog::Rejected);
                                      }};
    script.replies["Format Score"] = {{"Setup spacing=1", "Between systems=2"}, 2};
    // Page Setup opens with Format Score gone, and its OK is applied.
    script.inspect["Document Page Setup"] = {"336", [](QDialog*) {
                                                 for (QWidget* widget : QApplication::allWidgets())
                                                     EXPECT_NE(widget->objectName(), "346")
                                                         << "Format Score is still open";
                                             }};
    script.replies["Document Page Setup"] = {{"Mode=Facing"}, 1};
    ExpectOneStep(kFormatScore, 44135,
                  [&] { EXPECT_EQ(Part()->GetPageTemplates().GetMode(), CPageTemplateSet::ModeFacing); });
    std::vector<std::string> captions;
    for (const SUiQuestion& question : script.questions)
        captions.push_back(question.caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"Format Score", "Document Page Setup"}));

    // The same through the script's own action: Page Setup opens, and its Cancel leaves no step at all.
    script.questions.clear();
    script.inspect.clear();
    script.replies["Format Score"] = {{"Setup spacing=1", "Open Page Setup"}, 1};
    script.replies["Document Page Setup"] = {{"Mode=Loose Leaf"}, 2};
    ExpectNoStep(kFormatScore);
    ASSERT_EQ(script.questions.size(), 2u);
    EXPECT_EQ(script.questions[1].caption, "Document Page Setup");
}

TEST_F(StructureCommandsTest, FormatScoreScalesTheScoreAtLeastTenPercent) {
    CDialogScript script;
    script.replies["Format Score"] = {{"Scale entire score=1", "Scale=5"}, 1};
    const int32_t width = Part()->GetSystemManager()->GetSystem(0)->GetStoredWidth();
    ExpectOneStep(kFormatScore, 44166,
                  [&] { EXPECT_EQ(Part()->GetSystemManager()->GetSystem(0)->GetStoredWidth(), width / 10); });
}

// ---- Add empty pages

TEST_F(StructureCommandsTest, AddEmptyPagesAppendsLinesOfEmptyColumns) {
    CSystemManager* grid = Part()->GetSystemManager();
    const int columns = grid->GetSystemCount();
    CDialogScript script;
    script.pictures["Add empty pages"] = {"345", "add-empty-pages-dialog.png"};
    script.replies["Add empty pages"] = {{"Number of systems=2", "Number of measures per system=4"}, 1};
    ExpectOneStep(kAddEmptyPages, 44165, [&] {
        ASSERT_EQ(grid->GetSystemCount(), columns + 8);
        for (int c = columns; c < columns + 8; ++c)
            EXPECT_EQ(grid->GetSystem(c)->GetStoredWidth(), grid->GetSystem(columns)->GetStoredWidth()) << c;
    });
    // The dialog started from the current page's printed systems and the current line's columns.
    script.inspect["Add empty pages"] = {"345", [this](QDialog* dialog) {
                                             CScorePage* page = view->GetEditor()->GetCurrentPage();
                                             ASSERT_NE(page, nullptr);
                                             EXPECT_EQ(CDialogScript::Text(dialog, "1185"),
                                                       std::to_string(page->GetLineCount()));
                                             EXPECT_EQ(CDialogScript::Text(dialog, "1162"), "3");
                                         }};
    script.replies["Add empty pages"] = {{}, 2};
    ExpectNoStep(kAddEmptyPages);
}

TEST_F(StructureCommandsTest, TheCommandsAreEnabledOnAReadyScoreAndNotWhileItIsBusy) {
    for (uint32_t id : {kScoreHeader, kFormatScore, kAddEmptyPages}) {
        CCmdUI ui;
        ASSERT_TRUE(view->UpdateCommand(id, ui)) << id;
        EXPECT_TRUE(ui.enabled) << id;
        document.SetBusy(true);
        CCmdUI busy;
        view->UpdateCommand(id, busy);
        EXPECT_FALSE(busy.enabled) << id;
        document.SetBusy(false);
    }
}
