/*
 * Copies system messages and creates events from their status. Both Clone methods build an object
 * of their own class with the same id and leave times, kind and data to CopySysExTo.
 * CreateMidiEvent picks the class in two steps, first by status and then, for meta events, by
 * subtype.
 */
#include "midi/model/MidiSysExEvents.h"

#include "midi/model/MidiChannelEvents.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiNote.h"

// The status is not copied: the constructor of the clone's class has set it already.
void CMidiSysExEvent::CopySysExTo(CMidiSysExEvent& clone) const {
    clone.CopyTimes(*this);
    clone.m_kind = m_kind;
    clone.m_data = m_data;
}

std::unique_ptr<CMidiTrackEvent> CMidiSysExEvent::Clone() const {
    auto clone = std::make_unique<CMidiSysExEvent>(GetId());
    CopySysExTo(*clone);
    return clone;
}

std::unique_ptr<CMidiTrackEvent> CMidiSysCommon::Clone() const {
    auto clone = std::make_unique<CMidiSysCommon>(GetId(), GetKind());
    CopySysExTo(*clone);
    return clone;
}

// The meaning of subtype depends on the status: the kind for a system-common event, the meta type
// for a meta event, and unused for the rest.
std::unique_ptr<CMidiTrackEvent> CreateMidiEvent(int32_t id, uint32_t status, int32_t subtype) {
    switch (status) {
    case CMidiTrackEvent::kStatusNoteOn:
        return std::make_unique<CMidiNote>(id, CMidiTrackEvent::kStatusNoteOn);
    case CMidiTrackEvent::kStatusKeyPressure:
        return std::make_unique<CMidiKeyPressure>(id);
    case CMidiTrackEvent::kStatusControl:
        return std::make_unique<CMidiControlEvent>(id);
    case CMidiTrackEvent::kStatusProgram:
        return std::make_unique<CMidiProgramChange>(id);
    case CMidiTrackEvent::kStatusChannelPressure:
        return std::make_unique<CMidiChannelPressure>(id);
    case CMidiTrackEvent::kStatusPitchBend:
        return std::make_unique<CMidiPitchBend>(id);
    case CMidiTrackEvent::kStatusSysEx:
        return std::make_unique<CMidiSysExEvent>(id);
    case CMidiTrackEvent::kStatusSysCommon:
        return std::make_unique<CMidiSysCommon>(id, subtype);
    case CMidiTrackEvent::kStatusMeta:
        break;
    default:
        return nullptr;
    }
    switch (subtype) {
    case 0:
    case 0x20:
    case 0x21:
        // Three meta types share this class, so the type goes along to tell them apart.
        return std::make_unique<CMidiMetaNumber>(id, -1, subtype);
    case 1:
    case 6:
    case 7:
    case 8:
    case 9:
        return std::make_unique<CMidiMetaText>(id, subtype);
    case 2:
        return std::make_unique<CMidiCopyrightText>(id);
    case 3:
        return std::make_unique<CMidiTrackNameText>(id);
    case 4:
        return std::make_unique<CMidiInstrumentNameText>(id);
    case 5:
        return std::make_unique<CMidiLyricText>(id);
    case CMidiTrackEvent::kMetaEndOfTrack:
        return std::make_unique<CMidiMetaEOT>(id);
    case CMidiTrackEvent::kMetaTempo:
        return std::make_unique<CMidiTempo>(id);
    case 0x54:
        return std::make_unique<CMidiMetaSMPTE>(id);
    case CMidiTrackEvent::kMetaTimeSignature:
        return std::make_unique<CMidiTimeSignature>(id);
    case CMidiTrackEvent::kMetaKeySignature:
        return std::make_unique<CMidiMetaKeySignature>(id);
    default:
        // A meta type without a case still gives an event that is told its type, whereas an
        // unlisted status gives null.
        return std::make_unique<CMidiMetaData>(id, subtype);
    }
}
