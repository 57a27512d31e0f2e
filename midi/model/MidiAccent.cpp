#include "midi/model/MidiAccent.h"

#include "midi/model/MidiNote.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"

void CMidiAccent::Apply(CMidiMeasure* measure) {
    const auto* chord = dynamic_cast<const CStemChunk*>(GetChunk());
    if (!chord || !measure)
        return;
    const uint8_t amount = chord->GetArticulations().Get(CStemArticulations::AccentPercentage);
    if ((amount & CStemArticulations::kEffectOff) && !IsStrong())
        return;
    const int64_t percentage = IsStrong() ? kStrongPercentage : amount & 0x7F;
    for (CNoteChunk* head = chord->GetFirstNote(); head; head = chord->GetNextNote(head)) {
        CMidiNote* note = head->GetMidiNote();
        if (!note || note->GetMeasure() != measure || !note->IsGroupEffective(this))
            continue;
        const int64_t base = ClampMidiValue(head->GetEffectiveVelocity());
        const int32_t velocity =
            ClampMidiValue(int32_t(std::min<int64_t>(base + base * percentage / 100, 255)));
        // The pieces the note was split into at bar lines sound with it; a note tied on in the score keeps
        // its own velocity, which its own measure gives it.
        for (CMidiNote* piece = note; piece; piece = piece->GetTiedTo()) {
            if (piece != note && piece->GetCounterpart())
                break;
            piece->SetSoundingVelocity(velocity, false);
        }
    }
}
