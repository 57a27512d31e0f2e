/*
 * Builds floating palettes of image buttons, separators and sliders, and turns mouse actions on
 * them into commands for the main frame. A box holds its controls in order, places them in rows or
 * columns and relays their commands through its frame pointer, either posted for later or run at
 * once. A button may own a fly-out, itself a box of buttons: choosing one there copies its face
 * and command id to the owner button, which from then on runs that command. Enabled and checked
 * states come back the other way, through a command route asked once per control. The tempo slider
 * also sends its position straight to the playback engine.
 */
#include "ui/score/ToolBox.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTimerEvent>
#include <QWindow>
#include <algorithm>

#include "app/MainFrame.h"
#include "midi/playback/TimerLibrary.h"
#include "platform/StringTable.h"
#include "ui/score/PaletteGraphics.h"

namespace {

// A kit picture with magenta as its transparent colour (pictures that carry their own alpha keep it).
QPixmap LoadKitBitmap(int32_t id) {
    QPixmap picture = LoadPaletteBitmap(id);
    // A picture that failed to load is returned null; the paint methods test for that and draw a
    // plain substitute.
    if (!picture.isNull() && !picture.hasAlphaChannel())
        picture.setMask(picture.createMaskFromColor(QColor(255, 0, 255)));
    return picture;
}

} // namespace

// The string is cut at its first line feed: "Insert a rest\nRest" gives the status bar "Insert a
// rest" and the tool tip "Rest". Without a line feed both show the whole text. An id of 0 or less,
// or an empty string, leaves the present tips as they are.
void SetCommandTips(QWidget& control, int32_t id) {
    if (id <= 0)
        return;
    const QString text = QString::fromStdString(LoadString(uint32_t(id)));
    if (text.isEmpty())
        return;
    const qsizetype split = text.indexOf('\n');
    control.setStatusTip(split < 0 ? text : text.left(split));
    control.setToolTip(split < 0 ? text : text.mid(split + 1));
}

// ---- CQLToolBoxCtrl

CQLToolBoxCtrl::CQLToolBoxCtrl(QWidget* parent, int width, int height)
    : QWidget(parent), m_width(width), m_height(height) {
    resize(width, height);
    setCursor(Qt::ArrowCursor);
}

// The base class passes on every mouse button, not just the right one; derived controls call it
// for the presses they do not handle themselves.
void CQLToolBoxCtrl::mousePressEvent(QMouseEvent* event) {
    // Ignored events go on to the parent box in its own coordinates.
    event->ignore();
}

void CQLToolBoxCtrl::mouseReleaseEvent(QMouseEvent* event) {
    event->ignore();
}

// ---- CQLToolCmdUI

void CQLToolCmdUI::ApplyEnable(bool on) {
    // The comparison keeps frequent update passes from repainting controls whose state has not
    // changed.
    if (control != nullptr && control->isEnabled() != on) {
        control->setEnabled(on);
        control->update();
    }
}

void CQLToolCmdUI::ApplyCheck(int state) {
    if (control != nullptr && control->GetCheck() != (state != 0)) {
        control->SetCheck(state != 0);
        control->update();
    }
}

// The route fills in the update object and its answer is applied only afterwards, so a handler
// sets fields rather than touching the widget. With no handler the check mark stays as it was,
// even when the control gets disabled.
void UpdateToolControl(CQLToolBoxCtrl* control, uint32_t id, const ToolCommandRoute& route,
                       bool disableWithoutHandler) {
    CQLToolCmdUI ui;
    ui.control = control;
    if (!route || !route(id, ui)) {
        if (disableWithoutHandler)
            ui.ApplyEnable(false);
        return;
    }
    ui.ApplyEnable(ui.enabled);
    // A negative value means the handler gave no check state, so the control keeps its own.
    if (ui.checked >= 0)
        ui.ApplyCheck(ui.checked);
}

// ---- CQLToolBox

CQLToolBox::CQLToolBox(QWidget* parent) : QWidget(parent) {}

CQLToolBox::~CQLToolBox() = default;

