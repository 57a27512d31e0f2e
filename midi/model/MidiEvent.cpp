/*
 * Keeps the instrument pointer of a channel event in step with two sets of use counts: the
 * instrument's own, and those of the track while the event is filed in a measure.
 * ExchangeInstrument updates both, and SetInstrument adds the channel re-assignment. OnTrackUse
 * handles the track side alone when the event is filed or taken out. The undoable edits hand an
 * operation to a recording transaction and otherwise act at once.
 */
#include "midi/model/MidiEvent.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "score/model/Chunk.h"
#include "score/model/NoteBaseChunk.h"
#include "score/undo/MidiEventOperation.h"
#include "score/undo/OperationTransaction.h"

// Inside a destructor the virtual call runs this class's version, so a kind that counts
// differently must give up its use in its own destructor.
CMidiEvent::~CMidiEvent() {
    // Detached by now (the measure takes an event out before destroying it): only the instrument's own
    // counts remain to be given back.
    if (m_instrument)
        CountInstrumentUse(m_instrument, false);
    m_instrument = nullptr;
}

void CMidiEvent::SetInstrument(CMidiInstrument* instrument) {
    if (instrument == m_instrument)
        return;
    ExchangeInstrument(instrument);
    UpdateChannelAssignment();
}

void CMidiEvent::ExchangeInstrument(CMidiInstrument* instrument) {
    if (instrument == m_instrument)
        return;
    CMidiTrack* track = GetTrack();
    if (CMidiInstrument* old = m_instrument) {
        CountInstrumentUse(old, false);
        // The pointer is cleared before the track is told, so the event no longer names the old
        // instrument while the track updates its maps.
        m_instrument = nullptr;
        if (track)
            RegisterTrackUse(track, old, false);
    }
    m_instrument = instrument;
    if (instrument) {
        CountInstrumentUse(instrument, true);
        // An event without a track registers only with the instrument; OnTrackUse adds the track's
        // half once it is filed.
        if (track)
            RegisterTrackUse(track, instrument, true);
    }
}

void CMidiEvent::RegisterTrackUse(CMidiTrack* track, CMidiInstrument* instrument, bool add) {
    if (add)
        track->AddInstrumentUse(instrument);
    else
        track->RemoveInstrumentUse(instrument);
}

void CMidiEvent::CountInstrumentUse(CMidiInstrument* instrument, bool add) {
    if (add)
        instrument->AddEventUse();
    else
        instrument->RemoveEventUse();
}

void CMidiEvent::OnTrackUse(CMidiTrack* track, bool add) {
    if (m_instrument && track)
        RegisterTrackUse(track, m_instrument, add);
}

void CMidiEvent::UpdateChannelAssignment() const {
    if (CMidi* midi = GetMidi())
        midi->UpdateChannelAssignment();
}

int32_t CMidiEvent::GetChannel() const {
    if (const auto* chunk = dynamic_cast<const CChunk*>(GetCounterpart())) {
        int32_t voice = chunk->GetVoice();
        // A valid voice wins over the instrument: voice 2 with an instrument on channel 9 answers
        // 2. GetStatus uses the instrument's channel regardless.
        if (voice >= 0 && voice <= 3)
            return voice;
    }
    return m_instrument ? int32_t(m_instrument->GetChannel()) : -1;
}

uint32_t CMidiEvent::GetStatus(int direction) const {
    (void)direction;
    uint32_t status = GetStatusValue();
    if (!m_instrument)
        return status;
    // Status 0xB0 on channel 3 and device 1 gives 0x010000B3. The masks keep an odd channel or
    // device from spilling into other bits.
    return status | (uint32_t(m_instrument->GetChannel()) & 0x0Fu) |
           ((uint32_t(m_instrument->GetDevice()) & 0xFFu) << 24);
}

void CMidiEvent::ReassignInstrument(COperationTransaction* transaction) {
    CMidiTrack* track = GetTrack();
    CMidiPart* part = track ? track->GetPart() : nullptr;
    if (!part || !m_instrument)
        return;
    CMidiInstrument* found =
        part->GetInstrumentFor(this, m_instrument->GetChannel(), m_instrument->GetDevice());
    // When the part finds no instrument, the event keeps the one it has.
    if (found && found != m_instrument)
        ChangeInstrument(transaction, found);
}

bool CMidiEvent::ChangeVoice(COperationTransaction* transaction, int32_t voice) {
    auto* chunk = dynamic_cast<CChunk*>(GetCounterpart());
    // Note chunks are refused here, with nothing changed; CMidiNote moves its head instead.
    if (!chunk || dynamic_cast<CNoteBaseChunk*>(chunk))
        return false;
    chunk->SetVoiceWithUndo(transaction, voice);
    return true;
}

bool CMidiEvent::Remove(COperationTransaction* transaction) {
    // The instrument goes first, while the event can still reach its track. With none left,
    // OnTrackUse has no use to give back a second time.
    ChangeInstrument(transaction, nullptr);
    return CMidiTrackEvent::Remove(transaction);
}

bool CMidiEvent::ChangeChannel(COperationTransaction* transaction, int32_t channel) {
    if (IsRecording(transaction))
        return transaction->Add(std::make_unique<COpMidiEventChanChg>(this, channel));
    return SetMidiEventChannel(GetMidi(), this, channel);
}

bool CMidiEvent::ChangeInstrument(COperationTransaction* transaction, CMidiInstrument* instrument) {
    // An equal instrument counts as success and adds no operation, so the history gets no empty
    // step.
    if (instrument == m_instrument)
        return true;
    if (!IsRecording(transaction)) {
        SetInstrument(instrument);
        return true;
    }
    return transaction->Add(std::make_unique<COpMidiEventInstrChg>(this, instrument));
}
