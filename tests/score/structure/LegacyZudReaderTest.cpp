// Score files of the older layout (versions below 512): the grid they build, the text styles, the page
// images, a save in the current format read back, and damaged files.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "score/instruments/TextStyle.h"
#include "score/layout/PageTemplateSet.h"
#include "score/model/BarlineChunk.h"
#include "score/model/ClefChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/ScoreFile.h"
#include "score/structure/SourcePageList.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "tests/score/structure/GridTestDocument.h"
#include "tests/score/structure/LegacyZudBytes.h"
#include "tests/score/structure/ScoreBytes.h"

using namespace legacy_zud;

namespace {

// Page units of a length in pixels of a 300 dpi page.
constexpr int32_t Units(int32_t pixels) {
    return int32_t(int64_t(pixels) * 9144 / 300);
}

CScoreFile::SResult LoadLegacy(const std::vector<uint8_t>& bytes, CGridTestDocument& document) {
    CZudWriter writer;
    for (uint8_t byte : bytes)
        writer.WriteU8(byte);
    CZudReader reader(writer, &document);
    return CScoreFile::LoadZud(*document.score, &document, reader);
}

std::string BarlineText(const CBarlineChunk* barline) {
    if (!barline)
        return "-";
    std::ostringstream out;
    out << barline->GetType();
    if (barline->GetEndingMask() != 0 || barline->GetEndingEnd())
        out << "e" << barline->GetEndingMask() << (barline->GetEndingEnd() ? "]" : "");
    return out.str();
}

// The grid of every part as text, without ids: staves (name, abbreviation, group flags), then per system its
// stored width, left and right barline (type, ending mask, "]" for an ending's end) and the visibility and
// line spacing of its measures.
std::string GridSummary(const CScore& score) {
    std::ostringstream out;
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CPart* part = score.GetPart(p);
        const CSystemManager* grid = part->GetSystemManager();
        out << "part '" << part->GetName() << "'\n";
        for (int row = 0; row < grid->GetStaffCount(); ++row) {
            const CStaff* staff = grid->GetStaff(row);
            out << " staff '" << staff->GetOwnName() << "' '" << staff->GetOwnAbbreviation() << "' "
                << staff->GetGroupFlags() << "\n";
        }
        for (int column = 0; column < grid->GetSystemCount(); ++column) {
            const CSystem* system = grid->GetSystem(column);
            out << " system " << system->GetStoredWidth() << " " << BarlineText(system->GetLeftBarline())
                << "|" << BarlineText(system->GetRightBarline());
            for (int row = 0; row < system->GetMeasureCount(); ++row) {
                const CMeasure* measure = system->GetMeasure(row);
                out << " " << (measure->IsVisible() ? "v" : "i")
                    << measure->GetParam(CMeasure::ParamLineSpacing);
            }
            out << "\n";
        }
    }
    return out.str();
}

SRecord Start() {
    return Marker("sbeg");
}
SRecord End() {
    return Marker("send");
}
// A record of a kind the reader does not know: it stores no body and creates nothing, but it stands in a bar
// column like any symbol.
SRecord Symbol(int16_t x) {
    return Marker("zzzz", x);
}

// A block of a row 300 pixels wide.
SBlock Block(std::vector<SRecord> records) {
    SBlock block;
    block.left = 100;
    block.right = 400;
    block.top = 200;
    block.bottom = 240;
    block.records = std::move(records);
    return block;
}

// A row of the staves with these indices, every staff with the same records.
SRow Row(std::vector<uint8_t> staves, const std::vector<SRecord>& records) {
    SRow row;
    uint16_t y = 200;
    for (uint8_t staff : staves) {
        row.entries.push_back({staff, 0, y});
        row.blocks.push_back(Block(records));
        y = uint16_t(y + 150);
    }
    return row;
}

