#include "recognition/classifiers/OctaveLineFinder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/ProgressDlg.h"
#include "recognition/classifiers/Sagacor.h"
#include "recognition/classifiers/TextRecognizer.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/ShortRect.h"
#include "recognition/engine/Stave.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/symbols/LocPageHub.h"

namespace {
// The bands beside a stave that starts a system (or has no neighbour on that side) reach this many stave
// heights h beyond its outer line.
constexpr int kOpenBandReach = 2;
// A dash is less tall than half a line spacing s, plus one row.
constexpr int kDashHeightDivisor = 2;
// Marks narrower or lower than 2 pixels, or of fewer than 5 pixels of box area, are no dashes.
constexpr int kMinDashSide = 2;
constexpr int kMinDashArea = 5;
// Neighbouring dashes of a chain lie less than 2 s apart and less than 3 dash widths apart.
constexpr int kMaxDashGapSpacings = 2;
constexpr int kMaxDashGapWidths = 3;
// The text window around a chain's first dash, in size units u (the stave's line spacing, the vertical size
// of the order of the spacing that the stave records carry): 6 u to the left, 3 u to the right of its left
// edge, 3 u above and below it.
constexpr int kWindowLeftUnits = 6;
constexpr int kWindowRightUnits = 3;
constexpr int kWindowMarginUnits = 3;
// At most this many chains of one band are read: a band holds a few octave lines at most, and a band of
// noise may chain thousands of specks, each of which would cost a text recogniser.
constexpr size_t kMaxChainReadsPerBand = 64;
// The hook test boxes: half a line spacing either side of the last dash's right edge, 2 s above and below the
// dash; a column of the box counts as a hook when more than a third of the box's rows are black.
constexpr int kHookHalfWidthDivisor = 2;
constexpr int kHookReachSpacings = 2;
constexpr int kHookShareDivisor = 3;
// The column-count scratch arrays hold a line spacing plus two entries.
constexpr int kScratchExtra = 2;

// Opens a progress phase and closes it on every way out.
class CProgressPhase {
public:
    CProgressPhase(CProgressDlg* progress, int steps) : m_progress(progress) {
        if (m_progress != nullptr)
            m_progress->BeginPhase(steps);
    }
    ~CProgressPhase() {
        if (m_progress != nullptr)
            m_progress->EndPhase();
    }
    CProgressPhase(const CProgressPhase&) = delete;
    CProgressPhase& operator=(const CProgressPhase&) = delete;

private:
    CProgressDlg* m_progress;
};

bool Intersects(const TPixelRect& a, const TPixelRect& b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

int ClampToInt(int64_t value) {
    return int(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}
} // namespace

// ---- The band mask

CBitMask::CBitMask(int width, int height)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)), m_stride((m_width + 7) / 8 * 8) {
    m_bytes.assign(size_t(m_height) * size_t(m_stride / 8), 0);
}

void CBitMask::SetSpan(int x0, int x1, int y) {
    if (y < 0 || y >= m_height)
        return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, m_width);
    if (x0 >= x1)
        return;
    uint8_t* row = m_bytes.data() + size_t(y) * size_t(m_stride / 8);
    const int firstByte = x0 / 8;
    const int lastByte = (x1 - 1) / 8;
    const uint8_t firstBits = uint8_t(0xFF << (x0 % 8));
    const uint8_t lastBits = uint8_t(0xFF >> (7 - (x1 - 1) % 8));
    if (firstByte == lastByte) {
        row[firstByte] |= uint8_t(firstBits & lastBits);
        return;
    }
    row[firstByte] |= firstBits;
    std::memset(row + firstByte + 1, 0xFF, size_t(lastByte - firstByte - 1));
    row[lastByte] |= lastBits;
}

bool CBitMask::Get(int x, int y) const {
    if (x < 0 || x >= m_width || y < 0 || y >= m_height)
        return false;
    return (m_bytes[(size_t(y) * size_t(m_stride) + size_t(x)) / 8] >> (x % 8)) & 1;
}

void CBitMask::Clear(int x, int y) {
    if (x < 0 || x >= m_width || y < 0 || y >= m_height)
        return;
    m_bytes[(size_t(y) * size_t(m_stride) + size_t(x)) / 8] &= uint8_t(~(1u << (x % 8)));
}

// ---- The finder

COctaveLineFinder::COctaveLineFinder(CRleImage* image, CLocPageHub* hub) : m_hub(hub), m_image(image) {
    m_params.Clear();
}

COctaveLineFinder::~COctaveLineFinder() = default;

void COctaveLineFinder::Reset() {
    m_components.clear();
    m_chains.clear();
    m_lines.clear();
}

