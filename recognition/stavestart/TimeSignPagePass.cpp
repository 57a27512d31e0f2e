// The time-signature manager's page pass: every stave is scanned from left to right for digit pairs
// (numerator over denominator, each half read by the numbers net) and for the common-time and cut-time signs
// (decided by the common-time net); the readings join the parser's items and are merged with them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/engine/BlobFinder.h"
#include "recognition/engine/Box.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/Stave.h"
#include "recognition/engine/SymbolCodes.h"
#include "recognition/stavestart/LocMgrTimeSign.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

constexpr int kScanInset = 10;             // the scan and the inked runs keep this far from the stave ends
constexpr int kScanStep = 3;               // columns from one scanned column to the next
constexpr int kColumnReach = 2;            // a space counts as inked in the columns x - 2 .. x + 2
constexpr int kMaxCommonCandidates = 1000; // common-time candidates kept per stave
constexpr int kMaxEdgeBands = 10000;       // bands of the right-edge search
constexpr int kRightEdgeInset = 3;         // the right-edge search ends this far before the stave's end
constexpr int kEqualRightEdges = 2;        // right edges this close count as the same in a group
constexpr int kCommonTimeClass = 125;      // the common-time net's common time
constexpr int kCutTimeClass = 126;         // and its cut time
constexpr int kCommonTimeDenominator = 4;  // with numerator 0: common time
constexpr int kCutTimeDenominator = 2;     // with numerator 0: cut time
constexpr std::array kDigitSpaces = {1, 3, 5, 7}; // the spaces of a five-line stave

// The hub's classifier library as the pass's classifier; without a library every answer is class 0.
class CLibraryClassifier final : public ITimeSignClassifier {
public:
    explicit CLibraryClassifier(sagacor::Sagacor* library) : m_library(library) {}
    int ClassifyNumber(const TBox& box) override {
        return m_library != nullptr ? m_library->ClassifyTimeSignNumber(box).classId : 0;
    }
    int ClassifySemicircle(const TBox& box) override {
        return m_library != nullptr ? m_library->ClassifySemicircleTimeSign(box).classId : 0;
    }

private:
    sagacor::Sagacor* m_library;
};

int Right(const TBox& box) {
    return box.x + box.width - 1;
}

int Bottom(const TBox& box) {
    return box.y + box.height - 1;
}

int CentreColumn(const TBox& box) {
    return (2 * box.x + box.width - 1) / 2;
}

// The lines of a stave at column x.
TStaveLines LinesAt(const TStave& stave, int x) {
    TStaveLines lines;
    lines.x = x;
    lines.lineCount = 5;
    InterpolateStaveLines(lines, stave);
    return lines;
}

// The scan of the staves of one page, filing into one list of readings.
class CTimeSignPageScan {
public:
    using TTimeSignData = CLocMgrTimeSign::TTimeSignData;

    CTimeSignPageScan(const CLocMgrTimeSign& manager, CLocPageHub& hub, const CRleImage& image,
                      ITimeSignClassifier& classifier, std::vector<TTimeSignData>& readings)
        : m_manager(manager), m_hub(hub), m_image(image), m_classifier(classifier), m_readings(readings) {}

    // Scans stave n from its left end to its right end, then decides its common-time candidates.
    void ScanStave(int n);

private:
    // The box of a common-time sign whose left edge is x, empty when there is none.
    TBox FindCommonTimeCandidate(int x) const;
    // The column after the sign's right edge found by the drop of ink in the band of the middle line.
    int FindCommonTimeRightEdge(int x) const;
    // False when a stem reaching beyond the stave crosses the candidate (or the half spacing left of it).
    bool IsFreeOfStems(const TBox& candidate) const;
    // The grown box of a digit pair at x; false when there is none.
    bool FindDigitPair(int x, TBox& box) const;
    // The columns left and right of x in which some space is inked.
    bool FindInkedRun(const TStaveLines& lines, int x, int& left, int& right) const;
    // Grows the box over the ink that leaves its top and bottom (the parts of the digits beyond the lines).
    void GrowVertically(TBox& box) const;
    bool PassesWhiteGapTest(const TStaveLines& lines, const TBox& box) const;
    bool PassesStemTest(const TBox& box) const;
    // Classifies both halves of the pair when they differ from the halves classified last and files it.
    void ClassifyDigitPair(const TBox& box);
    void DecideCommonTime(const std::vector<TBox>& candidates);
    bool OverlapsStaveStartItem(const TBox& box) const;
    void File(const TBox& box, int numerator, int denominator);

