// The New Score dialog in both modes, its model without a window, and the template name dialogs.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/UiRequests.h"
#include "score/model/ProgramSettings.h"
#include "score/model/PropertiesOwner.h"
#include "score/structure/Score.h"
#include "tests/platform/TestEnvironment.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/dialogs/NewZuvDlg.h"
#include "ui/dialogs/TemplateNameDlgs.h"

namespace fs = std::filesystem;

namespace {

using V = CNewZuvDlgModel::EValue;

class CProgram : public IPropertiesOwner {
public:
    // Registers the settings first, so that the tests can store values which the models then read
    // from the same object.
    CProgram() { RegisterProgramSettings(*this); }
};

// Answers each dialog by its caption with the actions, button and text given; anything else (message boxes)
// is answered OK and its text recorded.
class CScriptedUser : public IUiAnswerer {
public:
    // The actions in paths are carried out on the dialog's controls, button ends it with 1 for OK
    // or 2 for Cancel, and text is the entry for the name dialogs.
    struct SReply {
        std::vector<std::string> paths;
        int button = 1;
        std::string text{};
    };
    explicit CScriptedUser(std::map<std::string, SReply> replies) : m_replies(std::move(replies)) {
        SetUiAnswerer(this);
    }
    // Clears the answerer whoever set it last. A user that is to be followed by another one is
    // therefore closed in its own block first.
    ~CScriptedUser() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        questions.push_back(question);
        SUiAnswer answer;
        auto found = m_replies.find(question.caption);
        // A dialog without a prepared reply is handled like a message box, so an empty message
        // list also shows that no unexpected dialog came up.
        if (question.kind != SUiQuestion::Dialog || found == m_replies.end()) {
            messages.push_back(question.text);
            return answer;
        }
        answer.paths = found->second.paths;
        answer.button = found->second.button;
        answer.text = found->second.text;
        return answer;
    }
    std::vector<SUiQuestion> questions;
    std::vector<std::string> messages;

private:
    std::map<std::string, SReply> m_replies;
};

// A "SysTempl.dat" of the eighteen types with the staff counts of their codes. Every template has 4 systems
// on Letter and 5 on A4 paper and 3 measures per system (4 for odd types); staff j has the line spacing 50
// (45 on A4), the staff spacing 317 (300 on A4) below it, or 400 (380) below the last staff, the clef j + 1
// and the key -j.
std::string TemplatesFile() {
    // Builds the file from the type table itself, so the staff counts follow the codes. A type
    // gives one header line and then one indented line per staff.
    std::ostringstream file;
    file << CNewZuvDlgModel::kTypeCount << "\n";
    for (int t = 0; t < CNewZuvDlgModel::kTypeCount; ++t) {
        const std::string code = CNewZuvDlgModel::kTypeEntries[size_t(t)];
        // Characters 1 and 2 of the code are the staff count with two digits: "02" gives 2. The
        // next two characters are copied into the header as they are.
        const int staves = std::stoi(code.substr(1, 2));
        // The first two types get named identifiers, the others a made-up one such as "ID2". Types
        // 0 and 1 are also the two that the new part tests expect to be offered.
        const std::string id = t == 0   ? "IDR_ST_SYSTEM_SOLO_PART"
                               : t == 1 ? "IDR_ST_SYSTEM_PIANO"
                                        : "ID" + std::to_string(t);
        file << id << " t" << t << ".zud 4 5 " << staves << " " << (t % 2 ? 4 : 3) << " " << code[3] << " "
             << code[4] << "\n";
        for (int j = 0; j < staves; ++j) {
            // The distance below the last staff separates whole systems, which is why it is
            // larger. A piano template gets 317 below its first staff and 400 below its second.
            const bool last = j + 1 == staves;
            file << "  50 45 " << j << " " << (last ? 400 : 317) << " " << (last ? 380 : 300) << " 0x0170 "
                 << j + 1 << " " << -j << "\n";
        }
    }
    return file.str();
}

class NewZuvFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path path = m_home.Root() / "SysTempl.dat";
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete when Load opens it.
        std::ofstream(path) << TemplatesFile();
        ASSERT_TRUE(templates.Load(path));
        ASSERT_EQ(templates.GetCount(), CNewZuvDlgModel::kTypeCount);
        // The custom type's remembered numbers.
        const int32_t custom[] = {3, 4, 2, 300, 500, 60};
        for (int v = 0; v < CNewZuvDlgModel::ValueCount; ++v)
            program.SetSettingInt(CNewZuvDlgModel::kCustomSettings[size_t(v)], custom[v]);
    }
    // Collects the six edit texts in the order of EValue, so that a whole row of values can be
    // compared at once.
    std::vector<std::string> Texts(const CNewZuvDlgModel& model) const {
        std::vector<std::string> texts;
        for (int v = 0; v < CNewZuvDlgModel::ValueCount; ++v)
            texts.push_back(model.GetText(V(v)));
        return texts;
    }

    CTestHome m_home;
    CSystemTemplates templates{fs::path()};
    CProgram program;
};

using Strings = std::vector<std::string>;

} // namespace

// ---- The model

TEST_F(NewZuvFixture, OpensWithTheRememberedTypeAndItsValues) {
    // The stored type is what an earlier dialog left in the settings; it may lie outside the range
    // of known types.
    struct SCase {
        int32_t stored;
        int row;
        Strings texts;
        bool enabled;
    };
    // Type 0 has a single staff, which is also its last, so staff spacing and system spacing both
    // read 400. Type 1 is odd and has 4 measures per system.
    const SCase cases[] = {
        {0, 0, {"1", "4", "3", "400", "400", "50"}, false},
        {1, 1, {"2", "4", "4", "317", "400", "50"}, false},
        {12, 1, {"2", "4", "4", "317", "400", "50"}, false}, // above the custom type: Piano
        {-3, 0, {"1", "4", "3", "400", "400", "50"}, false},
        {7, 7, {"3", "4", "2", "300", "500", "60"}, true}, // the remembered custom numbers
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.stored);
        // Stored before Init, which picks the row from it.
        program.SetSettingInt(CNewZuvDlgModel::kSettingLastType, c.stored);
        CNewZuvDlgModel model(templates, &program, true);
        model.Init();
        EXPECT_EQ(model.GetTypeNames().size(), size_t(CNewZuvDlgModel::kTypeCount));
        EXPECT_EQ(model.GetTypeNames()[7], "Custom");
        EXPECT_EQ(model.GetComboIndex(), c.row);
        EXPECT_EQ(Texts(model), c.texts);
        EXPECT_EQ(model.AreValuesEnabled(), c.enabled);
    }
}

TEST_F(NewZuvFixture, ChoosingATypeShowsItsValuesAndTheCustomTypeItsRememberedOnes) {
    CNewZuvDlgModel model(templates, &program, true);
    model.Init();
    ASSERT_TRUE(model.ChooseType(CNewZuvDlgModel::kCustomType));
    EXPECT_TRUE(model.AreValuesEnabled());
    EXPECT_EQ(Texts(model), (Strings{"3", "4", "2", "300", "500", "60"}));
    // The choice is written to the settings at once, without waiting for Accept.
    EXPECT_EQ(program.GetSettingInt(CNewZuvDlgModel::kSettingLastType), 7);
    // A piano template: the staff spacing is the first staff's, the system spacing the last one's; the clefs
    // and keys of its staves go to the settings' tables.
    ASSERT_TRUE(model.ChooseType(1));
    EXPECT_FALSE(model.AreValuesEnabled());
    EXPECT_EQ(Texts(model), (Strings{"2", "4", "4", "317", "400", "50"}));
    // Index 1 is the second staff: the file gave it clef 1 + 1 = 2 and key -1.
    EXPECT_EQ(model.GetSettings().clefs[1], 2);
    EXPECT_EQ(model.GetSettings().keys[1], -1);
    EXPECT_EQ(model.GetStaffLayout().entries[0].bracketFlags, 0x0170);
    EXPECT_EQ(program.GetSettingInt(CNewZuvDlgModel::kSettingLastType), 1);
    // Text that is no number keeps the type chosen before.
    ASSERT_TRUE(model.ChooseType(CNewZuvDlgModel::kCustomType));
    model.SetText(V::Measures, "four");
    // Switching types first reads the edits. Since "four" cannot be read, the switch is refused
    // and the custom type stays selected.
    EXPECT_FALSE(model.ChooseType(0));
    EXPECT_EQ(model.GetComboIndex(), CNewZuvDlgModel::kCustomType);
}

