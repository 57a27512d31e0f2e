#include "recognition/classifiers/TextOcrEngine.h"

#include <algorithm>
#include <vector>

#include "recognition/classifiers/BilevelImage.h"

namespace {

// Boxes less high than this, or wider than kMaxBoxWidth, are not read.
constexpr int32_t kMinBoxHeight = 2;
constexpr int32_t kMaxBoxWidth = 350;
// Boxes less high than this may be a dot or a dash; those at most kMaxUnreadHeight high that are neither
// are not read.
constexpr int32_t kSmallGlyphHeight = 12;
constexpr int32_t kMaxUnreadHeight = 6;
// A dot is also less wide than this.
constexpr int32_t kSmallGlyphWidth = 12;
// The confidence of a dot, a dash and of punctuation read by the tree; other accepted characters answer 1.
constexpr double kPunctuationConfidence = 0.25;
constexpr std::string_view kPunctuation = ".-=_/";
// A glyph read in more attempts than this, or less sure than kKeepConfidence, enters as one rejected glyph.
constexpr int32_t kMaxAttempts = 6;
constexpr double kKeepConfidence = 0.5;
// The box holds noticeably more ink than its glyph when its ink exceeds the glyph's by this factor.
constexpr double kMissingInkShare = 0.95;
// Only glyphs at least this wide and at least half as wide as high are split.
constexpr int32_t kMinSplitWidth = 15;
// Neither part of a split is narrower than this.
constexpr int32_t kMinSplitPart = 3;
// The tree's class of ß.
constexpr std::string_view kSharpS = "ß";

// Along one row or column of length pixels, fills each blank run of at most gap pixels between two inked
// ones; inkAt reads the line as it was before any filling.
template <typename InkAt, typename Fill>
void BridgeLine(int32_t length, int32_t gap, InkAt inkAt, Fill fill) {
    int32_t lastInk = -1;
    for (int32_t i = 0; i < length; ++i) {
        if (!inkAt(i))
            continue;
        if (lastInk >= 0 && i - lastInk - 1 <= gap)
            for (int32_t k = lastInk + 1; k < i; ++k)
                fill(k);
        lastInk = i;
    }
}

} // namespace

CTextOcrEngine::CTextOcrEngine(const ICharClassifierTableSource* tables) : m_classifier(tables) {
    m_extractor.SetPicture(&m_window);
}

void CTextOcrEngine::SetPageImage(const CImage* image, int32_t x0, int32_t y0) {
    m_pageImage = image;
    m_x0 = x0;
    m_y0 = y0;
}

void CTextOcrEngine::SetRunRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    m_runRect.Set(left, top, right, bottom);
}

int32_t CTextOcrEngine::CountInk(const CImage& image, const TPixelRect& box) {
    const int32_t left = std::max(box.left, 0);
    const int32_t top = std::max(box.top, 0);
    const int32_t right = std::min(box.right, image.GetWidth());
    const int32_t bottom = std::min(box.bottom, image.GetHeight());
    int32_t count = 0;
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x)
            count += image.GetPixel(x, y);
    return count;
}

