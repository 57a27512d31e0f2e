// The barline search: the band level of every stave, then the barlines of every stave from the runs of dark
// columns in its band, each decided by the stave barline tests.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>
#include <vector>

#include "recognition/engine/PageRecognizer.h"

namespace {

int BottomLineY(const TStaveLines& lines) {
    return lines.y[size_t(std::clamp(lines.lineCount, 1, TStaveLines::kMaxLines) - 1)];
}

// Sections of 3 lines or fewer (a stave of few lines) are widened by one spacing either way.
constexpr int kFewLines = 3;

} // namespace

int CPageRecognizer::FindColumnIntervals(int level, const TShortRect& box, std::span<const int16_t> profile,
                                         TColumnIntervalList& list) {
    const int w = std::min<int>(box.Width(), int(profile.size()));
    list.words[1] = 0;
    int pair = 2;
    int i = 0;
    while (pair < TColumnIntervalList::kWords && i < w) {
        while (i < w && profile[size_t(i)] < level)
            ++i;
        if (i >= w)
            break;
        list.words[size_t(pair)] = ClampToShort(box.left + i);
        int length = 0;
        while (i < w && profile[size_t(i)] >= level) {
            ++length;
            ++i;
        }
        list.words[size_t(pair + 1)] = ClampToShort(length);
        ++i; // the column below the level
        pair += 2;
    }
    list.words[0] = int16_t(pair - 2);
    return pair - 2;
}

TShortRect CPageRecognizer::StaveBand(const TStave& stave, bool widenAlways) const {
    const int W = m_pageBitmap.width, H = m_pageBitmap.height, u = m_unit, sp = stave.spacing;
    const TStaveLines& first = stave.FirstSection();
    const TStaveLines& last = stave.LastSection();
    auto top = [&](const TStaveLines& s) {
        const bool widen = s.lineCount <= kFewLines && (widenAlways || first.lineCount <= kFewLines);
        return s.y[0] - (widen ? sp : 0);
    };
    auto bottom = [&](const TStaveLines& s) {
        const bool widen = s.lineCount <= kFewLines && (widenAlways || first.lineCount <= kFewLines);
        return BottomLineY(s) + (widen ? sp : 0);
    };
    TShortRect band;
    band.Set(std::max(0, first.x - 4 * sp), std::max(0, std::min(top(first), top(last)) - u),
             std::min(W, stave.rightEnd + 2 * sp), std::min(H, std::max(bottom(first), bottom(last)) + u));
    return band;
}

int CPageRecognizer::GetBarlines() {
    if (!m_staveTable || !m_barLines || !m_spaceBarLines)
        return 0;
    TStaveTable& table = *m_staveTable;
    const int u = m_unit;
    const int count = std::clamp(table.staveCount, 0, TStaveTable::kCapacity);

    // 1. The column profile, one count per pixel column of the page's rows.
    std::vector<int16_t> profile;
    try {
        profile.assign(size_t(m_pageBitmap.bytesPerRow) * 8 + 1, 0);
    } catch (const std::bad_alloc&) {
        Notify(RecogString::GetBarlinesNoMemory, RecogString::Error, ERecogIcon::Error);
        return 0;
    }
    int min = 0, max = 0, mean = 0;
    auto project = [&](const TShortRect& box) {
        min = max = mean = 0;
        if (!box.IsEmpty())
            m_rle.GetColumnProjection(box, min, max, mean, profile);
        return std::span<const int16_t>(profile).first(size_t(std::max<int>(box.Width(), 0)));
    };

    // 2. Pass 1: the band level of every stave, the typical black of a column across its lines.
    constexpr int kTallBand = 2000; // rows: a band this tall keeps the default level
    for (int t = 0; t < count; ++t) {
        TStave& stave = table.staves[size_t(t)];
        const TShortRect band = StaveBand(stave, false);
        stave.lineBandLevel = u >= 4 ? u / 2 : 2;
        if (band.Height() < kTallBand && !band.IsEmpty()) {
            const std::span<const int16_t> columns = project(band);
            THistogramRecord record;
            const int peak = BuildValueHistogram(band, columns.data(), record);
            record.reference = stave.spacing;
            record.referenceCount = peak;
            stave.lineBandLevel = FindHistogramPeak(record);
        }
    }

    // 3. Pass 2: after this, SpaceBarLines holds the barline pieces in the gaps between joined staves.
    SearchGapPieces(profile);

    // After this: every system of several staves has its merged list of system barlines, and the systems
    // joined through their gaps have their verified barlines.
    MergeSystemBarlines();
    ResolveSystemBarlines();

    // 4. Pass 3: the barlines of every stave. The staves of a system verified through its gaps are searched
    //    too, into tables of their own: the barlines that stay off the gaps are found only there.
    std::vector<TBarlineTable> stavesOwn;
    try {
        stavesOwn.resize(size_t(std::max(count, 0)));
    } catch (const std::bad_alloc&) {
        Notify(RecogString::GetBarlinesNoMemory, RecogString::Error, ERecogIcon::Error);
        return 0;
    }
    int systemStart = 0, processed = 0;
    bool verified = false;
    for (int t = 0; t < count; ++t) {
        TStave& stave = table.staves[size_t(t)];
        if (!(stave.systemWord & StaveSystem::PrevInSystem)) {
            systemStart = processed = t;
            verified = false;
        }
        if (stave.gapWord & 2) {
            SearchStaveBarlines(t, profile, stavesOwn[size_t(t)]);
            verified = true;
        } else {
            if (!SearchStaveBarlines(t, profile, (*m_barLines)[size_t(t)]))
                continue; // no interval: no barlines, and this stave ends no system
            ++processed;
        }
        if (stave.systemWord & StaveSystem::NextInSystem)
            continue;
        // System end: the last stave of a system whose staves were searched; after this its staves carry the
        // same barlines, thin or thick.
        if (systemStart < processed) {
            AlignSystemBarlines();
            ClassifyBarlineWidths(systemStart, t + 1);
            processed = t + 1;
        } else if (verified && AddStaveOnlyBarlines(systemStart, t + 1, stavesOwn) > 0) {
            ClassifyBarlineWidths(systemStart, t + 1);
        }
    }
    // 5. After this: the tables hold only barlines, and the repeat signs have their dots.
    FinishBarlineTables();
    // 6. After this: the staves know their brackets and braces.
    FindBrackets();
    table.currentStave = 0;
    return 1;
}

