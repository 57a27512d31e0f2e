#pragma once

// One symbol record of a score file below version 512 as it was read from a staff block, and the symbol
// state that carries from record to record while a part's blocks are converted.

#include <array>
#include <cstdint>
#include <map>

class CArpeggioChunk;
class CBeamChunkData;
class CLongChunkEnd;
class CLongPedalChunkData;
class CMeasure;
class CNoteChunk;
class CStemChunk;
class CTieChunkData;
class CVerticalEventChunk;

// Builds a record tag from its four characters, as the files store them.
constexpr uint32_t LegacyTag(const char (&tag)[5]) {
    return (uint32_t(uint8_t(tag[0])) << 24) | (uint32_t(uint8_t(tag[1])) << 16) |
           (uint32_t(uint8_t(tag[2])) << 8) | uint32_t(uint8_t(tag[3]));
}

struct SLegacyPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const SLegacyPoint&) const = default;
};

// A record's header, converted to page units (x from the row's left edge), and the body fields the reader
// keeps. Body fields a record does not store stay 0.
struct SLegacySymbolRecord {
    uint32_t tag = 0;
    uint8_t size = 0;  // only summed against the block's declared total
    uint8_t flags = 0; // bit value 2: the symbol is hidden
    int32_t offset = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    // The bar column the record stands in (-1 for none), given by the column numbering of the row.
    int column = -1;

    // 'barl': kind byte, ending number and flag, ending count.
    uint8_t barlineKind = 0;
    uint8_t endingByte = 0;
    uint8_t endingCount = 0;

    // Body fields of the other records (ZudLegacyRecords.cpp reads them). Points and the pedal step's x
    // are in page units like the box.
    int32_t oldId = 0;
    int32_t kind = 0;
    int32_t voice = -1; // modulo 4 with the sign kept
    int32_t textOffset = 0;
    int32_t noteValue = 0;
    int32_t dots = 0;
    int32_t stemFlags = 0;                 // 'stem': 0 a rest, bit value 8 stem up
    std::array<uint8_t, 6> articulation{}; // 'stem': bytes A to F
    std::array<SLegacyPoint, 4> points{};  // slurs and ties
    int32_t arrow = 0;
    int32_t option = 0;
    int32_t accidental = 0;
    int32_t count = 0; // key-signature accidentals; a pedal's step count n
    int32_t step = 0;
    int32_t numerator = 0;
    int32_t denominator = 0;
    int32_t beatsPerMinute = 0;
    int32_t actual = 0;
    int32_t normal = 0;
    int32_t value = 0; // a pedal step's index
    int32_t pedalX = 0;
    std::array<uint8_t, 56> chord{}; // 'guch': the chord description as stored

    // 'stem' flags: the stem points up. 'clef' kind: a clef change inside the measure.
    static constexpr int32_t kStemUp = 8;
    static constexpr int32_t kClefChangeInMeasure = 128;

    bool IsHidden() const { return (flags & 2) != 0; }
};

// What the conversion of one record leaves for the next ones: the current vertical event, chord and note
// (reset at the start of every part).
struct SLegacySymbolState {
    CVerticalEventChunk* event = nullptr;
    CMeasure* eventMeasure = nullptr;
    int32_t eventFraction = 0;
    int eventColumn = -1;
    CStemChunk* chord = nullptr;
    SLegacySymbolRecord chordRecord;
    CNoteChunk* note = nullptr;
};

// The objects made for old ids, for the records that refer back to them; they live for one load.
struct SLegacySymbolMaps {
    struct SBeam {
        CBeamChunkData* beam = nullptr;
        int stems = 0;
    };
    struct SPedal {
        CLongPedalChunkData* pedal = nullptr;
        int32_t steps = 0; // n
        int32_t left = 0;  // the pedal record's left edge
    };
    std::map<int32_t, CTieChunkData*> ties;
    std::map<int32_t, SBeam> beams;
    std::map<int32_t, CLongChunkEnd*> tupletEnds;
    std::map<int32_t, CArpeggioChunk*> arpeggios;
    std::map<int32_t, SPedal> pedals;
};
