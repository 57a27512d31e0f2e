// The end refinement of the stored staves: line rows at the ends, strokes left of the left end, the right
// end against strokes and black blocks.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/engine/PageRecognizer.h"

namespace {

int LastLineY(const TStaveLines& lines) {
    return lines.y[size_t(std::clamp(lines.lineCount, 1, TStaveLines::kMaxLines) - 1)];
}

} // namespace

void CPageRecognizer::RefineStaveEnds() {
    TStaveTable& table = *m_staveTable;
    const int unit = m_unit, sixth = m_sixth, width = m_pageBitmap.width, height = m_pageBitmap.height;
    std::span<int16_t> projection(m_projectionScratch);
    auto bandBox = [&](const TStaveLines& lines, int left, int right, int margin) {
        TShortRect box;
        box.Set(std::max(0, left), std::max(0, lines.y[0] - margin), std::min(width, right),
                std::min(height, LastLineY(lines) + margin));
        return box;
    };
    for (int t = 0; t < table.staveCount; ++t) {
        TStave& stave = table.staves[size_t(t)];
        const int sections = std::clamp(stave.sectionCount, 1, TStave::kMaxSections);
        int min = 0, max = 0, mean = 0;
        // 1. The left end: where the lines really begin, the rows of its lines, then a stroke standing apart
        // left of them.
        {
            TrimLeftEndToLines(stave);
            TStaveLines& first = stave.sections[0];
            const TShortRect box = bandBox(first, stave.leftEnd, stave.leftEnd + 2 * sixth, 4 * unit);
            m_rle.GetRowProjection(box, min, max, mean, projection);
            if (max > 0)
                RefineLineRows(box, max, stave.spacing, first, projection);
            TShortRect wide = box;
            wide.left = ClampToShort(std::max(0, stave.leftEnd - 8 * unit));
            if (!wide.IsEmpty())
                RefineLeftEnd(wide, stave, projection);
        }
        // 2. Inner sections lying on solid lines get their rows corrected too.
        for (int k = 1; k < sections - 1; ++k) {
            TStaveLines& section = stave.sections[size_t(k)];
            const TShortRect box = bandBox(section, section.x - sixth, section.x + sixth, 4 * unit);
            m_rle.GetRowProjection(box, min, max, mean, projection);
            if (max > box.Width() / 2)
                RefineLineRows(box, max, stave.spacing, section, projection);
        }
        // 3. The right end: the rows of its lines, then the end against a closing stroke.
        if (sections > 1) {
            TStaveLines& last = stave.sections[size_t(sections - 1)];
            const TShortRect box = bandBox(last, last.x - 2 * sixth, last.x, 4 * unit);
            m_rle.GetRowProjection(box, min, max, mean, projection);
            if (max > 0)
                RefineLineRows(box, max, stave.spacing, last, projection);
            const int margin = std::max(2, (unit + 1) / 2);
            const TShortRect trim =
                bandBox(last, stave.rightEnd - 2 * sixth, stave.rightEnd + 8 * unit, margin);
            if (!trim.IsEmpty())
                TrimRightEnd(trim, stave, projection);
        }
    }
    // 4. Black blocks that the right ends ran into; when one stave was cut, the others are marked too.
    std::vector<bool> cut(size_t(table.staveCount), false);
    bool anyCut = false;
    for (int t = 0; t < table.staveCount; ++t) {
        cut[size_t(t)] = CutRightEndBlock(table.staves[size_t(t)], 0, projection) != 0;
        anyCut = anyCut || cut[size_t(t)];
    }
    if (anyCut) {
        for (int t = 0; t < table.staveCount; ++t) {
            if (!cut[size_t(t)])
                CutRightEndBlock(table.staves[size_t(t)], 2 * sixth, projection);
        }
    }
}

void CPageRecognizer::RefineLineRows(const TShortRect& box, int level, int spacing, TStaveLines& section,
                                     std::span<int16_t> projection) const {
    const int unit = m_unit;
    const int rows = box.Height();
    const int threshold = level - 4 * unit;
    const int lines = std::min(5, std::clamp(section.lineCount, 0, TStaveLines::kMaxLines));
    auto above = [&](int i) { return i >= 0 && i < rows && projection[size_t(i)] > threshold; };
    int searchFrom = section.y[0];
    for (int k = 0; k < lines; ++k) {
        if (k > 0)
            searchFrom = section.y[size_t(k - 1)] + spacing;
        const int start = searchFrom - box.top;
        int hit = above(start) ? start : -1;
        if (hit < 0 && spacing >= 4) {
            for (int step = 1; step <= spacing / 2 - 1 && hit < 0; ++step) {
                if (above(start + step))
                    hit = start + step;
                else if (above(start - step))
                    hit = start - step;
            }
        }
        if (hit < 0)
            continue;
        int first = hit, last = hit;
        while (above(last + 1))
            ++last;
        while (above(first - 1))
            --first;
        if (last - first + 1 < 2 * unit)
            section.y[size_t(k)] = box.top + (first + last) / 2;
    }
}

