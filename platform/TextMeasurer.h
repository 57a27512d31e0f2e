#pragma once

#include <cstdint>
#include <string_view>

struct tagLogFont;

// The ink box of one glyph: its top-left corner relative to the glyph origin (y up, as the font measures it),
// its size, and how far the origin moves after the glyph.
struct GlyphMetrics {
    int32_t blackBoxWidth = 0;
    int32_t blackBoxHeight = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t cellIncX = 0;
    int32_t cellIncY = 0;
    bool operator==(const GlyphMetrics&) const = default;
};

struct TextExtent {
    int32_t cx = 0;
    int32_t cy = 0;
    bool operator==(const TextExtent&) const = default;
};

// A font made by CreateFont; 0 names no font.
using DcFontHandle = uint32_t;

// Measures text without drawing it, so that layout can size texts with no window or device: fonts are made
// from the stored font description and selected, then characters and strings are measured in the selected
// font. Every drawing context is one; the Qt backend also has a stand-alone measurer for layout passes that
// have no device, and the recording backend answers deterministic metrics for tests.
class ITextMeasurer {
public:
    virtual ~ITextMeasurer() = default;

    // A font from its description: a positive height is the cell height (ascent + descent), a negative one
    // the character height (the em). The caller deletes it; a selected font stays usable until deleted.
    virtual DcFontHandle CreateFont(const tagLogFont& font) = 0;
    virtual void DeleteFont(DcFontHandle font) = 0;
    // Selects a font made by this measurer and returns the one selected before; an unknown handle changes
    // nothing.
    virtual DcFontHandle SelectFont(DcFontHandle font) = 0;

    // How far the origin moves after the character in the selected font; 0 without a font.
    virtual int32_t GetCharWidth(char32_t character) = 0;
    // The width of the text and the font's cell height; zero without a font.
    virtual TextExtent GetTextExtent(std::u32string_view text) = 0;
    // False when the selected font has no such glyph or there is no font.
    virtual bool GetGlyphMetrics(char32_t character, GlyphMetrics& metrics) = 0;
};
