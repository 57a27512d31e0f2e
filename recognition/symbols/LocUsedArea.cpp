#include "recognition/symbols/LocUsedArea.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "image/PageImage.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/ShortRect.h"
#include "recognition/engine/StaveTable.h"

namespace {

// Levels of halving of a measured stretch; the hub asks for 3. More than 8 would only multiply bands.
constexpr int kMaxLevels = 8;

// Bit masks of the pixels x0 .. x1 - 1 inside one byte (0 <= x0 < x1 <= 8), leftmost pixel in bit 7.
uint8_t ByteMask(int x0, int x1) {
    return uint8_t((0xFF >> x0) & (0xFF << (8 - x1)));
}

// Applies op(byte, mask) to the bytes of row that hold pixels x0 .. x1 - 1.
template <typename Op> void ForRowBytes(uint8_t* row, int x0, int x1, Op op) {
    if (x0 >= x1)
        return;
    const int first = x0 >> 3;
    const int last = (x1 - 1) >> 3;
    if (first == last) {
        op(row[first], ByteMask(x0 & 7, ((x1 - 1) & 7) + 1));
        return;
    }
    op(row[first], ByteMask(x0 & 7, 8));
    for (int i = first + 1; i < last; ++i)
        op(row[i], uint8_t(0xFF));
    op(row[last], ByteMask(0, ((x1 - 1) & 7) + 1));
}

} // namespace

CLocUsedArea::CLocUsedArea(CRleImage* runLengthPage) : m_runLengthPage(runLengthPage) {}

CLocUsedArea::~CLocUsedArea() = default;

void CLocUsedArea::Init(PageImage* pageImage, const TStaveTable& staveTable, int levels) {
    Reset();
    m_mode = 0;
    int32_t width = 0;
    int32_t height = 0;
    if (pageImage == nullptr || GetImageBitCount(pageImage) != 1)
        return;
    GetImageSize(pageImage, &width, &height);
    TPageBitmap bitmap;
    if (!SetPageBitmapSize(bitmap, width, height))
        return;
    bitmap.polarity = 1; // set bits are paper: the builder reads the bitmap as it stands
    m_bitmap = bitmap;
    m_page = pageImage;
    m_width = width;
    m_height = height;
    BuildLineBands(staveTable, levels);
    m_state = 1;
}

