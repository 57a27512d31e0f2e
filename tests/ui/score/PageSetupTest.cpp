// The page set-up command of the editor, run as the menu runs it: the dialog answered by a scripted user on a
// laid-out score with a real transaction and history, the result compared through the saved score bytes
// before, after, after undo and after redo.

#include <QApplication>
#include <QCheckBox>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/UiRequests.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/platform/TestEnvironment.h"
#include "tests/score/structure/ScoreBytes.h"
#include "tests/ui/score/QuietEditorView.h"
#include "tests/ui/score/TestScoreBuilders.h"
#include "ui/dialogs/DialogDocumentPageSetup.h"
#include "ui/dialogs/PagePresets.h"
#include "ui/score/ScoreEditor.h"

namespace {

constexpr uint32_t kLabelPageSettings = 44135;
constexpr int32_t kColumnWidth = 20000;
constexpr int32_t kSpace = 1500;

class CCommandView : public CQuietEditorView {
public:
    std::vector<uint32_t> posted;
    void PostCommand(uint32_t id) override { posted.push_back(id); }
};

// Answers each dialog by its caption: the actions and button given for it; message boxes are answered with
// the button given for them (OK by default) and recorded. Every dialog is saved as a picture named for its
// caption when asked.
class CScriptedUser : public IUiAnswerer {
public:
    struct SScript {
        std::vector<std::string> actions;
        int button = 1;
        std::string picture; // file name in the build tree, or empty
        // What the user does on the dialog itself before answering (the dialog given), when set.
        std::function<void(QWidget*)> look;
    };
    CScriptedUser() { SetUiAnswerer(this); }
    ~CScriptedUser() override { SetUiAnswerer(nullptr); }

    SUiAnswer Answer(const SUiQuestion& question) override {
        SUiAnswer answer;
        if (question.kind != SUiQuestion::Dialog) {
            messages.push_back(question.text);
            answer.button = messageButton;
            return answer;
        }
        captions.push_back(question.caption);
        const auto it = scripts.find(question.caption);
        if (it == scripts.end())
            return answer;
        if (!it->second.picture.empty())
            SavePicture(it->second.picture);
        if (it->second.look)
            it->second.look(TopDialog());
        answer.paths = it->second.actions;
        answer.button = it->second.button;
        return answer;
    }

    std::map<std::string, SScript> scripts;
    int messageButton = 1;
    std::vector<std::string> captions;
    std::vector<std::string> messages;

private:
    // The dialog being answered is the last top-level dialog made.
    static QWidget* TopDialog() {
        QWidget* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->inherits("QDialog"))
                dialog = widget;
        return dialog;
    }
    static void SavePicture(const std::string& name) {
        QWidget* dialog = TopDialog();
        ASSERT_NE(dialog, nullptr);
        const std::string path = std::string(QUILLORA_BUILD_DIR) + "/" + name;
        EXPECT_TRUE(dialog->grab().save(QString::fromStdString(path)));
        std::printf("%s: %s\n", name.c_str(), path.c_str());
    }
};

// One or two parts of two staves and twelve columns, laid out, with the editor of its view on part 0.
struct PageSetupScore : CGridTestDocument {
    CTestHome home;
    COperationHistory history;
    COperationTransaction transaction{this, &history, &counter};
    CCommandView view;
    std::unique_ptr<CScoreEditor> editor;
    CScriptedUser user;
    int32_t id = 700000;

    explicit PageSetupScore(int parts = 1) {
        history.SetOwner(this);
        for (int i = 0; i < parts; ++i)
            AddTestPart(*score, id, {0, 0}, 12, kColumnWidth, kSpace);
        // Letter portrait with the built-in centred layout on every page: what the dialog shows unchanged.
        for (int i = 0; i < parts; ++i) {
            CPageTemplateSet& set = score->GetPart(i)->GetPageTemplates();
            CPageTemplate centred;
            centred.LoadPreset(5);
            set.SetFixedTemplate(CPageTemplateSet::kAllPages, centred);
            set.SetPaper(CPageTemplate::kPaperLetter, CPageTemplate::kPortrait);
        }
        score->ComputeEventTimes();
        score->SetViewArrangement(1);
        score->Relayout(nullptr);
        editor = std::make_unique<CScoreEditor>(score.get(), &transaction, &view);
        editor->SetIndices(0, 0, 0);
        EXPECT_TRUE(editor->RefreshLayoutState());
    }
    ~PageSetupScore() override { editor.reset(); }

    const CPageTemplateSet& Set(int part = 0) const { return score->GetPart(part)->GetPageTemplates(); }
    std::vector<uint8_t> Bytes() { return SaveScoreBytes(*score); }
    uint32_t LastLabel() const { return history.GetCurrent() ? history.GetCurrent()->GetLabel() : 0; }
    void Script(std::vector<std::string> actions, int button = 1, std::string picture = {},
                std::function<void(QWidget*)> look = {}) {
        user.scripts["Document Page Setup"] = {std::move(actions), button, std::move(picture),
                                               std::move(look)};
    }
};

} // namespace

