#include "recognition/stavestart/KeySignatureReader.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "recognition/engine/RleImage.h"
#include "recognition/engine/Stave.h"
#include "recognition/stavestart/AccidentalShapes.h"

namespace {

// Staff position codes: the bottom and the top line of a five-line stave, and one octave of steps.
constexpr int kBottomLine = 128;
constexpr int kTopLine = 136;
constexpr int kOctave = 7;
// Octave retry: positions up to this code are retried an octave up, from kRetryDownFrom an octave down.
constexpr int kRetryUpTo = 130;
constexpr int kRetryDownFrom = 134;

using TPositions = std::array<uint8_t, 7>;
constexpr TPositions Steps(int a, int b, int c, int d, int e, int f, int g) {
    return {uint8_t(128 + a), uint8_t(128 + b), uint8_t(128 + c), uint8_t(128 + d),
            uint8_t(128 + e), uint8_t(128 + f), uint8_t(128 + g)};
}
// Sharps and flats of a key in writing order, as steps above the bottom line, per clef.
constexpr TPositions kTrebleSharps = Steps(8, 5, 9, 6, 3, 7, 4);
constexpr TPositions kTrebleFlats = Steps(4, 7, 3, 6, 2, 5, 8);
constexpr TPositions kBassSharps = Steps(6, 3, 7, 4, 1, 5, 2);
constexpr TPositions kBassFlats = Steps(2, 5, 1, 4, 0, 3, 6);
constexpr TPositions kMezzoSharps = Steps(5, 2, 6, 3, 7, 4, 8);
constexpr TPositions kMezzoFlats = Steps(1, 4, 0, 3, 6, 9, 5);
constexpr TPositions kAltoSharps = Steps(7, 4, 8, 5, 9, 6, 3);
constexpr TPositions kAltoFlats = Steps(3, 6, 2, 5, 1, 4, 0);
constexpr TPositions kTenorSharps = Steps(2, 6, 3, 7, 4, 8, 5);
constexpr TPositions kTenorFlats = Steps(5, 8, 4, 7, 3, 6, 2);

bool IsCClef(int clefCode) {
    return clefCode >= 3 && clefCode <= 5;
}

// The tables place the seventh flat of the treble and the bass clef on the upper F; most engravings put it
// an octave lower, on the F below the first flat, so only that flat of these two tables is looked for at
// the other octave too.
bool RetriesSeventhFlat(const TPositions& table) {
    return &table == &kTrebleFlats || &table == &kBassFlats;
}

int LastLine(const TStaveLines& lines) {
    return lines.GetLineY(std::clamp<int>(lines.lineCount, 1, TStaveLines::kMaxLines) - 1);
}

int StaveHeight(const TStaveLines& lines) {
    return LastLine(lines) - lines.GetLineY(0);
}

// A column profile into the reader's buffer (zeros for a rectangle that leaves the page).
struct TColumns {
    std::span<const int16_t> values;
    int count = 0;
    int min = 0;
    int max = 0;
    int mean = 0;
    int At(int i) const { return i >= 0 && i < count ? values[size_t(i)] : 0; }
};

TColumns ColumnProfile(const CRleImage& image, int left, int top, int right, int bottom,
                       std::vector<int16_t>& buffer) {
    TColumns p;
    p.count = std::clamp(right - left, 0, int(buffer.size()));
    p.values = std::span<const int16_t>(buffer.data(), size_t(p.count));
    std::fill_n(buffer.begin(), p.count, int16_t(0));
    if (p.count > 0 && bottom > top) {
        TShortRect rect;
        rect.Set(left, top, right, bottom);
        image.GetColumnProjection(rect, p.min, p.max, p.mean, buffer);
    }
    return p;
}

// The columns at the start of a key's window that belong to the barline it follows: every stroke across
// the whole stave (taller than h - 3) that begins in the first `reach` columns, with the gaps between them
// (the two strokes of a double barline). How many columns to pass over; 0 when none begins there.
int LeadingBarlineColumns(const TColumns& across, int h, int reach) {
    int start = 0;
    for (int i = 0; i < across.count && i <= reach; ++i) {
        if (across.At(i) <= h - 3)
            continue;
        while (i < across.count && across.At(i) > h - 3)
            ++i;
        start = i;
    }
    return start;
}

// The largest column count of a vertical strip, 0 when it leaves the page.
int StripMax(const CRleImage& image, int left, int top, int right, int bottom, std::vector<int16_t>& buffer) {
    return ColumnProfile(image, left, top, right, bottom, buffer).max;
}

// A stroke of the naturals search: the columns above a level that starts at `start` and rises to three
// quarters of every column it passes, after skipping the columns at or below `skip`.
struct TStroke {
    int left = 0; // column indices into the profile, right exclusive
    int right = 0;
    int level = 0; // the level when the stroke ended
};

TStroke FollowStroke(const TColumns& p, int from, int skip, int start) {
    int i = from;
    while (i < p.count && p.At(i) <= skip)
        ++i;
    TStroke s{i, i, start};
    while (s.right < p.count && p.At(s.right) > s.level) {
        s.level = std::max(s.level, p.At(s.right) * 3 / 4);
        ++s.right;
    }
    return s;
}

} // namespace

