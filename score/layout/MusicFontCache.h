#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DrawContext.h"

class CDocumentContext;
struct tagLogFont;

// The music font's character code of every glyph the program draws, by entry number 0-143.
extern const std::array<uint8_t, 144> MusicGlyphCodes;
// Metronome marks: per column a note-value code (255 ends the row), the note glyph and the flag glyph (0x58
// means no flag).
extern const uint8_t TempoMarkGlyphs[3][9];

// The face of the music font.
constexpr char kMusicFontFace[] = "Velmor11";
// Music-font code c is drawn as the private-use code point U+F000 + c.
constexpr char32_t kMusicFontCodeBase = 0xF000;

// One run of a chord name: letters in the text slot or one accidental in the music slot.
struct ChordNameRun {
    std::u32string text;
    int slot = 0;
    int32_t width = 0;
    int32_t yOffset = 0;
};

// Rounds v + carry to floor(v) or floor(v) + 1, the nearer one (ties up), and leaves in carry the chosen
// integer minus v. Without a carry pointer the remainder is not kept.
int32_t RoundNearestCarry(double v, double* carry);

// Twenty font slots, created on first use for the current drawing context and staff size, and one drawing
// operation per kind of music glyph or word. Coordinates are device pixels; the score painter has already
// converted page positions and prepares the cache for the staff being drawn.
// Fonts are made in the prepared drawing context: a cache that outlives its context calls Detach first.
class CMusicFontCache {
public:
    static constexpr int kSlotCount = 20;

    CMusicFontCache() = default;
    CMusicFontCache(const CMusicFontCache&) = delete;
    CMusicFontCache& operator=(const CMusicFontCache&) = delete;
    ~CMusicFontCache();

    // Fonts are rebuilt when the context, staff space, typical space or truncated zoom differ from the stored
    // ones; then sets a transparent background and baseline-left alignment.
    void Prepare(IDrawContext* dc, int32_t staffSpace, int32_t typicalSpace, double zoomPercent);
    // Creates the slot's font when needed and selects it. Without a document the style-driven slots 6, 9, 10,
    // 11, 15, 16 and 18 use slot 2 and slots 7 and 8 use slot 4. Returns the slot used, -1 without a context.
    int SelectFont(int slot);
    // Deletes every font but keeps the stored sizes.
    void ReleaseFonts();
    // Deletes every font in the context that made it and forgets the context, so a later context (even one
    // at the same address) starts with new fonts.
    void Detach();
    bool GetGlyphMetrics(IDrawContext* dc, uint8_t character, GlyphMetrics& metrics);
    void SetDocument(CDocumentContext* document) { m_document = document; }
    CDocumentContext* GetDocument() const { return m_document; }

    IDrawContext* GetDC() const { return m_dc; }
    int32_t GetStaffSpace() const { return m_staffSpace; }
    // The absolute character height the slot was created with (0 before it was created).
    int32_t GetSlotHeight(int slot) const;
    // The font description of a slot as it would be created now.
    tagLogFont MakeSlotFont(int slot) const;

    // Notes and stems.
    void DrawNoteHead(int32_t x, int32_t y, int shape, bool rightAlign, bool open, int32_t headWidth);
    void DrawCueHead(int32_t x, int32_t y, bool rightAlign, int32_t headWidth);
    void DrawLongHead(int32_t x, int32_t y, int code, bool rightAlign);
    void DrawTremoloStrokes(int32_t x, int32_t y, int strokes, bool stemDown);
    void DrawFlags(int32_t x, int32_t y, int flags, bool stemDown);
    void DrawGraceFlags(int32_t x, int32_t y, int flags, bool stemDown);
    void DrawDot(int32_t x, int32_t y);
    void DrawAccidental(int32_t x, int32_t y, uint8_t accidental, bool rightAlign);
    void DrawSmallAccidental(int32_t x, int32_t y, uint8_t accidental, bool rightAlign);
    void DrawRest(int32_t x, int32_t y, int code);
    void DrawArticulation(int32_t x, int32_t y, int kind, bool variant);

