/*
 * Searches for note heads beside a stem by ink density. The caller adds head positions with their
 * centre rows; Run then drops repeated positions, looks for one square box of line-spacing size
 * around each centre and keeps the compatible finds. A box is found by projecting a region around
 * the stem onto its columns, cutting off a side without ink, sliding a window to the blackest
 * place and splitting a window that covers two heads. Positions must be added before Run, since
 * the candidates are built from them in one pass. Column counts go through shared buffers that
 * Buffer hands out by number.
 */
#include "recognition/notes/LocHeadCandidates.h"

#include <algorithm>
#include <utility>

#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/RleImage.h"
#include "recognition/engine/Stave.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

// A side strip is at most this share of the region height wide (numerator / 6, rounded).
constexpr int kStripSixths = 2;
// Every run of a strip's columns (a seventh of the region height wide) must be at least this black, per
// mille, for the side to have ink at the stem.
constexpr int kStripInkPermille = 334;
// Both parts of a notched window need a sub-window at least this black, per mille.
constexpr int kNotchPartPermille = 500;
// The part away from the stem must be this much denser than the notch, per mille.
constexpr int kNotchContrastPermille = 250;
// The middle half of a window must be more than this black, per mille.
constexpr int kDenseCorePermille = 699;
// Candidates overlapping by more than this, per mille of one box's area, compete.
constexpr int kOverlapPermille = 149;
// A best set holds at most this many candidates.
constexpr int kMaxSetSize = 4;
// Densities (per mille) this far apart decide between two sets at once; sets spanning less are uniform.
constexpr int kDensityMargin = 100;

TBox BoxOf(const TShortRect& rect) {
    return TBox{rect.left, rect.top, rect.Width(), rect.Height()};
}

// Sum of counts[first .. first + width - 1].
int64_t SumOf(std::span<const int16_t> counts, int first, int width) {
    int64_t sum = 0;
    for (int i = first; i < first + width; ++i)
        sum += counts[size_t(i)];
    return sum;
}

} // namespace

// Sets each candidate slot to the empty state, so that slots beyond m_candidateCount never hold
// stale data; EraseCandidate keeps this up for the slots it frees.
CLocHeadCandidates::CLocHeadCandidates(const TShortRect& stemBox, CLocPageHub* hub, CLocStaveParams& params)
    : m_stem(BoxOf(stemBox)), m_stemHeight(stemBox.Height()), m_hub(hub), m_params(params) {
    for (CLocNote& candidate : m_candidates)
        candidate.Init(nullptr);
}

// Answers false and stores nothing once the array is full. Duplicates are accepted here and take
// up room until RemoveDuplicatePositions runs.
bool CLocHeadCandidates::AddPosition(int position, int centreY) {
    if (m_positionCount >= kMaxPositions)
        return false;
    m_positions[size_t(m_positionCount++)] = TPosition{position, centreY};
    return true;
}

void CLocHeadCandidates::Run() {
    RemoveDuplicatePositions();
    FindCandidates();
}

// Compacts the array in place: the first entry of each position number stays, and later ones go
// even when their centreY differs. Writing at kept is safe because kept never passes i.
void CLocHeadCandidates::RemoveDuplicatePositions() {
    int kept = 0;
    for (int i = 0; i < m_positionCount; ++i) {
        const auto earlier = m_positions.begin() + kept;
        if (std::find_if(m_positions.begin(), earlier, [&](const TPosition& p) {
                return p.position == m_positions[size_t(i)].position;
            }) == earlier)
            m_positions[size_t(kept++)] = m_positions[size_t(i)];
    }
    m_positionCount = kept;
}

void CLocHeadCandidates::FindCandidates() {
    for (int i = 0; i < m_positionCount; ++i) {
        TBox box;
        int black = 0;
        // The box must not be empty because its area is the divisor of the density. A box of 20 by
        // 20 with 300 black pixels gets 300 * 1000 / 400 = 750 per mille.
        if (FindBox(m_positions[size_t(i)].centreY, box, black) && !box.IsEmpty())
            AddCandidate(m_positions[size_t(i)].position, box,
                         int(int64_t(black) * 1000 / (int64_t(box.width) * box.height)));
    }
    SelectCandidates();
}

