// The accidentals left of a chord's heads: a sharp, natural, flat, double flat or double sharp per head,
// placed by projections of the run-length page, scored by the accidental shape tests, and arbitrated between
// neighbouring heads that would claim the same sign.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/Stave.h"
#include "recognition/stavestart/AccidentalShapes.h"

namespace {

// Heads: the most a chord's search looks at (one slot of the stem's sixteen always stays free).
constexpr int kMaxHeads = 15;
// Passes: the search stops after this many even while it still finds something.
constexpr int kMaxPasses = 16;
// Accidental codes.
constexpr int kNatural = 8;
constexpr int kFlat = 32;
constexpr int kDoubleFlat = 48;
constexpr int kSharp = 128;
constexpr int kDoubleSharp = 192;
// Per mille: a sharp scoring below this counts as no sharp.
constexpr int kMinSharpScore = 150;
// Per mille of the first box: two heads' signs overlapping by more than this are one sign.
constexpr int kClashOverlap = 500;
// Staff positions: heads this close share their search edges.
constexpr int kNeighbourPositions = 5;
// Slots: heads this many slots apart or closer are neighbours.
constexpr int kNeighbourSlots = 2;
// Staff position code of the bottom line of a five-line stave.
constexpr int kBottomLinePosition = 128;
// Double sharp points: the pass mark and the full points.
constexpr int kDoubleSharpPass = 18;
constexpr int kDoubleSharpPoints = 22;

enum ESlot { kSharpSlot = 0, kFlatSlot = 1, kDoubleSharpSlot = 2, kSecondSlot = 3 };

// A projection of a box clipped to the page: its values, count, minimum, maximum and mean.
struct TProjection {
    std::span<const int16_t> values;
    int count = 0;
    int min = 0;
    int max = 0;
    int mean = 0;
    TShortRect box; // the clipped box
    int At(int i) const { return i >= 0 && i < count ? values[size_t(i)] : 0; }
};

TProjection Project(const CRleImage& image, const TPageBitmap& page, int left, int top, int right, int bottom,
                    std::span<int16_t> buffer, bool columns) {
    TProjection p;
    TShortRect rect, pageRect;
    rect.Set(left, top, right, bottom);
    pageRect.Set(0, 0, page.width, page.height);
    if (!TShortRect::Intersect(p.box, rect, pageRect))
        return p;
    p.count = std::min(columns ? p.box.Width() : p.box.Height(), int(buffer.size()));
    if (columns)
        image.GetColumnProjection(p.box, p.min, p.max, p.mean, buffer);
    else
        image.GetRowProjection(p.box, p.min, p.max, p.mean, buffer);
    p.values = buffer.first(size_t(p.count));
    return p;
}

TShortRect UnionOf(const TShortRect& a, const TShortRect& b) {
    TShortRect out;
    TShortRect::Union(out, a, b);
    return out;
}

// The per-head working record of the search.
struct THeadWork {
    bool pending = true;
    int edge = 0; // the search edge: accidentals are looked for left of it
    int centre = 0;
    int position = 0;
    std::array<CPageRecognizer::TAccidentalSlot, 4> slots{};
    bool HasResult() const { return slots[kSharpSlot].score > 0; }
};

} // namespace

int CPageRecognizer::OverlapPermil(const TShortRect& a, const TShortRect& b) {
    TShortRect common;
    const int64_t area = int64_t(a.Width()) * a.Height();
    if (area <= 0 || !TShortRect::Intersect(common, a, b))
        return 0;
    return int(int64_t(common.Width()) * common.Height() * 1000 / area);
}

int CPageRecognizer::GetDiagonalRunLengths(const TShortRect& box, bool falling,
                                           std::span<int16_t> lengths) const {
    const int w = std::min(box.Width(), int(lengths.size())), h = box.Height();
    int maximum = 0;
    for (int i = 0; i < w; ++i) {
        const int offset = w > 1 ? i * (h - 1) / (w - 1) : 0;
        int y = falling ? box.top + offset : box.bottom - 1 - offset, end = 0;
        const bool white = m_rle.GetColumnRun(box.left + i, y, end) != 0;
        lengths[size_t(i)] = int16_t(white ? 0 : end - 1 - y);
        maximum = std::max<int>(maximum, lengths[size_t(i)]);
    }
    return maximum;
}

