/*
 * Loads and stores the palette state of a score as one optional, length-checked block. A leading
 * flag byte tells whether anything follows; after it come the tool mode and four counted sections,
 * which the writer emits in the same order as the reader takes them. The reader checks the bytes
 * left before it takes each part, and it separates two outcomes: data that ends early is a
 * failure, while sections of another size are consumed and give an empty record.
 */
#include "score/model/PaletteStateRecord.h"

#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"

namespace {

// Reads a section of windows: count entries of a shown byte and, when it is set, x and y. Entries beyond the
// record's own are read past. False when the data ends first.
template <size_t N>
bool ReadWindows(CZudReader& reader, uint32_t count,
                 std::array<CPaletteStateRecord::SWindowState, N>& windows) {
    // Each entry takes at least its shown byte.
    if (!reader.FieldFits(count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        // A fresh state for each entry, so a hidden window gets x and y of 0 and not those of the
        // window before it.
        CPaletteStateRecord::SWindowState state;
        state.shown = reader.ReadU8() != 0;
        if (state.shown) {
            state.x = reader.ReadI32();
            state.y = reader.ReadI32();
        }
        // The check before the loop covers one byte per entry; the 8 bytes of coordinates a shown
        // entry adds are checked here, after they are read.
        if (reader.Overrun())
            return false;
        // Also keeps the index in bounds: with 9 stored entries for a table of 7, all 9 are read
        // and none is kept.
        if (count == N)
            windows[i] = state;
    }
    return true;
}

} // namespace

bool CPaletteStateRecord::Read(CZudReader& reader) {
    *this = CPaletteStateRecord();
    if (!reader.FieldFits(1))
        return false;
    // A stored flag of 0 is a good read of an empty record: the result is true while `valid` stays
    // false.
    if (reader.ReadU8() == 0)
        return true;
    bool complete = true;
    if (!reader.FieldFits(8))
        return false;
    toolMode = reader.ReadU32();
    const uint32_t tools = reader.ReadU32();
    if (!reader.FieldFits(tools))
        return false;
    if (tools == kToolCount) {
        reader.ReadBytes(selected.data(), kToolCount);
    } else {
        // Moves past the foreign section so that the next count is read from its right place.
        reader.Skip(tools);
        complete = false;
    }
    if (!reader.FieldFits(4))
        return false;
    const uint32_t valueCount = reader.ReadU32();
    // The count is widened before it is doubled: in 32 bits 0x80000000 * 2 would wrap to 0 and
    // pass the check.
    if (!reader.FieldFits(size_t(valueCount) * 2))
        return false;
    if (valueCount == kValueCount) {
        for (uint16_t& value : values)
            value = reader.ReadU16();
    } else {
        reader.Skip(size_t(valueCount) * 2);
        complete = false;
    }
    if (!reader.FieldFits(4))
        return false;
    const uint32_t barCount = reader.ReadU32();
    if (!ReadWindows(reader, barCount, bars))
        return false;
    complete = complete && barCount == kBarCount;
    if (!reader.FieldFits(4))
        return false;
    const uint32_t flyoutCount = reader.ReadU32();
    if (!ReadWindows(reader, flyoutCount, flyouts))
        return false;
    complete = complete && flyoutCount == kFlyoutCount;
    // Sections that did match are already filled in, so everything is reset. The result is still
    // true because the reader stands just behind the record and can go on.
    if (!complete) {
        *this = CPaletteStateRecord();
        return true;
    }
    // Set last, so that each early return above leaves the record invalid even when some fields
    // are filled.
    valid = true;
    return true;
}

void CPaletteStateRecord::Write(CZudWriter& writer) const {
    writer.WriteU8(valid ? 1 : 0);
    if (!valid)
        return;
    writer.WriteU32(toolMode);
    writer.WriteU32(kToolCount);
    for (uint8_t flag : selected)
        writer.WriteU8(flag);
    writer.WriteU32(kValueCount);
    for (uint16_t value : values)
        writer.WriteU16(value);
    // A hidden window takes 1 byte and a shown one 9, so a valid record has 230 bytes plus 8 for
    // each shown window. The coordinates of a hidden window are not stored and read back as 0.
    auto writeWindows = [&writer](const auto& windows) {
        writer.WriteU32(uint32_t(windows.size()));
        for (const SWindowState& state : windows) {
            writer.WriteU8(state.shown ? 1 : 0);
            if (state.shown) {
                writer.WriteI32(state.x);
                writer.WriteI32(state.y);
            }
        }
    };
    writeWindows(bars);
    writeWindows(flyouts);
}
