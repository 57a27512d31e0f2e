#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The stored form of one trained two-class linear support-vector machine of the character classifier tree,
// as the trainer writes it and the tree reads it in place (little-endian, 8-byte aligned):
//
//   offset 0             int32          l, the number of support vectors
//   offset 4             int32 x 2      model labels label[0], label[1]
//   offset 12            int32 x 2      support vectors per label: n[0] + n[1] = l
//   offset 20            4 bytes        padding
//   offset 24            float64 x l x 183   support vectors, row by row (n[0] rows of label[0] first)
//   offset 24 + 1464 l   float64 x l    coefficients, one per support vector
//   offset 24 + 1472 l   float64        rho
//
// A model is padded to a multiple of 8 bytes; a tree file is its models one after another.

// Features of one glyph, and so the length of one support vector.
inline constexpr int32_t kSvmFeatureCount = 183;
// Byte offset of the first support vector.
inline constexpr size_t kSvmNodeModelHeaderSize = 24;

// One model bound in place: every pointer points into the table it was read from.
struct SvmNodeModel {
    int32_t l = 0;
    const int32_t* labels = nullptr;        // label[0], label[1]
    const int32_t* counts = nullptr;        // n[0], n[1]
    const double* supportVectors = nullptr; // l rows of kSvmFeatureCount
    const double* coefficients = nullptr;   // l
    const double* rho = nullptr;            // 1
};

// The stored size of a model with l support vectors, padding included.
size_t SvmNodeModelSize(int32_t l);

// Reads the model starting at offset in table and advances offset past it. Fails, leaving model and offset
// unchanged, when the table is not 8-byte aligned, the model does not fit in what is left, l is below 1, or
// the counts are negative or do not add up to l. Nothing outside table is read.
bool ReadSvmNodeModel(std::span<const std::byte> table, size_t& offset, SvmNodeModel& model);

// Appends one model in the stored form. counts must add up to the number of coefficients, and
// supportVectors must hold kSvmFeatureCount values per coefficient.
void AppendSvmNodeModel(std::vector<std::byte>& out, const int32_t (&labels)[2], const int32_t (&counts)[2],
                        std::span<const double> supportVectors, std::span<const double> coefficients,
                        double rho);
