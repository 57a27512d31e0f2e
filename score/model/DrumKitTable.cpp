/*
 * Keeps five kits of note bytes, one for each supported staff line count, and looks notes up by
 * staff position and positions by note. Lookups and edits by line count go through KitFor, which
 * yields a kit or null, and positions and entries are range-checked before they index the array.
 * ArrangeForNotes rearranges a kit in place with the help of PlaceDrumNote and FindDrumPosition,
 * so its result depends on what the kits held before. Read, Write and Compare walk the kits in the
 * same order.
 */
#include "score/model/DrumKitTable.h"

#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

namespace {

// The default note of every entry for staves of one to five lines. The kits grow outwards from the middle
// line: each larger kit keeps the notes of the smaller one and adds positions below and above.
constexpr uint8_t kDefaultKits[CDrumKitTable::kKitCount][CDrumKitTable::kEntryCount] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 46, 44, 45, 69, 49, 51, 53, 74, 54, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 38, 42, 46, 44, 45, 69, 49, 51, 53, 74, 54, 55, 56, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 35, 37, 38, 42, 46, 44, 45, 69, 49, 51, 53, 74, 54, 55, 56, 76, 57, 0, 0, 0, 0},
    {0, 0, 60, 63, 35, 37, 38, 42, 46, 44, 45, 69, 49, 51, 53, 74, 54, 55, 56, 76, 57, 75, 59, 0, 0},
    {36, 61, 60, 63, 35, 37, 38, 42, 46, 44, 45, 69, 49, 51, 53, 74, 54, 55, 56, 76, 57, 75, 59, 79, 81},
};

// The middle-line entry around which the arrangements place notes.
constexpr int kMiddleEntry = 12;

bool IsPosition(int32_t position) {
    return position >= CDrumKitTable::kFirstPosition && position <= CDrumKitTable::kLastPosition;
}

} // namespace

CDrumKitTable::CDrumKitTable() {
    FillAllDefaultKits();
}

void CDrumKitTable::FillDefaultKit(int kitType, Kit& kit) {
    kit.fill(0);
    if (kitType < 1 || kitType > kKitCount)
        return;
    for (int j = 0; j < kEntryCount; ++j)
        kit[size_t(j)] = kDefaultKits[kitType - 1][j];
}

void CDrumKitTable::FillAllDefaultKits() {
    for (int k = 1; k <= kKitCount; ++k)
        FillDefaultKit(k, m_kits[size_t(k - 1)]);
}

int CDrumKitTable::KitForLineCount(int lineCount) {
    if (lineCount <= 0)
        return 0;
    // Six lines wrap round to kit 1 and seven to kit 2, so a positive count cannot index past the
    // five kits.
    return (lineCount - 1) % kKitCount + 1;
}

// Null for a line count of 0 or below, so callers test the pointer before they index.
CDrumKitTable::Kit* CDrumKitTable::KitFor(int lineCount) {
    int kit = KitForLineCount(lineCount);
    return kit == 0 ? nullptr : &m_kits[size_t(kit - 1)];
}

const CDrumKitTable::Kit* CDrumKitTable::KitFor(int lineCount) const {
    int kit = KitForLineCount(lineCount);
    return kit == 0 ? nullptr : &m_kits[size_t(kit - 1)];
}

int32_t CDrumKitTable::GetDrumNote(int lineCount, int32_t position) const {
    const Kit* kit = KitFor(lineCount);
    if (!kit || !IsPosition(position))
        return 0;
    // Position 0x88000 gives index 8, which holds note 46 in the default five-line kit.
    return (*kit)[size_t(position - kFirstPosition)];
}

int32_t CDrumKitTable::FindDrumPosition(int lineCount, int note) const {
    const Kit* kit = KitFor(lineCount);
    if (!kit)
        return -1;
    // The search compares plain bytes: note 0 finds the first empty entry, and a note above 255
    // matches nothing.
    for (int j = 0; j < kEntryCount; ++j) {
        if ((*kit)[size_t(j)] == note)
            return kFirstPosition + j;
    }
    return -1;
}

void CDrumKitTable::SetDrumNote(int lineCount, int32_t position, int note) {
    Kit* kit = KitFor(lineCount);
    // The note has to fit a byte: 256 would be stored as 0, which means no note.
    if (!kit || !IsPosition(position) || note < 0 || note > 255)
        return;
    (*kit)[size_t(position - kFirstPosition)] = uint8_t(note);
}

