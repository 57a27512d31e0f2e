#pragma once

// A small stand-in engine for the controller, transport and feeder tests, bound through the binding's loader
// seam: one play buffer of a chosen capacity, every word sent recorded, StartTimer and StartRecord results
// chosen by the test, and a Play (tick) that takes the due records out of the buffer as the engine would and
// posts the taken-event and play-end messages to the window it was started with. Nothing runs on its own.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "midi/playback/TimerLibrary.h"

struct SFakeTimerEngine {
    struct SCall {
        std::string name;
        std::vector<int64_t> args;
    };

    uint32_t capacity = 4096;
    std::deque<STimerRecord> buffer;
    // Every record taken out by Play, in order.
    std::vector<STimerRecord> played;
    // Every word given to MidiMessage, with its second argument.
    std::vector<std::pair<uint32_t, uint32_t>> words;
    std::vector<SCall> calls;
    uint32_t startTimerResult = 1;
    uint32_t startRecordResult = 1;
    bool takenPending = false;
    bool running = false;
    CMessageTarget* window = nullptr;
    TimerBuffer playBuffer = 0;

    // The one engine of a test; Install binds it (and loads the library for the window), Uninstall unloads.
    static SFakeTimerEngine& Get();
    static void Install(CMessageTarget* window);
    static void Uninstall();
    void ResetState();

    bool Called(std::string_view name) const;
    const SCall* FindCall(std::string_view name) const;
    // Takes every record at or before the tick, in order; posts the taken event (cookie of the last record
    // with one) when its flag is clear, and play end when the buffer ran empty.
    void Play(uint32_t tick);
    // The short messages among the played records (markers and command words left out).
    std::vector<uint32_t> PlayedMessages() const;
};
