/*
 * Holds the measures of one stave that are refined as heads are found: height, slope, two mean
 * head widths and a weighted size. Init derives the starting values from the stave's sections, and
 * the Add methods then fold in samples with rounded integer averages. Clear drops the stave, page
 * and buffer pointers, after which the getters fall back to a neutral value or throw.
 */
#include "recognition/engine/LocStaveParams.h"

#include <algorithm>

#include "recognition/engine/LocExc.h"
#include "recognition/engine/PageBitmap.h"
#include "recognition/engine/Stave.h"

void CLocStaveParams::Clear() {
    m_setUp = 0;
    m_stave = nullptr;
    m_page = nullptr;
    m_trBufs = nullptr;
    m_trBufLength = 0;
    m_staveHeight = 0;
    m_stemWidth = 0;
    m_firstMean = SMean{};
    m_secondMean = SMean{};
    m_weighted = SWeighted{};
}

void CLocStaveParams::Init(const TStave* stave, const TPageBitmap* page, int a, int b, int sizeValue) {
    m_setUp = 1;
    m_stave = stave;
    m_page = page;
    const int sections = stave ? std::clamp(int(stave->sectionCount), 0, TStave::kMaxSections) : 0;
    // Height from the middle section; staves of up to three lines count the section's extra word at both
    // ends.
    if (sections > 0) {
        const TStaveLines& middle = stave->sections[size_t(sections / 2)];
        const int lines = std::clamp(int(middle.lineCount), 1, TStaveLines::kMaxLines);
        m_staveHeight = middle.y[size_t(lines - 1)] - middle.y[0];
        if (lines <= 3)
            m_staveHeight += 2 * middle.lastWord;
    } else {
        m_staveHeight = 4 * a;
    }
    // Band level and half gap of the first section give the first weighted size.
    int band = stave ? stave->lineBandLevel : 0;
    const int spacing = stave ? stave->spacing : 0;
    const int firstLines =
        stave ? std::clamp(int(stave->sections[0].lineCount), 0, TStaveLines::kMaxLines) : 0;
    int halfGap = 0;
    if (firstLines > 2) {
        // Both divisions round to nearest. A height of 80 on five lines gives a band of at least 8
        // and a half gap of 10, and with band 8 the size below becomes (10 + 5 + 2) / 2 = 8.
        band = std::max(band, (m_staveHeight + firstLines) / (2 * firstLines));
        halfGap = (m_staveHeight + firstLines - 1) / (2 * firstLines - 2);
    } else {
        // With one line the divisor above would be 0, so few lines rely on the spacing instead.
        band = std::max(band, (2 * spacing) / 5);
        halfGap = (spacing + 1) / 2;
    }
    const int size = (halfGap + (3 * band + 2) / 5 + 2) / 2;
    m_weighted = SWeighted{size, 1, size};
    m_slope = 0;
    m_firstMean.Seed(a);
    m_secondMean.Seed(b);
    // Also catches a null stave, which counts as no sections, so the code below may dereference
    // it. By then the height, means and weighted size are stored, but not the size value.
    if (sections < 2)
        throw CLocExc_BadStaveParamsCut();
    // Rows the top line moves per column, positive when it sinks to the right; it stays 0 when the
    // ends do not span any width.
    if (stave->leftEnd < stave->rightEnd)
        m_slope = double(stave->LastSection().y[0] - stave->sections[0].y[0]) /
                  double(stave->rightEnd - stave->leftEnd);
    m_sizeValue = sizeValue;
}

int CLocStaveParams::SMean::Add(int width) {
    sum += width;
    count += 1;
    // Half the count is added to round to nearest: 14 added to a sum of 30 over 2 gives 45 / 3 =
    // 15.
    value = (sum + count / 2) / count;
    return value;
}

int CLocStaveParams::AddFirstHeadWidth(int width) {
    return m_firstMean.Add(width);
}

int CLocStaveParams::AddSecondHeadWidth(int width) {
    return m_secondMean.Add(width);
}

int CLocStaveParams::AddWeightedSize(int v, int q) {
    const int w = 4 - q;
    // A q of 4 or more changes nothing, and the answer is then the weight (0 or less), not a size.
    // Otherwise a lower q weighs more: from size 8 at weight 1, v 10 with q 1 gives (38 + 2) / 4 =
    // 10.
    if (w <= 0)
        return w;
    m_weighted.weight += w;
    m_weighted.sum += w * v;
    m_weighted.value = (m_weighted.sum + m_weighted.weight / 2) / m_weighted.weight;
    return m_weighted.value;
}

void CLocStaveParams::ResetWeightedSize(int v) {
    m_weighted = SWeighted{v, 1, v};
}

TShortRect CLocStaveParams::ClipToPage(const TShortRect& rect) const {
    if (!m_page)
        return rect;
    const auto clampX = [this](int v) {
        // The inner max keeps the upper bound from falling below 0 on a page without width, as
        // clamp needs ordered bounds. A rectangle wholly off the page collapses onto its edge.
        return int16_t(std::clamp(v, 0, std::max(int(m_page->width) - 1, 0)));
    };
    const auto clampY = [this](int v) {
        return int16_t(std::clamp(v, 0, std::max(int(m_page->height) - 1, 0)));
    };
    TShortRect out;
    out.left = clampX(rect.left);
    out.right = clampX(rect.right);
    out.top = clampY(rect.top);
    out.bottom = clampY(rect.bottom);
    return out;
}

int CLocStaveParams::GetLineBandPermille() const {
    if (!m_stave)
        return 0;
    const int extent = m_stave->sections[0].lineCount * m_stave->spacing;
    // Level 3 on five lines of spacing 20 gives 3000 / 100 = 30.
    return extent == 0 ? 0 : m_stave->lineBandLevel * 1000 / extent;
}

void CLocStaveParams::GetStaveOrigin(int& x, int& y) const {
    if (!m_stave || m_stave->sectionCount <= 1)
        throw CLocExc_BadStaveParamsCut();
    x = m_stave->leftEnd;
    y = m_stave->sections[0].y[0];
}

int16_t* CLocStaveParams::GetTrBuf(int n) const {
    if (!m_trBufs)
        throw CLocExc_BadStaveParamsTrBuf();
    // The unsigned comparison turns away negative numbers too.
    if (unsigned(n) >= unsigned(kTrBufCount))
        throw CLocExc_BadStaveParamsTrBufNum(n);
    return (*m_trBufs)[size_t(n)];
}
