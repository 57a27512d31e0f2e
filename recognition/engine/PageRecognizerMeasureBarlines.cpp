// Measure barlines: per system, the barline that opens it, the lines of double and repeat barlines merged
// into one barline with its kind, each filed with the barline manager, and every stave's barline list
// rewritten as its list of measure ends.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/symbols/LocMgrBarline.h"
#include "score/model/BarlineChunk.h"

namespace {

// Kinds of measure barlines, as the page builder's barline chunks know them.
constexpr int kKindPlain = 128;        // a single line with no width class
constexpr int kKindSingle = 129;       // a thin or thick single line
constexpr int kKindDouble = 131;       // two lines
constexpr int kKindFinal = 132;        // thin then thick
constexpr int kKindLeftRepeat = 136;   // thick then thin, dots on the right
constexpr int kKindRightRepeat = 137;  // thin then thick, dots on the left
constexpr int kKindDoubleRepeat = 139; // two thin lines with dots on both
constexpr int kKindTriple = 140;       // thin, thick, thin
constexpr int kKindThickRight = 143;   // two thick lines, dots on the right
constexpr int kKindThickLeft = 144;    // two thick lines, dots on the left
constexpr int kKindThickBoth = 145;    // two thick lines, dots on both sides

bool IsThin(int flags) {
    return (flags & (BarlineKind::Thin | BarlineKind::Thick)) == BarlineKind::Thin;
}
bool IsThick(int flags) {
    return (flags & (BarlineKind::Thin | BarlineKind::Thick)) == BarlineKind::Thick;
}
bool HasDots(int flags) {
    return (flags & BarlineKind::RepeatDots) != 0;
}

// The kind of two close lines p and q; 0 when their flags match no known pair. closeGap: the lines stand
// closer than the two-thin-lines limit.
int PairKind(int p, int q, bool closeGap) {
    if (IsThick(p) && IsThin(q))
        return HasDots(q) ? kKindLeftRepeat : kKindDouble;
    if (IsThin(p) && IsThick(q))
        return HasDots(p) ? kKindRightRepeat : kKindFinal;
    if (IsThick(p) && IsThick(q)) {
        if (HasDots(p) && HasDots(q))
            return kKindThickBoth;
        if (HasDots(p))
            return kKindThickLeft;
        if (HasDots(q))
            return kKindThickRight;
        return kKindDouble;
    }
    if (IsThin(p) && IsThin(q) && closeGap)
        return HasDots(p) && HasDots(q) ? kKindDoubleRepeat : kKindDouble;
    return 0;
}

} // namespace

