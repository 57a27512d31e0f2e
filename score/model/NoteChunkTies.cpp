// Ties from a head to the next chord of a voice: finding the target head and tying to it.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/TieChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/undo/OperationTransaction.h"

namespace {

// The time key of a chord: its measure's system index above its position in the measure.
int64_t TimeKey(const CStemChunk& chord) {
    const CMeasure* measure = chord.GetMeasure();
    const CSystem* system = measure ? measure->GetSystem() : nullptr;
    const int64_t index = system ? system->GetIndex() : 0;
    return index * (int64_t(1) << 32) + chord.GetPosition();
}

// A tie may reach into the same or the next system, and two systems later only at the same position.
constexpr int64_t kMaxTieReach = int64_t(2) << 32;

// The next chunk of the voice after the chord on its staff, looking into later measures.
CDurationChunk* NextVoiceChunk(const CStemChunk& chord, int voice) {
    CMeasure* measure = chord.GetMeasure();
    if (!measure)
        return nullptr;
    if (CDurationChunk* next = measure->FindNextVoiceChunk(&chord, voice))
        return next;
    const CStaff* staff = measure->GetStaff();
    if (!staff)
        return nullptr;
    const int64_t limit = TimeKey(chord) + kMaxTieReach;
    for (CMeasure* later = staff->GetNextMeasure(measure); later; later = staff->GetNextMeasure(later)) {
        const CSystem* system = later->GetSystem();
        if (system && int64_t(system->GetIndex()) * (int64_t(1) << 32) > limit)
            return nullptr; // too far for a tie
        if (CDurationChunk* next = later->FindNextVoiceChunk(nullptr, voice))
            return next;
    }
    return nullptr;
}

// A tie whose head on one side is missing or out of place takes the anchor on that side instead (the old
// head, when still linked, is let go first), or is deleted with undo without an anchor.
template <class TRemember>
void Reanchor(COperationTransaction* transaction, CTieChunkData* tie, CNoteChunk* old, CNoteChunk* anchor,
              TRemember remember) {
    if (!anchor) {
        tie->DeleteWithUndo(transaction);
        return;
    }
    if (old)
        tie->DissociateWithUndo(transaction, old);
    // The tie keeps its head on the other side, so the anchor takes the free one.
    if (tie->Associate(transaction, anchor))
        remember(anchor);
    else
        tie->DeleteWithUndo(transaction);
}

} // namespace

CNoteChunk* CNoteChunk::FindNoteToTieTo() const {
    const CStemChunk* chord = m_stem;
    if (!chord)
        return nullptr;
    const int own = chord->GetVoice();
    CNoteChunk* best = nullptr;
    int64_t bestKey = 0;
    const auto tryVoice = [&](int voice) {
        auto* next = dynamic_cast<CStemChunk*>(NextVoiceChunk(*chord, voice));
        CNoteChunk* head = next ? next->FindNoteByPosition(GetPositionWord()) : nullptr;
        if (!head)
            return;
        const int64_t key = TimeKey(*next);
        if (!best || key < bestKey) {
            best = head;
            bestKey = key;
        }
    };
    if (own >= 0 && own < 4)
        tryVoice(own);
    for (int voice : {0, 1, 2, 3})
        if (voice != own)
            tryVoice(voice);
    if (!best || best->GetTiedFromNote() || bestKey - TimeKey(*chord) > kMaxTieReach)
        return nullptr;
    return best;
}

bool CNoteChunk::CanTieToNext() const {
    return !m_outgoingTie && FindNoteToTieTo();
}

CTieChunkData* CNoteChunk::TieToNext(COperationTransaction* transaction, bool hidden) {
    CNoteChunk* target = FindNoteToTieTo();
    return target ? TieWithUndo(transaction, target, hidden) : nullptr;
}

CTieChunkData* CNoteChunk::TieToNextWithUndo(COperationTransaction* transaction, bool hidden, bool below) {
    CNoteChunk* target = FindNoteToTieTo();
    return target ? CreateTieWithUndo(transaction, target, hidden, below) : nullptr;
}

