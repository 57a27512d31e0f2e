/*
 * Shows the current page of an image document at a chosen zoom and handles the keypad zoom keys.
 * ImageFromPage turns the page into a full-size QImage, and RebuildBitmap scales that into
 * m_bitmap, which painting and the size hint use as they find it. A change of page or zoom
 * therefore shows only after RebuildBitmap, which SetZoomIndex and the two update handlers call.
 */
#include "image/ui/ImageView.h"

#include <QKeyEvent>
#include <QPainter>
#include <cmath>
#include <cstdio>

#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "image/PageImage.h"
#include "image/ui/ImageDoc.h"

CImageView::CImageView(QWidget* parent) : CView(parent) {
    // Lets the view take the keyboard by a click or the Tab key; the zoom keys depend on that.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Dark)); // the workspace around the page
    setPalette(colours);
}

CImageDoc* CImageView::GetImageDocument() const {
    // Null when there is no document or it is of another type, so callers check the result.
    return dynamic_cast<CImageDoc*>(GetDocument());
}

void CImageView::SetZoomIndex(int index) {
    // Steps outside the table are ignored, not clamped, so callers may ask for one step past
    // either end.
    if (index < 0 || index > 11 || index == m_zoom)
        return;
    m_zoom = index;
    RebuildBitmap();
}

int CImageView::ToZoomed(int value) const {
    return int(std::trunc(GetZoomPercent() / 100.0 * value));
}

int CImageView::ToPage(int value) const {
    // Going to zoomed pixels and back can lose some: at 50 percent, 101 becomes 50 and returns as
    // 100.
    return int(std::trunc(value / (GetZoomPercent() / 100.0)));
}

std::string CImageView::GetPageText() const {
    const CImageDoc* document = GetImageDocument();
    if (document == nullptr)
        return {};
    // Two numbers of 11 characters make 31 characters in all, which just fits with the terminator.
    char text[32];
    std::snprintf(text, sizeof(text), " Page %d / %d", document->GetCurrentPageIndex() + 1,
                  document->GetPageCount());
    return text;
}

std::string CImageView::GetSizeText() const {
    const CImageDoc* document = GetImageDocument();
    int32_t width = 0, height = 0;
    if (document != nullptr)
        GetImageSize(document->GetCurrentImage(), &width, &height);
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string CImageView::GetZoomText() const {
    return std::to_string(GetZoomPercent()) + "%";
}

QImage CImageView::ImageFromPage(const PageImage* page) {
    int32_t width = 0, height = 0;
    GetImageSize(page, &width, &height);
    if (width <= 0 || height <= 0)
        return {};
    const int bits = GetImageBitCount(page);
    if (bits == 1) {
        // Set bits are ink: colour 1 black, colour 0 white.
        QImage image(width, height, QImage::Format_Mono);
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        // Eight pixels to a byte, rounded up: a width of 1001 takes 126 bytes. Rows are copied one
        // by one because QImage pads its scan lines to 32 bits.
        const size_t bytes = size_t((width + 7) / 8);
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), GetImageRow(page, y), bytes);
        return image;
    }
    if (bits == 8) {
        QImage image(width, height, QImage::Format_Grayscale8);
        const SPaletteEntry* palette = GetImagePalette(page);
        const bool grey = GetImageType(page) == kImageGrey;
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = GetImageRow(page, y);
            uchar* out = image.scanLine(y);
            // The weights add up to 100, so white stays 255; a pure red of 255 gives 7650 / 100 =
            // 76.
            for (int x = 0; x < width; ++x)
                out[x] = grey ? row[x]
                              : uchar((palette[row[x]].red * 30 + palette[row[x]].green * 59 +
                                       palette[row[x]].blue * 11) /
                                      100);
        }
        return image;
    }
    if (bits == 24) {
        QImage image(width, height, QImage::Format_RGB888);
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = GetImageRow(page, y);
            uchar* out = image.scanLine(y);
            for (int x = 0; x < width; ++x) { // the page stores blue, green, red
                out[3 * x] = row[3 * x + 2];
                out[3 * x + 1] = row[3 * x + 1];
                out[3 * x + 2] = row[3 * x];
            }
        }
        return image;
    }
    // Other depths give a null image, which leaves the view without a bitmap.
    return {};
}

void CImageView::RebuildBitmap() {
    const CImageDoc* document = GetImageDocument();
    const PageImage* page = document != nullptr ? document->GetCurrentImage() : nullptr;
    // Cleared first, so that the previous page does not stay on screen when there is no page or it
    // cannot be converted.
    m_bitmap = QImage();
    if (page != nullptr) {
        int32_t width = 0, height = 0;
        GetImageSize(page, &width, &height);
        const QImage full = ImageFromPage(page);
        // At 8 percent a side of 12 pixels truncates to 0, hence the minimum of one pixel.
        const int zoomedWidth = std::max(1, ToZoomed(width)), zoomedHeight = std::max(1, ToZoomed(height));
        if (!full.isNull()) {
            // Grey shades keep thin lines visible when the page is shown smaller than its pixels.
            const QImage source =
                full.format() == QImage::Format_Mono ? full.convertToFormat(QImage::Format_Grayscale8) : full;
            // Steps 0 to 8 (8 to 50 percent) are smoothed; from 100 percent up the pixels keep
            // their hard edges.
            m_bitmap = source.scaled(zoomedWidth, zoomedHeight, Qt::IgnoreAspectRatio,
                                     m_zoom < 9 ? Qt::SmoothTransformation : Qt::FastTransformation);
        }
    }
    // The size hint follows m_bitmap, so the layout has to be told that it may have changed.
    updateGeometry();
    ShowPanes();
    update();
}

void CImageView::ShowPanes() {
    CQuillora4App* app = CQuillora4App::GetApp();
    if (app != nullptr && app->GetMainFrame() != nullptr && GetImageDocument() != nullptr &&
        GetImageDocument()->GetCurrentImage() != nullptr)
        app->GetMainFrame()->SetViewKind(4, true);
}

void CImageView::OnUpdate(CView*, intptr_t, void*) {
    // Sender and hint are ignored: any update rebuilds the whole bitmap.
    RebuildBitmap();
}

void CImageView::OnInitialUpdate() {
    RebuildBitmap();
}

QSize CImageView::sizeHint() const {
    return m_bitmap.isNull() ? QSize(200, 200) : m_bitmap.size();
}

void CImageView::paintEvent(QPaintEvent*) {
    if (m_bitmap.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, m_bitmap);
}

void CImageView::keyPressEvent(QKeyEvent* event) {
    // The modifier test leaves the plus key of the main block to the base class. At step 11 the
    // key is still consumed, although SetZoomIndex drops the request for 12.
    if ((event->modifiers() & Qt::KeypadModifier) != 0 && event->key() == Qt::Key_Plus) {
        SetZoomIndex(m_zoom + 1);
        return;
    }
    if ((event->modifiers() & Qt::KeypadModifier) != 0 && event->key() == Qt::Key_Minus) {
        SetZoomIndex(m_zoom - 1);
        return;
    }
    CView::keyPressEvent(event);
}
