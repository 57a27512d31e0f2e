// The four shape tests of the flag and quarter rests and the measures they score.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "recognition/engine/RleImage.h"
#include "recognition/notes/RestRecognizer.h"

namespace {

// One score term: adds 1 - |x - centre| when lo < x < hi.
struct TRange {
    // Both bounds are exclusive, which is why limits such as 1.01 and -0.01 are used: a measure of
    // exactly 1 or 0 still falls inside its range.
    double lo, hi, centre;
};

// Pairs ranges and values by index, so both lists must keep the same order. The sum is divided by
// N whatever the number of hits, so a term out of range costs its full share. A value inside its
// range but more than 1 from the centre lowers the sum: 1.8 in the range {0.19, 1.83, 0.664} adds
// -0.136.
template <size_t N> double Score(const std::array<TRange, N>& ranges, const std::array<double, N>& values) {
    double sum = 0;
    for (size_t i = 0; i < N; ++i)
        if (ranges[i].lo < values[i] && values[i] < ranges[i].hi)
            sum += 1.0 - std::abs(values[i] - ranges[i].centre);
    return sum / double(N);
}

// Truncates rather than rounds: a score of 0.879 gives 87.
int Confidence(double score) {
    return int(score * 100.0);
}

// The end of a flag-rest test: the confidence from the score, and on acceptance (a score of at least
// accept) the caller's box becomes the fitted one.
bool AcceptFlagRest(double score, double accept, const TPixelRect& fitted, TPixelRect& box, int& confidence) {
    // Written before the acceptance check, so a refused box still reports how close it came.
    confidence = Confidence(score);
    if (score < accept)
        return false;
    box = fitted;
    return true;
}

constexpr double kAspectWidth = 1.12;       // spacings: the width a rest's aspect is measured against
constexpr double kHeightUnit = 0.85;        // spacings per height step of the height ratio
constexpr double kLineDistance = 0.3;       // spacings: a full row this near a line is a stave line
constexpr double kFullRow = 0.85;           // of the width: a row this full belongs to the bottom bar
constexpr double kMaxRoughJumpRatio = 0.75; // of a spacing: column step called rough (spacings of 20 and up)
constexpr int kRoughSpacing = 20;           // pixels: below this spacing the rough step is one spacing
constexpr double kRiseStep = 0.3;           // spacings: a column rise this large opens a rise
constexpr double kShelfRun = 1.3;           // spacings: a shelf's run is narrower than this
constexpr double kShelfStart = 1.5;         // spacings below the top where the lower shelf search starts
constexpr double kUpperShelfStart = 0.3;    // spacings below the top where the upper shelf search starts
constexpr double kThinStroke = 0.3;         // spacings: a vertical stroke at most this wide
constexpr double kStrokeStep = 0.05;        // spacings: the stroke's ends moving more than this make a step
constexpr double kMaxStroke = 1.0;          // spacings: a longer thin vertical stroke is no quarter rest

// Quarter rest.
constexpr double kQuarterAccept = 0.835;   // the score must exceed this
constexpr double kQuarterSecondLook = 0.7; // from this score on the untrimmed box is scored again
constexpr double kEmptyRowsShare = 0.05;   // of the height: empty rows allowed
constexpr double kHalfFullRow = 0.5;       // of the width: a row this full is cut off the bottom
constexpr int kBottomStep = 4;             // rows per step of the bottom cut
constexpr double kSideRun = 2.0;           // spacings: runs narrower than this widen the sides
constexpr double kOutsideMargin = 0.1;     // spacings left out at both ends of the gap check
// The order is that of the list in TestQuarterRest, where the open rows come before the open
// columns, the reverse of the flag rests. With 13 terms of at most 1 each, two misses can still
// pass (11/13 = 0.846) but three cannot (10/13 = 0.769).
constexpr std::array<TRange, 13> kQuarterRanges{{{0.79, 1.432, 1.16},
                                                 {0.526, 1.006, 0.91},
                                                 {0.923, 1.01, 0.999},
                                                 {0.69, 1.01, 0.98},
                                                 {0.133, 0.843, 0.429},
                                                 {0.699, 1.725, 1.274},
                                                 {0.022, 0.615, 0.374},
                                                 {0.601, 1.288, 1.001},
                                                 {-0.01, 0.43, 0.24},
                                                 {-0.01, 0.724, 0.271},
                                                 {0.01, 0.524, 0.313},
                                                 {0.305, 1.14, 0.725},
                                                 {-1e300, 1e300, 0.2}}}; // the stroke term always counts

// Eighth rest.
constexpr double kEighthAccept = 0.87;
constexpr double kEighthTopShare = 0.2; // of the height: rows searched for a thin top row
constexpr double kThinTopRow = 0.2;     // spacings: a top row with less ink is cut
constexpr double kRightLook = 0.2;      // of the width: columns right of the box in the empty-row check
constexpr double kEmptyRowShare = 0.1;  // of the height: this many empty rows refuse
constexpr double kStemBelowBall = 0.5;  // spacings: the stem starts at most this far below the ball
constexpr double kFullTopRow = 0.9;     // of the width: a top row this full below the stave refuses
constexpr int kStemRightOfBall = 2;     // pixels: the stem starts at most this far right of the ball
// Terms: height ratio, aspect, open columns, open rows, then height, width and fill of the ball,
// then height and width of the stem. One miss leaves at most 8/9 = 0.889, enough for acceptance;
// two leave 0.778, which is not.
constexpr std::array<TRange, 9> kEighthRanges{{{0.84, 1.31, 1.034},
                                               {0.57, 1.01, 0.926},
                                               {0.93, 1.01, 1},
                                               {0.86, 1.01, 1},
                                               {0.19, 1.83, 0.664},
                                               {0.29, 0.93, 0.586},
                                               {0.7, 1.01, 1},
                                               {0.39, 1.51, 1},
                                               {-0.01, 0.456, 0.242}}};

// Sixteenth rest.
constexpr double kSixteenthAccept = 0.85;
constexpr double kBallWidthDifference = 0.5; // of the wider ball: the balls differ by less
// After the four common measures come upper ball, lower ball and stem. One miss leaves at most
// 11/12 = 0.917, two leave 0.833, just under the accepting score. The narrow third range loses its
// term for a single solid column unless the box is more than 100 columns wide.
constexpr std::array<TRange, 12> kSixteenthRanges{{{0.83, 1.245, 1.098},
                                                   {0.64, 1.01, 0.882},
                                                   {0.99, 1.01, 1},
                                                   {0.79, 1.01, 1},
                                                   {0.46, 0.851, 0.625},
                                                   {0.39, 0.81, 0.567},
                                                   {0.732, 1.01, 0.865},
                                                   {0.39, 0.82, 0.631},
                                                   {0.39, 0.973, 0.599},
                                                   {0.69, 1.01, 0.836},
                                                   {0.89, 1.91, 1.611},
                                                   {0.08, 0.41, 0.21}}};

// Thirty-second rest.
constexpr double kThirtySecondAccept = 0.88;
constexpr double kStemToLowerBall = 0.3; // spacings: the stem starts this near the lower ball's bottom
// After the four common measures come upper, middle and lower ball, then the stem. One miss leaves
// at most 14/15 = 0.933, two leave 0.867 and refuse, so changing one range shifts how much the
// other terms must deliver.
constexpr std::array<TRange, 15> kThirtySecondRanges{{{0.99, 1.31, 1.15},
                                                      {0.49, 0.91, 0.882},
                                                      {0.99, 1.01, 1},
                                                      {0.99, 1.01, 1},
                                                      {0.34, 0.76, 0.625},
                                                      {0.434, 0.81, 0.567},
                                                      {0.732, 1.01, 0.865},
                                                      {0.34, 0.81, 0.625},
                                                      {0.434, 0.81, 0.567},
                                                      {0.732, 1.01, 0.865},
                                                      {0.34, 0.76, 0.625},
                                                      {0.434, 0.81, 0.567},
                                                      {0.732, 1.01, 0.865},
                                                      {0.79, 1.31, 0.9},
                                                      {0.09, 0.41, 0.21}}};

} // namespace

