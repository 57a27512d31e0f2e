#pragma once

// Standard MIDI files made from lists of events: each track a list of (absolute tick, bytes) in any order,
// written in tick order with delta times and an end of track. Tests and benchmarks build their files with
// it; it needs nothing but the standard library.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace midi_event_file {

// One event of a track chunk: its absolute tick and its bytes (status first).
struct SEvent {
    int64_t tick = 0;
    std::vector<uint8_t> bytes;
};
using Track = std::vector<SEvent>;

inline void PutVarLen(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count-- > 0)
        out.push_back(uint8_t(groups[count] | (count > 0 ? 0x80 : 0)));
}

inline void PutBig(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// A standard MIDI file: the header, then each track's events in tick order (stable) and its end of track.
inline std::vector<uint8_t> FileBytes(int format, int division, std::vector<Track> tracks) {
    std::vector<uint8_t> out{'M', 'T', 'h', 'd'};
    PutBig(out, 6, 4);
    PutBig(out, uint32_t(format), 2);
    PutBig(out, uint32_t(tracks.size()), 2);
    PutBig(out, uint32_t(division), 2);
    for (Track& track : tracks) {
        std::stable_sort(track.begin(), track.end(),
                         [](const SEvent& a, const SEvent& b) { return a.tick < b.tick; });
        std::vector<uint8_t> data;
        int64_t last = 0;
        for (const SEvent& event : track) {
            PutVarLen(data, uint32_t(event.tick - last));
            last = event.tick;
            data.insert(data.end(), event.bytes.begin(), event.bytes.end());
        }
        data.insert(data.end(), {0x00, 0xFF, 0x2F, 0x00});
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        PutBig(out, uint32_t(data.size()), 4);
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

// A note: its note-on and note-off (a note-on of velocity 0, as most files write it).
inline void AddNote(Track& track, int64_t tick, int64_t duration, int channel, int key, int velocity = 90) {
    track.push_back({tick, {uint8_t(0x90 | channel), uint8_t(key), uint8_t(velocity)}});
    track.push_back({tick + duration, {uint8_t(0x90 | channel), uint8_t(key), 0}});
}
inline SEvent Tempo(int64_t tick, uint32_t microseconds) {
    return {tick,
            {0xFF, 0x51, 3, uint8_t(microseconds >> 16), uint8_t(microseconds >> 8), uint8_t(microseconds)}};
}
inline SEvent Meter(int64_t tick, int numerator, int denominatorPower) {
    return {tick, {0xFF, 0x58, 4, uint8_t(numerator), uint8_t(denominatorPower), 24, 8}};
}
inline SEvent KeySignature(int64_t tick, int sharps) {
    return {tick, {0xFF, 0x59, 2, uint8_t(int8_t(sharps)), 0}};
}
inline SEvent TrackName(int64_t tick, const std::string& name) {
    SEvent event{tick, {0xFF, 0x03, uint8_t(name.size())}};
    event.bytes.insert(event.bytes.end(), name.begin(), name.end());
    return event;
}
inline SEvent Program(int64_t tick, int channel, int program) {
    return {tick, {uint8_t(0xC0 | channel), uint8_t(program)}};
}

} // namespace midi_event_file
