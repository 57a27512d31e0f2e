/*
 * Draws music glyphs and words through a draw context, using numbered font slots that are created
 * on first use and kept while the sizes stay the same. Prepare comes first: it stores the context
 * and the sizes the fonts are built from, and drops the fonts when one of them changes. A drawing
 * method then selects a slot, which MakeSlotFont describes if it does not exist yet, and names its
 * glyph by its place in MusicGlyphCodes. Words go through DrawWords, which selects the slot
 * itself. Document settings shape many of the slots, with built-in defaults where they are
 * missing.
 */
#include "score/layout/MusicFontCache.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Arithmetic.h"
#include "platform/LogFont.h"
#include "score/layout/PainterSettings.h"
#include "score/model/DocumentContext.h"
#include "score/model/PropertiesOwner.h"

// The position in this table is what the drawing methods use, often as a base plus an offset, such
// as 18 + flags or 105 + code. Inserting or reordering codes would make those sums land on other
// glyphs.
const std::array<uint8_t, 144> MusicGlyphCodes = {
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39,       // 0-9 digits
    0x45, 0x44, 0x4F, 0x4D,                                           // 10-13 heads
    0x46, 0x47, 0x48, 0x49, 0x4A,                                     // 14-18 flags up
    0x54, 0x55, 0x56, 0x57, 0x58,                                     // 19-23 flags down
    0x6F, 0x70, 0x71, 0x6C, 0x6D, 0x6E,                               // 24-29 clefs
    0x43,                                                             // 30
    0x72, 0xA0, 0x73, 0xA1, 0x74, 0xA2, 0x75, 0xA3, 0x76, 0xA4,       // 31-40 accidentals
    0x6A, 0x6B,                                                       // 41, 42 common and cut time
    0x62, 0x61, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,             // 43-51 rests
    0x42, 0x50, 0x51, 0x52, 0x53, 0x77, 0x78,                         // 52-58 dot, articulations
    0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A,                   // 59-66
    0x7E, 0x7C, 0x7A,                                                 // 67-69 segno, fermatas
    0x9B, 0x9C, 0x9D, 0x9E,                                           // 70-73 trill signs
    0x8F, 0x90, 0x91,                                                 // 74-76 tremolo strokes
    0x92, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, // 77-87
    0x5B, 0x3A, 0x3B, 0x7B, 0x24, 0x25, 0x5E,                         // 88-94
    0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE,       // 95-104 small accidentals
    0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A,       // 105-114 rehearsal numbers
    0x4B, 0x59, 0x7D, 0x8B, 0xB3, 0x79, 0xB1, 0xB2, 0x21,             // 115-123
    0xB4, 0xB5, 0xB6, 0xB7, 0x60,                                     // 124-128
    0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3,       // 129-138 rehearsal letters
    0xC4, 0xC5, 0xC6, 0xC7, 0xC8,                                     // 139-143 head shapes
};

// Three parallel rows: the tempo mark's code, its note glyph and its flag glyph. DrawTempoMark
// searches the first row and takes the other two from the same column, so code 5, in column 3,
// gives 0x3E with flag 0x46. The flag value kNoFlag stands for a note without a flag.
const uint8_t TempoMarkGlyphs[3][9] = {
    {2, 3, 4, 5, 6, 7, 8, 9, 255},
    {0x44, 0x40, 0x3E, 0x3E, 0x3E, 0x3E, 0x3E, 0x3E, 0x3E},
    {0x58, 0x58, 0x58, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x58},
};

namespace {

using namespace TextAlign;

constexpr uint8_t kNoFlag = 0x58;
// Loops whose count comes from stored lengths stop here.
constexpr int32_t kMaxRepeats = 4096;

std::string Format(const char* format, int32_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, static_cast<int>(value));
    return buffer;
}

// 64-bit a * b / c, truncated, then size percent / 100, clamped to a usable font height.
int32_t SlotHeight(int64_t percent, int64_t base, int64_t numerator, int64_t denominator) {
    // Multiplies before dividing, and cuts off the fraction twice: a base of 10 with 160 / 75
    // gives 21, and 50 percent of that gives 10. The 64-bit product keeps large spaces from
    // overflowing before the clamp.
    int64_t h = base * numerator / denominator;
    h = percent * h / 100;
    return std::clamp<int32_t>(ClampToInt32(h), 1, 0x7FFF);
}

} // namespace

std::u32string MusicCodesToText(std::string_view codes) {
    std::u32string text;
    text.reserve(codes.size());
    // Each byte becomes one code point. The cast to unsigned matters where char is signed: a code
    // from 0x80 up would otherwise be negative and land below the font's base.
    for (char c : codes)
        text.push_back(kMusicFontCodeBase + static_cast<uint8_t>(c));
    return text;
}

int32_t RoundNearestCarry(double v, double* carry) {
    double value = v + (carry ? *carry : 0.0);
    double low = std::floor(v);
    double chosen = value - low >= 0.5 ? low + 1 : low;
    if (carry)
        *carry = chosen - v;
    // Clamped while still a double, because converting a value outside the int32_t range is
    // undefined.
    return static_cast<int32_t>(std::clamp(chosen, -2147483648.0, 2147483647.0));
}

// Deletes the fonts through the context that created them, so that context has to outlive the
// cache, or ReleaseFonts has to be called before it goes.
CMusicFontCache::~CMusicFontCache() {
    DeleteFonts();
}