// Returns the share of columns that are not black over the full height, so the result falls as
// solid columns appear: one solid column out of 40 gives 0.975. A box without width gives 0, which
// lies outside the open-column range of all four tests.
double CRestRecognizer::MeasureSolidColumns(const TPixelRect& box) {
    const int width = box.right - box.left, height = box.bottom - box.top;
    if (width <= 0)
        return 0;
    const std::vector<int>& columns = ProjectColumns(box);
    const auto solid = std::count_if(columns.begin(), columns.end(), [&](int c) { return c >= height; });
    return 1.0 - double(solid) / width;
}

// Counterpart of MeasureSolidColumns for rows, except that a full row close to a stave line is not
// held against the box, since the line itself can fill it.
double CRestRecognizer::MeasureSolidRows(const TPixelRect& box) {
    const int width = box.right - box.left, height = box.bottom - box.top;
    if (height <= 0)
        return 0;
    // The line heights are taken once, at the middle column of the box, and serve for its whole
    // width.
    const TStaveLines lines = LinesAt((box.left + box.right) / 2);
    const std::vector<int>& rows = ProjectRows(box);
    int solid = 0;
    for (int i = 0; i < height; ++i) {
        if (rows[size_t(i)] < width)
            continue;
        bool farFromLines = true;
        // The row must keep its distance from all five lines to count as solid. With a spacing of
        // 20, a full row 5 pixels from a line is ignored and one 6 pixels away counts.
        for (int k = 0; k < 5; ++k)
            farFromLines =
                farFromLines && std::abs(box.top + i - lines.GetLineY(k)) >= kLineDistance * Spacing();
        solid += farFromLines ? 1 : 0;
    }
    return 1.0 - double(solid) / height;
}

