// Following a beam band found at a stem's tip outwards in both directions and cutting it where its black
// ends (part of CLocStemBeamSearch).
#include <algorithm>
#include <cstdint>

#include "recognition/notes/LocBeamTrace.h"
#include "recognition/notes/LocStemBeamSearch.h"

namespace {

// A walked band goes on while its shifted copy is at least this black (per mille of its area).
constexpr int kFollowFill = 800;
// Fills of the parallel bands of one step within this many per mille count as equal.
constexpr int kFollowFillMargin = 10;
// Width of the slices that measure the black along a band (columns).
constexpr int kSliceColumns = 3;
// A slice holding less than this share of the piece's mean slice black (per mille) is a gap.
constexpr int kGapShare = 800;

// The piece of segment s from column a to column b, both ends on s's line.
TLocSegment Piece(const TLocSegment& s, int a, int b) {
    TLocSegment piece;
    piece.Set(a, s.YAt(a), b, s.YAt(b), s.thickness);
    return piece;
}

} // namespace

TLocScoredSegment CLocStemBeamSearch::ExtendBothEnds(const TLocScoredSegment& band, int end) {
    const TLocScoredSegment left = FollowBeam(EndPiece(band, 0), end, -1);
    const TLocScoredSegment right = FollowBeam(EndPiece(band, 1), end, +1);
    // A side without a piece keeps the band's own end there.
    const TLocSegment& l = left.segment.thickness > 0 ? left.segment : band.segment;
    const TLocSegment& r = right.segment.thickness > 0 ? right.segment : band.segment;
    TLocScoredSegment extended;
    extended.segment.Set(l.x0, l.y0, r.x1, r.y1, (l.thickness + r.thickness) / 2);
    extended.fill = 0;
    return extended;
}

TLocScoredSegment CLocStemBeamSearch::EndPiece(const TLocScoredSegment& band, int side) {
    const TLocSegment& s = band.segment;
    const int length = (4 * Spacing() + 3) / 6;
    if (int64_t(s.thickness) * length <= 0)
        return {TLocSegment{}, -1, -1};
    const TLocSegment piece =
        side == 0 ? Piece(s, s.x0, s.x0 + length - 1) : Piece(s, s.x1 - length + 1, s.x1);
    return TLocScoredSegment{piece, MeasureFill(piece), -1};
}

TLocScoredSegment CLocStemBeamSearch::FollowBeam(const TLocScoredSegment& piece, int end, int direction) {
    const int r = std::max(1, (Spacing() + 5) / 10);
    TLocScoredSegment current = piece;
    TLocScoredSegment result = piece;
    // Each step moves on by half the band's length, so the walk leaves the page (and ends) after at most
    // twice the page's width in steps.
    while (current.fill >= kFollowFill) {
        const TLocSegment& c = current.segment;
        const int shift = direction * ((c.x1 - c.x0 + 2) / 2);
        const int64_t nx0 = int64_t(c.x0) + shift, nx1 = int64_t(c.x1) + shift;
        if (nx0 < INT32_MIN / 2 || nx1 > INT32_MAX / 2)
            break;
        const TLocSegment shifted = Piece(c, int(nx0), int(nx1));

        // The best of the parallel bands around the shifted one; among equal fills the one reaching
        // furthest from the stem's tip (highest at the top end, lowest at the bottom end).
        TLocScoredSegment best{TLocSegment{}, 0, -1};
        bool taken = false;
        for (int dy = -r; dy <= r; ++dy) {
            TLocSegment band = shifted;
            band.y0 += dy;
            band.y1 += dy;
            const int fill = MeasureFill(band);
            bool replace = fill > best.fill + kFollowFillMargin;
            if (!replace && taken && std::abs(fill - best.fill) <= kFollowFillMargin)
                replace = end == 0 ? band.GetTop() < best.segment.GetTop()
                                   : int64_t(band.GetBottom()) + band.thickness >
                                         int64_t(best.segment.GetBottom()) + best.segment.thickness;
            if (replace) {
                best = TLocScoredSegment{band, fill, -1};
                taken = true;
            }
        }

        if (best.fill >= kFollowFill) {
            current = best;
            continue;
        }
        result = current;
        if (best.fill > 0) {
            // The beam ends inside the step's band: the result reaches over it, the gap cut decides where.
            const TLocSegment& b = best.segment;
            if (direction < 0)
                result.segment.Set(b.x0, b.y0, c.x1, c.y1, c.thickness);
            else
                result.segment.Set(c.x0, c.y0, b.x1, b.y1, c.thickness);
        }
        break;
    }
    return TrimAtGap(piece, current, result);
}

TLocScoredSegment CLocStemBeamSearch::TrimAtGap(const TLocScoredSegment& piece,
                                                const TLocScoredSegment& current,
                                                const TLocScoredSegment& result) {
    const TLocSegment& p = piece.segment;
    const TLocSegment& c = current.segment;
    if (c.x0 == p.x0 && c.x1 == p.x1 && c.y0 == p.y0 && c.y1 == p.y1 && c.thickness == p.thickness)
        return piece;
    // Mean black of the 3-column slices along the piece; a piece too short for a slice has mean 0.
    const int64_t slices = int64_t(p.x1) - p.x0 - 1;
    int64_t sum = 0;
    for (int64_t k = 0; k < slices; ++k) {
        const int x = int(p.x0 + k);
        sum += std::max(CountBandBlack(Piece(p, x, x + kSliceColumns - 1)), 0);
    }
    const int m = slices > 0 ? int(sum / slices) : 0;
    if (m == 0)
        return current;
    return CutAtGap(result, m, p.x1 < c.x1 ? +1 : -1);
}

TLocScoredSegment CLocStemBeamSearch::CutAtGap(const TLocScoredSegment& segment, int m, int direction) {
    const TLocSegment& s = segment.segment;
    if (m <= 0)
        return TLocScoredSegment{s, -1, -1};
    const int stop = direction > 0 ? s.x1 - 2 : s.x0;
    int x = int((int64_t(s.x0) + s.x1) / 2) - 1;
    int cut = stop + 1;
    for (; direction > 0 ? x <= stop : x >= stop; x += direction) {
        // A slice leaving the page counts as white.
        const int black = std::max(CountBandBlack(Piece(s, x, x + kSliceColumns - 1)), 0);
        if (int64_t(black) * 1000 / m < kGapShare) {
            cut = x + 1;
            break;
        }
    }
    TLocScoredSegment answer;
    if (direction > 0)
        answer.segment.Set(s.x0, s.y0, cut, s.YAt(cut), s.thickness);
    else
        answer.segment.Set(cut, s.YAt(cut), s.x1, s.y1, s.thickness);
    answer.fill = -1;
    return answer;
}