void CMusicFontCache::DeleteFonts() {
    for (int i = 0; i < kSlotCount; ++i) {
        // Uses the creating context, m_fontsDC, which at this point can differ from the one about
        // to be prepared. All live fonts share it, since Prepare drops them whenever the context
        // changes.
        if (m_created[i] && m_fontsDC)
            m_fontsDC->DeleteFont(m_fonts[i]);
        m_fonts[i] = 0;
        m_created[i] = false;
    }
}

void CMusicFontCache::Prepare(IDrawContext* dc, int32_t staffSpace, int32_t typicalSpace,
                              double zoomPercent) {
    // The zoom is compared truncated: a fractional zoom must not rebuild the fonts before every glyph.
    const int32_t zoom = static_cast<int32_t>(std::clamp(zoomPercent, -1e9, 1e9));
    // One difference is enough to drop all slots; they come back one at a time as SelectFont needs
    // them. The old fonts are deleted before the new context and sizes are stored.
    if (staffSpace != m_staffSpace || dc != m_dc || zoom != m_zoomPercent || typicalSpace != m_typicalSpace) {
        DeleteFonts();
        m_staffSpace = staffSpace;
        m_dc = dc;
        m_typicalSpace = typicalSpace;
        m_zoomPercent = zoom;
        // The base for the chord fonts: a zoom of 100 gives 666. It is renewed only together with
        // the fonts, so 100.2 followed by 100.9 keeps the first value.
        m_zoomBase = static_cast<int32_t>(std::clamp(zoomPercent * 20 / 3, -1e9, 1e9));
    }
    // Background and alignment are set on each call, even when the fonts are kept, because the
    // drawing methods leave their own alignment behind.
    if (m_dc) {
        m_dc->SetTransparentBackground();
        m_dc->SetTextAlign(Baseline | Left);
    }
}

// Keeps the context and the sizes, so the next SelectFont simply creates its slot again.
void CMusicFontCache::ReleaseFonts() {
    DeleteFonts();
}

bool CMusicFontCache::HasDocumentSettings() const {
    return m_document && m_document->GetSettings();
}

std::string CMusicFontCache::ReadFace(int32_t id) const {
    if (HasDocumentSettings()) {
        std::string face = m_document->GetSettings()->GetPreferenceString(id);
        // An empty face and the text "error" both count as not set and lead to the default face.
        if (!face.empty() && face != "error")
            return face;
    }
    return TextSymbolDefaultFace(id);
}

int32_t CMusicFontCache::ReadInt(int32_t id) const {
    if (HasDocumentSettings()) {
        int32_t value = m_document->GetSettings()->GetPreferenceInt(id);
        // -1 counts as not set, so it can't be used as a stored value of these settings.
        if (value != -1)
            return value;
    }
    return TextSymbolDefaultInt(id);
}

// A stored flag has no value for "not set": once the document has settings their answer is taken
// as it is, and the default applies only without them.
bool CMusicFontCache::ReadBool(int32_t id) const {
    if (HasDocumentSettings())
        return m_document->GetSettings()->GetPreferenceBool(id);
    return TextSymbolDefaultInt(id) != 0;
}