bool CLocHeadCandidates::AddCandidate(int position, const TBox& box, int density) {
    if (m_candidateCount >= kMaxCandidates)
        return false;
    CLocNote& candidate = m_candidates[size_t(m_candidateCount++)];
    candidate.Init(nullptr);
    candidate.density = density;
    candidate.headBox = ShortRectFromBox(box);
    candidate.position = position;
    // Both centres are taken on inclusive pixel columns and rounded down. A stem at x = 100, 3
    // wide, has centre 101; a box at x = 80, 20 wide, has centre 89, so the head is left of the
    // stem. Equal centres count as left.
    const int stemCentre = (2 * m_stem.x + m_stem.width - 1) / 2;
    const int boxCentre = (2 * box.x + box.width - 1) / 2;
    candidate.leftOfStem = stemCentre >= boxCentre ? 1 : 0;
    return true;
}

// The span is empty without a hub or an image, so a caller that finds its span large enough for a
// positive width may use the hub's image without another null check.
std::span<int16_t> CLocHeadCandidates::Buffer(int n) const {
    const CRleImage* image = m_hub ? m_hub->GetRleImage() : nullptr;
    return image ? CLocNote::ProjectionBuffer(m_params, *image, n) : std::span<int16_t>();
}

// One spacing high around centreY, and reaching one spacing plus one column past the stem on both
// sides. With spacing 20 and a stem at x = 100, 3 wide, it covers columns 79 to 123. The region is
// not clipped: if the hub does not accept it as inside the page, the answer is an empty box.
TBox CLocHeadCandidates::SearchRegion(int centreY) const {
    const TStave* stave = m_params.GetStave();
    const int spacing = stave ? stave->spacing : 0;
    if (!m_hub || spacing <= 0 || m_stem.IsEmpty())
        return TBox{};
    const TBox region{m_stem.x - spacing - 1, centreY - spacing / 2, m_stem.width + 2 * spacing + 2, spacing};
    return m_hub->IsBoxInPage(region) ? region : TBox{};
}

// Looks at a strip directly beside the stem, left for side 0 and right otherwise. The answer is
// false only when a measured run of columns is too pale; a strip that cannot be measured counts as
// inked, so the region stays uncut on that side.
bool CLocHeadCandidates::SideHasInk(const TBox& region, int side) {
    const int height = region.height;
    const int stripWidth = (kStripSixths * height + 3) / 6;
    const int regionEnd = region.x + region.width;
    TBox strip;
    if (side == 0) {
        const int first = std::max(m_stem.x - stripWidth, region.x);
        strip = TBox{first, region.y, m_stem.x - first, height};
    } else {
        const int first = m_stem.x + m_stem.width;
        strip = TBox{first, region.y, std::min(stripWidth, regionEnd - first), height};
    }
    if (strip.IsEmpty())
        return true;
    const int a = (2 * height + 7) / 14;
    if (strip.width < a || a <= 0)
        return true;
    const std::span<int16_t> counts = Buffer(5);
    if (counts.size() < size_t(strip.width) || !m_hub->IsBoxInPage(strip))
        return true;
    m_hub->GetRleImage()->CountBlackByColumns(strip, counts);
    // With height 20 the runs are a = 47 / 14 = 3 columns wide and hold 60 pixels. 20 black ones
    // give 333 and fail, 21 give 350 and pass. One pale run anywhere in the strip is enough to
    // reject the side.
    for (int i = 0; i + a <= strip.width; ++i)
        if (SumOf(counts, i, a) * 1000 / (int64_t(a) * height) < kStripInkPermille)
            return false;
    return true;
}

