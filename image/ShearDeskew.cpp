#include "image/ShearDeskew.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "image/PageImage.h"

namespace {

// The angle constant of the shear deskew.
constexpr double kShearPi = 3.14159265359;

// Byte of the mask of bits [bitBegin, bitEnd) that falls into byte k (bits counted from the most significant
// bit of byte 0).
uint8_t MaskInByte(int64_t k, int64_t bitBegin, int64_t bitEnd) {
    const int64_t from = std::max<int64_t>(bitBegin - 8 * k, 0);
    const int64_t to = std::min<int64_t>(bitEnd - 8 * k, 8);
    if (from >= to)
        return 0;
    return uint8_t((0xFF >> from) & ~(0xFF >> to));
}

// Moves columns [x0, x1) of every stored row by shift stored rows; vacated pixels are set bits below 8 bits
// per pixel and 0 bytes otherwise.
void ShiftColumnRun(uint8_t* bits, int32_t height, int bitCount, int32_t rowBytes, int32_t x0, int32_t x1,
                    int32_t shift) {
    if (shift == 0 || x0 >= x1)
        return;
    const bool packed = bitCount < 8;
    const int64_t bitBegin = int64_t(x0) * bitCount;
    const int64_t bitEnd = int64_t(x1) * bitCount;
    const int64_t firstByte = bitBegin >> 3;
    const int64_t endByte = (bitEnd + 7) >> 3;
    const uint8_t firstMask = MaskInByte(firstByte, bitBegin, bitEnd);
    const uint8_t lastMask = MaskInByte(endByte - 1, bitBegin, bitEnd);

    auto copyRow = [&](uint8_t* dest, const uint8_t* src) {
        if (!packed) {
            std::memcpy(dest + firstByte, src + firstByte, size_t(endByte - firstByte));
            return;
        }
        for (int64_t k = firstByte; k < endByte; ++k) {
            const uint8_t mask = k == firstByte ? firstMask : k == endByte - 1 ? lastMask : uint8_t(0xFF);
            dest[k] = uint8_t((dest[k] & ~mask) | (src[k] & mask));
        }
    };
    auto fillRow = [&](uint8_t* dest) {
        if (!packed) {
            std::memset(dest + firstByte, 0, size_t(endByte - firstByte));
            return;
        }
        for (int64_t k = firstByte; k < endByte; ++k)
            dest[k] |= k == firstByte ? firstMask : k == endByte - 1 ? lastMask : uint8_t(0xFF);
    };
    auto row = [&](int64_t k) { return bits + k * rowBytes; };

    const int64_t distance = std::min<int64_t>(std::abs(int64_t(shift)), height);
    if (shift > 0) {
        for (int64_t k = int64_t(height) - 1; k >= distance; --k)
            copyRow(row(k), row(k - distance));
        for (int64_t k = 0; k < distance; ++k)
            fillRow(row(k));
    } else {
        for (int64_t k = 0; k + distance < height; ++k)
            copyRow(row(k), row(k + distance));
        for (int64_t k = height - distance; k < height; ++k)
            fillRow(row(k));
    }
}

// The shifts of the three shears that turn a width x height page by angle degrees: stored row i moves
// RowShift(i) pixels towards its end, column j moves ColumnShift(j) stored rows up the page. A shift of a
// whole row or column or more empties it, so shifts are clamped there; near 180 degrees the tangent grows
// without bound and would not fit an int.
class CShears {
public:
    CShears(int32_t width, int32_t height, double angle) : m_width(width), m_height(height) {
        const double theta = angle / 180.0 * kShearPi;
        m_rowFactor = -std::tan(theta / 2.0);
        m_columnFactor = std::sin(theta);
    }
    int32_t RowShift(int32_t i) const {
        return Clamped(m_rowFactor * double(m_height / 2 - i) + 0.5, m_width + 1);
    }
    int32_t ColumnShift(int32_t j) const {
        return Clamped(m_columnFactor * double(m_width / 2 - j) + 0.5, m_height + 1);
    }

private:
    static int32_t Clamped(double shift, int32_t limit) {
        if (!(shift > -double(limit)))
            return shift < 0 ? -limit : 0; // also a NaN angle: no shift
        return shift < double(limit) ? int32_t(shift) : limit;
    }
    int32_t m_width;
    int32_t m_height;
    double m_rowFactor = 0;
    double m_columnFactor = 0;
};

bool IsDeskewableDepth(int bitCount) {
    return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
           bitCount == 32;
}

} // namespace

