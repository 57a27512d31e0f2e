// quillora-read-text in the test's own process: its arguments, its output on a real page and its errors.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/classifiers/OcrChar.h"
#include "tools/readtext/ReadTextCommand.h"

namespace fs = std::filesystem;

namespace {

const std::string kEngravedPage =
    (fs::path(QUILLORA_TEST_DATA) / "recognition" / "engraved-melody-300dpi.tif").string();

// The status stays -1 until the command has returned one.
struct SRun {
    int status = -1;
    std::string out, err;
};

// Calls the command directly with string streams in place of the standard ones, so a test can
// compare its output and its messages separately.
SRun RunCommand(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    SRun run;
    run.status = RunReadTextCommand(arguments, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

TEST(ReadTextCommand, BadArgumentsSayWhyAndReadNothing) {
    // The cases cover a missing page or box, a wrong count of numbers, letters in a box, two
    // pages, an unknown option, a page path that is missing or a folder, both box options at once
    // and a missing boxes file.
    const std::vector<std::string> cases[] = {
        {},
        {kEngravedPage},
        {kEngravedPage, "--box"},
        {kEngravedPage, "--box", "1,2,3"},
        {kEngravedPage, "--box", "1,2,3,4,5"},
        {kEngravedPage, "--box", "a,b,c,d"},
        {kEngravedPage, "--box=1,2,3,x"},
        {kEngravedPage, kEngravedPage, "--box", "1,2,3,4"},
        {kEngravedPage, "--box", "1,2,3,4", "--colour"},
        {"/nonexistent/page.tif", "--box", "1,2,3,4"},
        {fs::path(QUILLORA_TEST_DATA).string(), "--box", "1,2,3,4"},
        {kEngravedPage, "--box", "1,2,3,4", "--boxes", "boxes.txt"},
        {kEngravedPage, "--boxes", "/nonexistent/boxes.txt"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const SRun run = RunCommand(arguments);
        EXPECT_EQ(run.status, kReadTextBadArguments) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        // A search from the end limited to position 0 matches only at the start, so the message
        // must begin with the program's name.
        EXPECT_EQ(run.err.rfind("quillora-read-text: ", 0), 0u) << run.err;
    }
    SReadTextArguments arguments;
    std::string error;
    // Parsing alone takes negative numbers and a box whose fourth number is below its second; the
    // order of the edges is not checked here.
    ASSERT_TRUE(
        ParseReadTextArguments({"page.png", "--box=-5,10,300,-2", "--one-character"}, arguments, error));
    EXPECT_EQ(arguments.page, "page.png");
    EXPECT_EQ(arguments.boxes, (std::vector<TPixelRect>{{-5, 10, 300, -2}}));
    EXPECT_TRUE(arguments.oneCharacter);
}

TEST(ReadTextCommand, BlankOrEmptyBoxPrintsAnEmptyList) {
    // A blank corner, a box of no width since both its x values are 100, and a box wholly off the
    // page: each is a success with no characters, not an error.
    for (const char* box : {"0,0,60,60", "100,100,100,200", "-100,-100,-10,-10"}) {
        const SRun run = RunCommand({kEngravedPage, "--box", box});
        EXPECT_EQ(run.status, kReadTextDone) << box << run.err;
        EXPECT_EQ(run.out, "[]\n") << box;
    }
}

TEST(ReadTextCommand, BoxesFileReadsEveryBoxOfOnePage) {
    // The process id keeps test processes running at the same time from sharing the file.
    const fs::path file =
        fs::temp_directory_path() / ("quillora-read-text-boxes-" + std::to_string(::getpid()));
    {
        // The inner block closes the stream, which flushes the text to disk before the command
        // opens the file.
        std::ofstream boxes(file);
        boxes << "[[0, 0, 60, 60],\n [-100,-100,-10,-10]]\n";
    }
    SRun run = RunCommand({kEngravedPage, "--boxes", file.string()});
    EXPECT_EQ(run.status, kReadTextDone) << run.err;
    // With a boxes file the output has one inner list for each box, even an empty one, whereas a
    // single box prints its list without the outer brackets.
    EXPECT_EQ(run.out, "[[], []]\n");
    // Too few or too many numbers, an unclosed list, a box not inside a list, a letter, text after
    // the list and an empty file.
    for (const char* bad : {"[[0, 0, 60]]", "[[0, 0, 60, 60, 1]]", "[[0, 0, 60, 60]", "[0, 0, 60, 60]",
                            "[[a, 0, 1, 1]]", "[[0, 0, 60, 60]] x", ""}) {
        {
            // Opening for output truncates, so nothing of the previous case remains.
            std::ofstream boxes(file);
            boxes << bad;
        }
        run = RunCommand({kEngravedPage, "--boxes", file.string()});
        EXPECT_EQ(run.status, kReadTextBadArguments) << bad;
        EXPECT_TRUE(run.out.empty()) << bad;
        EXPECT_NE(run.err.find("not a JSON list of boxes"), std::string::npos) << run.err;
    }
    std::vector<TPixelRect> boxes;
    std::string error;
    // A list with no boxes is valid, spaces included, unlike the empty file above.
    EXPECT_TRUE(ParseBoxList(" [ ] ", boxes, error)) << error;
    EXPECT_TRUE(boxes.empty());
    fs::remove(file);
}

// The text of a printed character list: its records' texts in order.
std::string TextOf(const std::string& json) {
    std::string text;
    const std::string key = "\"text\": \"";
    for (size_t at = json.find(key); at != std::string::npos; at = json.find(key, at)) {
        at += key.size();
        // The text is taken up to the next quote, so this helper suits only texts without an
        // escaped quote.
        const size_t end = json.find('"', at);
        text += json.substr(at, end - at);
    }
    return text;
}

TEST(ReadTextCommand, TheTrainedTreeReadsAPagesTitleAndMeasureNumber) {
    // A LilyPond page of the quality fixtures: words of its title and a measure number, boxes from its truth
    // grown by 2 pixels.
    const std::string page =
        (fs::path(QUILLORA_TEST_DATA) / "quality" / "fixture-ly-s0000-p1.clean.tif").string();
    for (const auto& [box, text] : {std::pair{"860,252,1127,314", "Country"},
                                    {"1144,252,1397,302", "Chorale"},
                                    {"159,664,177,690", "5"}}) {
        const SRun run = RunCommand({page, "--box", box});
        EXPECT_EQ(run.status, kReadTextDone) << box << run.err;
        // The records are joined without separators, so a missing, extra or misread character
        // fails the comparison.
        EXPECT_EQ(TextOf(run.out), text) << run.out;
    }
}

TEST(ReadTextCommand, CharactersPrintAsJsonRecords) {
    tagOcrChar quote;
    quote.SetRect({1, 2, 3, 4});
    // The quote has to be escaped in the JSON, while the non-ASCII letter must come through
    // unchanged.
    quote.text = "\"ß";
    quote.altText = "_A";
    quote.status = -1;
    quote.lineNumber = 101;
    EXPECT_EQ(
        CharListJson({quote, quote}),
        "[{\"box\": [1, 2, 3, 4], \"text\": \"\\\"ß\", \"alt\": \"_A\", \"status\": -1, \"line\": 101}, "
        "{\"box\": [1, 2, 3, 4], \"text\": \"\\\"ß\", \"alt\": \"_A\", \"status\": -1, \"line\": 101}]");
}

} // namespace
