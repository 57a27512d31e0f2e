#pragma once

#include <array>
#include <cstdint>

class CZudReader;
class CZudWriter;

// The articulation record of a chord: fifteen one-byte fields for its markings (staccato, accents, tenuto,
// ornaments), the single-note tremolo, the bowing, the sforzato and the playback percentages of staccato,
// tenuto and accent.
//
// Bytes 0..6 are markings with a placement: 0 absent, negative (the tools store -1, 0xFF) above the chord,
// positive (1) below it. The bow and the sforzato kind are drawn at fixed places but count as markings above
// for HasAbove and ClearAbove whatever their value.
//
// Stored form (15 bytes in the chord's record): bytes 0..9, then 12, 10, 11, 13, 14. Older streams lack
// byte 9 (before version 513) and bytes 13 and 14 (before version 517); those then stay 0.
class CStemArticulations {
public:
    enum Field {
        Staccato = 0,
        Accent = 1,
        SoftAccent = 2,
        Turn = 3,
        Tenuto = 4,
        Mordent = 5,
        InvertedMordent = 6,
        TremoloStrokes = 7,           // 0 none, 1..4 strokes on the stem
        Bow = 8,                      // 0xFF down and 0xFE up above the chord; 1 down and 2 up below it
        Sforzato = 9,                 // 0 none, 1 sforzato, 2 sforzando
        StaccatoPercentage = 10,      // low 7 bits: share of the written duration that sounds; bit 7: off
        TenutoPercentage = 11,        // low 7 bits: share added to the written duration; bit 7: off
        AccentPercentage = 12,        // low 7 bits: share added to the velocity; bit 7: off
        UpperOrnamentAccidental = 13, // 0 none, 0x80 sharp, 0x20 flat, 0x08 natural
        LowerOrnamentAccidental = 14,
        FieldCount = 15
    };

    // The markings with a placement are bytes 0..MarkingCount-1.
    static constexpr int kMarkingCount = 7;
    // Percentages of a new record (the registered defaults of the program's articulation settings).
    static constexpr uint8_t kDefaultStaccatoPercentage = 50;
    static constexpr uint8_t kDefaultTenutoPercentage = 30;
    static constexpr uint8_t kDefaultAccentPercentage = 25;
    // Bit 7 of a percentage byte switches its playback effect off.
    static constexpr uint8_t kEffectOff = 0x80;
    // First stream versions that carry the sforzato byte and the two ornament accidentals.
    static constexpr uint16_t kFirstVersionWithSforzato = 513;
    static constexpr uint16_t kFirstVersionWithOrnamentAccidentals = 517;

    // A new record: no markings, the default percentages.
    CStemArticulations();

    // A field by index; 0 for an index outside 0..14 (and nothing is stored there).
    uint8_t Get(int field) const;
    // Stores a field; nothing for an index outside 0..14.
    void Set(int field, uint8_t value);
    // The placement of a marking as a signed value (-1 above, 1 below, 0 absent).
    int8_t GetPlacement(int field) const { return int8_t(Get(field)); }

    // Some marking stands above the chord (a negative marking, or any bow or sforzato).
    bool HasAbove() const;
    // Clears the negative markings, the bow and the sforzato kind.
    void ClearAbove();
    // Some marking stands below the chord (a positive marking).
    bool HasBelow() const;
    // Clears the positive markings.
    void ClearBelow();
    // Some marking, tremolo, bow or sforzato is present (bytes 0..9).
    bool HasMarkings() const;

    // The stored form.
    void Write(CZudWriter& writer) const;
    // Reads the stored form honouring the stream version; fields the version lacks keep their values.
    void Read(CZudReader& reader);

    const std::array<uint8_t, FieldCount>& GetBytes() const { return m_bytes; }
    bool operator==(const CStemArticulations& other) const = default;

private:
    std::array<uint8_t, FieldCount> m_bytes{};
};
