/*
 * Staggers the starts of a chain's notes, one measure per pass. Each pass computes the roll for
 * the whole chain from the spans NoteSpanAsBuilt gives, yet moves just the notes lying in its own
 * measure, so passes over different measures arrive at the same starts. That is why the
 * invalidating methods mark the measures of the whole chain. Membership and order come from
 * GetChainGroups throughout.
 */
#include "midi/model/MidiArpeggio.h"

#include <algorithm>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiScoreBuilder.h"
#include "midi/model/MidiTrack.h"
#include "score/model/ArpeggioChunk.h"

// Built anew on each call in chain order. Chain members without an arpeggio group as counterpart
// are skipped, so the list can be empty.
std::vector<CMidiArpeggio*> CMidiArpeggio::GetChainGroups() const {
    std::vector<CMidiArpeggio*> groups;
    const auto* arpeggio = dynamic_cast<const CArpeggioChunk*>(GetCounterpart());
    if (!arpeggio) {
        groups.push_back(const_cast<CMidiArpeggio*>(this));
        return groups;
    }
    for (CArpeggioChunk* member : arpeggio->GetChain()) {
        if (auto* group = dynamic_cast<CMidiArpeggio*>(member->GetCounterpart()))
            groups.push_back(group);
    }
    return groups;
}

bool CMidiArpeggio::PlaysChain() const {
    const std::vector<CMidiArpeggio*> groups = GetChainGroups();
    return !groups.empty() && groups.front() == this;
}

// Measures come in the order their notes are met, each once; notes that lie in no measure are
// passed over.
void CMidiArpeggio::GetMeasures(std::vector<CMidiMeasure*>& measures) const {
    measures.clear();
    for (const CMidiArpeggio* group : GetChainGroups()) {
        for (int i = 0; i < group->GetNoteCount(); ++i) {
            CMidiMeasure* measure = group->GetNote(i)->GetMeasure();
            if (measure && std::find(measures.begin(), measures.end(), measure) == measures.end())
                measures.push_back(measure);
        }
    }
}

void CMidiArpeggio::InvalidateMeasures() {
    std::vector<CMidiMeasure*> measures;
    GetMeasures(measures);
    for (CMidiMeasure* measure : measures)
        measure->MarkChanged(false);
}

void CMidiArpeggio::ApplyToMeasure(CMidiMeasure* measure) {
    CMidiNoteGroup::ApplyToMeasure(measure);
    InvalidateMeasures();
}

void CMidiArpeggio::Apply(CMidiMeasure* measure) {
    const auto* arpeggio = dynamic_cast<const CArpeggioChunk*>(GetCounterpart());
    if (!arpeggio || !measure || !PlaysChain())
        return;
    // The notes of the whole chain, from its first arpeggio to its last. Their starts and ends are those the
    // score gives: the notes of another measure may have been rolled by that measure's pass already.
    struct SNote {
        CMidiNote* note;
        int32_t start;
        int32_t end;
    };
    std::vector<SNote> notes;
    for (const CMidiArpeggio* group : GetChainGroups()) {
        for (int i = 0; i < group->GetNoteCount(); ++i) {
            SNote entry{group->GetNote(i), 0, 0};
            NoteSpanAsBuilt(entry.note, entry.start, entry.end);
            notes.push_back(entry);
        }
    }
    if (notes.empty())
        return;
    // One note starting elsewhere cancels the roll for the whole chain, not just for itself.
    const int64_t t0 = notes.front().start;
    int64_t end = notes.front().end;
    for (const SNote& entry : notes) {
        if (entry.start != t0)
            return;
        end = std::min<int64_t>(end, entry.end);
    }
    if (t0 >= end)
        return;
    // With starts at 0, the earliest end at 480 and a roll length of 64, the spread is 480 * 64 /
    // 128 = 240.
    const int64_t spread = (end - t0) * arpeggio->GetRollLength() / 128;
    // Lowest key first (equal keys in chain order); a downward arpeggio from the highest.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const SNote& a, const SNote& b) { return a.note->GetKey() < b.note->GetKey(); });
    if (arpeggio->GetDirection() == 1)
        std::reverse(notes.begin(), notes.end());
    // Counts distinct keys; comparing neighbours is enough because the list is sorted.
    int count = 1;
    for (size_t i = 1; i < notes.size(); ++i) {
        if (notes[i].note->GetKey() != notes[i - 1].note->GetKey())
            ++count;
    }
    if (notes.front().note->GetKey() == notes.back().note->GetKey() || spread <= 0)
        return;
    // Dividing by the count, not by the gaps between keys, starts the last key one step before the
    // spread ends: 240 over three keys gives 0, 80 and 160.
    const double step = double(spread) / count;
    double x = double(t0);
    for (size_t i = 0; i < notes.size(); ++i) {
        CMidiNote* note = notes[i].note;
        // Advances before the skips below, so a note left alone still takes its place in the roll.
        if (i > 0 && note->GetKey() != notes[i - 1].note->GetKey())
            x += step;
        CMidiTrack* track = note->GetTrack();
        if (note->GetMeasure() != measure || note->GetTiedFrom() || !track || !note->IsGroupEffective(this))
            continue;
        const auto start = int64_t(x + 0.5);
        // The note keeps its end; a note tied on keeps its tie and the chain's end.
        const int64_t length = int64_t(note->GetTiedDuration()) - (start - note->GetTime());
        // A note already at its rolled start is left as it is, so repeating the pass does not
        // shorten it again.
        if (start == note->GetTime() || int64_t(note->GetTime()) + note->GetDuration() - start <= 0 ||
            length <= 0)
            continue;
        // Read before the move and written back after it, so the roll alters the played position
        // and leaves the notated one.
        const int32_t notatedTime = note->GetNotatedTimeInMeasure();
        const int32_t notatedDuration = note->GetNotatedDuration();
        track->MoveNote(note, int32_t(start), int32_t(length));
        note->SetNotatedTime(notatedTime);
        note->SetNotatedDuration(notatedDuration);
    }
}
