#pragma once

// What the MIDI file tests share: standard MIDI files built byte by byte from the format's tables, and a
// stand-alone MIDI document (sequence, id counter and instrument list) for the reader to fill.

#include <cstdint>
#include <vector>

#include "midi/model/MidiInstrumentList.h"
#include "tests/midi/model/MidiTestDocument.h"

namespace midifile {

using Bytes = std::vector<uint8_t>;

inline void Append(Bytes& bytes, const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}

inline void AppendBE32(Bytes& bytes, uint32_t value) {
    Append(bytes, {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)});
}

inline void AppendTag(Bytes& bytes, const char* tag) {
    bytes.insert(bytes.end(), tag, tag + 4);
}

// "MThd", length 6, format, track count, division; then one "MTrk" chunk per track body.
inline Bytes Smf(int format, uint16_t division, const std::vector<Bytes>& tracks, int count = -1) {
    Bytes bytes;
    AppendTag(bytes, "MThd");
    AppendBE32(bytes, 6);
    const int tracksStated = count < 0 ? int(tracks.size()) : count;
    Append(bytes, {0, uint8_t(format), uint8_t(tracksStated >> 8), uint8_t(tracksStated),
                   uint8_t(division >> 8), uint8_t(division)});
    for (const Bytes& body : tracks) {
        AppendTag(bytes, "MTrk");
        AppendBE32(bytes, uint32_t(body.size()));
        Append(bytes, body);
    }
    return bytes;
}

inline const Bytes kEndOfTrack = {0x00, 0xFF, 0x2F, 0x00};

// A track body, with an end of track (delta 0) appended unless told otherwise.
inline Bytes Track(Bytes body, bool withEnd = true) {
    if (withEnd)
        Append(body, kEndOfTrack);
    return body;
}

// A small file with most kinds of events: meta, channel, system-exclusive and system-common events, running
// status, a note-off as a note-on of velocity 0, a 14-bit controller pair.
inline Bytes FixtureFile() {
    return Smf(
        1, 96,
        {Track({0x00, 0xFF, 0x03, 0x04, 'S',  'o',  'n',  'g',  0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08, 0x00, 0xFF, 0x59, 0x02, 0xFF, 0x00}),
         Track({0x00, 0xFF, 0x20, 0x01, 0x00, 0x00, 0xFF, 0x04, 0x05, 'P',  'i',  'a',  'n',  'o',
                0x00, 0xC0, 0x05, 0x00, 0xB0, 0x07, 0x64, 0x00, 0xB0, 0x27, 0x10, 0x00, 0x90, 0x3C,
                0x64, 0x30, 0x3E, 0x50, 0x30, 0x3C, 0x00, 0x00, 0xE0, 0x00, 0x40, 0x30, 0x80, 0x3E,
                0x40, 0x00, 0xF0, 0x03, 0x43, 0x10, 0xF7, 0x00, 0xF7, 0x03, 0xF2, 0x10, 0x20, 0x00,
                0xA0, 0x3C, 0x20, 0x00, 0xD0, 0x30, 0x00, 0xFF, 0x7F, 0x02, 0x01, 0x02})});
}

} // namespace midifile

// A stand-alone MIDI document: the sequence, its id counter and its instrument list.
class CReaderDocument : public CMidiTestDocument {
public:
    CReaderDocument() { instruments.SetDocument(this); }
    ~CReaderDocument() override { midi.RemoveAllParts(); }
    CMidiInstrumentList* GetInstrumentList() override { return &instruments; }
    CMidiInstrumentList instruments{&counter};
};