// Describes a slot's font without creating it. Heights are multiples of the staff space, the
// typical space or the zoom base, written as a numerator over 75 or 150. Slot 0 has 480 / 75, so a
// staff space of 100 gives a height of 640.
tagLogFont CMusicFontCache::MakeSlotFont(int slot) const {
    tagLogFont font;
    font.charSet = 1;
    const int64_t s = m_staffSpace;
    const int64_t t = m_typicalSpace;
    const int64_t z = m_zoomBase;
    // The size percentages of stored settings stay inside the range the preference page allows.
    auto percent = [this](int32_t id) { return static_cast<int64_t>(std::clamp(ReadInt(id), 10, 300)); };
    // A text style takes five consecutive setting ids: face, bold, italic, underline and size
    // percentage, in that order from the base.
    auto style = [&](int32_t base, int64_t space, int64_t numerator) {
        font.SetFaceName(ReadFace(base));
        font.weight = ReadBool(base + 1) ? 700 : 0;
        font.italic = ReadBool(base + 2) ? 1 : 0;
        font.underline = ReadBool(base + 3) ? 1 : 0;
        font.height = SlotHeight(percent(base + 4), space, numerator, 75);
    };
    // Chord names are scaled by the zoom base and not by a staff space, so staves of different
    // sizes show them equally large. The music variant swaps only the face; weight, slant and size
    // still follow the chord settings.
    auto chord = [&](bool music, int64_t numerator, int64_t denominator) {
        font.SetFaceName(music ? kMusicFontFace : ReadFace(TextSymbolSetting::ChordFace));
        font.weight = ReadBool(TextSymbolSetting::ChordBold) ? 700 : 0;
        font.italic = ReadBool(TextSymbolSetting::ChordItalic) ? 1 : 0;
        font.height = SlotHeight(percent(TextSymbolSetting::ChordSize), z, numerator, denominator);
    };
    auto fixed = [&](const char* face, int64_t numerator, int32_t weight, bool italic) {
        font.SetFaceName(face);
        font.height = SlotHeight(100, s, numerator, 75);
        font.weight = weight;
        font.italic = italic ? 1 : 0;
    };
    switch (slot) {
    case 0:
        fixed(kMusicFontFace, 480, 0, false);
        break;
    case 1:
        font.SetFaceName(kMusicFontFace);
        // Reads the size setting of the coda text style, so the signs in this slot grow and shrink
        // together with the words in slot 10.
        font.height = SlotHeight(percent(TextSymbolSetting::CodaMarkings + 4), s, 576, 75);
        break;
    case 2:
        fixed("Times New Roman", 160, 700, true);
        break;
    case 3:
        fixed("Times New Roman", 240, 700, true);
        break;
    case 4:
        // Slots 4, 6, 9 and 11 are scaled by the typical space, so their size does not follow the
        // staff being drawn; slots 7, 8 and 10 use that staff's own space.
        style(TextSymbolSetting::MeasureNumbers, t, 120);
        break;
    case 5:
        fixed("Arial", 168, 700, false);
        break;
    case 6:
        style(TextSymbolSetting::Tempo, t, 216);
        break;
    case 7:
        style(TextSymbolSetting::MultimeasureRests, s, 308);
        break;
    case 8:
        style(TextSymbolSetting::Tuplets, s, 160);
        break;
    case 9:
        style(TextSymbolSetting::Dynamics, t, 200);
        break;
    case 10:
        style(TextSymbolSetting::CodaMarkings, s, 208);
        break;
    case 11:
        style(TextSymbolSetting::Expression, t, 192);
        break;
    case 12:
        fixed("Arial", 160, 0, false);
        break;
    case 13:
        fixed("Arial", 100, 700, false);
        break;
    case 14:
        fixed("Arial", 100, 0, false);
        break;
    case 15: {
        font.SetFaceName(ReadFace(TextSymbolSetting::OctavaFace));
        int64_t h = SlotHeight(percent(TextSymbolSetting::OctavaSize), s, 240, 75);
        // Takes 75 percent of the height, rounded to the nearest: 320 becomes 240. Weight and
        // slant are fixed here, while face and size come from the settings.
        font.height = std::clamp<int32_t>(ClampToInt32((h * 75 + 50) / 100), 1, 0x7FFF);
        font.weight = 700;
        font.italic = 1;
        break;
    }
    case 16:
        chord(false, 200, 75);
        break;
    case 17:
        chord(true, 408, 75);
        break;
    case 18:
        // The small chord slots are three quarters of the normal ones: 300 / 150 against 200 / 75
        // for text, and 306 against 408 for music.
        chord(false, 300, 150);
        break;
    case 19:
        chord(true, 306, 75);
        break;
    default:
        break;
    }
    return font;
}

// Selects a slot, creating its font when needed, and returns the slot really used, or -1 when
// there is no context or the number is out of range. Without document settings that can be another
// slot than the one asked for, and heights are stored under the returned number.
int CMusicFontCache::SelectFont(int slot) {
    if (!m_dc || slot < 0 || slot >= kSlotCount)
        return -1;
    // Without document settings the styled text slots fall back to two shared ones: 7 and 8 to
    // slot 4, the others listed to slot 2. The music slots and the fixed ones keep their own
    // fonts.
    if (!HasDocumentSettings()) {
        switch (slot) {
        case 6:
        case 9:
        case 10:
        case 11:
        case 15:
        case 16:
        case 18:
            slot = 2;
            break;
        case 7:
        case 8:
            slot = 4;
            break;
        default:
            break;
        }
    }
    if (!m_created[slot]) {
        tagLogFont font = MakeSlotFont(slot);
        m_fonts[slot] = m_dc->CreateFont(font);
        m_fontsDC = m_dc;
        // Stored without its sign, so callers can halve it to centre text whichever sign the font
        // height has.
        m_heights[slot] = std::abs(font.height);
        m_created[slot] = true;
    }
    m_dc->SelectFont(m_fonts[slot]);
    return slot;
}

// Gives 0 until SelectFont has created the slot, so select first and ask afterwards.
int32_t CMusicFontCache::GetSlotHeight(int slot) const {
    return slot >= 0 && slot < kSlotCount && m_created[slot] ? m_heights[slot] : 0;
}

bool CMusicFontCache::GetGlyphMetrics(IDrawContext* dc, uint8_t character, GlyphMetrics& metrics) {
    return dc && dc->GetGlyphMetrics(kMusicFontCodeBase + character, metrics);
}

// Counts on the caller having checked m_dc and selected a music slot; it sets only the alignment.
void CMusicFontCache::DrawMusicText(int32_t x, int32_t y, std::string_view codes, uint32_t align) {
    m_dc->SetTextAlign(align);
    m_dc->TextOut(x, y, MusicCodesToText(codes));
}

void CMusicFontCache::DrawEntry(int32_t x, int32_t y, int entry, uint32_t align) {
    // An entry outside the table draws nothing.
    if (entry < 0 || entry >= static_cast<int>(MusicGlyphCodes.size()))
        return;
    const char code = static_cast<char>(MusicGlyphCodes[static_cast<size_t>(entry)]);
    DrawMusicText(x, y, std::string_view(&code, 1), align);
}

// Leaves its slot selected, so a method that goes on with music glyphs has to select the music
// slot again, as DrawToCoda does.
void CMusicFontCache::DrawWords(int32_t x, int32_t y, int slot, std::string_view text, uint32_t align) {
    if (!m_dc)
        return;
    SelectFont(slot);
    m_dc->SetTextAlign(align);
    m_dc->TextOut(x, y, Utf8ToCodePoints(text));
}

