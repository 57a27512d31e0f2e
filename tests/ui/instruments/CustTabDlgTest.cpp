// The custom tablature dialog: its model without a window, the scripted dialog over the template files, the
// pitch timer, and the pictures of the dialog and its template name dialogs.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/UiRequests.h"
#include "score/instruments/InstrumentFiles.h"
#include "score/instruments/TabTemplate.h"
#include "ui/instruments/tablature/CustTabDlg.h"

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

// Answers each dialog by its caption with the actions, button and text given; anything else (message boxes)
// is answered OK and its text recorded.
class CScriptedUser : public IUiAnswerer {
public:
    // The paths carry the actions to perform in the dialog before the button is pressed, such as
    // "Number of Strings=3". Button 1 is OK and 2 is Cancel.
    struct SReply {
        Strings paths;
        int button = 1;
        std::string text{};
    };
    // A newer instance takes over from one still alive, as when one test creates three in a row.
    // Destroying any of them leaves no answerer at all, so an older one does not come back into
    // use.
    explicit CScriptedUser(std::map<std::string, SReply> replies) : m_replies(std::move(replies)) {
        SetUiAnswerer(this);
    }
    ~CScriptedUser() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        questions.push_back(question);
        SUiAnswer answer;
        auto found = m_replies.find(question.caption);
        // A dialog whose caption is not in the script lands here too, so a test that expects no
        // messages also notices a dialog it did not plan for.
        if (question.kind != SUiQuestion::Dialog || found == m_replies.end()) {
            messages.push_back(question.text);
            return answer;
        }
        answer.paths = found->second.paths;
        answer.button = found->second.button;
        answer.text = found->second.text;
        return answer;
    }
    // The rows the dialog of a caption listed when it last asked.
    Strings RowsOf(const std::string& caption) const {
        // Searched from the end because one dialog can ask several times. A caption that was never
        // asked gives an empty list, the same as a dialog that listed nothing.
        for (auto it = questions.rbegin(); it != questions.rend(); ++it)
            if (it->caption == caption)
                return it->filters;
        return {};
    }
    std::vector<SUiQuestion> questions;
    Strings messages;

private:
    std::map<std::string, SReply> m_replies;
};

constexpr const char* kCaption = "Custom tabulature";
constexpr const char* kLoadCaption = "Select template to load";
constexpr const char* kSaveCaption = "Save as template";