int CPageRecognizer::BuildMeasureBarlines(CRecogPageResult& result) {
    if (!m_staveTable || !m_barLines)
        return 1;
    AlignSystemBarlines();
    TBarlineTables& rows = *m_barLines;
    const int u = std::max(1, m_unit);
    int previousKind = kKindPlain; // what a group of lines with unknown flags takes
    const int c0 = 0;
    result.ResetCursor(c0);
    while (result.SelectSystem(c0, CRecogPageResult::kNext)) {
        const TRecogSystem* system = result.GetCursorSystem(c0);
        // The system's staves with a barline row of their own.
        std::vector<const TRecogStave*> staves;
        for (const auto& stave : system->staves)
            if (stave && stave->staveNumber >= 0 && stave->staveNumber < int(rows.size()))
                staves.push_back(stave.get());
        if (staves.empty())
            continue;
        const int n = int(staves.size());
        auto row = [&](int s) -> TBarlineTable& { return rows[size_t(staves[size_t(s)]->staveNumber)]; };
        // c: entries in use of the first stave's row (its barlines are 1 .. c - 1).
        const int c = row(0).Count() + 1;
        auto has = [&](int s, int j) { return j >= 1 && j <= row(s).Count(); };

        // 1. The first measure barline: the first one not left of every stave's start.
        int b = 1;
        while (b < c) {
            bool leftOfStart = false;
            for (int s = 0; s < n; ++s)
                leftOfStart |= has(s, b) && staves[size_t(s)]->left > row(s)[b].right + 2 * u;
            if (!leftOfStart)
                break;
            ++b;
        }
        for (int s = 0; s < n; ++s)
            row(s).Counter(1) = int16_t(b);
        int i = b;
        int k = b + 1;

        // 2. A first barline at the stave's start becomes the opening barline, at the stave's left edge.
        if (c > 1 && row(0)[1].left - staves[0]->left < 4 * u) {
            for (int s = 0; s < n; ++s) {
                if (!has(s, i) || !has(s, 1))
                    continue;
                TBarline& opening = row(s)[i];
                const int x = staves[size_t(s)]->left;
                const int w = opening.right - opening.left + 1;
                int left = x, right = x + w;
                if (w < 2 * u) {
                    const int e = (2 * u - w + 1) / 2;
                    left = x - u - e;
                    right = x + w + e;
                }
                opening.left = ClampToShort(left);
                opening.right = ClampToShort(right);
                opening.top = row(s)[1].top;
                opening.bottom = row(s)[1].bottom;
            }
            ++i;
            ++k;
        }

        // 3. Lines standing close after the opening belong to it.
        while (i < c && i > 1) {
            int G = INT32_MIN, W = 0;
            for (int s = 0; s < n; ++s) {
                if (!has(s, i) || !has(s, i - 1))
                    continue;
                const int gap = row(s)[i].left - row(s)[i - 1].right;
                G = std::max(G, gap);
                W += gap >= 3 * u ? 1 : 0;
            }
            if (G == INT32_MIN || G >= 5 * u || (G >= 3 * u && W > (n + 2) / 4))
                break;
            ++i;
            ++k;
        }

        // 4. Groups of lines: triples, pairs and single lines, each one measure barline.
        const int16_t systemTop = system->top;
        const int16_t systemBottom = system->bottom;
        while (k < c) {
            bool grouped = false;
            int kindOfFirst = 0;
            TShortRect spanOfFirst;
            std::vector<TBarline> written(static_cast<size_t>(n));
            std::vector<bool> rewrite(static_cast<size_t>(n), false);
            // Three close lines on the first stave that has them: the group takes one line more, on every
            // stave.
            bool advanced = false;
            for (int s = 0; s < n; ++s) {
                if (!has(s, k))
                    continue;
                const TBarlineTable& lines = row(s);
                if (k >= 3 && k + 1 < c && has(s, k + 1) && lines[k].left - lines[k - 1].left < 8 * u &&
                    lines[k + 1].left - lines[k].left < 8 * u) {
                    ++k;
                    advanced = true;
                }
                break;
            }
            for (int s = 0; s < n; ++s) {
                if (!has(s, k))
                    continue;
                const TBarlineTable& lines = row(s);
                auto close = [&](int a, int z) { return lines[z].left - lines[a].left < 8 * u; };
                int left, right, kind;
                if (advanced && close(k - 2, k - 1) && close(k - 1, k)) {
                    left = lines[k - 2].left;
                    right = lines[k].right;
                    const bool known =
                        IsThin(lines[k - 2].kind) && IsThick(lines[k - 1].kind) && IsThin(lines[k].kind);
                    kind = known ? kKindTriple : previousKind;
                    grouped = true;
                } else if (close(k - 1, k)) {
                    left = lines[k - 1].left;
                    right = lines[k].right;
                    const int gapLimit = u / 2 + 4 * u;
                    kind = PairKind(lines[k - 1].kind, lines[k].kind,
                                    lines[k].left - lines[k - 1].right < gapLimit);
                    if (kind == 0)
                        kind = previousKind;
                    grouped = true;
                } else {
                    left = lines[k - 1].left;
                    right = lines[k - 1].right;
                    kind = (lines[k - 1].kind & (BarlineKind::Thin | BarlineKind::Thick)) != 0 ? kKindSingle
                                                                                               : kKindPlain;
                }
                if (s == 0) {
                    kindOfFirst = kind;
                    spanOfFirst.left = ClampToShort(left - staves[0]->left);
                    spanOfFirst.right = ClampToShort(right - staves[0]->left);
                    spanOfFirst.top = ClampToShort(systemTop - staves[0]->top);
                    spanOfFirst.bottom = ClampToShort(systemBottom - staves[0]->top);
                }
                // The measure barline, at least two units wide.
                TBarline measure = lines[advanced ? k - 2 : k - 1];
                const int width = right - left;
                if (width < 2 * u) {
                    const int e = (2 * u - width + 1) / 2;
                    left = left - u - e;
                    right = right + e;
                }
                measure.left = ClampToShort(left);
                measure.right = ClampToShort(right);
                written[size_t(s)] = measure;
                rewrite[size_t(s)] = true;
            }
            if (kindOfFirst != 0) {
                GetBarlineManager().AddBarline(staves[0]->staveNumber, spanOfFirst, 0,
                                               BarlineTypeOfKind(kindOfFirst));
                previousKind = kindOfFirst;
            }
            // Written only now: entry i may be one of the lines just read on a later stave.
            for (int s = 0; s < n; ++s)
                if (rewrite[size_t(s)] && i <= TBarlineTable::kCapacity && i <= row(s).Count())
                    row(s)[i] = written[size_t(s)];
            ++i;
            k += grouped ? 2 : 1;
        }

        // 5. The last line, left over, closes the system: centred on the stave's end when it stands there,
        // and moved to entry i.
        if (k == c) {
            for (int s = 0; s < n; ++s) {
                if (!has(s, c - 1) || !has(s, i))
                    continue;
                TBarline closing = row(s)[c - 1];
                const TRecogStave& stave = *staves[size_t(s)];
                if (std::abs(closing.right - stave.right) <= (stave.bottom - stave.top) / 8) {
                    const int half = (closing.right - closing.left) / 2;
                    closing.left = ClampToShort(stave.right - half);
                    closing.right = ClampToShort(stave.right + half);
                }
                row(s)[i] = closing;
            }
            ++i;
        }

        // 6. Every row keeps its measure barlines 1 .. i - 1.
        for (int s = 0; s < n; ++s)
            while (row(s).Count() > i - 1)
                row(s).Remove(row(s).Count());
    }
    FixStaveStartBarlines(result);
    return 1;
}