void CMusicFontCache::DrawNoteHead(int32_t x, int32_t y, int shape, bool rightAlign, bool open,
                                   int32_t headWidth) {
    if (!m_dc)
        return;
    // Shapes 1 to 5 map to entries 139 to 143. Shape 0 chooses between the open head, 12, and the
    // filled one, 13, and other shapes draw nothing.
    int entry = shape >= 1 && shape <= 5 ? 138 + shape : shape == 0 ? (open ? 12 : 13) : -1;
    if (entry < 0)
        return;
    SelectFont(0);
    const int32_t s = m_staffSpace;
    // With a staff space of 20 the baseline lies 11 below y. A right-aligned head ends at x +
    // headWidth, so it fills the same box as a left-aligned one of that width.
    DrawEntry(rightAlign ? x + headWidth : x, y + (s + 1) / 2 + 1, entry,
              Baseline | (rightAlign ? Right : Left));
}

void CMusicFontCache::DrawCueHead(int32_t x, int32_t y, bool rightAlign, int32_t headWidth) {
    if (!m_dc)
        return;
    SelectFont(0);
    DrawEntry(rightAlign ? x + headWidth : x, y + m_staffSpace / 4, 88,
              Baseline | (rightAlign ? Right : Left));
}

void CMusicFontCache::DrawLongHead(int32_t x, int32_t y, int code, bool rightAlign) {
    if (!m_dc || code < 0 || code > 2)
        return;
    SelectFont(0);
    const int32_t s = m_staffSpace;
    // Code 1 sits about a quarter of a staff space lower than the others: with a space of 20, 16
    // below y instead of 11.
    int32_t baseline = y + (s + 1) / 2 + 1 + (code == 1 ? (s + 2) / 4 : 0);
    DrawEntry(rightAlign ? x + s / 4 : x - s / 4, baseline, 9 + code, Baseline | (rightAlign ? Right : Left));
}

void CMusicFontCache::DrawTremoloStrokes(int32_t x, int32_t y, int strokes, bool stemDown) {
    if (!m_dc || strokes < 1 || strokes > 3)
        return;
    SelectFont(0);
    const int32_t s = m_staffSpace;
    // With a staff space of 20 and the stem down, the glyph's bottom is 50 below y for all counts.
    // With the stem up its top is 60 above y for one stroke and 40 above for three, so more
    // strokes begin closer to the head.
    if (stemDown)
        DrawEntry(x, y + s / 2 + 2 * s, 73 + strokes, Bottom | Center);
    else
        DrawEntry(x, y - (s / 2) * (5 - strokes) - s, 73 + strokes, Top | Center);
}

void CMusicFontCache::DrawFlags(int32_t x, int32_t y, int flags, bool stemDown) {
    if (!m_dc || flags < 1 || flags > 5)
        return;
    SelectFont(0);
    const int32_t s = m_staffSpace;
    // Both directions use the same y, three staff spaces down, and differ in alignment: the bottom
    // of a stem-down flag lies there, but the baseline of a stem-up one.
    if (stemDown)
        DrawEntry(x, y + 3 * s, 18 + flags, Bottom | Left);
    else
        DrawEntry(x, y + 3 * s, 13 + flags, Baseline | Left);
}

void CMusicFontCache::DrawGraceFlags(int32_t x, int32_t y, int flags, bool stemDown) {
    if (!m_dc || flags < 1)
        return;
    SelectFont(0);
    // Entries come in pairs, stem up and then stem down: 89 and 90 for one flag, 124 and 125 for
    // two, 126 and 127 for three or more.
    int entry = flags == 1 ? 89 : flags == 2 ? 124 : 126;
    DrawEntry(x, y, entry + (stemDown ? 1 : 0), Baseline | Left);
}

void CMusicFontCache::DrawDot(int32_t x, int32_t y) {
    if (!m_dc)
        return;
    SelectFont(0);
    DrawEntry(x, y + m_staffSpace / 3, 52, Baseline | Center);
}

namespace {
// Entry offset 0-4 of an accidental byte (sharp, double sharp, flat, double flat, natural) and whether it is
// the variant in parentheses; -1 for a byte that names no accidental.
int AccidentalIndex(uint8_t accidental, bool& parenthesised) {
    // Bit 0x04 marks the parentheses and is masked out before the lookup, so 0x20 and 0x24 both
    // give index 2, the second with parenthesised set.
    parenthesised = (accidental & 0x04) != 0;
    switch (accidental & ~0x04) {
    case 0x80:
        return 0;
    case 0xC0:
        return 1;
    case 0x20:
        return 2;
    case 0x30:
        return 3;
    case 0x08:
        return 4;
    default:
        return -1;
    }
}
} // namespace

void CMusicFontCache::DrawAccidental(int32_t x, int32_t y, uint8_t accidental, bool rightAlign) {
    bool parenthesised = false;
    int index = AccidentalIndex(accidental, parenthesised);
    if (!m_dc || index < 0)
        return;
    SelectFont(0);
    // Full-size accidentals are stored in pairs, plain and then in parentheses: 0x20 gives entry
    // 35 and 0x24 gives 36.
    DrawEntry(x, y, 31 + 2 * index + (parenthesised ? 1 : 0), Baseline | (rightAlign ? Right : Center));
}

