#include "recognition/notes/StaffPositionTester.h"

#include <algorithm>
#include <cstdlib>
#include <span>

#include "recognition/classifiers/Sagacor.h"
#include "recognition/engine/LocStave.h"
#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/Stave.h"
#include "recognition/notes/LocNote.h"
#include "recognition/notes/WholeNoteSearch.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// A window is one and a half spacings wide: (3d + 1) / 2 columns.
int WindowWidth(int d) {
    return (3 * d + 1) / 2;
}
// Least width of a box worth testing, three quarters of a spacing: (3d + 2) / 4 columns.
int LeastTestWidth(int d) {
    return (3 * d + 2) / 4;
}
// A candidate piece grows by a quarter spacing on each side, (d + 2) / 4 columns ...
int CandidateGrowX(int d) {
    return (d + 2) / 4;
}
// ... and by an eighth of a spacing above and below, (d + 4) / 8 rows.
int CandidateGrowY(int d) {
    return (d + 4) / 8;
}
// Half the side of the square the whole-note nets see, one and a half spacings: 3d / 2 pixels.
int ClassifierHalfSide(int d) {
    return 3 * d / 2;
}
// A side strip is solid when its best two-column strips hold at least this share of the rows, per mille.
constexpr int64_t kSolidSidePermille = 700;
// The middle of a hollow head is open when its emptiest two-column strips hold less than this, per mille.
constexpr int64_t kOpenMiddlePermille = 500;
// Least rows and columns of a window whose quarters and two-column strips mean anything.
constexpr int kLeastWindowRows = 4;
constexpr int kLeastWindowColumns = 2;
// The whole-note nets' class of a whole-note head.
constexpr int kWholeNoteClass = 97;
// Staff position code of staff step 0 (the top line); the code grows upward.
constexpr int kTopLineCode = 136;

// The columns of a window's strips, relative to the window's left edge.
int LeftSideEnd(int w) {
    return (2 * w + 3) / 6;
}
int RightSideStart(int w) {
    return (4 * w + 3) / 6;
}
int MiddleStart(int w) {
    return (w + 2) / 4;
}
int MiddleEnd(int w) {
    return (3 * w + 2) / 4;
}

int64_t Permille(int64_t sum, int rows) {
    return sum * 1000 / (2 * int64_t(rows));
}

// box cut to the page; empty when nothing is left.
TBox ClipToPage(const TBox& box, int pageWidth, int pageHeight) {
    const int64_t left = std::max<int64_t>(box.x, 0);
    const int64_t top = std::max<int64_t>(box.y, 0);
    const int64_t right = std::min<int64_t>(int64_t(box.x) + box.width, pageWidth);
    const int64_t bottom = std::min<int64_t>(int64_t(box.y) + box.height, pageHeight);
    if (box.IsEmpty() || left >= right || top >= bottom)
        return TBox{};
    return TBox{int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
}

// Keeps the window count of a slice within the table: the slice loses its columns beyond the last window.
void BoundWindows(TBox& slice, int windowWidth) {
    const int64_t windows = int64_t(slice.width) - windowWidth + 1;
    if (windows > StaffPositionTester::kMaxWindows)
        slice.width = StaffPositionTester::kMaxWindows + windowWidth - 1;
}

} // namespace

StaffPositionTester::StaffPositionTester(CLocPageHub& hub) : m_hub(hub) {
    m_lineWindows.reserve(kMaxWindows);
    m_spaceWindows.reserve(kMaxWindows);
}

const CLocStaveParams* StaffPositionTester::StaveParams(int stave, int& spacing) const {
    const CLocStave* record = m_hub.GetStave(stave);
    if (record == nullptr)
        return nullptr;
    const TStave* lines = record->GetParams().GetStave();
    if (lines == nullptr || lines->spacing <= 0)
        return nullptr;
    spacing = lines->spacing;
    return &record->GetParams();
}

// ---- Places and positions