const std::array<uint8_t, 7>* KeyPositionTable(int clefCode, bool flats) {
    switch (clefCode) {
    case 1:
    case 7:
        return flats ? &kTrebleFlats : &kTrebleSharps;
    case 2:
    case 8:
        return flats ? &kBassFlats : &kBassSharps;
    case 3:
        return flats ? &kMezzoFlats : &kMezzoSharps;
    case 4:
        return flats ? &kAltoFlats : &kAltoSharps;
    case 5:
        return flats ? &kTenorFlats : &kTenorSharps;
    default:
        return nullptr;
    }
}

CKeySignatureReader::CKeySignatureReader(const CRleImage& image, int unit, const TStave& stave)
    : m_image(image), m_unit(std::max(unit, 1)), m_stave(stave),
      m_buffer(size_t(std::max(image.GetWidth(), image.GetHeight())) + 1) {}

TStaveLines CKeySignatureReader::LinesAt(int x) const {
    TStaveLines lines;
    lines.x = x;
    lines.lineCount = 5;
    InterpolateStaveLines(lines, m_stave);
    return lines;
}

int CKeySignatureReader::PositionY(const TStaveLines& lines, int p) {
    const int h = StaveHeight(lines);
    // Positions beyond the stave repeat the position an octave nearer, moved by the stave height.
    int shift = 0;
    while (p > kTopLine) {
        p -= 8;
        shift -= h;
    }
    while (p < kBottomLine) {
        p += 8;
        shift += h;
    }
    return (lines.GetLineY((137 - p) / 2) + lines.GetLineY((136 - p) / 2)) / 2 + shift;
}

int CKeySignatureReader::PageRight() const {
    return m_image.GetWidth() - m_unit;
}

int CKeySignatureReader::FindAccidentalAt(int kind, TShortRect& box, int p) {
    if (kind == kAccidentalFlat)
        return FindFlatAtPosition(box, p);
    if (kind == kAccidentalSharp)
        return FindSharpAtPosition(box, p);
    return 0;
}

