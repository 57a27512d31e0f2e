/*
 * Compute works in two passes over a glyph window. First WalkLine follows every line in the four
 * directions and stores each ink run's length in all of its pixels. Then each ink pixel's four
 * lengths are compared to choose its code, and the code counts and longest runs are gathered. The
 * second pass needs the first to be complete, since a pixel's lengths come from four different
 * lines. The getters and the zone and band summaries only read these stored results, so they
 * describe the window of the latest Compute.
 */
#include "recognition/classifiers/DirectionMap.h"

#include <algorithm>

namespace {

TWindowPoint Advance(TWindowPoint p, ERunDirection direction, int32_t steps) {
    switch (direction) {
    case ERunDirection::Vertical:
        return {p.x, p.y + steps};
    case ERunDirection::Horizontal:
        return {p.x + steps, p.y};
    case ERunDirection::Diagonal:
        return {p.x + steps, p.y + steps};
    // Rows are numbered downwards, so this direction climbs to the right, which is why its lines
    // start on the left column and the bottom row.
    case ERunDirection::AntiDiagonal:
        return {p.x + steps, p.y - steps};
    }
    return p;
}

} // namespace

void CDirectionMap::WalkLine(const CPictureInterface& window, ERunDirection direction, TWindowPoint start) {
    std::vector<int>& runs = m_runs[Index(direction)];
    // Every run answered is at least one pixel long, so the walk advances until it leaves the window.
    for (TWindowPoint p = start; Contains(p);) {
        const TPixelRun run = window.GetRun(direction, p);
        if (run.value < 0)
            break;
        if (run.value == 1)
            for (int32_t i = 0; i < run.length; ++i) {
                // Steps are counted from the run's own start, so a run of length 3 writes the
                // value 3 into three neighbouring cells along the direction.
                const TWindowPoint q = Advance(run.start, direction, i);
                if (Contains(q))
                    runs[Cell(q.x, q.y)] = run.length;
            }
        p = run.end;
    }
}

void CDirectionMap::Compute(const CPictureInterface& window) {
    m_width = std::max(window.GetWidth(), 0);
    m_height = std::max(window.GetHeight(), 0);
    const size_t cells = size_t(m_width) * size_t(m_height);
    // Everything is reset first because WalkLine writes ink pixels only; lengths from an earlier
    // window would otherwise stay in clear cells and distort the zone means.
    m_codes.assign(cells, 0);
    for (std::vector<int>& runs : m_runs)
        runs.assign(cells, 0);
    m_codeCounts.fill(0.0);
    m_longest.fill(0);

    // Each line is walked from its top or left end: columns from the top row, rows from the left column,
    // diagonals from the top row and the left column, anti-diagonals from the left column and the bottom row.
    for (int32_t x = 0; x < m_width; ++x) {
        WalkLine(window, ERunDirection::Vertical, {x, 0});
        WalkLine(window, ERunDirection::Diagonal, {x, 0});
    }
    for (int32_t y = 0; y < m_height; ++y) {
        WalkLine(window, ERunDirection::Horizontal, {0, y});
        // The diagonal from the corner (0, 0) was already walked in the column loop.
        if (y > 0)
            WalkLine(window, ERunDirection::Diagonal, {0, y});
        WalkLine(window, ERunDirection::AntiDiagonal, {0, y});
    }
    // Starts at 1 because the row loop has already walked the anti-diagonal from the bottom left
    // corner.
    for (int32_t x = 1; x < m_width; ++x)
        WalkLine(window, ERunDirection::AntiDiagonal, {x, m_height - 1});

    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x) {
            // This skips clear pixels and also negative values, so neither gets a code.
            if (window.GetPixel(x, y) < 1)
                continue;
            const size_t cell = Cell(x, y);
            int longest = 0;
            size_t code = 0;
            for (size_t d = 0; d < kDirectionCount; ++d) {
                const int length = m_runs[d][cell];
                // The strict comparison lets the earlier direction win a tie: lengths 2, 5, 5, 1
                // give code 2, and a lone pixel with 1 in all four gives code 1.
                if (length > longest) {
                    longest = length;
                    code = d;
                }
                m_longest[d] = std::max(m_longest[d], length);
            }
            m_codes[cell] = int(code) + 1;
            m_codeCounts[code] += 1.0;
        }
}

int CDirectionMap::GetCode(int32_t x, int32_t y) const {
    return Contains({x, y}) ? m_codes[Cell(x, y)] : 0;
}

int CDirectionMap::GetRunLength(ERunDirection direction, int32_t x, int32_t y) const {
    return Contains({x, y}) ? m_runs[Index(direction)][Cell(x, y)] : 0;
}

double CDirectionMap::GetCodeCount(int code) const {
    return code >= 1 && code <= kDirectionCount ? m_codeCounts[size_t(code - 1)] : 0.0;
}

std::array<double, CDirectionMap::kDirectionCount>
CDirectionMap::GetZoneMeans(int32_t zoneColumn, int32_t zoneRow, int32_t zones) const {
    std::array<double, kDirectionCount> means{};
    if (zones <= 0)
        return means;
    // Integer division leaves the remainder out: a width of 10 in 3 zones gives zones of 3
    // columns, and column 9 belongs to none.
    const int32_t zoneWidth = m_width / zones;
    const int32_t zoneHeight = m_height / zones;
    if (zoneWidth <= 0 || zoneHeight <= 0)
        return means;
    std::array<int64_t, kDirectionCount> sums{};
    if (zoneColumn < 0 || zoneRow < 0 || zoneColumn >= zones || zoneRow >= zones)
        return means;
    for (int32_t y = zoneRow * zoneHeight; y < (zoneRow + 1) * zoneHeight; ++y)
        for (int32_t x = zoneColumn * zoneWidth; x < (zoneColumn + 1) * zoneWidth; ++x)
            for (size_t d = 0; d < kDirectionCount; ++d)
                sums[d] += m_runs[d][Cell(x, y)];
    for (size_t d = 0; d < kDirectionCount; ++d)
        means[d] = double(sums[d]) / (double(zoneWidth) * double(zoneHeight));
    return means;
}

std::array<double, CDirectionMap::kDirectionCount>
CDirectionMap::GetBandShares(ELineAxis bandsOf, int32_t band, int32_t bands) const {
    std::array<double, kDirectionCount> shares{};
    if (bands <= 0)
        return shares;
    const bool rows = bandsOf == ELineAxis::Rows;
    const int64_t lines = rows ? m_height : m_width;
    // Unlike zones, bands cover every line: 10 lines in 3 bands give 0-2, 3-5 and 6-9. Each band
    // ends where the next begins, and the product is formed in 64 bits. For a band number out of
    // range GetCode answers 0 throughout, so its shares stay 0.
    const int32_t first = int32_t(band * lines / bands);
    const int32_t end = int32_t((band + 1) * lines / bands);
    std::array<int, kDirectionCount> counts{};
    int coded = 0;
    for (int32_t line = first; line < end; ++line)
        for (int32_t i = 0; i < (rows ? m_width : m_height); ++i) {
            const int code = rows ? GetCode(i, line) : GetCode(line, i);
            if (code > 0) {
                ++counts[size_t(code - 1)];
                ++coded;
            }
        }
    if (coded > 0)
        for (size_t d = 0; d < kDirectionCount; ++d)
            shares[d] = double(counts[d]) / double(coded);
    return shares;
}
