#pragma once

#include <vector>

#include "recognition/classifiers/Glyph.h"

class CTextLineFinder;

// One text line taken out by a CTextLineFinder: its glyphs from left to right.
class CGlyphLine {
public:
    explicit CGlyphLine(const CTextLineFinder* finder) : m_finder(finder) {}

    std::vector<CGlyph>& GetGlyphs() { return m_glyphs; }
    const std::vector<CGlyph>& GetGlyphs() const { return m_glyphs; }
    // The finder that made the line.
    const CTextLineFinder* GetFinder() const { return m_finder; }

private:
    std::vector<CGlyph> m_glyphs;
    const CTextLineFinder* m_finder;
};
