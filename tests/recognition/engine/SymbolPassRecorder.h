#pragma once

#include <functional>
#include <string>
#include <vector>

#include "recognition/engine/SymbolPass.h"

// Records what the symbol pass reports: the names of its timers as they begin, "step" and "cancel". A test
// may act when a named timer begins (look at the hub before the clean-up empties it) or at the k-th cancel
// test (cancel the progress line there), and may fill the classifier pass's candidate list where the
// dispatcher stage hands it over.
class CSymbolPassRecorder : public ISymbolPassTrace {
public:
    void OnEvent(EEvent event, const char* name, std::chrono::nanoseconds /*elapsed*/) override {
        if (event == EEvent::End)
            return;
        events.emplace_back(name);
        if (event == EEvent::CancelTest) {
            ++cancelTests;
            if (onCancelTest)
                onCancelTest(cancelTests);
        }
        if (event == EEvent::Begin && onBegin)
            onBegin(events.back());
    }

    void OnLeftoverBoxes(std::vector<TBox>& boxes) override {
        if (onLeftoverBoxes)
            onLeftoverBoxes(boxes);
    }

    std::vector<std::string> events;
    int cancelTests = 0;
    std::function<void(const std::string&)> onBegin;
    std::function<void(int)> onCancelTest;
    std::function<void(std::vector<TBox>&)> onLeftoverBoxes;
};
