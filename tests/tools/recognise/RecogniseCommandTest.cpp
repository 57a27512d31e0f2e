// quillora-recognise run as a program: its exit status, its file, its stdout line and its messages, on an
// engraved page, on pages the run cannot recognise and on input it cannot read.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/musicxml/MusicXmlWriter.h"
#include "image/ImageFiles.h"
#include "image/PageImage.h"
#include "image/ShearDeskew.h"
#include "recognition/classifiers/Sagacor.h"
#include "tests/recognition/classifiers/NetTestTables.h"
#include "tools/recognise/ClassifyCallTrace.h"
#include "tools/recognise/RecogniseCommand.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const fs::path kEngravedPage = fs::path(QUILLORA_TEST_DATA) / "recognition" / "engraved-melody-300dpi.tif";
// The status the sanitizers end the program with when they find a fault: no status the command gives.
constexpr const char* kSanitizerExit = "exitcode=86";

struct SRun {
    int status = -1; // the exit status; -1 when the program ended by a signal
    std::string out, err;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class RecogniseCommand : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("quillora-recognise-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Runs the command with the arguments, stdout and stderr caught, under sanitizer options that make a
    // fault end it with a status of its own.
    SRun Run(const std::vector<std::string>& arguments) {
        std::vector<std::string> words{QUILLORA_RECOGNISE};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry)
            if (std::strncmp(*entry, "ASAN_OPTIONS=", 13) != 0 &&
                std::strncmp(*entry, "UBSAN_OPTIONS=", 14) != 0)
                environment.emplace_back(*entry);
        const char* asan = std::getenv("ASAN_OPTIONS");
        const char* ubsan = std::getenv("UBSAN_OPTIONS");
        environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":" + kSanitizerExit);
        environment.push_back(std::string("UBSAN_OPTIONS=") + (ubsan ? ubsan : "") + ":" + kSanitizerExit);
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        const fs::path outPath = m_dir / "stdout.txt", errPath = m_dir / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        SRun run;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
            return run;
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = ReadFile(outPath);
        run.err = ReadFile(errPath);
        return run;
    }

    // A one-page 1-bit TIFF of that size at 300 dpi whose rows are all paper.
    fs::path WriteBlankPage(const std::string& name, int width, int height) {
        PageImage* image = NewBilevelImage(height, width);
        SetXPelsPerMeter(image, 11811);
        SetYPelsPerMeter(image, 11811);
        const fs::path path = m_dir / name;
        EXPECT_EQ(SaveImageArray(path, &image, 1, kSaveTiffGroup4), 0);
        FreeImage(image);
        return path;
    }
    fs::path WriteBytes(const std::string& name, const std::string& bytes) {
        const fs::path path = m_dir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path m_dir;
};

// A little-endian TIFF whose one page claims width × height 1-bit pixels in Group 4 and holds four bytes.
std::string HostileTiff(uint32_t width, uint32_t height) {
    std::string bytes("II*\0\x08\0\0\0", 8);
    const auto put16 = [&](uint32_t v) { bytes += char(v & 0xff), bytes += char((v >> 8) & 0xff); };
    const auto put32 = [&](uint32_t v) { put16(v & 0xffff), put16(v >> 16); };
    const struct {
        uint16_t tag, type;
        uint32_t value;
    } entries[] = {{256, 4, width},  {257, 4, height}, {258, 3, 1},
                   {259, 3, 4},      {262, 3, 0},      {273, 4, 8 + 2 + 8 * 12 + 4},
                   {278, 4, height}, {279, 4, 4}};
    put16(uint16_t(std::size(entries)));
    for (const auto& entry : entries) {
        put16(entry.tag), put16(entry.type), put32(1);
        put32(entry.value);
    }
    put32(0);
    return bytes + std::string("\xff\xff\xff\xff", 4);
}