// An empty per-user data folder and program folder for each test.
class CustTab : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number and the test name keep parallel runs and neighbouring tests out of
        // each other's folders.
        m_root =
            fs::temp_directory_path() / ("quillora-custtab-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same number may have left, since a stale template
        // file would change the lists.
        fs::remove_all(m_root);
        fs::create_directories(m_root / "data");
        fs::create_directories(m_root / "program");
        if (const char* data = std::getenv("XDG_DATA_HOME"))
            m_savedData = data;
        ::setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
        SetInstrumentProgramFolder(m_root / "program");
        ResetInstrumentFileMessages();
    }
    void TearDown() override {
        // Undone before the folder is deleted, so the program folder setting does not go on
        // pointing at a removed directory.
        SetInstrumentProgramFolder({});
        if (m_savedData)
            ::setenv("XDG_DATA_HOME", m_savedData->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
        // The overload with an error code keeps a failed delete from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    static void Write(const fs::path& path, const std::string& text) {
        // The fixture creates only the two top folders, so the folder a template file belongs in
        // is made here when needed.
        fs::create_directories(path.parent_path());
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before a dialog reads it. Binary mode keeps the bytes exactly as given.
        std::ofstream(path, std::ios::binary) << text;
    }
    // A file that is absent reads as an empty string, so a comparison with expected text fails
    // normally instead of throwing.
    static std::string Read(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    static void WriteShipped(const std::string& text) { Write(CTabTemplateMap::GetProgramFilePath(), text); }
    static void WriteUser(const std::string& text) { Write(CTabTemplateMap::GetUserFilePath(), text); }

    // Controls are found by their numeric id, which serves as the object name; string n sits at
    // offset n - 1 from the first id. The test uses isHidden, not isVisible, because the rows are
    // mostly read after the dialog has closed, when nothing in it is visible. A pitch list and its
    // label must be hidden or shown together.
    static Strings ShownRows(CCustTabDlg& dialog) {
        Strings rows;
        for (int i = 0; i < tagTabTuning::kMaxStrings; ++i) {
            auto* list = dialog.findChild<QComboBox*>(QString::number(CCustTabDlg::kFirstPitchListId + i));
            auto* label = dialog.findChild<QLabel*>(QString::number(CCustTabDlg::kFirstLabelId + i));
            EXPECT_EQ(list->isHidden(), label->isHidden()) << i;
            if (!list->isHidden())
                rows.push_back(list->currentText().toStdString());
        }
        return rows;
    }
    static std::string TemplateName(CCustTabDlg& dialog) {
        return dialog.findChild<QLabel*>(QString::number(CCustTabDlg::kTemplateNameId))->text().toStdString();
    }
    static void SavePicture(QWidget& widget, const char* name) {
        // A dialog that is already open, as in the middle of a run, must stay open after its
        // picture is taken; one that was hidden is hidden again.
        const bool shown = widget.isVisible();
        widget.show();
        QApplication::processEvents();
        const std::string path = std::string(QUILLORA_BUILD_DIR) + "/" + name;
        EXPECT_TRUE(widget.grab().save(QString::fromStdString(path)));
        std::printf("%s\n", path.c_str());
        if (!shown)
            widget.hide();
    }

    fs::path m_root;
    // Left without a value when the variable was not set at all, so the teardown can tell "remove
    // it" from "restore an empty value".
    std::optional<std::string> m_savedData;
};

// The count comes from the number of pitches given, which must fit the record's array. Entries
// past the count keep the record's defaults.
tagTabTuning Tuning(std::vector<int> pitches) {
    tagTabTuning tuning;
    tuning.count = int(pitches.size());
    for (size_t i = 0; i < pitches.size(); ++i)
        tuning.pitches[i] = pitches[i];
    return tuning;
}

} // namespace

// ---- The model

TEST(CustTabModel, PitchListsNameKeysFromTheTop) {
    const Strings& names = CCustTabDlgModel::PitchNames();
    ASSERT_EQ(names.size(), 128u);
    EXPECT_EQ(names.front(), "G-10");
    EXPECT_EQ(names[127 - 60], "C-5");
    EXPECT_EQ(names[127 - 61], "C#-5");
    EXPECT_EQ(names.back(), "C-0");
    for (int pitch : {0, 40, 127})
        EXPECT_EQ(CCustTabDlgModel::PitchOfLine(CCustTabDlgModel::LineOfPitch(pitch)), pitch);
}

TEST(CustTabModel, CountsOutsideOneToTwentyAreRefusedAndHiddenStringsKeepTheirPitches) {
    CCustTabDlgModel model(Tuning({64, 59, 55, 50, 45, 40, 35}));
    // A refused count must leave the old one in place, so 7 is checked after each attempt.
    for (int count : {0, -1, 21, 25}) {
        EXPECT_FALSE(model.SetCount(count)) << count;
        EXPECT_EQ(model.GetTuning().count, 7) << count;
    }
    ASSERT_TRUE(model.SetCount(3));
    for (int string = 1; string <= 20; ++string)
        EXPECT_EQ(model.IsRowShown(string), string <= 3) << string;
    // Entries 3 and 6 are strings 4 and 7, both hidden at a count of three. They must survive the
    // shrinking here and the growth to 20 below, so a user who lowers the count and raises it
    // again loses nothing.
    EXPECT_EQ(model.GetTuning().pitches[3], 50);
    EXPECT_EQ(model.GetTuning().pitches[6], 35);
    ASSERT_TRUE(model.SetCount(20));
    EXPECT_EQ(model.GetTuning().pitches[6], 35);
    // Strings are numbered from 1 and pitches run from 0 to 127, so 21, 128 and -1 each lie just
    // outside. The first string keeps its 64.
    EXPECT_FALSE(model.SetPitch(21, 60));
    EXPECT_FALSE(model.SetPitch(1, 128));
    EXPECT_FALSE(model.SetPitch(1, -1));
    EXPECT_EQ(model.GetTuning().pitches[0], 64);
}

