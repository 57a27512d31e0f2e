/*
 * Tells whether a box of pixels on the run-length page holds a rest, measured against the five
 * lines of its stave. Recognize clears the old measures, clips the box and has Prepare copy the
 * stave, which supplies the spacing, line thickness and size limit for the later steps. The block
 * test for whole and half rests runs first, on the box before fitting. If it refuses, the box is
 * fitted to its ink and offered to the eighth, sixteenth, thirty-second and quarter tests in turn,
 * and the first to accept sets the code. The steps share this member state, so Prepare must
 * succeed before they run.
 */
#include "recognition/notes/RestRecognizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "recognition/engine/RleImage.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// Box fitting.
constexpr double kNearLine = 0.3;    // spacings: a row this near a stave line may be passed over
constexpr double kSpaceMargin = 0.3; // spacings: margin kept from the lines when clearing columns
constexpr double kTrimMargin = 0.35; // spacings: margin kept from the lines when trimming columns
constexpr int kLongLineRun = 10;     // pixels: a column run through a line longer than this is ink
constexpr int kSpacingsLimit = 4;    // spacings: a rest's size limit is T + this many spacings
// Where a fitted candidate may lie.
constexpr int kReachOutside = 4;  // spacings: farthest a rest lies above or below the stave
constexpr double kMinWidth = 0.5; // spacings: a rest is wider than this
// Block rests.
constexpr int kMaxBlockHeight = 5;     // spacings: a taller box is no block rest
constexpr double kPlaceMargin = 0.5;   // spacings: the block's middle lies this near its line
constexpr double kSolidColumn = 0.85;  // of the box height: a column run this long widens the block
constexpr double kTouchReach = 0.2;    // spacings: rows above and below the block searched for a line
constexpr double kTouchOverhang = 0.5; // spacings: a touching line is this much longer than the block
// A measure outside its range adds 0, so two perfect terms alone reach only 2/3: height, width and
// fill must all be in range to pass.
constexpr double kBlockAccept = 0.85;  // the block score must exceed this
constexpr double kBlockHeightLo = 0.44, kBlockHeightHi = 0.91, kBlockHeightCentre = 0.65; // spacings
constexpr double kBlockWidthLo = 0.923, kBlockWidthHi = 1.96, kBlockWidthCentre = 1.5;    // spacings
// The range is open at both ends, so the upper bound lies just above 1.0 to let a completely black
// box count.
constexpr double kBlockFillLo = 0.89, kBlockFillHi = 1.01, kBlockFillCentre = 1.0;        // of the box

// Scores 1 at the centre and loses the plain distance from it; on or outside the bounds it drops
// to 0. A block height of 0.6 spacings against the centre 0.65 gives 0.95.
double Term(double x, double lo, double hi, double centre) {
    return lo < x && x < hi ? 1.0 - std::abs(x - centre) : 0.0;
}

} // namespace

// The hub, image and stave table are held by reference and the scratch buffer as a span, so they
// must outlive the recognizer.
CRestRecognizer::CRestRecognizer(CLocPageHub& hub, CRleImage& rleImage, const TStaveTable& staves,
                                 std::span<int16_t> scratch)
    : m_hub(hub), m_rleImage(rleImage), m_staves(staves), m_scratch(scratch) {
    m_stave.Preset();
}

// Leaves the stave, box size and limit alone; those are set by Prepare.
void CRestRecognizer::ResetMeasures() {
    m_hangs = m_sits = false;
    m_blockScore = m_blockHeight = m_blockWidth = m_blockFill = 0;
    m_quarter = m_eighth = m_sixteenth = m_thirtySecond = TShapeMeasures{};
    m_quarterExtra = TQuarterMeasures{};
    m_quarterPasses = 0;
    m_stem = m_upperBall = m_middleBall = m_lowerBall = TPart{};
}

TStaveLines CRestRecognizer::LinesAt(int x) const {
    TStaveLines lines;
    lines.x = x;
    lines.lineCount = 5;
    InterpolateStaveLines(lines, m_stave);
    return lines;
}

