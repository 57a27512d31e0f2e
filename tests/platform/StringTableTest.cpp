/*
 * Covers both ends of the string table: looking up texts by id in the running program, and the
 * build tool that turns text files into C++ source. The tool is run as a separate process on small
 * input files in a temporary folder. Compile writes the inputs and starts the tool, and Errors
 * then reads what that run wrote to its error stream. Accepted input is judged by the generated
 * source, rejected input by exit status and message.
 */
#include "platform/StringTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The \n escape arrives as a real line break, while the %1 placeholder stays in the text for the
// caller to fill.
TEST(StringTable, LoadsCompiledTextsWithEscapes) {
    EXPECT_EQ(LoadString(24902), "Cannot write the file:\n%1");
    EXPECT_EQ(LoadString(24904), "The file is damaged: its data ends before the end of a record.");
}

// An absent id is not an error. The ids tried are both ends of the 32-bit range and one close to
// those in use.
TEST(StringTable, UnknownIdGivesEmptyText) {
    EXPECT_EQ(LoadString(0), "");
    EXPECT_EQ(LoadString(4294967295u), "");
    EXPECT_EQ(LoadString(24899), "");
}

// Runs the build tool on the given files (name, content); returns its exit status and fills the output.
class StringTableCompilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep test processes running side by side out of each other's
        // files.
        m_dir = std::filesystem::temp_directory_path() /
                ("quillora_strings_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // The result is the raw status from std::system, so compare it with zero only. Names go into
    // the shell command as they are and must be plain words.
    int Compile(const std::vector<std::pair<std::string, std::string>>& files,
                std::string* output = nullptr) {
        std::string command = std::string(QUILLORA_STRING_COMPILER) + " " + (m_dir / "out.cpp").string();
        for (const auto& [name, content] : files) {
            // Binary mode keeps CRLF and invalid bytes unchanged, and the temporary stream is
            // closed at the end of this statement, before the tool runs.
            std::ofstream(m_dir / name, std::ios::binary) << content;
            command += " " + (m_dir / name).string();
        }
        command += " 2>" + (m_dir / "err.txt").string();
        int status = std::system(command.c_str());
        if (output) {
            std::ifstream in(m_dir / "out.cpp", std::ios::binary);
            output->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return status;
    }
    // Each Compile overwrites this file, so call it before the next run.
    std::string Errors() {
        std::ifstream in(m_dir / "err.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path m_dir;
};

TEST_F(StringTableCompilerTest, AcceptsCommentsBlankLinesCrlfEscapesAndUtf8) {
    std::string out;
    ASSERT_EQ(Compile({{"a.txt", "\xEF\xBB\xBF# comment\n\n7\tx\\ty\\nz\\\\w\r\n3\t\n"},
                       {"b.txt", "5\tGr\xC3\xBC\xC3\x9F \"q\"\n9\ta\\rb\n"}},
                      &out),
              0)
        << Errors();
    // Sorted by id; escapes turned into bytes, written as octal escapes.
    auto p3 = out.find("{3u, \"\", 0u}");
    // The number after the text counts bytes, not characters: G, r, two bytes each for the two
    // umlaut-file letters, a space and "q" in quotes make 10. Octal escapes end after three
    // digits, so following text cannot be absorbed into them.
    auto p5 = out.find("{5u, \"Gr\\303\\274\\303\\237 \\\"q\\\"\", 10u}");
    auto p7 = out.find("{7u, \"x\\011y\\012z\\\\w\", 7u}");
    ASSERT_NE(p3, std::string::npos) << out;
    ASSERT_NE(p5, std::string::npos) << out;
    ASSERT_NE(p7, std::string::npos) << out;
    EXPECT_NE(out.find("{9u, \"a\\015b\", 3u}"), std::string::npos) << out;
    // Id 5 comes from b.txt but must land between 3 and 7 from a.txt, so sorting has to span all
    // inputs.
    EXPECT_LT(p3, p5);
    EXPECT_LT(p5, p7);
    EXPECT_NE(out.find("kStringTableCount = 4;"), std::string::npos);
}

TEST_F(StringTableCompilerTest, RejectsFaultyFiles) {
    // Each message is a fragment the error output must contain; "a.txt:2: id 9" also fixes the
    // reported line. 4294967296 is one more than the largest 32-bit id. The last case ends inside
    // a two-byte character, with no line end after it.
    struct SCase {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        const char* message;
    } cases[] = {
        {"duplicate across files", {{"a.txt", "1\tone\n"}, {"b.txt", "1\tuno\n"}}, "already defined at"},
        {"duplicate in one file", {{"a.txt", "9\tx\n9\ty\n"}}, "a.txt:2: id 9"},
        {"space instead of tab", {{"a.txt", "1 one\n"}}, "a.txt:1: expected"},
        {"no id", {{"a.txt", "\tone\n"}}, "expected"},
        {"id too large", {{"a.txt", "4294967296\tx\n"}}, "32 bits"},
        {"unknown escape", {{"a.txt", "1\ta\\qb\n"}}, "unknown escape"},
        {"lone backslash", {{"a.txt", "1\tab\\\n"}}, "lone backslash"},
        {"invalid UTF-8", {{"a.txt", "1\t\x80\x80\n"}}, "UTF-8"},
        {"truncated UTF-8", {{"a.txt", "1\tab\xC3"}}, "UTF-8"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(Compile(c.files), 0) << c.what;
        EXPECT_NE(Errors().find(c.message), std::string::npos) << c.what << ": " << Errors();
    }
}

} // namespace
