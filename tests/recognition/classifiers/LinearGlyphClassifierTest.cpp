#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "recognition/classifiers/BilevelImage.h"
#include "recognition/classifiers/FeatureVector.h"
#include "recognition/classifiers/GlyphFeatureExtractor.h"
#include "recognition/classifiers/JumpSignClassifier.h"
#include "recognition/classifiers/NormalizedPictureInterfaceOld.h"
#include "recognition/classifiers/NotePrefixClassifier.h"
#include "tests/recognition/classifiers/LinearBlocks.h"

namespace {

constexpr int kFeatures = CLinearGlyphClassifier::kFeatureCount;

// A 23 x 31 picture: a ring with a bar through it, ink as set bits.
struct TPicture {
    TPicture() : image(23, 31) {
        image.Fill(0);
        for (int y = 0; y < 31; ++y)
            for (int x = 0; x < 23; ++x) {
                const int dx = 2 * x - 22, dy = 2 * y - 30;
                const int r = dx * dx + dy * dy;
                if ((r > 300 && r < 480) || (x == 11 || x == 12))
                    image.SetPixel(x, y, 1);
            }
    }
    CImage image;
};

} // namespace

TEST(LinearGlyphClassifier, BestClassTiesAndRunnerUp) {
    struct Case {
        std::array<double, 3> scores;
        int best;
        int runnerUp;
    };
    const Case cases[] = {
        {{0.0, -1.0, 0.0}, -1, -1}, // nothing above 0: the no-class answer
        {{-0.5, -0.5, -2.0}, -1, -1},
        {{2.0, 2.0, 1.0}, 0, 1},  // a tie at the top keeps the earlier class
        {{1.0, 3.0, 3.0}, 1, 2},  // a class equal to the best only beats the runner-up
        {{0.0, 0.0, 0.5}, 2, -1}, // a single positive score: no runner-up
        {{-1.0, 0.75, 0.0}, 1, -1},
        {{1.0, 3.0, 2.0}, 1, 2}, // the later class overtakes the former best as runner-up
        {{3.0, 2.0, 1.0}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scores[0] << " " << c.scores[1] << " " << c.scores[2]);
        TPicture picture;
        const std::vector<std::byte> prefixBlock = ConstantScores(c.scores, {'0', '1', '2'}).Bytes();
        CNotePrefixClassifier prefix(prefixBlock);
        EXPECT_EQ(prefix.Classify(picture.image), c.best < 0 ? ' ' : "012"[c.best]);
        EXPECT_EQ(prefix.GetRunnerUp(), c.runnerUp);
        EXPECT_EQ(prefix.GetBestScore(), c.best < 0 ? 0.0 : c.scores[size_t(c.best)]);

        const std::vector<std::byte> jumpBlock = ConstantScores(c.scores, {'C', 'S', '0'}).Bytes();
        CJumpSignClassifier jump(jumpBlock);
        EXPECT_EQ(jump.Classify(picture.image), c.best < 0 ? '0' : "CS0"[c.best]);
        EXPECT_EQ(jump.GetRunnerUp(), c.runnerUp);
    }
}

TEST(LinearGlyphClassifier, WithoutATableOrAPictureEveryAnswerIsTheNoClassAnswer) {
    TPicture picture;
    // An empty block is no table, and so is a block one byte short even when its values would claim the
    // picture.
    EXPECT_EQ(CJumpSignClassifier(std::span<const std::byte>{}).Classify(picture.image), '0');
    std::vector<std::byte> shortBlock = ConstantScores({1.0, 0.0, 0.0}, {'C', 'S', '0'}).Bytes();
    shortBlock.pop_back();
    CJumpSignClassifier truncated(shortBlock);
    EXPECT_EQ(truncated.Classify(picture.image), '0');
    EXPECT_EQ(truncated.GetLabel(0), 'C'); // the class's own labels stay
    EXPECT_EQ(truncated.GetBestScore(), 0.0);

    // An empty picture is never read: a block that claims every picture still gets the no-class answer.
    const std::vector<std::byte> claiming = ConstantScores({1.0, 0.0, 0.0}, {'0', '1', '2'}).Bytes();
    CNotePrefixClassifier prefix(claiming);
    const CImage empty;
    EXPECT_EQ(prefix.Classify(empty), ' ');
    EXPECT_EQ(prefix.GetRunnerUp(), -1);
    EXPECT_EQ(prefix.Classify(picture.image), '0');
}

TEST(LinearGlyphClassifier, MarkerBlockFieldsLieAtTheirOffsets) {
    TLinearBlock block;
    for (int k = 0; k < kFeatures; ++k) {
        block.scales[size_t(k)] = 1.0 + k / 512.0;
        block.offsets[size_t(k)] = -0.125 * (k % 7);
    }
    for (int i = 0; i < 3 * kFeatures; ++i)
        block.weights[size_t(i)] = ((i * 37) % 11 - 5) / 64.0 + i / 4096.0;
    block.thresholds = {0.5, -0.25, 1.5};
    block.labels = {'x', 'y', 'z'};
    const std::vector<std::byte> bytes = block.Bytes();

    TPicture picture;
    CJumpSignClassifier classifier(bytes);
    const char answer = classifier.Classify(picture.image);

    // The raw features are the extractor's on the picture stretched over the grid.
    CNormalizedPictureInterfaceOld window;
    window.Attach(&picture.image);
    CGlyphFeatureExtractor extractor;
    extractor.SetPicture(&window);
    extractor.Compute();
    CVector raw(kFeatures);
    int32_t width = 0, height = 0;
    extractor.FillVector(kFeatures, raw, width, height);

    std::array<double, kFeatures> normalized{};
    for (int k = 0; k < kFeatures; ++k) {
        ASSERT_EQ(classifier.GetRawFeatures().GetAt(k), raw.GetAt(k)) << k;
        normalized[size_t(k)] = raw.GetAt(k) * block.scales[size_t(k)] + block.offsets[size_t(k)];
        ASSERT_EQ(classifier.GetNormalizedFeatures().GetAt(k), normalized[size_t(k)]) << k;
    }
    // Scores from the weights taken three per feature, compared with those taken feature by feature per
    // class: the block must tell them apart for the test to show the layout.
    std::array<double, 3> scores{}, transposed{};
    for (int j = 0; j < 3; ++j) {
        double sum = 0.0, other = 0.0;
        for (int k = 0; k < kFeatures; ++k) {
            sum += normalized[size_t(k)] * block.weights[size_t(3 * k + j)];
            other += normalized[size_t(k)] * block.weights[size_t(j * kFeatures + k)];
        }
        scores[size_t(j)] = -block.thresholds[size_t(j)] + sum;
        transposed[size_t(j)] = -block.thresholds[size_t(j)] + other;
    }
    int best = -1;
    for (int j = 0; j < 3; ++j)
        if (scores[size_t(j)] > (best < 0 ? 0.0 : scores[size_t(best)]))
            best = j;
    ASSERT_GE(best, 0) << "the marker block should make some class score above 0";
    EXPECT_NE(scores[size_t(best)], transposed[size_t(best)]);
    EXPECT_EQ(answer, block.labels[size_t(best)]);
    EXPECT_EQ(classifier.GetBestScore(), scores[size_t(best)]);
}