// The count is clamped before use, so even a line count of 0 gives a valid index, that of the
// first line.
int CRestRecognizer::LastLineY(const TStaveLines& lines) const {
    return lines.GetLineY(std::clamp<int>(lines.lineCount, 1, TStaveLines::kMaxLines) - 1);
}

bool CRestRecognizer::RowRun(int y, int x, int& start, int& end) const {
    start = x;
    const bool white = m_rleImage.GetRowRun(start, end, y) != 0;
    if (end <= start && x >= 0) // outside the page: an empty gap at x
        start = end = x;
    return !white;
}

bool CRestRecognizer::ColumnRun(int x, int y, int& start, int& end) const {
    start = y;
    const bool white = m_rleImage.GetColumnRun(x, start, end) != 0;
    if (end <= start && y >= 0)
        start = end = y;
    return !white;
}

// Hops from run to run instead of pixel to pixel, so a wide gap costs one step.
bool CRestRecognizer::FirstBlackRun(int y, int x, int limit, int& start, int& end) const {
    x = std::max(x, 0);
    while (x < limit) {
        if (RowRun(y, x, start, end))
            return true;
        // A run that does not get past x would keep the loop on the same spot for ever.
        if (end <= x)
            return false;
        x = end;
    }
    return false;
}

// Gives 0 for a row without a record or a range that is empty after clipping, so callers may pass
// boxes that reach off the page.
int CRestRecognizer::RowBlack(int y, int a, int b) const {
    a = std::max(a, 0);
    b = std::min(b, m_rleImage.GetWidth());
    const int16_t* record = m_rleImage.GetRowRecord(y);
    return record == nullptr || a >= b ? 0 : CRleImage::CountRecordBlack(a, b, record);
}

int CRestRecognizer::ColumnBlack(int x, int a, int b) const {
    a = std::max(a, 0);
    b = std::min(b, m_rleImage.GetHeight());
    const int16_t* record = m_rleImage.GetColumnRecord(x);
    return record == nullptr || a >= b ? 0 : CRleImage::CountRecordBlack(a, b, record);
}

// The result refers to m_profile, which ProjectColumns fills too: the next projection overwrites
// it, so copy it if both are needed.
const std::vector<int>& CRestRecognizer::ProjectRows(const TPixelRect& box) {
    m_profile.assign(size_t(std::max(0, box.bottom - box.top)), 0);
    for (int i = 0; i < int(m_profile.size()); ++i)
        m_profile[size_t(i)] = RowBlack(box.top + i, box.left, box.right);
    return m_profile;
}

const std::vector<int>& CRestRecognizer::ProjectColumns(const TPixelRect& box) {
    m_profile.assign(size_t(std::max(0, box.right - box.left)), 0);
    for (int i = 0; i < int(m_profile.size()); ++i)
        m_profile[size_t(i)] = ColumnBlack(box.left + i, box.top, box.bottom);
    return m_profile;
}

// Sums in 64 bits and caps the total at the largest int, so a huge box cannot overflow.
int CRestRecognizer::CountBlack(const TPixelRect& box) const {
    int64_t sum = 0;
    for (int y = std::max(box.top, 0); y < std::min(box.bottom, m_rleImage.GetHeight()); ++y)
        sum += RowBlack(y, box.left, box.right);
    return int(std::min<int64_t>(sum, INT32_MAX));
}

TPixelRect CRestRecognizer::ClipToPage(TPixelRect rect) const {
    m_hub.ClipRectToPage(rect);
    return rect;
}

// Copies the stave and derives the size limit from it: thickness 3 and spacing 20 give 3 + 4 x 20
// = 83 pixels. On failure the earlier stave, size and limit stay in place.
bool CRestRecognizer::Prepare(const TPixelRect& rect, int stave) {
    if (stave < 0 || stave >= TStaveTable::kCapacity)
        return false;
    const TStave& source = m_staves.staves[size_t(stave)];
    if (source.spacing <= 0) // every threshold is a multiple of the spacing
        return false;
    m_stave = source;
    m_height = rect.bottom - rect.top;
    m_width = rect.right - rect.left;
    m_limit = Thickness() + kSpacingsLimit * Spacing();
    return true;
}

