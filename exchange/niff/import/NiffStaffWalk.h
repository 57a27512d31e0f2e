#pragma once

#include <cstdint>
#include <vector>

#include "exchange/niff/import/NiffRead.h"
#include "platform/Arithmetic.h"

// What every symbol pass of the NIFF importer keeps while it walks the objects of one staff, and the small
// tag readings they share. Positions are NIFF units from the start of the system.
//
// A measure-start time slice (type 1) at (h, v) moves the measure start M by h and puts the current position
// X there; any other time slice puts X at M + h. Either way the current vertical V becomes v. An object's own
// AbsPlace (h, v) is then read against (X, V).
class CNiffStaffWalk {
public:
    static constexpr int kMeasureStartSlice = 1;

    CNiffStaffWalk(CNiffRead& reader, int cursor) : m_reader(reader), m_cursor(cursor) {}

    // The objects of the cursor's staff after its header, in file order. Collected once, so that a pass can
    // look at the object before or after the one it handles.
    std::vector<CNiffReadChunk> CollectObjects();

    // Takes a time slice's type and placement (a missing placement counts as (0, 0)).
    void TimeSlice(const CNiffReadChunk& slice);
    void TimeSlice(int type, int32_t horizontal, int32_t vertical);

    int32_t GetMeasureStart() const { return Clamp(m_measureStart); }
    int32_t GetX() const { return Clamp(m_x); }
    int32_t GetVertical() const { return m_vertical; }
    // X + h, kept inside 32 bits.
    int32_t At(int32_t horizontal) const { return Clamp(m_x + horizontal); }

    // Tag readings on a chunk.
    bool HasTag(const CNiffReadChunk& chunk, uint8_t id) const { return bool(m_reader.FindTag(chunk, id)); }
    CNiffReadTag Tag(const CNiffReadChunk& chunk, uint8_t id) const { return m_reader.FindTag(chunk, id); }
    // The chunk's AbsPlace; false (and (0, 0)) without one.
    bool Placement(const CNiffReadChunk& chunk, int32_t& horizontal, int32_t& vertical) const;
    // The chunk's AbsPlace read against X: X + h, or X itself without one.
    int32_t PlacedX(const CNiffReadChunk& chunk) const;
    // The chunk carries Invisible.
    bool IsHidden(const CNiffReadChunk& chunk) const { return HasTag(chunk, CNiffRead::TagInvisible); }
    // The vertical placement of the chunk's LogPlace (1 above, 2 below), 0 without one.
    int LogPlaceVertical(const CNiffReadChunk& chunk) const;
    // The chunk's AnchorOvr names the given chunk kind.
    bool IsAnchoredTo(const CNiffReadChunk& chunk, uint32_t fourCC) const;

private:
    static int32_t Clamp(int64_t value) { return ClampToInt32(value); }

    CNiffRead& m_reader;
    int m_cursor;
    // Sums of 16-bit steps over a whole staff: kept in 64 bits, clamped where they are read.
    int64_t m_measureStart = 0;
    int64_t m_x = 0;
    int32_t m_vertical = 0;
};
