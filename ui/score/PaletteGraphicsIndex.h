#pragma once

#include <cstdint>
#include <map>
#include <string>

// The index of a palette picture atlas: one line per picture, "<id> <x> <y> <w> <h> <a> <b>", '#' lines
// and blank lines ignored. For button pictures a is the state the picture is shown in (the rectangle holds
// its normal form); for cursors a and b are the hot spot.
constexpr int kPaletteStateNormal = 0, kPaletteStatePressed = 1, kPaletteStateDisabled = 2,
              kPaletteStateHot = 3;

struct SPaletteAtlasEntry {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t a = 0;
    int32_t b = 0;
};

// Reads the index of an atlas of the given size. A line that is malformed, whose rectangle does not lie
// inside the atlas, or whose state or hot spot is out of bounds is skipped; the first line of an id wins.
std::map<int32_t, SPaletteAtlasEntry> ParsePaletteAtlasIndex(const std::string& text, int32_t atlasWidth,
                                                             int32_t atlasHeight);