// Must run before the box is shown or sends commands: it stores the frame that PostCommand,
// SendCommand and FloatAt rely on. The result is true in all cases.
bool CQLToolBox::Create(QWidget* frame, uint32_t style, int32_t id) {
    m_frame = frame;
    m_style = style;
    m_id = id;
    // Floating boxes are tool windows of their own, kept above the main window; they never dock. Showing one
    // leaves the keyboard with the score window, so its keys and accelerators keep working.
    if (parentWidget() == nullptr) {
        setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                       Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_ShowWithoutActivating);
    }
    setWindowTitle(QString::fromStdString(LoadString(uint32_t(id))));
    setObjectName(QString("toolBox%1").arg(id));
    setGeometry(0, 0, 100, 200);
    return true;
}

bool CQLToolBox::event(QEvent* event) {
    // A palette takes no keys: where the window system activates a floating box anyway, the main window gets
    // the activation back so that the score keeps its keys and accelerators.
    if (event->type() == QEvent::WindowActivate && isWindow() && m_frame != nullptr && m_frame != this)
        m_frame->activateWindow();
    return QWidget::event(event);
}

void CQLToolBox::SetButtonSize(int width, int height) {
    m_buttonWidth = width;
    m_buttonHeight = height;
}

// The button takes the box's current button size, so SetButtonSize has to come first; later size
// changes do not reach existing buttons.
CQLToolBoxBtn* CQLToolBox::AddButton(int32_t id, int32_t normal, int32_t hot, int32_t disabled,
                                     int32_t pressed) {
    auto* button = new CQLToolBoxBtn(this, m_buttonWidth, m_buttonHeight, id);
    button->SetBitmaps(normal, hot, disabled, pressed);
    SetCommandTips(*button, id);
    // Only a box that already has an owner button links its buttons back to itself. The owner must
    // therefore be set before buttons are added, as CreateFlyOut does; otherwise a choice would
    // never reach the owner's face.
    if (m_ownerButton != nullptr)
        button->SetBox(this);
    AddControl(button);
    return button;
}

// The four pictures are numbered normal, pressed, disabled, hot from the base: base 200 gives
// normal 200, hot 203, disabled 202 and pressed 201.
CQLToolBoxBtn* CQLToolBox::AddButton(int32_t id, int32_t base) {
    return AddButton(id, base, base + 3, base + 2, base + 1);
}

void CQLToolBox::AddSeparator() {
    AddControl(new CQLToolBoxSeparator(this, m_buttonHeight));
}

// Placing is left to ApplyLayout, which has to be called once the controls are in. The box becomes
// the Qt parent and so deletes the control; the list itself holds plain pointers.
void CQLToolBox::AddControl(CQLToolBoxCtrl* control) {
    control->setParent(this);
    // Qt keeps a child hidden when it is added to a parent that is already visible, so it is shown
    // explicitly.
    control->show();
    m_controls.push_back(control);
}

CQLToolBoxCtrl* CQLToolBox::GetControl(int index) const {
    return index >= 0 && index < GetControlCount() ? m_controls[size_t(index)] : nullptr;
}

// Fills rows from left to right, with a margin of 2 pixels all round. Three 40-pixel buttons in
// two columns land at (2, 2), (42, 2) and (2, 42), and the box measures 84 x 84. Separators count
// as a column too.
QSize CQLToolBox::LayoutByColumns() {
    int x = 2, rowTop = 2, right = 0, bottom = 0, count = 0;
    for (CQLToolBoxCtrl* control : m_controls) {
        control->OrientForRow();
        // Lower controls are centred in the row: a 16-pixel slider among 40-pixel buttons in the
        // first row sits at y = 2 + (40 - 16) / 2 = 14.
        const int y = rowTop + (m_buttonHeight - control->GetHeight()) / 2;
        control->setGeometry(x, y, control->GetWidth(), control->GetHeight());
        right = std::max(right, x + control->GetWidth());
        bottom = std::max(bottom, y + control->GetHeight());
        if (++count % m_columns == 0) {
            x = 2;
            rowTop += control->GetHeight();
        } else {
            x += control->GetWidth();
        }
    }
    return {right + 2, bottom + 2};
}

// Stacks the controls downwards in a strip about one button wide. Narrow controls share a line
// until the next x reaches the button width: with 40-pixel buttons, one button moves x from 2 to
// 42 and ends the line, while a 10-pixel control moves it only to 12.
QSize CQLToolBox::LayoutByWidth() {
    int x = 2, y = 2, right = 0, bottom = 0;
    for (CQLToolBoxCtrl* control : m_controls) {
        control->OrientForColumn();
        control->setGeometry(x, y, control->GetWidth(), control->GetHeight());
        right = std::max(right, x + control->GetWidth());
        bottom = std::max(bottom, y + control->GetHeight());
        x += control->GetWidth();
        if (x >= m_buttonWidth) {
            x = 2;
            y += control->GetHeight();
        }
    }
    return {right + 2, bottom + 2};
}