void CLocUsedArea::BuildLineBands(const TStaveTable& staveTable, int levels) {
    levels = std::clamp(levels, 0, kMaxLevels);
    const int pieces = 1 << levels;
    std::vector<int> xs(size_t(pieces) + 1);
    std::vector<int> ys(size_t(pieces) + 1);
    try {
        const int staveCount = std::clamp(int(staveTable.staveCount), 0, TStaveTable::kCapacity);
        for (int s = 0; s < staveCount; ++s) {
            const TStave& stave = staveTable.staves[size_t(s)];
            // A tenth of the stave's line-width value (the black count of a column across its lines).
            const int margin = stave.lineBandLevel / 10;
            const int sections = std::clamp(int(stave.sectionCount), 0, TStave::kMaxSections);
            for (int k = 0; k + 1 < sections; ++k) {
                const TStaveLines& left = stave.sections[size_t(k)];
                const TStaveLines& right = stave.sections[size_t(k + 1)];
                // Each stretch has the lines both of its sections measured: a one-line or six-line stave
                // gets bands for its own lines.
                const int lines =
                    std::clamp(std::min(left.lineCount, right.lineCount), 0, TStaveLines::kMaxLines);
                for (int line = 0; line < lines; ++line) {
                    xs[0] = left.x;
                    ys[0] = left.y[size_t(line)];
                    xs[size_t(pieces)] = right.x;
                    ys[size_t(pieces)] = right.y[size_t(line)];
                    // Repeated halving: each new point is the integer mean of its two neighbours.
                    for (int half = pieces / 2; half >= 1; half /= 2)
                        for (int i = half; i < pieces; i += 2 * half) {
                            xs[size_t(i)] = int((int64_t(xs[size_t(i - half)]) + xs[size_t(i + half)]) / 2);
                            ys[size_t(i)] = int((int64_t(ys[size_t(i - half)]) + ys[size_t(i + half)]) / 2);
                        }
                    for (int i = 0; i < pieces; ++i) {
                        TLineBand band;
                        band.x0 = xs[size_t(i)];
                        band.x1 = xs[size_t(i + 1)];
                        band.y0 = std::min(ys[size_t(i)], ys[size_t(i + 1)]) - margin;
                        band.y1 = std::max(ys[size_t(i)], ys[size_t(i + 1)]) + margin;
                        m_bands.push_back(band);
                        // A band of no width (two sections at one x) covers nothing and sets no step.
                        if (band.x1 > band.x0)
                            m_step = std::max(1, std::min(m_step, band.x1 - band.x0 - 2));
                    }
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // Without bands painting covers the lines in every mode and ClearLineBands does nothing.
        std::vector<TLineBand>().swap(m_bands);
        m_step = kNoBandStep;
    }
}

void CLocUsedArea::SetBits(int y, int x0, int x1) {
    ForRowBytes(GetImageRow(m_page, y), x0, x1, [](uint8_t& byte, uint8_t mask) { byte |= mask; });
}

void CLocUsedArea::ClearBits(int y, int x0, int x1) {
    ForRowBytes(GetImageRow(m_page, y), x0, x1, [](uint8_t& byte, uint8_t mask) { byte &= uint8_t(~mask); });
}

bool CLocUsedArea::ShrinkToFreeSpan(std::span<const TLineBand> rowBands, int& a, int& b) {
    // A piece that starts inside a band starts at its end, one that ends inside a band ends at its start.
    // Bands of one line touch end to end, so the scan repeats until nothing moves (at most once per band).
    for (size_t round = 0; round <= rowBands.size() && a < b; ++round) {
        bool moved = false;
        for (const TLineBand& band : rowBands) {
            if (a >= band.x0 && a < band.x1) {
                a = band.x1;
                moved = true;
            }
            if (b > band.x0 && b <= band.x1 && b > a) {
                b = band.x0;
                moved = true;
            }
            if (a >= b)
                return false;
        }
        if (!moved)
            break;
    }
    return a < b;
}

void CLocUsedArea::PaintRow(int y, int x0, int x1) {
    if (m_page == nullptr || y < 0 || y >= m_height)
        return;
    x0 = std::clamp(x0, 0, m_width);
    x1 = std::clamp(x1, 0, m_width);
    if (x0 >= x1)
        return;
    // In mode 0 the pieces avoid the bands that cover this row; they are picked once per row.
    m_rowBands.clear();
    if (m_mode == 0)
        for (const TLineBand& band : m_bands)
            if (y >= band.y0 && y <= band.y1 && band.x0 < band.x1)
                m_rowBands.push_back(band);
    const int step = std::max(1, m_step);
    for (int a = x0; a < x1;) {
        const int b = std::min(x1, a + step);
        int from = a;
        int to = b;
        if (m_rowBands.empty() || ShrinkToFreeSpan(m_rowBands, from, to))
            SetBits(y, from, to);
        a = b;
    }
}

void CLocUsedArea::AddRect(const TPixelRect& rect) {
    if (rect.IsEmpty())
        return;
    const int top = std::max(rect.top, 0);
    const int bottom = std::min(rect.bottom, m_height);
    for (int y = top; y < bottom; ++y)
        PaintRow(y, rect.left, rect.right);
}

void CLocUsedArea::AddSlopedBand(int x0, int top0, int bottom0, int x1, int top1, int bottom1) {
    if (m_page == nullptr)
        return;
    const int64_t d = int64_t(x1) - x0;
    const int firstRow = std::min(top0, top1);
    const int endRow = std::max(bottom0, bottom1);
    const int minTop = std::min(top0, top1), maxTop = std::max(top0, top1);
    const int minBottom = std::min(bottom0, bottom1), maxBottom = std::max(bottom0, bottom1);
    // Rows outside the page paint nothing, so the walk covers only the page's rows; c still counts from the
    // band's first row.
    for (int y = std::max(firstRow, 0); y < std::min(endRow, m_height); ++y) {
        const int64_t c = int64_t(y) - firstRow;
        // Offsets of the top and bottom edges from x0 on this row, -1 where the edge does not cross it.
        int64_t e = -1;
        if (y >= minTop && y <= maxTop) {
            if (top1 < top0)
                e = d - c * d / (int64_t(top0) - top1);
            else if (top0 < top1)
                e = c * d / (int64_t(top1) - top0);
        }
        int64_t f = -1;
        if (y >= minBottom && y <= maxBottom) {
            const int64_t k = (int64_t(y) - minBottom) * d;
            if (bottom1 < bottom0)
                f = d - k / (int64_t(bottom0) - bottom1);
            else if (bottom0 < bottom1)
                f = k / (int64_t(bottom1) - bottom0);
        }
        if (e >= 0 && f >= 0 && f < e)
            std::swap(e, f);
        if (bottom0 <= y && y <= bottom1 && f >= 0 && e < 0) {
            e = f;
            f = -1;
        }
        if (y < top0 || y > top1) {
            if (e < 0)
                e = 0;
        } else if (e < 0) {
            e = 0;
        } else if (f < 0) {
            f = e;
            e = 0;
        }
        const int64_t from = x0 + e > x1 ? int64_t(x0) : x0 + e;
        const int64_t to = std::min<int64_t>(x1, f < 0 ? x0 + d : x0 + f);
        PaintRow(y, int(std::clamp<int64_t>(from, INT32_MIN, INT32_MAX)),
                 int(std::clamp<int64_t>(to, INT32_MIN, INT32_MAX)));
    }
}

void CLocUsedArea::ClearLineBands() {
    if (m_page == nullptr)
        return;
    for (const TLineBand& band : m_bands) {
        const int x0 = std::clamp(band.x0, 0, m_width);
        const int x1 = std::clamp(band.x1, 0, m_width);
        for (int y = std::max(band.y0, 0); y <= std::min(band.y1, m_height - 1); ++y)
            ClearBits(y, x0, x1);
    }
}

void CLocUsedArea::RestoreRect(const TPixelRect& rect, const PageImage& copy) {
    if (m_page == nullptr || rect.IsEmpty() || GetImageBitCount(&copy) != 1)
        return;
    int32_t width = 0;
    int32_t height = 0;
    GetImageSize(&copy, &width, &height);
    if (width != m_width || height != m_height)
        return;
    const int x0 = std::clamp(rect.left, 0, m_width);
    const int x1 = std::clamp(rect.right, 0, m_width);
    for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, m_height); ++y) {
        const uint8_t* source = GetImageRow(&copy, y);
        uint8_t* target = GetImageRow(m_page, y);
        ForRowBytes(target, x0, x1, [&](uint8_t& byte, uint8_t mask) {
            const uint8_t saved = source[&byte - target];
            byte = uint8_t((byte & ~mask) | (saved & mask));
        });
    }
}

void CLocUsedArea::RestoreRect(const TShortRect& rect, const uint8_t* savedPage) {
    if (m_page == nullptr || savedPage == nullptr || rect.IsEmpty())
        return;
    const int stride = m_page->bytesPerRow;
    const int x0 = std::clamp<int>(rect.left, 0, m_width);
    const int x1 = std::clamp<int>(rect.right, 0, m_width);
    for (int y = std::max<int>(rect.top, 0); y < std::min<int>(rect.bottom, m_height); ++y) {
        const uint8_t* source = savedPage + size_t(m_height - 1 - y) * size_t(stride);
        uint8_t* target = GetImageRow(m_page, y);
        ForRowBytes(target, x0, x1, [&](uint8_t& byte, uint8_t mask) {
            const uint8_t saved = source[&byte - target];
            byte = uint8_t((byte & ~mask) | (saved & mask));
        });
    }
}

bool CLocUsedArea::HasPageSize(const PageImage& block) const {
    if (m_page == nullptr || GetImageBitCount(&block) != 1)
        return false;
    int32_t width = 0;
    int32_t height = 0;
    GetImageSize(&block, &width, &height);
    return width == m_width && height == m_height;
}

bool CLocUsedArea::Rebuild() {
    if (m_page == nullptr || m_runLengthPage == nullptr)
        return false;
    return m_runLengthPage->Rebuild(m_bitmap, GetImageBits(m_page));
}

std::unique_ptr<PageImage> CLocUsedArea::CopyPage() const {
    if (m_page == nullptr)
        return nullptr;
    auto copy = std::make_unique<PageImage>();
    if (CopyImage(copy.get(), m_page) != kImageOk)
        return nullptr;
    return copy;
}

bool CLocUsedArea::SwapPage(PageImage& block) {
    if (m_page == nullptr || GetImageBitCount(&block) != 1)
        return false;
    int32_t width = 0;
    int32_t height = 0;
    GetImageSize(&block, &width, &height);
    if (width != m_width || height != m_height)
        return false;
    // Only the blocks change hands (same size, so the same stride); the page record keeps its placement and
    // stays where the hub and the recognisers hold it.
    std::swap(m_page->header, block.header);
    std::swap(m_page->bits, block.bits);
    std::swap(m_page->topRow, block.topRow);
    return true;
}

void CLocUsedArea::Reset() {
    std::vector<TLineBand>().swap(m_bands);
    std::vector<TLineBand>().swap(m_rowBands);
    m_step = kNoBandStep;
    m_page = nullptr;
    m_width = 0;
    m_height = 0;
    m_bitmap = TPageBitmap{};
    m_state = 0;
}
