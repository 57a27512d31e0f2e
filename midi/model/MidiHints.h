#pragma once

#include <cstdint>

class CMidiPart;
class CMidiTrack;

// The update hints the MIDI model sends to the document's MIDI views (CDocumentContext::UpdateMidiViews).
// Views ignore the codes they do not handle.
enum MidiHintCode : int32_t {
    // Code 0: the model changed; every view rebuilds (no data).
    kHintMidiRebuild = 0,
    kHintTrackRemoving = 4,
    kHintTrackRemoved = 5,
    kHintTrackInserted = 6,
    kHintPartRemoving = 7,
    kHintPartRemoved = 8,
    kHintPartInserted = 9,
    // The marking changed in a view; the others redraw (no data).
    kHintSelectionChanged = 10,
    // A view scrolled horizontally while all views show the same time range (CSynchronizeHint).
    kHintSynchronize = 11,
    // The transport's play position moved (rewind), and the recording state changed; no data.
    kHintPlayPosition = 12,
    kHintRecordingState = 13,
    kHintNoteInstruments = 19
};

// Base of the hint data.
class CMidiHint {
public:
    virtual ~CMidiHint() = default;
};

// Code 9: a part was inserted.
class CMidiPartInsertHint : public CMidiHint {
public:
    explicit CMidiPartInsertHint(CMidiPart* part) : part(part) {}
    CMidiPart* part;
};

// Codes 7 (before) and 8 (after): a part is removed.
class CMidiPartRemoveHint : public CMidiHint {
public:
    CMidiPartRemoveHint(CMidiPart* part, int32_t id) : part(part), id(id) {}
    CMidiPart* part;
    int32_t id;
};

// Code 6: a track was inserted.
class CMidiTrackInsertHint : public CMidiHint {
public:
    explicit CMidiTrackInsertHint(CMidiTrack* track) : track(track) {}
    CMidiTrack* track;
};

// Codes 4 (before) and 5 (after): a track is removed.
class CMidiTrackRemoveHint : public CMidiHint {
public:
    CMidiTrackRemoveHint(CMidiTrack* track, int32_t id) : track(track), id(id) {}
    CMidiTrack* track;
    int32_t id;
};

// Code 11: the part index of the view that scrolled and the tick now at the left edge of its data area.
class CSynchronizeHint : public CMidiHint {
public:
    CSynchronizeHint(int32_t partIndex, int32_t tick) : partIndex(partIndex), tick(tick) {}
    int32_t partIndex;
    int32_t tick;
};
