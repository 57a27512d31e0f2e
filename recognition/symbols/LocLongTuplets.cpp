// Tuplets: numbers over and under beam groups, square brackets whole or in halves, halves beside numbers
// read alone, curved brackets, and their hand-over to the page result.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "recognition/engine/Box.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/Stave.h"
#include "recognition/notes/LocBeamPage.h"
#include "recognition/notes/LocBeamRuns.h"
#include "recognition/notes/LocBeamTrace.h"
#include "recognition/notes/LocMgrBeam.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocLongLocalizer.h"
#include "recognition/symbols/LocPageHub.h"
#include "recognition/symbols/Tuplet.h"

namespace {

// ---- Thresholds of the tuplet searches

// ReadNumber: a search box sharing at least this much (per mille of its area) with a time signature holds
// that signature's digits, not a tuplet number.
constexpr int64_t kTimeSignatureOverlapPerMille = 500;
// ReadNumber: a number of the hub's list stands for the search box when their overlap exceeds this share
// (per mille) of the smaller of the two areas.
constexpr int64_t kListedNumberOverlapPerMille = 599;
// ReadNumber: a content run is at most this many spacings (S) wide; wider runs are lines or beams.
constexpr double kContentRunSpacings = 1.7;
// ReadNumber: boxes from S to this many spacings (S) high are read.
constexpr int kReadableSpacings = 3;
// ReadNumber: the numbers a tuplet may carry.
constexpr int kMinNumber = 2;
constexpr int kMaxNumber = 10;
// ReadNumber: the second digit's box lies this fraction (1 / n) of the first digit's width beside it.
constexpr int kSecondDigitGapDivisor = 4;
// A number below 2 stands for a triplet whose number was misread.
constexpr int kDefaultNumber = 3;

// FindBeamTuplet: the search boxes are two spacings (S) high.
constexpr int kNumberBoxSpacings = 2;
// FindBeamTuplet: the third box is narrowed by this many head widths (the stave's second mean) per side.
constexpr double kNarrowHeadWidths = 1.25;
// FindBeamTuplet: ... and is at least this many spacings (S) wide.
constexpr double kMinNumberBoxSpacings = 1.5;
// FindBeamTuplet: the box of the hub's numbers reaches a third of a spacing (S / n) beyond the stems.
constexpr int kListBoxWideningDivisor = 3;
// FindBeamTuplet: a number whose middle lies more than this many head widths (W) from the middle of its
// group's stems stands over part of the group.
constexpr int kOffMiddleHeadWidths = 1;
// The beam levels searched: 1 .. 5 on each side of the beam line.
constexpr int kMaxBeamLevel = 5;

// Brackets: a segment shorter than this many head widths (W) is no bracket.
constexpr double kMinBracketHeadWidths = 1.5;
// Brackets: the hooks are looked for in this fraction of a head width (W) at each end.
constexpr double kHookZoneHeadWidths = 0.3;
// Brackets: a column run through the line taller than this many spacings (S) is a stem or barline.
constexpr double kMaxCrossingSpacings = 0.6;
// Brackets: the longer hook is at least this many pixels ...
constexpr int kMinHookPixels = 9;
// ... and at most this many spacings (S).
constexpr double kMaxHookSpacings = 1.5;

// FindBracketAroundNumber: the bracket's line is looked for in the rows within a number's height / n of
// its middle.
constexpr int kBracketRowsDivisor = 4;

// Pairing halves: vertical middles less than this many beam thicknesses (B) apart ...
constexpr int kPairRowsBeams = 2;
// ... and a horizontal gap below this many head widths (W).
constexpr int kPairGapHeadWidths = 3;

// ExtendLine: a column run at least 2T/5 + 2 high (T the stave's line band) is no longer part of the line.
constexpr int kLineThicknessNumerator = 2;
constexpr int kLineThicknessDenominator = 5;
constexpr int kLineThicknessExtra = 2;
// ExtendLine with gap crossing: white gaps narrower than these (pixels) are crossed at the left and the
// right end.
constexpr int kLeftGapPixels = 3;
constexpr int kRightGapPixels = 5;

// CompleteTuplets: the second half starts within this many head widths (W) of the first ...
constexpr int kCompleteReachHeadWidths = 10;
// ... and the gaps beside the number differ by less than this many times the smaller one; with one gap
// empty the other stays below kEmptyGapHeadWidths head widths (W).
constexpr int kGapBalanceFactor = 5;
constexpr int kEmptyGapHeadWidths = 2;

// RemoveArcsUnderTuplets: an arc whose box lies on a bracket half by more than this share (per mille) of
// its area is the bracket, not a slur.
constexpr int64_t kArcOnBracketPerMille = 499;

// Numbers beside which a bracket half is looked for: the usual tuplets.
constexpr bool IsBesideNumber(int value) {
    return value == 3 || value == 5 || value == 6;
}

int64_t Area(const TPixelRect& r) {
    return r.IsEmpty() ? 0 : int64_t(r.Width()) * r.Height();
}

// The common part of two rectangles; empty when they do not share a pixel.
TPixelRect Intersection(const TPixelRect& a, const TPixelRect& b) {
    TPixelRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    return r.IsEmpty() ? TPixelRect{} : r;
}

bool Intersects(const TPixelRect& a, const TPixelRect& b) {
    return !Intersection(a, b).IsEmpty();
}

TPixelRect Union(const TPixelRect& a, const TPixelRect& b) {
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

TBox ToBox(const TPixelRect& r) {
    return TBox{r.left, r.top, r.Width(), r.Height()};
}

bool InsidePage(const TPixelRect& r, const CRleImage& image) {
    return !r.IsEmpty() && r.left >= 0 && r.top >= 0 && r.right <= image.GetWidth() &&
           r.bottom <= image.GetHeight();
}

// The rows of a bracket half whose line lies on row y and whose hook of length hook leaves it downwards
// (down) or upwards: from the line to the hook's end, both included.
void HalfRows(int y, int hook, bool down, int& top, int& bottom) {
    if (down) {
        top = y;
        bottom = y + hook + 1;
    } else {
        top = y - hook;
        bottom = y + 1;
    }
}

// The stave measures that params give, and the page size from the image when params hold none.
TLongStaveGeometry MeasuresOf(const CLocStaveParams& params, const CRleImage& image) {
    TLongStaveGeometry g = TLongStaveGeometry::Of(params);
    g.pageWidth = image.GetWidth();
    g.pageHeight = image.GetHeight();
    return g;
}

// The value of a recognised character read as a digit: '0' .. '9', and 'O' or 'o' for 0; -1 otherwise.
int DigitValue(const std::string& text) {
    if (text.size() != 1)
        return -1;
    const char c = text[0];
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c == 'O' || c == 'o')
        return 0;
    return -1;
}

} // namespace

// ---- Reading numbers

