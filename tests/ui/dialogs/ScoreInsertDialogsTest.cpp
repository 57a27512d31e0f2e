// The small dialogs the insert tools open: tempo, expression, alternative endings and add empty pages, each
// answered by script.

#include <QFontDatabase>
#include <QImage>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ShellUtilities.h"
#include "platform/UiRequests.h"
#include "tests/platform/RecordingAnswerer.h"
#include "ui/dialogs/AddEmptyPagesDlg.h"
#include "ui/dialogs/AltEndRepDlg.h"
#include "ui/dialogs/DialogValues.h"
#include "ui/dialogs/ExpressionDlg.h"
#include "ui/dialogs/TempoDlg.h"

namespace fs = std::filesystem;

namespace {

// Answers each dialog with the actions and button given; message boxes are answered OK and recorded.
class CScriptedUser : public IUiAnswerer {
public:
    // Registers the object as the answerer straight away, so any dialog run during its lifetime
    // gets the scripted answer. In these tests button 1 is OK and button 2 is Cancel; the text
    // stands for what the user typed.
    CScriptedUser(std::vector<std::string> paths, int button = 1, std::string text = {})
        : m_paths(std::move(paths)), m_button(button), m_text(std::move(text)) {
        SetUiAnswerer(this);
    }
    // Leaves no pointer to a destroyed object behind. It sets null instead of putting back an
    // earlier answerer, so two of these objects must not overlap; the tests below keep them apart
    // with blocks.
    ~CScriptedUser() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        questions.push_back(question);
        SUiAnswer answer;
        // A message box gets a default answer and leaves the script unused. Its text is kept so
        // that a test can check which complaint appeared.
        if (question.kind != SUiQuestion::Dialog) {
            messages.push_back(question.text);
            return answer;
        }
        answer.button = m_button;
        // The actions travel in the paths field: "Label=value" sets a control, and a bare label
        // such as "French" or "3" clicks one.
        answer.paths = m_paths;
        answer.text = m_text;
        return answer;
    }
    std::vector<SUiQuestion> questions;
    std::vector<std::string> messages;

private:
    std::vector<std::string> m_paths;
    int m_button;
    std::string m_text;
};

// Climbs two levels from the test data folder. The ".." parts are resolved on the text of the path
// alone, without looking at the disk.
std::string ResourcesFolder() {
    return (fs::path(QUILLORA_TEST_DATA) / ".." / ".." / "resources").lexically_normal().string();
}

} // namespace

// ---- Tempo

TEST(TempoDialog, ChangingTheBaseNoteKeepsTheSpeedWithinTheRange) {
    // The speed triples are beat value, dots and beats per minute, where beat value 3 is a half, 4
    // a quarter and 5 an eighth.
    struct SCase {
        const char* name;
        STempoDialogValues start;
        std::vector<std::string> actions;
        std::string shown; // the edit's text at the end
        STempoDialogValues stored;
        int32_t slider;
    };
    // A new base note keeps the music equally fast, so the number is converted: 90 quarters are 45
    // halves or 60 dotted quarters. 120 quarters would be 240 eighths, which is cut to the upper
    // limit of 200. The slider holds tens, and 45 rounds up to 5. Dropping the second dot in the
    // last case is no conversion, so 100 stays.
    const SCase cases[] = {
        {"quarter 120 to eighth", {4, 0, 120}, {"Base note=eighth"}, "200", {5, 0, 200}, 20},
        {"quarter 90 to half", {4, 0, 90}, {"Base note=half"}, "45", {3, 0, 45}, 5},
        {"quarter 90 to dotted quarter", {4, 0, 90}, {"Base note=dotted quarter"}, "60", {4, 1, 60}, 6},
        {"typing 250 stores 200", {4, 0, 120}, {"Tempo value=250"}, "250", {4, 0, 200}, 20},
        {"typing 10 stores 30", {4, 0, 120}, {"Tempo value=10"}, "10", {4, 0, 30}, 3},
        {"the slider sets tens", {4, 0, 120}, {"Slider=7"}, "70", {4, 0, 70}, 7},
        {"a double-dotted beat shows quarter", {4, 2, 100}, {}, "100", {4, 0, 100}, 10},
    };
    for (const SCase& c : cases) {
        STempoDialogValues values = c.start;
        CTempoDlg dialog(values);
        CScriptedUser user(c.actions);
        ASSERT_TRUE(dialog.DoModal()) << c.name;
        // The typed text and the stored speed are checked apart, because an out-of-range entry
        // stays visible as typed: the edit still reads 250 while the value is already 200.
        EXPECT_EQ(dialog.GetModel().GetEditText(), c.shown) << c.name;
        EXPECT_EQ(dialog.GetValues().beatValue, c.stored.beatValue) << c.name;
        EXPECT_EQ(dialog.GetValues().dots, c.stored.dots) << c.name;
        EXPECT_EQ(dialog.GetValues().bpm, c.stored.bpm) << c.name;
        EXPECT_EQ(dialog.GetModel().GetSliderPosition(), c.slider) << c.name;
        EXPECT_EQ(user.questions.front().caption, "Tempo");
        EXPECT_EQ(user.questions.front().filters,
                  (std::vector<std::string>{"eighth", "quarter", "dotted quarter", "half"}));
    }
}

