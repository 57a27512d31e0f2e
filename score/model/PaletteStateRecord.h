#pragma once

#include <array>
#include <cstdint>

class CZudReader;
class CZudWriter;

// The palette state a score document saves with its score: which tools are selected, the custom tools'
// values, and which palette bars and fly-out boxes are shown where. The palette manager fills it when the
// document's view loses the focus and applies it when the view gets it back.
//
// Stored form (big-endian): a valid byte (0: nothing follows), the tool-mode word, then four counted
// sections: 174 tool flags (one byte each), 5 custom values (two bytes each), 7 bars and 18 fly-outs (each a
// shown byte, then x and y when it is not 0).
class CPaletteStateRecord {
public:
    static constexpr uint32_t kToolCount = 174;
    static constexpr uint32_t kValueCount = 5;
    static constexpr uint32_t kBarCount = 7;
    static constexpr uint32_t kFlyoutCount = 18;

    struct SWindowState {
        bool shown = false;
        int32_t x = 0;
        int32_t y = 0;
        bool operator==(const SWindowState&) const = default;
    };

    bool valid = false;
    uint32_t toolMode = 0;
    std::array<uint8_t, kToolCount> selected{};
    std::array<uint16_t, kValueCount> values{};
    std::array<SWindowState, kBarCount> bars{};
    std::array<SWindowState, kFlyoutCount> flyouts{};

    bool operator==(const CPaletteStateRecord&) const = default;

    // Reads a stored record. A section whose count differs from its table's is read past (counts bounded by
    // the bytes left) and makes the record invalid. False when the record does not lie whole before the end
    // of the data; the record is then invalid.
    bool Read(CZudReader& reader);
    // An invalid record writes the single byte 0.
    void Write(CZudWriter& writer) const;
};