namespace {

// The reading of one number: the boxes already given to the text recogniser, so that none is read twice.
struct TNumberReading {
    std::vector<TPixelRect> tried;
    bool WasTried(const TPixelRect& r) const {
        return std::find(tried.begin(), tried.end(), r) != tried.end();
    }
};

// The content of a search box as the number reader sees it: rows and columns of runs that may belong to
// digits. Stave-line rows are passed over.
class CContentScan {
public:
    CContentScan(const CRleImage& image, const CLocStaveParams& params, const TLongStaveGeometry& g)
        : m_image(image), m_params(params) {
        m_maxRun = int(kContentRunSpacings * g.S);
        m_lineBand = g.L > 0 ? g.T / g.L : 0;
    }

    // True when row y lies within T/L of a line of the stave at column x.
    bool IsStaveLineRow(int x, int y) const {
        const TStave* stave = m_params.GetStave();
        if (stave == nullptr)
            return false;
        const TStaveLines lines = StaveLinesAt(*stave, x);
        for (int i = 0; i < lines.lineCount; ++i)
            if (std::abs(lines.y[size_t(i)] - y) <= m_lineBand)
                return true;
        return false;
    }

    // The columns [left, right) of row y covered by content runs that overlap the box's columns; false when
    // the row holds none.
    bool RowContent(const TPixelRect& box, int y, int& left, int& right) const {
        left = std::numeric_limits<int>::max();
        right = std::numeric_limits<int>::min();
        int x = std::max(box.left, 0);
        const int end = std::min(box.right, m_image.GetWidth());
        while (x < end) {
            const TImageRun run = RowRunAt(m_image, x, y);
            const int next = std::max(run.end, x + 1);
            if (run.black && run.end - run.start <= m_maxRun) {
                left = std::min(left, std::max(run.start, box.left));
                right = std::max(right, std::min(run.end, box.right));
            }
            x = next;
        }
        return left < right;
    }

    // Row y as content (1), stave line (0) or empty (-1).
    int RowKind(const TPixelRect& box, int y, int& left, int& right) const {
        if (y < 0 || y >= m_image.GetHeight())
            return -1;
        if (IsStaveLineRow((box.left + box.right) / 2, y))
            return 0;
        return RowContent(box, y, left, right) ? 1 : -1;
    }

private:
    const CRleImage& m_image;
    const CLocStaveParams& m_params;
    int m_maxRun = 0;
    int m_lineBand = 0;
};

} // namespace

namespace {

// Reads the digits of the box (steps of ReadNumber after the list look-up): the first digit found in the
// boxes derived from the box's content and, unless singleDigit, a second one beside it. The value read
// (0 .. 99), or -1; result becomes the digits' box.
int ReadDigits(const CLocLongLocalizer& loc, TPixelRect& result, const TPixelRect& box,
               const CLocStaveParams& params, bool singleDigit, TNumberReading& state) {
    const CRleImage* image = loc.GetImage();
    result = {};
    const TLongStaveGeometry g = MeasuresOf(params, *image);
    if (box.IsEmpty() || g.S <= 0)
        return -1;
    const int64_t timeOverlap = loc.GetHub()->GetTimeSignManager().GetMaxOverlap(ToBox(box));
    if (timeOverlap * 1000 >= kTimeSignatureOverlapPerMille * Area(box))
        return -1;

    const CContentScan scan(*image, params, g);
    int left = 0, right = 0;

    // The content rows around the middle: walk up and down from the middle row; stave-line rows are passed
    // over, the first empty row after content ends the walk.
    const int middle = (box.top + box.bottom) / 2;
    int top = -1, bottom = -1;
    auto take = [&](int y) {
        top = top < 0 ? y : std::min(top, y);
        bottom = std::max(bottom, y + 1);
    };
    for (int y = middle; y < box.bottom; ++y) {
        const int kind = scan.RowKind(box, y, left, right);
        if (kind == 1)
            take(y);
        else if (kind < 0 && top >= 0)
            break;
    }
    bool seenAbove = top >= 0 && top <= middle;
    for (int y = middle - 1; y >= box.top; --y) {
        const int kind = scan.RowKind(box, y, left, right);
        if (kind == 1) {
            take(y);
            seenAbove = true;
        } else if (kind < 0 && seenAbove) {
            break;
        }
    }
    if (top < 0)
        return -1; // nothing in the box to read
    const TPixelRect shrunk{box.left, top, box.right, bottom};

    // The content may reach beyond the search box: stretch it while the rows go on holding content.
    TPixelRect stretched = shrunk;
    const int maxHeight = kReadableSpacings * g.S;
    for (int guard = 0; guard < maxHeight && stretched.top > 0; ++guard) {
        int y = stretched.top - 1;
        int kind = scan.RowKind(box, y, left, right);
        if (kind == 0 && y > 0 && scan.RowKind(box, y - 1, left, right) == 1)
            kind = 1;
        if (kind != 1)
            break;
        stretched.top = y;
    }
    for (int guard = 0; guard < maxHeight && stretched.bottom < image->GetHeight(); ++guard) {
        int y = stretched.bottom;
        int kind = scan.RowKind(box, y, left, right);
        if (kind == 0 && y + 1 < image->GetHeight() && scan.RowKind(box, y + 1, left, right) == 1)
            kind = 1;
        if (kind != 1)
            break;
        stretched.bottom = y + 1;
    }

    // The columns of the content over the whole search box.
    int xLeft = std::numeric_limits<int>::max(), xRight = std::numeric_limits<int>::min();
    for (int y = box.top; y < box.bottom; ++y)
        if (scan.RowKind(box, y, left, right) == 1) {
            xLeft = std::min(xLeft, left);
            xRight = std::max(xRight, right);
        }
    const TPixelRect trimmed = xLeft < xRight ? TPixelRect{xLeft, box.top, xRight, box.bottom} : TPixelRect{};

    const TPixelRect candidates[] = {shrunk, stretched, trimmed, Union(stretched, trimmed)};
    int first = -1;
    TPixelRect firstBox;
    // The first digit read in the box, taken when its box lies inside the page.
    auto takeDigit = [&](const std::vector<CLocLongLocalizer::TReadChar>& read) {
        for (const CLocLongLocalizer::TReadChar& c : read) {
            const int digit = DigitValue(c.text);
            if (digit < 0)
                continue;
            if (InsidePage(c.box, *image)) {
                first = digit;
                firstBox = c.box;
            }
            break;
        }
        return first >= 0;
    };
    std::vector<TPixelRect> read;
    for (const TPixelRect& candidate : candidates) {
        if (candidate.IsEmpty() || state.WasTried(candidate))
            continue;
        if (candidate.Height() > maxHeight || candidate.Height() < g.S)
            continue;
        state.tried.push_back(candidate);
        read.push_back(candidate);
        if (takeDigit(loc.ReadText(candidate)))
            break;
    }
    // A digit that a stave line crosses or touches reads as one glyph with the line: the boxes are read
    // again with the line erased.
    for (size_t i = 0; first < 0 && i < read.size(); ++i)
        takeDigit(loc.ReadTextOffLines(read[i], params));
    if (first < 0)
        return -1;
    result = firstBox;
    if (singleDigit)
        return first;

    // A second digit left or right of the first, a quarter of its width away.
    const int w = firstBox.Width();
    const int gap = w / kSecondDigitGapDivisor;
    TPixelRect digitBox;
    const TPixelRect leftBox{firstBox.left - gap - w, firstBox.top, firstBox.left - gap, firstBox.bottom};
    if (leftBox.left >= 0 && !state.WasTried(leftBox)) {
        const int d = ReadDigits(loc, digitBox, leftBox, params, true, state);
        if (d > 0) {
            result = Union(firstBox, digitBox);
            return first + 10 * d;
        }
    }
    const TPixelRect rightBox{firstBox.right + gap, firstBox.top, firstBox.right + gap + w, firstBox.bottom};
    if (rightBox.right <= image->GetWidth() && !state.WasTried(rightBox)) {
        const int e = ReadDigits(loc, digitBox, rightBox, params, true, state);
        if (e > 0) {
            result = Union(firstBox, digitBox);
            return e + 10 * first;
        }
    }
    return first;
}

} // namespace

