/*
 * Checks the text-style collection and the library in their two stored forms: the big-endian
 * stream form, and the library file, an 8-byte header followed by fixed-size records with
 * little-endian numbers. Expected stream bytes are put together by hand, while LibraryOf relies on
 * ToLibraryRecord, whose layout has a test of its own. A library object loads its file on
 * construction and its destructor can write, so tests that compare files afterwards keep the
 * object in an inner block.
 */
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "score/instruments/TextStyle.h"
#include "score/instruments/TextStyleLib.h"
#include "tests/score/instruments/InstrumentTestSupport.h"

namespace {

using TextStyles = InstrumentFolders;

// A style's stored form: name, five font numbers, eight bytes, face, colour, further value.
void Style(CBytes& b, const std::string& name, int32_t height, int32_t weight, uint8_t italic,
           uint32_t colour) {
    // The five font numbers are the height, three zeros and the weight; the eight bytes are
    // italic, two zeros, the character set 1 and four zeros. A negative height is stored in two's
    // complement, so -16 goes out as FF FF FF F0.
    b.String(1, name).U32(uint32_t(height)).Zeros(12).U32(uint32_t(weight));
    b.U8(italic).U8(0).U8(0).U8(1).Zeros(4);
    b.String(1, "Times New Roman").U32(colour).U32(0);
}

// The styles that a new collection holds, in index order behind a 32-bit count. The blank in front
// of the last three names is part of the name and is compared as such.
std::vector<uint8_t> StandardStyles() {
    CBytes b;
    b.U32(5);
    Style(b, "Default", -16, 0, 0, 0);
    Style(b, "Lyric", -13, 0, 0, 0x00FF0000);
    Style(b, " Title", -32, 700, 1, 0);
    Style(b, " Composer", -18, 700, 1, 0);
    Style(b, " Part names", -12, 700, 1, 0);
    return b.bytes;
}

TEST_F(TextStyles, NewCollectionHoldsTheStandardStyles) {
    CETextStyleMgr styles;
    ASSERT_EQ(styles.GetSize(), 5);
    struct SCase {
        const char* name;
        int32_t height;
        int32_t weight;
        uint8_t italic;
        uint32_t colour;
    };
    // 16711680 is 0x00FF0000, the colour StandardStyles gives to Lyric.
    const SCase cases[] = {{"Default", -16, 0, 0, 0},
                           {"Lyric", -13, 0, 0, 16711680},
                           {" Title", -32, 700, 1, 0},
                           {" Composer", -18, 700, 1, 0},
                           {" Part names", -12, 700, 1, 0}};
    for (int i = 0; i < 5; ++i) {
        const tagETextStyle& s = styles.GetAt(i);
        EXPECT_EQ(s.GetName(), cases[i].name) << i;
        EXPECT_EQ(s.font.height, cases[i].height) << i;
        EXPECT_EQ(s.font.weight, cases[i].weight) << i;
        EXPECT_EQ(s.font.italic, cases[i].italic) << i;
        EXPECT_EQ(s.colour, cases[i].colour) << i;
        EXPECT_EQ(s.font.charSet, 1) << i;
        EXPECT_EQ(s.GetFaceName(), "Times New Roman") << i;
    }
    // Golden stream form.
    CZudWriter writer;
    styles.WriteZud(writer);
    const std::vector<uint8_t> golden = StandardStyles();
    EXPECT_EQ(Written(writer), golden);
    // Literal bytes, so that a wrong byte order in the CBytes helper cannot go unnoticed. They are
    // the count 5, the string kind 1, the length 7, "Default" and the height -16: 4 + 1 + 2 + 7 +
    // 4 = 18 bytes.
    const std::vector<uint8_t> style0 = {0x00, 0x00, 0x00, 0x05, 0x01, 0x00, 0x07, 'D',  'e',
                                         'f',  'a',  'u',  'l',  't',  0xFF, 0xFF, 0xFF, 0xF0};
    EXPECT_TRUE(std::equal(style0.begin(), style0.end(), golden.begin()));
    // An index outside the collection: SetAt refuses, GetAt answers style 0.
    EXPECT_FALSE(styles.SetAt(5, tagETextStyle()));
    EXPECT_EQ(styles.GetAt(99).GetName(), "Default");
    EXPECT_EQ(styles.GetAt(-1).GetName(), "Default");
}

TEST_F(TextStyles, StreamRoundTripAndShortCollections) {
    CETextStyleMgr styles;
    styles.AddRecognitionStyle(24, true);
    // Gives the round trip values that the standard styles leave at zero, a negative further value
    // among them, so a field lost on the way shows up in the comparison.
    tagETextStyle odd = styles.GetAt(0);
    odd.SetName("Odd");
    odd.further = -5;
    odd.font.escapement = 900;
    styles.Add(odd);
    CZudWriter writer;
    styles.WriteZud(writer);
    CVersionReader reader(585, Written(writer));
    CETextStyleMgr back;
    ASSERT_TRUE(back.ReadZud(*reader));
    EXPECT_EQ(back, styles);

    // Two stored styles are completed with the standard styles 2 to 4.
    CBytes two;
    two.U32(2);
    Style(two, "Mine", -20, 400, 0, 7);
    Style(two, "Yours", -10, 400, 0, 8);
    CVersionReader shortReader(585, two.bytes);
    CETextStyleMgr completed;
    ASSERT_TRUE(completed.ReadZud(*shortReader));
    ASSERT_EQ(completed.GetSize(), 5);
    EXPECT_EQ(completed.GetAt(0).GetName(), "Mine");
    EXPECT_EQ(completed.GetAt(2).GetName(), " Title");

    // A count the record cannot hold, and a collection cut short, leave the collection as it was.
    CBytes huge;
    // Claims 268435456 styles with no byte behind the count.
    huge.U32(0x10000000);
    std::vector<uint8_t> cut = StandardStyles();
    // Takes off only the further value of the fifth style. The four complete styles before it must
    // not reach the collection either.
    cut.resize(cut.size() - 4);
    for (const std::vector<uint8_t>& bytes : {huge.bytes, cut}) {
        CVersionReader bad(585, bytes);
        CETextStyleMgr kept;
        // With a sixth style in it, an untouched collection (6) can be told from one that was
        // reset to the standard styles (5).
        kept.AddRecognitionStyle(30, false);
        EXPECT_FALSE(kept.ReadZud(*bad));
        EXPECT_EQ(kept.GetSize(), 6);
    }
}

TEST_F(TextStyles, StoredNamesAndFacesKeepTheirFieldsAndEndAtAZero) {
    // A long name and face are cut to 63 and 31 bytes; a name holding a zero byte ends there.
    CBytes b;
    b.U32(5);
    const auto style = [&b](const std::string& name, const std::string& face) {
        b.String(1, name).U32(uint32_t(-16)).Zeros(12).U32(0);
        b.U8(0).U8(0).U8(0).U8(1).Zeros(4);
        b.String(1, face).U32(0).U32(0);
    };
    style(std::string(80, 'n'), std::string(40, 'f'));
    // The length 6 keeps the zero byte and "ric" in the stored string; without it the string would
    // already end at "Ly" here and the reader's own cut would go untested.
    style(std::string("Ly\0ric", 6), "Times New Roman");
    for (int i = 2; i < 5; ++i)
        style("Style", "Arial");
    // A marker behind the last style. Reading it next shows that the reader moved past all 80 and
    // 40 stored bytes, not just the 63 and 31 it keeps.
    b.U8(0xEE);
    CVersionReader reader(585, b.bytes);
    CETextStyleMgr styles;
    ASSERT_TRUE(styles.ReadZud(*reader));
    EXPECT_EQ((*reader).ReadU8(), 0xEE);
    EXPECT_EQ(styles.GetAt(0).GetName(), std::string(63, 'n'));
    EXPECT_EQ(styles.GetAt(0).GetFaceName(), std::string(31, 'f'));
    EXPECT_EQ(styles.GetAt(1).GetName(), "Ly");
    EXPECT_EQ(styles.GetAt(4).GetFaceName(), "Arial");
}

TEST_F(TextStyles, RecognitionStylesAndMerging) {
    CETextStyleMgr styles;
    EXPECT_EQ(styles.FindRecognitionStyle(16, false), -1); // never a standard style
    const int added = styles.AddRecognitionStyle(24, true);
    ASSERT_EQ(added, 5);
    // Use s only before MergeStyles below: it may refer into the collection, which grows there.
    const tagETextStyle& s = styles.GetAt(added);
    EXPECT_EQ(s.GetName(), "Recognition 24");
    EXPECT_EQ(s.font.height, -24);
    EXPECT_EQ(s.font.italic, 1);
    EXPECT_EQ(s.GetFaceName(), "Times New Roman");
    EXPECT_EQ(s.font.charSet, 1);
    EXPECT_EQ(styles.FindRecognitionStyle(24, true), 5);
    // Size and italic must both match, so the italic 24 is not found as an upright one.
    EXPECT_EQ(styles.FindRecognitionStyle(24, false), -1);

    // Styles that differ only in weight are equal and merge into one.
    CETextStyleMgr other;
    tagETextStyle heavy = other.GetAt(0);
    heavy.font.weight = 900;
    other.SetAt(0, heavy);
    // Copies the heavy style, so it differs from Default in weight, which the comparison ignores,
    // and in name, which it does not. That is why it is added and not merged.
    tagETextStyle fresh = other.GetAt(0);
    fresh.SetName("Fresh");
    other.Add(fresh);
    EXPECT_TRUE(StylesEqual(heavy, styles.GetAt(0)));
    std::map<int, int> map;
    // Fills the map from indexes in other to indexes in styles. The five standard styles map to
    // themselves; Fresh, number 5 in other, becomes 6 because the recognition style already holds
    // 5, which makes seven in all.
    styles.MergeStyles(other, map);
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[4], 4);
    EXPECT_EQ(map[5], 6);
    EXPECT_EQ(styles.GetSize(), 7);
}