bool CPageRecognizer::SearchStaveBarlines(int t, std::vector<int16_t>& profile, TBarlineTable& barlines) {
    TStaveTable& table = *m_staveTable;
    TStave& stave = table.staves[size_t(t)];
    const int u = m_unit;
    const TShortRect band = StaveBand(stave, true);
    int min = 0, max = 0, mean = 0;
    if (!band.IsEmpty())
        m_rle.GetColumnProjection(band, min, max, mean, profile);
    const std::span<const int16_t> columns = std::span<const int16_t>(profile).first(
        size_t(std::clamp<int>(band.Width(), 0, int(profile.size()))));
    int level = int16_t(2 * stave.lineBandLevel - stave.lineBandLevel / 8);
    if (m_resolution > 192)
        level = std::max(level, 2 * stave.spacing);
    TColumnIntervalList list;
    if (band.IsEmpty() || FindColumnIntervals(level, band, columns, list) == 0)
        return false;
    const int margin = stave.lineBandLevel / 8 + stave.spacing;
    // A stave searched again after its system's verification left it too few barlines starts afresh: the
    // search finds those barlines again, and appending after them would list them twice, out of order.
    barlines.Clear();
    table.currentStave = t;
    int k = 2;
    // Pieces left of the stave are kept as slots that are no barlines.
    for (; list.Exists(k) && list.Start(k) <= stave.leftEnd - (u + 2) / 4 - 2 * u; k += 2) {
        if (list.Length(k) >= 1000)
            continue;
        TBarline slot;
        TestStaveBarline(list, k, barlines.Count() + 1, margin, slot, false, false);
        slot.kind = 0;
        barlines.Append(slot);
    }
    // The start barline.
    for (; list.Exists(k) && list.Start(k) < stave.leftEnd + u + u / 2; k += 2) {
        if (list.Length(k) >= 4 * u)
            break;
        TBarline slot;
        const int kind = TestStaveBarline(list, k, barlines.Count() + 1, margin, slot, false, false);
        if (kind == 0)
            continue;
        if (kind != BarlineKind::Accepted) {
            slot.kind = BarlineKind::StartBar;
            if (list.Length(k) > 2 * u) {
                slot.left = ClampToShort(stave.leftEnd);
                slot.right = ClampToShort(stave.leftEnd + u);
            }
        }
        barlines.Append(slot);
    }
    // The rest of the stave.
    const bool alone = !(stave.systemWord & (StaveSystem::NextInSystem | StaveSystem::PrevInSystem));
    for (; list.Exists(k); k += 2) {
        if (list.Length(k) >= 4 * u)
            continue;
        const bool last = !list.Exists(k + 2);
        TBarline slot;
        const int j = barlines.Count() + 1;
        const int kind =
            alone ? TestSingleStaveBarline(list, k, j, margin, slot)
                  : TestStaveBarline(list, k, j, margin, slot, last && (stave.connectionWord & 2) != 0,
                                     last && (stave.connectionWord & 4) != 0);
        if (kind != 0)
            barlines.Append(slot);
    }
    return true;
}