// Fills the four measures that all the tests share and stores the box size in m_height and
// m_width. k is the number of height steps expected of the rest: with k = 3 and a spacing of 20, a
// height of 51 pixels gives a ratio of 1.
void CRestRecognizer::MeasureCommon(const TPixelRect& box, double k, TShapeMeasures& m) {
    const int sp = Spacing();
    m_height = box.bottom - box.top;
    m_width = box.right - box.left;
    // The ratio is folded to at most 1, so too wide and too narrow both lower it: at a spacing of
    // 25 the reference width is 28, and a width of 35 gives 1.25, folded to 0.8. A zero width
    // gives 0 instead of a division by zero.
    const double a = m_width / (kAspectWidth * sp);
    m.aspect = a > 0 ? std::min(a, 1.0 / a) : 0.0;
    m.heightRatio = m_height / (k * kHeightUnit * sp);
    m.openColumns = MeasureSolidColumns(box);
    m.openRows = MeasureSolidRows(box);
}

// Compares neighbouring column counts. One jump beyond j is enough to call the profile rough;
// otherwise it takes a second separate rise, that is, two humps side by side.
bool CRestRecognizer::IsProfileRough(const TPixelRect& box) {
    const int sp = Spacing();
    if (box.right - box.left <= 1)
        return false;
    // The limit drops at the threshold: a spacing of 19 allows steps of 19, a spacing of 20 only
    // steps of 15.
    const int j = sp < kRoughSpacing ? sp : int(kMaxRoughJumpRatio * sp);
    const int t = int(kRiseStep * sp);
    const std::vector<int>& columns = ProjectColumns(box);
    int rises = 0;
    bool open = false;
    for (size_t i = 1; i < columns.size(); ++i) {
        const int p = columns[i - 1], q = columns[i];
        if (p < q - j || p > q + j)
            return true;
        // A rise stays open until one step falls by more than t, so several steep steps up the
        // same slope count once. Slopes made of steps of t or less neither open nor close a rise.
        if (!open && p < q - t) {
            open = true;
            ++rises;
        } else if (open && p > q + t) {
            open = false;
        }
    }
    return rises > 1;
}

