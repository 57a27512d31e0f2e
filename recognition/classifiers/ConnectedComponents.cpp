#include "recognition/classifiers/ConnectedComponents.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "recognition/classifiers/BilevelImage.h"

namespace {

// Smallest box area (width x height) of a glyph that is read; smaller ones are specks.
constexpr int64_t kMinGlyphArea = 9;

struct TPixel {
    int32_t x;
    int32_t y;
};

// Bit access over the rows of a 1-bit image, top row first.
class CBitRows {
public:
    explicit CBitRows(CImage& image)
        : m_top(image.GetRow(0)), m_step(image.GetRowStep()), m_width(image.GetWidth()),
          m_height(image.GetHeight()) {}

    bool IsEmpty() const { return !m_top || m_width <= 0 || m_height <= 0; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    uint8_t* Row(int32_t y) const { return m_top + ptrdiff_t(y) * m_step; }
    // Clears pixel (x, y) and answers whether it was set.
    bool TakePixel(int32_t x, int32_t y) const {
        uint8_t& byte = Row(y)[x >> 3];
        const uint8_t mask = uint8_t(0x80 >> (x & 7));
        if (!(byte & mask))
            return false;
        byte = uint8_t(byte & ~mask);
        return true;
    }

private:
    uint8_t* m_top;
    int32_t m_step;
    int32_t m_width;
    int32_t m_height;
};

// The component found from one set pixel: its box, its pixel count and, while it stays within the glyph
// size limits, its pixels.
struct TComponent {
    int32_t left, top, right, bottom;
    int32_t count = 0;
    bool tooLarge = false;
    std::vector<TPixel> pixels;

    void Widen(int32_t x, int32_t y) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
};

// Breadth-first search from the set pixel (x, y), clearing every pixel it reaches. pending is the caller's
// queue, reused between components.
void TraceComponent(const CBitRows& rows, int32_t x, int32_t y, std::deque<TPixel>& pending,
                    TComponent& component) {
    component.left = component.right = x;
    component.top = component.bottom = y;
    component.count = 0;
    component.tooLarge = false;
    component.pixels.clear();
    rows.TakePixel(x, y);
    pending.push_back({x, y});
    while (!pending.empty()) {
        const TPixel pixel = pending.front();
        pending.pop_front();
        ++component.count;
        if (!component.tooLarge)
            component.pixels.push_back(pixel);
        const int32_t firstY = std::max(0, pixel.y - 1);
        const int32_t lastY = std::min(rows.Height() - 1, pixel.y + 1);
        const int32_t firstX = std::max(0, pixel.x - 1);
        const int32_t lastX = std::min(rows.Width() - 1, pixel.x + 1);
        for (int32_t ny = firstY; ny <= lastY; ++ny)
            for (int32_t nx = firstX; nx <= lastX; ++nx)
                if (rows.TakePixel(nx, ny)) {
                    component.Widen(nx, ny);
                    pending.push_back({nx, ny});
                }
        // A component past the size limits is dropped: stop keeping its pixels, but go on clearing them.
        if (!component.tooLarge && (component.right - component.left + 1 > kMaxGlyphWidth ||
                                    component.bottom - component.top + 1 > kMaxGlyphHeight)) {
            component.tooLarge = true;
            component.pixels.clear();
            component.pixels.shrink_to_fit();
        }
    }
}

CGlyph MakeGlyph(const TComponent& component) {
    CGlyph glyph;
    auto image =
        std::make_shared<CImage>(component.right - component.left + 1, component.bottom - component.top + 1);
    image->Fill(255);
    for (const TPixel& pixel : component.pixels)
        image->SetPixel(pixel.x - component.left, pixel.y - component.top, 0);
    glyph.SetImage(std::move(image));
    glyph.left = component.left;
    glyph.top = component.top;
    glyph.width = component.right - component.left + 1;
    glyph.height = component.bottom - component.top + 1;
    glyph.pixelCount = component.count;
    return glyph;
}

} // namespace

std::vector<CGlyph> FindComponents(CImage& image) {
    std::vector<CGlyph> glyphs;
    const CBitRows rows(image);
    if (rows.IsEmpty())
        return glyphs;
    std::deque<TPixel> pending;
    TComponent component;
    const int32_t rowBytes = (rows.Width() + 7) / 8;
    for (int32_t y = 0; y < rows.Height(); ++y) {
        const uint8_t* row = rows.Row(y);
        for (int32_t byteIndex = 0; byteIndex < rowBytes; ++byteIndex) {
            // Whole clear bytes are skipped; a set byte is read again after each component it starts, since
            // the search may have cleared more of its bits.
            while (row[byteIndex]) {
                int32_t bit = 0;
                while (!(row[byteIndex] & (0x80 >> bit)))
                    ++bit;
                const int32_t x = byteIndex * 8 + bit;
                if (x >= rows.Width()) {
                    // Padding bits past the last column are no pixels.
                    rows.TakePixel(x, y);
                    continue;
                }
                TraceComponent(rows, x, y, pending, component);
                if (!component.tooLarge)
                    glyphs.push_back(MakeGlyph(component));
            }
        }
    }
    return glyphs;
}

bool IsSpeck(const CGlyph& glyph) {
    return int64_t(glyph.width) * glyph.height < kMinGlyphArea;
}
