#pragma once

#include <QWidget>
#include <functional>
#include <memory>

// Where the splash's closing timer comes from: Qt's timers in the program, a virtual clock in tests.
class ISplashTimer {
public:
    virtual ~ISplashTimer() = default;
    // Calls onTimeout once, milliseconds from now.
    virtual void Start(int milliseconds, std::function<void()> onTimeout) = 0;
    virtual void Stop() = 0;
    // The program's own single-shot timer, on Qt's event loop.
    static std::unique_ptr<ISplashTimer> MakeQtTimer();
};

// The window shown while the program starts: the splash picture (454 x 548) centred on the work area of the
// primary screen. It closes itself 3 seconds after it appeared, even while start-up still runs, or earlier on
// Close; either way the window deletes itself.
class CSplash : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 454;
    static constexpr int kHeight = 548;
    static constexpr int kCloseAfterMs = 3000;

    // timer: the clock to close by; null uses a Qt timer.
    explicit CSplash(ISplashTimer* timer = nullptr);
    ~CSplash() override;

    // Places the window and starts the closing timer.
    void Open();
    // Stops the timer and closes the window.
    void Close();
    // The splash picture at the window's size.
    static QPixmap Picture();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<ISplashTimer> m_ownTimer;
    ISplashTimer* m_timer;
    QPixmap m_picture;
};
