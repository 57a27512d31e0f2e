#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "midi/model/MidiRangeSelectionObject.h"

class CMidiMeasure;
class CMidiPart;
class CMidiSystem;
class CStaff;

// One track of a MIDI part, the partner of a staff when the sequence follows a score. The track owns one
// measure per system of its part, in system order: the measure of system i is the i-th, and it sits in that
// system's slot for the track.
class CMidiTrack : public CMidiRangeSelectionObject {
public:
    // An empty track of the part (index -1 until the part lists it). The conductor flag marks the track that
    // a part creates when it is reset: index 0, holding the part's tempo, meter and key events.
    CMidiTrack(int32_t id, CMidiPart* part, bool conductor = false);
    // Destroys every measure.
    ~CMidiTrack() override;

    CMidiPart* GetPart() const { return m_part; }
    // Position within the part, -1 while not listed.
    int GetIndex() const { return m_index; }
    bool IsConductor() const { return m_conductor; }
    // The linked staff, or null.
    CStaff* GetStaff() const;
    // The part's first global track number plus the index (the index alone without a part).
    int GetGlobalNumber() const;

    int GetMeasureCount() const { return int(m_measures.size()); }
    // Measure i, null out of range.
    CMidiMeasure* GetMeasure(int i) const;
    CMidiMeasure* GetFirstMeasure() const { return GetMeasure(0); }
    CMidiMeasure* GetLastMeasure() const { return GetMeasure(GetMeasureCount() - 1); }
    // The measure's position in this track, -1 for another track's measure.
    int GetMeasureIndex(const CMidiMeasure* measure) const;
    // The measure with that object id, or null.
    CMidiMeasure* FindMeasureById(int32_t id) const;

    // Appends the measure and files it in the system's slot for this track. Without a system, the part's
    // system at the position the measure takes is used, and one is appended to the part when there is none
    // (a track its part does not list yet keeps its measures to itself; the part files them when it takes the
    // track in). False for null or a measure that another track holds, which is left there.
    bool AppendMeasure(std::unique_ptr<CMidiMeasure> measure, CMidiSystem* system = nullptr);
    // Inserts the measure before measure index (appends at index = count) and files it in the system's slot;
    // the system defaults to the part's system at index. False for null, for a measure that another track
    // holds (left there) and for an index outside 0..count (the measure is dropped).
    bool InsertMeasure(int index, std::unique_ptr<CMidiMeasure> measure, CMidiSystem* system = nullptr);
    // Takes the measure out of the track and its system's slot and hands it over with its events (dropping it
    // destroys them); null for a measure of another track. With shiftSlots each following system takes the
    // next system's measure of this track into its slot, so the measures after it move one system back, and
    // the last system's slot becomes empty.
    std::unique_ptr<CMidiMeasure> RemoveMeasure(CMidiMeasure* measure, bool shiftSlots);
    // Destroys every measure.
    void ClearMeasures();

private:
    // The part keeps the index and the owner in step with its track list.
    friend class CMidiPart;

    // True while the part lists the track: only then does it file measures in the part's systems.
    bool IsListed() const;
    bool FileMeasure(int index, std::unique_ptr<CMidiMeasure> measure, CMidiSystem* system);

    std::vector<std::unique_ptr<CMidiMeasure>> m_measures;
    CMidiPart* m_part;
    int m_index = -1;
    bool m_conductor;
};
