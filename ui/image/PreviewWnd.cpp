/*
 * Shows a reduced page in a small widget and keeps the state its painting needs. Each source,
 * whether a page image, a gear holder, an image slot or a file page, first clears the old
 * thumbnail, then is sized by FitThumbnail and rendered as a 32-bit image, with slots and files
 * going through ShowGear. Painting works from that stored image alone, adding inversion and the
 * selection frame. The image is not scaled again when the widget changes size; it is just centred
 * anew.
 */
#include "ui/image/PreviewWnd.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

#include "image/Gear.h"
#include "image/PageImage.h"
#include "ui/image/ImageView.h"

CPreviewWnd::CPreviewWnd(QWidget* parent) : QWidget(parent) {
    // paintEvent fills the whole background itself, so Qt need not do it first.
    setAutoFillBackground(false);
}

// Defined here because the header merely forward-declares CGear, and destroying the unique_ptr
// needs the complete type.
CPreviewWnd::~CPreviewWnd() = default;

// Called at the start of each load, so a failure part way leaves an empty preview instead of the
// previous page. The image size and factor keep their last values until FitThumbnail runs.
void CPreviewWnd::ClearThumbnail() {
    m_thumbnail = QImage();
    m_valid = false;
    m_thumbWidth = m_thumbHeight = 0;
}

void CPreviewWnd::FitThumbnail(int32_t width, int32_t height) {
    m_imageWidth = width;
    m_imageHeight = height;
    // Uses the client area as it is at this moment; this-> is needed because the parameters hide
    // the widget's width() and height().
    const SThumbnailSize size = ComputeThumbnailSize(width, height, this->width(), this->height());
    m_factor = size.factor;
    m_thumbWidth = size.width;
    m_thumbHeight = size.height;
}

// FitThumbnail must have run for the same image, since the size and factor come from its members.
// An empty result leaves the preview cleared.
bool CPreviewWnd::MakeBilevelThumbnail(const PageImage* image, int inkBit) {
    const SThumbnailSize size{m_factor, m_thumbWidth, m_thumbHeight};
    const std::vector<uint8_t> grey = MakeGreyThumbnail(image, size, inkBit);
    if (grey.empty())
        return false;
    QImage thumbnail(m_thumbWidth, m_thumbHeight, QImage::Format_Grayscale8);
    // Rows are copied one by one because QImage pads each scan line to a multiple of 4 bytes while
    // the grey buffer is packed. At width 101 a QImage row takes 104 bytes, but row 2 of the
    // buffer starts at byte 202.
    for (int y = 0; y < m_thumbHeight; ++y)
        std::memcpy(thumbnail.scanLine(y), grey.data() + size_t(y) * size_t(m_thumbWidth),
                    size_t(m_thumbWidth));
    m_thumbnail = thumbnail.convertToFormat(QImage::Format_RGB32);
    m_valid = true;
    return true;
}

int CPreviewWnd::SetPage(const PageImage* image) {
    ClearThumbnail();
    // update() merely schedules a repaint, so the paint that follows sees the finished thumbnail,
    // or the cleared state on an early return.
    update();
    // The global function is called with :: because the class has a GetImageSize of its own that
    // hides it.
    int32_t width = 0, height = 0;
    ::GetImageSize(image, &width, &height);
    if (image == nullptr || width <= 0 || height <= 0)
        return 0;
    FitThumbnail(width, height);
    if (m_thumbWidth <= 0 || m_thumbHeight <= 0)
        return 0;
    if (GetImageBitCount(image) == 1) {
        // The page's set bits are ink; the thumbnail counts them as they stand instead of inverting the page
        // twice around a count of 0 bits.
        return MakeBilevelThumbnail(image, 1) ? 1 : 0;
    }
    const QImage full = CImageView::ImageFromPage(image);
    if (full.isNull())
        return 0;
    m_thumbnail = full.scaled(m_thumbWidth, m_thumbHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_RGB32);
    m_valid = !m_thumbnail.isNull();
    return m_valid ? 1 : 0;
}

