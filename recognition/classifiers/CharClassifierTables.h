#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "recognition/classifiers/CharClassifierNodes.h"
#include "recognition/classifiers/SvmNodeModel.h"

// Where a character classifier finds its two trained tables:
// - the tree: the models of every node of kCharClassifierNodes, one after another in row order, each in
//   the stored form of SvmNodeModel.h;
// - the class ranges: kCharClassRangeClassCount blocks of int32, each the minima of the kSvmFeatureCount
//   features followed by their maxima.
// The classifier reads both in place, so the spans must stay valid for as long as it lives.
class ICharClassifierTableSource {
public:
    virtual ~ICharClassifierTableSource() = default;
    virtual std::span<const std::byte> GetTreeTable() const = 0;
    virtual std::span<const std::byte> GetRangeTable() const = 0;
};

// The tables compiled into the program (empty until they are trained).
class CCompiledCharClassifierTables : public ICharClassifierTableSource {
public:
    std::span<const std::byte> GetTreeTable() const override;
    std::span<const std::byte> GetRangeTable() const override;
};

// Classes with a range block: every class but "gs".
inline constexpr int32_t kCharClassRangeClassCount = 66;
// The exact length of a range table in bytes.
inline constexpr size_t kCharClassRangeTableSize =
    size_t(kCharClassRangeClassCount) * 2 * kSvmFeatureCount * sizeof(int32_t);

// Reads the tree table into models, in row order, and checks it whole: every model well formed with the
// node's two side labels as its model labels, and the models filling the table exactly. Fails, with models
// unspecified, when any check fails.
bool ReadCharClassifierTree(std::span<const std::byte> table,
                            std::array<SvmNodeModel, kCharClassifierNodeCount>& models);

// The range table's values when table has the exact length and int32 alignment; empty otherwise.
std::span<const int32_t> ReadCharClassRanges(std::span<const std::byte> table);
