#include "ui/midi/MidiView.h"

#include <cstdlib>

#include "midi/model/Midi.h"

int32_t CMidiView::SnapTime(int32_t tick, int32_t alternative) const {
    const CMidi* midi = GetMidi();
    if (midi == nullptr)
        return tick;
    const int64_t grid = midi->GetSnap();
    if (grid <= 1)
        return tick;
    // Floor division, so that ticks before the start snap the same way as those after it.
    int64_t multiple = int64_t(tick) / grid;
    int64_t remainder = int64_t(tick) % grid;
    if (remainder < 0) {
        remainder += grid;
        --multiple;
    }
    // A remainder of exactly half the grid rounds down.
    if (remainder > grid / 2)
        ++multiple;
    const int64_t nearest = multiple * grid;
    const int64_t snapped =
        std::llabs(int64_t(alternative) - tick) < std::llabs(nearest - tick) ? int64_t(alternative) : nearest;
    if (snapped > INT32_MAX)
        return int32_t(snapped - grid);
    if (snapped < INT32_MIN)
        return int32_t(snapped + grid);
    return int32_t(snapped);
}
