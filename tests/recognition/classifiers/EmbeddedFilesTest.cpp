/*
 * Checks that embedded files read back unchanged, that the compiled-in classifier tables load, and
 * that the build step refuses tables of the wrong shape. The first tests look files up by name in
 * the running program. The fixture EmbeddingBuildCheck instead writes tables to a temporary
 * folder, runs cmake on them as a separate process, and judges its exit status and messages. The
 * last test builds a small project twice, first without tables and then with a net's table that is
 * too short.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/classifiers/CharClassifier.h"
#include "recognition/classifiers/EmbeddedFiles.h"
#include "recognition/classifiers/FeatureVector.h"
#include "tests/recognition/classifiers/HandMadeCharClassifierTables.h"

// The test files this program embeds (tests/data/classifiers/embedding-*.bin).
extern "C" const unsigned char quillora_test_embedded_files[];

namespace {

// A file that cannot be opened gives an empty vector, not an error, so the caller must check for
// that.
std::vector<std::byte> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::byte> result(bytes.size());
    std::memcpy(result.data(), bytes.data(), bytes.size());
    return result;
}

} // namespace

TEST(EmbeddedFiles, TestFilesReadBackWithTheirLengthBytesAndAlignment) {
    const std::filesystem::path folder = std::filesystem::path(QUILLORA_TEST_DATA) / "classifiers";
    for (const char* name : {"embedding-sample", "embedding-second"}) {
        const std::vector<std::byte> expected = ReadFile(folder / (std::string(name) + ".bin"));
        ASSERT_FALSE(expected.empty()) << name;
        const std::span<const std::byte> embedded = FindEmbeddedFile(quillora_test_embedded_files, name);
        // The sizes must agree before the contents are compared, because std::equal reads as many
        // bytes from expected as embedded has.
        ASSERT_EQ(embedded.size(), expected.size()) << name;
        EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), expected.begin())) << name;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(embedded.data()) % 8, 0u) << name;
    }
    // Only the whole name without its extension is found; "embedding" begins both names and still
    // matches neither.
    EXPECT_TRUE(FindEmbeddedFile(quillora_test_embedded_files, "embedding").empty());
    EXPECT_TRUE(FindEmbeddedFile(quillora_test_embedded_files, "embedding-sample.bin").empty());
}

TEST(EmbeddedFiles, CompiledInTreeLoadsWhole) {
    // Built with the trained tables, the tree binds every node; built without them, it is "not loaded".
    const bool present = !FindClassifierTable("text-tree").empty();
    CCharClassifier classifier;
    EXPECT_EQ(classifier.IsLoaded(), present);
    // The ranges are judged by their own table, since either table may be there without the other.
    EXPECT_EQ(classifier.HasClassRanges(), !FindClassifierTable("text-ranges").empty());
    if (present) {
        std::array<SvmNodeModel, kCharClassifierNodeCount> models;
        EXPECT_TRUE(ReadCharClassifierTree(FindClassifierTable("text-tree"), models));
    } else {
        EXPECT_EQ(classifier.Classify(CVector(kSvmFeatureCount)), "*");
        EXPECT_FALSE(classifier.IsOutsideClassRanges(CVector(kSvmFeatureCount), 0, 'a'));
    }
}

// The build step that checks and embeds the classifier tables, run on files of a temporary folder.
class EmbeddingBuildCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // string, and m_dir takes it only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "quillora-embed-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::filesystem::path Write(const std::string& name, const std::vector<std::byte>& bytes) {
        // The stream is a temporary that is closed at the end of the statement, so the bytes are
        // on disk before cmake is started. A file of the same name is replaced, and a folder
        // within name must already exist.
        std::ofstream(m_dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return m_dir / name;
    }
    // Runs cmake with the arguments (each quoted here); answers its exit status and fills its messages.
    int RunCMake(const std::vector<std::string>& arguments, std::string& messages) {
        const std::filesystem::path log = m_dir / "log.txt";
        std::string command = "\"" + std::string(QUILLORA_CMAKE_COMMAND) + "\"";
        for (const std::string& argument : arguments)
            command += " \"" + argument + "\"";
        // Standard output is redirected first and the error stream then joined to it, so both end
        // up in the log. Each run starts the log afresh, and messages holds only the latest run.
        command += " >\"" + log.string() + "\" 2>&1";
        // This is the raw status from the shell, so callers compare it only with 0.
        const int status = std::system(command.c_str());
        std::ifstream in(log);
        messages.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return status;
    }
    // Runs the step on file with the library's checks.
    int Check(const std::filesystem::path& file, std::string& messages) {
        // The definitions stand before -P because cmake must know them when it starts the script.
        // The quotes added by RunCMake also keep the "|" between the checks from being taken as a
        // shell pipe.
        return RunCMake({"-DFILES=" + file.string(),
                         "-DCHECKS=" + std::string(QUILLORA_CLASSIFIER_TABLE_CHECKS), "-P",
                         QUILLORA_EMBED_FILES_STEP},
                        messages);
    }

    std::filesystem::path m_dir;
};

TEST_F(EmbeddingBuildCheck, WellFormedTablesPassAndWrongOnesFailNamingTheFile) {
    std::string messages;
    EXPECT_EQ(Check(Write("text-ranges.bin", MakeRangeTable(0, 1)), messages), 0) << messages;
    // The models have 1, 2 or 3 support vectors in turn, so the step passes only if it moves on by
    // each model's own size.
    EXPECT_EQ(
        Check(Write("text-tree.bin", MakeRoutingTree("a", false, [](int32_t node) { return 1 + node % 3; })),
              messages),
        0)
        << messages;

    // A whole table has 66 classes x 183 features x 8 bytes = 96624 bytes; one byte less must be
    // reported as 96623.
    std::vector<std::byte> ranges = MakeRangeTable(0, 1);
    ranges.pop_back();
    EXPECT_NE(Check(Write("text-ranges.bin", ranges), messages), 0);
    EXPECT_NE(messages.find("text-ranges.bin has 96623 bytes"), std::string::npos) << messages;

    std::vector<std::byte> tree = MakeRoutingTree("a");
    tree.resize(tree.size() - sizeof(double));
    EXPECT_NE(Check(Write("text-tree.bin", tree), messages), 0);
    EXPECT_NE(messages.find("text-tree.bin: model 133 of 133"), std::string::npos) << messages;
    // The tree was already one double short, so adding two makes it one too long. All 133 models
    // then read well, and only the total length is wrong.
    tree.resize(tree.size() + 2 * sizeof(double));
    EXPECT_NE(Check(Write("text-tree.bin", tree), messages), 0);
    EXPECT_NE(messages.find("text-tree.bin: 133 models take"), std::string::npos) << messages;
    // Made anew because the resizing above changed the last model.
    tree = MakeRoutingTree("a");
    tree[16] = std::byte{1}; // the first model's second count
    EXPECT_NE(Check(Write("text-tree.bin", tree), messages), 0);
    EXPECT_NE(messages.find("text-tree.bin: model 1 of 133 has 1 support vectors but counts 1 and 1"),
              std::string::npos)
        << messages;
}

TEST_F(EmbeddingBuildCheck, NetTablesAndLinearBlocksMustHaveTheirExactLengths) {
    struct Case {
        const char* name;
        size_t bytes;
    };
    // A net's table holds 132830 + 101 x classes floats; a linear classifier's block 7347 bytes.
    for (const Case& c : {Case{"wholeNotesOnLinesNet.bin", 4 * 133032}, Case{"TrillNet.bin", 4 * 133032},
                          Case{"all.bin", 4 * 142223}, Case{"restsNet.bin", 4 * 133941},
                          Case{"jump-sign-classifier.bin", 7347}, Case{"note-prefix-classifier.bin", 7347}}) {
        SCOPED_TRACE(c.name);
        std::string messages;
        // The contents are all zeros and still pass, so only the length is checked for these
        // files. Four bytes less is one float of a net's table.
        EXPECT_EQ(Check(Write(c.name, std::vector<std::byte>(c.bytes)), messages), 0) << messages;
        EXPECT_NE(Check(Write(c.name, std::vector<std::byte>(c.bytes - 4)), messages), 0);
        EXPECT_NE(messages.find(std::string(c.name) + " has " + std::to_string(c.bytes - 4) + " bytes"),
                  std::string::npos)
            << messages;
    }
}

namespace {

// The file names of the configure line listing absent tables, sorted; "-" when messages hold no such line.
std::vector<std::string> AbsentTables(const std::string& messages) {
    const std::string lead = "Classifier tables absent, left empty:";
    const size_t start = messages.find(lead);
    // No table is called "-", so a missing line cannot be mistaken for an empty list of absent
    // tables.
    if (start == std::string::npos)
        return {"-"};
    // The text is cut at the end of the line. If the message ends without a newline, find gives
    // npos and substr simply stops at the end of the text. The names are then split at white space
    // and sorted, so the order in which cmake lists them does not matter.
    std::istringstream line(
        messages.substr(start + lead.size(), messages.find('\n', start) - start - lead.size()));
    std::vector<std::string> names{std::istream_iterator<std::string>(line),
                                   std::istream_iterator<std::string>()};
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(EmbeddingBuildCheck, AbsentTablesAreListedAtConfigureAndAWrongLengthFailsTheBuild) {
    // A project that embeds a folder of tables as the recognition library does, with the library's checks,
    // built with this build's generator and compiler.
    const std::filesystem::path tables = m_dir / "tables";
    std::filesystem::create_directory(tables);
    // The checks arrive as one string parted by "|", which the generated project turns into the
    // ";" of a cmake list.
    std::ofstream(m_dir / "CMakeLists.txt")
        << "cmake_minimum_required(VERSION 3.20)\n"
        << "project(embed_check CXX)\n"
        << "include(\"" << QUILLORA_EMBED_FILES_MODULE << "\")\n"
        << "string(REPLACE \"|\" \";\" checks \"" << QUILLORA_CLASSIFIER_TABLE_CHECKS << "\")\n"
        << "add_library(tables STATIC)\n"
        << "quillora_embed_folder(tables SYMBOL check_tables LABEL \"Classifier tables\" FOLDER \""
        << tables.string() << "\" CHECKS ${checks})\n";
    std::vector<std::string> expected;
    std::istringstream checks(QUILLORA_CLASSIFIER_TABLE_CHECKS);
    // Each check reads as a file name, "=" and its rule; the part before "=" is what the configure
    // line must list.
    for (std::string check; std::getline(checks, check, '|');)
        expected.push_back(check.substr(0, check.find('=')));
    std::sort(expected.begin(), expected.end());
    // Guards against an empty or badly split list, with which the comparison below would prove
    // little.
    ASSERT_GT(expected.size(), 20u);

    // Without table files the project configures, listing every table, and builds.
    const std::string build = (m_dir / "build").string();
    std::string messages;
    ASSERT_EQ(RunCMake({"-S", m_dir.string(), "-B", build, "-G", QUILLORA_CMAKE_GENERATOR,
                        "-DCMAKE_MAKE_PROGRAM=" + std::string(QUILLORA_CMAKE_MAKE_PROGRAM),
                        "-DCMAKE_CXX_COMPILER=" + std::string(QUILLORA_CXX_COMPILER)},
                       messages),
              0)
        << messages;
    EXPECT_EQ(AbsentTables(messages), expected) << messages;
    ASSERT_EQ(RunCMake({"--build", build}, messages), 0) << messages;

    // A net's table one float short: the build configures again, no longer listing it, and fails naming it.
    Write("tables/dotNet.bin", std::vector<std::byte>(532128 - 4));
    // The full length is 4 x 133032 = 532128 bytes, a net with 2 classes.
    EXPECT_NE(RunCMake({"--build", build}, messages), 0) << messages;
    EXPECT_NE(messages.find("dotNet.bin has 532124 bytes; it must have exactly 532128"), std::string::npos)
        << messages;
    // The messages still come from the failed build, which include those of the repeated
    // configure, so the list must lack just this one name.
    expected.erase(std::find(expected.begin(), expected.end(), "dotNet.bin"));
    EXPECT_EQ(AbsentTables(messages), expected) << messages;
}