int CLocLongLocalizer::ReadNumber(TPixelRect& result, const TPixelRect& searchBox, int direction,
                                  const CLocStaveParams& params, bool singleDigit) {
    (void)direction; // the side of the number is already in the search box
    result = {};
    const TLongStaveGeometry g = MeasuresOf(params, *m_image);
    TPixelRect box = searchBox;
    m_image->ClipRectToPage(box);
    if (box.IsEmpty() || g.S <= 0)
        return -1;

    // A time signature's digits are no tuplet number.
    const int64_t timeOverlap = m_hub->GetTimeSignManager().GetMaxOverlap(ToBox(box));
    if (timeOverlap * 1000 >= kTimeSignatureOverlapPerMille * Area(box))
        return -1;

    // A number that the hub read by itself stands for the box.
    for (const CLocDigitList::TDigit& digit : m_hub->GetDigitList().GetDigits()) {
        const TPixelRect digitBox = digit.box.ToRect();
        const int64_t smaller = std::min(Area(digitBox), Area(box));
        if (smaller > 0 &&
            Area(Intersection(digitBox, box)) * 1000 > kListedNumberOverlapPerMille * smaller) {
            result = digitBox;
            const int value = digit.value;
            return value >= kMinNumber && value <= kMaxNumber ? value : -1;
        }
    }

    TNumberReading reading;
    int value = ReadDigits(*this, result, box, params, singleDigit, reading);
    if (value < 0 && !singleDigit) {
        // The number may stand on a stave line that cut the box: move the box off the line and read again.
        TPixelRect moved = box;
        const TStave* stave = params.GetStave();
        const int mx = (box.left + box.right) / 2;
        const TStaveLines lines = stave != nullptr ? StaveLinesAt(*stave, mx) : TStaveLines{};
        const int height = box.Height();
        auto rowCovered = [&](int y, const TPixelRect& r) {
            const TImageRun run = RowRunAt(*m_image, r.left, y);
            return run.black && run.start <= r.left && run.end >= r.right;
        };
        if (lines.lineCount >= 1 && lines.y[0] > box.top && lines.y[0] < box.bottom) {
            moved.bottom = lines.y[0];
            moved.top = moved.bottom - height;
            for (int guard = 0;
                 guard < m_image->GetHeight() && moved.top > 0 && rowCovered(moved.bottom - 1, moved);
                 ++guard) {
                --moved.top;
                --moved.bottom;
            }
        } else if (lines.lineCount >= 5 && lines.y[4] > box.top && lines.y[4] < box.bottom) {
            moved.top = lines.y[4];
            moved.bottom = moved.top + height;
            for (int guard = 0; guard < m_image->GetHeight() && moved.bottom < m_image->GetHeight() &&
                                rowCovered(moved.top, moved);
                 ++guard) {
                ++moved.top;
                ++moved.bottom;
            }
        }
        m_image->ClipRectToPage(moved);
        if (!(moved == box) && !moved.IsEmpty() && !reading.WasTried(moved))
            value = ReadDigits(*this, result, moved, params, singleDigit, reading);
    }
    if (value < kMinNumber || value > kMaxNumber) {
        result = {};
        return -1;
    }
    return value;
}

// ---- Tuplets of beam groups

namespace {

// The count stems (by their left edges) whose middle lies nearest the number's middle; first and last
// become the outer stems' left and right edges. False unless the group has more stems than count: a
// number away from the middle of a group no longer than its tuplet is no tuplet's.
bool StemsUnderNumber(std::vector<TShortRect> stems, const TPixelRect& number, int count, int& first,
                      int& last) {
    std::erase_if(stems, [](const TShortRect& s) { return s.IsEmpty(); });
    if (count < 2 || int(stems.size()) <= count)
        return false;
    std::sort(stems.begin(), stems.end(),
              [](const TShortRect& a, const TShortRect& b) { return a.left < b.left; });
    const int centre = (number.left + number.right) / 2;
    int best = -1;
    int bestDistance = std::numeric_limits<int>::max();
    for (size_t i = 0; i + size_t(count) <= stems.size(); ++i) {
        const int middle = (stems[i].left + stems[i + size_t(count) - 1].right) / 2;
        const int distance = std::abs(middle - centre);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = int(i);
        }
    }
    first = stems[size_t(best)].left;
    last = stems[size_t(best + count - 1)].right;
    return true;
}

// The number's middle lies more than kOffMiddleHeadWidths head widths (w) from the middle of the stems'
// span: it stands over part of the group only (a triplet after a sixteenth and two eighths).
bool NumberOffMiddle(const std::vector<TShortRect>& stems, const TPixelRect& number, int w) {
    int left = std::numeric_limits<int>::max(), right = std::numeric_limits<int>::min();
    for (const TShortRect& s : stems)
        if (!s.IsEmpty()) {
            left = std::min<int>(left, s.left);
            right = std::max<int>(right, s.right);
        }
    if (left >= right || number.IsEmpty() || w <= 0)
        return false;
    return std::abs((number.left + number.right) - (left + right)) > 2 * kOffMiddleHeadWidths * w;
}

} // namespace

