#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/classifiers/RenderedPage.h"

// The renderer's score pages: the generator's scores, read through the program's MusicXML import, each into
// a score of a document of its own, laid out at the pages' resolution and painted page by page with the
// program's score painter, their music-font glyphs made into the truth's symbols.

// The MusicXML files in a folder and in the folders below it (the development set writes
// <split>/<engraver>/<page>.musicxml), sorted by path so that every run takes them in one order.
std::vector<std::filesystem::path> FindMusicXmlFiles(const std::filesystem::path& folder);

// The truth kinds of the music font's glyphs that the renderer gives by their character alone (heads, flags,
// rests, clefs, dots, ...): the kind, and a flag's count as its text. Accidentals come back as
// "accidental-..." (a key signature's are told apart on the page) and digits as "time-digit" (those outside
// a staff are told apart on the page). False for a glyph the truth has no kind for. code is the music-font
// code (the code point less kMusicFontCodeBase).
struct SMusicGlyphKind {
    std::string kind;
    std::string text;
};
bool MusicGlyphKind(uint32_t code, SMusicGlyphKind& kind);

// The truth candidates of a painted score page: every music-font glyph of a kind (MusicGlyphKind) with its
// staff in its system, key-signature accidentals and time digits told from the others by where they stand;
// every character of the text fonts as the text pages give it. Candidates that lie by no staff keep staff
// -1. Music-font glyphs of note heads and flags without a kind of the truth (shaped heads, say) add their
// family to incomplete.
std::vector<SRenderedGlyph> ScoreTruthCandidates(const std::vector<SRecordedGlyph>& glyphs,
                                                 const std::vector<SRenderedSystem>& systems,
                                                 std::vector<std::string>& incomplete);

// Reads one score and makes its pages: ids <idPrefix>-p1, -p2, ..., each seeded from the stream of
// scoreSeed of its page index. Bars that repeat the bar before on their staff are printed as measure-repeat
// signs (MarkMeasureRepeats). The pages are laid out and painted at the development set's 300 dpi. False,
// with a one-line reason, when the import cannot read the file or a page cannot be made. Needs a GUI
// application and the music font loaded.
bool RenderScorePages(const std::filesystem::path& file, const std::string& idPrefix,
                      const std::string& split, uint64_t scoreSeed, std::vector<SRenderedPage>& pages,
                      std::string& error);
