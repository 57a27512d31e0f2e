// CTextOcrEngine: building text lines from the recognised characters and correcting the characters by the
// lines' measurements.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "recognition/classifiers/BilevelImage.h"
#include "recognition/classifiers/CharacterNet.h"
#include "recognition/classifiers/Sagacor.h"
#include "recognition/classifiers/TextOcrEngine.h"
#include "recognition/engine/Box.h"

namespace {

// Distances (pixels) at or beyond this mean "no line found".
constexpr int32_t kNoDistance = 1000;
// Line numbers count from here in reading order.
constexpr int32_t kFirstLineNumber = 101;
// A line of characters none of which is a letter or digit of this alphabet is no text.
constexpr std::string_view kAlphabet =
    "qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNM1234567890&%äÄüÜöÖß";
// A rejected glyph closer than this (pixels) to the next one may be its broken-off part.
constexpr int32_t kBrokenGlyphGap = 5;
// Letters a broken "l" or "I" may be split into.
constexpr std::string_view kStrokes = "lI";
constexpr std::string_view kStrokesOrDoubt = "lI*";

// Alternative texts whose shapes are a comma's when they hang below the baseline.
constexpr std::string_view kCommaLikeAlternatives = "l19y5";
constexpr std::string_view kCommaLike = "l9y5";
// Punctuation that may legitimately be very short.
constexpr std::string_view kShortPunctuation = "._-',";
// Letters whose height must reach about two thirds of a capital.
constexpr std::string_view kTallLetters = "QWERTYUIOPASDFGHJKLZXCVBNMqtypdfghklb";
// Letters that may reach below the baseline.
constexpr std::string_view kBelowBaseline = "qypjgf)(";
// Small letters whose capitals have the same shape.
constexpr std::string_view kSameShapeCapitals = "cosuvxzw";
// An "o" at least this share of the height of the "l" before it is a "0".
constexpr double kFullDigitHeight = 0.85;
// Punctuation that a line of digits may hold: an ending's closing dot, or a stroke broken off a digit.
constexpr std::string_view kNumberPunctuation = ".-_";
// The character net's class ids of the digits "0" to "9", and the margin its digit needs to replace a glyph
// the tree rejected.
constexpr int32_t kFirstDigitClass = 17;
constexpr int32_t kLastDigitClass = 26;
constexpr float kNetDigitMargin = 0.5f;
// The widest blank run (pixels) inside a row or column of two broken pieces that is taken for a lost
// stroke when their union is read again.
constexpr int32_t kWornGapWidth = 3;
// The confidence of a letter taken from a doubting leaf.
constexpr double kDoubtedLetterConfidence = 0.5;
// The letters a union of worn pieces may be read as.
constexpr std::string_view kLetters = "qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNM";
// Worn letters fall into pairs of pieces the tree accepts: an "n" into "I1", an "a" into "d" and a dot, an
// "f" into "t-", a "w" into "b" and a rejected rest. A pair whose first piece reads as one of these and whose
// second is one of those (or rejected) is suspect.
constexpr std::string_view kSuspectFirstPieces = "Il1tdbr";
constexpr std::string_view kSuspectSecondPieces = "Il1-.',";
// Pieces read as strokes; one as tall as the line's capitals is a whole "l" (the "ll" of "Allegro").
constexpr std::string_view kStrokePieces = "Il1";
// Small letters whose ascender reaches the capitals' height.
constexpr std::string_view kFullAscenders = "bdhk";
// The letters a suspect pair may become: a worn letter inside a word is a small one, and no stroke.
constexpr std::string_view kSmallLettersNoStroke = "qwertyuiopasdfghjkzxcvbnm";
// Characters are stacked pieces of one glyph when their columns overlap by this share of the narrower one
// and the rows between them are fewer than the taller one's height (a worn 2 loses its whole diagonal).
constexpr double kStackedColumnShare = 0.5;
constexpr double kStackedGapShare = 1.0;
// A number has few digits: a run with more rejected glyphs than this is a worn word.
constexpr int32_t kMaxRejectedInNumber = 3;
// The rejected glyph whose pieces are joined reaches at least this share of the union's height.
constexpr double kMainPieceShare = 0.4;
// Two neighbours whose union the net may read as a digit are less than this share of its height apart.
constexpr double kTouchingRowShare = 0.25;
// A full stop joined to the foot of a digit ("2." of an ending) makes the tree read a "z". The columns at
// the glyph's right that hold ink only in this bottom share of its rows are the stop and the stroke
// leading to it; they are as wide as this share range of the glyph and the stop stands at least this
// share of the glyph's height.
constexpr double kJoinedDotRowShare = 0.3;
constexpr double kJoinedDotMinWidthShare = 0.15;
constexpr double kJoinedDotMaxWidthShare = 0.45;
constexpr double kJoinedDotMinHeightShare = 0.15;
// A dash or underscore of a number line sharing columns with a digit and touching its rows, at most this
// share of the digit's height high, is a stroke broken off the digit (the hook of a worn 3).
constexpr double kBrokenStrokeHeightShare = 0.25;
constexpr std::string_view kStrokeTexts = "-_";

bool IsDigit(const std::string& text) {
    return text.size() == 1 && text[0] >= '0' && text[0] <= '9';
}

// The digit whose shape a letter shares ("l" and "I" a 1, "O" and "o" a 0), or 0 for none.
char DigitOfLetter(const std::string& text) {
    if (text == "l" || text == "I")
        return '1';
    if (text == "O" || text == "o")
        return '0';
    return 0;
}

// A glyph the tree read as a digit that only the class ranges rejected.
bool IsDigitOutsideRanges(const tagOcrChar& c) {
    return c.status == tagOcrChar::kOutsideRanges && IsDigit(c.altText);
}

// Whether a and b are pieces of one glyph broken across its rows: one above the other in shared columns.
bool AreStackedPieces(const tagOcrChar& a, const tagOcrChar& b) {
    const int32_t columns = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int32_t rowGap = std::max(a.top, b.top) - std::min(a.bottom, b.bottom);
    return columns >= kStackedColumnShare * std::min(a.Width(), b.Width()) &&
           rowGap < kStackedGapShare * std::max(a.Height(), b.Height());
}

bool InsideImage(const CImage& image, int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < image.GetWidth() && y < image.GetHeight();
}

TPixelRect Union(const TPixelRect& a, const TPixelRect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

int32_t Overlap(const tagOcrChar& c, const TPixelRect& reference) {
    return std::min(c.bottom, reference.bottom) - std::max(c.top, reference.top);
}

bool IsAllCapitals(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; });
}

} // namespace