    // Black pixels of the box, clipped to the page.
    int CountBlack(int left, int top, int width, int height) const;
    // The space test at column c for space p (1, 3, 5 or 7): the fill of the band from line p - 1 to
    // line p + 1, 2 columns wide (3 in the wide variant).
    bool IsSpaceInked(const TStaveLines& lines, int c, int p, bool wide) const;
    bool IsAnySpaceInked(const TStaveLines& lines, int c) const;
    int SpaceCount(const TStaveLines& lines) const { return std::max(0, lines.lineCount - 1); }

    const CLocMgrTimeSign& m_manager;
    CLocPageHub& m_hub;
    const CRleImage& m_image;
    ITimeSignClassifier& m_classifier;
    std::vector<TTimeSignData>& m_readings;
    mutable std::vector<int16_t> m_projection = std::vector<int16_t>(8);

    // The stave being scanned.
    CLocStave* m_stave = nullptr;
    const TStave* m_lines = nullptr;
    int m_number = 0;
    int m_spacing = 0;
    int m_narrowFill = 0; // the narrow space test's fill threshold for the stave's line thickness
    std::array<TBox, 2> m_lastHalves{};
};

void CTimeSignPageScan::ScanStave(int n) {
    m_stave = &m_hub.GetOrCreateStave(n);
    m_lines = m_stave->GetParams().GetStave();
    if (m_lines == nullptr || m_lines->spacing <= 0)
        return;
    m_number = n;
    m_spacing = m_lines->spacing;
    // Thicker stave lines fill more of a space band by themselves.
    const int ratio = m_stave->GetParams().GetLineBandPermille();
    m_narrowFill = ratio < 110 ? 200 : ratio < 140 ? 250 : ratio < 230 ? 350 : 450;
    m_lastHalves = {};

    std::vector<TBox> candidates;
    bool haveLastEdge = false;
    int lastEdge = 0;
    for (int x = m_lines->leftEnd + kScanInset; x < m_lines->rightEnd; x += kScanStep) {
        const TBox candidate = FindCommonTimeCandidate(x);
        if (!candidate.IsEmpty()) {
            // The same sign is met again at the next columns with the same right edge.
            if ((!haveLastEdge || Right(candidate) != lastEdge) && IsFreeOfStems(candidate) &&
                int(candidates.size()) < kMaxCommonCandidates)
                candidates.push_back(candidate);
            haveLastEdge = true;
            lastEdge = Right(candidate);
        }
        TBox pair;
        if (FindDigitPair(x, pair))
            ClassifyDigitPair(pair);
    }
    DecideCommonTime(candidates);
}

int CTimeSignPageScan::CountBlack(int left, int top, int width, int height) const {
    TPixelRect rect{left, top, left + width, top + height};
    m_hub.ClipRectToPage(rect);
    if (rect.IsEmpty())
        return 0;
    TShortRect box;
    box.Set(rect.left, rect.top, rect.right, rect.bottom);
    if (m_projection.size() < size_t(box.Width()))
        m_projection.resize(size_t(box.Width()));
    int min = 0, max = 0, mean = 0, total = 0;
    m_image.GetColumnProjection(box, min, max, mean, m_projection, &total);
    return total;
}

bool CTimeSignPageScan::IsSpaceInked(const TStaveLines& lines, int c, int p, bool wide) const {
    const int top = lines.GetPositionY(p - 1);
    const int rows = lines.GetPositionY(p + 1) - top + 1;
    const int columns = wide ? 3 : 2;
    if (rows <= 0)
        return false;
    const int black = CountBlack(c, top, columns, rows);
    if (black == 0)
        return false;
    const int64_t fill = int64_t(black) * 1000 / (int64_t(columns) * rows);
    return fill > (wide ? 500 : m_narrowFill);
}

bool CTimeSignPageScan::IsAnySpaceInked(const TStaveLines& lines, int c) const {
    for (int k = 0; k < SpaceCount(lines); ++k)
        if (IsSpaceInked(lines, c, 2 * k + 1, false))
            return true;
    return false;
}

