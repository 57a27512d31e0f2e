// The renderer's score pages: a small score read through the MusicXML import, laid out and painted by the
// program, its truth made from the painted glyphs and the layout's staves; a file the import cannot read is
// listed and passed over.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include "image/PageImage.h"
#include "score/layout/MusicFontCache.h"
#include "tests/image/ImageTestSupport.h"
#include "tools/classifiers/PageRenderer.h"
#include "tools/classifiers/ScorePages.h"
#include "tools/classifiers/TextPageFaces.h"
#include "tools/classifiers/TruthPage.h"
#include "tools/pagemaker/InkPage.h"
#include "tools/pagemaker/PageBoxes.h"

namespace fs = std::filesystem;

namespace {

// One staff in 4/4 with a treble clef: C4 D#4 (its sharp) E4 and a quarter rest, then a half note, two
// eighths and a quarter.
constexpr const char* kSmallScore = R"(<?xml version="1.0" encoding="UTF-8"?>
<score-partwise version="3.1">
  <part-list><score-part id="P1"><part-name>Piano</part-name></score-part></part-list>
  <part id="P1">
    <measure number="1">
      <attributes><divisions>2</divisions><key><fifths>0</fifths></key>
        <time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef>
      </attributes>
      <note><pitch><step>C</step><octave>5</octave></pitch><duration>2</duration><type>quarter</type></note>
      <note><pitch><step>D</step><alter>1</alter><octave>5</octave></pitch><duration>2</duration>
        <type>quarter</type><accidental>sharp</accidental></note>
      <note><pitch><step>E</step><octave>5</octave></pitch><duration>2</duration><type>quarter</type></note>
      <note><rest/><duration>2</duration><type>quarter</type></note>
    </measure>
    <measure number="2">
      <note><pitch><step>G</step><octave>4</octave></pitch><duration>4</duration><type>half</type></note>
      <note><pitch><step>A</step><octave>4</octave></pitch><duration>1</duration><type>eighth</type></note>
      <note><rest/><duration>1</duration><type>eighth</type></note>
      <note><pitch><step>B</step><octave>4</octave></pitch><duration>2</duration><type>quarter</type></note>
    </measure>
  </part>
</score-partwise>
)";

bool MusicFontLoaded() {
    static const bool loaded =
        fs::is_regular_file(QUILLORA_MUSIC_FONT) && !LoadApplicationFont(QUILLORA_MUSIC_FONT).empty();
    return loaded;
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A glyph of the music font (its code) or of a text face, with its ink box.
SRecordedGlyph Glyph(uint32_t code, DcRect box, const char* face = kMusicFontFace) {
    SRecordedGlyph glyph;
    glyph.font.SetFaceName(face);
    glyph.character = std::string_view(face) == kMusicFontFace ? kMusicFontCodeBase + code : code;
    glyph.box = box;
    return glyph;
}

int64_t InkIn(const PageImage& page, const DcRect& box) {
    int64_t count = 0;
    for (int32_t y = box.top; y < box.bottom; ++y)
        for (int32_t x = box.left; x < box.right; ++x)
            count += HasInk(page, x, y) ? 1 : 0;
    return count;
}

// A one-staff score in 4/4 with a treble clef whose measures hold the given MusicXML bodies.
std::string ScoreOfMeasures(const std::vector<std::string>& measures) {
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<score-partwise version="3.1">
  <part-list><score-part id="P1"><part-name>Piano</part-name></score-part></part-list>
  <part id="P1">
)";
    for (size_t i = 0; i < measures.size(); ++i) {
        xml += "<measure number=\"" + std::to_string(i + 1) + "\">";
        if (i == 0)
            xml += "<attributes><divisions>2</divisions><key><fifths>0</fifths></key><time><beats>4</beats>"
                   "<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef></attributes>";
        xml += measures[i] + "</measure>\n";
    }
    return xml + "</part>\n</score-partwise>\n";
}

