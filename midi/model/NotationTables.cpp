/*
 * Answers two notation questions from process-wide tables: how a MIDI key is written in a key
 * signature, and how many beat units of a meter are beamed together. Spelling reads a constant
 * table by pitch class and signature and takes no lock. The beam table can change at run time, so
 * its public functions hold one mutex for their whole work, and the query and both setters put in
 * the fixed rows first if that has not happened yet. The helpers ending in Locked expect the
 * caller to hold that mutex and must not take it again, since std::mutex is not recursive.
 */
#include "midi/model/NotationTables.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace {

// A written note: step 0..6 (C..B) and alteration 0 double flat, 1 flat, 2 none, 3 sharp, 4 double sharp.
struct tagSpelling {
    int8_t step;
    // An index into kAccidentalFlags, so these codes and the order of that array must change
    // together.
    int8_t alteration;
};

constexpr int8_t C = 0, D = 1, E = 2, F = 3, G = 4, A = 5, B = 6;
constexpr int8_t kFlatFlat = 0, kFlat = 1, kNatural = 2, kSharp = 3, kSharpSharp = 4;

// Rows: pitch classes C..B. Columns: 7 flats .. none (7) .. 7 sharps.
constexpr tagSpelling kSpelling[12][15] = {
    {{D, kFlatFlat},
     {C, kNatural},
     {C, kNatural},
     {C, kNatural},
     {C, kNatural},
     {C, kNatural},
     {C, kNatural},
     {C, kNatural},
     {C, kNatural},
     {C, kNatural},
     {C, kNatural},
     {B, kSharp},
     {C, kNatural},
     {B, kSharp},
     {B, kSharp}},
    {{D, kFlat},
     {D, kFlat},
     {D, kFlat},
     {D, kFlat},
     {D, kFlat},
     {D, kFlat},
     {C, kSharp},
     {D, kFlat},
     {C, kSharp},
     {C, kSharp},
     {C, kSharp},
     {C, kSharp},
     {C, kSharp},
     {C, kSharp},
     {C, kSharp}},
    {{E, kFlatFlat},
     {D, kNatural},
     {E, kFlatFlat},
     {D, kNatural},
     {D, kNatural},
     {D, kNatural},
     {D, kNatural},
     {D, kNatural},
     {D, kNatural},
     {D, kNatural},
     {D, kNatural},
     {D, kNatural},
     {D, kNatural},
     {C, kSharpSharp},
     {D, kNatural}},
    {{E, kFlat},
     {E, kFlat},
     {E, kFlat},
     {E, kFlat},
     {E, kFlat},
     {E, kFlat},
     {E, kFlat},
     {E, kFlat},
     {D, kSharp},
     {E, kFlat},
     {D, kSharp},
     {D, kSharp},
     {D, kSharp},
     {D, kSharp},
     {D, kSharp}},
    {{F, kFlat},
     {F, kFlat},
     {F, kFlat},
     {E, kNatural},
     {F, kFlat},
     {E, kNatural},
     {E, kNatural},
     {E, kNatural},
     {E, kNatural},
     {E, kNatural},
     {E, kNatural},
     {E, kNatural},
     {E, kNatural},
     {E, kNatural},
     {E, kNatural}},
    {{F, kNatural},
     {F, kNatural},
     {F, kNatural},
     {F, kNatural},
     {F, kNatural},
     {F, kNatural},
     {F, kNatural},
     {F, kNatural},
     {F, kNatural},
     {F, kNatural},
     {E, kSharp},
     {F, kNatural},
     {E, kSharp},
     {E, kSharp},
     {E, kSharp}},
    {{G, kFlat},
     {G, kFlat},
     {G, kFlat},
     {G, kFlat},
     {G, kFlat},
     {F, kSharp},
     {G, kFlat},
     {F, kSharp},
     {F, kSharp},
     {F, kSharp},
     {F, kSharp},
     {F, kSharp},
     {F, kSharp},
     {F, kSharp},
     {F, kSharp}},
    {{G, kNatural},
     {A, kFlatFlat},
     {G, kNatural},
     {G, kNatural},
     {G, kNatural},
     {G, kNatural},
     {G, kNatural},
     {G, kNatural},
     {G, kNatural},
     {G, kNatural},
     {G, kNatural},
     {G, kNatural},
     {F, kSharpSharp},
     {G, kNatural},
     {F, kSharpSharp}},
    {{A, kFlat},
     {A, kFlat},
     {A, kFlat},
     {A, kFlat},
     {A, kFlat},
     {A, kFlat},
     {A, kFlat},
     {G, kSharp},
     {A, kFlat},
     {G, kSharp},
     {G, kSharp},
     {G, kSharp},
     {G, kSharp},
     {G, kSharp},
     {G, kSharp}},
    {{B, kFlatFlat},
     {B, kFlatFlat},
     {A, kNatural},
     {B, kFlatFlat},
     {A, kNatural},
     {A, kNatural},
     {A, kNatural},
     {A, kNatural},
     {A, kNatural},
     {A, kNatural},
     {A, kNatural},
     {A, kNatural},
     {A, kNatural},
     {A, kNatural},
     {G, kSharpSharp}},
    {{B, kFlat},
     {B, kFlat},
     {B, kFlat},
     {B, kFlat},
     {B, kFlat},
     {B, kFlat},
     {B, kFlat},
     {B, kFlat},
     {B, kFlat},
     {A, kSharp},
     {B, kFlat},
     {A, kSharp},
     {A, kSharp},
     {A, kSharp},
     {A, kSharp}},
    {{C, kFlat},
     {C, kFlat},
     {C, kFlat},
     {C, kFlat},
     {B, kNatural},
     {C, kFlat},
     {B, kNatural},
     {B, kNatural},
     {B, kNatural},
     {B, kNatural},
     {B, kNatural},
     {B, kNatural},
     {B, kNatural},
     {B, kNatural},
     {B, kNatural}},
};