CPageRecognizer::TAccidentalSlot CPageRecognizer::FindSharpOrNatural(const TAccidentalSearch& search,
                                                                     int edge, int centre,
                                                                     int position) const {
    TAccidentalSlot slot;
    const int g = search.g, h = centre, u = 2 * g / 5;
    const std::span<int16_t> buffer = search.buffer;
    auto columns = [&](int l, int t, int r, int b) {
        return Project(m_rle, m_pageBitmap, l, t, r, b, buffer, true);
    };
    // a. The region left of the edge; a full-height column in it (a barline or a stem) bounds it.
    TProjection region = columns(edge - g / 2 - g / 4, search.topLine, edge - 3, search.bottomLine);
    if (region.count == 0)
        return slot;
    int barrier = region.box.left;
    if (region.max >= g) {
        const int last = FindLastPeak(region.values, region.count - 1, region.max, 1);
        barrier = region.box.left + std::max(last, -1) + 2;
    }
    // b. The band around the head's centre must show strokes; the strongest column from the right is the
    // accidental's.
    const TProjection band = columns(barrier, h - u, edge - 3, h + u);
    if (band.count == 0 || !(band.min < band.mean - 2 && band.max > band.mean + 2))
        return slot;
    const int peak = FindLastPeak(band.values, band.count - 1, band.max, g / 8);
    if (peak < 0)
        return slot;
    const int o = band.box.left + peak;
    int left = std::max(o - u, barrier), right = std::min(o + u, edge);
    if (left >= right)
        return slot;
    // c. The bars above and below the centre: the ink around the strongest column bounds the sign.
    int newLeft = left, newRight = right;
    for (const bool upper : {true, false}) {
        const TProjection stroke =
            upper ? columns(left, h - g / 4, right, h) : columns(left, h, right, h + g / 4);
        if (stroke.count == 0 || !(stroke.min < stroke.mean - 1 || stroke.max > stroke.mean + 1))
            return slot;
        const int at = o - stroke.box.left;
        const int m1 = MinInRange(stroke.values, 0, at);
        const int m2 = MinInRange(stroke.values, at, stroke.count);
        const int leftLevel = (stroke.mean + m1) / 2;
        const int rightLevel =
            position % 2 == 0 ? (stroke.mean + m2) / 2 : std::max(1, (stroke.mean + 3 * m2) / 4);
        int l = at, r = at;
        while (l - 1 >= 0 && stroke.At(l - 1) > leftLevel)
            --l;
        while (r + 1 < stroke.count && stroke.At(r + 1) > rightLevel)
            ++r;
        const int extentLeft = stroke.box.left + l, extentRight = stroke.box.left + r + 1;
        if (upper) {
            newLeft = extentLeft;
            newRight = extentRight;
        } else {
            newLeft = std::max(newLeft, extentLeft);
            newRight = std::min(newRight, extentRight);
        }
    }
    if (newLeft == left)
        return slot; // the ink runs on to the region's edge: no sign of its own
    left = newLeft;
    right = newRight;
    // d. A sign's width, with ink reaching half the height above and below the centre.
    const int width = right - left;
    if (width < u / 16 + u / 8 + u / 4 || width > 2 * u)
        return slot;
    for (const bool upper : {true, false}) {
        const TProjection half = upper ? columns(left, h - u, right, h) : columns(left, h, right, h + u);
        if (half.count == 0 || 2 * half.max < half.box.Height())
            return slot;
    }
    // e. Two separate vertical strokes through the centre row.
    int m = 0, minimum = 0;
    GetBridgedStrokeRunLengths(m_rle, left, right, h, buffer, m, minimum, g / 8, g / 8);
    if (m < g / 4 || m > g / 16 + g / 8 + g / 4 + g / 2)
        return slot;
    const std::span<const int16_t> strokes = buffer.first(size_t(width));
    const int p1 = FindFirstPeak(strokes, m, m / 4);
    const int p2 = FindLastPeak(strokes, width - 1, m, m / 4);
    if (!(p1 < p2 && p1 <= width / 2 && width / 2 <= p2))
        return slot;
    bool parted = false;
    for (int i = p1; i < p2 && !parted; ++i)
        parted = strokes[size_t(i)] < m / 2 + m / 4;
    if (!parted)
        return slot;
    // f. The shape tests decide between a sharp and a natural.
    TShortRect box, page;
    page.Set(0, 0, m_pageBitmap.width, m_pageBitmap.height);
    TShortRect wanted;
    wanted.Set(left, h - u, right, h + u);
    if (!TShortRect::Intersect(box, wanted, page))
        return slot;
    const int n = (right - left) / 2, s = h - box.top;
    TShortRect sharpBox = box, naturalBox = box;
    const int sharp = TestSharp(m_rle, box, sharpBox, h, n, s, g, buffer);
    const int natural = TestNatural(m_rle, box, naturalBox, h, n, s, g, buffer);
    slot = ChooseSharpOrNatural(sharp, natural);
    if (slot.score > 0)
        slot.box = box;
    return slot;
}