// Accept reads the six texts, clamps them, raises the system spacing to at least the staff
// spacing, builds one layout entry per staff and stores the numbers for the next dialog.
TEST_F(NewZuvFixture, OkCompletesTheCustomLayoutAndRemembersItsNumbers) {
    struct SCase {
        const char* name;
        Strings typed; // in the order of EValue
        Strings stored;
    };
    // In the first case the system spacing of 120 is lifted to the staff spacing of 300. In the
    // second, 100 staves become 64, 0 systems become 1, 17 measures become 16, and the spacings 20
    // and 9999 become 72 and 1200, while 180 merely loses its blanks.
    const SCase cases[] = {
        {"system spacing below the staff spacing",
         {"3", "4", "2", "300", "120", "60"},
         {"3", "4", "2", "300", "300", "60"}},
        {"numbers outside the ranges are clamped",
         {"100", "0", "17", "20", "9999", " 180 "},
         {"64", "1", "16", "72", "1200", "180"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CNewZuvDlgModel model(templates, &program, true);
        model.Init();
        ASSERT_TRUE(model.ChooseType(CNewZuvDlgModel::kCustomType));
        for (int v = 0; v < CNewZuvDlgModel::ValueCount; ++v)
            model.SetText(V(v), c.typed[size_t(v)]);
        ASSERT_TRUE(model.Accept());
        // The corrected numbers also go back into the edit texts, so the user would see what was
        // really taken.
        EXPECT_EQ(Texts(model), c.stored);
        const CNewScoreSettings& settings = model.GetSettings();
        EXPECT_EQ(settings.templateIndex, CNewZuvDlgModel::kCustomType);
        for (int v = 0; v < CNewZuvDlgModel::ValueCount; ++v)
            EXPECT_EQ(std::to_string(program.GetSettingInt(CNewZuvDlgModel::kCustomSettings[size_t(v)])),
                      c.stored[size_t(v)]);
        const TStaffLayout& layout = model.GetStaffLayout();
        const int staves = settings.stavesPerSystem;
        EXPECT_EQ(layout.staves, staves);
        EXPECT_EQ(layout.systems, settings.systems);
        for (int i = 0; i < staves; ++i) {
            EXPECT_EQ(layout.entries[size_t(i)].templateIndex, i);
            // The entry of the last staff carries the system spacing. In the second case, 63
            // entries hold 72 and the last one holds 1200.
            EXPECT_EQ(layout.entries[size_t(i)].spacingBelow,
                      i + 1 < staves ? settings.staffSpacing : settings.systemSpacing);
        }
    }
    // A text that is not a whole number refuses OK and names its edit; nothing is stored.
    CNewZuvDlgModel model(templates, &program, true);
    model.Init();
    ASSERT_TRUE(model.ChooseType(CNewZuvDlgModel::kCustomType));
    model.SetText(V::LineSpacing, "wide");
    // Starts on a different value, so the check below proves that Accept set it.
    V bad = V::Staves;
    EXPECT_FALSE(model.Accept(&bad));
    EXPECT_EQ(bad, V::LineSpacing);
}

// With a fixed type, Accept passes on the layout read from the template file and the type's index,
// and leaves the custom numbers in the settings as they were.
TEST_F(NewZuvFixture, ATemplateTypeKeepsItsLayoutAndHandsOnItsIndex) {
    program.SetSettingInt(CNewZuvDlgModel::kSettingLastType, 3);
    CNewZuvDlgModel model(templates, &program, true);
    model.Init();
    ASSERT_TRUE(model.Accept());
    EXPECT_EQ(model.GetSettings().templateIndex, 3);
    EXPECT_EQ(model.GetStaffLayout().staves, 3);
    // Entry 2 is the last of three staves, so its distance is the one below the system.
    EXPECT_EQ(model.GetStaffLayout().entries[2].spacingBelow, 400);
    // The remembered custom numbers are left alone.
    EXPECT_EQ(program.GetSettingInt(225), 3);
}

TEST_F(NewZuvFixture, NewPartModeOffersOnlyThePartTypesAmongTheFirstEight) {
    program.SetSettingInt(CNewZuvDlgModel::kSettingLastType, 1);
    // The last argument selects the mode: true for a new score, false for a new part.
    CNewZuvDlgModel model(templates, &program, false);
    model.SetScoreTexts("Sonata", "Anonymous");
    model.Init();
    EXPECT_EQ(model.GetTypeNames(), (Strings{"Solo / Part", "Piano"}));
    // Part mode opens on the first row although type 1 is stored as the last one used.
    EXPECT_EQ(model.GetComboIndex(), 0);
    EXPECT_EQ(model.TemplateIndexOf(0), 0);
    EXPECT_EQ(model.TemplateIndexOf(1), 1);
    // A row past the end of the short list falls back to type 0.
    EXPECT_EQ(model.TemplateIndexOf(2), 0);
    EXPECT_EQ(model.GetSettings().title, "Sonata");
    EXPECT_EQ(model.GetSettings().composer, "Anonymous");
    ASSERT_TRUE(model.ChooseType(1));
    ASSERT_TRUE(model.Accept());
    EXPECT_EQ(model.GetSettings().templateIndex, 1);
    EXPECT_EQ(model.GetSettings().stavesPerSystem, 2);
}

// The paper preference decides both the page size and which of the template's two system counts is
// shown.
TEST_F(NewZuvFixture, ThePaperChoosesThePageAndTheSystemCount) {
    struct SCase {
        int32_t paper;
        int32_t kind, width, height;
        const char* systems;
    };
    // The sizes are 360 units to the millimetre: A4 is 210 by 297 mm, so 210 * 360 = 75600 and 297
    // * 360 = 106920. The template file gives 5 systems for A4, and the other papers use the 4
    // given for Letter.
    const SCase cases[] = {{0, CPageTemplate::kPaperLetter, 77724, 100584, "4"},
                           {1, CPageTemplate::kPaperA4, 75600, 106920, "5"},
                           {2, CPageTemplate::kPaperLegal, 77724, 128016, "4"},
                           {3, CPageTemplate::kPaperLetter, 77724, 100584, "4"}}; // custom paper: Letter
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.paper);
        // Has to be set before the model is built and initialised, as the page is taken from it
        // then.
        program.SetPreferenceInt(CPageTemplateSet::kSettingPaperKind, c.paper);
        CNewZuvDlgModel model(templates, &program, true);
        model.Init();
        const CPageTemplate& page = model.GetPageTemplate();
        EXPECT_EQ(page.paperKind, c.kind);
        EXPECT_EQ(page.orientation, CPageTemplate::kPortrait);
        EXPECT_EQ(page.width, c.width);
        EXPECT_EQ(page.height, c.height);
        EXPECT_EQ(model.GetText(V::Systems), c.systems);
    }
}

