#pragma once

#include <cstdint>

#include "midi/model/MidiGeneratedList.h"
#include "midi/model/MidiNoteAddingGroup.h"
#include "midi/model/MidiNoteGroup.h"

// A group of a spanning marking that generates notes (slur continuation pieces, glissando, trill, two-note
// tremolo). It owns its generated notes: they die with the group, and one destroyed elsewhere leaves the
// list.
class CMidiNormalNoteAddingGroup : public CMidiNoteGroup, public CMidiNoteAddingGroup {
public:
    CMidiNormalNoteAddingGroup(int32_t kind, int32_t id = -1) : CMidiNoteGroup(kind, id), m_generated(this) {}
    // Destroys every generated entry.
    ~CMidiNormalNoteAddingGroup() override;

    CMidiGeneratedList& GetGenerated() override { return m_generated; }
    const CMidiGeneratedList& GetGenerated() const { return m_generated; }
    // Forgets a generated entry that dies, unless the group is destroying it itself.
    void ReleaseEvent(CMidiTrackEvent* event) override { m_generated.Release(event); }

protected:
    CMidiGeneratedList m_generated;
};
