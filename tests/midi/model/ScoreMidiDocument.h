#pragma once

#include <memory>

#include "GridTestDocument.h"
#include "midi/model/Midi.h"

// A score document that also holds the MIDI sequence linked to its score; the sequence goes before the score.
class CScoreMidiDocument : public CGridTestDocument {
public:
    ~CScoreMidiDocument() override { midi.reset(); }
    CMidi* GetMidi() override { return midi.get(); }
    std::unique_ptr<CMidi> midi = std::make_unique<CMidi>();
};