void CPageRecognizer::TrimLeftEndToLines(TStave& stave) const {
    // Tracking bridges breaks in a line, so a line can run on into words standing on its row (a part name
    // left of the first system, whose serifs and baseline sit on the line rows). Words ink one or two of the
    // rows now and then; the stave itself inks all of them (but for a pore) column after column. The end
    // moves right to the first stretch of a spacing where that holds.
    const TStaveLines& first = stave.sections[0];
    const int lines = std::clamp(first.lineCount, 0, TStaveLines::kMaxLines);
    const int spacing = stave.spacing, unit = std::max(1, m_unit);
    if (lines < 3 || spacing < 4 || stave.sectionCount < 2)
        return;
    const int left = stave.leftEnd;
    const int width = m_pageBitmap.width, height = m_pageBitmap.height;
    const int right = std::min({int(stave.sections[1].x), left + 10 * spacing, width});
    const int columns = right - left;
    if (columns <= 2 * spacing)
        return;
    std::vector<int16_t> inked(size_t(columns), 0);
    std::vector<int16_t> projection(size_t(columns) + 16, 0);
    for (int k = 0; k < lines; ++k) {
        TShortRect box;
        box.Set(left, std::max(0, first.y[size_t(k)] - unit), right,
                std::min(height, first.y[size_t(k)] + unit + 1));
        int min = 0, max = 0, mean = 0;
        if (box.IsEmpty() || m_rle.GetColumnProjection(box, min, max, mean, projection) < 0)
            return;
        for (int i = 0; i < columns; ++i)
            inked[size_t(i)] += projection[size_t(i)] > 0 ? 1 : 0;
    }
    // Columns where all lines but one are inked, counted over a sliding window of a spacing.
    const int needed = spacing * 7 / 10;
    int full = 0;
    for (int i = 0; i < columns; ++i) {
        full += inked[size_t(i)] >= lines - 1 ? 1 : 0;
        if (i >= spacing)
            full -= inked[size_t(i - spacing)] >= lines - 1 ? 1 : 0;
        if (i + 1 < spacing || full < needed)
            continue;
        int start = i + 1 - spacing;
        while (start < i && inked[size_t(start)] < lines - 1)
            ++start;
        if (start > 2 * unit) {
            stave.leftEnd = left + start;
            stave.sections[0].x = stave.leftEnd;
        }
        return;
    }
}

void CPageRecognizer::RefineLeftEnd(const TShortRect& box, TStave& stave,
                                    std::span<int16_t> projection) const {
    int min = 0, level = 0, mean = 0;
    m_rle.GetColumnProjection(box, min, level, mean, projection);
    const int columns = box.Width();
    if (level <= 0 || columns <= 0)
        return;
    const int threshold = level - (m_unit + 1) / 2;
    auto value = [&](int i) { return i < columns ? int(projection[size_t(i)]) : 0; };
    int i = 0;
    // A stroke, its end, a white column, and black again: the stave's lines begin there.
    while (i < columns && value(i) < threshold)
        ++i;
    while (i < columns && !(value(i) < threshold && value(i + 1) < threshold && value(i + 2) < threshold))
        ++i;
    while (i < columns && value(i) != 0)
        ++i;
    while (i < columns && value(i) == 0)
        ++i;
    if (i < columns - 1) {
        stave.leftEnd = box.left + i;
        stave.sections[0].x = stave.leftEnd;
    }
}

