#include "recognition/notes/LocStemBeamSearch.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "recognition/engine/Box.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/RleImage.h"
#include "recognition/notes/LocBeamTrace.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// Tangents of 0, 2, ..., 38 degrees: the slopes a beam may take at its stem. Steeper beams are left to the
// traces from the stem's edges.
constexpr std::array<float, CLocStemBeamSearch::kSlopeCount> kSlopeTangents = {
    0.0f,   0.0349f, 0.0699f, 0.1051f, 0.1405f, 0.1763f,  0.2126f,   0.2493f,    0.2867f,    0.3249f,
    0.364f, 0.404f,  0.4452f, 0.4877f, 0.5317f, 0.57735f, 0.624869f, 0.6745085f, 0.7265425f, 0.781285f};

// A probe or sloped band is beam-black when its fill exceeds this (per mille of the band's area).
constexpr int kBeamFill = 799;
// A probe holding less than this much black per mille of a one-spacing piece of stave line is a line.
constexpr int kLineLikeShare = 1600;
// The band one thickness beyond a beam may be at most this black in either half (per mille of its area).
constexpr int kOuterBandMaxFill = 400;
// PickBest: fills within this many per mille count as equal.
constexpr int kPickFillMargin = 100;
// An extended beam must be at least this many spacings long.
constexpr int kMinBeamSpacings = 2;
// Band thicknesses tried per end: from max(d / 3, thinnest beam) to two thirds of a spacing d.
constexpr int kThicknessSteps = 4;
// The slope search counts its bands from a table of at most this many columns and rows (pixels); a larger
// block, which only a page of absurd measures asks for, is counted band by band.
constexpr int64_t kMaxTableColumns = 1024;
constexpr int64_t kMaxTableRows = 4096;

// The projection buffer the band counts write into: as long as the page's longer side, kept per thread so
// that the stems of a page reuse it. The stave parameters' scratch buffers are not needed for it, so the
// search runs on any parameters.
std::span<int16_t> ProjectionBuffer(const CRleImage& image) {
    static thread_local std::vector<int16_t> buffer;
    const size_t length = size_t(std::max({image.GetWidth(), image.GetHeight(), 0})) + 1;
    if (buffer.size() < length)
        buffer.resize(length);
    return buffer;
}

int SegmentLength(const TLocSegment& s) {
    return s.x1 - s.x0;
}

// The black of a block of columns counted from its first row, so that a band's black in one column is two
// lookups rather than a search through the column's runs. The slope search measures 160 bands and more over
// the same columns; counted this way they give the same numbers as the run-length image's band count.
class CColumnBlackTable {
public:
    // Columns x0..x1 and rows first..last (inclusive), all inside the image.
    CColumnBlackTable(const CRleImage& image, int x0, int x1, int first, int last)
        : m_x0(x0), m_first(first), m_rows(last - first + 2) {
        const int columns = x1 - x0 + 1;
        m_before.assign(size_t(columns) * size_t(m_rows), 0);
        std::vector<int> rows(static_cast<size_t>(m_rows));
        for (int r = 0; r < m_rows; ++r)
            rows[size_t(r)] = first + r;
        for (int i = 0; i < columns; ++i)
            CRleImage::CountRecordBlackBefore(
                image.GetColumnRecord(x0 + i), rows,
                std::span<int>(m_before).subspan(size_t(i) * size_t(m_rows), size_t(m_rows)));
        m_ys.resize(size_t(columns));
    }

    // The band's black (rows y .. y + thickness - 1 under the band's digital line at every column), or -1
    // when the band leaves the table's columns or rows.
    int BandBlack(const TLocSegment& band) {
        const int columns = band.x1 - band.x0 + 1;
        if (band.x0 < m_x0 || columns <= 0 || band.x1 - m_x0 >= int(m_ys.size()))
            return -1;
        const std::span<int> ys(m_ys.data(), size_t(columns));
        TraceDigitalLine(band.x0, band.y0, band.x1, band.y1, ys, band.x0);
        int sum = 0;
        for (int i = 0; i < columns; ++i) {
            const int a = ys[size_t(i)] - m_first;
            const int b = a + band.thickness;
            if (a < 0 || b >= m_rows)
                return -1;
            const int* before = m_before.data() + size_t(band.x0 - m_x0 + i) * size_t(m_rows);
            sum += before[b] - before[a];
        }
        return sum;
    }

private:
    int m_x0;
    int m_first;
    int m_rows;
    std::vector<int> m_before; // per column, the black of the rows from the first up to each row
    std::vector<int> m_ys;
};

} // namespace

CLocStemBeamSearch::CLocStemBeamSearch(const CLocStem& stem, CLocPageHub* hub, const CLocStaveParams& params)
    : m_stem(stem), m_hub(hub), m_params(params) {
    const CRleImage* image = hub ? hub->GetRleImage() : nullptr;
    m_image = image && image->IsBuilt() ? image : nullptr;
}

int CLocStemBeamSearch::Spacing() const {
    return BeamStaveMeasures(m_params).spacing;
}

