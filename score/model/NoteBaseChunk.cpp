/*
 * Implements what note heads of both kinds share: the link to the playback note, the velocity, and
 * the values a head borrows from its chord. Timing, voice and visibility are asked of GetStem on
 * each call, so they follow the chord and fall back to fixed answers without one. Velocity edits
 * with undo pass through SetParamWithUndo, and the direct path ends in SetVelocity, which stores
 * the nominal value and refreshes playback. The dynamics mark's scaling is applied on reading and
 * is not stored.
 */
#include "score/model/NoteBaseChunk.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiScoreBuilder.h"
#include "score/model/DurationChunk.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/NotePreview.h"
#include "score/model/VerticalEventChunk.h"
#include "score/undo/OpNoteParam.h"
#include "score/undo/OperationTransaction.h"

CNoteBaseChunk::CNoteBaseChunk(uint32_t tag, int32_t id) : CChunk(tag, id) {}

CNoteBaseChunk::~CNoteBaseChunk() {
    // The derived part is already destroyed here, so the removal must not depend on GetStem or
    // other overrides of the head classes.
    RemoveMidiNote(this);
}

CMidiNote* CNoteBaseChunk::GetMidiNote() const {
    CMidiSyncObject* partner = GetCounterpart();
    return partner ? partner->AsMidiNote() : nullptr;
}

void CNoteBaseChunk::PreviewNote() const {
    INotePreview* preview = GetNotePreview();
    CMidiNote* note = GetMidiNote();
    if (preview == nullptr || note == nullptr)
        return;
    preview->PlayNotePreview(note->GetKey(), note->GetDuration() / 2, note->GetTrack());
}

int32_t CNoteBaseChunk::GetParam(int32_t index) const {
    // Reading gives the scaled velocity, while SetParam stores the nominal one: with a mark of
    // volume 50, a stored 80 reads as 40.
    return index == kParamVelocity ? GetEffectiveVelocity() : 0;
}

void CNoteBaseChunk::SetParam(int32_t index, int32_t value) {
    if (index == kParamVelocity)
        SetVelocity(value);
}

void CNoteBaseChunk::SetParamWithUndo(COperationTransaction* transaction, int32_t index, int32_t value) {
    // Without a history the change goes through the virtual SetParam, so the indices a derived
    // head adds work here too.
    if (transaction && transaction->GetHistory())
        transaction->Add(std::make_unique<COpNoteParam>(this, index, value));
    else
        SetParam(index, value);
}

void CNoteBaseChunk::SetVelocity(int32_t velocity) {
    // 300 is stored as 255 and -5 as 0. A head without a playback note only has its field changed.
    m_velocity = std::clamp(velocity, 0, kMaxStoredVelocity);
    // The playback note refreshes: its measure is re-derived.
    if (CMidiNote* note = GetMidiNote()) {
        if (CMidiMeasure* measure = note->GetMeasure()) {
            measure->MarkChanged(false);
            measure->ApplyChanges(true);
        }
    }
}

void CNoteBaseChunk::SetVelocityWithUndo(COperationTransaction* transaction, int32_t velocity) {
    SetParamWithUndo(transaction, kParamVelocity, velocity);
}

namespace {
// The volume of the dynamics mark that governs the note's chord, or -1 when none does.
int32_t GoverningVolume(const CNoteBaseChunk& note) {
    const CDurationChunk* stem = note.GetStem();
    const CVerticalEventChunk* event = stem ? stem->GetVerticalEvent() : nullptr;
    const CDynaSymbolChunk* mark = event ? event->GetDynamics() : nullptr;
    // -1 keeps "no mark" apart from a mark of volume 0, which scales the velocity to 0.
    return mark ? mark->GetVolume() : -1;
}
} // namespace

int32_t CNoteBaseChunk::GetEffectiveVelocity() const {
    const int32_t volume = GoverningVolume(*this);
    if (volume < 0)
        return m_velocity;
    // The product is formed in 64 bits and the division rounds down: 85 at volume 50 gives 42.
    return int32_t(
        std::min<int64_t>(int64_t(m_velocity) * volume / 100, std::numeric_limits<int32_t>::max()));
}

void CNoteBaseChunk::SetEffectiveVelocityWithUndo(COperationTransaction* transaction, int32_t velocity) {
    const int32_t volume = GoverningVolume(*this);
    if (volume >= 0) {
        int64_t nominal = int64_t(velocity) * 100;
        // Guards the division against a mark of volume 0. Rounding can lose one: 50 at volume 30
        // gives 166, which sounds as 49.
        if (volume > 0)
            nominal /= volume;
        velocity = int32_t(std::clamp<int64_t>(nominal, std::numeric_limits<int32_t>::min(),
                                               std::numeric_limits<int32_t>::max()));
    }
    SetVelocityWithUndo(transaction, velocity);
}

int32_t CNoteBaseChunk::GetNoteOnset() const {
    const CDurationChunk* stem = GetStem();
    // 0 is also a real onset, so callers that must tell the cases apart have to check GetStem.
    return stem ? stem->GetOnset() : 0;
}

int32_t CNoteBaseChunk::GetNoteValue() const {
    const CDurationChunk* stem = GetStem();
    return stem ? stem->GetNoteValue() : 0;
}

int32_t CNoteBaseChunk::GetNoteDots() const {
    const CDurationChunk* stem = GetStem();
    return stem ? stem->GetDots() : 0;
}

bool CNoteBaseChunk::IsHighlighted() const {
    if (CChunk::IsHighlighted())
        return true;
    const CDurationChunk* stem = GetStem();
    return stem && stem->IsHighlighted();
}

bool CNoteBaseChunk::IsHidden() const {
    const CDurationChunk* stem = GetStem();
    return stem && stem->IsHidden();
}

int32_t CNoteBaseChunk::GetVoice() const {
    const CDurationChunk* stem = GetStem();
    return stem ? stem->GetVoice() : -1;
}