void StaffPositionTester::TestCandidate(const TBox& box, std::vector<TWholeNoteHit>& hits) {
    int n = -1;
    if (m_hub.FindNearestStave(RectFromBox(box), &n) == nullptr || n < 0)
        return;
    int d = 0;
    const CLocStaveParams* params = StaveParams(n, d);
    if (params == nullptr || box.width < LeastTestWidth(d))
        return;
    const int growX = CandidateGrowX(d), growY = CandidateGrowY(d);
    const TBox grown{box.x - growX, box.y - growY, box.width + 2 * growX, box.height + 2 * growY};
    const TBox wide = ClipToPage(grown, m_hub.GetPageWidth(), m_hub.GetPageHeight());
    if (wide.IsEmpty())
        return;
    const TStaveLines lines = StaveLinesAt(*params->GetStave(), CentreX(wide));
    const int64_t bottom = int64_t(wide.y) + wide.height - 1;
    for (int p = -1; p <= 2 * lines.lineCount - 1; ++p) {
        const int y = lines.GetPositionY(p);
        if (y < wide.y || y > bottom)
            continue;
        const int top = lines.GetPositionY(p - 1);
        const TBox slice{wide.x, top, wide.width, lines.GetPositionY(p + 1) - top + 1};
        if (!m_hub.IsBoxInPage(slice))
            continue;
        if (p % 2 == 0)
            TestOnLine(slice, n, p, hits);
        else
            TestInSpace(slice, n, p, hits);
    }
}

void StaffPositionTester::TestAtPosition(const TBox& box, int stave, int position,
                                         std::vector<TWholeNoteHit>& hits) {
    int d = 0;
    const CLocStaveParams* params = StaveParams(stave, d);
    if (params == nullptr || box.width < LeastTestWidth(d))
        return;
    const TStaveLines lines = StaveLinesAt(*params->GetStave(), CentreX(box));
    // One line distance and one row: a head on a line reaches half a spacing above and below it.
    const int h = lines.GetPositionY(2) - lines.GetPositionY(0) + 1;
    if (h <= 0)
        return;
    const TBox slice{box.x, CentreY(box) - h / 2, box.width, h};
    if (!m_hub.IsBoxInPage(slice))
        return;
    if (position % 2 == 0)
        TestOnLine(slice, stave, position, hits);
    else
        TestInSpace(slice, stave, position, hits);
}

bool StaffPositionTester::WidenSlice(TBox& slice, int windowWidth) const {
    if (slice.width < windowWidth) {
        slice.x -= (windowWidth - slice.width) / 2;
        slice.width = windowWidth;
    }
    return m_hub.IsBoxInPage(slice);
}

// ---- Window tests

void StaffPositionTester::TestOnLine(const TBox& slice, int stave, int position,
                                     std::vector<TWholeNoteHit>& hits) {
    int d = 0;
    const CLocStaveParams* params = StaveParams(stave, d);
    const int b = WindowWidth(d);
    TBox s = slice;
    if (params == nullptr || !WidenSlice(s, b) || s.height < kLeastWindowRows)
        return;
    BoundWindows(s, b);
    if (!Project(s, *params, m_profile))
        return;
    // Black counts of the windows from running sums over the whole columns.
    std::vector<int64_t>& prefix = m_columnSums;
    prefix.assign(size_t(s.width) + 1, 0);
    for (int i = 0; i < s.width; ++i) {
        int64_t column = 0;
        for (const auto& quarter : m_profile.columns)
            column += quarter[size_t(i)];
        prefix[size_t(i) + 1] = prefix[size_t(i)] + column;
    }
    m_lineWindows.clear();
    for (int i = 0; i + b <= s.width; ++i)
        m_lineWindows.push_back(
            {TBox{s.x + i, s.y, b, s.height}, int32_t(prefix[size_t(i + b)] - prefix[size_t(i)])});
    // Darkest windows first; among equal counts the left one first, so that the result does not depend on
    // the sort.
    std::stable_sort(m_lineWindows.begin(), m_lineWindows.end(),
                     [](const TOnLineWindow& a, const TOnLineWindow& c) { return a.black > c.black; });
    m_accepted.clear();
    for (const TOnLineWindow& window : m_lineWindows) {
        const bool blocked = std::any_of(m_accepted.begin(), m_accepted.end(), [&window](const TBox& taken) {
            return std::abs(int64_t(window.box.x) - taken.x) <= window.box.width / 2;
        });
        if (blocked || !SidesPass(m_profile, window.box))
            continue;
        m_accepted.push_back(window.box);
        Classify(window.box, stave, position, true, hits);
    }
}