void CLocLongLocalizer::FindBeamTuplets() {
    CLocMgrBeam& beams = m_hub->GetBeamManager();
    for (int i = 0; i < beams.GetGroupCount(); ++i) {
        const CLocBeamPage& group = beams.GetGroup(i);
        if (group.stemCount <= 1)
            continue;
        auto tuplet = std::make_unique<CTuplet>(m_image, m_hub);
        tuplet->SetLocalizer(this);
        bool last = false;
        // Tries the level's segments in order until one gives the number; answers whether a try was made.
        auto tryLevel = [&](int level) {
            bool tried = false;
            CLocBeamRuns runs = group.GetRuns(level);
            const CLocBeamRuns end = group.GetRunsEnd(runs);
            for (int guard = 0; runs.Differs(end) && guard <= CLocBeamPage::kMaxStems; ++guard, runs.Next()) {
                const TLocSegment s = runs.GetSegment();
                if (s.x0 == 0 && s.x1 == 0 && s.thickness == 0)
                    continue; // no piece at this level
                tried = true;
                last = FindBeamTuplet(s.x0, s.y0, s.x1, s.y1, s.thickness, i, *tuplet);
                if (last)
                    break;
            }
            return tried;
        };
        bool tried = false;
        for (int level = kMaxBeamLevel; level >= 1; --level)
            tried = tryLevel(level) || tried;
        if (!tried || !last) {
            tried = false;
            for (int level = -kMaxBeamLevel; level <= -1; ++level)
                tried = tryLevel(level) || tried;
        }
        if (!tried || !last) {
            // The segment covering the whole group.
            TLocSegment whole = group.GetRuns(0).GetSegment();
            if (whole.x0 == 0 && whole.x1 == 0 && whole.thickness == 0)
                whole.Set(group.line.x0, group.line.y0, group.line.x1, group.line.y1, group.line.thickness);
            last = FindBeamTuplet(whole.x0, whole.y0, whole.x1, whole.y1, whole.thickness, i, *tuplet);
        }
        if (!tuplet->HasBothHalves())
            continue;
        const bool known = std::any_of(m_tuplets.begin(), m_tuplets.end(), [&](const auto& t) {
            return t->HasBothHalves() && t->Overlaps(tuplet->GetBox());
        });
        if (!known)
            m_tuplets.push_back(std::move(tuplet));
    }
}

bool CLocLongLocalizer::FindBeamTuplet(int x0, int y0, int x1, int y1, int thickness, int groupIndex,
                                       CTuplet& tuplet) {
    if (x1 < x0 || thickness < 0)
        return false;
    CLocMgrBeam& beams = m_hub->GetBeamManager();
    if (groupIndex < 0 || groupIndex >= beams.GetGroupCount())
        return false;
    const CLocBeamPage& group = beams.GetGroup(groupIndex);
    const int stemCount = std::min<int>(group.stemCount, CLocBeamPage::kMaxStems);
    if (stemCount < 1)
        return false;
    int stave = 0, below = 0;
    group.GetPrevailingStem(stave, below);
    if (stave < 0 || stave >= CLocPageHub::kStaveSlots || m_hub->GetStave(stave) == nullptr)
        return false;
    const CLocStaveParams& params = m_hub->GetStave(stave)->GetParams();
    const TLongStaveGeometry g = MeasuresOf(params, *m_image);
    if (g.S <= 0 || g.L <= 0)
        return false;

    // The stems that the segment joins: at least two must meet its box widened by the mean stem width.
    std::vector<TShortRect> stems;
    int widthSum = 0;
    for (int i = 0; i < stemCount; ++i) {
        const TShortRect& box = group.GetStemRecord(i).stemBox;
        stems.push_back(box);
        widthSum += box.Width();
    }
    const int meanWidth = widthSum / stemCount;
    const int segLeft = x0 - meanWidth, segRight = x1 + 1 + meanWidth;
    const auto joined = std::count_if(stems.begin(), stems.end(), [&](const TShortRect& s) {
        return !s.IsEmpty() && s.left < segRight && segLeft < s.right;
    });
    if (joined <= 1)
        return false;

    // The first box: the middle half of the segment, two spacings high beside the beam.
    const int w = x1 - x0 + 1;
    const int midY = (y0 + y1) / 2;
    const int lineRows = g.T / g.L;
    TPixelRect box;
    box.left = x0 + w / 4;
    box.right = box.left + w / 2;
    box.top = below ? midY + thickness + lineRows : midY - lineRows - kNumberBoxSpacings * g.S;
    box.bottom = box.top + kNumberBoxSpacings * g.S;
    m_image->ClipRectToPage(box);
    if (box.IsEmpty())
        return false;

    TPixelRect numberBox;
    int value = ReadNumber(numberBox, box, below ? 1 : -1, params, false);
    if (value < 0) {
        // The box reaches into the stave: read again just outside it.
        const int cx = (box.left + box.right) / 2;
        TPixelRect outside = box;
        bool moved = false;
        if (below && box.top < g.BottomLineY(cx)) {
            outside.top = g.BottomLineY(cx) + g.S / 2;
            outside.bottom = g.BottomLineY(cx) + kNumberBoxSpacings * g.S;
            moved = true;
        } else if (!below && box.bottom > g.TopLineY(cx)) {
            outside.top = g.TopLineY(cx) - g.S / 2 - kNumberBoxSpacings * g.S;
            outside.bottom = g.TopLineY(cx) - g.S / 2;
            moved = true;
        }
        m_image->ClipRectToPage(outside);
        if (moved && !outside.IsEmpty())
            value = ReadNumber(numberBox, outside, below ? 1 : -1, params, false);
    }
    if (value < 0) {
        // Beside the stems' far ends, narrowed to about a number's width.
        TPixelRect narrow = box;
        const int narrowBy = int(kNarrowHeadWidths * params.GetSecondHeadMean());
        narrow.left += narrowBy;
        narrow.right -= narrowBy;
        const int minWidth = int(kMinNumberBoxSpacings * g.S);
        if (narrow.Width() < minWidth) {
            const int centre2 = narrow.left + narrow.right; // twice the centre, so that halving stays exact
            narrow.left = (centre2 - minWidth) / 2;
            narrow.right = narrow.left + minWidth;
        }
        bool any = false;
        int highest = std::numeric_limits<int>::max(), lowest = std::numeric_limits<int>::min();
        for (const TShortRect& s : stems)
            if (!s.IsEmpty() && s.left < narrow.right && narrow.left < s.right) {
                any = true;
                highest = std::min<int>(highest, s.top);
                lowest = std::max<int>(lowest, s.bottom);
            }
        if (!any)
            for (const TShortRect& s : stems) {
                highest = std::min<int>(highest, s.top);
                lowest = std::max<int>(lowest, s.bottom);
            }
        if (below) {
            narrow.bottom = highest;
            narrow.top = highest - kNumberBoxSpacings * g.S;
        } else {
            narrow.top = lowest;
            narrow.bottom = lowest + kNumberBoxSpacings * g.S;
        }
        m_image->ClipRectToPage(narrow);
        if (!narrow.IsEmpty())
            value = ReadNumber(numberBox, narrow, below ? 1 : -1, params, false);
    }
    bool offMiddle = false;
    if (value < 0) {
        // A tuplet of part of the group (a triplet after four sixteenths) has its number over its own
        // chords, away from the group's middle: the whole length of the beam is read.
        TPixelRect whole = box;
        whole.left = x0;
        whole.right = x1 + 1;
        m_image->ClipRectToPage(whole);
        if (!whole.IsEmpty() && !(whole == box))
            value = ReadNumber(numberBox, whole, below ? 1 : -1, params, false);
        offMiddle = value >= 0;
    }
    int firstStem = 0, lastStem = 0;
    if (offMiddle && !StemsUnderNumber(stems, numberBox, value, firstStem, lastStem))
        return false;
    if (!offMiddle && value >= 0 && NumberOffMiddle(stems, numberBox, g.W))
        offMiddle = StemsUnderNumber(stems, numberBox, value, firstStem, lastStem);
    if (value < 0) {
        // Last, a number the hub read by itself between the stems' far ends and the beam.
        TPixelRect span{std::numeric_limits<int>::max(), 0, std::numeric_limits<int>::min(), 0};
        int farEnd = below ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
        for (const TShortRect& s : stems) {
            span.left = std::min<int>(span.left, s.left);
            span.right = std::max<int>(span.right, s.right);
            farEnd = below ? std::min<int>(farEnd, s.top) : std::max<int>(farEnd, s.bottom);
        }
        if (below)
            span.right += g.S / kListBoxWideningDivisor;
        else
            span.left -= g.S / kListBoxWideningDivisor;
        const int beyond = below ? farEnd - kNumberBoxSpacings * g.S : farEnd + kNumberBoxSpacings * g.S;
        span.top = std::min(beyond, midY);
        span.bottom = std::max(beyond, midY);
        m_image->ClipRectToPage(span);
        value = -1;
        for (const CLocDigitList::TDigit& digit : m_hub->GetDigitList().GetDigits()) {
            const TPixelRect digitBox = digit.box.ToRect();
            const int64_t smaller = std::min(Area(digitBox), Area(span));
            if (smaller > 0 &&
                Area(Intersection(digitBox, span)) * 1000 > kListedNumberOverlapPerMille * smaller) {
                numberBox = digitBox;
                value = digit.value;
                break;
            }
        }
        if (value < 0)
            return false;
    }

    // The halves reach from the beam's ends to the number; a bracket around the number marks a tuplet of
    // only part of the group (a triplet inside a longer run of beamed eighths), and its ends give the
    // halves instead.
    const int halfW = g.W / 2;
    TPixelRect left{x0, numberBox.top, numberBox.left, numberBox.bottom};
    TPixelRect right{numberBox.right, numberBox.top, x1 + 1, numberBox.bottom};
    TPixelRect bracketLeft, bracketRight;
    if (FindBracketAroundNumber(numberBox, g, x0 - g.W, x1 + 1 + g.W, bracketLeft, bracketRight)) {
        left = bracketLeft;
        right = bracketRight;
    } else if (offMiddle) {
        // The tuplet's chords are the number's count of stems centred under it; a chord stands at its
        // stem, so the halves end at the outer stems (the other voice's chords on the same heads lie
        // beyond them).
        left.left = firstStem;
        right.right = lastStem;
    } else if (!below) {
        left.left -= halfW;
        left.right -= halfW;
    } else {
        right.right += halfW;
    }
    left.right = std::max(left.right, left.left + 1);
    right.right = std::max(right.right, right.left + 1);
    tuplet = CTuplet(m_image, m_hub);
    tuplet.SetLocalizer(this);
    tuplet.SetLeftHalf(left);
    tuplet.SetRightHalf(right);
    tuplet.SetOrientation(midY < (numberBox.top + numberBox.bottom) / 2 ? 1 : -1);
    tuplet.SetStave(stave, m_staveCount);
    tuplet.number = value < kMinNumber ? kDefaultNumber : value;
    tuplet.numberBox = numberBox;
    tuplet.kind = CTuplet::kBeamGroup;
    return true;
}

