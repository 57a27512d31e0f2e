#include "recognition/notes/MultiRestReader.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/classifiers/TextRecognizer.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/Stave.h"

namespace {
// Staff positions counted from the top line: the second line, the middle line and the fourth line.
constexpr int kSecondLinePosition = 2;
constexpr int kMiddleLinePosition = 4;
constexpr int kFourthLinePosition = 6;
// A multi-measure rest lies on a stave of five lines.
constexpr int kRestStaveLines = 5;
// The right end of a stroke may reach 2 pixels further below the fourth line than a line thickness.
constexpr int kStrokeFootReach = 2;
// A stroke's ends lie within t or s / 8 of their lines, whichever is more.
constexpr int kStrokeEndSlackDivisor = 8;
// Left of the stroke's first column, columns taller than a line thickness + 1 pixel still belong to it.
constexpr int kStrokeWideningExtra = 1;
// A run at the middle line no taller than a line thickness + 2 pixels is the stave line alone.
constexpr int kLineOnlyExtra = 2;
// A good bar column is at least 3 line thicknesses tall.
constexpr int kMinBarThicknesses = 3;
// A pore that breaks the bar of a degraded page spans at most s / 4 columns (at least 2).
constexpr int kPoreReachDivisor = 4;
constexpr int kMinPoreColumns = 2;
// The scores an attempt needs: left stroke, bar, right stroke, and their weighted sum.
constexpr double kMinLeftScore = 0.33;
constexpr double kMinBarScore = 0.4;
constexpr double kMinRightScore = 0.5;
constexpr double kBarWeight = 0.4;
constexpr double kStrokeWeight = 0.3;
constexpr double kMinWeightedScore = 0.47;
// The number's window: a quarter of the rest's width is left out at each end.
constexpr int kWindowInsetDivisor = 4;
// The window's top rises while the row above is at least 10 % black (tenths of the width) ...
constexpr int kInkRowTenths = 1;
// ... its bottom rises while its last row is at least 90 % black (a stave line) ...
constexpr int kLineRowTenths = 9;
// ... and then the top rises 5 rows more.
constexpr int kWindowTopMargin = 5;

// The church-style search; lengths in hundredths of the line spacing s at the column.
// Every block hangs from a line, the one a space above the stave included: a longa rest spans two spaces,
// a breve rest one, and a whole rest hangs half a space; each block's height counts the line thickness it
// merges with. Only a longa may hang from the bottom line: a whole note below it shows two such sides.
constexpr int kLongaMinHeight = 190, kLongaMaxHeight = 240;
constexpr int kBreveMinHeight = 95, kBreveMaxHeight = 135;
constexpr int kWholeMinHeight = 35, kWholeMaxHeight = 80;
// Longa and breve blocks are narrower than a note head, a whole rest is wider.
constexpr int kBlockMinWidth = 40, kBlockMaxWidth = 80;
constexpr int kWholeMinWidth = 110, kWholeMaxWidth = 180;
// At least 7 tenths of a block's columns hold its one run, top and bottom within t + 1 of the block's, and
// no column reaches s / 2 beyond them.
constexpr int kBlockGoodColumnTenths = 7;
constexpr int kBlockEdgeSlack = 1;
constexpr int kBlockMaxReach = 50;
// A block's top lies at most t + 2 above its line's centre (its ink runs into the line).
constexpr int kBlockTopSlack = 2;
// The lines a block may hang from: -1 (a space above the top line) to 3, and 4 for a longa.
constexpr int kHighestHangLine = -1;
constexpr int kLowestHangLine = 3;
// The blocks of one rest are spread over the measure with nothing else between them, longas first, then at
// most one breve and at most one whole rest (the two sides of a whole note in a space, cut apart by the
// lines, look like two breves). Ink beside them is a barline, or lies at least 2 s away (a clef, key or
// time at the system's start, a clef change before the closing barline); whatever lies within s / 2 of the
// measure's right end is the closing barline.
constexpr int kChurchClearance = 200;
constexpr int kChurchEdgeMargin = 50;
// A barline crosses the whole stave and is at most one spacing wide.
constexpr int kBarlineMaxWidth = 100;
// An object of ink no wider and no taller than 2 t + 1 is a speck of dirt.
constexpr int kSpeckThicknesses = 2;
// The measures each block stands for.
constexpr int kLongaMeasures = 4;
constexpr int kBreveMeasures = 2;
constexpr int kWholeMeasures = 1;
// A column's ink run relative to its top line: none, or more than one.
constexpr int kNoInk = -1000000;
constexpr int kSeveralRuns = -2000000;

// The page's text recogniser for one reading.
class CTextRecognizerReading : public IRestCountRecognizer {
public:
    CTextRecognizerReading(sagacor::ICharacterNet* library, int32_t ownerValue)
        : m_recognizer(library, ownerValue) {}
    void Run(const PageImage* page, int32_t left, int32_t top, int32_t right, int32_t bottom) override {
        m_recognizer.Run(page, left, top, right, bottom);
    }
    const std::vector<tagOcrChar>& GetCharList() const override { return m_recognizer.GetCharList(); }

private:
    CTextRecognizer m_recognizer;
};
} // namespace

