#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// The renderer's score pages: the generator's scores, read through the program's MusicXML import, each into
// a score of a document of its own.

// The MusicXML files in a folder and in the folders below it (the development set writes
// <split>/<engraver>/<page>.musicxml), sorted by path so that every run takes them in one order.
std::vector<std::filesystem::path> FindMusicXmlFiles(const std::filesystem::path& folder);

struct SScoreReading {
    int64_t files = 0;
    int64_t read = 0; // scores the import read
};

// Imports every file; the count says how many the import read.
SScoreReading ReadScores(const std::vector<std::filesystem::path>& files);
