#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "image/PageImage.h"
#include "tools/pagemaker/InkPage.h"
#include "tools/textclassifier/GlyphSources.h"
#include "tools/textclassifier/LineRenderer.h"
#include "tools/textclassifier/MusicFontGlyphs.h"
#include "tools/textclassifier/TruthWords.h"

namespace fs = std::filesystem;

namespace {

const fs::path kFontRoot = "/usr/share/fonts";

// The bytes of a 1-bit image's rows, for comparing two images.
std::string Bytes(const PageImage& image) {
    int32_t width = 0, height = 0;
    GetImageSize(&image, &width, &height);
    std::string bytes;
    for (int32_t y = 0; y < height; ++y)
        bytes.append(reinterpret_cast<const char*>(GetImageRow(&image, y)), size_t(image.bytesPerRow));
    return bytes;
}

int64_t CountInk(const PageImage& image) {
    int32_t width = 0, height = 0;
    GetImageSize(&image, &width, &height);
    int64_t count = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            count += HasInk(image, x, y) ? 1 : 0;
    return count;
}

std::vector<STrainingFont> DejaVuSans() {
    std::vector<std::string> missing;
    std::vector<STrainingFont> fonts = FindTrainingFonts(kFontRoot, missing);
    std::erase_if(fonts, [](const STrainingFont& font) { return font.face != "DejaVuSans"; });
    return fonts;
}

// A fresh folder under the test's temporary folder.
fs::path TempFolder(const std::string& name) {
    const fs::path folder =
        fs::temp_directory_path() / ("textclassifier-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

TEST(TrainingFonts, FreeFontIsHeldOutAndMissingFilesAreListed) {
    std::vector<std::string> missing;
    const std::vector<STrainingFont> none = FindTrainingFonts("/nonexistent-font-root", missing);
    EXPECT_TRUE(none.empty());
    EXPECT_GT(missing.size(), 60u);
    missing.clear();
    for (const STrainingFont& font : FindTrainingFonts(kFontRoot, missing))
        EXPECT_EQ(font.heldOut, font.family == "FreeFont") << font.face;
}

TEST(GlyphSources, SyntheticLinesComeCleanThenDegradedAndTheSameTwice) {
    const std::vector<STrainingFont> fonts = DejaVuSans();
    if (fonts.empty())
        GTEST_SKIP() << "DejaVu Sans is not installed (scripts/setup)";
    SSourcePlan plan;
    plan.points = {10};
    plan.linesPerSize = 2;
    auto draw = [&] {
        std::vector<SSourceLine> lines;
        std::string error;
        EXPECT_TRUE(DrawSyntheticLines(
            fonts, plan,
            [&](SSourceLine& line) {
                lines.push_back(std::move(line));
                return true;
            },
            error))
            << error;
        return lines;
    };
    const std::vector<SSourceLine> first = draw();
    const std::vector<SSourceLine> second = draw();
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 4u);
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].degraded, i % 2 == 1);
        EXPECT_EQ(first[i].text, first[i - i % 2].text);
        EXPECT_EQ(first[i].text, second[i].text);
        EXPECT_EQ(Bytes(first[i].image), Bytes(second[i].image)) << "line " << i;
        EXPECT_GT(CountInk(first[i].image), 100);
    }
    EXPECT_NE(Bytes(first[0].image), Bytes(first[1].image)) << "the degraded line equals the clean one";
    // A line stops the source when the sink says so.
    int taken = 0;
    std::string error;
    EXPECT_TRUE(DrawSyntheticLines(
        fonts, plan, [&](SSourceLine&) { return ++taken < 3; }, error));
    EXPECT_EQ(taken, 3);
}

TEST(LineRenderer, TextTheFaceLacksIsNotDrawnAndBadFilesFail) {
    const std::vector<STrainingFont> fonts = DejaVuSans();
    if (fonts.empty())
        GTEST_SKIP() << "DejaVu Sans is not installed (scripts/setup)";
    CLineRenderer renderer;
    std::string error;
    ASSERT_TRUE(renderer.Load(fonts[0].file, 12, error)) << error;
    SInkPage ink;
    EXPECT_FALSE(renderer.Render(U"", kLineMarginPx, ink));
    EXPECT_FALSE(renderer.Render(U"a\u4E2Db", kLineMarginPx, ink)); // no such glyph in the face
    ASSERT_TRUE(renderer.Render(U"Allegro 12", kLineMarginPx, ink));
    // 12 pt at 300 dpi is 50 pixels per em: the line box with its margins.
    EXPECT_GT(ink.height, 2 * kLineMarginPx + 50);
    EXPECT_LT(ink.height, 2 * kLineMarginPx + 70);

    const fs::path folder = TempFolder("badfont");
    std::ofstream(folder / "bad.ttf") << "not a font";
    CLineRenderer bad;
    EXPECT_FALSE(bad.Load(folder / "bad.ttf", 12, error));
    EXPECT_NE(error.find("bad.ttf"), std::string::npos);
    EXPECT_FALSE(bad.Render(U"a", kLineMarginPx, ink));
    fs::remove_all(folder);
}