void CTextOcrEngine::Assemble() {
    SplitJoinedDots();
    m_netReadsDigits = m_characterNet && MayBeNumber();
    ReadRejectedGlyphsAsDigits();
    AssignLines();
    FilterAlphabet();
    MergePairs();
    ReadNumberLines();
    JoinStrokesToDigits();
    DropStrayLinesOfNumbers();
    CorrectCharacters();
}

const CTextLineMetrics* CTextOcrEngine::FindLine(int32_t lineId) const {
    for (const CTextLineMetrics& line : m_lines)
        if (line.GetId() == lineId)
            return &line;
    return nullptr;
}

TPixelRect CTextOcrEngine::FindJoinedDot(const TPixelRect& box) const {
    if (!m_pageImage || box.IsEmpty())
        return {};
    const int32_t height = box.Height();
    const int32_t bottomShareTop = box.bottom - int32_t(std::ceil(kJoinedDotRowShare * height));
    // Walk in from the right edge while a column holds ink only in the bottom rows.
    TPixelRect dot{box.right, box.bottom, box.right, box.bottom};
    for (int32_t x = box.right - 1; x >= box.left; --x) {
        int32_t top = box.top;
        while (top < box.bottom && !m_pageImage->GetPixel(x - m_x0, top - m_y0))
            ++top;
        if (top < bottomShareTop)
            break;
        dot.left = x;
        dot.top = std::min(dot.top, top);
    }
    const int32_t width = dot.Width();
    if (width < kJoinedDotMinWidthShare * box.Width() || width > kJoinedDotMaxWidthShare * box.Width() ||
        dot.Height() < kJoinedDotMinHeightShare * height)
        return {};
    return dot;
}

