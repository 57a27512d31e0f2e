#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "score/instruments/TextStyle.h"

// The user's library of text styles, kept in "Quillr.tsl" in the per-user data folder, independent of any
// score. A library object lives for one library command: it loads when constructed and saves when it goes.
// The first use reads the copy shipped in the program folder and then writes the per-user one.
//
// The file: the magic "QTSL", the bytes 00 00 00 01, then 132-byte style records, little-endian, no count.
class CETextStyleLib : public CETextStyleMgr {
public:
    static constexpr const char* kFileName = "Quillr.tsl";

    // An empty collection, then Load.
    CETextStyleLib();
    // Saves, unless the load found a damaged file (a wrong header or a record cut short), which stays as it
    // was.
    ~CETextStyleLib() override;
    CETextStyleLib(const CETextStyleLib&) = delete;
    CETextStyleLib& operator=(const CETextStyleLib&) = delete;

    // The first style whose name is exactly this (UTF-8, case-sensitive); -1 when none.
    int FindByName(std::string_view name) const;
    // Reads the per-user file, else the program folder's. True when a file was read whole; the styles of a
    // file that ends inside a record stay. A library missing in both places is empty and not damaged.
    bool Load();
    // Writes the per-user file through a temporary file; false when it cannot be written.
    bool Save();
    // Whether the last Load met a damaged file.
    bool LoadFailed() const { return m_loadFailed; }

private:
    bool m_loadFailed = false;
};

// Appends the styles of a library file's bytes; false, with problem set and the whole records before the
// damage appended, for a wrong header or a file that ends inside a record.
bool ParseTextStyleLibrary(const uint8_t* data, size_t size, std::vector<tagETextStyle>& styles,
                           const char*& problem);

// "Quillr.tsl" in the per-user data folder and in the program folder.
std::filesystem::path GetTextStyleLibraryPath();
std::filesystem::path GetProgramTextStyleLibraryPath();
