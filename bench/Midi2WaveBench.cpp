/*
 * Measures how fast a generated MIDI file is turned into a WAVE file. The notes are first
 * collected as events with absolute ticks, sorted by time, and then encoded with delta times as a
 * single-track file in memory. The benchmark writes those bytes to disk outside the timing,
 * converts them, and works out the length of the sound from the size of the result. Without a
 * SoundFont it is skipped before anything is written.
 */
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "midi/playback/sampler/WaveFileWriter.h"

// The offline MIDI-to-WAVE conversion through FluidSynth of a five-minute piano piece (a melody of eighth
// notes over a left hand of quarter-note chords at 120 beats a minute), into the system's temporary folder.
// The counter "realtime" is the seconds of sound rendered per second of conversion.

namespace {

constexpr int kTicksPerQuarter = 480;
constexpr int kMeasures = 150; // 4/4 at 120: two seconds a measure

// Writes a MIDI variable-length quantity: seven bits to a byte, highest group first, with the top
// bit set on all but the last. The loop collects the groups lowest first, so they are put out in
// reverse: 230 becomes 0x81 0x66, and 0 still gives one byte. The four-byte buffer limits value to
// 0x0FFFFFFF.
void PutVarLen(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t bytes[4];
    int count = 0;
    do {
        bytes[count++] = value & 0x7F;
        value >>= 7;
    } while (value != 0);
    while (count > 1)
        out.push_back(bytes[--count] | 0x80);
    out.push_back(bytes[0]);
}

// A format-0 file: tempo, piano, then per measure eight melody notes and four chords of three notes.
std::vector<uint8_t> PianoPiece() {
    struct SEvent {
        uint32_t tick;
        uint8_t status, key, velocity;
    };
    std::vector<SEvent> events;
    const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
    const int chords[][3] = {{48, 52, 55}, {45, 48, 52}, {41, 45, 48}, {43, 47, 50}};
    for (int measure = 0; measure < kMeasures; ++measure) {
        const uint32_t start = uint32_t(measure) * 4 * kTicksPerQuarter;
        for (int eighth = 0; eighth < 8; ++eighth) {
            // Steps of three through eight notes reach each scale note once a measure; measure 0
            // plays 72, 77, 83, 74, 79, 84, 76, 81. The octave added keeps the melody above the
            // chords, whose highest key is 55, so the hands never share a key on their common
            // channel.
            const uint8_t key = uint8_t(scale[(measure + eighth * 3) % 8] + 12);
            const uint32_t on = start + uint32_t(eighth) * kTicksPerQuarter / 2;
            events.push_back({on, 0x90, key, 80});
            // Ending 10 ticks early releases a key before it can be struck again, which matters
            // for the chords, repeated on each beat.
            events.push_back({on + kTicksPerQuarter / 2 - 10, 0x80, key, 0});
        }
        for (int beat = 0; beat < 4; ++beat) {
            const uint32_t on = start + uint32_t(beat) * kTicksPerQuarter;
            for (int key : chords[measure % 4]) {
                events.push_back({on, 0x90, uint8_t(key), 64});
                events.push_back({on + kTicksPerQuarter - 10, 0x80, uint8_t(key), 0});
            }
        }
    }
    // The hands were added one after the other, measure by measure. Without time order the
    // unsigned subtraction below would wrap around.
    std::stable_sort(events.begin(), events.end(),
                     [](const SEvent& a, const SEvent& b) { return a.tick < b.tick; });
    // The tempo bytes 07 A1 20 are 500000 microseconds a quarter, which is 120 beats a minute.
    // Each event starts with its delta time, here 0.
    std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xC0, 0x00};
    uint32_t last = 0;
    for (const SEvent& event : events) {
        PutVarLen(track, event.tick - last);
        last = event.tick;
        track.insert(track.end(), {event.status, event.key, event.velocity});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> file = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, kTicksPerQuarter >> 8, kTicksPerQuarter & 0xFF,
        'M', 'T', 'r', 'k'};
    // The chunk length is stored high byte first and counts the end-of-track event, so it is taken
    // after that has been added.
    const uint32_t length = uint32_t(track.size());
    file.insert(file.end(),
                {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)});
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

void ConvertFiveMinutePiano(benchmark::State& state) {
    if (FindConversionSoundFont().empty()) {
        state.SkipWithError("the General MIDI SoundFont is not installed");
        return;
    }
    const std::vector<uint8_t> piece = PianoPiece();
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    const std::string stem = "midi2wave_bench_" + std::to_string(::getpid());
    const std::filesystem::path midi = folder / (stem + ".mid");
    const std::filesystem::path wave = folder / (stem + ".wav");
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(midi, std::ios::binary)
            .write(reinterpret_cast<const char*>(piece.data()), piece.size());
        state.ResumeTiming();
        if (Midi2Wave(midi.c_str(), wave.c_str(), wave.c_str()) != 0)
            state.SkipWithError("the conversion failed");
    }
    std::error_code error;
    // Counts 176400 bytes as one second, so a file of 52,920,000 bytes gives 300 seconds.
    const double seconds = double(std::filesystem::file_size(wave, error)) / 176400.0;
    state.counters["seconds"] = seconds;
    // The rate divides by the measured time: 300 seconds of sound converted in 10 give 30.
    state.counters["realtime"] =
        benchmark::Counter(seconds * double(state.iterations()), benchmark::Counter::kIsRate);
    std::filesystem::remove(midi, error);
    std::filesystem::remove(wave, error);
}
// Fixed at one conversion, so the library does not repeat the long run to fill its minimum time.
BENCHMARK(ConvertFiveMinutePiano)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