TEST_F(CustTab, TemplateNameComparesOnlyTheStringsInUse) {
    // A line holds the name, the number of strings and then one pitch for each string. An
    // underscore in the file stands for a space in the shown name.
    WriteShipped("Bass 4 55 50 45 40\nBass_Low 5 55 50 45 40 35\n");
    CCustTabDlgModel model;
    model.LoadTemplates();
    EXPECT_EQ(model.GetTemplateName(), "");

    tagTabTuning bass = Tuning({55, 50, 45, 40});
    // Entries 4 to 19 get the pitches 104 to 119, which fit neither template. Any comparison that
    // went past the four strings in use would miss the match.
    for (int i = 4; i < 20; ++i)
        bass.pitches[size_t(i)] = 100 + i;
    model.SetTuning(bass);
    EXPECT_EQ(model.GetTemplateName(), "Bass");
    // The fifth string joins: now the five-string template matches only when its pitch does too.
    ASSERT_TRUE(model.SetCount(5));
    EXPECT_EQ(model.GetTemplateName(), "");
    ASSERT_TRUE(model.SetPitch(5, 35));
    // A pitch change needs this separate lookup, which the dialog makes from a timer; the change
    // of count above refreshed the name by itself.
    model.UpdateTemplateName();
    EXPECT_EQ(model.GetTemplateName(), "Bass Low");
}

// ---- The dialog

TEST_F(CustTab, WithNoFilesThereIsNoTemplateNameAndNothingToLoad) {
    CCustTabDlg dialog;
    dialog.SetTuning(tagTabTuning{});
    // The load dialog is confirmed with OK although it has nothing to choose, which must leave the
    // tuning alone and raise no message.
    CScriptedUser user({{kCaption, {{"Load template"}, 1}}, {kLoadCaption, {{}, 1, ""}}});
    ASSERT_TRUE(dialog.DoModal());
    EXPECT_EQ(TemplateName(dialog), "");
    EXPECT_EQ(user.RowsOf(kLoadCaption), Strings{});
    // These rows are the default record's six strings: 76, 71, 67, 62, 57 and 52. For example 76
    // is 6 * 12 + 4, which is E-6.
    EXPECT_EQ(user.RowsOf(kCaption), (Strings{"E-6", "B-5", "G-5", "D-5", "A-4", "E-4"}));
    EXPECT_EQ(dialog.GetTuning(), tagTabTuning{});
    EXPECT_TRUE(user.messages.empty());
}

