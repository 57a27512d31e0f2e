#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

class IPropertiesOwner;

// Instrument sets name program numbers (sets 0 to 5: General MIDI, MT-32, Roland GS, Yamaha XG, numeric,
// custom) and drum sets name drum keys (sets 6 to 11: none, General MIDI, Roland GS, Yamaha XG, numeric,
// custom). Sets 5 and 11 answer from two process-wide tables of custom names, which start-up fills from the
// custom names file (".CIF") last saved or loaded, or with the General MIDI names.
//
// Lookups are safe from any thread: a worker never sees a custom table half written.

constexpr int kInstrumentSetCount = 12;
constexpr int kCustomInstrumentSet = 5;
constexpr int kCustomDrumSet = 11;
constexpr int kCustomNameCount = 128;
// Longest custom name kept, in bytes (cut at a character boundary).
constexpr size_t kMaxCustomNameBytes = 1023;
// Program setting holding the path of the custom names file last saved or loaded.
constexpr int32_t kSettingCustomNamesFile = 147;

// The name of program n in the set; the numeric form " - n+1 - " when the set has no name for it.
std::string GetInstrumentName(int n, int set);
// The name of drum key n in the set: set 11 from the custom drum names, otherwise as GetInstrumentName.
std::string GetDrumName(int n, int set);
// The set's name ("General Midi", ...); empty for a set outside 0..11.
std::string GetInstrumentSetName(int set);
std::string GetDrumSetName(int set);

// Every custom instrument name n becomes the General MIDI name of n, every custom drum name n the General
// MIDI drum name (numeric outside keys 35 to 81).
void ResetCustomNames();
// Replace one custom name; an index outside 0..127 changes nothing.
void SetCustomInstrumentName(int i, std::string_view text);
void SetCustomDrumName(int i, std::string_view text);

// Writes keys "0" to "127" of [InstrumentNames] (names of the instrument set) and [DrumNames] (names of the
// drum set) into the file, whole, through a temporary file. On success the path becomes setting 147 of the
// settings store (when given).
bool SaveCustomNamesFile(int instrumentSet, int drumSet, const std::filesystem::path& path,
                         IPropertiesOwner* settings);
// Reads the file (read-only) into the custom tables, each value trimmed; a missing key or section gives an
// empty name. False, with the tables unchanged, when the file does not exist or cannot be read. On success
// the path becomes setting 147.
bool LoadCustomNamesFile(const std::filesystem::path& path, IPropertiesOwner* settings);
// Start-up: loads the file named by setting 147, or resets the custom tables to the General MIDI names.
// The application object calls it once at start-up, after the playback objects exist.
void LoadCustomNamesAtStartup(IPropertiesOwner* settings);
