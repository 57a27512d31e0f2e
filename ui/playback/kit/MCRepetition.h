#pragma once

#include <QPoint>
#include <cstdint>
#include <memory>
#include <qnamespace.h>

class QTimer;
class QWidget;

// Auto-repeat for a control held down with the mouse: from Start, a 50 ms timer ticks; the first step comes
// after 7 ticks, and each later one after threshold - (threshold + 1) / 2 ticks of the one before (never
// fewer than 1), so a held control steps at 350, 500, 550, 600 ... ms. While the pointer is outside the owner
// the ticks are not counted (the steps pause; the threshold is kept). The owning control calls Start, Tick,
// TrackPointer and Stop from its handlers; tests call Tick themselves.
class CMCRepetition {
public:
    static constexpr uint32_t kFirstTimerId = 1753;
    static constexpr uint32_t kLastTimerId = 1772;
    static constexpr int kTickMilliseconds = 50;
    static constexpr int kFirstThreshold = 7;

    CMCRepetition();
    virtual ~CMCRepetition();
    CMCRepetition(const CMCRepetition&) = delete;
    CMCRepetition& operator=(const CMCRepetition&) = delete;

    // The control's step.
    virtual void OnRepeat() = 0;

    // The button went down: counting starts afresh, the timer runs.
    void Start();
    // One timer tick.
    void Tick();
    // The pointer moved (with these buttons down, at this point in the owner's coordinates).
    void TrackPointer(Qt::MouseButtons buttons, const QPoint& point);
    // The button went up (or the owner was disabled): the timer stops.
    void Stop();
    // The owner's window was activated (false) or deactivated (true): deactivation stops as Stop does.
    void StopOnDeactivate(bool inactive);

    bool IsActive() const { return m_active; }
    bool IsInside() const { return m_inside; }
    int GetRepeats() const { return m_repeats; }
    int GetTotalTicks() const { return m_totalTicks; }
    int GetThreshold() const { return m_threshold; }
    // The timer id in use (1753-1772), 0 before the first Start.
    uint32_t GetTimerId() const { return m_timerId; }

protected:
    void SetRepetitionOwner(QWidget* owner) { m_owner = owner; }

private:
    int m_totalTicks = 0;
    int m_repeats = 0;
    int m_sinceStep = 0;
    int m_threshold = kFirstThreshold;
    bool m_inside = false;
    bool m_active = false;
    uint32_t m_timerId = 0;
    QWidget* m_owner = nullptr;
    std::unique_ptr<QTimer> m_timer;
};
