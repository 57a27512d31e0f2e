// Barline alignment: every stave of a system carries the same barlines at the same places. A barline found
// on too few staves is dropped, one missing on a few staves is added there, every stave of the system gets
// the same count, and the barlines of one column share their kind bits.
#include <algorithm>
#include <cstdlib>
#include <map>

#include "recognition/engine/PageRecognizer.h"

void CPageRecognizer::AlignSystemBarlines() {
    TStaveTable& table = *m_staveTable;
    TBarlineTables& rows = *m_barLines;
    const int u = m_unit;
    const int count = std::clamp(table.staveCount, 0, TStaveTable::kCapacity);
    // Entries in use of a row: its barlines and the header.
    auto entries = [&](int s) { return rows[size_t(s)].Count() + 1; };
    int t = 5 * u; // how far the barlines of one column may lie apart; only ever raised
    for (int f = 0; f < count;) {
        // 1. A system: the staves up to the first one whose barlines do not continue into the next.
        int e = f;
        while (e + 1 < count && (table.staves[size_t(e)].connectionWord & 4))
            ++e;
        const int n = e - f + 1;
        t = std::max(t, u * (n / 2 + n / 4));
        const int need = (n + n / 4) / 2;
        auto largest = [&]() {
            int value = 1;
            for (int s = f; s <= e; ++s)
                value = std::max(value, entries(s));
            return value;
        };
        // 2. and 3. Column by column: drop, add or keep barline j.
        int m = largest();
        for (int j = 1; j < m;) {
            int D = INT32_MAX, g = INT32_MAX, rowsWith = 0;
            int64_t distances = 0;
            for (int s = f; s <= e; ++s) {
                const TBarlineTable& row = rows[size_t(s)];
                if (row.Count() < j)
                    continue;
                ++rowsWith;
                D = std::min<int>(D, row[j].left);
                if (j > 1) {
                    g = std::min(g, std::abs(D - row[j - 1].left));
                    distances += row[j].left - row[j - 1].right;
                }
            }
            if (rowsWith == 0)
                break;
            const int a = int((distances + n + 1) / 2 / n);
            int k = 0;
            for (int s = f; s <= e; ++s)
                k += rows[size_t(s)].Count() >= j && std::abs(D - rows[size_t(s)][j].left) < t ? 1 : 0;
            if (k < need || (n > 1 && k < 2) || (j > 1 && g < t && a > t / 2)) {
                // Too few staves have it, or it crowds the barline before: it goes.
                for (int s = f; s <= e; ++s) {
                    TBarlineTable& row = rows[size_t(s)];
                    if (row.Count() >= j && std::abs(D - row[j].left) < t)
                        row.Remove(j);
                }
                m = std::max(m - 1, largest());
                continue;
            }
            if (k < n || D < 1) {
                // Some stave has no barline j near the column's x.
                if (k < n && D > t) {
                    // Added where it is missing, at the column's x, one unit wide.
                    for (int s = f; s <= e; ++s) {
                        TBarlineTable& row = rows[size_t(s)];
                        if (row.Count() >= j && std::abs(D - row[j].left) < t)
                            continue;
                        TBarline added = row.Count() >= j ? row[j] : TBarline{};
                        if (row.Count() < j) {
                            // No barline of its own stood there: the column's rows on this stave's lines.
                            const TStave& stave = table.staves[size_t(s)];
                            added.top = ClampToShort(stave.FirstSection().y[0] - u);
                            added.bottom = ClampToShort(
                                stave.FirstSection().y[size_t(
                                    std::clamp(stave.FirstSection().lineCount, 1, TStaveLines::kMaxLines) -
                                    1)] +
                                u);
                            added.kind = BarlineKind::Accepted;
                        }
                        added.left = ClampToShort(D);
                        added.right = ClampToShort(D + u);
                        row.Insert(j, added);
                    }
                } else if (D < 1) {
                    for (int s = f; s <= e; ++s)
                        rows[size_t(s)].Remove(j);
                }
            }
            ++j;
            m = std::max(m, largest());
        }
        // 4. Every stave of the system as many barlines as the one with fewest.
        int fewest = INT32_MAX;
        for (int s = f; s <= e; ++s)
            fewest = std::min(fewest, rows[size_t(s)].Count());
        for (int s = f; s <= e; ++s)
            while (rows[size_t(s)].Count() > fewest)
                rows[size_t(s)].Remove(rows[size_t(s)].Count());
        // 5. The kind bits most of the column's barlines have (the smallest on ties), except the join bits.
        for (int j = 1; j <= fewest; ++j) {
            std::map<int, int> votes;
            for (int s = f; s <= e; ++s)
                ++votes[rows[size_t(s)][j].kind & ~(4 | 8)];
            int value = 0, most = 0;
            for (const auto& [kind, number] : votes) {
                if (number > most) {
                    most = number;
                    value = kind;
                }
            }
            for (int s = f; s <= e; ++s) {
                TBarline& barline = rows[size_t(s)][j];
                barline.kind = int16_t((barline.kind & 0xcc) | value);
            }
        }
        f = e + 1;
    }
}
