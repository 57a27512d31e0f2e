#include "midi/model/MidiTrackEvent.h"

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"

CMidiTrack* CMidiTrackEvent::GetTrack() const {
    return m_measure ? m_measure->GetTrack() : nullptr;
}

CMidi* CMidiTrackEvent::GetMidi() const {
    CMidiTrack* track = GetTrack();
    CMidiPart* part = track ? track->GetPart() : nullptr;
    return part ? part->GetMidi() : nullptr;
}
