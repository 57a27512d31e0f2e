#pragma once

#include <cstdint>
#include <vector>

class CMidiMeasure;

// The measures of one part queued for recomputation. Applying it recomputes each queued measure once, in
// measure order (system by system, the later tracks first), with every system's conductor measure last: the
// conductor's tempo events may depend on what the groups of the other tracks generate.
class CMidiChangeSet {
public:
    // Queues the measure (once).
    void Add(CMidiMeasure* measure);
    // Drops a measure from the queue and from the last applied ones (a measure leaving its track).
    void Remove(CMidiMeasure* measure);
    bool IsEmpty() const { return m_measures.empty(); }
    bool Contains(const CMidiMeasure* measure) const;
    // Recomputes the queued measures (Refresh with perform) and empties the queue. Measures queued while it
    // runs are applied in the same call. Nothing while the set is held: the queue is kept.
    void Apply(bool perform);
    // A held change set keeps its queue through Apply until it is let go: a score rewritten with the MIDI
    // build switch off cannot re-derive its events, and the groups would apply their rules again over the
    // values they changed last time (a staccato note shortened once more at every apply).
    void SetHeld(bool held) { m_held = held; }
    bool IsHeld() const { return m_held; }
    // The measures the last Apply processed, in order (tests and diagnostics read it).
    const std::vector<CMidiMeasure*>& GetLastApplied() const { return m_lastApplied; }
    // Measures a build has just derived from the score and no group has played yet: their next recomputation
    // with perform only performs them, since deriving them again would give the same events. The build clears
    // the marks after its apply, so that a later edit is always derived again.
    void MarkJustBuilt(CMidiMeasure* measure);
    void ClearJustBuilt();

private:
    void ClearLastApplied();

    // The marks that say which list a measure is in are kept on the measure itself (CMidiMeasure's change-set
    // fields), so that the once-only test of a whole-track build, which queues thousands, costs no lookup.
    std::vector<CMidiMeasure*> m_measures;
    std::vector<CMidiMeasure*> m_lastApplied;
    // May still name measures whose mark was taken by their first recomputation; a measure leaving its track
    // is dropped from it while the list is not empty.
    std::vector<CMidiMeasure*> m_justBuilt;
    bool m_applying = false;
    bool m_held = false;
};

// Quarter notes per minute of a tempo given in another beat unit (note value code as in
// CMidi::NoteValueTicks, 4 = quarter; dots); 0 for a unit that is not a note value.
int32_t TempoToQuarterBpm(int32_t beatUnit, int32_t dots, int32_t bpm);
// The reverse: beats per minute of that unit for a quarter-note tempo.
int32_t QuarterBpmToTempo(int32_t quarterBpm, int32_t beatUnit, int32_t dots);
