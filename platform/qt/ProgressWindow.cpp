#include "platform/qt/ProgressWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include "platform/StringTable.h"

namespace {

CProgressWindow* g_current = nullptr;

// Swallows user input meant for any window but the progress window and a modal box opened above it.
class CInputBlocker : public QObject {
public:
    explicit CInputBlocker(QWidget* window) : m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::Close:
            break;
        default:
            return false;
        }
        QWidget* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr)
            return false;
        QWidget* top = widget->window();
        const bool allowed =
            top == m_window || top == QApplication::activeModalWidget() || top->windowType() == Qt::Popup;
        return !allowed;
    }

private:
    QWidget* m_window;
};

} // namespace

CProgressWindow::CProgressWindow(CProgressDlg& dialog, QEventLoop& loop)
    : m_dialog(dialog), m_loop(loop), m_previous(g_current) {
    setObjectName("progressWindow");
    setWindowTitle(QString::fromStdString(LoadString(CProgressDlg::kTemplateId)));
    auto* layout = new QGridLayout(this);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar, 0, 0, 1, 2);
    const uint32_t labels[3] = {47300, 47301, 47302}; // "Current Time:", "Remaining time:", "Total time:"
    QLabel** values[3] = {&m_elapsed, &m_remaining, &m_total};
    for (int i = 0; i < 3; ++i) {
        layout->addWidget(new QLabel(QString::fromStdString(LoadString(labels[i])), this), i + 1, 0);
        *values[i] = new QLabel(this);
        layout->addWidget(*values[i], i + 1, 1);
    }
    m_elapsed->setObjectName("elapsed");
    m_remaining->setObjectName("remaining");
    m_total->setObjectName("total");
    m_status = new QLabel(this);
    m_status->setObjectName("status");
    layout->addWidget(m_status, 4, 0, 1, 2);
    m_cancel = new QPushButton(QString::fromStdString(LoadString(24603)), this);
    m_cancel->setObjectName("cancel");
    m_cancel->setAutoDefault(false);
    layout->addWidget(m_cancel, 5, 1, Qt::AlignRight);
    connect(m_cancel, &QPushButton::clicked, this, &CProgressWindow::reject);
    setModal(true);
    g_current = this;
}

CProgressWindow::~CProgressWindow() {
    g_current = m_previous;
}

CProgressWindow* CProgressWindow::Current() {
    return g_current;
}

void CProgressWindow::OnTick() {
    const CProgressDlg::STick tick = m_dialog.Tick();
    m_bar->setValue(tick.barPosition);
    m_elapsed->setText(QString::fromStdString(tick.elapsed));
    m_remaining->setText(QString::fromStdString(tick.remaining));
    m_total->setText(QString::fromStdString(tick.total));
    m_status->setText(QString::fromStdString(tick.status));
    if (tick.done) {
        hide();
        m_loop.quit();
        return;
    }
    if (!isVisible()) {
        m_everShown = true;
        show();
    }
}

void CProgressWindow::reject() {
    m_dialog.UserCancel();
    m_cancel->setEnabled(false);
}

void CProgressWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept(); // Enter does not close the dialog
        return;
    }
    QDialog::keyPressEvent(event);
}

void CProgressWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    reject();
}

void CQtProgressWindowFactory::RunModal(CProgressDlg& dialog) {
    // Widgets live on the user-interface thread only: a run started on another thread shows no window.
    if (qApp == nullptr || QThread::currentThread() != qApp->thread()) {
        CWindowlessProgress windowless;
        windowless.RunModal(dialog);
        return;
    }
    QEventLoop loop;
    CProgressWindow window(dialog, loop);
    CInputBlocker blocker(&window);
    qApp->installEventFilter(&blocker);
    QTimer timer;
    if (!manualTicks) {
        QObject::connect(&timer, &QTimer::timeout, &window, &CProgressWindow::OnTick);
        timer.start(int(CProgressDlg::kTickMilliseconds));
        // The worker's end ticks at once: a run shorter than a tick ends when its work does, not at the
        // next tick. The call is queued to this thread; it is dropped if the window has gone by then.
        dialog.SetDoneListener([&window] {
            QMetaObject::invokeMethod(
                &window, [&window] { window.OnTick(); }, Qt::QueuedConnection);
        });
    }
    // The wait cursor is set and cleared here, on the user-interface thread; workers never touch cursors.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    loop.exec();
    dialog.SetDoneListener(nullptr);
    QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(&blocker);
}