// The stretch argument has no influence; only the direction selects the layout.
QSize CQLToolBox::CalcFixedLayout(bool, bool horizontal) {
    return horizontal ? LayoutByColumns() : LayoutByWidth();
}

// The mode is compared as a whole, not tested as a bit, so any value other than exactly
// kVerticalDockMode gives rows.
QSize CQLToolBox::CalcDynamicLayout(int, uint32_t mode) {
    return mode == kVerticalDockMode ? LayoutByWidth() : LayoutByColumns();
}

// Asks the virtual layout for its horizontal form, so a derived box can supply its own
// arrangement. It must run again after controls are added, since the window is fixed to the size
// computed here.
void CQLToolBox::ApplyLayout() {
    const QSize size = CalcFixedLayout(false, true);
    m_width = size.width();
    m_height = size.height();
    setFixedSize(size);
}

// Asks only for the controls directly in this box. Unlike ForEachControl it does not descend into
// fly-outs, which have to be updated by a call of their own.
void CQLToolBox::OnUpdateCmdUI(const ToolCommandRoute& route, bool disableWithoutHandler) {
    for (CQLToolBoxCtrl* control : m_controls) {
        const int32_t id = control->GetID();
        // Separators have no command, and an inert button never changes.
        if (id <= 0)
            continue;
        UpdateToolControl(control, uint32_t(id), route, disableWithoutHandler);
    }
}

// Lets a tool chosen elsewhere show up on the bar: a fly-out button with this id hands its face to
// the owner button, and no command is sent.
void CQLToolBox::ToolSelected(int32_t id) {
    for (CQLToolBoxCtrl* control : m_controls)
        control->ToolSelected(id);
}

// Fly-outs nested deeper are closed first. A bar has no owner button and therefore stays open.
void CQLToolBox::CloseFlyOuts() {
    for (CQLToolBoxCtrl* control : m_controls)
        control->CloseFlyOut();
    if (m_ownerButton != nullptr && isVisible())
        hide();
}

// A control is tested before its own fly-out is searched. An owner button that took over a fly-out
// button's id is thus found ahead of that button.
CQLToolBoxCtrl* CQLToolBox::FindControl(int32_t id) const {
    for (CQLToolBoxCtrl* control : m_controls) {
        if (control->GetID() == id)
            return control;
        if (CQLToolBox* flyOut = control->GetFlyOut())
            if (CQLToolBoxCtrl* found = flyOut->FindControl(id))
                return found;
    }
    return nullptr;
}

void CQLToolBox::ForEachControl(const std::function<void(CQLToolBoxCtrl&)>& function) const {
    for (CQLToolBoxCtrl* control : m_controls) {
        function(*control);
        if (CQLToolBox* flyOut = control->GetFlyOut())
            flyOut->ForEachControl(function);
    }
}

// Does nothing on a bar, which has no owner button.
void CQLToolBox::TakeFace(CQLToolBoxBtn* button, bool hide) {
    if (m_ownerButton == nullptr || button == nullptr)
        return;
    m_ownerButton->CopyFace(*button);
    m_ownerButton->update();
    // A fly-out the user dragged elsewhere stays open for further choices.
    if (hide && isVisible() && frameGeometry() == m_storedRect)
        this->hide();
}

void CQLToolBox::FloatAt(const QPoint& topLeft) {
    // The box stays above the main window as its transient child.
    if (isWindow() && m_frame != nullptr && m_frame->window()->windowHandle() != nullptr) {
        // Asking for the window id makes Qt create the native window; before that windowHandle()
        // may be null and no transient parent could be set.
        winId();
        if (QWindow* window = windowHandle())
            window->setTransientParent(m_frame->window()->windowHandle());
    }
    move(topLeft);
    show();
    raise();
}

// A frame that is null or not a CMainFrame makes both command methods do nothing.
void CQLToolBox::PostCommand(int32_t id) const {
    if (auto* frame = qobject_cast<CMainFrame*>(m_frame))
        frame->PostCommand(uint32_t(id));
}