// A note of the score's measures: a pitch ("C5", "F4") or "rest", its duration in eighths and its type.
std::string Note(const std::string& pitch, int eighths, const char* type, const char* extra = "") {
    const std::string sound = pitch == "rest" ? "<rest/>"
                                              : "<pitch><step>" + pitch.substr(0, 1) + "</step><octave>" +
                                                    pitch.substr(1) + "</octave></pitch>";
    return "<note>" + sound + "<duration>" + std::to_string(eighths) + "</duration>" + extra + "<type>" +
           type + "</type></note>";
}

// The bars the tests repeat: a half note, two quarters; the same rhythm on other pitches; the same
// pitches in another rhythm.
const std::string kBar = Note("G4", 4, "half") + Note("A4", 2, "quarter") + Note("B4", 2, "quarter");
const std::string kOtherPitches = Note("G4", 4, "half") + Note("A4", 2, "quarter") + Note("C5", 2, "quarter");
const std::string kOtherRhythm = Note("G4", 2, "quarter") + Note("A4", 2, "quarter") + Note("B4", 4, "half");

// The page of a score made of the measures, rendered.
SRenderedPage RenderMeasures(const fs::path& folder, const std::vector<std::string>& measures) {
    WriteFile(folder / "bars.musicxml", ScoreOfMeasures(measures));
    std::vector<SRenderedPage> pages;
    std::string error;
    EXPECT_TRUE(RenderScorePages(folder / "bars.musicxml", "train-score-bars", "train", 3, pages, error))
        << error;
    EXPECT_EQ(pages.size(), 1u);
    return pages.empty() ? SRenderedPage() : std::move(pages[0]);
}

std::vector<SRenderedGlyph> OfKind(const std::vector<SRenderedGlyph>& glyphs, const std::string& kind) {
    std::vector<SRenderedGlyph> found;
    std::copy_if(glyphs.begin(), glyphs.end(), std::back_inserter(found),
                 [&](const SRenderedGlyph& glyph) { return glyph.kind == kind; });
    return found;
}
} // namespace

// The truth of the small score's page: its symbols of the expected kinds, each box on its glyph's ink, one
// staff whose five lines lie on ink, ties and slurs marked as missing; the degraded truth holds the same
// symbols, each on ink. The page goes to score-page-boxes.png in the build folder, to look at.
TEST(ScorePages, TruthHoldsTheScoresSymbolsOnTheirInkAndItsStaff) {
    if (!MusicFontLoaded())
        GTEST_SKIP() << "the music font is not built";
    const CScratchFolder scratch;
    WriteFile(scratch / "small.musicxml", kSmallScore);
    std::vector<SRenderedPage> pages;
    std::string error;
    ASSERT_TRUE(RenderScorePages(scratch / "small.musicxml", "train-score-small", "train", 7, pages, error))
        << error;
    ASSERT_EQ(pages.size(), 1u);
    const SRenderedPage& page = pages[0];
    EXPECT_EQ(page.pageId, "train-score-small-p1");

    std::map<std::string, int> kinds;
    for (const SRenderedGlyph& glyph : page.cleanGlyphs)
        if (!glyph.kind.empty())
            ++kinds[glyph.kind];
    const std::map<std::string, int> expected = {
        {"clef-G", 1},           {"time-digit", 2},   {"notehead-solid", 5}, {"notehead-open", 1},
        {"accidental-sharp", 1}, {"rest-quarter", 1}, {"rest-8th", 1}};
    for (const auto& [kind, count] : expected)
        EXPECT_EQ(kinds[kind], count) << kind;
    // An eighth between a rest and a quarter stands alone: its flag is a glyph.
    EXPECT_EQ(kinds["flag"], 1);
    for (const SRenderedGlyph& glyph : page.cleanGlyphs) {
        if (glyph.kind.empty())
            continue;
        EXPECT_EQ(glyph.staff, 0) << glyph.kind;
        EXPECT_GT(InkIn(page.clean, glyph.box), 0) << glyph.kind;
        if (glyph.kind == "time-digit") {
            EXPECT_EQ(glyph.text, "4");
        }
    }
    EXPECT_EQ(page.incomplete, (std::vector<std::string>{"slur", "tie"}));

    ASSERT_EQ(page.systems.size(), 1u);
    ASSERT_EQ(page.systems[0].staves.size(), 1u);
    const SRenderedStaff& staff = page.systems[0].staves[0];
    const int32_t middle = int32_t((staff.left + staff.right) / 2);
    EXPECT_GT(staff.right - staff.left, 1000);
    const int32_t halfSpace = int32_t((staff.lineY[1] - staff.lineY[0]) / 2);
    for (double y : staff.lineY) {
        const int32_t row = int32_t(y);
        EXPECT_GT(InkIn(page.clean, {middle - 20, row, middle + 20, row + 1}), 35) << "line at " << y;
        // A stem may cross the space below.
        EXPECT_LT(InkIn(page.clean, {middle - 20, row + halfSpace, middle + 20, row + halfSpace + 1}), 8)
            << "space below " << y;
    }

    ASSERT_EQ(page.degradedGlyphs.size(), page.cleanGlyphs.size());
    for (const SRenderedGlyph& glyph : page.degradedGlyphs)
        EXPECT_GT(InkIn(page.degraded, glyph.box), 0) << glyph.kind;

    std::vector<SPageBox> boxes;
    for (const SRenderedGlyph& glyph : page.cleanGlyphs)
        boxes.push_back({glyph.kind.empty() ? "text-word" : glyph.kind, glyph.box.left, glyph.box.top,
                         glyph.box.right, glyph.box.bottom});
    const fs::path png = fs::path(QUILLORA_TEST_OUTPUT_DIR) / "score-page-boxes.png";
    EXPECT_TRUE(DrawBoxes(page.clean, boxes).save(QString::fromStdString(png.string()), "PNG"));
}