// Both ya and yb are inclusive here, unlike box edges. The column is clear when a single white run
// spans the whole range; an empty or one-row range counts as not clear.
bool CRestRecognizer::IsColumnClear(int x, int ya, int yb) const {
    if (ya >= yb)
        return false;
    // Paper lies beyond the page: a column outside it is clear, and so are rows outside it.
    if (x < 0 || x >= m_rleImage.GetWidth())
        return true;
    ya = std::max(ya, 0);
    yb = std::min(yb, m_rleImage.GetHeight() - 1);
    if (ya > yb)
        return true;
    int start, end;
    return !ColumnRun(x, ya, start, end) && start <= ya && end - 1 >= yb;
}

bool CRestRecognizer::Recognize(TPixelRect& rect, int stave, int& code, int& confidence) {
    code = 0;
    confidence = 0;
    ResetMeasures();
    TPixelRect box = ClipToPage(rect);
    if (box.IsEmpty() || !Prepare(box, stave))
        return false;
    // The block test works on its own copy of the box, so for a whole or half rest rect keeps the
    // caller's values and confidence stays 0.
    if (TestBlockRest(box)) {
        code = m_hangs ? kWholeRest : kHalfRest;
        return true;
    }
    // Each pass fits the rows first and then the columns. The second pass refits the rows over the
    // columns the first one found, which may take in more ink.
    FitColumns(box);
    FitColumns(box);
    TrimBlankColumns(box);
    // Trimming leaves right on the last column kept, so one is added to make it exclusive again.
    // If every column from 10 to 14 was blank, left ends at 15 and right at 14, and the box comes
    // out empty and is refused below.
    box.right += 1;
    box = ClipToPage(box);
    // Run again because the height and width tested below must be those of the fitted box.
    if (box.IsEmpty() || !Prepare(box, stave))
        return false;
    const int sp = Spacing();
    const TStaveLines lines = LinesAt((box.left + box.right) / 2);
    if (box.bottom < lines.GetLineY(0) - kReachOutside * sp ||
        box.top > LastLineY(lines) + kReachOutside * sp)
        return false;
    // With thickness 3 and spacing 20, heights of 21 to 82 and widths of 11 to 82 pixels pass.
    if (m_height >= m_limit || m_width >= m_limit || m_height <= sp || m_width <= kMinWidth * sp)
        return false;
    // The tests may change the box they get, so they work on a copy; rect is written only once a
    // test has accepted.
    TPixelRect tested = box;
    if (TestEighthRest(tested, confidence))
        code = kEighthRest;
    else if (TestSixteenthRest(tested, confidence))
        code = kSixteenthRest;
    else if (TestThirtySecondRest(tested, confidence))
        code = kThirtySecondRest;
    else if (TestQuarterRest(tested, confidence))
        code = kQuarterRest;
    if (code == 0)
        return false;
    rect = tested;
    return true;
}

// Pulls the bottom and top in over blank rows and stave lines, then lets both grow outwards while
// the rows are broken by ink. Returns true only if the top passed a blank or broken row;
// FitColumns does not use the result.
bool CRestRecognizer::FitRows(TPixelRect& box, int xa, int xb) {
    const int sp = Spacing();
    const TStaveLines lines = LinesAt((box.left + box.right) / 2);
    const int pageHeight = m_rleImage.GetHeight();
    auto nearLine = [&](int y) {
        int64_t best = m_limit;
        for (int k = 0; k < 5; ++k)
            best = std::min<int64_t>(best, std::llabs(int64_t(y) - lines.GetLineY(k)));
        return best < kNearLine * sp;
    };
    // Row y covered over [u, v) by the run or gap holding column xa; white tells which.
    auto covered = [&](int y, int u, int v, bool& white) {
        int start, end;
        white = !RowRun(y, xa, start, end);
        return start <= u && end >= v && end > start;
    };
    bool moved = false;
    bool white = false;
    int y = box.bottom;
    // A row that is one unbroken run is passed if it is white or lies near a stave line; unbroken
    // ink elsewhere belongs to the symbol and stops the scan. A broken row is passed only if the
    // row above it is unbroken, and white or this row near a line.
    while (y > box.top) {
        if (covered(y, xa, xb, white)) {
            if (!white && !nearLine(y))
                break;
        } else if (!(covered(y - 1, box.left, box.right, white) && (white || nearLine(y)))) {
            break;
        }
        --y;
    }
    box.bottom = y;
    y = box.top;
    while (y < box.bottom) {
        if (covered(y, box.left, box.right, white)) {
            if (white)
                moved = true;
            else if (!nearLine(y))
                break;
        } else if (covered(y + 1, xa, xb, white) && (white || nearLine(y))) {
            moved = true;
        } else {
            break;
        }
        ++y;
    }
    box.top = y;
    // A broken row still holds part of the symbol, so the bottom follows it down. The first
    // unbroken row, white or black, ends the growth, as does a height at the limit.
    for (int j = box.bottom + 1; j < pageHeight; ++j) {
        if (covered(j, xa, xb, white))
            break;
        box.bottom = j;
        if (j + 1 >= box.top + m_limit)
            break;
    }
    // Until here bottom was the last row kept; it turns exclusive before the top's growth is
    // measured against it.
    box.bottom += 1;
    for (int j = box.top - 1; j >= 0; --j) {
        if (covered(j, xa, xb, white))
            break;
        box.top = j;
        if (j - 1 <= box.bottom - m_limit)
            break;
    }
    return moved;
}