int CKeySignatureReader::FindSharpAtPosition(TShortRect& box, int p) {
    const TStaveLines lines = LinesAt((box.left + box.right) / 2);
    const int first = lines.GetLineY(0), last = LastLine(lines);
    const int h = last - first;
    if (h <= 0)
        return 0;
    const int f = PositionY(lines, p);
    // b: half the height of the sharp's search band, two fifths of the stave height.
    const int b = 2 * h / 5;
    if (b <= 0)
        return 0;
    // 2. A white column, or a line across the whole stave (a barline), limits the search on the right. The
    //    window of a key after a double barline may start before its second stroke: the search starts after
    //    the strokes that begin in the first two units.
    int left = box.left, right = box.right;
    int limit = 0;
    {
        TColumns across = ColumnProfile(m_image, left, first, right, last, m_buffer);
        const int start = LeadingBarlineColumns(across, h, 2 * m_unit);
        if (start > 0 && start < across.count) {
            left += start;
            across = ColumnProfile(m_image, left, first, right, last, m_buffer);
        }
        if (across.count > 0 && across.min == 0) {
            for (int i = 0; i < across.count; ++i)
                if (across.At(i) == 0) {
                    limit = left + i - 2;
                    break;
                }
        }
        if (limit <= 0 && across.max > h - 3) {
            const int k = FindFirstPeak(across.values, across.max, 4);
            limit = k <= 2 ? 0 : left + k - 2;
        }
        if (limit > 0)
            right = limit;
    }
    // 3. The first vertical stroke in the band around the position.
    const TColumns band = ColumnProfile(m_image, left, f - b, right, f + b, m_buffer);
    if (!(band.min < band.mean - 2 && band.max > band.mean + 2))
        return 0;
    const int peak = left + FindFirstPeak(band.values, band.max, 7);
    const int bandLeft = peak - b;
    const int bandRight = limit > 0 ? limit : peak + b;
    // 4.-5. The strokes' left and right edges on the upper and the lower half.
    int leftEdges[2] = {0, 0}, rightEdges[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const int top = k == 0 ? f - h / 4 : f;
        const TColumns half = ColumnProfile(m_image, bandLeft, top, bandRight, top + h / 4, m_buffer);
        if (half.min >= half.mean - 1 && half.max <= half.mean + 1)
            return 0;
        int m1 = std::numeric_limits<int>::max();
        for (int i = 0; i < std::min(b, half.count); ++i)
            m1 = std::min(m1, half.At(i));
        if (m1 == std::numeric_limits<int>::max())
            m1 = 0;
        int j = 0;
        while (j < b && half.At(b - j) > (half.mean + m1) / 2)
            ++j;
        leftEdges[k] = peak - j;
        int m2 = std::numeric_limits<int>::max();
        for (int i = b; i < half.count; ++i)
            m2 = std::min(m2, half.At(i));
        if (m2 == std::numeric_limits<int>::max())
            m2 = 0;
        int t = p % 2 == 0 ? (half.mean + m2) / 2 : (half.mean + 3 * m2) / 4;
        if (t == 0)
            t = 1;
        int i = 0;
        if (k == 0) {
            while (b + i < half.count && half.At(b + i) > t)
                ++i;
        } else {
            while (b + i < half.count && half.At(b + i) >= t)
                ++i;
        }
        rightEdges[k] = peak + i;
    }
    const int w = std::max(leftEdges[0], leftEdges[1]);
    int d = std::abs(rightEdges[1] - rightEdges[0]);
    int r;
    if (d < 3) {
        r = std::max(rightEdges[0], rightEdges[1]);
    } else {
        r = std::min(rightEdges[0], rightEdges[1]);
        d = 0;
    }
    // 6. A sharp's width, and its middle not left of the box.
    if (r - w < (b >> 4) + (b >> 3) + (b >> 2) || r - w > 2 * b || (w + r) / 2 < box.left)
        return 0;
    // 7. Little ink above and below the sharp inside the stave.
    for (const auto& [top, bottom] : {std::pair<int, int>{f + b, last}, std::pair<int, int>{first, f - b}}) {
        const int height = bottom - top;
        if (height < h / 8)
            continue;
        if (ColumnProfile(m_image, w, top, r, bottom, m_buffer).max >= (height >> 1) + (height >> 2))
            return 0;
    }
    // 8. Two stroke humps.
    const TColumns strokes = ColumnProfile(m_image, w, f - b, r, f + b, m_buffer);
    if (IsUnimodal(strokes.values, (r - d) - w) || 4 * (r - w) < 2 * b)
        return 0;
    TShortRect candidate;
    candidate.Set(w, f - b, r, f + b);
    // 9. A natural has the two strokes and the two bars of a sharp too: a cancelling natural at the first
    //    sharp's place would start a key of sharps. The box is a sharp only when it looks more like one.
    TShortRect sharpBox = box, naturalBox = box;
    const int sharp = TestSharp(m_image, candidate, sharpBox, f, (r - w) / 2, b, h, m_buffer);
    if (sharp <= 0 || TestNatural(m_image, candidate, naturalBox, f, (r - w) / 2, b, h, m_buffer) > sharp)
        return 0;
    box = sharpBox;
    return sharp;
}

