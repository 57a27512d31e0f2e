// The finishing steps of the barline search: thin and thick barlines per system, the removal of slots that
// are no barlines, and the repeat dots beside close pairs of barlines.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/engine/PageRecognizer.h"

namespace {

struct TWidthCluster {
    int width = 0;
    int count = 0;
};

constexpr int kMaxWidthClusters = 10;
constexpr int16_t kWidthBits = BarlineKind::Thin | BarlineKind::Thick;
constexpr int16_t kLowKindBits = 0x3f;   // bits 0 to 5: the kinds the search gives
constexpr int16_t kHighKindBits = ~0x3f; // bits 6 to 15: marks that make a barline thick

// Absorbs into cluster `into` every other cluster within tolerance of its width; true when any was.
bool Absorb(std::vector<TWidthCluster>& clusters, size_t into, int tolerance) {
    bool any = false;
    for (size_t i = 0; i < clusters.size();) {
        if (i != into && std::abs(clusters[i].width - clusters[into].width) < tolerance) {
            clusters[into].count += clusters[i].count;
            clusters.erase(clusters.begin() + std::ptrdiff_t(i));
            if (i < into)
                --into;
            any = true;
        } else {
            ++i;
        }
    }
    return any;
}

} // namespace

void CPageRecognizer::ClassifyBarlineWidths(int first, int end) {
    const int u = m_unit;
    first = std::clamp(first, 0, TStaveTable::kCapacity);
    end = std::clamp(end, first, TStaveTable::kCapacity);
    const int n = end - first;
    if (n <= 0)
        return;
    TBarlineTables& tables = *m_barLines;

    // 1. The widths of the system's barlines, in clusters.
    const int tolerance = u > 4 ? 2 : (u >= 1 ? (u + 1) / 2 : 1);
    std::vector<TWidthCluster> clusters;
    int columns = 0;
    for (int s = first; s < end; ++s) {
        const TBarlineTable& table = tables[size_t(s)];
        columns = std::max(columns, table.Count());
        for (int i = 1; i <= table.Count(); ++i) {
            if (table[i].kind == 0)
                continue;
            const int t = table[i].right - table[i].left;
            auto joined = std::find_if(clusters.begin(), clusters.end(), [&](const TWidthCluster& c) {
                return std::abs(c.width - t) < tolerance;
            });
            if (joined != clusters.end()) {
                const int c = joined->count;
                joined->width = (t + c * joined->width + (c + 1) / 2) / (c + 1);
                joined->count = c + 1;
                continue;
            }
            if (int(clusters.size()) == kMaxWidthClusters) {
                // The smallest cluster goes; of equal ones the last.
                size_t smallest = 0;
                for (size_t k = 1; k < clusters.size(); ++k) {
                    if (clusters[k].count <= clusters[smallest].count)
                        smallest = k;
                }
                clusters.erase(clusters.begin() + std::ptrdiff_t(smallest));
            }
            clusters.push_back(TWidthCluster{t, 1});
        }
    }

    // 2. Clusters close to the two biggest are merged into them.
    const int g = std::clamp(u - (u + 2) / 4, 2, 3);
    size_t a = 0, b = 0;
    bool twoClusters = false;
    for (;;) {
        twoClusters = false;
        if (clusters.size() < 2)
            break;
        a = 0;
        for (size_t k = 1; k < clusters.size(); ++k) {
            if (clusters[k].count > clusters[a].count)
                a = k;
        }
        b = a == 0 ? 1 : 0;
        for (size_t k = 0; k < clusters.size(); ++k) {
            if (k != a && clusters[k].count > clusters[b].count)
                b = k;
        }
        if (clusters[b].count == 0)
            break;
        twoClusters = true;
        if (Absorb(clusters, a, g))
            continue;
        // Nothing was absorbed into a, so b is still where it was.
        if (Absorb(clusters, b, g))
            continue;
        break;
    }

    // 3. and 4. Every column of the system thin or thick by its staves.
    int threshold = -1;
    if (twoClusters) {
        const int wa = clusters[a].width, wb = clusters[b].width;
        if (std::abs(wa - wb) >= std::max(3, std::min(wa, wb) * 3 / 4))
            threshold = (wa + wb + 1) / 2;
    }
    for (int j = 1; j <= columns; ++j) {
        int empty = 0, wide = 0;
        for (int s = first; s < end; ++s) {
            const TBarlineTable& table = tables[size_t(s)];
            const TBarline& slot = table[j];
            if (j > table.Count() || slot.kind == 0)
                ++empty;
            else if (slot.right - slot.left > threshold)
                ++wide;
        }
        if (empty >= n)
            continue;
        for (int s = first; s < end; ++s) {
            TBarlineTable& table = tables[size_t(s)];
            if (j > table.Count())
                continue;
            TBarline& slot = table[j];
            if (threshold >= 0)
                slot.kind = (wide >= n / 2 + 1 || (slot.kind & kHighKindBits) != 0) ? BarlineKind::Thick
                                                                                    : BarlineKind::Thin;
            else
                slot.kind = int16_t((slot.kind & ~kLowKindBits) | BarlineKind::Thin);
        }
    }
}