void CDrumKitTable::PlaceDrumNote(int lineCount, int entry, int note) {
    Kit* kit = KitFor(lineCount);
    if (!kit || entry < 0 || entry >= kEntryCount || note < 0 || note > 255)
        return;
    // Placing 44 at entry 12 of the default kit 1 finds it at entry 9, so entry 9 takes the 49
    // from entry 12. A note the kit did not hold simply replaces the target's old note.
    for (int j = 0; j < kEntryCount; ++j) {
        if ((*kit)[size_t(j)] == note) {
            (*kit)[size_t(j)] = (*kit)[size_t(entry)];
            break;
        }
    }
    (*kit)[size_t(entry)] = uint8_t(note);
}

int CDrumKitTable::ArrangeForNotes(const std::array<bool, 256>& usedNotes) {
    std::array<int, 256> notes{};
    int count = 0;
    // Notes are collected in ascending order, so the lowest used note gets the lowest entry of an
    // arrangement.
    for (int note = 0; note < 256; ++note) {
        if (usedNotes[size_t(note)])
            notes[size_t(count++)] = note;
    }

    // Entries for 1 to 6 used notes, and the kit (= line count) they go into.
    struct SArrangement {
        int kit;
        int entries[6];
    };
    static constexpr SArrangement kArrangements[6] = {
        {1, {12}},
        {2, {10, 14}},
        {3, {10, 12, 14}},
        {3, {10, 11, 12, 14}},
        {3, {10, 11, 12, 13, 14}},
        {2, {9, 10, 11, 13, 14, 15}},
    };
    // With no used notes this is skipped, the loop below has nothing to place, and the five-line
    // kit stays as it is.
    if (count >= 1 && count <= 6) {
        const SArrangement& arrangement = kArrangements[count - 1];
        // Used notes 36 and 38 go to entries 10 and 14 of kit 2, and the staff gets two lines.
        for (int i = 0; i < count; ++i)
            PlaceDrumNote(arrangement.kit, arrangement.entries[i], notes[size_t(i)]);
        return arrangement.kit;
    }

    // No or many notes: the five-line kit takes every used note it lacks at the free entry nearest the middle
    // line (12, 13, 11, 14, 10, ...), an entry being free when its note is not used.
    Kit& kit = m_kits[kKitCount - 1];
    for (int i = 0; i < count; ++i) {
        int note = notes[size_t(i)];
        if (FindDrumPosition(kKitCount, note) >= 0)
            continue;
        // At l = 0 both candidates are entry 12; l stops at 11, so both indexes stay within 1 to
        // 23.
        for (int l = 0; l < kMiddleEntry; ++l) {
            int upper = kMiddleEntry + l;
            int lower = kMiddleEntry - l;
            int target =
                !usedNotes[kit[size_t(upper)]] ? upper : (!usedNotes[kit[size_t(lower)]] ? lower : -1);
            if (target >= 0) {
                // From here on the entry holds a used note, so later notes pass over it.
                kit[size_t(target)] = uint8_t(note);
                break;
            }
        }
    }
    return kKitCount;
}

void CDrumKitTable::Read(CZudReader& reader) {
    // A kit the record ends before keeps its notes.
    auto readKit = [&reader](Kit& kit) {
        // The size is tested for the whole kit at once, so a short record cannot leave a kit half
        // overwritten.
        if (reader.FieldFits(kit.size()))
            reader.ReadBytes(kit.data(), kit.size());
        else
            reader.Skip(kit.size());
    };
    if (reader.GetVersion() >= kFirstVersionWithAllKits) {
        for (Kit& kit : m_kits)
            readKit(kit);
    } else {
        readKit(m_kits[kKitCount - 1]);
    }
}

void CDrumKitTable::Write(CZudWriter& writer) const {
    // There is no version branch: the full five-kit form goes out, which Read accepts only from
    // version 576 on.
    for (const Kit& kit : m_kits) {
        for (uint8_t note : kit)
            writer.WriteU8(note);
    }
}

int32_t CDrumKitTable::Compare(const CDrumKitTable& other) const {
    for (int k = 0; k < kKitCount; ++k) {
        for (int j = 0; j < kEntryCount; ++j) {
            int a = m_kits[size_t(k)][size_t(j)];
            int b = other.m_kits[size_t(k)][size_t(j)];
            // The first difference decides, so kit 1 outweighs the later kits. The bytes are
            // unsigned, which ranks 200 above 100.
            if (a != b)
                return a < b ? -1 : 1;
        }
    }
    return 0;
}