void CTextOcrEngine::SplitJoinedDots() {
    for (size_t i = 0; i < m_charList.size(); ++i) {
        tagOcrChar& c = m_charList[i];
        if (!c.IsAccepted() || (c.text != "z" && c.text != "Z"))
            continue;
        const TPixelRect dotBox = FindJoinedDot(c.GetRect());
        tagOcrChar digit;
        if (dotBox.IsEmpty() || Reread({c.left, c.top, dotBox.left, c.bottom}, digit) <= 0 ||
            !IsDigit(digit.text))
            continue;
        tagOcrChar dot = c;
        dot.SetRect(dotBox);
        dot.text = ".";
        c.right = dotBox.left;
        c.text = digit.text;
        c.altText.clear();
        m_charList.insert(m_charList.begin() + std::ptrdiff_t(i) + 1, std::move(dot));
        ++i;
    }
}

bool CTextOcrEngine::MayBeNumber() const {
    const auto rejected = std::count_if(m_charList.begin(), m_charList.end(),
                                        [](const tagOcrChar& c) { return c.IsRejected(); });
    if (rejected > kMaxRejectedInNumber)
        return false;
    return std::all_of(m_charList.begin(), m_charList.end(), [](const tagOcrChar& c) {
        return c.IsRejected() || IsDigit(c.text) || DigitOfLetter(c.text) ||
               (c.text.size() == 1 && ContainsAnyOf(c.text, kNumberPunctuation)) || c.text == "(" ||
               c.text == ")";
    });
}

std::string CTextOcrEngine::ReadDigitWithNet(const TPixelRect& box) const {
    if (!m_netReadsDigits || !m_characterNet || box.IsEmpty())
        return {};
    const std::shared_ptr<sagacor::SymbolData> answer =
        m_characterNet->ClassifyCharacter(TBox{box.left, box.top, box.Width(), box.Height()});
    if (!answer || answer->classId < kFirstDigitClass || answer->classId > kLastDigitClass ||
        answer->margin < kNetDigitMargin)
        return {};
    return CodeToChar(answer->classId);
}

void CTextOcrEngine::ReadRejectedGlyphsAsDigits() {
    if (!m_netReadsDigits)
        return;
    // Digits stand as tall as the tallest digit or stroke read beside them; shorter glyphs are small
    // letters ("u", "o" next to an "l").
    int32_t digitHeight = 0;
    for (const tagOcrChar& c : m_charList)
        if (c.IsAccepted() && (IsDigit(c.text) || DigitOfLetter(c.text) == '1'))
            digitHeight = std::max(digitHeight, c.Height());
    std::vector<bool> removed(m_charList.size(), false);
    bool changed = false;
    for (size_t i = 0; i < m_charList.size(); ++i) {
        if (removed[i] || !m_charList[i].IsRejected())
            continue;
        TPixelRect whole = m_charList[i].GetRect();
        std::vector<size_t> pieces;
        for (size_t k = 0; k < m_charList.size(); ++k)
            if (k != i && !removed[k] && AreStackedPieces(m_charList[i], m_charList[k])) {
                pieces.push_back(k);
                whole = Union(whole, m_charList[k].GetRect());
            }
        // A thin stroke (a dash, a line that reaches into the run) is no digit's main piece.
        if (whole.Height() < kFullDigitHeight * digitHeight ||
            m_charList[i].Height() < kMainPieceShare * whole.Height())
            continue;
        std::string digit;
        tagOcrChar reread;
        if (!pieces.empty() && Reread(whole, reread) > 0 && IsDigit(reread.text))
            digit = reread.text;
        else
            digit = ReadDigitWithNet(whole);
        if (digit.empty())
            continue;
        tagOcrChar& c = m_charList[i];
        c.SetRect(whole);
        c.text = digit;
        c.altText.clear();
        c.status = tagOcrChar::kAccepted;
        for (size_t k : pieces)
            removed[k] = true;
        changed = changed || !pieces.empty();
    }
    if (!changed)
        return;
    std::vector<tagOcrChar> kept;
    for (size_t k = 0; k < m_charList.size(); ++k)
        if (!removed[k])
            kept.push_back(std::move(m_charList[k]));
    // A union may reach further left than its rejected glyph.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const tagOcrChar& a, const tagOcrChar& b) { return a.left < b.left; });
    m_charList = std::move(kept);
}