TEST_F(CustTab, SavedTemplateIsWrittenWithUnderscoresAndListedAgain) {
    const std::string shipped = "Drop_D 6 76 71 67 62 57 50\nGuitar 6 76 71 67 62 57 52\n";
    WriteShipped(shipped);
    WriteUser("Mine 1 60\n");
    tagTabTuning open = Tuning({62, 57, 50, 43});

    CCustTabDlg dialog;
    dialog.SetTuning(open);
    // The spaces around the name are dropped on saving, while the one inside it becomes an
    // underscore in the file and a space again on screen.
    CScriptedUser user({{kCaption, {{"Save as template"}, 1}}, {kSaveCaption, {{}, 1, "  Open D  "}}});
    ASSERT_TRUE(dialog.DoModal());
    // The list joins shipped and user templates in name order. It was recorded when the dialog
    // asked, so the new template is not in it yet.
    EXPECT_EQ(user.RowsOf(kSaveCaption), (Strings{"Drop D", "Guitar", "Mine"}));
    EXPECT_EQ(Read(CTabTemplateMap::GetUserFilePath()), "Mine 1 60\nOpen_D 4 62 57 50 43\n");
    EXPECT_EQ(TemplateName(dialog), "Open D");
    EXPECT_EQ(dialog.GetModel().GetTemplateName(), "Open D");

    // A user template under a shipped name hides it in the lists; the shipped file is untouched.
    CCustTabDlg again;
    again.SetTuning(open);
    // The actions run in order, so the load dialog already sees the saved template. Answering it
    // with Cancel records its rows without changing the tuning.
    CScriptedUser second({{kCaption, {{"Save as template", "Load template"}, 1}},
                          {kSaveCaption, {{}, 1, "Drop D"}},
                          {kLoadCaption, {{}, 2, ""}}});
    ASSERT_TRUE(again.DoModal());
    EXPECT_EQ(second.RowsOf(kLoadCaption), (Strings{"Drop D", "Guitar", "Mine", "Open D"}));
    // The new entry stands before "Mine", so the user file is rewritten in name order instead of
    // being appended to.
    EXPECT_EQ(Read(CTabTemplateMap::GetUserFilePath()),
              "Drop_D 4 62 57 50 43\nMine 1 60\nOpen_D 4 62 57 50 43\n");
    EXPECT_EQ(Read(CTabTemplateMap::GetProgramFilePath()), shipped);
    // The first template in name order that equals the tuning.
    EXPECT_EQ(TemplateName(again), "Drop D");

    // Cancelling the name dialog saves nothing.
    CCustTabDlg cancelled;
    CScriptedUser third({{kCaption, {{"Save as template"}, 1}}, {kSaveCaption, {{}, 2, "Other"}}});
    ASSERT_TRUE(cancelled.DoModal());
    EXPECT_EQ(Read(CTabTemplateMap::GetUserFilePath()),
              "Drop_D 4 62 57 50 43\nMine 1 60\nOpen_D 4 62 57 50 43\n");
}

TEST_F(CustTab, LoadedTemplateSetsTheCountAndTheRows) {
    WriteShipped("Seven_String 7 64 59 55 50 45 40 35\n");
    // Skipped on reading: 25 strings, a pitch above 127.
    WriteUser("Harp 25 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25\nHigh 2 128 60\n");
    // Twelve strings in equal pairs, more than the template's seven, leave five entries in which
    // untouched values can be seen.
    tagTabTuning twelve = Tuning({64, 64, 59, 59, 55, 55, 50, 50, 45, 45, 40, 40});
    CCustTabDlg dialog;
    dialog.SetTuning(twelve);
    CScriptedUser user({{kCaption, {{"Load template"}, 1}}, {kLoadCaption, {{}, 1, "Seven String"}}});
    ASSERT_TRUE(dialog.DoModal());
    // One row proves that both lines of the user file were dropped, and that doing so did not
    // disturb the shipped template.
    EXPECT_EQ(user.RowsOf(kLoadCaption), Strings{"Seven String"});
    EXPECT_EQ(ShownRows(dialog), (Strings{"E-5", "B-4", "G-4", "D-4", "A-3", "E-3", "B-2"}));
    EXPECT_EQ(dialog.findChild<QSpinBox*>("2173")->value(), 7);
    EXPECT_EQ(TemplateName(dialog), "Seven String");
    const tagTabTuning& result = dialog.GetTuning();
    EXPECT_EQ(result.count, 7);
    // The seventh entry went from 50 to the template's 35, while the next one still holds the 50
    // it was given: the load stops exactly at the template's count.
    EXPECT_EQ(result.pitches[6], 35);
    // Strings beyond the template keep what they held.
    EXPECT_EQ(result.pitches[7], 50);
    EXPECT_EQ(result.pitches[11], 40);
}

