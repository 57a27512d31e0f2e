#pragma once

#include <cstdint>

#include "midi/model/MidiObject.h"

// A MIDI container that the editors can mark over a span of time (the sequence, its parts, tracks and
// measures): the marked range in ticks, -1 and -1 when none.
class CMidiRangeSelectionObject : public CMidiObject {
public:
    int32_t GetMarkedStart() const { return m_markedStart; }
    int32_t GetMarkedEnd() const { return m_markedEnd; }
    void SetMarkedRange(int32_t start, int32_t end) {
        m_markedStart = start;
        m_markedEnd = end;
    }
    void ClearMarkedRange() { SetMarkedRange(-1, -1); }

protected:
    explicit CMidiRangeSelectionObject(int32_t id) : CMidiObject(id) {}

private:
    int32_t m_markedStart = -1;
    int32_t m_markedEnd = -1;
};