bool COctaveLineFinder::IntersectsAny(const TPixelRect& rect) const {
    return std::any_of(m_lines.begin(), m_lines.end(),
                       [&](const TOctaveLine& line) { return Intersects(line.rect, rect); });
}

void COctaveLineFinder::Apply(CRecogPageResult& pageResult, int cursor) {
    // A line broken over a line end is found as two pieces, each with its 8; they become one line.
    std::vector<size_t> continuation(m_lines.size(), m_lines.size());
    std::vector<bool> continues(m_lines.size(), false);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const size_t j = FindContinuation(pageResult, cursor, i);
        if (j < m_lines.size() && !continues[j]) {
            continuation[i] = j;
            continues[j] = true;
        }
    }
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const TOctaveLine& line = m_lines[i];
        // A line whose stave the page result does not have would land on whatever stave the cursor was on.
        if (continues[i] || !pageResult.SelectStaveByNumber(cursor, line.stave))
            continue;
        if (continuation[i] < m_lines.size()) {
            const TOctaveLine& next = m_lines[continuation[i]];
            pageResult.InsertJoinedOctaveLine(cursor, line.stave, line.rect, next.stave, next.rect);
        } else {
            pageResult.InsertOctaveLine(cursor, line.rect);
        }
    }
}

size_t COctaveLineFinder::FindContinuation(CRecogPageResult& pageResult, int cursor, size_t i) const {
    const TOctaveLine& first = m_lines[i];
    if (!pageResult.SelectStaveByNumber(cursor, first.stave) ||
        !pageResult.IsAfterLastEventOfLine(cursor, first.rect.right))
        return m_lines.size();
    // The continuation is the piece that opens the next line of the same stave, on the same side of it.
    for (size_t j = 0; j < m_lines.size(); ++j) {
        const TOctaveLine& other = m_lines[j];
        if (j != i && pageResult.IsSameStaveOfNextSystem(first.stave, other.stave) &&
            pageResult.SelectStaveByNumber(cursor, other.stave) &&
            pageResult.IsBeforeFirstEventOfLine(cursor, other.rect.left) &&
            IsAboveStave(other) == IsAboveStave(first))
            return j;
    }
    return m_lines.size();
}

bool COctaveLineFinder::IsAboveStave(const TOctaveLine& line) const {
    TStaveGeometry g;
    if (!GetStaveGeometry(line.stave, g))
        return false;
    const int64_t middle = (int64_t(g.TopY(line.rect.left)) + g.BottomY(line.rect.left)) / 2;
    return (int64_t(line.rect.top) + line.rect.bottom) / 2 < middle;
}

int COctaveLineFinder::TStaveGeometry::TopY(int x) const {
    // A slope or stave end from a bad page must not overflow the product or the sum.
    const double product = (double(x) - double(xl)) * slope;
    const double rise =
        std::isfinite(product) ? std::clamp(product, double(INT32_MIN), double(INT32_MAX)) : 0.0;
    return ClampToInt(int64_t(y0) + int64_t(rise));
}

int COctaveLineFinder::TStaveGeometry::BottomY(int x) const {
    return ClampToInt(int64_t(TopY(x)) + h);
}

bool COctaveLineFinder::GetStaveGeometry(int n, TStaveGeometry& geometry) const {
    if (m_hub == nullptr)
        return false;
    const CLocStave* record = m_hub->GetStave(n);
    if (record == nullptr)
        return false;
    const CLocStaveParams& params = record->GetParams();
    const TStave* stave = params.GetStave();
    if (stave == nullptr || stave->sectionCount < 1)
        return false;
    geometry.xl = stave->leftEnd;
    geometry.xr = stave->rightEnd;
    geometry.y0 = stave->sections[0].y[0];
    geometry.slope = params.GetSlope();
    geometry.h = params.GetStaveHeight();
    geometry.s = stave->spacing;
    geometry.u = params.GetSizeValue();
    geometry.continuesSystem = (stave->systemWord & StaveSystem::PrevInSystem) != 0;
    return true;
}

void COctaveLineFinder::SelectStave(int i) {
    m_staveNumber = i;
    const CLocStave* record = m_hub != nullptr ? m_hub->GetStave(i) : nullptr;
    if (record != nullptr)
        m_params = record->GetParams();
    else
        m_params.Clear();
}