TEST_F(CustTab, CountAndPitchesAsTheUserSetsThem) {
    WriteShipped("Bass 4 55 50 45 40\n");
    // The default record: six strings, the same ones a refused count leaves on show in the cases
    // below.
    const tagTabTuning guitar;
    // One scripted run and what must be seen after it; the last field is the number of message
    // boxes expected.
    struct SCase {
        const char* what;
        Strings actions;
        int button;
        int count;
        Strings rows;
        std::string templateName;
        size_t messages;
    };
    const SCase cases[] = {
        {"count 3 hides rows 4 to 20", {"Number of Strings=3"}, 1, 3, {"E-6", "B-5", "G-5"}, "", 0},
        {"a count above 20 is refused",
         {"Number of Strings=25"},
         1,
         6,
         {"E-6", "B-5", "G-5", "D-5", "A-4", "E-4"},
         "",
         1},
        {"a count that is no number is refused",
         {"Number of Strings=four"},
         1,
         6,
         {"E-6", "B-5", "G-5", "D-5", "A-4", "E-4"},
         "",
         1},
        {"pitches chosen to match a template",
         {"Number of Strings=4", "String 1=G-4", "String 2=D-4", "String 3=A-3", "String 4=E-3"},
         1,
         4,
         {"G-4", "D-4", "A-3", "E-3"},
         "Bass",
         0},
        {"a hidden string cannot be chosen",
         {"Number of Strings=2", "String 3=C-2"},
         1,
         2,
         {"E-6", "B-5"},
         "",
         0},
    };
    for (const SCase& c : cases) {
        CCustTabDlg dialog;
        dialog.SetTuning(guitar);
        CScriptedUser user({{kCaption, {c.actions, c.button}}});
        ASSERT_TRUE(dialog.DoModal()) << c.what;
        EXPECT_EQ(dialog.GetTuning().count, c.count) << c.what;
        EXPECT_EQ(ShownRows(dialog), c.rows) << c.what;
        EXPECT_EQ(TemplateName(dialog), c.templateName) << c.what;
        EXPECT_EQ(user.messages.size(), c.messages) << c.what;
        // These two cases end with strings 4 to 6 hidden, where the rows on screen can no longer
        // show whether the pitches survived.
        if (c.count == 3 || c.count == 2) {
            // The hidden strings keep their pitches in the record.
            EXPECT_EQ(dialog.GetTuning().pitches[3], 62) << c.what;
            EXPECT_EQ(dialog.GetTuning().pitches[5], 52) << c.what;
            // This is the string that the last case tries to set to C-2, which would be 24; 67
            // shows that the choice had no effect on a hidden row.
            EXPECT_EQ(dialog.GetTuning().pitches[2], 67) << c.what;
        }
    }
}

TEST_F(CustTab, CancelLeavesTheTuningAsGiven) {
    const tagTabTuning given = Tuning({60, 55});
    CCustTabDlg dialog;
    dialog.SetTuning(given);
    // Both actions are carried out before the Cancel, so the test shows that edits reach the
    // caller's tuning only through OK.
    CScriptedUser user({{kCaption, {{"Number of Strings=5", "String 1=C-6"}, 2}}});
    EXPECT_FALSE(dialog.DoModal());
    EXPECT_EQ(dialog.GetTuning(), given);
}

