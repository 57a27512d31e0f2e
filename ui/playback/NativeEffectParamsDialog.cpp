/*
 * Frames a panel of parameter rows with two labels, a scroll bar and two buttons, and places them
 * by its own arithmetic instead of a Qt layout. The bar and the panel drive each other: a moved
 * bar sets the panel's first row, and each panel layout reports back to SetScroll, which silences
 * the bar while adjusting it so that the exchange ends there. OK, Cancel and the close box all
 * lead to CloseByUser, which hides the window without destroying it. Parameter changes may arrive
 * on another thread and are queued to the window's own.
 */
#include "ui/playback/NativeEffectParamsDialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QThread>
#include <algorithm>

#include "midi/playback/sampler/VstHost.h"
#include "ui/playback/NativeEffectParamsPanel.h"

namespace {

// The window's spacing, in pixels.
constexpr int kMargin = 8;
constexpr int kGap = 6;
constexpr int kLabelHeight = 18;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
constexpr int kButtonGap = 8;
// The size the window opens with.
constexpr int kInitialWidth = 480;
constexpr int kInitialHeight = 320;

} // namespace

// Example for a client of 480 × 320 and a bar 16 wide: the panel starts at y = 32, the buttons at
// 320 − 8 − 26 = 286, so the panel is 286 − 6 − 32 = 248 high. It is 480 − 16 − 16 = 448 wide with
// the bar at x = 456, and the buttons start at x = 156 and 244.
SParamsWindowLayout ParamsWindowLayout(QSize client, int scrollBarWidth) {
    const int width = client.width();
    const int height = client.height();
    SParamsWindowLayout layout;
    const int half = width / 2;
    layout.plugin = QRect(kMargin, kMargin, std::max(0, half - kMargin), kLabelHeight);
    layout.manufacturer = QRect(half, kMargin, std::max(0, width - kMargin - half), kLabelHeight);
    const int panelTop = kMargin + kLabelHeight + kGap;
    const int buttonTop = height - kMargin - kButtonHeight;
    const int panelHeight = std::max(0, buttonTop - kGap - panelTop);
    const int panelWidth = std::max(0, width - 2 * kMargin - scrollBarWidth);
    layout.panel = QRect(kMargin, panelTop, panelWidth, panelHeight);
    layout.scrollBar = QRect(kMargin + panelWidth, panelTop, scrollBarWidth, panelHeight);
    const int buttonsLeft = (width - (2 * kButtonWidth + kButtonGap)) / 2;
    layout.ok = QRect(buttonsLeft, buttonTop, kButtonWidth, kButtonHeight);
    layout.cancel = QRect(buttonsLeft + kButtonWidth + kButtonGap, buttonTop, kButtonWidth, kButtonHeight);
    return layout;
}

// Must add up the same parts as ParamsWindowLayout. With a bar narrower than the two buttons this
// is 168 + 16 = 184 wide and 8 + 18 + 6 + 26 + 6 + 26 + 8 = 98 high, and at that height the layout
// leaves the panel exactly 26.
QSize ParamsWindowMinimumSize(int scrollBarWidth) {
    const int width = std::max(2 * kButtonWidth + kButtonGap, scrollBarWidth) + 2 * kMargin;
    const int height = kMargin + kLabelHeight + kGap + CNativeEffectParamsDialog::kMinimumPanelHeight + kGap +
                       kButtonHeight + kMargin;
    return {width, height};
}

