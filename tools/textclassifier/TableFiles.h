#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/textclassifier/NodeTrainer.h"

// The class ranges and the files the trainer writes beside the tables.

// The classes of the range table, in its order: "1" .. "9", "a" .. "z", the capitals "_A" .. "_Y" in the
// order "ABDEFGHIJKLMNQRTY", the punctuation "sa" .. "st" in the order "adefhijlmnqrst". "gs" has none.
std::vector<std::string> RangeClassNames();

inline constexpr size_t kRangeClassCount = 66;
// The range table's size in bytes: 66 classes x (183 minima + 183 maxima) x int32.
inline constexpr size_t kRangeTableBytes = kRangeClassCount * 2 * kTrainedFeatureCount * 4;

// The range table of the glyphs of each class (perClass parallel to RangeClassNames()): per class the
// feature minima rounded down, then the maxima rounded up, as little-endian int32. A class without glyphs
// gets the empty range (0, 0).
std::vector<uint8_t> MakeRangeTable(const std::vector<std::vector<const FeatureRow*>>& perClass);

// Writes bytes to a temporary file beside path and renames it over path once complete. False, with a
// one-line reason, when it cannot.
bool WriteFileSafely(const std::filesystem::path& path, std::string_view bytes, std::string& error);

// SHA-256 of bytes as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

// "<sha256>  <name>" lines for the named files of a folder, in the given order, as sha256sum writes them.
bool MakeChecksumList(const std::filesystem::path& folder, const std::vector<std::string>& names,
                      std::string& list, std::string& error);