TEST_F(CustTab, OkWithAnEmptyCountKeepsTheDialogOpen) {
    CCustTabDlg dialog;
    // Shown without DoModal, so accept can be called directly and visibility tells whether the
    // dialog refused to close.
    dialog.show();
    // No dialog is scripted; the user is here to answer the message box, which would otherwise
    // wait for a click, and to record its text.
    CScriptedUser user({});
    auto* edit = dialog.findChild<QLineEdit*>(QString::number(CCustTabDlg::kCountId));
    edit->setText("");
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(user.messages, Strings{"Please enter an integer between 1 and 20."});
    edit->setText("4");
    // Only a valid count lets the same dialog close, which proves that the refusal left it usable.
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(CustTab, PitchChangeUpdatesTheTemplateNameAfterTheTimer) {
    WriteShipped("Bass 4 55 50 45 40\n");
    CCustTabDlg dialog;
    // The fourth pitch is 41, a semitone above the 40 of "Bass", so the name starts out empty and
    // a single change completes the match.
    dialog.SetTuning(Tuning({55, 50, 45, 41}));
    // The user's own run: the dialog shows, the fourth string is set to E-3, and OK is clicked later.
    QTimer::singleShot(0, &dialog, [&dialog] {
        auto* fourth = dialog.findChild<QComboBox*>("12104");
        EXPECT_EQ(TemplateName(dialog), "");
        fourth->setCurrentIndex(fourth->findText("E-3"));
        // Nothing is looked up until the timer fires.
        EXPECT_EQ(TemplateName(dialog), "");
        // qWait keeps handling events, which the dialog's timer needs in order to fire; a plain
        // sleep would block it. The extra 150 ms allow for a slow machine.
        QTest::qWait(CCustTabDlg::kPitchTimerMs + 150);
        EXPECT_EQ(TemplateName(dialog), "Bass");
        // Ends the event loop; without it DoModal would not return and the test would hang.
        dialog.accept();
    });
    ASSERT_TRUE(dialog.DoModal());
    EXPECT_EQ(dialog.GetTuning().pitches[3], 40);
}

TEST_F(CustTab, Pictures) {
    WriteShipped(
        "Drop_D 6 76 71 67 62 57 50\nGuitar 6 76 71 67 62 57 52\nSeven_String 7 64 59 55 50 45 40 35\n");
    CCustTabDlg dialog;
    dialog.SetTuning(Tuning({64, 59, 55, 50, 45, 40, 35}));
    // The user's own run: pictures are taken while the dialog is open, then it is cancelled.
    QTimer::singleShot(0, &dialog, [&dialog] {
        EXPECT_EQ(TemplateName(dialog), "Seven String");
        SavePicture(dialog, "custom-tab.png");
        // Every shown control lies inside the dialog without overlapping its neighbours in the string grid.
        auto* first = dialog.findChild<QComboBox*>("12101");
        auto* second = dialog.findChild<QComboBox*>("12102");
        EXPECT_LE(first->geometry().bottom(), second->geometry().top());
        EXPECT_TRUE(dialog.rect().contains(dialog.findChild<QLabel*>("1172")->geometry()));
        // Kept as the measure for the last step, where three strings must need less height than
        // these seven.
        const int sevenHeight = dialog.height();

        // Twelve strings: the rows beyond ten go into a second column beside the first.
        dialog.findChild<QSpinBox*>("2173")->setValue(12);
        SavePicture(dialog, "custom-tab-12-strings.png");
        auto* eleventh = dialog.findChild<QComboBox*>("12111");
        EXPECT_FALSE(eleventh->isHidden());
        EXPECT_GT(eleventh->geometry().left(), first->geometry().right());
        // An equal top edge, together with the left edge beyond the first list's right one, places
        // string 11 at the head of the second column.
        EXPECT_EQ(eleventh->geometry().top(), first->geometry().top());
        // Back to three strings, the dialog shrinks to fit them.
        dialog.findChild<QSpinBox*>("2173")->setValue(3);
        // Lets pending layout work finish, so the height read next is the one after shrinking.
        QApplication::processEvents();
        EXPECT_LT(dialog.height(), sevenHeight);
        dialog.reject();
    });
    EXPECT_FALSE(dialog.DoModal());

    CCustTabLoadTemplateDlg load;
    // The scripted Cancel makes DoModal return without a user, and the dialog object remains, so
    // its list can still be read and drawn. "Drop D" is current because it comes first in name
    // order.
    CScriptedUser loadUser({{kLoadCaption, {{}, 2}}});
    load.DoModal();
    EXPECT_EQ(load.GetList()->currentText().toStdString(), "Drop D");
    SavePicture(load, "custom-tab-load-template.png");

    CCustTabSaveTemplateDlg save;
    // Cancelled as well, so taking the picture writes no template file.
    CScriptedUser saveUser({{kSaveCaption, {{}, 2, "Open G"}}});
    save.DoModal();
    SavePicture(save, "custom-tab-save-template.png");
}
