/*
 * Draws a text with one font file into a grey ink page and turns such pages into 1-bit lines. A
 * font has to be loaded before Render can succeed. The ink page it fills can then go through both
 * MakeCleanLine and MakeDegradedLine, which only read it.
 */
#include "tools/textclassifier/LineRenderer.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QString>

#include "tools/pagemaker/PageDegradation.h"

CLineRenderer::CLineRenderer() = default;
CLineRenderer::~CLineRenderer() = default;

// A point is 1/72 inch, so 12 points give a sixth of kPageDpi in pixels.
double PointsToPixels(double points) {
    return points * double(kPageDpi) / 72.0;
}

bool CLineRenderer::Load(const std::filesystem::path& file, double points, std::string& error) {
    return LoadPixelSize(file, PointsToPixels(points), error);
}

bool CLineRenderer::LoadPixelSize(const std::filesystem::path& file, double pixelsPerEm, std::string& error) {
    auto font = std::make_unique<QRawFont>(QString::fromStdString(file.string()), pixelsPerEm,
                                           QFont::PreferNoHinting);
    // The member is replaced only after this check, so a failed load leaves the earlier font in
    // use.
    if (!font->isValid()) {
        error = file.string() + ": not a font Qt can read";
        return false;
    }
    m_font = std::move(font);
    return true;
}

// Spaces pass even if the font has no glyph for them. An empty text passes too once a font is
// loaded, which is why Render tests for it separately.
bool CLineRenderer::Supports(std::u32string_view text) const {
    if (!m_font)
        return false;
    return std::all_of(text.begin(), text.end(),
                       [&](char32_t c) { return c == U' ' || m_font->supportsCharacter(uint(c)); });
}

bool CLineRenderer::Render(std::u32string_view text, int32_t margin, SInkPage& ink) const {
    if (!m_font || text.empty() || !Supports(text))
        return false;
    const QString string = QString::fromUcs4(text.data(), qsizetype(text.size()));
    const QList<quint32> glyphs = m_font->glyphIndexesForString(string);
    const QList<QPointF> advances = m_font->advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    // With margin 40 and advances 10.5 and 12.25, the glyphs start at 40 and 50.5 and x ends at
    // 62.75, so the width is 63 + 40 = 103. Rounding up keeps a fractional last pixel inside the
    // page.
    const double baseline = double(margin) + std::ceil(m_font->ascent());
    double x = double(margin);
    for (const QPointF& advance : advances) {
        positions.push_back(QPointF(x, baseline));
        x += advance.x();
    }
    const int32_t width = int32_t(std::ceil(x)) + margin;
    const int32_t height = int32_t(std::ceil(baseline + m_font->descent())) + margin;

    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(255);
    {
        // The inner scope ends the painter before the image's pixels are read.
        QGlyphRun run;
        run.setRawFont(*m_font);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::black);
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
    ink.width = width;
    ink.height = height;
    ink.ink.resize(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        // Rows are fetched one at a time because QImage may pad them. Grey is inverted: black 0
        // becomes ink 255 and white 255 becomes 0.
        const uchar* row = image.constScanLine(y);
        for (int32_t x0 = 0; x0 < width; ++x0)
            ink.At(x0, y) = uint8_t(255 - row[x0]);
    }
    return true;
}

bool MakeCleanLine(const SInkPage& ink, PageImage& line, std::string& error) {
    if (ThresholdAtHalfInk(ink, line) != kImageOk) {
        error = "the clean line could not be made (out of memory?)";
        return false;
    }
    return true;
}

// The seed and the page size are all that varies in the parameters' input, so the same ink and
// seed ask for the same degradation.
bool MakeDegradedLine(const SInkPage& ink, uint64_t seed, PageImage& line, std::string& error) {
    const SDegradeParams params = DrawDegradeParams(seed, ink.width, ink.height, std::nullopt);
    if (DegradePage(ink, params, line) != kImageOk) {
        error = "the degraded line could not be made (out of memory?)";
        return false;
    }
    return true;
}