void StaffPositionTester::TestInSpace(const TBox& slice, int stave, int position,
                                      std::vector<TWholeNoteHit>& hits) {
    int d = 0;
    const CLocStaveParams* params = StaveParams(stave, d);
    const int b = WindowWidth(d);
    TBox s = slice;
    if (params == nullptr || !WidenSlice(s, b) || s.height < kLeastWindowRows)
        return;
    BoundWindows(s, b);
    if (!Project(s, *params, m_profile))
        return;
    // The record's middle count covers the columns between the two side strips.
    const int gapStart = LeftSideEnd(b), gapEnd = RightSideStart(b);
    m_spaceWindows.clear();
    for (int i = 0; i + b <= s.width; ++i) {
        const TBox window{s.x + i, s.y, b, s.height};
        const TOvalMeasure oval = MeasureOval(m_profile, window);
        if (!oval.accepted)
            continue;
        int64_t middle = 0;
        for (const auto& quarter : m_profile.columns)
            for (int c = i + gapStart; c < i + gapEnd; ++c)
                middle += quarter[size_t(c)];
        m_spaceWindows.push_back({window, oval.score, int32_t(middle)});
        KeepBestNearby(m_spaceWindows);
    }
    for (const TInSpaceWindow& window : m_spaceWindows)
        Classify(window.box, stave, position, false, hits);
}

void StaffPositionTester::KeepBestNearby(std::vector<TInSpaceWindow>& table) {
    if (table.size() < 2)
        return;
    const TInSpaceWindow q = table.back();
    const int w = table.front().box.width;
    const int64_t near = RightSideStart(w) - LeftSideEnd(w);
    // The table runs left to right, so the records near q are the ones right before it.
    size_t first = table.size() - 1;
    while (first > 0 && std::abs(int64_t(q.box.x) - table[first - 1].box.x) < near)
        --first;
    const bool beaten =
        std::any_of(table.begin() + std::ptrdiff_t(first), table.end() - 1, [&q](const TInSpaceWindow& p) {
            return p.score > q.score || (p.score == q.score && p.middleBlack <= q.middleBlack);
        });
    if (beaten)
        table.pop_back();
    else
        table.erase(table.begin() + std::ptrdiff_t(first), table.end() - 1);
}

void StaffPositionTester::Classify(const TBox& window, int stave, int position, bool onLine,
                                   std::vector<TWholeNoteHit>& hits) {
    int d = 0;
    if (StaveParams(stave, d) == nullptr)
        return;
    const int half = ClassifierHalfSide(d);
    const TBox square{CentreX(window) - half, CentreY(window) - half, 2 * half, 2 * half};
    sagacor::Sagacor* classifier = m_hub.GetClassifier();
    if (classifier == nullptr || !m_hub.IsBoxInPage(square))
        return;
    const sagacor::SymbolData answer =
        onLine ? classifier->ClassifyWholeNoteOnLine(square) : classifier->ClassifyWholeNoteInSpace(square);
    if (answer.classId != kWholeNoteClass)
        return;
    hits.push_back(TWholeNoteHit{window, stave, position, kTopLineCode - position, answer.margin});
}

// ---- Shape measures

