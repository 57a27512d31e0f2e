#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The program's log: one line for each event worth knowing about afterwards that does not stop the work,
// such as damage in a file that a reader repaired or left out. Every line goes to standard error and is kept
// in memory (the most recent kKeptLogLines), where the application and tests read it back. Any thread may
// write.

constexpr size_t kKeptLogLines = 1000;

void WriteLog(const std::string& line);
// How many lines were written since the program started (including those no longer kept).
size_t GetLogLineCount();
// The kept lines whose number (counted from 0 since the start) is at least `from`, oldest first.
std::vector<std::string> GetLogLines(size_t from = 0);
