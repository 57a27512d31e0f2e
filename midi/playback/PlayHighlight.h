#pragma once

#include <cstdint>
#include <vector>

#include "midi/model/MidiHints.h"
#include "midi/model/MidiIterators.h"

class CMidi;
class CMidiTrackEvent;
class CScoreObject;

// Update hint 1, sent to every view of the document while playing: one note started (on) or stopped sounding.
// It carries the played position, the event (a note-off is replaced by its note-on) and the score object
// linked to the first note of that note's tie chain (null for an event without a score partner). The score
// view scrolls the object into sight when it starts and draws it highlighted or plain.
class CPlayHighlight : public CMidiHint {
public:
    tagMidiPosition position;
    CMidiTrackEvent* event = nullptr;
    CScoreObject* object = nullptr;
    bool on = false;
};

// Update hint 2: the play position moved, or playback stopped. A copy of the transport's per-part positions
// (sequence ticks; -1 not placed, -2 the part has ended), its time in played ticks, whether it plays (or
// moves), the shuttle flag and the feeder's direction.
class CPlayTimeHint : public CMidiHint {
public:
    CMidi* midi = nullptr;
    std::vector<int32_t> partPositions;
    int32_t time = 0;
    bool playing = false;
    bool shuttle = false;
    bool forward = true;

    // The copied position of the part index; -1 for no such part.
    int32_t GetPartPosition(int part) const {
        return part >= 0 && part < int(partPositions.size()) ? partPositions[size_t(part)] : -1;
    }
};

// The update codes of the two hints.
constexpr int32_t kHintPlayHighlight = 1;
constexpr int32_t kHintPlayTime = 2;
// Hint 13: the transport was reset to its start (no data).
constexpr int32_t kHintTransportReset = 13;
