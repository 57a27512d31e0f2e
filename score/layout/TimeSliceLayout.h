#pragma once

#include <cstdint>
#include <vector>

class CDurationChunk;
class CNoteChunk;
class CRestChunk;
class CStemChunk;
class CVerticalEventChunk;

// Places the chords and rests of one time slice side by side where they would overlap, and stacks the
// accidentals of their heads to the left without collisions. Offsets are counted in layout columns (a note
// head is 4 columns wide), the unit the system spacer turns into room: every chord and rest gets its column
// shift, every head with an accidental its accidental column (the column where the accidental's right side
// ends, relative to the slice's x).
//
// The work runs on a skyline: for every staff step of the slice's vertical range, the first column still free
// at that step and the head that took it. Steps are position words (the 1/256-step bounds shifted right by
// 8), so the skyline covers at most the own staff and a margin around it; anything outside is ignored.
//
// Built on the stack for one run; the results live in the chunks.
class CTimeSliceLayout {
public:
    struct SkylineCell {
        const CNoteChunk* owner = nullptr;
        // First free column at the step; 0 = nothing there yet.
        int32_t right = 0;
    };

    struct AccidentalSlot {
        static constexpr int32_t kNoOrder = -1;
        int32_t step = 0;
        bool placed = false;
        int32_t rightEdge = 0;
        int32_t order = kNoOrder;
        // The smallest head column of the heads with an accidental at the step.
        int32_t headX = 0;
        int32_t up = 0;
        int32_t down = 0;
        int32_t width = 0;
        bool plainHead = false;
    };

    // The skyline never reaches further than this around the own staff (position words).
    static constexpr int32_t kLowestStep = 0x87F00;
    static constexpr int32_t kHighestStep = 0x88100;

    explicit CTimeSliceLayout(CVerticalEventChunk* timeSlice);

    // Every step in order: the slice's chords and rests get their offsets, the heads their accidental
    // columns. A slice whose range cannot be set keeps offsets of 0.
    void Run();

    // The items in layout order, each offset reset to 0; a stem-down chord that collides with a later stem-up
    // chord changes places with it, so the stem-up chord takes its column first.
    void Prepare();
    // The skyline's range from the items' bounds plus a margin of five steps. False for a chord without
    // heads or an empty range.
    bool SetRange();
    void PlaceRest(CRestChunk& rest);
    void PlaceChord(CStemChunk& chord);
    void CollectAccidentals();
    // Orders the accidentals right to left so that the ones that would touch go to later columns.
    void OrderAccidentals();
    void PlaceAccidentals();
    void StoreAccidentalOffsets();
    // The rightmost column an accidental may reach at the step: the left edge of every head, chord and rest
    // standing there and of every accidental already placed across it.
    int32_t Obstacle(int32_t step) const;

    const std::vector<CDurationChunk*>& GetItems() const { return m_items; }
    const std::vector<AccidentalSlot>& GetAccidentals() const { return m_accidentals; }
    int32_t GetLowStep() const { return m_lowStep; }
    int32_t GetHighStep() const { return m_highStep; }
    // The cell of a step; null outside the skyline.
    const SkylineCell* CellAt(int32_t step) const;

private:
    SkylineCell* Cell(int32_t step);
    // The steps an item covers in the skyline, clamped two steps inside its edges.
    void ClampedRange(const CDurationChunk& item, int32_t& lo, int32_t& hi) const;

    CVerticalEventChunk* m_timeSlice;
    std::vector<CDurationChunk*> m_items;
    std::vector<SkylineCell> m_skyline;
    int32_t m_lowStep = 0;
    int32_t m_highStep = 0;
    std::vector<AccidentalSlot> m_accidentals;
};
