#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Registering a document type with the user's desktop (freedesktop.org conventions), for the user only:
//   $XDG_DATA_HOME/mime/packages/<program>.xml     a shared-mime-info package declaring the type
//   $XDG_DATA_HOME/applications/<program>.desktop  a desktop entry that opens files of the type
//   $XDG_DATA_HOME/icons/hicolor/scalable/apps/<program>.svg  the program's icon, when it ships one
// Each file is written only when it is missing or its bytes differ, through the safe-save path, and the
// desktop's caches are refreshed only after a write. Nothing is ever written outside $XDG_DATA_HOME: a
// symbolic link along a path that leads out of it (or nowhere) stops that file.

// A document type as the desktop sees it.
struct SDesktopFileType {
    std::string mimeType;  // "application/x-zud"
    std::string typeName;  // shown by file managers as the type's description
    std::string extension; // with its dot: ".zud"
    std::string magic;     // bytes that start every file of the type; empty for none
};

// The program that opens the type.
struct SDesktopProgram {
    std::string name;                 // the entry's visible name
    std::string fileName;             // base name of the entry, the package and the icon: "quillora"
    std::filesystem::path executable; // absolute path of the program
    std::filesystem::path iconSource; // an SVG file the program ships; missing: the entry only names the icon
};

struct SDesktopRegistrationResult {
    int written = 0; // files written
    int refused = 0; // files not written: a link leading out, a text an entry cannot hold, a failed write
    bool ranTools = false;
};

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share.
std::filesystem::path GetUserDataHome();

// The type described by a document-template string (part 4 the extension, 5 the type id, 6 the type name,
// the id standing in for a missing name): the MIME type is "application/x-" and the extension without its
// dot, in lower case. False when the text has no usable extension.
bool DescribeDesktopFileType(std::string_view templateText, std::string_view magic, SDesktopFileType& type);

// The texts of the two files. The desktop entry is empty when the executable's path cannot be written in
// one (not UTF-8, or holding a line break or a control character).
std::string MakeMimePackage(const SDesktopFileType& type, std::string_view iconName);
std::string MakeDesktopEntry(const SDesktopProgram& program, const SDesktopFileType& type);

// Writes the files under dataHome (created when missing; refused when it is or lies inside one of the
// system's data folders of $XDG_DATA_DIRS) and runs update-mime-database and
// update-desktop-database on their folders, with argument lists, when something there was written and the
// tools are installed.
SDesktopRegistrationResult RegisterDesktopFileType(const SDesktopProgram& program,
                                                   const SDesktopFileType& type,
                                                   const std::filesystem::path& dataHome);