// Four letters and a four-byte word with its low byte last, the opposite of the order in the
// records. The length 7 is given because the literal holds zero bytes.
std::string LibraryHeader(uint8_t last = 1) {
    return std::string("QTSL\0\0\0", 7) + char(last);
}

std::string LibraryOf(const std::vector<tagETextStyle>& styles) {
    std::string bytes = LibraryHeader();
    for (const tagETextStyle& s : styles) {
        const auto record = s.ToLibraryRecord();
        bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    return bytes;
}

TEST_F(TextStyles, LibraryRecordLayout) {
    CETextStyleMgr styles;
    const auto record = styles.GetAt(0).ToLibraryRecord();
    const uint8_t name[] = {0x44, 0x65, 0x66, 0x61, 0x75, 0x6C, 0x74, 0x00};
    EXPECT_TRUE(std::equal(std::begin(name), std::end(name), record.begin()));
    // The height -16 with its low byte first, straight after the 64 bytes of the name field: 63
    // characters at most and a zero.
    const uint8_t height[] = {0xF0, 0xFF, 0xFF, 0xFF};
    EXPECT_TRUE(std::equal(std::begin(height), std::end(height), record.begin() + 64));
    // Five four-byte numbers fill bytes 64 to 83 and eight single bytes follow from 84, so the
    // character set, the fourth of them, is at 87 and the face starts at 92.
    EXPECT_EQ(record[87], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data()) + 92), "Times New Roman");
    EXPECT_EQ(tagETextStyle::FromLibraryRecord(record.data()), styles.GetAt(0));
}

