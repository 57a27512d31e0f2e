#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/ImagePixels.h"
#include "image/PageImage.h"
#include "recognition/classifiers/BilevelImage.h"
#include "tools/pagemaker/InkPage.h"
#include "tools/textclassifier/GlyphPath.h"
#include "tools/textclassifier/LineRenderer.h"
#include "tools/textclassifier/TrainingFonts.h"
#include "tools/textclassifier/TrainingGlyphs.h"

namespace {

const STrainingFont* FindFace(const std::vector<STrainingFont>& fonts, const std::string& face) {
    for (const STrainingFont& font : fonts)
        if (font.face == face)
            return &font;
    return nullptr;
}

std::vector<STrainingFont> Fonts() {
    std::vector<std::string> missing;
    return FindTrainingFonts("/usr/share/fonts", missing);
}

// A clean line of text drawn with a face at a size in points.
SSourceLine DrawLine(const STrainingFont& font, double points, std::u32string text) {
    SSourceLine line;
    line.family = font.family;
    line.face = font.face;
    line.size = points;
    line.heldOut = font.heldOut;
    line.text = std::move(text);
    CLineRenderer renderer;
    std::string error;
    EXPECT_TRUE(renderer.Load(font.file, points, error)) << error;
    SInkPage ink;
    EXPECT_TRUE(renderer.Render(line.text, kLineMarginPx, ink));
    EXPECT_TRUE(MakeCleanLine(ink, line.image, error)) << error;
    return line;
}

TEST(GlyphPath, AWordLinesUpWithItsCharactersWithTheIDotJoinedAndTheFullStopSettledBeforeTheTree) {
    const std::vector<STrainingFont> fonts = Fonts();
    const STrainingFont* sans = FindFace(fonts, "DejaVuSans");
    if (!sans)
        GTEST_SKIP() << "DejaVu Sans is not installed (scripts/setup)";
    const SSourceLine line = DrawLine(*sans, 14, U"Fine 12 ai.");
    CGlyphReader reader;
    const ReadLines lines = reader.ReadLine(line.image);
    const auto matched = MatchGlyphs(lines, line.text);
    ASSERT_EQ(matched.size(), 9u);
    const std::u32string expected = U"Fine12ai.";
    for (size_t i = 0; i < matched.size(); ++i) {
        EXPECT_EQ(matched[i].first, expected[i]);
        if (i > 0) { // reading order
            EXPECT_GT(matched[i].second->box.left, matched[i - 1].second->box.left);
        }
    }
    // The i keeps its dot: its box reaches above the n's top.
    EXPECT_LT(matched[1].second->box.top, matched[3].second->box.top);
    // Letters and digits reach the tree with their features; the full stop is settled by the dot test.
    for (size_t i = 0; i + 1 < matched.size(); ++i)
        EXPECT_EQ(matched[i].second->outcome, EGlyphOutcome::Tree) << i;
    EXPECT_EQ(matched.back().second->outcome, EGlyphOutcome::Shortcut);
    const FeatureRow& f = matched[0].second->features;
    EXPECT_GT(f[0], 10); // the F is taller than wide: aspect feature 10 * height / width

    // Another count of characters, or a second text line, matches nothing.
    EXPECT_TRUE(MatchGlyphs(lines, U"Fine 12 ai").empty());
    EXPECT_TRUE(MatchGlyphs(lines, U"Fine 12 ai..").empty());
    ReadLines two = lines;
    two.push_back({});
    EXPECT_TRUE(MatchGlyphs(two, line.text).empty());
    EXPECT_TRUE(reader.ReadLine(PageImage()).empty());
}

TEST(GlyphPath, ReadingAGlyphAgainFromItsOwnImageGivesTheSameFeatures) {
    const std::vector<STrainingFont> fonts = Fonts();
    const STrainingFont* serif = FindFace(fonts, "DejaVuSerif");
    if (!serif)
        GTEST_SKIP() << "DejaVu Serif is not installed (scripts/setup)";
    const SSourceLine line = DrawLine(*serif, 14, U"Rg");
    CGlyphReader reader;
    const ReadLines lines = reader.ReadLine(line.image);
    const auto matched = MatchGlyphs(lines, line.text);
    ASSERT_EQ(matched.size(), 2u);
    for (const auto& [character, glyph] : matched) {
        ASSERT_TRUE(glyph->image);
        const SReadGlyph again =
            reader.ReadBox(*glyph->image, {0, 0, glyph->untrimmed.Width(), glyph->untrimmed.Height()}, 0, 0);
        ASSERT_EQ(again.outcome, EGlyphOutcome::Tree);
        EXPECT_EQ(again.features, glyph->features);
        EXPECT_EQ(again.grid, glyph->grid);
    }
    // A large glyph gives a left and a top part as non-text ink; a glyph read from a small box gives none.
    const std::vector<SReadGlyph> pieces = CutOffPieces(reader, *matched[0].second);
    EXPECT_EQ(pieces.size(), 2u);
    for (const SReadGlyph& piece : pieces)
        EXPECT_NE(piece.features, matched[0].second->features);
    SReadGlyph small = *matched[1].second;
    small.untrimmed = {0, 0, 10, 10};
    EXPECT_TRUE(CutOffPieces(reader, small).empty());
}

TEST(TrainingGlyphs, HeldOutFamilyAndAFixedShareOfLinesAreHeldOutCleanAndDegradedAlike) {
    const std::vector<STrainingFont> fonts = Fonts();
    const STrainingFont* sans = FindFace(fonts, "DejaVuSans");
    const STrainingFont* free = FindFace(fonts, "FreeSans");
    if (!sans || !free)
        GTEST_SKIP() << "DejaVu Sans or FreeSans is not installed (scripts/setup)";

    CTrainingGlyphs glyphs({"a", "b", "c", "1", "2"});
    int heldOut = 0;
    const std::u32string texts[] = {U"abc", U"cab", U"ba 12", U"21 ac", U"b1a2c", U"ca",
                                    U"ab",  U"c21", U"1a2b",  U"bb",    U"cc12",  U"2a"};
    for (const std::u32string& text : texts) {
        SSourceLine line = DrawLine(*sans, 12, text);
        const bool held = IsHeldOutLine(line);
        heldOut += held ? 1 : 0;
        line.degraded = true;
        EXPECT_EQ(IsHeldOutLine(line), held);
        line.degraded = false;
        glyphs.AddLine(line);
    }
    EXPECT_GT(heldOut, 0);
    EXPECT_LT(heldOut, 12);
    glyphs.AddLine(DrawLine(*free, 12, U"abc"));
    SSourceLine wrong = DrawLine(*sans, 12, U"ab");
    wrong.text = U"abc"; // the glyphs do not match the characters: the line is skipped
    glyphs.AddLine(wrong);

    int heldOutGlyphs = 0;
    for (const SGlyphSample& sample : glyphs.Samples()) {
        const std::string& family = glyphs.FamilyNames()[size_t(sample.family)];
        if (family == "FreeFont") {
            EXPECT_TRUE(sample.heldOut);
            EXPECT_FALSE(sample.trainedFont);
        }
        heldOutGlyphs += sample.heldOut && family == "DejaVu" ? 1 : 0;
    }
    EXPECT_GT(heldOutGlyphs, 0);
    EXPECT_EQ(glyphs.LineCounts().at("synthetic"), std::make_pair(int64_t(13), int64_t(1)));

    // The training set holds no held-out glyph, and the same seed gives the same order.
    const STreeTrainingSet set = glyphs.MakeTrainingSet(7);
    size_t trained = set.nonText.size();
    for (const auto& perClass : set.perClass)
        trained += perClass.size();
    EXPECT_EQ(trained, glyphs.Samples().size() - size_t(heldOutGlyphs) - 3);
    EXPECT_EQ(glyphs.MakeTrainingSet(7).perClass, set.perClass);
}

} // namespace
