#pragma once

#include <array>
#include <cstdint>
#include <map>

// The options of one paste, kept by the paste manager and handed to the part, system, staff and measure paste
// methods. Its flag bytes, by offset; bytes 2 and 4 have no name and every caller leaves them 0.
struct tagPasteOptions {
    enum Byte {
        // When inserting new bars: before (1) or after (0) the barline.
        BeforeBarline = 0,
        // The pasted measures become new bars.
        InsertNewBars = 1,
        Unnamed2 = 2,
        // 1 for a paste at a barline, 0 for a paste at a vertical event or a point.
        MeasurePaste = 3,
        Unnamed4 = 4,
        // The existing content is replaced.
        Replace = 5,
        ByteCount = 6
    };
    static constexpr int kMapSize = 256;

    tagPasteOptions() {
        for (int i = 0; i < kMapSize; ++i)
            instrumentMap[size_t(i)] = i;
    }
    bool Has(Byte byte) const { return bytes[byte] != 0; }

    std::array<uint8_t, ByteCount> bytes{1, 0, 0, 0, 0, 0};
    // The clipboard's instrument index → the destination's, filled by the merge of the instrument tables (a
    // negative value: the table had no room). Each index maps to itself until a merge fills the map.
    std::array<int32_t, kMapSize> instrumentMap{};
    // Per destination instrument index, how many staves of it a system paste has matched so far.
    std::array<int32_t, kMapSize> counters{};
    // Non-zero where a pasted staff uses the destination voice (instrument) of that index; filled by the
    // paste methods, read by the compaction after a measure paste.
    std::array<int32_t, kMapSize> usedVoices{};
    // The clipboard's text-style index → the destination's, filled by the merge of the text styles.
    std::map<int32_t, int32_t> textStyleMap;
    // The destination text-style indices that pasted texts use, filled by the paste methods.
    std::map<int32_t, int32_t> usedTextStyles;
};
