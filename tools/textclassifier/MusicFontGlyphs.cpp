#include "tools/textclassifier/MusicFontGlyphs.h"

#include <string_view>

#include "score/layout/MusicFontCache.h"

namespace {

// Entries of the music font's table (MusicGlyphCodes) that are symbols and nothing like a character.
struct SEntryRange {
    int first;
    int last;
};
constexpr SEntryRange kSymbolEntries[] = {
    {10, 29},   // long, open and filled heads; flags up and down; clefs
    {31, 40},   // accidentals, plain and in parentheses
    {41, 51},   // common and cut time; rests
    {53, 58},   // tenuto, accents, mordents
    {67, 69},   // segno, fermatas
    {88, 88},   // cue head
    {91, 91},   // multi-measure-rest bar
    {117, 122}, // coda, measure mark, percussion clef, turn, bowings
};

// Entry d of the table is the time-signature digit d.
constexpr int kFirstDigitEntry = 0;

} // namespace

std::u32string MusicFontDigits(std::u32string_view digits) {
    std::u32string out;
    for (char32_t c : digits) {
        if (c >= U'0' && c <= U'9')
            out.push_back(kMusicFontCodeBase + MusicGlyphCodes[size_t(kFirstDigitEntry + int(c - U'0'))]);
        else
            out.push_back(c);
    }
    return out;
}

std::vector<char32_t> MusicFontSymbols() {
    std::vector<char32_t> symbols;
    for (const SEntryRange& range : kSymbolEntries)
        for (int entry = range.first; entry <= range.last; ++entry)
            if (MusicGlyphCodes[size_t(entry)] != 0)
                symbols.push_back(kMusicFontCodeBase + MusicGlyphCodes[size_t(entry)]);
    return symbols;
}

double MusicFontPixelsPerEm(double staffSpacePx) {
    return 4.0 * staffSpacePx;
}