TPixelRect COctaveLineFinder::BandAbove(int i) const {
    TStaveGeometry g;
    if (!GetStaveGeometry(i, g))
        return {};
    const int xm = ClampToInt((int64_t(g.xl) + g.xr) / 2);
    TStaveGeometry previous;
    int top = 0;
    if (i > 0 && g.continuesSystem && GetStaveGeometry(i - 1, previous))
        top = previous.BottomY(g.xl);
    else
        top = std::max(0, ClampToInt(int64_t(g.TopY(g.xl)) - int64_t(kOpenBandReach) * g.h));
    return TPixelRect{g.xl, top, g.xr, g.TopY(xm)};
}

TPixelRect COctaveLineFinder::BandBelow(int i, int count) const {
    TStaveGeometry g;
    if (!GetStaveGeometry(i, g))
        return {};
    const int xm = ClampToInt((int64_t(g.xl) + g.xr) / 2);
    TStaveGeometry next;
    int bottom = 0;
    if (i + 1 < count && GetStaveGeometry(i + 1, next) && next.continuesSystem) {
        bottom = next.TopY(g.xl);
    } else {
        const int pageHeight = m_image != nullptr ? m_image->GetHeight() : 0;
        bottom = ClampToInt(
            std::min<int64_t>(pageHeight, int64_t(g.BottomY(g.xl)) + int64_t(kOpenBandReach) * g.h));
    }
    return TPixelRect{g.xl, g.BottomY(xm), g.xr, bottom};
}

void COctaveLineFinder::FindOctaveLines(const TStaveTable& staveTable, CProgressDlg* progress) {
    const int count = std::max(0, int(staveTable.staveCount));
    m_staveCount = count;
    {
        CProgressPhase phase(progress, count);
        for (int i = 0; i < count; ++i) {
            SelectStave(i);
            // Both bands: above the stave, then below it; each is searched only when it has rows.
            const TPixelRect bands[2] = {BandAbove(i), BandBelow(i, count)};
            for (const TPixelRect& band : bands)
                if (int64_t(band.bottom) - band.top > 0)
                    SearchBand(band.left, band.top, band.right, band.bottom);
            if (progress != nullptr) {
                progress->Step(1);
                if (progress->IsCancelled())
                    break;
            }
        }
    }
    FilterByStaves();
}

void COctaveLineFinder::SearchBand(int left, int top, int right, int bottom) {
    FindComponents(left, top, right, bottom);
    GroupChains();
    ReadChains();
    m_chains.clear();
    m_components.clear();
}

void COctaveLineFinder::FindComponents(int left, int top, int right, int bottom) {
    if (m_image == nullptr || !m_image->IsBuilt())
        return;
    // The band is read only where it lies on the page.
    TPixelRect band{left, top, right, bottom};
    m_image->ClipRectToPage(band);
    if (band.IsEmpty())
        return;
    CBitMask mask(band.Width(), band.Height());
    FillMask(mask, band.left, band.top, band.right, band.bottom);
    // Row by row from the top, each row from the left; only the page's black runs can hold a set bit, so the
    // scan walks them instead of every bit of the mask.
    std::vector<int32_t> queue;
    for (int y = band.top; y < band.bottom; ++y) {
        for (int x = band.left; x < band.right;) {
            int first = x;
            int end = x;
            const bool gap = m_image->GetRowRun(first, end, y) != 0;
            if (!gap)
                for (int px = std::max(first, band.left); px < std::min(end, band.right); ++px)
                    if (mask.Get(px - band.left, y - band.top))
                        FloodFill(mask, px - band.left, y - band.top, band.left, band.top, queue);
            if (end <= x)
                break;
            x = end;
        }
    }
    // Left-edge order, equal left edges in the order found: one stable sort gives what sorting after every
    // fill would, without its quadratic cost on a band full of marks.
    std::stable_sort(m_components.begin(), m_components.end(),
                     [](const TPixelRect& a, const TPixelRect& b) { return a.left < b.left; });
}

void COctaveLineFinder::FillMask(CBitMask& mask, int left, int top, int right, int bottom) const {
    const int width = mask.GetWidth();
    for (int y = top; y < bottom; ++y) {
        int x = left;
        for (;;) {
            int first = x;
            int end = x;
            const bool gap = m_image->GetRowRun(first, end, y) != 0;
            if (!gap)
                mask.SetSpan(std::max(0, first - left), std::min(end - left, width - 1), y - top);
            // Every step moves right; a run that ends at or before x ends the row.
            if (end <= x || end >= right)
                break;
            x = end;
        }
    }
}

