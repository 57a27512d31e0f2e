#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tools/textclassifier/TableFiles.h"

namespace fs = std::filesystem;

namespace {

int32_t ReadInt32(const std::vector<uint8_t>& table, size_t classIndex, bool maximum, int feature) {
    const size_t offset =
        (classIndex * 2 * kTrainedFeatureCount + (maximum ? kTrainedFeatureCount : 0) + size_t(feature)) * 4;
    uint32_t bits = 0;
    for (int b = 3; b >= 0; --b)
        bits = (bits << 8) | table[offset + size_t(b)];
    return int32_t(bits);
}

TEST(TableFiles, RangesHoldEveryTrainingGlyphInLittleEndianInt32InTheClassOrder) {
    const std::vector<std::string> names = RangeClassNames();
    ASSERT_EQ(names.size(), kRangeClassCount);
    EXPECT_EQ(names[0], "1");
    EXPECT_EQ(names[9], "a");
    EXPECT_EQ(names[35], "_A");
    EXPECT_EQ(names[51], "_Y");
    EXPECT_EQ(names[52], "sa");
    EXPECT_EQ(names[65], "st");

    FeatureRow g1{}, g2{};
    g1[0] = 1.5;
    g2[0] = 3.2;
    g1[182] = -2.5;
    g2[182] = 7;
    std::vector<std::vector<const FeatureRow*>> perClass(kRangeClassCount);
    perClass[65] = {&g1, &g2};
    const std::vector<uint8_t> table = MakeRangeTable(perClass);
    ASSERT_EQ(table.size(), 96624u);
    EXPECT_EQ(ReadInt32(table, 65, false, 0), 1);
    EXPECT_EQ(ReadInt32(table, 65, true, 0), 4);
    EXPECT_EQ(ReadInt32(table, 65, false, 182), -3);
    EXPECT_EQ(ReadInt32(table, 65, true, 182), 7);
    EXPECT_EQ(ReadInt32(table, 65, false, 5), 0);
    EXPECT_EQ(ReadInt32(table, 0, true, 0), 0); // a class without glyphs: the empty range
}

TEST(TableFiles, FilesAreReplacedWholeAndListedWithTheirSha256) {
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const fs::path folder =
        fs::temp_directory_path() / ("textclassifier-files-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::string error;
    ASSERT_TRUE(WriteFileSafely(folder / "a.bin", "old and longer", error)) << error;
    ASSERT_TRUE(WriteFileSafely(folder / "a.bin", "abc", error)) << error;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()),
              1); // no temporary left
    std::string list;
    ASSERT_TRUE(MakeChecksumList(folder, {"a.bin"}, list, error)) << error;
    EXPECT_EQ(list, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  a.bin\n");
    EXPECT_FALSE(MakeChecksumList(folder, {"missing.bin"}, list, error));
    EXPECT_FALSE(WriteFileSafely(folder / "no-such-folder" / "b.bin", "x", error));
    EXPECT_NE(error.find("b.bin"), std::string::npos);
    fs::remove_all(folder);
}

} // namespace