TEST(GlyphSources, MusicFontGivesDigitLinesLabelledAsDigitsAndUnlabelledSymbols) {
    const fs::path font = QUILLORA_MUSIC_FONT_FILE;
    if (!fs::is_regular_file(font))
        GTEST_SKIP() << "the music font is not built";
    SSourcePlan plan;
    plan.staffSpaces = {20};
    plan.digitLinesPerSize = 2;
    int digits = 0, symbols = 0;
    std::string error;
    ASSERT_TRUE(DrawMusicFontLines(
        font, plan,
        [&](SSourceLine& line) {
            EXPECT_GT(CountInk(line.image), 20);
            if (line.source == ESource::MusicDigits) {
                ++digits;
                EXPECT_FALSE(line.text.empty());
                for (char32_t c : line.text)
                    EXPECT_TRUE(c >= U'0' && c <= U'9');
            } else {
                ++symbols;
                EXPECT_TRUE(line.text.empty());
            }
            return true;
        },
        error))
        << error;
    EXPECT_EQ(digits, 4);
    EXPECT_EQ(symbols, 2 * int(MusicFontSymbols().size()));
}

TEST(TruthWords, BoxesWithTextAreReadAndBadOnesSkippedOrRefused) {
    const fs::path folder = TempFolder("truth");
    const fs::path good = folder / "train-ly-s0001-p1.truth.json";
    std::ofstream(good) << R"({"page_id": "train-ly-s0001-p1", "boxes": {
        "clean": [
            {"kind": "text-word", "box": [10, 20, 50, 40], "text": "Allegro"},
            {"kind": "notehead-solid", "box": [1, 2, 3, 4], "staff": 0},
            {"kind": "lyric-word", "box": [10, 20, 5, 40], "text": "la"},
            {"kind": "lyric-word", "box": [10, 20, 30], "text": "la"},
            {"kind": "lyric-word", "box": [1.5, 20, 30, 40], "text": "la"},
            {"kind": "lyric-word", "box": [10, 20, 30, 40], "text": 7}
        ],
        "degraded": [{"kind": "number", "box": [12, 21, 30, 44], "text": "12"}]}})";
    STruthPage page;
    std::string error;
    int skipped = 0;
    ASSERT_TRUE(ReadTruthWords(good, page, error, &skipped)) << error;
    EXPECT_EQ(skipped, 4);
    ASSERT_EQ(page.cleanWords.size(), 1u);
    EXPECT_EQ(page.cleanWords[0].text, "Allegro");
    EXPECT_EQ(page.cleanWords[0].kind, "text-word");
    EXPECT_EQ(page.cleanWords[0].right, 50);
    ASSERT_EQ(page.degradedWords.size(), 1u);
    EXPECT_EQ(page.degradedWords[0].text, "12");
    EXPECT_EQ(page.pageId, "train-ly-s0001-p1");
    EXPECT_EQ(page.cleanImage, folder / "train-ly-s0001-p1.clean.tif");

    const struct {
        const char* name;
        const char* content;
    } refused[] = {
        {"notjson.truth.json", "{ not json"},
        {"list.truth.json", "[1, 2]"},
        {"boxes.truth.json", R"({"boxes": [1]})"},
        {"clean.truth.json", R"({"boxes": {"clean": {"kind": "x"}}})"},
    };
    for (const auto& c : refused) {
        std::ofstream(folder / c.name) << c.content;
        error.clear();
        EXPECT_FALSE(ReadTruthWords(folder / c.name, page, error)) << c.name;
        EXPECT_NE(error.find(c.name), std::string::npos) << error;
    }
    EXPECT_FALSE(ReadTruthWords(folder / "absent.truth.json", page, error));
    fs::remove_all(folder);
}

TEST(GlyphSources, TrainPageWordsAreCutGrownByTwoAndClippedToThePage) {
    const fs::path folder = TempFolder("split");
    fs::create_directories(folder / "lilypond");
    PageImage page;
    ASSERT_EQ(AllocBilevelPage(page, 100, 60), kImageOk);
    for (int32_t x = 0; x < 100; ++x)
        SetInk(page, x, 0, true); // a top row of ink, to see the cut's first row
    std::string error;
    ASSERT_TRUE(WriteGroup4Page(folder / "lilypond" / "train-ly-s0000-p1.clean.tif", page, error)) << error;
    std::ofstream(folder / "lilypond" / "train-ly-s0000-p1.truth.json") << R"({"boxes": {"clean": [
        {"kind": "text-word", "box": [10, 10, 30, 20], "text": "Fließend"},
        {"kind": "text-word", "box": [1, 1, 99, 59], "text": "8"}],
        "degraded": [{"kind": "text-word", "box": [10, 10, 30, 20], "text": "x"}]}})";
    std::vector<SSourceLine> lines;
    std::vector<std::string> skipped;
    ASSERT_TRUE(CutTrainPageWords(
        folder,
        [&](SSourceLine& line) {
            lines.push_back(std::move(line));
            return true;
        },
        skipped));
    // The degraded page is missing: named, and its words left out.
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_NE(skipped[0].find("degraded.tif"), std::string::npos) << skipped[0];
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, U"Flie\u00DFend");
    EXPECT_EQ(lines[0].family, "lilypond");
    int32_t width = 0, height = 0;
    GetImageSize(&lines[0].image, &width, &height);
    EXPECT_EQ(width, 24);
    EXPECT_EQ(height, 14);
    GetImageSize(&lines[1].image, &width, &height);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 60);
    EXPECT_TRUE(HasInk(lines[1].image, 50, 0));
    EXPECT_FALSE(HasInk(lines[1].image, 50, 1));
    fs::remove_all(folder);
}

} // namespace
