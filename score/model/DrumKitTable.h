#pragma once

#include <array>
#include <cstdint>

class CZudReader;
class CZudWriter;

// Which drum sound each note-head height of a percussion staff plays, for staves of one to five lines: five
// kits of 25 MIDI note numbers (0 = none). Entry j of a kit belongs to the staff position word 0x87FF8 + j
// (own staff, steps -8 to +16): entry 8 is the bottom line, entry 16 the top line of a five-line staff.
//
// Kits are chosen by the staff's visible line count: n lines (1 or more) select kit ((n - 1) mod 5) + 1, so
// kit k serves a k-line staff. A line count of 0 or below selects no kit.
class CDrumKitTable {
public:
    static constexpr int kKitCount = 5;
    static constexpr int kEntryCount = 25;
    static constexpr int kByteCount = kKitCount * kEntryCount;
    static constexpr int32_t kFirstPosition = 0x87FF8;
    static constexpr int32_t kLastPosition = kFirstPosition + kEntryCount - 1; // 0x88010
    // From this version on the stream holds all five kits; before it, only kit 5.
    static constexpr uint16_t kFirstVersionWithAllKits = 576;

    using Kit = std::array<uint8_t, kEntryCount>;

    // All five kits with their defaults.
    CDrumKitTable();

    // Clears the kit, then writes the default of the kit type 1..5; other types leave it cleared.
    static void FillDefaultKit(int kitType, Kit& kit);
    void FillAllDefaultKits();

    // The note at a position word of the kit for the line count; 0 outside 0x87FF8..0x88010 or for no kit.
    int32_t GetDrumNote(int lineCount, int32_t position) const;
    // The first position word from 0x87FF8 upwards whose entry is the note; -1 when the kit does not hold it.
    int32_t FindDrumPosition(int lineCount, int note) const;
    // Stores the note at the position word; a position outside the kit or no kit changes nothing.
    void SetDrumNote(int lineCount, int32_t position, int note);
    // Puts the note at the entry (0..24) of the kit. When the kit already held the note elsewhere, that entry
    // takes the note the target entry had, so every note stays in the kit once.
    void PlaceDrumNote(int lineCount, int entry, int note);
    // Arranges the kit for the notes a track uses (one flag per note number) and returns the number of staff
    // lines the percussion staff gets.
    int ArrangeForNotes(const std::array<bool, 256>& usedNotes);

    // Stream form: from version 576 all 125 bytes, kit 1 entry 0 first; before, 25 bytes into kit 5, the
    // other kits keeping what they hold.
    void Read(CZudReader& reader);
    void Write(CZudWriter& writer) const;

    // 0 when all 125 bytes are equal, else the sign of the first differing byte (this minus other).
    int32_t Compare(const CDrumKitTable& other) const;
    bool operator==(const CDrumKitTable& other) const { return Compare(other) == 0; }

    // The 125 bytes, kit 1 first: kit k at bytes 25 * (k - 1) to 25 * (k - 1) + 24.
    const std::array<Kit, kKitCount>& GetKits() const { return m_kits; }
    void SetKits(const std::array<Kit, kKitCount>& kits) { m_kits = kits; }

    // The kit number (1..5) for a line count, or 0 for none.
    static int KitForLineCount(int lineCount);

private:
    Kit* KitFor(int lineCount);
    const Kit* KitFor(int lineCount) const;

    std::array<Kit, kKitCount> m_kits{};
};
