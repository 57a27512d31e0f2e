// The ossia pass of the page driver: the band above every measure of every stave is searched for an ossia
// stave, which enters the stave table in front of the stave it is printed over. Every per-stave table of the
// page follows its stave to the new index, and the page result then builds the ossia staves.
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "recognition/engine/IntervalList.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/Stave.h"
#include "recognition/engine/StaveTable.h"
#include "recognition/symbols/LocMgrBarline.h"
#include "recognition/symbols/LocPageHub.h"

namespace {

int StaveCount(const TStaveTable& table) {
    return std::clamp(int(table.staveCount), 0, TStaveTable::kCapacity);
}

// Stave heights (top line to bottom line): the band searched for an ossia reaches this far above the stave's
// top line, one more than a measure's region above, so that a smaller stave printed a stave height or more
// above its stave still lies in it whole.
constexpr int kOssiaBandStaveHeights = 3;

int TopLineAt(const TStave& stave, int x) {
    return StaveLinesAt(stave, x).y[0];
}

int BottomLineAt(const TStave& stave, int x) {
    const TStaveLines lines = StaveLinesAt(stave, x);
    return lines.y[size_t(lines.lineCount - 1)];
}

// The band searched above a measure: its region above the stave, whose bottom lies at the stave's top line,
// with the top raised to kOssiaBandStaveHeights stave heights above that line, but kept a quarter stave
// height below the nearest stave above that is no ossia (aboveLimit, null for none) and on the page; never
// lower than the region's own top.
TShortRect OssiaBand(const TShortRect& above, const TStave& stave, const TStave* aboveLimit) {
    TShortRect band = above;
    if (band.IsEmpty())
        return band;
    const int x0 = band.left, x1 = band.right - 1;
    const int64_t height = (int64_t(BottomLineAt(stave, x0)) + BottomLineAt(stave, x1) -
                            TopLineAt(stave, x0) - TopLineAt(stave, x1)) >>
                           1;
    if (height <= 0)
        return band;
    int64_t top = int64_t(band.bottom) - kOssiaBandStaveHeights * height;
    if (aboveLimit != nullptr)
        top = std::max(top, (int64_t(BottomLineAt(*aboveLimit, x0)) + BottomLineAt(*aboveLimit, x1)) / 2 +
                                (height >> 2));
    band.top = ClampToShort(std::clamp<int64_t>(top, 0, band.top));
    return band;
}

} // namespace

int CPageRecognizer::FindOssias(CRecogPageResult& result) {
    // 1. The page result's cursor starts at the top.
    result.ResetCursor(0);
    if (!m_staveTable || !m_barLines || !m_spaceBarLines)
        return 0;

    // 2. The row projection of a band, which is never taller than the page. Without it the page keeps no
    // ossia.
    std::vector<int16_t> rows;
    const size_t rowCount = size_t(std::max(0, int(m_pageBitmap.height)));
    try {
        if (rowCount > m_ossiaPassMemoryLimit / sizeof(int16_t))
            throw std::bad_alloc();
        rows.assign(rowCount, 0);
    } catch (const std::bad_alloc&) {
        Notify(RecogString::OssiasNoMemory, RecogString::Error, ERecogIcon::Error);
        return 0;
    }

    // 3. and 4. Every stave of the page result in page order, at its index in the table: its page-result
    // number is its index before this pass, and every entry inserted so far went in front of it or of a
    // stave above it.
    TStaveTable& table = *m_staveTable;
    int inserted = 0;
    for (int n = 0; n < TStaveTable::kCapacity; ++n) {
        const TRecogStave* stave = result.GetStaveByNumber(n);
        if (stave == nullptr)
            break;
        const int k = stave->staveNumber + inserted;
        if (stave->staveNumber < 0 || k >= StaveCount(table) || table.staves[size_t(k)].ossiaWord != 0)
            continue;
        inserted += FindStaveOssias(k, rows);
    }
    table.currentStave = 0;

    // 5. The page result has its ossia staves and numbers its staves as the table does.
    result.BuildOssias(table);
    return 0;
}

int CPageRecognizer::FindStaveOssias(int k, std::span<int16_t> rows) {
    TStaveTable& table = *m_staveTable;
    // The stave's barlines, kept apart from the tables, which move when an entry is inserted; a stave without
    // barlines has a closing one for this pass only.
    TBarlineTable bars = (*m_barLines)[size_t(k)];
    const TStave& stave = table.staves[size_t(k)];
    if (bars.Count() == 0) {
        TBarline bar;
        bar.left = ClampToShort(int64_t(stave.rightEnd) - 2 * m_unit);
        bar.right = ClampToShort(stave.rightEnd);
        bar.kind = BarlineKind::Accepted;
        bars.Append(bar);
    }
    // The measures start at the first barline, or at the second when the first opens the stave.
    const int first = bars[1].left - stave.leftEnd <= stave.spacing ? 2 : 1;
    int lastX = 0;
    int found = 0;
    for (int b = first; b <= bars.Count(); ++b) {
        // The neighbours are looked up afresh: an insertion moves the stave and those below it.
        const int count = StaveCount(table);
        table.previousStave = table.PreviousNeighbour(k);
        table.currentStave = k;
        table.nextStave = table.NextNeighbour(k, count);
        TStaveRegions regions;
        if (GetMeasureRegions(b, table.At(table.previousStave), table.staves[size_t(k)],
                              table.At(table.nextStave), table.At(table.NonOssiaAbove(k)), regions,
                              bars) == 0)
            break;
        // The band above the measure, after the last ossia found on this stave.
        TShortRect band = OssiaBand(regions.above, table.staves[size_t(k)], table.At(table.NonOssiaAbove(k)));
        band.left = std::max(band.left, ClampToShort(lastX));
        if (band.IsEmpty())
            continue;
        if (!m_hub->FindOssiaStave(band, k, lastX, table, rows) || table.staves[size_t(k)].ossiaWord == 0)
            continue;
        // The new entry holds index k; the stave goes on at k + 1 with its tables.
        OpenStaveSlot(k);
        ++k;
        ++found;
    }
    return found;
}

void CPageRecognizer::OpenStaveSlot(int k) {
    InsertEmptyBarlineTable(*m_barLines, k);
    InsertEmptyBarlineTable(*m_spaceBarLines, k);
    // Items filed without a stave keep their mark.
    CLocMgrBarline& barlines = GetBarlineManager();
    for (int i = 0; i < barlines.GetCount(); ++i) {
        int32_t& stave = barlines.GetItem(i).stave;
        if (stave >= k && stave < TStaveTable::kCapacity)
            ++stave;
    }
}
