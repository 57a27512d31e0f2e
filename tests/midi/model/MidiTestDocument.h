#pragma once

// What the MIDI model tests share: a document holding a MIDI sequence and the id counter, and a sequence
// built the way an editor builds one: a part reset to its conductor track, further tracks, and systems that
// give every track a measure.

#include <memory>

#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiTrackEvent.h"
#include "score/model/DocumentContext.h"

class CMidiTestDocument : public CDocumentContext {
public:
    CMidiTestDocument() { midi.SetDocument(this); }
    CMidi* GetMidi() override { return &midi; }
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    void SetModifiedFlag(bool value) override { modified = value; }

    // A new part at the end with trackCount tracks (the conductor track included) and systemCount systems,
    // each giving every track a measure.
    CMidiPart* AddPart(int trackCount, int systemCount) {
        CMidiPart* part = midi.NewPart(midi.GetPartCount());
        for (int i = 1; i < trackCount; ++i)
            part->AppendTrack(std::make_unique<CMidiTrack>(midi.NewObjectId(), part));
        for (int i = 0; i < systemCount; ++i)
            part->AppendSystem(true);
        return part;
    }
    // A new event (a text meta event, which has no instrument and no length) in the measure; returns it.
    CMidiTrackEvent* AddEvent(CMidiMeasure* measure) {
        auto event = std::make_unique<CMidiMetaText>(midi.NewObjectId(), 1);
        CMidiTrackEvent* added = event.get();
        measure->AddEvent(std::move(event));
        return added;
    }

    ObjectIdCounter counter{0};
    CMidi midi;
    bool modified = false;
};