int CKeySignatureReader::FindFlatAtPosition(TShortRect& box, int p) {
    const TStaveLines lines = LinesAt((box.left + box.right) / 2);
    box.left = ClampToShort(box.left - m_unit);
    const int first = lines.GetLineY(0), last = LastLine(lines);
    const int h = last - first;
    if (h <= 0)
        return 0;
    const int f = PositionY(lines, p);
    int left = box.left, right = box.right;
    // 2. A line across the whole stave (a barline) limits the search on the right. The window of a key
    //    after a barline may start on that barline's last columns, or just before the second line of a
    //    double barline: the search starts after every such line that begins in the first two units.
    int limit = 0;
    {
        TColumns across = ColumnProfile(m_image, left, first, right, last, m_buffer);
        const int start = LeadingBarlineColumns(across, h, 2 * m_unit);
        if (start > 0 && start < across.count) {
            left += start;
            across = ColumnProfile(m_image, left, first, right, last, m_buffer);
        }
        if (across.max > h - 3)
            limit = left + FindFirstPeak(across.values, across.max, 4) - 2;
        if (limit > 0)
            right = limit;
    }
    // 3. The stem: the first dark column around the position, walked back to its left side.
    const TColumns stem = ColumnProfile(m_image, left, f - h / 4, right, f + h / 4, m_buffer);
    // Dark columns from the window's left edge on are the end of the symbol before it (a clef whose box
    // ends inside its ink) when a taller stroke follows them: the stem is looked for after them.
    int skip = 0;
    while (skip < stem.count && stem.At(skip) >= stem.mean && stem.At(skip) < stem.max)
        ++skip;
    if (skip >= stem.count || stem.At(skip) >= stem.mean)
        skip = 0;
    int k = skip + FindFirstPeak(stem.values.subspan(size_t(skip)), stem.max, h / 8);
    while (k >= 0 && stem.At(k) >= stem.mean)
        --k;
    const int l = left + k + 1;
    right = l + h / 2 + h / 8;
    if (limit > 0)
        right = std::min(right, limit);
    // 4. The bowl right of the stem.
    const TColumns bowl = ColumnProfile(m_image, l, f - h / 8, right, f + h / 8, m_buffer);
    if (bowl.min + 1 >= bowl.mean || bowl.max - 1 <= bowl.mean)
        return 0;
    const int t = (bowl.min + 2 * bowl.mean) / 3;
    int j = h / 8;
    while (j < right - l && bowl.At(j) > t)
        ++j;
    if (j == h / 8)
        return 0;
    const int r = l + j;
    if (r - l < h / 16 || r - l > h / 4 + h / 8)
        return 0;
    // 5. Something tall enough.
    if (ColumnProfile(m_image, l, f - h / 4, r, f + h / 4, m_buffer).max <= h / 4)
        return 0;
    // 6. Little ink below and above on the stem's side.
    if (last - (f + h / 4) >= h / 4) {
        const int height = last - (f + h / 4);
        if (ColumnProfile(m_image, l, f + h / 4, (l + r) / 2, last, m_buffer).max >= height * 3 / 4)
            return 0;
    }
    if ((f - h / 2) - first >= h / 4) {
        const int height = (f - h / 2) - first;
        if (ColumnProfile(m_image, l, first, (l + r) / 2, f - h / 2, m_buffer).max >= height * 3 / 4)
            return 0;
    }
    TShortRect candidate;
    candidate.Set(l, f - h / 4, r, f + h / 4);
    return TestFlat(m_image, candidate, box, f, h, m_buffer);
}

int CKeySignatureReader::TestAt(int kind, TShortRect& box, int p, bool octaveRetry) {
    const TShortRect before = box;
    m_tried.push_back(p);
    int score = FindAccidentalAt(kind, box, p);
    if (score > 0)
        return score;
    box = before;
    if (!octaveRetry || (p > kRetryUpTo && p < kRetryDownFrom))
        return 0;
    const int other = p <= kRetryUpTo ? p + kOctave : p - kOctave;
    m_tried.push_back(other);
    score = FindAccidentalAt(kind, box, other);
    if (score <= 0)
        box = before;
    return score;
}