void CMusicFontCache::DrawSmallAccidental(int32_t x, int32_t y, uint8_t accidental, bool rightAlign) {
    bool parenthesised = false;
    int index = AccidentalIndex(accidental, parenthesised);
    if (!m_dc || index < 0)
        return;
    SelectFont(0);
    // Small accidentals are stored as two runs of five, the plain ones from 95 and those in
    // parentheses from 100, so 0x24 gives entry 102 here.
    DrawEntry(x, y, (parenthesised ? 100 : 95) + index, Baseline | (rightAlign ? Right : Center));
}

void CMusicFontCache::DrawRest(int32_t x, int32_t y, int code) {
    if (!m_dc || code < 0 || code > 9)
        return;
    SelectFont(0);
    const int32_t s = m_staffSpace;
    int32_t at = y;
    // The glyphs need different baselines. With a staff space of 20, code 2 moves up 20, code 5
    // down 20, codes 4, 6, 7 and 8 down 30 and code 9 down 40; the others stay at y.
    switch (code) {
    case 2:
        at = y - s;
        break;
    case 4:
    case 6:
    case 7:
    case 8:
        at = y + s + s / 2;
        break;
    case 5:
        at = y + s;
        break;
    case 9:
        at = y + 2 * s;
        break;
    default:
        break;
    }
    DrawEntry(x, at, 42 + code, Baseline | Left);
}

void CMusicFontCache::DrawArticulation(int32_t x, int32_t y, int kind, bool variant) {
    if (!m_dc)
        return;
    // Kinds 3 and 9 hold -1 because their glyph depends on the variant and is chosen before the
    // table is read.
    static constexpr int kEntries[] = {52, 53, 56, -1, 58, 57, 121, 122, 120, -1};
    int entry = 0;
    if (kind == 3)
        entry = variant ? 54 : 55;
    else if (kind == 9)
        entry = variant ? 68 : 69;
    else if (kind >= 0 && kind <= 8)
        entry = kEntries[kind];
    SelectFont(0);
    DrawEntry(x, y, entry, Baseline | Center);
}

void CMusicFontCache::DrawClef(int kind, bool small, int32_t x, int32_t y) {
    if (!m_dc)
        return;
    const int32_t s = m_staffSpace;
    // Kind 11 is written as three letters, one and a half staff spaces apart: with a space of 20,
    // T stands at y, A at y + 30 and B at y + 60. The small flag has no effect on it.
    if (kind == 11) {
        SelectFont(2);
        const int32_t cx = x + s;
        const int32_t cy = y + 2 * s;
        DrawWords(cx, cy - 2 * s, 2, "T", Baseline | Center);
        DrawWords(cx, cy - s / 2, 2, "A", Baseline | Center);
        DrawWords(cx, cy + s, 2, "B", Baseline | Center);
        return;
    }
    int entry = -1;
    switch (kind) {
    case 1:
        entry = small ? 27 : 24;
        break;
    case 2:
        entry = small ? 28 : 25;
        break;
    case 4:
        entry = small ? 29 : 26;
        break;
    case 10:
        entry = 119;
        break;
    default:
        return;
    }
    SelectFont(0);
    // Kind 10 has a single size and starts one staff space further right than the other clefs.
    DrawEntry(kind == 10 ? x + s : x, y, entry, Baseline | Left);
}

void CMusicFontCache::DrawTimeSignature(int32_t x, int32_t y, int32_t numerator, int32_t denominator) {
    if (!m_dc)
        return;
    SelectFont(0);
    const int32_t s = m_staffSpace;
    // A denominator of 0 asks for a sign in place of figures: numerator 2 gives entry 42, all
    // others entry 41.
    if (denominator == 0) {
        DrawEntry(x, y + s, numerator == 2 ? 42 : 41, Baseline | Center);
        return;
    }
    // The digits go out as they are, because the music font's digit codes, entries 0 to 9, equal
    // the ASCII ones. The two numbers stand two staff spaces apart.
    DrawMusicText(x, y, Format("%d", numerator), Baseline | Center);
    DrawMusicText(x, y + 2 * s, Format("%d", denominator), Baseline | Center);
}

void CMusicFontCache::DrawMeasureMark(int32_t x, int32_t y) {
    if (!m_dc)
        return;
    SelectFont(0);
    DrawEntry(x, y, 118, Baseline | Center);
}

void CMusicFontCache::DrawMultiRestBar(int32_t x, int32_t y) {
    if (!m_dc)
        return;
    SelectFont(0);
    DrawEntry(x, y + m_staffSpace / 4 + m_staffSpace / 2, 91, Baseline | Center);
}

void CMusicFontCache::DrawBracketEnd(bool upper, int32_t x, int32_t y) {
    if (!m_dc)
        return;
    SelectFont(0);
    DrawEntry(x, y, upper ? 92 : 93, Baseline | Left);
}

void CMusicFontCache::DrawDynamicMark(int32_t x, int32_t y, int code) {
    static constexpr const char* kWords[] = {"ppp", "pp", "p",   "mp",   "mf",   "f", "ff",
                                             "fff", "sf", "sfz", "pppp", "ffff", "fp"};
    // The words start at code 3, so code 3 gives "ppp" and code 15 "fp". The missing context is
    // dealt with in DrawWords.
    if (code < 3 || code > 15)
        return;
    DrawWords(x, y + m_staffSpace / 2, 9, kWords[code - 3], Baseline | Left);
}

