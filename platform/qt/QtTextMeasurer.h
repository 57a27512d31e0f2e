#pragma once

#include <map>
#include <memory>

#include "platform/TextMeasurer.h"

class QFont;

// Text measuring from Qt's font metrics, with no window and no paint device: layout passes size texts with
// it, and the Qt drawing context keeps its fonts in one. "Times New Roman" and "Arial" are measured with the
// metric-compatible Liberation Serif and Liberation Sans, and a face the system does not have falls back to
// Liberation Sans. A positive font height is the cell height (ascent + descent), a negative one the
// character height (the em), both converted to Qt's pixel size from the font's own metrics. Needs a
// QGuiApplication (Qt's font database), not a window.
class CQtTextMeasurer : public ITextMeasurer {
public:
    CQtTextMeasurer();
    ~CQtTextMeasurer() override;
    CQtTextMeasurer(const CQtTextMeasurer&) = delete;
    CQtTextMeasurer& operator=(const CQtTextMeasurer&) = delete;

    DcFontHandle CreateFont(const tagLogFont& font) override;
    void DeleteFont(DcFontHandle font) override;
    DcFontHandle SelectFont(DcFontHandle font) override;
    int32_t GetCharWidth(char32_t character) override;
    TextExtent GetTextExtent(std::u32string_view text) override;
    bool GetGlyphMetrics(char32_t character, GlyphMetrics& metrics) override;

    // The selected font, or null.
    const QFont* CurrentFont() const;

    // The Qt font a description gives (family mapped, pixel size from the font's metrics).
    static QFont MakeQFont(const tagLogFont& font);

private:
    std::map<DcFontHandle, std::unique_ptr<QFont>> m_fonts;
    DcFontHandle m_nextFont = 1;
    DcFontHandle m_font = 0;
};