CNativeEffectParamsDialog::CNativeEffectParamsDialog(CVstEffect* effect, QWidget* parent)
    : QDialog(parent), m_effect(effect) {
    setObjectName(QString::number(kTemplateId));
    setWindowTitle("Effect parameters");
    setModal(false);
    m_plugin = new QLabel("Plugin:", this);
    m_plugin->setObjectName("2110");
    m_manufacturer = new QLabel("Manufacturer:", this);
    m_manufacturer->setObjectName("2111");
    if (m_effect) {
        m_plugin->setText("Plugin: " + QString::fromStdString(m_effect->GetProductString()));
        m_manufacturer->setText("Manufacturer: " + QString::fromStdString(m_effect->GetVendorString()));
    }
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setObjectName("2107");
    // The bar has no travel until the panel's first layout reports its rows.
    m_scrollBar->setRange(0, 0);
    m_scrollBar->setValue(0);
    m_ok = new QPushButton("OK", this);
    m_ok->setObjectName("1");
    m_ok->setDefault(true);
    m_cancel = new QPushButton("Cancel", this);
    m_cancel->setObjectName("2");
    m_panel = new CNativeEffectParamsPanel(effect, this);
    connect(m_panel, &CNativeEffectParamsPanel::ScrollChanged, this, &CNativeEffectParamsDialog::SetScroll);
    // The bar's own steps (line 1, page = rows shown, top, bottom, thumb) are clamped to the first rows
    // that keep the panel full; the panel follows the position.
    connect(m_scrollBar, &QScrollBar::valueChanged, m_panel, &CNativeEffectParamsPanel::SetFirstRow);
    connect(m_ok, &QPushButton::clicked, this, &CNativeEffectParamsDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CNativeEffectParamsDialog::reject);

    // Sizing comes last because resizeEvent uses every child and the panel's report needs its
    // connection. The bar width is the same size hint that resizeEvent passes on.
    setMinimumSize(ParamsWindowMinimumSize(m_scrollBar->sizeHint().width()));
    resize(kInitialWidth, kInitialHeight);
}

CNativeEffectParamsDialog::~CNativeEffectParamsDialog() = default;

void CNativeEffectParamsDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const SParamsWindowLayout layout = ParamsWindowLayout(size(), m_scrollBar->sizeHint().width());
    m_plugin->setGeometry(layout.plugin);
    m_manufacturer->setGeometry(layout.manufacturer);
    m_scrollBar->setGeometry(layout.scrollBar);
    // A new panel size makes the panel lay out its rows, which returns to this window through
    // SetScroll.
    m_panel->setGeometry(layout.panel);
    m_ok->setGeometry(layout.ok);
    m_cancel->setGeometry(layout.cancel);
}

void CNativeEffectParamsDialog::SetScroll(int visibleRows, int count, int first) {
    // Without the blocker, a changed range or value would emit valueChanged and send the panel
    // into another layout while it is still reporting this one.
    const QSignalBlocker blocker(m_scrollBar);
    if (count <= 0) {
        m_scrollBar->setRange(0, 0);
        m_scrollBar->setEnabled(false);
        return;
    }
    m_scrollBar->setEnabled(true);
    // Positions run from 0 to the last first row that keeps a page of rows: (count − 1) − page + 1.
    m_scrollBar->setPageStep(std::max(1, visibleRows));
    m_scrollBar->setSingleStep(1);
    // With 30 parameters and 10 rows shown the bar runs from 0 to 20, and position 20 shows
    // parameters 20 to 29. If no row fits, the page counts as 1; if every row fits, the range is 0
    // to 0.
    m_scrollBar->setRange(0, std::max(0, count - std::max(1, visibleRows)));
    m_scrollBar->setValue(first);
}

void CNativeEffectParamsDialog::Show() {
    show();
    raise();
}

void CNativeEffectParamsDialog::Hide() {
    hide();
}

void CNativeEffectParamsDialog::ParamChanged(int32_t index, float value) {
    if (QThread::currentThread() != thread()) {
        // The index and value are copied into the call, so nothing of the caller's has to outlive
        // it. Passing this window as the context makes Qt drop the queued call if the window is
        // destroyed first.
        QMetaObject::invokeMethod(this, [this, index, value] { m_panel->ParamChanged(index, value); },
                                  Qt::QueuedConnection);
        return;
    }
    m_panel->ParamChanged(index, value);
}

// Hides first, so the listener already finds the window invisible when it is told.
void CNativeEffectParamsDialog::CloseByUser() {
    hide();
    if (m_listener)
        m_listener->OnWndClosed();
}

void CNativeEffectParamsDialog::closeEvent(QCloseEvent* event) {
    // Ignoring the event stops Qt from closing the window itself; it stays alive and can be shown
    // again.
    event->ignore();
    CloseByUser();
}

// QDialog::accept is not called, so the dialog sets no result and emits no accepted signal.
void CNativeEffectParamsDialog::accept() {
    CloseByUser();
}

void CNativeEffectParamsDialog::reject() {
    CloseByUser();
}