void CMusicFontCache::DrawDynamicText(int32_t x, int32_t y, std::string_view text) {
    DrawWords(x, y + m_staffSpace / 2, 9, text, Baseline | Left);
}

void CMusicFontCache::DrawHairpinWord(int32_t x, int32_t y, bool crescendo) {
    DrawWords(x, y + m_staffSpace / 2, 9, crescendo ? "crescendo" : "decrescendo", Baseline | Left);
}

void CMusicFontCache::DrawTempoChangeWord(int32_t x, int32_t y, int code) {
    // Only codes 3, 4 and 9 have a word here; the others draw nothing.
    const char* word = code == 3 ? "accel." : code == 4 ? "decel." : code == 9 ? "rit." : nullptr;
    if (word)
        DrawWords(x, y + m_staffSpace / 2, 6, word, Baseline | Left);
}

void CMusicFontCache::DrawOctavaLabel(int32_t x, int32_t y, bool above) {
    DrawWords(x, y + m_staffSpace / 2, 15, above ? "8va" : "8vb", Baseline | Left);
}

void CMusicFontCache::DrawTempoWord(int32_t x, int32_t y, int code) {
    static constexpr const char* kWords[] = {"Lento",      "Largo",  "Adagio",      "Andante", "Allegro",
                                             "Allegretto", "Presto", "Prestissimo", "a tempo"};
    // Codes count from 1, so code 1 gives "Lento" and code 9 "a tempo".
    if (code < 1 || code > 9)
        return;
    DrawWords(x, y + m_staffSpace / 2, 6, kWords[code - 1], Baseline | Left);
}

void CMusicFontCache::DrawTempoText(int32_t x, int32_t y, std::string_view text) {
    DrawWords(x, y + m_staffSpace / 2, 6, text, Baseline | Left);
}

void CMusicFontCache::DrawExpressionText(int32_t x, int32_t y, std::string_view text) {
    DrawWords(x, y + m_staffSpace / 2, 11, text, Baseline | Left);
}

void CMusicFontCache::DrawBreathMark(int32_t x, int32_t y) {
    if (!m_dc)
        return;
    SelectFont(0);
    DrawEntry(x, y, 123, Baseline | Left);
}

void CMusicFontCache::DrawPedalMark(int32_t x, int32_t y, int code) {
    if (!m_dc || code < 0 || code > 1)
        return;
    SelectFont(0);
    // The two entries run downwards: code 0 gives 116 and code 1 gives 115.
    DrawEntry(x, y + m_staffSpace, 116 - code, Baseline | Left);
}

void CMusicFontCache::DrawRehearsalGlyph(int32_t x, int32_t y, int code, bool letters) {
    if (!m_dc || code < 0 || code > 9)
        return;
    SelectFont(0);
    // Numbers and letters are separate runs of ten entries, which is why the code must stay within
    // 0 to 9: a 10 would already be outside its run.
    DrawEntry(x, y + m_staffSpace, (letters ? 129 : 105) + code, Baseline | Left);
}

void CMusicFontCache::DrawTrillSign(int32_t x, int32_t y, uint8_t accidental) {
    if (!m_dc)
        return;
    SelectFont(0);
    // The byte is compared whole, so one with the parentheses bit set gets the plain trill sign,
    // like other bytes not listed here.
    int entry = accidental == 0x08 ? 73 : accidental == 0x20 ? 72 : accidental == 0x80 ? 71 : 70;
    DrawEntry(x, y + m_staffSpace / 2, entry, Baseline | Left);
}

void CMusicFontCache::DrawTrillLine(int32_t x, int32_t y, int32_t length) {
    if (!m_dc)
        return;
    SelectFont(0);
    const char code = static_cast<char>(MusicGlyphCodes[94]);
    // A segment that measures 0 wide counts as 1 so the count stays finite.
    int32_t w = std::max<int32_t>(1, m_dc->GetTextExtent(MusicCodesToText(std::string_view(&code, 1))).cx);
    // Rounds to the nearest whole number of segments: with a width of 10, a length of 95 gives 10
    // segments, while a length of 4 gives none and nothing is drawn.
    int64_t n = (static_cast<int64_t>(length) + w / 2) / w;
    if (n <= 0)
        return;
    n = std::min<int64_t>(n, kMaxRepeats);
    DrawMusicText(x, y, std::string(static_cast<size_t>(n), code), Baseline | Left);
}

void CMusicFontCache::DrawSlotTextTopCentre(int32_t x, int32_t y, int slot, std::string_view text) {
    DrawWords(x, y, slot, text, Top | Center);
}
void CMusicFontCache::DrawSlotTextBaselineCentre(int32_t x, int32_t y, int slot, std::string_view text) {
    DrawWords(x, y, slot, text, Baseline | Center);
}
void CMusicFontCache::DrawSlotTextBaselineLeft(int32_t x, int32_t y, int slot, std::string_view text) {
    DrawWords(x, y, slot, text, Baseline | Left);
}
void CMusicFontCache::DrawSlotTextBaselineRight(int32_t x, int32_t y, int slot, std::string_view text) {
    DrawWords(x, y, slot, text, Baseline | Right);
}

