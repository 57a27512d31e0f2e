/*
 * Places the notes of one tablature slice on strings by trying all rising assignments and keeping
 * the cheapest. Assign is the full pass: it gathers and sorts the notes, deletes those beyond the
 * string count, then enumerates, scores and writes. The steps share m_notes and m_candidates and
 * build on each other, since Enumerate expects sorted notes, Score fills in the costs that
 * ApplyBest compares, and SetNotes discards earlier candidates. The notes are not changed until
 * ApplyBest, apart from deletions in Assign.
 */
#include "score/layout/TabFingering.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"

namespace {

// The lowest fret of the event's tablature chords; kNoFret without one.
int32_t LowestFretOf(const CVerticalEventChunk& event) {
    // kNoFret serves as the starting value of the minimum, so it has to be larger than any real
    // fret.
    int32_t lowest = CTabulatureStemChunk::kNoFret;
    for (int32_t slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
        if (const auto* chord = dynamic_cast<const CTabulatureStemChunk*>(event.GetVoiceChunk(slot)))
            lowest = std::min(lowest, chord->GetLowestFret());
    return lowest;
}

} // namespace

int32_t CTabFingering::GetStringCount() const {
    return m_measure ? std::max(m_measure->GetParam(CMeasure::ParamLineCount), 0) : 0;
}

int32_t CTabFingering::OpenPitch(int32_t string) const {
    return m_measure ? m_measure->GetTabStringPitch(string, 0) : 0;
}

void CTabFingering::Assign(COperationTransaction* transaction, CVerticalEventChunk* event,
                           int32_t handPosition) {
    // Results of an earlier call are dropped first, so an early return leaves no stale notes or
    // candidates behind.
    m_notes.clear();
    m_candidates.clear();
    m_measure = nullptr;
    if (!event || !event->GetMeasure())
        return;
    if (handPosition < 0) {
        const CVerticalEventChunk* previous = event->GetPreviousVe(false, false);
        const int32_t lowest = previous ? LowestFretOf(*previous) : CTabulatureStemChunk::kNoFret;
        // The comparison also catches kNoFret, so a previous event without tablature chords gives
        // hand position 0.
        handPosition = lowest > kHighestFret ? 0 : lowest;
    }
    std::vector<CTabulatureNoteChunk*> notes;
    for (int32_t slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot)
        if (const auto* chord = dynamic_cast<const CTabulatureStemChunk*>(event->GetVoiceChunk(slot)))
            chord->CollectNotes(notes);
    SetNotes(event->GetMeasure(), std::move(notes));
    const int32_t strings = GetStringCount();
    // A staff without strings has nowhere to put a note: its notes are left as they are.
    if (strings <= 0 || m_notes.empty())
        return;
    // The playable range runs from the open first string to 24 frets above the open last one: open
    // pitches of 40 and 64 give 40..88.
    SortNotes(OpenPitch(0), OpenPitch(strings - 1) + kHighestFret);
    // Notes outside the range were sorted to the end, so they are the first to go. Each is taken
    // off the list before it is deleted, which keeps m_notes free of dangling pointers.
    while (m_notes.size() > size_t(strings)) {
        CTabulatureNoteChunk* highest = m_notes.back();
        m_notes.pop_back();
        highest->DeleteWithUndo(transaction, 0);
    }
    Enumerate();
    Score(handPosition);
    ApplyBest(transaction);
}

void CTabFingering::SetNotes(const CMeasure* measure, std::vector<CTabulatureNoteChunk*> notes) {
    m_measure = measure;
    m_notes = std::move(notes);
    m_candidates.clear();
}

void CTabFingering::SortNotes(int32_t lowest, int32_t highest) {
    // All pitches outside the range share one key, so only the voice orders them: with 40..88,
    // pitches 38, 45 and 90 sort as 45 first, then the other two by descending voice.
    auto key = [&](const CTabulatureNoteChunk* note) {
        const int32_t pitch = note->GetMidiPitch(false);
        return pitch < lowest || pitch > highest ? std::numeric_limits<int32_t>::max() : pitch;
    };
    std::stable_sort(m_notes.begin(), m_notes.end(),
                     [&](const CTabulatureNoteChunk* a, const CTabulatureNoteChunk* b) {
                         const int32_t ka = key(a);
                         const int32_t kb = key(b);
                         if (ka != kb)
                             return ka < kb;
                         return a->GetVoice() > b->GetVoice();
                     });
}

void CTabFingering::Enumerate() {
    m_candidates.clear();
    const int32_t strings = GetStringCount();
    // More notes than strings leave no candidates, and ApplyBest then returns false.
    if (m_notes.empty() || strings <= 0 || m_notes.size() > size_t(strings))
        return;
    FingeringCandidate partial;
    partial.notesByString.assign(size_t(strings), nullptr);
    partial.fretByString.assign(size_t(strings), -1);
    EnumerateFrom(0, 0, partial);
}

// Backtracks over one shared partial assignment: it places a note, recurses for the next one on
// the strings above, then frees the string again. Three notes on six strings give 20 candidates.
void CTabFingering::EnumerateFrom(size_t note, int32_t firstString, FingeringCandidate& partial) {
    if (note == m_notes.size()) {
        m_candidates.push_back(partial);
        return;
    }
    const auto strings = int32_t(partial.notesByString.size());
    const auto left = int32_t(m_notes.size() - note);
    // Each later note needs a string of its own above this one.
    for (int32_t string = firstString; string <= strings - left; ++string) {
        // A pitch below the open string gives a negative fret, which is kept and made expensive in
        // Score. A fret of -1 can therefore belong to a real note, so a free string is recognised
        // by its null note.
        const int64_t fret = int64_t(m_notes[note]->GetMidiPitch(false)) - OpenPitch(string);
        partial.notesByString[size_t(string)] = m_notes[note];
        partial.fretByString[size_t(string)] =
            int32_t(std::clamp<int64_t>(fret, -kNegativeFretCost, kNegativeFretCost));
        EnumerateFrom(note + 1, string + 1, partial);
        partial.notesByString[size_t(string)] = nullptr;
        partial.fretByString[size_t(string)] = -1;
    }
}

void CTabFingering::Score(int32_t handPosition) {
    for (FingeringCandidate& candidate : m_candidates) {
        int64_t cost = 0;
        int32_t lowest = std::numeric_limits<int32_t>::max();
        int32_t highest = std::numeric_limits<int32_t>::min();
        for (size_t string = 0; string < candidate.notesByString.size(); ++string) {
            if (!candidate.notesByString[string])
                continue;
            const int32_t fret = candidate.fretByString[string];
            if (fret < 0)
                cost += kNegativeFretCost;
            const int32_t limit = string <= 1   ? kHighFretLowStrings
                                  : string == 2 ? kHighFretThirdString
                                                : kHighFretOtherStrings;
            if (fret > limit)
                cost += kHighFretCost;
            // Example: hand position 5 with frets 5 and 7 costs 0 + 5 and 2 + 7. The span of 2 is
            // free and the lowest fret adds 5, 19 in all.
            cost += std::llabs(int64_t(handPosition) - fret) + fret;
            // Open strings need no finger, so they do not count towards the span.
            if (fret != 0) {
                lowest = std::min(lowest, fret);
                highest = std::max(highest, fret);
            }
        }
        // False when all notes are on open strings, as the two starting values are then still in
        // place.
        if (lowest <= highest) {
            const int64_t span = int64_t(highest) - lowest;
            // Spans up to 3 are free, but a larger one is charged in full: a span of 4 costs 400,
            // not 100.
            if (span > kComfortableSpan)
                cost += span * kSpanCost;
            cost += lowest;
        }
        candidate.cost = int32_t(std::clamp<int64_t>(cost, 0, std::numeric_limits<int32_t>::max()));
    }
}

// On equal costs the earlier candidate stays, which is the one that puts the lower notes on lower
// strings.
bool CTabFingering::ApplyBest(COperationTransaction* transaction) {
    const FingeringCandidate* best = nullptr;
    for (const FingeringCandidate& candidate : m_candidates)
        if (!best || candidate.cost < best->cost)
            best = &candidate;
    if (!best)
        return false;
    // A copy: the parameter changes re-arrange the event, never the candidates, but the notes are written
    // from a stable list.
    const FingeringCandidate chosen = *best;
    for (size_t string = 0; string < chosen.notesByString.size(); ++string) {
        CTabulatureNoteChunk* note = chosen.notesByString[string];
        if (!note)
            continue;
        note->SetParamWithUndo(transaction, CTabulatureNoteChunk::ParamFret, chosen.fretByString[string]);
        note->SetParamWithUndo(transaction, CTabulatureNoteChunk::ParamString, int32_t(string));
    }
    return true;
}
