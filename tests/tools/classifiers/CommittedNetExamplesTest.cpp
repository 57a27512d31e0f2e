// The committed examples of the compiled-in nets' test: which held-out examples are picked, the picture and
// index files written for them and read back, and the index lines the reader refuses.
#include <array>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/classifiers/Sagacor.h"
#include "tests/recognition/classifiers/NetTestTables.h"
#include "tests/tools/classifiers/NetExampleFiles.h"
#include "tools/classifiers/CommittedNetExamples.h"
#include "tools/classifiers/ExampleBoxes.h"

namespace {

using namespace net_example_files;

// Answers at records 100, 101, ... with these labels, classes and margins.
std::vector<SHeldOutAnswer> Answers(const std::vector<std::tuple<int, int, float>>& answers) {
    // Each record number is taken from the size before the push, so the first answer gets 100, the
    // second 101, and so on.
    std::vector<SHeldOutAnswer> result;
    for (const auto& [label, classId, margin] : answers)
        result.push_back(SHeldOutAnswer{uint32_t(100 + result.size()), label, classId, margin});
    return result;
}

// Each case gives a list of answers and a count, and the expected picks follow from the label, the
// answered class, the margin and the place in the list.
TEST(CommittedNetExamples, PicksRightAndSureAnswersSpreadOverClasses) {
    struct SCase {
        const char* what;
        std::vector<SHeldOutAnswer> answers;
        int count;
        // Positions in answers, not record numbers: pick 4 is the answer whose record is 104.
        std::vector<size_t> picks;
    };
    // In the first case a margin of 0.5 is still sure and 0.4 is not, and asking for 10 gives just
    // the two that qualify. In the second, taking classes in turn shares 5 picks as 2, 2 and 1.
    // The six answers of class 10 split into two halves, 0-2 and 3-5, whose middles are 1 and 4.
    // In the last, two of three classes are taken, 10 and 30. Class 10 gives position 3 and class
    // 30 position 0, and the result is sorted by position.
    const SCase cases[] = {
        {"only right and sure answers, other ink left out",
         Answers({{15, 15, 0.8f}, {15, 171, 0.9f}, {15, 15, 0.4f}, {-1, 120, 0.1f}, {171, 171, 0.5f}}),
         10,
         {0, 4}},
        {"each class in turn, evenly over a class's answers",
         Answers({{10, 10, 1.f},
                  {10, 10, 1.f},
                  {10, 10, 1.f},
                  {10, 10, 1.f},
                  {10, 10, 1.f},
                  {10, 10, 1.f},
                  {20, 20, 1.f},
                  {20, 20, 1.f},
                  {30, 30, 1.f}}),
         5,
         {1, 4, 6, 7, 8}},
        {"fewer picks than classes: classes evenly spaced",
         Answers({{1, 1, 1.f}, {2, 2, 1.f}, {3, 3, 1.f}, {4, 4, 1.f}, {5, 5, 1.f}}),
         2,
         {1, 3}},
        {"classes by id, picks in record order",
         Answers({{30, 30, 1.f}, {10, 10, 1.f}, {20, 20, 1.f}, {10, 10, 1.f}}),
         2,
         {0, 3}},
        {"none asked", Answers({{1, 1, 1.f}}), 0, {}},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(PickCommittedExamples(c.answers, c.count), c.picks) << c.what;
}

// A suite name of its own, because GoogleTest does not let TEST and TEST_F share one.
class CommittedNetExampleFiles : public TempFolderTest {};

TEST_F(CommittedNetExampleFiles, PicturesAndIndexAreWrittenAndReadBack) {
    net_test_tables::CNetTableSet tables;
    {
        // The library ends with this block while the tables are used after it, so nothing the
        // tables keep may refer to it.
        const sagacor::Sagacor library;
        // With 15 as the constant answer, the dotNet example labelled 171 below is answered
        // wrongly and must not be committed.
        tables.Add(library.GetNet(kDotNet),
                   net_test_tables::MakeConstantAnswerTable(library.GetNet(kDotNet), 15, 0.8f));
        tables.Add(library.GetNet(kRestsNet),
                   net_test_tables::MakeConstantAnswerTable(library.GetNet(kRestsNet), 116, 0.9f));
    }
    // The third value is 1 for a held-out example and the last one chooses the picture. The
    // restsNet example with 0 therefore must not turn up among the written ones.
    WriteExamples(Folder() / "examples", {{kDotNet, 15, 1, 1},
                                          {kDotNet, 15, 1, 2},
                                          {kDotNet, 15, 1, 3},
                                          {kDotNet, 171, 1, 4},
                                          {kRestsNet, 116, 1, 7},
                                          {kRestsNet, 116, 0, 8}});
    SNetCheckResult result;
    std::string error;
    // The answers gathered here in result.nets are what the examples are later picked from, so the
    // test stops if the check fails.
    ASSERT_TRUE(CheckHeldOutExamples(tables, {kDotNet, kRestsNet},
                                     SNetCheckRequest{Folder() / "examples", Folder() / "out", {}}, result,
                                     error))
        << error;
    // A picture of an earlier index goes; other files stay.
    const fs::path folder = Folder() / "committed";
    fs::create_directories(folder);
    WriteFile(folder / "dotNet-7.raw", "old");
    WriteFile(folder / "notes.txt", "kept");
    // It begins with the net's name, but no number follows the dash, so it does not count as a
    // picture of an earlier index.
    WriteFile(folder / "dotNet-old.raw", "kept");

    std::vector<SCommittedNetExample> written;
    ASSERT_TRUE(WriteCommittedNetExamples(result.nets, Folder() / "examples", folder, 2, written, error))
        << error;
    // The count of 2 holds for each net: dotNet gives two, restsNet has just one right held-out
    // answer.
    ASSERT_EQ(written.size(), 3u);
    const std::string index = ReadFile(folder / "net-examples.txt");
    // The leading line break means the rows must start on a fresh line after some earlier text.
    // File numbers start again from 0 for each net.
    EXPECT_NE(
        index.find("\ndotNet\tdotNet-0.raw\t15\ndotNet\tdotNet-1.raw\t15\nrestsNet\trestsNet-0.raw\t116\n"),
        std::string::npos)
        << index;
    // dotNet has three right answers, from pictures 1, 2 and 3. Two picks spread evenly over them
    // take the first and the last.
    const std::array<uint8_t, 841> first = Picture(1);
    const std::array<uint8_t, 841> last = Picture(3);
    EXPECT_EQ(ReadFile(folder / "dotNet-0.raw"), std::string(first.begin(), first.end()));
    EXPECT_EQ(ReadFile(folder / "dotNet-1.raw"), std::string(last.begin(), last.end()));
    EXPECT_FALSE(fs::exists(folder / "dotNet-7.raw"));
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    EXPECT_TRUE(fs::exists(folder / "dotNet-old.raw"));

    std::vector<SCommittedNetExample> read;
    ASSERT_TRUE(ReadCommittedNetExamples(folder, read, error)) << error;
    ASSERT_EQ(read.size(), written.size());
    // Reading must keep the order of writing, since the entries are compared by position.
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].net, written[i].net);
        EXPECT_EQ(read[i].file, written[i].file);
        EXPECT_EQ(read[i].classId, written[i].classId);
        EXPECT_EQ(read[i].picture, written[i].picture);
    }
    // Compared with the source picture as well, so that a mistake shared by writing and reading
    // would still show.
    EXPECT_EQ(read[2].picture, Picture(7));
}