bool CLocStemBeamSearch::IsInsidePage(const TLocSegment& segment) const {
    if (!m_image)
        return false;
    const TBox page{0, 0, m_image->GetWidth(), m_image->GetHeight()};
    return page.ContainsSegment(segment);
}

int CLocStemBeamSearch::CountBandBlack(const TLocSegment& segment) const {
    if (!m_image || segment.x1 < segment.x0 || segment.thickness <= 0 || !IsInsidePage(segment))
        return -1;
    const std::span<int16_t> buffer = ProjectionBuffer(*m_image);
    return m_image->CountBlackAlongSegment(segment, buffer);
}

int CLocStemBeamSearch::MeasureFill(const TLocSegment& segment) const {
    const int black = CountBandBlack(segment);
    if (black < 0)
        return -1;
    const int64_t area = int64_t(segment.thickness) * (int64_t(segment.x1) - segment.x0 + 1);
    return int(int64_t(black) * 1000 / area);
}

// ---- The search per end

void CLocStemBeamSearch::FindEndBeams(TLocBeamTrace& top, TLocBeamTrace& bottom) {
    top.Init(m_hub);
    bottom.Init(m_hub);
    if (!m_image || Spacing() <= 0 || m_stem.stemBox.IsEmpty())
        return;
    TLocBeamTrace* traces[2] = {&top, &bottom};
    for (int end = 0; end < 2; ++end) {
        const TLocScoredSegment found = SearchEnd(end);
        if (found.IsFound())
            traces[end]->SetFromSegment(found.segment, m_hub);
    }
    // A stem carries its beams at one end: the shorter line goes, the top one on equal lengths.
    if (top.present && bottom.present) {
        if (bottom.x1 - bottom.x0 < top.x1 - top.x0)
            bottom.Init(m_hub);
        else
            top.Init(m_hub);
    }
}

TLocScoredSegment CLocStemBeamSearch::SearchEnd(int end) {
    const int spacing = Spacing();
    if (!m_image || spacing <= 0)
        return {};
    const int c = ExpectedBeamThickness(m_params);
    const int d = std::max(spacing / 3, c);
    const int e = (4 * spacing + 3) / 6;
    const std::array<int, kThicknessSteps> thicknesses = {d, d + (2 * (e - d) + 3) / 6,
                                                          d + (4 * (e - d) + 3) / 6, e};
    std::array<TLocScoredSegment, kThicknessSteps> candidates;
    size_t count = 0;
    for (const int t : thicknesses) {
        const TLocScoredSegment found = FindSegment(end, std::max(t, c));
        if (!found.IsFound())
            continue;
        const TLocScoredSegment checked = CheckOuterBand(found, end);
        if (checked.IsFound() && count < candidates.size())
            candidates[count++] = checked;
    }
    return PickBest(std::span<const TLocScoredSegment>(candidates.data(), count), spacing);
}

TLocScoredSegment CLocStemBeamSearch::PickBest(std::span<const TLocScoredSegment> candidates, int tolerance) {
    if (candidates.empty())
        return {};
    TLocScoredSegment best = candidates[0];
    for (size_t i = 1; i < candidates.size(); ++i) {
        const TLocScoredSegment& p = candidates[i];
        const int fillGap = p.fill - best.fill;
        const int lengthGap = SegmentLength(p.segment) - SegmentLength(best.segment);
        if (fillGap > kPickFillMargin)
            best = p;
        else if (std::abs(fillGap) <= kPickFillMargin && lengthGap > tolerance)
            best = p;
        else if (std::abs(fillGap) <= kPickFillMargin && std::abs(lengthGap) <= tolerance &&
                 p.segment.thickness > best.segment.thickness)
            best = p;
    }
    return best;
}

TLocScoredSegment CLocStemBeamSearch::FindSegment(int end, int thickness) {
    const TLocScoredSegment probe = ProbeAtStemEnd(thickness, end);
    if (!probe.IsFound())
        return {};
    const TLocScoredSegment sloped = SearchSlope(probe, end);
    if (sloped.fill <= kBeamFill)
        return {};
    TLocScoredSegment extended = ExtendBothEnds(sloped, end);
    if (int64_t(extended.segment.x1) - extended.segment.x0 + 1 < int64_t(kMinBeamSpacings) * Spacing())
        return {};
    extended.fill = 0;
    return extended;
}

// ---- The probe beside the tip

TLocScoredSegment CLocStemBeamSearch::ProbeAtStemEnd(int thickness, int end) {
    const int spacing = Spacing();
    if (!m_image || spacing <= 0 || thickness <= 0)
        return {};
    const TShortRect& box = m_stem.stemBox;
    const int third = spacing / 3;
    // Rows of the probe's top: around the tip, at the bottom end with the band's thickness above the tip.
    const int low = end == 0 ? box.top - third : box.bottom - thickness - third - 2;
    const int high = end == 0 ? box.top + third : box.bottom - thickness + third;
    // First the range ending at the stem's right edge, then the one starting at its left edge.
    const int lefts[2] = {box.right - spacing, box.left};

    TLocScoredSegment best;
    for (const int left : lefts) {
        for (int y = low; y < high; y += 2) {
            TLocSegment band;
            band.Set(left, y, left + spacing - 1, y, thickness);
            const int fill = MeasureFill(band);
            if (fill > kBeamFill && fill > best.fill)
                best = TLocScoredSegment{band, fill, -1};
        }
    }
    if (best.IsFound() && IsLineLike(best.segment))
        return {};
    return best;
}