CPageRecognizer::TAccidentalSlot CPageRecognizer::ChooseSharpOrNatural(int sharpScore, int naturalScore) {
    TAccidentalSlot slot;
    if (sharpScore < kMinSharpScore)
        sharpScore = 0;
    if (sharpScore >= naturalScore) {
        slot.code = sharpScore > 0 ? kSharp : 0;
        slot.score = sharpScore;
    } else {
        slot.code = kNatural;
        slot.score = naturalScore;
    }
    return slot;
}

CPageRecognizer::TAccidentalSlot CPageRecognizer::FindFlat(const TAccidentalSearch& search, int edge,
                                                           int centre, int position, bool besideFlat) const {
    TAccidentalSlot slot;
    const int g = search.g, h = centre;
    const std::span<int16_t> buffer = search.buffer;
    auto columns = [&](int l, int t, int r, int b) {
        return Project(m_rle, m_pageBitmap, l, t, r, b, buffer, true);
    };
    // a. The region left of the edge, bounded by a barline or stem standing in it.
    const TProjection region = columns(edge - g / 2, search.topLine, edge - 2, search.bottomLine);
    if (region.count == 0)
        return slot;
    int regionLeft = region.box.left;
    if (region.max >= g - 2) {
        int i = FindLastPeak(region.values, region.count - 1, region.max, 2);
        while (i >= 0 && i < region.count && region.At(i) > region.mean)
            ++i;
        if (i > 0)
            regionLeft += i;
    }
    // b. The flat's stem: the strongest column from the right, widened left while it stays above the mean.
    const TProjection band = columns(regionLeft, h - g / 2, edge - 3, h + g / 4);
    if (band.count == 0)
        return slot;
    int stem = FindLastPeak(band.values, band.count - 1, band.max, g / 8);
    if (stem < 0)
        return slot;
    while (stem >= 0 && band.At(stem) >= band.mean)
        --stem;
    const int left = band.box.left + stem + 1;
    int right = std::min(left + g / 8 + g / 2, edge);
    // c. The bowl right of the stem ends the flat.
    const TProjection bowl = columns(left, h - g / 4, right, h + g / 4);
    if (bowl.count == 0 || !(bowl.min + 1 < bowl.mean && bowl.max - 1 > bowl.mean))
        return slot;
    const int level =
        position >= kBottomLinePosition ? (bowl.mean + bowl.min) / 2 : (bowl.mean + 3 * bowl.min) / 4;
    const int from = g / 32 + g / 8;
    int i = from;
    while (i < bowl.count && bowl.At(i) > level)
        ++i;
    // The left flat of a double flat touches the right one's stem: its bowl may fill the band to the edge.
    if (besideFlat && from >= bowl.count)
        i = bowl.count;
    else if (i == from)
        return slot;
    right = bowl.box.left + i;
    const int width = right - left;
    if (width < g / 16 || width > g / 4 + g / 8)
        return slot;
    // d. Enough ink around the centre.
    const TProjection body = columns(left, h - g / 4, right, h + g / 4);
    if (body.count == 0 || body.max <= g / 4)
        return slot;
    const int bodyMean = body.mean;
    // e. The stem's length through the centre, a right half thinner than it, and a bowl on the right.
    int m = 0, minimum = 0;
    GetBridgedStrokeRunLengths(m_rle, left, right, h, buffer, m, minimum, 3, g / 8);
    if (m < g / 4 || m > g / 2 + g / 4)
        return slot;
    int M = 0;
    GetStrokeRunLengths(m_rle, left, right, h, buffer, M, minimum);
    for (int k = width / 2; k < width; ++k)
        if (buffer[size_t(k)] >= M / 2 + M / 4)
            return slot;
    bool bowlSide = false;
    for (int k = 3 * width / 4; k < width && !bowlSide; ++k)
        bowlSide = buffer[size_t(k)] > (bodyMean + minimum) / 2;
    if (!bowlSide)
        return slot;
    // f. The flat test scores it.
    TShortRect box = body.box, result = body.box;
    slot.score = TestFlat(m_rle, box, result, h, g, buffer);
    if (slot.score > 0) {
        slot.box = box;
        slot.code = kFlat;
    }
    return slot;
}

