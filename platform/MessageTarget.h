#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// A hidden window stand-in: the place where playback code receives the messages of other threads and its own
// timers. Messages are posted from any thread and delivered in the order posted, one at a time, on the
// user-interface thread; a message sent on the user-interface thread is delivered at once. Timers are kept by
// id: setting an id that runs restarts it with the new period, and each expiry delivers the timer's id to the
// timer handler on the user-interface thread until the timer is killed.
//
// The Qt backend (platform/qt/QtMessageTarget.h) is what the program uses; the pump backend
// (CPumpMessageTarget) keeps posted messages and timers until a test delivers them.
class CMessageTarget {
public:
    using MessageHandler = std::function<void(uint32_t message, uintptr_t wParam, intptr_t lParam)>;
    using TimerHandler = std::function<void(uint32_t timerId)>;

    virtual ~CMessageTarget() = default;

    // The receivers; set on the user-interface thread before anything is posted.
    void SetMessageHandler(MessageHandler handler) { m_onMessage = std::move(handler); }
    void SetTimerHandler(TimerHandler handler) { m_onTimer = std::move(handler); }

    // Any thread: queues the message for the user-interface thread.
    virtual void PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
    // User-interface thread: delivers the message now and returns when the handler has run.
    void SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
        Deliver(message, wParam, lParam);
    }

    // User-interface thread only.
    virtual void SetTimer(uint32_t timerId, uint32_t milliseconds) = 0;
    virtual void KillTimer(uint32_t timerId) = 0;

protected:
    void Deliver(uint32_t message, uintptr_t wParam, intptr_t lParam) const {
        if (m_onMessage) {
            m_onMessage(message, wParam, lParam);
        }
    }
    void DeliverTimer(uint32_t timerId) const {
        if (m_onTimer) {
            m_onTimer(timerId);
        }
    }

private:
    MessageHandler m_onMessage;
    TimerHandler m_onTimer;
};

// Makes the message target of the running program: the installed factory's (the Qt backend, installed by the
// application at start-up), else a pump target.
std::unique_ptr<CMessageTarget> CreateMessageTarget();
using MessageTargetFactory = std::function<std::unique_ptr<CMessageTarget>()>;
void SetMessageTargetFactory(MessageTargetFactory factory);
