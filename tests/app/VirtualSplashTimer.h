/*
 * Counts down a one-shot timeout only when a test calls Advance, so no real time passes.
 */
#pragma once

#include <functional>
#include <utility>

#include "app/Splash.h"

// A splash or about-box timer that the test moves by hand.
class CVirtualSplashTimer : public ISplashTimer {
public:
    void Start(int milliseconds, std::function<void()> onTimeout) override {
        m_left = milliseconds;
        m_onTimeout = std::move(onTimeout);
    }
    void Stop() override { m_onTimeout = nullptr; }
    bool IsRunning() const { return m_onTimeout != nullptr; }
    void Advance(int milliseconds) {
        if (!m_onTimeout)
            return;
        m_left -= milliseconds;
        if (m_left <= 0) {
            // The callback is moved out and the member cleared before it runs, so it can call
            // Start without losing the new timer.
            auto fire = std::move(m_onTimeout);
            m_onTimeout = nullptr;
            fire();
        }
    }

private:
    int m_left = 0;
    std::function<void()> m_onTimeout;
};
