#pragma once

class CMidiNote;
class CMidiNoteGroup;
class CScoreSyncObject;

// Root of every object of the MIDI model: the mirror of CScoreSyncObject, holding the pointer to the score
// object that this MIDI object plays.
class CMidiSyncObject {
public:
    CMidiSyncObject() = default;
    CMidiSyncObject(const CMidiSyncObject&) = delete;
    CMidiSyncObject& operator=(const CMidiSyncObject&) = delete;
    virtual ~CMidiSyncObject();

    // Clears the partner's back link (when it points here) and the own link; returns the former partner.
    virtual CScoreSyncObject* ReleaseCounterpart();

    // Links this object and the score object to each other; a former partner that points back here is
    // unlinked. Null unlinks.
    void SetCounterpart(CScoreSyncObject* partner);

    CScoreSyncObject* GetCounterpart() const { return m_counterpart; }

    // This object as a note, or null: the score asks its heads for their notes on every recomputation.
    virtual CMidiNote* AsMidiNote() { return nullptr; }
    const CMidiNote* AsMidiNote() const { return const_cast<CMidiSyncObject*>(this)->AsMidiNote(); }
    // This object as a performance group, or null: a spanning symbol asks its partner for its group every
    // time the symbol's members are rebuilt.
    virtual CMidiNoteGroup* AsNoteGroup() { return nullptr; }

private:
    friend class CScoreSyncObject;
    CScoreSyncObject* m_counterpart = nullptr;
};
