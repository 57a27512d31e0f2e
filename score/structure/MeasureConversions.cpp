// The chord conversions of a measure whose staff changes between standard and tablature notation.

#include <algorithm>
#include <memory>
#include <vector>

#include "score/model/DurationChunk.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/Measure.h"
#include "score/undo/OpDurationChunkVoice.h"
#include "score/undo/OperationTransaction.h"

namespace {

bool HasFreeSlot(const CVerticalEventChunk& event) {
    for (int32_t slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
        if (!event.GetVoiceChunk(slot))
            return true;
    }
    return false;
}

// Moves the chunk into a voice slot of its event, with undo (directly without a history).
void MoveToSlot(COperationTransaction* transaction, CDurationChunk* chunk, int32_t slot) {
    if (chunk->GetVoice() == slot)
        return;
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpDurationChunkVoice>(chunk, slot));
    else
        SetDurationChunkVoice(chunk, slot);
}

// Replaces the chord by a chord of the kind its measure now takes, in the same voice slot. The chord's own
// paste makes the copy, since pasting between a standard and a tablature staff already converts: the same
// note value and dots, notes sounding the same pitches with the same velocities. The copy then takes over
// the layout voice, fermata, permanent voice and beam of the chord, the chord is deleted with undo (its ties
// and articulations go with it: a tablature chord holds neither) and the copy moves into the freed slot.
// Lyrics belong to the event and stay. The chord's tuplets are added to the list: their chords are collected
// between their markers, so the caller has them collect again once the measure's chords are replaced. An
// event whose four slots are full receives the copy in a helper event at the same position, which is deleted
// again once the copy has moved over.
void ReplaceChord(COperationTransaction* transaction, CMeasure& measure, CVerticalEventChunk* event,
                  CDurationChunk* chord, std::vector<CTupletChunkData*>& tuplets) {
    const int32_t slot = chord->GetVoice();
    for (int i = 0; i < chord->GetTupletCount(); ++i) {
        CTupletChunkData* tuplet = chord->GetTupletAt(i);
        if (std::find(tuplets.begin(), tuplets.end(), tuplet) == tuplets.end())
            tuplets.push_back(tuplet);
    }
    CVerticalEventChunk* host = event;
    CVerticalEventChunk* helper = nullptr;
    if (!HasFreeSlot(*event)) {
        helper = CVerticalEventChunk::InsertVerticalEvent(transaction, &measure, event->GetPosition());
        if (!helper)
            return;
        host = helper;
    }
    std::vector<CDurationChunk*> before;
    for (int32_t i = 0; i < CVerticalEventChunk::kVoiceCount; ++i)
        before.push_back(host->GetVoiceChunk(i));

    CPasteAssociationsMap pasteMap;
    chord->PasteCopy(host, -1, transaction, pasteMap, 0);
    auto* copy = dynamic_cast<CDurationChunk*>(pasteMap.FindCopy(chord->GetId()));
    if (!copy || copy == chord) {
        if (helper)
            helper->DeleteWithUndo(transaction, 0);
        return;
    }
    const uint8_t layoutVoice = chord->GetLayoutVoice();
    const int32_t fermata = chord->GetFermata();
    const int32_t fermataPercentage = chord->GetFermataPercentage();
    const int32_t permanentVoice = chord->GetPermanentVoice();
    CBeamChunkData* beam = chord->GetBeam();

    copy->SetLayoutVoiceWithUndo(transaction, layoutVoice);
    if (fermata != 0) {
        copy->SetFermataWithUndo(transaction, fermata);
        copy->SetParamWithUndo(transaction, CDurationChunk::ParamFermataPercentage, fermataPercentage);
    }
    // The copy joins the beam before the chord leaves it, so that a beam of two chords is not released as a
    // lonely beam on the way.
    if (beam)
        beam->AssociateWithUndo(transaction, copy);
    chord->DeleteWithUndo(transaction, 0);
    if (helper) {
        copy->MoveToVerticalEventWithUndo(transaction, event);
        helper->DeleteWithUndo(transaction, 0);
    }
    if (copy->GetVerticalEvent() == event)
        MoveToSlot(transaction, copy, slot);
    if (permanentVoice >= 0)
        copy->SetPermanentVoiceWithUndo(transaction, permanentVoice);
}

// The chords of the given tag in the event, slot by slot.
std::vector<CDurationChunk*> ChordsOfTag(const CVerticalEventChunk& event, uint32_t tag) {
    std::vector<CDurationChunk*> chords;
    for (int32_t slot = 0; slot < CVerticalEventChunk::kVoiceCount; ++slot) {
        CDurationChunk* chunk = event.GetVoiceChunk(slot);
        if (chunk && chunk->GetTag() == tag)
            chords.push_back(chunk);
    }
    return chords;
}

} // namespace

void CMeasure::ConvertChordsToStandard(COperationTransaction* transaction) {
    // The copies are made by the paste, which needs a transaction; the fret numbers' pitches were cached by
    // the staff while it still was a tablature staff.
    if (!transaction || IsTablature())
        return;
    std::vector<CTupletChunkData*> tuplets;
    for (CVerticalEventChunk* event : CopyVerticalEvents()) {
        for (CDurationChunk* chord : ChordsOfTag(*event, CTabulatureStemChunk::kTag))
            ReplaceChord(transaction, *this, event, chord, tuplets);
    }
    for (CTupletChunkData* tuplet : tuplets)
        tuplet->RebuildPieces();
}

void CMeasure::ConvertChordsToTablature(COperationTransaction* transaction) {
    // The heads' pitches were cached by the staff while it still had its old clef; the string assignment
    // then places every event's fret numbers together over the new tuning, from left to right so that each
    // event starts from the hand position of the one before.
    if (!transaction || !IsTablature())
        return;
    std::vector<CTupletChunkData*> tuplets;
    for (CVerticalEventChunk* event : CopyVerticalEvents()) {
        const std::vector<CDurationChunk*> chords = ChordsOfTag(*event, CStemChunk::kTag);
        for (CDurationChunk* chord : chords)
            ReplaceChord(transaction, *this, event, chord, tuplets);
        if (!chords.empty())
            event->ReassignTablatureWithUndo(transaction);
    }
    for (CTupletChunkData* tuplet : tuplets)
        tuplet->RebuildPieces();
}
