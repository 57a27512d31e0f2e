/*
 * Shrinks a bilevel page by counting the set bits in the box of source pixels behind each output
 * pixel and turning that count into a grey value. ReduceToGrey handles free sizes with computed
 * box edges and hands an exact halving to HalveToGrey, which looks up two source bytes at a time
 * in a table. ReduceBilevelImage runs the grey reduction first and then thresholds the result back
 * to one bit.
 */
#include "image/ImageReduction.h"

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

#include "image/ImageGrey.h"
#include "image/PageImage.h"

namespace {

// For every pair (byte of an even row, byte of the next row) the four grey values of its 2 x 2 boxes, the
// box of pixel k covering bits 7 - 2k and 6 - 2k of both bytes. Built on first use, kept for the process.
struct SHalvingTable {
    // Indexed by upper * 256 + lower. For upper 0xC0 and lower 0x80, box 0 has 3 set pixels, so
    // its grey is (1 * 255) >> 2 = 63.
    uint8_t grey[65536][4];
    SHalvingTable() {
        for (int upper = 0; upper < 256; ++upper) {
            for (int lower = 0; lower < 256; ++lower) {
                for (int k = 0; k < 4; ++k) {
                    const int shift = 6 - 2 * k;
                    const int set = std::popcount(unsigned((upper >> shift) & 3)) +
                                    std::popcount(unsigned((lower >> shift) & 3));
                    grey[upper * 256 + lower][k] = uint8_t(((4 - set) * 255) >> 2);
                }
            }
        }
    }
};

const SHalvingTable& HalvingTable() {
    // A function-local static is built once, even when several threads make the first call
    // together.
    static const SHalvingTable table;
    return table;
}

bool Bit(const uint8_t* row, int64_t x) {
    return (row[x >> 3] & (0x80 >> (x & 7))) != 0;
}

// A grey image of the given size with src's resolution and placement.
int AllocGreyFor(PageImage* dest, const PageImage* src, int32_t height, int32_t width) {
    const int status = AllocImage(dest, height, width, kImageGrey);
    if (status != kImageOk)
        return status;
    SetXDpi(dest, GetXDpi(src));
    SetYDpi(dest, GetYDpi(src));
    ComposePlacement(src, dest, 0.0, 0.0, 0.0);
    return kImageOk;
}

} // namespace

int HalveToGrey(PageImage* dest, const PageImage* src) {
    if (!dest || GetImageType(src) != kImageBilevel)
        return kImageBadType;
    // Integer halving drops the last column or row of an odd size, so rows 2 * i and 2 * i + 1
    // always exist.
    const int32_t W = src->header->biWidth / 2;
    const int32_t H = src->header->biHeight / 2;
    if (W < 1 || H < 1)
        return kImageBadType;
    PageImage result;
    const int status = AllocGreyFor(&result, src, H, W);
    if (status != kImageOk)
        return status;
    const SHalvingTable& table = HalvingTable();
    // One byte of each source row yields four output pixels. With W = 10, two byte pairs give
    // pixels 0 to 7, and the loop after them works out pixels 8 and 9 bit by bit with the table's
    // formula.
    const int32_t wholeBytes = W / 4;
    for (int32_t i = 0; i < H; ++i) {
        const uint8_t* upper = GetImageRow(src, 2 * i);
        const uint8_t* lower = GetImageRow(src, 2 * i + 1);
        uint8_t* d = GetImageRow(&result, i);
        for (int32_t k = 0; k < wholeBytes; ++k) {
            const uint8_t* quad = table.grey[upper[k] * 256 + lower[k]];
            d[4 * k] = quad[0];
            d[4 * k + 1] = quad[1];
            d[4 * k + 2] = quad[2];
            d[4 * k + 3] = quad[3];
        }
        for (int32_t x = wholeBytes * 4; x < W; ++x) {
            const int set =
                Bit(upper, 2 * x) + Bit(upper, 2 * x + 1) + Bit(lower, 2 * x) + Bit(lower, 2 * x + 1);
            d[x] = uint8_t(((4 - set) * 255) >> 2);
        }
    }
    *dest = std::move(result);
    return kImageOk;
}

