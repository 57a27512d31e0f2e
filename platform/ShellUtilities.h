#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Small shell services shared by the whole program: path splitting, the program's own folders and the user's
// folders, folder creation and listing, starting outside programs, text conversion and a few numbers. None of
// them needs a window; the clipboard, folder chooser and drawing helpers are in platform/qt/QtShell.h.
//
// Paths are UTF-8 texts. Splitting accepts both '/' and '\\' as separators, because stored paths may come
// from files written on another system. Folders returned by this header end in '/'.

// The text before the last separator, followed by the separator when withSeparator is true; empty when the
// path has no separator, or when the separator is its first character and withSeparator is false.
std::string GetFolderOfPath(std::string_view path, bool withSeparator);
// The text after the last separator; the whole path when there is none.
std::string GetFileNameOfPath(std::string_view path);
// The file name up to (without) its first dot; the whole file name when it has no dot.
std::string GetFileTitleOfPath(std::string_view path);
// The text from the last dot to the end, dot included; empty for "." and "..", and when there is no dot.
std::string GetExtension(std::string_view name);

// The folder of the shipped files: "../share/quillora/" from the folder of the running executable, so the
// build tree and an install prefix have the same layout. SetProgramFolder points it elsewhere (tests), as
// does an absolute path in $QUILLORA_PROGRAM_FOLDER (test runs of the built program); an empty path returns
// to the default.
std::string GetProgramFolder();
std::string GetProgramPath(std::string_view name);
void SetProgramFolder(const std::filesystem::path& folder);

// The user's home folder: $HOME when it is an absolute path, else the password database's entry, else "/".
std::string GetHomeFolder();
// The per-user data folder, $XDG_DATA_HOME/Quillora/ ($HOME/.local/share/Quillora/ when the variable is
// unset, empty or not absolute), followed by name. Nothing is created.
std::string GetUserDataPath(std::string_view name);
// The per-user configuration folder: $XDG_CONFIG_HOME/ or $HOME/.config/ under the same rules.
std::string GetUserConfigFolder();
// The user's documents folder (XDG_DOCUMENTS_DIR of user-dirs.dirs, $HOME/Documents/ when it names none),
// created when missing; empty when it neither exists nor can be created.
std::string GetMyDocumentsPath();

// Creates every folder along the path. Existing folders are no error; nothing is reported.
void CreateDirectories(std::string_view path);
// Appends the full path of every regular file in the folder to list, sorted by name within a folder; with
// recursive, each subfolder's files follow at the point where the subfolder is met. Symbolic links to
// folders are not followed, so a link loop ends the walk.
void ListFiles(std::string_view folder, std::vector<std::string>& list, bool recursive);

// Starts the program with the given arguments (never through a shell), waits for it to end and then for the
// direct children it left running. True only when the program started and ended with exit code 0.
bool RunAndWait(const std::string& program, const std::vector<std::string>& arguments = {});
// Waits until every process whose parent is processId (found in /proc) has ended. One level only.
void WaitForChildProcesses(int processId);

// The UTF-8 text in Windows-1252; characters that code page lacks become '?'.
std::string ConvertUtf8ToAnsi(std::string_view text);
// a × b divided by their greatest common divisor, computed in 64 bits and clamped to the 32-bit range; 0 when
// either is 0. Signs are dropped.
int32_t LeastCommonMultiple(int32_t a, int32_t b);

// The standard paper sizes in inches, by paper kind: 0 Letter, 1 A4, 2 Legal, 3 Letter again. Any other
// kind gives Letter.
double GetPaperWidthInches(int kind);
double GetPaperHeightInches(int kind);