// The symbols told apart by where they stand, on one staff (lines at 100, 120 ... 180, from x 0 to 2000):
// a key signature's accidentals from a note's (a flat's head stands low in its box; a chord's further
// column of accidentals), time digits in the staff from digits outside it, dots of notes from a repeat
// barline's, and the system brace from the characters.
TEST(ScorePages, SymbolsAreToldApartByWhereTheyStand) {
    SRenderedSystem system;
    system.staves.push_back({{100, 120, 140, 160, 180}, 0, 2000});
    const struct {
        const char* what;
        std::vector<SRecordedGlyph> glyphs;
        std::vector<std::string> kinds; // of the candidates, in order
    } cases[] = {
        {"key signature, then a note far right on the sharp's row",
         {Glyph(0x72, {100, 90, 112, 130}), Glyph(0x72, {114, 120, 126, 160}),
          Glyph(0x4D, {150, 104, 172, 116})},
         {"key-sharp", "key-sharp", "notehead-solid"}},
        {"a flat before its head, whose centre lies low in the flat's box",
         {Glyph(0x74, {300, 80, 312, 126}), Glyph(0x4D, {316, 114, 338, 126})},
         {"accidental-flat", "notehead-solid"}},
        {"a chord's accidentals in two columns",
         {Glyph(0x72, {500, 120, 512, 160}), Glyph(0x72, {514, 80, 526, 120}),
          Glyph(0x4D, {530, 94, 552, 106}), Glyph(0x4D, {530, 134, 552, 146})},
         {"accidental-sharp", "accidental-sharp", "notehead-solid", "notehead-solid"}},
        {"time digits in the staff, a digit above it",
         {Glyph(0x36, {700, 100, 720, 140}), Glyph(0x38, {700, 140, 720, 180}),
          Glyph(0x33, {800, 40, 812, 56})},
         {"time-digit", "time-digit", ""}},
        {"an augmentation dot, a staccato dot, a repeat barline's dots",
         {Glyph(0x4D, {900, 134, 922, 146}), Glyph(0x42, {928, 126, 934, 132}),
          Glyph(0x4D, {1000, 134, 1022, 146}), Glyph(0x42, {1008, 160, 1014, 166}),
          Glyph(0x42, {1200, 126, 1206, 132}), Glyph(0x42, {1200, 146, 1206, 152})},
         {"notehead-solid", "dot", "notehead-solid", "dot"}},
        {"a measure number, the system brace",
         {Glyph(U'7', {10, 70, 20, 90}, "Times New Roman"),
          Glyph(U'{', {-30, 100, -10, 400}, "Times New Roman")},
         {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> incomplete;
        const std::vector<SRenderedGlyph> candidates = ScoreTruthCandidates(c.glyphs, {system}, incomplete);
        std::vector<std::string> kinds;
        for (const SRenderedGlyph& glyph : candidates)
            kinds.push_back(glyph.kind);
        EXPECT_EQ(kinds, c.kinds);
        EXPECT_TRUE(incomplete.empty());
    }
    // A shaped head has no kind of the truth: the page's heads are incomplete.
    std::vector<std::string> incomplete;
    EXPECT_TRUE(ScoreTruthCandidates({Glyph(0xC4, {10, 94, 32, 106})}, {system}, incomplete).empty());
    EXPECT_EQ(incomplete, std::vector<std::string>{"notehead"});
}

// The command makes the pages of every score it can read: a file the import cannot read is listed and
// passed over without stopping. The written truth reads back with its staff, its symbols on that staff and
// its missing kinds, on the clean and on the degraded page.
TEST(ScorePages, UnreadableFilesArePassedOverAndPagesReadBack) {
    if (!MusicFontLoaded())
        GTEST_SKIP() << "the music font is not built";
    const CScratchFolder scratch;
    const fs::path scores = scratch / "scores";
    fs::create_directories(scores);
    WriteFile(scores / "a-broken.musicxml", "<score-partwise><part id=");
    WriteFile(scores / "b-small.musicxml", kSmallScore);
    SRendererOptions options;
    options.out = scratch / "pages";
    options.pages = 0;
    options.musicXml = scores;
    options.musicFont = QUILLORA_MUSIC_FONT;
    std::ostringstream out, err;
    ASSERT_EQ(RenderPages(options, out, err), 0) << err.str();
    EXPECT_NE(err.str().find("score passed over: " + (scores / "a-broken.musicxml").string()),
              std::string::npos)
        << err.str();
    EXPECT_NE(out.str().find("score pages: 1 pages from 1 of 2 scores read"), std::string::npos) << out.str();

    const fs::path truthFile = scratch / "pages" / "train" / "renderer" / "train-score-b-small-p1.truth.json";
    for (const EPageVariant variant : {EPageVariant::Clean, EPageVariant::Degraded}) {
        STruthPage truth;
        std::string error;
        ASSERT_TRUE(ReadTruthPage(truthFile, variant, truth, error)) << error;
        EXPECT_TRUE(fs::is_regular_file(truth.image));
        ASSERT_EQ(truth.staves.size(), 1u);
        EXPECT_GT(truth.staves[0].Spacing(), 10.0);
        EXPECT_EQ(truth.incomplete, (std::vector<std::string>{"slur", "tie"}));
        const auto heads =
            std::count_if(truth.symbols.begin(), truth.symbols.end(),
                          [](const STruthSymbol& s) { return s.kind == "notehead-solid" && s.staff == 0; });
        EXPECT_EQ(heads, 5);
    }
}

// A measure that repeats the one before is printed as the measure-repeat sign: one "measure-repeat" box on
// its ink, on the staff's middle line, and no note of its own; the third measure, equal to the second but
// following a sign, and the fourth, which differs, keep their notes. The page goes to
// score-page-measure-repeat.png in the build folder, to look at.
TEST(ScorePages, RepeatedMeasureIsPrintedAsTheMeasureRepeatSign) {
    if (!MusicFontLoaded())
        GTEST_SKIP() << "the music font is not built";
    const CScratchFolder scratch;
    const SRenderedPage page = RenderMeasures(scratch.Path(), {kBar, kBar, kBar, kOtherPitches});
    const std::vector<SRenderedGlyph> signs = OfKind(page.cleanGlyphs, "measure-repeat");
    ASSERT_EQ(signs.size(), 1u);
    const SRenderedGlyph& sign = signs[0];
    EXPECT_EQ(sign.staff, 0);
    EXPECT_GT(InkIn(page.clean, sign.box), 0);
    ASSERT_EQ(page.systems.size(), 1u);
    const SRenderedStaff& staff = page.systems[0].staves[0];
    const double spacing = (staff.lineY[4] - staff.lineY[0]) / 4.0;
    EXPECT_NEAR(0.5 * (sign.box.top + sign.box.bottom), staff.lineY[2], 0.5 * spacing);
    EXPECT_GT(sign.box.bottom - sign.box.top, spacing);

    // The first measure's three heads stand left of the sign, the third's and fourth's right of it, and no
    // head stands within two spaces of it.
    int left = 0;
    int right = 0;
    for (const SRenderedGlyph& head : page.cleanGlyphs) {
        if (head.kind.rfind("notehead", 0) != 0)
            continue;
        EXPECT_TRUE(head.box.right < sign.box.left - 2 * spacing ||
                    head.box.left > sign.box.right + 2 * spacing)
            << head.box.left;
        ++(head.box.right < sign.box.left ? left : right);
    }
    EXPECT_EQ(left, 3);
    EXPECT_EQ(right, 6);
    EXPECT_EQ(OfKind(page.degradedGlyphs, "measure-repeat").size(), 1u);

    std::vector<SPageBox> boxes;
    for (const SRenderedGlyph& glyph : page.cleanGlyphs)
        boxes.push_back({glyph.kind.empty() ? "text-word" : glyph.kind, glyph.box.left, glyph.box.top,
                         glyph.box.right, glyph.box.bottom});
    const fs::path png = fs::path(QUILLORA_TEST_OUTPUT_DIR) / "score-page-measure-repeat.png";
    EXPECT_TRUE(DrawBoxes(page.clean, boxes).save(QString::fromStdString(png.string()), "PNG"));
}

// Which second measures become the sign: only one with the same notes, rests and durations as the first,
// with a note, and without a clef or key change or a tie over its barline.
TEST(ScorePages, OnlyAMeasureEqualToThePreviousOneBecomesTheSign) {
    if (!MusicFontLoaded())
        GTEST_SKIP() << "the music font is not built";
    const std::string tiedOut =
        Note("B4", 4, "half") + Note("A4", 2, "quarter") + Note("B4", 2, "quarter", "<tie type=\"start\"/>");
    const std::string tiedIn =
        Note("B4", 4, "half", "<tie type=\"stop\"/>") + Note("A4", 2, "quarter") + Note("B4", 2, "quarter");
    const std::string withRest =
        Note("G4", 4, "half") + Note("rest", 2, "quarter") + Note("B4", 2, "quarter");
    const std::string rests = Note("rest", 4, "half") + Note("rest", 4, "half");
    const struct {
        const char* what;
        std::vector<std::string> measures;
        size_t signs;
    } cases[] = {
        {"the same notes", {kBar, kBar}, 1},
        {"the same notes and rest", {withRest, withRest}, 1},
        {"another pitch", {kBar, kOtherPitches}, 0},
        {"another rhythm", {kBar, kOtherRhythm}, 0},
        {"rests only", {rests, rests}, 0},
        {"a key change", {kBar, "<attributes><key><fifths>1</fifths></key></attributes>" + kBar}, 0},
        {"a clef change",
         {kBar, "<attributes><clef><sign>F</sign><line>4</line></clef></attributes>" + kBar},
         0},
        {"a tie over the barline", {tiedOut, tiedIn}, 0},
    };
    const CScratchFolder scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SRenderedPage page = RenderMeasures(scratch.Path(), c.measures);
        EXPECT_EQ(OfKind(page.cleanGlyphs, "measure-repeat").size(), c.signs);
    }
}
