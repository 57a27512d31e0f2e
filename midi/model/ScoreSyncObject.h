#pragma once

class CMidiSyncObject;
class CNoteBaseChunk;

// The score side of the link between a score object and its partner in the MIDI model. Every score object
// carries it (through CScoreObject); the MIDI side (CMidiSyncObject) carries the mirror pointer. Neither side
// owns the other: whichever dies first clears the other's back link, so no object keeps a pointer to a
// partner that no longer points back at it.
class CScoreSyncObject {
public:
    CScoreSyncObject() = default;
    CScoreSyncObject(const CScoreSyncObject&) = delete;
    CScoreSyncObject& operator=(const CScoreSyncObject&) = delete;
    virtual ~CScoreSyncObject();

    // Clears the partner's back link (when it points here) and the own link; returns the former partner.
    virtual CMidiSyncObject* ReleaseCounterpart();

    // Links this object and the MIDI object to each other, unlinking both former partners first. Null
    // unlinks.
    void SetCounterpart(CMidiSyncObject* partner);

    CMidiSyncObject* GetCounterpart() const { return m_counterpart; }

    // This object as a note head, or null: the MIDI model asks for its notes' heads on every recomputation,
    // and a virtual call costs far less there than a cast through the class hierarchy.
    virtual CNoteBaseChunk* AsNoteBase() { return nullptr; }
    const CNoteBaseChunk* AsNoteBase() const { return const_cast<CScoreSyncObject*>(this)->AsNoteBase(); }

private:
    friend class CMidiSyncObject;
    CMidiSyncObject* m_counterpart = nullptr;
};
