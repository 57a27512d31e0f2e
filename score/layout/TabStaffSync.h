#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "score/model/VerticalEventChunk.h"

class CBeamChunkData;
class CDurationChunk;
class CMeasure;
class CNoteBaseChunk;
class CStaff;
class CTupletChunkData;

// Gives a recognised tablature staff the rhythm of the notation staff above it. The tablature staff shows
// no flags, beams or tuplet numbers, so its chords come out of recognition with uncertain note values. The
// matcher compares the two staves measure by measure, time slice by time slice, by pitch classes (the
// tablature may sound an octave away from the notation); where they hold the same music it copies the
// notation's second-voice placement, note values, dots, beams and tuplets onto the matched tablature chords.
// Built once per staff pair and discarded; one notation beam or tuplet becomes one tablature beam or tuplet.
class CTabStaffSync {
public:
    // The notes of one distinct MIDI pitch in a time slice.
    using PitchGroup = CVerticalEventChunk::PitchGroup;
    // One time slice (vertical event) of a measure, with its pitch groups lowest first and the entry of the
    // other staff it was matched with.
    struct SliceEntry {
        CVerticalEventChunk* event = nullptr;
        SliceEntry* paired = nullptr;
        std::vector<PitchGroup> groups;
    };
    using SliceList = std::vector<SliceEntry>;

    // Matches the staves and copies the rhythm of every measure with at most two unmatched tablature
    // slices. False, and nothing changes, when the staves do not hold the same music.
    bool Run(CStaff* tablature, CStaff* notation);

    // Whether two slices play the same chord; when they do, they are paired. A slice already paired
    // matches nothing.
    static bool SlicesMatch(SliceEntry& tab, SliceEntry& notation);
    // Whether a tablature measure's slices follow the notation measure's, allowing one skipped slice in
    // each direction of the walk.
    static bool MeasureMatches(SliceList& tab, SliceList& notation);
    // Builds the slice lists of both staves and compares them measure by measure: true when more than half
    // of the tablature staff's measures match.
    bool StavesSimilar(CStaff* tablature, CStaff* notation);
    // Copies the rhythm of the paired slices of measure j.
    void CopyMeasure(int j);

    // The slices of a measure (grace events are no time slices).
    static SliceList CollectSlices(const CMeasure* measure);

private:
    // One pair of a tablature note and the notation note it stands for.
    void CopyNote(CNoteBaseChunk* tabNote, const CNoteBaseChunk* notationNote);
    void CopyBeamAndTuplets(CDurationChunk* tabChord, const CDurationChunk* notationChord);

    CStaff* m_tablature = nullptr;
    std::vector<SliceList> m_notationMeasures;
    std::vector<SliceList> m_tabMeasures;
    std::map<int32_t, CBeamChunkData*> m_beamMap;
    std::map<int32_t, CTupletChunkData*> m_tupletMap;
};
