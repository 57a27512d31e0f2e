#pragma once

#include <memory>

#include "bench/BenchScore.h"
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
