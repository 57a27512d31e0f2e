#pragma once

// The sequence, controller and stand-in engine that the controller, transport and feeder tests share: the
// MIDI model tests' document (one part, four systems of 480 ticks at 120 ticks per quarter, two tracks after
// the conductor track) with the playback hints recorded, the controller on a pump window, and the fake
// engine.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "FakeTimerEngine.h"
#include "MidiModelFixture.h"
#include "midi/model/MidiNote.h"
#include "midi/playback/MidiDeviceManager.h"
#include "midi/playback/MidiEventFeeder.h"
#include "midi/playback/MidiPlayback.h"
#include "midi/playback/MidiTransport.h"
#include "midi/playback/PlayHighlight.h"
#include "platform/PumpMessageTarget.h"

class CPlaybackDocument : public CMidiModelDocument {
public:
    struct SHighlight {
        CMidiTrackEvent* event;
        CScoreObject* object;
        bool on;
    };
    void UpdatePlaybackViews(int32_t hint, CMidiHint* data) override {
        if (auto* highlight = dynamic_cast<CPlayHighlight*>(data))
            highlights.push_back({highlight->event, highlight->object, highlight->on});
        if (auto* time = dynamic_cast<CPlayTimeHint*>(data))
            timeHints.push_back(*time);
        playbackHints.push_back(hint);
    }
    void UpdateMidiViews(int32_t hint, CMidiHint* data) override {
        if (auto* time = dynamic_cast<CPlayTimeHint*>(data))
            timeHints.push_back(*time);
        CMidiModelDocument::UpdateMidiViews(hint, data);
    }
    std::vector<SHighlight> highlights;
    std::vector<CPlayTimeHint> timeHints;
    std::vector<int32_t> playbackHints;
};

class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        playback = GetMidiPlayback();
        window = dynamic_cast<CPumpMessageTarget*>(playback->GetWindow());
        ASSERT_NE(window, nullptr);
        SFakeTimerEngine::Install(window);
        document.instruments.SetDocument(&document);
        part = document.AddPart(3, 4);
        first = document.instruments.CreateInstrument();
        first->SetChannel(0);
        second = document.instruments.CreateInstrument();
        second->SetChannel(1);
    }
    void TearDown() override {
        DeleteMidiPlayback();
        DeleteMidiDeviceManager();
        SFakeTimerEngine::Uninstall();
    }

    SFakeTimerEngine& Engine() { return SFakeTimerEngine::Get(); }
    CMidi& Midi() { return document.midi; }
    CMidiTransport* Transport() { return Midi().GetTransport(false); }

    CMidiNote* Note(int track, int system, int32_t time, int32_t duration, int32_t key,
                    CMidiInstrument* instrument) {
        auto created = std::make_unique<CMidiNote>(document.midi.NewObjectId(), key, 80, time, duration);
        CMidiNote* note = created.get();
        part->GetSystem(system)->GetMeasure(track)->AddEvent(std::move(created));
        note->SetInstrument(instrument);
        return note;
    }

    // The engine plays up to the tick; the posted messages are delivered.
    void PlayTo(uint32_t tick) {
        Engine().Play(tick);
        window->DeliverPosted();
    }
    // Plays everything, refilling as the controller asks, until the engine has nothing left.
    void PlayAll() {
        for (int guard = 0; guard < 1000 && !Engine().buffer.empty(); ++guard)
            PlayTo(0xFFFFFFFFu);
        window->DeliverPosted();
    }
    // Note messages (status nibble, key) of the played records.
    std::vector<std::pair<uint32_t, uint32_t>> PlayedNotes() const {
        std::vector<std::pair<uint32_t, uint32_t>> notes;
        for (uint32_t word : SFakeTimerEngine::Get().PlayedMessages())
            if ((word & 0xE0) == 0x80)
                notes.emplace_back(word & 0xFF, (word >> 8) & 0x7F);
        return notes;
    }

    CPlaybackDocument document;
    CMidiPart* part = nullptr;
    CMidiInstrument* first = nullptr;
    CMidiInstrument* second = nullptr;
    CMidiPlayback* playback = nullptr;
    CPumpMessageTarget* window = nullptr;
};
