/*
 * Searches a run-length page image for small round blobs by two independent routes. FindDot works
 * by geometry alone: it selects bands of inked rows, probes the middle row of a band for black
 * runs, traces each run into a blob and scores its outline. FindDotInRegion takes its size limits
 * from the stave, visits rows outward from the middle of the region and grows black runs into
 * blobs, which it accepts by ink density or through IsDot. IsDot passes a square around the blob
 * to the page's classifier and answers false when the hub or the classifier is absent. Both
 * searches stop at the first blob that passes, so the probing order decides which of several dots
 * is returned.
 */
#include "recognition/notes/DotFinder.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/engine/Box.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/ShortRect.h"
#include "recognition/engine/Stave.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// The dot network's class for a dot.
constexpr int kDotClass = 15;
// Row runs remembered per row while a blob grows.
constexpr int kMaxRowRuns = 50;

// The black run of row y holding x: [a, e); false in a white gap or off the page.
bool BlackRunAt(const CRleImage& image, int x, int y, int& a, int& e) {
    // GetRowRun is asked only for pixels on the page, so callers may pass rows or columns beyond
    // its edge and get false.
    if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight())
        return false;
    a = x;
    return image.GetRowRun(a, e, y) == 0;
}

// The first black run of row y that meets the columns [left, right]: [a, e); false when none.
bool FirstRunIn(const CRleImage& image, int left, int right, int y, int& a, int& e) {
    // The search starts inside [left, right], but the run it returns may begin before left or end
    // after right. Callers rely on getting the whole run, not the clipped part.
    int x = std::max(0, left);
    while (x <= right && x < image.GetWidth()) {
        int start = x, end = x;
        const bool white = image.GetRowRun(start, end, y) != 0;
        if (!white) {
            a = start;
            e = end;
            return true;
        }
        // A run that does not get past x would repeat the loop forever, so it counts as no ink.
        if (end <= x)
            return false;
        x = end;
    }
    return false;
}

} // namespace

// Halves are rounded down, so an even size puts (x, y) just right of and below the middle: width 4
// at x = 10 covers columns 8 to 11, width 5 covers 8 to 12.
TBox BoxFromCentre(int x, int y, int width, int height) {
    return TBox{x - width / 2, y - height / 2, width, height};
}