int ReduceToGrey(PageImage* dest, const PageImage* src, int32_t width, int32_t height) {
    if (!dest || GetImageType(src) != kImageBilevel || width < 1 || height < 1)
        return kImageBadType;
    const int32_t w = src->header->biWidth;
    const int32_t h = src->header->biHeight;
    // Odd sizes take this path too: 101 x 51 to 50 x 25 leaves out the last column and row,
    // whereas the general path would spread them over the boxes.
    if (width == w / 2 && height == h / 2)
        return HalveToGrey(dest, src);
    PageImage result;
    const int status = AllocGreyFor(&result, src, height, width);
    if (status != kImageOk)
        return status;
    // Column boundaries of the boxes; a box is at least one column wide.
    std::vector<int64_t> left(size_t(width) + 1);
    // Reducing 10 columns to 4 gives the edges 0, 2, 5, 7 and 10, so boxes of 2, 3, 2 and 3
    // columns that neither overlap nor leave gaps.
    for (int32_t i = 0; i < width; ++i)
        left[i] = int64_t(i) * w / width;
    left[width] = w;
    std::vector<int64_t> counts(static_cast<size_t>(width));
    int64_t start = 0;
    for (int32_t j = 0; j < height; ++j) {
        // Rows of this band: from the end of the previous band to (j + 1) * h / height, at least one row.
        start = std::min<int64_t>(start, h - 1);
        const int64_t end = std::min<int64_t>(std::max<int64_t>((int64_t(j) + 1) * h / height, start + 1), h);
        std::fill(counts.begin(), counts.end(), 0);
        for (int64_t r = start; r < end; ++r) {
            const uint8_t* row = GetImageRow(src, int32_t(r));
            for (int32_t i = 0; i < width; ++i) {
                // When the output is wider than the source, neighbouring edges can coincide, and
                // the extra column keeps such a box from being empty: 2 columns stretched to 4
                // read columns 0, 0, 1, 1.
                const int64_t x1 = std::max(left[i + 1], left[i] + 1);
                int64_t n = 0;
                for (int64_t x = left[i]; x < x1;) {
                    // Zero bytes are skipped whole.
                    if ((x & 7) == 0 && x + 8 <= x1 && row[x >> 3] == 0) {
                        x += 8;
                        continue;
                    }
                    n += Bit(row, x);
                    ++x;
                }
                counts[i] += n;
            }
        }
        uint8_t* d = GetImageRow(&result, j);
        const int64_t rows = end - start;
        for (int32_t i = 0; i < width; ++i) {
            const int64_t columns = std::max<int64_t>(left[i + 1] - left[i], 1);
            // The divisor is the number of pixels visited, with the same minimum of one column as
            // in the counting loop, so the value stays within 0 to 255. Two set pixels in a box of
            // 6 give 255 - 510 / 6 = 170.
            d[i] = uint8_t(255 - (counts[i] * 255) / (rows * columns));
        }
        start = end;
    }
    *dest = std::move(result);
    return kImageOk;
}

PageImage* ReduceBilevelImage(const PageImage* src, int32_t width, int32_t height, int threshold) {
    PageImage grey;
    // ReduceToGrey fills its target only on success, so there is nothing to release on this
    // return.
    if (ReduceToGrey(&grey, src, width, height) != kImageOk)
        return nullptr;
    PageImage* result = NewImage();
    if (result && BinariseImage(result, &grey, threshold) != kImageOk) {
        FreeImage(result);
        result = nullptr;
    }
    // Reached whether or not the record could be made or binarised, so the temporary grey image is
    // released on each of these paths.
    FreeImageData(&grey);
    if (result)
        ComposePlacement(src, result, 0.0, 0.0, 0.0);
    return result;
}
