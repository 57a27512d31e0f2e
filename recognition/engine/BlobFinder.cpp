/*
 * Finds the bounding box of a connected area of equal pixels, and looks for zero pixels in a box.
 * The blob search works on horizontal runs rather than single pixels: each run found is marked as
 * visited and queued, and the rows above and below it are then scanned for runs that touch it. The
 * zero searches keep no state and clip their box to the image first.
 */
#include "recognition/engine/BlobFinder.h"

#include <algorithm>

CBlobFinder::CBlobFinder(const TGreyImage& image)
    : m_image(image), m_visited(size_t(std::max(0, image.height))) {}

// Empties the rows but keeps their number, as they are indexed by image row. Runs left from an
// earlier search would be skipped as visited.
void CBlobFinder::Reset() {
    for (auto& row : m_visited)
        row.clear();
    m_queue.clear();
    m_window = TBox{};
}

// A limit of 0, which negative values become too, means that this dimension is not checked.
void CBlobFinder::SetLimits(int maxWidth, int maxHeight) {
    m_maxWidth = std::max(0, maxWidth);
    m_maxHeight = std::max(0, maxHeight);
}

// Expects x to lie inside the window and to hold value. Growth stops at the window's edges, so a
// run is maximal within the window, not necessarily within the image.
void CBlobFinder::GrowRun(int x, int row, uint8_t value, int& first, int& last) const {
    const int left = m_window.x, right = m_window.x + m_window.width - 1;
    first = last = x;
    while (first > left && m_image.At(first - 1, row) == value)
        --first;
    while (last < right && m_image.At(last + 1, row) == value)
        ++last;
}

// Relies on the row's runs being disjoint and sorted by start. With runs 2..5 and 9..12, x = 4
// steps back to the first and returns 5, while x = 7 lies past its end and returns -1.
int CBlobFinder::VisitedRunEnd(int row, int x) const {
    const auto& runs = m_visited[size_t(row)];
    auto it = std::upper_bound(runs.begin(), runs.end(), x,
                               [](int value, const std::pair<int, int>& run) { return value < run.first; });
    if (it == runs.begin())
        return -1;
    --it;
    return x <= it->second ? it->second : -1;
}

// Inserts at the sorted position, which the binary search of VisitedRunEnd depends on.
void CBlobFinder::MarkVisited(int row, int first, int last) {
    auto& runs = m_visited[size_t(row)];
    const std::pair<int, int> run{first, last};
    runs.insert(std::upper_bound(runs.begin(), runs.end(), run), run);
}

// The box is enlarged even when the result is false; the caller then gives up the whole search.
bool CBlobFinder::AddToBox(TBox& box, int row, int first, int last) const {
    const int left = std::min(box.x, first);
    const int right = std::max(box.x + box.width - 1, last);
    const int top = std::min(box.y, row);
    const int bottom = std::max(box.y + box.height - 1, row);
    box = TBox{left, top, right - left + 1, bottom - top + 1};
    return !((m_maxWidth > 0 && box.width > m_maxWidth) || (m_maxHeight > 0 && box.height > m_maxHeight));
}