void CMusicFontCache::DrawCoda(int32_t x, int32_t y) {
    if (!m_dc)
        return;
    SelectFont(1);
    DrawEntry(x, y, 117, Baseline | Center);
}

void CMusicFontCache::DrawSegno(int32_t x, int32_t y) {
    if (!m_dc)
        return;
    SelectFont(1);
    DrawEntry(x, y, 67, Baseline | Center);
}

void CMusicFontCache::DrawToCoda(int32_t x, int32_t y) {
    if (!m_dc)
        return;
    // x is the joint: the words end there, and the sign begins there after a space in the music
    // font.
    DrawWords(x, y, 10, "To Coda", Baseline | Right);
    SelectFont(1);
    const char codes[2] = {' ', static_cast<char>(MusicGlyphCodes[117])};
    DrawMusicText(x, y, std::string_view(codes, 2), Baseline | Left);
}

// Stacks the wavy glyph from the bottom upwards and centres the stack on the span. The glyph's
// height is measured in slot 0, so that slot has to be selected first.
void CMusicFontCache::DrawArpeggio(int32_t x, int32_t top, int32_t bottom, bool arrow) {
    if (!m_dc)
        return;
    SelectFont(0);
    GlyphMetrics m;
    GetGlyphMetrics(m_dc, MusicGlyphCodes[128], m);
    // A glyph that measures 0 high counts as 1 so the walk upwards always advances.
    const int32_t H = std::max<int32_t>(1, m.blackBoxHeight);
    const int32_t W = m.blackBoxWidth;
    int64_t span = static_cast<int64_t>(bottom) - top;
    // Half of what the last glyph leaves over, shifted downwards. The double remainder stays
    // non-negative even when top lies below bottom. For a height of 10 and a span from 0 to 35 it
    // is 2, and glyphs are drawn at 37, 27, 17 and 7.
    int32_t g = static_cast<int32_t>((H - ((span % H) + H) % H) / 2);
    int32_t drawn = 0;
    for (int64_t h = bottom; h >= static_cast<int64_t>(top) - g && drawn < kMaxRepeats; h -= H, ++drawn)
        DrawEntry(x, ClampToInt32(g + h), 128, Baseline | Right);
    if (arrow) {
        const int32_t base = bottom + g - H / 16;
        // A triangle that points down, its flat side just above the lowest glyph's baseline and
        // its tip half a glyph height below it.
        m_dc->Polygon({{x, base}, {x - W, base}, {x - W / 2, bottom + g + H / 2}});
    }
}

// Works in two ways: with a knockout of 0 or less it writes the number, otherwise it draws only
// zeros, as wide as the number's one or two digits, at four sideways shifts. For a knockout of 4
// these are 2, -2, 4 and -4.
void CMusicFontCache::DrawFretNumber(int32_t x, int32_t y, int32_t fret, int32_t knockout) {
    if (!m_dc)
        return;
    if (knockout <= 0) {
        SelectFont(14);
        // The text hangs from its top, so half the slot's height is taken off to centre it on y.
        // The height is valid only because the slot has just been selected.
        DrawWords(x, y - m_heights[14] / 2, 14, Format("%i", fret), Top | Center);
        return;
    }
    SelectFont(13);
    const std::string cell = fret <= 9 ? "0" : "00";
    const int32_t yy = y - m_heights[13] / 2;
    const int32_t k = knockout;
    for (int32_t dx : {k / 2, -k / 2, k, -k})
        DrawWords(x + dx, yy, 13, cell, Top | Center);
}

void CMusicFontCache::DrawKnockoutText(int32_t x, int32_t y, std::string_view text, int32_t knockout) {
    if (!m_dc)
        return;
    if (knockout <= 0) {
        SelectFont(14);
        DrawWords(x, y - m_heights[14] / 2, 14, text, Top | Left);
        return;
    }
    SelectFont(13);
    const int32_t yy = y - m_heights[13] / 2;
    const int32_t k = knockout;
    // Twelve copies in all, three rows of four. A knockout of 6 shifts the rows by -2, 0 and 2 and
    // the copies within them by 3, -3, 6 and -6.
    for (int32_t d : {-k, 0, k})
        for (int32_t dx : {k / 2, -k / 2, k, -k})
            DrawWords(x + dx, yy + d / 3, 13, text, Top | Left);
}

