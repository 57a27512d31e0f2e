/*
 * Turns a painted picture and the glyphs drawn on it into a clean page, a degraded page and the
 * truth for both, and writes them as files. The picture becomes an ink page, which is thresholded
 * into the clean page; candidate glyphs are kept only where the ink confirms their boxes. The same
 * ink is then degraded from the page's seed, and the kept boxes are moved by the transform used
 * there. Losses are counted in the page, and lost music symbols mark their kind as incomplete. The
 * caller sets the page's id, split and seed first, and WriteRenderedPage comes last.
 */
#include "tools/classifiers/RenderedPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QImage>

#include "platform/JsonText.h"
#include "platform/SafeSave.h"
#include "score/layout/MusicFontCache.h"
#include "tools/classifiers/GlyphInkCheck.h"
#include "tools/pagemaker/InkPage.h"
#include "tools/pagemaker/PageRandom.h"

namespace {

// The page seed's stream that draws the degradation (the painting draws from the seed itself).
constexpr uint64_t kDegradationStream = 1;

// The music font's digit d is this code point plus d.
constexpr char32_t kMusicDigitZero = kMusicFontCodeBase + 0x30;

// The top-level lists of a truth file that a page without music leaves empty, in the order the development
// set writes them.
// (The systems are written apart: a score page has them.)
constexpr const char* kEmptyLists[] = {
    "measures", "notes",    "dynamics",      "hairpins",   "slurs",           "texts",       "pedals",
    "trills",   "fermatas", "articulations", "segno_coda", "measure_repeats", "octave_lines"};

// An empty kind marks a character, written with its text and no staff; otherwise the glyph is a
// music symbol with its own kind. A negative staff index is written as null, and the text key
// appears for a symbol only when it has text.
void AppendBox(std::string& out, const SRenderedGlyph& glyph) {
    const std::string box = "[" + std::to_string(glyph.box.left) + ", " + std::to_string(glyph.box.top) +
                            ", " + std::to_string(glyph.box.right) + ", " + std::to_string(glyph.box.bottom) +
                            "]";
    if (glyph.kind.empty()) {
        out +=
            "{\"kind\": \"character\", \"box\": " + box +
            ", \"staff\": null, \"measure\": null, \"text\": " + JsonString(std::string(1, glyph.character));
        if (glyph.musicDigit)
            out += ", \"role\": \"music-digit\"";
    } else {
        out += "{\"kind\": " + JsonString(glyph.kind) + ", \"box\": " + box +
               ", \"staff\": " + (glyph.staff >= 0 ? std::to_string(glyph.staff) : std::string("null")) +
               ", \"measure\": null";
        if (!glyph.text.empty())
            out += ", \"text\": " + JsonString(glyph.text);
    }
    out += "}";
}

// An empty list comes out as "[]" on the same line; otherwise each box stands on a line of its
// own.
void AppendBoxes(std::string& out, const std::vector<SRenderedGlyph>& glyphs) {
    out += "[";
    for (size_t i = 0; i < glyphs.size(); ++i) {
        out += i == 0 ? "\n   " : ",\n   ";
        AppendBox(out, glyphs[i]);
    }
    out += glyphs.empty() ? "]" : "\n  ]";
}

std::string NumberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The systems in the development set's form: each staff's five line centres and its two ends.
void AppendSystems(std::string& out, const std::vector<SRenderedSystem>& systems) {
    // The two lists are built in the same pass and run in parallel: entry s of staff_lines and
    // entry s of staff_x describe the same staff.
    out += "[";
    for (size_t i = 0; i < systems.size(); ++i) {
        std::string lines, ends;
        for (size_t s = 0; s < systems[i].staves.size(); ++s) {
            const SRenderedStaff& staff = systems[i].staves[s];
            lines += s == 0 ? "[" : ", [";
            for (size_t k = 0; k < staff.lineY.size(); ++k)
                lines += (k == 0 ? "" : ", ") + NumberText(staff.lineY[k]);
            lines += "]";
            ends += (s == 0 ? "[" : ", [") + NumberText(staff.left) + ", " + NumberText(staff.right) + "]";
        }
        out += i == 0 ? "\n  " : ",\n  ";
        out += "{\"staff_lines\": [" + lines + "], \"staff_x\": [" + ends + "]}";
    }
    out += systems.empty() ? "]" : "\n ]";
}

bool WriteText(const std::filesystem::path& path, const std::string& text, std::string& error) {
    if (WriteFileSafely(path, reinterpret_cast<const uint8_t*>(text.data()), text.size()))
        return true;
    error = "cannot write " + path.string();
    return false;
}

} // namespace