void COctaveLineFinder::FloodFill(CBitMask& mask, int x, int y, int left, int top,
                                  std::vector<int32_t>& queue) {
    const int width = mask.GetWidth();
    const int height = mask.GetHeight();
    queue.clear();
    mask.Clear(x, y);
    queue.push_back(y * width + x);
    int boxLeft = x, boxRight = x + 1, boxTop = y, boxBottom = y + 1;
    // The queue is first in, first out: head walks through it as pixels are appended.
    for (size_t head = 0; head < queue.size(); ++head) {
        const int px = queue[head] % width;
        const int py = queue[head] / width;
        boxLeft = std::min(boxLeft, px);
        boxRight = std::max(boxRight, px + 1);
        boxTop = std::min(boxTop, py);
        boxBottom = std::max(boxBottom, py + 1);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = px + dx, ny = py + dy;
                if ((dx != 0 || dy != 0) && mask.Get(nx, ny)) {
                    mask.Clear(nx, ny);
                    queue.push_back(ny * width + nx);
                }
            }
    }
    const int s = m_params.GetStave() != nullptr ? m_params.GetStave()->spacing : 0;
    const bool lowEnough = boxBottom - boxTop < s / kDashHeightDivisor + 1;
    // Marks cut by the band's top edge or reaching its last two rows belong to something outside the band.
    if (lowEnough && boxTop != 0 && boxBottom < height - 1)
        m_components.push_back(TPixelRect{boxLeft + left, boxTop + top, boxRight + left, boxBottom + top});
}

void COctaveLineFinder::GroupChains() {
    const int s = m_params.GetStave() != nullptr ? m_params.GetStave()->spacing : 0;
    const int64_t maxGap = int64_t(kMaxDashGapSpacings) * s;
    // The chains that may still grow, in chain order. The components come in left-edge order, so a chain
    // whose last dash ends 2 s or more left of a component can take neither it nor any later one: dropping
    // it from this list leaves every choice as trying all chains in order would, and keeps a band full of
    // marks from costing the square of their number.
    std::vector<size_t> open;
    for (const TPixelRect& c : m_components) {
        const int w = c.Width(), h = c.Height();
        if (w < kMinDashSide || h < kMinDashSide || int64_t(w) * h < kMinDashArea)
            continue;
        auto fits = [&](const TPixelRect& last) {
            const int lw = last.Width(), lh = last.Height();
            const int64_t gap = int64_t(c.left) - last.right;
            // Like sizes: neither dash more than about twice the other, in either direction.
            return 2 * lh + 4 > h + 2 && 2 * lw + 4 > w + 2 && lh + 2 < 2 * h + 4 && lw + 2 < 2 * w + 4 &&
                   std::abs(int64_t(last.top) - c.top) < lh && gap > 0 && gap < maxGap &&
                   gap < int64_t(kMaxDashGapWidths) * w;
        };
        size_t kept = 0;
        bool joined = false;
        for (size_t k = 0; k < open.size(); ++k) {
            std::vector<TPixelRect>& chain = m_chains[open[k]];
            if (int64_t(c.left) - chain.back().right >= maxGap)
                continue; // closed for good
            open[kept++] = open[k];
            if (!joined && fits(chain.back())) {
                chain.push_back(c);
                joined = true;
            }
        }
        open.resize(kept);
        if (!joined) {
            open.push_back(m_chains.size());
            m_chains.push_back({c});
        }
    }
    // A single dash is no line.
    std::erase_if(m_chains, [](const std::vector<TPixelRect>& chain) { return chain.size() < 2; });
}

void COctaveLineFinder::ReadChains() {
    const int s = m_params.GetStave() != nullptr ? m_params.GetStave()->spacing : 0;
    const int64_t u = s;
    size_t reads = 0;
    for (const std::vector<TPixelRect>& chain : m_chains) {
        if (chain.empty())
            continue;
        if (reads == kMaxChainReadsPerBand)
            break;
        const TPixelRect& first = chain.front();
        const TPixelRect& last = chain.back();
        TPixelRect window{ClampToInt(first.left - kWindowLeftUnits * u),
                          ClampToInt(first.top - kWindowMarginUnits * u),
                          ClampToInt(first.left + kWindowRightUnits * u),
                          ClampToInt(first.bottom + kWindowMarginUnits * u)};
        if (m_image != nullptr)
            m_image->ClipRectToPage(window);
        if (window.IsEmpty())
            continue;
        // The chain's octave mark: the first character read there that begins with an 8 (or a "g", which
        // is how the recogniser may read a small 8).
        ++reads;
        const std::vector<TReadChar> characters = ReadText(window);
        const auto mark = std::find_if(characters.begin(), characters.end(), [](const TReadChar& c) {
            return !c.text.empty() && (c.text[0] == '8' || c.text[0] == 'g');
        });
        if (mark == characters.end())
            continue;
        TOctaveLine line;
        line.chain = chain;
        line.rect =
            TPixelRect{mark->box.left, mark->box.top, ClampToInt(int64_t(last.right) - s), mark->box.bottom};
        line.stave = m_staveNumber;
        line.side = DecideHook(chain);
        m_lines.push_back(std::move(line));
    }
}