TRestCountRecognizerFactory MakeTextRecognizerFactory(sagacor::ICharacterNet* library, int32_t ownerValue) {
    return [library, ownerValue]() -> std::unique_ptr<IRestCountRecognizer> {
        return std::make_unique<CTextRecognizerReading>(library, ownerValue);
    };
}

CMultiRestReader::CMultiRestReader(const CRleImage& rle, const TStave& stave, const PageImage* picture,
                                   TRestCountRecognizerFactory factory)
    : m_rle(rle), m_stave(stave), m_picture(picture), m_factory(std::move(factory)) {
    m_lines.lineCount = kRestStaveLines;
}

TShortRect CMultiRestReader::GetRestRect() const {
    TShortRect rect;
    rect.Set(m_restStartX, m_line1Y, m_restEndX, m_line3Y);
    return rect;
}

bool CMultiRestReader::ReadMeasure(const TShortRect& measure) {
    if (m_stave.sectionCount < 1 || m_stave.FirstSection().lineCount != kRestStaveLines || measure.IsEmpty())
        return false;
    // The lines at the measure's centre column, which must lie within the stave's measured sections.
    const int centre = (measure.left + measure.right - 1) / 2;
    if (centre < m_stave.FirstSection().x || centre > m_stave.LastSection().x)
        return false;
    m_lines = TStaveLines{};
    m_lines.x = centre;
    m_lines.lineCount = kRestStaveLines;
    InterpolateStaveLines(m_lines, m_stave);
    if (m_lines.lineCount != kRestStaveLines)
        return false;
    if (FindRestBar(measure)) {
        m_number = ReadCount(measure);
        return true;
    }
    if (!FindChurchRest(measure))
        return false;
    m_number = m_churchCount;
    return true;
}

CMultiRestReader::TRun CMultiRestReader::RunAt(int x, int y) const {
    TRun run;
    if (y < 0 || y >= m_rle.GetHeight())
        return run;
    int top = y, end = y;
    run.black = m_rle.GetColumnRun(x, top, end) == 0;
    run.top = top;
    run.last = end - 1;
    return run;
}

bool CMultiRestReader::StartsAtSecondLine(const TRun& run) const {
    return run.top >= m_line1Y - m_endSlack && run.top <= m_line1Y + m_endSlack;
}

bool CMultiRestReader::EndsAtFourthLine(const TRun& run, int extra) const {
    return run.last >= m_line3Y - m_endSlack && run.last <= m_line3Y + m_endSlack + extra;
}

void CMultiRestReader::SetLinesAt(int x) {
    const int column = m_linesPerColumn ? x : kCentreLinesColumn;
    if (column == m_linesX)
        return;
    m_linesX = column;
    TStaveLines lines = m_linesPerColumn ? StaveLinesAt(m_stave, x) : m_lines;
    if (lines.lineCount != kRestStaveLines)
        lines = m_lines;
    m_line1Y = lines.GetPositionY(kSecondLinePosition);
    m_line3Y = lines.GetPositionY(kFourthLinePosition);
    // The middle line is taken halfway between its neighbours: a bar that covers it over most of the stave's
    // length leaves the line measured off its place, a few rows above or below the bar's middle.
    m_line2Y = (m_line1Y + m_line3Y) / 2;
}

