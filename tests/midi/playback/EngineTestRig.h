#pragma once

#include <memory>
#include <string>
#include <vector>

#include "midi/playback/TimerLibrary.h"
#include "midi/playback/engine/CaptureDevices.h"
#include "midi/playback/engine/EngineClock.h"
#include "midi/playback/engine/TimerEngine.h"
#include "platform/PumpMessageTarget.h"

// The engine set up for a test: the virtual clock, capture outputs (and inputs) and a pump window that keeps
// every message the engine posts. Unloads the engine and restores the defaults when it goes.
class CEngineTestRig {
public:
    struct SPosted {
        uint32_t message = 0;
        uintptr_t wParam = 0;
        intptr_t lParam = 0;
    };
    struct SWord {
        uint32_t word = 0;
        uint32_t second = 0;
    };

    explicit CEngineTestRig(std::vector<CCaptureDeviceProvider::SOutputSpec> outputs = {{"Port A", 1},
                                                                                        {"Synthesizer", 7}},
                            std::vector<std::string> inputs = {"Keyboard In"},
                            std::vector<std::string> removedExports = {}, bool load = true)
        : clock(std::make_shared<CVirtualEngineClock>()), log(std::make_shared<CCaptureLog>(clock)) {
        SetTimerEngineClock(clock);
        SetTimerEngineDeviceProvider([log = log, outputs, inputs] {
            return std::make_unique<CCaptureDeviceProvider>(log, outputs, inputs);
        });
        SetTimerEngineWordObserver([this](uint32_t word, uint32_t second) {
            words.push_back({word, second});
        });
        if (!removedExports.empty()) {
            SetTimerLibraryLoader(MakeTimerLibraryLoaderWithout(std::move(removedExports)));
        }
        window.SetMessageHandler([this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
            posted.push_back({message, wParam, lParam});
        });
        // Without load the test loads the engine itself (LoadTimerLibrary with its own window); it gets the
        // rig's clock and devices all the same.
        if (load) {
            loaded = LoadTimerLibrary(&window);
        }
    }
    ~CEngineTestRig() {
        FreeTimerLibrary();
        SetTimerLibraryLoader({});
        SetTimerEngineClock(nullptr);
        SetTimerEngineDeviceProvider(nullptr);
        SetTimerEngineWordObserver(nullptr);
    }
    CEngineTestRig(const CEngineTestRig&) = delete;
    CEngineTestRig& operator=(const CEngineTestRig&) = delete;

    // Moves the clock on by milliseconds and delivers what the engine posted.
    void AdvanceMs(int64_t milliseconds) {
        clock->AdvanceBy(milliseconds * 1000);
        window.DeliverPosted();
    }
    std::vector<SPosted> Posted(uint32_t message) const {
        std::vector<SPosted> found;
        for (const SPosted& entry : posted) {
            if (entry.message == message) {
                found.push_back(entry);
            }
        }
        return found;
    }

    std::shared_ptr<CVirtualEngineClock> clock;
    std::shared_ptr<CCaptureLog> log;
    CPumpMessageTarget window;
    std::vector<SPosted> posted;
    std::vector<SWord> words;
    bool loaded = false;
};
