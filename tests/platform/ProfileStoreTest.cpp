/*
 * Checks the in-memory profile store and the 60-byte form of a font description. The store keeps
 * one value per section and name, compares names without regard to case, and converts between
 * integers and text when a value is read as the other kind. The font tests cover the byte layout,
 * overlaying a shorter block, and cutting long face names.
 */
#include "platform/LogFont.h"
#include "platform/MemoryProfileStore.h"

#include <gtest/gtest.h>

TEST(MemoryProfileStore, AbsentValuesGiveTheDefault) {
    CMemoryProfileStore profile;
    EXPECT_EQ(profile.GetInt("Settings", "601", 42), 42);
    EXPECT_FALSE(profile.GetString("Settings", "601").has_value());
    EXPECT_EQ(profile.GetString("Settings", "601", "fallback"), "fallback");
    EXPECT_FALSE(profile.GetBinary("Settings", "601").has_value());
}

TEST(MemoryProfileStore, NamesCompareWithoutCaseAndWritesReplaceAnyKind) {
    CMemoryProfileStore profile;
    profile.WriteInt("Settings", "1f", 7);
    EXPECT_EQ(profile.GetInt("SETTINGS", "1F", 0), 7);
    EXPECT_TRUE(profile.HasValue("settings", "1f"));
    EXPECT_FALSE(profile.HasValue("Other", "1f"));

    // The name differs from the first write only in case, so the text replaces the integer and
    // does not add a second value.
    profile.WriteString("settings", "1F", "text");
    EXPECT_EQ(profile.GetString("Settings", "1f", ""), "text");
    const uint8_t bytes[] = {1, 2, 3};
    profile.WriteBinary("Settings", "1f", bytes);
    EXPECT_EQ(profile.GetBinary("Settings", "1f"), (std::vector<uint8_t>{1, 2, 3}));
    profile.Clear();
    EXPECT_FALSE(profile.HasValue("Settings", "1f"));
}

TEST(MemoryProfileStore, ReadingAnotherKindFollowsTheTextForm) {
    CMemoryProfileStore profile;
    profile.WriteInt("S", "int", -12);
    profile.WriteString("S", "number", "250");
    profile.WriteString("S", "words", "25 0");
    profile.WriteString("S", "huge", "99999999999");
    profile.WriteString("S", "empty", "");
    const uint8_t bytes[] = {9};
    profile.WriteBinary("S", "bytes", bytes);

    EXPECT_EQ(profile.GetString("S", "int", ""), "-12");
    EXPECT_EQ(profile.GetInt("S", "number", 0), 250);
    // A text counts as an integer only if all of it is a number that fits: "25 0" is not read as
    // 25, and 99999999999 is beyond 32 bits. The default of -1 shows the refusal.
    EXPECT_EQ(profile.GetInt("S", "words", -1), -1);
    EXPECT_EQ(profile.GetInt("S", "huge", -1), -1);
    EXPECT_EQ(profile.GetInt("S", "empty", -1), -1);
    EXPECT_EQ(profile.GetInt("S", "bytes", -1), -1);
    // Bytes have no text form and an integer has no byte form, so neither is converted.
    EXPECT_FALSE(profile.GetString("S", "bytes").has_value());
    EXPECT_FALSE(profile.GetBinary("S", "int").has_value());
}

TEST(LogFont, BytesRoundTripInTheStoredLayout) {
    tagLogFont font;
    font.height = -16;
    font.weight = 700;
    font.italic = 1;
    font.pitchAndFamily = 0x22;
    font.SetFaceName("Times New Roman");
    // The face name starts at byte 28 and has 32 bytes, which makes up the 60. Integers are
    // little-endian, so -16 is stored as F0 FF FF FF.
    std::array<uint8_t, 60> bytes = font.ToBytes();
    EXPECT_EQ(bytes[0], 0xF0); // -16, least significant byte first
    EXPECT_EQ(bytes[3], 0xFF);
    EXPECT_EQ(bytes[16], 0xBC); // 700 = 0x2BC
    EXPECT_EQ(bytes[17], 0x02);
    EXPECT_EQ(bytes[20], 1);
    EXPECT_EQ(bytes[27], 0x22);
    EXPECT_EQ(bytes[28], 'T');

    tagLogFont back;
    back.OverlayBytes(bytes.data(), bytes.size());
    EXPECT_EQ(back, font);
    EXPECT_EQ(back.GetFaceName(), "Times New Roman");

    // A shorter block only replaces the fields it covers.
    tagLogFont partial;
    partial.weight = 400;
    partial.SetFaceName("Arial");
    // Eight bytes reach the height at offset 0 but neither the weight at 16 nor the face name at
    // 28, so those two keep their values.
    partial.OverlayBytes(bytes.data(), 8);
    EXPECT_EQ(partial.height, -16);
    EXPECT_EQ(partial.weight, 400);
    EXPECT_EQ(partial.GetFaceName(), "Arial");
}

TEST(LogFont, FaceNameKeepsAtMost31BytesCutAtACharacterBoundary) {
    struct Case {
        std::string name;
        std::string kept;
    };
    const std::string thirty(30, 'a');
    const Case cases[] = {
        {std::string(31, 'b'), std::string(31, 'b')},
        {std::string(40, 'c'), std::string(31, 'c')},
        {thirty + "\xC3\xA9", thirty}, // a two-byte letter that would need bytes 31 and 32
        {"abc" + std::string(28, 'x') + "\xE2\x82\xAC", "abc" + std::string(28, 'x')}, // a three-byte sign
        {std::string(29, 'y') + "\xE2\x82\xAC", std::string(29, 'y')},                 // cut inside the sign
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},
    };
    // A character that does not fit goes as a whole: 29 letters plus a three-byte sign would need
    // 32 bytes, so 29 remain, not 31 with a broken sign at the end.
    for (const Case& c : cases) {
        tagLogFont font;
        font.SetFaceName(c.name);
        EXPECT_EQ(font.GetFaceName(), c.kept);
        // The last of the 32 bytes is kept for the terminating zero, even when the name fills the
        // other 31.
        EXPECT_EQ(font.faceName[31], '\0');
    }
}
