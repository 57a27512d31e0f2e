#include "midi/model/MidiSlur.h"

#include <algorithm>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiScoreBuilder.h"
#include "midi/model/MidiTrack.h"
#include "score/spanning/SlurChunkData.h"

void CMidiSlur::RemoveContinuations(CMidiNote* note) {
    CMidiNote* piece = note ? note->GetTiedTo() : nullptr;
    if (piece && piece->GetGeneratingGroup() == this)
        m_generated.Remove(piece);
}

void CMidiSlur::RemoveStalePieces(const CMidiMeasure* measure) {
    for (bool again = true; again;) {
        again = false;
        for (int i = 0; i < m_generated.GetCount(); ++i) {
            CMidiNote* piece = m_generated.GetNote(i);
            if (!piece)
                continue;
            CMidiNote* head = piece->GetTiedFrom();
            while (head && head->GetGeneratingGroup() == this)
                head = head->GetTiedFrom();
            if (head && head->GetMeasure() != measure)
                continue;
            if (head)
                RemoveContinuations(head);
            else
                m_generated.Remove(piece);
            again = true;
            break;
        }
    }
}

bool CMidiSlur::RemoveNote(CMidiNote* note) {
    // The inner call (the note has let the group go) does the work; a note being destroyed still holds its
    // tie links here.
    if (note && !note->HasGroup(this))
        RemoveContinuations(note);
    return CMidiNormalNoteAddingGroup::RemoveNote(note);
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
        if (length <= 0 || length > INT32_MAX || length == note->GetDuration())
            continue;
        const int32_t notatedDuration = note->GetNotatedDuration();
        track->SetNoteDuration(note, int32_t(length));
        note->SetNotatedDuration(notatedDuration);
        // The pieces over the bar line are the slur's; their measures are recomputed with them, as a build
        // from the start would.
        m_generated.AdoptContinuations(note);
        for (CMidiNote* piece = note->GetTiedTo(); piece && piece->GetGeneratingGroup() == this;
             piece = piece->GetTiedTo()) {
            if (CMidiMeasure* holder = piece->GetMeasure())
                holder->MarkChanged(false);
        }
    }
    m_generated.Sort();
}