// A side without ink keeps just one stem width beyond the stem. If both sides fail, the region is
// about three stem widths wide, which FindBox rejects when that is less than a spacing. Both sides
// are tested before the region changes, because SideHasInk clips its strip to it.
void CLocHeadCandidates::TrimRegion(TBox& region) {
    const int last = region.x + region.width - 1;
    const bool leftInk = SideHasInk(region, 0);
    const bool rightInk = SideHasInk(region, 1);
    int first = region.x, end = last;
    if (!leftInk)
        first = std::max(m_stem.x - m_stem.width, region.x);
    if (!rightInk)
        end = std::min(m_stem.x + 2 * m_stem.width - 1, last);
    region.x = first;
    region.width = std::max(end - first + 1, 0);
}

// Answers the offset of the blackest window, or -1 when none fits. The leftmost wins a tie.
int CLocHeadCandidates::BestWindow(std::span<const int16_t> counts, int width) {
    const int n = int(counts.size());
    if (width <= 0 || n < width)
        return -1;
    int best = 0;
    int64_t sum = SumOf(counts, 0, width);
    int64_t bestSum = sum;
    for (int x = 1; x + width <= n; ++x) {
        // Moves the sum one column on by adding the entering column and subtracting the leaving
        // one.
        sum += counts[size_t(x + width - 1)] - counts[size_t(x - 1)];
        if (sum > bestSum)
            bestSum = sum, best = x;
    }
    return best;
}

// Answers the page column of a pale gap between two dark parts, or -1. The counts must start at
// the window's first column, and the sub-windows are about a seventh of the window wide.
int CLocHeadCandidates::FindNotch(const TBox& window, std::span<const int16_t> counts) const {
    const int w = window.width, h = window.height;
    const int c = (2 * w + 7) / 14;
    if (c <= 0 || h <= 0 || int(counts.size()) < w || w < c)
        return -1;
    const int64_t area = int64_t(c) * h;
    // The sub-window of least ink; its middle is the notch.
    int least = 0;
    int64_t leastSum = SumOf(counts, 0, c);
    for (int i = 1; i + c <= w; ++i) {
        const int64_t sum = SumOf(counts, i, c);
        if (sum < leastSum)
            leastSum = sum, least = i;
    }
    const int notch = least + c / 2;
    // The best fill (per mille) of a part, -1 when it is narrower than a sub-window.
    const auto bestFill = [&](int first, int end) -> int64_t {
        // A gap too near the window's edge leaves a part narrower than a sub-window; its -1 then
        // fails the fill test below, so no notch is reported.
        if (end - first < c)
            return -1;
        int64_t best = 0;
        for (int i = first; i + c <= end; ++i)
            best = std::max(best, SumOf(counts, i, c));
        return best * 1000 / area;
    };
    const int64_t before = bestFill(0, notch);
    const int64_t after = bestFill(notch + 1, w);
    if (before < kNotchPartPermille || after < kNotchPartPermille)
        return -1;
    const int windowCentre = (2 * window.x + w - 1) / 2;
    const int stemCentre = (2 * m_stem.x + m_stem.width - 1) / 2;
    const int64_t away = windowCentre < stemCentre ? before : after;
    // The contrast is measured against the part away from the stem only, as the stem's own ink
    // darkens the other. With sub-windows of 60 pixels, 54 black in the far part and 36 in the
    // notch give 900 - 600 = 300, enough; 42 in the notch give 200, too little.
    if (away - leastSum * 1000 / area < kNotchContrastPermille)
        return -1;
    return window.x + notch;
}

// Tests only the middle half in both directions, so pale corners do not count against a round
// shape. A box 20 by 20 has an inner box of 10 by 10 at offset 5, which needs at least 70 black
// pixels.
bool CLocHeadCandidates::IsDense(const TBox& box) {
    const int dx = (box.width + 2) / 4, dy = (box.height + 2) / 4;
    const TBox inner{box.x + dx, box.y + dy, 2 * dx, 2 * dy};
    // Uses another buffer number than FindBox, which still reads its own column counts after this
    // call.
    const std::span<int16_t> buffer = Buffer(5);
    if (inner.IsEmpty() || !m_hub || !m_hub->IsBoxInPage(inner) ||
        buffer.size() < size_t(std::max(inner.width, inner.height)))
        return false;
    const int black = m_hub->GetRleImage()->CountBlack(inner, buffer);
    return int64_t(black) * 1000 / (int64_t(inner.width) * inner.height) > kDenseCorePermille;
}