void CQLToolBox::SendCommand(int32_t id) const {
    if (auto* frame = qobject_cast<CMainFrame*>(m_frame))
        frame->RouteCommand(uint32_t(id));
}

void CQLToolBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
}

// Only a box that is its own window can be dragged; inside a tool bar the press goes on to the
// parent.
void CQLToolBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isWindow()) {
        event->ignore();
        return;
    }
    m_dragging = true;
    // Screen coordinates are used because the box moves under the pointer. With the frame at (300,
    // 200) and a press at (310, 205) the offset is (10, 5), so a pointer at (400, 300) puts the
    // frame at (390, 295).
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CQLToolBox::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging && (event->buttons() & Qt::LeftButton) != 0)
        move(event->globalPosition().toPoint() - m_dragOffset);
}

void CQLToolBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    else
        event->ignore();
}

// ---- CQLToolBoxBtn

CQLToolBoxBtn::CQLToolBoxBtn(QWidget* parent, int width, int height, int32_t id)
    : CQLToolBoxCtrl(parent, width, height), m_id(id) {
    // Without tracking Qt reports moves only while a mouse button is down, and a plain move could
    // not set the hot state.
    setMouseTracking(true);
    setObjectName(QString("button%1").arg(id));
}

CQLToolBoxBtn::~CQLToolBoxBtn() = default;

// The array order is the state number that paintEvent uses as its index: 0 normal, 1 hot, 2
// disabled, 3 pressed.
void CQLToolBoxBtn::SetBitmaps(int32_t normal, int32_t hot, int32_t disabled, int32_t pressed) {
    m_bitmapIds = {normal, hot, disabled, pressed};
    for (size_t i = 0; i < m_bitmaps.size(); ++i)
        m_bitmaps[i] = LoadKitBitmap(m_bitmapIds[i]);
}

// The fly-out, its marker and the mouse state stay with this button, so an owner keeps opening the
// same fly-out while its click runs the copied command. Repainting is left to the caller.
void CQLToolBoxBtn::CopyFace(const CQLToolBoxBtn& other) {
    m_bitmaps = other.m_bitmaps;
    m_bitmapIds = other.m_bitmapIds;
    m_id = other.m_id;
    m_checked = other.m_checked;
    setObjectName(QString("button%1").arg(m_id));
    setToolTip(other.toolTip());
    setStatusTip(other.statusTip());
}

// The box is made without a Qt parent, which makes Create turn it into a tool window and leaves
// the unique_ptr as its owner. A second call replaces the earlier fly-out together with its
// buttons.
CQLToolBox* CQLToolBoxBtn::CreateFlyOut(QWidget* frame, int32_t id) {
    m_flyOut = std::make_unique<CQLToolBox>();
    m_flyOut->Create(frame, CQLToolBox::kBarStyle, id);
    m_flyOut->SetButtonSize(m_width, m_height);
    m_flyOut->SetOwnerButton(this);
    m_flyOut->hide();
    m_marker = LoadKitBitmap(kFlyOutMarker);
    return m_flyOut.get();
}

CQLToolBox* CQLToolBoxBtn::ParentBox() const {
    return dynamic_cast<CQLToolBox*>(parentWidget());
}

void CQLToolBoxBtn::ToolSelected(int32_t id) {
    // The fly-out is told first because it may give this button the chosen id. The test below then
    // passes the face outwards, so with nested fly-outs the choice climbs level by level to the
    // bar.
    if (m_flyOut)
        m_flyOut->ToolSelected(id);
    if (id == m_id && m_box != nullptr)
        m_box->TakeFace(this, false);
}

void CQLToolBoxBtn::CloseFlyOut() {
    if (m_flyOut)
        m_flyOut->CloseFlyOuts();
}

