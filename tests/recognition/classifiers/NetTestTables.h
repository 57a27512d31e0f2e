#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "recognition/classifiers/LearnedNet.h"
#include "recognition/classifiers/Sagacor.h"

// Weight tables of the classifier nets made in memory, for tests and benchmarks. They follow the nets' table
// layout, written out here from the format itself: per layer a header of sizes stored as floats with a
// reserved 0, then the weights and biases.
namespace net_test_tables {

// Float offsets of the table's parts.
constexpr size_t kLayer1Header = 0;
constexpr size_t kLayer1Weights = 9;  // 6 maps x 5 x 5, index (m * 5 + u) * 5 + v
constexpr size_t kLayer1Biases = 159; // 6
constexpr size_t kLayer2Header = 165;
constexpr size_t kLayer2Weights = 174; // 50 maps x 6 input maps x 5 x 5, index ((m * 6 + k) * 5 + u) * 5 + v
constexpr size_t kLayer2Biases = 7674; // 50
constexpr size_t kLayer3Header = 7724;
constexpr size_t kLayer3Rows = 7727; // 100 rows of 1250 weights and a bias
constexpr size_t kLayer4Header = 132827;
constexpr size_t kLayer4Rows = 132830; // N rows of 100 weights and a bias

// Floats in the table of a net with outputCount classes.
constexpr size_t TableSize(int outputCount) {
    return kLayer4Rows + 101 * size_t(outputCount);
}

// A well-formed table for outputCount classes with every weight and bias 0.
inline std::vector<float> MakeZeroTable(int outputCount) {
    std::vector<float> table(TableSize(outputCount), 0.0f);
    const float layer1[] = {6, 13, 13, 5, 5, 1, 29, 29, 0};
    const float layer2[] = {50, 5, 5, 5, 5, 6, 13, 13, 0};
    const float layer3[] = {100, 1250, 0};
    const float layer4[] = {float(outputCount), 100, 0};
    std::copy(std::begin(layer1), std::end(layer1), table.begin() + kLayer1Header);
    std::copy(std::begin(layer2), std::end(layer2), table.begin() + kLayer2Header);
    std::copy(std::begin(layer3), std::end(layer3), table.begin() + kLayer3Header);
    std::copy(std::begin(layer4), std::end(layer4), table.begin() + kLayer4Header);
    return table;
}

// The float b for which tanh(b) is the smallest float at or above output (output itself wherever tanh can
// reach it), so that a net's output equals a chosen value exactly.
inline float BiasForOutput(float output) {
    if (output >= 1.0f)
        return 20.0f;
    if (output <= -1.0f)
        return -20.0f;
    float bias = std::atanh(output);
    const float up = std::numeric_limits<float>::infinity();
    while (std::tanh(bias) < output)
        bias = std::nextafter(bias, up);
    while (std::tanh(std::nextafter(bias, -up)) >= output)
        bias = std::nextafter(bias, -up);
    return bias;
}

// A table whose net answers output k = outputs[k] for any picture: every weight is 0, so every layer before
// the last answers tanh(0) = 0 and output k is tanh of its bias.
inline std::vector<float> MakeOutputTable(std::span<const float> outputs) {
    std::vector<float> table = MakeZeroTable(int(outputs.size()));
    for (size_t k = 0; k < outputs.size(); ++k)
        table[kLayer4Rows + 101 * k + 100] = BiasForOutput(outputs[k]);
    return table;
}

// A constant-answer table for net: class classId with margin `margin` (0 .. 1) for any box. Output K of the
// class is tanh(b), the first such value at or above the margin, and every other output the tiny rest t =
// tanh(b) - margin, which tanh keeps unchanged, so that the margin comes out exactly. For a margin of 0 the
// outputs after K equal K's and those before it lie just below, so K still ranks first; only when K is
// the last output is its margin the smallest normal float instead of 0. Throws std::invalid_argument when
// the net has no such class.
inline std::vector<float> MakeConstantAnswerTable(const sagacor::LearnedNet& net, int classId, float margin) {
    const int count = net.GetOutputCount();
    int top = -1;
    for (int k = 0; k < count && top < 0; ++k)
        if (net.GetClassId(k) == classId)
            top = k;
    if (top < 0)
        throw std::invalid_argument("the net has no such class");
    std::vector<float> outputs(size_t(count), 0.0f);
    if (margin > 0.0f) {
        const float best = std::tanh(BiasForOutput(std::min(margin, 1.0f)));
        std::fill(outputs.begin(), outputs.end(), best - margin);
        outputs[size_t(top)] = best;
    } else {
        for (int k = 0; k < top; ++k)
            outputs[size_t(k)] = -std::numeric_limits<float>::min();
    }
    return MakeOutputTable(outputs);
}

// A table of seeded random weights and biases for outputCount classes, each uniform in +-1 / sqrt(inputs of
// its neuron), so that outputs spread instead of saturating. The same seed gives the same table everywhere.
inline std::vector<float> MakeRandomTable(int outputCount, uint32_t seed) {
    std::vector<float> table = MakeZeroTable(outputCount);
    std::mt19937 random(seed);
    auto fill = [&](size_t first, size_t count, int inputs) {
        const float scale = 1.0f / std::sqrt(float(inputs));
        for (size_t i = first; i < first + count; ++i) {
            // 24 random bits give a float in [0, 1) without a library distribution's unspecified method.
            const float unit = float(random() >> 8) * (1.0f / 16777216.0f);
            table[i] = (2.0f * unit - 1.0f) * scale;
        }
    };
    fill(kLayer1Weights, 150 + 6, 25);
    fill(kLayer2Weights, 7500 + 50, 150);
    fill(kLayer3Rows, 100 * 1251, 1250);
    fill(kLayer4Rows, 101 * size_t(outputCount), 100);
    return table;
}

// A table source for the classifier library with the tables a test made, by net name; a net without one
// answers the empty span and stays unloaded. A linear glyph classifier takes the block a test made (an empty
// one for none), or the compiled-in block.
class CNetTableSet : public sagacor::INetTableSource {
public:
    std::span<const float> GetNetTable(std::string_view name) const override {
        const auto found = tables.find(name);
        return found == tables.end() ? std::span<const float>() : std::span<const float>(found->second);
    }
    std::span<const std::byte> GetLinearTable(std::string_view name) const override {
        const auto found = linearTables.find(name);
        return found == linearTables.end() ? INetTableSource::GetLinearTable(name)
                                           : std::span<const std::byte>(found->second);
    }
    // Gives the net its table, by the net's name.
    void Add(const sagacor::ClassListNet& net, std::vector<float> table) {
        tables.insert_or_assign(std::string(net.GetName()), std::move(table));
    }

    std::map<std::string, std::vector<float>, std::less<>> tables;
    std::map<std::string, std::vector<std::byte>, std::less<>> linearTables;
};

} // namespace net_test_tables
