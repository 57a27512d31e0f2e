#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "recognition/classifiers/LinearGlyphClassifier.h"

// Table blocks of the linear glyph classifiers for tests.

// The values of one classifier block, laid out by Bytes as the classifiers read it.
struct TLinearBlock {
    std::array<double, CLinearGlyphClassifier::kFeatureCount> scales{};
    std::array<double, CLinearGlyphClassifier::kFeatureCount> offsets{};
    std::array<double, 3 * CLinearGlyphClassifier::kFeatureCount> weights{};
    std::array<double, 3> thresholds{};
    std::array<char, 3> labels{};

    std::vector<std::byte> Bytes() const {
        std::vector<std::byte> block(CLinearGlyphClassifier::kTableSize);
        std::memcpy(block.data() + 0, scales.data(), sizeof(scales));
        std::memcpy(block.data() + 1464, offsets.data(), sizeof(offsets));
        std::memcpy(block.data() + 2928, weights.data(), sizeof(weights));
        std::memcpy(block.data() + 7320, thresholds.data(), sizeof(thresholds));
        std::memcpy(block.data() + 7344, labels.data(), sizeof(labels));
        return block;
    }
};

// A block whose scales are 0 and whose only offset is feature 0's 1.0, so that class j scores
// weight[j] - threshold[j] whatever the picture.
inline TLinearBlock ConstantScores(std::array<double, 3> scores, std::array<char, 3> labels) {
    TLinearBlock block;
    block.offsets[0] = 1.0;
    for (int j = 0; j < 3; ++j) {
        block.weights[size_t(j)] = scores[size_t(j)] + 0.25;
        block.thresholds[size_t(j)] = 0.25;
    }
    block.labels = labels;
    return block;
}