CMultiRestReader::TRun CMultiRestReader::MiddleRunAt(int x) {
    SetLinesAt(x);
    return RunAt(x, m_line2Y);
}

bool CMultiRestReader::FindRestBar(const TShortRect& measure) {
    const int lineCount = std::max(1, int(m_stave.FirstSection().lineCount));
    // Every line is at least one row thick.
    m_thickness = std::max(1, int(m_stave.lineBandLevel) / lineCount);
    // The lines interpolated at the measure's centre may lie a few rows off where the strokes end, more
    // than a thin line's thickness: the strokes' ends may miss them by s / 8 too.
    m_endSlack = std::max(m_thickness, int(m_stave.spacing) / kStrokeEndSlackDivisor);
    const int left = std::max(0, int(measure.left));
    const int right = std::min(int(measure.right) - 1, m_rle.GetWidth() - 1);
    m_linesPerColumn = false;
    if (SearchRestBar(left, right))
        return true;
    m_linesPerColumn = true;
    if (!SearchRestBar(left, right)) {
        m_linesPerColumn = false;
        SetLinesAt(left);
        return false;
    }
    // The rest is filed, and its count looked for, on the lines at its middle.
    SetLinesAt((m_restStartX + m_restEndX) / 2);
    return true;
}

bool CMultiRestReader::SearchRestBar(int left, int right) {
    m_linesX = kNoLinesColumn;
    SetLinesAt(left);
    m_leftScore = m_barScore = m_rightScore = 0.0;
    for (int from = left; from <= right;) {
        int strokeEnd = 0;
        if (WalkLeftStroke(from, right, strokeEnd) < 0)
            return false;
        const int barStop = WalkBar(strokeEnd, right);
        const int stop = WalkRightStroke(barStop, right);
        const double a = m_leftScore, b = m_barScore, c = m_rightScore;
        if (a >= kMinLeftScore && b >= kMinBarScore && c >= kMinRightScore &&
            kBarWeight * b + kStrokeWeight * a + kStrokeWeight * c >= kMinWeightedScore)
            return true;
        // The next attempt starts where this one stopped, and always further right.
        from = std::max(from + 1, stop);
    }
    return false;
}

int CMultiRestReader::WalkLeftStroke(int from, int right, int& strokeEnd) {
    m_leftScore = 0.0;
    const auto isStroke = [&](const TRun& run) {
        return run.black && StartsAtSecondLine(run) && EndsAtFourthLine(run, kStrokeFootReach);
    };
    int first = -1;
    for (int x = from; x <= right; ++x)
        if (isStroke(MiddleRunAt(x))) {
            first = x;
            break;
        }
    if (first < 0)
        return -1;
    int start = first;
    while (start - 1 >= from) {
        const TRun run = MiddleRunAt(start - 1);
        if (!run.black || run.Height() <= m_thickness + kStrokeWideningExtra)
            break;
        --start;
    }
    int end = first + 1;
    while (end <= right && isStroke(MiddleRunAt(end)))
        ++end;
    m_leftScore = double(end - first) / double(end - start);
    m_restStartX = start;
    strokeEnd = end;
    return first;
}

int CMultiRestReader::WalkBar(int from, int right) {
    m_barScore = 0.0;
    int good = 0, bad = 0;
    int x = from;
    const int poreReach = std::max(kMinPoreColumns, int(m_stave.spacing) / kPoreReachDivisor);
    for (; x <= right; ++x) {
        const TRun run = MiddleRunAt(x);
        if (!run.black) {
            // A pore through a bar already walked: the bar goes on when its ink comes back close by; the
            // columns of the pore count as bad.
            int resume = x + 1;
            while (resume <= right && resume - x <= poreReach && !MiddleRunAt(resume).black)
                ++resume;
            if (good == 0 || resume > right || resume - x > poreReach)
                break;
            bad += resume - x;
            x = resume - 1;
            continue;
        }
        if (run.Height() <= m_thickness + kLineOnlyExtra)
            return x; // the stave line alone: no bar here
        if (good > 0 && (run.top <= m_line1Y + m_thickness || run.last >= m_line3Y - m_thickness))
            break; // the right stroke is reached
        const bool tooHigh = run.top < (m_line2Y + m_line1Y) / 2;
        const bool tooLow = run.last > (m_line2Y + m_line3Y) / 2;
        if (tooHigh || tooLow || run.Height() < kMinBarThicknesses * m_thickness)
            ++bad;
        else
            ++good;
    }
    if (good > 0)
        m_barScore = double(good) / double(good + bad);
    return x;
}