// Scans the bands from top to bottom and the runs in a band from left to right. The result is
// written only on success. The rows of edges, taken as pairs, also limit how tall a blob can be,
// so a short buffer rejects tall blobs instead of overflowing.
int DotFinder::FindDot(const TShortRect& box, std::span<int16_t> projection, std::span<int16_t> edges, int f,
                       int u, int g, TShortRect& result) const {
    if (box.IsEmpty() || f < 1 || u < f || size_t(box.Height()) > projection.size())
        return 0;
    int min = 0, max = 0, mean = 0;
    std::fill_n(projection.begin(), box.Height(), int16_t(0));
    m_image.GetRowProjection(box, min, max, mean, projection);
    const int pageHeight = m_image.GetHeight();
    const size_t maxRows = edges.size() / 2;

    int bandStart = -1;
    for (int i = 0; i < box.Height(); ++i) {
        // The count is the ink of the whole row, so several thin strokes can open a band too; the
        // tracing further down sorts them out.
        const bool inBand = projection[size_t(i)] >= f;
        if (inBand && bandStart < 0)
            bandStart = i;
        const bool last = i == box.Height() - 1;
        if (bandStart < 0 || (inBand && !last))
            continue;
        // A band that is still open on the last row has to be closed there, with that row
        // included. Otherwise the band ends just before row i.
        const int bandEnd = inBand ? i + 1 : i;
        const int first = bandStart;
        bandStart = -1;
        if (bandEnd - first < f)
            continue;
        // The box must be at least 2 * f wide to hold one probe. The width is the same for all
        // bands, so the whole search ends here.
        if (box.left + f - 1 >= box.right - f)
            return 0;
        const int probeRow = box.top + (first + bandEnd - 1) / 2;
        int lastProbedStart = -1;
        // Probes stand f columns apart, so a run of at least f pixels between them cannot slip
        // through. With f = 3 and a box over columns 0 to 9 the probes are 2 and 5.
        for (int probe = box.left + f - 1; probe < box.right - f;) {
            int a = 0, e = 0;
            if (!BlackRunAt(m_image, probe, probeRow, a, e)) {
                probe += f;
                continue;
            }
            a = std::max<int>(a, box.left);
            e = std::min<int>(e, box.right);
            // A long run can be hit by several probes. Its clipped start identifies it, so it is
            // traced only once.
            if (a == lastProbedStart) {
                probe += f;
                continue;
            }
            lastProbedStart = a;
            const int cx = (a + e - 1) / 2;
            int nextProbe = probe + f;

            // Trace the blob up and down from the probe row within a column range.
            auto trace = [&](int step) {
                // The range starts as the single column cx and follows the blob from row to row.
                // Tracing is bounded by the page, not by the box, so a blob may reach above or
                // below the box.
                int rangeLeft = cx, rangeRight = cx, y = probeRow, reached = probeRow;
                for (y += step; y >= 0 && y < pageHeight; y += step) {
                    int ra = 0, re = 0;
                    if (!FirstRunIn(m_image, rangeLeft, rangeRight, y, ra, re))
                        break;
                    const int w = re - ra;
                    if (!(w > 2 && 2 * w > f))
                        break;
                    // Only a run of plausible dot width moves the range. A wider one, such as a
                    // line crossing the blob, is passed through without spreading the search
                    // sideways along it.
                    if (w >= f && w <= u) {
                        rangeLeft = ra;
                        rangeRight = re - 1;
                    }
                    reached = y;
                }
                return reached;
            };
            const int tracedTop = trace(-1);
            const int tracedBottom = trace(1);
            auto narrowRow = [&](int y) {
                int ra = 0, re = 0;
                return BlackRunAt(m_image, cx, y, ra, re) && re - ra <= u;
            };
            // The blob is cut to the rows between the first and the last narrow one. Both scans stay inside
            // [tracedTop, tracedBottom] (tracedTop <= tracedBottom), so neither steps past the other's end;
            // when no row is narrow the blob is empty.
            int top = tracedTop, bottom = tracedBottom;
            while (top < tracedBottom && !narrowRow(top))
                ++top;
            while (bottom > top && !narrowRow(bottom))
                --bottom;
            const int height = narrowRow(top) ? bottom - top + 1 : 0;
            const int tracedHeight = tracedBottom - tracedTop + 1;
            // Trimming may remove only a small part of the traced rows: of 10 traced rows 8 are
            // enough (8 + 2 >= 10), while 7 are not (7 + 1 < 10).
            bool ok = height >= f && height + height / 4 >= tracedHeight && size_t(height) <= maxRows;

            // Edges of the rows through the centre column, the middle row's first.
            int good = 0, bad = 0, tooWide = 0;
            const int middle = (top + bottom) / 2;
            // Starts at the centre column so that a blob rejected before its width is known still
            // moves the next probe past its centre.
            int secondRight = cx;
            if (ok) {
                int prevA = 0, prevE = 0;
                for (int y = top; y <= bottom && ok; ++y) {
                    int ra = 0, re = 0;
                    if (!BlackRunAt(m_image, cx, y, ra, re)) {
                        ok = false;
                        break;
                    }
                    re -= 1;
                    if (re - ra + 1 > u) {
                        ++tooWide;
                        if (y == top) {
                            ra = std::max(ra, cx - u / 2);
                            re = std::min(re, cx + u / 2);
                        } else {
                            // A too wide row below the top takes over the edges of the row before
                            // it. Its moves are then zero, so it adds to neither good nor bad.
                            ra = prevA;
                            re = prevE;
                        }
                    }
                    if (y > top) {
                        // Above the middle the edges widen, below it they close in.
                        const int sense = y <= middle ? 1 : -1;
                        // A positive move follows the expected shape. Note the different units:
                        // good counts moves, while bad adds up the pixels moved the wrong way.
                        const int leftMove = (prevA - ra) * sense, rightMove = (re - prevE) * sense;
                        if (leftMove > 0)
                            ++good;
                        else
                            bad -= leftMove;
                        if (rightMove > 0)
                            ++good;
                        else
                            bad -= rightMove;
                    }
                    edges[size_t(2 * (y - top))] = int16_t(ra);
                    edges[size_t(2 * (y - top) + 1)] = int16_t(re);
                    prevA = ra;
                    prevE = re;
                }
                // Half or more borrowed rows would leave too little real outline to judge.
                ok = ok && 2 * tooWide < height;
            }
            if (ok) {
                // The width leaves out the single most extreme row on each side.
                int left1 = INT32_MAX, left2 = INT32_MAX, right1 = INT32_MIN, right2 = INT32_MIN;
                for (int r = 0; r < height; ++r) {
                    const int ra = edges[size_t(2 * r)], re = edges[size_t(2 * r + 1)];
                    // Left edges 9, 11, 11, 12 give left1 = 9 and left2 = 11, so one protruding
                    // row does not widen the dot. When two rows share the extreme, left2 equals it
                    // and nothing is cut off.
                    if (ra < left1) {
                        left2 = left1;
                        left1 = ra;
                    } else if (ra < left2) {
                        left2 = ra;
                    }
                    if (re > right1) {
                        right2 = right1;
                        right1 = re;
                    } else if (re > right2) {
                        right2 = re;
                    }
                }
                // A single row has no second extreme, and left2 and right2 would keep their start
                // values.
                if (height == 1) {
                    left2 = left1;
                    right2 = right1;
                }
                secondRight = right2;
                const int width = right2 - left2 + 1;
                const int centre = (left2 + right2) / 2;
                // The longer side must stay below twice the shorter: 5 by 9 passes, 5 by 10 does
                // not.
                ok = width > 0 && std::max(width, height) < 2 * std::min(width, height);
                const int ma = edges[size_t(2 * (middle - top))], me = edges[size_t(2 * (middle - top) + 1)];
                const int halfLeft = centre - ma, halfRight = me - centre;
                const int middleWidth = me - ma + 1;
                // The middle row must lie evenly about the centre, its shorter half at least half
                // the longer. A centre outside that row makes one half negative and fails. The
                // overall width is also held to about one and a half times the middle row: for a
                // middle width of 7 it must be below 8 + 4 = 12.
                ok = ok && 2 * std::min(halfLeft, halfRight) >= std::max(halfLeft, halfRight) &&
                     width < (middleWidth + 1) + (middleWidth + 1) / 2;
                ok = ok && width >= f && height >= f && width <= u && height <= u;
                ok = ok && (g < 1 || right2 < box.right - g);
                if (ok) {
                    // Convexity of the outline: column by column toward the centre the top rises and the
                    // bottom sinks; away from it they close in again.
                    int prevTop = 0, prevBottom = 0;
                    // This pass adds to the good and bad already gathered from the left and right
                    // edges, so the final test weighs all four sides together.
                    bool first = true;
                    for (int x = left2; x <= right2; ++x) {
                        int colTop = -1, colBottom = -1;
                        for (int r = 0; r < height; ++r)
                            if (edges[size_t(2 * r)] <= x && x <= edges[size_t(2 * r + 1)]) {
                                if (colTop < 0)
                                    colTop = r;
                                colBottom = r;
                            }
                        // A column that no row covers costs a fixed 2, and the next column is
                        // compared with the last covered one.
                        if (colTop < 0) {
                            bad += 2;
                            continue;
                        }
                        if (!first) {
                            const int sense = x <= centre ? 1 : -1;
                            const int topMove = (prevTop - colTop) * sense;
                            const int bottomMove = (colBottom - prevBottom) * sense;
                            if (topMove > 0)
                                ++good;
                            else
                                bad -= topMove;
                            if (bottomMove > 0)
                                ++good;
                            else
                                bad -= bottomMove;
                        }
                        first = false;
                        prevTop = colTop;
                        prevBottom = colBottom;
                    }
                    const int perimeter = 2 * (width + height);
                    // An outline without a wrong move passes at once. Otherwise the limits scale
                    // with the perimeter: for a 6 by 6 blob it is 24, so bad may be at most 7,
                    // good must be at least 4 and must exceed bad by at least 2.
                    if (bad == 0 || (10 * bad <= 3 * perimeter && 100 * good >= 16 * perimeter &&
                                     100 * (good - bad) >= 5 * perimeter)) {
                        // The right side stored here is the dot's last column itself, while the
                        // bottom is one past its last row.
                        result.Set(left2, top, right2, bottom + 1);
                        // Bit 16 keeps the answer non-zero even for a dot whose last column is 0.
                        return (right2 & 0xFFFF) | 0x10000;
                    }
                }
            }
            // Jumps past the measured blob, but always by at least f columns, so the loop keeps
            // moving.
            nextProbe = std::max(nextProbe, secondRight + 1);
            probe = nextProbe;
        }
    }
    return 0;
}