void CQLToolBoxBtn::paintEvent(QPaintEvent*) {
    // Drawn into a buffer of the button's size, then copied in one go.
    QPixmap buffer(size());
    // Disabled outranks checked, and checked outranks the mouse state: a checked button looks
    // pressed even while the pointer merely hovers over it.
    int state = m_mouseState == MousePressed ? 3 : m_mouseState == MouseHot ? 1 : 0;
    if (!isEnabled())
        state = 2;
    else if (m_checked)
        state = 3;
    const QPixmap& picture = m_bitmaps[size_t(state)];
    // Without a picture the pressed and checked states still show, as a darker face.
    buffer.fill(picture.isNull() && state == 3 ? palette().color(QPalette::Mid)
                                               : palette().color(QPalette::Button));
    {
        // The block ends this painter before the finished buffer is drawn onto the widget.
        QPainter painter(&buffer);
        if (!picture.isNull()) {
            painter.drawPixmap(0, 0, picture);
        } else {
            // Without a picture a bevel still shows where the button is and whether it is pressed.
            const QRect edge = rect().adjusted(0, 0, -1, -1);
            const QColor light = palette().color(QPalette::Light), dark = palette().color(QPalette::Dark);
            painter.setPen(state == 3 ? dark : light);
            painter.drawLine(edge.topLeft(), edge.topRight());
            painter.drawLine(edge.topLeft(), edge.bottomLeft());
            painter.setPen(state == 3 ? light : dark);
            painter.drawLine(edge.bottomLeft(), edge.bottomRight());
            painter.drawLine(edge.topRight(), edge.bottomRight());
        }
        if (m_flyOut && !m_marker.isNull())
            painter.drawPixmap(width() - 10, height() - 10, m_marker);
    }
    QPainter(this).drawPixmap(0, 0, buffer);
}

// Returning early leaves the event accepted, so a press on an inert button does not start dragging
// the box.
void CQLToolBoxBtn::mousePressEvent(QMouseEvent* event) {
    if (!isEnabled() || IsInert())
        return;
    if (event->button() == Qt::RightButton) {
        CQLToolBoxCtrl::mousePressEvent(event);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_mouseState = MousePressed;
        update();
        m_held = true;
        if (m_flyOut) {
            // Ctrl opens the fly-out at once; otherwise holding the button opens it.
            if ((event->modifiers() & Qt::ControlModifier) != 0)
                OnTimer(kFlyOutTimer);
            else
                m_timer.start(kFlyOutDelayMs, this);
        }
    } else if (event->button() == Qt::MiddleButton) {
        update();
        if (m_flyOut)
            OnTimer(kFlyOutTimer);
    }
}

// Before the fly-out delay has run out, a release is the quick click: it runs the command and, by
// stopping the timer, keeps the fly-out shut.
void CQLToolBoxBtn::mouseReleaseEvent(QMouseEvent* event) {
    if (!isEnabled() || IsInert())
        return;
    if (event->button() == Qt::RightButton) {
        CQLToolBoxCtrl::mouseReleaseEvent(event);
        return;
    }
    // A button the fly-out timer already released has posted its command.
    if (event->button() == Qt::LeftButton && m_held)
        Release();
}

// Shared by the quick click and the opening of a fly-out. Clearing m_held is what stops the later
// mouse release from posting the command a second time.
void CQLToolBoxBtn::Release() {
    m_mouseState = MouseNormal;
    update();
    // For a button inside a fly-out, the owner takes over the choice and the fly-out hides if it
    // was not moved. It is only hidden, not destroyed, so this button remains valid for the steps
    // below.
    if (m_box != nullptr)
        m_box->TakeFace(this, true);
    m_timer.stop();
    m_held = false;
    if (CQLToolBox* box = ParentBox())
        box->PostCommand(m_id);
}

void CQLToolBoxBtn::OpenFlyOut() {
    if (!m_flyOut)
        return;
    // The fly-out's frame starts at the button's top-right corner, raised by a tool window's caption.
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    // The size has to be settled before the box is shown at its place.
    m_flyOut->ApplyLayout();
    m_flyOut->FloatAt(mapToGlobal(QPoint(width(), 0)) - QPoint(0, caption));
    // Recorded after the box is shown, so that it holds the real frame. TakeFace compares against
    // it to tell whether the user has dragged the fly-out away.
    m_flyOut->SetStoredRect(m_flyOut->frameGeometry());
}

// The single way to open a fly-out, reached by the delay, Ctrl, the middle button or dragging out.
// The button's own command is posted as well, since Release runs first; it also clears the held
// state.
void CQLToolBoxBtn::OnTimer(int id) {
    if (id != kFlyOutTimer)
        return;
    m_timer.stop();
    Release();
    OpenFlyOut();
}

