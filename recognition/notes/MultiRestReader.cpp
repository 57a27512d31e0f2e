#include "recognition/notes/MultiRestReader.h"

#include <algorithm>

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
// Left of the stroke's first column, columns taller than a line thickness + 1 pixel still belong to it.
constexpr int kStrokeWideningExtra = 1;
// A run at the middle line no taller than a line thickness + 2 pixels is the stave line alone.
constexpr int kLineOnlyExtra = 2;
// A good bar column is at least 3 line thicknesses tall.
constexpr int kMinBarThicknesses = 3;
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
    if (!FindRestBar(measure))
        return false;
    m_number = ReadCount(measure);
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
    return run.top >= m_line1Y - m_thickness && run.top <= m_line1Y + m_thickness;
}

bool CMultiRestReader::EndsAtFourthLine(const TRun& run, int extra) const {
    return run.last >= m_line3Y - m_thickness && run.last <= m_line3Y + m_thickness + extra;
}

bool CMultiRestReader::FindRestBar(const TShortRect& measure) {
    m_line1Y = m_lines.GetPositionY(kSecondLinePosition);
    m_line2Y = m_lines.GetPositionY(kMiddleLinePosition);
    m_line3Y = m_lines.GetPositionY(kFourthLinePosition);
    const int lineCount = std::max(1, int(m_stave.FirstSection().lineCount));
    // Every line is at least one row thick.
    m_thickness = std::max(1, int(m_stave.lineBandLevel) / lineCount);
    const int left = std::max(0, int(measure.left));
    const int right = std::min(int(measure.right) - 1, m_rle.GetWidth() - 1);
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
        if (isStroke(RunAt(x, m_line2Y))) {
            first = x;
            break;
        }
    if (first < 0)
        return -1;
    int start = first;
    while (start - 1 >= from) {
        const TRun run = RunAt(start - 1, m_line2Y);
        if (!run.black || run.Height() <= m_thickness + kStrokeWideningExtra)
            break;
        --start;
    }
    int end = first + 1;
    while (end <= right && isStroke(RunAt(end, m_line2Y)))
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
    for (; x <= right; ++x) {
        const TRun run = RunAt(x, m_line2Y);
        if (!run.black)
            break;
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
        const TRun run = RunAt(x, m_line2Y);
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

int CMultiRestReader::BlackInRow(int y, int left, int right) const {
    return CRleImage::CountRecordBlack(left, right, m_rle.GetRowRecord(y));
}

int CMultiRestReader::ReadCount(const TShortRect& measure) {
    const int q = (m_restEndX - m_restStartX) / kWindowInsetDivisor;
    const int left = std::max(0, m_restStartX + q);
    const int right = std::min(m_restEndX - q, m_rle.GetWidth());
    const int width = right - left;
    int top = std::max(0, int(measure.top));
    int bottom = std::min(m_lines.GetLineY(0), m_rle.GetHeight());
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