SPart TwoStaffPart(std::vector<SRow> rows) {
    SPart part;
    part.name = "Piano";
    SStaff upper;
    upper.name = "Right";
    upper.abbreviation = "R.";
    SStaff lower;
    lower.name = "Left";
    lower.abbreviation = "L.";
    lower.groupFlags = 0x222;
    part.staves = {upper, lower};
    SPage page;
    page.imagePath = "C:\\Scans\\page.tif";
    page.rows = std::move(rows);
    part.pages.push_back(page);
    return part;
}

SScore OnePartScore(SPart part) {
    SScore score;
    score.title = "Old";
    score.composer = "Someone";
    score.staffSizes = {{0, 40}};
    score.parts.push_back(std::move(part));
    return score;
}

// Line spacing of a 40-pixel staff at 300 dpi: 40 / 4 = 10 pixels.
const std::string kSpacing = std::to_string(Units(10));

// Writes the bytes as a seed of the score-file fuzz target when QUILLORA_ZUD_SEED_DIR names a folder (the
// corpus is refreshed that way: QUILLORA_ZUD_SEED_DIR=fuzz/corpus/zud).
void WriteSeed(const std::string& name, const std::vector<uint8_t>& bytes) {
    const char* folder = std::getenv("QUILLORA_ZUD_SEED_DIR");
    if (!folder || !*folder)
        return;
    std::ofstream(std::filesystem::path(folder) / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

// Every fixture is written at versions around each gate of the layout; each gives the same grid, and that
// grid survives a save in the current format and a load by the current reader.
TEST(LegacyZudReader, FixturesGiveTheirGrids) {
    const std::string s = kSpacing;
    const std::string staves = "part 'Piano'\n staff 'Right' 'R.' 7\n staff 'Left' 'L.' 546\n";
    struct SCase {
        const char* name;
        const char* seed; // the seed files' name
        SScore score;
        std::string expected;
    };
    const SCase cases[] = {
        {"row ending with a barline before 'send' has one system per barline", "row-ends-with-barline",
         OnePartScore(
             TwoStaffPart({Row({0, 1}, {Start(), Symbol(10), Barline(100), Barline(200, 132), End()})})),
         staves + " system " + std::to_string(Units(100)) + " 1|1 v" + s + " v" + s + "\n system " +
             std::to_string(Units(100)) + " 1|3 v" + s + " v" + s + "\n"},
        {"row ending without a barline gets a system closed by 'send' at the row's width",
         "row-ends-without-barline",
         OnePartScore(
             TwoStaffPart({Row({0, 1}, {Start(), Symbol(10), Barline(100, 131), Symbol(150), End()})})),
         staves + " system " + std::to_string(Units(100)) + " 1|2 v" + s + " v" + s + "\n system " +
             std::to_string(Units(300) - Units(100)) + " 2|1 v" + s + " v" + s + "\n"},
        {"second row starts at the first row's last barline", "second-row-shares-barline",
         OnePartScore(TwoStaffPart({Row({0, 1}, {Start(), Symbol(10), Barline(150, 134), End()}),
                                    Row({0, 1}, {Start(), Symbol(10), Barline(250, 135), End()})})),
         staves + " system " + std::to_string(Units(150)) + " 1|4 v" + s + " v" + s + "\n system " +
             std::to_string(Units(250)) + " 4|5 v" + s + " v" + s + "\n"},
        {"staff missing from a row keeps invisible measures there", "staff-missing-from-row",
         OnePartScore(TwoStaffPart({Row({0, 1}, {Start(), Symbol(10), Barline(100), End()}),
                                    Row({0}, {Start(), Symbol(10), Barline(100), End()})})),
         staves + " system " + std::to_string(Units(100)) + " 1|1 v" + s + " v" + s + "\n system " +
             std::to_string(Units(100)) + " 1|1 v" + s + " i" +
             std::to_string(CMeasure::kDefaultLineSpacing) + "\n"},
        {"barline kinds and endings", "barline-kinds-and-endings",
         OnePartScore(TwoStaffPart(
             {Row({0, 1}, {Start(), Symbol(10), Barline(50, 142, 0x12, 2), Barline(100, 145, 0x01, 1),
                           Barline(150, 146, 0x1F, 20), Barline(200, 0, 0x00, 3), End()})})),
         staves + " system " + std::to_string(Units(50)) + " 1|3e6] v" + s + " v" + s + "\n system " +
             std::to_string(Units(50)) + " 3e6]|6e1 v" + s + " v" + s + "\n system " +
             std::to_string(Units(50)) + " 6e1|2e-16384] v" + s + " v" + s + "\n system " +
             std::to_string(Units(50)) + " 2e-16384]|1 v" + s + " v" + s + "\n"},
    };
    for (const SCase& c : cases) {
        for (uint16_t version : {265, 266, 272, 275, 284, 297, 298, 511}) {
            SCOPED_TRACE(std::string(c.name) + " at version " + std::to_string(version));
            const std::vector<uint8_t> bytes = WriteLegacyScore(version, c.score);
            if (version == 265 || version == 298)
                WriteSeed(std::string("legacy-") + c.seed + "-" + std::to_string(version) + ".zud", bytes);
            CGridTestDocument document;
            const CScoreFile::SResult result = LoadLegacy(bytes, document);
            ASSERT_TRUE(result.ok) << result.message;
            EXPECT_TRUE(result.converted);
            EXPECT_TRUE(result.warning.empty());
            EXPECT_EQ(GridSummary(*document.score), c.expected);
            EXPECT_EQ(document.score->GetTitle(), "Old");
            EXPECT_EQ(document.score->GetComposer(), "Someone");

            CGridTestDocument reopened;
            ASSERT_TRUE(LoadScoreBytes(SaveScoreBytes(*document.score), reopened));
            EXPECT_EQ(GridSummary(*reopened.score), c.expected);
        }
    }
}

TEST(LegacyZudReader, TextStylesByVersion) {
    SScore score = OnePartScore(TwoStaffPart({Row({0, 1}, {Start(), Symbol(10), Barline(100), End()})}));
    for (int i = 0; i < 4; ++i) {
        SStyle style;
        style.name = "Stored " + std::to_string(i);
        style.height = 20 + i; // stored positive: the table makes every height negative
        style.width = 7;
        score.styles.push_back(style);
    }
    // Below 267 no styles are stored: the document's own stay, with negative heights and no widths.
    {
        CGridTestDocument document;
        std::vector<tagETextStyle> own = document.score->GetTextStyles().GetStyles();
        own[0].font.height = 33;
        own[0].font.width = 9;
        document.score->GetTextStyles().Assign(own);
        ASSERT_TRUE(LoadLegacy(WriteLegacyScore(266, score), document).ok);
        const CETextStyleMgr& styles = document.score->GetTextStyles();
        ASSERT_EQ(styles.GetSize(), int(own.size()));
        EXPECT_EQ(styles.GetAt(0).GetName(), own[0].GetName());
        for (int i = 0; i < styles.GetSize(); ++i) {
            EXPECT_EQ(styles.GetAt(i).font.height, -std::abs(own[size_t(i)].font.height)) << i;
            EXPECT_EQ(styles.GetAt(i).font.width, 0) << i;
        }
    }
    // Below 298 n stored styles give n + 3: Default and Lyric, three defaults, then the rest.
    {
        CGridTestDocument document;
        ASSERT_TRUE(LoadLegacy(WriteLegacyScore(297, score), document).ok);
        const CETextStyleMgr& styles = document.score->GetTextStyles();
        ASSERT_EQ(styles.GetSize(), 7);
        EXPECT_EQ(styles.GetAt(0).GetName(), "Default");
        EXPECT_EQ(styles.GetAt(1).GetName(), "Lyric");
        EXPECT_EQ(styles.GetAt(0).font.height, -20);
        EXPECT_EQ(styles.GetAt(1).font.height, -21);
        for (int i = 2; i < 5; ++i) {
            tagETextStyle standard = CETextStyleMgr::StandardStyle(i);
            standard.font.height = -std::abs(standard.font.height);
            standard.font.width = 0;
            EXPECT_EQ(styles.GetAt(i), standard) << i;
        }
        EXPECT_EQ(styles.GetAt(5).GetName(), "Stored 2");
        EXPECT_EQ(styles.GetAt(6).GetName(), "Stored 3");
        EXPECT_EQ(styles.GetAt(6).font.height, -23);
        EXPECT_EQ(styles.GetAt(6).font.width, 0);
        EXPECT_EQ(styles.GetAt(6).GetFaceName(), "Times New Roman");
    }
    // From 298 the stored styles are the table, names as stored.
    {
        CGridTestDocument document;
        SScore six = score;
        six.styles.push_back(score.styles[0]);
        six.styles.push_back(score.styles[1]);
        ASSERT_TRUE(LoadLegacy(WriteLegacyScore(298, six), document).ok);
        const CETextStyleMgr& styles = document.score->GetTextStyles();
        ASSERT_EQ(styles.GetSize(), 6);
        EXPECT_EQ(styles.GetAt(0).GetName(), "Stored 0");
        EXPECT_EQ(styles.GetAt(3).GetName(), "Stored 3");
        EXPECT_EQ(styles.GetAt(3).font.height, -23);
    }
    // A single stored style below 298 places no further styles.
    {
        CGridTestDocument document;
        SScore one = score;
        one.styles.resize(1);
        ASSERT_TRUE(LoadLegacy(WriteLegacyScore(290, one), document).ok);
        const CETextStyleMgr& styles = document.score->GetTextStyles();
        ASSERT_EQ(styles.GetSize(), CETextStyleMgr::kStandardStyleCount);
        EXPECT_EQ(styles.GetAt(0).GetName(), "Default");
        EXPECT_EQ(styles.GetAt(0).font.height, -20);
    }
}

TEST(LegacyZudReader, PagesTemplatesAndImages) {
    SPart part = TwoStaffPart({Row({0, 1}, {Start(), Symbol(10), Barline(100), End()})});
    SPage second = part.pages[0];
    second.imagePath = "scans/page2.tif"; // no backslash: no image
    second.pageNumber = 3;
    second.resolution = 600;
    part.pages.push_back(second);
    part.pages[0].pageNumber = 2;
    CGridTestDocument document;
    ASSERT_TRUE(LoadLegacy(WriteLegacyScore(298, OnePartScore(part)), document).ok);
    const CPart* loaded = document.score->GetPart(0);
    const std::vector<CPageTemplate>& templates = loaded->GetPageTemplates().GetPageTemplates();
    ASSERT_EQ(templates.size(), 2u);
    EXPECT_EQ(templates[0].width, Units(2480));
    EXPECT_EQ(templates[1].width, int32_t(int64_t(2480) * 9144 / 600));
    EXPECT_EQ(templates[0].leftMargin, Units(150));
    std::string path;
    int32_t page = -1;
    ASSERT_TRUE(loaded->GetSourcePages().GetPage(0, path, page));
    EXPECT_EQ(path, "C:\\Scans\\page.tif");
    EXPECT_EQ(page, 1);
    EXPECT_FALSE(loaded->GetSourcePages().GetPage(1, path, page));
    // The second page's rows are read at its own resolution.
    ASSERT_EQ(document.Grid()->GetSystemCount(), 2);
    EXPECT_EQ(document.Grid()->GetSystem(1)->GetStoredWidth(), int32_t(int64_t(100) * 9144 / 600));
}

TEST(LegacyZudReader, TextsAreConvertedAndIndicesChecked) {
    SPart part = TwoStaffPart({Row({0, 1}, {Start(), Symbol(10), Barline(100), End()})});
    part.name = "Caf\xE9";
    part.staves[0].name = "\x80uro";
    part.staves[1].instrument = 1; // the score's instrument table has no entries
    part.staves[1].groupFlags = 0x8000;
    part.pages[0].rows[0].entries[1].sizeKind = 9; // not in the staff-size table
    SScore score = OnePartScore(part);
    score.title = "Tr\xE4umerei";
    CGridTestDocument document;
    ASSERT_TRUE(LoadLegacy(WriteLegacyScore(298, score), document).ok);
    EXPECT_EQ(document.score->GetTitle(), "Tr\xC3\xA4umerei");
    EXPECT_EQ(document.score->GetPart(0)->GetName(), "Caf\xC3\xA9");
    const CStaff* upper = document.Grid()->GetStaff(0);
    const CStaff* lower = document.Grid()->GetStaff(1);
    EXPECT_EQ(upper->GetOwnName(), "\xE2\x82\xACuro");
    EXPECT_EQ(lower->GetInstrumentIndex(), 0);
    EXPECT_EQ(lower->GetOwnName(), "");
    EXPECT_EQ(lower->GetGroupFlags(), uint32_t(CStaff::GroupDefault));
    // An unknown staff size takes the first one.
    EXPECT_EQ(document.Measure(0, 1)->GetParam(CMeasure::ParamLineSpacing), Units(10));
}

TEST(LegacyZudReader, SymbolsOfAStaffThePartLacksAreCountedOnce) {
    SPart part = TwoStaffPart({Row({0, 1}, {Start(), Symbol(10), Barline(100), End()})});
    SRecord stray = Marker("zzzz", 50);
    part.pages[0].rows[0].entries.push_back({7, 0, 500});
    part.pages[0].rows[0].blocks.push_back(Block({Start(), stray, stray, Barline(100), End()}));
    CGridTestDocument document;
    const CScoreFile::SResult result = LoadLegacy(WriteLegacyScore(298, OnePartScore(part)), document);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.unplacedSymbols, 2);
    EXPECT_EQ(result.warning, "2 symbols of this older score file could not be placed and were left out.");
}

TEST(LegacyZudReader, SurplusRecordsUpToTheDeclaredTotalAreReadPast) {
    SPart part = TwoStaffPart({Row({0}, {Start(), Symbol(10), Barline(100), End()})});
    part.pages[0].rows[0].blocks[0].surplus = {Barline(20), Barline(40)};
    CGridTestDocument document;
    ASSERT_TRUE(LoadLegacy(WriteLegacyScore(298, OnePartScore(part)), document).ok);
    EXPECT_EQ(document.Grid()->GetSystemCount(), 1);
}

// Damaged files fail with "File corrupted" and leave no part behind (the sanitizer checks that every object
// read was freed).
TEST(LegacyZudReader, DamagedFilesAreCorrupted) {
    const SScore good =
        OnePartScore(TwoStaffPart({Row({0, 1}, {Start(), Symbol(10), Barline(100), Barline(200), End()}),
                                   Row({0, 1}, {Start(), Symbol(10), Barline(100), End()})}));
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    const std::vector<uint8_t> whole = WriteLegacyScore(298, good);
    for (size_t cut : {size_t(8), size_t(200), whole.size() / 2, whole.size() - 30, whole.size() - 1})
        files.emplace_back("cut at " + std::to_string(cut),
                           std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
    {
        SScore noEnd = good;
        noEnd.parts[0].pages[0].rows[1].blocks[1].records.pop_back();
        files.emplace_back("block without 'send'", WriteLegacyScore(298, noEnd));
    }
    {
        SScore beyond = good;
        beyond.parts[0].pages[0].rows[1].blocks[1].declaredTotal = 5000;
        files.emplace_back("declared total beyond the data", WriteLegacyScore(298, beyond));
    }
    {
        SScore counts = good;
        counts.staffSizes.assign(3, {0, 40});
        std::vector<uint8_t> bytes = WriteLegacyScore(298, counts);
        // The staff-size count (after the style count of 0) claims far more entries than the file holds.
        bytes[8] = 0x7F;
        files.emplace_back("staff-size count beyond the data", bytes);
    }
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        CGridTestDocument document;
        const int instrumentsBefore = document.instruments.GetCount();
        const CScoreFile::SResult result = LoadLegacy(bytes, document);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.messageId, CScoreFile::kMessageFileCorrupted);
        EXPECT_EQ(result.message, "File corrupted");
        EXPECT_EQ(document.score->GetPartCount(), 0);
        EXPECT_EQ(document.instruments.GetCount(), instrumentsBefore);
    }
}

