#include "recognition/engine/PageRecognizer.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "image/PageImage.h"
#include "recognition/symbols/LocMgrBarline.h"
#include "recognition/symbols/LocPageHub.h"

CPageRecognizer::CPageRecognizer(IRecogNotifier& notifier)
    : m_notifier(notifier), m_rle(&m_pageBitmap, &m_sixth, &m_unit, &notifier),
      m_staveLineModel(&m_staveTableAddress),
      m_hub(std::make_unique<CLocPageHub>(&m_rle, &m_staveLineModel, this)) {}

CPageRecognizer::~CPageRecognizer() = default;

CLocMgrBarline& CPageRecognizer::GetBarlineManager() {
    return m_hub->GetBarlineManager();
}

void CPageRecognizer::Notify(uint32_t textId, uint32_t captionId, ERecogIcon icon,
                             std::optional<int> number) const {
    m_notifier.ShowMessage(TRecogMessage{textId, captionId, icon, number});
}

void CPageRecognizer::SetResolution(int32_t xPelsPerMetre, int32_t yPelsPerMetre) {
    // Pixels per metre to dots per inch with the recognisers' own factor.
    constexpr double kInchesPerMetreTimes10000 = 254.023;
    constexpr int kDefaultResolution = 300;
    const int64_t perMetre = (int64_t(xPelsPerMetre) + yPelsPerMetre) >> 1;
    const double dpi = double(perMetre) * kInchesPerMetreTimes10000 / 10000.0;
    int resolution = dpi >= 1.0 && dpi < 32768.0 ? int(dpi) : 0;
    if (resolution <= 0)
        resolution = kDefaultResolution;
    m_resolution = resolution;
    m_unit = (resolution & ~63) > 64 ? resolution >> 6 : 1;
    m_sixth = resolution / 6;
}

bool CPageRecognizer::SetPageSize(int width, int height) {
    if (!SetPageBitmapSize(m_pageBitmap, width, height)) {
        Notify(RecogString::PageTooLarge, RecogString::Error, ERecogIcon::Error);
        return false;
    }
    // The page recogniser always reads set bits as paper.
    m_pageBitmap.polarity = 1;
    m_lineSearchX = m_pageBitmap.width / 2;
    return true;
}

bool CPageRecognizer::SetPage(const PageImage& image) {
    const SBitmapInfoHeader* header = image.header;
    if (header == nullptr || image.bits == nullptr || header->biBitCount != 1 || header->biWidth <= 0 ||
        header->biHeight <= 0)
        return false;
    SetResolution(header->biXPelsPerMeter, header->biYPelsPerMeter);
    if (!SetPageSize(header->biWidth, header->biHeight))
        return false;
    return image.bytesPerRow == m_pageBitmap.bytesPerRow;
}

bool CPageRecognizer::AllocatePageTables() {
    try {
        m_staveTable = std::make_unique<TStaveTable>();
    } catch (const std::bad_alloc&) {
        Notify(RecogString::Memory, 0, ERecogIcon::Error);
        return false;
    }
    try {
        m_barLines = std::make_unique<TBarlineTables>();
        m_spaceBarLines = std::make_unique<TBarlineTables>();
    } catch (const std::bad_alloc&) {
        Notify(RecogString::Memory, 0, ERecogIcon::Error);
        return false;
    }
    m_staveTableAddress = m_staveTable.get();
    return true;
}

int CPageRecognizer::PrepareRunLengthPage(const uint8_t* pixelRows) {
    ReleasePage();
    if (pixelRows == nullptr || m_pageBitmap.width == 0 || m_resolution == 0)
        return 0;
    if (!m_rle.Rebuild(m_pageBitmap, pixelRows))
        return 0;
    if (!AllocatePageTables())
        return 0;
    const int staves = FindStaves();
    // Lines sloped beyond what the search's row windows follow are lost; the skew estimate then gives the
    // page skew, so the driver turns the page by it and tries once more.
    if (StavesLostToSlope())
        m_staveTable->pageSkew = EstimateSkewFigure(pixelRows);
    return staves;
}

void CPageRecognizer::ReleasePage() {
    m_rle.Release();
    m_staveTableAddress = nullptr;
    m_staveTable.reset();
    m_barLines.reset();
    m_spaceBarLines.reset();
    std::vector<TStaveTrack>().swap(m_workspace);
    std::vector<int16_t>().swap(m_projectionScratch);
}

int CPageRecognizer::RowBlack(int y) const {
    const int16_t* record = m_rle.GetRowRecord(y);
    return record ? record[RunRecord::BlackTotal] : 0;
}