TEST(TempoDialog, RunKeepsTheValuesOnCancelAndRefusesATextThatIsNoNumber) {
    STempoDialogValues values{4, 0, 120};
    {
        // The base note is changed before Cancel, so the checks after this block prove that the
        // edit was made on a copy and thrown away.
        CScriptedUser user({"Base note=half"}, 2);
        EXPECT_FALSE(RunTempoDialog(values));
    }
    EXPECT_EQ(values.beatValue, 4);
    EXPECT_EQ(values.bpm, 120);
    {
        // The button is OK, yet the run fails with exactly one message: a text that is no integer
        // ends the dialog and does not reach the caller's values.
        CScriptedUser user({"Tempo value=fast"});
        EXPECT_FALSE(RunTempoDialog(values));
        EXPECT_EQ(user.messages, std::vector<std::string>{kEnterIntegerMessage});
    }
    EXPECT_EQ(values.bpm, 120);
    {
        // 120 quarters become 60 halves, and only this accepted run writes to the caller's
        // variable.
        CScriptedUser user({"Base note=half"});
        EXPECT_TRUE(RunTempoDialog(values));
        EXPECT_TRUE(user.messages.empty());
    }
    EXPECT_EQ(values.beatValue, 3);
    EXPECT_EQ(values.bpm, 60);
}

TEST(TempoDialog, TheDisplayDrawsTheMark) {
    // Static, so the font is registered once per process even if the test is repeated. Qt returns
    // -1 when the font cannot be loaded, hence the check for zero or more.
    static const int font = QFontDatabase::addApplicationFont(QUILLORA_MUSIC_FONT);
    ASSERT_GE(font, 0);
    CTempoCtrl display;
    display.resize(120, 60);
    display.SetValues(4, 0, 120);
    const QImage image = display.Render();
    // The rendered picture is two pixels smaller than the 120 by 60 control in each direction.
    EXPECT_EQ(image.size(), QSize(118, 58));
    // Something other than the background was drawn.
    const QRgb background = image.pixel(0, 0);
    // The corner pixel serves as the background colour, so the mark must not reach the corner.
    // Both loops stop at the first pixel that differs.
    bool ink = false;
    for (int y = 0; y < image.height() && !ink; ++y)
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = image.pixel(x, y) != background;
    EXPECT_TRUE(ink);

    // The whole dialog as a user sees it.
    CTempoDlg dialog({4, 1, 96});
    // The dialog is never shown, so it has to be given its natural size before the grab.
    dialog.adjustSize();
    const std::string path = std::string(QUILLORA_BUILD_DIR) + "/tempo-dialog.png";
    EXPECT_TRUE(dialog.grab().save(QString::fromStdString(path)));
    std::printf("tempo dialog: %s\n", path.c_str());
}

