/*
 * Checks settings that are described by one text holding section, key and default, and their
 * storage in the application profile. The splitting and number parsing are tested alone; the
 * fixture then installs an in-memory profile, through which integers, rectangles and byte blocks
 * are written and read back. Registering a file type goes into the same profile, so its keys can
 * be inspected there.
 */
#include "platform/NamedSettings.h"

#include <gtest/gtest.h>

#include "platform/MemoryProfileStore.h"

namespace {

class NamedSettings : public ::testing::Test {
protected:
    void SetUp() override { SetAppProfile(&m_profile); }
    // The profile is installed by address, so it must be taken out again before the fixture and
    // its store are destroyed.
    void TearDown() override { SetAppProfile(nullptr); }
    CMemoryProfileStore m_profile;
};

} // namespace

TEST(NamedSettingSplit, SplitsAtTheFirstTwoLineFeeds) {
    struct SCase {
        const char* text;
        const char* section;
        const char* key;
        const char* defaultText;
    } cases[] = {
        {"Settings\nZoomWndFlags\n65796", "Settings", "ZoomWndFlags", "65796"},
        {"A\nB\nC\nD", "A", "B", "C\nD"},
        {"A\nB", "A", "B", "B"}, // second line feed missing
        {"Alone", "Alone", "Alone", "Alone"},
        {"A\n\n", "A", "", ""},
    };
    for (const SCase& c : cases) {
        std::string section, key, defaultText;
        // When a line feed is missing, the last piece found is repeated: "A\nB" gives B as key and
        // default, and "Alone" fills all three. Line feeds after the second belong to the default.
        SplitNamedSetting(c.text, section, key, defaultText);
        EXPECT_EQ(section, c.section) << c.text;
        EXPECT_EQ(key, c.key) << c.text;
        EXPECT_EQ(defaultText, c.defaultText) << c.text;
    }
    EXPECT_EQ(ParseNamedDefault("65796"), 65796);
    EXPECT_EQ(ParseNamedDefault("-5"), -5);
    EXPECT_EQ(ParseNamedDefault(""), 0);
    EXPECT_EQ(ParseNamedDefault("99999999999999"), INT32_MAX); // no overflow on a long text
}

TEST_F(NamedSettings, IntegersFallBackToTheDefaultText) {
    EXPECT_EQ(GetNamedInt(NamedSetting::ZoomWindowFlags), 65796);
    EXPECT_TRUE(SetNamedInt(NamedSetting::ZoomWindowFlags, -3));
    EXPECT_EQ(m_profile.GetInt("Settings", "ZoomWndFlags", 0), -3);
    EXPECT_EQ(GetNamedInt(NamedSetting::ZoomWindowFlags), -3);
    m_profile.WriteString("Settings", "ZoomWndFlags", "garbage");
    // Text that is not a number counts as absent, so the setting's own default returns and not 0.
    EXPECT_EQ(GetNamedInt(NamedSetting::ZoomWindowFlags), 65796);
    // With no profile installed, writing reports failure and reading still gives the default.
    SetAppProfile(nullptr);
    EXPECT_FALSE(SetNamedInt(NamedSetting::ZoomWindowFlags, 1));
    EXPECT_EQ(GetNamedInt(NamedSetting::ZoomWindowFlags), 65796);
}

TEST_F(NamedSettings, RectanglesAreEightLittleEndianBytes) {
    SNamedRect rect;
    EXPECT_FALSE(GetNamedRect(NamedSetting::MainWindowRect, rect));
    // Each coordinate is stored in 16 bits. -10 becomes F6 FF, 300 (0x012C) becomes 2C 01, and
    // 70000 does not fit and is held at 32767, FF 7F.
    ASSERT_TRUE(SetNamedRect(NamedSetting::MainWindowRect, {-10, 20, 70000, 300}));
    const std::vector<uint8_t> expected = {0xF6, 0xFF, 20, 0, 0xFF, 0x7F, 0x2C, 0x01};
    EXPECT_EQ(m_profile.GetBinary("Settings", "WindowRect"), expected);
    ASSERT_TRUE(GetNamedRect(NamedSetting::MainWindowRect, rect));
    EXPECT_EQ(rect, (SNamedRect{-10, 20, 32767, 300}));

    // A value of another length or kind is absent, and the rectangle stays as it was.
    const uint8_t seven[7] = {};
    m_profile.WriteBinary("Settings", "WindowRect", seven);
    SNamedRect untouched{1, 2, 3, 4};
    EXPECT_FALSE(GetNamedRect(NamedSetting::MainWindowRect, untouched));
    EXPECT_EQ(untouched, (SNamedRect{1, 2, 3, 4}));
    m_profile.WriteInt("Settings", "WindowRect", 5);
    EXPECT_FALSE(GetNamedRect(NamedSetting::MainWindowRect, untouched));
    uint8_t palette[NamedSetting::kPaletteStateByteSize] = {};
    m_profile.WriteBinary("ControlBars", "Palettes", seven);
    EXPECT_FALSE(GetNamedBytes(NamedSetting::PaletteState, palette, sizeof palette, sizeof palette));
}

TEST_F(NamedSettings, RegisteringTheScoreTypeWritesFourKeys) {
    ASSERT_TRUE(RegisterFileType(129, 1, nullptr, "/opt/q/bin/quillora"));
    EXPECT_EQ(m_profile.GetString(kFileTypesSection, "zudfile", ""), "Ziredavu Zeduvize Rudera");
    // The second argument, 1, reappears as the icon index after the comma.
    EXPECT_EQ(m_profile.GetString(kFileTypesSection, "zudfile\\DefaultIcon", ""), "/opt/q/bin/quillora,1");
    EXPECT_EQ(m_profile.GetString(kFileTypesSection, "zudfile\\shell\\open\\command", ""),
              "/opt/q/bin/quillora \"%1\"");
    EXPECT_EQ(m_profile.GetString(kFileTypesSection, ".zud", ""), "zudfile");
    // The total shows that nothing was written beyond the four keys above.
    EXPECT_EQ(m_profile.GetAllEntries().size(), 4u);
}