void CTextOcrEngine::AssignLines() {
    m_lines.clear();
    for (tagOcrChar& c : m_charList) {
        c.lineId = 0;
        CTextLineMetrics* best = nullptr;
        int32_t bestDistance = kNoDistance;
        CTextLineMetrics* fallback = nullptr;
        int32_t fallbackDistance = kNoDistance;
        for (CTextLineMetrics& line : m_lines) {
            const TPixelRect& reference = line.GetReference();
            const tagOcrChar& last = line.GetLastChar();
            const int32_t distance = c.left - reference.right;
            if (!c.FitsLine(reference, line.GetMeanHeight(), last)) {
                if (c.TouchesLineFromAbove(reference) && distance < fallbackDistance) {
                    fallback = &line;
                    fallbackDistance = distance;
                }
                continue;
            }
            // A doubtful line ending in a much taller character does not take a small accepted one.
            if (line.GetStatus() == -1 && c.IsAccepted() && last.Height() > 3 * c.Height())
                continue;
            if (distance >= bestDistance)
                continue;
            if (best && best->GetLastChar().IsRejected()) {
                if (last.IsRejected())
                    continue;
                if (last.text == "l" && reference.Height() > 2 * c.Height())
                    continue;
            }
            if (!best || 2 * Overlap(c, reference) >= Overlap(c, best->GetReference())) {
                best = &line;
                bestDistance = distance;
            }
        }
        if (CTextLineMetrics* line = best ? best : fallback) {
            line->AddChar(c);
        } else if (c.IsAccepted()) {
            const int32_t id = int32_t(m_lines.size()) + 1;
            m_lines.emplace_back().InitFromChar(id, c);
            c.lineId = id;
        }
    }

    // Reading order: top line first by the baseline's first point; lines at one height keep their order.
    std::stable_sort(m_lines.begin(), m_lines.end(),
                     [](const CTextLineMetrics& a, const CTextLineMetrics& b) {
                         return a.GetBaselineY1() < b.GetBaselineY1();
                     });
    std::vector<tagOcrChar> ordered;
    ordered.reserve(m_charList.size());
    for (size_t index = 0; index < m_lines.size(); ++index) {
        const int32_t id = m_lines[index].GetId();
        for (tagOcrChar& c : m_charList) {
            if (c.lineId != id)
                continue;
            c.lineNumber = kFirstLineNumber + int32_t(index);
            ordered.push_back(std::move(c));
        }
    }
    m_charList = std::move(ordered);
}

void CTextOcrEngine::FilterAlphabet() {
    for (const CTextLineMetrics& line : m_lines) {
        const int32_t id = line.GetId();
        const bool hasText = std::any_of(m_charList.begin(), m_charList.end(), [&](const tagOcrChar& c) {
            return c.lineId == id && ContainsAnyOf(c.text, kAlphabet);
        });
        if (hasText)
            continue;
        for (tagOcrChar& c : m_charList)
            if (c.lineId == id)
                c.status = tagOcrChar::kDoubtful;
    }
}

double CTextOcrEngine::MergeAndRecognize(tagOcrChar& w, const tagOcrChar& a) {
    if (w.status == tagOcrChar::kAcceptedRetried && a.status == tagOcrChar::kAcceptedRetried)
        return 0;
    const TPixelRect joined = Union(w.GetRect(), a.GetRect());
    tagOcrChar result;
    double answer = Reread(joined, result);
    // Pieces of one digit touch or share rows; a stroke standing apart above a letter is no part of it.
    const int32_t rowGap = std::max(w.top, a.top) - std::min(w.bottom, a.bottom);
    if (answer <= 0 && rowGap < kTouchingRowShare * joined.Height()) {
        result.text = ReadDigitWithNet(joined);
        answer = result.text.empty() ? 0 : 1;
    }
    if (answer > 0) {
        w.SetRect(joined);
        w.text = result.text;
        w.status = tagOcrChar::kAccepted;
        w.altText.clear();
    }
    return answer;
}