void CQLToolBoxBtn::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer.timerId())
        OnTimer(kFlyOutTimer);
    else
        CQLToolBoxCtrl::timerEvent(event);
}

void CQLToolBoxBtn::mouseMoveEvent(QMouseEvent* event) {
    if (!isEnabled() || IsInert())
        return;
    // Dragging out of a held button opens its fly-out.
    if (m_held && m_flyOut && !rect().contains(event->position().toPoint())) {
        OnTimer(kFlyOutTimer);
        return;
    }
    m_mouseState = (event->buttons() & Qt::LeftButton) != 0 ? MousePressed : MouseHot;
    update();
}

void CQLToolBoxBtn::enterEvent(QEnterEvent*) {
    if (isEnabled() && !IsInert()) {
        m_mouseState = MouseHot;
        update();
    }
}

// The enabled state is not tested, so a button that was disabled under the pointer still drops its
// hot look.
void CQLToolBoxBtn::leaveEvent(QEvent*) {
    if (IsInert())
        return;
    if (m_held && m_flyOut)
        OnTimer(kFlyOutTimer);
    m_mouseState = MouseNormal;
    update();
}

// ---- CQLToolBoxSeparator

CQLToolBoxSeparator::CQLToolBoxSeparator(QWidget* parent, int buttonHeight)
    : CQLToolBoxCtrl(parent, kThickness, buttonHeight), m_long(buttonHeight) {}

// Each layout pass calls one of the two orientation methods before it reads the size, so a
// separator fits whichever direction is laid out last.
void CQLToolBoxSeparator::OrientForRow() {
    m_width = kThickness;
    m_height = m_long;
}

void CQLToolBoxSeparator::OrientForColumn() {
    m_width = m_long;
    m_height = kThickness;
}

void CQLToolBoxSeparator::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), palette().color(QPalette::Button));
}

void CQLToolBoxSeparator::mousePressEvent(QMouseEvent* event) {
    event->ignore();
}

void CQLToolBoxSeparator::mouseReleaseEvent(QMouseEvent* event) {
    event->ignore();
}

// Qt keeps sending moves to the widget that was pressed, so they must be passed on for the box to
// follow a drag begun on a separator.
void CQLToolBoxSeparator::mouseMoveEvent(QMouseEvent* event) {
    event->ignore();
}

void CQLToolBoxSeparator::mouseDoubleClickEvent(QMouseEvent* event) {
    event->ignore();
}

// ---- CQLToolBoxSlider

CQLToolBoxSlider::CQLToolBoxSlider(QWidget* owner, int32_t id)
    : CQLToolBoxCtrl(owner, kWidth, kHeight), m_id(id) {
    setObjectName(QString("slider%1").arg(id));
    m_thumb = {LoadKitBitmap(670), LoadKitBitmap(671), LoadKitBitmap(672)};
    m_track = {LoadKitBitmap(668), LoadKitBitmap(669)};
    show();
}

CQLToolBox* CQLToolBoxSlider::OwnerBox() const {
    return dynamic_cast<CQLToolBox*>(parentWidget());
}

// The thumb travels the width less its own: at 120 pixels that leaves 105, so position 50 of 0 to
// 100 gives 50 * 105 / 100 = 52. An empty range gives 0 instead of dividing by zero.
int CQLToolBoxSlider::ThumbX() const {
    const int span = m_maximum - m_minimum;
    return span > 0 ? (m_position - m_minimum) * (width() - kThumbWidth) / span : 0;
}

// An unchanged position sends nothing, which keeps small mouse moves from repeating the command.
void CQLToolBoxSlider::SetPos(int position) {
    if (m_guard)
        return;
    position = std::clamp(position, m_minimum, m_maximum);
    if (position == m_position)
        return;
    m_position = position;
    // The command runs before SendCommand returns, and its handler may set the slider again; the
    // guard drops such nested calls. The new position is stored beforehand so that the handler can
    // read it.
    m_guard = true;
    if (CQLToolBox* box = OwnerBox())
        box->SendCommand(m_id);
    m_guard = false;
    update();
}

void CQLToolBoxSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    const QPixmap& track = m_track[isEnabled() ? 0 : 1];
    const QPixmap& thumb = m_thumb[!isEnabled() ? 2 : m_hot || m_dragging ? 1 : 0];
    const QRect thumbRect(ThumbX(), 0, kThumbWidth, height());
    // Without pictures: a groove and a plain thumb, so the slider can still be seen and used.
    if (track.isNull())
        painter.fillRect(QRect(kThumbWidth / 2, height() / 2 - 1, width() - kThumbWidth, 3),
                         palette().color(QPalette::Dark));
    else
        painter.drawPixmap(rect(), track);
    if (thumb.isNull()) {
        painter.fillRect(thumbRect.adjusted(2, 1, -2, -1),
                         palette().color(isEnabled() ? QPalette::ButtonText : QPalette::Mid));
    } else {
        painter.drawPixmap(thumbRect.topLeft(), thumb);
    }
}

void CQLToolBoxSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        CQLToolBoxCtrl::mousePressEvent(event);
        return;
    }
    // Pressing alone leaves the thumb where it is; the position changes with the first move.
    m_dragging = true;
    update();
}

void CQLToolBoxSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging || (event->buttons() & Qt::LeftButton) == 0)
        return;
    // Subtracting 7, half the thumb, keeps its middle under the pointer: x = 60 gives 100 * 53 /
    // 105 = 50. Points beyond the ends yield values outside the range, which SetPos clamps. SetPos
    // is virtual, so a tempo slider takes its own path from here.
    const int track = width() - kThumbWidth;
    if (track > 0)
        SetPos(m_minimum + (m_maximum - m_minimum) * (int(event->position().x()) - 7) / track);
    m_hot = true;
    update();
}

void CQLToolBoxSlider::leaveEvent(QEvent*) {
    m_hot = false;
    update();
}

void CQLToolBoxSlider::EndDrag() {
    update();
    m_dragging = false;
}

void CQLToolBoxSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        CQLToolBoxCtrl::mouseReleaseEvent(event);
        return;
    }
    // The drag is ended first, so a handler of the posted command finds IsDragging false. This
    // command comes on top of those sent during the drag, and also when the position did not
    // change.
    EndDrag();
    if (CQLToolBox* box = OwnerBox())
        box->PostCommand(m_id);
}

// ---- CQLTempoToolBoxSlider

void CQLTempoToolBoxSlider::TempoPercents(int position, int minimum, int maximum, int& slow, int& fast) {
    // For the range 0 to 100 the centre is 50 and a step is worth 4 %. Position 25 gives slow =
    // 100 - 25 * 4 = 0 and position 0 gives -100; position 75 gives fast = 100 + 25 * 4 = 200 and
    // position 100 gives 300. The side not in use stays at 100.
    const int centre = (minimum + maximum) / 2;
    slow = 100;
    fast = 100;
    if (position < centre && centre != maximum)
        slow = 100 - (centre - position + minimum) * -200 / (centre - maximum);
    else if (position > centre && maximum != centre)
        fast = 100 - (position - centre) * -200 / (maximum - centre);
}

uint32_t CQLTempoToolBoxSlider::TempoWord(int slow, int fast) {
    // The masks keep a negative value from spilling into the fields above it: slow -100 becomes
    // 0xF9C, so with fast 100 the word is 0x9D064F9C. Slow 100 with fast 300 gives 0x9D12C064.
    return kTempoCommand | (uint32_t(fast) & 0xFFF) << 12 | (uint32_t(slow) & 0xFFF);
}

// Replaces the base behaviour: the engine gets the tempo word directly and no command is sent
// while dragging, so no guard is needed here.
void CQLTempoToolBoxSlider::SetPos(int position) {
    position = std::clamp(position, 0, 100);
    if (position == m_position)
        return;
    m_position = position;
    int slow = 100, fast = 100;
    TempoPercents(position, m_minimum, m_maximum, slow, fast);
    m_lastWord = TempoWord(slow, fast);
    // The engine plays faster or slower at once; channel -1 addresses no single device.
    MidiMessage(m_lastWord, uint32_t(-1));
    update();
}

void CQLTempoToolBoxSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        CQLToolBoxCtrl::mouseReleaseEvent(event);
        return;
    }
    // SetPos sends the engine the 100/100 word, unless the thumb already stands at the centre. The
    // command is posted after that, so its handler reads the centred position.
    EndDrag();
    // Released, the slider springs back to the centre (100 % both ways).
    SetPos((m_minimum + m_maximum) / 2);
    if (CQLToolBox* box = OwnerBox())
        box->PostCommand(m_id);
}