// ---- Expressions

TEST(ExpressionList, ReadsLanguagesEntriesAndLongLines) {
    // At 1500 characters this is longer than the line limit, so the entry made from it must come
    // out shortened.
    const std::string longMeaning(1500, 'x');
    std::ostringstream file;
    file << "ab\n"                         // two characters: ignored
         << "  lento|Slow.  \r\n"          // trimmed; Italian before any language line
         << "@GeRmAn\n"                    // any case switches
         << "Langsam|Slow.|Not hurried.\n" // a second bar belongs to the meaning
         << "no bar here at all\n"         // the whole line is the meaning
         << "lang|" << longMeaning << "\n" // longer than the limit: cut, and reading goes on
         << "@klingon\n"                   // unknown: the language stays
         << "Ruhig|Calm.\n"
         << "@french\n"
         << "Lento|French duplicate.\n"
         << "@english\n"
         << "Slowly|At a slow pace."; // no line feed at the end
    std::istringstream in(file.str());
    CExpressionList list;
    list.Read(in);
    const std::vector<SExpressionEntry>& entries = list.GetEntries();
    // Seven entries come from thirteen lines: the two-character line and the five lines starting
    // with @ add none.
    ASSERT_EQ(entries.size(), 7u);
    struct SExpect {
        int32_t language;
        std::string text;
        std::string meaning;
    };
    // The limit counts the whole line, so the five bytes of "lang|" come off what is left for the
    // meaning. A line without a bar gives an entry with an empty text.
    const SExpect expected[] = {
        {0, "lento", "Slow."},           {1, "Langsam", "Slow.|Not hurried."},
        {1, "", "no bar here at all"},   {1, "lang", std::string(CExpressionList::kLineLimit - 5, 'x')},
        {1, "Ruhig", "Calm."},           {2, "Lento", "French duplicate."},
        {3, "Slowly", "At a slow pace."}};
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].language, expected[i].language) << i;
        EXPECT_EQ(entries[i].text, expected[i].text) << i;
        EXPECT_EQ(entries[i].meaning, expected[i].meaning) << i;
    }
    // The first occurrence answers, ignoring case, whatever the language.
    EXPECT_EQ(list.FindMeaning("LENTO"), "Slow.");
    EXPECT_EQ(list.FindLanguage("ruhig"), 1);
    // An unknown word answers 0, which is also the number of Italian, so the result alone does not
    // tell a caller whether the word was found.
    EXPECT_EQ(list.FindLanguage("unknown"), 0);
    EXPECT_EQ(list.FindMeaning("unknown"), "");
    // The words come in file order, with the empty text included; sorting is left to the dialog.
    EXPECT_EQ(list.WordsOf(1), (std::vector<std::string>{"Langsam", "", "lang", "Ruhig"}));
}

TEST(ExpressionList, ALongLineIsNotCutInsideACharacter) {
    // 1022 bytes, then a two-byte character across the limit.
    std::string line = "w|" + std::string(1020, 'a') + "\xC3\xA9" + "tail\n";
    std::istringstream in(line);
    CExpressionList list;
    list.Read(in);
    ASSERT_EQ(list.GetEntries().size(), 1u);
    // The limit would fall between the two bytes of the accented letter, so the whole letter is
    // dropped and the 1020 plain ones remain. Keeping its first byte would leave invalid UTF-8.
    EXPECT_EQ(list.GetEntries()[0].meaning, std::string(1020, 'a'));
}

