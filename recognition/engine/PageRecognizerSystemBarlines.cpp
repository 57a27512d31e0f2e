// The staves of a system as a group: how each stave lies against the system's first stave, and the gap
// pieces of all its gaps merged into one ordered list of system barlines.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/engine/PageRecognizer.h"

namespace {

constexpr int kFar = 32767; // no position yet

// Horizontal distance over which the stave's top line drifts by one pixel; 0 or 32767 when it is level.
int InverseSkew(const TStave& stave, bool firstOfSystem) {
    const int dy = int16_t(stave.LastSection().y[0] - stave.FirstSection().y[0]);
    if (dy == 0)
        return firstOfSystem ? 0 : kFar;
    return (std::abs(dy >> 1) + (stave.rightEnd - stave.leftEnd)) / dy;
}

// The shift of a position x on stave s interpolated between its end offsets (alignment mode 2).
int EndOffsetAt(const TStave& stave, int x) {
    const int length = stave.rightEnd - stave.leftEnd;
    if (length == 0)
        return 0;
    const int64_t shift = int64_t(stave.leftOffset) * std::max(0, stave.rightEnd - x) +
                          int64_t(stave.rightOffset) * std::max(0, x - stave.leftEnd);
    return int(shift / length);
}

// The drift of a piece at dy rows below the system's top over a stave of inverse skew g (alignment mode 1).
int SkewShift(int g, int dy) {
    return g == 0 ? 0 : (std::abs(g >> 1) + dy) / g;
}

} // namespace

void CPageRecognizer::MergeSystemBarlines() {
    TStaveTable& table = *m_staveTable;
    TBarlineTables& pieces = *m_spaceBarLines;
    const int u = m_unit;
    const int count = std::clamp(table.staveCount, 0, TStaveTable::kCapacity);
    for (int a = 0; a < count - 1;) {
        int f = a + 1;
        while (f < count && (table.staves[size_t(f)].systemWord & StaveSystem::PrevInSystem))
            ++f;
        // 1. and 2. Offsets and drift of every stave against the first, and how positions are carried.
        TStave& first = table.staves[size_t(a)];
        first.leftOffset = first.rightOffset = 0;
        first.skew = InverseSkew(first, true);
        first.alignmentMode = 2;
        std::vector<bool> active(size_t(f - a), false);
        for (int s = a + 1; s < f; ++s) {
            TStave& stave = table.staves[size_t(s)];
            const TStave& previous = table.staves[size_t(s - 1)];
            active[size_t(s - a)] = true;
            pieces[size_t(s)].Counter(0) = 1;
            stave.leftOffset = stave.leftEnd - first.leftEnd;
            stave.rightOffset = stave.rightEnd - first.rightEnd;
            stave.skew = InverseSkew(stave, false);
            if (std::abs(stave.leftOffset - previous.leftOffset) >= 2 * u ||
                std::abs(stave.rightOffset - previous.rightOffset) >= 2 * u)
                first.alignmentMode = 1;
        }
        if (f - a < 2) {
            a = f;
            continue; // a system of one stave has no gaps
        }
        // 3. and 4. Positions carried to the system's first stave.
        const int tolerance = u + (f - a >= 3 ? u / 2 : 0);
        const int ytop = first.FirstSection().y[0] - u;
        auto carried = [&](int s, const TBarline& piece) {
            const TStave& stave = table.staves[size_t(s)];
            if (first.alignmentMode == 1)
                return piece.left + SkewShift(stave.skew, piece.top - ytop);
            return piece.left - EndOffsetAt(stave, piece.left);
        };
        // 5. to 7. Sweeps over the staves' pieces, the leftmost new position merged in each.
        TBarlineTable merged;
        int last = kFar, best = kFar;
        int limit = 3; // sweeps: every piece is merged or skipped within a few sweeps of its own
        for (int s = a + 1; s < f; ++s)
            limit += 3 * (pieces[size_t(s)].Count() + 1);
        for (bool anyActive = true; anyActive && limit-- > 0;) {
            anyActive = false;
            int bestStave = -1, bestSlot = 0;
            for (int s = a + 1; s < f; ++s) {
                if (!active[size_t(s - a)])
                    continue;
                TBarlineTable& own = pieces[size_t(s)];
                int16_t& cursor = own.Counter(0);
                if (cursor > own.Count()) {
                    active[size_t(s - a)] = false;
                    continue;
                }
                anyActive = true;
                for (; cursor <= own.Count(); ++cursor) {
                    const TBarline& piece = own[cursor];
                    if (piece.right < table.staves[size_t(s)].leftEnd || piece.kind == 0)
                        continue;
                    const int c = carried(s, piece);
                    if (std::abs(last - c) < tolerance || std::abs(best - c) < tolerance)
                        continue; // a piece already merged
                    if (c < best) {
                        best = c;
                        bestStave = s;
                        bestSlot = cursor;
                    }
                    break;
                }
            }
            if (bestStave < 0) {
                best = kFar;
                continue;
            }
            last = best;
            TBarline slot = pieces[size_t(bestStave)][bestSlot];
            const TStave& stave = table.staves[size_t(bestStave)];
            const int dy = slot.top - ytop;
            const int D =
                first.alignmentMode == 1 ? -SkewShift(stave.skew, dy) : EndOffsetAt(stave, slot.left);
            slot.bottom = ClampToShort(slot.bottom - dy);
            slot.left = ClampToShort(slot.left - std::abs(D));
            slot.right = ClampToShort(slot.right + std::abs(D));
            slot.top = ClampToShort(ytop);
            slot.kind = BarlineKind::Thick;
            const int n = merged.Count() + 1;
            if (n > 1 && slot.left - merged[n - 1].left < 8 * u) {
                // Barlines this close are pushed a unit apart.
                if (D < 0) {
                    merged[n - 1].left = ClampToShort(merged[n - 1].left - u);
                    merged[n - 1].right = ClampToShort(merged[n - 1].right - u);
                } else if (D > 0) {
                    slot.left = ClampToShort(slot.left + u);
                    slot.right = ClampToShort(slot.right + u);
                }
            }
            merged.Append(slot);
        }
        // 8. The merged list replaces the first stave's own gap table.
        merged.Counter(0) = int16_t(merged.Count());
        pieces[size_t(a)] = merged;
        a = f;
    }
}