// Only ever widens the box: each edge moves outwards to the first column clear between ya and yb,
// at most m_limit from the old left edge unless it already lay farther.
void CRestRecognizer::ExtendToClearColumns(TPixelRect& box, int ya, int yb) {
    // IsColumnClear calls no column clear for such a range, so without this return both edges
    // would run out to the limit.
    if (ya >= yb)
        return;
    const int left = box.left;
    int x = box.right;
    while (!IsColumnClear(x, ya, yb) && x < left + m_limit)
        ++x;
    box.right = x;
    x = left;
    while (!IsColumnClear(x, ya, yb) && x > left - m_limit)
        --x;
    box.left = x;
}

// Searches columns only in the bands between stave lines, since a line crossing the column would
// keep it from ever being clear. A box wholly above or below the stave is searched over its full
// height.
void CRestRecognizer::FitColumns(TPixelRect& box) {
    FitRows(box, box.left, box.right);
    const TStaveLines lines = LinesAt((box.left + box.right) / 2);
    const int m = int(kSpaceMargin * Spacing());
    const int y0 = lines.GetLineY(0);
    const int y4 = lines.GetLineY(4);
    if (box.bottom < y0 - m || box.top > y4 + m) {
        ExtendToClearColumns(box, box.top, box.bottom);
    } else {
        if (box.top < y0)
            ExtendToClearColumns(box, box.top, y0 - m);
        // Lines at 100 and 120 with spacing 20 give the band 106 to 114. The box only grows from
        // band to band, so it ends up wide enough for all of them.
        for (int i = 0; i < 4; ++i)
            ExtendToClearColumns(box, std::max(box.top, lines.GetLineY(i) + m),
                                 std::min(box.bottom, lines.GetLineY(i + 1) - m));
        if (box.bottom > y4)
            ExtendToClearColumns(box, y4 + m, box.bottom);
    }
    // The search leaves left on the clear column outside the ink, while right is exclusive and
    // already fits.
    box.left += 1;
}

