#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "midi/model/ScoreSyncObject.h"
#include "score/model/ObjectIdMap.h"

class CZudReader;
class COperationTransaction;
class CScoreObject;

// Four-character type tag, first character in the most significant byte: MakeTag("meas") == 0x6D656173.
constexpr uint32_t MakeTag(const char (&text)[5]) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

using ScoreObjectIdMap = CObjectIdMap;

// Base of every score object that is saved to ZUD or linked to the playback model: parts, staves, systems,
// measures, chunks and spanning-symbol data objects. It carries the type tag by which code and files tell
// kinds apart, the persistent id by which records refer to each other, the transient selection flags, and the
// ids a record named until the objects they name exist (the pending-reference table).
class CScoreObject : public CScoreSyncObject {
public:
    CScoreObject(uint32_t tag, int32_t id) : m_tag(tag), m_id(id) {}
    // Leaves the destruction watch of the thread, when one is set.
    ~CScoreObject() override;

    uint32_t GetTag() const { return m_tag; }
    int32_t GetId() const { return m_id; }
    void SetId(int32_t id) { m_id = id; }

    // MIDI-event chunks answer their event subtype; everything else 0.
    virtual int GetEventSubtype() const { return 0; }

    virtual bool IsSelected() const { return m_selected; }
    virtual void Select() { m_selected = true; }
    virtual void Deselect() { m_selected = false; }

    virtual bool IsHighlighted() const { return m_highlighted; }
    virtual void SetHighlight() { m_highlighted = true; }
    virtual void ClearHighlight() { m_highlighted = false; }

    virtual bool IsInSelection() const { return m_inSelection; }
    virtual void SetInSelection(bool inSelection) { m_inSelection = inSelection; }
    // Recomputes the in-selection flag; a plain object is in the selection exactly when it is selected.
    virtual bool UpdateInSelection() {
        m_inSelection = m_selected;
        return m_inSelection;
    }

    // Reads the body of the object's record; the record header has already been consumed.
    virtual void Read(CZudReader& /*reader*/) {}
    // Offered one loaded object whose id stands in the pending-reference table; the class keeps it when its
    // tag fits the row it was named in. Called once per place the id is stored, so overrides are idempotent.
    virtual void ResolveReference(CScoreObject* /*object*/) {}
    // Told of an id of the row that names no object of the stream (the stream lists a record it does not
    // hold); the base passes it over.
    virtual void ReferenceMissing(int /*row*/, int32_t /*id*/) {}
    // Removes the object when it has become empty (recording the removal when a transaction is given).
    virtual bool RemoveIfEmpty(COperationTransaction* /*transaction*/) { return false; }
    // Re-derives cached state after loading, cloning or editing.
    virtual void Update() {}
    // Appends the object (and, in containers, its children) to the list.
    virtual void CollectObjects(std::vector<CScoreObject*>& list) { list.push_back(this); }

    // Ownership while a stream is resolved: a container takes an object read from a stream only when no
    // container has claimed it yet (first claim wins), and only once; the load then frees every object that
    // nothing claimed. Claim marks the object and returns true, or returns false when it was claimed already.
    bool IsClaimed() const { return m_claimed; }
    bool Claim() {
        if (m_claimed)
            return false;
        m_claimed = true;
        return true;
    }

    // Loading: while a watch is set on a thread, every score object that dies on that thread is taken out of
    // the watched set, so that the load passes learn which of the objects they read were destroyed together
    // with a container they freed. Returns the watch that was set before (restore it afterwards).
    using WatchedObjects = std::unordered_set<const CScoreObject*>;
    static WatchedObjects* WatchDestruction(WatchedObjects* watched);

    // Pending references: rows of ids read from a record.
    using PendingRow = std::vector<int32_t>;
    std::vector<PendingRow>& PendingReferences() { return m_pendingReferences; }
    const std::vector<PendingRow>& PendingReferences() const { return m_pendingReferences; }
    // True when the given row holds the id; false for a row the table does not have.
    bool HasPendingReference(int row, int32_t id) const;
    // Offers every object named in the table, row by row and id by id in stored order, to ResolveReference.
    // A non-zero id the map does not hold goes to ReferenceMissing instead. The table keeps its stored ids
    // afterwards.
    void ResolvePendingReferences(const ScoreObjectIdMap& idMap);

private:
    uint32_t m_tag;
    int32_t m_id;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_inSelection = false;
    bool m_claimed = false;
    std::vector<PendingRow> m_pendingReferences;
};