void CMusicFontCache::DrawTempoMark(int32_t x, int32_t y, int code, int dots, int32_t beatsPerMinute) {
    if (!m_dc)
        return;
    // A code that is missing from the table is drawn with this note and no flag.
    uint8_t note = 0x3E;
    uint8_t flag = kNoFlag;
    for (int i = 0; i < 9; ++i) {
        if (TempoMarkGlyphs[0][i] == code) {
            note = TempoMarkGlyphs[1][i];
            flag = TempoMarkGlyphs[2][i];
            break;
        }
    }
    SelectFont(0);
    // Draws one glyph with its ink's bottom-left at (x, y) and returns its metrics.
    auto drawAligned = [this](int32_t gx, int32_t gy, uint8_t glyph, GlyphMetrics& m) {
        // Moves the baseline so that the ink's bottom comes to gy: with the ink top 5 above the
        // baseline and a height of 20, the ink reaches 15 below, so the baseline goes 15 above gy.
        // Without metrics the glyph is drawn at the plain position.
        bool ok = GetGlyphMetrics(m_dc, glyph, m);
        const char c = static_cast<char>(glyph);
        if (ok)
            DrawMusicText(gx - m.originX, gy + (m.originY - m.blackBoxHeight), std::string_view(&c, 1),
                          Baseline | Left);
        else
            DrawMusicText(gx, gy, std::string_view(&c, 1), Baseline | Left);
        return ok;
    };
    GlyphMetrics noteMetrics;
    drawAligned(x, y, note, noteMetrics);
    int32_t cx = x + noteMetrics.cellIncX;
    if (flag != kNoFlag) {
        // The flag's ink top meets the note's: it is lowered by the difference of their heights.
        GlyphMetrics flagMetrics;
        // Measured before drawing because the offset needs its height. A flag of 12 beside a note
        // of 20 is placed at y - 8, which brings both tops to y - 20.
        GetGlyphMetrics(m_dc, flag, flagMetrics);
        drawAligned(cx, y + flagMetrics.blackBoxHeight - noteMetrics.blackBoxHeight, flag, flagMetrics);
        cx += flagMetrics.cellIncX;
    }
    const uint8_t dot = MusicGlyphCodes[52];
    for (int i = 0; i < std::clamp(dots, 0, 4); ++i) {
        GlyphMetrics dotMetrics;
        GetGlyphMetrics(m_dc, dot, dotMetrics);
        // Each dot has one and a half dot widths of space before it, then moves on by its own
        // width; the count is held to 0 to 4.
        cx += dotMetrics.cellIncX * 3 / 2;
        drawAligned(cx, y, dot, dotMetrics);
        cx += dotMetrics.cellIncX;
    }
    SelectFont(3);
    cx += noteMetrics.blackBoxWidth / 2;
    GlyphMetrics zero;
    int32_t ty = y;
    // The figure 0 stands in for the whole text: its ink bottom is brought to y, level with the
    // note, and its left bearing is taken off.
    if (m_dc->GetGlyphMetrics(U'0', zero)) {
        cx -= zero.originX;
        ty += zero.originY - zero.blackBoxHeight;
    }
    m_dc->SetTextAlign(Baseline | Left);
    m_dc->TextOut(cx, ty, Utf8ToCodePoints(Format(" = %d  ", beatsPerMinute)));
}

// Cuts a chord name into runs of letters and accidentals, each with its slot, width and vertical
// offset. Every 'b' and '#' counts as an accidental, wherever it stands: "Bb7" gives "B", a flat
// and "7". Searching byte by byte can't split a character, since in UTF-8 the bytes of longer ones
// are all 0x80 or above.
std::vector<ChordNameRun> CMusicFontCache::SplitChordName(std::string_view text, bool small) {
    std::vector<ChordNameRun> runs;
    if (!m_dc)
        return runs;
    const int textSlot = small ? 18 : 16;
    const int musicSlot = small ? 19 : 17;
    // The accidental's size is measured once per call in the accidental slot.
    SelectFont(musicSlot);
    const std::u32string flat = MusicCodesToText(std::string(1, static_cast<char>(MusicGlyphCodes[35])));
    const std::u32string sharp = MusicCodesToText(std::string(1, static_cast<char>(MusicGlyphCodes[31])));
    const TextExtent flatExtent = m_dc->GetTextExtent(flat);
    const TextExtent sharpExtent = m_dc->GetTextExtent(sharp);
    auto addText = [&](std::string_view letters) {
        if (letters.empty())
            return;
        // The music slot may still be selected from the measuring above, and the width has to come
        // from the font the run will be drawn in.
        SelectFont(textSlot);
        ChordNameRun run;
        run.text = Utf8ToCodePoints(letters);
        run.slot = textSlot;
        run.width = m_dc->GetTextExtent(run.text).cx;
        runs.push_back(std::move(run));
    };
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != 'b' && text[i] != '#')
            continue;
        addText(text.substr(start, i - start));
        ChordNameRun run;
        const bool isFlat = text[i] == 'b';
        run.text = isFlat ? flat : sharp;
        run.slot = musicSlot;
        run.width = isFlat ? flatExtent.cx : sharpExtent.cx;
        // Raises the accidental, by a tenth of its height for a flat and a sixth for a sharp: a
        // height of 60 gives -6 and -10.
        run.yOffset = isFlat ? -flatExtent.cy / 10 : -sharpExtent.cy / 6;
        runs.push_back(std::move(run));
        start = i + 1;
    }
    addText(text.substr(start));
    return runs;
}

void CMusicFontCache::DrawChordName(int32_t x, int32_t y, std::string_view text, bool small) {
    if (!m_dc)
        return;
    std::vector<ChordNameRun> runs = SplitChordName(text, small);
    int64_t total = 0;
    for (const ChordNameRun& run : runs)
        total += run.width;
    // Centres the name on x: runs of 30, 10 and 20 around x = 100 start at 70, 100 and 110.
    int64_t cx = x - total / 2;
    for (const ChordNameRun& run : runs) {
        // Runs alternate between text and music font, and splitting leaves either one selected, so
        // the slot is chosen anew for each run.
        SelectFont(run.slot);
        m_dc->SetTextAlign(Baseline | Left);
        m_dc->TextOut(ClampToInt32(cx), y + run.yOffset, run.text);
        cx += run.width;
    }
}