int CPageRecognizer::FindStaves() {
    if (!m_rle.IsBuilt() || !m_staveTable)
        return 0;
    const int width = m_pageBitmap.width;

    // 1. Working memory of the stage: one track per stave slot, the long-line list, the projection scratch.
    std::unique_ptr<TLongLineList> list;
    try {
        m_workspace.assign(TStaveTable::kCapacity + 1, TStaveTrack{});
    } catch (const std::bad_alloc&) {
        Notify(RecogString::Memory, 0, ERecogIcon::Error);
        return 0;
    }
    try {
        list = std::make_unique<TLongLineList>();
    } catch (const std::bad_alloc&) {
        Notify(RecogString::NoMemoryLongRuns, RecogString::Message, ERecogIcon::Information);
        return 0;
    }
    try {
        m_projectionScratch.assign(size_t(std::max<int>({width, m_pageBitmap.height, 4 * m_sixth})) + 16, 0);
    } catch (const std::bad_alloc&) {
        Notify(RecogString::Memory, 0, ERecogIcon::Error);
        return 0;
    }

    // 2. to 9. The staves whose lines cross the middle of the page.
    m_staveTable->Clear();
    m_lineSearchX = width / 2;
    int staves = SearchStavesAcross(*list, false);
    // A page whose staves all end before its middle (a short stave on its own) is searched once more,
    // across the column that its long runs cross.
    if (staves == 0) {
        const int column = ColumnOfLongRuns();
        if (column != 0 && std::abs(column - width / 2) > 2 * m_sixth) {
            m_lineSearchX = column;
            staves = SearchStavesAcross(*list, false);
        }
    }
    // A system that ends before the middle (the short last system of a piece, an indented short system)
    // is not crossed by that search, even when the page's other systems are. A second search across a
    // quarter of the width finds its staves in the rows where no stave was found.
    const int firstSearchX = m_lineSearchX;
    if (m_staveTable->staveCount < TStaveTable::kCapacity &&
        std::abs(firstSearchX - width / 4) > 2 * m_sixth) {
        const int firstNew = m_staveTable->staveCount;
        m_lineSearchX = width / 4;
        if (SearchStavesAcross(*list, true) > 0) {
            DropDoubledStaves(firstNew);
            SortStavesDownThePage();
        }
        m_lineSearchX = firstSearchX;
    }
    staves = m_staveTable->staveCount > 0 ? FinishStaveTable() : 0;

    // 10. The stages after this one start at the first stave; the stage's working memory is released.
    m_staveTable->currentStave = 0;
    std::vector<TStaveTrack>().swap(m_workspace);
    std::vector<int16_t>().swap(m_projectionScratch);
    return staves;
}

int CPageRecognizer::SearchStavesAcross(TLongLineList& lines, bool besideStoredStaves) {
    const int width = m_pageBitmap.width;
    lines.Clear();
    // 2. Long lines crossing the search column; none, or more than the list holds, means no staves.
    if (FindLongLines(lines) <= 0)
        return 0;
    // The lines of the stored staves are found again across this column; left in, their length would set
    // the mean that the lines of the staves still to find are measured against.
    if (besideStoredStaves) {
        DropLinesOfStoredStaves(lines);
        if (lines.LineCount() < 3)
            return 0;
    }
    // 3. After this: every line reaches its real ends.
    ExtendLineEnds(lines, 3);
    // 4. After this: lines much shorter than the mean are gone.
    DropShortLines(lines, lines.meanLength >> 3);
    // 5. After this: a thick line seen as two lines is one line.
    MergeDoubledLines(lines);
    // 6. After this: the merged lines reach their ends again.
    ExtendLineEnds(lines, 3);
    ExtendLineEnds(lines, 3);
    // 7. After this: only lines of a stave's length remain.
    const int mean = lines.meanLength;
    int threshold;
    if (mean < width / 2)
        threshold = mean / 5;
    else if (mean < int((int64_t(width) * 715827883) >> 30))
        threshold = mean / 3;
    else
        threshold = mean / 2;
    DropShortLines(lines, threshold);
    // 8. After this: the line spacing is known and lines far from every other line are gone.
    FilterByLineSpacing(lines);
    // 9. After this: the stave table holds the staves built from the lines.
    return StoreStavesFromLines(lines);
}

bool CPageRecognizer::ClipToPage(TPixelRect& out, const TPixelRect& in) const {
    if (in.IsEmpty())
        return false;
    out = in;
    out.left = std::max(out.left, 0);
    out.top = std::max(out.top, 0);
    out.right = std::min<int32_t>(out.right, m_pageBitmap.width);
    out.bottom = std::min<int32_t>(out.bottom, m_pageBitmap.height);
    return !out.IsEmpty();
}

bool CPageRecognizer::InflateRect(TPixelRect& rect, int dx, int dy) const {
    auto grow = [](int32_t value, int64_t delta) {
        return int32_t(std::clamp<int64_t>(value + delta, INT32_MIN, INT32_MAX));
    };
    rect.left = grow(rect.left, -int64_t(dx));
    rect.top = grow(rect.top, -int64_t(dy));
    rect.right = grow(rect.right, dx);
    rect.bottom = grow(rect.bottom, dy);
    const TPixelRect before = rect;
    rect.left = std::max(rect.left, 0);
    rect.top = std::max(rect.top, 0);
    rect.right = std::min<int32_t>(rect.right, m_pageBitmap.width);
    rect.bottom = std::min<int32_t>(rect.bottom, m_pageBitmap.height);
    return rect == before;
}
