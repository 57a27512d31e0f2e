#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where the files of the instrument, text-style and drum tables live, and how their loaders report trouble.
//
// The user's own files sit in the per-user data folder ($XDG_DATA_HOME/Quillora/, or ~/.local/share/Quillora/
// when the variable is unset or not an absolute path). Shipped copies sit in the program folder
// (../share/quillora beside the executable's folder, unless SetInstrumentProgramFolder chose another).
// Folders are given with a trailing separator.
std::filesystem::path GetInstrumentUserFolder();
std::filesystem::path GetInstrumentProgramFolder();
// Points the program folder elsewhere (tests, a relocated install); an empty path goes back to the default.
void SetInstrumentProgramFolder(const std::filesystem::path& folder);

// Reads a whole regular file of at most maxBytes bytes. Nothing when the file is missing, is not a regular
// file, cannot be read or is larger.
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path, size_t maxBytes);

// Reports a problem with one of these files: the file's name, what was wrong and what is used instead. Each
// file is reported at most once per run. The message goes to the sink (the application's message box) and is
// kept for TakeInstrumentFileMessages. Safe to call from any thread.
void ReportInstrumentFileProblem(const std::filesystem::path& path, std::string_view problem,
                                 std::string_view fallback);
// The function that shows the messages; an empty function keeps them only in the list. Not set yet: the
// application object sets its message box here at start-up.
void SetInstrumentMessageSink(std::function<void(const std::string&)> sink);
// The messages reported since the last call, oldest first.
std::vector<std::string> TakeInstrumentFileMessages();
// Forgets which files were reported (tests).
void ResetInstrumentFileMessages();

// Before a save replaces a file: when the file exists and does not read cleanly (readsCleanly false), it is
// copied beside itself as "<name>.damaged" and the copy is reported. False when the copy failed; the save
// must then not replace the file.
bool KeepDamagedFile(const std::filesystem::path& path, bool readsCleanly);

// Writes the bytes to the path through a temporary file in its folder, creating the folder when missing.
bool SaveInstrumentFile(const std::filesystem::path& path, const std::string& bytes);

// A template or style name that can become a file name or a one-word entry of a text file: not empty, no
// control character, no "/" or "\", not "." or "..", and at most maxBytes bytes.
bool IsPlainFileName(std::string_view name, size_t maxBytes = 200);
// A name without control characters (tabs and line ends included).
bool HasNoControlCharacters(std::string_view name);