// Looks for the lower shelf first, then places the thin row and the upper shelf relative to it.
// The early returns leave fields untouched, so m_quarterExtra must be reset before the call.
void CRestRecognizer::MeasureShelves(const TPixelRect& box) {
    const int sp = Spacing();
    TQuarterMeasures& m = m_quarterExtra;
    const int start = box.top + int(kShelfStart * sp);
    const int n = box.bottom - start;
    if (n <= 0)
        return;
    const int middle = (box.left + box.right) / 2;
    int best = 0, shelfRow = -1;
    for (int y = box.bottom - 1; y >= start; --y) {
        const int count = RowBlack(y, box.left, box.right);
        int s, e;
        RowRun(y, middle, s, e);
        // The scan runs upward and asks for strictly more ink, so the lowest of equally dark rows
        // wins. The limit on the run through the middle keeps wide bars from being taken for the
        // shelf.
        if (count > best && e - s < kShelfRun * sp) {
            best = count;
            shelfRow = y;
        }
    }
    if (shelfRow < 0)
        return;
    // The numerator reduces to box.bottom - shelfRow, in units of two spacings: with a spacing of
    // 20, a shelf 30 rows above the bottom gives 0.75.
    m.lowerShelfOffset = double(n - (shelfRow - start)) / (2.0 * sp);
    m.lowerShelfInk = double(best) / sp;

    // The thin row is sought in the one spacing right above the shelf, and its offset counts down
    // from the start of that stretch. The topmost of equally thin rows wins.
    const int thinFirst = std::max(box.top, shelfRow - sp);
    int least = -1, leastRow = thinFirst;
    for (int y = thinFirst; y < shelfRow; ++y) {
        const int count = RowBlack(y, box.left, box.right);
        if (least < 0 || count < least) {
            least = count;
            leastRow = y;
        }
    }
    if (least >= 0) {
        m.thinRowOffset = double(leastRow - thinFirst) / (2.0 * sp);
        m.thinRowInk = double(least) / sp;
    }

    const int upperFirst = box.top + int(kUpperShelfStart * sp);
    // Ending a full spacing above the lower shelf keeps the same dark rows from being measured
    // twice. In a low box the stretch is empty, the loop does not run and the upper shelf fields
    // keep their reset values.
    const int upperLast = shelfRow - sp;
    const int rows = upperLast - upperFirst + 1;
    best = 0;
    for (int y = upperLast; y >= upperFirst; --y) {
        const int count = RowBlack(y, box.left, box.right);
        int s, e;
        if (count > best && FirstBlackRun(y, box.left, box.right, s, e) && e - s < kShelfRun * sp) {
            best = count;
            m.upperShelfOffset = double(rows - (y - upperFirst)) / (2.0 * sp);
            m.upperShelfInk = double(count) / sp;
        }
    }
}

