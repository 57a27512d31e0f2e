/*
 * Keeps track of the MIDI events one group has generated and replaces them while reusing existing
 * events where it can. The list holds plain pointers to events their measures own, so deletion
 * goes through Destroy, which drops the pointer before the event dies. To regenerate, a caller
 * builds a CMidiGeneratedRun over one measure, calls GenerateNote for each wanted note, which
 * first tries to take an event from the run, and then calls Finish to delete what was left over.
 * TakeTie and HandOverTie carry a source note's outgoing tie across to the last generated note.
 */
#include "midi/model/MidiGeneratedList.h"

#include <algorithm>

#include "midi/model/MidiNote.h"
#include "midi/model/MidiNoteGroup.h"
#include "midi/model/MidiOrdering.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "platform/Arithmetic.h"

CMidiTrackEvent* CMidiGeneratedList::Get(int i) const {
    return i >= 0 && i < GetCount() ? m_entries[size_t(i)] : nullptr;
}

CMidiNote* CMidiGeneratedList::GetNote(int i) const {
    return dynamic_cast<CMidiNote*>(Get(i));
}

bool CMidiGeneratedList::Contains(const CMidiTrackEvent* event) const {
    return event && std::find(m_entries.begin(), m_entries.end(), event) != m_entries.end();
}

// Gives the half-open index range of the first unbroken stretch of entries in the measure; entries
// of that measure behind another measure's are not covered. Without a match both indexes equal the
// entry count, an empty range.
std::pair<size_t, size_t> CMidiGeneratedList::FindRun(const CMidiMeasure* measure) const {
    auto first = std::find_if(m_entries.begin(), m_entries.end(), [measure](const CMidiTrackEvent* event) {
        return event->GetMeasure() == measure;
    });
    auto end = std::find_if(first, m_entries.end(), [measure](const CMidiTrackEvent* event) {
        return event->GetMeasure() != measure;
    });
    return {size_t(first - m_entries.begin()), size_t(end - m_entries.begin())};
}

void CMidiGeneratedList::RemoveAll() {
    // A copy is passed because Destroy erases from m_entries while it walks its argument.
    std::vector<CMidiTrackEvent*> all = m_entries;
    Destroy(all);
}

void CMidiGeneratedList::RemoveIn(const CMidiMeasure* measure) {
    std::vector<CMidiTrackEvent*> doomed;
    for (CMidiTrackEvent* event : m_entries) {
        if (event->GetMeasure() == measure) {
            // A note tied over the bar line takes its listed continuations in later measures with
            // it. Pieces in this same measure get collected twice, which Destroy tolerates.
            for (CMidiTrackEvent* piece : WithPieces(event))
                doomed.push_back(piece);
        }
    }
    Destroy(doomed);
}

void CMidiGeneratedList::RemoveRange(size_t first, size_t end) {
    if (first >= m_entries.size())
        return;
    const CMidiMeasure* measure = m_entries[first]->GetMeasure();
    std::vector<CMidiTrackEvent*> doomed;
    // Stops at the first entry of another measure, even short of end. Deleting waits until the
    // loop is over, since Destroy shifts the indexes.
    for (size_t i = first; i < std::min(end, m_entries.size()) && m_entries[i]->GetMeasure() == measure;
         ++i) {
        for (CMidiTrackEvent* piece : WithPieces(m_entries[i]))
            doomed.push_back(piece);
    }
    Destroy(doomed);
}

void CMidiGeneratedList::Purge(const std::vector<CMidiMeasure*>& measures) {
    // A piece split off a note at a bar line counts where its chain starts.
    auto home = [](CMidiTrackEvent* event) {
        auto* note = dynamic_cast<CMidiNote*>(event);
        return note ? note->GetFirstTiedNote()->GetMeasure() : event->GetMeasure();
    };
    // With an empty measures vector every entry is doomed.
    std::vector<CMidiTrackEvent*> doomed;
    for (CMidiTrackEvent* event : m_entries) {
        if (std::find(measures.begin(), measures.end(), home(event)) == measures.end())
            doomed.push_back(event);
    }
    Destroy(doomed);
}

bool CMidiGeneratedList::Remove(CMidiTrackEvent* event) {
    if (!Contains(event))
        return false;
    Destroy(WithPieces(event));
    return true;
}

void CMidiGeneratedList::Sort() {
    SortMidiEvents(m_entries, false);
}