bool CLocLongLocalizer::FindBracketAroundNumber(const TPixelRect& number, const TLongStaveGeometry& g,
                                                int spanLeft, int spanRight, TPixelRect& left,
                                                TPixelRect& right) const {
    if (number.IsEmpty() || g.S <= 0 || g.W <= 0)
        return false;
    const int width = m_image->GetWidth();
    const int middle = (number.top + number.bottom) / 2;
    const int band = number.Height() / kBracketRowsDivisor;
    const int reach = number.Width();
    const int zone = std::max(int(kHookZoneHeadWidths * g.W), 1);
    // One half: a line seeded within a number's width of the number in the rows around its middle, at
    // least a spacing long, inside the span, its near end by the number and a hook at its far end.
    auto findHalf = [&](int side, TPixelRect& half) {
        for (int i = 0; i <= 2 * band; ++i) {
            const int row = middle + (i % 2 == 1 ? (i + 1) / 2 : -(i / 2)); // middle, +1, -1, +2 ...
            if (row < 0 || row >= m_image->GetHeight())
                continue;
            for (int k = 0; k < reach; ++k) {
                const int x = side < 0 ? number.left - 1 - k : number.right + k;
                if (x < 0 || x >= width)
                    break;
                const TImageRun seed = RowRunAt(*m_image, x, row);
                if (!seed.black)
                    continue;
                const TArcSegment line = ExtendLine(TArcSegment{seed.start, row, seed.end}, false);
                const int nearGap = side < 0 ? number.left - line.x1 : line.x0 - number.right;
                if (line.x1 - line.x0 < g.S || nearGap > reach || line.x0 < spanLeft || line.x1 > spanRight)
                    break;
                bool down = false;
                const int hook = side < 0 ? MeasureHook(line.x0, line.x0 + zone, row, down)
                                          : MeasureHook(line.x1 - zone, line.x1, row, down);
                if (hook < kMinHookPixels || hook > kMaxHookSpacings * g.S)
                    break;
                half = side < 0 ? TPixelRect{line.x0, number.top, number.left, number.bottom}
                                : TPixelRect{number.right, number.top, line.x1, number.bottom};
                return true;
            }
        }
        return false;
    };
    return findHalf(-1, left) && findHalf(1, right);
}

// ---- Square brackets

void CLocLongLocalizer::TryBracketTuplet(const TArcSegment& segment) {
    if (!m_tupletSearch)
        return;
    const int mx = segment.Middle();
    if (segment.y < m_geometry.TopLineY(mx) || segment.y > m_geometry.BottomLineY(mx))
        FindBracketTuplet(segment);
}

