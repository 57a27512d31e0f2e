#pragma once

#include <filesystem>
#include <memory>

#include "bench/BenchScore.h"
#include "midi/files/MidiFileWriter.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrumentList.h"
#include "score/structure/Score.h"

// The benchmark score's document (16000 measures, 64000 notes) with the instrument list and the sequence the
// editor keeps beside a score.
class CMidiBenchDocument : public CBenchDocument {
public:
    CMidiBenchDocument() : score(BuildBenchScore(*this, true)) {}
    ~CMidiBenchDocument() override {
        // The sequence lets go of the score before either goes.
        if (midi)
            midi->AttachToScore(nullptr);
        midi.reset();
        score.reset();
    }
    CMidi* GetMidi() override { return midi.get(); }
    CMidiInstrumentList* GetInstrumentList() override { return &instruments; }

    CMidiInstrumentList instruments{&counter};
    std::unique_ptr<CScore> score;
    std::unique_ptr<CMidi> midi;
};

// A MIDI document without a score: the sequence, its id counter and its instrument list.
class CStandAloneMidiDocument : public CBenchDocument {
public:
    CStandAloneMidiDocument() {
        midi.SetDocument(this);
        instruments.SetDocument(this);
    }
    ~CStandAloneMidiDocument() override { midi.RemoveAllParts(); }
    CMidi* GetMidi() override { return &midi; }
    CMidiInstrumentList* GetInstrumentList() override { return &instruments; }

    CMidiInstrumentList instruments{&counter};
    CMidi midi;
};

// Writes the benchmark score's sequence as a format-1 file at path, for the benchmarks that read it.
inline bool WriteBenchMidiFile(const std::filesystem::path& path) {
    CMidiBenchDocument document;
    document.midi = std::make_unique<CMidi>();
    document.midi->AttachToScore(document.score.get());
    document.midi->SetFileFormat(1);
    CMidiFileWriter writer(document.midi.get());
    return writer.Save(1, path.string());
}
