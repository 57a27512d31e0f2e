#pragma once

#include <cstddef>
#include <span>

#include "recognition/classifiers/CharClassifierTables.h"

// Classifier tables held in memory, for a classifier built from tables that are not compiled in: the tables
// just trained, or none at all. The spans must outlive every classifier built from them.
class CMemoryCharClassifierTables : public ICharClassifierTableSource {
public:
    CMemoryCharClassifierTables(std::span<const std::byte> tree, std::span<const std::byte> ranges)
        : m_tree(tree), m_ranges(ranges) {}
    std::span<const std::byte> GetTreeTable() const override { return m_tree; }
    std::span<const std::byte> GetRangeTable() const override { return m_ranges; }

private:
    std::span<const std::byte> m_tree;
    std::span<const std::byte> m_ranges;
};
