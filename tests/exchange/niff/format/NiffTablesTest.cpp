// The setup chunks with a variable body: the chunk-length tables, the string table and the info chunks, and
// the fixed sizes of the chunk classes against the length tables.

#include <string>

#include "exchange/niff/format/FinScore.h"
#include "tests/exchange/niff/format/NiffTestBytes.h"

using namespace niff_format_test;

namespace {

// The chunk-length table written out entry by entry: kind, fixed length in 6a, in 6b.
struct SLengthRow {
    const char* id;
    int length6a;
    int length6b;
};
constexpr SLengthRow kLengthRows[41] = {
    {"acdl", 1, 1},   {"altg", 3, 5}, {"arpg", 1, 1},  {"artc", 2, 2},   {"augd", 0, 0},   {"barl", 4, 4},
    {"beam", 2, 2},   {"chrd", 2, 4}, {"clef", 3, 3},  {"clt ", -1, -1}, {"dynm", 1, 1},   {"fing", 1, 1},
    {"fntd", 9, 11},  {"glis", 0, 0}, {"gtgr", 4, 6},  {"hrpn", 1, 1},   {"keys", 1, 1},   {"lyrc", 3, 5},
    {"nnfo", 14, 14}, {"note", 6, 6}, {"octv", 5, 7},  {"ornm", 2, 2},   {"part", 10, 14}, {"pghd", 0, 0},
    {"pren", 1, 1},   {"pdlp", 1, 1}, {"rept", 3, 3},  {"rest", 6, 6},   {"slur", 0, 0},   {"stbl", -1, -1},
    {"stem", 0, 0},   {"sthd", 0, 0}, {"stfg", 5, 5},  {"syhd", 0, 0},   {"text", 2, 4},   {"tie ", 0, 0},
    {"time", 2, 2},   {"tmlo", 2, 2}, {"tmpo", 8, 10}, {"tmsl", 5, 5},   {"tupl", 0, 0},
};

Bytes ExpectedLengthTable(bool longLayouts) {
    CByteBuilder b;
    b << "clt ";
    b.Long(328);
    for (const SLengthRow& row : kLengthRows) {
        b << row.id;
        b.Long(uint32_t(longLayouts ? row.length6b : row.length6a));
    }
    return b.Get();
}

TEST(NiffLengthTableTest, The6aAnd6bTablesHoldTheFortyOneEntries) {
    finscore score(finscore::kFormNiff);
    chk_LengthTbl* table6a = score.NewLengthTbl(score.GetSetup());
    chk_lLengthTbl* table6b = score.NewlLengthTbl(score.GetSetup());
    ASSERT_NE(table6a, nullptr);
    ASSERT_NE(table6b, nullptr);
    EXPECT_EQ(score.GetSetup()->GetLength(), 4u + 2u * (8u + 328u));

    Bytes written;
    table6a->Write(written);
    EXPECT_EQ(written, ExpectedLengthTable(false));
    written.clear();
    table6b->Write(written);
    EXPECT_EQ(written, ExpectedLengthTable(true));
}

// Each chunk class has the fixed size its kind has in the length table: the short classes the 6a size, the
// long layouts the 6b size (a mismatch would make a reader look for the tags in the wrong place).
template <class T> void ExpectFixedSize(bool longLayout) {
    const std::span<const SNiffLengthEntry> table = NiffChunkLengthTable();
    for (const SNiffLengthEntry& entry : table) {
        if (entry.id == T::kId) {
            EXPECT_EQ(int32_t(T::kFixedSize), longLayout ? entry.length6b : entry.length6a)
                << std::string{char(T::kId >> 24), char(T::kId >> 16), char(T::kId >> 8), char(T::kId)};
            return;
        }
    }
    ADD_FAILURE() << "no length entry for kind " << T::kId;
}

TEST(NiffLengthTableTest, ChunkClassesHaveTheFixedSizesOfTheTable) {
    ASSERT_EQ(NiffChunkLengthTable().size(), 41u);
    for (size_t i = 0; i < 41; ++i) {
        const SLengthRow& row = kLengthRows[i];
        EXPECT_EQ(NiffChunkLengthTable()[i].id, ReadLong(Bytes(row.id, row.id + 4), 0)) << i;
    }
    ExpectFixedSize<chk_FFINInfo>(false);
    ExpectFixedSize<chk_PartDescr>(false);
    ExpectFixedSize<chk_lPartDescr>(true);
    ExpectFixedSize<chk_FontDescr>(false);
    ExpectFixedSize<chk_lFontDescr>(true);
    ExpectFixedSize<chk_StaffGrp>(false);
    ExpectFixedSize<chk_PageHdr>(false);
    ExpectFixedSize<chk_SystemHdr>(false);
    ExpectFixedSize<chk_StaffHdr>(false);
    ExpectFixedSize<chk_TimeSlice>(false);
    ExpectFixedSize<chk_Stem>(false);
    ExpectFixedSize<chk_Notehead>(false);
    ExpectFixedSize<chk_Rest>(false);
    ExpectFixedSize<chk_Accidental>(false);
    ExpectFixedSize<chk_AugmnDot>(false);
    ExpectFixedSize<chk_Parenthesis>(false);
    ExpectFixedSize<chk_Articln>(false);
    ExpectFixedSize<chk_Ornament>(false);
    ExpectFixedSize<chk_Tremolo>(false);
    ExpectFixedSize<chk_Beam>(false);
    ExpectFixedSize<chk_Tie>(false);
    ExpectFixedSize<chk_Slur>(false);
    ExpectFixedSize<chk_Tuplet>(false);
    ExpectFixedSize<chk_Glissando>(false);
    ExpectFixedSize<chk_Arpeggio>(false);
    ExpectFixedSize<chk_Clef>(false);
    ExpectFixedSize<chk_KeySgn>(false);
    ExpectFixedSize<chk_TimeSgn>(false);
    ExpectFixedSize<chk_Barline>(false);
    ExpectFixedSize<chk_RepeatSign>(false);
    ExpectFixedSize<chk_Dynamic>(false);
    ExpectFixedSize<chk_Hairpin>(false);
    ExpectFixedSize<chk_OctaveSign>(false);
    ExpectFixedSize<chk_lOctaveSign>(true);
    ExpectFixedSize<chk_PedalPiano>(false);
    ExpectFixedSize<chk_Fingering>(false);
    ExpectFixedSize<chk_Tempo>(false);
    ExpectFixedSize<chk_lTempo>(true);
    ExpectFixedSize<chk_Text>(false);
    ExpectFixedSize<chk_lText>(true);
    ExpectFixedSize<chk_Lyric>(false);
    ExpectFixedSize<chk_lLyric>(true);
}

TEST(NiffStringTableTest, LengthsAndThePadByteFollowEveryText) {
    finscore score(finscore::kFormNiff);
    finlist* setup = score.GetSetup();
    chk_StringTbl* strings = score.NewStringTbl(setup);
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(strings->GetLength(), 0u);
    const uint32_t base = setup->GetLength();

    // Each step: the text, the offset it gets, then the table's length and the parent's growth so far.
    struct SStep {
        const char* text;
        int32_t offset;
        uint32_t length;
        uint32_t parentGrowth;
    };
    const SStep steps[] = {
        {"abc", 0, 4, 4},   // even body, no pad
        {"", 4, 5, 6},      // one byte and the pad byte
        {"abc", 0, 5, 6},   // present: same offset, nothing changes
        {"", 4, 5, 6},      // the empty text is present too
        {"x", 5, 7, 8},     // still odd: the pad stays counted once
        {"ABC", 7, 11, 12}, // comparison is case-sensitive
        {"Zz", 11, 14, 14}, // even again: the pad byte leaves the parent
    };
    for (const SStep& step : steps) {
        EXPECT_EQ(strings->AddString(step.text, false), step.offset) << step.text;
        EXPECT_EQ(strings->GetLength(), step.length) << step.text;
        EXPECT_EQ(setup->GetLength() - base, step.parentGrowth) << step.text;
    }
    EXPECT_EQ(strings->GetTotal(), 14);

    Bytes written;
    strings->Write(written);
    CByteBuilder expected;
    expected << "stbl" << std::initializer_list<int>{0, 0, 0, 14} << "abc"
             << std::initializer_list<int>{0, 0};
    expected << "x" << std::initializer_list<int>{0} << "ABC" << std::initializer_list<int>{0};
    expected << "Zz" << std::initializer_list<int>{0};
    EXPECT_EQ(written, expected.Get());
    const Bytes file = score.GetBytes();
    EXPECT_EQ(WalkChunk(file, 0, file.size()), file.size());
}

TEST(NiffStringTableTest, AnOffsetBeyondTwoBytesIsNotReusedForTwoByteOffsets) {
    finscore score(finscore::kFormNiff);
    chk_StringTbl* strings = score.NewStringTbl(score.GetSetup());
    ASSERT_EQ(strings->AddString(std::string(40000, 'a'), false), 0);
    EXPECT_EQ(strings->AddString("Piano", true), 40001);
    // A 2-byte field cannot hold 40001: the text is stored again (still too far for 6a; the writer refuses
    // such a table), while long offsets keep sharing the first copy.
    EXPECT_EQ(strings->AddString("Piano", false), 40007);
    EXPECT_EQ(strings->AddString("Piano", true), 40001);
    EXPECT_EQ(strings->GetTotal(), 40013);
    const Bytes file = score.GetBytes();
    EXPECT_EQ(WalkChunk(file, 0, file.size()), file.size());
}

TEST(NiffInfoChunkTest, TextLengthAndPadByte) {
    finscore score(finscore::kFormNiff);
    finlist* info = score.NewList(score.GetSetup(), MakeFourCC("INFO"));
    const uint32_t setupBefore = score.GetSetup()->GetLength();
    chk_ICOP* copyright = score.NewICOP(info);
    ASSERT_NE(copyright, nullptr);
    copyright->SetText("ab");
    EXPECT_EQ(copyright->GetLength(), 3u);
    EXPECT_EQ(info->GetLength(), 4u + 12u);
    EXPECT_EQ(score.GetSetup()->GetLength(), setupBefore + 12u);
    Bytes written;
    copyright->Write(written);
    CByteBuilder expected;
    expected << "ICOP" << std::initializer_list<int>{0, 0, 0, 3} << "ab" << std::initializer_list<int>{0, 0};
    EXPECT_EQ(written, expected.Get());

    // An odd text needs no pad; a text given again replaces the first one and its pad byte.
    chk_INAM* name = score.NewINAM(info);
    name->SetText("abc");
    EXPECT_EQ(info->GetLength(), 4u + 12u + 12u);
    name->SetText("");
    EXPECT_EQ(name->GetLength(), 1u);
    EXPECT_EQ(info->GetLength(), 4u + 12u + 10u);
    // Text set before the chunk joins a list: the list counts it when it is added.
    auto loose = std::make_unique<chk_IART>();
    loose->SetText("Bach");
    info->AddChunk(std::move(loose));
    EXPECT_EQ(info->GetLength(), 4u + 12u + 10u + 14u);
    const Bytes file = score.GetBytes();
    EXPECT_EQ(file.size(), 8u + score.GetLength());
    EXPECT_EQ(WalkChunk(file, 0, file.size()), file.size());
}

} // namespace