// A page of resolution 0 cannot convert its lengths: the file still opens, with systems of the smallest
// width.
TEST(LegacyZudReader, PageWithoutResolutionOpens) {
    SPart part = TwoStaffPart({Row({0, 1}, {Start(), Symbol(10), Barline(100), End()})});
    part.pages[0].resolution = 0;
    CGridTestDocument document;
    const CScoreFile::SResult result = LoadLegacy(WriteLegacyScore(298, OnePartScore(part)), document);
    ASSERT_TRUE(result.ok) << result.message;
    ASSERT_EQ(document.Grid()->GetSystemCount(), 1);
    EXPECT_EQ(document.Grid()->GetSystem(0)->GetStoredWidth(), 1);
}

namespace {
// Records of a version-298 file: a clef of a kind at x, and a chord of one quarter with heads at the steps
// (128 is the bottom line), stem up, on an event at x.
SRecord Clef(int16_t x, uint8_t kind) {
    SRecord clef = Marker("clef", x);
    clef.right = int16_t(x + 30);
    clef.bottom = 40;
    clef.body = {kind, 0};
    return clef;
}
std::vector<SRecord> Chord(int16_t x, std::vector<uint8_t> steps) {
    SRecord event = Marker("vrte", x);
    event.body.assign(8, 0);
    SRecord stem = Marker("stem", x);
    stem.top = 0;
    stem.bottom = 30;
    stem.body = {4, 0, 8, 0, 0, 0};
    stem.body.resize(20, 0);
    std::vector<SRecord> records{event, stem};
    for (uint8_t step : steps) {
        SRecord note;
        note.tag = "not~";
        note.body = {0, step, 0, 0, 0, 0, 0, 0, 0};
        records.push_back(note);
    }
    return records;
}
int CountClefs(const CMeasure* measure) {
    int clefs = 0;
    for (int i = 0; i < measure->GetChunkCount(); ++i)
        clefs += measure->GetChunk(i)->GetTag() == CClefChunk::kTag ? 1 : 0;
    return clefs;
}
} // namespace