TEST_F(CommittedNetExampleFiles, AnIndexLineThatDoesNotNameAPictureOfTheFolderIsRefused) {
    const std::array<uint8_t, 841> picture = Picture(0);
    // A good picture, so that the lines naming it are refused for their own form and not for the
    // file.
    WriteFile(Folder() / "dotNet-0.raw", std::string(picture.begin(), picture.end()));
    // One byte less than the 841 a picture needs.
    WriteFile(Folder() / "short.raw", std::string(840, '\x7f'));
    struct SCase {
        const char* index; // null for none
        // A part of the expected error, looked for anywhere in the text.
        const char* message;
    };
    const SCase cases[] = {
        {nullptr, "net-examples.txt: cannot be read"},
        {"# comment\ndotNet\tdotNet-0.raw\n", "line 2 is not <net><tab><file><tab><class>"},
        {"dotNet\tdotNet-0.raw\tfifteen\n", "line 1 is not"},
        {"dotNet\tdotNet-0.raw\t15\textra\n", "line 1 is not"},
        {"\tdotNet-0.raw\t15\n", "line 1 is not"},
        {"dotNet\t../dotNet-0.raw\t15\n", "names '../dotNet-0.raw', not a file of the folder"},
        {"dotNet\t..\t15\n", "names '..', not a file of the folder"},
        {"dotNet\tshort.raw\t15\n", "short.raw: is not a picture of 841 bytes"},
        {"dotNet\tmissing.raw\t15\n", "missing.raw: is not a picture of 841 bytes"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.message);
        // Clears the index of the previous case, so that a null index really means no file.
        // Removing a file that does not exist is no error here.
        fs::remove(Folder() / "net-examples.txt");
        if (c.index)
            WriteFile(Folder() / "net-examples.txt", c.index);
        std::vector<SCommittedNetExample> read;
        std::string error;
        EXPECT_FALSE(ReadCommittedNetExamples(Folder(), read, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // Comments and empty lines are passed over.
    WriteFile(Folder() / "net-examples.txt", "# net, file, class\n\ndotNet\tdotNet-0.raw\t-1\n");
    std::vector<SCommittedNetExample> read;
    std::string error;
    ASSERT_TRUE(ReadCommittedNetExamples(Folder(), read, error)) << error;
    // One example from three lines: the comment and the empty line add no entry.
    ASSERT_EQ(read.size(), 1u);
    // A negative class is a valid number for the reader, although the picking above leaves out
    // answers labelled -1.
    EXPECT_EQ(read[0].classId, -1);
}

} // namespace