int CKeySignatureReader::ReadAccidentalRun(std::span<TShortRect, 8> q, int kind,
                                           const std::array<uint8_t, 7>& table, bool afterBarline,
                                           bool octaveRetry) {
    const TStaveLines& section = m_stave.FirstSection();
    const int h = StaveHeight(section);
    if (h <= 0)
        return 0;
    const int pageRight = PageRight();
    const int x0 = q[0].left;
    // 1. The first window: a stave height after a clef, three quarters of one after a barline.
    const int window = afterBarline ? (h + 2) / 4 + (h + 1) / 2 : h;
    q[0].right = ClampToShort(std::min(x0 + window, pageRight));
    // 2. A first accidental must be there.
    if (TestAt(kind, q[0], table[0], octaveRetry) <= 0)
        return 0;
    // 3. A time signature right after the clef is no key.
    if (!afterBarline && IsTimeSignatureAt(q[0]))
        return 0;
    // 4. The run starts again just left of the accidental found.
    q[0].left = ClampToShort(q[0].left - m_unit);
    q[0].right = q[0].left;
    // 5. One accidental after the other, each in a window of about two fifths of the stave height.
    const int step = (h + 2) / 4 + (h + 4) / 8;
    int previousLeft = x0;
    for (int i = 0; i < 7; ++i) {
        q[size_t(i)].right = ClampToShort(std::min(q[size_t(i)].right + step, pageRight));
        const bool retry = octaveRetry || (i == 6 && kind == kAccidentalFlat && RetriesSeventhFlat(table));
        if (TestAt(kind, q[size_t(i)], table[size_t(i)], retry) <= 0)
            return i;
        if (!afterBarline && q[size_t(i)].left > previousLeft + h / 4 && IsTimeSignatureAt(q[size_t(i)]))
            return 0;
        previousLeft = q[size_t(i)].left;
        if (i + 1 < 8) {
            q[size_t(i + 1)].left = q[size_t(i)].right;
            q[size_t(i + 1)].right = q[size_t(i)].right;
        }
    }
    return 7;
}

int CKeySignatureReader::ReadKeySignature(bool afterClef, int clefCode, std::span<TShortRect, 8> boxes) {
    const auto* sharpTable = KeyPositionTable(clefCode, false);
    const auto* flatTable = KeyPositionTable(clefCode, true);
    if (sharpTable == nullptr || flatTable == nullptr)
        return 0;
    const TShortRect reference = boxes[0];
    std::array<TShortRect, 8> sharps{}, flats{};
    for (auto* list : {&sharps, &flats}) {
        (*list)[0].left = (*list)[0].right = reference.right;
        (*list)[0].bottom = reference.bottom;
    }
    if (afterClef) {
        if (clefCode == 1)
            sharps[0].left = ClampToShort(reference.right - m_unit);
        if (clefCode == 1 || clefCode == 4 || clefCode == 5 || clefCode == 7)
            flats[0].left = ClampToShort(reference.right + m_unit);
    }
    const bool retry = IsCClef(clefCode);
    int s = ReadAccidentalRun(sharps, kAccidentalSharp, *sharpTable, !afterClef, retry);
    int f = ReadAccidentalRun(flats, kAccidentalFlat, *flatTable, !afterClef, retry);
    // Both kinds found: the run that starts further left wins, the sharps on a near tie.
    if (s > 0 && f > 0) {
        if (sharps[0].left < flats[0].left + m_unit)
            f = 0;
        else
            s = 0;
    }
    if (s > f) {
        std::copy(sharps.begin(), sharps.end(), boxes.begin());
        return s | kKeySharps;
    }
    if (f > s) {
        std::copy(flats.begin(), flats.end(), boxes.begin());
        return f | kKeyFlats;
    }
    return 0;
}

int CKeySignatureReader::NaturalPosition(const TStaveLines& lines, int y, int& distance) {
    const int first = lines.GetLineY(0), last = LastLine(lines);
    const int firstGap = lines.GetLineY(1) - first;
    const int lastGap = last - lines.GetLineY(lines.lineCount - 2);
    std::vector<std::pair<int, int>> positions = {{138, first - firstGap}, {137, first - firstGap / 2}};
    for (int p = kTopLine; p >= kBottomLine; p -= 2)
        positions.push_back({p, PositionY(lines, p)});
    for (int p = kTopLine - 1; p > kBottomLine; p -= 2)
        positions.push_back({p, PositionY(lines, p)});
    positions.push_back({127, last + lastGap / 2});
    positions.push_back({126, last + lastGap});
    int position = 0;
    distance = std::numeric_limits<int>::max();
    for (const auto& [p, py] : positions)
        if (std::abs(py - y) < distance) {
            distance = std::abs(py - y);
            position = p;
        }
    return position;
}