int COctaveLineFinder::MaxColumnCount(int left, int top, int right, int bottom, std::vector<int16_t>& counts,
                                      int& height) const {
    TShortRect box;
    box.Set(left, top, right, bottom);
    m_image->ClipShortRectToPage(box);
    height = std::max(0, box.Height());
    if (box.IsEmpty())
        return 0;
    if (counts.size() < size_t(box.Width()))
        counts.resize(size_t(box.Width()));
    int min = 0, max = 0, mean = 0;
    m_image->GetColumnProjection(box, min, max, mean, counts);
    return max;
}

int COctaveLineFinder::DecideHook(const std::vector<TPixelRect>& chain) {
    if (chain.empty() || m_image == nullptr || !m_image->IsBuilt())
        return 0;
    const int s = std::max(0, m_params.GetStave() != nullptr ? int(m_params.GetStave()->spacing) : 0);
    const TPixelRect& last = chain.back();
    const TPixelRect& before = chain.size() > 2 ? chain[chain.size() - 2] : last;
    const size_t scratch = size_t(s) + kScratchExtra;
    if (m_countsA.size() < scratch)
        m_countsA.resize(scratch);
    if (m_countsB.size() < scratch)
        m_countsB.resize(scratch);
    const int left = ClampToInt(int64_t(last.right) - s / kHookHalfWidthDivisor);
    const int right = ClampToInt(int64_t(last.right) + s / kHookHalfWidthDivisor);
    const int64_t reach = int64_t(kHookReachSpacings) * s;
    int upperHeight = 0, lowerHeight = 0;
    const int up =
        MaxColumnCount(left, ClampToInt(before.top - reach), right, before.top, m_countsA, upperHeight);
    const int down =
        MaxColumnCount(left, before.bottom, right, ClampToInt(before.bottom + reach), m_countsB, lowerHeight);
    const bool hookUp = up > upperHeight / kHookShareDivisor;
    const bool hookDown = down > lowerHeight / kHookShareDivisor;
    if (hookUp && hookDown)
        return up <= down ? 1 : -1;
    if (hookDown)
        return 1;
    if (hookUp)
        return -1;
    return 0;
}

void COctaveLineFinder::FilterByStaves() {
    // 1. A line with its hook down belongs above its stave, one with its hook up below it.
    std::erase_if(m_lines, [&](const TOctaveLine& line) {
        TStaveGeometry g;
        if (line.side == 0 || !GetStaveGeometry(line.stave, g))
            return false;
        const int x = line.rect.left;
        return line.side < 0 ? line.rect.top < g.BottomY(x) : line.rect.bottom > g.TopY(x);
    });
    // 2. A line found for two staves stays with the stave whose middle is nearer; on a tie the earlier goes.
    auto distance = [&](const TOctaveLine& line) {
        TStaveGeometry g;
        if (!GetStaveGeometry(line.stave, g))
            return int64_t(INT64_MAX);
        const int x = line.rect.left;
        const int64_t middle = (int64_t(g.TopY(x)) + g.BottomY(x)) / 2;
        return int64_t(std::llabs(middle - (int64_t(line.rect.top) + line.rect.bottom) / 2));
    };
    for (size_t a = 0; a < m_lines.size(); ++a) {
        for (size_t b = a + 1; b < m_lines.size() && m_lines[a].stave >= 0; ++b) {
            TOctaveLine& lineA = m_lines[a];
            TOctaveLine& lineB = m_lines[b];
            if (lineB.stave < 0 || lineA.stave == lineB.stave || !Intersects(lineA.rect, lineB.rect))
                continue;
            if (distance(lineA) < distance(lineB))
                lineB.stave = -1;
            else
                lineA.stave = -1;
        }
    }
    std::erase_if(m_lines, [](const TOctaveLine& line) { return line.stave < 0; });
}

std::vector<COctaveLineFinder::TReadChar> COctaveLineFinder::ReadText(const TPixelRect& window) const {
    std::vector<TReadChar> out;
    if (m_hub == nullptr || m_hub->GetPageImage() == nullptr)
        return out;
    // A fresh recogniser for every window, released on every way out.
    CTextRecognizer recognizer(m_hub->GetClassifier(), 0);
    recognizer.Run(m_hub->GetPageImage(), window.left, window.top, window.right, window.bottom);
    for (const tagOcrChar& c : recognizer.GetCharList())
        out.push_back(TReadChar{c.text, c.GetRect()});
    return out;
}
