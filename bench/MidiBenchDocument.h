#pragma once

#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>

#include "bench/BenchScore.h"
#include "midi/files/MidiFileWriter.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiInstrumentList.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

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

// Times one velocity change of a head in column 2000 as the editor makes it (one undo group), with the MIDI
// measures it touches recomputed, on a sequence attached to the document's score for the run.
inline void TimeVelocityEditInColumn2000(benchmark::State& state, CMidiBenchDocument& document) {
    document.midi = std::make_unique<CMidi>();
    document.midi->AttachToScore(document.score.get());
    CSystem* system = document.score->GetPart(0)->GetSystemManager()->GetSystem(2000);
    CNoteBaseChunk* head = nullptr;
    for (int i = 0; !head && i < system->GetMeasure(0)->GetChunkCount(); ++i) {
        auto* event = dynamic_cast<CVerticalEventChunk*>(system->GetMeasure(0)->GetChunk(i));
        auto* chord = event ? dynamic_cast<CStemChunk*>(event->GetNextVoiceChunk(nullptr)) : nullptr;
        head = chord ? chord->GetFirstNote() : nullptr;
    }
    if (!head) {
        state.SkipWithError("no note head in column 2000");
        return;
    }
    COperationHistory history;
    COperationTransaction transaction(&document, &history, &document.counter);
    int32_t velocity = 60;
    for (auto _ : state) {
        velocity = velocity == 60 ? 70 : 60;
        transaction.Begin(0);
        head->SetVelocityWithUndo(&transaction, velocity);
        transaction.End();
    }
    document.midi->AttachToScore(nullptr);
    document.midi.reset();
}
