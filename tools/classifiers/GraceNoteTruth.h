#pragma once

#include <filesystem>
#include <map>

// The number of grace notes in each measure of a page's truth file (its "notes" marked "grace": true), by the
// page's measure index. Empty when the file cannot be read or lists no notes.
std::map<int, int> ReadGraceNotesPerMeasure(const std::filesystem::path& truthFile);
