#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchScore.h"
#include "midi/conversion/MidiScoreConverter.h"
#include "midi/files/MidiFileReader.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrumentList.h"
#include "score/structure/Score.h"

// Converting a MIDI document into a score, layout included (the conversion, then the new document's two
// layouts): a format-1 file of a conductor track and 16 tracks of 2,000 measures in 4/4, two notes a measure
// on each track and a two-note chord now and then (65,600 notes), every track on a channel and in a register
// of its own.

namespace {

constexpr int kDivision = 120;
constexpr int kTracks = 16;
constexpr int kMeasures = 2000;

void PutVarLen(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count-- > 0)
        out.push_back(uint8_t(groups[count] | (count > 0 ? 0x80 : 0)));
}

void PutBig(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void PutChunk(std::vector<uint8_t>& file, const std::vector<uint8_t>& data) {
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    PutBig(file, uint32_t(data.size() + 4), 4);
    file.insert(file.end(), data.begin(), data.end());
    file.insert(file.end(), {0x00, 0xFF, 0x2F, 0x00});
}

std::vector<uint8_t> BuildFile() {
    std::vector<uint8_t> file{'M', 'T', 'h', 'd'};
    PutBig(file, 6, 4);
    PutBig(file, 1, 2);
    PutBig(file, kTracks + 1, 2);
    PutBig(file, kDivision, 2);
    // Conductor: 4/4 and quarter = 100.
    PutChunk(file, {0x00, 0xFF, 0x58, 4, 4, 2, 24, 8, 0x00, 0xFF, 0x51, 3, 0x09, 0x27, 0xC0});
    for (int t = 0; t < kTracks; ++t) {
        const uint8_t channel = uint8_t(t == 9 ? 10 : t);
        const int base = 36 + (t % 8) * 6;
        std::vector<uint8_t> data{0x00, uint8_t(0xC0 | channel), uint8_t(t * 3)};
        auto event = [&data, channel](uint32_t delta, int key, int velocity) {
            PutVarLen(data, delta);
            data.insert(data.end(), {uint8_t(0x90 | channel), uint8_t(key), uint8_t(velocity)});
        };
        for (int m = 0; m < kMeasures; ++m) {
            const int key = base + (m * 5 + t) % 12;
            // A half note (a dotted half every eighth measure, else a half and a quarter rest) and a quarter
            // note, which every twentieth measure is a two-note chord.
            const bool chord = m % 20 == 0;
            const uint32_t half = m % 8 == 7 ? 3 * kDivision : 2 * kDivision;
            event(0, key, 80);
            event(half, key, 0);
            event(3 * kDivision - half, key + 4, 80);
            if (chord)
                event(0, key + 7, 80);
            event(kDivision, key + 4, 0);
            if (chord)
                event(0, key + 7, 0);
        }
        PutChunk(file, data);
    }
    return file;
}

// The MIDI document: its sequence read from the file.
class CSourceDocument : public CBenchDocument {
public:
    CSourceDocument() {
        midi.SetDocument(this);
        instruments.SetDocument(this);
    }
    ~CSourceDocument() override { midi.RemoveAllParts(); }
    CMidi* GetMidi() override { return &midi; }
    CMidiInstrumentList* GetInstrumentList() override { return &instruments; }

    CMidiInstrumentList instruments{&counter};
    CMidi midi;
};

// The new score document.
class CTargetDocument : public CBenchDocument {
public:
    CTargetDocument() { score->SetDocument(this); }
    ~CTargetDocument() override { score.reset(); }
    CScore* GetScore() override { return score.get(); }
    CMidiInstrumentList* GetInstrumentList() override { return &instruments; }

    CMidiInstrumentList instruments{&counter};
    std::unique_ptr<CScore> score = std::make_unique<CScore>();
};

void ConvertSixteenTracksOfTwoThousandMeasures(benchmark::State& state) {
    const std::vector<uint8_t> file = BuildFile();
    CSourceDocument source;
    CMidiFileReader reader{std::string()};
    if (!reader.Read(&source.midi, file.data(), int32_t(file.size()))) {
        state.SkipWithError("the file could not be read");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<CTargetDocument>();
        state.ResumeTiming();
        CMidiScoreConverter converter;
        converter.SetMidi(&source.midi);
        CMidiScoreConverter::SetMaxVoiceIndex(1);
        CMidiScoreConverter::SetMeasuresPerSystem(0);
        const int32_t result = converter.BuildScore(*target);
        target->score->Relayout(nullptr);
        target->score->Relayout(nullptr);
        state.PauseTiming();
        if (result != 1)
            state.SkipWithError("the conversion failed");
        state.counters["dropped"] = double(converter.GetDroppedNoteCount());
        target.reset();
        state.ResumeTiming();
    }
}
// The work runs on the progress dialog's worker thread: the wall-clock time is the one that counts.
BENCHMARK(ConvertSixteenTracksOfTwoThousandMeasures)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
