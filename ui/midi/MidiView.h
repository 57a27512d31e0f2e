#pragma once

#include <cstdint>

class CMidi;
class CMidiHint;
class CMidiPart;
class CView;

// What every MIDI editor view carries: the sequence it shows, the MIDI update entry and the display mode.
// Mode 1 (the default) shows written values and allows editing; mode 0 shows what playback uses (after
// articulations, ornaments and styles) and refuses edits.
class CMidiView {
public:
    virtual ~CMidiView() = default;

    // The sequence of the view's document; null without document or sequence.
    virtual CMidi* GetMidi() const = 0;
    // A MIDI update of the document: every view forwards it to its own OnUpdate.
    virtual void OnMidiUpdate(CView* sender, int32_t hint, CMidiHint* data) = 0;
    virtual void SetMode(int32_t mode) { m_mode = mode; }
    int32_t GetMode() const { return m_mode; }

    // The multiple of the sequence's snap grid nearest to the tick (a remainder of exactly half the grid
    // rounds down), or the alternative when that is strictly nearer; the tick itself without sequence.
    int32_t SnapTime(int32_t tick, int32_t alternative) const;

private:
    int32_t m_mode = 1;
};

// A MIDI view that shows one part of the sequence at a time.
class CMidiPerPartView {
public:
    virtual ~CMidiPerPartView() = default;
    virtual CMidiPart* GetPart() const = 0;
    virtual void SetPart(CMidiPart* part) = 0;
};