int CKeySignatureReader::NaturalRow(const TStaveLines& lines, int p) {
    const int e = 136 - p;
    const int kLine = std::clamp(e, 0, 8) / 2;
    if (kLine > 0)
        return lines.GetLineY(kLine) +
               ((lines.GetLineY(kLine) - lines.GetLineY(kLine - 1)) * (e - 2 * kLine)) / 2;
    return lines.GetLineY(0) + ((lines.GetLineY(1) - lines.GetLineY(0)) * e) / 2;
}

bool CKeySignatureReader::FindNaturalNear(const TStaveLines& lines, int x, int ey, TShortRect& found,
                                          int& centre) {
    const int h = StaveHeight(lines);
    const int reachY = h / 2 - (h + 8) / 16;
    const int lineBand = m_stave.lineBandLevel;
    TShortRect window;
    window.Set(x + 1, ey - reachY, x + 1 + h / 2, ey + reachY);
    m_image.ClipShortRectToPage(window);
    if (window.IsEmpty())
        return false;
    const TColumns p = ColumnProfile(m_image, window.left, window.top, window.right, window.bottom, m_buffer);
    const TStroke s1 = FollowStroke(p, 0, h / 4, h / 4);
    const int t2 = std::max(h / 4, s1.level - (s1.level + 4) / 8);
    const TStroke s2 = FollowStroke(p, s1.right + m_unit / 2, t2, t2);
    if (s1.right <= s1.left || s2.right <= s2.left)
        return false;
    const int mid = (window.top + window.bottom) / 2;
    const int l1 = window.left + s1.left, r1 = window.left + s1.right;
    const int l2 = window.left + s2.left, r2 = window.left + s2.right;
    const int top1 = mid - StripMax(m_image, l1, window.top, r1, mid, m_buffer);
    const int bottom1 = top1 + StripMax(m_image, l1, top1, r1, window.bottom, m_buffer);
    const int bottom2 = mid + StripMax(m_image, l2, mid, r2, window.bottom, m_buffer);
    const int top2 = bottom2 - StripMax(m_image, l2, window.top, r2, bottom2, m_buffer);
    const int d = bottom1 - top2;
    if (bottom1 <= top1 || bottom2 <= top2 || l1 - x >= h / 2 || l2 - r1 >= h / 4 || r1 - l1 >= s2.level ||
        r2 - l2 >= s2.level || d <= h / 4 || (bottom2 - bottom1) + (top2 - top1) <= 2 * m_unit ||
        d >= lineBand / 2 + h / 2 || top2 - top1 < m_unit || bottom2 - bottom1 < m_unit)
        return false;
    found.Set(l1, top1, r2, bottom2);
    centre = (bottom1 + top2) / 2;
    return true;
}

int CKeySignatureReader::ReadNaturals(int clefCode, int key, TShortRect& box,
                                      std::span<const TShortRect> candidates) {
    const int entryLeft = box.left;
    const int entryRight = box.right;
    const auto fail = [&] {
        const int x = (box.left + entryLeft) / 2;
        box.left = box.right = ClampToShort(x);
        return 0;
    };
    const TStaveLines lines = LinesAt(box.right);
    const int first = lines.GetLineY(0), last = LastLine(lines);
    const int h = last - first;
    if (h <= 0 || lines.lineCount < 2)
        return fail();
    // The naturals cancel accidentals of the key in force, at that key's positions for the clef.
    if (!(clefCode == 1 || clefCode == 7 || clefCode == 2 || clefCode == 8 || IsCClef(clefCode)))
        return fail();
    const auto* table = KeyPositionTable(clefCode, (key & kKeySharps) == 0);
    const int n = std::min(key & 0xFF, 7);
    // 5. From the first natural (index i of the table), the naturals of the following accidentals, each
    // found by its two strokes in a window right of the last one: how many were found in all, and the box
    // spanning them.
    struct TRun {
        int index = 0;
        int found = 0;
        TShortRect span;
    };
    const auto readFrom = [&](int i, const TShortRect& natural) {
        TRun run{i, 1, natural};
        for (int j = i + 1; j < n; ++j) {
            TShortRect next;
            int centre = 0;
            if (FindNaturalNear(lines, run.span.right, NaturalRow(lines, (*table)[size_t(j)]), next,
                                centre)) {
                ++run.found;
                run.span = next;
            }
        }
        run.span.left = natural.left;
        return run;
    };
    // 1. to 4. The first natural from the stave's strokes. When they do not show one, or not every natural
    // after it is found from there, the first natural is looked for by position too, and the run that finds
    // more naturals is kept.
    int i = n;
    TShortRect natural;
    TRun run;
    const bool byStrokes = FindFirstNatural(lines, *table, n, box, candidates, i, natural);
    if (byStrokes)
        run = readFrom(i, natural);
    if ((!byStrokes || run.found < n - i) &&
        FindFirstNaturalAtPositions(lines, *table, n, entryRight, i, natural)) {
        const TRun other = readFrom(i, natural);
        if (!byStrokes || other.found > run.found)
            run = other;
    } else if (!byStrokes) {
        return fail();
    }
    // 6. Enough of the expected naturals: more than half of those from the first one to the key's end.
    const int count = n - run.index < 2 * run.found ? n - run.index : 0;
    if (count == 0 && !byStrokes)
        return fail();
    box = run.span;
    return count;
}

