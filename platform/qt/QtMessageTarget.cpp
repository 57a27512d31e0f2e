/*
 * Brings posted messages and timer ticks to their handlers through Qt's event loop. PostMessage
 * queues an event for the private receiver, which passes it to Deliver on the receiver's own
 * thread; timers lead to DeliverTimer. Posting works from any thread, but SetTimer and KillTimer
 * belong on the thread that created the target, because a QTimer cannot be started or stopped from
 * another.
 */
#include "platform/qt/QtMessageTarget.h"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/Log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

namespace {

// One posted message on its way to the user-interface thread.
class CPostedMessageEvent final : public QEvent {
public:
    static QEvent::Type EventType() {
        // Registered once, on first use; the sender and the receiver must compare against the same
        // number.
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    CPostedMessageEvent(uint32_t message, uintptr_t wParam, intptr_t lParam)
        : QEvent(EventType()), message(message), wParam(wParam), lParam(lParam) {}

    const uint32_t message;
    const uintptr_t wParam;
    const intptr_t lParam;
};

} // namespace

class CQtMessageTarget::CReceiver final : public QObject {
public:
    explicit CReceiver(CQtMessageTarget& owner) : m_owner(owner) {}

    bool event(QEvent* event) override {
        if (event->type() == CPostedMessageEvent::EventType()) {
            const auto* posted = static_cast<const CPostedMessageEvent*>(event);
            m_owner.DeliverSafely(posted->message, posted->wParam, posted->lParam);
            return true;
        }
        return QObject::event(event);
    }

private:
    CQtMessageTarget& m_owner;
};

CQtMessageTarget::CQtMessageTarget() : m_receiver(std::make_unique<CReceiver>(*this)) {}

CQtMessageTarget::~CQtMessageTarget() {
    // The timers go first, while the receiver that their connections name still exists.
    m_timers.clear();
    // Deleting the receiver removes the events still queued for it.
    m_receiver.reset();
}

void CQtMessageTarget::PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Events of one receiver and one priority are delivered in the order posted, from any thread.
    QCoreApplication::postEvent(m_receiver.get(), new CPostedMessageEvent(message, wParam, lParam));
}

void CQtMessageTarget::SetTimer(uint32_t timerId, uint32_t milliseconds) {
    // A new id gets an empty entry here. For a known id the same QTimer is kept and restarted with
    // the new interval.
    std::unique_ptr<QTimer>& timer = m_timers[timerId];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, m_receiver.get(),
                         [this, timerId] { TimerSafely(timerId); });
    }
    // The timer repeats until KillTimer. QTimer takes an int, so longer times are cut to the
    // largest one instead of turning negative.
    timer->start(static_cast<int>(std::min<uint32_t>(milliseconds, 0x7FFFFFFF)));
}

void CQtMessageTarget::KillTimer(uint32_t timerId) {
    const auto found = m_timers.find(timerId);
    if (found != m_timers.end()) {
        // Stopped at once, so that it cannot fire again while it waits to be deleted.
        found->second->stop();
        // The timer may be the one whose handler is running: it is deleted once control returns to the loop.
        found->second.release()->deleteLater();
        m_timers.erase(found);
    }
}

// Exceptions end here because Qt's event loop does not support handlers that throw; the failure is
// logged and later messages are still delivered.
void CQtMessageTarget::DeliverSafely(uint32_t message, uintptr_t wParam, intptr_t lParam) const {
    try {
        Deliver(message, wParam, lParam);
    } catch (const std::exception& e) {
        WriteLog(std::string("message handler failed: ") + e.what());
    } catch (...) {
        WriteLog("message handler failed");
    }
}

void CQtMessageTarget::TimerSafely(uint32_t timerId) const {
    try {
        DeliverTimer(timerId);
    } catch (const std::exception& e) {
        WriteLog(std::string("timer handler failed: ") + e.what());
    } catch (...) {
        WriteLog("timer handler failed");
    }
}

std::unique_ptr<CMessageTarget> CreateQtMessageTarget() {
    return std::make_unique<CQtMessageTarget>();
}
