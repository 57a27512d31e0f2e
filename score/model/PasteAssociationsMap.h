#pragma once

#include <cstdint>
#include <map>

class CMeasure;
class CScoreObject;
struct tagPasteOptions;

// What a paste records while it runs, so that the paste methods of chunks and spanning symbols can find the
// copies of the objects they refer to. The map itself holds the persistent id of each source object with the
// copy made of it (the first copy recorded for an id stays). Measures are kept apart: a source measure's
// content lands in a destination measure from position 0 on and, when the paste shifts it by an offset, in
// the next measure from 0x8000 − offset on, so a position looks up the measure that received it.
class CPasteAssociationsMap : public std::map<int32_t, CScoreObject*> {
public:
    virtual ~CPasteAssociationsMap() = default;

    // Records the copy of a source object; an id already recorded keeps its copy, and measures are not
    // recorded here (see AddPastedMeasure).
    void Associate(int32_t sourceId, CScoreObject* copy);
    // The copy of a source object, null when none was recorded.
    CScoreObject* FindCopy(int32_t sourceId) const;
    // The source measure's content from the threshold position on lands in the destination measure.
    void AddPastedMeasure(int32_t sourceMeasureId, int32_t threshold, CMeasure* destination);
    // The destination measure of the greatest threshold not above the position; null when the measure was not
    // pasted or every threshold lies above the position.
    CMeasure* FindPastedMeasure(int32_t sourceMeasureId, int32_t position) const;
    // Empties both the copies and the measures (the options stay).
    void Reset();

    // The options of the paste that runs, for the paste methods that only receive this map: a pasted text
    // translates its style through the options' text-style map and enters it in their used styles. Null
    // (the default) pastes texts with their own style index.
    void SetOptions(tagPasteOptions* options) { m_options = options; }
    tagPasteOptions* GetOptions() const { return m_options; }

private:
    std::map<int32_t, std::map<int32_t, CMeasure*>> m_measures;
    tagPasteOptions* m_options = nullptr;
};
