/*
 * Gives the program clipboard transfer, bitmap decoding, a folder chooser, colour-keyed drawing
 * and resource bytes on top of Qt. Clipboard and chooser work runs inside RunOnUiThread and hands
 * its results back through locals captured by reference, so it relies on that call not returning
 * before the lambda has run. DibToImage checks the header fields against both byte counts before
 * it reads a pixel, and its loops depend on those checks.
 */
#include "platform/qt/QtShell.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <cstring>

#include "platform/StringTable.h"
#include "platform/UiRequests.h"

namespace {

constexpr int32_t kMaxDibSide = 32768;

// Builds the value byte by byte, lowest first, so the pointer needs no alignment and the host's
// byte order does not matter.
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t ReadU16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

} // namespace

bool CopyTextToClipboard(const std::string& text) {
    return RunOnUiThread([&] {
               QClipboard* clipboard = QGuiApplication::clipboard();
               if (clipboard == nullptr)
                   return 0;
               clipboard->setText(QString::fromStdString(text));
               return 1;
           }) == 1;
}

std::string GetClipboardText() {
    std::string text;
    RunOnUiThread([&] {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            text = clipboard->text().toStdString();
        return 0;
    });
    return text;
}

QImage DibToImage(const uint8_t* header, size_t headerSize, const uint8_t* bits, size_t bitsSize) {
    if (header == nullptr || headerSize < 40 || bits == nullptr)
        return {};
    const uint32_t infoSize = ReadU32(header);
    const int32_t width = int32_t(ReadU32(header + 4));
    const int32_t rawHeight = int32_t(ReadU32(header + 8));
    const uint16_t bitCount = ReadU16(header + 14);
    const uint32_t compression = ReadU32(header + 16);
    const uint32_t coloursUsed = ReadU32(header + 32);
    // The height is checked before it is negated below, because the lowest int32_t has no positive
    // counterpart.
    if (infoSize < 40 || infoSize > headerSize || compression != 0 || width <= 0 || width > kMaxDibSide ||
        rawHeight == 0 || rawHeight < -kMaxDibSide || rawHeight > kMaxDibSide)
        return {};
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return {};
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    // The colour table follows the info header inside the header bytes.
    std::vector<QRgb> palette;
    if (bitCount <= 8) {
        // Zero colours used means the full table, 16 entries at 4 bits. A count above what the
        // depth can index is refused, which bounds the table to 1024 bytes.
        const uint32_t entries = coloursUsed != 0 ? coloursUsed : (1u << bitCount);
        if (entries > (1u << bitCount) || infoSize + size_t(entries) * 4 > headerSize)
            return {};
        for (uint32_t i = 0; i < entries; ++i) {
            const uint8_t* c = header + infoSize + i * 4;
            palette.push_back(qRgb(c[2], c[1], c[0]));
        }
    }
    // Rows are padded to a multiple of 4 bytes. Three pixels of 24 bits make 72 bits, (72 + 31) /
    // 32 = 3 words, so a row takes 12 bytes, 9 of them pixels.
    const size_t stride = ((size_t(width) * bitCount + 31) / 32) * 4;
    if (stride * size_t(height) > bitsSize)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return {}; // no memory for a picture of the announced size
    for (int32_t y = 0; y < height; ++y) {
        // A positive height stores the bottom row first: with height 3, y = 0 reads stored row 2.
        const uint8_t* row = bits + stride * size_t(topDown ? y : height - 1 - y);
        QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int32_t x = 0; x < width; ++x) {
            switch (bitCount) {
            case 1:
            case 4:
            case 8: {
                const size_t bit = size_t(x) * bitCount;
                // The leftmost pixel sits in the highest bits of a byte. At 4 bits, x = 3 gives
                // bit 12, so byte 1 is shifted by 8 - 4 - 4 = 0 and the mask keeps its low half.
                const uint32_t index = (row[bit / 8] >> (8 - bitCount - bit % 8)) & ((1u << bitCount) - 1);
                out[x] = index < palette.size() ? palette[index] : qRgb(0, 0, 0);
                break;
            }
            case 24:
                out[x] = qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
                break;
            default:
                out[x] = qRgb(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
                break;
            }
        }
    }
    return image;
}