TEST_F(RecogniseCommand, AnEngravedPageGivesItsMusicXmlAndOneJsonLine) {
    const fs::path output = m_dir / "melody.musicxml";
    const SRun run = Run({kEngravedPage.string(), "-o", output.string(), "--threads", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string xml = ReadFile(output);
    EXPECT_NE(xml.find("<score-partwise"), std::string::npos);
    EXPECT_NE(xml.find("<measure number=\"2\""), std::string::npos) << "the page's bars were read";
    // One JSON line: the page, the status, the stage times and the file.
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
    EXPECT_EQ(run.out.rfind("{\"pages\": [\"" + kEngravedPage.string() + "\"], \"status\": \"written\"", 0),
              0u)
        << run.out;
    for (const char* stage : {"\"load\": ", "\"recognise\": ", "\"merge\": ", "\"export\": "})
        EXPECT_NE(run.out.find(stage), std::string::npos) << stage;
    EXPECT_NE(run.out.find("\"musicxml\": \"" + output.string() + "\"}"), std::string::npos) << run.out;
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 3);
}

// Several pages make one score, as in the dialog: one part, one file, the second page's bars after the
// first page's.
TEST_F(RecogniseCommand, SeveralPagesMakeOneScoreInOneFile) {
    const fs::path second = m_dir / "second.tif";
    fs::copy_file(kEngravedPage, second);
    const auto measures = [](const std::string& xml) {
        size_t count = 0;
        for (size_t at = xml.find("<measure "); at != std::string::npos; at = xml.find("<measure ", at + 1))
            ++count;
        return count;
    };
    std::ostringstream out, err;
    const fs::path one = m_dir / "one.musicxml", two = m_dir / "two.musicxml";
    ASSERT_EQ(RunRecogniseCommand({kEngravedPage.string(), "-o", one.string()}, out, err), kRecogniseWritten)
        << err.str();
    ASSERT_EQ(RunRecogniseCommand({second.string(), kEngravedPage.string(), "-o", two.string()}, out, err),
              kRecogniseWritten)
        << err.str();
    const size_t perPage = measures(ReadFile(one));
    ASSERT_GT(perPage, 1u);
    // The merge decides what happens at the seam between the pages; both pages' bars are in the one part.
    EXPECT_GT(measures(ReadFile(two)), perPage + perPage / 2);
    EXPECT_FALSE(fs::exists(CMusicXmlWriter::GetPartPath(two, 0)));
}

// Pages the image library reads but the run recognises nothing on: the run's own message, OK taken, status 1
// and no file.
TEST_F(RecogniseCommand, APageTheRunCannotRecogniseGivesItsMessageAndNoFile) {
    const struct {
        const char* name;
        int width, height;
        const char* message;
    } cases[] = {
        {"blank.tif", 2480, 3508, "WARNING: Recognition failed for page blank.tif, p. 1\n"},
        {"wide.tif", 33000, 200, "The page is too large to be recognised"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path page = WriteBlankPage(c.name, c.width, c.height);
        const fs::path output = m_dir / "out.musicxml";
        const SRun run = Run({page.string(), "-o", output.string()});
        EXPECT_EQ(run.status, 1) << run.err;
        // The run's own messages, one line each: for a blank page its one message.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        if (std::string(c.name) == "blank.tif") {
            EXPECT_EQ(run.err, c.message);
        }
        EXPECT_FALSE(fs::exists(output));
        EXPECT_NE(run.out.find("\"status\": \"not recognised\""), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\"musicxml\": null"), std::string::npos) << run.out;
    }
}

