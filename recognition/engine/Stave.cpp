/*
 * Turns the few measured sections of a stave into line positions at any column. Interpolation
 * picks the two sections around the column and blends each line between them, while columns at or
 * beyond the ends take a whole end section. The section count is clamped before it is used as an
 * index, so a count of 0 still reads section 0.
 */
#include "recognition/engine/Stave.h"

#include <algorithm>
#include <cstdint>

bool TStave::IsTooShortForMusic() const {
    // With spacing 20 the limit is 320 pixels: a stave 319 long is too short, one of 320 is not.
    return int64_t(rightEnd) - leftEnd < int64_t(kMinMusicLengthSpacings) * spacing;
}

const TStaveLines& TStave::LastSection() const {
    return sections[size_t(std::clamp(sectionCount, 1, kMaxSections) - 1)];
}

TStaveLines& TStave::LastSection() {
    return sections[size_t(std::clamp(sectionCount, 1, kMaxSections) - 1)];
}

void TStave::Preset() {
    for (TStaveLines& section : sections) {
        section.lineCount = 5;
        section.lastWord = 0;
    }
}

int InterpolateStaveLines(TStaveLines& lines, const TStave& stave) {
    const int count = std::clamp(stave.sectionCount, 1, TStave::kMaxSections);
    const int x = lines.x;
    if (x <= stave.leftEnd || count == 1) {
        // The copy replaces the whole record, so lines.x becomes the section's x rather than the
        // column asked for.
        lines = stave.sections[0];
        return 0;
    }
    if (x >= stave.rightEnd) {
        lines = stave.sections[size_t(count - 1)];
        return 0;
    }
    int i = 0;
    // Stopping at count - 2 keeps section i + 1 valid.
    while (i < count - 2 && x > stave.sections[size_t(i + 1)].x)
        ++i;
    const TStaveLines& a = stave.sections[size_t(i)];
    const TStaveLines& b = stave.sections[size_t(i + 1)];
    lines.lineCount = a.lineCount;
    lines.lastWord = a.lastWord;
    const int64_t span = int64_t(b.x) - a.x;
    const int n = std::clamp<int>(a.lineCount, 0, TStaveLines::kMaxLines);
    for (int k = 0; k < n; ++k) {
        const int64_t ya = a.y[size_t(k)], yb = b.y[size_t(k)];
        // From y 100 at x 0 to y 110 at x 200, column 50 gives 100 + 10 * 50 / 200 = 102; two
        // sections at the same x would divide by zero, so the left one is used.
        lines.y[size_t(k)] = span == 0 ? int32_t(ya) : int32_t(ya + (yb - ya) * (int64_t(x) - a.x) / span);
    }
    return 1;
}

TStaveLines StaveLinesAt(const TStave& stave, int x) {
    TStaveLines lines;
    lines.x = x;
    InterpolateStaveLines(lines, stave);
    lines.lineCount = std::clamp<int32_t>(lines.lineCount, 1, TStaveLines::kMaxLines);
    return lines;
}
