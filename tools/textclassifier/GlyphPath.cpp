/*
 * Turns a line image into glyphs with features and a 64 x 64 grid, and pairs them with the
 * characters of a known text. ReadLine cuts the line and passes each glyph image to ReadBox, which
 * runs the shared engine and copies its results out. MatchGlyphs then pairs by position alone,
 * while CutOffPieces sends parts of a glyph through ReadBox again. Because one engine serves all
 * reads of a reader, each box is finished before the next begins.
 */
#include "tools/textclassifier/GlyphPath.h"

#include "image/ImagePixels.h"
#include "recognition/classifiers/BilevelImage.h"
#include "recognition/classifiers/TextLineFinder.h"
#include "tools/textclassifier/MemoryTables.h"

namespace {

// No tables: the reader's engine only prepares and measures glyph windows, it never classifies.
const CMemoryCharClassifierTables kNoTables({}, {});

} // namespace

CGlyphReader::CGlyphReader() : m_engine(&kNoTables) {}

// The box gives the glyph's place in the line, while x and y say where its top-left corner lies in
// image; the two differ when image holds just the glyph. The engine works on glyph.box, so
// untrimmed keeps the box as it was passed in.
SReadGlyph CGlyphReader::ReadBox(const CImage& image, const TPixelRect& box, int32_t x, int32_t y) {
    SReadGlyph glyph;
    glyph.untrimmed = box;
    glyph.box = box;
    int32_t top = y;
    const CTextOcrEngine::EGlyphShortcut shortcut = m_engine.PrepareGlyphWindow(image, glyph.box, x, top);
    // The outcome is still the default Shortcut here, and features and grid stay zero, so callers
    // must check the outcome before using them.
    if (shortcut != CTextOcrEngine::EGlyphShortcut::None) {
        m_engine.ClearCandidates();
        return glyph;
    }
    const CVector& features = m_engine.MeasureGlyphWindow();
    for (int32_t k = 0; k < kTrainedFeatureCount; ++k)
        glyph.features[size_t(k)] = features.GetAt(k);
    // The grid is stored row by row: the pixel at gx 3, gy 2 goes to index 2 * 64 + 3 = 131. It is
    // copied because the engine's window is reused for the next box.
    const CNormalizedPictureInterface& window = m_engine.GetGlyphWindow();
    for (int32_t gy = 0; gy < 64; ++gy)
        for (int32_t gx = 0; gx < 64; ++gx)
            glyph.grid[size_t(gy * 64 + gx)] = window.GetPixel(gx, gy) > 0 ? 1 : 0;
    glyph.outcome = EGlyphOutcome::Tree;
    return glyph;
}

ReadLines CGlyphReader::ReadLine(const PageImage& line) {
    ReadLines lines;
    auto runImage = std::make_unique<CImage>(&line);
    if (runImage->GetWidth() <= 0)
        return lines;
    CTextLineFinder finder;
    // The area is set from the image size before the image is moved into the finder; afterwards
    // runImage is null.
    finder.SetAreas({{0, 0, runImage->GetWidth(), runImage->GetHeight()}});
    finder.SetImage(std::move(runImage));
    finder.Run();
    for (const std::unique_ptr<CGlyphLine>& found : finder.GetLines()) {
        std::vector<SReadGlyph>& glyphs = lines.emplace_back();
        for (const CGlyph& glyph : found->GetGlyphs()) {
            // A glyph without an image is left out, which lowers the count that MatchGlyphs
            // compares.
            if (!glyph.image)
                continue;
            // Glyph images hold the glyph as clear bits; the recogniser reads them inverted.
            InvertImage(glyph.image->GetPageImage());
            const TPixelRect box{glyph.left, glyph.top, glyph.left + glyph.width, glyph.top + glyph.height};
            SReadGlyph read = ReadBox(*glyph.image, box, 0, 0);
            // The image is shared with the finder's glyph and is already inverted, so its set bits
            // are ink, as CutOffPieces needs for ReadBox.
            read.image = glyph.image;
            glyphs.push_back(std::move(read));
        }
    }
    return lines;
}

// The pairs point into lines, which must outlive them unchanged. Shortcut glyphs count too: "a b."
// needs three glyphs even if the dot was settled by a shortcut, so callers still have to check
// each outcome.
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

// Both pieces start at the glyph's top-left corner, so (0, 0) is right for each. A width of 15
// gives a left piece 7 pixels wide; 13 gives none. The pieces carry no image, so they cannot be
// cut again.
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
    // A piece the engine settles by a shortcut has no features to train with.
    std::erase_if(pieces, [](const SReadGlyph& piece) { return piece.outcome != EGlyphOutcome::Tree; });
    return pieces;
}
