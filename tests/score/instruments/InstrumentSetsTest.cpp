/*
 * Checks the names shown for instrument and drum numbers, both from the fixed sets and from the
 * custom tables a user can edit, save and load. The custom tables belong to the whole process and
 * are reached through free functions, so the fixture resets them before each test. Loading or
 * saving a names file also records its path in the settings, and start-up reads that setting to
 * load the file again. One test reads a name while another thread rewrites it, and the last one
 * covers the ini file class that the names file is read with.
 */
#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/IniFile.h"
#include "score/instruments/InstrumentSets.h"
#include "score/model/PropertiesOwner.h"
#include "tests/score/instruments/InstrumentTestSupport.h"

namespace {

// Adds a settings owner that holds the custom names setting, empty at first, so the tests can
// follow which path gets recorded.
class InstrumentSets : public InstrumentFolders {
protected:
    void SetUp() override {
        InstrumentFolders::SetUp();
        settings.CreateSettingSet(false);
        settings.AddString(kSettingCustomNamesFile, false, "", false);
        // Names set by an earlier test would otherwise still be in the shared tables.
        ResetCustomNames();
    }
    IPropertiesOwner settings;
};

TEST_F(InstrumentSets, NameLookups) {
    struct SCase {
        bool drum;
        int n;
        int set;
        const char* name;
    };
    // Where a set has no name, the number plus 1 stands between dashes: 34 gives " - 35 - " and -1
    // gives " - 0 - ". The same happens for set numbers outside the list, such as 12 and -1. Drum
    // names in set 7 run from 35 to 81, so 34 and 82 test both edges.
    const SCase cases[] = {
        {false, 0, 4, " - 1 - "},        {false, 127, 0, "Gun Shot"},   {true, 34, 7, " - 35 - "},
        {true, 35, 7, "Acou Bass Drum"}, {false, 0, 1, "Acou Piano 1"}, {true, 81, 7, "Open Triangle"},
        {true, 82, 8, " - 83 - "},       {false, 0, 2, "Grand Piano"},  {false, 127, 1, "Jungle Tune"},
        {false, 128, 0, " - 129 - "},    {false, -1, 0, " - 0 - "},     {false, 5, 12, " - 6 - "},
        {false, 5, -1, " - 6 - "},       {true, 40, 6, " - 41 - "},     {true, 38, 9, "Acou Snare"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.drum ? GetDrumName(c.n, c.set) : GetInstrumentName(c.n, c.set), c.name)
            << c.n << '/' << c.set;
    EXPECT_EQ(GetInstrumentSetName(0), "General Midi");
    EXPECT_EQ(GetDrumSetName(7), "General Midi Drums");
    EXPECT_EQ(GetInstrumentSetName(12), "");
}

TEST_F(InstrumentSets, CustomSetsAnswerFromTheCustomTables) {
    // After a reset the custom tables hold the General MIDI names.
    EXPECT_EQ(GetInstrumentName(127, 5), "Gun Shot");
    EXPECT_EQ(GetDrumName(35, 11), "Acou Bass Drum");
    EXPECT_EQ(GetDrumName(0, 11), " - 1 - ");
    SetCustomInstrumentName(3, "Toy Piano");
    SetCustomDrumName(40, "Rim");
    // 200 lies beyond the 128 numbers of a table, and the call must not write there.
    SetCustomDrumName(200, "ignored");
    EXPECT_EQ(GetInstrumentName(3, 5), "Toy Piano");
    EXPECT_EQ(GetDrumName(40, 11), "Rim");
    // Set 7 is fixed and keeps its own name for 40; the change is seen through the custom set 11.
    EXPECT_EQ(GetDrumName(40, 7), "Electric Snare");
    // A long name is cut at 1023 bytes without splitting a character.
    SetCustomInstrumentName(4, std::string(1022, 'a') + "\xC3\xA9" + "tail");
    // The two bytes of the accented letter are bytes 1023 and 1024. The limit would keep the first
    // half alone, so the cut moves back to 1022.
    EXPECT_EQ(GetInstrumentName(4, 5), std::string(1022, 'a'));
}

TEST_F(InstrumentSets, CustomNamesFile) {
    const fs::path path = Root() / "names.CIF";
    SetCustomInstrumentName(0, "My Piano");
    ASSERT_TRUE(SaveCustomNamesFile(5, 11, path, &settings));
    EXPECT_EQ(settings.GetSettingString(kSettingCustomNamesFile), path.string());
    CIniFile file;
    ASSERT_TRUE(file.Load(path));
    for (int n = 0; n < 128; ++n) {
        EXPECT_NE(file.GetValue("InstrumentNames", std::to_string(n), "<none>"), "<none>") << n;
        EXPECT_NE(file.GetValue("drumnames", std::to_string(n), "<none>"), "<none>") << n;
    }
    EXPECT_EQ(file.GetValue("InstrumentNames", "0"), "My Piano");

    // Read-only, no [DrumNames], values with blanks around them.
    const fs::path other = Root() / "other.CIF";
    WriteBytes(other, std::string("[InstrumentNames]\r\n0=  Spaced Out  \r\n1=Second\r\n"));
    // Loading must work without the right to write to the file.
    fs::permissions(other, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ASSERT_TRUE(LoadCustomNamesFile(other, &settings));
    EXPECT_EQ(GetInstrumentName(0, 5), "Spaced Out");
    EXPECT_EQ(GetInstrumentName(1, 5), "Second");
    // Loading replaces both tables completely: a number or a section that the file lacks becomes
    // empty and does not keep its General MIDI name.
    EXPECT_EQ(GetInstrumentName(2, 5), "");
    EXPECT_EQ(GetDrumName(35, 11), "");
    EXPECT_EQ(settings.GetSettingString(kSettingCustomNamesFile), other.string());

    // A missing file loads nothing and leaves the tables and the setting.
    EXPECT_FALSE(LoadCustomNamesFile(Root() / "missing.CIF", &settings));
    EXPECT_EQ(GetInstrumentName(1, 5), "Second");
    EXPECT_EQ(settings.GetSettingString(kSettingCustomNamesFile), other.string());

    // Start-up follows the setting; an empty setting gives the General MIDI names.
    ResetCustomNames();
    LoadCustomNamesAtStartup(&settings);
    // The tables were reset just before, so this name can only have come from the file named in
    // the setting.
    EXPECT_EQ(GetInstrumentName(0, 5), "Spaced Out");
    settings.SetSettingString(kSettingCustomNamesFile, "");
    LoadCustomNamesAtStartup(&settings);
    EXPECT_EQ(GetInstrumentName(0, 5), "Grand Piano");
}

TEST_F(InstrumentSets, WorkersNeverSeeAHalfWrittenName) {
    // The two names differ in length and letter, so a mixture of both would match neither.
    const std::string first(600, 'a');
    const std::string second(900, 'b');
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            SetCustomInstrumentName(7, i % 2 ? first : second);
            if (i % 100 == 0)
                ResetCustomNames();
        }
        done = true;
    });
    int torn = 0;
    while (!done) {
        const std::string name = GetInstrumentName(7, 5);
        // "Clavinet" is the General MIDI name for 7, seen before the first write and after each
        // reset. Anything else that is neither of the two long names counts as torn.
        torn += name != first && name != second && name != "Clavinet";
    }
    writer.join();
    EXPECT_EQ(torn, 0);
}

TEST(IniFile, SectionsAndKeysAreCaseBlindAndWrittenWhole) {
    CIniFile file;
    file.Parse("; comment\n[Alpha]\nKey = value one \nkey=second\n[beta]\nx=1\n");
    EXPECT_TRUE(file.HasSection("ALPHA"));
    EXPECT_EQ(file.GetValue("alpha", "KEY"), "value one");
    EXPECT_EQ(file.GetValue("Beta", "X"), "1");
    EXPECT_EQ(file.GetValue("Beta", "y", "none"), "none");
    EXPECT_TRUE(file.SetValue("ALPHA", "new", "v"));
    // A line break in a key or value would split the entry into two lines of the file, so SetValue
    // refuses it.
    EXPECT_FALSE(file.SetValue("Alpha", "bad\nkey", "v"));
    EXPECT_FALSE(file.SetValue("Alpha", "k", "two\nlines"));
    // Comments and the second "key" are gone, as the first of two equal keys wins. Blanks around a
    // value stay in the text, though GetValue strips them.
    EXPECT_EQ(file.ToText(), "[Alpha]\nKey= value one \nnew=v\n[beta]\nx=1\n");
}

} // namespace
