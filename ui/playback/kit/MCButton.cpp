/*
 * Draws a button entirely from cached pictures picked by its state and variant. The bitmap setters
 * fill a table of slots with pointers borrowed from CMCBitmapCache and with the picture sizes.
 * paintEvent goes through DrawItem, which takes a slot from ChooseImageSlot and has DrawBitmap
 * stretch its picture over the whole button. The enter, move and leave handlers keep the hover
 * flag that this choice reads. A button is set up either by Create or by SubclassOwnerDraw, which
 * takes the place of a button already in the dialog.
 */
#include "ui/playback/kit/MCButton.h"

#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "platform/qt/QtShell.h"
#include "ui/playback/kit/ControlKit.h"
#include "ui/playback/kit/MCBitmapCache.h"

namespace {

// Red and blue are equal here, so the value is the same in RGB and BGR byte order.
constexpr uint32_t kMagenta = 0xFF00FF;

// The picture at the target's size; nearest-neighbour, so no colour of a transparent edge mixes into the
// image.
QImage AtSize(const QImage& image, int width, int height, int bitmapWidth, int bitmapHeight) {
    // QImage::copy fills any area beyond the source with 0, so a mask smaller than the image
    // counts as black there and lets the image show.
    QImage part = image.copy(0, 0, bitmapWidth, bitmapHeight);
    if (part.width() == width && part.height() == height)
        return part;
    return part.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

} // namespace

CMCButton::CMCButton(QWidget* parent) : QAbstractButton(parent) {
    // Without tracking, move events arrive only while a button is held, and mouseMoveEvent could
    // not notice the pointer.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
}

CMCButton::~CMCButton() = default;

bool CMCButton::LoadSlot(int slot, uint32_t id) {
    QSize size;
    // The cache keeps ownership. A failed load empties the slot, so an earlier picture does not
    // linger.
    m_images[slot] = CMCBitmapCache::GetBitmap(id, &size);
    m_sizes[slot] = m_images[slot] != nullptr ? size : QSize();
    return m_images[slot] != nullptr;
}

bool CMCButton::SetBitmaps(uint32_t normal0, uint32_t checked0, uint32_t normal1, uint32_t checked1,
                           uint32_t normal2, uint32_t checked2) {
    // The two pictures of variant 0 are loaded even for id 0, while an optional id of 0 leaves its
    // slot as it was. LoadSlot stands before "&& ok" so that one failure does not skip the
    // remaining loads.
    bool ok = LoadSlot(kNormalSlot, normal0);
    ok = LoadSlot(kCheckedSlot, checked0) && ok;
    const std::pair<int, uint32_t> optional[] = {{kNormalSlot + 1, normal1},
                                                 {kCheckedSlot + 1, checked1},
                                                 {kNormalSlot + 2, normal2},
                                                 {kCheckedSlot + 2, checked2}};
    for (const auto& [slot, id] : optional)
        if (id != 0)
            ok = LoadSlot(slot, id) && ok;
    updateGeometry();
    return ok;
}

bool CMCButton::SetDisabledBitmaps(uint32_t disabled0, uint32_t disabled1, uint32_t disabled2) {
    bool ok = true;
    const uint32_t ids[] = {disabled0, disabled1, disabled2};
    for (int v = 0; v < 3; ++v)
        if (ids[v] != 0)
            ok = LoadSlot(kDisabledSlot + v, ids[v]) && ok;
    updateGeometry();
    return ok;
}

bool CMCButton::SetHoverBitmaps(uint32_t hover0, uint32_t hover1, uint32_t hover2) {
    bool ok = true;
    const uint32_t ids[] = {hover0, hover1, hover2};
    for (int v = 0; v < 3; ++v) {
        if (ids[v] != 0) {
            ok = LoadSlot(kHoverSlot + v, ids[v]) && ok;
        } else {
            // Unlike in the other setters, an id of 0 empties the slot here, which turns the hover
            // picture of that variant off.
            m_images[kHoverSlot + v] = nullptr;
            m_sizes[kHoverSlot + v] = QSize();
        }
    }
    updateGeometry();
    return ok;
}

bool CMCButton::SetMaskBitmap(uint32_t id) {
    // The mask has no effect on drawing until SetMaskMode turns mask mode on.
    return LoadSlot(kMaskSlot, id);
}

void CMCButton::SetVariant(int variant) {
    // The variant is added to a slot's base index, so a value outside 0..2 would reach into
    // another group of slots.
    if (variant < 0 || variant > 2 || variant == m_variant)
        return;
    m_variant = variant;
    update();
}

void CMCButton::SetMaskMode(bool on) {
    m_maskMode = on;
    update();
}

bool CMCButton::Create(const QString& text, uint32_t style, const QRect& rect, QWidget* parent, int id) {
    if (parent == nullptr)
        return false;
    setParent(parent);
    setText(text);
    setGeometry(rect);
    setObjectName(QString::number(id));
    // Must follow setParent, which hides the widget. WS_VISIBLE is the one style bit read here.
    setVisible((style & WS_VISIBLE) != 0);
    return true;
}

bool CMCButton::SubclassOwnerDraw(int id, QWidget* parent) {
    if (parent == nullptr)
        return false;
    auto* old = parent->findChild<QAbstractButton*>(QString::number(id));
    // After a first successful call the id names this button, so a repeated call can find the
    // button itself and must stop here.
    if (old == nullptr || old == this)
        return false;
    // The old button may sit in a nested container, and its geometry is relative to that
    // container, so this button has to join the same parent.
    QWidget* container = old->parentWidget() != nullptr ? old->parentWidget() : parent;
    setParent(container);
    setGeometry(old->geometry());
    setText(old->text());
    setEnabled(old->isEnabled());
    // Checkable has to come first, because Qt ignores setChecked on a button that is not
    // checkable.
    setCheckable(old->isCheckable());
    setChecked(old->isChecked());
    setFocusPolicy(old->focusPolicy());
    setToolTip(old->toolTip());
    // Read before the old button is hidden below. isHidden is used because isVisible is also false
    // for each child of a dialog not yet shown.
    const bool shown = !old->isHidden();
    // The dialog's button stays, hidden and without the id, so that the id names this button alone.
    old->setObjectName(QString());
    old->hide();
    m_replaced = old;
    setObjectName(QString::number(id));
    stackUnder(old);
    setVisible(shown);
    return true;
}

// The first matching state wins: disabled, then checked or held down, then hover, then normal.
// Disabled falls back to the picture of variant 0 and hover falls through to normal when the
// variant has none. The checked and normal slots are returned even when empty, and DrawBitmap then
// draws nothing.
int CMCButton::ChooseImageSlot() const {
    if (!isEnabled())
        return m_images[kDisabledSlot + m_variant] != nullptr ? kDisabledSlot + m_variant : kDisabledSlot;
    // A plain button shows its checked images while it is checked, and while it is held down.
    if (isChecked() || isDown())
        return kCheckedSlot + m_variant;
    if (m_hover && m_images[kHoverSlot + m_variant] != nullptr)
        return kHoverSlot + m_variant;
    return kNormalSlot + m_variant;
}

const QImage* CMCButton::GetImage(int slot) const {
    return slot >= 0 && slot < kSlotCount ? m_images[slot] : nullptr;
}

QSize CMCButton::GetImageSize(int slot) const {
    return slot >= 0 && slot < kSlotCount ? m_sizes[slot] : QSize();
}

void CMCButton::DrawBitmap(QPainter& painter, const QImage* bitmap, const QRect& target, int bitmapWidth,
                           int bitmapHeight) const {
    if (bitmap == nullptr || target.isEmpty() || bitmapWidth <= 0 || bitmapHeight <= 0)
        return;
    const QImage image = AtSize(*bitmap, target.width(), target.height(), bitmapWidth, bitmapHeight);
    if (!m_maskMode) {
        DrawTransparentBitmap(painter, image, target.x(), target.y(), target.width(), target.height(),
                              kMagenta, 0, 0);
        return;
    }
    const QImage* mask = m_images[kMaskSlot];
    if (mask == nullptr) {
        // Mask mode without a mask draws the full rectangle, magenta included.
        painter.drawImage(target.topLeft(), image);
        return;
    }
    // Through the mask: where the mask is black the image shows; where it is white the image is expected
    // black and the background shows. The mask is scaled with the image's size, not its own.
    const QImage scaledMask = AtSize(*mask, target.width(), target.height(), bitmapWidth, bitmapHeight);
    QImage masked(image.size(), QImage::Format_ARGB32);
    for (int y = 0; y < masked.height(); ++y) {
        const QRgb* source = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const QRgb* maskLine = reinterpret_cast<const QRgb*>(scaledMask.constScanLine(y));
        QRgb* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x) {
            const bool opaque = (maskLine[x] & 0xFFFFFF) == 0;
            const bool black = (source[x] & 0xFFFFFF) == 0;
            // Under a white mask pixel, source 0x000000 becomes 0, fully transparent, while
            // 0x102030 still shows as 0xFF102030.
            line[x] = opaque || !black ? (source[x] | 0xFF000000u) : 0u;
        }
    }
    painter.drawImage(target.topLeft(), masked);
}