TEST(ExpressionDialog, OpensOnTheTextsLanguageAndShowsTheMeaning) {
    SetProgramFolder(ResourcesFolder());
    // The language is static and outlives each dialog, so it is set here to make the result
    // independent of tests that ran before.
    CExpressionDlg::SetLanguage(0);
    {
        // An existing German word: the German list opens, sorted, and the meaning shows.
        CExpressionDlg dialog;
        // No action is scripted in this block, so the language and meaning checked below follow
        // from this text alone.
        dialog.SetText("lebhaft");
        CScriptedUser user({});
        ASSERT_TRUE(dialog.DoModal());
        EXPECT_EQ(CExpressionDlg::GetLanguage(), 1);
        EXPECT_EQ(dialog.GetMeaning(), "Lively.");
        const std::vector<std::string> words = user.questions.front().filters;
        ASSERT_FALSE(words.empty());
        EXPECT_TRUE(
            std::is_sorted(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
                // Compared as QString without regard to case, because comparing raw UTF-8 bytes
                // would put capitals before small letters.
                return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
            }));
        // A word with an umlaut shows that text beyond ASCII arrives in the list intact.
        EXPECT_NE(std::find(words.begin(), words.end(), "Gemächlich"), words.end());
    }
    {
        // The language is shared by the next dialog; a text not in the file selects Italian.
        CExpressionDlg dialog;
        // German is still selected from the block above, so the language 0 expected below is a
        // real change.
        dialog.SetText("whatever we like");
        CScriptedUser user({});
        ASSERT_TRUE(dialog.DoModal());
        EXPECT_EQ(CExpressionDlg::GetLanguage(), 0);
        EXPECT_EQ(dialog.GetMeaning(), "");
    }
    {
        // Clicking French and typing a word; Run gives the text back.
        std::string text;
        CScriptedUser user({"French"}, 1, "Très vif");
        ASSERT_TRUE(RunExpressionDialog(text));
        EXPECT_EQ(text, "Très vif");
        EXPECT_EQ(CExpressionDlg::GetLanguage(), 2);
    }
    {
        // An empty text or Cancel: nothing for the caller.
        std::string text = "dolce";
        // A text is typed as well, so the unchanged "dolce" proves that Cancel discards it.
        CScriptedUser cancel({}, 2, "presto");
        EXPECT_FALSE(RunExpressionDialog(text));
        EXPECT_EQ(text, "dolce");
    }
    {
        std::string text;
        CScriptedUser ok({});
        EXPECT_FALSE(RunExpressionDialog(text));
    }
    // The program folder is global too and must not leak into later tests.
    SetProgramFolder({});
}

TEST(ExpressionDialog, AMissingOrEmptyWordListLeavesAUsableDialog) {
    const fs::path folder = fs::temp_directory_path() / "quillora-expressions-test";
    // Removes what an interrupted earlier run may have left, since the first pass needs the word
    // list to be absent.
    fs::remove_all(folder);
    fs::create_directories(folder / "expressions");
    SetProgramFolder(folder);
    CExpressionDlg::SetLanguage(0);
    // The first pass runs with no file at all, the second with a file that has language lines but
    // no entries. Both must give an empty list and still accept typed text.
    for (const bool onlyLanguageLines : {false, true}) {
        if (onlyLanguageLines) {
            // The stream is a temporary that closes at the end of this statement, so the data is
            // on disk before the dialog reads it.
            std::ofstream(folder / "expressions" / "expressions.dat") << "@german\n@french\n@@@@@@@\n";
        }
        std::string text;
        CScriptedUser user({"English"}, 1, "softly");
        ASSERT_TRUE(RunExpressionDialog(text)) << onlyLanguageLines;
        EXPECT_EQ(text, "softly");
        EXPECT_TRUE(user.questions.front().filters.empty());
    }
    SetProgramFolder({});
    fs::remove_all(folder);
}