// Input the image library cannot read: one line naming the file, status 2, no file.
TEST_F(RecogniseCommand, UnreadableInputIsRefusedWithOneLine) {
    const std::string engraved = ReadFile(kEngravedPage);
    ASSERT_GT(engraved.size(), 1000u);
    const struct {
        const char* name;
        bool present;
        std::string bytes;
    } cases[] = {
        {"missing.tif", false, ""},
        {"text.tif", true, "This is a text file, not an image.\n"},
        {"empty.tif", true, ""},
        {"truncated.tif", true, engraved.substr(0, engraved.size() / 2)},
        {"header-only.tif", true, engraved.substr(0, 8)},
        {"hostile.tif", true, HostileTiff(1u << 20, 1u << 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path page = m_dir / c.name;
        if (c.present)
            WriteBytes(c.name, c.bytes);
        const fs::path output = m_dir / "out.musicxml";
        // The engraved page first: one bad file refuses the whole batch, as the run would have it in one
        // score.
        const SRun run = Run({kEngravedPage.string(), page.string(), "-o", output.string()});
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_EQ(run.err.rfind("quillora-recognise: " + page.string() + ": ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_FALSE(fs::exists(output));
        EXPECT_NE(run.out.find("\"status\": \"unreadable input\""), std::string::npos) << run.out;
    }
}

// The command in this process: arguments it refuses give status 2 with its message and usage, before any
// page is read or any file written.
TEST_F(RecogniseCommand, BadArgumentsAreRefusedBeforeAnythingRuns) {
    const std::string page = kEngravedPage.string();
    const std::string output = (m_dir / "out.musicxml").string();
    const std::vector<std::vector<std::string>> cases = {
        {},
        {page},
        {"-o", output},
        {page, "-o"},
        {page, "-o", output, "--threads", "0"},
        {page, "-o", output, "--threads", "two"},
        {page, "-o", output, "--colour"},
        {page, "-o", output, "--help=yes"},
        {page, "-o", output, "--setting", "529"},
        {page, "-o", output, "--setting", "99999=1"}, // not registered
        {page, "-o", output, "--setting", "529=yes"}, // a switch
        {page, "-o", output, "--setting", "525=1.5"}, // a whole number
        {page, "-o", (m_dir / "no folder" / "out.musicxml").string()},
        {page, "-o", m_dir.string()},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        std::ostringstream out, err;
        EXPECT_EQ(RunRecogniseCommand(arguments, out, err), kRecogniseBadArguments);
        EXPECT_EQ(err.str().rfind("quillora-recognise: ", 0), 0u) << err.str();
        EXPECT_TRUE(out.str().empty()) << out.str();
        EXPECT_FALSE(fs::exists(output));
    }
    // Settings that exist are taken, in both spellings of an option, and reach the run (529 looks for ossia
    // staves, which this page does not have).
    SRecogniseArguments parsed;
    std::string error;
    ASSERT_TRUE(ParseRecogniseArguments(
        {page, "--output=" + output, "--threads=3", "--setting", "529=1", "--setting=525=0", "--", "-x.tif"},
        parsed, error))
        << error;
    EXPECT_EQ(parsed.pages, (std::vector<std::string>{page, "-x.tif"}));
    EXPECT_EQ(parsed.output, output);
    EXPECT_EQ(parsed.threads, 3);
    EXPECT_EQ(parsed.settings, (std::vector<std::pair<int, std::string>>{{529, "1"}, {525, "0"}}));
    std::ostringstream out, err;
    EXPECT_EQ(RunRecogniseCommand({page, "-o", output, "--setting", "529=1"}, out, err), kRecogniseWritten)
        << err.str();
    EXPECT_TRUE(fs::is_regular_file(output));
}

// Net tables from a folder replace the built-in ones for one run: tables that answer "no" (the net's
// class 171 where it has one, else any class with margin 0) leave the page's score as the run without any
// table makes it, and a folder the run cannot use is refused first.
TEST_F(RecogniseCommand, ClassifierTablesFromAFolderReplaceTheBuiltInOnes) {
    const fs::path tables = m_dir / "tables";
    fs::create_directories(tables);
    const sagacor::Sagacor library;
    for (int i = 0; i < sagacor::Sagacor::kNetCount; ++i) {
        const sagacor::ClassListNet& net = library.GetNet(i);
        bool hasNone = false;
        for (int k = 0; k < net.GetOutputCount(); ++k)
            hasNone = hasNone || net.GetClassId(k) == 171;
        const std::vector<float> table =
            hasNone ? net_test_tables::MakeConstantAnswerTable(net, 171, 0.5f)
                    : net_test_tables::MakeConstantAnswerTable(net, net.GetClassId(0), 0.0f);
        std::ofstream(tables / (std::string(net.GetName()) + ".bin"), std::ios::binary)
            .write(reinterpret_cast<const char*>(table.data()),
                   std::streamsize(table.size() * sizeof(float)));
    }
    const fs::path plain = m_dir / "plain.musicxml", withTables = m_dir / "tables.musicxml";
    const SRun first = Run({kEngravedPage.string(), "-o", plain.string(), "--no-classifier-tables"});
    ASSERT_EQ(first.status, 0) << first.err;
    const SRun second =
        Run({kEngravedPage.string(), "-o", withTables.string(), "--classifier-tables", tables.string()});
    ASSERT_EQ(second.status, 0) << second.err;
    // The files match but for the day they were written on and the notes: the note stages take a flag
    // net's and a head net's "none" as an answer (no flag, an outline head that is none), which a net
    // without a table never gives.
    const auto withoutDate = [](std::string xml) {
        const size_t start = xml.find("<encoding-date>");
        const size_t end = xml.find("</encoding-date>");
        if (start != std::string::npos && end != std::string::npos)
            xml.erase(start, end - start);
        for (const std::string element : {"note", "backup", "forward"}) {
            const std::string open = "<" + element + ">", close = "</" + element + ">";
            for (size_t from = xml.find(open); from != std::string::npos; from = xml.find(open, from)) {
                const size_t to = xml.find(close, from);
                if (to == std::string::npos)
                    break;
                xml.erase(from, to + close.size() - from);
            }
        }
        return xml;
    };
    EXPECT_EQ(withoutDate(ReadFile(withTables)), withoutDate(ReadFile(plain)));

    // A table one float short, a folder without tables and a missing folder: status 2 naming the cause.
    const fs::path empty = m_dir / "empty";
    fs::create_directories(empty);
    fs::resize_file(tables / "TrillNet.bin", fs::file_size(tables / "TrillNet.bin") - 4);
    struct Case {
        fs::path folder;
        std::string message;
    };
    for (const Case& c : {Case{tables, "TrillNet.bin: has 532124 bytes; the net's table has 532128"},
                          Case{empty, "holds no net's table"}, Case{m_dir / "none", "not a folder"}}) {
        SCOPED_TRACE(c.folder);
        std::ostringstream out, err;
        const fs::path output = m_dir / "refused.musicxml";
        EXPECT_EQ(RunRecogniseCommand({kEngravedPage.string(), "-o", output.string(), "--classifier-tables",
                                       c.folder.string()},
                                      out, err),
                  kRecogniseBadArguments);
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        EXPECT_FALSE(fs::exists(output));
    }
    std::ostringstream out, err;
    EXPECT_EQ(RunRecogniseCommand({kEngravedPage.string(), "-o", (m_dir / "both.musicxml").string(),
                                   "--classifier-tables", tables.string(), "--no-classifier-tables"},
                                  out, err),
              kRecogniseBadArguments);
    EXPECT_NE(err.str().find("exclude each other"), std::string::npos) << err.str();
}

// The classify calls of a run, one tab-separated line a call: the pages in the order given whatever the
// number of workers, each page's calls as its recognisers made them, and a trace file the command cannot
// write refused before anything runs.
TEST_F(RecogniseCommand, TraceClassifiersWritesEveryCallOfThePagesInOrder) {
    const fs::path second = m_dir / "second.tif";
    fs::copy_file(kEngravedPage, second);
    const fs::path output = m_dir / "out.musicxml";
    const fs::path oneWorker = m_dir / "one.tsv", twoWorkers = m_dir / "two.tsv";
    const SRun run = Run({second.string(), kEngravedPage.string(), "-o", output.string(), "--threads", "2",
                          "--trace-classifiers", twoWorkers.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    std::ostringstream out, err;
    ASSERT_EQ(RunRecogniseCommand({second.string(), kEngravedPage.string(), "-o", output.string(),
                                   "--trace-classifiers", oneWorker.string()},
                                  out, err),
              kRecogniseWritten)
        << err.str();
    const std::string trace = ReadFile(twoWorkers);
    EXPECT_EQ(trace, ReadFile(oneWorker));

    const sagacor::Sagacor library;
    std::vector<std::string> names;
    for (int i = 0; i < sagacor::Sagacor::kNetCount; ++i)
        names.emplace_back(library.GetNet(i).GetName());
    std::vector<std::string> firstPage, secondPage;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        ASSERT_EQ(fields.size(), 8u) << line;
        EXPECT_NE(std::find(names.begin(), names.end(), fields[1]), names.end()) << line;
        for (size_t f = 2; f < 7; ++f)
            EXPECT_EQ(fields[f].find_first_not_of("-0123456789"), std::string::npos) << line;
        EXPECT_GT(std::stoi(fields[4]), 0) << line;
        EXPECT_GT(std::stoi(fields[5]), 0) << line;
        const std::string call = line.substr(fields[0].size());
        if (fields[0] == second.string()) {
            EXPECT_TRUE(firstPage.empty()) << "the pages come in the order given";
            secondPage.push_back(call);
        } else {
            ASSERT_EQ(fields[0], kEngravedPage.string());
            firstPage.push_back(call);
        }
    }
    // The same picture twice: the same calls.
    EXPECT_GT(firstPage.size(), 10u);
    EXPECT_EQ(firstPage, secondPage);

    for (const fs::path& bad : {m_dir / "no folder" / "t.tsv", m_dir}) {
        std::ostringstream refusedOut, refusedErr;
        EXPECT_EQ(RunRecogniseCommand({kEngravedPage.string(), "-o", (m_dir / "refused.musicxml").string(),
                                       "--trace-classifiers", bad.string()},
                                      refusedOut, refusedErr),
                  kRecogniseBadArguments);
        EXPECT_NE(refusedErr.str().find("--trace-classifiers"), std::string::npos) << refusedErr.str();
        EXPECT_FALSE(fs::exists(m_dir / "refused.musicxml"));
    }
}

// The boxes of a page the run turned for its skew are moved back onto the page as read, with a line saying
// so; a later page of a file is named with its number.
TEST_F(RecogniseCommand, TracedBoxesOfATurnedPageAreMovedBack) {
    CClassifyCallTrace trace;
    trace.AddPage("b.tif", 2, 0.0, 2480, 3508, {{"dotNet", 1, 2, 3, 4, 15, 0.5f}});
    trace.AddPage("a.tif", 1, -0.57, 2480, 3508, {{"dotNet", 1000, 2000, 71, 71, 171, 0.25f}});
    trace.AddPage("b.tif", 1, 0.0, 2480, 3508, {{"restsNet", -1, 0, 9, 9, 0, 0.0f}});
    std::vector<std::string> notes;
    std::string error;
    const fs::path file = m_dir / "trace.tsv";
    ASSERT_TRUE(trace.Write(file, {"a.tif", "b.tif"}, notes, error)) << error;
    int32_t x = 1000 + 35, y = 2000 + 35;
    ShearUnrotatePoint(2480, 3508, -0.57, x, y);
    EXPECT_NE(x, 1035); // the turn moves a point this far from the page's centre
    EXPECT_EQ(ReadFile(file), "a.tif\tdotNet\t" + std::to_string(x - 35) + "\t" + std::to_string(y - 35) +
                                  "\t71\t71\t171\t0.25\nb.tif\trestsNet\t-1\t0\t9\t9\t0\t0\n"
                                  "b.tif#2\tdotNet\t1\t2\t3\t4\t15\t0.5\n");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0],
              "a.tif: turned by -0.57 degrees before recognition; its 1 boxes are moved back onto the "
              "page as read");
}

} // namespace