// Measures the tallest column, where it last occurs, and how far a later rise to its right falls
// short of it.
void CRestRecognizer::MeasureColumnPeak(const TPixelRect& box) {
    const int sp = Spacing();
    const std::vector<int>& columns = ProjectColumns(box);
    if (columns.empty())
        return;
    const int peak = *std::max_element(columns.begin(), columns.end());
    int first = -1, last = -1;
    for (int i = 0; i < int(columns.size()); ++i) {
        if (columns[size_t(i)] == peak) {
            last = i;
            if (first < 0)
                first = i;
        }
    }
    TQuarterMeasures& m = m_quarterExtra;
    m.lastPeakColumn = double(last) / sp;
    m.peakHeight = double(peak) / (2.0 * sp);
    m.peakSpread = last - first;
    // The highest column that climbs by more than one pixel right of the first peak yet stays
    // below the peak. A peak of 40 followed by a rise to 30 gives a dip of 0.25; without such a
    // rise the dip is 0.
    int rising = -1;
    for (int i = first + 1; i < int(columns.size()); ++i) {
        const int c = columns[size_t(i)];
        if (c > columns[size_t(i - 1)] + 1 && c < peak)
            rising = std::max(rising, c);
    }
    m.peakDip = rising >= 0 && peak > 0 ? double(peak - rising) / peak : 0.0;
}

// Follows one black run down the box and returns the length, in spacings, of the longest stretch
// that starts thin and does not step sideways. TestQuarterRest refuses the box when this exceeds
// kMaxStroke: 24 rows at a spacing of 20 give 1.2.
double CRestRecognizer::MeasureVerticalStroke(const TPixelRect& box) {
    const int sp = Spacing();
    // At least one pixel, so that at small spacings a jitter of a single pixel does not break the
    // stroke.
    const double stepLimit = std::max(1.0, kStrokeStep * sp);
    const int lowerHalf = (box.top + box.bottom) / 2;
    int curStart = 0, curEnd = 0;
    bool haveRun = false;
    int stepStart = 0, stepEnd = 0;
    bool counting = false;
    int count = 0, firstRow = 0, lastRow = 0, longest = 0;
    for (int y = box.top; y < box.bottom; ++y) {
        int s = 0, e = 0;
        bool found = false;
        // Looking at the middle of the last accepted run first keeps the trace on the same stroke
        // when other ink lies to its left.
        if (haveRun) {
            found = RowRun(y, (curStart + curEnd) / 2, s, e);
        }
        if (!found)
            found = FirstBlackRun(y, box.left, box.right, s, e);
        if (!found || s < box.left || e > box.right)
            continue; // the current run stays
        curStart = s;
        curEnd = e;
        if (!haveRun) {
            haveRun = true;
            stepStart = s;
            stepEnd = e;
        }
        // Both ends must have moved, so a stroke that merely thickens on one side goes on. The
        // reference is the run at the last step, not the row above, so a slow slant adds up until
        // it counts as a step.
        const bool step = std::abs(s - stepStart) > stepLimit && std::abs(e - stepEnd) > stepLimit;
        if (step) {
            // A finished stretch counts only if it reaches the lower half of the box; the stretch
            // still open after the last row is taken without this check.
            if (counting && count > longest && (firstRow >= lowerHalf || lastRow >= lowerHalf))
                longest = count;
            counting = false;
            stepStart = s;
            stepEnd = e;
        }
        // Thinness is asked for only at the start of a stretch; later rows may be wider and still
        // count.
        if (!counting && e - s <= kThinStroke * sp) {
            counting = true;
            count = 0;
            firstRow = y;
        }
        if (counting) {
            ++count;
            lastRow = y;
        }
    }
    if (counting && count >= longest)
        longest = count;
    return double(longest) / sp;
}

// Cuts a bar off the bottom, row by row, leaving at least three rows. Looking at three rows lets
// the cut pass one or two thinner rows below the bar: with a bottom of 100 and row 97 full, rows
// 97 to 99 all go.
void CRestRecognizer::TrimFlagBottom(TPixelRect& box) {
    const int width = box.right - box.left;
    if (width <= 0)
        return;
    auto full = [&](int y) {
        return y >= box.top && double(RowBlack(y, box.left, box.right)) / width > kFullRow;
    };
    while (box.bottom - box.top > 3) {
        const int r = box.bottom - 1;
        if (!(full(r) || full(r - 1) || full(r - 2)))
            break;
        --box.bottom;
    }
}