// Each counter has to be added here by hand; one that is forgotten would be missing from the run's
// printed totals.
SGlyphCounts& SGlyphCounts::operator+=(const SGlyphCounts& other) {
    characters += other.characters;
    musicDigits += other.musicDigits;
    symbols += other.symbols;
    noInk += other.noInk;
    disagreeing += other.disagreeing;
    offDegraded += other.offDegraded;
    return *this;
}

// Decides whether a recorded glyph can stand in the truth as a character, and as which. The box is
// set even when the answer is false, so the glyph is to be used only after true.
bool TruthGlyphOf(const SRecordedGlyph& recorded, SRenderedGlyph& glyph) {
    const char32_t c = recorded.character;
    glyph.box = recorded.box;
    if (recorded.font.GetFaceName() == kMusicFontFace) {
        // Of the music font only the ten digits count as characters; its other glyphs are turned
        // down. The code point kMusicDigitZero + 7 becomes '7' with musicDigit set.
        if (c < kMusicDigitZero || c > kMusicDigitZero + 9)
            return false;
        glyph.character = char('0' + (c - kMusicDigitZero));
        glyph.musicDigit = true;
        return true;
    }
    // Keeps the printable ASCII characters from '!' to '~' except the apostrophe. An accented
    // letter such as U+00E9 lies above '~' and is left out, so the cast to char below loses
    // nothing.
    if (c <= U' ' || c > U'~' || c == U'\'')
        return false;
    glyph.character = char(c);
    glyph.musicDigit = false;
    return true;
}

bool MoveBox(const SAffine& transform, const DcRect& box, int32_t width, int32_t height, DcRect& moved) {
    // All four corners are mapped because a turned or slanted box can have its extremes at any of
    // them; the result is the upright box around them. The infinities make the first corner
    // replace every bound.
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    for (const double x : {double(box.left), double(box.right)}) {
        for (const double y : {double(box.top), double(box.bottom)}) {
            left = std::min(left, transform.MapX(x, y));
            right = std::max(right, transform.MapX(x, y));
            top = std::min(top, transform.MapY(x, y));
            bottom = std::max(bottom, transform.MapY(x, y));
        }
    }
    // Clamping comes before the conversion, since converting a double outside the range of int32_t
    // is undefined.
    const auto clamp = [](double v, int32_t limit) { return int32_t(std::clamp(v, 0.0, double(limit))); };
    // Rounds outwards so that no part of the mapped box is cut off: 10.3 to 20.2 becomes 10 to 21.
    // A box wholly beyond an edge collapses onto it, as -5 to -2 becomes 0 to 0, and the test
    // below then answers false.
    moved = {clamp(std::floor(left), width), clamp(std::floor(top), height), clamp(std::ceil(right), width),
             clamp(std::ceil(bottom), height)};
    return moved.left < moved.right && moved.top < moved.bottom;
}

