#pragma once

#include <cstdint>

#include "midi/model/MidiSyncObject.h"

// Every object of the MIDI model (sequence, parts, systems, tracks, measures, events) carries a persistent
// object id, by which edit operations find it again after undo and redo, and three selection flags: selected
// (mirrors a score selection), marked (the MIDI editors' selection, on which edit commands act) and flagged
// (a snapshot of marked taken before an operation that works on the marked set).
class CMidiObject : public CMidiSyncObject {
public:
    int32_t GetId() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }

    virtual bool IsSelected() const { return m_selected; }
    virtual void Select() { m_selected = true; }
    virtual void Deselect() { m_selected = false; }
    virtual bool IsMarked() const { return m_marked; }
    virtual void Mark() { m_marked = true; }
    virtual void Unmark() { m_marked = false; }
    virtual bool IsFlagged() const { return m_flagged; }
    virtual void SetFlagged(bool value) { m_flagged = value; }
    // Flagged := marked, through the virtual operations so that a class that widens what counts as marked is
    // copied faithfully; returns the new flag.
    virtual bool FlagMarked() {
        SetFlagged(IsMarked());
        return IsFlagged();
    }

protected:
    // -1 names no object.
    explicit CMidiObject(int32_t id) : m_id(id) {}

private:
    int32_t m_id;
    bool m_selected = false;
    bool m_marked = false;
    bool m_flagged = false;
};
