#pragma once

#include <cstdint>
#include <vector>

#include "score/model/ObjectFactory.h"

class CDurationChunk;
class CNoteChunk;
class CStaff;
class CVerticalEventChunk;

// Reduces a selection to the chunks a symbol laid over it needs, staff by staff, in score order: a manager
// collects the chunks of its kinds out of a list of score objects, narrows them to one staff and sorts them.
// The lists do not own their chunks.
class CChunkListManager {
public:
    virtual ~CChunkListManager() = default;
    // Appends every object of the list whose tag is one of the manager's, in list order; the number appended.
    virtual int Collect(const ScoreObjectList& objects) = 0;
    // Keeps, in their order, the chunks that lie on the staff; the number kept.
    virtual int KeepOnlyStaff(const CStaff* staff) = 0;
    // Stable sort into score order: system index, then position (equal keys keep their order).
    virtual void Sort() = 0;
};

// Chords, rests and tablature chords ('stem', 'rest', 'tstm').
class CDurationChunkListManager : public CChunkListManager {
public:
    int Collect(const ScoreObjectList& objects) override;
    // The chunks whose vertical event's measure lies on the staff.
    int KeepOnlyStaff(const CStaff* staff) override;
    // By the system index of the vertical event's measure, then the event's position; a chunk without a
    // vertical event counts as (-1, -1).
    void Sort() override;

    int GetCount() const { return int(m_chunks.size()); }
    CDurationChunk* GetAt(int i) const { return m_chunks[size_t(i)]; }
    // The first and last chunk; the list must not be empty.
    CDurationChunk* GetFirst() const { return m_chunks.front(); }
    CDurationChunk* GetLast() const { return m_chunks.back(); }
    // The greatest upper bound and the smallest lower bound of the voice chunks of the vertical events
    // concerned; 0 and 0x7FFFFFFF for an empty list.
    void GetVerticalExtent(int32_t& upper, int32_t& lower) const;

protected:
    virtual bool Takes(uint32_t tag) const;

private:
    std::vector<CDurationChunk*> m_chunks;
};

// Chords only ('stem').
class CStemListManager : public CDurationChunkListManager {
protected:
    bool Takes(uint32_t tag) const override;
};

// Note heads ('note').
class CNoteChunkListManager : public CChunkListManager {
public:
    int Collect(const ScoreObjectList& objects) override;
    // The notes whose chord's measure lies on the staff.
    int KeepOnlyStaff(const CStaff* staff) override;
    // The notes whose chord belongs to the vertical event.
    int KeepOnlyVerticalEvent(const CVerticalEventChunk* event);
    // By the system index and position of the chord's vertical event, then the note's staff position word.
    void Sort() override;

    int GetCount() const { return int(m_notes.size()); }
    CNoteChunk* GetAt(int i) const { return m_notes[size_t(i)]; }
    CNoteChunk* GetFirst() const { return m_notes.front(); }
    CNoteChunk* GetLast() const { return m_notes.back(); }
    // The smallest and greatest staff position word of the notes; 0x7FFFFFFF and 0 for an empty list.
    void GetPositionRange(int32_t& lowest, int32_t& highest) const;

private:
    std::vector<CNoteChunk*> m_notes;
};

// Vertical events ('vert').
class CVeListManager : public CChunkListManager {
public:
    int Collect(const ScoreObjectList& objects) override;
    // The events whose measure lies on the staff.
    int KeepOnlyStaff(const CStaff* staff) override;
    // By the system index of the measure, then the position.
    void Sort() override;

    int GetCount() const { return int(m_events.size()); }
    CVerticalEventChunk* GetAt(int i) const { return m_events[size_t(i)]; }
    CVerticalEventChunk* GetFirst() const { return m_events.front(); }
    CVerticalEventChunk* GetLast() const { return m_events.back(); }
    // As for a chord or rest list; 0 and 0x7FFFFFFF for an empty list.
    void GetVerticalExtent(int32_t& upper, int32_t& lower) const;

private:
    std::vector<CVerticalEventChunk*> m_events;
};
