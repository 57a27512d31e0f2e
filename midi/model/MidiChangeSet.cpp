#include "midi/model/MidiChangeSet.h"

#include <algorithm>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiOrdering.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/structure/Measure.h"

void CMidiChangeSet::Add(CMidiMeasure* measure) {
    if (!measure || measure->m_queuedIn == this)
        return;
    measure->m_queuedIn = this;
    m_measures.push_back(measure);
}

void CMidiChangeSet::MarkJustBuilt(CMidiMeasure* measure) {
    if (!measure || measure->m_justBuiltIn == this)
        return;
    measure->m_justBuiltIn = this;
    m_justBuilt.push_back(measure);
}

void CMidiChangeSet::ClearJustBuilt() {
    for (CMidiMeasure* measure : m_justBuilt) {
        if (measure->m_justBuiltIn == this)
            measure->m_justBuiltIn = nullptr;
    }
    m_justBuilt.clear();
}

void CMidiChangeSet::ClearLastApplied() {
    for (CMidiMeasure* measure : m_lastApplied) {
        if (measure->m_lastAppliedIn == this)
            measure->m_lastAppliedIn = nullptr;
    }
    m_lastApplied.clear();
}

void CMidiChangeSet::Remove(CMidiMeasure* measure) {
    if (!measure)
        return;
    if (measure->m_queuedIn == this) {
        measure->m_queuedIn = nullptr;
        m_measures.erase(std::remove(m_measures.begin(), m_measures.end(), measure), m_measures.end());
    }
    if (!m_justBuilt.empty()) {
        if (measure->m_justBuiltIn == this)
            measure->m_justBuiltIn = nullptr;
        m_justBuilt.erase(std::remove(m_justBuilt.begin(), m_justBuilt.end(), measure), m_justBuilt.end());
    }
    // The list of the last apply names no measure that has left its track (and may be gone).
    if (measure->m_lastAppliedIn == this) {
        measure->m_lastAppliedIn = nullptr;
        m_lastApplied.erase(std::remove(m_lastApplied.begin(), m_lastApplied.end(), measure),
                            m_lastApplied.end());
    }
}

bool CMidiChangeSet::Contains(const CMidiMeasure* measure) const {
    return measure && measure->m_queuedIn == this;
}

void CMidiChangeSet::Apply(bool perform) {
    if (m_applying || m_held)
        return;
    m_applying = true;
    ClearLastApplied();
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
        m_measures.clear();
        // The conductor's measure of every system that has queued measures comes last in its system. It is
        // marked as queued while the round is gathered, so that it joins once.
        const size_t own = queued.size();
        for (size_t i = 0; i < own; ++i) {
            CMidiSystem* system = queued[i]->GetSystem();
            CMidiMeasure* conductor = system ? system->GetFirstMeasure() : nullptr;
            if (conductor && conductor->m_queuedIn != this) {
                conductor->m_queuedIn = this;
                queued.push_back(conductor);
            }
        }
        // Measures queued from here on belong to the next round.
        for (CMidiMeasure* measure : queued)
            measure->m_queuedIn = nullptr;
        // A whole build queues its measures in order and their conductors' measures in order after them: one
        // merge of the two runs gives what the sort gives (the queued measure first where they tie).
        const auto conductors = queued.begin() + std::ptrdiff_t(own);
        if (std::is_sorted(queued.begin(), conductors, MidiMeasureBefore) &&
            std::is_sorted(conductors, queued.end(), MidiMeasureBefore))
            std::inplace_merge(queued.begin(), conductors, queued.end(), MidiMeasureBefore);
        else
            std::stable_sort(queued.begin(), queued.end(), MidiMeasureBefore);
        for (CMidiMeasure* measure : queued) {
            // A measure just built is performed as it stands; the mark goes with its first recomputation, as
            // the groups change its events from here on.
            if (perform && measure->m_justBuiltIn == this) {
                measure->m_justBuiltIn = nullptr;
                measure->Perform();
            } else {
                measure->Refresh(perform);
            }
            measure->m_lastAppliedIn = this;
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
