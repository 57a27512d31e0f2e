#pragma once

// The input layout of the text-line fuzz target: a 1-bit rectangle as raw bytes.
//   bytes 0-1  width - 1, little-endian, taken modulo kMaxTextLineSide
//   bytes 2-3  height - 1, likewise
//   then the rows from the top, each (width + 7) / 8 bytes with the leftmost pixel in the most significant
//   bit; rows the input does not reach stay clear.
// Header-only and free of the program's libraries, so the seed writer and the target share it.

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kMaxTextLineSide = 1024;

struct TTextLineInput {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rows; // height rows of (width + 7) / 8 bytes, top row first

    int RowBytes() const { return (width + 7) / 8; }
    bool GetPixel(int x, int y) const { return rows[size_t(y) * RowBytes() + x / 8] & (0x80 >> (x % 8)); }
    void SetPixel(int x, int y) { rows[size_t(y) * RowBytes() + x / 8] |= uint8_t(0x80 >> (x % 8)); }
};

inline TTextLineInput MakeTextLineInput(int width, int height) {
    TTextLineInput input;
    input.width = width;
    input.height = height;
    input.rows.assign(size_t(input.RowBytes()) * height, 0);
    return input;
}

// The rectangle of an input; false when the input is shorter than its size fields.
inline bool DecodeTextLineInput(const uint8_t* data, size_t size, TTextLineInput& input) {
    if (size < 4)
        return false;
    input = MakeTextLineInput(1 + (data[0] | data[1] << 8) % kMaxTextLineSide,
                              1 + (data[2] | data[3] << 8) % kMaxTextLineSide);
    for (size_t i = 0; i < input.rows.size() && 4 + i < size; ++i)
        input.rows[i] = data[4 + i];
    return true;
}

inline std::vector<uint8_t> EncodeTextLineInput(const TTextLineInput& input) {
    std::vector<uint8_t> bytes = {uint8_t((input.width - 1) & 0xff), uint8_t((input.width - 1) >> 8),
                                  uint8_t((input.height - 1) & 0xff), uint8_t((input.height - 1) >> 8)};
    bytes.insert(bytes.end(), input.rows.begin(), input.rows.end());
    return bytes;
}
