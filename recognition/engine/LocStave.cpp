/*
 * Keeps one stave's stems in a table whose ordered inserts hold them by left x, largest first, and
 * relates boxes and points to the stave's lines. Loading needs parameters that are set up; it
 * takes the candidate boxes, then the given stem boxes, lets the classifier turn uncovered
 * candidates into further stems, and measures the stem ends last. Inserting and removing copy
 * contents between fixed records, so an index or pointer names a place in the table, not a lasting
 * stem. Note lookup walks a separate view of pointers that joins the table with the extra stems.
 * The band queries share one interpolation of the stave lines at a single column.
 */
#include "recognition/engine/LocStave.h"

#include <algorithm>

#include "platform/Arithmetic.h"
#include "recognition/classifiers/Sagacor.h"
#include "recognition/engine/LocExc.h"
#include "recognition/engine/PixelRect.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/Stave.h"
#include "recognition/symbols/LocPageHub.h"

namespace {
// Right and bottom count as one past the last pixel, so the plain difference is already the width
// or height.
TBox BoxOf(const TShortRect& rect) {
    return TBox{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

// The staff position code (132 at the middle, growing upward) of staff step p counted down from the top line
// of a stave of n lines.
int PositionCode(int step, int lineCount) {
    // On five lines the top line (step 0) gives 136, the middle line (step 4) 132 and the bottom
    // line (step 8) 128.
    return 131 + lineCount - step;
}
} // namespace

CLocStave::CLocStave(CLocPageHub* owner, int staveNumber) : m_owner(owner), m_staveNumber(staveNumber) {
    Reset();
}

void CLocStave::Reset() {
    m_stemCount = 0;
    m_params.Clear();
    // Records made earlier are initialised again, not freed; in the constructor the deque is still
    // empty and the loop does nothing.
    for (CLocStem& stem : m_stems)
        stem.Init(m_owner, true);
}

void CLocStave::MakeStemsThrough(int n) {
    while (int(m_stems.size()) <= n) {
        m_stems.emplace_back();
        m_stems.back().Init(m_owner, true);
    }
}

CLocStem& CLocStave::GetStem(int n) {
    // The unsigned comparison also rejects negative n, which turns into a huge value.
    if (unsigned(n) >= unsigned(kStemCapacity))
        throw CLocExc_BadNumStem(n);
    MakeStemsThrough(n);
    return m_stems[size_t(n)];
}

void CLocStave::RemoveStemAt(int n) {
    if (n < 0 || n >= m_stemCount)
        throw CLocExc_BadNumStem(n);
    // Runs upward so that each record is copied down before its own successor overwrites it.
    for (int i = n; i + 1 < m_stemCount; ++i)
        GetStem(i).CopyFrom(GetStem(i + 1));
    --m_stemCount;
    GetStem(m_stemCount).Init(m_owner, true);
}

int CLocStave::FindOrderedIndex(int left) const {
    int n = m_stemCount;
    // Searches from the end, where the smallest left x stands. With lefts 90, 60, 30 and a new 60,
    // it passes 30, stops at the equal 60 and answers 2. It reads the records directly, which
    // holds because every counted stem has been made.
    while (n > 0 && m_stems[size_t(n - 1)].stemBox.left < left)
        --n;
    return n;
}

void CLocStave::InsertAt(int n, const CLocStem& stem) {
    // Runs downward so that no record is overwritten before it is copied; the first GetStem makes
    // the record at the old count if needed. The callers have checked that there is room. The
    // passed stem must not be a table record above n, because the shift would replace it before it
    // is copied.
    for (int i = m_stemCount; i > n; --i)
        GetStem(i).CopyFrom(GetStem(i - 1));
    GetStem(n).CopyFrom(stem);
    ++m_stemCount;
}

int CLocStave::InsertStemBox(const TShortRect& rect) {
    if (m_stemCount >= kStemCapacity)
        throw CLocExc_BadNumStem(m_stemCount);
    CLocStem stem;
    stem.Init(m_owner, true);
    stem.stemBox = rect;
    stem.box = rect;
    const int n = FindOrderedIndex(rect.left);
    InsertAt(n, stem);
    return n;
}

void CLocStave::InsertStemAt(int n, const CLocStem& stem) {
    if (n < 0 || n > m_stemCount || m_stemCount >= kStemCapacity)
        throw CLocExc_BadNumStem(n);
    InsertAt(n, stem);
}

void CLocStave::InsertStemOrdered(CLocStem& stem) {
    if (m_stemCount < 0 || m_stemCount > kStemCapacity - 2)
        return;
    // Set before the insert so that the copy carries the mark as well as the caller's stem.
    stem.crossStave = 1;
    InsertAt(FindOrderedIndex(stem.stemBox.left), stem);
}

bool CLocStave::AnyStemMatches(const TPixelRect& itemRect) {
    for (int n = 0; n < m_stemCount; ++n)
        if (GetStem(n).ClaimsKeySignature(itemRect))
            return true;
    return false;
}

void CLocStave::LoadCandidates(int sizeValue, std::span<const TShortRect> stemBoxes,
                               std::span<const TShortRect> candidateBoxes) {
    if (!m_params.IsSetUp())
        throw CLocExc_BadStaveParams();
    m_params.SetSizeValue(sizeValue);
    for (const TShortRect& rect : candidateBoxes) {
        if (m_candidateCount >= kCandidateCapacity)
            break;
        if (!rect.IsEmpty())
            m_candidateTable[size_t(m_candidateCount++)] = BoxOf(rect);
    }
    for (const TShortRect& rect : stemBoxes) {
        if (rect.IsEmpty())
            continue;
        // The limit is 255 stems, one below the capacity that InsertStemBox itself accepts.
        if (m_stemCount >= kStemCapacity - 1)
            throw CLocExc_NoEmptyStem();
        InsertStemBox(rect);
    }
    // Runs after the given stem boxes are in, since those decide which candidates still count as
    // free.
    FindStemMiddles();
    // Every stem's ends are measured, with the slope search at them.
    MeasureStems(true);
}

void CLocStave::FindStemMiddles() {
    sagacor::Sagacor* library = m_owner != nullptr ? m_owner->GetClassifier() : nullptr;
    if (library == nullptr)
        return;
    FindStemMiddles([library](const TBox& window) { return library->ClassifyStemMiddle(window).classId; });
}

void CLocStave::FindStemMiddles(const std::function<int(const TBox&)>& classify) {
    // The stem-middle net's class for the middle of a stem.
    constexpr int kStemMiddle = 191;
    const TStave* stave = m_params.GetStave();
    if (stave == nullptr)
        return;
    // The free candidates are taken before any stem is added, so each is asked about once.
    std::vector<TBox> free;
    CollectFreeCandidates(free);
    for (const TBox& candidate : free) {
        // A full table ends the search quietly here, while a given stem box in LoadCandidates
        // throws.
        if (m_stemCount >= kStemCapacity - 1)
            break;
        if (classify(StemMiddleWindow(candidate, stave->spacing)) == kStemMiddle)
            InsertStemBox(ShortRectFromBox(candidate));
    }
}

TBox StemMiddleWindow(const TBox& candidate, int spacing) {
    const int64_t side = 3 * int64_t(spacing);
    // For x 100, width 11 and spacing 20 the side is 60, the centre 105 and the window starts at
    // 75. The sums are 64-bit and clamped only at the end, so extreme boxes cannot overflow on the
    // way.
    const int64_t x = (2 * int64_t(candidate.x) + candidate.width - 1) / 2 - side / 2;
    const int64_t y = (2 * int64_t(candidate.y) + candidate.height - 1) / 2 - side / 2;
    return TBox{ClampToInt32(x), ClampToInt32(y), ClampToInt32(side), ClampToInt32(side)};
}

void CLocStave::CollectFreeCandidates(std::vector<TBox>& out) const {
    for (int c = 0; c < m_candidateCount; ++c) {
        const TBox& candidate = m_candidateTable[size_t(c)];
        bool covered = false;
        for (int s = 0; s < m_stemCount && !covered; ++s) {
            const TBox stem = BoxOf(m_stems[size_t(s)].stemBox);
            const int64_t smaller = std::min(int64_t(stem.width) * std::max(stem.height, 0),
                                             int64_t(candidate.width) * candidate.height);
            // A stem or candidate without area covers nothing, and skipping it keeps the division
            // below from a zero divisor.
            if (smaller <= 0)
                continue;
            // Works in whole per mille, so exactly half already counts as covered: 100 of 200
            // pixels give 500, while 99 give 495 and leave the candidate free.
            covered = int64_t(candidate.GetOverlapArea(stem)) * 1000 / smaller > 499;
        }
        if (!covered)
            out.push_back(candidate);
    }
}

void CLocStave::MeasureStemWidth() {
    if (m_stemCount <= 0)
        return;
    std::vector<int> widths;
    widths.reserve(size_t(m_stemCount));
    for (int s = 0; s < m_stemCount; ++s)
        widths.push_back(m_stems[size_t(s)].stemBox.Width());
    std::sort(widths.begin(), widths.end());
    // Widths 3, 3, 4, 9 give 4: a single very wide box hardly moves the median, as it would a
    // mean.
    m_params.SetStemWidth(widths[widths.size() / 2]);
}

void CLocStave::AddExtraStem(const CLocStem& stem) {
    m_extraStems.push_back(stem);
    m_extraStems.back().crossStave = 1;
    // The view points into the extra stems, which may have moved.
    m_stemsByX.clear();
}

void CLocStave::SortStems() {
    // Size is the only sign of a stale view, so a change that keeps the total the same has to
    // clear the view itself, as AddExtraStem does.
    if (m_stemsByX.size() == size_t(m_stemCount) + m_extraStems.size())
        return;
    m_stemsByX.clear();
    for (int s = 0; s < m_stemCount; ++s)
        m_stemsByX.push_back(&m_stems[size_t(s)]);
    for (CLocStem& stem : m_extraStems)
        m_stemsByX.push_back(&stem);
    // Being stable, the sort leaves table stems ahead of extra stems with the same left x.
    std::stable_sort(m_stemsByX.begin(), m_stemsByX.end(),
                     [](const CLocStem* a, const CLocStem* b) { return a->stemBox.left > b->stemBox.left; });
}

CLocNote* CLocStave::FindNoteAt(int x, int y) {
    const TStave* stave = m_params.GetStave();
    if (!stave)
        return nullptr;
    SortStems();
    TStaveLines lines;
    lines.x = x;
    InterpolateStaveLines(lines, *stave);
    const int lineCount = std::clamp<int>(lines.lineCount, 1, TStaveLines::kMaxLines);
    // The point's step is turned into the same code the notes store, so the two can be compared
    // directly.
    const int position = PositionCode(lines.GetNearestPosition(y), lineCount);
    const int64_t reach = 3 * int64_t(stave->spacing);
    // From the nearest stem right of the point towards larger x.
    int i = int(m_stemsByX.size()) - 1;
    while (i >= 0 && m_stemsByX[size_t(i)]->stemBox.left <= x)
        --i;
    for (; i >= 0; --i) {
        CLocStem& stem = *m_stemsByX[size_t(i)];
        // The stems only get farther from here on, so the first one out of reach ends the search.
        // With spacing 20 and x 100, lefts 101 to 160 are looked at.
        if (int64_t(stem.stemBox.left) - x > reach)
            break;
        for (int n = 0; n < std::min(stem.noteCount, CLocStem::kNoteSlots); ++n)
            if (stem.GetNote(n).position == position)
                return &stem.GetNote(n);
    }
    return nullptr;
}

namespace {
// Top and bottom line of the stave at column x.
std::pair<int, int> BandAt(const TStave& stave, int x) {
    TStaveLines lines;
    lines.lineCount = 5;
    lines.x = x;
    InterpolateStaveLines(lines, stave);
    // The clamp keeps the index inside the line array; a line count of 0 makes top and bottom the
    // same line.
    const int last = std::clamp<int>(lines.lineCount, 1, TStaveLines::kMaxLines) - 1;
    return {lines.y[0], lines.y[size_t(last)]};
}

int CentreColumn(const TBox& box) {
    // The middle of the columns x to x + width - 1: x 10 and width 5 give 12.
    return int((2 * int64_t(box.x) + box.width - 1) / 2);
}
} // namespace

bool CLocStave::BoxTouchesStave(const TBox& box) const {
    const TStave* stave = m_params.GetStave();
    if (!stave || box.IsEmpty())
        return false;
    const auto [top, bottom] = BandAt(*stave, CentreColumn(box));
    const int64_t left = std::max<int64_t>(box.x, stave->leftEnd);
    const int64_t right = std::min<int64_t>(int64_t(box.x) + box.width - 1, stave->rightEnd);
    // The box lies wholly left or right of the stave's ends.
    if (right < left)
        return false;
    const TBox band{int32_t(left), top, int32_t(right - left + 1), bottom - top + 1};
    return box.Intersects(band);
}

int CLocStave::GetVerticalGapToStave(const TBox& box) const {
    const TStave* stave = m_params.GetStave();
    if (!stave)
        return 0;
    const auto [top, bottom] = BandAt(*stave, CentreColumn(box));
    // The band borrows the box's own columns, so the stave's ends play no part in the gap; a box
    // without width still gets a band one pixel wide.
    const TBox band{box.x, top, std::max(box.width, 1), bottom - top + 1};
    return box.GetVerticalGap(band);
}

bool CLocStave::IsBoxWithinStave(const TShortRect& rect, int margin) const {
    const TStave* stave = m_params.GetStave();
    if (!stave)
        return false;
    const auto [top, bottom] = BandAt(*stave, (rect.left + rect.right) / 2);
    return rect.top >= top - margin && rect.bottom <= bottom + margin;
}

std::pair<int, int> CLocStave::GetStaveBandAt(int x) const {
    const TStave* stave = m_params.GetStave();
    if (!stave)
        return {0, 0};
    return BandAt(*stave, x);
}

int CLocStave::GetSystemIndex() const {
    return GetSystemIndexOf(m_owner != nullptr ? m_owner->GetPageResult() : nullptr, m_staveNumber);
}

int CLocStave::GetSystemIndexOf(const CRecogPageResult* result, int n) {
    if (result == nullptr || n < 0)
        return -1;
    int system = -1;
    const TRecogSystem* owner = nullptr;
    // Counts how often the owning system changes from stave 0 to n. With owners A, A, B, stave 2
    // is in system 1. A gap in the numbering before n also gives -1.
    for (int k = 0; k <= n; ++k) {
        const TRecogStave* stave = result->GetStaveByNumber(k);
        if (stave == nullptr)
            return -1;
        if (stave->owner != owner) {
            owner = stave->owner;
            ++system;
        }
    }
    return system;
}
