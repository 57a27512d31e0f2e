#include "recognition/classifiers/TextLineFinder.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

#include "recognition/classifiers/ConnectedComponents.h"

namespace {

// Joining parts: glyphs more than this many rows apart are never measured against each other or joined.
constexpr int kMaxJoinDistance = 100;
// Columns a glyph may stick out past the one that spans it.
constexpr int kColumnSlack = 5;

// Dot test: above this size the box must be nearly square, below it a little less so; the glyph must end
// this many rows above the run image's bottom; and this share of its inner pixels must be ink.
constexpr int kLargeDotSize = 9;
constexpr double kLargeDotMinRatio = 0.8;
constexpr double kLargeDotMaxRatio = 1.2;
constexpr double kSmallDotMinRatio = 0.65;
constexpr double kSmallDotMaxRatio = 1.4;
constexpr int kDotRowsAboveBottom = 2;
constexpr double kMinDotInk = 0.9;

// Line extraction: the top band is the glyphs whose top lies within this many rows of the topmost top, at
// most kMaxBandGlyphs of them; more than kFullBandGlyphs make a full line whose own bottom is the limit.
constexpr int kTopBandRows = 8;
constexpr int kMaxBandGlyphs = 100;
constexpr int kFullBandGlyphs = 7;
// A glyph at most this wide and at most half the line height (a dot, a comma) does not move the centre.
constexpr int kSmallGlyphWidth = 5;

bool RatioWithin(double ratio, double low, double high) {
    return ratio >= low && ratio <= high;
}

} // namespace

void CTextLineFinder::SetImage(std::unique_ptr<CImage> image) {
    m_image = std::move(image);
}

void CTextLineFinder::SetAreas(const std::vector<TPixelRect>& areas) {
    m_areas = areas;
}

void CTextLineFinder::Run() {
    m_lines.clear();
    // After this: one glyph per component of the run image that is no speck, in the order found; the run
    // image is clear.
    FindGlyphs();
    // After this: the glyphs inside the areas, in top order.
    FilterByAreas();
    // After this: dots, accents and broken parts are joined with their glyphs.
    MergeParts();
    int64_t heightSum = 0;
    for (const CGlyph& glyph : m_glyphs)
        heightSum += glyph.height;
    const int meanHeight = m_glyphs.empty() ? 0 : int(heightSum / int64_t(m_glyphs.size()));
    // After this: the lines in reading order; glyphs left over are not read.
    while (std::unique_ptr<CGlyphLine> line = ExtractLine(meanHeight))
        m_lines.push_back(std::move(line));
}

void CTextLineFinder::FindGlyphs() {
    m_glyphs.clear();
    if (!m_image)
        return;
    std::vector<CGlyph> found = FindComponents(*m_image);
    for (CGlyph& glyph : found)
        if (!IsSpeck(glyph))
            m_glyphs.push_back(std::move(glyph));
}

void CTextLineFinder::FilterByAreas() {
    // std::list::sort is stable: equal tops keep the order in which the glyphs were found.
    m_glyphs.sort([](const CGlyph& a, const CGlyph& b) { return a.top < b.top; });
    if (m_areas.empty())
        return;
    size_t area = 0;
    for (auto glyph = m_glyphs.begin(); glyph != m_glyphs.end();) {
        if (m_areas[area].bottom < glyph->top && ++area == m_areas.size()) {
            m_glyphs.erase(glyph, m_glyphs.end());
            break;
        }
        const TPixelRect& current = m_areas[area];
        if (glyph->top >= current.top && glyph->Bottom() <= current.bottom)
            ++glyph;
        else
            glyph = m_glyphs.erase(glyph);
    }
}

bool CTextLineFinder::IsDotLike(CGlyph& glyph) const {
    if (glyph.dotLike >= 0)
        return glyph.dotLike == 1;
    const auto answer = [&glyph](bool dotLike) {
        glyph.dotLike = dotLike ? 1 : 0;
        return dotLike;
    };
    const int w = glyph.width;
    const int h = glyph.height;
    if (w <= 0 || h <= 0 || !glyph.image || !m_image)
        return answer(false);
    const double ratio = double(w) / h;
    const bool square = std::max(w, h) > kLargeDotSize
                            ? RatioWithin(ratio, kLargeDotMinRatio, kLargeDotMaxRatio)
                            : RatioWithin(ratio, kSmallDotMinRatio, kSmallDotMaxRatio);
    if (!square || int64_t(glyph.top) + h > int64_t(m_image->GetHeight()) - kDotRowsAboveBottom)
        return answer(false);
    // The inner pixels, without a border of up to two pixels where the dot's outline is ragged.
    const int margin = (w > 4 && h > 4) ? 2 : (w > 2 && h > 2) ? 1 : 0;
    int inner = 0;
    int ink = 0;
    for (int y = margin; y < h - margin; ++y)
        for (int x = margin; x < w - margin; ++x) {
            ++inner;
            ink += glyph.image->GetPixel(x, y) == 0;
        }
    return answer(inner > 0 && ink >= kMinDotInk * inner);
}

bool CTextLineFinder::IsDotPair(CGlyph& q, CGlyph& r) const {
    if (!IsDotLike(q) || !IsDotLike(r))
        return false;
    const int a = std::min(q.height, r.height);
    if (!(a * 0.5 > r.top - q.top))
        return false;
    if (q.Right() >= r.left)
        return r.Right() < q.left && q.left - r.Right() < 2 * a;
    return r.left - q.Right() < 2 * a;
}

