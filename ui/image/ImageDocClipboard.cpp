// CImageDoc: copying to and pasting from the clipboard as device-independent bitmaps, and pages read back
// from screen bitmaps.
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cstring>

#include "image/ImagePixels.h"
#include "image/ImageSlot.h"
#include "image/PageImage.h"
#include "platform/qt/QtShell.h"
#include "ui/image/ImageDoc.h"
#include "ui/image/ImageView.h"

namespace {

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A packed device-independent bitmap (info header, colour table, rows) as an image. The header and the
// colour table are checked against the block's size before anything is read; a malformed block gives null.
QImage ImageFromPackedDib(const QByteArray& block) {
    const auto* data = reinterpret_cast<const uint8_t*>(block.constData());
    const size_t size = size_t(block.size());
    if (size < 40)
        return {};
    const uint32_t infoSize = ReadU32(data);
    const uint16_t bitCount = uint16_t(data[14] | data[15] << 8);
    const uint32_t coloursUsed = ReadU32(data + 32);
    if (infoSize < 40 || infoSize > size)
        return {};
    size_t headerSize = infoSize;
    if (bitCount >= 1 && bitCount <= 8) {
        const uint64_t entries = coloursUsed != 0 ? coloursUsed : (uint64_t(1) << bitCount);
        if (entries > (uint64_t(1) << bitCount) || infoSize + entries * 4 > size)
            return {};
        headerSize += size_t(entries) * 4;
    }
    return DibToImage(data, headerSize, data + headerSize, size - headerSize);
}

// The clipboard's image: a bitmap offered as such is checked and read by us; any other image the
// clipboard offers is decoded by Qt.
QImage ClipboardImage() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* mime = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    if (mime == nullptr)
        return {};
    for (const char* format : {"image/bmp", "image/x-bmp"}) {
        if (!mime->hasFormat(format))
            continue;
        QByteArray block = mime->data(format);
        if (block.size() >= 14 && block.startsWith("BM"))
            block.remove(0, 14); // the file header in front of the bitmap
        return ImageFromPackedDib(block);
    }
    return mime->hasImage() ? clipboard->image() : QImage();
}

// An image as a page of the given kind: 1-bit with set bits for dark pixels, or 8-bit grey.
PageImage* PageFromImage(const QImage& source, bool bilevel) {
    if (source.isNull())
        return nullptr;
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    PageImage* page = NewImage();
    if (page == nullptr ||
        AllocImage(page, image.height(), image.width(), bilevel ? kImageBilevel : kImageGrey) != kImageOk) {
        FreeImage(page);
        return nullptr;
    }
    for (int y = 0; y < image.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uint8_t* out = GetImageRow(page, y);
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(in[x]);
            if (!bilevel)
                out[x] = uint8_t(grey);
            else if (grey < 128)
                out[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
    }
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        SetXPelsPerMeter(page, image.dotsPerMeterX());
        SetYPelsPerMeter(page, image.dotsPerMeterY());
    }
    return page;
}

} // namespace

bool CImageDoc::CopyToClipboard(int x1, int y1, int x2, int y2) {
    PageImage* page = GetCurrentImage();
    if (page == nullptr || x1 == x2 || y1 == y2)
        return false;
    PagePtr extracted;
    const PageImage* image = m_floating.get();
    if (image == nullptr) {
        extracted.reset(ExtractSubImage(page, x1, y1, x2 - x1, y2 - y1));
        image = extracted.get();
    }
    if (image == nullptr || image->header == nullptr)
        return false;
    const size_t paletteBytes =
        GetImageBitCount(image) <= 8 ? size_t(GetPaletteEntryCount(image->header)) * 4 : 0;
    int32_t width = 0, height = 0;
    GetImageSize(image, &width, &height);
    return CopyDibToClipboard(reinterpret_cast<const uint8_t*>(image->header),
                              sizeof(SBitmapInfoHeader) + paletteBytes, image->bits,
                              size_t(image->bytesPerRow) * size_t(height));
}

bool CImageDoc::PasteFromClipboard() {
    if (m_floating)
        DropFloatingImage();
    if (GetCurrentImage() == nullptr)
        return false;
    PagePtr floating(PageFromImage(ClipboardImage(), IsCurrentBilevel()));
    if (!floating)
        return false;
    m_floating = std::move(floating);
    SetTool(1);
    return true;
}

bool CImageDoc::ImageFromBitmap(int index, const QImage& bitmap, int32_t xPixelsPerMetre,
                                int32_t yPixelsPerMetre) {
    if (index < 0 || index >= m_pageCount)
        return false;
    const PageImage* old = m_pages[size_t(index)].get();
    const bool bilevel = old != nullptr ? GetImageBitCount(old) == 1 : IsCurrentBilevel();
    PagePtr image(PageFromImage(bitmap, bilevel));
    if (!image)
        return false;
    SetXPelsPerMeter(image.get(), xPixelsPerMetre);
    SetYPelsPerMeter(image.get(), yPixelsPerMetre);
    m_pages[size_t(index)] = std::move(image);
    return true;
}

bool CImageDoc::RefreshPagesThroughBitmaps() {
    for (int i = 0; i < m_pageCount; ++i) {
        if (m_pages[size_t(i)] == nullptr)
            return false;
        if (GetImageBitCount(m_pages[size_t(i)].get()) == 1) {
            // Normal form holds the paper as set bits; the document holds the ink.
            PageImage* slot = m_pages[size_t(i)].release();
            NormaliseBilevelSlot(&slot, nullptr);
            InvertImageInSlot(&slot);
            m_pages[size_t(i)].reset(slot);
            if (slot == nullptr)
                return false;
        }
        const SBitmapInfoHeader* header = GetImageHeader(m_pages[size_t(i)].get());
        const QImage bitmap = CImageView::ImageFromPage(m_pages[size_t(i)].get());
        if (header == nullptr || bitmap.isNull() ||
            !ImageFromBitmap(i, bitmap, header->biXPelsPerMeter, header->biYPelsPerMeter))
            return false;
    }
    return true;
}