// Uses the custom type, whose remembered numbers are the starting point: 4 systems become 5 after
// one step up.
TEST_F(NewZuvFixture, SpinsStepWithinTheirRanges) {
    program.SetSettingInt(CNewZuvDlgModel::kSettingLastType, 7);
    CNewZuvDlgModel model(templates, &program, true);
    model.Init();
    model.Step(V::Systems, 1);
    EXPECT_EQ(model.GetText(V::Systems), "5");
    model.SetText(V::Systems, "32");
    // 32 is the upper end for systems, so another step up changes nothing.
    model.Step(V::Systems, 1);
    EXPECT_EQ(model.GetText(V::Systems), "32");
    model.SetText(V::LineSpacing, "x");
    model.Step(V::LineSpacing, -1);
    // Unreadable text does not fall back to the remembered 60, which would give 59; the step ends
    // on 18.
    EXPECT_EQ(model.GetText(V::LineSpacing), "18");
}

// ---- The dialog

TEST_F(NewZuvFixture, TheDialogTakesTheScriptedChoicesAndTheTempo) {
    CNewZuvDlg dialog(templates, &program);
    // The actions run in the order given. The type comes first because the spacing edits are
    // usable with the custom type. A name with "=" sets a value, while a bare name clicks the
    // control: "Composer" switches its check box off, and "Tempo" opens the second dialog, which
    // has its own reply.
    CScriptedUser user({{"New Quillora Document",
                         {{"System Type in Score=Custom", "Title=Nocturne", "Composer", "Staff Spacing=300",
                           "System Spacing=120", "Tempo"}}},
                        {"Tempo", {{"Base note=half"}}}});
    ASSERT_TRUE(dialog.DoModal());
    ASSERT_GE(user.questions.size(), 2u);
    const SUiQuestion& asked = user.questions.front();
    EXPECT_EQ(asked.caption, "New Quillora Document");
    EXPECT_EQ(asked.filters.size(), size_t(CNewZuvDlgModel::kTypeCount));
    EXPECT_EQ(asked.filters[1], "Piano");
    // No number was refused and no dialog came up without a reply.
    EXPECT_TRUE(user.messages.empty());
    const CNewScoreSettings& settings = dialog.GetSettings();
    EXPECT_EQ(settings.title, "Nocturne");
    EXPECT_EQ(settings.showTitle, 1);
    EXPECT_EQ(settings.showComposer, 0); // clicked off
    EXPECT_EQ(settings.templateIndex, CNewZuvDlgModel::kCustomType);
    EXPECT_EQ(settings.staffSpacing, 300);
    // The typed 120 was below the staff spacing and has been raised to 300.
    EXPECT_EQ(settings.systemSpacing, 300);
    // The tempo dialog started from a quarter at 120: a half note keeps the speed.
    EXPECT_EQ(settings.tempoUnit, 3);
    // A half note lasts two quarters, so 120 quarters a minute are 120 / 2 = 60 halves.
    EXPECT_EQ(settings.tempoRate, 60);
    // The controls are found by their number written as the object name.
    EXPECT_EQ(dialog.findChild<QLineEdit*>("1155")->text(), "300");
    EXPECT_TRUE(dialog.findChild<QLineEdit*>("1155")->isEnabled());
}

