#pragma once

#include <map>
#include <memory>

#include "platform/MessageTarget.h"

class QObject;
class QTimer;

// The Qt backend of the message target. Made on the user-interface thread: posted messages travel as queued
// events to a receiver on that thread, so they arrive in the order posted; timers are QTimers kept by id.
// Messages still queued when the target goes are dropped with it.
class CQtMessageTarget final : public CMessageTarget {
public:
    CQtMessageTarget();
    ~CQtMessageTarget() override;

    void PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    void SetTimer(uint32_t timerId, uint32_t milliseconds) override;
    void KillTimer(uint32_t timerId) override;

private:
    class CReceiver;
    friend class CReceiver;

    void DeliverSafely(uint32_t message, uintptr_t wParam, intptr_t lParam) const;
    void TimerSafely(uint32_t timerId) const;

    std::unique_ptr<CReceiver> m_receiver;
    std::map<uint32_t, std::unique_ptr<QTimer>> m_timers;
};

// The factory the application installs with SetMessageTargetFactory.
std::unique_ptr<CMessageTarget> CreateQtMessageTarget();
