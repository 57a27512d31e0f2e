/*
 * Turns an instrument or drum number into its display name within a numbered set. Fixed sets take
 * their names from the string table, custom sets from two arrays in memory, and a number without a
 * name is shown as a number. The arrays are shared between threads: readers hold the mutex shared,
 * writers exclusively. They start out empty, so LoadCustomNamesAtStartup has to run before custom
 * names are shown. Custom names are replaced one at a time, from a names file or from the standard
 * sets.
 */
#include "score/instruments/InstrumentSets.h"

#include <array>
#include <mutex>
#include <shared_mutex>

#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/StringTable.h"
#include "score/model/PropertiesOwner.h"

namespace {

// One row per set: its name's string id and the range of string ids naming its numbers (number n is named
// by base + n - first when first <= n < first + count).
struct SSetRow {
    uint32_t nameId;
    uint32_t baseId;
    int first;
    int count;
};

// The set number is the index into this table, so rows must keep their order. A base id of 0 means
// that the row has no names in the string table. In the drum rows number 36 is named by string
// 22301 + 36 - 35 = 22302, and the last named number is 81.
constexpr std::array<SSetRow, kInstrumentSetCount> kSets = {{
    {20756, 22001, 0, 128}, // General Midi
    {20757, 22129, 0, 128}, // MT32
    {20758, 22001, 0, 128}, // Roland GS: the General MIDI names
    {20759, 22001, 0, 128}, // Yamaha XG: the General MIDI names
    {20760, 0, 0, 0},       // Numeric
    {20761, 0, 0, 128},     // Custom: the custom instrument names
    {20762, 0, 0, 0},       // No Drums
    {20763, 22301, 35, 47}, // General Midi Drums
    {20764, 22301, 35, 47}, // Roland GS Drums
    {20765, 22301, 35, 47}, // Yamaha XG Drums
    {20766, 0, 0, 0},       // Numeric
    {20767, 0, 0, 128},     // Custom: the custom drum names
}};

constexpr const char* kInstrumentSection = "InstrumentNames";
constexpr const char* kDrumSection = "DrumNames";

struct SCustomNames {
    std::shared_mutex mutex;
    std::array<std::string, kCustomNameCount> instruments;
    std::array<std::string, kCustomNameCount> drums;
};

SCustomNames& Custom() {
    // Built on the first call, which C++ makes safe when several threads arrive at once.
    static SCustomNames names;
    return names;
}

std::string NumericName(int n) {
    // Counts from 1 for the reader: 0 gives " - 1 - ". The sum is 64-bit so that the largest int
    // does not overflow.
    return " - " + std::to_string(int64_t(n) + 1) + " - ";
}

// Cuts a UTF-8 text to at most 1023 bytes without splitting a character.
std::string CutName(std::string_view text) {
    if (text.size() <= kMaxCustomNameBytes)
        return std::string(text);
    size_t end = kMaxCustomNameBytes;
    // Looks at the first byte that would be cut off. If it continues a character, the cut moves
    // back to that character's lead byte: a two-byte character at 1022 and 1023 is dropped whole,
    // leaving 1022 bytes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the length: 0xC3 shifted by 5 is 6, so two bytes. A
        // length of 0 marks a byte that cannot start a character.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

// Values of files written elsewhere may be Windows-1252 text.
std::string ValueToUtf8(const std::string& value) {
    // Windows-1252 text with accents rarely passes as UTF-8. A final 0xE9 announces three bytes
    // where only one is left, so the value is converted.
    if (IsValidUtf8(value))
        return value;
    std::string text;
    EncodingToUtf8(value, kEncodingWindows1252, text);
    return text;
}

} // namespace

std::string GetInstrumentName(int n, int set) {
    if (set == kCustomInstrumentSet) {
        if (n < 0 || n >= kCustomNameCount)
            return NumericName(n);
        std::shared_lock lock(Custom().mutex);
        // The string is copied while the lock is still held. An empty custom name is returned as
        // it is, unlike an empty string of a fixed set, which falls through to the number.
        return Custom().instruments[size_t(n)];
    }
    if (set >= 0 && set < kInstrumentSetCount) {
        const SSetRow& row = kSets[size_t(set)];
        if (row.baseId != 0 && n >= row.first && n < row.first + row.count) {
            std::string text = LoadString(row.baseId + uint32_t(n - row.first));
            if (!text.empty())
                return text;
        }
    }
    return NumericName(n);
}

std::string GetDrumName(int n, int set) {
    if (set == kCustomDrumSet) {
        if (n < 0 || n >= kCustomNameCount)
            return NumericName(n);
        std::shared_lock lock(Custom().mutex);
        return Custom().drums[size_t(n)];
    }
    // Drum sets share the table with the instrument sets, so only the custom drum names need their
    // own branch.
    return GetInstrumentName(n, set);
}

std::string GetInstrumentSetName(int set) {
    return set >= 0 && set < kInstrumentSetCount ? LoadString(kSets[size_t(set)].nameId) : std::string();
}

std::string GetDrumSetName(int set) {
    return GetInstrumentSetName(set);
}

void ResetCustomNames() {
    std::array<std::string, kCustomNameCount> instruments;
    std::array<std::string, kCustomNameCount> drums;
    // The names are gathered before the exclusive lock is taken, so readers wait only for the two
    // moves. Set 7 names the numbers 35 to 81; drums outside that range get their number as name.
    for (int n = 0; n < kCustomNameCount; ++n) {
        instruments[size_t(n)] = GetInstrumentName(n, 0);
        drums[size_t(n)] = GetDrumName(n, 7);
    }
    std::unique_lock lock(Custom().mutex);
    Custom().instruments = std::move(instruments);
    Custom().drums = std::move(drums);
}

void SetCustomInstrumentName(int i, std::string_view text) {
    if (i < 0 || i >= kCustomNameCount)
        return;
    std::string name = CutName(text);
    std::unique_lock lock(Custom().mutex);
    Custom().instruments[size_t(i)] = std::move(name);
}

void SetCustomDrumName(int i, std::string_view text) {
    if (i < 0 || i >= kCustomNameCount)
        return;
    std::string name = CutName(text);
    std::unique_lock lock(Custom().mutex);
    Custom().drums[size_t(i)] = std::move(name);
}

bool SaveCustomNamesFile(int instrumentSet, int drumSet, const std::filesystem::path& path,
                         IPropertiesOwner* settings) {
    CIniFile file;
    for (int n = 0; n < kCustomNameCount; ++n) {
        const std::string key = std::to_string(n);
        // A name holding a line end would break the file: its line ends become blanks.
        std::string instrument = GetInstrumentName(n, instrumentSet);
        std::string drum = GetDrumName(n, drumSet);
        // Works on the local copies, so custom names in memory keep their line ends.
        for (std::string* name : {&instrument, &drum}) {
            for (char& c : *name) {
                if (c == '\r' || c == '\n')
                    c = ' ';
            }
        }
        if (!file.SetValue(kInstrumentSection, key, instrument) || !file.SetValue(kDrumSection, key, drum))
            return false;
    }
    if (!file.Save(path))
        return false;
    // The path is remembered only after a successful save, since LoadCustomNamesAtStartup will
    // read this file at the next start.
    if (settings)
        settings->SetSettingString(kSettingCustomNamesFile, path.string());
    return true;
}

bool LoadCustomNamesFile(const std::filesystem::path& path, IPropertiesOwner* settings) {
    if (path.empty())
        return false;
    CIniFile file;
    if (!file.Load(path))
        return false;
    // Both lists are built locally and exchanged under one lock, so readers see the old names or
    // the new ones, not a mixture. If the file does not load, the current names stay.
    std::array<std::string, kCustomNameCount> instruments;
    std::array<std::string, kCustomNameCount> drums;
    for (int n = 0; n < kCustomNameCount; ++n) {
        const std::string key = std::to_string(n);
        // Conversion comes before the cut: it can lengthen the text, and CutName relies on UTF-8
        // to find where a character begins.
        instruments[size_t(n)] = CutName(ValueToUtf8(file.GetValue(kInstrumentSection, key)));
        drums[size_t(n)] = CutName(ValueToUtf8(file.GetValue(kDrumSection, key)));
    }
    {
        std::unique_lock lock(Custom().mutex);
        Custom().instruments = std::move(instruments);
        Custom().drums = std::move(drums);
    }
    if (settings)
        settings->SetSettingString(kSettingCustomNamesFile, path.string());
    return true;
}

void LoadCustomNamesAtStartup(IPropertiesOwner* settings) {
    const std::string path = settings ? settings->GetSettingString(kSettingCustomNamesFile) : std::string();
    // Without settings or a remembered path the load fails on the empty path, and the custom names
    // start as copies of the General MIDI ones.
    if (!LoadCustomNamesFile(path, settings))
        ResetCustomNames();
}
