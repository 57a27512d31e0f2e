/*
 * Checks text conversion between UTF-8, Windows-1252 and Japanese code page 932. Tables of byte
 * strings pin down the exact mapping, round trips show that nothing is lost, and damaged or
 * unrepresentable input must turn into replacement marks. Two ways of naming an encoding are
 * covered, small kind numbers and code page numbers, and each has its own result for an unknown
 * value.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A u8 literal consists of char8_t from C++20 on and does not convert to std::string, hence the
// cast. The text ends at the first zero byte.
std::string Utf8(const char8_t* s) {
    return reinterpret_cast<const char*>(s);
}

TEST(CodePage, Windows1252EveryByteRoundTripsThroughUtf8) {
    std::string all;
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end.
    for (int b = 1; b < 256; ++b)
        all += char(b);
    all += '\0'; // an embedded zero is a byte like any other
    std::string utf8;
    ASSERT_TRUE(EncodingToUtf8(all, kEncodingWindows1252, utf8));
    std::string back;
    ASSERT_TRUE(Utf8ToEncoding(utf8, kEncodingWindows1252, back));
    EXPECT_EQ(back, all);
}

TEST(CodePage, Windows1252HighBytesMapToTheirCharacters) {
    struct SCase {
        const char* bytes;
        std::string utf8;
    } cases[] = {
        {"\x80", Utf8(u8"\u20AC")},
        {"\x85", Utf8(u8"\u2026")},
        {"\x8A", Utf8(u8"\u0160")},
        {"\x93\x94", Utf8(u8"\u201C\u201D")},
        {"\x99", Utf8(u8"\u2122")},
        {"\x9F", Utf8(u8"\u0178")},
        // The five undefined bytes keep their value as C1 controls.
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {"\xA0\xE9\xFF", Utf8(u8"\u00A0\u00E9\u00FF")},
        {"Plain", "Plain"},
    };
    for (const auto& c : cases) {
        std::string utf8;
        EncodingToUtf8(c.bytes, kEncodingWindows1252, utf8);
        EXPECT_EQ(utf8, c.utf8) << c.bytes;
        // The way back covers the undefined bytes too: C2 81 has to shrink to the single byte 81
        // again.
        EXPECT_EQ(ConvertCodePage(c.utf8, kCodePageUtf8, kCodePageWindows1252), c.bytes);
    }
}

TEST(CodePage, Japanese932RoundTripsThroughUtf8) {
    // "Sonata No.1 in C\~", hiragana, katakana, kanji, half-width katakana, a full-width tilde, a
    // user-defined character, and the single bytes 0x80, 0xA0, 0xFD..0xFF that Windows maps to characters of
    // their own.
    std::string sjis =
        "Sonata No.1 \\~ \x82\xA0\x82\xA2 \x83\x41 \x93\xFA\x96\x7B\x8C\xEA \xB1\xB2 \x81\x60 \xF0\x40"
        " \x80\xA0\xFD\xFE\xFF";
    // The bytes 81 60 become U+FF5E and F0 40 becomes U+E000. Of the last five bytes, 80 keeps its
    // value, while A0, FD, FE and FF go to U+F8F0 through U+F8F3.
    std::string expected = "Sonata No.1 \\~ " +
                           Utf8(u8"\u3042\u3044 \u30A2 \u65E5\u672C\u8A9E \uFF71\uFF72 \uFF5E") + " " +
                           Utf8(u8"\uE000") + " " + Utf8(u8"\u0080\uF8F0\uF8F1\uF8F2\uF8F3");
    std::string utf8;
    ASSERT_TRUE(EncodingToUtf8(sjis, kEncodingJapanese, utf8));
    EXPECT_EQ(utf8, expected);
    std::string back;
    ASSERT_TRUE(Utf8ToEncoding(utf8, kEncodingJapanese, back));
    EXPECT_EQ(back, sjis);
    EXPECT_EQ(ConvertCodePage(sjis, kCodePageJapanese, kCodePageUtf8), expected);
}

TEST(CodePage, UnrepresentableAndInvalidInputIsReplaced) {
    struct SCase {
        const char* what;
        std::string text;
        uint32_t from, to;
        std::string expected;
    } cases[] = {
        {"kanji to 1252", Utf8(u8"a\u65E5b"), kCodePageUtf8, kCodePageWindows1252, "a?b"},
        {"euro to 932", Utf8(u8"a\u20ACb"), kCodePageUtf8, kCodePageJapanese, "a?b"},
        {"emoji to 932", Utf8(u8"\U0001F3B5x"), kCodePageUtf8, kCodePageJapanese, "?x"},
        {"stray UTF-8 bytes", "a\xFF\x80z", kCodePageUtf8, kCodePageUtf8, Utf8(u8"a\uFFFD\uFFFDz")},
        {"overlong UTF-8", "\xC0\xAF", kCodePageUtf8, kCodePageUtf8, Utf8(u8"\uFFFD\uFFFD")},
        {"surrogate in UTF-8", "\xED\xA0\x80", kCodePageUtf8, kCodePageWindows1252, "???"},
        {"cut-off UTF-8", "ab\xE3\x81", kCodePageUtf8, kCodePageJapanese, "ab??"},
        {"lone 932 lead byte at end", "ab\x82", kCodePageJapanese, kCodePageUtf8, Utf8(u8"ab\uFFFD")},
        {"932 lead byte with a bad trail", "\x82\x20z", kCodePageJapanese, kCodePageUtf8, Utf8(u8"\uFFFD z")},
        {"1252 to 932 via UTF-8", "caf\xE9", kCodePageWindows1252, kCodePageJapanese, "caf?"},
        {"932 to 1252 via UTF-8", "x\x82\xA0", kCodePageJapanese, kCodePageWindows1252, "x?"},
        {"unknown source code page", "abc", 437, kCodePageUtf8, ""},
        {"unknown target code page", "abc", kCodePageUtf8, 437, ""},
    };
    // The number of marks matters. Each byte of the malformed UTF-8 counts separately, so ED A0 80
    // gives three, whereas the valid four-byte emoji is one character and gives one. After a bad
    // trail byte only the lead is replaced: 82 20 keeps its space.
    for (const auto& c : cases)
        EXPECT_EQ(ConvertCodePage(c.text, c.from, c.to), c.expected) << c.what;
}

TEST(CodePage, KindsOutsideOneToThree) {
    std::string result = "untouched";
    EXPECT_FALSE(EncodingToUtf8("abc", 7, result));
    EXPECT_FALSE(Utf8ToEncoding("abc", 0, result));
    // Both one-way functions leave the output alone when they refuse a kind; ConvertEncoding below
    // empties it instead.
    EXPECT_EQ(result, "untouched");

    EXPECT_FALSE(ConvertEncoding("abc", 7, result, kEncodingUtf8));
    EXPECT_EQ(result, "");
    result = "x";
    EXPECT_FALSE(ConvertEncoding("abc", kEncodingUtf8, result, 4));
    EXPECT_EQ(result, "");
}

TEST(CodePage, ConvertEncodingBetweenKinds) {
    std::string result;
    EXPECT_TRUE(ConvertEncoding("\x80 caf\xE9", kEncodingWindows1252, result, kEncodingUtf8));
    EXPECT_EQ(result, Utf8(u8"\u20AC caf\u00E9"));
    // Input and output are the same string here, so the result must not overwrite text that is
    // still being read.
    EXPECT_TRUE(ConvertEncoding(result, kEncodingUtf8, result, kEncodingWindows1252));
    EXPECT_EQ(result, "\x80 caf\xE9");
    // Hiragana has no place in Windows-1252, yet a replaced character still counts as success.
    EXPECT_TRUE(ConvertEncoding("\x82\xA0", kEncodingJapanese, result, kEncodingWindows1252));
    EXPECT_EQ(result, "?");
    // Equal kinds keep the bytes, even where a trip through UTF-8 would not.
    EXPECT_TRUE(ConvertEncoding("\xFA\x40\xED\x40", kEncodingJapanese, result, kEncodingJapanese));
    EXPECT_EQ(result, "\xFA\x40\xED\x40");
}

} // namespace