CGlyph* CTextLineFinder::JoinCandidate(CGlyph& q, CGlyph& r, int d) const {
    if (d >= 1) {
        // r spans q, q sits above it: an i's dot or an accent over its letter.
        if (r.left <= q.left && q.Right() <= r.Right() + kColumnSlack && d < r.height / 2 && d < q.leftGap &&
            d < 3 * q.height && 2 * q.height < r.height)
            return &q;
        // q spans r, r hangs below it: a dot or a cedilla under its letter.
        if (r.left >= q.left - kColumnSlack && r.Right() <= q.Right() + kColumnSlack && d < q.height / 2 &&
            d < r.gapBelow && d < 3 * r.height && 2 * r.height < q.height)
            return &r;
    }
    // r lies inside q's columns and reaches into q's rows: a broken-off piece of q.
    if (d < 0 && r.left >= q.left && r.Right() <= q.Right() && -d < q.height)
        return &r;
    // Two dots above each other, as in a colon.
    if (d >= 1 && r.left <= q.left + kColumnSlack && r.Right() + kColumnSlack >= q.Right() &&
        d < 2 * r.height && IsDotLike(r))
        return &q;
    return nullptr;
}

void CTextLineFinder::MergeParts() {
    // The gap below each glyph to the nearest later glyph that spans its columns.
    for (auto p = m_glyphs.begin(); p != m_glyphs.end(); ++p)
        for (auto q = std::next(p); q != m_glyphs.end(); ++q) {
            const int d = q->top - p->Bottom();
            if (d > kMaxJoinDistance)
                break; // the glyphs are in top order: every later one is farther down
            if (q->left <= p->left && p->Right() <= q->Right() + kColumnSlack)
                p->gapBelow = std::min(p->gapBelow, d);
        }

    for (auto q = m_glyphs.begin(); q != m_glyphs.end(); ++q)
        for (auto r = std::next(q); r != m_glyphs.end(); ++r) {
            const int d = r->top - q->Bottom();
            if (d > kMaxJoinDistance)
                break;
            if (q->left < r->left && r->top < q->Bottom() && q->top < r->top - r->height)
                r->leftGap = std::min(r->leftGap, r->left - q->Right());
            // Something spanning q lies between q and r: r is not q's part.
            if (q->gapBelow < d)
                continue;
            bool join = IsDotPair(*q, *r);
            if (!join) {
                CGlyph* candidate = JoinCandidate(*q, *r, d);
                join = candidate && IsDotLike(*candidate);
            }
            if (join) {
                // r lies at or below q's top, so the united glyph keeps q's place in top order.
                q->Unite(*r);
                m_glyphs.erase(r);
                break;
            }
        }
}

std::unique_ptr<CGlyphLine> CTextLineFinder::ExtractLine(int meanHeight) {
    if (m_glyphs.empty())
        return nullptr;
    // The top band: in top order, the glyphs whose top lies within kTopBandRows of the first one.
    const int minTop = m_glyphs.front().top;
    int64_t topSum = 0;
    int64_t bottomSum = 0;
    int count = 0;
    for (auto glyph = m_glyphs.begin(); glyph != m_glyphs.end() && count < kMaxBandGlyphs; ++glyph) {
        if (glyph->top >= minTop + kTopBandRows)
            break;
        topSum += glyph->top;
        bottomSum += int64_t(glyph->top) + glyph->height;
        ++count;
    }
    const double meanTop = double(topSum) / count;
    const double meanBottom = double(bottomSum) / count;
    const int bandHeight = int(meanBottom - meanTop + 0.5);
    // A full band measures the line by itself; a short one leans on the run's mean height.
    int lineHeight = bandHeight;
    int limit = 0;
    if (count > kFullBandGlyphs) {
        limit = int(meanBottom + 0.5);
    } else {
        lineHeight = (meanHeight + bandHeight) / 2;
        limit = int(0.5 + meanTop + lineHeight);
    }

    // The first glyph: the leftmost whose centre is at or above the limit (a glyph's centre is not above its
    // top, so the scan stops at the first top below the limit).
    auto first = m_glyphs.end();
    for (auto glyph = m_glyphs.begin(); glyph != m_glyphs.end() && glyph->top <= limit; ++glyph)
        if (glyph->CentreY() <= limit && (first == m_glyphs.end() || glyph->left < first->left))
            first = glyph;
    if (first == m_glyphs.end())
        return nullptr;

    auto line = std::make_unique<CGlyphLine>(this);
    int centre = int((meanBottom + meanTop) * 0.5 + 0.5);
    int x = first->left;
    line->GetGlyphs().push_back(std::move(*first));
    m_glyphs.erase(first);

    // Then glyph after glyph: the leftmost at or right of the last one whose centre lies less than three
    // quarters of the line height below the line's centre.
    const int reach = 3 * lineHeight / 4;
    for (;;) {
        auto next = m_glyphs.end();
        for (auto glyph = m_glyphs.begin(); glyph != m_glyphs.end() && glyph->top - centre < reach; ++glyph)
            if (glyph->CentreY() - centre < reach && glyph->left >= x &&
                (next == m_glyphs.end() || glyph->left < next->left))
                next = glyph;
        if (next == m_glyphs.end())
            break;
        x = next->left;
        const bool small = next->width <= kSmallGlyphWidth && next->height <= lineHeight / 2;
        if (!small)
            centre = (next->CentreY() + 3 * centre) / 4;
        line->GetGlyphs().push_back(std::move(*next));
        m_glyphs.erase(next);
    }
    return line;
}