// The note-head accidental flag of each alteration code.
constexpr int32_t kAccidentalFlags[5] = {0x30, 0x20, 0, 0x80, 0xC0};
constexpr int32_t kKindFlats = 0x20;
constexpr int32_t kKindSharps = 0x80;

// The beam-group table: denominator → (default units, numerator → units); 2 units when nothing applies.
struct tagBeamRow {
    // Answers for a numerator without an entry in units. A row created through SetUnitsLocked gets
    // its first units here instead of 2.
    int32_t defaultUnits = 2;
    std::map<int32_t, int32_t> units;
};
constexpr int32_t kOverallDefaultUnits = 2;

// The mutex, the rows and the filled flag are function-local statics, so each exists from its
// first use, even during the static initialisation of another source file.
std::mutex& BeamMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<int32_t, tagBeamRow>& BeamRows() {
    static std::map<int32_t, tagBeamRow> rows;
    return rows;
}

bool& BeamTableFilled() {
    static bool filled = false;
    return filled;
}

// Under the lock.
void SetDefaultUnitsLocked(int32_t denominator, int32_t units) {
    BeamRows()[denominator].defaultUnits = units;
}

void SetUnitsLocked(int32_t numerator, int32_t denominator, int32_t units) {
    // try_emplace leaves an existing row alone and tells whether it made a new one. Only a new row
    // takes units as its default: setting 5/16 to 3 when there is no row for 16 makes 7/16 answer
    // 3 as well, while later entries for 16 leave that default alone.
    auto [row, created] = BeamRows().try_emplace(denominator);
    if (created)
        row->second.defaultUnits = units;
    row->second.units[numerator] = units;
}

// Each denominator's default comes before its numerators; on an empty table the first
// SetUnitsLocked would otherwise supply it, and 5/4 would answer 1 instead of 2. Filling again
// overwrites the entries named here but keeps others, such as a 5/4 entry set by a caller.
void FillBeamTableLocked() {
    SetDefaultUnitsLocked(2, 1);
    SetDefaultUnitsLocked(4, 2);
    SetUnitsLocked(2, 4, 1);
    SetUnitsLocked(3, 4, 1);
    SetUnitsLocked(4, 4, 1);
    SetUnitsLocked(6, 4, 3);
    SetDefaultUnitsLocked(8, 3);
    SetUnitsLocked(3, 8, 3);
    SetUnitsLocked(4, 8, 2);
    SetUnitsLocked(6, 8, 3);
    SetUnitsLocked(8, 8, 2);
    SetUnitsLocked(9, 8, 3);
    SetUnitsLocked(12, 8, 3);
    BeamTableFilled() = true;
}

} // namespace

void InitNotationTables() {
    // The spelling table is fixed data; the beam table is (re)filled with its fixed rows.
    std::lock_guard lock(BeamMutex());
    FillBeamTableLocked();
}

bool SpellMidiKey(int32_t key, int32_t signatureKind, int32_t signatureCount, int32_t& octave, int32_t& step,
                  int32_t& accidental) {
    // Tested before the remainder is taken: a negative key would give a negative row index.
    if (key < 0 || key > 127)
        return false;
    // Keeps the column inside the 15 of the table: seven flats give 7 - 7 = 0, seven sharps 7 + 7
    // = 14.
    const int32_t count = std::clamp(signatureCount, 0, 7);
    const int32_t column = signatureKind == kKindFlats    ? 7 - count
                           : signatureKind == kKindSharps ? 7 + count
                                                          : 7;
    // Key 61 has pitch class 1. With two flats, column 5 gives D flat (step 1, flag 0x20); with
    // two sharps, column 9 gives C sharp (step 0, flag 0x80).
    const int32_t pitchClass = key % 12;
    const tagSpelling cell = kSpelling[pitchClass][column];
    step = cell.step;
    accidental = kAccidentalFlags[cell.alteration];
    // Octave 0 starts at key 0, so key 60 is in octave 5. Written as B sharp in seven sharps it
    // becomes octave 4, and key 59 written as C flat in seven flats goes from 4 to 5. Key 0 as B
    // sharp gives -1.
    octave = key / 12;
    // A B sharp sounds in the octave above its written one, a C flat in the one below.
    if (pitchClass == 0 && cell.step == B)
        --octave;
    else if (pitchClass == 11 && cell.step == C)
        ++octave;
    return true;
}

int32_t GetBeamGroupUnits(int32_t numerator, int32_t denominator) {
    std::lock_guard lock(BeamMutex());
    if (!BeamTableFilled())
        FillBeamTableLocked();
    // A lookup with find adds no row. With operator[] a mere query would create one, and a later
    // SetUnitsLocked would then no longer take its units as the default.
    const auto row = BeamRows().find(denominator);
    if (row == BeamRows().end())
        return kOverallDefaultUnits;
    const auto entry = row->second.units.find(numerator);
    return entry == row->second.units.end() ? row->second.defaultUnits : entry->second;
}

namespace BeamGroupTable {
void SetDefaultUnits(int32_t denominator, int32_t units) {
    std::lock_guard lock(BeamMutex());
    // The fixed rows must be in place before the caller's value; otherwise the first query would
    // fill the table and write over it.
    if (!BeamTableFilled())
        FillBeamTableLocked();
    SetDefaultUnitsLocked(denominator, units);
}

void SetUnits(int32_t numerator, int32_t denominator, int32_t units) {
    std::lock_guard lock(BeamMutex());
    if (!BeamTableFilled())
        FillBeamTableLocked();
    SetUnitsLocked(numerator, denominator, units);
}
} // namespace BeamGroupTable
