#pragma once

#include <cstdint>

#include "midi/model/MidiArticulationGroup.h"
#include "midi/model/MidiGeneratedList.h"
#include "midi/model/MidiNoteAddingGroup.h"

// A chord articulation that generates notes (staccato and tenuto through their continuation pieces, the
// mordents, the single-chord tremolo, the turn). It owns its generated notes: they die with the group, and
// one destroyed elsewhere leaves the list.
class CMidiArticulationNoteAddingGroup : public CMidiArticulationGroup, public CMidiNoteAddingGroup {
public:
    CMidiArticulationNoteAddingGroup(int32_t kind, int32_t id = -1)
        : CMidiArticulationGroup(kind, id), m_generated(this) {}
    // Destroys every generated entry.
    ~CMidiArticulationNoteAddingGroup() override;

    CMidiGeneratedList& GetGenerated() override { return m_generated; }
    const CMidiGeneratedList& GetGenerated() const { return m_generated; }
    // Forgets a generated entry that dies, unless the group is destroying it itself.
    void ReleaseEvent(CMidiTrackEvent* event) override { m_generated.Release(event); }

protected:
    CMidiGeneratedList m_generated;
};