// Trims a copy of the box, refuses plainly wrong shapes, then scores it in up to two passes. The
// caller's box changes only on acceptance; confidence stays as it was if the refusal comes before
// the first score.
bool CRestRecognizer::TestQuarterRest(TPixelRect& box, int& confidence) {
    const int sp = Spacing();
    const TPixelRect incoming = box;
    TPixelRect b = box;
    // True when the run at the left edge continues past the right edge, as for a bar crossing the
    // whole box.
    auto spans = [&](int y) {
        int s, e;
        return RowRun(y, b.left, s, e) && s <= b.left && e > b.right;
    };
    while (b.top + 1 < b.bottom && (spans(b.top) || spans(b.top + 1) || spans(b.top + 2)))
        ++b.top;
    if (IsProfileRough(b))
        return false;
    {
        const std::vector<int>& rows = ProjectRows(b);
        const int height = b.bottom - b.top;
        double empty = 0;
        for (int i = height - 1; i >= 0; --i) {
            // Each empty row adds its share of the height, wherever it lies: in a box of 50 rows
            // two are allowed (0.04) and the third refuses (0.06).
            if (rows[size_t(i)] == 0) {
                empty += 1.0 / height;
                if (empty > kEmptyRowsShare)
                    return false;
            }
        }
    }
    while (b.bottom - kBottomStep > b.top &&
           RowBlack(b.bottom - 1, b.left, b.right) >= kHalfFullRow * (b.right - b.left))
        b.bottom -= kBottomStep;
    {
        // Follows the stroke upward from the bottom, recentring on each run, and widens the box
        // where the stroke leans out of it. The sides never move inward.
        int middle = (b.left + b.right) / 2;
        int prevStart = 0, prevEnd = 0;
        bool havePrev = false;
        for (int y = b.bottom - 1; y >= b.top; --y) {
            int s, e;
            if (!RowRun(y, middle, s, e)) {
                havePrev = false;
                continue;
            }
            if (havePrev && e - s < kSideRun * sp && prevEnd - prevStart < kSideRun * sp) {
                int s2, e2;
                // The column is the mean of the two run centres: runs 10 to 20 and 12 to 22 give
                // 64 / 4 = 16. Asking for a narrow run in the row above as well keeps a wide bar
                // from stretching the box.
                if (RowRun(y - 1, (s + e + prevStart + prevEnd) / 4, s2, e2) && e2 - s2 < kSideRun * sp) {
                    b.left = std::min(b.left, s);
                    b.right = std::max(b.right, e);
                }
            }
            prevStart = s;
            prevEnd = e;
            havePrev = true;
            middle = (s + e) / 2;
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        m_quarterPasses = pass + 1;
        // The measuring methods may return early without writing, so values of the first pass
        // would otherwise leak into the second.
        m_quarterExtra = TQuarterMeasures{};
        MeasureCommon(b, 3, m_quarter);
        m_quarterExtra.verticalStroke = MeasureVerticalStroke(b);
        if (m_quarterExtra.verticalStroke > kMaxStroke)
            return false;
        MeasureShelves(b);
        MeasureColumnPeak(b);
        const TQuarterMeasures& q = m_quarterExtra;
        m_quarter.score =
            Score(kQuarterRanges,
                  {m_quarter.heightRatio, m_quarter.aspect, m_quarter.openRows, m_quarter.openColumns,
                   q.lastPeakColumn, q.peakHeight, q.lowerShelfOffset, q.lowerShelfInk, q.thinRowOffset,
                   q.thinRowInk, q.upperShelfOffset, q.upperShelfInk, q.verticalStroke});
        confidence = Confidence(m_quarter.score);
        if (m_quarter.score > kQuarterAccept)
            break;
        if (pass == 0 && m_quarter.score >= kQuarterSecondLook) {
            // Trimming may have cut off part of the rest. If the second pass succeeds, the
            // untrimmed box is the one handed back.
            b = incoming; // a second look at the box as it came in
            continue;
        }
        return false;
    }
    const TStaveLines lines = LinesAt((b.left + b.right) / 2);
    // Wholly above or below the stave, a single empty row between the margins refuses the box.
    // Confidence already holds the passing score here, so the return value alone tells the
    // refusal.
    if (b.top >= LastLineY(lines) || b.bottom <= lines.GetLineY(0)) {
        const int margin = int(kOutsideMargin * sp);
        for (int y = b.top + margin; y < b.bottom - margin; ++y)
            if (RowBlack(y, b.left, b.right) == 0)
                return false;
    }
    box = b;
    return true;
}

bool CRestRecognizer::TestEighthRest(TPixelRect& box, int& confidence) {
    const int sp = Spacing();
    TPixelRect b = box;
    TrimFlagBottom(b);
    {
        // Drops loose ink under a gap. Scanning upward until four inked rows follow each other,
        // the bottom moves to the highest empty row met: with a bottom of 100, row 97 empty and
        // rows 93 to 96 inked, the new bottom is 97.
        int run = 0, lastEmpty = -1;
        for (int y = b.bottom - 1; y >= b.top; --y) {
            if (RowBlack(y, b.left, b.right) == 0) {
                lastEmpty = y;
                run = 0;
            } else if (++run == 4) {
                break;
            }
        }
        if (lastEmpty > b.top)
            b.bottom = lastEmpty;
    }
    {
        // The last thin row in the top fifth becomes the new top and itself stays in the box. At a
        // spacing of 20, thin means fewer than 4 black pixels.
        const int rows = int(kEighthTopShare * (b.bottom - b.top - 1));
        int top = b.top;
        for (int i = 0; i < rows; ++i)
            if (RowBlack(b.top + i, b.left, b.right) < kThinTopRow * sp)
                top = b.top + i;
        b.top = top;
    }
    if (b.IsEmpty())
        return false;
    {
        const int height = b.bottom - b.top;
        // The look to the right gives a row that is empty inside the box a chance to show ink just
        // beyond it.
        const std::vector<int>& rows =
            ProjectRows(TPixelRect{b.left, b.top, b.right + int(kRightLook * (b.right - b.left)), b.bottom});
        const auto empty = std::count(rows.begin(), rows.end(), 0);
        // With a height of 45, four empty rows refuse. Below a height of 10 the limit rounds down
        // to 0, and the first condition keeps a box without empty rows from being refused.
        if (empty > 0 && empty >= int(std::floor(kEmptyRowShare * height)))
            return false;
    }
    if (IsProfileRough(b))
        return false;
    m_height = b.bottom - b.top;
    m_width = b.right - b.left;
    // Parts are shared between the tests, so those of an earlier test must be cleared before the
    // searches.
    m_stem = TPart{};
    m_lowerBall = TPart{};
    FindEighthBall(b);
    TraceStem(b);
    const TPixelRect& ball = m_lowerBall.box;
    const TPixelRect& stem = m_stem.box;
    // The stem may start any distance above the ball's bottom but not far below it, and must be
    // narrower and taller than the ball.
    if (!(stem.top - ball.bottom <= kStemBelowBall * sp && stem.Width() < ball.Width() &&
          stem.Height() > ball.Height()))
        return false;
    const TStaveLines lines = LinesAt((b.left + b.right) / 2);
    if (b.bottom >= lines.GetLineY(0) && b.top >= LastLineY(lines)) {
        const int width = b.right - b.left;
        for (int i = 0; i < 2; ++i)
            if (double(RowBlack(b.top + i, b.left, b.right)) / width > kFullTopRow)
                return false;
    }
    if (stem.left > ball.right + kStemRightOfBall)
        return false;
    MeasureCommon(b, 2, m_eighth);
    m_eighth.score = Score(kEighthRanges, {m_eighth.heightRatio, m_eighth.aspect, m_eighth.openColumns,
                                           m_eighth.openRows, m_lowerBall.height, m_lowerBall.width,
                                           m_lowerBall.fill, m_stem.height, m_stem.width});
    return AcceptFlagRest(m_eighth.score, kEighthAccept, b, box, confidence);
}

// Same course as the eighth rest with two balls: trim, trace the stem, find the balls, check how
// the parts lie, then score. A refusal before the score leaves confidence unchanged.
bool CRestRecognizer::TestSixteenthRest(TPixelRect& box, int& confidence) {
    const int sp = Spacing();
    TPixelRect b = box;
    TrimFlagBottom(b);
    if (b.IsEmpty())
        return false;
    m_stem = m_upperBall = m_middleBall = m_lowerBall = TPart{};
    TraceStem(b);
    MeasureCommon(b, 3, m_sixteenth);
    FindUpperBall16(b);
    if (m_upperBall.box.Height() == 0)
        FindUpperBall16(b);
    FindLowerBall16(b);
    const TPixelRect& upper = m_upperBall.box;
    const TPixelRect& lower = m_lowerBall.box;
    const TPixelRect& stem = m_stem.box;
    // Widths of 20 and 11 pass (9 < 10), 20 and 10 do not. Two balls of zero width also fail,
    // because the comparison is strict.
    const int wider = std::max(upper.Width(), lower.Width());
    if (!(std::abs(upper.Width() - lower.Width()) < kBallWidthDifference * wider &&
          upper.left >= lower.left && std::abs(stem.top - lower.bottom) < kStemBelowBall * sp &&
          stem.Width() < lower.Width() && stem.Height() >= lower.Height()))
        return false;
    const TShapeMeasures& m = m_sixteenth;
    m_sixteenth.score =
        Score(kSixteenthRanges, {m.heightRatio, m.aspect, m.openColumns, m.openRows, m_upperBall.height,
                                 m_upperBall.width, m_upperBall.fill, m_lowerBall.height, m_lowerBall.width,
                                 m_lowerBall.fill, m_stem.height, m_stem.width});
    return AcceptFlagRest(m_sixteenth.score, kSixteenthAccept, b, box, confidence);
}

// Expects four height steps, 68 pixels at a spacing of 20, and three balls. The ball sizes are not
// compared with each other; the score has to sort out poor ones.
bool CRestRecognizer::TestThirtySecondRest(TPixelRect& box, int& confidence) {
    const int sp = Spacing();
    TPixelRect b = box;
    TrimFlagBottom(b);
    if (b.IsEmpty())
        return false;
    m_stem = m_upperBall = m_middleBall = m_lowerBall = TPart{};
    TraceStem(b);
    MeasureCommon(b, 4, m_thirtySecond);
    FindUpperBall32(b);
    if (m_upperBall.box.Height() == 0)
        FindUpperBall32(b);
    FindMiddleBall32(b);
    FindLowerBall32(b);
    // At a spacing of 20 the stem may start up to 6 pixels above or below the lower ball's bottom.
    if (!(std::abs(m_stem.box.top - m_lowerBall.box.bottom) <= kStemToLowerBall * sp))
        return false;
    const TShapeMeasures& m = m_thirtySecond;
    // A ball whose height, width and fill all miss their ranges leaves at most 12/15 = 0.8, below
    // the accepting score, so all three balls must be at least partly convincing.
    m_thirtySecond.score =
        Score(kThirtySecondRanges,
              {m.heightRatio, m.aspect, m.openColumns, m.openRows, m_upperBall.height, m_upperBall.width,
               m_upperBall.fill, m_middleBall.height, m_middleBall.width, m_middleBall.fill,
               m_lowerBall.height, m_lowerBall.width, m_lowerBall.fill, m_stem.height, m_stem.width});
    return AcceptFlagRest(m_thirtySecond.score, kThirtySecondAccept, b, box, confidence);
}