TEST(ExpressionDialog, TheShippedListHoldsEveryLanguageWithMeanings) {
    CExpressionList list;
    ASSERT_TRUE(list.Load(ResourcesFolder() + "/expressions/expressions.dat"));
    for (int32_t language = 0; language < CExpressionList::kLanguageCount; ++language)
        EXPECT_GE(list.WordsOf(language).size(), 10u) << language;
    for (const SExpressionEntry& entry : list.GetEntries()) {
        // A line without a bar would show up here, because its entry has an empty text.
        EXPECT_FALSE(entry.text.empty()) << entry.meaning;
        EXPECT_FALSE(entry.meaning.empty()) << entry.text;
    }
}

// ---- Endings and empty pages

TEST(AltEndingDialog, BoxesToggleTheirBitsAndHigherBitsStay) {
    // Box n stands for bit n-1. From 0x1FF03, clicking 2 clears 0x02 and clicking 3 sets 0x04,
    // which gives 0x1FF05.
    struct SCase {
        uint32_t mask;
        std::vector<std::string> clicks;
        uint32_t result;
    };
    const SCase cases[] = {
        {0x0, {"1", "3"}, 0x5},
        {0x1FF03, {"2", "3"}, 0x1FF05},                        // bits above 7 kept
        {0xFF, {"1", "2", "3", "4", "5", "6", "7", "8"}, 0x0}, // all cleared gives 0
    };
    for (const SCase& c : cases) {
        uint32_t mask = c.mask;
        CScriptedUser user(c.clicks);
        ASSERT_TRUE(RunAltEndingDialog(mask));
        EXPECT_EQ(mask, c.result) << std::hex << c.mask;
        EXPECT_EQ(user.questions.front().caption, "Repeats");
        // The dialog is handed only the low eight bits, so 0x1FF03 arrives as 0x03; the higher
        // bits have to be put back after OK.
        EXPECT_EQ(user.questions.front().checkState, int(c.mask & 0xFF));
    }
    uint32_t mask = 0x3;
    // The click would turn 0x3 into 0x2, so an unchanged mask shows that Cancel drops it.
    CScriptedUser cancel({"1"}, 2);
    EXPECT_FALSE(RunAltEndingDialog(mask));
    EXPECT_EQ(mask, 0x3u);
}

TEST(AddEmptyPagesDialog, TypedNumbersAreClampedAndOtherTextsRefused) {
    // Systems are held to 1 to 100 and measures to 1 to 10, and blanks around a number are
    // allowed. If either text is refused, both values stay: "4" with an empty second field still
    // gives 5 and 2.
    struct SCase {
        const char* systems;
        const char* measures;
        bool ok;
        int32_t resultSystems;
        int32_t resultMeasures;
    };
    const SCase cases[] = {
        {"0", "50", true, 1, 10},    {"100", "1", true, 100, 1}, {" 7 ", "4", true, 7, 4},
        {"101", "-3", true, 100, 1}, {"two", "4", false, 5, 2},  {"4", "", false, 5, 2},
        {"4", "3.5", false, 5, 2},
    };
    for (const SCase& c : cases) {
        int32_t systems = 5;
        int32_t measures = 2;
        CScriptedUser user({std::string("Number of systems=") + c.systems,
                            std::string("Number of measures per system=") + c.measures});
        EXPECT_EQ(RunAddEmptyPagesDialog(systems, measures), c.ok) << c.systems << " " << c.measures;
        EXPECT_EQ(systems, c.resultSystems) << c.systems;
        EXPECT_EQ(measures, c.resultMeasures) << c.measures;
        // A clamped number is accepted silently; a refused text brings up exactly one message.
        EXPECT_EQ(user.messages.size(), c.ok ? 0u : 1u);
    }
    // Defaults, and OK without typing keeps what the caller gave.
    CAddEmptyPagesDlg dialog;
    EXPECT_EQ(dialog.GetSystems(), 3);
    EXPECT_EQ(dialog.GetMeasures(), 3);
    int32_t systems = 6;
    int32_t measures = 4;
    CScriptedUser user({});
    EXPECT_TRUE(RunAddEmptyPagesDialog(systems, measures));
    EXPECT_EQ(systems, 6);
    EXPECT_EQ(measures, 4);
}
