#pragma once

#include <mutex>
#include <vector>

#include "recognition/engine/RecogNotifier.h"

// Keeps every message a stage sends, for the tests to check. Workers of one run may send at once; the tests
// read the messages after the run.
class CRecordingNotifier : public IRecogNotifier {
public:
    void ShowMessage(const TRecogMessage& message) override {
        std::lock_guard<std::mutex> hold(m_lock);
        messages.push_back(message);
    }
    int Count(uint32_t textId) const {
        int n = 0;
        for (const TRecogMessage& m : messages)
            n += m.textId == textId ? 1 : 0;
        return n;
    }

    std::vector<TRecogMessage> messages;

private:
    std::mutex m_lock;
};