// On failure box is empty and black is 0. On success box is one spacing square and black is its
// whole ink count, not just that of the middle tested by IsDense.
bool CLocHeadCandidates::FindBox(int centreY, TBox& box, int& black) {
    box = TBox{};
    black = 0;
    TBox region = SearchRegion(centreY);
    if (region.IsEmpty())
        return false;
    // SearchRegion makes the region exactly one spacing high, and TrimRegion changes only its
    // columns, so the height serves as the spacing.
    const int spacing = region.height;
    TrimRegion(region);
    const std::span<int16_t> buffer = Buffer(4);
    // Guarantees that BestWindow finds a place and that the image exists for the count below.
    if (region.width < spacing || buffer.size() < size_t(region.width))
        return false;
    m_hub->GetRleImage()->CountBlackByColumns(region, buffer);
    const std::span<const int16_t> counts(buffer.data(), size_t(region.width));

    int start = BestWindow(counts, spacing);
    TBox window{region.x + start, region.y, spacing, region.height};
    const int notch = FindNotch(window, counts.subspan(size_t(start), size_t(spacing)));
    if (notch >= 0) {
        // Two heads side by side: the part on the stem's side of the notch holds the head of this stem.
        int first, end; // columns of the region, end exclusive
        if (notch < m_stem.x)
            first = notch - region.x, end = region.width;
        else if (notch > m_stem.x + m_stem.width - 1)
            first = 0, end = notch - region.x + 1;
        else
            return false;
        // The notch column itself stays in the searched part. With the region at 79, 45 wide, and
        // a notch at 95, columns 16 to 44 remain, enough for a spacing of 20. A part that is too
        // narrow leaves the first window in force.
        if (end - first >= spacing) {
            start = first + BestWindow(counts.subspan(size_t(first), size_t(end - first)), spacing);
            window.x = region.x + start;
        }
    }
    if (!IsDense(window))
        return false;
    box = window;
    black = int(SumOf(counts, start, spacing));
    return true;
}

// The share is taken of a's area, so the order of the arguments matters when the boxes differ in
// size. An empty box a overlaps nothing.
int CLocHeadCandidates::OverlapPermille(int a, int b) const {
    const TBox boxA = BoxOf(m_candidates[size_t(a)].headBox);
    const TBox boxB = BoxOf(m_candidates[size_t(b)].headBox);
    const int64_t area = int64_t(boxA.width) * boxA.height;
    return area > 0 ? int(int64_t(boxA.GetOverlapArea(boxB)) * 1000 / area) : 0;
}

// Compares the darkest members first, then prefers the larger set if its densities are uniform,
// and last the higher mean. Equal means keep the current best, so the set tried first wins a tie.
bool CLocHeadCandidates::IsBetterSet(std::span<const int> best, std::span<const int> candidates) const {
    if (candidates.empty())
        return false;
    if (best.empty())
        return true;
    struct TStats {
        int max = 0, min = 0, mean = 0;
    };
    const auto stats = [this](std::span<const int> set) {
        TStats s{m_candidates[size_t(set[0])].density, m_candidates[size_t(set[0])].density, 0};
        int64_t sum = 0;
        for (int i : set) {
            const int d = m_candidates[size_t(i)].density;
            s.max = std::max(s.max, d), s.min = std::min(s.min, d), sum += d;
        }
        s.mean = int(sum / int64_t(set.size()));
        return s;
    };
    const TStats b = stats(best), c = stats(candidates);
    if (b.max - c.max > kDensityMargin)
        return false;
    if (b.max - c.max < -kDensityMargin)
        return true;
    // With best at 850 and 830, a single candidate of 900 loses here: the maxima differ by only 50
    // and the pair spans 20. A single one of 960 would already have won above by 110.
    if (candidates.size() < best.size() && b.max - b.min < kDensityMargin)
        return false;
    if (candidates.size() > best.size() && c.max - c.min < kDensityMargin)
        return true;
    return c.mean > b.mean;
}

