#include "app/Splash.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimer>

// The picture is compiled into the gui library; a static library's resources are registered by hand, from
// the global namespace where their registration function lives.
static void RegisterSplashPicture() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(splash);
        return true;
    }();
    (void)registered;
}

namespace {

// The program's own single-shot timer.
class CQtSplashTimer : public ISplashTimer {
public:
    void Start(int milliseconds, std::function<void()> onTimeout) override {
        m_timer.setSingleShot(true);
        QObject::disconnect(&m_timer, nullptr, nullptr, nullptr);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(onTimeout));
        m_timer.start(milliseconds);
    }
    void Stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

} // namespace

std::unique_ptr<ISplashTimer> ISplashTimer::MakeQtTimer() {
    return std::make_unique<CQtSplashTimer>();
}

CSplash::CSplash(ISplashTimer* timer)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_ownTimer(timer == nullptr ? ISplashTimer::MakeQtTimer() : nullptr),
      m_timer(timer != nullptr ? timer : m_ownTimer.get()), m_picture(Picture()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("290");
    setFixedSize(kWidth, kHeight);
}

CSplash::~CSplash() {
    m_timer->Stop();
}

void CSplash::Open() {
    // Centred on the work area's size (its origin is not added).
    QRect area(0, 0, 1024, 768);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    move(area.width() / 2 - kWidth / 2, area.height() / 2 - kHeight / 2);
    show();
    m_timer->Start(kCloseAfterMs, [this] { Close(); });
}

void CSplash::Close() {
    m_timer->Stop();
    close();
}

QPixmap CSplash::Picture() {
    QPixmap picture(kWidth, kHeight);
    picture.fill(Qt::white);
    RegisterSplashPicture();
    QSvgRenderer renderer(QStringLiteral(":/splash/splash-290.svg"));
    QPainter painter(&picture);
    renderer.render(&painter, QRectF(0, 0, kWidth, kHeight));
    return picture;
}

void CSplash::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}
