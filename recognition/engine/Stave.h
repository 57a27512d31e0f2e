#pragma once

#include <array>
#include <cstdint>

#include "recognition/engine/StaveLines.h"

// Flags of TStave::systemWord.
namespace StaveSystem {
constexpr int32_t LeftStroke = 2;   // a stroke stands at the stave's left end
constexpr int32_t NextInSystem = 4; // the next stave belongs to the same system
constexpr int32_t PrevInSystem = 8; // the previous stave belongs to the same system
} // namespace StaveSystem

// One stave of the page: its ends, line spacing, system and barline flags, and up to nine measured sections
// that give the y of every line at one x. Later stages read the lines at any x by interpolating between the
// sections around it.
struct TStave {
    static constexpr int kMaxSections = 9;

    int32_t systemWord = 0; // StaveSystem flags
    int32_t connectionWord =
        0;               // 2 start barline, 4 joined to the next, 8 to the previous, 16 search as a whole
    int32_t gapWord = 0; // flags of the barline search
    int32_t bracketWord = 0;
    int32_t leftEndWord = 0; // 8 upper / 4 lower of two staves whose left end moved to their start barline
    int32_t braceWord = 0;
    int32_t clearedWord = 0;   // cleared by the barline search
    int32_t lineBandLevel = 0; // typical black count of a column across the lines
    int32_t spacing = 0;       // line spacing in pixels
    int32_t skew = 0;          // rise of the top line from the first to the last section
    int32_t leftEnd = 0;       // x where the lines begin (the first section's x)
    int32_t rightEnd = 0;      // x where the lines end (the last section's x)
    int32_t leftOffset = 0;
    int32_t rightOffset = 0;
    int32_t alignmentMode = 0;
    int32_t refineWord1 = 0;     // cleared by the right-end refinement
    int32_t refineWord2 = 0;     // cleared by the right-end refinement
    int32_t rightBlockStart = 0; // x where a black block cut the right end, 0 when none
    int32_t rightBlockEnd = 0;   // the right end chosen before that block
    int32_t sectionCount = 0;    // valid sections, 1 .. 9
    int32_t splitWord = 0;       // split-stave flags
    int32_t reserved1 = 0;
    int32_t reserved2 = 0;
    int32_t ossiaWord = 0;
    std::array<TStaveLines, kMaxSections> sections{};

    const TStaveLines& FirstSection() const { return sections[0]; }
    // Every section of five lines with a zero last word: the record a recogniser builds for its own
    // searches before it fills the lines.
    void Preset();
    const TStaveLines& LastSection() const;
    TStaveLines& LastSection();

    // A "stave" shorter than this many of its spacings is a line of bold text (a title) taken for one: real
    // staves hold at least a clef and a measure. No rest or whole note is looked for on it.
    static constexpr int kMinMusicLengthSpacings = 16;
    bool IsTooShortForMusic() const;
};

// The lines of the stave at lines.x: a copy of the first (last) section when x lies at or before the left end
// (at or after the right end), result 0; otherwise every line interpolated between the two sections around x,
// result 1.
int InterpolateStaveLines(TStaveLines& lines, const TStave& stave);
// The stave's lines at column x as InterpolateStaveLines gives them, the line count held to 1 .. kMaxLines so
// that callers may index the lines without a further check.
TStaveLines StaveLinesAt(const TStave& stave, int x);
