// The symbol writers on the laid-out fixture score: the records come from the real layout, and the file is
// read back chunk by chunk. The piano's first printed system holds columns 0-3 and its second columns 4-7;
// the voice part follows in the 'FFIN' file.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/niff/export/Zud_FIN.h"
#include "tests/exchange/niff/NiffFixtureScore.h"
#include "tests/exchange/niff/export/NiffExportTestSupport.h"
#include "tests/exchange/niff/export/NiffWalkHarness.h"

using namespace niff_test;

namespace {

uint32_t FourccOf(const char* text) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

class NiffFixtureSymbolsTest : public ::testing::Test {
protected:
    // The file of the whole score as one 'FFIN' file.
    NiffBytes ExportFfin() {
        CZud_FIN writer;
        const int result = writer.ExportFfin(fixture.score.get(), folder.Path() / "song.nif");
        EXPECT_EQ(result, CZud_FIN::kWritten) << writer.GetMessage();
        return NiffBytes(writer.GetLastFileBytes());
    }
    // The voice part's file of an export per score part.
    NiffBytes ExportVoice(bool longOffsets, bool sibelius) {
        CZud_FIN writer;
        const int result = writer.ExportParts(fixture.score.get(), folder.Path() / "song.nif", longOffsets,
                                              sibelius, sibelius, sibelius);
        EXPECT_EQ(result, CZud_FIN::kWritten) << writer.GetMessage();
        return NiffBytes(writer.GetLastFileBytes());
    }

    // The chunk ids of a staff list joined by blanks, for looking up runs of chunks.
    static std::string KindText(const NiffChunk& staff) {
        std::string text;
        for (const NiffChunk* chunk : NiffBytes::Children(staff))
            text += (text.empty() ? "" : " ") + FourccText(chunk->id);
        return text;
    }
    // Every chunk of the id in the staff lists, in file order.
    static std::vector<const NiffChunk*> All(const NiffBytes& bytes, const char (&id)[5]) {
        return StaffChunks(bytes, Fourcc(id));
    }
    // The chunks of the id that carry the NIFF id.
    static std::vector<const NiffChunk*> WithId(const NiffBytes& bytes, const char (&kind)[5], int16_t id) {
        std::vector<const NiffChunk*> found;
        for (const NiffChunk* chunk : All(bytes, kind)) {
            auto tag = bytes.FindTag(*chunk, kID);
            if (tag && tag->Short(0) == id)
                found.push_back(chunk);
        }
        return found;
    }