// The centre is rounded down before half the window is taken off: x = 10 and width 5 give centre
// 12, and a window of 20 then starts at 2.
TBox DotTestSquare(const TBox& box, int window) {
    return TBox{(2 * box.x + box.width - 1) / 2 - window / 2, (2 * box.y + box.height - 1) / 2 - window / 2,
                window, window};
}

bool DotFinder::IsDot(const TBox& box, int window) const {
    if (m_hub == nullptr || window < 1)
        return false;
    const TBox square = DotTestSquare(box, window);
    // The square is usually larger than the blob, so a dot close to the page edge can fail here
    // before the classifier is asked.
    if (!m_hub->IsBoxInPage(square))
        return false;
    sagacor::Sagacor* classifier = m_hub->GetClassifier();
    return classifier != nullptr && classifier->ClassifyDot(square).classId == kDotClass;
}

void DotFinder::FindDotInRegion(TBox& result, const TBox& region, const TBox* exclusions, int exclusionCount,
                                const CLocStaveParams& params) const {
    // Cleared first, so that each early return below means no dot was found.
    result = TBox{};
    const TStave* stave = params.GetStave();
    if (stave == nullptr)
        return;
    const int lineCount = stave->FirstSection().lineCount;
    // Also protects the division by lineCount below.
    if (lineCount <= 0)
        return;
    const int left = std::max(0, region.x), top = std::max(0, region.y);
    const int right = std::min(m_image.GetWidth(), region.x + region.width);
    const int bottom = std::min(m_image.GetHeight(), region.y + region.height);
    if (left >= right || top >= bottom)
        return;
    const int thickness = stave->lineBandLevel / lineCount;
    // Used twice: as the distance between probed rows and as the smallest side of an accepted
    // blob. A thickness of 3 gives 5; thin lines give the minimum of 4.
    const int step = std::max(4, (3 * thickness + 1) / 2);
    // About two thirds of the stave spacing: a spacing of 20 gives 83 / 6 = 13.
    const int largest = (4 * stave->spacing + 3) / 6;

    // Grows the blob [bl, br] from row `from` in one direction; answers the last row reached and whether the
    // growth ended on a row with no ink under the blob.
    struct TGrowth {
        int left, right, row;
        bool clean;
    };
    // Each new row is searched only under the columns reached so far, and runs found there widen
    // the blob for the next row. Ink that touches only at a corner is not joined. A row that
    // breaks a limit is left out, and the growth ends with clean still false.
    auto grow = [&](int bl, int br, int from, int dir) {
        TGrowth g{bl, br, from, false};
        for (int y = from + dir;; y += dir) {
            if (y < top || y >= bottom)
                return g;
            int runs = 0, nl = g.left, nr = g.right;
            for (int x = g.left; x <= g.right;) {
                int a = x, e = x;
                const bool white = m_image.GetRowRun(a, e, y) != 0;
                if (!white) {
                    if (++runs > kMaxRowRuns)
                        return g;
                    nl = std::min(nl, a);
                    nr = std::max(nr, e - 1);
                }
                if (e <= x)
                    break;
                x = e;
            }
            if (runs == 0) {
                g.clean = true;
                return g;
            }
            // Too wide, or beyond the side of the region: the ink belongs to something larger than
            // a dot or is cut by the region.
            if (nr - nl + 1 > largest || nl < left || nr >= right)
                return g;
            g.left = nl;
            g.right = nr;
            g.row = y;
        }
    };

    const int middleRow = (2 * top + (bottom - top) - 1) / 2;
    for (int k = 0;; ++k) {
        // The offsets run 0, +step, -step, +2 * step and so on, so the middle of the region is
        // tried first.
        const int offset = (k + 1) / 2 * step;
        const int y = k % 2 == 1 ? middleRow + offset : middleRow - offset;
        // The middle is rounded upward on the page, leaving at least as many rows below it as
        // above. Once the lower probe falls outside, the upper one at the same distance would too,
        // so no row is missed by ending here.
        if (y < top || y >= bottom)
            return;
        for (int x = left; x < right;) {
            int a = x, e = x;
            const bool white = m_image.GetRowRun(a, e, y) != 0;
            if (e <= x)
                break;
            // Moves on before any of the continue statements below, so a rejected run is not
            // visited again on this row.
            x = e;
            if (white)
                continue;
            const int seedLeft = std::max(a, left), seedRight = std::min(e, right) - 1;
            const TGrowth up = grow(seedLeft, seedRight, y, -1);
            const TGrowth down = grow(seedLeft, seedRight, y, 1);
            // Joins both growths: the widest columns of either and the rows from the upper end to
            // the lower, the seed row included.
            const TBox blob{std::min(up.left, down.left), up.row,
                            std::max(up.right, down.right) - std::min(up.left, down.left) + 1,
                            down.row - up.row + 1};
            bool excluded = false;
            for (int i = 0; i < exclusionCount && exclusions != nullptr; ++i)
                excluded = excluded || (blob.GetOverlapWidth(exclusions[i]) > 0 &&
                                        blob.GetOverlapHeight(exclusions[i]) > 0);
            const int shorter = std::min(blob.width, blob.height), longer = std::max(blob.width, blob.height);
            // The shorter side must be at least 60% of the longer: 5 by 8 passes, 5 by 9 does not.
            // With the limits from the examples above, both sides must lie between 5 and 13.
            if (excluded || shorter * 1000 < 600 * longer || shorter < step || longer > largest)
                continue;
            if (up.clean && down.clean) {
                int black = 0;
                for (int row = blob.y; row < blob.y + blob.height; ++row)
                    if (const int16_t* record = m_image.GetRowRecord(row))
                        black += CRleImage::CountRecordBlack(blob.x, blob.x + blob.width, record);
                // A filled disc covers about 78% of its bounding square, just above this limit of
                // 74.9%. An 8 by 8 blob needs 48 of its 64 pixels black. A paler blob is not
                // dropped but goes on to the classifier.
                if (black * 1000 > 749 * blob.width * blob.height) {
                    result = blob;
                    return;
                }
            }
            // Ragged at both ends means ink runs through the blob, as with a stem, so the
            // classifier is not asked.
            if (!up.clean && !down.clean)
                continue;
            if (IsDot(blob, params.GetStaveHeight())) {
                result = blob;
                return;
            }
        }
    }
}
