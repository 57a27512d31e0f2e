#include "ui/playback/VstEditorWnd.h"

#include <QCloseEvent>
#include <QThread>

CVstEditorWnd::CVstEditorWnd(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setObjectName("354");
    // The plug-in draws into the native window: make it exist now, so its handle is known on every thread.
    setAttribute(Qt::WA_NativeWindow);
    m_handle = reinterpret_cast<void*>(winId());
    m_outerWidth = frameGeometry().width();
}

CVstEditorWnd::~CVstEditorWnd() = default;

void CVstEditorWnd::OnGuiThread(std::function<void()> work) {
    if (QThread::currentThread() == thread())
        work();
    else
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void CVstEditorWnd::SetClientSize(int width, int height) {
    if (width <= 0)
        width = kDefaultWidth;
    if (height <= 0)
        height = kDefaultHeight;
    OnGuiThread([this, width, height] { resize(width, height); });
}

void CVstEditorWnd::Show() {
    m_visible = true;
    OnGuiThread([this] { show(); });
}

void CVstEditorWnd::Hide() {
    m_visible = false;
    OnGuiThread([this] { hide(); });
}

void CVstEditorWnd::MoveTo(int left, int top) {
    OnGuiThread([this, left, top] { move(left, top); });
}

void CVstEditorWnd::closeEvent(QCloseEvent* event) {
    // The editor stays open in the hidden window; the player decides when it goes.
    event->ignore();
    Hide();
    if (m_listener)
        m_listener->OnWndClosed();
}

void CVstEditorWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_outerWidth = frameGeometry().width();
}