void CMidiGeneratedList::Adopt(CMidiTrackEvent* event) {
    if (!event || Contains(event))
        return;
    event->SetGeneratingGroup(m_owner);
    m_entries.push_back(event);
    Sort();
}

void CMidiGeneratedList::AdoptContinuations(CMidiNote* note) {
    // Starts behind the given note and stops at the first piece that has a counterpart or belongs
    // to another group, leaving it untouched. A piece already marked with this owner is listed if
    // missing, and the walk goes on.
    for (CMidiNote* piece = note ? note->GetTiedTo() : nullptr; piece; piece = piece->GetTiedTo()) {
        if (piece->GetCounterpart())
            break;
        if (piece->GetGeneratingGroup() == m_owner) {
            if (!Contains(piece))
                m_entries.push_back(piece);
            continue;
        }
        if (piece->GetGeneratingGroup())
            break;
        piece->SetGeneratingGroup(m_owner);
        m_entries.push_back(piece);
    }
    Sort();
}

// Only forgets the event and deletes nothing. During Destroy the doomed entries are already
// erased, so the call is ignored.
void CMidiGeneratedList::Release(CMidiTrackEvent* event) {
    if (m_removing)
        return;
    auto found = std::find(m_entries.begin(), m_entries.end(), event);
    if (found != m_entries.end())
        m_entries.erase(found);
}

std::vector<CMidiTrackEvent*> CMidiGeneratedList::WithPieces(CMidiTrackEvent* event) const {
    std::vector<CMidiTrackEvent*> pieces{event};
    auto* note = dynamic_cast<CMidiNote*>(event);
    // Follows the ties only while the pieces are listed, and stops at one already collected, so a
    // circular chain ends too.
    for (CMidiNote* piece = note ? note->GetTiedTo() : nullptr;
         piece && Contains(piece) && std::find(pieces.begin(), pieces.end(), piece) == pieces.end();
         piece = piece->GetTiedTo())
        pieces.push_back(piece);
    // Last piece first: for A tied to B tied to C the result is C, B, A, so a piece is deleted
    // before the one that ties to it.
    std::reverse(pieces.begin(), pieces.end());
    return pieces;
}

void CMidiGeneratedList::Destroy(const std::vector<CMidiTrackEvent*>& events) {
    if (events.empty())
        return;
    std::vector<CMidiTrackEvent*> doomed;
    for (CMidiTrackEvent* event : events) {
        // The lookup compares pointers without reading the event, so a duplicate in the argument
        // is deleted once and skipped the second time.
        auto found = std::find(m_entries.begin(), m_entries.end(), event);
        if (found == m_entries.end())
            continue;
        m_entries.erase(found);
        doomed.push_back(event);
    }
    // The earlier value is put back at the end, so a nested Destroy does not clear the flag while
    // an outer one is still deleting.
    const bool wasRemoving = m_removing;
    m_removing = true;
    for (CMidiTrackEvent* event : doomed) {
        // The event no longer belongs to the group: it must not call back into a list that forgot it.
        event->SetGeneratingGroup(nullptr);
        if (CMidiMeasure* measure = event->GetMeasure())
            measure->DeleteEvent(event);
        else
            delete event;
    }
    m_removing = wasRemoving;
}

bool CMidiGeneratedList::FileNew(std::unique_ptr<CMidiTrackEvent> event, CMidiMeasure* measure,
                                 int32_t tick) {
    CMidiSystem* system = measure ? measure->GetSystem() : nullptr;
    if (!system)
        return false;
    // The position is clamped into the measure, in 64 bits so the subtraction cannot overflow.
    // With a system start of 1920 and a length of 1920, tick 4000 gives 2080 and becomes 1919; a
    // measure of length 0 gives 0.
    const int64_t relative =
        std::clamp<int64_t>(int64_t(tick) - system->GetStartTick(), 0, std::max(measure->GetLength() - 1, 0));
    event->SetTimes(int32_t(relative), int32_t(relative));
    event->SetGeneratingGroup(m_owner);
    CMidiTrackEvent* raw = event.get();
    if (!measure->AddEvent(std::move(event)))
        return false;
    m_entries.push_back(raw);
    return true;
}

int32_t CMidiGeneratedList::NewId(const CMidiMeasure* measure) {
    CMidiTrack* track = measure ? measure->GetTrack() : nullptr;
    CMidiPart* part = track ? track->GetPart() : nullptr;
    CMidi* midi = part ? part->GetMidi() : nullptr;
    return midi ? midi->NewObjectId() : 0;
}

