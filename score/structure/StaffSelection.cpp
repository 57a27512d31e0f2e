// The staff's edits of the selection: stems, permanent voices, the caller's passes over selected chords and
// vertical events, and beaming or unbeaming the selected chords.

#include <memory>
#include <vector>

#include "midi/model/MidiTrack.h"
#include "score/model/DurationChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/LongChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"

namespace {

// Note-value code of a quarter: only shorter values take a beam.
constexpr int32_t kQuarterCode = 4;
constexpr uint32_t kTagVertical = MakeTag("vert");

// Accepts tabulature stems as well as ordinary ones. Beaming and unbeaming use this wider test,
// whereas SelectedStems takes ordinary stems only.
bool IsChordTag(uint32_t tag) {
    return tag == CStemChunk::kTag || tag == CTabulatureStemChunk::kTag;
}

// The vertical events of the staff, measure by measure in list order. Collected first, so that the actions
// may change the measures' lists.
std::vector<CVerticalEventChunk*> EventsOf(const CStaff& staff, bool selectedOnly) {
    std::vector<CVerticalEventChunk*> events;
    for (int slot = 0; slot < staff.GetMeasureCount(); ++slot) {
        const CMeasure* measure = staff.GetMeasure(slot);
        for (int i = 0; measure && i < measure->GetChunkCount(); ++i) {
            CMeasureChunk* chunk = measure->GetChunk(i);
            // With selectedOnly set, events without a selection are dropped before their voices
            // are looked at.
            if (chunk->GetTag() != kTagVertical || (selectedOnly && !chunk->HasSelection(0)))
                continue;
            // The tag alone is not relied on: a chunk that carries it but is of another type is
            // left out.
            if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk))
                events.push_back(event);
        }
    }
    return events;
}

// The selected voice chunks of the events, event by event and slot by slot.
std::vector<CDurationChunk*> SelectedVoiceChunks(const std::vector<CVerticalEventChunk*>& events) {
    std::vector<CDurationChunk*> chunks;
    for (CVerticalEventChunk* event : events) {
        for (int32_t slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
            CDurationChunk* chunk = event->GetVoiceChunk(slot);
            // Selection is tested per voice, so an event with two chords of which one is selected
            // contributes one chunk.
            if (chunk && chunk->IsSelected())
                chunks.push_back(chunk);
        }
    }
    return chunks;
}

std::vector<CStemChunk*> SelectedStems(const std::vector<CVerticalEventChunk*>& events) {
    std::vector<CStemChunk*> stems;
    for (CDurationChunk* chunk : SelectedVoiceChunks(events)) {
        // Rests and tabulature stems can be selected too, but the chord actions take a CStemChunk,
        // so only that tag passes.
        if (chunk->GetTag() != CStemChunk::kTag)
            continue;
        if (auto* stem = dynamic_cast<CStemChunk*>(chunk))
            stems.push_back(stem);
    }
    return stems;
}

std::vector<CDurationChunk*> SelectedChords(const CStaff& staff) {
    std::vector<CDurationChunk*> chords;
    // Asks for all events and leaves the choice to the selection state of each voice chunk.
    for (CDurationChunk* chunk : SelectedVoiceChunks(EventsOf(staff, false))) {
        if (IsChordTag(chunk->GetTag()))
            chords.push_back(chunk);
    }
    return chords;
}

} // namespace

bool CStaff::ResetSelectedStems(COperationTransaction* transaction) {
    const std::vector<CStemChunk*> stems = SelectedStems(EventsOf(*this, false));
    for (CStemChunk* stem : stems)
        stem->ResetStemWithUndo(transaction, false);
    // With no stem selected the voices are not reordered, and the caller learns from false that
    // nothing was done.
    if (stems.empty())
        return false;
    if (CMeasure* first = GetMeasure(0))
        first->ReorderVoices(transaction, false, false);
    return true;
}

void CStaff::UpdateSelectedChords(COperationTransaction* transaction, const TChordAction& action) {
    if (!action)
        return;
    // Looks into all events for selected stems, while ProcessSelectedChords first requires that
    // the event itself reports a selection. The stems are collected before the first action runs,
    // but the pointers are plain, so an action must not destroy a stem still waiting its turn.
    for (CStemChunk* stem : SelectedStems(EventsOf(*this, false)))
        action(*stem, transaction);
}

