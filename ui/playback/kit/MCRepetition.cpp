#include "ui/playback/kit/MCRepetition.h"

#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <set>
#include <utility>

namespace {

// The repeat timers running, by owner and id: an owner's repetitions take the first free id of 1753-1772.
std::set<std::pair<const QWidget*, uint32_t>>& RunningTimers() {
    static std::set<std::pair<const QWidget*, uint32_t>> timers;
    return timers;
}

} // namespace

CMCRepetition::CMCRepetition() = default;

CMCRepetition::~CMCRepetition() {
    if (m_active)
        RunningTimers().erase({m_owner, m_timerId});
}

void CMCRepetition::Start() {
    if (m_active)
        Stop();
    m_totalTicks = 0;
    m_repeats = 0;
    m_sinceStep = 0;
    m_threshold = kFirstThreshold;
    m_inside = true;
    m_active = true;
    m_timerId = 0;
    for (uint32_t id = kFirstTimerId; id <= kLastTimerId && m_timerId == 0; ++id)
        if (RunningTimers().insert({m_owner, id}).second)
            m_timerId = id;
    // Without a free id the repetition stays active without ticks and stops at the button's release.
    if (m_timerId == 0)
        return;
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setInterval(kTickMilliseconds);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] { Tick(); });
    }
    m_timer->start();
    // The mouse stays with the owner while the button is down: Qt's implicit grab of the pressed widget.
}

void CMCRepetition::Tick() {
    // A tick still queued after Stop, or one while the pointer is outside, counts for nothing.
    if (!m_active || !m_inside)
        return;
    ++m_sinceStep;
    ++m_totalTicks;
    if (m_sinceStep < m_threshold)
        return;
    m_repeats++;
    m_sinceStep = 0;
    m_threshold = std::max(1, m_threshold - (m_threshold + 1) / 2);
    OnRepeat();
}

void CMCRepetition::TrackPointer(Qt::MouseButtons buttons, const QPoint& point) {
    if (!m_active || !(buttons & Qt::LeftButton))
        return;
    m_inside = m_owner == nullptr || m_owner->rect().contains(point);
}

void CMCRepetition::Stop() {
    if (!m_active)
        return;
    if (m_timer)
        m_timer->stop();
    if (m_timerId != 0)
        RunningTimers().erase({m_owner, m_timerId});
    m_active = false;
}

void CMCRepetition::StopOnDeactivate(bool inactive) {
    if (m_active && inactive)
        Stop();
}
