#pragma once

// The seeds of the text-line fuzz target: small rectangles with letter-like shapes, a dotted letter, a colon,
// two lines, a bar too wide for a glyph and a patch of noise.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/TextLineInput.h"

namespace textlineseeds {

inline void Box(TTextLineInput& input, int x, int y, int width, int height) {
    for (int j = y; j < y + height; ++j)
        for (int i = x; i < x + width; ++i)
            input.SetPixel(i, j);
}

inline bool Write(const std::filesystem::path& path, const TTextLineInput& input) {
    const std::vector<uint8_t> bytes = EncodeTextLineInput(input);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

} // namespace textlineseeds

// Writes the seeds into folder; false when one cannot be written.
inline bool WriteTextLineSeeds(const std::filesystem::path& folder) {
    using textlineseeds::Box;
    bool ok = true;

    TTextLineInput lines = MakeTextLineInput(120, 60);
    for (int i = 0; i < 6; ++i) {
        Box(lines, 5 + 18 * i, 8 + i % 2, 10, 14);  // first line
        Box(lines, 8 + 18 * i, 36 + i % 3, 12, 12); // second line
    }
    Box(lines, 111, 20, 3, 3); // a full stop
    ok = textlineseeds::Write(folder / "two-lines.bin", lines) && ok;

    TTextLineInput marks = MakeTextLineInput(48, 40);
    Box(marks, 6, 4, 3, 3); // i
    Box(marks, 5, 10, 3, 14);
    Box(marks, 16, 10, 4, 4); // colon
    Box(marks, 16, 20, 4, 4);
    Box(marks, 26, 4, 3, 3); // umlaut over a box
    Box(marks, 32, 4, 3, 3);
    Box(marks, 26, 10, 9, 14);
    Box(marks, 40, 12, 2, 4); // speck
    ok = textlineseeds::Write(folder / "dots-and-accents.bin", marks) && ok;

    TTextLineInput bar = MakeTextLineInput(420, 12);
    Box(bar, 5, 3, 400, 4);
    Box(bar, 408, 1, 8, 10);
    ok = textlineseeds::Write(folder / "wide-bar.bin", bar) && ok;

    TTextLineInput noise = MakeTextLineInput(96, 64);
    uint32_t state = 2024;
    for (int y = 0; y < noise.height; ++y)
        for (int x = 0; x < noise.width; ++x) {
            state = state * 1664525u + 1013904223u;
            if ((state >> 24) < 40)
                noise.SetPixel(x, y);
        }
    ok = textlineseeds::Write(folder / "noise.bin", noise) && ok;

    ok = textlineseeds::Write(folder / "one-pixel.bin", MakeTextLineInput(1, 1)) && ok;
    return ok;
}
