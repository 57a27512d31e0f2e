#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class IProfileStore;

// The program's profile, which named settings, window placement and file-type registration use. The
// application sets it at start-up (the INI profile file); tests set an in-memory store. Null: reads give the
// defaults and writes answer false.
IProfileStore* GetAppProfile();
void SetAppProfile(IProfileStore* profile);

// A named setting is a string-table text "Section\nKey\nDefault": the profile section, the value name and
// the default text.
namespace NamedSetting {
constexpr uint32_t BarState = 184;         // "ControlBars\\DefaultToolBar" (one text, not split)
constexpr uint32_t ZoomWindowFlags = 296;  // "Settings\nZoomWndFlags\n65796"
constexpr uint32_t ZoomWindowRect = 297;   // "Settings\nZoomWndRect\n0"
constexpr uint32_t MainWindowRect = 63511; // "Settings\nWindowRect\n0"
constexpr uint32_t PaletteState = 63513;   // "ControlBars\nPalettes\n0"
constexpr size_t kRectByteSize = 8;        // four little-endian signed 16-bit values
constexpr size_t kPaletteStateByteSize = 28;
} // namespace NamedSetting

// A rectangle in screen coordinates (right and bottom exclusive).
struct SNamedRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const SNamedRect&) const = default;
};

// Splits a text at its first two line feeds. Where a line feed is missing, the part being split and the part
// after it are both the whole remaining text.
void SplitNamedSetting(std::string_view text, std::string& section, std::string& key,
                       std::string& defaultText);
// Loads string id and splits it; false when the string table has no such text.
bool ParseNamedSetting(uint32_t id, std::string& section, std::string& key, std::string& defaultText);
// The default text read as a decimal number, walking from its last character back to a '-' ("" gives 0).
int32_t ParseNamedDefault(std::string_view text);

int32_t GetNamedInt(uint32_t id);
bool SetNamedInt(uint32_t id, int32_t value);
// Copies at most size bytes of the stored byte value into buffer; false (buffer untouched) when the value is
// absent. expectedSize, when not 0, is the only length accepted: a value of another length reads as absent.
bool GetNamedBytes(uint32_t id, void* buffer, size_t size, size_t expectedSize = 0);
bool SetNamedBytes(uint32_t id, const void* data, size_t size);
// An 8-byte rectangle value; a value of another length reads as absent.
bool GetNamedRect(uint32_t id, SNamedRect& rect);
// Each coordinate is narrowed to 16 bits (clamped).
bool SetNamedRect(uint32_t id, const SNamedRect& rect);

// The file-association entries, kept as profile keys in section "FileTypes": the default value of a key is
// stored under the key's name, a named value under "key\name".
bool SetClassesRootValue(std::string_view subKey, std::string_view text, std::string_view valueName = {});
// Registers a document type from a document-template string (seven parts separated by line feeds: part 4 the
// extension, 5 the type id, 6 the type name), with the program's path. shellNewFile null: no new-file entry.
bool RegisterFileType(uint32_t templateStringId, int iconIndex, const char* shellNewFile,
                      std::string_view programPath);
constexpr char kFileTypesSection[] = "FileTypes";
