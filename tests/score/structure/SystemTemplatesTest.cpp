/*
 * Checks how CSystemTemplates reads a text file of template entries and how a loaded entry fills a
 * TStaffLayout. The fixture gives the running test a folder, Write puts the text in one fixed file
 * there, and the reader is constructed from the returned path. The text starts with an entry
 * count; an entry is a header line followed by as many staff lines as the third number after its
 * file name announces. Damage in the text shows up as a smaller count, so the tests check GetCount
 * before they look at an entry. The last test needs no file and checks the start values and
 * copying of CNewScoreSettings.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "score/structure/SystemTemplates.h"

namespace fs = std::filesystem;

namespace {

// A system-templates file with the text, in a folder of the test's own.
class SystemTemplatesFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path, so tests of this fixture that run at the same time
        // in separate processes do not overwrite each other's file.
        folder = fs::temp_directory_path() /
                 ("systempl-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(folder);
    }
    // Runs after a failed ASSERT too, so the folder does not stay behind.
    void TearDown() override { fs::remove_all(folder); }
    fs::path Write(const std::string& text) {
        const fs::path path = folder / "SysTempl.dat";
        // Binary mode keeps "\n" a single byte on every platform. The unnamed stream is destroyed
        // at the end of this statement, which flushes and closes the file before a reader opens
        // it.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // An entry with one staff whose flags word is the given one.
    static std::string Entry(const std::string& identifier, const std::string& flags = "0x0007") {
        // The 1 after "3 4" is the staff count and has to match the single staff line that
        // follows.
        return identifier + " f.zud 3 4 1 4 - -\n 50 60 7 317 320 " + flags + " 2 -1\n";
    }

    fs::path folder;
};

} // namespace

TEST_F(SystemTemplatesFile, ReadsEntriesInFileOrder) {
    // IDR_A announces two staves and takes two lines, IDR_B takes one. The last two header columns
    // are T for tablature and P for percussion; the x in IDR_A's second column does not count as
    // P.
    const CSystemTemplates templates(Write("2\n"
                                           "IDR_A a.zud 10 11 2 4 T x\n"
                                           " 50 51 0 317 318 0x0303 1 -3\n"
                                           " 52 53 1 400 401 0x0505 2 2\n"
                                           "IDR_B b.zud 3 4 1 5 - P\n"
                                           " 50 50 68 400 400 0x0007 10 0\n"));
    ASSERT_EQ(templates.GetCount(), 2);
    const CSystemTemplate& a = templates.GetTemplate(0);
    EXPECT_EQ(a.identifier, "IDR_A");
    EXPECT_EQ(a.fileName, "a.zud");
    EXPECT_EQ(a.systemsLetter, 10);
    EXPECT_EQ(a.systemsA4, 11);
    EXPECT_EQ(a.staffCount, 2);
    EXPECT_EQ(a.measuresPerSystem, 4);
    EXPECT_TRUE(a.tablature);
    EXPECT_FALSE(a.percussion);
    // The first five numbers of a staff line land in values in file order, then come the flags in
    // hexadecimal, and the last number is the key.
    EXPECT_EQ(a.staves[1].values, (std::array<int32_t, 5>{52, 53, 1, 400, 401}));
    EXPECT_EQ(a.staves[1].flags, 0x0505);
    EXPECT_EQ(a.staves[0].key, -3);
    EXPECT_TRUE(templates.GetTemplate(1).percussion);
    EXPECT_FALSE(templates.GetTemplate(1).tablature);
}

TEST_F(SystemTemplatesFile, CountsAndStavesAreLimited) {
    // 25 entries announced and present: 20 are kept.
    std::string text = "25\n";
    for (int i = 0; i < 25; ++i)
        text += Entry("IDR_" + std::to_string(i));
    const CSystemTemplates many(Write(text));
    EXPECT_EQ(many.GetCount(), 20);
    EXPECT_EQ(many.GetTemplate(19).identifier, "IDR_19");

    // An entry with 34 staves keeps 32, reads past the other two and the next entry still reads.
    text = "2\nIDR_BIG big.zud 1 1 34 4 - -\n";
    for (int i = 0; i < 34; ++i)
        text += " 50 50 " + std::to_string(i) + " 317 317 0x0007 1 0\n";
    text += Entry("IDR_NEXT");
    const CSystemTemplates big(Write(text));
    ASSERT_EQ(big.GetCount(), 2);
    EXPECT_EQ(big.GetTemplate(0).staffCount, 32);
    EXPECT_EQ(big.GetTemplate(0).staves[31].values[2], 31);
    EXPECT_EQ(big.GetTemplate(1).identifier, "IDR_NEXT");
}

// The expected count is the number of entries read completely before the damage. An entry that
// breaks off halfway is not counted, and the ones before it stay usable.
TEST_F(SystemTemplatesFile, DamagedFilesEndTheReading) {
    struct Case {
        const char* name;
        std::string text;
        int count;
    };
    // In the second case IDR_B announces two staves but the text holds one, so only IDR_A counts.
    // The huge staff count must end with the data, not with the announced number.
    const Case cases[] = {
        {"word for a number",
         "3\n" + Entry("IDR_A") + "IDR_B b.zud three 4 1 4 - -\n 50 50 0 1 1 0x0007 1 0\n", 1},
        {"file ends in a staff",
         "2\n" + Entry("IDR_A") + "IDR_B b.zud 3 4 2 4 - -\n 50 50 0 1 1 0x0007 1 0\n", 1},
        {"count larger than the file", "9\n" + Entry("IDR_A"), 1},
        {"huge staff count", "1\nIDR_A a.zud 3 4 2147483647 4 - -\n 50 50 0 1 1 0x0007 1 0\n", 0},
        {"negative count", "-4\n" + Entry("IDR_A"), 0},
        {"no count", "IDR_A\n", 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        const CSystemTemplates templates(Write(c.text));
        EXPECT_EQ(templates.GetCount(), c.count) << c.name;
    }
    const CSystemTemplates missing(folder / "none.dat");
    EXPECT_EQ(missing.GetCount(), 0);
    EXPECT_EQ(missing.FindByName("IDR_ST_SYSTEM_PIANO"), -1);
    // A folder where the file belongs is no file.
    CSystemTemplates folderRead(fs::path{});
    // On some platforms a stream opens a folder without an error and only reading fails, so a
    // successful open is not enough for Load to return true.
    EXPECT_FALSE(folderRead.Load(folder));
}

TEST_F(SystemTemplatesFile, StaffFlagsComeFromTheLastFourOfSixDigits) {
    // The word must be six characters long: "FF12" and "0x00FF12" give 0. The first two characters
    // are not checked, as "zzff12" shows, and the g in "0x0g07" adds nothing, which leaves 0x0007.
    const struct {
        const char* word;
        uint16_t flags;
    } cases[] = {{"00FF12", 0xFF12}, {"zzff12", 0xFF12}, {"0x0707", 0x0707},
                 {"FF12", 0},        {"0x00FF12", 0},    {"0x0g07", 0x0007}};
    for (const auto& c : cases) {
        const CSystemTemplates templates(Write("1\n" + Entry("IDR_A", c.word)));
        // A bad flags word does not end the reading; the entry still counts.
        ASSERT_EQ(templates.GetCount(), 1) << c.word;
        EXPECT_EQ(templates.GetTemplate(0).staves[0].flags, c.flags) << c.word;
    }
}

TEST_F(SystemTemplatesFile, FindByNameReturnsTheFirstOfSharedIdentifiers) {
    // IDR_A stands at indexes 0 and 2, and the search has to stop at 0.
    const CSystemTemplates templates(Write("3\n" + Entry("IDR_A") + Entry("IDR_B") + Entry("IDR_A")));
    EXPECT_EQ(templates.FindByName("IDR_A"), 0);
    EXPECT_EQ(templates.FindByName("IDR_B"), 1);
    EXPECT_EQ(templates.FindByName("IDR_C"), -1);
    EXPECT_EQ(templates.FindByName(""), -1);
}

TEST_F(SystemTemplatesFile, FillStaffLayoutTakesTheVariantsValues) {
    const CSystemTemplates templates(Write("1\n"
                                           "IDR_A a.zud 10 11 2 4 - -\n"
                                           " 50 51 0 317 318 0x0303 1 -3\n"
                                           " 52 53 1 400 401 0x0505 2 2\n"));
    TStaffLayout letter;
    // The second argument picks the paper: 0 for Letter, 1 for A4. From "50 51 0 317 318" Letter
    // takes 50 and 317, A4 takes 51 and 318, and both share the 0 in the middle.
    ASSERT_TRUE(templates.FillStaffLayout(0, 0, letter));
    EXPECT_EQ(letter.systems, 10);
    EXPECT_EQ(letter.staves, 2);
    EXPECT_EQ(letter.measuresPerSystem, 4);
    EXPECT_EQ(letter.entries[0], (TStaffLayoutEntry{50, 0, 317, 0x0303, 1, -3}));
    EXPECT_EQ(letter.entries[1], (TStaffLayoutEntry{52, 1, 400, 0x0505, 2, 2}));
    // The rest of the 100 entries get the defaults.
    EXPECT_EQ(letter.entries[2], (TStaffLayoutEntry{100, 0, 200, 0, 1, 0}));
    EXPECT_EQ(letter.entries[99], (TStaffLayoutEntry{100, 0, 200, 0, 1, 0}));

    TStaffLayout a4;
    ASSERT_TRUE(templates.FillStaffLayout(0, 1, a4));
    EXPECT_EQ(a4.systems, 11);
    EXPECT_EQ(a4.entries[0].lineSpacing, 51);
    EXPECT_EQ(a4.entries[1].spacingBelow, 401);

    // An index out of range leaves the layout as it was.
    TStaffLayout untouched = letter;
    // With one template loaded, 1 is the first index past the end, and -1 is what FindByName
    // returns for an unknown name, so its result can be passed on unchecked.
    EXPECT_FALSE(templates.FillStaffLayout(1, 0, untouched));
    EXPECT_FALSE(templates.FillStaffLayout(-1, 0, untouched));
    EXPECT_EQ(untouched, letter);
}

TEST(NewScoreSettings, StartsWithTheDialogsDefaults) {
    CNewScoreSettings settings;
    EXPECT_EQ(settings.title, "Untitled");
    EXPECT_EQ(settings.templateIndex, 0);
    EXPECT_EQ(settings.insertClefs, 1);
    EXPECT_EQ(settings.tempoUnit, 4);
    EXPECT_EQ(settings.tempoRate, 120);
    settings.clefs[63] = 2;
    settings.keys[0] = -3;
    CNewScoreSettings copy = settings;
    EXPECT_EQ(copy.clefs[63], 2);
    // The reset puts clefs back to 1 and keys to 0, the same values a new object starts with.
    copy.ResetStaffTables();
    EXPECT_EQ(copy.clefs[63], 1);
    EXPECT_EQ(copy.keys[0], 0);
}
