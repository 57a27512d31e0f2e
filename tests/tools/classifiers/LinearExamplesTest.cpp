// The linear glyph classifiers' examples on the fixture pages: the pictures their callers cut, with the
// features the classifiers compute.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "recognition/classifiers/BilevelImage.h"
#include "recognition/classifiers/ClassifierImages.h"
#include "recognition/classifiers/JumpSignClassifier.h"
#include "recognition/classifiers/NotePrefixClassifier.h"
#include "recognition/engine/RecogList.h"
#include "tools/classifiers/ExampleBoxes.h"
#include "tools/classifiers/LinearExamples.h"
#include "tools/classifiers/TruthPage.h"

namespace fs = std::filesystem;

namespace {

const fs::path kQualityData = fs::path(QUILLORA_TEST_DATA) / "quality";

// A fixture page loaded as a recognition job loads it, with its truth and its linear examples.
struct SFixturePage {
    // The truth is read first, then the page is loaded, and only then is the grey page made,
    // because the grey image comes from the loaded item. The failures here are EXPECTs since a
    // gtest ASSERT contains a return that a constructor cannot hold.
    SFixturePage(const std::string& name, EPageVariant variant)
        : item((kQualityData / (name + (variant == EPageVariant::Clean ? ".clean.tif" : ".degraded.tif")))
                   .string(),
               1, nullptr) {
        std::string error;
        EXPECT_TRUE(ReadTruthPage(kQualityData / (name + ".truth.json"), variant, truth, error)) << error;
        EXPECT_TRUE(item.LoadPageImage(true));
        grey = sagacor::MakeGreyPageImage(*item.GetGreyImage());
        // The fixed seed repeats any random choice of the cutter, so a fixture gives the same
        // examples on each run.
        std::mt19937 random(7);
        const SPageContext context{truth, Page(), *grey, random};
        AddLinearExamples(context, examples);
    }
    const PageImage& Page() { return *item.GetWorkingImage(); }
    // Keeps the order in which the examples were added, which the tests rely on when they compare
    // them index by index with the search's candidates.
    std::vector<SFeatureExample> Of(int classifier, char label) const {
        std::vector<SFeatureExample> found;
        std::copy_if(
            examples.begin(), examples.end(), std::back_inserter(found),
            [&](const SFeatureExample& e) { return e.classifier == classifier && e.label == label; });
        return found;
    }
    std::vector<TPixelRect> Truth(const std::string& kind) const {
        std::vector<TPixelRect> rects;
        for (const STruthSymbol& symbol : truth.symbols)
            if (symbol.kind == kind)
                rects.push_back(symbol.box.ToRect());
        return rects;
    }

