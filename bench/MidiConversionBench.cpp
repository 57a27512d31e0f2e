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
#include "tests/midi/files/MidiEventFile.h"

// Converting a MIDI document into a score, layout included (the conversion, then the new document's two
// layouts): a format-1 file of a conductor track and 16 tracks of 2,000 measures in 4/4, two notes a measure
// on each track and a two-note chord now and then (65,600 notes), every track on a channel and in a register
// of its own.

namespace {

constexpr int kDivision = 120;
constexpr int kTracks = 16;
constexpr int kMeasures = 2000;

std::vector<uint8_t> BuildFile() {
    using namespace midi_event_file;
    // Conductor: 4/4 and quarter = 100.
    std::vector<Track> tracks{{Meter(0, 4, 2), Tempo(0, 600000)}};
    for (int t = 0; t < kTracks; ++t) {
        const int channel = t == 9 ? 10 : t;
        const int base = 36 + (t % 8) * 6;
        Track track{Program(0, channel, t * 3)};
        for (int m = 0; m < kMeasures; ++m) {
            const int64_t start = int64_t(m) * 4 * kDivision;
            const int key = base + (m * 5 + t) % 12;
            // A half note (a dotted half every eighth measure, else a half and a quarter rest) and a quarter
            // note, which every twentieth measure is a two-note chord.
            const int64_t half = m % 8 == 7 ? 3 * kDivision : 2 * kDivision;
            AddNote(track, start, half, channel, key, 80);
            AddNote(track, start + 3 * kDivision, kDivision, channel, key + 4, 80);
            if (m % 20 == 0)
                AddNote(track, start + 3 * kDivision, kDivision, channel, key + 7, 80);
        }
        tracks.push_back(std::move(track));
    }
    return FileBytes(1, kDivision, std::move(tracks));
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