namespace {

// The clean page of the painted picture, and its ink for the degradation; false when out of memory.
bool MakeCleanPage(const QImage& painted, SInkPage& ink, SRenderedPage& page, std::string& error) {
    // The ink page is handed back as well as the clean page, because DegradeRenderedPage starts
    // from this ink and not from the thresholded result.
    InkPageFromImage(painted, ink);
    if (ThresholdAtHalfInk(ink, page.clean) != kImageOk) {
        error = page.pageId + ": the clean page could not be made (out of memory?)";
        return false;
    }
    return true;
}

void CountKept(const SRenderedGlyph& glyph, SGlyphCounts& counts) {
    // The kind is tested first, so a music symbol is counted as a symbol whatever its other fields
    // say.
    ++(!glyph.kind.empty() ? counts.symbols : glyph.musicDigit ? counts.musicDigits : counts.characters);
}

// Notes that the truth lacks a symbol of this family. Characters have no kind and are passed over.
// The binary search keeps the list sorted and free of duplicates, so it does not depend on the
// order in which glyphs were lost.
void AddIncomplete(SRenderedPage& page, const SRenderedGlyph& glyph) {
    if (glyph.kind.empty())
        return;
    const std::string family = KindFamily(glyph.kind);
    const auto at = std::lower_bound(page.incomplete.begin(), page.incomplete.end(), family);
    if (at == page.incomplete.end() || *at != family)
        page.incomplete.insert(at, family);
}

// The boxes of the other candidates that reach into the window where a candidate's ink is looked for.
std::vector<DcRect> NeighbourBoxes(const std::vector<SRenderedGlyph>& candidates, size_t index) {
    const DcRect& box = candidates[index].box;
    // The bounds are exclusive: with a tolerance of 2, say, reach is 3, and beside a box ending at
    // 20 another starting at 22 is a neighbour but one starting at 23 is not.
    const int32_t reach = kGlyphInkTolerance + 1;
    std::vector<DcRect> neighbours;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const DcRect& other = candidates[i].box;
        // Only the candidate itself is skipped, by its index; another candidate with the very same
        // box still counts as a neighbour.
        if (i != index && other.left < box.right + reach && other.right > box.left - reach &&
            other.top < box.bottom + reach && other.bottom > box.top - reach)
            neighbours.push_back(other);
    }
    return neighbours;
}

// Keeps the candidates whose box the ink of inkPage confirms as the clean truth; with amongNeighbours the
// ink of the other candidates' boxes is not taken for a music symbol's own (CheckGlyphInkAmong).
void KeepGlyphsOnInk(const PageImage& inkPage, const std::vector<SRenderedGlyph>& candidates,
                     bool amongNeighbours, SRenderedPage& page) {
    // Only the glyph list is reset. The counts and the incomplete list add to what the page
    // already holds, so each page should start from a fresh SRenderedPage.
    page.cleanGlyphs.clear();
    for (size_t i = 0; i < candidates.size(); ++i) {
        const SRenderedGlyph& glyph = candidates[i];
        // A character keeps the strict check, as on the text pages: a letter whose box takes in a touching
        // neighbour's ink (the f's of "ff") would show the nets that ink as part of the letter.
        const EGlyphInk check =
            amongNeighbours && !glyph.kind.empty()
                ? CheckGlyphInkAmong(inkPage, glyph.box, NeighbourBoxes(candidates, i), kGlyphInkTolerance)
                : CheckGlyphInk(inkPage, glyph.box, kGlyphInkTolerance);
        switch (check) {
        case EGlyphInk::Agrees:
            CountKept(glyph, page.counts);
            page.cleanGlyphs.push_back(glyph);
            break;
        case EGlyphInk::NoInk:
            ++page.counts.noInk;
            AddIncomplete(page, glyph);
            break;
        case EGlyphInk::Disagrees:
            ++page.counts.disagreeing;
            AddIncomplete(page, glyph);
            break;
        }
    }
}

// Draws the degradation from the page's seed, makes the degraded page and moves the clean truth onto it.
bool DegradeRenderedPage(const SInkPage& ink, SRenderedPage& page, std::string& error) {
    // The degradation has a stream of its own, so the number of random draws made while painting
    // has no effect on it.
    page.degradation =
        DrawDegradeParams(StreamSeed(page.seed, kDegradationStream), ink.width, ink.height, std::nullopt);
    if (DegradePage(ink, page.degradation, page.degraded) != kImageOk) {
        error = page.pageId + ": the degraded page could not be made (out of memory?)";
        return false;
    }
    page.degradedGlyphs.clear();
    for (const SRenderedGlyph& glyph : page.cleanGlyphs) {
        SRenderedGlyph moved = glyph;
        if (MoveBox(page.degradation.transform, glyph.box, ink.width, ink.height, moved.box)) {
            page.degradedGlyphs.push_back(moved);
        } else {
            // A glyph moved off the page stays in cleanGlyphs and in its count there; it is
            // missing only from the degraded list. Its family is still marked, and the incomplete
            // list covers both images of the page.
            ++page.counts.offDegraded;
            AddIncomplete(page, glyph);
        }
    }
    return true;
}

} // namespace

