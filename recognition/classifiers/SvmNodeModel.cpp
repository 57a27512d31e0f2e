/*
 * Converts two-class linear models between a packed byte form and a set of pointers into those
 * bytes. The writer appends header, support vectors, coefficients and rho in turn; the reader
 * checks the header against the bytes left and then points into the table without copying, so the
 * table must outlive the model. Both take the stored size from one function, so repeated reads
 * with the same offset step through consecutive models.
 */
#include "recognition/classifiers/SvmNodeModel.h"

#include <bit>
#include <cassert>
#include <cstring>

// Models are read in place as native integers and doubles.
static_assert(std::endian::native == std::endian::little, "the stored models are little-endian");

namespace {

constexpr size_t kAlignment = alignof(double);
constexpr size_t kRowBytes = size_t(kSvmFeatureCount) * sizeof(double);

size_t RoundUpToAlignment(size_t size) {
    return (size + kAlignment - 1) / kAlignment * kAlignment;
}

void AppendBytes(std::vector<std::byte>& out, const void* data, size_t size) {
    const auto* bytes = static_cast<const std::byte*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

} // namespace

// A negative l counts as 0. For l = 2 the sum is 24 + 2 x 1472 + 8 = 2976, already a multiple of
// 8.
size_t SvmNodeModelSize(int32_t l) {
    const size_t count = l > 0 ? size_t(l) : 0;
    return RoundUpToAlignment(kSvmNodeModelHeaderSize + count * (kRowBytes + sizeof(double)) +
                              sizeof(double));
}

bool ReadSvmNodeModel(std::span<const std::byte> table, size_t& offset, SvmNodeModel& model) {
    if (reinterpret_cast<uintptr_t>(table.data()) % kAlignment != 0 || offset % kAlignment != 0)
        return false;
    // The first test keeps the unsigned subtraction in the second from wrapping.
    if (offset > table.size() || table.size() - offset < kSvmNodeModelHeaderSize + sizeof(double))
        return false;
    const std::byte* start = table.data() + offset;
    const auto* words = reinterpret_cast<const int32_t*>(start);
    const int32_t l = words[0];
    const int32_t* counts = words + 3;
    // The counts are added in 64 bits because two large ones could overflow int32_t.
    if (l < 1 || counts[0] < 0 || counts[1] < 0 || int64_t(counts[0]) + counts[1] != l)
        return false;
    // Compared through the number of rows that fit, so a huge l cannot overflow the size.
    const size_t left = table.size() - offset - kSvmNodeModelHeaderSize - sizeof(double);
    if (size_t(l) > left / (kRowBytes + sizeof(double)))
        return false;
    const size_t size = SvmNodeModelSize(l);
    if (size > table.size() - offset)
        return false;

    model.l = l;
    model.labels = words + 1;
    model.counts = counts;
    model.supportVectors = reinterpret_cast<const double*>(start + kSvmNodeModelHeaderSize);
    model.coefficients = model.supportVectors + size_t(l) * kSvmFeatureCount;
    model.rho = model.coefficients + l;
    offset += size;
    return true;
}

void AppendSvmNodeModel(std::vector<std::byte>& out, const int32_t (&labels)[2], const int32_t (&counts)[2],
                        std::span<const double> supportVectors, std::span<const double> coefficients,
                        double rho) {
    assert(int64_t(counts[0]) + counts[1] == int64_t(coefficients.size()));
    assert(supportVectors.size() == coefficients.size() * size_t(kSvmFeatureCount));
    const size_t start = out.size();
    // The sixth word is padding that brings the header to 24 bytes, a multiple of a double's size.
    const int32_t header[6] = {int32_t(coefficients.size()), labels[0], labels[1], counts[0], counts[1], 0};
    AppendBytes(out, header, sizeof(header));
    AppendBytes(out, supportVectors.data(), supportVectors.size_bytes());
    AppendBytes(out, coefficients.data(), coefficients.size_bytes());
    AppendBytes(out, &rho, sizeof(rho));
    // The size counts from start, so models already in out stay untouched.
    out.resize(start + SvmNodeModelSize(int32_t(coefficients.size())), std::byte{0});
}
