#pragma once

#include <cstdint>

#include "midi/model/MidiEventAddingGroup.h"
#include "midi/model/MidiGeneratedList.h"
#include "midi/model/MidiNoteGroup.h"

// A group that generates events (the accelerando's tempo changes, the styles). It owns its generated events:
// they die with the group, and one destroyed elsewhere leaves the list.
class CMidiNormalEventAddingGroup : public CMidiNoteGroup, public CMidiEventAddingGroup {
public:
    CMidiNormalEventAddingGroup(int32_t kind, int32_t id = -1)
        : CMidiNoteGroup(kind, id), m_generated(this) {}
    // Destroys every generated entry.
    ~CMidiNormalEventAddingGroup() override;

    CMidiGeneratedList& GetGenerated() override { return m_generated; }
    const CMidiGeneratedList& GetGenerated() const { return m_generated; }
    // Forgets a generated entry that dies, unless the group is destroying it itself.
    void ReleaseEvent(CMidiTrackEvent* event) override { m_generated.Release(event); }

protected:
    CMidiGeneratedList m_generated;
};
