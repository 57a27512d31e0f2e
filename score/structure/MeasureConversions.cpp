// The chord conversions of a measure whose staff changes between standard and tablature notation.

#include <algorithm>
#include <memory>
#include <vector>

#include "score/model/DurationChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/TieChunkData.h"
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

using TiedHeads = std::vector<CMeasure::SConvertedTie>;

// The chord's articulation record and its heads' outgoing ties go to the copy the paste made, before the
// chord is deleted and its ties with it. A tie becomes the tie flags of the copied fret number; a tied fret
// number's new head joins the list, to be tied once the note after it is a head too.
void CarryArticulationsAndTies(COperationTransaction* transaction, CDurationChunk* chord,
                               CDurationChunk* copy, const CPasteAssociationsMap& pasteMap,
                               TiedHeads& tiedHeads) {
    if (auto* from = dynamic_cast<CStemChunk*>(chord)) {
        auto* to = dynamic_cast<CTabulatureStemChunk*>(copy);
        if (!to)
            return;
        if (!(to->GetArticulations() == from->GetArticulations()))
            to->SetArticulationsWithUndo(transaction, from->GetArticulations());
        for (int n = 0; n < from->GetNoteCount(); ++n) {
            const CNoteChunk* head = from->GetNoteAt(n);
            const CTieChunkData* tie = head->GetTie(1);
            auto* fret = dynamic_cast<CTabulatureNoteChunk*>(pasteMap.FindCopy(head->GetId()));
            if (!tie || !fret)
                continue;
            // The tie's own visibility: a tie shown hidden only because a head is hidden stays visible.
            const int32_t flags = CTabulatureNoteChunk::kTieToNext |
                                  (tie->GetBelow() ? CTabulatureNoteChunk::kTieBelow : 0) |
                                  (tie->CLongChunkData::IsHidden() ? CTabulatureNoteChunk::kTieHidden : 0);
            fret->SetParamWithUndo(transaction, CTabulatureNoteChunk::ParamTie, flags);
        }
        return;
    }
    auto* from = dynamic_cast<CTabulatureStemChunk*>(chord);
    auto* to = dynamic_cast<CStemChunk*>(copy);
    if (!from || !to)
        return;
    if (!(to->GetArticulations() == from->GetArticulations()))
        to->SetArticulationsWithUndo(transaction, from->GetArticulations());
    for (int n = 0; n < from->GetNoteCount(); ++n) {
        const CTabulatureNoteChunk* fret = from->GetNoteAt(n);
        const int32_t flags = fret->GetTieFlags();
        auto* head = dynamic_cast<CNoteChunk*>(pasteMap.FindCopy(fret->GetId()));
        if ((flags & CTabulatureNoteChunk::kTieToNext) && head)
            tiedHeads.push_back({head, (flags & CTabulatureNoteChunk::kTieBelow) != 0,
                                 (flags & CTabulatureNoteChunk::kTieHidden) != 0});
    }
}

// Replaces the chord by a chord of the kind its measure now takes, in the same voice slot. The chord's own
// paste makes the copy, since pasting between a standard and a tablature staff already converts: the same
// note value and dots, notes sounding the same pitches with the same velocities. The copy then takes over
// the layout voice, fermata, permanent voice, beam, articulations and ties of the chord (see
// CarryArticulationsAndTies), the chord is deleted with undo and the copy moves into the freed slot.
// Lyrics belong to the event and stay. The chord's tuplets are added to the list: their chords are collected
// between their markers, so the caller has them collect again once the measure's chords are replaced. An
// event whose four slots are full receives the copy in a helper event at the same position, which is deleted
// again once the copy has moved over.
void ReplaceChord(COperationTransaction* transaction, CMeasure& measure, CVerticalEventChunk* event,
                  CDurationChunk* chord, std::vector<CTupletChunkData*>& tuplets, TiedHeads& tiedHeads) {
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
    CarryArticulationsAndTies(transaction, chord, copy, pasteMap, tiedHeads);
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

void CMeasure::ConvertChordsToStandard(COperationTransaction* transaction,
                                       std::vector<SConvertedTie>* pendingTies) {
    // The copies are made by the paste, which needs a transaction; the fret numbers' pitches were cached by
    // the staff while it still was a tablature staff.
    if (!transaction || IsTablature())
        return;
    std::vector<CTupletChunkData*> tuplets;
    TiedHeads ownTies;
    TiedHeads& tiedHeads = pendingTies ? *pendingTies : ownTies;
    for (CVerticalEventChunk* event : CopyVerticalEvents()) {
        for (CDurationChunk* chord : ChordsOfTag(*event, CTabulatureStemChunk::kTag))
            ReplaceChord(transaction, *this, event, chord, tuplets, tiedHeads);
    }
    for (CTupletChunkData* tuplet : tuplets)
        tuplet->RebuildPieces();
    if (!pendingTies)
        TieConvertedHeads(transaction, ownTies);
}

void CMeasure::TieConvertedHeads(COperationTransaction* transaction, const std::vector<SConvertedTie>& ties) {
    for (const SConvertedTie& tie : ties)
        if (tie.head && !tie.head->GetTie(1))
            tie.head->TieToNextWithUndo(transaction, tie.hidden, tie.below);
}

void CMeasure::ConvertChordsToTablature(COperationTransaction* transaction) {
    // The heads' pitches were cached by the staff while it still had its old clef; the string assignment
    // then places every event's fret numbers together over the new tuning, from left to right so that each
    // event starts from the hand position of the one before.
    if (!transaction || !IsTablature())
        return;
    std::vector<CTupletChunkData*> tuplets;
    // Stays empty this way: the ties become tie flags of the fret numbers.
    TiedHeads tiedHeads;
    for (CVerticalEventChunk* event : CopyVerticalEvents()) {
        const std::vector<CDurationChunk*> chords = ChordsOfTag(*event, CStemChunk::kTag);
        for (CDurationChunk* chord : chords)
            ReplaceChord(transaction, *this, event, chord, tuplets, tiedHeads);
        if (!chords.empty())
            event->ReassignTablatureWithUndo(transaction);
    }
    for (CTupletChunkData* tuplet : tuplets)
        tuplet->RebuildPieces();
}