TEST_F(TextStyles, LibraryFiles) {
    const CETextStyleMgr standard;
    const std::vector<tagETextStyle> three = {standard.GetAt(0), standard.GetAt(1), standard.GetAt(2)};
    const fs::path user = GetTextStyleLibraryPath();
    struct SCase {
        const char* what;
        std::string bytes;
        int styles;
        bool ok;
    };
    // Ten bytes are less than a record: the three whole records before them are kept, yet the load
    // counts as failed. A wrong or incomplete header gives no styles at all. The substr(8) drops
    // the good header so that the one with 2 can take its place.
    const SCase cases[] = {
        {"three whole records", LibraryOf(three), 3, true},
        {"a short tail", LibraryOf(three) + std::string(10, 'x'), 3, false},
        {"second header word 2", LibraryHeader(2) + LibraryOf(three).substr(8), 0, false},
        {"too short for a header", "QTS", 0, false},
    };
    for (const SCase& c : cases) {
        WriteBytes(user, c.bytes);
        ResetInstrumentFileMessages();
        {
            CETextStyleLib library;
            EXPECT_EQ(library.GetSize(), c.styles) << c.what;
            EXPECT_EQ(library.LoadFailed(), !c.ok) << c.what;
            EXPECT_EQ(TakeInstrumentFileMessages().size(), c.ok ? 0u : 1u) << c.what;
        }
        // A damaged library is not written back when the object goes.
        EXPECT_EQ(ReadText(user), c.bytes) << c.what;
    }
    // Names are found case-sensitively.
    WriteBytes(user, LibraryOf(three));
    CETextStyleLib library;
    EXPECT_EQ(library.FindByName("Lyric"), 1);
    EXPECT_EQ(library.FindByName("lyric"), -1);
}

TEST_F(TextStyles, FirstUseReadsTheShippedLibraryAndWritesTheUsersCopy) {
    CETextStyleMgr styles;
    WriteBytes(GetProgramTextStyleLibraryPath(), LibraryOf(styles.GetStyles()));
    ASSERT_FALSE(fs::exists(GetTextStyleLibraryPath()));
    {
        CETextStyleLib library;
        EXPECT_EQ(library.GetSize(), 5);
    }
    // The user's copy must equal the shipped library byte for byte, and the shipped file must stay
    // as it was.
    EXPECT_EQ(ReadText(GetTextStyleLibraryPath()), LibraryOf(styles.GetStyles()));
    EXPECT_EQ(ReadText(GetProgramTextStyleLibraryPath()), LibraryOf(styles.GetStyles()));
    // Missing in both places is not a failure: the empty library is written.
    fs::remove(GetTextStyleLibraryPath());
    // Both files have to go, as the first half of the test left a library in each place.
    fs::remove(GetProgramTextStyleLibraryPath());
    {
        CETextStyleLib library;
        EXPECT_FALSE(library.LoadFailed());
    }
    // An empty library is the 8-byte header alone.
    EXPECT_EQ(ReadText(GetTextStyleLibraryPath()), LibraryHeader());
}

} // namespace