void CTextOcrEngine::BridgeGaps(CImage& image, int32_t gap) {
    const int32_t width = image.GetWidth();
    const int32_t height = image.GetHeight();
    std::vector<uint8_t> ink(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            ink[size_t(y) * size_t(width) + size_t(x)] = image.GetPixel(x, y) != 0;
    const auto isInk = [&](int32_t x, int32_t y) { return ink[size_t(y) * size_t(width) + size_t(x)] != 0; };
    for (int32_t y = 0; y < height; ++y)
        BridgeLine(
            width, gap, [&](int32_t x) { return isInk(x, y); }, [&](int32_t x) { image.SetPixel(x, y, 1); });
    for (int32_t x = 0; x < width; ++x)
        BridgeLine(
            height, gap, [&](int32_t y) { return isInk(x, y); }, [&](int32_t y) { image.SetPixel(x, y, 1); });
}

double CTextOcrEngine::Reread(const TPixelRect& box, tagOcrChar& result) {
    if (!m_pageImage)
        return 0;
    const TPixelRect inRun{box.left - m_x0, box.top - m_y0, box.right - m_x0, box.bottom - m_y0};
    int32_t counter = 0;
    const double answer =
        RecognizeBox(*m_pageImage, inRun, result, false, false, counter, inRun.left, inRun.top);
    // A dot or dash shortcut leaves a candidate that belongs to no glyph being recognised.
    m_candidates.clear();
    return answer;
}

double CTextOcrEngine::RecognizeGlyphBox(const CImage& image, const TPixelRect& box, tagOcrChar& record,
                                         bool retryAllowed) {
    m_candidates.clear();
    int32_t counter = 0;
    const double answer = RecognizeBox(image, box, record, retryAllowed, true, counter, 0, 0);
    record.SetRect(box);
    const bool keep = (counter <= kMaxAttempts && answer >= kKeepConfidence) || counter == 1;
    MergeCandidates(keep, record);
    return answer;
}

void CTextOcrEngine::MergeCandidates(bool keep, tagOcrChar& record) {
    if (!keep) {
        m_candidates.clear();
        record.status = tagOcrChar::kDoubtful;
    }
    if (m_candidates.empty()) {
        if (record.text.empty())
            record.text = "*";
        m_candidates.push_back(record);
    }
    for (tagOcrChar& candidate : m_candidates) {
        candidate.left += m_x0;
        candidate.right += m_x0;
        candidate.top += m_y0;
        candidate.bottom += m_y0;
        // Behind every character with the same left edge, before the first one further right.
        const auto at = std::upper_bound(m_charList.begin(), m_charList.end(), candidate.left,
                                         [](int32_t left, const tagOcrChar& c) { return left < c.left; });
        m_charList.insert(at, std::move(candidate));
    }
    m_candidates.clear();
}

CTextOcrEngine::EGlyphShortcut CTextOcrEngine::PrepareGlyphWindow(const CImage& image, TPixelRect& box,
                                                                  int32_t x, int32_t& y) {
    if (box.Height() < kMinBoxHeight || box.Width() > kMaxBoxWidth)
        return EGlyphShortcut::Unread;

    // The box follows the window's trimmed rows.
    m_window.AttachAndNormalize(&image, box, x, y);
    box.top += m_window.GetTop() - y;
    box.bottom = box.top + (m_window.GetBottom() - m_window.GetTop()) + 1;
    y = m_window.GetTop();
    m_extractor.SetPicture(&m_window);

    if (box.Height() < kSmallGlyphHeight) {
        if (box.Width() < kSmallGlyphWidth && IsDot(box, image, x, y))
            return EGlyphShortcut::Dot;
        if (IsDash(box))
            return EGlyphShortcut::Dash;
        if (box.Height() <= kMaxUnreadHeight)
            return EGlyphShortcut::Unread;
    }
    return EGlyphShortcut::None;
}

const CVector& CTextOcrEngine::MeasureGlyphWindow() {
    m_extractor.Compute();
    m_extractor.FillVector(kFeatureCount, m_features, m_rawWidth, m_rawHeight);
    return m_features;
}

double CTextOcrEngine::RecognizeBox(const CImage& image, TPixelRect box, tagOcrChar& record,
                                    bool retryAllowed, bool append, int32_t& counter, int32_t x, int32_t y) {
    const EGlyphShortcut shortcut = PrepareGlyphWindow(image, box, x, y);
    switch (shortcut) {
    case EGlyphShortcut::Dot:
    case EGlyphShortcut::Dash:
        record.text = shortcut == EGlyphShortcut::Dot ? "." : "-";
        record.altText.clear();
        ++counter;
        return kPunctuationConfidence;
    case EGlyphShortcut::Unread:
        record.text = "*";
        record.altText.clear();
        return 0;
    case EGlyphShortcut::None:
        break;
    }

    m_extractor.Compute();
    ClassifyGlyph(box);
    const int32_t inkCount = record.inkCount;
    record = m_result;
    record.inkCount = inkCount;

    if (!record.IsRejected()) {
        ++counter;
        if (counter > 1)
            record.status = tagOcrChar::kAcceptedRetried;
        if (append)
            AppendCandidate(record);
        return ContainsAnyOf(record.text, kPunctuation) ? kPunctuationConfidence : 1.0;
    }

    double result = 0;
    if (retryAllowed && counter == 0 && m_pageImage) {
        // A neighbouring piece that is not part of the glyph's component may complete it: read the box on
        // the page image, where that piece is still present.
        const int32_t ink = CountInk(*m_pageImage, box);
        if (ink * kMissingInkShare > record.inkCount) {
            const std::string alternative = record.altText;
            const double v =
                RecognizeBox(*m_pageImage, box, record, false, false, counter, box.left, box.top);
            if (v > 0)
                record.status = tagOcrChar::kAcceptedReread;
            else
                record.altText = alternative;
            record.inkCount = ink;
            counter = 0;
            result = v;
        }
    }
    const int32_t width = box.Width();
    const int32_t height = box.Height();
    if (retryAllowed && record.IsRejected() && 2 * width >= height && width >= kMinSplitWidth) {
        const std::string alternative = counter == 0 ? record.altText : std::string();
        result = SplitAndRecognize(box, image, record, counter, x, y);
        if (!alternative.empty())
            record.altText = alternative;
        return result;
    }
    ++counter;
    if (append)
        AppendCandidate(record);
    return result;
}

double CTextOcrEngine::SplitAndRecognize(const TPixelRect& box, const CImage& image, tagOcrChar& record,
                                         int32_t& counter, int32_t x, int32_t y) {
    const int32_t width = box.Width();
    const int32_t height = box.Height();
    int32_t split = FindSplitColumn(m_window);
    if (split < kMinSplitPart || width - split < kMinSplitPart)
        split = width / 2;

    int32_t leftCounter = counter;
    const double left = RecognizeBox(image, {box.left, box.top, box.left + split, box.bottom}, record, true,
                                     true, leftCounter, x, y);
    int32_t rightCounter = counter;
    const double right = RecognizeBox(image, {box.left + split, box.top, box.right, box.bottom}, record, true,
                                      true, rightCounter, x + split, y);
    counter = leftCounter + rightCounter;

    const double leftWeight = double(split) * height * leftCounter;
    const double rightWeight = double(width - split) * height * rightCounter;
    if (leftWeight + rightWeight == 0)
        return 0;
    return (left * leftWeight + right * rightWeight) / (leftWeight + rightWeight);
}

int32_t CTextOcrEngine::FindSplitColumn(const CPictureInterface& window) {
    const int32_t width = window.GetRight() - window.GetLeft();
    const int32_t height = window.GetBottom() - window.GetTop();
    const auto pixel = [&window](int32_t x, int32_t y) { return window.CPictureInterface::GetPixel(x, y); };
    // The deeper of the blank runs into column x from the top and from the bottom.
    const auto gap = [&](int32_t x) {
        int32_t fromTop = 0;
        while (fromTop < height && pixel(x, fromTop) == 0)
            ++fromTop;
        int32_t fromBottom = 0;
        while (fromBottom < height && pixel(x, height - fromBottom) == 0)
            ++fromBottom;
        return std::max(fromTop, fromBottom);
    };
    const int32_t middle = width / 2;
    const int32_t reach = int32_t(0.25 * width);
    int32_t best = middle;
    int32_t bestGap = gap(middle);
    for (int32_t k = 0; k < reach; ++k) {
        for (int32_t column : {middle + k, middle - k}) {
            const int32_t columnGap = gap(column);
            if (columnGap > bestGap) {
                best = column;
                bestGap = columnGap;
            }
        }
    }
    return best;
}

bool CTextOcrEngine::IsDot(const TPixelRect& box, const CImage& image, int32_t x, int32_t y) {
    const int32_t width = box.Width();
    const int32_t height = box.Height();
    if (width <= 2 || height <= 2)
        return false;
    // The ink inside the box's one-pixel border.
    const int32_t ink = CountInk(image, {x + 1, y + 1, x + width - 1, y + height - 1});
    const double ratio = double(width) / height;
    if (ink < 0.8 * (width - 2) * (height - 2) || ratio < 0.8 || ratio > 1.2)
        return false;
    tagOcrChar dot;
    dot.SetRect(box);
    dot.text = ".";
    dot.altText = ".";
    dot.status = tagOcrChar::kAccepted;
    AppendCandidate(dot);
    return true;
}

bool CTextOcrEngine::IsDash(const TPixelRect& box) {
    const int32_t width = box.Width();
    const int32_t height = box.Height();
    if (width <= 2 || height <= 2 || width < 1.5 * height)
        return false;
    // Read on the window itself; points it cannot read (-1) count as ink.
    int32_t count = 0;
    for (int32_t j = 0; j < height; ++j)
        for (int32_t i = 0; i < width; ++i)
            count += m_window.CPictureInterface::GetPixel(i, j) != 0;
    if (count <= 0.8 * (height - 2) * (width - 2))
        return false;
    tagOcrChar dash;
    dash.SetRect(box);
    dash.text = "-";
    dash.status = tagOcrChar::kAccepted;
    AppendCandidate(dash);
    return true;
}

void CTextOcrEngine::ClassifyGlyph(const TPixelRect& box) {
    m_extractor.FillVector(kFeatureCount, m_features, m_rawWidth, m_rawHeight);
    std::string name = m_classifier.Classify(m_features);
    m_result = tagOcrChar();
    m_result.SetRect(box);
    if (name == kSharpS) {
        // ß has no class ranges.
        m_result.text = name;
        m_result.status = tagOcrChar::kAccepted;
        return;
    }
    if (!name.empty() && name.front() == '*') {
        m_result.status = tagOcrChar::kDoubtful;
    } else if (!name.empty()) {
        const char prefix = name.size() == 1 ? 0 : name[0];
        const char letter = name.size() == 1 ? name[0] : name[1];
        if (m_classifier.IsOutsideClassRanges(m_features, prefix, letter)) {
            name = "*" + name;
            m_result.status = tagOcrChar::kOutsideRanges;
        }
    }
    if (name.empty() || name.front() != '*') {
        m_result.text = MapClassName(name);
        m_result.status = tagOcrChar::kAccepted;
    } else {
        m_result.text = "*";
        m_result.altText = name.substr(1);
    }
}

std::string CTextOcrEngine::MapClassName(const std::string& name) {
    if (!name.empty() && name.front() == '_')
        return name.substr(1);
    if (name.size() < 2 || name.front() != 's')
        return name;
    // The punctuation classes: "s" and a letter naming the character.
    static constexpr std::pair<char, const char*> kPunctuationClasses[] = {
        {'a', "'"}, {'c', ","}, {'d', "."}, {'e', "!"}, {'f', "%"}, {'h', "#"}, {'i', ":"}, {'j', ";"},
        {'l', "("}, {'m', "-"}, {'n', "&"}, {'q', "?"}, {'r', ")"}, {'s', "/"}, {'t', "="},
    };
    for (const auto& [letter, character] : kPunctuationClasses)
        if (name[1] == letter)
            return character;
    return name;
}

void CTextOcrEngine::AppendCandidate(const tagOcrChar& record) {
    m_candidates.push_back(record);
}
