#include "recognition/notes/LocBeamPage.h"

#include <algorithm>
#include <cstdint>

#include "recognition/engine/LocExc.h"
#include "recognition/engine/RleImage.h"
#include "recognition/notes/LocBeamRuns.h"
#include "recognition/notes/LocStem.h"
#include "recognition/symbols/LocPageHub.h"

CLocBeamPage::CLocBeamPage(CLocPageHub* hub) {
    line.Init(hub);
    Reset();
}

void CLocBeamPage::Reset() {
    stemCount = 0;
    tracedCount = 0;
    stems.fill(TLocBeamStemRef{});
}

int CLocBeamPage::AddStem(int stave, int stem, int end) {
    if (stemCount >= kMaxStems)
        return -1;
    stems[size_t(stemCount)] = TLocBeamStemRef{stave, stem, end};
    return stemCount++;
}

void CLocBeamPage::RemoveStemAt(int i) {
    if (i < 0 || i >= stemCount)
        throw CLocExc_BadNumStem(i);
    std::copy(stems.begin() + i + 1, stems.begin() + stemCount, stems.begin() + i);
    --stemCount;
    stems[size_t(stemCount)] = TLocBeamStemRef{};
}

const TLocBeamStemRef& CLocBeamPage::GetSlot(int i) const {
    if (i < 0 || i >= stemCount || i >= kMaxStems)
        throw CLocExc_BadNumStem(i);
    return stems[size_t(i)];
}

void CLocBeamPage::GetStemRef(int i, int& stave, int& stem, int& end) const {
    const TLocBeamStemRef& ref = GetSlot(i);
    stave = ref.stave;
    stem = ref.stem;
    end = ref.end;
}

void CLocBeamPage::SetStemRef(int i, int stave, int stem, int end) {
    GetSlot(i);
    stems[size_t(i)] = TLocBeamStemRef{stave, stem, end};
}

bool CLocBeamPage::ContainsStem(int stave, int stem) const {
    const int count = std::clamp<int>(stemCount, 0, kMaxStems);
    return std::any_of(stems.begin(), stems.begin() + count,
                       [&](const TLocBeamStemRef& ref) { return ref.stave == stave && ref.stem == stem; });
}

int CLocBeamPage::FindStem(int stave, int stem, int end) const {
    const int count = std::clamp<int>(stemCount, 0, kMaxStems);
    for (int i = 0; i < count; ++i) {
        const TLocBeamStemRef& ref = stems[size_t(i)];
        if (ref.stave == stave && ref.stem == stem && ref.end == end)
            return i;
    }
    return -1;
}

void CLocBeamPage::MergeStems(const CLocBeamPage& other) {
    const int count = std::clamp<int>(other.stemCount, 0, kMaxStems);
    for (int i = 0; i < count; ++i) {
        const TLocBeamStemRef ref = other.stems[size_t(i)];
        if (!ContainsStem(ref.stave, ref.stem))
            AddStem(ref.stave, ref.stem, ref.end);
    }
}

void CLocBeamPage::SortStems() {
    // Selection sort: of equal keys the first stays in front, as the group's other passes expect.
    const auto before = [](const TLocBeamStemRef& a, const TLocBeamStemRef& b) {
        return a.stave != b.stave ? a.stave < b.stave : a.stem > b.stem;
    };
    const int count = std::clamp<int>(stemCount, 0, kMaxStems);
    for (int i = 0; i + 1 < count; ++i) {
        int best = i;
        for (int j = i + 1; j < count; ++j) {
            if (before(stems[size_t(j)], stems[size_t(best)]))
                best = j;
        }
        if (best != i)
            std::swap(stems[size_t(i)], stems[size_t(best)]);
    }
}

CLocStem& CLocBeamPage::GetStemRecord(int i) const {
    const TLocBeamStemRef& ref = GetSlot(i);
    if (line.hub == nullptr)
        throw CLocExc_BadNumStave(ref.stave);
    return line.hub->GetStemOfStave(ref.stave, ref.stem);
}