CPageRecognizer::TAccidentalSlot CPageRecognizer::FindDoubleSharp(const TAccidentalSearch& search, int edge,
                                                                  int centre) const {
    TAccidentalSlot slot;
    const int g = search.g, h = centre;
    const std::span<int16_t> buffer = search.buffer;
    auto project = [&](int l, int t, int r, int b, bool cols) {
        return Project(m_rle, m_pageBitmap, l, t, r, b, buffer, cols);
    };
    // a. One spacing high, right against the head: the ink run through the column a spacing left of it.
    const TProjection first = project(edge - g / 2 - 1, h - g / 8, edge, h + g / 8, true);
    if (first.count == 0)
        return slot;
    const int start = edge - g / 4 - first.box.left;
    if (first.At(start) <= g / 16)
        return slot;
    int l = start, r = start;
    while (l - 1 >= 0 && first.At(l - 1) > g / 16)
        --l;
    while (r + 1 < first.count && first.At(r + 1) > g / 16)
        ++r;
    TShortRect box;
    box.Set(first.box.left + l, first.box.top, first.box.left + r + 1, first.box.bottom);
    const int w = box.Width(), H = box.Height();
    if (w < g / 8 || w > g / 8 + g / 4 || H <= 0)
        return slot;
    // b. A filled middle, and columns that are neither all alike nor all full.
    const TProjection middle =
        project(box.left + w / 4, box.top + H / 3, box.right - w / 4, box.bottom - H / 3, true);
    if (middle.count == 0 || 2 * middle.mean < middle.box.Height())
        return slot;
    const TProjection whole = project(box.left, box.top, box.right, box.bottom, true);
    if (whole.mean == whole.min || whole.mean == whole.max)
        return slot;
    // c. Points for the symmetries and notches of the sign.
    int points = 0;
    auto agreeing = [](const std::vector<int16_t>& a, const std::vector<int16_t>& b, int within) {
        int count = 0;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            if (std::abs(a[i] - b[i]) <= within)
                ++count;
        return count;
    };
    auto copyOf = [](const TProjection& p) { return std::vector<int16_t>(p.values.begin(), p.values.end()); };
    const std::vector<int16_t> cols = copyOf(whole);
    std::vector<int16_t> mirrored(cols.rbegin(), cols.rend());
    if (agreeing(cols, mirrored, 1) >= w / 3)
        points += 2;
    const std::vector<int16_t> rows = copyOf(project(box.left, box.top, box.right, box.bottom, false));
    mirrored.assign(rows.rbegin(), rows.rend());
    if (agreeing(rows, mirrored, 1) >= H / 3)
        points += 2;
    std::vector<int16_t> falling(static_cast<size_t>(w)), rising(static_cast<size_t>(w));
    if (GetDiagonalRunLengths(box, true, falling) > g / 8 + g / 4 ||
        GetDiagonalRunLengths(box, false, rising) > g / 8 + g / 4)
        return slot;
    if (agreeing(falling, rising, 5) >= w - w / 8 - 1)
        points += 2;
    const std::vector<int16_t> upperCols = copyOf(project(box.left, box.top, box.right, h, true));
    const std::vector<int16_t> lowerCols = copyOf(project(box.left, h, box.right, box.bottom, true));
    if (agreeing(upperCols, lowerCols, 3) >= w - w / 8 - 1)
        points += 2;
    const std::vector<int16_t> leftRows =
        copyOf(project(box.left, box.top, box.left + w / 2, box.bottom, false));
    const std::vector<int16_t> rightRows =
        copyOf(project(box.left + w / 2, box.top, box.right, box.bottom, false));
    if (agreeing(leftRows, rightRows, 3) >= H - H / 8 - 1)
        points += 2;
    // The notches between the arms: a narrow white gap through the centre column near the top and bottom,
    // and through the centre rows near the left and right.
    const int centreX = box.left + w / 2, centreY = box.top + H / 2;
    auto rowNotch = [&](int y) {
        int x = centreX, end = 0;
        return m_rle.GetRowRun(x, end, y) != 0 && end - x < w - w / 4;
    };
    auto columnNotch = [&](int x) {
        for (int y = centreY - 3; y <= centreY + 3; ++y) {
            int top = y, end = 0;
            if (m_rle.GetColumnRun(x, top, end) != 0 && end - top < H - H / 4)
                return true;
        }
        return false;
    };
    for (const bool fromTop : {true, false})
        for (int k = 0; k < H / 3; ++k)
            if (rowNotch(fromTop ? box.top + k : box.bottom - 1 - k)) {
                points += 3;
                break;
            }
    for (const bool fromLeft : {true, false})
        for (int k = 0; k < w / 3; ++k)
            if (columnNotch(fromLeft ? box.left + k : box.right - 1 - k)) {
                points += 3;
                break;
            }
    // d. The score.
    if (points < kDoubleSharpPass)
        return slot;
    slot.box = box;
    slot.code = kDoubleSharp;
    slot.score = points * 1000 / kDoubleSharpPoints;
    return slot;
}

