/*
 * Renders small text pages, writes them out and runs the page renderer's command, then checks
 * pixels, boxes, files and messages against each other. Pages come either straight from
 * RenderTextPage, with the glyph truth still in memory, or through RenderPages, which leaves files
 * under a split's "renderer" folder. The text page tests share one set of faces, built on first
 * use. The command tests need no painted text page: they check how arguments are parsed and how a
 * folder of scores is searched, read and reported.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <gtest/gtest.h>

#include "image/PageImage.h"
#include "tests/image/ImageTestSupport.h"
#include "tools/classifiers/PageRenderer.h"
#include "tools/classifiers/ScorePages.h"
#include "tools/pagemaker/InkPage.h"
#include "tools/pagemaker/PageBoxes.h"

namespace fs = std::filesystem;

namespace {

// A small page, so that the tests paint quickly; room for a dozen lines or so.
SRendererOptions SmallPageOptions(const fs::path& out) {
    SRendererOptions options;
    options.out = out;
    options.geometry = {1100, 1400, 60};
    options.musicFont = QUILLORA_MUSIC_FONT;
    // A path is passed on only when the font file exists, so these tests also run in a build
    // folder without the music font.
    if (!fs::is_regular_file(options.musicFont))
        options.musicFont.clear();
    return options;
}

// The faces are gathered once, on the first call, and shared by reference afterwards. The lists of
// missing and unreachable fonts are dropped, so a machine lacking some of them does not fail here.
const STextPageFaces& Faces() {
    static const STextPageFaces faces = [] {
        STextPageFaces made;
        made.painter = PainterTextFaces();
        std::vector<std::string> missing, unreachable;
        made.debian = DebianTextFaces("/usr/share/fonts", missing, unreachable);
        // The file check comes first, so loading is tried only on a file that exists. The flag is
        // true only when loading also gave a non-empty result; the ink test reads it to decide
        // whether to expect music digits.
        made.musicFont =
            fs::is_regular_file(QUILLORA_MUSIC_FONT) && !LoadApplicationFont(QUILLORA_MUSIC_FONT).empty();
        return made;
    }();
    return faces;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, so a comparison with a file that has content fails.
std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts the ink pixels of a box whose right and bottom edges are exclusive: {0, 0, 2, 2} visits
// four pixels. An empty or inverted box counts 0.
int64_t InkIn(const PageImage& page, const DcRect& box) {
    int64_t count = 0;
    for (int32_t y = box.top; y < box.bottom; ++y)
        for (int32_t x = box.left; x < box.right; ++x)
            count += HasInk(page, x, y) ? 1 : 0;
    return count;
}

} // namespace

// A painted text page's truth: every box is a character the nets read and lies on its ink (the ink inside
// it reaches within the tolerance of each of its sides); together the boxes take in nearly all the page's
// ink, so few glyphs went missing; on the degraded page the moved boxes still hold ink. The page goes to
// text-page-boxes.png in the build folder with its boxes drawn, to look at.
TEST(TextPages, TruthBoxesLieOnTheirGlyphsInk) {
    const CScratchFolder scratch;
    const SRendererOptions options = SmallPageOptions(scratch.Path());
    SRenderedPage page;
    std::string error;
    ASSERT_TRUE(RenderTextPage(options, Faces(), 0, page, error)) << error;

    EXPECT_GT(page.counts.characters, 100);
    // Without the music font there may be no such digits to count, so the check applies only when
    // it loaded.
    if (Faces().musicFont) {
        EXPECT_GT(page.counts.musicDigits, 10);
    }
    ASSERT_EQ(page.cleanGlyphs.size(), size_t(page.counts.characters + page.counts.musicDigits));
    // One byte per pixel, row after row: pixel (x, y) is at y * width + x. Marking pixels rather
    // than adding up areas counts overlapping boxes once.
    std::vector<uint8_t> covered(size_t(options.geometry.width) * size_t(options.geometry.height), 0);
    for (const SRenderedGlyph& glyph : page.cleanGlyphs) {
        const DcRect& b = glyph.box;
        // This stops the test instead of only reporting, because the loops below index the covered
        // array with these coordinates. A box must lie wholly on the page and have some area.
        ASSERT_TRUE(b.left >= 0 && b.top >= 0 && b.right <= options.geometry.width &&
                    b.bottom <= options.geometry.height && b.left < b.right && b.top < b.bottom);
        EXPECT_NE(NetCharacters().find(char32_t(glyph.character)), std::u32string::npos);
        // Starts inside out, so the first ink pixel sets all four sides. For a box from x 10 to 20
        // it starts with left 20 and right 10; a single ink pixel at 12 gives left 12 and right
        // 13, gaps of 2 and 7. With no ink the gaps stay at the box's full width and height.
        DcRect ink{b.right, b.bottom, b.left, b.top};
        for (int32_t y = b.top; y < b.bottom; ++y) {
            for (int32_t x = b.left; x < b.right; ++x) {
                covered[size_t(y) * size_t(options.geometry.width) + size_t(x)] = 1;
                if (HasInk(page.clean, x, y))
                    ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1),
                           std::max(ink.bottom, y + 1)};
            }
        }
        EXPECT_LE(ink.left - b.left, kGlyphInkTolerance) << glyph.character;
        EXPECT_LE(ink.top - b.top, kGlyphInkTolerance) << glyph.character;
        EXPECT_LE(b.right - ink.right, kGlyphInkTolerance) << glyph.character;
        EXPECT_LE(b.bottom - ink.bottom, kGlyphInkTolerance) << glyph.character;
    }
    // Ink outside every box must stay below a tenth of the page's ink: of 5000 ink pixels, 499 may
    // be uncovered but 500 fail. A page with no ink fails too, as 0 is not less than 0.
    int64_t inkPixels = 0;
    int64_t uncovered = 0;
    for (int32_t y = 0; y < options.geometry.height; ++y) {
        for (int32_t x = 0; x < options.geometry.width; ++x) {
            if (HasInk(page.clean, x, y)) {
                ++inkPixels;
                uncovered += covered[size_t(y) * size_t(options.geometry.width) + size_t(x)] ? 0 : 1;
            }
        }
    }
    EXPECT_LT(uncovered * 10, inkPixels) << uncovered << " of " << inkPixels << " ink pixels lie in no box";

    ASSERT_EQ(page.degradedGlyphs.size(), page.cleanGlyphs.size());
    // The empty boxes are counted first, so a bad page gives one failure with the total, not one
    // for each glyph.
    const auto empty =
        std::count_if(page.degradedGlyphs.begin(), page.degradedGlyphs.end(),
                      [&page](const SRenderedGlyph& glyph) { return InkIn(page.degraded, glyph.box) == 0; });
    EXPECT_EQ(empty, 0);

    // Music digits get another kind than text characters, which keeps the two apart in the drawn
    // picture.
    std::vector<SPageBox> boxes;
    for (const SRenderedGlyph& glyph : page.cleanGlyphs)
        boxes.push_back({glyph.musicDigit ? "number" : "text-word", glyph.box.left, glyph.box.top,
                         glyph.box.right, glyph.box.bottom});
    const fs::path png = fs::path(QUILLORA_TEST_OUTPUT_DIR) / "text-page-boxes.png";
    EXPECT_TRUE(DrawBoxes(page.clean, boxes).save(QString::fromStdString(png.string()), "PNG"));
}

// The same options make the same bytes whatever the number of jobs; a held-out page is not the training
// page of the same number.
TEST(TextPages, PagesDependOnTheirSeedOnly) {
    const CScratchFolder scratch;
    // Each run has its own folder and the two differ only in the number of jobs, so any difference
    // between their files comes from the parallel work.
    SRendererOptions one = SmallPageOptions(scratch / "one job");
    SRendererOptions three = SmallPageOptions(scratch / "three jobs");
    one.pages = three.pages = 3;
    three.jobs = 3;
    std::ostringstream out, err;
    ASSERT_EQ(RenderPages(one, out, err), 0) << err.str();
    ASSERT_EQ(RenderPages(three, out, err), 0) << err.str();
    const fs::path folder = fs::path("train") / "renderer";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(one.out / folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order; sorting makes the failures come out in the same
    // order on each run.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 12u); // three pages of four files
    for (const std::string& name : names)
        EXPECT_EQ(FileBytes(one.out / folder / name), FileBytes(three.out / folder / name)) << name;

    // Page number 0 and the geometry are the same for both splits, so the split itself has to
    // change the seed, and with it the pixels.
    SRendererOptions heldOut = SmallPageOptions(one.out);
    heldOut.split = "heldout";
    SRenderedPage train, held;
    std::string error;
    ASSERT_TRUE(RenderTextPage(one, Faces(), 0, train, error)) << error;
    ASSERT_TRUE(RenderTextPage(heldOut, Faces(), 0, held, error)) << error;
    EXPECT_NE(train.seed, held.seed);
    EXPECT_NE(TextFromBilevel(&train.clean), TextFromBilevel(&held.clean));
}

// A page written and read back: the TIFF pages hold the same pixels, and the truth file is the development
// set's form with the renderer as its engraver.
TEST(TextPages, WrittenPageReadsBack) {
    const CScratchFolder scratch;
    const SRendererOptions options = SmallPageOptions(scratch.Path());
    SRenderedPage page;
    std::string error;
    ASSERT_TRUE(RenderTextPage(options, Faces(), 1, page, error)) << error;
    // WriteRenderedPage puts the files directly into the folder it is given, while RenderPages
    // adds the split and "renderer" below its output folder.
    ASSERT_TRUE(WriteRenderedPage(options.out, page, error)) << error;

    const fs::path stem = options.out / page.pageId;
    PageImage clean, degraded;
    ASSERT_TRUE(LoadBilevelPage(stem.string() + ".clean.tif", clean, error)) << error;
    ASSERT_TRUE(LoadBilevelPage(stem.string() + ".degraded.tif", degraded, error)) << error;
    EXPECT_EQ(TextFromBilevel(&clean), TextFromBilevel(&page.clean));
    EXPECT_EQ(TextFromBilevel(&degraded), TextFromBilevel(&page.degraded));

    // Text that is not valid JSON gives an empty object, so the checks below then fail on their
    // values instead of crashing.
    const QJsonObject truth =
        QJsonDocument::fromJson(QByteArray::fromStdString(FileBytes(stem.string() + ".truth.json"))).object();
    EXPECT_EQ(truth["page_id"].toString().toStdString(), page.pageId);
    EXPECT_EQ(truth["engraver"].toString(), "renderer");
    EXPECT_EQ(truth["split"].toString(), "train");
    EXPECT_EQ(truth["width_px"].toInt(), options.geometry.width);
    EXPECT_EQ(truth["height_px"].toInt(), options.geometry.height);
    // Both halves are needed: toArray() on a missing key also gives an empty array, so isArray()
    // proves that the key was written.
    EXPECT_TRUE(truth["systems"].isArray() && truth["systems"].toArray().isEmpty());
    for (const bool degradedList : {false, true}) {
        const QJsonArray boxes = truth["boxes"].toObject()[degradedList ? "degraded" : "clean"].toArray();
        const std::vector<SRenderedGlyph>& glyphs = degradedList ? page.degradedGlyphs : page.cleanGlyphs;
        ASSERT_EQ(size_t(boxes.size()), glyphs.size());
        // The file keeps the order of the glyphs in memory, so entries are paired by index.
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            const QJsonObject box = boxes[i].toObject();
            const SRenderedGlyph& glyph = glyphs[size_t(i)];
            EXPECT_EQ(box["kind"].toString(), "character");
            EXPECT_EQ(box["text"].toString().toStdString(), std::string(1, glyph.character));
            // isNull() is true only for a written null. A key left out reads as undefined and
            // fails here.
            EXPECT_TRUE(box["staff"].isNull() && box["measure"].isNull());
            EXPECT_EQ(box["role"].toString(), glyph.musicDigit ? "music-digit" : "");
            // The corners are stored as left, top, right, bottom, the field order of DcRect.
            const QJsonArray corners = box["box"].toArray();
            ASSERT_EQ(corners.size(), 4);
            EXPECT_EQ(
                (DcRect{corners[0].toInt(), corners[1].toInt(), corners[2].toInt(), corners[3].toInt()}),
                glyph.box);
        }
    }
}

// A run replaces the split's text pages of an earlier, longer run, so that the cutter reads this run's
// pages only; other files and the other split stay.
TEST(TextPages, ARunReplacesTheSplitsEarlierTextPages) {
    const CScratchFolder scratch;
    SRendererOptions options = SmallPageOptions(scratch.Path());
    // Only file names matter here, so a much smaller page will do.
    options.geometry = {400, 300, 20};
    options.pages = 2;
    const fs::path folder = options.out / "train" / "renderer";
    fs::create_directories(folder);
    std::ofstream(folder / "notes.txt") << "kept";
    fs::create_directories(options.out / "heldout" / "renderer");
    // This page has the number that the second run drops from the train split, so a clean-up that
    // ignored the split would delete it.
    std::ofstream(options.out / "heldout" / "renderer" / "heldout-text-p0002.truth.json") << "{}";
    std::ostringstream out, err;
    ASSERT_EQ(RenderPages(options, out, err), 0) << err.str();
    // The second run is shorter: the four files of train page 2 must go, while page 1 is made
    // again.
    options.pages = 1;
    ASSERT_EQ(RenderPages(options, out, err), 0) << err.str();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{
                         "notes.txt", "train-text-p0001.clean.tif", "train-text-p0001.degraded.json",
                         "train-text-p0001.degraded.tif", "train-text-p0001.truth.json"}));
    EXPECT_TRUE(fs::exists(options.out / "heldout" / "renderer" / "heldout-text-p0002.truth.json"));
}

// Each bad command line is tried twice: the parser must refuse it with the expected reason, and
// the whole command must return 2.
TEST(PageRendererCommand, BadCommandLinesAreRefusedWithAReason) {
    struct SCase {
        std::vector<std::string> args;
        // Searched for within the message, which may therefore say more around it.
        const char* reason;
    };
    // The values sit at the edges of what is accepted: 0 jobs is refused, and "12a" must not be
    // read as 12.
    const SCase cases[] = {
        {{}, "--out is needed"},
        {{"--out"}, "--out needs a value"},
        {{"--out", "x", "--split", "dev"}, "--split is train or heldout"},
        {{"--out", "x", "--jobs", "0"}, "--jobs needs a whole number from 1"},
        {{"--out", "x", "--pages", "-1"}, "--pages needs a whole number"},
        {{"--out", "x", "--seed", "12a"}, "--seed needs a whole number"},
        {{"--out", "x", "--colour", "red"}, "unknown option --colour"},
        {{"--out", "x", "pages"}, "unexpected argument 'pages'"},
    };
    for (const SCase& c : cases) {
        SRendererOptions options;
        std::string error;
        EXPECT_FALSE(ParseRendererOptions(c.args, options, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        std::ostringstream out, err;
        EXPECT_EQ(RunPageRenderer(c.args, out, err), 2);
    }
    SRendererOptions options;
    std::string error;
    // The seed is 2^64 - 1, the largest unsigned 64-bit value, which parsing through a signed or
    // narrower type would lose.
    ASSERT_TRUE(ParseRendererOptions({"--out", "o", "--split", "heldout", "--seed", "18446744073709551615",
                                      "--pages", "7", "--jobs", "4", "--musicxml", "m"},
                                     options, error))
        << error;
    EXPECT_EQ(options.split, "heldout");
    EXPECT_EQ(options.seed, 18446744073709551615ull);
    EXPECT_EQ(options.pages, 7);
    EXPECT_EQ(options.jobs, 4);
    EXPECT_EQ(options.musicXml, "m");
}

// The scores go through the MusicXML import: a score-partwise file is read, another root is not. When none is
// read, the command says so once.
TEST(PageRendererCommand, ScoresAreReadThroughTheMusicXmlImport) {
    const CScratchFolder scratch;
    const fs::path scores = scratch / "scores";
    // The scores lie at two depths and one extension has mixed case, so the search has to go into
    // subfolders and ignore case.
    fs::create_directories(scores / "lilypond");
    std::ofstream(scores / "lilypond" / "dev-ly-s0001-p1.musicxml") << "<score-partwise/>";
    std::ofstream(scores / "dev-ms-s0002-p1.MusicXML") << "<score-timewise/>";
    std::ofstream(scores / "notes.txt") << "not a score";
    // The text file is left out, but the score-timewise file is listed: the search does not judge
    // content, the import does. The result is in path order, "dev-ms" before "lilypond".
    EXPECT_EQ(FindMusicXmlFiles(scores),
              (std::vector<fs::path>{scores / "dev-ms-s0002-p1.MusicXML",
                                     scores / "lilypond" / "dev-ly-s0001-p1.musicxml"}));

    SRendererOptions options = SmallPageOptions(scratch / "pages");
    // No text pages are asked for, so the run deals with the scores alone.
    options.pages = 0;
    options.musicXml = scores;
    std::ostringstream out, err;
    EXPECT_EQ(RenderPages(options, out, err), 0) << err.str();
    const std::string printed = out.str();
    // The number before " pages" is left open; what is fixed is that one of the two scores was
    // read.
    EXPECT_NE(printed.find(" pages from 1 of 2 scores read"), std::string::npos) << printed;
    const std::string missing = "score pages are missing: the MusicXML import read none of the scores\n";
    EXPECT_EQ(printed.find(missing), std::string::npos) << printed;

    // Now only the score the import cannot read is left. The run still returns 0, and its output
    // goes to a fresh stream so that the earlier text cannot match.
    fs::remove(scores / "lilypond" / "dev-ly-s0001-p1.musicxml");
    std::ostringstream noneRead;
    EXPECT_EQ(RenderPages(options, noneRead, err), 0) << err.str();
    const size_t first = noneRead.str().find(missing);
    ASSERT_NE(first, std::string::npos) << noneRead.str();
    // Searching on from just past the first match finds any second copy of the message.
    EXPECT_EQ(noneRead.str().find(missing, first + 1), std::string::npos) << noneRead.str();
}
