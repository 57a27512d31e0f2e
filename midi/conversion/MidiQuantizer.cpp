/*
 * Moves the events of a MIDI sequence onto tick grids, in place. The entry points walk parts,
 * tracks and measures down to QuantizeMeasure or UnifyChordsInMeasure, which collect their notes
 * first and then change them one at a time, either through the transaction or directly on the
 * model. Mode, tolerance, filters and transaction are members that every pass reads, so callers
 * set them before starting a pass. Tuplet detection only reads the measure: FindTupletRuns
 * alternates between finding a candidate note and building a run from it, and the notes of
 * accepted runs are dropped from the work list before any time changes. Tick sums are formed in 64
 * bits and clamped on the way back to 32.
 */
#include "midi/conversion/MidiQuantizer.h"

#include <algorithm>

#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiUndoGroup.h"

namespace {

// A change of the quantizer records under the caller's label; an outermost group of its own shows none.
constexpr uint32_t kNoLabel = 0;

// Saturates instead of wrapping, so a sum beyond the 32-bit range ends at the limit. A clamped
// result need not be a multiple of the grid any more.
int32_t ClampTicks(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Remainder in 0..grid-1 also for negative values.
int64_t FloorMod(int64_t value, int64_t grid) {
    // The % operator truncates toward zero, so -50 % 120 is -50. Adding the grid gives 70, and
    // value - r is then -120, the grid line below the value, just as for positive input.
    int64_t r = value % grid;
    return r < 0 ? r + grid : r;
}

// To the nearest multiple of grid; exactly half way rounds down. Used for starts and ends whatever the mode.
int32_t RoundNearest(int32_t value, int32_t grid) {
    // With a grid of 120, the value 60 goes to 0 and 61 goes to 120. The grid is raised to 1
    // first, because FloorMod divides by it.
    grid = std::max(grid, 1);
    int64_t r = FloorMod(value, grid);
    return ClampTicks(int64_t(value) - r + (r > grid / 2 ? grid : 0));
}

// A measure without a system counts as starting at tick 0, so positions in it serve as ticks
// unchanged.
int32_t SystemStartOf(const CMidiMeasure& measure) {
    CMidiSystem* system = measure.GetSystem();
    return system ? system->GetStartTick() : 0;
}

// A note-on that starts its tie chain (not an end marker, not a continuation piece).
CMidiNote* ChainHead(CMidiTrackEvent* event) {
    if (!event || event->IsNoteOff())
        return nullptr;
    auto* note = dynamic_cast<CMidiNote*>(event);
    return note && !note->GetTiedFrom() ? note : nullptr;
}

} // namespace

// Each dot adds half of the previous addition in whole ticks: a value of 480 with two dots gives
// 480 + 240 + 120 = 840. The loop also ends once the halved value reaches 0, so a large dot count
// costs nothing, and a negative one adds nothing.
int32_t NoteValueLength(const CMidi& sequence, int32_t code, int32_t dots) {
    int64_t value = sequence.NoteValueTicks(code);
    int64_t total = value;
    for (int32_t dot = 0; dot < dots && value > 0; ++dot) {
        value /= 2;
        total += value;
    }
    return ClampTicks(total);
}

// The product is formed in 64 bits before dividing, so only the final quotient loses a fraction:
// 480 ticks with a = 2 and b = 3 give 320 and remainder 0, while 100 ticks give 66 and remainder
// 2. A b of 0 leaves the product undivided. The remainder belongs to the real division, even when
// the quotient is then raised to 1.
int32_t GridLength(const CMidi& sequence, int32_t a, int32_t b, int32_t code, int32_t dots,
                   int32_t* remainder) {
    int64_t product = int64_t(NoteValueLength(sequence, code, dots)) * a;
    int64_t quotient = b != 0 ? product / b : product;
    if (remainder)
        *remainder = b != 0 ? ClampTicks(product % b) : 0;
    // A grid is at least one tick, also for sequences with very few ticks per quarter.
    return ClampTicks(std::max<int64_t>(quotient, 1));
}

// For a value of 130 and a grid of 120, r is 10 and the line below is 120: shorten and justify
// return 120, lengthen returns 240. A value already on a line stays there in each mode. Shorten
// can return 0 for a short length, which callers have to handle.
int32_t CMidiQuantizer::Quantize(int32_t value, int32_t grid) const {
    grid = std::max(grid, 1);
    int64_t r = FloorMod(value, grid);
    int64_t down = int64_t(value) - r;
    switch (m_mode) {
    case kModeJustify:
        return ClampTicks(down + (r > grid / 2 ? grid : 0));
    case kModeLengthen:
        return ClampTicks(down + (r > 0 ? grid : 0));
    default:
        return ClampTicks(down);
    }
}

// Both neighbouring lines are tested: with a grid of 120 and a tolerance of 10, 110 to 130 count
// as on the line at 120. A tolerance of 0 accepts exact multiples only.
bool CMidiQuantizer::IsOnGrid(int32_t value, int32_t grid) const {
    grid = std::max(grid, 1);
    int64_t r = FloorMod(value, grid);
    return r <= m_tolerance || grid - r <= m_tolerance;
}

// The events are kept as pointers and compared by address, never dereferenced through this list.
// An empty list still switches the filter on, and then Skips holds back every event.
void CMidiQuantizer::SetOnlyEvents(std::vector<const CMidiTrackEvent*> events) {
    std::sort(events.begin(), events.end());
    m_onlyEvents = std::move(events);
    m_onlyListed = true;
}

// The two filters add up: with both on, an event changes only when it is marked and listed.
bool CMidiQuantizer::Skips(const CMidiTrackEvent* event) const {
    if (m_markedOnly && !event->IsMarked())
        return true;
    return m_onlyListed && !std::binary_search(m_onlyEvents.begin(), m_onlyEvents.end(), event);
}

void CMidiQuantizer::QuantizeEnds(CMidi& sequence, int32_t startGrid, int32_t endGrid) {
    // The tracks and measures below open groups as well; this one encloses them, so the whole walk
    // belongs together.
    CMidiUndoGroup group(m_transaction, kNoLabel);
    for (int p = 0; p < sequence.GetPartCount(); ++p) {
        CMidiPart* part = sequence.GetPart(p);
        for (int t = 0; part && t < part->GetTrackCount(); ++t)
            if (CMidiTrack* track = part->GetTrack(t))
                QuantizeTrack(*track, startGrid, endGrid, Pass::Ends);
    }
}

void CMidiQuantizer::QuantizeDurations(CMidi& sequence, int32_t startGrid, int32_t durationGrid) {
    CMidiUndoGroup group(m_transaction, kNoLabel);
    for (int p = 0; p < sequence.GetPartCount(); ++p)
        if (CMidiPart* part = sequence.GetPart(p))
            QuantizePartDurations(*part, startGrid, durationGrid);
}

void CMidiQuantizer::QuantizePartDurations(CMidiPart& part, int32_t startGrid, int32_t durationGrid) {
    CMidiUndoGroup group(m_transaction, kNoLabel);
    for (int t = 0; t < part.GetTrackCount(); ++t)
        if (CMidiTrack* track = part.GetTrack(t))
            QuantizeTrack(*track, startGrid, durationGrid, Pass::Durations);
}

void CMidiQuantizer::QuantizeTrackDurations(CMidiTrack& track, int32_t startGrid, int32_t durationGrid) {
    QuantizeTrack(track, startGrid, durationGrid, Pass::Durations);
}

// For Pass::Durations, endGrid carries the duration grid.
void CMidiQuantizer::QuantizeTrack(CMidiTrack& track, int32_t startGrid, int32_t endGrid, Pass pass) {
    CMidiUndoGroup group(m_transaction, kNoLabel);
    // Longer notes may add systems at the end; they are walked too (their notes are on the grid already).
    for (int m = 0; m < track.GetMeasureCount(); ++m)
        if (CMidiMeasure* measure = track.GetMeasure(m))
            QuantizeMeasure(*measure, startGrid, endGrid, pass);
}

// Works measure by measure, so a chord is cut only by a later chord of its own measure, never by
// the first one of the next.
void CMidiQuantizer::UnifyChords(CMidi& sequence) {
    CMidiUndoGroup group(m_transaction, kNoLabel);
    for (int p = 0; p < sequence.GetPartCount(); ++p) {
        CMidiPart* part = sequence.GetPart(p);
        for (int t = 0; part && t < part->GetTrackCount(); ++t) {
            CMidiTrack* track = part->GetTrack(t);
            for (int m = 0; track && m < track->GetMeasureCount(); ++m)
                if (CMidiMeasure* measure = track->GetMeasure(m))
                    UnifyChordsInMeasure(*measure, true);
        }
    }
}

void CMidiQuantizer::QuantizeMeasureEnds(CMidiMeasure& measure, int32_t startGrid, int32_t endGrid) {
    QuantizeMeasure(measure, startGrid, endGrid, Pass::Ends);
}

void CMidiQuantizer::QuantizeMeasureDurations(CMidiMeasure& measure, int32_t startGrid,
                                              int32_t durationGrid) {
    QuantizeMeasure(measure, startGrid, durationGrid, Pass::Durations);
}

// The work list is a copy because moving, lengthening or removing a note can change the measure's
// event list during the loop. Tuplet runs must be found before the first change, since they are
// recognised by the original times. The final sort matters because rounded starts can change the
// order, and both chord grouping and the tuplet search read events in list order.
void CMidiQuantizer::QuantizeMeasure(CMidiMeasure& measure, int32_t startGrid, int32_t endGrid, Pass pass) {
    startGrid = std::max(startGrid, 1);
    endGrid = std::max(endGrid, 1);
    // 1. Every event but end markers and continuation pieces (they follow their chain's first piece).
    std::vector<CMidiTrackEvent*> work;
    for (int i = 0; i < measure.GetEventCount(); ++i) {
        CMidiTrackEvent* event = measure.GetEvent(i);
        if (event->IsNoteOff())
            continue;
        auto* note = dynamic_cast<CMidiNote*>(event);
        if (note && note->GetTiedFrom())
            continue;
        work.push_back(event);
    }
    // 2. Tuplet-like runs keep their times.
    if (m_tuplets)
        ExcludeTupletNotes(measure, std::min(startGrid, endGrid), work);
    // 3. Starts to the nearest start-grid line, lengths by the pass.
    CMidiUndoGroup group(m_transaction, kNoLabel);
    const int32_t systemStart = SystemStartOf(measure);
    for (CMidiTrackEvent* event : work) {
        // An earlier change may have moved the event out of the measure, or removed it.
        if (measure.IndexOfEvent(event) < 0 || Skips(event))
            continue;
        // Positions here are relative to the measure. ChangeTimeAndDuration, MoveNote and
        // ChangeTime get the tick with the system start added, whereas SetTimes gets the bare
        // position.
        const int32_t d = event->GetTimeInMeasure();
        const int32_t s = RoundNearest(d, startGrid);
        const int32_t tick = ClampTicks(int64_t(systemStart) + s);
        if (auto* note = dynamic_cast<CMidiNote*>(event)) {
            // The length covers the whole tie chain. Take both grids as 120, a start of 110 and a
            // length of 200, so s is 120. The ends pass rounds the old end 310 to 360 and
            // subtracts the new start, giving 240. The durations pass ignores the end and rounds
            // 200 itself: 240 in justify mode, 120 in shorten mode.
            const int32_t f = note->GetTiedDuration();
            int64_t n = pass == Pass::Ends ? int64_t(RoundNearest(ClampTicks(int64_t(d) + f), endGrid)) - s
                                           : int64_t(Quantize(f, endGrid));
            // A short note can have both its start and end rounded to the same line, or its length
            // rounded down to 0. With m_keepNotes it then gets one endGrid; otherwise it is
            // removed with its chain.
            if (n < 1 && m_keepNotes)
                n = endGrid;
            if (n < 1)
                RemoveNote(note);
            else if (m_transaction)
                note->ChangeTimeAndDuration(m_transaction, tick, ClampTicks(n));
            else if (CMidiTrack* track = note->GetTrack())
                track->MoveNote(note, tick, ClampTicks(n));
        } else if (s != d) {
            if (m_transaction)
                event->ChangeTime(m_transaction, tick);
            else
                event->SetTimes(s, s);
        }
    }
    // 4. Time order again.
    measure.SortByTime();
}

void CMidiQuantizer::UnifyChordsInMeasure(CMidiMeasure& measure, bool unify) {
    // 1. The notes that start here: continuation pieces of a note of this measure are left out.
    std::vector<CMidiNote*> candidates;
    // A continuation piece tied from another measure stays a candidate and joins the chord at its
    // position here.
    for (int i = 0; i < measure.GetEventCount(); ++i) {
        CMidiTrackEvent* event = measure.GetEvent(i);
        auto* note = event->IsNoteOff() ? nullptr : dynamic_cast<CMidiNote*>(event);
        if (note && !(note->GetTiedFrom() && note->GetTiedFrom()->GetMeasure() == &measure))
            candidates.push_back(note);
    }
    CMidiUndoGroup group(m_transaction, kNoLabel);
    std::vector<CMidiNote*> chord;
    int32_t chordStart = 0;
    // Needs a non-empty chord, since justify mode divides by its size. Example in justify mode:
    // lengths 480 and 240 at start 0 give a common length of 360; if the next chord starts at 300,
    // the notes are then cut to 300. A common length below 1 removes the notes, and their slots
    // become null so that the cut does not touch them.
    auto finishChord = [&](int32_t nextStart) {
        int64_t longest = INT32_MIN, shortest = INT32_MAX, sum = 0;
        // Filtered notes still count towards the common length, although they keep their own.
        for (CMidiNote* note : chord) {
            int32_t length = note->GetTiedDuration();
            longest = std::max<int64_t>(longest, length);
            shortest = std::min<int64_t>(shortest, length);
            sum += length;
        }
        int64_t common = m_mode == kModeLengthen  ? longest
                         : m_mode == kModeJustify ? sum / int64_t(chord.size())
                                                  : shortest;
        if (unify && chord.size() >= 2) {
            for (CMidiNote*& note : chord) {
                if (Skips(note))
                    continue;
                if (common < 1) {
                    RemoveNote(note);
                    note = nullptr;
                } else {
                    SetTiedDuration(note, ClampTicks(common));
                }
            }
        }
        // 2. A chord that reaches into the next one is cut where that one starts.
        if (int64_t(nextStart) < int64_t(chordStart) + common)
            for (CMidiNote* note : chord)
                if (note && !Skips(note))
                    SetTiedDuration(note, nextStart - chordStart);
        chord.clear();
    };
    for (CMidiNote* note : candidates) {
        // Finishing an earlier chord may have removed this note or taken it out of the measure, so
        // its membership is checked before its time is read.
        if (measure.IndexOfEvent(note) < 0)
            continue;
        const int32_t start = note->GetTimeInMeasure();
        // Grouping relies on the events being in time order: only a later start closes the chord,
        // and chordStart stays that of its first note.
        if (!chord.empty() && start > chordStart)
            finishChord(start);
        // 3. The candidate joins the chord, or starts the next one; the last chord keeps its lengths.
        if (chord.empty())
            chordStart = start;
        chord.push_back(note);
    }
    // 5. Time order again.
    measure.SortByTime();
}

// Returns early on an equal length, so unchanged notes add no step to the transaction. Without a
// transaction, a note that has no track is left as it is.
void CMidiQuantizer::SetTiedDuration(CMidiNote* note, int32_t duration) {
    if (note->GetTiedDuration() == duration)
        return;
    if (m_transaction)
        note->ChangeTiedDuration(m_transaction, duration);
    else if (CMidiTrack* track = note->GetTrack())
        track->SetNoteDuration(note, duration);
}

void CMidiQuantizer::RemoveNote(CMidiNote* note) {
    if (m_transaction) {
        note->Remove(m_transaction);
        return;
    }
    // The continuation pieces go first, so no piece is left behind without its chain's first piece.
    std::vector<CMidiNote*> pieces;
    // All pieces are collected before the first deletion, so no link is read from a deleted piece.
    // The test against the first note stops a chain that leads back to it, and the limit on the
    // count ends any other loop of ties.
    for (CMidiNote* piece = note->GetTiedTo(); piece && piece != note && pieces.size() < 100000;
         piece = piece->GetTiedTo())
        pieces.push_back(piece);
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
        (*it)->DeleteFromMeasure();
    note->DeleteFromMeasure();
}

void CMidiQuantizer::ExcludeTupletNotes(CMidiMeasure& measure, int32_t grid,
                                        std::vector<CMidiTrackEvent*>& list) const {
    if (!m_tuplets)
        return;
    std::vector<CMidiTupletRun> runs;
    // Looks for two in the time of three: a straight grid of 120 gives a tuplet grid of 2 * 120 /
    // 3 = 80.
    FindTupletRuns(runs, measure, 2, 3, grid);
    for (const CMidiTupletRun& run : runs)
        for (const CMidiTupletEntry& entry : run.entries)
            if (entry.note)
                list.erase(std::remove(list.begin(), list.end(), entry.note), list.end());
}

// After an accepted run the search goes on behind its last note, so two runs never share a note.
// After a rejected one it goes on behind the candidate alone, which lets the notes that were tried
// with it start a run themselves. Either way it moves forward in the list, so the loop ends.
void CMidiQuantizer::FindTupletRuns(std::vector<CMidiTupletRun>& runs, CMidiMeasure& measure, int32_t ratio,
                                    int32_t timeOf, int32_t grid) const {
    grid = std::max(grid, 1);
    const int32_t tupletGrid =
        ClampTicks(std::max<int64_t>(timeOf > 0 ? int64_t(ratio) * grid / timeOf : grid, 1));
    CMidiNote* candidate = FindTupletCandidate(measure, nullptr, grid);
    while (candidate) {
        CMidiTupletRun run;
        run.ratio = ratio;
        run.timeOf = timeOf;
        CMidiNote* last = candidate;
        if (BuildTupletRun(run, measure, candidate, grid, tupletGrid, last)) {
            runs.push_back(std::move(run));
            candidate = FindTupletCandidate(measure, last, grid);
        } else {
            candidate = FindTupletCandidate(measure, candidate, grid);
        }
    }
}

// Lengths are rounded by the current mode, so the same notes can form a run in one mode and not in
// another. Entries, start and total are reset here, while ratio and timeOf stay as the caller set
// them. On false, the run may be partly filled and is to be discarded.
bool CMidiQuantizer::BuildTupletRun(CMidiTupletRun& run, CMidiMeasure& measure, CMidiNote* first,
                                    int32_t grid, int32_t tupletGrid, CMidiNote*& last) const {
    grid = std::max(grid, 1);
    tupletGrid = std::max(tupletGrid, 1);
    last = first;
    run.entries.clear();
    auto add = [&run](CMidiNote* note, int32_t length) {
        run.entries.push_back({note, length});
        run.total = ClampTicks(int64_t(run.total) + length);
    };
    // 1. The first note.
    run.start = first->GetTimeInMeasure();
    run.total = 0;
    add(first, Quantize(first->GetTiedDuration(), tupletGrid));
    // 2. A start off the straight grid takes a leading rest from the end of the note before.
    if (!IsOnGrid(run.start, grid)) {
        // Stays 0, the measure start, when no note comes before. Otherwise the nearest earlier
        // note in the list decides, continuation pieces included, and its own duration is used
        // rather than that of its chain.
        int32_t previousEnd = 0;
        const int index = measure.IndexOfEvent(first);
        for (int i = index - 1; i >= 0; --i) {
            CMidiTrackEvent* event = measure.GetEvent(i);
            auto* note = event->IsNoteOff() ? nullptr : dynamic_cast<CMidiNote*>(event);
            if (note) {
                previousEnd = ClampTicks(int64_t(note->GetTimeInMeasure()) + note->GetDuration());
                break;
            }
        }
        const int32_t gap = ClampTicks(int64_t(run.start) - previousEnd);
        // With a grid of 120, a tuplet grid of 80 and a tolerance of 10, a note at 80 after a
        // previous end at 0 has a gap of 80. That lies on the tuplet grid, so a rest of 80 goes in
        // front and the run starts at 0. A gap off the tuplet grid, or one within the tolerance,
        // rejects the run.
        if (gap < 1 || gap <= m_tolerance || !IsOnGrid(gap, tupletGrid))
            return false;
        const int32_t rest = Quantize(gap, tupletGrid);
        run.entries.insert(run.entries.begin(), {nullptr, rest});
        run.total = ClampTicks(int64_t(run.total) + rest);
        run.start = ClampTicks(int64_t(run.start) - rest);
    }
    // 3. Further notes (with the rests between them) until the run fills whole grid cells.
    while (!IsOnGrid(run.total, grid) || run.entries.size() < 2) {
        CMidiNote* next = FindTupletCandidate(measure, last, grid);
        if (!next)
            break;
        // Measured from the end of the rounded entries, not from the real end of the last note, so
        // rounding differences do not pile up. An overlap or a gap within the tolerance adds no
        // rest.
        const int64_t gap = int64_t(next->GetTimeInMeasure()) - (int64_t(run.start) + run.total);
        if (gap > m_tolerance) {
            const int32_t rest = Quantize(ClampTicks(gap), tupletGrid);
            if (rest >= 1)
                add(nullptr, rest);
        }
        add(next, Quantize(next->GetTiedDuration(), tupletGrid));
        last = next;
    }
    // 4. A trailing rest up to the next note-on or the measure end.
    if (!IsOnGrid(run.total, grid)) {
        int64_t end = measure.GetLength();
        // If the last note is not in the list, the index is -1 and i starts at 0; the i > 0 test
        // then skips the search and the measure length stands.
        for (int i = measure.IndexOfEvent(last) + 1; i > 0 && i < measure.GetEventCount(); ++i) {
            CMidiTrackEvent* event = measure.GetEvent(i);
            if (!event->IsNoteOff() && dynamic_cast<CMidiNote*>(event)) {
                end = event->GetTimeInMeasure();
                break;
            }
        }
        // When the run already reaches or passes that end, the rest comes out below 1 and the run
        // is rejected.
        const int32_t rest = Quantize(ClampTicks(end - (int64_t(run.start) + run.total)), tupletGrid);
        if (rest < 1)
            return false;
        add(nullptr, rest);
    }
    // 5. The run counts when it ends on the straight grid.
    return !run.entries.empty() && IsOnGrid(run.total, grid);
}

CMidiNote* CMidiQuantizer::FindTupletCandidate(CMidiMeasure& measure, CMidiTrackEvent* after,
                                               int32_t grid) const {
    grid = std::max(grid, 1);
    int from = 0;
    if (after) {
        const int index = measure.IndexOfEvent(after);
        // An event that is no longer in the measure gives no position to go on from, so the search
        // ends instead of starting over.
        if (index < 0)
            return nullptr;
        from = index + 1;
    }
    for (int i = from; i < measure.GetEventCount(); ++i) {
        CMidiNote* note = ChainHead(measure.GetEvent(i));
        if (!note)
            continue;
        // The duration test keeps notes whose length lies near a multiple of the straight grid.
        const int32_t r = note->GetTiedDuration() % grid;
        // The comparison is strict, unlike in IsOnGrid: a tolerance of 1 admits exact multiples
        // only, and 0 admits no note at all.
        if (-m_tolerance < r && r < m_tolerance)
            return note;
    }
    return nullptr;
}