bool StaffPositionTester::Project(const TBox& box, const CLocStaveParams& params, TQuarterProfile& profile) {
    const CRleImage* image = m_hub.GetRleImage();
    if (image == nullptr || !m_hub.IsBoxInPage(box) || int64_t(box.x) + box.width > INT16_MAX ||
        int64_t(box.y) + box.height > INT16_MAX)
        return false;
    const std::span<int16_t> buffer = CLocNote::ProjectionBuffer(params, *image, 4);
    if (buffer.size() < size_t(box.width))
        return false;
    profile.x = box.x;
    profile.y = box.y;
    profile.height = box.height;
    for (int f = 0; f < 4; ++f) {
        const int top = box.y + f * box.height / 4;
        const int bottom = box.y + (f + 1) * box.height / 4;
        auto& columns = profile.columns[f];
        columns.assign(size_t(box.width), 0);
        if (bottom <= top)
            continue;
        std::fill_n(buffer.begin(), box.width, int16_t(0));
        TShortRect rect;
        rect.Set(box.x, top, box.x + box.width, bottom);
        int min = 0, max = 0, mean = 0;
        image->GetColumnProjection(rect, min, max, mean, buffer);
        std::copy_n(buffer.begin(), box.width, columns.begin());
    }
    return true;
}

int64_t StaffPositionTester::StripSum(const TQuarterProfile& profile, int from, int to, bool largest) {
    if (to - from < 2)
        return 0;
    int64_t sum = 0;
    for (const auto& columns : profile.columns) {
        int64_t best = largest ? 0 : INT64_MAX;
        for (int x = from; x + 1 < to; ++x) {
            const int64_t strip = int64_t(columns[size_t(x)]) + columns[size_t(x) + 1];
            best = largest ? std::max(best, strip) : std::min(best, strip);
        }
        sum += best;
    }
    return sum;
}

bool StaffPositionTester::SidesPass(const TQuarterProfile& profile, const TBox& window) {
    const int w = window.width, h = window.height;
    if (h < kLeastWindowRows || w < kLeastWindowColumns)
        return false;
    const int off = window.x - profile.x;
    const int64_t left = StripSum(profile, off, off + LeftSideEnd(w), true);
    const int64_t right = StripSum(profile, off + RightSideStart(w), off + w, true);
    return Permille(left, h) >= kSolidSidePermille && Permille(right, h) >= kSolidSidePermille;
}

StaffPositionTester::TOvalMeasure StaffPositionTester::MeasureOval(const TQuarterProfile& profile,
                                                                   const TBox& window) {
    TOvalMeasure result;
    const int w = window.width, h = window.height;
    if (h < kLeastWindowRows || w < kLeastWindowColumns)
        return result;
    const int off = window.x - profile.x;
    const int64_t left = StripSum(profile, off, off + LeftSideEnd(w), true);
    const int64_t middle = StripSum(profile, off + MiddleStart(w), off + MiddleEnd(w), false);
    const int64_t right = StripSum(profile, off + RightSideStart(w), off + w, true);
    result.leftPermille = int32_t(Permille(left, h));
    result.middlePermille = int32_t(Permille(middle, h));
    result.rightPermille = int32_t(Permille(right, h));
    result.accepted = result.middlePermille < kOpenMiddlePermille &&
                      result.leftPermille >= kSolidSidePermille &&
                      result.rightPermille >= kSolidSidePermille && middle <= left && middle <= right;
    if (result.accepted)
        result.score = (result.leftPermille + result.rightPermille) / 2;
    return result;
}

bool StaffPositionTester::HasTwoSides(const TBox& window, const CLocStaveParams& params) {
    TQuarterProfile profile;
    return Project(window, params, profile) && SidesPass(profile, window);
}

StaffPositionTester::TOvalMeasure StaffPositionTester::MeasureHollowOval(const TBox& window,
                                                                         const CLocStaveParams& params) {
    TQuarterProfile profile;
    if (!Project(window, params, profile))
        return TOvalMeasure{};
    return MeasureOval(profile, window);
}