TEST_F(NewZuvFixture, TheDialogRefusesANumberThatIsNoneAndCancelKeepsTheSettings) {
    program.SetSettingInt(CNewZuvDlgModel::kSettingLastType, 7);
    {
        CNewZuvDlg dialog(templates, &program);
        CScriptedUser user({{"New Quillora Document", {{"Line Spacing=wide"}}}});
        // OK is answered with a message because "wide" is no number. The script cannot type again,
        // so the dialog ends as cancelled.
        EXPECT_FALSE(dialog.DoModal());
        EXPECT_EQ(user.messages, Strings{kEnterIntegerMessage});
    }
    {
        CNewZuvDlg dialog(templates, &program);
        // Button 2 cancels after a valid number was typed. The remembered value checked below must
        // still be 3, not 5.
        CScriptedUser user({{"New Quillora Document", {{"Staves per System=5"}, 2}}});
        EXPECT_FALSE(dialog.DoModal());
    }
    EXPECT_EQ(program.GetSettingInt(225), 3);
}

// In part mode the title and composer belong to the score, so they are shown but cannot be edited;
// the type can still be chosen.
TEST_F(NewZuvFixture, NewPartModeShowsTheScoresTextsAndDisablesThem) {
    CScore score;
    score.SetTitleAndComposer("Sonata", "Anonymous");
    CNewZuvDlg dialog(templates, &program);
    // The script tries to change the title too. Its edit is disabled, so "Other" must not reach
    // the settings.
    CScriptedUser user({{"New Part Settings", {{"System Type in Part=Piano", "Title=Other"}}}});
    ASSERT_TRUE(dialog.DoModalForPart(&score));
    ASSERT_EQ(user.questions.size(), 1u);
    EXPECT_EQ(user.questions[0].filters, (Strings{"Solo / Part", "Piano"}));
    EXPECT_EQ(dialog.GetSettings().templateIndex, 1);
    EXPECT_EQ(dialog.GetSettings().title, "Sonata");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("1162")->text(), "Sonata");
    for (const char* id : {"1050", "1051", "1162", "1163", "1025"})
        EXPECT_FALSE(dialog.findChild<QWidget*>(id)->isEnabled()) << id;
    EXPECT_TRUE(dialog.findChild<QWidget*>("1024")->isEnabled());
    EXPECT_EQ(dialog.windowTitle(), "New Part Settings");
}

