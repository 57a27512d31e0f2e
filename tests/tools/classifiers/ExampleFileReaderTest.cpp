// The net examples file as the checker reads it: every field of a record, and the files and records it
// refuses with a message instead of reading past their end or trusting their numbers.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tools/classifiers/NetExampleFiles.h"
#include "tools/classifiers/ExampleBoxes.h"
#include "tools/classifiers/ExampleFileReader.h"

namespace {

using namespace net_example_files;

// Writes small example folders with the shared helpers, opens them through the reader and compares
// what comes back. Faults surface at two points: a missing file, wrong size or bad page list makes
// Open return no reader, while a bad field inside a record passes Open and is refused by Read.
// Either way the reason arrives in the error string.
class ExampleFileReader : public TempFolderTest {};

TEST_F(ExampleFileReader, ReadsEveryFieldOfEveryRecordInAnyOrder) {
    // The values run net, class, split, picture pattern, source, origin, page, box. Each field
    // differs between the two records, so one read from the wrong record shows up. The last
    // argument makes three pages, which leaves page 2 as the highest valid one.
    WriteExamples(Folder(),
                  {{kDotNet, 15, 0, 3, 5, 1, 2, TBox{-4, 7, 29, 31}},
                   {kMusicalSymbolsNet, kOtherInkClass, 1, 9, 2, 0, 0, TBox{100000, 2, 1, 65535}}},
                  3);
    std::string error;
    std::unique_ptr<CExampleFileReader> reader = CExampleFileReader::Open(Folder(), error);
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ(reader->GetCount(), 2u);
    EXPECT_EQ(reader->GetPageIds(), (std::vector<std::string>{"page-0", "page-1", "page-2"}));

    SNetExample example;
    // The second record first: a reader that only steps forward would read the first.
    ASSERT_TRUE(reader->Read(1, example, error)) << error;
    EXPECT_EQ(example.net, kMusicalSymbolsNet);
    EXPECT_EQ(example.classId, -1);
    EXPECT_EQ(example.split, kHeldOutSplit);
    EXPECT_EQ(example.picture, Picture(9));
    EXPECT_EQ(example.box, (TBox{100000, 2, 1, 65535}));

    ASSERT_TRUE(reader->Read(0, example, error)) << error;
    EXPECT_EQ(example.net, kDotNet);
    EXPECT_EQ(example.classId, 15);
    EXPECT_EQ(example.split, kTrainingSplit);
    EXPECT_EQ(example.source, 5);
    EXPECT_EQ(example.origin, 1);
    EXPECT_EQ(example.page, 2u);
    EXPECT_EQ(example.box, (TBox{-4, 7, 29, 31}));
    EXPECT_EQ(example.picture, Picture(3));

    // With a count of 2 the valid numbers are 0 and 1, so 2 is the first past the end.
    EXPECT_FALSE(reader->Read(2, example, error));
    EXPECT_NE(error.find("record 2"), std::string::npos) << error;
}

TEST_F(ExampleFileReader, AFileThatDoesNotHoldWhatItsHeaderSaysIsRefused) {
    const SRecord dot{kDotNet, 15};
    struct SCase {
        const char* what;
        std::function<void(const fs::path&)> spoil;
        const char* message;
    };
    const SCase cases[] = {
        {"no examples.bin", [](const fs::path& f) { fs::remove(f / "examples.bin"); },
         "examples.bin: cannot be read"},
        {"no pages.txt", [](const fs::path& f) { fs::remove(f / "pages.txt"); }, "pages.txt: cannot be read"},
        {"a folder for examples.bin",
         [](const fs::path& f) {
             // The file has to go before a folder can take its name. On Linux a folder can be
             // opened for reading and fails only at the read, so testing the opening alone would
             // miss this case.
             fs::remove(f / "examples.bin");
             fs::create_directory(f / "examples.bin");
         },
         "examples.bin: cannot be read"},
        {"shorter than the header", [](const fs::path& f) { WriteFile(f / "examples.bin", "QNEX"); },
         "shorter than its 8-byte header"},
        {"another format",
         [&](const fs::path& f) {
             // Everything after the first four bytes is kept, so the count and size still fit and
             // the format mark alone is wrong.
             WriteFile(f / "examples.bin", "QLEX" + ReadFile(f / "examples.bin").substr(4));
         },
         "does not start with \"QNEX\""},
        {"a record cut short",
         [](const fs::path& f) {
             const std::string bytes = ReadFile(f / "examples.bin");
             WriteFile(f / "examples.bin", bytes.substr(0, bytes.size() - 1));
         },
         "the header counts 2 records (1752 bytes) but the file has 1751 bytes"},
        {"a count past the records",
         [](const fs::path& f) {
             std::string bytes = ReadFile(f / "examples.bin");
             // The count sits little-endian in bytes 4 to 7, so 2 becomes 0x80000002, or
             // 2147483650. At 872 bytes a record, a 32-bit product would wrap to 1744, the true
             // size of two records, and the file would pass; the size has to be worked out in a
             // wider type.
             bytes[7] = char(0x80);
             WriteFile(f / "examples.bin", bytes);
         },
         "the header counts 2147483650 records"},
        {"a page line without a tab",
         [](const fs::path& f) { WriteFile(f / "pages.txt", "page-0\tp.tif\npage-1\n"); },
         "pages.txt: line 2 is not <page id><tab><image path>"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier case may have left a folder in place of examples.bin, so each one starts from
        // nothing.
        fs::remove_all(Folder() / "examples");
        WriteExamples(Folder() / "examples", {dot, dot});
        c.spoil(Folder() / "examples");
        std::string error;
        EXPECT_FALSE(CExampleFileReader::Open(Folder() / "examples", error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST_F(ExampleFileReader, ARecordWithAFieldOutOfRangeIsRefusedByNumber) {
    struct SCase {
        SRecord record;
        const char* message;
    };
    // Classes are checked against the record's own net: 171 is valid for dotNet but not for
    // musicalSymbolsNet. Of the negative classes -1 stands for other ink and is accepted, as
    // record 0 shows, while -2 is not.
    const SCase cases[] = {
        {{21, 15}, "record 1 names net 21; the nets are 0 to 20"},
        {{kDotNet, 15, 1, 0, 6}, "record 1 has source 6"},
        {{kDotNet, 15, 2}, "split 2"},
        {{kDotNet, 15, 1, 0, 0, 2}, "origin 2"},
        {{kDotNet, 15, 1, 0, 0, 0, 2}, "record 1 names page 2 but pages.txt lists 2"},
        {{kDotNet, 16}, "record 1 has class 16, which net dotNet does not have"},
        {{kMusicalSymbolsNet, 171}, "class 171, which net musicalSymbolsNet does not have"},
        {{kRestsNet, -2}, "class -2, which net restsNet does not have"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.message);
        WriteExamples(Folder(), {{kDotNet, kOtherInkClass}, c.record}, 2);
        std::string error;
        // Open succeeds although record 1 is bad, because fields are checked when a record is
        // read; record 0 stays readable.
        std::unique_ptr<CExampleFileReader> reader = CExampleFileReader::Open(Folder(), error);
        ASSERT_TRUE(reader) << error;
        SNetExample example;
        EXPECT_TRUE(reader->Read(0, example, error)) << error;
        EXPECT_FALSE(reader->Read(1, example, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

} // namespace