bool CPageRecognizer::SelectHeadAccidental(std::span<TAccidentalSlot> slots, std::span<int16_t> buffer,
                                           bool& copied) const {
    copied = false;
    TAccidentalSlot& chosen = slots[kSharpSlot];
    TAccidentalSlot& flat = slots[kFlatSlot];
    // a. A flat above a natural or sharp whose stroke runs through both is part of that sign.
    if (chosen.score > 0 && flat.score > 0 && flat.code == kFlat) {
        const TProjection joint =
            Project(m_rle, m_pageBitmap, std::min(chosen.box.left, flat.box.left),
                    flat.box.bottom - flat.box.Height() / 4, std::max(chosen.box.right, flat.box.right),
                    chosen.box.bottom, buffer, true);
        if (joint.count > 0 && 4 * joint.max >= 3 * joint.box.Height())
            flat.score = 0;
    }
    // b. A double sharp wins; otherwise the better of the flat and the sharp or natural.
    if (slots[kDoubleSharpSlot].score > 0) {
        chosen = slots[kDoubleSharpSlot];
        copied = true;
    } else if (flat.score > chosen.score) {
        chosen = flat;
        copied = true;
    }
    return chosen.score > 0;
}

bool CPageRecognizer::FindHeadAccidentals(std::span<TShortRect> boxes, std::span<int> codes, int count,
                                          CLocStaveParams& params) {
    // Heads past the fifteenth are not searched; every head asked about leaves with a code.
    const int asked = std::clamp(count, 0, std::min(int(boxes.size()), int(codes.size())));
    count = std::min(asked, kMaxHeads);
    std::vector<THeadWork> heads(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        heads[size_t(i)].edge = boxes[size_t(i)].left;
        heads[size_t(i)].centre = (boxes[size_t(i)].top + boxes[size_t(i)].bottom) / 2;
        heads[size_t(i)].position = codes[size_t(i)];
    }
    for (int i = 0; i < asked; ++i)
        codes[size_t(i)] = 0;
    const TStave* stave = params.GetStave();
    const int lines =
        stave != nullptr ? std::clamp(int(stave->sections[0].lineCount), 0, TStaveLines::kMaxLines) : 0;
    if (count == 0 || lines == 0 || stave->spacing <= 0)
        return false;
    std::vector<int16_t> buffer(static_cast<size_t>(std::max(m_pageBitmap.width, m_pageBitmap.height)) + 1);
    TAccidentalSearch search;
    search.topLine = stave->sections[0].y[0];
    search.bottomLine = stave->sections[0].y[size_t(lines - 1)];
    search.g = search.bottomLine - search.topLine;
    search.buffer = buffer;
    if (search.g <= 0)
        return false;

    auto neighbours = [&](int i, auto&& visit) {
        for (int j = std::max(0, i - kNeighbourSlots); j <= std::min(count - 1, i + kNeighbourSlots); ++j)
            if (j != i &&
                std::abs(heads[size_t(j)].position - heads[size_t(i)].position) <= kNeighbourPositions)
                visit(heads[size_t(j)]);
    };
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        bool found = false;
        // a. Every pending head without a sign is searched from its edge.
        for (THeadWork& head : heads) {
            if (!head.pending || head.HasResult())
                continue;
            // Searched now; only a moved search edge makes the head pending again, as the same edge would
            // find the same again.
            head.pending = false;
            head.slots = {};
            head.slots[kDoubleSharpSlot] = FindDoubleSharp(search, head.edge, head.centre);
            head.slots[kSharpSlot] = FindSharpOrNatural(search, head.edge, head.centre, head.position);
            TAccidentalSlot& flat = head.slots[kFlatSlot];
            flat = FindFlat(search, head.edge, head.centre, head.position);
            if (flat.score > 0) {
                const int savedEdge = head.edge;
                const int near = flat.box.Width() / 4;
                head.edge = flat.box.left - 1;
                TAccidentalSlot& second = head.slots[kSecondSlot];
                second = FindFlat(search, head.edge, head.centre, head.position, true);
                if (second.score > 0 && flat.box.left - second.box.right <= near) {
                    flat = {UnionOf(flat.box, second.box), kDoubleFlat, std::max(flat.score, second.score)};
                } else {
                    second = FindSharpOrNatural(search, head.edge, head.centre, head.position);
                    if (second.score > 0 && flat.box.left - second.box.right <= near)
                        flat = {UnionOf(flat.box, second.box), kFlat, (flat.score + second.score) / 2};
                    else
                        head.edge = savedEdge;
                }
            }
            bool copied = false;
            if (SelectHeadAccidental(head.slots, buffer, copied))
                found = true;
        }
        // b. Two heads claiming one sign: the better score keeps it, the other looks again left of it.
        for (int i = 0; i < count; ++i)
            for (int j = i + 1; j < count; ++j) {
                THeadWork &a = heads[size_t(i)], &b = heads[size_t(j)];
                if (!a.HasResult() || !b.HasResult() ||
                    OverlapPermil(a.slots[kSharpSlot].box, b.slots[kSharpSlot].box) <= kClashOverlap)
                    continue;
                bool aWins = a.slots[kSharpSlot].score > b.slots[kSharpSlot].score;
                if (a.slots[kSharpSlot].score == b.slots[kSharpSlot].score) {
                    const TShortRect &ab = a.slots[kSharpSlot].box, &bb = b.slots[kSharpSlot].box;
                    const int aMax =
                        Project(m_rle, m_pageBitmap, ab.left, ab.top, ab.right, ab.bottom, buffer, true).max;
                    const int bMax =
                        Project(m_rle, m_pageBitmap, bb.left, bb.top, bb.right, bb.bottom, buffer, true).max;
                    aWins = aMax > bMax;
                }
                THeadWork& winner = aWins ? a : b;
                THeadWork& loser = aWins ? b : a;
                loser.slots[kSharpSlot].score = 0;
                loser.pending = true;
                loser.edge = winner.slots[kSharpSlot].box.left;
            }
        // c. A head without a sign hands its search edge to close neighbours still right of it.
        for (int i = 0; i < count; ++i) {
            const THeadWork& head = heads[size_t(i)];
            if (head.HasResult())
                continue;
            neighbours(i, [&](THeadWork& other) {
                if (!other.HasResult() && other.edge > head.edge) {
                    other.pending = true;
                    other.edge = head.edge;
                }
            });
        }
        // d. A head with a sign sends close neighbours without one to look left of it.
        for (int i = 0; i < count; ++i) {
            const THeadWork& head = heads[size_t(i)];
            if (!head.HasResult())
                continue;
            const int beyond = head.slots[kSharpSlot].box.left - 1;
            neighbours(i, [&](THeadWork& other) {
                if (!other.HasResult() && other.edge > beyond) {
                    other.pending = true;
                    other.edge = beyond;
                }
            });
        }
        if (!found)
            break;
    }
    bool any = false;
    for (int i = 0; i < count; ++i) {
        const TAccidentalSlot& chosen = heads[size_t(i)].slots[kSharpSlot];
        boxes[size_t(i)].left = ClampToShort(heads[size_t(i)].edge);
        if (chosen.score > 0) {
            boxes[size_t(i)] = chosen.box;
            codes[size_t(i)] = chosen.code;
            any = true;
        }
    }
    return any;
}