// Opens Page Setup from within the New Score dialog, first cancelling it and then confirming it.
TEST_F(NewZuvFixture, PageSetupEditsTheNewScoresSetAndCancelKeepsIt) {
    for (int button : {2, 1}) {
        SCOPED_TRACE(button);
        CNewZuvDlg dialog(templates, &program);
        // The outer dialog is confirmed in both runs, so a difference in the page mode can come
        // only from the button of the inner one.
        CScriptedUser user({{"New Quillora Document", {{"Page Setup"}}},
                            {"Document Page Setup", {{"Mode=Facing"}, button}}});
        ASSERT_TRUE(dialog.DoModal());
        ASSERT_EQ(user.questions.size(), 2u);
        EXPECT_EQ(user.questions[1].caption, "Document Page Setup");
        // Cancel leaves the new score on loose leaf pages, the mode it had before Page Setup was
        // opened.
        EXPECT_EQ(dialog.GetPageTemplateSet().GetMode(),
                  button == 1 ? CPageTemplateSet::ModeFacing : CPageTemplateSet::ModeLooseLeaf);
    }
}

// ---- The template name dialogs

TEST(TemplateNameDlgs, NamesAreTrimmedAndBlankNamesRefused) {
    // Blanks and tabs are cut at both ends; if nothing remains, the result is no value at all
    // instead of an empty name.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"Rock", "Rock"}, {"  Slow Blues\t", "Slow Blues"}, {"", std::nullopt}, {" \t ", std::nullopt}};
    for (const auto& [text, name] : cases)
        EXPECT_EQ(TrimTemplateName(text), name) << text;
}

TEST(TemplateNameDlgs, SaveStaysOpenUntilTheNameIsNotBlank) {
    CSaveTemplateDlg dialog;
    dialog.GetCombo()->addItems({"Rock", "Jazz"});
    // Shown without a modal loop, so the test goes on and can click and check step by step.
    dialog.show();
    QApplication::processEvents();
    dialog.GetCombo()->setEditText("   ");
    QTest::mouseClick(dialog.GetOkButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    // Rejected is also what a QDialog reports before it has been finished, so this shows that OK
    // did not accept the blank name.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    dialog.GetCombo()->setEditText("  Swing ");
    const std::string path = std::string(QUILLORA_BUILD_DIR) + "/save-template-dialog.png";
    // The picture has to be taken before the next click, which closes the dialog.
    EXPECT_TRUE(dialog.grab().save(QString::fromStdString(path)));
    std::printf("save template dialog: %s\n", path.c_str());
    QTest::mouseClick(dialog.GetOkButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetName(), "Swing");

    // The scripted user: a blank name cannot be typed again, so the dialog ends cancelled.
    CSaveTemplateDlg scripted;
    {
        // No actions, button OK and a text of blanks. The block removes this user before the next
        // one is installed.
        CScriptedUser user({{"Save as template", {{}, 1, "  "}}});
        EXPECT_FALSE(scripted.DoModal());
    }
    CScriptedUser user({{"Save as template", {{}, 1, " Rock "}}});
    EXPECT_TRUE(scripted.DoModal());
    EXPECT_EQ(scripted.GetName(), "Rock");
}

namespace {

// A library's load dialog: it fills the list as it opens.
class CStyleLoadDlg : public CLoadTemplateDlg {
protected:
    // Runs before the question is put, so the two rows are in the question's filters and can be
    // chosen by their text.
    void OnInitDialog() override { GetList()->addItems({"Rock", "Jazz"}); }
};

} // namespace

// The scripted text picks the row, and the name is taken over when the dialog is confirmed.
TEST(TemplateNameDlgs, LoadTakesTheChosenRow) {
    CStyleLoadDlg dialog;
    CScriptedUser user({{"Select template to load", {{}, 1, "Jazz"}}});
    ASSERT_TRUE(dialog.DoModal());
    EXPECT_EQ(dialog.GetName(), "Jazz");
    ASSERT_EQ(user.questions.size(), 1u);
    EXPECT_EQ(user.questions[0].filters, (Strings{"Rock", "Jazz"}));
    CStyleLoadDlg cancelled;
    // Takes over as the answerer while the first user still exists. It names the row "Jazz" as
    // well, but button 2 must leave the dialog's name empty.
    CScriptedUser cancel({{"Select template to load", {{}, 2, "Jazz"}}});
    EXPECT_FALSE(cancelled.DoModal());
    EXPECT_EQ(cancelled.GetName(), "");
}