void CPageRecognizer::FinishBarlineTables() {
    TStaveTable& table = *m_staveTable;
    const int u = m_unit;
    const int count = std::clamp(table.staveCount, 0, TStaveTable::kCapacity);
    for (int t = 0; t < count; ++t) {
        table.currentStave = t;
        TBarlineTable& barlines = (*m_barLines)[size_t(t)];
        // 1. Only the barlines stay, in order.
        for (int i = barlines.Count(); i >= 1; --i) {
            if (barlines[i].kind == 0)
                barlines.Remove(i);
        }
        // 2. Close pairs: repeat dots beside them.
        for (int i = 2; i <= barlines.Count(); ++i) {
            TBarline& p = barlines[i];
            TBarline& q = barlines[i - 1];
            const int distance = p.left - q.left;
            if (distance >= 8 * u)
                continue;
            const int before = q.kind & kWidthBits, after = p.kind & kWidthBits;
            if (before == BarlineKind::Thick && after == BarlineKind::Thin) {
                FindRepeatDots(p, 1, 6, distance);
            } else if (before == BarlineKind::Thin && after == BarlineKind::Thick) {
                FindRepeatDots(q, -1, 6, distance);
            } else if (before == BarlineKind::Thick && after == BarlineKind::Thick) {
                FindRepeatDots(p, 1, 4, distance);
                FindRepeatDots(q, -1, 4, distance);
            } else if (before == BarlineKind::Thin && after == BarlineKind::Thin &&
                       distance < 4 * u + u / 2) {
                FindRepeatDots(p, 1, 2, distance);
                FindRepeatDots(q, -1, 2, distance);
            }
            // The next barline starts no pair, unless a thin one follows a thick one (a double repeat).
            const bool doubleRepeat = after == BarlineKind::Thick && i + 1 <= barlines.Count() &&
                                      (barlines[i + 1].kind & kWidthBits) == BarlineKind::Thin;
            if (!doubleRepeat)
                ++i;
        }
    }
    table.currentStave = 0;
}