void CLocLongLocalizer::FindBracketTuplet(const TArcSegment& segment) {
    const TLongStaveGeometry& g = m_geometry;
    if (g.W <= 0 || g.S <= 0)
        return;
    if (segment.x1 - segment.x0 < kMinBracketHeadWidths * g.W)
        return;
    const TArcSegment line = ExtendLine(segment, false);
    const int x0 = line.x0, x1 = line.x1, y = segment.y;

    // The hooks at the two ends.
    const int zone = int(kHookZoneHeadWidths * g.W);
    bool leftDown = false, rightDown = false;
    const int leftHook = MeasureHook(x0, x0 + zone, y, leftDown);
    const int rightHook = MeasureHook(int(x1 - kHookZoneHeadWidths * g.W), x1, y, rightDown);

    // Between the hooks nothing may cross the line: a tall run there is a stem or a barline.
    const double innerEnd = x1 - kHookZoneHeadWidths * g.W;
    for (int i = std::max(int(x0 + kHookZoneHeadWidths * g.W), 0); i < innerEnd && i < m_image->GetWidth();
         ++i) {
        const TImageRun run = ColumnRunAt(*m_image, i, y);
        if (run.black && run.end - run.start > kMaxCrossingSpacings * g.S)
            return;
    }

    const int hook = std::max(leftHook, rightHook);
    if (hook < kMinHookPixels || hook > kMaxHookSpacings * g.S)
        return;

    const int count = m_staveCount;
    if (2 * rightHook < leftHook || 2 * leftHook < rightHook) {
        // One half only: the number and the other half lie beyond its hookless end.
        const bool isLeft = 2 * rightHook < leftHook;
        const bool down = isLeft ? leftDown : rightDown;
        const int ownHook = isLeft ? leftHook : rightHook;
        auto half = std::make_unique<CTuplet>(m_image, m_hub);
        half->SetLocalizer(this);
        half->SetOrientation(down ? -1 : 1);
        TPixelRect rect{x0, 0, x1, 0};
        HalfRows(y, ownHook, down, rect.top, rect.bottom);
        if (isLeft)
            half->SetLeftHalf(rect);
        else
            half->SetRightHalf(rect);
        half->SetStave(
            FindStaveOfPoint(m_staveIndex, half->GetOrientation(), x0, (rect.top + rect.bottom) / 2), count);
        AddTupletHalf(std::move(half));
        return;
    }

    // A whole bracket: both hooks point the same way and the number stands in its middle.
    if (leftDown != rightDown)
        return;
    const int orientation = rightDown ? -1 : 1;
    const int mid = (x0 + x1) / 2;
    TPixelRect search{mid - g.W / 2, 0, mid + g.W / 2, 0};
    TPixelRect bracket{x0, 0, x1, 0};
    HalfRows(y, hook, rightDown, bracket.top, bracket.bottom);
    if (orientation == -1) {
        search.top = y + g.T / 5 + 2;
        search.bottom = y + 2 * hook;
    } else {
        search.top = y - 2 * hook;
        search.bottom = y - g.T / 5 + 2;
    }
    TPixelRect numberBox;
    const int value = ReadNumber(numberBox, search, orientation, m_params, false);
    if (value < 0)
        return;
    const bool known = std::any_of(m_tuplets.begin(), m_tuplets.end(),
                                   [&](const auto& t) { return t->HasBothHalves() && t->Overlaps(bracket); });
    if (known)
        return;
    auto tuplet = std::make_unique<CTuplet>(m_image, m_hub);
    tuplet->SetLocalizer(this);
    tuplet->SetOrientation(orientation);
    tuplet->SetLeftHalf({x0, bracket.top, std::max(search.left, x0 + 1), bracket.bottom});
    tuplet->SetRightHalf({std::min(search.right, x1 - 1), bracket.top, x1, bracket.bottom});
    int stave = m_staveIndex;
    if (orientation == 1 && bracket.top < g.TopLineY(x0))
        stave = m_staveIndex - 1;
    else if (orientation == -1 && g.BottomLineY(x0) < bracket.bottom)
        stave = m_staveIndex + 1;
    tuplet->SetStave(stave, count);
    tuplet->number = value;
    tuplet->kind = CTuplet::kSquareBracket;
    m_tuplets.push_back(std::move(tuplet));
}

int CLocLongLocalizer::MeasureHook(int x0, int x1, int y, bool& down) const {
    down = false;
    const int first = std::max(x0, 0);
    const int last = std::min(x1, m_image->GetWidth());
    int best = 0;
    for (int x = first; x < last; ++x) {
        const TImageRun run = ColumnRunAt(*m_image, x, y);
        if (!run.black)
            continue;
        int start = run.start, end = run.end;
        const bool downSide = end - y >= y - start;
        // A slanted or stepped hook goes on in a neighbouring column just beyond this column's run.
        for (const int n : {x - 1, x + 1}) {
            if (n < first || n >= last)
                continue;
            if (downSide) {
                const TImageRun next = ColumnRunAt(*m_image, n, end);
                if (next.black)
                    end = std::max(end, next.end);
            } else {
                const TImageRun next = ColumnRunAt(*m_image, n, start - 1);
                if (next.black)
                    start = std::min(start, next.start);
            }
        }
        const int above = y - start, belowExtent = end - y;
        const int extent = std::max(above, belowExtent);
        if (extent > best) {
            best = extent;
            down = belowExtent >= above;
        }
    }
    return best;
}

TArcSegment CLocLongLocalizer::ExtendLine(const TArcSegment& segment, bool gapCrossing,
                                          CArcheInfo::SPoint* left, CArcheInfo::SPoint* right) const {
    const int width = m_image->GetWidth();
    const int maxThickness =
        kLineThicknessNumerator * m_geometry.T / kLineThicknessDenominator + kLineThicknessExtra;
    // One step of an end: the column run through (x, row) must be a line's thickness; of its rows, the one
    // whose row run reaches furthest (crossing small gaps when asked) gives the new end.
    auto step = [&](int x, int& row, int dir) {
        const TImageRun column = ColumnRunAt(*m_image, x, row);
        if (!column.black || column.end - column.start >= maxThickness)
            return x;
        const int maxGap = dir < 0 ? kLeftGapPixels : kRightGapPixels;
        int best = x, bestRow = row;
        for (int r = column.start; r < column.end; ++r) {
            const TImageRun run = RowRunAt(*m_image, x, r);
            if (!run.black)
                continue;
            int reach = dir < 0 ? run.start : run.end - 1;
            if (gapCrossing) {
                // Past a white gap of fewer than maxGap pixels the line goes on.
                for (int gap = 1; gap < maxGap; ++gap) {
                    const int p = dir < 0 ? reach - 1 - gap : reach + 1 + gap;
                    const TImageRun beyond = RowRunAt(*m_image, p, r);
                    if (beyond.black) {
                        reach = dir < 0 ? beyond.start : beyond.end - 1;
                        break;
                    }
                }
            }
            if (dir < 0 ? reach < best : reach > best) {
                best = reach;
                bestRow = r;
            }
        }
        row = bestRow;
        return best;
    };

    int x0 = std::clamp(segment.x0, 0, std::max(width - 1, 0));
    int leftRow = segment.y;
    for (int guard = 0; guard < width; ++guard) {
        const int next = step(x0, leftRow, -1);
        if (next >= x0)
            break;
        x0 = next;
    }
    int xLast = std::clamp(segment.x1 - 1, 0, std::max(width - 1, 0));
    int rightRow = segment.y;
    for (int guard = 0; guard < width; ++guard) {
        const int next = step(xLast, rightRow, 1);
        if (next <= xLast)
            break;
        xLast = next;
    }
    if (left != nullptr)
        *left = {x0, leftRow};
    if (right != nullptr)
        *right = {xLast, rightRow};
    return TArcSegment{std::min(x0, segment.x0), segment.y, std::max(xLast + 1, segment.x1)};
}

// ---- Halves