double CTextOcrEngine::MergeWornPieces(tagOcrChar& w, const tagOcrChar& a, bool takeDoubted) {
    if (m_netReadsDigits || !m_pageImage || MayBeNumber())
        return 0;
    const TPixelRect joined = Union(w.GetRect(), a.GetRect());
    const TPixelRect inRun{joined.left - m_x0, joined.top - m_y0, joined.right - m_x0, joined.bottom - m_y0};
    CImage bridged(inRun.Width(), inRun.Height());
    if (bridged.Fill(0) != 0)
        return 0;
    for (int32_t y = 0; y < inRun.Height(); ++y)
        for (int32_t x = 0; x < inRun.Width(); ++x)
            if (InsideImage(*m_pageImage, inRun.left + x, inRun.top + y) &&
                m_pageImage->GetPixel(inRun.left + x, inRun.top + y))
                bridged.SetPixel(x, y, 1);
    BridgeGaps(bridged, kWornGapWidth);
    // The bridged union is read as one glyph, without retry or splitting.
    tagOcrChar result;
    int32_t counter = 0;
    double answer = RecognizeBox(bridged, inRun, result, false, false, counter, 0, 0);
    // A dot or dash shortcut leaves a candidate that belongs to no glyph being recognised.
    m_candidates.clear();
    // Two rejected pieces side by side are already a broken glyph: the letter the tree's leaf named while
    // it doubted is taken too.
    if (takeDoubted && answer <= 0 && result.status == tagOcrChar::kDoubtful && result.altText.size() == 1 &&
        ContainsAnyOf(result.altText, kLetters)) {
        result.text = result.altText;
        answer = kDoubtedLetterConfidence;
    }
    if (answer <= 0 || result.text.size() != 1 || !ContainsAnyOf(result.text, kLetters))
        return 0;
    w.SetRect(joined);
    w.text = result.text;
    w.status = tagOcrChar::kAccepted;
    w.altText.clear();
    return answer;
}

bool CTextOcrEngine::IsLetterOfLine(size_t index, int32_t lineId) const {
    if (index >= m_charList.size())
        return false;
    const tagOcrChar& c = m_charList[index];
    return c.lineId == lineId && c.IsAccepted() && c.text.size() == 1 && ContainsAnyOf(c.text, kLetters);
}

bool CTextOcrEngine::IsSuspectWornPair(size_t i) const {
    const tagOcrChar& w = m_charList[i];
    const tagOcrChar& a = m_charList[i + 1];
    if (!w.IsAccepted() || w.text.size() != 1 || !ContainsAnyOf(w.text, kSuspectFirstPieces))
        return false;
    if (!a.IsRejected() && (a.text.size() != 1 || !ContainsAnyOf(a.text, kSuspectSecondPieces)))
        return false;
    const CTextLineMetrics* line = FindLine(w.lineId);
    const auto isTallStroke = [&](const tagOcrChar& c) {
        return c.IsAccepted() && ContainsAnyOf(c.text, kStrokePieces) && line->IsCapHeight(c);
    };
    if (!line || isTallStroke(w) || isTallStroke(a))
        return false;
    // Inside a word: a letter stands right before or right after the pair.
    return (i > 0 && IsLetterOfLine(i - 1, w.lineId)) || IsLetterOfLine(i + 2, w.lineId);
}

bool CTextOcrEngine::MergeSuspectPair(tagOcrChar& w, const tagOcrChar& a) {
    // The pair is two accepted readings already, so only a sure answer of one small letter replaces them;
    // a stroke letter is no better reading than the pair, and the first piece's own letter again only
    // swallows its neighbour (the full stop of "rit.").
    tagOcrChar merged = w;
    if (MergeWornPieces(merged, a, false) <= 0 || !ContainsAnyOf(merged.text, kSmallLettersNoStroke) ||
        merged.text == w.text)
        return false;
    // A short letter cannot span a union as tall as capitals, nor a letter with a full ascender a union
    // of small letters' height ("r" and a worn "o" read as "h"). A "t" with a piece beside it is only a
    // worn "f": as any other letter it is the "t" and the start of the next one ("te" read as "u").
    const CTextLineMetrics* line = FindLine(w.lineId);
    if (!line)
        return false;
    const bool tall = line->IsCapHeight(merged);
    if ((tall && !ContainsAnyOf(merged.text, kTallLetters)) ||
        (!tall && ContainsAnyOf(merged.text, kFullAscenders)) || (w.text == "t" && merged.text != "f"))
        return false;
    w = merged;
    return true;
}

