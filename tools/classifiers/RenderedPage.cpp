#include "tools/classifiers/RenderedPage.h"

#include <algorithm>
#include <cmath>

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
constexpr const char* kEmptyLists[] = {
    "parts",  "systems", "measures", "notes",         "dynamics",   "hairpins",        "slurs",       "texts",
    "pedals", "trills",  "fermatas", "articulations", "segno_coda", "measure_repeats", "octave_lines"};

void AppendBoxes(std::string& out, const std::vector<SRenderedGlyph>& glyphs) {
    out += "[";
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const SRenderedGlyph& glyph = glyphs[i];
        out += i == 0 ? "\n   " : ",\n   ";
        out += "{\"kind\": \"character\", \"box\": [" + std::to_string(glyph.box.left) + ", " +
               std::to_string(glyph.box.top) + ", " + std::to_string(glyph.box.right) + ", " +
               std::to_string(glyph.box.bottom) + "], \"staff\": null, \"measure\": null, \"text\": " +
               JsonString(std::string(1, glyph.character));
        if (glyph.musicDigit)
            out += ", \"role\": \"music-digit\"";
        out += "}";
    }
    out += glyphs.empty() ? "]" : "\n  ]";
}

bool WriteText(const std::filesystem::path& path, const std::string& text, std::string& error) {
    if (WriteFileSafely(path, reinterpret_cast<const uint8_t*>(text.data()), text.size()))
        return true;
    error = "cannot write " + path.string();
    return false;
}

} // namespace

SGlyphCounts& SGlyphCounts::operator+=(const SGlyphCounts& other) {
    characters += other.characters;
    musicDigits += other.musicDigits;
    noInk += other.noInk;
    disagreeing += other.disagreeing;
    offDegraded += other.offDegraded;
    return *this;
}

bool TruthGlyphOf(const SRecordedGlyph& recorded, SRenderedGlyph& glyph) {
    const char32_t c = recorded.character;
    glyph.box = recorded.box;
    if (recorded.font.GetFaceName() == kMusicFontFace) {
        if (c < kMusicDigitZero || c > kMusicDigitZero + 9)
            return false;
        glyph.character = char('0' + (c - kMusicDigitZero));
        glyph.musicDigit = true;
        return true;
    }
    if (c <= U' ' || c > U'~' || c == U'\'')
        return false;
    glyph.character = char(c);
    glyph.musicDigit = false;
    return true;
}

bool MoveBox(const SAffine& transform, const DcRect& box, int32_t width, int32_t height, DcRect& moved) {
    double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
    for (const double x : {double(box.left), double(box.right)}) {
        for (const double y : {double(box.top), double(box.bottom)}) {
            left = std::min(left, transform.MapX(x, y));
            right = std::max(right, transform.MapX(x, y));
            top = std::min(top, transform.MapY(x, y));
            bottom = std::max(bottom, transform.MapY(x, y));
        }
    }
    const auto clamp = [](double v, int32_t limit) { return int32_t(std::clamp(v, 0.0, double(limit))); };
    moved = {clamp(std::floor(left), width), clamp(std::floor(top), height), clamp(std::ceil(right), width),
             clamp(std::ceil(bottom), height)};
    return moved.left < moved.right && moved.top < moved.bottom;
}

bool MakeRenderedPage(const QImage& painted, const std::vector<SRecordedGlyph>& glyphs, SRenderedPage& page,
                      std::string& error) {
    SInkPage ink;
    InkPageFromImage(painted, ink);
    if (ThresholdAtHalfInk(ink, page.clean) != kImageOk) {
        error = page.pageId + ": the clean page could not be made (out of memory?)";
        return false;
    }
    page.cleanGlyphs.clear();
    for (const SRecordedGlyph& recorded : glyphs) {
        SRenderedGlyph glyph;
        if (!TruthGlyphOf(recorded, glyph))
            continue;
        switch (CheckGlyphInk(page.clean, glyph.box, kGlyphInkTolerance)) {
        case EGlyphInk::Agrees:
            ++(glyph.musicDigit ? page.counts.musicDigits : page.counts.characters);
            page.cleanGlyphs.push_back(glyph);
            break;
        case EGlyphInk::NoInk:
            ++page.counts.noInk;
            break;
        case EGlyphInk::Disagrees:
            ++page.counts.disagreeing;
            break;
        }
    }

    page.degradation =
        DrawDegradeParams(StreamSeed(page.seed, kDegradationStream), ink.width, ink.height, std::nullopt);
    if (DegradePage(ink, page.degradation, page.degraded) != kImageOk) {
        error = page.pageId + ": the degraded page could not be made (out of memory?)";
        return false;
    }
    page.degradedGlyphs.clear();
    for (const SRenderedGlyph& glyph : page.cleanGlyphs) {
        SRenderedGlyph moved = glyph;
        if (MoveBox(page.degradation.transform, glyph.box, ink.width, ink.height, moved.box))
            page.degradedGlyphs.push_back(moved);
        else
            ++page.counts.offDegraded;
    }
    return true;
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
    out += " \"staff_count\": 0,\n";
    for (const char* list : kEmptyLists)
        out += std::string(" \"") + list + "\": [],\n";
    out += " \"boxes\": {\n  \"clean\": ";
    AppendBoxes(out, page.cleanGlyphs);
    out += ",\n  \"degraded\": ";
    AppendBoxes(out, page.degradedGlyphs);
    out += "\n }\n}\n";
    return out;
}

bool WriteRenderedPage(const std::filesystem::path& folder, const SRenderedPage& page, std::string& error) {
    const std::string stem = (folder / page.pageId).string();
    return WriteGroup4Page(stem + ".clean.tif", page.clean, error) &&
           WriteGroup4Page(stem + ".degraded.tif", page.degraded, error) &&
           WriteText(stem + ".degraded.json", DegradeParamsJson(page.degradation), error) &&
           WriteText(stem + ".truth.json", RenderedTruthJson(page), error);
}
