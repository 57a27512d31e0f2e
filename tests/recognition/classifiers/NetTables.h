#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include "recognition/classifiers/SagacorNets.h"

// Weight tables of classifier nets for tests and benchmarks, in the nets' table layout.

// A table of a net with `classes` outputs whose four layer headers are filled in and whose weights and biases
// are all 0.
inline std::vector<float> EmptyNetTable(int classes) {
    std::vector<float> table(size_t(sagacor::NetTableFloats(classes)), 0.0f);
    const auto put = [&table](size_t at, std::initializer_list<float> values) {
        std::copy(values.begin(), values.end(), table.begin() + std::ptrdiff_t(at));
    };
    // Maps, output and kernel sizes, input maps and size; then neurons and inputs of the dense layers.
    put(0, {6, 13, 13, 5, 5, 1, 29, 29, 0});
    put(165, {50, 5, 5, 5, 5, 6, 13, 13, 0});
    put(7724, {100, 1250, 0});
    put(132827, {float(classes), 100, 0});
    return table;
}

// A table whose weights are all 0, so that every box gives output k the value tanh(bias of k): output `top`
// has bias `topBias` and the others -topBias. With topBias 0 every output is 0 and every margin 0.
inline std::vector<float> ConstantNetTable(int classes, int top = 0, float topBias = 0.5f) {
    std::vector<float> table = EmptyNetTable(classes);
    for (int k = 0; k < classes; ++k)
        table[size_t(132830 + 101 * k + 100)] = k == top ? topBias : -topBias;
    return table;
}

// A table whose weights and biases are drawn evenly from [-0.2, 0.2) by a generator started from seed.
inline std::vector<float> RandomNetTable(int classes, uint32_t seed) {
    std::vector<float> table = EmptyNetTable(classes);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-0.2f, 0.2f);
    // Everything but the four headers.
    const std::pair<size_t, size_t> runs[] = {{9, 165}, {174, 7724}, {7727, 132827}, {132830, table.size()}};
    for (const auto& [begin, end] : runs)
        for (size_t i = begin; i < end; ++i)
            table[i] = value(random);
    return table;
}