void CPageRecognizer::FixStaveStartBarlines(CRecogPageResult& result) {
    if (!m_staveTable || !m_barLines)
        return;
    const int u = std::max(1, m_unit);
    const int c0 = 0;
    result.ResetCursor(c0);
    while (result.SelectSystem(c0, CRecogPageResult::kNext)) {
        while (result.SelectStave(c0, CRecogPageResult::kNext)) {
            const TRecogStave* stave = result.GetCursorStave(c0);
            if (!stave || stave->staveNumber < 0 || stave->staveNumber >= m_staveTable->staveCount)
                continue;
            TBarlineTable& row = (*m_barLines)[size_t(stave->staveNumber)];
            if (row.Count() < 1)
                continue;
            // A first barline far right of the stave's start: the stave opens with a barline of its own.
            if (row[1].left - stave->left > m_sixth) {
                const int start = m_staveTable->staves[size_t(stave->staveNumber)].leftEnd;
                TBarline opening = row[1];
                opening.left = ClampToShort(start);
                opening.right = ClampToShort(start + u);
                if (row.Insert(1, opening))
                    ++row.Counter(1);
            }
            // A second barline at the stave's start: the first one is not needed.
            if (row.Count() >= 2 && row[2].left - stave->left < 4 * u)
                row.Remove(1);
        }
    }
}