bool CPreviewWnd::ShowGear(CGear* holder, bool keepCopy) {
    ClearThumbnail();
    const PageImage* image = holder != nullptr ? holder->GetWorkingImage() : nullptr;
    const bool hasPixels = image != nullptr && image->header != nullptr;
    if (keepCopy && hasPixels) {
        auto copy = std::make_unique<CGear>();
        copy->CopyFrom(*holder);
        copy->FitToWindow(width(), height(), nullptr, nullptr);
        // Replaces and frees any earlier copy. This does not depend on whether the thumbnail below
        // can be made.
        m_gear = std::move(copy);
        m_ownCopy = true;
    }
    bool shown = false;
    if (hasPixels) {
        int32_t imageWidth = 0, imageHeight = 0;
        ::GetImageSize(image, &imageWidth, &imageHeight);
        FitThumbnail(imageWidth, imageHeight);
        if (GetImageBitCount(image) == 1) {
            // Ink is 0 bits here, against 1 in SetPage; the wrong value would count paper as ink.
            shown = MakeBilevelThumbnail(image, 0);
        } else if (m_thumbWidth > 0 && m_thumbHeight > 0) {
            const QImage full = CImageView::ImageFromPage(image);
            if (!full.isNull()) {
                m_thumbnail =
                    full.scaled(m_thumbWidth, m_thumbHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGB32);
                shown = m_valid = true;
            }
        }
    }
    update();
    return shown;
}

bool CPreviewWnd::ShowImage(ImageSlot slot, bool keepCopy) {
    if (!SlotHasImage(slot)) {
        ClearThumbnail();
        update();
        return false;
    }
    // The holder is local; ShowGear renders from it at once and copies it if asked, so no pointer
    // to it remains.
    CGear holder;
    if (holder.SetImageFromSlot(slot) != 0) {
        ClearThumbnail();
        update();
        return false;
    }
    return ShowGear(&holder, keepCopy);
}

bool CPreviewWnd::ShowFilePage(const std::filesystem::path& path, int page) {
    if (path.empty()) {
        ClearThumbnail();
        update();
        return false;
    }
    CGear holder;
    // A result of 0 means the page was loaded.
    if (holder.LoadFromFile(path, page, 0) != 0) {
        ClearThumbnail();
        update();
        return false;
    }
    return ShowGear(&holder, false);
}

// The result is zeroed before the search, so without an own copy the caller gets a rectangle that
// SetSelectionRect takes as no frame.
bool CPreviewWnd::FindContentRect(SContentRect* rect) const {
    if (rect == nullptr)
        return false;
    *rect = SContentRect{};
    if (!m_ownCopy || m_gear == nullptr)
        return false;
    return FindContentRectInImage(m_gear->GetWorkingImage(), m_factor, rect);
}

void CPreviewWnd::SetSelectionRect(int left, int top, int right, int bottom) {
    m_selection = SContentRect{left, top, right, bottom};
    update();
}

void CPreviewWnd::SetInverted(bool inverted) {
    m_inverted = inverted;
    update();
}

QPoint CPreviewWnd::GetThumbnailOrigin() const {
    // A 71 x 100 thumbnail in a 200 x 100 window starts at (64, 0), as the odd pixel is cut off.
    return {(width() - m_thumbWidth) / 2, (height() - m_thumbHeight) / 2};
}

void CPreviewWnd::DrawSelectionFrame(QPainter& painter) const {
    const SContentRect& s = m_selection;
    if (s.left == 0 && s.top == 0 && s.right == 0 && s.bottom == 0)
        return;
    const QPoint origin = GetThumbnailOrigin();
    // Normalising accepts corners given in either order, such as from a drag up and to the left.
    const QRect frame =
        QRect(QPoint(s.left, s.top), QPoint(s.right, s.bottom)).normalized().translated(origin);
    painter.save();
    // Inverting what lies under the line keeps the frame visible on black and on white.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    // White has all colour bits set, so XOR inverts each pixel beneath; a black pen would change
    // nothing.
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    painter.restore();
}

void CPreviewWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    if (!m_valid || m_thumbnail.isNull())
        return;
    const QPoint origin = GetThumbnailOrigin();
    if (m_inverted) {
        // The copy shares its pixels until invertPixels detaches it, so the stored thumbnail stays
        // positive and can be shown either way.
        QImage negative = m_thumbnail;
        negative.invertPixels();
        painter.drawImage(origin, negative);
    } else {
        painter.drawImage(origin, m_thumbnail);
    }
    DrawSelectionFrame(painter);
}