    STruthPage truth;
    CRecogItem item;
    std::shared_ptr<sagacor::Image> grey;
    std::vector<SFeatureExample> examples;
};

// The edges are half-open: a rectangle that ends at x 10 does not meet one that starts at x 10,
// since 10 < 10 fails.
bool Meet(const TPixelRect& a, const TPixelRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Shared edges count as inside, so a rectangle contains itself.
bool Contains(const TPixelRect& outer, const TPixelRect& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

// The raw features the classifier itself reads when asked about the picture of the example's box.
template <typename Classifier>
void ExpectClassifierFeatures(const PageImage& page, const SFeatureExample& example) {
    // The picture is cut anew from the page by the example's box alone, so a box that does not
    // match its stored features shows up as a difference below.
    const std::unique_ptr<CImage> picture = CutClassifierPicture(&page, example.box.ToRect());
    ASSERT_TRUE(picture);
    // The classifier gets an empty span of data, and its verdict is ignored: only the raw features
    // that Classify leaves behind are compared, and they must be exactly equal.
    Classifier classifier{std::span<const std::byte>{}};
    classifier.Classify(*picture);
    for (int k = 0; k < kGlyphFeatureCount; ++k)
        ASSERT_EQ(classifier.GetRawFeatures().GetAt(k), example.features[size_t(k)]) << k;
}

} // namespace

TEST(LinearExamples, SegnoAndCodaAreCutAsTheSearchCutsThemBesideItsOtherCandidates) {
    for (const EPageVariant variant : {EPageVariant::Clean, EPageVariant::Degraded}) {
        SCOPED_TRACE(variant == EPageVariant::Clean ? "clean" : "degraded");
        SFixturePage page("fixture-ms-s0003-p1", variant);
        const std::vector<SFeatureExample> segno = page.Of(kJumpSignClassifier, 'S');
        const std::vector<SFeatureExample> coda = page.Of(kJumpSignClassifier, 'C');
        // Exactly one example of each sign is required, so index 0 below is the only one and a
        // second cut of the same sign fails here.
        ASSERT_EQ(segno.size(), 1u);
        ASSERT_EQ(coda.size(), 1u);
        // The picture holds the sign's ink, grown to white: the truth's box lies within a pixel of it.
        const std::vector<TPixelRect> signs = {page.Truth("segno")[0], page.Truth("coda")[0]};
        for (size_t i = 0; i < 2; ++i) {
            const SFeatureExample& sign = i == 0 ? segno[0] : coda[0];
            // A picture at x 10 with width 20 grows to 9..31, so a truth box from 9 to 31 still
            // lies within it.
            const TPixelRect grown{sign.box.x - 1, sign.box.y - 1, sign.box.x + sign.box.width + 1,
                                   sign.box.y + sign.box.height + 1};
            EXPECT_TRUE(Meet(sign.box.ToRect(), signs[i]));
            // Either box may be the larger: the truth within the grown picture, or the picture
            // within the truth. A box that is merely shifted, sticking out on one side and short
            // on the other, fails both.
            EXPECT_TRUE(Contains(grown, signs[i]) || Contains(signs[i], sign.box.ToRect()));
            ExpectClassifierFeatures<CJumpSignClassifier>(page.Page(), sign);
        }

        // Every other candidate of the search is a '0' once, with the features the search's picture gives.
        const std::vector<SLinearPicture> candidates = CollectJumpSignCandidates(page.Page());
        // Rebuilds the '0' examples the cutter should give: the search's candidates in their
        // order, without those at a sign and without repeats.
        std::vector<SLinearPicture> others;
        for (const SLinearPicture& candidate : candidates) {
            const bool sign = std::any_of(signs.begin(), signs.end(), [&](const TPixelRect& s) {
                // Two pixels around the sign still belong to it. With a sign starting at x 100, a
                // candidate ending at 99 is dropped because 98 < 99, while one ending at 98 stays.
                return Meet(TPixelRect{s.left - 2, s.top - 2, s.right + 2, s.bottom + 2}, candidate.rect);
            });
            // Repeats are judged by rectangle alone and against the candidates already kept, so
            // the first of several equal ones stays.
            const bool seen = std::any_of(others.begin(), others.end(),
                                          [&](const SLinearPicture& o) { return o.rect == candidate.rect; });
            if (!sign && !seen)
                others.push_back(candidate);
        }
        const std::vector<SFeatureExample> zeros = page.Of(kJumpSignClassifier, '0');
        ASSERT_FALSE(others.empty());
        // Equal sizes make the shared index below valid; the pairs then match only if the cutter
        // keeps the search's order.
        ASSERT_EQ(zeros.size(), others.size());
        for (size_t i = 0; i < zeros.size(); ++i) {
            EXPECT_EQ(zeros[i].box.ToRect(), others[i].rect);
            EXPECT_EQ(zeros[i].features, others[i].features);
        }
        ExpectClassifierFeatures<CJumpSignClassifier>(page.Page(), zeros.front());
    }
}

TEST(LinearExamples, GraceNotesAreTheSearchsPicturesOnTheirStems) {
    for (const EPageVariant variant : {EPageVariant::Clean, EPageVariant::Degraded}) {
        SCOPED_TRACE(variant == EPageVariant::Clean ? "clean" : "degraded");
        // The page's two grace notes have heads of cue size, 17 pixels wide beside heads of 24.
        SFixturePage page("fixture-ly-s0000-p1", variant);
        // The limit of 20 lies between the two head widths, 17 and 24, so only the cue-size heads
        // are collected.
        std::vector<TPixelRect> graceHeads;
        for (const STruthSymbol& symbol : page.truth.symbols)
            if (symbol.kind == "notehead-solid" && symbol.box.width < 20)
                graceHeads.push_back(symbol.box.ToRect());
        ASSERT_EQ(graceHeads.size(), 2u);
        const std::vector<SFeatureExample> grace = page.Of(kNotePrefixClassifier, '1');
        ASSERT_EQ(grace.size(), 2u);
        for (const TPixelRect& head : graceHeads)
            EXPECT_EQ(std::count_if(grace.begin(), grace.end(),
                                    [&](const SFeatureExample& e) { return Meet(e.box.ToRect(), head); }),
                      1);
        // Ordinary notes must supply the '0' examples, and none of their pictures may touch a
        // grace head, or the same ink would be shown under both labels.
        const std::vector<SFeatureExample> others = page.Of(kNotePrefixClassifier, '0');
        ASSERT_FALSE(others.empty());
        for (const SFeatureExample& other : others)
            for (const TPixelRect& head : graceHeads)
                EXPECT_FALSE(Meet(other.box.ToRect(), head));
        ExpectClassifierFeatures<CNotePrefixClassifier>(page.Page(), grace.front());
        // A page without segno or coda gives the jump-sign classifier nothing.
        EXPECT_TRUE(page.Of(kJumpSignClassifier, '0').empty());
    }
}
