#pragma once

#include <vector>

#include "recognition/engine/RecogNotifier.h"

// Keeps every message a stage sends, for the tests to check.
class CRecordingNotifier : public IRecogNotifier {
public:
    void ShowMessage(const TRecogMessage& message) override { messages.push_back(message); }
    int Count(uint32_t textId) const {
        int n = 0;
        for (const TRecogMessage& m : messages)
            n += m.textId == textId ? 1 : 0;
        return n;
    }

    std::vector<TRecogMessage> messages;
};