// Takes right as inclusive, unlike the fitting steps; the caller adds one afterwards.
void CRestRecognizer::TrimBlankColumns(TPixelRect& box) {
    const TStaveLines lines = LinesAt((box.left + box.right) / 2);
    const int a = int(kTrimMargin * Spacing());
    const int y0 = lines.GetLineY(0);
    const int y4 = lines.GetLineY(4);
    const int yN = LastLineY(lines);
    auto blank = [&](int x, bool leftEdge) {
        const int top = box.top, bottom = box.bottom;
        if (bottom < y0 - a || top > y4 + a)
            return IsColumnClear(x, top, bottom);
        if (top < y0 && !IsColumnClear(x, top, y0 - a))
            return false;
        for (int i = 0; i < 4; ++i) {
            const int u = lines.GetLineY(i) + a;
            const int v = lines.GetLineY(i + 1) - a;
            // A band starting inside the box is tested from its upper margin, and the band holding
            // the box's top from that top; bands outside the box have no say.
            if (top <= u && u < bottom) {
                if (!IsColumnClear(x, u, bottom < v ? bottom : v))
                    return false;
            } else if (u < top && top <= v) {
                if (!IsColumnClear(x, top, bottom < v ? bottom : v))
                    return false;
            }
            // The bands leave out the rows around the lines, so ink crossing a line could go
            // unseen. At the left edge a long vertical run through the line below the band keeps
            // the column.
            if (leftEdge && top <= u && v <= bottom) {
                int start, end;
                if (ColumnRun(x, lines.GetLineY(i + 1), start, end) && end - start > kLongLineRun)
                    return false;
            }
        }
        // Below the last line the column must be one white gap from the margin down to row bottom
        // itself.
        if (yN < bottom) {
            int start, end;
            if (ColumnRun(x, yN + a, start, end) || start > yN + a || end - 1 < bottom)
                return false;
        }
        return true;
    };
    while (box.left <= box.right && blank(box.left, true))
        ++box.left;
    while (box.right >= box.left && blank(box.right, false))
        --box.right;
}

// Places the block by its middle or by a touching line, then scores its height, width and fill.
// The flags and measures stay behind for Recognize and the getters, even after a refusal.
bool CRestRecognizer::TestBlockRest(TPixelRect box) {
    m_hangs = m_sits = false;
    m_blockScore = 0;
    const int sp = Spacing();
    const int height = box.bottom - box.top;
    // Also keeps the divisions by height and width below from dividing by zero.
    if (height <= 0 || box.right <= box.left || height > kMaxBlockHeight * sp)
        return false;
    const TStaveLines lines = LinesAt((box.left + box.right) / 2);
    const int m = int(kPlaceMargin * sp);
    const int ym = (box.top + box.bottom) / 2;
    // Slack for thick lines, in whole-number division: 0 for a thickness under 10, 1 from 10 to
    // 29.
    const int k = (Thickness() / 5 + 2) / 4;
    const int below = ym - lines.GetLineY(1);
    const int above = lines.GetLineY(2) - ym;
    // A whole rest hangs from the second line and a half rest sits on the third. With lines at 120
    // and 140, spacing 20 and no slack, a box from 121 to 133 has its middle at 127, 7 below the
    // second line, and hangs.
    m_hangs = -k < below && below < m;
    m_sits = -k < above && above < m;
    // A solid block reaching past the candidate's right edge is taken whole.
    const int rightLimit = std::min(box.left + m_limit, m_rleImage.GetWidth());
    for (int start, end; box.right < rightLimit; ++box.right) {
        if (!ColumnRun(box.right, ym, start, end) || double(end - start) / height <= kSolidColumn)
            break;
    }
    const int width = box.right - box.left;
    if (!m_hangs && !m_sits) {
        // With spacing 20, e runs from -4 to 3, so rows on both sides of each edge are tried. A
        // run clearly longer than the block is taken for a stave or ledger line: at the top it
        // hangs, at the bottom it sits.
        for (int e = int(-kTouchReach * sp); e < kTouchReach * sp; ++e) {
            int start, end;
            if (RowRun(box.top - e, box.left, start, end) && end - start > width + kTouchOverhang * sp)
                m_hangs = true;
            if (RowRun(box.bottom + e, box.left, start, end) && end - start > width + kTouchOverhang * sp)
                m_sits = true;
        }
        if (m_hangs && m_sits) // touched by lines at both edges and not placed by its middle
            return false;
    }
    const double black = CountBlack(box);
    m_blockHeight = double(height) / sp;
    m_blockWidth = double(width) / sp;
    m_blockFill = black / (double(height) * width);
    // A block 12 high and 30 wide at spacing 20, fully black, scores (0.95 + 1 + 1) / 3, about
    // 0.98.
    m_blockScore = (Term(m_blockHeight, kBlockHeightLo, kBlockHeightHi, kBlockHeightCentre) +
                    Term(m_blockWidth, kBlockWidthLo, kBlockWidthHi, kBlockWidthCentre) +
                    Term(m_blockFill, kBlockFillLo, kBlockFillHi, kBlockFillCentre)) /
                   3.0;
    return m_blockScore > kBlockAccept && (m_hangs || m_sits);
}