QSize CMCButton::GetNaturalSize() const {
    QSize size(0, 0);
    // Width and height grow separately: pictures of 20x10 and 16x12 give 20x12. The loop stops
    // before the mask slot, so the mask does not count.
    for (int slot = 0; slot < kMaskSlot; ++slot)
        if (m_images[slot] != nullptr)
            size = size.expandedTo(m_sizes[slot]);
    return size;
}

QSize CMCButton::sizeHint() const {
    return GetNaturalSize();
}

void CMCButton::DrawItem(QPainter& painter) {
    const int slot = ChooseImageSlot();
    if (slot == kNoSlot)
        return;
    // An empty slot has a null picture and an invalid size, both of which DrawBitmap turns away.
    DrawBitmap(painter, m_images[slot], rect(), m_sizes[slot].width(), m_sizes[slot].height());
}

void CMCButton::paintEvent(QPaintEvent*) {
    // The face is the pictures alone; nothing is erased behind them.
    QPainter painter(this);
    DrawItem(painter);
}

void CMCButton::mouseMoveEvent(QMouseEvent* event) {
    // Sets the flag also when a move arrives with hover off, and repaints only on that change, not
    // on each move.
    if (!m_hover) {
        m_hover = true;
        update();
    }
    QAbstractButton::mouseMoveEvent(event);
}

void CMCButton::enterEvent(QEnterEvent* event) {
    if (!m_hover) {
        m_hover = true;
        update();
    }
    QAbstractButton::enterEvent(event);
}

void CMCButton::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CMCButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click reaches the button as a press before this event, so a double click
    // already makes two clicks; the event itself adds nothing.
    event->accept();
}