void CLocLongLocalizer::AddTupletHalf(std::unique_ptr<CTuplet> tuplet) {
    if (!tuplet)
        return;
    const TPixelRect newBox = tuplet->GetBox();
    for (const auto& existing : m_tuplets)
        if (existing->Overlaps(newBox))
            return; // found before
    const int stave = tuplet->GetStave();
    if (stave < 0 || stave >= CLocPageHub::kStaveSlots || m_hub->GetStave(stave) == nullptr)
        return;
    const TLongStaveGeometry g = MeasuresOf(m_hub->GetStave(stave)->GetParams(), *m_image);
    const int newMiddle = (newBox.top + newBox.bottom) / 2;
    const int newCentre = (newBox.left + newBox.right) / 2;
    const bool newLeftOnly = !tuplet->GetLeftHalf().IsEmpty() && tuplet->GetRightHalf().IsEmpty();
    const bool newRightOnly = tuplet->GetLeftHalf().IsEmpty() && !tuplet->GetRightHalf().IsEmpty();

    for (const auto& existing : m_tuplets) {
        CTuplet& e = *existing;
        const TPixelRect& box = e.GetBox();
        if (e.GetOrientation() != tuplet->GetOrientation())
            continue;
        if (std::abs((box.top + box.bottom) / 2 - newMiddle) >= kPairRowsBeams * g.B)
            continue;
        const int gap = std::max(box.left, newBox.left) - std::min(box.right, newBox.right);
        if (gap >= kPairGapHeadWidths * g.W)
            continue;
        const bool eLeftOnly = !e.GetLeftHalf().IsEmpty() && e.GetRightHalf().IsEmpty();
        const bool eRightOnly = e.GetLeftHalf().IsEmpty() && !e.GetRightHalf().IsEmpty();
        const int centre = (box.left + box.right) / 2;
        const CTuplet before = e;
        if (eRightOnly && newLeftOnly && newCentre < centre)
            e.SetLeftHalf(tuplet->GetLeftHalf());
        else if (eLeftOnly && newRightOnly && newCentre > centre)
            e.SetRightHalf(tuplet->GetRightHalf());
        else
            continue;
        TPixelRect numberBox;
        const int value = ReadNumber(numberBox, e.GetNumberGap(g.W), e.GetOrientation(),
                                     m_hub->GetOrCreateStave(e.GetStave()).GetParams(), false);
        if (value >= 0) {
            e.number = value;
            e.numberBox = numberBox;
            e.kind = CTuplet::kSquareBracket;
            return;
        }
        // No number between them: the existing half stays as it was, waiting for another partner.
        e = before;
    }
    m_tuplets.push_back(std::move(tuplet));
}

void CLocLongLocalizer::FindTupletsBesideNumbers() {
    const int width = m_image->GetWidth();
    const int count = m_staveCount;
    for (const CLocDigitList::TDigit& digit : m_hub->GetDigitList().GetDigits()) {
        if (!IsBesideNumber(digit.value))
            continue;
        const TPixelRect number = digit.box.ToRect();
        if (number.IsEmpty())
            continue;
        int numberStave = 0;
        if (m_hub->FindNearestStave(number, &numberStave) == nullptr)
            continue;
        const TLongStaveGeometry g = MeasuresOf(m_hub->GetOrCreateStave(numberStave).GetParams(), *m_image);
        if (g.S <= 0 || g.W <= 0)
            continue;
        const int middle = (number.top + number.bottom) / 2;
        const int zone = int(kHookZoneHeadWidths * g.W) - 1;
        for (const int side : {-1, 1}) {
            bool found = false;
            for (int k = 1; k <= 2 && !found; ++k) {
                TPixelRect box = number;
                box.left += side * k * number.Width();
                box.right += side * k * number.Width();
                if (box.left < 0 || box.right > width)
                    break;
                const int inner = side < 0 ? box.right - 1 : box.left;
                for (int i = 0; i < 2 * number.Height() && !found; ++i) {
                    const int row = middle + (i % 2 == 1 ? (i + 1) / 2 : -(i / 2)); // middle, +1, -1, +2 ...
                    if (row < box.top || row >= box.bottom)
                        continue;
                    const TImageRun seed = RowRunAt(*m_image, inner, row);
                    if (!seed.black)
                        continue;
                    const TArcSegment line = ExtendLine(TArcSegment{seed.start, row, seed.end}, false);
                    if (line.x1 - line.x0 < g.S)
                        continue;
                    bool down = false;
                    const int hook = side < 0 ? MeasureHook(line.x0, line.x0 + zone, row, down)
                                              : MeasureHook(line.x1 - zone, line.x1, row, down);
                    auto tuplet = std::make_unique<CTuplet>(m_image, m_hub);
                    tuplet->SetLocalizer(this);
                    tuplet->SetOrientation(down ? -1 : 1);
                    TPixelRect half{line.x0, 0, line.x1, 0};
                    HalfRows(row, hook, down, half.top, half.bottom);
                    if (side < 0)
                        tuplet->SetLeftHalf(half);
                    else
                        tuplet->SetRightHalf(half);
                    tuplet->numberBox = number;
                    tuplet->number = digit.value;
                    tuplet->kind = CTuplet::kSquareBracket;
                    tuplet->SetStave(
                        FindStaveOfPoint(numberStave, tuplet->GetOrientation(), number.left, middle), count);
                    AddTupletHalf(std::move(tuplet));
                    found = true;
                }
            }
        }
    }
}

void CLocLongLocalizer::CompleteTuplets() {
    const int width = m_image->GetWidth();
    for (size_t i = 0; i < m_tuplets.size(); ++i) {
        CTuplet& t = *m_tuplets[i];
        if (t.HasBothHalves())
            continue;
        const bool hasLeft = !t.GetLeftHalf().IsEmpty();
        if (!hasLeft && t.GetRightHalf().IsEmpty())
            continue;
        const int stave = t.GetStave();
        if (stave < 0 || stave >= CLocPageHub::kStaveSlots || m_hub->GetStave(stave) == nullptr)
            continue;
        const CLocStaveParams& params = m_hub->GetStave(stave)->GetParams();
        const TLongStaveGeometry g = MeasuresOf(params, *m_image);
        if (g.W <= 0)
            continue;
        const TPixelRect half = hasLeft ? t.GetLeftHalf() : t.GetRightHalf();
        const int reach = kCompleteReachHeadWidths * g.W;
        for (int row = std::max(half.top, 0); row < std::min(half.bottom, m_image->GetHeight()); ++row) {
            // The first run longer than a head width beyond the half, small runs and gaps stepped over.
            TArcSegment candidate{0, row, 0};
            bool found = false;
            if (hasLeft) {
                const int limit = std::min(half.right + reach, width);
                for (int x = half.right; x < limit;) {
                    const TImageRun run = RowRunAt(*m_image, x, row);
                    if (run.black && run.end - run.start > g.W) {
                        candidate = ExtendLine(TArcSegment{run.start, row, run.end}, false);
                        found = true;
                        break;
                    }
                    x = std::max(run.end, x + 1);
                }
            } else {
                const int limit = std::max(half.left - 1 - reach, -1);
                for (int x = half.left - 1; x > limit;) {
                    const TImageRun run = RowRunAt(*m_image, x, row);
                    if (run.black && run.end - run.start > g.W) {
                        candidate = ExtendLine(TArcSegment{run.start, row, run.end}, false);
                        found = true;
                        break;
                    }
                    x = std::min(run.start - 1, x - 1);
                }
            }
            if (!found)
                continue;
            CTuplet trial = t;
            const TPixelRect other{candidate.x0, half.top, candidate.x1, half.bottom};
            if (hasLeft)
                trial.SetRightHalf(other);
            else
                trial.SetLeftHalf(other);
            TPixelRect numberBox;
            const int value =
                ReadNumber(numberBox, trial.GetNumberGap(g.W), t.GetOrientation(), params, false);
            if (value < 0)
                continue;
            // The number stands about in the middle between the halves.
            const int gapLeft = numberBox.left - trial.GetLeftHalf().right;
            const int gapRight = trial.GetRightHalf().left - numberBox.right;
            const int smaller = std::min(gapLeft, gapRight), larger = std::max(gapLeft, gapRight);
            const bool balanced = smaller <= 0 ? larger < kEmptyGapHeadWidths * g.W
                                               : larger - smaller < kGapBalanceFactor * smaller;
            if (!balanced)
                continue;
            trial.number = value;
            trial.numberBox = numberBox;
            // A bracket completed here is a square bracket like one found whole.
            trial.kind = CTuplet::kSquareBracket;
            t = trial;
            break;
        }
    }
}