// After the references are linked, chords stored head by head hold their heads from the lowest up, and the
// clef every row of an older file starts with goes where it repeats the clef in force.
TEST(LegacyZudReader, HandOverSortsHeadsAndRemovesRepeatedClefs) {
    auto row = [](uint8_t clefKind, std::vector<uint8_t> steps) {
        std::vector<SRecord> records{Start(), Clef(5, clefKind)};
        for (const SRecord& record : Chord(50, steps))
            records.push_back(record);
        records.push_back(Barline(100));
        records.push_back(End());
        return Row({0}, records);
    };
    SPart part = TwoStaffPart({row(3, {136, 132}), row(3, {130, 134}), row(4, {132})});
    part.staves.resize(1);
    CGridTestDocument document;
    const CScoreFile::SResult result = LoadLegacy(WriteLegacyScore(298, OnePartScore(part)), document);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_TRUE(result.warning.empty()) << result.warning;
    ASSERT_EQ(document.Grid()->GetSystemCount(), 3);
    EXPECT_EQ(CountClefs(document.Measure(0, 0)), 1);
    EXPECT_EQ(CountClefs(document.Measure(1, 0)), 0) << "the second row repeats the clef in force";
    EXPECT_EQ(CountClefs(document.Measure(2, 0)), 1) << "the third row changes it";
    for (int column = 0; column < 2; ++column) {
        const CMeasure* measure = document.Measure(column, 0);
        const CStemChunk* chord = nullptr;
        for (int i = 0; i < measure->GetChunkCount() && !chord; ++i) {
            if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(i)))
                chord = dynamic_cast<const CStemChunk*>(event->GetVoiceChunk(0));
        }
        ASSERT_NE(chord, nullptr) << column;
        ASSERT_EQ(chord->GetNoteCount(), 2) << column;
        EXPECT_LT(chord->GetNoteAt(0)->GetPositionWord(), chord->GetNoteAt(1)->GetPositionWord()) << column;
    }
}
