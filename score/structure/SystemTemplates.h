#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

// The staff layout of a new score: what CSystemTemplates::FillStaffLayout takes from one system template and
// what the New Score dialog edits for the custom type. The new-score code reads the staff count and, per
// staff, the instrument template, the bracket flags, the clef and the key.
struct TStaffLayoutEntry {
    // The staff's line spacing (the new-score code reads it from the first entry only).
    uint8_t lineSpacing = 100;
    // The staff's instrument template in the score's instrument table; the custom type numbers its staves
    // 0, 1, 2, ... here.
    uint8_t templateIndex = 0;
    // The space below the staff: the staff spacing, and the system spacing for the last staff.
    int16_t spacingBelow = 200;
    // The staff's bracket flags (CStaff::SetBracketFlags).
    uint16_t bracketFlags = 0;
    // The first clef's kind (CClefChunk::Kind) and the key value (accidentals: < 0 flats, > 0 sharps).
    int32_t clef = 1;
    int32_t key = 0;

    bool operator==(const TStaffLayoutEntry&) const = default;
};

struct TStaffLayout {
    static constexpr int kMaxStaves = 100;

    // The header: the number of systems, of staves and of measures per system.
    int16_t systems = 0;
    int16_t staves = 0;
    int16_t measuresPerSystem = 0;
    std::array<TStaffLayoutEntry, kMaxStaves> entries{};

    bool operator==(const TStaffLayout&) const = default;
};

// One entry of "SysTempl.dat": a system template's identifier, the name of its score file in the program's
// "Templates" folder and the description of its staves.
class CSystemTemplate {
public:
    static constexpr int kMaxStaves = 32;

    // One staff: s0 to s7 of the file. s0/s1 and s3/s4 are the staff's line spacing and the space below it
    // for Letter (variant 0) and A4 (variant 1) paper; s2 its instrument template; s5 its bracket flags
    // (from a six-digit hexadecimal word); s6 its clef and s7 its key.
    struct SStaff {
        std::array<int32_t, 5> values{}; // s0 .. s4
        uint16_t flags = 0;              // s5
        int32_t clef = 0;                // s6
        int32_t key = 0;                 // s7
        bool operator==(const SStaff&) const = default;
    };

    std::string identifier;
    std::string fileName;
    // The number of systems for Letter (A1) and for A4 paper (A2).
    int32_t systemsLetter = 0;
    int32_t systemsA4 = 0;
    int32_t staffCount = 0;
    // The measures per system (B).
    int32_t measuresPerSystem = 0;
    // The entry's "T" (tablature) and "P" (percussion) flags.
    bool tablature = false;
    bool percussion = false;
    std::array<SStaff, kMaxStaves> staves{};
};

// The system templates of "SysTempl.dat", in file order: at most 20.
class CSystemTemplates {
public:
    static constexpr int kMaxTemplates = 20;
    static constexpr const char* kFileName = "SysTempl.dat";
    // The program folder's subfolder that holds the templates' score files.
    static constexpr const char* kTemplatesFolder = "Templates";
    // The index of the custom type, whose values the user types.
    static constexpr int kCustomIndex = 7;
    // The system types of the shipped "SysTempl.dat", in its order, each after a five-character code:
    // '+' when the type is offered for a new part ('-' otherwise), the staff count in two digits, 'T' for a
    // tablature and 'P' for a percussion type ('-' otherwise).
    static constexpr int kTypeCount = 18;
    static constexpr const char* kTypeNames[kTypeCount] = {"+01--Solo / Part",
                                                           "+02--Piano",
                                                           "-03--Vocal, Piano",
                                                           "-03--Solo, Piano",
                                                           "-01T-TAB only",
                                                           "-02T-Guitar and TAB",
                                                           "-02--SA, TB",
                                                           "-01--Custom",
                                                           "-04--S, A, T, B",
                                                           "-06--S, A, T, B, Piano",
                                                           "+02--Duet",
                                                           "+03--Organ",
                                                           "-04--Quartet",
                                                           "-05--Quintet",
                                                           "-11--Small Orchestra",
                                                           "-16--Orchestra",
                                                           "+01-PDrum",
                                                           "-04--SA, TB, Piano"};

    // Reads "SysTempl.dat" from the program folder.
    CSystemTemplates();
    // Reads the file at the path (an empty path reads nothing).
    explicit CSystemTemplates(const std::filesystem::path& path);

    // Reads the file into the list in file order; the count becomes the number of entries read completely.
    // A missing or unreadable file leaves the count at 0. A word where a number belongs ends the reading;
    // counts above 20 entries or 32 staves are limited (the extra staves of an entry are read past). False
    // when the file could not be opened.
    bool Load(const std::filesystem::path& path);
    // The index of the first entry with that identifier, or -1.
    int FindByName(const std::string& identifier) const;
    // Fills the staff layout from entry index with the values of the variant (1 = A4 paper, other values
    // Letter): the header, one entry per staff, and the defaults for the rest of the 100 entries. An index
    // out of range leaves the layout as it was and answers false.
    bool FillStaffLayout(int index, int variant, TStaffLayout& layout) const;

    int GetCount() const { return m_count; }
    // Entry i (0 .. count - 1); the caller checks the index.
    const CSystemTemplate& GetTemplate(int i) const { return m_templates[size_t(i)]; }
    // The path of entry i's score file: the program folder's "Templates" folder and its file name.
    std::filesystem::path GetTemplatePath(int i) const;

private:
    std::array<CSystemTemplate, kMaxTemplates> m_templates{};
    int m_count = 0;
};

// The choices of a score being created, from the New Score dialog to the new-score code.
class CNewScoreSettings {
public:
    static constexpr int kStaffTableSize = 64;

    CNewScoreSettings();
    // Every staff's clef back to 1 and key back to 0.
    void ResetStaffTables();

    std::string title = "Untitled";
    std::string composer;
    // The system type (CSystemTemplates::kCustomIndex for the custom type).
    int32_t templateIndex = 0;
    int32_t insertClefs = 1;
    // Line, staff and system spacing in tenths of a point.
    int32_t lineSpacing = 50;
    std::string partName;
    int32_t showTitle = 1;
    int32_t showComposer = 1;
    int32_t stavesPerSystem = 2;
    int32_t systems = 3;
    int32_t measuresPerSystem = 4;
    int32_t staffSpacing = 317;
    int32_t systemSpacing = 400;
    int32_t reserved = 0;
    // The default tempo: beat as a note-value code (4 = quarter), its dots, beats per minute.
    int32_t tempoUnit = 4;
    int32_t tempoDots = 0;
    int32_t tempoRate = 120;
    std::array<int32_t, kStaffTableSize> clefs{};
    std::array<int32_t, kStaffTableSize> keys{};
};