int CPageRecognizer::FindRepeatDots(TBarline& slot, int side, int flags, int pairDistance) {
    const TStaveTable& table = *m_staveTable;
    const TStave& stave = table.staves[size_t(std::clamp(table.currentStave, 0, TStaveTable::kCapacity - 1))];
    const int W = m_pageBitmap.width, H = m_pageBitmap.height, u = m_unit;
    std::vector<int16_t> counts(size_t(std::max(W, H)) + 1, 0);
    struct TStats {
        int min = 0, max = 0, mean = 0, height = 0, width = 0;
    };
    auto clip = [&](int left, int top, int right, int bottom) {
        TShortRect box;
        box.Set(std::max(0, left), std::max(0, top), std::min(W, right), std::min(H, bottom));
        return box;
    };
    auto columns = [&](const TShortRect& box) {
        TStats stats;
        stats.height = box.Height();
        stats.width = box.Width();
        if (!box.IsEmpty())
            m_rle.GetColumnProjection(box, stats.min, stats.max, stats.mean, counts);
        return stats;
    };
    auto rows = [&](const TShortRect& box) {
        TStats stats;
        if (!box.IsEmpty())
            m_rle.GetRowProjection(box, stats.min, stats.max, stats.mean, counts);
        return stats;
    };

    // 1. The probe column just outside the barline, and the lines there.
    const int h = std::max(1, u / 2);
    const int e = side > 0 ? slot.right + h : slot.left - h;
    TStaveLines lines{};
    lines.x = e;
    InterpolateStaveLines(lines, stave);
    if (lines.lineCount < 5)
        return 0;
    auto line = [&](int k) { return lines.y[size_t(k)]; }; // 0 the top line .. 4 the bottom line
    const int top = line(0), bottom = line(4) + 1;
    // Columns [a, a + width) outwards from the probe.
    auto outwards = [&](int offset, int width, int rowTop, int rowBottom) {
        return side > 0 ? clip(e + offset, rowTop, e + offset + width, rowBottom)
                        : clip(e - offset - width, rowTop, e - offset, rowBottom);
    };

    // 2. The clear columns beside the barline.
    const TShortRect clearance = outwards(1, 5 * u, top, bottom);
    const TStats near = columns(clearance);
    int clear = 0;
    for (int i = 0; i < clearance.Width(); ++i) {
        const int column = side > 0 ? i : clearance.Width() - 1 - i;
        if (counts[size_t(column)] > near.mean)
            break;
        ++clear;
    }
    const int B = std::max(2 * u, u + clear);
    // 3. No other long line close beside it.
    const TStats band = columns(outwards(0, B, top, bottom));
    if (band.max > band.height - band.height / 4)
        return 0;
    // 4. Nothing tall across the middle lines.
    const TShortRect middleBox =
        side > 0 ? clip(e, line(1), e + B, line(3) + 1) : clip(e - 6 * u, line(1), e - 3 * u, line(3) + 1);
    const TStats middle = columns(middleBox);
    if (middle.max > middle.height - u + (u + 2) / 4)
        return 0;
    // 5. The dot band and the size of a dot.
    const int K = pairDistance > 3 * u ? 5 * u : 4 * u;
    const int dot = std::max(u, std::min(stave.lineBandLevel / 2, u + u / 2));
    // 6. Dots in the two middle spaces, nothing large in the outer ones.
    auto spaceRows = [&](int k, int& rowTop, int& rowBottom) {
        rowTop = line(k - 1) + u + u / 2;
        rowBottom = line(k) - u - u / 2;
        if (rowBottom - rowTop < u) {
            rowTop -= u / 2;
            rowBottom += u / 2;
        }
        if (rowBottom - rowTop < u) {
            rowTop -= (u + 2) / 4;
            rowBottom += (u + 2) / 4;
        }
    };
    for (int k = 1; k <= 4; ++k) {
        int rowTop = 0, rowBottom = 0;
        spaceRows(k, rowTop, rowBottom);
        const TShortRect box = outwards(0, K, rowTop, rowBottom + 1);
        const TStats byRows = rows(box);
        const TStats byColumns = columns(box);
        const bool large = byRows.max >= dot || byColumns.max >= dot;
        if (k == 2 || k == 3) {
            const bool held = large || (byRows.max >= u && byRows.min <= u / 2) ||
                              (byColumns.max >= u && byColumns.min <= u / 2);
            if (!held)
                return 0;
        } else if (!(byRows.max < dot || byColumns.max < dot)) {
            return 0;
        }
    }
    // 7. Right of a thin barline: the dots are dots, not the solid strokes of a letter or a note.
    if ((flags & 2) && side > 0) {
        const int limit = u > 4 ? (u + 1) / 2 : 3;
        TShortRect wide = clip(e, line(1), e + K + 2 * u, line(3) + 1);
        columns(wide);
        std::vector<int16_t> p(counts.begin(), counts.begin() + std::max<int>(wide.Width(), 0));
        int i = 2;
        const int w = int(p.size());
        auto dips = [&](int c) { return c >= 1 && c < w && p[size_t(c)] * 2 < p[size_t(c - 1)]; };
        while (i < w && !dips(i))
            ++i;
        while (i + 1 < w && p[size_t(i + 1)] <= p[size_t(i)])
            ++i;
        ++i;
        while (i < w && !dips(i))
            ++i;
        if (i < w)
            wide.right = ClampToShort(std::max<int>(wide.left + 1, wide.left + i - 2));
        // The space's rows are only about as tall as an engraved dot, so a dot covers them as a block would:
        // what covers them is a block only when it is larger than a dot across or down (a repeat dot is
        // about half a spacing across; a note head or a stroke reaches two thirds or more).
        const int dotAcross = std::max(u + u / 2, stave.spacing * 2 / 3);
        for (int k = 2; k <= 3; ++k) {
            int rowTop = 0, rowBottom = 0;
            spaceRows(k, rowTop, rowBottom);
            const TShortRect box = clip(wide.left, rowTop, wide.right, rowBottom + 1);
            const TStats byColumns = columns(box);
            if (box.IsEmpty() || byColumns.max <= box.Height() - limit)
                continue;
            const int fullest =
                int(std::find(counts.begin(), counts.begin() + byColumns.width, int16_t(byColumns.max)) -
                    counts.begin());
            const TStats byRows = rows(box);
            if (byRows.min <= 0)
                continue;
            // The black runs through the fullest column at the middle of the space's rows.
            const int x = box.left + fullest, y = (box.top + box.bottom) / 2;
            int across = x, acrossEnd = x, down = y, downEnd = y;
            const bool white =
                m_rle.GetRowRun(across, acrossEnd, y) != 0 || m_rle.GetColumnRun(x, down, downEnd) != 0;
            if (!white && (acrossEnd - across > dotAcross || downEnd - down > dotAcross))
                return 0;
        }
    }
    // 8. The barline has its repeat dots.
    slot.kind = int16_t(slot.kind | BarlineKind::RepeatDots);
    return 1;
}
