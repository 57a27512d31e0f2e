/*
 * Limits, copies and packs program change and pitch bend events: setters clamp the value, clones
 * carry over id, times, value and instrument, and GetMessage puts the data bytes above the status
 * byte.
 */
#include "midi/model/MidiChannelEvents.h"

#include <algorithm>

#include "midi/model/MidiInstrument.h"

void CMidiProgramChange::SetProgram(int32_t program) {
    SetPrimaryValue(std::clamp(program, 0, 127));
}

std::unique_ptr<CMidiTrackEvent> CMidiProgramChange::Clone() const {
    auto clone = std::make_unique<CMidiProgramChange>(GetId());
    clone->CopyTimes(*this);
    clone->SetPrimaryValue(GetProgram());
    // The copy keeps the program in effect as its own and follows no instrument.
    clone->m_followsInstrument = false;
    clone->SetInstrument(GetInstrument());
    return clone;
}

int32_t CMidiProgramChange::GetChannel() const {
    if (!GetInstrument())
        return -1;
    // The instrument of a staff voice is named by that voice.
    int32_t voice = -1;
    if (GetInstrument()->GetStaffLink(&voice))
        return voice;
    return int32_t(GetInstrument()->GetChannel());
}

uint32_t CMidiProgramChange::GetMessage(int index) const {
    (void)index;
    // The program sits in bits 8 to 14, so program 40 adds 0x2800.
    return GetStatus(1) + (uint32_t(GetEffectiveProgram() & 0x7F) << 8);
}

void CMidiPitchBend::SetPrimaryValue(int32_t bend) {
    // The base class must be named here, since an unqualified call would recurse without end.
    CMidiEvent::SetPrimaryValue(std::clamp(bend, -8192, 8191));
}

std::unique_ptr<CMidiTrackEvent> CMidiPitchBend::Clone() const {
    auto clone = std::make_unique<CMidiPitchBend>(GetId());
    clone->CopyTimes(*this);
    clone->SetPrimaryValue(GetBend());
    clone->SetInstrument(GetInstrument());
    return clone;
}

uint32_t CMidiPitchBend::GetMessage(int index) const {
    (void)index;
    uint32_t value = uint32_t(GetBend() + 8192) & 0x3FFF;
    // The low seven bits go first, then the high seven: bend 100 gives 8292, split into 100 and
    // 64, which adds 0x406400.
    return GetStatus(1) + ((value & 0x7F) << 8) + ((value >> 7) << 16);
}