    CNiffFixtureScore fixture;
    CTempFolder folder;
    CCaughtMessages messages;
};

TEST_F(NiffFixtureSymbolsTest, NotesRestsAndStaffSignatures) {
    const NiffBytes bytes = ExportFfin();
    ASSERT_TRUE(bytes.Ok()) << bytes.Error();
    const auto staves = bytes.FindAll("data/page/syst/staf");
    ASSERT_EQ(staves.size(), 5u); // piano treble and bass on two systems, then the voice
    const std::string treble = KindText(*staves[0]);
    // The dotted two-note chord (fermata above): every head followed by its dot.
    EXPECT_NE(treble.find("stem artc note augd note augd"), std::string::npos) << treble;

    // The parenthesised sharp: 'acdl' 4 then 'pren' 7 right after its head.
    const auto parentheses = All(bytes, "pren");
    ASSERT_EQ(parentheses.size(), 1u);
    EXPECT_EQ(bytes.Byte(*parentheses[0], 0), 7);
    EXPECT_NE(treble.find("note acdl pren"), std::string::npos) << treble;

    // The whole chord of the bass staff: Height 0, stem down; the halves of column 1 have a height.
    std::vector<std::string> bassStems;
    for (const NiffChunk* stem : NiffBytes::Children(*staves[1], Fourcc("stem")))
        bassStems.push_back(Shorts(bytes, *stem, kHeight) == "0" ? "0@" + Bytes3(bytes, *stem, kLogPlace)
                                                                 : "h");
    EXPECT_EQ(std::count(bassStems.begin(), bassStems.end(), "0@0,2,0"), 1)
        << ::testing::PrintToString(bassStems);

    // Meters of the piano's treble staff: C, 3/4, cut time.
    std::vector<std::string> meters;
    for (size_t staff : {size_t(0), size_t(2)})
        for (const NiffChunk* time : NiffBytes::Children(*staves[staff], Fourcc("time")))
            meters.push_back(std::to_string(bytes.SignedByte(*time, 0)) + "/" +
                             std::to_string(bytes.SignedByte(*time, 1)));
    EXPECT_EQ(meters, (std::vector<std::string>{"-1/-1", "3/4", "-2/-1"}));

    // The unbeamed sixteenths: two flags each, up then down.
    std::vector<std::string> flagged;
    for (const NiffChunk* stem : NiffBytes::Children(*staves[0], Fourcc("stem")))
        if (Bytes3(bytes, *stem, kNumFlags) == "2")
            flagged.push_back(Bytes3(bytes, *stem, kLogPlace));
    EXPECT_EQ(flagged, (std::vector<std::string>{"0,1,0", "0,2,0"}));

    // The grace eighths: offsets 0/1 and 1/32, each head lasting 1/32.
    std::vector<std::string> graces;
    for (const NiffChunk* stem : All(bytes, "stem"))
        if (HasTag(bytes, *stem, kGraceNote))
            graces.push_back(Shorts(bytes, *stem, kGraceNote));
    EXPECT_EQ(graces, (std::vector<std::string>{"0,1", "1,32"}));
    const size_t grace = treble.find("stem note stem note");
    EXPECT_NE(grace, std::string::npos);

    // The breath mark is a rest of shape 14 lasting 0/1.
    int breaths = 0;
    for (const NiffChunk* rest : All(bytes, "rest"))
        if (bytes.Byte(*rest, 0) == 14) {
            ++breaths;
            EXPECT_EQ(bytes.Short(*rest, 2), 0);
        }
    EXPECT_EQ(breaths, 1);
}

TEST_F(NiffFixtureSymbolsTest, MarksTempoAndTexts) {
    const NiffBytes bytes = ExportFfin();
    ASSERT_TRUE(bytes.Ok()) << bytes.Error();
    std::vector<int> dynamics;
    for (const NiffChunk* mark : All(bytes, "dynm"))
        dynamics.push_back(bytes.Byte(*mark, 0));
    // "p", "sfz", the written crescendo (louder).
    EXPECT_EQ(dynamics, (std::vector<int>{4, 13, 17}));

    std::vector<std::string> tempos;
    for (const NiffChunk* tempo : All(bytes, "tmpo")) {
        const int16_t text = bytes.Short(*tempo, 0);
        tempos.push_back(text >= 0 ? bytes.String(text)
                                   : std::to_string(bytes.Short(*tempo, 2)) + "/" +
                                         std::to_string(bytes.Short(*tempo, 4)) + "=" +
                                         std::to_string(bytes.Short(*tempo, 6)));
    }
    std::sort(tempos.begin(), tempos.end());
    EXPECT_EQ(tempos, (std::vector<std::string>{"1/4=120", "Allegro", "accel."}));

    std::vector<std::string> jumps;
    for (const NiffChunk* sign : All(bytes, "rept"))
        if (bytes.Byte(*sign, 2) == 6)
            jumps.push_back(std::to_string(bytes.Short(*sign, 0)));
    EXPECT_EQ(jumps, (std::vector<std::string>{"1", "11"})); // segno, D.C.

    const auto pedals = All(bytes, "pdlp");
    ASSERT_EQ(pedals.size(), 1u);
    EXPECT_EQ(bytes.Byte(*pedals[0], 0), 1);
    const auto fingerings = All(bytes, "fing");
    ASSERT_EQ(fingerings.size(), 1u);
    EXPECT_EQ(bytes.Byte(*fingerings[0], 0), CNiffFixtureScore::kFingeringKind + 1);
    EXPECT_EQ(bytes.FindTag(*fingerings[0], 3)->Long(0), int32_t(Fourcc("tmsl")));

    // The three-line text: three texts a quarter of its box apart, below the staff names.
    std::vector<std::string> lines;
    std::vector<int16_t> heights;
    for (const NiffChunk* text : All(bytes, "text")) {
        if (HasTag(bytes, *text, 41))
            continue;
        lines.push_back(bytes.String(bytes.Short(*text, 0)));
        heights.push_back(bytes.FindTag(*text, kAbsPlace)->Short(2));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Solo", "ad libitum", "dolce"}));
    ASSERT_EQ(heights.size(), 3u);
    EXPECT_GT(heights[1] - heights[0], 0);
    EXPECT_NEAR(heights[2] - heights[1], heights[1] - heights[0], 1);
}

TEST_F(NiffFixtureSymbolsTest, MultiNodeSymbols) {
    const NiffBytes bytes = ExportFfin();
    ASSERT_TRUE(bytes.Ok()) << bytes.Error();

    // The four beamed eighths, and the two beamed sixteenths.
    std::map<int, std::vector<std::string>> beams;
    for (const NiffChunk* beam : All(bytes, "beam")) {
        auto id = bytes.FindTag(*beam, kID);
        beams[id ? id->Short(0) : -1].push_back(std::to_string(bytes.Byte(*beam, 0)) + "," +
                                                std::to_string(bytes.Byte(*beam, 1)) + " n " +
                                                Shorts(bytes, *beam, kNumNodes));
    }
    std::vector<std::vector<std::string>> groups;
    for (const auto& [id, nodes] : beams)
        groups.push_back(nodes);
    EXPECT_NE(std::find(groups.begin(), groups.end(),
                        std::vector<std::string>{"0,1 n 4", "1,1 n -", "1,1 n -", "1,0 n -"}),
              groups.end());
    EXPECT_NE(std::find(groups.begin(), groups.end(), std::vector<std::string>{"0,2 n 2", "2,0 n -"}),
              groups.end());

    // Ties: one of two nodes, one of four across the break.
    std::vector<std::string> ties;
    for (const NiffChunk* first : All(bytes, "tie ")) {
        auto nodes = bytes.FindTag(*first, kNumNodes);
        if (!nodes)
            continue;
        std::string text = std::to_string(nodes->Short(0)) + ":";
        for (const NiffChunk* tie : WithId(bytes, "tie ", bytes.FindTag(*first, kID)->Short(0)))
            text += " " + Shorts(bytes, *tie, kAbsPlace) + (HasTag(bytes, *tie, kMEndSys) ? " end" : "") +
                    (HasTag(bytes, *tie, kMStartSys) ? " start" : "");
        ties.push_back(text);
    }
    EXPECT_EQ(ties, (std::vector<std::string>{"2: 0,0 0,0", "4: 0,0 60,0 end -60,0 start 0,0"}));

    // The slur across the break: its start on the first system, its end on the second, one id.
    const auto slurs = All(bytes, "slur");
    ASSERT_EQ(slurs.size(), 2u);
    EXPECT_EQ(Shorts(bytes, *slurs[0], kNumNodes), "2");
    EXPECT_EQ(Shorts(bytes, *slurs[0], kID), Shorts(bytes, *slurs[1], kID));
    EXPECT_TRUE(HasTag(bytes, *slurs[0], kBezierOut));
    EXPECT_TRUE(HasTag(bytes, *slurs[1], kBezierIn));
    const auto staves = bytes.FindAll("data/page/syst/staf");
    EXPECT_EQ(NiffBytes::Children(*staves[0], Fourcc("slur")).size(), 1u);
    EXPECT_EQ(NiffBytes::Children(*staves[2], Fourcc("slur")).size(), 1u);

    // The trill with its wavy line: shape 10 with Width, NumNodes 2 and an id, and its end with that id.
    std::vector<std::string> trills;
    for (const NiffChunk* mark : All(bytes, "ornm"))
        if (bytes.Short(*mark, 0) == 10)
            trills.push_back(Shorts(bytes, *mark, kID) + " n " + Shorts(bytes, *mark, kNumNodes) +
                             (HasTag(bytes, *mark, kWidth) ? " w" : ""));
    ASSERT_EQ(trills.size(), 2u);
    const std::string trillId = trills[0].substr(0, trills[0].find(' '));
    EXPECT_EQ(trills, (std::vector<std::string>{trillId + " n 2 w", trillId + " n -"}));

    // The triplet: TupletDes (3, 1, 2, 1) with NumNodes 4, then two nodes with its id.
    const auto tuplets = All(bytes, "tupl");
    ASSERT_EQ(tuplets.size(), 3u);
    EXPECT_EQ(Shorts(bytes, *tuplets[0], kTupletDes), "3,1,2,1,0");
    EXPECT_EQ(Shorts(bytes, *tuplets[0], kNumNodes), "4");
    EXPECT_EQ(WithId(bytes, "tupl", bytes.FindTag(*tuplets[0], kID)->Short(0)).size(), 3u);

    // The hairpin and the 8va line: a start with Width and an end node of the same id.
    const auto hairpins = All(bytes, "hrpn");
    ASSERT_EQ(hairpins.size(), 2u);
    EXPECT_EQ(bytes.Byte(*hairpins[0], 0), 2);
    EXPECT_EQ(bytes.Byte(*hairpins[1], 0), 0);
    EXPECT_EQ(Shorts(bytes, *hairpins[0], kID), Shorts(bytes, *hairpins[1], kID));
    const auto octaves = All(bytes, "octv");
    ASSERT_EQ(octaves.size(), 2u);
    EXPECT_EQ(bytes.String(bytes.Short(*octaves[0], 3)), "8va");
    EXPECT_EQ(bytes.Short(*octaves[1], 3), -1);
    EXPECT_EQ(Shorts(bytes, *octaves[0], kID), Shorts(bytes, *octaves[1], kID));

    // Every id names one symbol: no two first nodes share one.
    std::vector<int16_t> firstIds;
    for (const char* kind : {"beam", "tie ", "slur", "tupl", "ornm", "hrpn", "octv", "lyrc"})
        for (const NiffChunk* chunk : StaffChunks(bytes, FourccOf(kind)))
            if (HasTag(bytes, *chunk, kNumNodes))
                firstIds.push_back(bytes.FindTag(*chunk, kID)->Short(0));
    std::vector<int16_t> sorted = firstIds;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

TEST_F(NiffFixtureSymbolsTest, LyricsByFlavour) {
    auto lyrics = [](const NiffBytes& bytes, bool longOffsets) {
        std::vector<std::string> out;
        for (const NiffChunk* lyric : StaffChunks(bytes, Fourcc("lyrc"))) {
            const int32_t offset = bytes.StringOffset(*lyric, 0, longOffsets);
            out.push_back((offset < 0 ? std::string("<none>") : bytes.String(offset)) + " v" +
                          std::to_string(bytes.Byte(*lyric, longOffsets ? 4 : 2)) + " id " +
                          Shorts(bytes, *lyric, kID) + " n " + Shorts(bytes, *lyric, kNumNodes));
        }
        return out;
    };
    const NiffBytes ffin = ExportFfin();
    const std::vector<std::string> joined = lyrics(ffin, false);
    ASSERT_EQ(joined.size(), 4u);
    const std::string id = Shorts(ffin, *StaffChunks(ffin, Fourcc("lyrc"))[0], kID);
    EXPECT_NE(id, "-");
    EXPECT_EQ(joined, (std::vector<std::string>{"Hal\\-le\\-lu\\-jah v0 id " + id + " n 4",
                                                "<none> v0 id " + id + " n -", "<none> v0 id " + id + " n -",
                                                "<none> v0 id " + id + " n -"}));

    EXPECT_EQ(lyrics(ExportVoice(true, true), true),
              (std::vector<std::string>{"Hal v1 id -1 n -", "le v1 id -1 n -", "lu v1 id -1 n -",
                                        "jah v1 id -1 n -"}));
    EXPECT_EQ(lyrics(ExportVoice(false, false), false),
              (std::vector<std::string>{"Hal\\-le\\-lu\\-jah v1 id - n -", "<none> v0 id -1 n -",
                                        "<none> v0 id -1 n -", "<none> v0 id -1 n -"}));
}

} // namespace
