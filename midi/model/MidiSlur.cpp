#include "midi/model/MidiSlur.h"

#include <algorithm>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiOrdering.h"
#include "midi/model/MidiScoreBuilder.h"
#include "midi/model/MidiTrack.h"
#include "score/spanning/SlurChunkData.h"

CMidiSlur::~CMidiSlur() {
    m_removing = true;
    std::vector<CMidiNote*> pieces = std::move(m_generated);
    m_generated.clear();
    for (CMidiNote* piece : pieces) {
        if (CMidiMeasure* measure = piece->GetMeasure()) {
            measure->MarkChanged(false);
            measure->DeleteEvent(piece);
        } else
            piece->SetGeneratingGroup(nullptr);
    }
}

CMidiNote* CMidiSlur::GetGenerated(int i) const {
    return i >= 0 && i < GetGeneratedCount() ? m_generated[size_t(i)] : nullptr;
}

void CMidiSlur::ReleaseEvent(CMidiTrackEvent* event) {
    if (!m_removing)
        std::erase(m_generated, event);
}

void CMidiSlur::DestroyPiece(CMidiNote* piece) {
    m_removing = true;
    std::erase(m_generated, piece);
    if (CMidiMeasure* measure = piece->GetMeasure()) {
        measure->MarkChanged(false);
        measure->DeleteEvent(piece);
    }
    m_removing = false;
}

void CMidiSlur::RemoveContinuations(CMidiNote* note) {
    // The chain is cut after the note first, so that each destroyed piece is the chain's last.
    std::vector<CMidiNote*> pieces;
    for (CMidiNote* piece = note ? note->GetTiedTo() : nullptr; piece && piece->GetGeneratingGroup() == this;
         piece = piece->GetTiedTo())
        pieces.push_back(piece);
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
        DestroyPiece(*it);
}

void CMidiSlur::RemoveStalePieces(const CMidiMeasure* measure) {
    for (bool again = true; again;) {
        again = false;
        for (CMidiNote* piece : m_generated) {
            CMidiNote* head = piece->GetTiedFrom();
            while (head && head->GetGeneratingGroup() == this)
                head = head->GetTiedFrom();
            if (head && head->GetMeasure() != measure)
                continue;
            if (head)
                RemoveContinuations(head);
            else
                DestroyPiece(piece);
            again = true;
            break;
        }
    }
}

void CMidiSlur::AdoptContinuations(CMidiNote* note) {
    for (CMidiNote* piece = note->GetTiedTo(); piece; piece = piece->GetTiedTo()) {
        if (piece->GetCounterpart() || (piece->GetGeneratingGroup() && piece->GetGeneratingGroup() != this))
            break;
        if (piece->GetGeneratingGroup() != this) {
            piece->SetGeneratingGroup(this);
            m_generated.push_back(piece);
        }
        if (CMidiMeasure* holder = piece->GetMeasure())
            holder->MarkChanged(false);
    }
}

bool CMidiSlur::RemoveNote(CMidiNote* note) {
    // The inner call (the note has let the group go) does the work; a note being destroyed still holds its
    // tie links here.
    if (note && !note->HasGroup(this))
        RemoveContinuations(note);
    return CMidiNoteGroup::RemoveNote(note);
}

void CMidiSlur::Apply(CMidiMeasure* measure) {
    const auto* slur = dynamic_cast<const CSlurChunkData*>(GetCounterpart());
    if (!slur || !measure)
        return;
    RemoveStalePieces(measure);
    // The latest end of the slur's notes as the score gives them: the notes of other measures may carry this
    // group's lengthening already, which never reaches past this end.
    int64_t end = INT64_MIN;
    for (int i = 0; i < GetNoteCount(); ++i) {
        int32_t start = 0;
        int32_t stop = 0;
        NoteSpanAsBuilt(GetNote(i), start, stop);
        end = std::max<int64_t>(end, stop);
    }
    const bool lengthen = !slur->IsExtendOff();
    const int64_t percentage = slur->GetExtendValue();
    for (int i = 0; i < GetNoteCount(); ++i) {
        CMidiNote* note = GetNote(i);
        CMidiTrack* track = note->GetTrack();
        if (note->GetMeasure() != measure || note->GetTiedTo() || !track || !note->IsGroupEffective(this))
            continue;
        const int64_t time = note->GetTime();
        int64_t length = note->GetDuration();
        if (lengthen)
            length += length * percentage / 100;
        if (time + length > end)
            length = end - time;
        if (length <= 0 || length > INT32_MAX)
            continue;
        const int32_t notatedDuration = note->GetNotatedDuration();
        if (length != note->GetDuration())
            track->SetNoteDuration(note, int32_t(length));
        note->SetNotatedDuration(notatedDuration);
        AdoptContinuations(note);
    }
    std::vector<CMidiTrackEvent*> order(m_generated.begin(), m_generated.end());
    SortMidiEvents(order, false);
    for (size_t i = 0; i < order.size(); ++i)
        m_generated[i] = static_cast<CMidiNote*>(order[i]);
}