int CMultiRestReader::WalkRightStroke(int from, int right) {
    m_rightScore = 0.0;
    int sum = 0, visited = 0;
    int x = from;
    for (; x <= right; ++x) {
        const TRun run = MiddleRunAt(x);
        if (!run.black || run.Height() <= m_thickness + kLineOnlyExtra)
            break;
        const bool starts = StartsAtSecondLine(run);
        const bool ends = EndsAtFourthLine(run, 0);
        sum += starts && ends ? 2 : (starts || ends ? 1 : 0);
        ++visited;
    }
    if (sum > 0)
        m_rightScore = sum / 2.0 / visited;
    m_restEndX = x;
    return x;
}

int CMultiRestReader::ChurchLineThickness() const {
    return std::max(1, int(m_stave.lineBandLevel) / kRestStaveLines);
}

bool CMultiRestReader::FindChurchRest(const TShortRect& measure) {
    m_churchCount = 0;
    const int left = std::max(0, int(measure.left));
    const int right = std::min(int(measure.right) - 1, m_rle.GetWidth() - 1);
    if (right < left)
        return false;
    const int t = ChurchLineThickness();
    // Each column's ink inside the stave: black runs other than a stave line's own. tops and lasts hold the
    // one ink run of a column relative to its top line (kNoInk: none; kSeveralRuns: more than one).
    const int width = right - left + 1;
    std::vector<int> tops(size_t(width), kNoInk), lasts(size_t(width), kNoInk), spans(size_t(width), 0);
    std::vector<int> heights(size_t(width), 0);
    for (int x = left; x <= right; ++x) {
        const TStaveLines lines = StaveLinesAt(m_stave, x);
        if (lines.lineCount != kRestStaveLines)
            return false;
        const int y0 = lines.GetLineY(0), y4 = lines.GetLineY(kRestStaveLines - 1);
        const size_t i = size_t(x - left);
        spans[i] = std::max(1, y4 - y0);
        // Runs are walked from the top line down; a block above the stave reaches the top line (the count
        // above it does not).
        for (int y = std::max(0, y0 - t - 1); y <= y4 + t + 1 && y < m_rle.GetHeight();) {
            const TRun run = RunAt(x, y);
            y = std::max(y + 1, run.last + 1);
            if (!run.black)
                continue;
            bool lineOnly = false;
            if (run.Height() <= t + kLineOnlyExtra)
                for (int k = 0; k < kRestStaveLines; ++k)
                    lineOnly = lineOnly || std::abs((run.top + run.last) / 2 - lines.GetLineY(k)) <= t + 1;
            if (lineOnly)
                continue;
            heights[i] = std::max(heights[i], run.Height());
            if (tops[i] == kNoInk) {
                tops[i] = run.top - y0;
                lasts[i] = run.last - y0;
            } else {
                tops[i] = lasts[i] = kSeveralRuns;
            }
        }
    }
    // The objects of ink, left to right, specks passed over.
    std::vector<TInkObject> objects;
    for (int x = 0; x < width;) {
        if (tops[size_t(x)] == kNoInk) {
            ++x;
            continue;
        }
        TInkObject object;
        object.first = x;
        int tallest = 0;
        while (x < width && tops[size_t(x)] != kNoInk)
            tallest = std::max(tallest, heights[size_t(x++)]);
        object.last = x - 1;
        const int speck = kSpeckThicknesses * t + 1;
        if (object.last - object.first + 1 <= speck && tallest <= speck)
            continue;
        object.measures = BlockMeasures(object.first, object.last, tops, lasts, spans);
        object.barline = object.measures == 0 && IsBarline(object.first, object.last, tops, lasts, spans);
        objects.push_back(object);
    }
    // A row of blocks with a barline, nothing or ink at a distance on either side.
    const int s = std::max(1, spans[size_t(width / 2)] / (kRestStaveLines - 1));
    const int margin = kChurchEdgeMargin * s / 100;
    const int clearance = kChurchClearance * s / 100;
    const size_t n = objects.size();
    size_t begin = 0, end = 0;
    bool found = false;
    for (size_t k = 0; k < n && !found;) {
        if (objects[k].measures == 0) {
            ++k;
            continue;
        }
        begin = k;
        end = k;
        bool longBlock = false;
        bool ordered = true;
        for (; end < n && objects[end].measures > 0; ++end) {
            longBlock = longBlock || objects[end].measures > kWholeMeasures;
            // Each block after the first is a longa after a longa, or smaller than the one before it.
            ordered =
                ordered &&
                (end == begin || objects[end].measures < objects[end - 1].measures ||
                 (objects[end].measures == kLongaMeasures && objects[end - 1].measures == kLongaMeasures));
        }
        const bool leftClear = begin == 0 || objects[begin - 1].barline ||
                               objects[begin].first - objects[begin - 1].last >= clearance;
        const bool rightClear = end == n || objects[end].barline || objects[end].first >= width - margin ||
                                objects[end].first - objects[end - 1].last >= clearance;
        // A whole rest alone is a whole-measure rest, no multi-measure rest.
        found = leftClear && rightClear && longBlock && ordered;
        k = end;
    }
    if (!found)
        return false;
    int count = 0;
    for (size_t k = begin; k < end; ++k)
        count += objects[k].measures;
    m_churchCount = count;
    m_restStartX = left + objects[begin].first;
    // The rest owns the measure up to its closing barline: whatever stands between its blocks and that
    // barline (a clef change) is no note of it.
    size_t closing = end;
    while (closing < n && !objects[closing].barline)
        ++closing;
    m_restEndX = closing < n ? left + objects[closing].first : right + 1;
    m_line1Y = m_lines.GetPositionY(kSecondLinePosition);
    m_line3Y = m_lines.GetPositionY(kFourthLinePosition);
    return true;
}