void CLocBeamPage::GetPrevailingStem(int& stave, int& bottomEnd) const {
    if (stemCount < 1)
        throw CLocExc_NoStemsInBeam();
    const int count = std::min<int>(stemCount, kMaxStems);
    int best = -1;
    int bestCount = 0;
    for (int i = 0; i < count; ++i) {
        const int candidate = stems[size_t(i)].stave;
        if (candidate == best)
            continue;
        const int n = int(std::count_if(stems.begin(), stems.begin() + count,
                                        [&](const TLocBeamStemRef& ref) { return ref.stave == candidate; }));
        if (n > bestCount) {
            best = candidate;
            bestCount = n;
        }
    }
    const int topEnds = int(std::count_if(stems.begin(), stems.begin() + count,
                                          [](const TLocBeamStemRef& ref) { return ref.end == 0; }));
    stave = best;
    bottomEnd = topEnds <= count - topEnds ? 1 : 0;
}

namespace {

// A stave boundary cutting the group's box leaves the box to the upper stave when at least this much of the
// box's height (per mille) lies above it.
constexpr int64_t kUpperStaveShare = 650;
// ... and to the lower stave when at most this much lies above it; between the two the group has no stave.
constexpr int64_t kLowerStaveShare = 350;
// A stem ending beside the beam's end is tried across a gap only this far off the end: the larger of this
// many pixels and a twentieth of the stave height H.
constexpr int kMinEndGap = 4;
constexpr int kEndGapPerStaveHeight = 20;

// A rectangle with right and bottom exclusive in 64 bits, joined the way a window system's rectangle union
// joins: a rectangle without area adds nothing.
struct TSpan64 {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    bool IsEmpty() const { return !(left < right && top < bottom); }
    void Unite(const TSpan64& other) {
        if (other.IsEmpty())
            return;
        if (IsEmpty()) {
            *this = other;
            return;
        }
        left = std::min(left, other.left);
        top = std::min(top, other.top);
        right = std::max(right, other.right);
        bottom = std::max(bottom, other.bottom);
    }
};

// Rows of the box (columns left .. right - 1, rows top .. bottom - 1) without a black pixel; rows outside the
// page hold none.
int CountEmptyRows(const CRleImage* image, int left, int top, int right, int bottom) {
    if (bottom <= top)
        return 0;
    if (!image || right <= left)
        return bottom - top;
    int empty = 0;
    for (int y = top; y < bottom; ++y) {
        if (CountBlackInBox(*image, TBox{left, y, right - left, 1}) == 0)
            ++empty;
    }
    return empty;
}

} // namespace

int CLocBeamPage::GetHomeStave() const {
    const CLocPageHub* hub = line.hub;
    const int staves = hub ? hub->GetStaveCount() : 0;
    if (staves == 1)
        return 0;
    if (staves <= 0)
        return -1;

    TSpan64 area{line.x0, line.y0, line.x1, line.y1};
    const int count = std::clamp<int>(stemCount, 0, kMaxStems);
    for (int i = 0; i < count; ++i) {
        const TShortRect& box = GetStemRecord(i).stemBox;
        area.Unite(TSpan64{box.left, box.top, box.right, box.bottom});
    }
    // Neither a sloped line nor a stem box gave an area: nothing tells the stave.
    if (area.IsEmpty())
        return -1;

    const int middleX = int((area.left + area.right) / 2);
    for (int j = 0; j < staves; ++j) {
        const int64_t boundary = hub->GetYBetweenStaves(j, middleX);
        if (area.bottom <= boundary)
            return j;
        if (boundary < area.top)
            continue;
        // The share of the box's height above the boundary, per mille (the width cancels out).
        const int64_t share = (boundary - 1 - area.top) * 1000 / (area.bottom - area.top);
        if (share >= kUpperStaveShare)
            return j;
        if (share <= kLowerStaveShare)
            return j + 1;
        return -1;
    }
    return -1;
}