void CTextOcrEngine::MergePairs() {
    size_t i = 0;
    while (i + 1 < m_charList.size()) {
        tagOcrChar& w = m_charList[i];
        tagOcrChar& a = m_charList[i + 1];
        if (w.lineId != a.lineId) {
            ++i;
            continue;
        }
        const int32_t gap = a.left - w.right;
        bool removeW = false;
        bool removeA = false;
        if (w.status == tagOcrChar::kAcceptedReread && a.left < w.right &&
            w.right - a.left >= a.Width() / 2) {
            removeA = true;
        } else if (a.status == tagOcrChar::kAcceptedReread && a.left < w.right &&
                   w.right - a.left >= w.Width() / 2) {
            removeW = true;
        } else if (w.IsRejected() && gap < kBrokenGlyphGap && (a.IsRejected() || a.Width() < 2 * w.Width())) {
            removeA = MergeAndRecognize(w, a) > 0 || (a.IsRejected() && MergeWornPieces(w, a, true) > 0);
        } else if (w.text == "(" && (a.text == ")" || a.IsRejected()) && gap < kBrokenGlyphGap) {
            // An opening bracket close against a closing one or a rejected piece is a round glyph (an "0",
            // a "6") broken at its top and bottom.
            removeA = MergeAndRecognize(w, a) > 0;
        } else if (StartsWithAnyOf(w.text, kStrokes) && StartsWithAnyOf(a.text, kStrokesOrDoubt) &&
                   a.Height() < 0.7 * w.Height() && gap <= w.Width()) {
            // A short piece after an "l" is the rest of a broken letter.
            removeA = MergeAndRecognize(w, a) > 0;
        } else if (StartsWithAnyOf(w.text, kStrokes) && StartsWithAnyOf(a.text, kStrokes) &&
                   gap <= w.Width()) {
            const CTextLineMetrics* line = FindLine(w.lineId);
            if (line && !line->IsCapHeight(w) && !line->IsCapHeight(a))
                removeA = MergeAndRecognize(w, a) > 0;
        } else if (IsSuspectWornPair(i) && gap < kBrokenGlyphGap) {
            removeA = MergeSuspectPair(w, a);
        }
        // After a removal the walk goes on with the character that followed the removed one.
        if (removeA) {
            m_charList.erase(m_charList.begin() + std::ptrdiff_t(i) + 1);
            ++i;
        } else if (removeW) {
            m_charList.erase(m_charList.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

bool CTextOcrEngine::IsNumberLine(int32_t lineId) const {
    bool hasDigit = false;
    bool hasLetter = false;
    bool endsInDot = false;
    // The last "l" or "I", and whether an "o" or "O" as tall as it followed: a "0" after a "1", where the
    // small "o" of "lo" reaches only about two thirds of the "l".
    const tagOcrChar* stroke = nullptr;
    bool fullHeightOAfterStroke = false;
    for (const tagOcrChar& c : m_charList) {
        if (c.lineId != lineId)
            continue;
        if (c.IsRejected()) {
            hasDigit = hasDigit || IsDigitOutsideRanges(c);
            continue;
        }
        endsInDot = c.text == ".";
        const char digit = DigitOfLetter(c.text);
        if (IsDigit(c.text)) {
            hasDigit = true;
        } else if (digit == '1') {
            hasLetter = true;
            stroke = &c;
        } else if (digit == '0') {
            hasLetter = true;
            fullHeightOAfterStroke =
                fullHeightOAfterStroke || (stroke && c.Height() >= kFullDigitHeight * stroke->Height());
        } else if (c.text.size() != 1 || !ContainsAnyOf(c.text, kNumberPunctuation)) {
            return false;
        }
    }
    // Words made of these letters ("I", "II", "lo") stay words; "I." is an ending's or a verse's number.
    return hasDigit || (hasLetter && endsInDot) || fullHeightOAfterStroke;
}

void CTextOcrEngine::ReadNumberLines() {
    for (const CTextLineMetrics& line : m_lines) {
        if (!IsNumberLine(line.GetId()))
            continue;
        for (tagOcrChar& c : m_charList) {
            if (c.lineId != line.GetId())
                continue;
            if (IsDigitOutsideRanges(c)) {
                c.text = c.altText;
                c.status = tagOcrChar::kAccepted;
            } else if (const char digit = c.IsAccepted() ? DigitOfLetter(c.text) : 0) {
                c.text = std::string(1, digit);
            }
        }
    }
}

bool CTextOcrEngine::IsStrokeOfDigit(const tagOcrChar& stroke, const tagOcrChar& digit) {
    return stroke.lineId == digit.lineId && stroke.text.size() == 1 &&
           ContainsAnyOf(stroke.text, kStrokeTexts) && IsDigit(digit.text) &&
           stroke.Height() <= kBrokenStrokeHeightShare * digit.Height() && stroke.left < digit.right &&
           digit.left < stroke.right && stroke.top <= digit.bottom && digit.top <= stroke.bottom;
}

void CTextOcrEngine::JoinStrokesToDigits() {
    std::vector<bool> joined(m_charList.size(), false);
    for (const CTextLineMetrics& line : m_lines) {
        if (!IsNumberLine(line.GetId()))
            continue;
        for (size_t i = 0; i < m_charList.size(); ++i) {
            for (size_t k = 0; k < m_charList.size() && !joined[i]; ++k) {
                tagOcrChar& digit = m_charList[k];
                if (k == i || joined[k] || digit.lineId != line.GetId() ||
                    !IsStrokeOfDigit(m_charList[i], digit))
                    continue;
                digit.SetRect(Union(digit.GetRect(), m_charList[i].GetRect()));
                joined[i] = true;
            }
        }
    }
    std::vector<tagOcrChar> kept;
    for (size_t k = 0; k < m_charList.size(); ++k)
        if (!joined[k])
            kept.push_back(std::move(m_charList[k]));
    m_charList = std::move(kept);
}

void CTextOcrEngine::DropStrayLinesOfNumbers() {
    const bool hasNumber = std::any_of(m_lines.begin(), m_lines.end(), [&](const CTextLineMetrics& line) {
        return IsNumberLine(line.GetId());
    });
    if (!hasNumber)
        return;
    std::vector<int32_t> stray;
    for (const CTextLineMetrics& line : m_lines) {
        const int32_t id = line.GetId();
        const bool hasText = std::any_of(m_charList.begin(), m_charList.end(), [&](const tagOcrChar& c) {
            return c.lineId == id && ContainsAnyOf(c.text, kAlphabet);
        });
        if (!hasText)
            stray.push_back(id);
    }
    const auto isStray = [&](int32_t id) { return std::find(stray.begin(), stray.end(), id) != stray.end(); };
    std::erase_if(m_charList, [&](const tagOcrChar& c) { return isStray(c.lineId); });
    std::erase_if(m_lines, [&](const CTextLineMetrics& line) { return isStray(line.GetId()); });
}

void CTextOcrEngine::CorrectCharacters() {
    if (m_charList.empty())
        return;
    tagOcrChar word = m_charList.front();
    for (size_t i = 0; i < m_charList.size(); ++i) {
        tagOcrChar& c = m_charList[i];
        const CTextLineMetrics* line = FindLine(c.lineId);
        if (!line)
            continue;
        if (i == 0) {
            CorrectChar(*line, c);
            continue;
        }
        bool commaLike = false;
        if (c.IsRejected()) {
            const int32_t height = c.Height();
            commaLike = ContainsAnyOf(c.altText, kCommaLikeAlternatives) && c.right > word.right &&
                        height <= 0.8 * line->GetMeanHeight() &&
                        line->BaselineAt((c.left + c.right) / 2) + 0.3 * height < c.bottom;
            if (commaLike) {
                word.right = c.right;
                word.top = std::min(word.top, c.top);
                word.text += ",";
            } else if (height < 0.45 * (word.bottom - word.top)) {
                continue;
            }
        }
        if (c.lineId != word.lineId) {
            CorrectChar(*line, c);
            word = c;
            continue;
        }
        CorrectChar(*line, c);

        // Whether c starts a new word, by its gap to the word against the line's two gap clusters.
        int32_t gap = std::max(c.left - word.right, 0);
        if (!c.text.empty() && c.text.front() == '.') {
            const int32_t reduced = gap - c.Width() / 2;
            gap = reduced >= 1 ? reduced : 1;
        }
        if (!word.text.empty() && word.text.back() == 'f')
            gap += line->GetMeanWidth() / 5; // an "f" overhangs its right edge
        const double upper = line->GetUpperGap();
        const double lower = line->GetLowerGap();
        const double tolerance = upper > 10 ? 0.1 * upper : 0.25 * upper;
        bool newWord;
        if (std::abs(gap - lower) < tolerance)
            newWord = gap > upper;
        else if (IsAllCapitals(word.text) && gap < 0.25 * c.Width())
            newWord = false;
        else
            newWord = gap > 2.5 * lower || gap > upper;

        if (newWord) {
            word = c;
        } else if (c.IsAccepted() && c.right > word.right) {
            word.right = c.right;
            word.top = std::min(word.top, c.top);
            word.bottom = std::max(word.bottom, c.bottom);
            word.text += c.text;
        }
    }
}

void CTextOcrEngine::RereadWhenInkIsMissing(tagOcrChar& c) {
    if (!m_pageImage)
        return;
    const TPixelRect box{c.left - m_x0, c.top - m_y0, c.right - m_x0, c.bottom - m_y0};
    if (CountInk(*m_pageImage, box) * 0.99 <= c.inkCount)
        return;
    tagOcrChar result;
    if (Reread(c.GetRect(), result) > 0)
        c.text = result.text;
}

void CTextOcrEngine::CorrectChar(const CTextLineMetrics& line, tagOcrChar& c) {
    const int32_t height = c.Height();
    const int32_t width = c.Width();
    line.FixDash(c);
    line.FixDot(c);

    // A rejected glyph gets a marker by its size and position.
    if (c.IsRejected()) {
        const int32_t meanWidth = line.GetMeanWidth();
        if (width <= 0.55 * meanWidth)
            c.text = "~";
        else if (width >= 1.5 * meanWidth)
            c.text = "*";
        else if (line.IsBelowBaseline(c))
            c.text = "$";
        else if (line.IsCapHeight(c))
            c.text = "^";
        else
            c.text = "@";
        return;
    }

    const int32_t meanHeight = line.GetMeanHeight();
    const bool hangsBelow = line.BaselineAt((c.left + c.right) / 2) + 0.3 * height < c.bottom;
    if ((ContainsAnyOf(c.text, kCommaLike) || ContainsAnyOf(c.altText, kCommaLike)) &&
        height <= 0.8 * meanHeight && hangsBelow) {
        c.text = ",";
        return;
    }
    if (height < 0.4 * meanHeight && !ContainsAnyOf(c.text, kShortPunctuation)) {
        c.text = "*";
        return;
    }

    if (ContainsAnyOf(c.text, kTallLetters)) {
        const int32_t capitalHeight = line.GetCapitalCount() >= 2
                                          ? line.GetCapitalSum() / line.GetCapitalCount()
                                          : line.GetHighHeight();
        // A letter too short for its shape may be missing a part that is not in its component.
        if (std::ceil(2.0 * capitalHeight / 3) >= height)
            RereadWhenInkIsMissing(c);
    }
    if (!ContainsAnyOf(c.text, kBelowBaseline) && line.IsBelowBaseline(c))
        RereadWhenInkIsMissing(c);
    line.FixP(c);
    SetCaseByHeight(line, c);
}

void CTextOcrEngine::SetCaseByHeight(const CTextLineMetrics& line, tagOcrChar& c) {
    // The classifier cannot tell "o" from "O" by shape alone: the height against the line's
    // capitals and small letters decides, both ways.
    const bool capital = line.IsCapHeight(c);
    for (char& ch : c.text) {
        if (capital && kSameShapeCapitals.find(ch) != std::string_view::npos)
            ch = char(ch - 'a' + 'A');
        else if (!capital && ch >= 'A' && ch <= 'Z' &&
                 kSameShapeCapitals.find(char(ch - 'A' + 'a')) != std::string_view::npos)
            ch = char(ch - 'A' + 'a');
    }
}