void CStaff::ClearSelectedPermanentVoices(COperationTransaction* transaction) {
    for (CDurationChunk* chunk : SelectedVoiceChunks(EventsOf(*this, false)))
        chunk->ClearPermanentVoiceWithUndo(transaction);
}

void CStaff::ProcessSelectedVerticals(COperationTransaction* transaction, const TVerticalAction& action) {
    if (!action)
        return;
    for (CVerticalEventChunk* event : EventsOf(*this, true))
        action(*event, transaction);
}

void CStaff::ProcessSelectedChords(COperationTransaction* transaction, const TChordAction& action) {
    if (!action)
        return;
    for (CStemChunk* stem : SelectedStems(EventsOf(*this, true)))
        action(*stem, transaction);
}

void CStaff::ResetSelectedChords(COperationTransaction* transaction, const TChordAction& action) {
    ProcessSelectedChords(transaction, action);
}

void CStaff::ChangeSelectedChords(COperationTransaction* transaction, const TChordAction& action) {
    ProcessSelectedChords(transaction, action);
}

void CStaff::ApplyToSelectedChords(COperationTransaction* transaction, const TChordAction& action) {
    UpdateSelectedChords(transaction, action);
}

void CStaff::UpdateVerticalPositions(const TVerticalAction& action) {
    if (!action)
        return;
    // The action receives a null transaction and must be able to work without one.
    for (CVerticalEventChunk* event : EventsOf(*this, false))
        action(*event, nullptr);
}

void CStaff::UpdateVerticalLayout(const TVerticalAction& action) {
    UpdateVerticalPositions(action);
}

void CStaff::BeamSelection(COperationTransaction* transaction, int voice, bool grace) {
    std::vector<CDurationChunk*> chords;
    for (CDurationChunk* chord : SelectedChords(*this)) {
        // Larger codes are shorter values, so the comparison is strict and a quarter is refused.
        // Of selected chords with codes 4, 5 and 5 in the right voice, the last two remain and are
        // enough for a beam. Grace chords and normal chords are not mixed in one beam.
        if (chord->GetNoteValue() > kQuarterCode && chord->GetVoice() == voice && chord->IsGrace() == grace)
            chords.push_back(chord);
    }
    // A beam of one chord would be released at once: none is made.
    if (chords.size() < 2)
        return;
    CBeamChunkData* beam = CreateBeamChunkData(transaction, this);
    if (!beam)
        return;
    for (CDurationChunk* chord : chords)
        beam->Associate(transaction, chord);
    // Fitted once, after the last chord has joined, so that the beam is laid out for its full set
    // of stems.
    beam->FitToStems(transaction);
}

bool CStaff::UnbeamSelection(COperationTransaction* transaction) {
    const std::vector<CDurationChunk*> chords = SelectedChords(*this);
    // An empty selection returns false. So does one in which some chord has no beam when its turn
    // comes, though the other chords are still released.
    bool allOneBeam = !chords.empty();
    // Taken before the loop starts to release chords. It is only compared with the later beams and
    // not dereferenced, so it need not outlive them.
    const CBeamChunkData* common = chords.empty() ? nullptr : chords.front()->GetBeam();
    for (CDurationChunk* chord : chords) {
        CBeamChunkData* beam = chord->GetBeam();
        if (!beam || beam != common)
            allOneBeam = false;
        if (beam)
            beam->DeassociateWithUndo(transaction, chord);
    }
    return allOneBeam;
}

void CStaff::ReleaseLonelyBeams(COperationTransaction* transaction) {
    ReleaseBeamsOfOneChord(transaction, true);
}

void CStaff::RemoveIncompleteLongChunks(COperationTransaction* transaction) {
    // Deleting a symbol takes it out of the list: the incomplete ones are collected first.
    std::vector<CLongChunkData*> incomplete;
    for (const std::unique_ptr<CLongChunkData>& data : m_longChunks) {
        // The pieces are rebuilt first so that the completeness test judges the symbol as it
        // stands now. This happens while the list is being walked, so rebuilding must not add or
        // remove symbols.
        data->RebuildPieces();
        if (!data->IsComplete())
            incomplete.push_back(data.get());
    }
    for (CLongChunkData* data : incomplete)
        data->DeleteWithUndo(transaction);
    // Runs after the deletions, and also when nothing was incomplete. A staff without a MIDI track
    // skips it.
    if (CMidiTrack* track = GetMidiTrack())
        track->ApplyChanges(true);
}