bool CKeySignatureReader::FindFirstNatural(const TStaveLines& lines, const std::array<uint8_t, 7>& table,
                                           int n, TShortRect& box, std::span<const TShortRect> candidates,
                                           int& index, TShortRect& natural) {
    const int first = lines.GetLineY(0), last = LastLine(lines);
    const int h = last - first;
    // 1. The first two strokes right of the box, close to it.
    size_t c = 0;
    while (c < candidates.size() && candidates[c].left <= box.right)
        ++c;
    if (c + 1 >= candidates.size())
        return false;
    const TShortRect c1 = candidates[c], c2 = candidates[c + 1];
    if (c1.left - box.right > 2 * (last - lines.GetLineY(1)))
        return false;
    box = c1;
    // 2. The two strokes of a natural: the left one higher, overlapping the right one, both thin and close.
    const int thin = 2 * (m_unit + (m_unit + 1) / 2);
    const bool overlaps =
        (c2.top <= c1.top && c1.top < c2.bottom) || (c2.top <= c1.bottom && c1.bottom < c2.bottom);
    const int reach = std::abs(c1.bottom - c2.top);
    if (!overlaps || c1.Width() >= h / 2 || std::abs(c2.left - c1.right) >= h / 4 || c1.Width() > thin ||
        c2.Width() > thin || reach <= h / 4 || reach >= h / 2 + h / 16 ||
        std::abs(c2.top - c1.top) < m_unit || std::abs(c2.bottom - c1.bottom) < m_unit)
        return false;
    // 3. Its staff position, within an eighth of the stave height.
    const int y = (c1.bottom + c2.top) / 2;
    if (first - y > h + (h + 4) / 8)
        return false;
    int distance = 0;
    const int position = NaturalPosition(lines, y, distance);
    if (distance >= h / 8)
        return false;
    // 4. The natural cancels one accidental of the key in force.
    index = 0;
    while (index < n && table[size_t(index)] != position)
        ++index;
    if (index >= n)
        return false;
    natural.Set(c1.left, c1.top, c2.right, c2.bottom);
    return true;
}

bool CKeySignatureReader::FindFirstNaturalAtPositions(const TStaveLines& lines,
                                                      const std::array<uint8_t, 7>& table, int n, int x,
                                                      int& index, TShortRect& natural) {
    // Engravers pack cancelling naturals close together, so the stave's strokes may join two naturals'
    // strokes or begin with a speck: the first natural is then looked for at each position of the key in
    // force, and the one standing furthest left, centred on its own position, is taken.
    const int h = StaveHeight(lines);
    bool any = false;
    for (int k = 0; k < n; ++k) {
        TShortRect candidate;
        int centre = 0, distance = 0;
        if (!FindNaturalNear(lines, x, NaturalRow(lines, table[size_t(k)]), candidate, centre) ||
            NaturalPosition(lines, centre, distance) != table[size_t(k)] || distance >= h / 8)
            continue;
        if (!any || candidate.left < natural.left) {
            any = true;
            index = k;
            natural = candidate;
        }
    }
    return any;
}
