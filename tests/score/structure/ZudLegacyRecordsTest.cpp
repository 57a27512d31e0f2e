// The symbol records of older score files read field by field, and the value rules the older reader applies
// to them: articulation bytes, computed curves of early slurs and ties, and the block's text area.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "score/model/ScoreObject.h"
#include "score/model/StemArticulations.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/ZudLegacyRecords.h"

namespace {

using Points = std::array<SLegacyPoint, 4>;

// Reads the body of a record of the tag from the bytes the writer callback produced.
template <typename Write>
SLegacySymbolRecord ReadBody(uint16_t version, const char (&tag)[5], Write write,
                             size_t* consumed = nullptr) {
    CZudWriter writer;
    write(writer);
    CZudReader reader(writer, nullptr);
    SLegacySymbolRecord record;
    record.tag = LegacyTag(tag);
    ReadLegacyRecordBody(reader, version, record);
    EXPECT_FALSE(reader.Overrun());
    if (consumed)
        *consumed = reader.GetPosition();
    return record;
}

TEST(ZudLegacyRecordsTest, BodiesFollowTheirVersionGates) {
    // A chord below 273 keeps only byte A; from 296 every optional field is there.
    size_t consumed = 0;
    const SLegacySymbolRecord early = ReadBody(
        272, "stem",
        [](CZudWriter& w) {
            for (uint8_t b : {5, 1, 8, 6, 0, 0x80, 0, 0, 0})
                w.WriteU8(b);
        },
        &consumed);
    EXPECT_EQ(early.noteValue, 5);
    EXPECT_EQ(early.dots, 1);
    EXPECT_EQ(early.stemFlags, 8);
    EXPECT_EQ(early.voice, 2);
    EXPECT_EQ(early.articulation[0], 0x80);
    EXPECT_EQ(consumed, 9u);

    const SLegacySymbolRecord late = ReadBody(
        296, "stem",
        [](CZudWriter& w) {
            for (uint8_t b : {4, 0, 8, 1, 0, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0})
                w.WriteU8(b);
        },
        &consumed);
    EXPECT_EQ((late.articulation), (std::array<uint8_t, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(consumed, 20u);

    // Pedal steps swapped their fields at 275; an older 'ped~' counts as 'ped^'.
    const SLegacySymbolRecord oldStep = ReadBody(274, "ped~", [](CZudWriter& w) {
        w.WriteU16(3);
        w.WriteU8(1);
        w.WriteU8(16);
        w.WriteU16(uint16_t(-40));
    });
    EXPECT_EQ(oldStep.tag, LegacyTag("ped^"));
    EXPECT_EQ(oldStep.oldId, 3);
    EXPECT_EQ(oldStep.value, 1);
    EXPECT_EQ(oldStep.kind, 16);
    EXPECT_EQ(oldStep.pedalX, -40);
    const SLegacySymbolRecord newStep = ReadBody(275, "ped~", [](CZudWriter& w) {
        w.WriteU16(uint16_t(-40));
        w.WriteU16(3);
        w.WriteU16(1);
        w.WriteU8(16);
    });
    EXPECT_EQ(newStep.tag, LegacyTag("ped~"));
    EXPECT_EQ(newStep.pedalX, -40);
    EXPECT_EQ(newStep.oldId, 3);
    EXPECT_EQ(newStep.value, 1);

    // Voices: signed 16 bits from 291, kept modulo 4 with the sign; ties store theirs only from 294.
    const SLegacySymbolRecord slur = ReadBody(
        295, "slur",
        [](CZudWriter& w) {
            w.WriteU16(7);
            w.WriteU8(0);
            for (int i = 0; i < 8; ++i)
                w.WriteU16(uint16_t(i + 1));
            w.WriteU32(0);
            w.WriteU16(uint16_t(-5));
            w.WriteU8(0);
        },
        &consumed);
    EXPECT_EQ(slur.oldId, 7);
    EXPECT_EQ(slur.voice, -1);
    EXPECT_EQ(slur.points[3], (SLegacyPoint{7, 8}));
    EXPECT_EQ(consumed, 26u);
    const SLegacySymbolRecord cres = ReadBody(291, "cres", [](CZudWriter& w) {
        for (uint16_t v : {9, 0, 1, 0, 6})
            w.WriteU16(v);
    });
    EXPECT_EQ(cres.kind, 1);
    EXPECT_EQ(cres.voice, 2);
    const SLegacySymbolRecord tie = ReadBody(
        293, "tieb",
        [](CZudWriter& w) {
            w.WriteU16(7);
            w.WriteU8(0);
            for (int i = 0; i < 8; ++i)
                w.WriteU16(0);
            w.WriteU32(0);
        },
        &consumed);
    EXPECT_EQ(tie.voice, -1);
    EXPECT_EQ(consumed, 23u);
}

TEST(ZudLegacyRecordsTest, ArticulationBytes) {
    struct Case {
        std::array<uint8_t, 6> bytes; // A to F
        int field;
        uint8_t expected;
    };
    const Case cases[] = {
        {{128, 0, 0, 0, 0, 0}, 0, 0xFF}, {{192, 0, 0, 0, 0, 0}, 0, 1},     {{8, 0, 0, 0, 0, 0}, 1, 0xFF},
        {{12, 0, 0, 0, 0, 0}, 1, 1},     {{2, 0, 0, 0, 0, 0}, 2, 0xFF},    {{3, 0, 0, 0, 0, 0}, 2, 1},
        {{0, 0, 0, 128, 0, 0}, 3, 0xFF}, {{0, 0, 0, 192, 0, 0}, 3, 1},     {{32, 0, 0, 0, 0, 0}, 4, 0xFF},
        {{48, 0, 0, 0, 0, 0}, 4, 1},     {{0, 0x80, 0, 0, 0, 0}, 5, 0xFF}, {{0, 0xC0, 0, 0, 0, 0}, 5, 1},
        {{0, 0x40, 0, 0, 0, 0}, 5, 0},   {{0, 0, 0x80, 0, 0, 0}, 6, 0xFF}, {{0, 0, 0xC0, 0, 0, 0}, 6, 1},
        {{0, 0, 0, 0, 0, 0x0D}, 7, 5},   {{0, 0, 0, 0, 128, 0}, 8, 0xFF},  {{0, 0, 0, 0, 64, 0}, 8, 0xFE},
        {{64, 4, 1, 64, 16, 0}, 0, 0}, // a lower bit alone marks nothing
    };
    for (const Case& c : cases) {
        CStemArticulations articulations;
        int32_t fermata = 99;
        LegacyArticulations(c.bytes, articulations, fermata);
        EXPECT_EQ(articulations.Get(c.field), c.expected) << "field " << c.field;
        EXPECT_EQ(fermata, 0);
        // The percentages keep the defaults of a new record.
        EXPECT_EQ(articulations.Get(CStemArticulations::StaccatoPercentage),
                  CStemArticulations::kDefaultStaccatoPercentage);
    }
    for (auto [e, fermata] : {std::pair{3, 1}, {2, -1}, {1, 0}, {0, 0}}) {
        CStemArticulations articulations;
        int32_t result = 99;
        LegacyArticulations({0, 0, 0, 0, uint8_t(e), 0}, articulations, result);
        EXPECT_EQ(result, fermata) << "E = " << e;
    }
}

TEST(ZudLegacyRecordsTest, EarlyCurvesGetInnerPoints) {
    struct Case {
        const char* name;
        Points ends; // only P3 and P4 used
        int32_t boxTop;
        bool tie;
        Points expected;
    };
    const Case cases[] = {
        // Above: runs from P4 back to P3, apex 40 px above the middle.
        {"slur above",
         {{{}, {}, {100, 50}, {200, 50}}},
         30,
         false,
         {{{200, 50}, {175, 30}, {125, 30}, {100, 50}}}},
        // Ties take a larger share: 140/100 = 1.4, capped at 0.6.
        {"tie above",
         {{{}, {}, {100, 50}, {200, 50}}},
         30,
         true,
         {{{200, 50}, {170, 26}, {130, 26}, {100, 50}}}},
        // Below (an end touches the box's top): runs from P3 to P4, apex below.
        {"slur below",
         {{{}, {}, {100, 40}, {300, 40}}},
         40,
         false,
         {{{100, 40}, {150, 80}, {250, 80}, {300, 40}}}},
        // Tie share 140/200 = 0.7 lies between 0.1 and 1: (0.7 - 0.1) × 0.4 / 0.9 + 0.1.
        {"tie below",
         {{{}, {}, {100, 40}, {300, 40}}},
         40,
         true,
         {{{100, 40}, {136, 69}, {263, 69}, {300, 40}}}},
        // Ends that coincide give control points (0, 0).
        {"coincident", {{{}, {}, {50, 60}, {50, 60}}}, 0, false, {{{50, 60}, {0, 0}, {0, 0}, {50, 60}}}},
    };
    for (const Case& c : cases) {
        Points points = c.ends;
        ComputeLegacyCurvePoints(points, c.boxTop, c.tie);
        EXPECT_EQ(points, c.expected) << c.name;
    }
}

TEST(ZudLegacyRecordsTest, RoundingAndTupletTexts) {
    EXPECT_EQ(LegacyRound(2.5), 3);
    EXPECT_EQ(LegacyRound(2.49), 2);
    EXPECT_EQ(LegacyRound(-2.7), -2); // the rest of a negative value is never 0.5 or more
    EXPECT_EQ(LegacyTupletText(3, 2), "3");
    EXPECT_EQ(LegacyTupletText(2, 3), "2");
    EXPECT_EQ(LegacyTupletText(7, 2), "7");
    EXPECT_EQ(LegacyTupletText(3, 4), "3:4");
}

// A text area holding one text entry and one lyric item, with the offsets that name them.
struct SArea {
    std::vector<uint8_t> bytes;
    int32_t textOffset = 0;
    int32_t lyricOffset = 0;
};

void PutLengthAt(std::vector<uint8_t>& bytes, size_t start, uint16_t extra = 0xFFFF) {
    // p is where the length field goes: right after the entry's bytes.
    const size_t p = bytes.size();
    const uint16_t length = uint16_t(p - start + 6);
    bytes.push_back(uint8_t(length & 0xFF));
    bytes.push_back(uint8_t(length >> 8));
    if (extra != 0xFFFF) {
        bytes.push_back(uint8_t(extra & 0xFF));
        bytes.push_back(uint8_t(extra >> 8));
    }
}

SArea MakeArea() {
    SArea area;
    std::vector<uint8_t>& b = area.bytes;
    // Text "Café" (Windows-1252 é) with style 2.
    const size_t textStart = b.size();
    for (uint8_t c : std::initializer_list<uint8_t>{'C', 'a', 'f', 0xE9, 0})
        b.push_back(c);
    const size_t textP = b.size();
    PutLengthAt(b, textStart, 2);
    // Lyric item: verse kinds 12, 15 and 0 with empty texts, then "la" with kind 14.
    const size_t lyricStart = b.size() + 1; // texts start one byte after the kind byte
    for (uint8_t c : std::initializer_list<uint8_t>{12, 4, 15, 4, 0, 4, 14, 'l', 'a', 0})
        b.push_back(c);
    const size_t lyricP = b.size();
    PutLengthAt(b, lyricStart);
    b.push_back(0xAA); // a trailing byte, so offsets are not just the tail
    area.textOffset = int32_t(b.size() - textP);
    area.lyricOffset = int32_t(b.size() - lyricP);
    return area;
}

TEST(ZudLegacyRecordsTest, TextAreaTextsAndLyrics) {
    const SArea area = MakeArea();
    const CZudLegacyTextArea texts(area.bytes);
    std::string text;
    int32_t style = -1;
    ASSERT_TRUE(texts.GetText(area.textOffset, text, style));
    EXPECT_EQ(text, "Caf\xC3\xA9");
    EXPECT_EQ(style, 2);

    std::vector<CZudLegacyTextArea::SVerse> verses;
    ASSERT_TRUE(texts.GetLyric(area.lyricOffset, verses));
    ASSERT_EQ(verses.size(), 4u);
    const char expectedSeparators[] = {'-', '_', ' ', '-'};
    const char* expectedTexts[] = {"-", "_", "", "la"};
    for (size_t i = 0; i < verses.size(); ++i) {
        std::string verseText = verses[i].text;
        EXPECT_EQ(LegacyLyricSeparator(verses[i].kind, verseText), expectedSeparators[i]) << i;
        EXPECT_EQ(verseText, expectedTexts[i]) << i;
    }

    // Offsets outside the area, or a length that points before its start, give nothing.
    for (int32_t offset : {0, -3, int32_t(area.bytes.size()) + 1, 1}) {
        EXPECT_FALSE(texts.GetText(offset, text, style)) << offset;
        EXPECT_FALSE(texts.GetLyric(offset, verses)) << offset;
    }
    std::vector<uint8_t> bad = {0, 0, 0xFF, 0x7F, 0, 0};
    EXPECT_FALSE(CZudLegacyTextArea(bad).GetText(4, text, style));
    EXPECT_FALSE(CZudLegacyTextArea(std::vector<uint8_t>{}).GetLyric(2, verses));
}

} // namespace