namespace {

// Whether two barline boxes touch or stand within gap columns of each other.
bool Near(const TBarline& a, const TBarline& b, int gap) {
    return a.left < b.right + gap && b.left < a.right + gap;
}

bool NearAny(const TBarline& barline, const TBarlineTable& table, int gap) {
    for (int i = 1; i <= table.Count(); ++i)
        if (table[i].kind != 0 && Near(barline, table[i], gap))
            return true;
    return false;
}

} // namespace

int CPageRecognizer::AddStaveOnlyBarlines(int first, int end, const std::vector<TBarlineTable>& found) {
    TBarlineTables& tables = *m_barLines;
    const TStaveTable& table = *m_staveTable;
    first = std::clamp(first, 0, TStaveTable::kCapacity);
    end = std::clamp(end, first, std::min(TStaveTable::kCapacity, int(found.size())));
    if (end - first < 2)
        return 0;
    const int u = std::max(1, m_unit);
    // How far apart the lines of one barline may lie on the staves of a system, as the alignment allows.
    const int reach = 5 * u;
    const TBarlineTable& gapPieces = (*m_spaceBarLines)[size_t(first)];
    const TStave& firstStave = table.staves[size_t(first)];
    // Stave s's find nearest to x within reach and clear of its verified barlines; 0 when there is none.
    auto nearestFind = [&](int s, int x) {
        const TBarlineTable& own = found[size_t(s)];
        int best = 0;
        for (int i = 1; i <= own.Count(); ++i) {
            const int distance = std::abs(own[i].left - x);
            if (own[i].kind == 0 || distance >= reach || NearAny(own[i], tables[size_t(s)], u))
                continue;
            if (best == 0 || distance < std::abs(own[best].left - x))
                best = i;
        }
        return best;
    };
    // 1. The columns: a find of the first stave with a find near it on every other stave. Two lines of a
    //    double barline may meet one line on a stave that shows only one of them.
    std::vector<std::vector<int>> columns;
    const TBarlineTable& candidates = found[size_t(first)];
    for (int c = 1; c <= candidates.Count(); ++c) {
        const TBarline& candidate = candidates[c];
        // A barline the verification saw (or refused) in the gaps and the start barline are settled. The
        // closing barline drawn on each stave alone joins: the last line of a system closes it, so without it
        // the system's last measure would end at the barline before.
        if (candidate.kind == 0 || (candidate.kind & BarlineKind::StartBar) != 0 ||
            candidate.left - firstStave.leftEnd < 2 * firstStave.spacing ||
            NearAny(candidate, tables[size_t(first)], u) || NearAny(candidate, gapPieces, u))
            continue;
        std::vector<int> match(size_t(end - first), 0);
        match[0] = c;
        bool everyStave = true;
        for (int s = first + 1; s < end && everyStave; ++s) {
            match[size_t(s - first)] = nearestFind(s, candidate.left);
            everyStave = match[size_t(s - first)] != 0;
        }
        if (everyStave)
            columns.push_back(std::move(match));
    }
    // 2. Filed in order on every stave. A find that two columns met is filed at the column nearest to it;
    //    the other column gets a line one unit wide, shifted as the find lies from its own column, as the
    //    alignment adds a missing one, so that every stave keeps as many barlines as the others.
    auto nearestColumn = [&](int s, int i) {
        size_t best = 0;
        int bestDistance = INT32_MAX;
        for (size_t c = 0; c < columns.size(); ++c) {
            const int distance = std::abs(candidates[columns[c][0]].left - found[size_t(s)][i].left);
            if (columns[c][size_t(s - first)] == i && distance < bestDistance) {
                best = c;
                bestDistance = distance;
            }
        }
        return best;
    };
    for (size_t c = 0; c < columns.size(); ++c) {
        const TBarline& candidate = candidates[columns[c][0]];
        for (int s = first; s < end; ++s) {
            const int i = columns[c][size_t(s - first)];
            TBarline barline = found[size_t(s)][i];
            const size_t owner = nearestColumn(s, i);
            if (owner != c) {
                const int shift = barline.left - candidates[columns[owner][0]].left;
                barline.left = ClampToShort(candidate.left + shift);
                barline.right = ClampToShort(candidate.left + shift + u);
            }
            TBarlineTable& own = tables[size_t(s)];
            int at = 1;
            while (at <= own.Count() && own[at].left < barline.left)
                ++at;
            own.Insert(at, barline);
        }
    }
    return int(columns.size());
}
