#include "tools/textclassifier/GlyphPath.h"

#include "image/ImagePixels.h"
#include "recognition/classifiers/BilevelImage.h"
#include "recognition/classifiers/TextLineFinder.h"

namespace {

// The recogniser's limits on the boxes it reads and the glyphs it settles before the tree.
constexpr int32_t kMinBoxHeight = 2;
constexpr int32_t kMaxBoxWidth = 350;
constexpr int32_t kSmallGlyphHeight = 12;
constexpr int32_t kSmallGlyphWidth = 12;
constexpr int32_t kMaxUnreadHeight = 6;

// Set pixels of image inside the rectangle, clipped to the image.
int32_t CountInk(const CImage& image, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    int32_t count = 0;
    for (int32_t y = std::max(top, 0); y < std::min(bottom, image.GetHeight()); ++y)
        for (int32_t x = std::max(left, 0); x < std::min(right, image.GetWidth()); ++x)
            count += image.GetPixel(x, y);
    return count;
}

// True when the recogniser settles a trimmed box (its top-left corner at (x, y) of image, attached to
// window) without its tree: a full stop, a dash, or a glyph too low to read. The recogniser's dot and dash
// tests, until its engine gives them as one function.
bool IsSettledBeforeTree(const CNormalizedPictureInterface& window, const CImage& image,
                         const TPixelRect& box, int32_t x, int32_t y) {
    const int32_t width = box.Width();
    const int32_t height = box.Height();
    if (height >= kSmallGlyphHeight)
        return false;
    if (width > 2 && height > 2) {
        const double ratio = double(width) / height;
        const int32_t inside = CountInk(image, x + 1, y + 1, x + width - 1, y + height - 1);
        if (width < kSmallGlyphWidth && inside >= 0.8 * (width - 2) * (height - 2) && ratio >= 0.8 &&
            ratio <= 1.2)
            return true;
        if (width >= 1.5 * height) {
            int32_t count = 0;
            for (int32_t j = 0; j < height; ++j)
                for (int32_t i = 0; i < width; ++i)
                    count += window.CPictureInterface::GetPixel(i, j) != 0;
            if (count > 0.8 * (height - 2) * (width - 2))
                return true;
        }
    }
    return height <= kMaxUnreadHeight;
}

} // namespace

CGlyphReader::CGlyphReader() {
    m_extractor.SetPicture(&m_window);
}

SReadGlyph CGlyphReader::ReadBox(const CImage& image, const TPixelRect& box, int32_t x, int32_t y) {
    SReadGlyph glyph;
    glyph.untrimmed = box;
    glyph.box = box;
    if (box.Height() < kMinBoxHeight || box.Width() > kMaxBoxWidth)
        return glyph;
    // The box follows the window's trimmed rows, as the recogniser's does.
    m_window.AttachAndNormalize(&image, box, x, y);
    glyph.box.top += m_window.GetTop() - y;
    glyph.box.bottom = glyph.box.top + (m_window.GetBottom() - m_window.GetTop()) + 1;
    if (IsSettledBeforeTree(m_window, image, glyph.box, x, m_window.GetTop()))
        return glyph;

    m_extractor.SetPicture(&m_window);
    m_extractor.Compute();
    for (int32_t gy = 0; gy < 64; ++gy)
        for (int32_t gx = 0; gx < 64; ++gx)
            glyph.grid[size_t(gy * 64 + gx)] = m_window.GetPixel(gx, gy) > 0 ? 1 : 0;
    int32_t rawWidth = 0;
    int32_t rawHeight = 0;
    m_extractor.FillVector(CGlyphFeatureExtractor::kFeatureCount, m_features, rawWidth, rawHeight);
    for (int32_t k = 0; k < kTrainedFeatureCount; ++k)
        glyph.features[size_t(k)] = m_features.GetAt(k);
    glyph.outcome = EGlyphOutcome::Tree;
    return glyph;
}

ReadLines CGlyphReader::ReadLine(const PageImage& line) {
    ReadLines lines;
    auto runImage = std::make_unique<CImage>(&line);
    if (runImage->GetWidth() <= 0)
        return lines;
    CTextLineFinder finder;
    finder.SetAreas({{0, 0, runImage->GetWidth(), runImage->GetHeight()}});
    finder.SetImage(std::move(runImage));
    finder.Run();
    for (const std::unique_ptr<CGlyphLine>& found : finder.GetLines()) {
        std::vector<SReadGlyph>& glyphs = lines.emplace_back();
        for (const CGlyph& glyph : found->GetGlyphs()) {
            if (!glyph.image)
                continue;
            // Glyph images hold the glyph as clear bits; the recogniser reads them inverted.
            InvertImage(glyph.image->GetPageImage());
            const TPixelRect box{glyph.left, glyph.top, glyph.left + glyph.width, glyph.top + glyph.height};
            SReadGlyph read = ReadBox(*glyph.image, box, 0, 0);
            read.image = glyph.image;
            glyphs.push_back(std::move(read));
        }
    }
    return lines;
}

std::vector<std::pair<char32_t, const SReadGlyph*>> MatchGlyphs(const ReadLines& lines,
                                                                std::u32string_view text) {
    std::vector<std::pair<char32_t, const SReadGlyph*>> matched;
    if (lines.size() != 1)
        return matched;
    std::u32string characters;
    for (char32_t c : text)
        if (c != U' ')
            characters.push_back(c);
    const std::vector<SReadGlyph>& glyphs = lines.front();
    if (glyphs.size() != characters.size())
        return matched;
    for (size_t i = 0; i < glyphs.size(); ++i)
        matched.emplace_back(characters[i], &glyphs[i]);
    return matched;
}

std::vector<SReadGlyph> CutOffPieces(CGlyphReader& reader, const SReadGlyph& glyph) {
    std::vector<SReadGlyph> pieces;
    if (!glyph.image)
        return pieces;
    // In the glyph's own image, whose top-left corner is the untrimmed box's.
    const int32_t width = glyph.untrimmed.Width();
    const int32_t height = glyph.untrimmed.Height();
    constexpr int32_t kMinCut = 14;
    if (width >= kMinCut) {
        const TPixelRect left{glyph.untrimmed.left, glyph.untrimmed.top, glyph.untrimmed.left + width / 2,
                              glyph.untrimmed.bottom};
        pieces.push_back(reader.ReadBox(*glyph.image, left, 0, 0));
    }
    if (height >= kMinCut) {
        const TPixelRect top{glyph.untrimmed.left, glyph.untrimmed.top, glyph.untrimmed.right,
                             glyph.untrimmed.top + height / 2};
        pieces.push_back(reader.ReadBox(*glyph.image, top, 0, 0));
    }
    std::erase_if(pieces, [](const SReadGlyph& piece) { return piece.outcome != EGlyphOutcome::Tree; });
    return pieces;
}