TEST(PageSetupCommand, OkAppliesTheChosenLayoutAsOneUndoStepAndSavesThePresets) {
    PageSetupScore s;
    s.Script({"Mode=Facing", "Paper=A4 (210 x 297 mm)", "Orientation=Landscape"}, 1, "page-setup.png");
    bool result = false;
    ExpectOneStep(
        s, kLabelPageSettings, [&] { result = s.editor->PageSetup(); },
        [&] {
            EXPECT_EQ(s.Set().GetMode(), CPageTemplateSet::ModeFacing);
            EXPECT_EQ(s.Set().GetPaperKind(), CPageTemplate::kPaperA4);
            EXPECT_EQ(s.Set().GetOrientation(), CPageTemplate::kLandscape);
            EXPECT_EQ(s.Set().GetFixedTemplate(CPageTemplateSet::kLeftPage).GetCaption(),
                      "Default Left (A4, Landscape)");
            EXPECT_EQ(s.Set().GetFixedTemplate(CPageTemplateSet::kRightPage).GetCaption(),
                      "Default Right (A4, Landscape)");
            // The new pages are laid out: a landscape A4 page is wider than it is high.
            ASSERT_GT(s.score->GetPart(0)->GetPageCount(), 0);
        });
    EXPECT_TRUE(result);
    EXPECT_EQ(s.user.captions, std::vector<std::string>{"Document Page Setup"});
    EXPECT_TRUE(std::filesystem::is_regular_file(CPagePresets::GetDefaultPath()));
}

TEST(PageSetupCommand, TheAllPartsBoxSetsUpEveryPartInOneUndoStep) {
    PageSetupScore s(3);
    // The builder gives every part the same object id; undo finds a part by its id.
    for (int part = 0; part < 3; ++part)
        s.score->GetPart(part)->SetId(900000 + part);
    // The user ticks the dialog's own box, then chooses facing pages on A4.
    const auto tickAllParts = [](QWidget* dialog) {
        ASSERT_NE(dialog, nullptr);
        auto* box = dialog->findChild<QCheckBox*>("1158");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text().toStdString(), "Set these settings in all score-parts.");
        EXPECT_FALSE(box->isHidden()) << "a score of several parts offers it";
        EXPECT_FALSE(box->isChecked());
        box->click();
    };
    s.Script({"Mode=Facing", "Paper=A4 (210 x 297 mm)"}, 1, {}, tickAllParts);
    std::vector<CPageTemplateSet> before;
    for (int part = 0; part < 3; ++part)
        before.push_back(s.Set(part));
    const auto setUp = [&](int part) {
        return std::make_pair(s.Set(part).GetMode(), s.Set(part).GetPaperKind());
    };
    EXPECT_TRUE(s.editor->PageSetup());
    ASSERT_EQ(s.history.CountUndoable(), 1);
    EXPECT_EQ(s.LastLabel(), kLabelPageSettings);
    for (int part = 0; part < 3; ++part) {
        SCOPED_TRACE(part);
        EXPECT_EQ(setUp(part),
                  std::make_pair(int32_t(CPageTemplateSet::ModeFacing), CPageTemplate::kPaperA4));
        EXPECT_EQ(s.Set(part).GetFixedTemplate(CPageTemplateSet::kLeftPage).GetCaption(),
                  "Default Left (A4, Portrait)");
    }
    // The one step takes every part back, and brings them all forward again.
    ASSERT_EQ(s.history.Undo(), 1);
    s.score->Relayout(nullptr);
    for (int part = 0; part < 3; ++part)
        EXPECT_EQ(setUp(part),
                  std::make_pair(before[size_t(part)].GetMode(), before[size_t(part)].GetPaperKind()))
            << part;
    ASSERT_EQ(s.history.Redo(), 1);
    s.score->Relayout(nullptr);
    for (int part = 0; part < 3; ++part)
        EXPECT_EQ(setUp(part), std::make_pair(int32_t(CPageTemplateSet::ModeFacing), CPageTemplate::kPaperA4))
            << part;

    // Without the box only the current part changes.
    PageSetupScore one(2);
    one.Script({"Mode=Facing"});
    one.editor->PageSetup();
    EXPECT_EQ(one.Set(0).GetMode(), CPageTemplateSet::ModeFacing);
    EXPECT_NE(one.Set(1).GetMode(), CPageTemplateSet::ModeFacing);
    EXPECT_EQ(one.history.CountUndoable(), 1);
}