void CLocLongLocalizer::RemoveArcsUnderTuplets() {
    for (const auto& tuplet : m_tuplets) {
        if (!tuplet->HasBothHalves() || tuplet->kind != CTuplet::kSquareBracket)
            continue;
        TPixelRect left = tuplet->GetLeftHalf(), right = tuplet->GetRightHalf();
        m_image->ClipRectToPage(left);
        m_image->ClipRectToPage(right);
        std::erase_if(m_arcs, [&](const std::unique_ptr<CArcheInfo>& arc) {
            const int64_t area = Area(arc->box);
            if (area == 0)
                return false;
            return Area(Intersection(arc->box, left)) * 1000 > kArcOnBracketPerMille * area ||
                   Area(Intersection(arc->box, right)) * 1000 > kArcOnBracketPerMille * area;
        });
    }
}

// ---- Curved brackets

bool CLocLongLocalizer::FindArcTuplet(const CArcheInfo& arc) {
    const int count = m_staveCount;
    if (arc.stave < 0 || arc.stave >= count || arc.stave >= CLocPageHub::kStaveSlots ||
        m_hub->GetStave(arc.stave) == nullptr)
        return false;
    const CLocStaveParams& params = m_hub->GetStave(arc.stave)->GetParams();
    const TLongStaveGeometry g = MeasuresOf(params, *m_image);
    if (g.S <= 0)
        return false;

    CTuplet scratch(m_image, m_hub);
    scratch.SetLocalizer(this);
    scratch.SetLeftHalf({arc.body.left - g.W, arc.body.top, arc.box.left, arc.body.bottom});
    scratch.SetRightHalf({arc.box.right, arc.body.top, arc.body.right + g.W, arc.body.bottom});
    for (const auto& tuplet : m_tuplets)
        if (tuplet->HasBothHalves() && tuplet->Overlaps(scratch.GetBox()))
            return tuplet->GetBox().left <= arc.body.left && tuplet->GetBox().right >= arc.body.right;

    // The number stands on the open side of the curve.
    const int orientation = arc.sagging ? 1 : -1;
    TPixelRect search{arc.box.left, 0, arc.box.right, 0};
    if (arc.sagging) {
        search.top = arc.box.top - kNumberBoxSpacings * g.S;
        search.bottom = arc.box.top;
    } else {
        search.top = arc.box.bottom;
        search.bottom = arc.box.bottom + kNumberBoxSpacings * g.S;
    }
    TPixelRect numberBox;
    int value = ReadNumber(numberBox, search, orientation, params, false);
    if (value < 0) {
        // Or inside the curve, in the middle of its body.
        const TPixelRect& body = arc.body;
        const int mx = (body.left + body.right) / 2;
        const int quarter = body.Width() / 2 / 4;
        const int h4 = body.Height() / 4;
        const TPixelRect inside{mx - quarter, body.top + h4, mx + quarter, body.bottom - h4};
        value = ReadNumber(numberBox, inside, orientation, params, true);
        if (value < 0)
            return false;
    }
    auto tuplet = std::make_unique<CTuplet>(scratch);
    tuplet->SetOrientation(orientation);
    tuplet->SetStave(FindStaveOfPoint(arc.stave, orientation, search.left, (search.top + search.bottom) / 2),
                     count);
    tuplet->number = value;
    tuplet->numberBox = numberBox;
    tuplet->kind = CTuplet::kCurvedBracket;
    m_tuplets.push_back(std::move(tuplet));
    return true;
}

// ---- Hand-over

bool CLocLongLocalizer::IsTupletApplicable(size_t index) const {
    if (index >= m_tuplets.size())
        return false;
    const CTuplet& t = *m_tuplets[index];
    if (!t.HasBothHalves() || t.kind == CTuplet::kIncomplete)
        return false;
    if (t.number == 8 && m_hub->IntersectsOctaveLine(t.numberBox))
        return false;
    for (size_t j = 0; j < m_tuplets.size(); ++j) {
        if (j == index)
            continue;
        const CTuplet& o = *m_tuplets[j];
        if (o.GetStave() != t.GetStave() || o.GetOrientation() != t.GetOrientation())
            continue;
        bool counts = false;
        switch (t.kind) {
        case CTuplet::kBeamGroup:
            counts = o.kind != CTuplet::kCurvedBracket && (o.kind != CTuplet::kBeamGroup || j < index);
            break;
        case CTuplet::kSquareBracket:
            counts = o.kind == CTuplet::kSquareBracket && j < index;
            break;
        case CTuplet::kCurvedBracket:
            counts = o.kind != CTuplet::kCurvedBracket || j < index;
            break;
        default:
            break;
        }
        if (!counts)
            continue;
        const bool same = !t.numberBox.IsEmpty() && !o.numberBox.IsEmpty()
                              ? Intersects(t.numberBox, o.numberBox)
                              : Intersects(t.GetBox(), o.GetBox());
        if (same)
            return false;
    }
    return !m_hub->IntersectsLongPedal(t.GetBox());
}

void CLocLongLocalizer::ApplyTuplets(CRecogPageResult& pageResult, int cursor, int kind) {
    for (size_t i = 0; i < m_tuplets.size(); ++i) {
        CTuplet& t = *m_tuplets[i];
        if (t.kind != kind || !IsTupletApplicable(i))
            continue;
        const int stave = t.GetStave();
        const int height = stave >= 0 && stave < CLocPageHub::kStaveSlots && m_hub->GetStave(stave) != nullptr
                               ? m_hub->GetStave(stave)->GetParams().GetStaveHeight()
                               : 0;
        t.Apply(pageResult, cursor, height);
    }
}
