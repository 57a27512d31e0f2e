#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "image/PageImage.h"
#include "tools/pagemaker/InkPage.h"

class QRawFont;

// Draws one line of text with one font face into ink coverage at the development set's 300 dpi, the way an
// engraver's render reaches the page maker, and makes the clean and the degraded 1-bit line from it with the
// page maker's own steps. The face is read from its file and drawn without hinting, so neither the
// machine's font configuration nor its hinting settings change a pixel.
class CLineRenderer {
public:
    CLineRenderer();
    ~CLineRenderer();
    CLineRenderer(const CLineRenderer&) = delete;
    CLineRenderer& operator=(const CLineRenderer&) = delete;

    // Loads a face at a size in points (at 300 dpi) or, with LoadPixelSize, in pixels per em. False, with a
    // one-line reason, when the file is no font.
    bool Load(const std::filesystem::path& file, double points, std::string& error);
    bool LoadPixelSize(const std::filesystem::path& file, double pixelsPerEm, std::string& error);

    // True when the face has a glyph for every character of the text but the spaces.
    bool Supports(std::u32string_view text) const;

    // The text drawn black on white, as ink coverage, on its baseline, with margin pixels of paper on every
    // side of the font's line box and the text's advance. False for an empty text or one the face lacks.
    bool Render(std::u32string_view text, int32_t margin, SInkPage& ink) const;

private:
    std::unique_ptr<QRawFont> m_font;
};

// Pixels per em of a size in points on a 300 dpi page.
double PointsToPixels(double points);

// The clean line: every pixel of at least half ink is black (set bits are ink).
bool MakeCleanLine(const SInkPage& ink, PageImage& line, std::string& error);

// The degraded line: the page maker's degradation of a page, drawn from the seed (set bits are ink).
bool MakeDegradedLine(const SInkPage& ink, uint64_t seed, PageImage& line, std::string& error);