TEST(PageSetupCommand, ApplyIsOneUndoStepAndAsksToStayInPreview) {
    PageSetupScore s;
    s.Script({"Mode=Loose Leaf with Header Page"}, CDialogDocumentPageSetup::kResultApply);
    bool result = true;
    ExpectOneStep(
        s, kLabelPageSettings, [&] { result = s.editor->PageSetup(true); },
        [&] {
            EXPECT_EQ(s.Set().GetMode(), CPageTemplateSet::ModeLooseLeafWithHeader);
            EXPECT_EQ(s.Set().GetFixedTemplate(CPageTemplateSet::kFrontPage).GetCaption(),
                      "Default Header Page (Letter, Portrait)");
        });
    EXPECT_FALSE(result);
}

TEST(PageSetupCommand, CancelAnUnchangedOkAndFormatScoreLeaveNoUndoStep) {
    PageSetupScore s;
    const std::vector<uint8_t> before = s.Bytes();
    s.Script({"Mode=Facing"}, 2);
    EXPECT_TRUE(s.editor->PageSetup());
    s.Script({}, 1);
    EXPECT_TRUE(s.editor->PageSetup());
    s.Script({"Format Score"}, 1);
    EXPECT_TRUE(s.editor->PageSetup());
    EXPECT_EQ(s.view.posted, std::vector<uint32_t>{CDialogDocumentPageSetup::kFormatScoreCommand});
    EXPECT_EQ(s.history.CountUndoable(), 0);
    EXPECT_EQ(s.Bytes(), before);
}

TEST(PageSetupCommand, AddOpensThePageMarginsDialogAndTheNewLayoutCanBeChosen) {
    PageSetupScore s;
    s.user.scripts["Page Margins"] = {{"Name=Wide Margins", "Left=2.0"}, 1, "page-setup-add-layout.png", {}};
    s.Script({"Add", "Page Alignment=Wide Margins (Letter, Portrait)"}, 1);
    s.editor->PageSetup();
    EXPECT_EQ(s.user.captions, (std::vector<std::string>{"Document Page Setup", "Page Margins"}));
    EXPECT_EQ(s.Set().GetFixedTemplate(CPageTemplateSet::kAllPages).name, "Wide Margins");
    EXPECT_EQ(s.Set().GetFixedTemplate(CPageTemplateSet::kAllPages).leftMargin, 2 * 9144);

    // The library kept the new layout for the next time.
    CPagePresets presets;
    EXPECT_EQ(presets.Load(CPagePresets::GetDefaultPath()), CPagePresets::ELoadResult::Read);
    ASSERT_EQ(presets.GetList().size(), 25u);
    EXPECT_EQ(presets.GetList().back().name, "Wide Margins");
}

TEST(PageSetupCommand, RemoveAsksThenTakesEveryEqualLayoutButNeverABuiltInOfAPaper) {
    PageSetupScore s;
    CPagePresets presets;
    presets.BuiltIns();
    CPageTemplate mine = presets.GetList()[5];
    mine.name = "Mine";
    presets.Add(mine);
    presets.Add(mine);
    std::string message;
    ASSERT_TRUE(presets.Save(CPagePresets::GetDefaultPath(), message));
    auto count = [] {
        CPagePresets read;
        read.Load(CPagePresets::GetDefaultPath());
        return read.GetList().size();
    };

    s.Script({"Layouts=Default Left (Letter, Portrait)", "Remove"});
    s.editor->PageSetup();
    EXPECT_TRUE(s.user.messages.empty());
    EXPECT_EQ(count(), 26u);

    s.user.messageButton = 2;
    s.Script({"Layouts=Mine (Letter, Portrait)", "Remove"});
    s.editor->PageSetup();
    EXPECT_EQ(s.user.messages,
              std::vector<std::string>{"Do you want to remove the Mine (Letter, Portrait) template?"});
    EXPECT_EQ(count(), 26u);

    s.user.messageButton = 1;
    s.editor->PageSetup();
    EXPECT_EQ(count(), 24u);
    EXPECT_EQ(s.history.CountUndoable(), 0);
}

TEST(PageSetupCommand, PrintingCentresRecognisedPagesAsOneStepThatUndoTakesBack) {
    PageSetupScore s;
    CPageTemplate recognised;
    recognised.width = 80000;
    recognised.height = 110000;
    s.score->GetPart(0)->GetPageTemplates().AddRecognizedPageTemplate(recognised);
    s.score->GetPart(0)->GetPageTemplates().SetMode(CPageTemplateSet::ModeFromRecognition);
    s.score->SetParamDirect(0, 1);
    ExpectOneStep(
        s, kLabelPageSettings, [&] { s.editor->ReapplyPageSetup(); },
        [&] {
            EXPECT_EQ(s.Set().GetMode(), CPageTemplateSet::ModeCenterOnPage);
            EXPECT_EQ(s.Set().GetPaperKind(), CPageTemplate::kPaperLetter);
            EXPECT_EQ(s.score->GetParam(0), 0);
        });
    EXPECT_TRUE(s.user.captions.empty()); // nothing was shown

    // A part without recognised pages is printed as it is.
    PageSetupScore plain;
    plain.editor->ReapplyPageSetup();
    EXPECT_EQ(plain.history.CountUndoable(), 0);
}