void CPageRecognizer::TrimRightEnd(const TShortRect& box, TStave& stave,
                                   std::span<int16_t> projection) const {
    const int unit = m_unit;
    int min = 0, level = 0, mean = 0;
    m_rle.GetColumnProjection(box, min, level, mean, projection);
    const int columns = box.Width();
    if (level <= 0 || columns <= 0)
        return;
    const int threshold = level - unit + (unit + 2) / 4;
    auto value = [&](int i) { return i >= 0 && i < columns ? int(projection[size_t(i)]) : 0; };
    auto setEnd = [&](int x) {
        stave.rightEnd = x;
        stave.LastSection().x = x;
    };
    int i = columns - 1;
    // Quiet columns beyond the end, then the stroke that closes the stave (or its lines).
    while (i >= 0 && value(i) < threshold)
        --i;
    if (i < 0)
        return;
    const int strokeRight = i;
    while (i >= 0 && (value(i) >= threshold || value(i - 1) >= threshold || value(i - 2) >= threshold ||
                      value(i - 3) >= threshold))
        --i;
    while (i >= 0 && value(i) != 0)
        --i;
    if (i < 0) {
        // No white column between the lines and the stroke: the end is where the columns first stay quiet
        // for two columns, scanning from the box's left edge.
        const int quiet = std::max(stave.spacing / 4, unit);
        int end = columns;
        for (int k = 0; k + 1 < columns; ++k) {
            if (value(k) <= quiet && value(k + 1) <= quiet) {
                end = k;
                break;
            }
        }
        if (end > 0)
            setEnd(box.left + std::min(end, columns - 1));
        return;
    }
    const int white = i;
    const int significant = std::max(1, (unit + 1) / 2);
    int sum = 0, j = white;
    for (; j >= 0; --j) {
        if (value(j) > significant) {
            sum += value(j);
            if (sum > 2 * unit)
                break;
        }
    }
    if (j > 0 && j < white && strokeRight > white)
        setEnd(box.left + j);
}

int CPageRecognizer::CutRightEndBlock(TStave& stave, int extra, std::span<int16_t> projection) const {
    const int unit = m_unit, sixth = m_sixth, width = m_pageBitmap.width, height = m_pageBitmap.height;
    const int v = stave.spacing;
    const TStaveLines& last = stave.LastSection();
    const int x = last.x;
    TShortRect box;
    box.Set(std::max(0, std::max(0, x) - 4 * sixth), std::max(0, last.y[0] - 2 * v), std::min(width, x),
            std::min(height, LastLineY(last) + 2 * v));
    if (box.IsEmpty())
        return 0;
    int min = 0, max = 0, mean = 0;
    // 1. The box starts left of any black area the stave's end lies in.
    for (int k = 0; k < 2; ++k) {
        m_rle.GetRowProjection(box, min, max, mean, projection);
        if (box.Width() - mean >= (v + 1) / 2)
            break;
        box.left = ClampToShort(std::max(0, box.left - 4 * sixth));
    }
    box.right = ClampToShort(std::min(width, x + extra));
    // 2. Columns black over the whole band, from the right edge leftwards.
    stave.refineWord1 = stave.refineWord2 = 0;
    stave.rightBlockStart = stave.rightBlockEnd = 0;
    if (box.IsEmpty())
        return 0;
    m_rle.GetColumnProjection(box, min, max, mean, projection);
    const int columns = box.Width(), bandHeight = box.Height();
    auto value = [&](int i) { return i >= 0 && i < columns ? int(projection[size_t(i)]) : 0; };
    const int needed = std::min((unit + 1) / 2, 3);
    int i = columns - 1, met = 0;
    for (; i >= 0; --i) {
        if (value(i) + 1 < bandHeight && ++met >= needed)
            break;
    }
    const int passed = columns - 1 - std::max(i, 0);
    if (passed > 2 * v) {
        // 3. A black block: the end moves to the last column before it that stands out of its right side.
        i = std::max(i, 0);
        stave.rightBlockStart = box.left + i;
        int j = i;
        while (j > 0 && !(value(j) > value(j + 1) && value(j) > value(j + 2) && value(j) > value(j + 3)))
            --j;
        stave.rightEnd = box.left + j + 1;
        stave.LastSection().x = stave.rightEnd;
        stave.rightBlockEnd = stave.rightEnd;
        return 1;
    }
    if (extra != 0) {
        // 4. Marked like its neighbours that ran into a block.
        stave.rightBlockStart = box.right;
        stave.rightBlockEnd = stave.rightEnd;
        return 1;
    }
    // 5. Rows black far into the box: a block across the lines.
    m_rle.GetRowProjection(box, min, max, mean, projection);
    if (min > 2 * v || mean > 4 * v) {
        TShortRect narrow = box;
        narrow.right = ClampToShort(box.right - v);
        narrow.left = ClampToShort(std::max<int>(box.left, box.right - (mean - v)));
        if (narrow.IsEmpty())
            return 0;
        m_rle.GetRowProjection(narrow, min, max, mean, projection);
        const int w = narrow.Width();
        if (mean > w - (w + 4) / 8) {
            stave.rightBlockEnd = narrow.right - (max + mean + 1) / 2;
            stave.rightBlockStart = narrow.right - (min + mean + 1) / 2;
            stave.rightEnd = std::max(stave.leftEnd, std::min(stave.rightBlockEnd - 2 * v, stave.rightEnd));
            stave.LastSection().x = stave.rightEnd;
            return 1;
        }
    }
    return 0;
}
