#include "midi/model/MidiChangeSet.h"

#include <algorithm>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiOrdering.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/structure/Measure.h"

void CMidiChangeSet::Add(CMidiMeasure* measure) {
    if (measure && m_queued.insert(measure).second)
        m_measures.push_back(measure);
}

void CMidiChangeSet::MarkJustBuilt(CMidiMeasure* measure) {
    if (measure)
        m_justBuilt.insert(measure);
}

void CMidiChangeSet::Remove(CMidiMeasure* measure) {
    m_queued.erase(measure);
    m_justBuilt.erase(measure);
    m_measures.erase(std::remove(m_measures.begin(), m_measures.end(), measure), m_measures.end());
    // The list of the last apply names no measure that has left its track (and may be gone).
    m_lastApplied.erase(std::remove(m_lastApplied.begin(), m_lastApplied.end(), measure),
                        m_lastApplied.end());
}

bool CMidiChangeSet::Contains(const CMidiMeasure* measure) const {
    return m_queued.count(measure) > 0;
}

void CMidiChangeSet::Apply(bool perform) {
    if (m_applying || m_held)
        return;
    m_applying = true;
    m_lastApplied.clear();
    // Rounds until nothing is queued: recomputing a measure may queue others (the conductor's of its system).
    for (int round = 0; !m_measures.empty() && round < 64; ++round) {
        // The styles and groups of each queued measure queue the further measures their rules reach (a pair
        // of swung eighths over a bar line, a chain of arpeggios); the walk goes by index as the list grows.
        if (perform) {
            for (size_t i = 0; i < m_measures.size(); ++i)
                m_measures[i]->MarkChanged(true);
        }
        // The queued measures' score measures bring their pitch contexts up to date before the pitches are
        // read, so that a pass queues what it changes into this round rather than the next one. (The pass
        // may queue more measures: the walk goes by index.)
        for (size_t i = 0; i < m_measures.size(); ++i) {
            if (CMeasure* scoreMeasure = m_measures[i]->GetScoreMeasure())
                scoreMeasure->SettlePitchContext();
        }
        std::vector<CMidiMeasure*> queued = std::move(m_measures);
        std::unordered_set<const CMidiMeasure*> inRound = std::move(m_queued);
        m_measures.clear();
        m_queued.clear();
        // The conductor's measure of every system that has queued measures comes last in its system.
        std::vector<CMidiMeasure*> extra;
        for (CMidiMeasure* measure : queued) {
            CMidiSystem* system = measure->GetSystem();
            CMidiMeasure* conductor = system ? system->GetFirstMeasure() : nullptr;
            if (conductor && inRound.insert(conductor).second)
                extra.push_back(conductor);
        }
        queued.insert(queued.end(), extra.begin(), extra.end());
        std::stable_sort(queued.begin(), queued.end(), MidiMeasureBefore);
        for (CMidiMeasure* measure : queued) {
            // A measure just built is performed as it stands; the mark goes with its first recomputation, as
            // the groups change its events from here on.
            if (perform && m_justBuilt.erase(measure) > 0)
                measure->Perform();
            else
                measure->Refresh(perform);
            m_lastApplied.push_back(measure);
        }
    }
    m_applying = false;
}

namespace {

// Length of a note value (code 1 breve = 8 quarters, 2 whole = 4, 3 half = 2, 4 quarter = 1, then halving
// down to 9 = 128th) in 256ths of a quarter, which stays integral for every code and a few dots.
int64_t NoteValueIn256ths(int32_t code) {
    if (code < 1 || code > 9)
        return 0;
    return code == 1 ? 8 * 256 : (4 * 256) >> (code - 2);
}

int64_t DottedLength(int32_t code, int32_t dots) {
    int64_t base = NoteValueIn256ths(code);
    int64_t length = base;
    for (int32_t i = 0; i < std::clamp(dots, 0, 8); ++i) {
        base /= 2;
        length += base;
    }
    return length;
}

} // namespace

int32_t TempoToQuarterBpm(int32_t beatUnit, int32_t dots, int32_t bpm) {
    int64_t length = DottedLength(beatUnit, dots);
    return length > 0 ? int32_t(std::clamp<int64_t>(int64_t(bpm) * length / 256, 0, INT32_MAX)) : 0;
}

int32_t QuarterBpmToTempo(int32_t quarterBpm, int32_t beatUnit, int32_t dots) {
    int64_t length = DottedLength(beatUnit, dots);
    return length > 0 ? int32_t(std::clamp<int64_t>(int64_t(quarterBpm) * 256 / length, 0, INT32_MAX)) : 0;
}
