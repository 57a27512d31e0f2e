#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "recognition/classifiers/CharClassifierTables.h"

// Character classifier tables made in memory, for tests and benchmarks.
class CHandMadeCharClassifierTables : public ICharClassifierTableSource {
public:
    std::span<const std::byte> GetTreeTable() const override { return m_tree; }
    std::span<const std::byte> GetRangeTable() const override { return m_ranges; }

    std::vector<std::byte> m_tree;
    std::vector<std::byte> m_ranges;
};

// The number of support vectors of each node's model, by row of kCharClassifierNodes.
using SupportVectorCounts = std::function<int32_t(int32_t node)>;

// A stored tree that routes every glyph to the leaf whose class is className; that leaf votes for its class,
// or for its "*" side when doubt is set. Every model has support vectors of all ones and coefficients 0, so
// its decision does not depend on the glyph while every visited node's kernel values become the sum of the
// features (and unvisited nodes keep 0). Every other node stores its labels in the opposite order.
std::vector<std::byte> MakeRoutingTree(std::string_view className, bool doubt = false,
                                       const SupportVectorCounts& supportVectorCounts = {});

// The row indices of the inner nodes a walk to className passes, root first.
std::vector<int32_t> FindPathToClass(std::string_view className);

// A range table in which every class has the range lo to hi for every feature.
std::vector<std::byte> MakeRangeTable(int32_t lo, int32_t hi);
// Sets one class's range of one feature.
void SetClassRange(std::vector<std::byte>& table, int32_t classIndex, int32_t feature, int32_t lo,
                   int32_t hi);