TBox CTimeSignPageScan::FindCommonTimeCandidate(int x) const {
    const TStaveLines lines = LinesAt(*m_lines, x);
    if (lines.lineCount != 5)
        return TBox{};
    // The sign's bowl fills the two middle spaces and leaves the outer two empty.
    std::array<bool, 4> marked{};
    for (size_t k = 0; k < marked.size(); ++k)
        for (int c = x - kColumnReach; c <= x + kColumnReach && !marked[k]; ++c)
            marked[k] = IsSpaceInked(lines, c, kDigitSpaces[k], true);
    if (marked[0] || marked[3] || !marked[1] || !marked[2])
        return TBox{};
    const int edge = FindCommonTimeRightEdge(x);
    if (edge <= x)
        return TBox{};
    const TStaveLines middle = LinesAt(*m_lines, (x + edge) / 2);
    const int top = middle.GetPositionY(2);
    return TBox{x, top, edge - x, middle.GetPositionY(6) - top + 1};
}

int CTimeSignPageScan::FindCommonTimeRightEdge(int x) const {
    const int s = m_spacing;
    const int first = x + s;
    const int end = std::min(x + 2 * s + 1, m_lines->rightEnd - kRightEdgeInset);
    if (end <= first || (end - first) / 2 > kMaxEdgeBands)
        return x;
    // The ink of two-column bands across the middle line, every second column.
    std::vector<int> counts;
    for (int i = first; i < end - 1; i += 2) {
        const TStaveLines lines = LinesAt(*m_lines, i);
        const int top = lines.GetPositionY(2);
        counts.push_back(CountBlack(i, top, 2, lines.GetPositionY(4) - top + 1));
    }
    const int drops = int(counts.size()) - 1;
    if (drops < 1)
        return x;
    auto drop = [&](int j) { return counts[size_t(j)] - counts[size_t(j + 1)]; };
    auto firstLargestDrop = [&](int from) {
        int best = -1;
        for (int j = std::max(from, 0); j < drops; ++j)
            if (best < 0 || drop(j) > drop(best))
                best = j;
        return best;
    };
    // Where the sign's right edge is expected, then anywhere.
    int expected = x + (8 * s + 3) / 6;
    if (expected >= end - 2)
        expected = x + s;
    const int threshold = 2 * ((2 * s + 5) / 10);
    for (const int j : {firstLargestDrop((expected - first + 1) / 2), firstLargestDrop(0)}) {
        if (j < 0)
            continue;
        if (drop(j) >= threshold || (j > 0 && counts[size_t(j - 1)] - counts[size_t(j + 1)] >= threshold))
            return first + 2 * j + 2;
    }
    return x;
}

bool CTimeSignPageScan::IsFreeOfStems(const TBox& candidate) const {
    if (m_lines->FirstSection().lineCount != 5)
        return true;
    const int reach = (2 * m_spacing + 5) / 10;
    const TBox test{candidate.x - m_spacing / 2, candidate.y, candidate.width + m_spacing / 2,
                    candidate.height};
    // The stems run from right to left: the first one left of the test box ends the search.
    for (int m = 0; m < m_stave->GetStemCount(); ++m) {
        const TShortRect& stem = m_stave->GetStem(m).box;
        if (stem.IsEmpty())
            continue;
        if (stem.right - 1 < test.x)
            return true;
        if (!BoxFromRect(TPixelRect{stem.left, stem.top, stem.right, stem.bottom}).Intersects(test))
            continue;
        const auto [top, bottom] = m_stave->GetStaveBandAt((stem.left + stem.right - 1) / 2);
        if (stem.top < top - reach || stem.bottom - 1 > bottom + reach)
            return false;
    }
    return true;
}

bool CTimeSignPageScan::FindDigitPair(int x, TBox& box) const {
    const TStaveLines lines = LinesAt(*m_lines, x);
    if (SpaceCount(lines) == 0)
        return false;
    // Every space holds ink near x.
    for (int k = 0; k < SpaceCount(lines); ++k) {
        bool inked = false;
        for (int c = x - kColumnReach; c <= x + kColumnReach && !inked; ++c)
            inked = IsSpaceInked(lines, c, 2 * k + 1, false);
        if (!inked)
            return false;
    }
    int left = x, right = x;
    if (!FindInkedRun(lines, x, left, right))
        return false;
    const int top = lines.GetPositionY(0);
    box = TBox{left, top, right - left + 1, lines.GetPositionY(8) - top + 1};
    GrowVertically(box);
    return PassesWhiteGapTest(lines, box) && PassesStemTest(box);
}