int CMultiRestReader::BlockMeasures(int first, int last, const std::vector<int>& tops,
                                    const std::vector<int>& lasts, const std::vector<int>& spans) const {
    const int t = ChurchLineThickness();
    std::vector<int> columnTops, columnLasts;
    for (int x = first; x <= last; ++x)
        if (tops[size_t(x)] != kNoInk && tops[size_t(x)] != kSeveralRuns) {
            columnTops.push_back(tops[size_t(x)]);
            columnLasts.push_back(lasts[size_t(x)]);
        }
    if (columnTops.empty())
        return 0;
    const auto median = [](std::vector<int> values) {
        std::nth_element(values.begin(), values.begin() + ptrdiff_t(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    const int top = median(columnTops), bottom = median(columnLasts);
    const int width = last - first + 1;
    // Sizes in hundredths of the line spacing: the span from the top to the bottom line is 4 spacings.
    const int64_t span = std::max(1, spans[size_t((first + last) / 2)]);
    const int reach = int(span * kBlockMaxReach / 400);
    int good = 0;
    for (size_t i = 0; i < columnTops.size(); ++i) {
        if (columnTops[i] < top - reach || columnLasts[i] > bottom + reach)
            return 0; // a stem or a longer stroke through the block
        if (std::abs(columnTops[i] - top) <= t + kBlockEdgeSlack &&
            std::abs(columnLasts[i] - bottom) <= t + kBlockEdgeSlack)
            ++good;
    }
    if (good * 10 < kBlockGoodColumnTenths * width)
        return 0;
    const int64_t h = int64_t(bottom - top + 1) * 400 / span;
    const int64_t w = int64_t(width) * 400 / span;
    int line = kHighestHangLine - 1;
    for (int k = kHighestHangLine; k < kRestStaveLines; ++k)
        // A block hangs from its line: its ink runs into the line, so its top lies at most half a line
        // below the line's centre. A block that starts under the line with white between hangs from none.
        if (const int below = top - int(span * k / (kRestStaveLines - 1));
            below >= -(t + kBlockTopSlack) && below <= t / 2 + 1)
            line = k;
    if (line < kHighestHangLine)
        return 0;
    const bool narrow = w >= kBlockMinWidth && w <= kBlockMaxWidth;
    if (narrow && h >= kLongaMinHeight && h <= kLongaMaxHeight)
        return kLongaMeasures;
    if (line > kLowestHangLine)
        return 0;
    if (narrow && h >= kBreveMinHeight && h <= kBreveMaxHeight)
        return kBreveMeasures;
    if (w >= kWholeMinWidth && w <= kWholeMaxWidth && h >= kWholeMinHeight && h <= kWholeMaxHeight)
        return kWholeMeasures;
    return 0;
}

bool CMultiRestReader::IsBarline(int first, int last, const std::vector<int>& tops,
                                 const std::vector<int>& lasts, const std::vector<int>& spans) const {
    const int t = ChurchLineThickness();
    const int64_t span = std::max(1, spans[size_t((first + last) / 2)]);
    const int width = last - first + 1;
    if (int64_t(width) * 400 / span > kBarlineMaxWidth)
        return false;
    int good = 0;
    for (int x = first; x <= last; ++x)
        if (tops[size_t(x)] != kNoInk && tops[size_t(x)] != kSeveralRuns &&
            tops[size_t(x)] <= t + kBlockEdgeSlack && lasts[size_t(x)] >= span - t - kBlockEdgeSlack)
            ++good;
    return good * 10 >= kBlockGoodColumnTenths * width;
}

int CMultiRestReader::BlackInRow(int y, int left, int right) const {
    return CRleImage::CountRecordBlack(left, right, m_rle.GetRowRecord(y));
}

int CMultiRestReader::ReadCount(const TShortRect& measure) {
    const int q = (m_restEndX - m_restStartX) / kWindowInsetDivisor;
    const int left = std::max(0, m_restStartX + q);
    const int right = std::min(m_restEndX - q, m_rle.GetWidth());
    const int width = right - left;
    int top = std::max(0, int(measure.top));
    // The top line lies a space above the second line (measured, like the fourth, beside the bar's middle).
    const int topLine = m_line1Y - (m_line3Y - m_line1Y) / 2;
    int bottom = std::min(topLine, m_rle.GetHeight());
    if (width <= 0 || bottom <= top)
        return kDefaultCount;
    while (top > 0 && int64_t(BlackInRow(top - 1, left, right)) * 10 >= int64_t(kInkRowTenths) * width)
        --top;
    while (bottom > top &&
           int64_t(BlackInRow(bottom - 1, left, right)) * 10 >= int64_t(kLineRowTenths) * width)
        --bottom;
    top = std::max(0, top - kWindowTopMargin);
    if (!m_factory || bottom <= top)
        return kDefaultCount;
    std::unique_ptr<IRestCountRecognizer> recognizer = m_factory();
    if (!recognizer)
        return kDefaultCount;
    recognizer->Run(m_picture, left, top, right, bottom);
    return CountFromChars(recognizer->GetCharList());
}

int CMultiRestReader::DigitOf(std::string_view text) {
    if (text.empty())
        return -1;
    const char c = text.front();
    if (c >= '0' && c <= '9')
        return c - '0';
    switch (c) {
    case 'B':
        return 9;
    case 'I':
    case 'l':
    case 't':
        return 1;
    case 'O':
        return 0;
    case 'g':
        return 3;
    default:
        return -1;
    }
}

int CMultiRestReader::CountFromChars(const std::vector<tagOcrChar>& chars) {
    int number = 0, digits = 0;
    for (const tagOcrChar& ch : chars) {
        int d = DigitOf(ch.text);
        if (d < 0)
            d = DigitOf(ch.altText);
        if (d < 0)
            continue;
        if (++digits > kMaxDigits)
            return kDefaultCount;
        number = number * 10 + d;
    }
    return number == 0 ? kDefaultCount : number;
}