void ShiftRow(uint8_t* row, int32_t width, int bitCount, int32_t rowBytes, int32_t shift) {
    // A row that does not move is left exactly as it is, padding included.
    if (!row || shift == 0 || rowBytes <= 0 || !IsDeskewableDepth(bitCount))
        return;
    const int64_t usedBits = std::min<int64_t>(int64_t(width) * bitCount, int64_t(rowBytes) * 8);
    if (bitCount < 8) {
        // The padding becomes set bits, so a row moving towards its start takes in set pixels.
        if (usedBits & 7)
            row[usedBits >> 3] |= uint8_t(0xFF >> (usedBits & 7));
        const int64_t paddingStart = (usedBits + 7) >> 3;
        std::memset(row + paddingStart, 0xFF, size_t(rowBytes - paddingStart));
        const int64_t bitShift = std::abs(int64_t(shift)) * bitCount;
        if (bitShift >= int64_t(rowBytes) * 8) {
            std::memset(row, 0xFF, size_t(rowBytes));
            return;
        }
        const int64_t byteShift = bitShift >> 3;
        const int r = int(bitShift & 7);
        const int64_t last = rowBytes - 1;
        if (shift > 0) {
            if (r) {
                for (int64_t k = last; k > 0; --k)
                    row[k] = uint8_t((row[k] >> r) | (row[k - 1] << (8 - r)));
                row[0] = uint8_t((row[0] >> r) | (0xFF << (8 - r)));
            }
            std::memmove(row + byteShift, row, size_t(rowBytes - byteShift));
            std::memset(row, 0xFF, size_t(byteShift));
        } else {
            if (r) {
                for (int64_t k = 0; k < last; ++k)
                    row[k] = uint8_t((row[k] << r) | (row[k + 1] >> (8 - r)));
                row[last] = uint8_t((row[last] << r) | (0xFF >> (8 - r)));
            }
            std::memmove(row, row + byteShift, size_t(rowBytes - byteShift));
            std::memset(row + rowBytes - byteShift, 0xFF, size_t(byteShift));
        }
        return;
    }
    // 8 bits and more: the padding is cleared and vacated bytes are 0.
    const int64_t usedBytes = usedBits >> 3;
    std::memset(row + usedBytes, 0, size_t(rowBytes - usedBytes));
    const int64_t byteShift = std::abs(int64_t(shift)) * (bitCount / 8);
    if (byteShift >= rowBytes) {
        std::memset(row, 0, size_t(rowBytes));
        return;
    }
    if (shift > 0) {
        std::memmove(row + byteShift, row, size_t(rowBytes - byteShift));
        std::memset(row, 0, size_t(byteShift));
    } else {
        std::memmove(row, row + byteShift, size_t(rowBytes - byteShift));
        std::memset(row + rowBytes - byteShift, 0, size_t(byteShift));
    }
}

void ShiftColumn(uint8_t* bits, int32_t height, int bitCount, int32_t rowBytes, int32_t x, int32_t shift) {
    if (!bits || height < 1 || x < 0 || !IsDeskewableDepth(bitCount) ||
        (int64_t(x) + 1) * bitCount > int64_t(rowBytes) * 8)
        return;
    ShiftColumnRun(bits, height, bitCount, rowBytes, x, x + 1, shift);
}

int ShearRotateImage(const SBitmapInfoHeader* header, uint8_t* bits, double angle, int enabled) {
    if (!enabled)
        return 0;
    if (!header || !bits || header->biWidth < 1 || header->biHeight < 1 ||
        !IsDeskewableDepth(header->biBitCount))
        return 0;
    const int32_t W = header->biWidth;
    const int32_t H = header->biHeight;
    const int bitCount = header->biBitCount;
    const int64_t stride = BytesPerRow(W, bitCount);
    if (stride > INT32_MAX)
        return 0;
    const int32_t rowBytes = int32_t(stride);
    const CShears shears(W, H, angle);
    auto rowShift = [&](int32_t i) { return shears.RowShift(i); };
    auto columnShift = [&](int32_t j) { return shears.ColumnShift(j); };

    // Rows in stored order, the bottom row of the page first.
    for (int32_t i = 0; i < H; ++i)
        ShiftRow(bits + int64_t(i) * rowBytes, W, bitCount, rowBytes, rowShift(i));
    // Columns; neighbouring columns with the same shift move together.
    for (int32_t j = 0; j < W;) {
        const int32_t shift = columnShift(j);
        int32_t end = j + 1;
        while (end < W && columnShift(end) == shift)
            ++end;
        ShiftColumnRun(bits, H, bitCount, rowBytes, j, end, shift);
        j = end;
    }
    for (int32_t i = 0; i < H; ++i)
        ShiftRow(bits + int64_t(i) * rowBytes, W, bitCount, rowBytes, rowShift(i));
    return 1;
}

int ShearRotateImage(PageImage* image, double angle, int enabled) {
    if (!enabled)
        return 0;
    if (!image || !image->header)
        return 0;
    return ShearRotateImage(image->header, image->bits, angle, enabled);
}

void ShearRotatePoint(int32_t width, int32_t height, double angle, int32_t& x, int32_t& y) {
    // Rows are stored bottom row first.
    const CShears shears(width, height, angle);
    int32_t row = height - 1 - y;
    x += shears.RowShift(row);
    row += shears.ColumnShift(x);
    x += shears.RowShift(row);
    y = height - 1 - row;
}

void ShearUnrotatePoint(int32_t width, int32_t height, double angle, int32_t& x, int32_t& y) {
    const CShears shears(width, height, angle);
    int32_t row = height - 1 - y;
    x -= shears.RowShift(row);
    row -= shears.ColumnShift(x);
    x -= shears.RowShift(row);
    y = height - 1 - row;
}