bool CTimeSignPageScan::FindInkedRun(const TStaveLines& lines, int x, int& left, int& right) const {
    // A run longer than three spacings is refused, so the walk need not go further.
    const int widest = 3 * m_spacing;
    left = right = x;
    for (int c = x - 1; c >= m_lines->leftEnd + kScanInset && IsAnySpaceInked(lines, c); --c) {
        left = c;
        if (right - left + 1 > widest)
            return false;
    }
    for (int c = x + 1; c <= m_lines->rightEnd - kScanInset && IsAnySpaceInked(lines, c); ++c) {
        right = c;
        if (right - left + 1 > widest)
            return false;
    }
    const int width = right - left + 1;
    return width >= m_spacing && width <= widest;
}

void CTimeSignPageScan::GrowVertically(TBox& box) const {
    CBlobFinder* finder = m_hub.GetBlobFinder();
    if (finder == nullptr)
        return;
    const TGreyImage& image = finder->GetImage();
    const int bottom = box.y + box.height;
    // Above: the lowest ink of the probe seeds the blob. An empty blob (one that left its window) changes
    // nothing.
    TBox probe{box.x, box.y - m_spacing, box.width, m_spacing + 3};
    m_hub.ClipBoxToPage(probe);
    if (!probe.IsEmpty()) {
        const TGreyPoint seed = FindFirstZeroFromBottom(image, probe);
        if (seed.x >= 0) {
            const TBox blob = finder->FindBlobBox(seed.x, seed.y, &probe);
            if (!blob.IsEmpty() && blob.y < box.y) {
                box.height += box.y - blob.y;
                box.y = blob.y;
            }
        }
    }
    // Below: the highest ink of the probe from just above the bottom.
    probe = TBox{box.x, bottom - 4, box.width, m_spacing + 3};
    m_hub.ClipBoxToPage(probe);
    if (!probe.IsEmpty()) {
        const TGreyPoint seed = FindFirstZeroFromTop(image, probe);
        if (seed.x >= 0) {
            const TBox blob = finder->FindBlobBox(seed.x, seed.y, &probe);
            if (!blob.IsEmpty())
                box.height = std::max(bottom, blob.y + blob.height) - box.y;
        }
    }
}

bool CTimeSignPageScan::PassesWhiteGapTest(const TStaveLines& lines, const TBox& box) const {
    // A gap as wide as most of a spacing splits two signs or a sign from other ink: in the upper spaces
    // anywhere, in the lower ones where it crosses the middle of the box.
    const int widest = (4 * m_spacing + 2) / 5;
    const int centre = CentreColumn(box);
    for (const int p : kDigitSpaces) {
        int run = 0;
        for (int c = box.x; c < Right(box); ++c) {
            if (IsSpaceInked(lines, c, p, false)) {
                run = 0;
                continue;
            }
            ++run;
            if (run >= widest && (p <= 3 || (c - run + 1 <= centre && centre <= c)))
                return false;
        }
    }
    return true;
}

bool CTimeSignPageScan::PassesStemTest(const TBox& box) const {
    // A stem through the box that reaches a ledger line above or below the stave belongs to a note.
    for (int m = 0; m < m_stave->GetStemCount(); ++m) {
        const TShortRect& stem = m_stave->GetStem(m).box;
        if (stem.IsEmpty() ||
            !BoxFromRect(TPixelRect{stem.left, stem.top, stem.right, stem.bottom}).Intersects(box))
            continue;
        const TStaveLines lines = LinesAt(*m_lines, (stem.left + stem.right - 1) / 2);
        const int last = stem.bottom - 1;
        if (last < lines.GetLineY(0) || stem.top > lines.GetLineY(lines.lineCount - 1))
            continue;
        const int above = lines.GetPositionY(-2);
        const int below = lines.GetPositionY(10);
        if ((stem.top <= above && above <= last) || (stem.top <= below && below <= last))
            return false;
    }
    return true;
}

void CTimeSignPageScan::ClassifyDigitPair(const TBox& box) {
    const int middle = LinesAt(*m_lines, CentreColumn(box)).GetPositionY(4);
    const std::array<TBox, 2> halves = TimeSignNumberHalves(box, m_spacing, middle);
    // The pair is met again at the next scanned columns; it is classified once.
    if (halves == m_lastHalves)
        return;
    m_lastHalves = halves;
    const int numerator = NumberFromTimeSignClass(m_classifier.ClassifyNumber(halves[0]));
    const int denominator = NumberFromTimeSignClass(m_classifier.ClassifyNumber(halves[1]));
    if (numerator > 0 && denominator > 0 && TimeSignatureCode(numerator, denominator) != 0)
        File(box, numerator, denominator);
}

