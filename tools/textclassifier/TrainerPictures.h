#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "image/PageImage.h"

// Pictures the trainer leaves in the build tree for a person to look at.

// A 1-bit image (set bits are ink) as a PNG, black ink on white. False, with a one-line reason, when the
// file cannot be written.
bool WriteBilevelPng(const PageImage& image, const std::filesystem::path& file, std::string& error);

// One glyph as the recogniser normalises it: 64 x 64 cells, row after row, non-zero for ink.
using GlyphGridPicture = std::array<uint8_t, 64 * 64>;

// Up to 100 glyph grids side by side, ten to a row, each framed by a grey line, as a PNG. False, with a
// one-line reason, when there is nothing to draw or the file cannot be written.
bool WriteGlyphMosaic(const std::vector<GlyphGridPicture>& glyphs, const std::filesystem::path& file,
                      std::string& error);
