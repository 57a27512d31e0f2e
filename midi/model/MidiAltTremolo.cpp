/*
 * Plays a pair of member notes as a rapid alternation: the first note is shortened, generated
 * notes take turns between the two, and the second note is moved to the last step. The pass for
 * the first note's measure does all of this through Alternate and records in m_second where the
 * second note was and where it went. A pass for a different measure holding the second note only
 * replays that record through PlaceSecond, so it depends on the first note's pass having run
 * before.
 */
#include "midi/model/MidiAltTremolo.h"

#include <vector>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiOrnamentTools.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiTremolo.h"
#include "score/spanning/LongTremoloChunkData.h"

CMidiAltTremolo::CMidiAltTremolo(int32_t id) : CMidiNormalNoteAddingGroup(KindAltTremolo, id) {}

CLongTremoloChunkData* CMidiAltTremolo::GetTremolo() const {
    return dynamic_cast<CLongTremoloChunkData*>(GetCounterpart());
}

// The generated notes and the saved placement describe the pair, so both are dropped before the
// base class takes a member out.
bool CMidiAltTremolo::RemoveNote(CMidiNote* note) {
    GetGenerated().RemoveAll();
    m_second = {};
    return CMidiNormalNoteAddingGroup::RemoveNote(note);
}

void CMidiAltTremolo::ApplyToMeasure(CMidiMeasure* /*measure*/) {
    InvalidateMeasures();
}

void CMidiAltTremolo::Apply(CMidiMeasure* measure) {
    if (!GetTremolo() || GetNoteCount() != 2) {
        GetGenerated().RemoveAll();
        m_second = {};
        return;
    }
    CMidiNote* first = GetNote(0);
    CMidiNote* second = GetNote(1);
    // When both notes share the measure, this branch places the second one too, so the replay
    // below must not run as well.
    if (first->GetMeasure() == measure) {
        Alternate(first, second, measure);
        return;
    }
    // The second note's measure was reset after the first's pass moved the note: it goes back where that
    // pass put it.
    if (second->GetMeasure() == measure && m_second.noteId == second->GetId() &&
        second->GetTime() == m_second.originalTime && second->GetDuration() == m_second.originalLength) {
        // Searches backwards for the last generated note that does not continue another generated
        // note through a tie; with none, the second note is chained to the first.
        CMidiNote* previous = nullptr;
        for (int i = GetGenerated().GetCount() - 1; i >= 0 && !previous; --i) {
            CMidiNote* entry = GetGenerated().GetNote(i);
            if (entry && !GetGenerated().Contains(entry->GetTiedFrom()))
                previous = entry;
        }
        PlaceSecond(second, m_second.time, m_second.length, previous ? previous : first);
    }
}

void CMidiAltTremolo::Alternate(CMidiNote* first, CMidiNote* second, CMidiMeasure* measure) {
    // A second note the last pass moved and nothing reset since still has its placed values.
    int32_t secondTime = second->GetTime();
    int32_t secondLength = second->GetDuration();
    if (m_second.noteId == second->GetId() && secondTime == m_second.time &&
        secondLength == m_second.length) {
        // Without going back to the original values, a repeated pass would find the second note
        // away from the first one's end and drop the tremolo.
        secondTime = m_second.originalTime;
        secondLength = m_second.originalLength;
    }
    const bool adjacent = int64_t(first->GetTime()) + first->GetDuration() == secondTime &&
                          (second->GetMeasure() == measure || second->GetMeasure() == measure->GetNext());
    const double step =
        CMidiTremolo::StepLength(midi_ornament::TicksPerQuarter(first), GetTremolo()->GetStrokes());
    const int32_t length = midi_ornament::Nearest(step - step / 3);
    // Notes that together last less than two steps leave no room to alternate: the second note would have
    // to move past their end, out of its measure or past the end of the track.
    const bool roomy = double(first->GetDuration()) + secondLength >= 2 * step;
    if (first->GetTiedTo() || second->GetTiedFrom() || !adjacent || !roomy ||
        midi_ornament::Nearest(step) < 1 || length < 1) {
        GetGenerated().RemoveAll();
        m_second = {};
        return;
    }
    midi_ornament::RemoveGeneratedOutside(GetGenerated(), measure);
    CMidiGeneratedRun run(GetGenerated(), measure);
    // Keeps the last step for the second note. With both notes 120 ticks long, the first at 0 and
    // a step of 30, the limit is 210: notes are generated at 30 to 180 and the second note lands
    // on 210.
    const double limit = double(first->GetTime()) + first->GetDuration() + secondLength - step;
    double x = first->GetTime() + step;
    midi_ornament::SetSoundingLength(first, length);
    CMidiNote* previous = first;
    for (int index = 2; x < limit; x += step, ++index) {
        // Even indexes copy the second note, so the first generated note answers the real first
        // one.
        CMidiNote* added = midi_ornament::Generate(GetGenerated(), run, index % 2 == 0 ? *second : *first,
                                                   midi_ornament::Nearest(x), length, previous);
        if (!added)
            break;
        previous = added;
    }
    m_second = {second->GetId(), secondTime, secondLength, midi_ornament::Nearest(x), length};
    PlaceSecond(second, m_second.time, length, previous);
    std::vector<CMidiMeasure*> measures;
    GetMeasures(measures);
    GetGenerated().Finish(run, measures);
}

void CMidiAltTremolo::PlaceSecond(CMidiNote* second, int32_t tick, int32_t length, CMidiNote* previous) {
    CMidiTrack* track = second->GetTrack();
    if (!track)
        return;
    // The tie is taken off before the move and handed over at the end, when the second note's new
    // end can be compared with the tied note's start.
    CMidiNote* tied = midi_ornament::TakeTiedNote(second);
    CMidiMeasure* home = second->GetMeasure();
    const int32_t notatedTime = second->GetNotatedTimeInMeasure();
    const int32_t notatedLength = second->GetNotatedDuration();
    track->MoveNote(second, tick, length);
    // The notated values stay the score's; they only mean something in the note's own measure.
    if (second->GetMeasure() == home)
        second->SetNotatedTime(notatedTime);
    second->SetNotatedDuration(notatedLength);
    if (previous && previous != second)
        previous->SetChainNext(second);
    midi_ornament::HandOver(second, tied, midi_ornament::EndsWhereStarts(second, tied));
}
