#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "image/PageImage.h"

class QImage;

// Symbol boxes over a page: reading a boxes file, drawing the boxes in one colour per kind, and finding the
// boxes with no ink inside.

// One box: its kind ("notehead-solid", "clef-G", ...) and its pixels [x0, x1) x [y0, y1) of the page.
struct SPageBox {
    std::string kind;
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
};

// Reads a boxes file: a JSON list of {"kind": text, "box": [x0, y0, x1, y1]} (other keys are ignored).
// Fractional corners are widened to whole pixels. False, with a one-line reason, for a file that cannot be
// read, is no such list, or holds a box whose corners are not numbers in order.
bool ReadBoxesFile(const std::filesystem::path& path, std::vector<SPageBox>& boxes, std::string& error);

// The kinds of symbol box the development set's truth files use, in the order of their colour table.
std::span<const char* const> KnownBoxKinds();

// The colour a kind is drawn in (red, green, blue). The kinds of the truth files have a fixed table of
// colours, no two alike; any other kind gets a colour from its name.
std::array<uint8_t, 3> KindColour(const std::string& kind);

// The 1-bit page in grey (ink dark grey, so coloured outlines stand out) with each box's outline drawn
// two pixels wide in its kind's colour, just outside the box.
QImage DrawBoxes(const PageImage& page, const std::vector<SPageBox>& boxes);

// The indices of the boxes that hold no ink pixel of the page (a box outside the page holds none).
std::vector<size_t> BoxesWithoutInk(const PageImage& page, const std::vector<SPageBox>& boxes);

// One JSON line: {"boxes": count, "empty": [{"index": i, "kind": ..., "box": [...]}, ...]}.
std::string EmptyBoxesJson(const std::vector<SPageBox>& boxes, const std::vector<size_t>& empty);