bool CStemChunk::HasTieableNote() const {
    for (const auto& head : m_notes)
        if (head->CanTieToNext())
            return true;
    return false;
}

bool CStemChunk::HasTiedNote() const {
    for (const auto& head : m_notes)
        if (head->GetTie(1))
            return true;
    return false;
}

void CStemChunk::TieAllNotesWithUndo(COperationTransaction* transaction, bool flip) {
    if (transaction)
        transaction->Begin(kLabelInsertMultipleTie);
    // Walk a copy, so that no edit changes the list under the loop.
    std::vector<CNoteChunk*> heads;
    for (const auto& head : m_notes)
        heads.push_back(head.get());
    for (CNoteChunk* head : heads) {
        if (!head->CanTieToNext())
            continue;
        CTieChunkData* tie = head->TieToNext(transaction, false);
        if (tie && flip)
            tie->SetPropertyWithUndo(transaction, CTieChunkData::kPropertyBelow,
                                     tie->GetProperty(CTieChunkData::kPropertyBelow) ? 0 : 1);
    }
    if (transaction)
        transaction->End();
}

void CStemChunk::UntieAllNotesWithUndo(COperationTransaction* transaction) {
    if (transaction)
        transaction->Begin(kLabelDeleteMultipleTie);
    std::vector<CNoteChunk*> heads;
    for (const auto& head : m_notes)
        heads.push_back(head.get());
    for (CNoteChunk* head : heads)
        if (head->GetTie(1))
            head->DeleteOutgoingTieWithUndo(transaction);
    if (transaction)
        transaction->End();
}

CNoteChunk* CNoteChunk::FindNoteToTieFrom() const {
    const CVerticalEventChunk* event = m_stem ? m_stem->GetVerticalEvent() : nullptr;
    const CVerticalEventChunk* previous = event ? event->GetPreviousVe(false, false) : nullptr;
    if (!previous)
        return nullptr;
    for (int32_t voice = 0; voice < CVerticalEventChunk::kVoiceCount; ++voice) {
        auto* chord = dynamic_cast<CStemChunk*>(previous->GetVoiceChunk(voice));
        CNoteChunk* head = chord ? chord->FindNoteByPosition(GetPositionWord()) : nullptr;
        if (head && !head->GetTie(1))
            return head;
    }
    return nullptr;
}

void CStemChunk::RetieNotesWithUndo(COperationTransaction* transaction) {
    // The chords whose heads were given a tie; each ties its other tieable heads at the end.
    std::vector<CStemChunk*> touched;
    const auto remember = [&](CNoteChunk* head) {
        CStemChunk* chord = head ? head->GetStemChunk() : nullptr;
        if (chord && chord != this && std::find(touched.begin(), touched.end(), chord) == touched.end())
            touched.push_back(chord);
    };
    const int64_t ownKey = TimeKey(*this);
    // Walk a copy: deleting or re-anchoring a tie may re-arrange the heads.
    std::vector<CNoteChunk*> heads;
    for (const auto& head : m_notes)
        heads.push_back(head.get());
    for (CNoteChunk* head : heads) {
        if (CTieChunkData* tie = head->GetTie(0)) {
            CNoteChunk* from = tie->GetStartNote();
            const CStemChunk* fromChord = from ? from->GetStemChunk() : nullptr;
            if (!fromChord || TimeKey(*fromChord) >= ownKey)
                Reanchor(transaction, tie, from, head->FindNoteToTieFrom(), remember);
        }
        if (CTieChunkData* tie = head->GetTie(1)) {
            CNoteChunk* to = tie->GetEndNote();
            const CStemChunk* toChord = to ? to->GetStemChunk() : nullptr;
            if (!toChord || TimeKey(*toChord) <= ownKey)
                Reanchor(transaction, tie, to, head->FindNoteToTieTo(), remember);
        }
    }
    for (CStemChunk* chord : touched)
        chord->TieAllNotesWithUndo(transaction, false);
    if (HasTiedNote())
        TieAllNotesWithUndo(transaction, false);
}