bool CLocStemBeamSearch::IsLineLike(const TLocSegment& segment) const {
    const int reference = m_params.GetSizeValue();
    if (reference <= 0)
        return true;
    if (!IsInsidePage(segment))
        return false;
    const TBox box = segment.GetBox();
    if (box.IsEmpty())
        return true;
    const std::span<int16_t> buffer = ProjectionBuffer(*m_image);
    const int64_t black = m_image->CountBlack(box, buffer);
    return black * 1000 / reference < kLineLikeShare;
}

// ---- The slope at the tip

TLocScoredSegment CLocStemBeamSearch::SearchSlope(const TLocScoredSegment& probe, int end) {
    const TLocSegment& h = probe.segment;
    const int spacing = Spacing();
    if (h.x1 <= h.x0 || spacing <= 0)
        return probe;
    const TShortRect& box = m_stem.stemBox;
    const int c = (2 * spacing + 3) / 6;
    const int d = end == 0 ? box.top + c : box.bottom - h.thickness;
    const int64_t f = 2 * (int64_t(h.x1) - h.x0) + 2;
    // The beam leaves the stem on the side where the probe lies.
    const bool runsLeft = (int64_t(h.x0) + h.x1) / 2 < (box.left + box.right) / 2;

    // Every band spans the same columns: their black is counted from one table of the rows they can reach.
    const int64_t reach = RoundedProduct(double(f) * double(kSlopeTangents.back())) + 1;
    const int64_t left = runsLeft ? int64_t(h.x1) - f + 1 : h.x0;
    const int64_t right = runsLeft ? h.x1 : int64_t(h.x0) + f - 1;
    const int64_t firstRow = std::max<int64_t>(int64_t(d) - c - reach, 0);
    const int64_t lastRow = std::min<int64_t>(int64_t(d) + reach + h.thickness, m_image->GetHeight() - 1);
    std::optional<CColumnBlackTable> table;
    if (left >= 0 && right < m_image->GetWidth() && right - left < kMaxTableColumns && firstRow <= lastRow &&
        lastRow - firstRow < kMaxTableRows)
        table.emplace(*m_image, int(left), int(right), int(firstRow), int(lastRow));
    const auto fillOf = [&](const TLocSegment& band) {
        if (!table || band.thickness <= 0 || !IsInsidePage(band))
            return MeasureFill(band);
        const int black = table->BandBlack(band);
        if (black < 0)
            return MeasureFill(band);
        const int64_t area = int64_t(band.thickness) * (int64_t(band.x1) - band.x0 + 1);
        return int(int64_t(black) * 1000 / area);
    };

    TLocScoredSegment best;
    for (int y = d - c; y <= d; y += 2) {
        for (const float tangent : kSlopeTangents) {
            for (const int sign : {-1, 1}) {
                const int u = RoundedProduct(double(sign) * double(f) * double(tangent));
                TLocSegment band;
                if (runsLeft)
                    band.Set(int(h.x1 - f + 1), y - u, h.x1, y, h.thickness);
                else
                    band.Set(h.x0, y, int(h.x0 + f - 1), y + u, h.thickness);
                const int fill = fillOf(band);
                if (fill > best.fill)
                    best = TLocScoredSegment{band, fill, -1};
            }
        }
    }
    if (!best.IsFound())
        return probe;
    // Back to the probe's columns, the far end moved along the band's line.
    TLocSegment cut = best.segment;
    if (runsLeft)
        cut.Set(h.x0, best.segment.YAt(h.x0), cut.x1, cut.y1, cut.thickness);
    else
        cut.Set(cut.x0, cut.y0, h.x1, best.segment.YAt(h.x1), cut.thickness);
    const int fill = MeasureFill(cut);
    if (fill < 0)
        return probe;
    return TLocScoredSegment{cut, fill, -1};
}

// ---- The band beyond the beam

TLocScoredSegment CLocStemBeamSearch::CheckOuterBand(const TLocScoredSegment& band, int end) {
    const TLocSegment& s = band.segment;
    const int fill = MeasureFill(s);
    if (fill < 0)
        return {};
    // Away from the stem's tip: above the band at the top end, below it at the bottom end.
    const int shift = end == 0 ? -s.thickness : s.thickness;
    TLocSegment outer = s;
    outer.y0 += shift;
    outer.y1 += shift;
    if (!IsInsidePage(outer))
        return {};
    const int centre = int((int64_t(s.x0) + s.x1) / 2);
    TLocSegment left, right;
    left.Set(outer.x0, outer.y0, centre, outer.YAt(centre), outer.thickness);
    right.Set(centre, outer.YAt(centre), outer.x1, outer.y1, outer.thickness);
    const int outerFill = std::max(MeasureFill(left), MeasureFill(right));
    if (outerFill > kOuterBandMaxFill)
        return {};
    return TLocScoredSegment{s, fill, outerFill};
}
