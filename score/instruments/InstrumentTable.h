#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

class CZudReader;
class CZudWriter;

// The instrument templates of a score (and of the application): up to 256 entries, each naming an instrument
// with the MIDI program (or, for a drum template, the drum key) that plays it, its transposition and its
// voice colour, under an instrument set and a drum set that name the program numbers.
//
// A plain value: copied whole to be edited and copied back. Names and abbreviations are fixed-width fields of
// Windows-1252 bytes, kept exactly as stored (bytes after the terminator included), so a table read from a
// score is written back unchanged. The accessors speak UTF-8.
//
// A new table holds the user's "instemp.def" from the per-user data folder, or the built-in 69 templates when
// that file is missing or damaged.
class CInstrumentTable {
public:
    static constexpr int kMaxEntries = 256;
    static constexpr size_t kNameWidth = 26;
    static constexpr size_t kAbbreviationWidth = 12;
    static constexpr size_t kMaxNameBytes = kNameWidth - 1;
    static constexpr size_t kMaxAbbreviationBytes = kAbbreviationWidth - 1;
    static constexpr const char* kFileName = "instemp.def";
    // From this version on the stored entries have no four extra bytes after the program.
    static constexpr uint16_t kFirstVersionWithoutProgramPadding = 276;
    // String-table id of the name a fresh entry gets.
    static constexpr uint32_t kTextFreshEntry = 24737; // "Piano"

    struct SEntry {
        int16_t number = 0;
        std::array<char, kNameWidth> name{};
        std::array<char, kAbbreviationWidth> abbreviation{};
        int16_t program = 0;
        int16_t transposition = 0;
        uint32_t colour = 0; // red in the low byte, then green, then blue
        uint8_t drum = 0;

        bool operator==(const SEntry&) const = default;
    };

    // Count 0, then the user's file, else the built-in defaults.
    CInstrumentTable();
    // An empty table (count 0, instrument set 0, drum set 7) that reads no file.
    struct SEmpty {};
    explicit CInstrumentTable(SEmpty);

    // Count, sets and the entries below the count.
    bool operator==(const CInstrumentTable& other) const;

    // ---- Files
    // "instemp.def" in the per-user data folder.
    static std::filesystem::path GetUserFilePath();
    bool LoadUserFile();
    // Writes the table to the per-user file (only on the user's request). A file there that does not read
    // cleanly is first kept as "instemp.def.damaged".
    bool SaveUserFile() const;
    // Reads the file grammar from the path; false when the file is missing or its content does not parse. A
    // file that exists and does not parse is reported once.
    bool LoadFile(const std::filesystem::path& path);
    // Writes the file grammar with CR LF line ends through a temporary file; false when it cannot be written.
    bool SaveFile(const std::filesystem::path& path) const;
    // The file grammar as text (CR LF line ends).
    std::string ToText() const;
    // Parses the file grammar (CR LF, LF or CR line ends). A failure leaves the entries read so far.
    bool ParseText(std::string_view text);
    // Parses the built-in defaults: 69 templates, instrument set 0, drum set 7.
    bool LoadDefaults();
    // The built-in default text.
    static std::string_view GetDefaultText();

    // ---- Entries. An index outside 0..count-1 reads as empty (0, "") and is not written.
    int GetCount() const { return m_count; }
    int GetInstrumentSet() const { return m_instrumentSet; }
    int GetDrumSet() const { return m_drumSet; }
    void SetInstrumentSet(int set) { m_instrumentSet = int16_t(set); }
    void SetDrumSet(int set) { m_drumSet = int16_t(set); }
    bool IsValidIndex(int i) const { return i >= 0 && i < m_count; }
    // The stored entry; entry 0's slot for an index outside the 256 slots.
    const SEntry& GetEntry(int i) const;

    // The name and abbreviation as UTF-8, up to their terminators.
    std::string GetName(int i) const;
    std::string GetAbbreviation(int i) const;
    // Stores a UTF-8 text as Windows-1252, cut to 25 (11) bytes. False, with the field unchanged, for an
    // index outside the table or a text that Windows-1252 cannot hold.
    bool SetName(int i, std::string_view text);
    bool SetAbbreviation(int i, std::string_view text);
    int GetNumber(int i) const { return IsValidIndex(i) ? m_entries[size_t(i)].number : 0; }
    int GetProgram(int i) const { return IsValidIndex(i) ? m_entries[size_t(i)].program : 0; }
    int GetTransposition(int i) const { return IsValidIndex(i) ? m_entries[size_t(i)].transposition : 0; }
    uint32_t GetColour(int i) const { return IsValidIndex(i) ? m_entries[size_t(i)].colour : 0; }
    bool IsDrum(int i) const { return IsValidIndex(i) && m_entries[size_t(i)].drum != 0; }
    bool SetProgram(int i, int program);
    bool SetTransposition(int i, int transposition);
    bool SetColour(int i, uint32_t colour);
    bool SetDrum(int i, bool drum);
    // The names of the entry's program in the instrument set and of its drum key in the drum set.
    std::string GetProgramName(int i) const;
    std::string GetDrumName(int i) const;

    // Makes slot i (0..255) a fresh template: number i, name and abbreviation "Piano", program 0,
    // transposition 0, no drum flag; the colour stays. Returns i (-1 for a slot outside the table).
    int InitEntry(int i);
    // Appends a fresh entry with colour 0; its index, or -1 when the table is full.
    int AddEntry();
    // The first entry with this program and exactly this name (UTF-8); -1 when none.
    int FindByNameAndProgram(std::string_view name, int program) const;
    // The first entry equal to entry j of other in everything but the number; -1 when none.
    int FindEqualEntry(const CInstrumentTable& other, int j) const;
    // The equal entry, else a copy of other's entry j appended (its number its new index); -1 when full.
    int MergeEntry(const CInstrumentTable& other, int j);
    // For every entry j of other, map[j] receives MergeEntry(other, j). map holds other.GetCount() elements.
    void MergeTable(const CInstrumentTable& other, int* map);
    // Keeps the first count entries (count clamped to 0..the current count).
    void Truncate(int count);
    // Appends a copy of other's entry j, its number its new index, even when an equal entry exists; the new
    // index, or -1 when the table is full or j is not an entry of other.
    int AppendEntry(const CInstrumentTable& other, int j);

    // ---- Score data
    // Reads the stored table. A count above 256, or a table that does not lie whole before the end of the
    // record, leaves this table as it was; false then.
    bool ReadZud(CZudReader& reader);
    void WriteZud(CZudWriter& writer) const;

private:
    int16_t m_count = 0;
    int16_t m_instrumentSet = 0;
    int16_t m_drumSet = 7;
    std::array<SEntry, kMaxEntries> m_entries{};
};