// Everything before s is settled. Each round gathers one group starting at s, reduces it to its
// best set and moves s past that set.
void CLocHeadCandidates::SelectCandidates() {
    int s = 0;
    while (s < m_candidateCount) {
        // The group: every candidate overlapping a member by more than the limit of its own area.
        std::vector<int> group{s};
        // The scan restarts after each addition, because a new member can link a candidate that
        // was passed over before. Overlap thus chains: if A touches B and B touches C, all three
        // form one group, though A and C may lie apart.
        for (bool joined = true; joined;) {
            joined = false;
            for (int j = s + 1; j < m_candidateCount && !joined; ++j) {
                if (std::find(group.begin(), group.end(), j) != group.end())
                    continue;
                for (int member : group)
                    if (OverlapPermille(j, member) > kOverlapPermille) {
                        group.push_back(j);
                        joined = true;
                        break;
                    }
            }
        }
        std::sort(group.begin(), group.end());

        // The best set of members that do not overlap each other, at most four.
        const int n = int(group.size());
        std::vector<int> best, combination;
        int lowest = 1;
        // Sizes are tried from large to small, and after the first size with a valid set only the
        // next smaller one is tried too. A group of two or more is never tried whole, because it
        // was formed by overlaps. Size 1 has no pairs to check, so best cannot end up empty and s
        // always advances.
        for (int k = std::min(std::max(n - 1, 1), kMaxSetSize); k >= lowest; --k) {
            std::vector<int> pick(static_cast<size_t>(k));
            for (int i = 0; i < k; ++i)
                pick[size_t(i)] = i;
            bool qualified = false;
            while (true) {
                combination.clear();
                for (int i : pick)
                    combination.push_back(group[size_t(i)]);
                bool apart = true;
                for (size_t i = 0; i < combination.size() && apart; ++i)
                    for (size_t j = i + 1; j < combination.size() && apart; ++j)
                        apart = OverlapPermille(combination[i], combination[j]) <= kOverlapPermille;
                if (apart) {
                    qualified = true;
                    if (IsBetterSet(best, combination))
                        best = combination;
                }
                // The next combination in lexicographic order.
                int i = k - 1;
                // Finds the rightmost index that can still grow; those after it restart directly
                // behind it. For n = 4 and k = 2 the picks run 0 1, 0 2, 0 3, 1 2, 1 3, 2 3.
                while (i >= 0 && pick[size_t(i)] == n - k + i)
                    --i;
                if (i < 0)
                    break;
                ++pick[size_t(i)];
                for (int j = i + 1; j < k; ++j)
                    pick[size_t(j)] = pick[size_t(j - 1)] + 1;
            }
            if (qualified)
                lowest = std::max(lowest, k - 1);
        }

        // The best set moves to the front of the group's place; the other members go.
        for (int member : group)
            if (std::find(best.begin(), best.end(), member) == best.end())
                m_candidates[size_t(member)].density = -1;
        // Ascending order ensures best[j] is at least s + j, so a swap never displaces a best
        // member that is still to be moved.
        std::sort(best.begin(), best.end());
        for (size_t j = 0; j < best.size(); ++j)
            std::swap(m_candidates[size_t(s) + j], m_candidates[size_t(best[j])]);
        // The rejected members are found by their density of -1, since the swaps may have changed
        // their indices. Going backwards keeps the shift in EraseCandidate from skipping an entry.
        for (int i = m_candidateCount - 1; i >= s; --i)
            if (m_candidates[size_t(i)].density == -1)
                EraseCandidate(i);
        s += int(best.size());
    }
}

// Closes the hole while keeping the order of the rest, then resets the freed last slot. Index i
// must be below m_candidateCount.
void CLocHeadCandidates::EraseCandidate(int i) {
    for (int j = i; j + 1 < m_candidateCount; ++j)
        m_candidates[size_t(j)] = m_candidates[size_t(j + 1)];
    m_candidates[size_t(--m_candidateCount)].Init(nullptr);
}