bool CTimeSignPageScan::OverlapsStaveStartItem(const TBox& box) const {
    for (const CLocMgr* manager : {static_cast<const CLocMgr*>(&m_hub.GetClefManager()),
                                   static_cast<const CLocMgr*>(&m_hub.GetKeySignManager())})
        for (int i = 0; i < manager->GetCount(); ++i) {
            const CLocMgr::TLocMgrData& item = manager->GetItem(i);
            if (BoxFromRect(TPixelRect{item.left, item.top, item.right, item.bottom}).Intersects(box))
                return true;
        }
    return false;
}

void CTimeSignPageScan::DecideCommonTime(const std::vector<TBox>& candidates) {
    // Candidates that overlap the running union of a group are one sign; of each group the box whose right
    // edge most later boxes share stands for it.
    std::vector<TBox> chosen;
    size_t first = 0;
    while (first < candidates.size()) {
        TPixelRect bounds = RectFromBox(candidates[first]);
        size_t end = first + 1;
        while (end < candidates.size() && BoxFromRect(bounds).Intersects(candidates[end])) {
            const TPixelRect next = RectFromBox(candidates[end]);
            bounds = TPixelRect{std::min(bounds.left, next.left), std::min(bounds.top, next.top),
                                std::max(bounds.right, next.right), std::max(bounds.bottom, next.bottom)};
            ++end;
        }
        size_t best = first;
        int bestCount = -1;
        for (size_t i = first; i < end; ++i) {
            int count = 0;
            for (size_t j = i + 1; j < end; ++j)
                if (std::abs(Right(candidates[j]) - Right(candidates[i])) <= kEqualRightEdges)
                    ++count;
            if (count > bestCount) {
                best = i;
                bestCount = count;
            }
        }
        chosen.push_back(candidates[best]);
        first = end;
    }
    for (const TBox& box : chosen) {
        // Clefs and key signatures are no time signatures.
        if (OverlapsStaveStartItem(box))
            continue;
        // A square window of the stave's height around the sign.
        const auto [top, bottom] = m_stave->GetStaveBandAt(CentreColumn(box));
        TBox window = SemicircleTimeSignWindow(box, top, bottom);
        m_hub.ClipBoxToPage(window);
        if (window.IsEmpty())
            continue;
        const int answer = m_classifier.ClassifySemicircle(window);
        if (answer == kCommonTimeClass)
            File(box, 0, kCommonTimeDenominator);
        else if (answer == kCutTimeClass)
            File(box, 0, kCutTimeDenominator);
    }
}

void CTimeSignPageScan::File(const TBox& box, int numerator, int denominator) {
    m_manager.FilePagePassReading(m_readings, m_number, RectFromBox(box), numerator, denominator);
}

} // namespace

std::array<TBox, 2> TimeSignNumberHalves(const TBox& pair, int spacing, int middleRow) {
    // The halves overlap by a quarter spacing around the middle line and reach as far beyond the box.
    const int a = (spacing + 1) / 4;
    return {TBox{pair.x - a, pair.y - a, pair.width + 2 * a, middleRow + a - (pair.y - a) + 1},
            TBox{pair.x - a, middleRow - a, pair.width + 2 * a, Bottom(pair) + a - (middleRow - a) + 1}};
}

TBox SemicircleTimeSignWindow(const TBox& candidate, int staveTop, int staveBottom) {
    const int height = staveBottom - staveTop;
    return TBox{candidate.x - (height - candidate.width) / 2, staveTop, height, height};
}

void CLocMgrTimeSign::RecognizePage() {
    std::vector<TTimeSignData> readings;
    CLocPageHub* hub = GetHub();
    if (hub != nullptr && hub->GetRleImage() != nullptr && hub->GetRleImage()->IsBuilt()) {
        CLibraryClassifier library(hub->GetClassifier());
        CTimeSignPageScan scan(*this, *hub, *hub->GetRleImage(), m_classifier ? *m_classifier : library,
                               readings);
        const int staves = hub->GetStaveCount();
        for (int n = 0; n < staves; ++n)
            scan.ScanStave(n);
    }
    AddPagePassReadings(std::move(readings));
}