bool CopyDibToClipboard(const uint8_t* header, size_t headerSize, const uint8_t* bits, size_t bitsSize) {
    QImage image = DibToImage(header, headerSize, bits, bitsSize);
    if (image.isNull())
        return false;
    return RunOnUiThread([&] {
               QClipboard* clipboard = QGuiApplication::clipboard();
               if (clipboard == nullptr)
                   return 0;
               clipboard->setImage(image);
               return 1;
           }) == 1;
}

int BrowseForFolder(uint32_t titleStringId, std::string& path) {
    const std::string title = LoadString(titleStringId);
    std::string chosen;
    int answer = RunOnUiThread([&] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::FolderChooser;
            question.caption = title;
            question.path = path;
            SUiAnswer reply = answerer->Answer(question);
            chosen = reply.path;
            return reply.button == 1 && !reply.path.empty() ? 1 : 2;
        }
        QString folder = QFileDialog::getExistingDirectory(
            QApplication::activeWindow(), QString::fromStdString(title), QString::fromStdString(path));
        chosen = folder.toStdString();
        return folder.isEmpty() ? 2 : 1;
    });
    // path changes for answer 1 alone; any other value, such as that of a failed request, is
    // reported as 2.
    if (answer == 1)
        path = chosen;
    return answer == 1 ? 1 : 2;
}

void DrawTransparentBitmap(QPainter& painter, const QImage& bitmap, int x, int y, int width, int height,
                           uint32_t transparentColour, int sourceX, int sourceY) {
    if (bitmap.isNull() || width <= 0 || height <= 0)
        return;
    // The part to draw as a copy with an alpha channel: pixels of the transparent colour become fully
    // transparent, every other pixel opaque. The bitmap itself is only read.
    QImage part = bitmap.copy(sourceX, sourceY, width, height).convertToFormat(QImage::Format_ARGB32);
    // Both sides get alpha 255 before they are compared, so alpha has no say in the match. For
    // 0xFF00FF the key is 0xFFFF00FF, and a pixel 0x80FF00FF becomes 0.
    const QRgb key = 0xFF000000u | (transparentColour & 0xFFFFFFu);
    for (int row = 0; row < part.height(); ++row) {
        QRgb* line = reinterpret_cast<QRgb*>(part.scanLine(row));
        for (int col = 0; col < part.width(); ++col)
            line[col] = (line[col] | 0xFF000000u) == key ? 0u : (line[col] | 0xFF000000u);
    }
    painter.drawImage(x, y, part);
}

void ListFontFamilies(std::vector<std::string>& list) {
    list.clear();
    for (const QString& family : QFontDatabase::families(QFontDatabase::Latin))
        list.push_back(family.toStdString());
}

uint32_t CResourceData::Load(uint32_t id, void* buffer, uint32_t bufferSize) {
    // Emptying first means that a resource that cannot be opened leaves size 0 and not the
    // previous bytes.
    Free();
    QFile file(QString(":/rcdata/%1").arg(id));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        m_bytes.assign(bytes.begin(), bytes.end());
    }
    if (buffer != nullptr && bufferSize > 0) {
        std::memset(buffer, 0, bufferSize);
        if (!m_bytes.empty())
            std::memcpy(buffer, m_bytes.data(), std::min<size_t>(bufferSize, m_bytes.size()));
    }
    // The full size is answered even when the buffer took less: 10 bytes loaded into a 4-byte
    // buffer give 10, so a result above bufferSize tells of a cut copy.
    return GetSize();
}

// Pointers obtained from GetData must not be used after this, nor after Load, which calls it.
void CResourceData::Free() {
    m_bytes.clear();
}