    // Staff signs.
    void DrawClef(int kind, bool small, int32_t x, int32_t y);
    void DrawTimeSignature(int32_t x, int32_t y, int32_t numerator, int32_t denominator);
    void DrawMeasureMark(int32_t x, int32_t y);
    void DrawMultiRestBar(int32_t x, int32_t y);
    void DrawBracketEnd(bool upper, int32_t x, int32_t y);

    // Words and other marks.
    void DrawDynamicMark(int32_t x, int32_t y, int code);
    void DrawDynamicText(int32_t x, int32_t y, std::string_view text);
    void DrawHairpinWord(int32_t x, int32_t y, bool crescendo);
    void DrawTempoChangeWord(int32_t x, int32_t y, int code);
    void DrawOctavaLabel(int32_t x, int32_t y, bool above);
    void DrawTempoWord(int32_t x, int32_t y, int code);
    void DrawTempoText(int32_t x, int32_t y, std::string_view text);
    void DrawExpressionText(int32_t x, int32_t y, std::string_view text);
    void DrawBreathMark(int32_t x, int32_t y);
    void DrawPedalMark(int32_t x, int32_t y, int code);
    void DrawRehearsalGlyph(int32_t x, int32_t y, int code, bool letters);
    void DrawTrillSign(int32_t x, int32_t y, uint8_t accidental);
    void DrawTrillLine(int32_t x, int32_t y, int32_t length);
    void DrawSlotTextTopCentre(int32_t x, int32_t y, int slot, std::string_view text);
    void DrawSlotTextBaselineCentre(int32_t x, int32_t y, int slot, std::string_view text);
    void DrawSlotTextBaselineLeft(int32_t x, int32_t y, int slot, std::string_view text);
    void DrawSlotTextBaselineRight(int32_t x, int32_t y, int slot, std::string_view text);
    void DrawCoda(int32_t x, int32_t y);
    void DrawSegno(int32_t x, int32_t y);
    void DrawToCoda(int32_t x, int32_t y);
    void DrawArpeggio(int32_t x, int32_t top, int32_t bottom, bool arrow);
    void DrawFretNumber(int32_t x, int32_t y, int32_t fret, int32_t knockout);
    void DrawKnockoutText(int32_t x, int32_t y, std::string_view text, int32_t knockout);
    void DrawTempoMark(int32_t x, int32_t y, int code, int dots, int32_t beatsPerMinute);
    void DrawChordName(int32_t x, int32_t y, std::string_view text, bool small);
    // A curve through four device points (start, two control points, end) that is thin at its ends and
    // thickest over its middle, drawn in the given context with its selected pen: nothing when the ends
    // coincide, one Bezier below thickness 2, else an outline of short edge lines (filled with lines across
    // it when fill is set). Returns the number of steps the curve was evaluated in (0 when nothing was drawn,
    // 1 for the single Bezier). Lives in ThickSlur.cpp.
    static int DrawThickSlur(IDrawContext* dc, std::span<const DcPoint, 4> points, int32_t thickness,
                             bool fill);
    // The runs DrawChordName draws (measured in the current context), for tests and for hit boxes.
    std::vector<ChordNameRun> SplitChordName(std::string_view text, bool small);

private:
    void DeleteFonts();
    bool HasDocumentSettings() const;
    std::string ReadFace(int32_t id) const;
    int32_t ReadInt(int32_t id) const;
    bool ReadBool(int32_t id) const;
    // Draws one glyph-table entry in the current font.
    void DrawEntry(int32_t x, int32_t y, int entry, uint32_t align);
    void DrawMusicText(int32_t x, int32_t y, std::string_view codes, uint32_t align);
    void DrawWords(int32_t x, int32_t y, int slot, std::string_view text, uint32_t align);

    std::array<DcFontHandle, kSlotCount> m_fonts{};
    std::array<bool, kSlotCount> m_created{};
    std::array<int32_t, kSlotCount> m_heights{};
    int32_t m_staffSpace = -1;
    int32_t m_typicalSpace = 0;
    int32_t m_zoomBase = -1;
    int32_t m_zoomPercent = -1;
    IDrawContext* m_dc = nullptr;
    // The context the fonts were created in, so they are deleted there even after the context changed.
    IDrawContext* m_fontsDC = nullptr;
    CDocumentContext* m_document = nullptr;
};

// Music-font codes as the code points the drawing context receives.
std::u32string MusicCodesToText(std::string_view codes);