CMidiNote* CMidiGeneratedList::GenerateNote(CMidiGeneratedRun& run, const CMidiNote& source, int32_t tick,
                                            int32_t length, CMidiNote* previous) {
    CMidiMeasure* measure = run.GetMeasure();
    CMidiTrack* track = measure ? measure->GetTrack() : nullptr;
    if (!track || length <= 0)
        return nullptr;
    // The filter accepts notes only, which the static_cast relies on.
    auto* note = static_cast<CMidiNote*>(
        run.Take(*this, [](const CMidiTrackEvent* event) { return dynamic_cast<const CMidiNote*>(event); }));
    if (note) {
        // A tie the note was handed last time goes back to its owner before the note is moved: the track
        // would otherwise take the tied note for a piece of this one.
        if (CMidiNote* tied = note->GetTiedTo(); tied && tied->GetGeneratingGroup() != m_owner)
            note->SetTiedTo(nullptr);
        note->CopyFrom(source);
    } else {
        auto created = std::make_unique<CMidiNote>(NewId(measure), source);
        note = created.get();
        // Filed with equal start and end times at a clamped tick; MoveNote below gives it the real
        // tick and length.
        if (!FileNew(std::move(created), measure, tick))
            return nullptr;
        note->SetInstrumentUse(source.GetInstrument());
    }
    note->SetGeneratingGroup(m_owner);
    if (!track->MoveNote(note, tick, length)) {
        // Deletes the note with its listed pieces, whether new or reused, so a note that could not
        // be placed does not linger.
        Remove(note);
        return nullptr;
    }
    // Continuations tied behind the moved note must be listed as well, or a later removal would
    // leave them in their measures.
    AdoptContinuations(note);
    if (previous)
        previous->SetChainNext(note);
    return note;
}

void CMidiGeneratedList::Finish(CMidiGeneratedRun& run, const std::vector<CMidiMeasure*>& measures) {
    for (CMidiTrackEvent* event : run.Leftovers()) {
        // Destroying one leftover's chain may already have deleted another leftover, so membership
        // is tested before WithPieces reads the event.
        if (Contains(event))
            Destroy(WithPieces(event));
    }
    Purge(measures);
    Sort();
}

CMidiNote* CMidiGeneratedList::TakeTie(CMidiNote* source) {
    CMidiNote* tied = source ? source->GetTiedTo() : nullptr;
    // The source is untied here so that it can be reshaped alone; the caller keeps the returned
    // note for HandOverTie.
    if (tied)
        source->SetTiedTo(nullptr);
    return tied;
}

void CMidiGeneratedList::HandOverTie(CMidiNote* last, CMidiNote* tied, bool always, bool sameKey) {
    if (!last || !tied)
        return;
    // The last piece, when the note was split at bar lines.
    last = last->GetLastTiedNote();
    if (last == tied)
        return;
    // A last note at 480 lasting 240 meets a tied note at 720. If they do not meet, or sameKey is
    // set and the keys differ, the two are only chained, unless always forces the tie.
    const bool meets = int64_t(last->GetTime()) + last->GetDuration() == tied->GetTime();
    if (always || (meets && (!sameKey || last->GetKey() == tied->GetKey())))
        last->SetTiedTo(tied);
    else
        last->SetChainNext(tied);
}

CMidiGeneratedRun::CMidiGeneratedRun(const CMidiGeneratedList& list, CMidiMeasure* measure)
    : m_measure(measure) {
    for (int i = 0; i < list.GetCount(); ++i) {
        CMidiTrackEvent* event = list.Get(i);
        if (event->GetMeasure() != measure)
            continue;
        // A continuation of a listed note is not offered for reuse by itself, since it is handled
        // together with the note it is tied from.
        if (auto* note = dynamic_cast<CMidiNote*>(event);
            note && note->GetTiedFrom() && list.Contains(note->GetTiedFrom()))
            continue;
        m_reusable.push_back(event);
    }
}

std::vector<CMidiTrackEvent*> CMidiGeneratedRun::Leftovers() const {
    // Reusable events from m_next on are joined to those in m_left; Finish deletes the result.
    std::vector<CMidiTrackEvent*> left = m_left;
    left.insert(left.end(), m_reusable.begin() + std::ptrdiff_t(m_next), m_reusable.end());
    return left;
}