bool CLocBeamPage::StemMeetsBeam(const TBox& stemBox, int tolerance, int& end,
                                 const CLocStaveParams& params) const {
    const int l = stemBox.x;
    const int t = stemBox.y;
    const int r = int(std::min<int64_t>(int64_t(stemBox.x) + stemBox.width, INT32_MAX));
    const int b = int(std::min<int64_t>(int64_t(stemBox.y) + stemBox.height, INT32_MAX));
    const int th = line.thickness;
    if (l > line.x1 + tolerance || r < line.x0 - tolerance)
        return false;

    const CRleImage* image = line.GetImage();
    const int staveHeight = params.GetStaveHeight();
    const int cx = (l + r + 1) / 2;
    const int y = line.GetY(cx);
    const int endGap = std::max(kMinEndGap, (staveHeight + 10) / kEndGapPerStaveHeight);

    // A stem beside the beam's end must be joined to it by black.
    TPixelRect gap{};
    bool gapTest = false;
    if (l > line.x1 + endGap) {
        gap = TPixelRect{line.x1 + 1, std::min(line.y1, y), l - 1, std::max(line.y1, y) + th};
        gapTest = true;
    } else if (r < line.x0 - endGap) {
        gap = TPixelRect{r + 1, std::min(line.y0, y), line.x0 - 1, std::max(line.y0, y) + th};
        gapTest = true;
    }
    if (gapTest) {
        if (gap.right < gap.left)
            std::swap(gap.left, gap.right);
        if (gap.bottom < gap.top)
            std::swap(gap.top, gap.bottom);
        if (!image)
            return false;
        TPixelRect clipped{std::max(gap.left, 0), std::max(gap.top, 0),
                           std::min(gap.right, image->GetWidth()), std::min(gap.bottom, image->GetHeight())};
        // A gap lying off the page joins nothing.
        if (clipped.IsEmpty() && !gap.IsEmpty())
            return false;
        if (!line.IsBoxBlack(BoxFromRect(clipped)))
            return false;
    }

    const int half = (th + 1) / 2;
    int allow = b - t < staveHeight ? 2 * half : half;
    if (y - half <= t && t <= y + th + allow) {
        end = 0;
    } else if (y - allow <= b && b <= y + th + half) {
        end = 1;
    } else if (t < y && t < y + th && b > y && b > y + th) {
        end = (y + th / 2 - t) >= (b - th / 2 - y) ? 1 : 0;
    } else {
        if (t > y + staveHeight || b < y - staveHeight)
            return false;
        // The stem stops short of the beam: the rows between must hold ink nearly all the way.
        int gapTop = 0, gapBottom = 0;
        if (y < t) {
            gapTop = y, gapBottom = t, end = 0;
        } else {
            gapTop = b, gapBottom = y, end = 1;
        }
        allow = std::max(allow, (gapBottom - gapTop + 2) / 3);
        if (CountEmptyRows(image, l, gapTop, r, gapBottom) > allow)
            return false;
    }

    // A stem reaching into the beam band takes either end; one standing apart must take the end the group's
    // stems agree on.
    const int bandTop = std::min(y, y + th);
    const int bandBottom = std::max(y, y + th);
    if (t <= bandBottom && b >= bandTop && r >= line.x0 && l <= line.x1)
        return true;
    const int count = std::clamp<int>(stemCount, 0, kMaxStems);
    const int topEnds = int(std::count_if(stems.begin(), stems.begin() + count,
                                          [](const TLocBeamStemRef& ref) { return ref.end == 0; }));
    if (count > 0 && topEnds == count && end != 0)
        return false;
    if (count > 0 && topEnds == 0 && end != 1)
        return false;
    return true;
}

CLocBeamRuns CLocBeamPage::GetRuns(int level) const {
    return CLocBeamRuns(this, level);
}

CLocBeamRuns CLocBeamPage::GetRunsEnd(const CLocBeamRuns& runs) const {
    CLocBeamRuns end = runs;
    const int n = end.m_stems ? int(end.m_stems->size()) : 0;
    end.m_first = n;
    end.m_end = n;
    return end;
}

TBox SquareBoxAround(const TBox& box) {
    const int side = std::max(box.width, box.height);
    TBox square{box.x + (box.width - side) / 2, box.y + (box.height - side) / 2, side, side};
    const int grow = side / 8;
    square.x -= grow;
    square.y -= grow;
    square.width += 2 * grow;
    square.height += 2 * grow;
    return square;
}
