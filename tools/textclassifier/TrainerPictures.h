#pragma once

#include <filesystem>
#include <string>

#include "image/PageImage.h"

// Pictures the trainer leaves in the build tree for a person to look at.

// A 1-bit image (set bits are ink) as a PNG, black ink on white. False, with a one-line reason, when the
// file cannot be written.
bool WriteBilevelPng(const PageImage& image, const std::filesystem::path& file, std::string& error);