bool MakeRenderedPage(const QImage& painted, const std::vector<SRecordedGlyph>& glyphs, SRenderedPage& page,
                      std::string& error) {
    SInkPage ink;
    if (!MakeCleanPage(painted, ink, page, error))
        return false;
    std::vector<SRenderedGlyph> candidates;
    for (const SRecordedGlyph& recorded : glyphs) {
        SRenderedGlyph glyph;
        if (TruthGlyphOf(recorded, glyph))
            candidates.push_back(glyph);
    }
    // On a text page the glyphs are checked against the clean page itself, without making
    // allowance for neighbours.
    KeepGlyphsOnInk(page.clean, candidates, false, page);
    return DegradeRenderedPage(ink, page, error);
}

bool MakeRenderedScorePage(const QImage& painted, const QImage& glyphsAlone,
                           const std::vector<SRenderedGlyph>& candidates, SRenderedPage& page,
                           std::string& error) {
    SInkPage ink;
    if (!MakeCleanPage(painted, ink, page, error))
        return false;
    SInkPage glyphInk;
    PageImage glyphPage;
    // The boxes are checked against the picture of the glyphs alone, so other ink on the painted
    // page can neither confirm nor spoil them. Both pictures must share one pixel grid, because
    // the boxes are used on each; the clean and degraded images still come from the full painting.
    InkPageFromImage(glyphsAlone, glyphInk);
    if (ThresholdAtHalfInk(glyphInk, glyphPage) != kImageOk) {
        error = page.pageId + ": the glyphs' page could not be made (out of memory?)";
        return false;
    }
    KeepGlyphsOnInk(glyphPage, candidates, true, page);
    return DegradeRenderedPage(ink, page, error);
}

std::string KindFamily(const std::string& kind) {
    // The part before the first hyphen; without a hyphen find gives npos and substr returns the
    // whole kind, so "slur" stays "slur".
    return kind.substr(0, kind.find('-'));
}

std::string RenderedTruthJson(const SRenderedPage& page) {
    int32_t width = 0;
    int32_t height = 0;
    GetImageSize(&page.clean, &width, &height);
    std::string out = "{\n";
    out += " \"format\": 1,\n";
    out += " \"page_id\": " + JsonString(page.pageId) + ",\n";
    out += " \"split\": " + JsonString(page.split) + ",\n";
    out += " \"engraver\": \"renderer\",\n";
    out += " \"seed\": " + std::to_string(page.seed) + ",\n";
    out += " \"width_px\": " + std::to_string(width) + ",\n";
    out += " \"height_px\": " + std::to_string(height) + ",\n";
    out += " \"dpi\": " + std::to_string(kPageDpi) + ",\n";
    // The largest number of staves in any one system, not their sum: systems of 2, 4 and 3 staves
    // give 4, and a page without systems gives 0.
    size_t staffCount = 0;
    for (const SRenderedSystem& system : page.systems)
        staffCount = std::max(staffCount, system.staves.size());
    out += " \"staff_count\": " + std::to_string(staffCount) + ",\n";
    out += " \"parts\": [],\n \"systems\": ";
    AppendSystems(out, page.systems);
    out += ",\n";
    for (const char* list : kEmptyLists)
        out += std::string(" \"") + list + "\": [],\n";
    // The key is written only when something was lost; a page with no incomplete families does not
    // have it.
    if (!page.incomplete.empty()) {
        out += " \"incomplete\": [";
        for (size_t i = 0; i < page.incomplete.size(); ++i)
            out += (i == 0 ? "" : ", ") + JsonString(page.incomplete[i]);
        out += "],\n";
    }
    out += " \"boxes\": {\n  \"clean\": ";
    AppendBoxes(out, page.cleanGlyphs);
    out += ",\n  \"degraded\": ";
    AppendBoxes(out, page.degradedGlyphs);
    out += "\n }\n}\n";
    return out;
}

bool WriteRenderedPage(const std::filesystem::path& folder, const SRenderedPage& page, std::string& error) {
    // The suffixes are added to the name as text, so an id that itself contains a dot is kept
    // whole.
    const std::string stem = (folder / page.pageId).string();
    // The chain stops at the first write that fails, with its reason in error, and files already
    // written stay. The truth comes last, so it is written only once the images and the
    // degradation's parameters are in place.
    return WriteGroup4Page(stem + ".clean.tif", page.clean, error) &&
           WriteGroup4Page(stem + ".degraded.tif", page.degraded, error) &&
           WriteText(stem + ".degraded.json", DegradeParamsJson(page.degradation), error) &&
           WriteText(stem + ".truth.json", RenderedTruthJson(page), error);
}