// An empty box is returned both for a start outside the clipped window and for a blob that
// outgrows the limits.
TBox CBlobFinder::FindBlobBox(int sx, int sy, const TBox* window) {
    Reset();
    const TBox whole{0, 0, m_image.width, m_image.height};
    m_window = window ? *window : whole;
    // The window never reaches beyond the image.
    const int wl = std::max(m_window.x, 0), wt = std::max(m_window.y, 0);
    const int wr = std::min(m_window.x + m_window.width, m_image.width);
    const int wb = std::min(m_window.y + m_window.height, m_image.height);
    m_window = TBox{wl, wt, wr - wl, wb - wt};
    if (!m_image.pixels || m_window.IsEmpty() || sx < wl || sx >= wr || sy < wt || sy >= wb)
        return TBox{};

    // The blob takes the value of its start pixel, so dark and light areas can both be traced.
    const uint8_t value = m_image.At(sx, sy);
    TBox box{sx, sy, 1, 1};
    int first = 0, last = 0;
    GrowRun(sx, sy, value, first, last);
    MarkVisited(sy, first, last);
    m_queue.push_back({sy, first, last});
    if (!AddToBox(box, sy, first, last))
        return TBox{};

    std::vector<std::pair<int, int>> found;
    // The queue grows during the walk, hence the index. The walk ends because a run is marked when
    // queued and not queued again.
    for (size_t q = 0; q < m_queue.size(); ++q) {
        const TQueuedRun run = m_queue[q];
        for (const int row : {run.row - 1, run.row + 1}) {
            if (row < wt || row >= wb)
                continue;
            found.clear();
            // One column more on either side makes diagonal contact count: a run 4..6 scans
            // columns 3..7 of the next row. A run found there may reach well beyond that span.
            const int scanEnd = std::min(run.last + 1, wr - 1);
            int x = std::max(run.first - 1, wl);
            while (x <= scanEnd) {
                const int visitedEnd = VisitedRunEnd(row, x);
                if (visitedEnd >= 0) {
                    x = visitedEnd + 1;
                    continue;
                }
                if (m_image.At(x, row) != value) {
                    ++x;
                    continue;
                }
                GrowRun(x, row, value, first, last);
                found.emplace_back(first, last);
                x = last + 1;
            }
            for (const auto& [f, l] : found) {
                if (!AddToBox(box, row, f, l))
                    return TBox{};
                MarkVisited(row, f, l);
                m_queue.push_back({row, f, l});
            }
        }
    }
    return box;
}

namespace {

// The box clipped to the image; empty when nothing of it lies on the image.
TBox ClipToImage(const TGreyImage& image, const TBox& box) {
    const int l = std::max(box.x, 0), t = std::max(box.y, 0);
    // Summed in 64 bits so that a large x plus width cannot overflow before it is cut to the
    // image.
    const int r = std::min<int64_t>(int64_t(box.x) + box.width, image.width);
    const int b = std::min<int64_t>(int64_t(box.y) + box.height, image.height);
    return image.pixels ? TBox{l, t, r - l, b - t} : TBox{};
}

// The direction affects the rows alone; within a row the leftmost zero wins either way.
TGreyPoint FindFirstZero(const TGreyImage& image, const TBox& box, bool fromBottom) {
    const TBox clip = ClipToImage(image, box);
    if (clip.IsEmpty())
        return {};
    for (int i = 0; i < clip.height; ++i) {
        const int y = fromBottom ? clip.y + clip.height - 1 - i : clip.y + i;
        for (int x = clip.x; x < clip.x + clip.width; ++x)
            if (image.At(x, y) == 0)
                return {x, y};
    }
    return {};
}

} // namespace

TGreyPoint FindFirstZeroFromTop(const TGreyImage& image, const TBox& box) {
    return FindFirstZero(image, box, false);
}

TGreyPoint FindFirstZeroFromBottom(const TGreyImage& image, const TBox& box) {
    return FindFirstZero(image, box, true);
}

// Walks a square spiral outwards from the centre and stops at the first step outside the clipped
// box, so in a long narrow box zeros far from the centre are not reached.
TGreyPoint FindZeroNearCentre(const TGreyImage& image, const TBox& box) {
    const TBox clip = ClipToImage(image, box);
    if (clip.IsEmpty())
        return {};
    auto inside = [&](int x, int y) {
        return x >= clip.x && y >= clip.y && x < clip.x + clip.width && y < clip.y + clip.height;
    };
    // The centre is that of the unclipped box. An even width takes the left of the two middle
    // columns: x = 10 and width 4 give 23 / 2 = 11.
    int x = int((2 * int64_t(box.x) + box.width - 1) / 2);
    int y = int((2 * int64_t(box.y) + box.height - 1) / 2);
    if (inside(x, y) && image.At(x, y) == 0)
        return {x, y};
    // Right, down, left, up: from (5, 5) the walk visits (6, 5), (6, 6), (5, 6), (4, 6), (4, 5),
    // (4, 4).
    static constexpr int kSteps[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    // Legs of 1, 1, 2, 2, 3, 3 ... steps; every leg leaves the box sooner or later, which ends the walk.
    for (int leg = 0;; ++leg) {
        const int length = leg / 2 + 1;
        const int* step = kSteps[leg % 4];
        for (int i = 0; i < length; ++i) {
            x += step[0];
            y += step[1];
            if (!inside(x, y))
                return {};
            if (image.At(x, y) == 0)
                return {x, y};
        }
    }
}
