#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/DrawContext.h"
#include "score/layout/LayoutRect.h"
#include "score/layout/MusicFontCache.h"
#include "score/layout/OssiaRegion.h"

class CMonoBitmap;
class CChunkHitRect;
class CChunkPlacement;
class CGuitarChordChunkDrawer;
class CDocumentContext;
class CScorePage;
class CStaffLine;
class CStemArticulations;
class CETextStyleMgr;
class CTextData;
class IPropertiesOwner;

// A visible x range of a partially hidden staff, page units from the staff line's origin.
using VisibleRange = std::pair<int32_t, int32_t>;

// A page as the layout hands it to the painter (page units, 1/9144 inch).
struct PainterPageDesc {
    const CScorePage* page = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t leftMargin = 0;
    int32_t topMargin = 0;
    int32_t rightMargin = 0;
    int32_t bottomMargin = 0;
    int32_t titleHeight = 0;    // the title block
    int32_t subtitleHeight = 0; // the block under it
    int32_t kind = 0;           // kinds 1 and 3 end a row in Facing mode
};

// A printed staff line as the layout hands it to the painter (page units).
struct PainterStaffLineDesc {
    int32_t staffNumber = 0;
    const CStaffLine* staffLine = nullptr;
    int32_t indent = 0;
    int32_t spaceAbove = 0;
    int32_t lineSpacing = 0;
    int32_t spaceBelow = 0;
    int32_t width = 0; // the staff line's length, for GetCurrentStaffRect
    int32_t systemStaffCount = 1;
    bool joinsAbove = false;
    bool joinsAcrossHidden = false;
    bool firstInSystem = false;
    bool lastInSystem = false;
    bool partiallyHidden = false;
    std::vector<VisibleRange> visibleRanges;
    int32_t topCode = 0x8008;
    int32_t bottomCode = 0x8000;
    bool ossia = false; // the staff is an ossia staff
    std::vector<tagOssiaRegion> ossiaRegions;
};

// One printed staff line, in device units at the zoom of its layout pass (origin, page y and width in page
// units).
struct PainterStaffRecord {
    int32_t topY = 0;
    int32_t spacing = 2;
    double spacingExact = 2.0;
    int32_t originX = 0;
    int32_t spaceAbove = 0;
    int32_t spaceBelow = 0;
    int32_t systemStaffCount = 1;
    int32_t topCode = 0;
    int32_t bottomCode = 0;
    bool partiallyHidden = false;
    std::vector<VisibleRange> visibleRanges;
    // 1 first in its printed system, 2 last, 4 its barline joins the staff above, 8 a barline from below may
    // join it across hidden staves.
    int32_t flags = 0;
    int32_t staffNumber = 0;
    int32_t topPageY = 0;
    int32_t bottomPageY = 0;
    int32_t width = 0;
    bool ossia = false;
    // On an ossia staff, the stretches its ossias cover (x from the staff line's left edge).
    std::vector<tagOssiaRegion> ossiaRegions;
};

struct PainterPageRecord {
    std::vector<PainterStaffRecord> staffs;
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t topMargin = 0;
    int32_t leftMargin = 0;
    int32_t bottomMargin = 0;
    int32_t rightMargin = 0;
};

// Page arrangements of the painter's canvas.
enum PainterLayoutMode : uint32_t {
    kLayoutHorizontal = 0,
    kLayoutVertical = 1,
    kLayoutFacing = 2,
    kLayoutLongView = 3,
    kLayoutSingle = 4, // every page at the canvas origin (printing)
};

// Symbol state flags handed to ColorFor.
namespace SymbolState {
constexpr uint32_t Selected = 0x01;
constexpr uint32_t Highlighted = 0x02;
constexpr uint32_t HighlightedVerticalEvent = 0x04;
constexpr uint32_t FullStrength = 0x08;
constexpr uint32_t Hidden = 0x10;
constexpr uint32_t Erase = 0x20;
constexpr uint32_t ExplicitColour = 0x40;
constexpr uint32_t Black = 0x80;
constexpr uint32_t Slur = 0x100;
} // namespace SymbolState

// The one object through which a score is drawn on screen and on paper: the layout map of the current pass
// (pages on one canvas, staff lines with their device y and spacing), conversions between page units, device
// pixels and staff positions, the colour scheme and the stacks of pens, brushes, text colours, raster modes
// and x origins. Drawing and stack operations do nothing without a drawing context.
//
// The staff, note and barline drawing operations live in ScorePainterStaff.cpp, the page and system
// furniture in ScorePainterPage.cpp, arpeggios and guitar chords in ScorePainterChordSymbols.cpp, texts and
// lyrics in ScorePainterText.cpp, the lines, words and brackets of spanning symbols in ScorePainterLines.cpp,
// beams and curves in ScorePainterBeams.cpp.
class CScorePainter {
public:
    // textStyles: the score's text-style table that texts, titles, part names and lyrics are drawn with.
    explicit CScorePainter(const CETextStyleMgr* textStyles = nullptr);
    CScorePainter(const CScorePainter&) = delete;
    CScorePainter& operator=(const CScorePainter&) = delete;
    ~CScorePainter();

    // Life and pass.
    void SetDocument(CDocumentContext* document);
    void SetTextStyles(const CETextStyleMgr* textStyles) { m_textStyles = textStyles; }
    const CETextStyleMgr* GetTextStyles() const { return m_textStyles; }
    // The application's settings store that Begin reads the colours from; null reads every colour as 0.
    void SetProgramSettings(IPropertiesOwner* settings) { m_programSettings = settings; }
    // A program preference as a number; 0 without a settings store.
    uint32_t GetProgramPreference(int32_t id) const;
    // Whether program preferences were given; without them every preference reads 0.
    bool HasProgramSettings() const { return m_programSettings != nullptr; }
    void Begin(IDrawContext* dc, bool monochrome, bool printing);
    void End();
    IDrawContext* GetDC() const { return m_dc; }
    CMusicFontCache& GetFontCache() { return m_fontCache; }

    double GetZoom() const { return m_zoom; }
    void SetZoom(double zoom) { m_zoom = zoom; }
    bool IsMonochrome() const { return m_monochrome; }
    bool IsPrinting() const { return m_printing; }
    int32_t GetSymbolLineWidth() const { return m_symbolLineWidth; }
    int32_t GetReferenceSpacing() const { return m_referenceSpacing; }
    int32_t GetPageGap() const { return m_pageGap; }
    void SetRehearsalLetters(bool letters) { m_rehearsalLetters = letters; }
    bool GetRehearsalLetters() const { return m_rehearsalLetters; }
    void SetColourByVoice(bool byVoice) { m_colourByVoice = byVoice; }
    int32_t GetCanvasRight() const { return m_canvasRight; }
    int32_t GetCanvasBottom() const { return m_canvasBottom; }

    // Layout registration: ResetLayout, then AddPage and AddStaffLine per page and staff line (the caller
    // moves originY by each system's space before and after), then ComputeReferenceSpacing.
    void ResetLayout(uint32_t mode);
    void AddPage(const PainterPageDesc& page);
    void AddStaffLine(const PainterStaffLineDesc& staffLine);
    void ComputeReferenceSpacing();
    int32_t GetOriginX() const { return m_originX; }
    void SetOriginX(int32_t x) { m_originX = x; }
    int32_t GetOriginY() const { return m_originY; }
    void SetOriginY(int32_t y) { m_originY = y; }
    void PushOrigin() { m_originStack.push_back(m_originX); }
    void PopOrigin();
    const std::vector<PainterPageRecord>& GetPages() const { return m_pages; }

    // Per-staff set-up. A staff line that was never added changes nothing (current page and staff stay).
    const CStaffLine* SetCurrentStaffLine(const CStaffLine* staffLine);
    int32_t UseStaffOrigin();
    const CStaffLine* GetCurrentStaffLine() const { return m_currentStaffLine; }
    int32_t GetLineSpacing() const;
    void SetVisibleRanges(const std::vector<VisibleRange>& ranges);
    void ClipToVisibleRanges(const std::vector<VisibleRange>& ranges);
    // The ossia regions of the current staff record, replaced by a copy of the list.
    void StoreOssiaRegions(const std::vector<tagOssiaRegion>& regions);
    // Saves the clip in force and limits drawing to full-height strips over the regions (x from the current
    // origin); no region leaves nothing to draw into. EndOssiaClip brings back the saved clip.
    void ClipToOssiaRegions(const std::vector<tagOssiaRegion>& regions);
    void EndOssiaClip();
    void ClearClip();
    bool IsInClip(const CChunkHitRect* hitRect, const tagLayoutRect* clip) const;
    // The current staff record, or null when none is current.
    const PainterStaffRecord* GetCurrentStaffRecord() const;
    uint32_t GetCurrentPage() const { return m_currentPage; }
    uint32_t GetCurrentStaff() const { return m_currentStaff; }
    // The current staff line's x extent and its top and bottom line y, in page units on the canvas.
    tagLayoutRect GetCurrentStaffRect() const;

    // Page geometry.
    int32_t PageAtPoint(int32_t x, int32_t y) const;
    std::pair<int32_t, int32_t> GetPageOrigin(int32_t page) const;
    std::pair<int32_t, int32_t> GetPageDeviceOrigin(int32_t page) const;
    tagLayoutRect GetPageDeviceRect(int32_t page) const;
    tagLayoutRect GetPageFrameRect(int32_t page) const;
    // The index under which the page was added; -1 for a page that was not.
    int32_t FindPageIndex(const CScorePage* page) const;
    tagLayoutRect GetStaffBox() const;
    std::pair<int32_t, int32_t> GetStaffLabelPoint(const CStaffLine* staffLine);
    int32_t GetStaffHeight(const CStaffLine* staffLine);

    // Position conversions. Without a current staff record they answer 0.
    int32_t YToStaffPos(int32_t y, uint32_t page, uint32_t staff) const;
    int32_t YToLinePos(int32_t y, uint32_t page, uint32_t staff) const;
    int32_t YToLinePosCurrent(int32_t y) const;
    int32_t YToStaffPosNear(int32_t y, bool allowNeighbours, int32_t preferred) const;
    int32_t YToPosCode(int32_t y, bool allowNeighbours, int32_t previousCode) const;
    int32_t StaffPosToY(int32_t word) const;
    int32_t PosCodeToY(int32_t code) const;
    double StaffPosToYExact(int32_t word) const;
    // The layout y of a step of the current staff record (step 0 its bottom line, a step half a space up):
    // its device y scaled back by the zoom, truncated to whole percent and at least 1.
    int32_t StepToLayoutY(int32_t steps) const;
    double PosCodeToYExact(int32_t code) const;
    // Page units to device pixels: trunc(v * zoom / 100), clamped to 32 bits.
    int32_t Dev(int64_t v) const;
    // An x relative to originX in device pixels.
    int32_t DevX(int32_t x) const { return Dev(static_cast<int64_t>(x) + m_originX); }

    // Colours and the drawing-state stacks.
    ColorRef ColorFor(int32_t voice, uint32_t flags, ColorRef colour) const;
    ColorRef FaintDefaultColor() const;
    ColorRef GetTableColour(int index) const;
    ColorRef GetDefaultColour() const { return m_defaultColour; }
    int PushPen(ColorRef colour, int32_t width, PenStyle style);
    int PushBrush(ColorRef colour);
    int PushTextColor(ColorRef colour);
    int PushRop2(RasterMode mode);
    int PushColors(ColorRef colour);
    int PushChunkColors(uint32_t flags, int32_t voice, ColorRef colour);
    int PopPens(int n);
    int PopBrushes(int n);
    int PopTextColors(int n);
    int PopRop2(int n);
    int PopChunkColors(int n);

    // Staff, notes and barlines (ScorePainterStaff.cpp). x is page units relative to originX; positions are
    // staff position words unless said otherwise.
    void DrawMeasureStaff(int32_t lines, int32_t firstLine, uint32_t hiddenMask, int32_t width,
                          bool emptyMark, bool selected, bool error, bool fill);
    void DrawMultiRest(int32_t x, int32_t count);
    void DrawNoteHead(int32_t x, int32_t code, int32_t position, bool stemSide, int32_t shape);
    void DrawCueHead(int32_t x, int32_t position, int32_t kind);
    void DrawStem(int32_t x, int32_t code, int32_t a, int32_t b, int32_t offset, bool grace, int32_t tremolo,
                  bool beamed);
    void DrawDots(int32_t x, int32_t dots, std::span<const int32_t> positions);
    void DrawAccidental(int32_t x, int32_t position, uint8_t accidental);
    void DrawSmallAccidental(int32_t x, int32_t position, uint8_t accidental);
    void DrawLedgerLines(int32_t x, int32_t lowLeft, int32_t highLeft, int32_t lowRight, int32_t highRight,
                         int32_t headKind, int32_t bottomLine, int32_t topLine);
    void DrawArticulations(int32_t x, int32_t above, int32_t below, const CStemArticulations* record,
                           int32_t fermata);
    void DrawClef(int32_t kind, int32_t x, int32_t position, bool small);
    void DrawKeySignature(int32_t x, uint8_t accidental, std::span<const int32_t> naturalPositions,
                          std::span<const int32_t> accidentalPositions);
    void DrawTimeSignature(int32_t x, int32_t numerator, int32_t denominator, bool small);
    void DrawRest(int32_t x, int32_t code, int32_t position);
    void DrawTabStem(int32_t x, int32_t code, int32_t dots, bool below);
    void DrawTabRest(int32_t x, int32_t code, int32_t dots, bool above);
    void DrawTabText(int32_t x, int32_t position, std::string_view text);
    void DrawFretNumber(int32_t x, int32_t position, int32_t fret);
    void DrawTabFrame(int32_t x0, int32_t code0, int32_t x1, int32_t code1);
    void DrawConnectingLine(int32_t x0, int32_t code0, int32_t x1, int32_t code1, bool dashed, int32_t voice,
                            uint32_t flags);
    void DrawBarline(int32_t type, bool atStart, bool atEnd);
    void DrawEndings(bool atStart, bool atEnd, uint32_t mask, bool closed);
    void DrawMeasureNumber(int32_t number);

    // Page and system furniture (ScorePainterPage.cpp). page is an index into the page records.
    void DrawPageSheet(int32_t page, bool imageBackground);
    // The device rectangle of a page record as DrawPageSheet draws it (empty for an unknown page).
    DcRect GetPageSheetRect(int32_t page) const;
    // Draws the part of the page's scanned image that lies inside clip (device), the picture's top left at
    // the page's top left, paper left transparent; then the picture's caption, if any, inside it.
    void DrawPageImage(int32_t page, const CMonoBitmap& bitmap, const DcRect& clip);
    void DrawMarginFrame(int32_t page, int32_t top, int32_t bottom, int32_t left, int32_t right);
    // side < 0 left, > 0 right, 0 centred between the margins.
    void DrawPageNumber(int32_t page, bool atTop, int32_t margin, int32_t left, int32_t right, int32_t side,
                        int32_t number);
    void DrawSystemBrace(const CStaffLine* first, const CStaffLine* last, bool shifted);
    void DrawSystemBracket(const CStaffLine* first, const CStaffLine* last);
    void DrawSystemBand(const CStaffLine* first, const CStaffLine* last);
    void DrawStaffSpacingBars(const CStaffLine* first, const CStaffLine* last);
    // A nudge handle: a 5 x 5 pixel square at the handle's place on the current staff line (x from the x
    // origin, y a fine position code); the device point is stored back into the handle for hit tests.
    void DrawHandle(CChunkPlacement& handle);
    // A dotted line from the handle to its linked partner; nothing for an unlinked handle.
    void DrawHandleLink(const CChunkPlacement& handle);
    // The arrow marker of the printed system's handle; returns its device rectangle for hit tests.
    tagLayoutRect DrawSystemHandle(int32_t x, int32_t dy);
    void DrawInsertLine(int32_t x, int32_t code);
    void DrawDropLineH(int32_t x0, int32_t x1, int32_t code);
    void DrawDropLineV(int32_t x, int32_t code0, int32_t code1);
    // Rubber-band and drag feedback: inverts the frame band of rect (rect less rect deflated by ax, ay)
    // inside clip1, exclusive-or the band of rect2 (deflated by bx, by) inside clip2 when rect2 is given.
    // Logical units. Drawing the same frames twice restores the picture; only images are inverted.
    void InvertFrames(const tagLayoutRect& rect, int32_t ax, int32_t ay, const tagLayoutRect* rect2,
                      int32_t bx, int32_t by, const tagLayoutRect& clip1, const tagLayoutRect& clip2);

    // Arpeggios and guitar chords (ScorePainterChordSymbols.cpp).
    // The wavy arpeggio line at x from code0 on staff line 0 down to code1 on staff line 1 (fine position
    // codes; a staff line the painter does not know stands for the current one), with an arrow head at its
    // lower end when arrow is set. The current staff line is the same afterwards.
    void DrawArpeggio(int32_t x, const CStaffLine* staffLine0, int32_t code0, const CStaffLine* staffLine1,
                      int32_t code1, bool arrow);
    // A guitar chord's name and diagram through its drawer, anchored at x and the fine position code, at the
    // size in percent, in the symbol colour of the state flags, in the appearance 0..3.
    void DrawGuitarChord(int32_t x, int32_t code, int32_t size, CGuitarChordChunkDrawer& drawer,
                         uint32_t flags, int32_t appearance);

    // Texts, titles, part names and lyrics (ScorePainterText.cpp). A style index outside the text-style table
    // draws in style 0; with an empty table nothing is drawn.
    // The lines of a score text at x (relative to originX), the first line's top at the fine position code.
    void DrawText(int32_t x, int32_t code, const CTextData& text);
    // The page's title (style 2), centred on the page with its base offset below the top margin.
    void DrawPageTitle(int32_t page, int32_t offset, std::string_view text);
    // The composer line (style 3), right-aligned at the right margin with its base offset below the top
    // margin.
    void DrawPageSubtitle(int32_t page, int32_t offset, std::string_view text);
    // A part name (style 4, at three quarters of its size when small), left-aligned xOffset from the page's
    // left edge and centred on the staff line.
    void DrawStaffLabel(const CStaffLine* staffLine, std::string_view text, int32_t xOffset, bool small);
    // The device y of the base of lyric line `line` under the fine position code, for a measure with
    // lineCount lyric lines: later lines lie one "Lyric" line height lower each.
    int32_t TextLineY(int32_t code, int32_t line, int32_t lineCount) const;
    // A syllable (style 1, centred on x relative to originX) on its lyric line, in the style's colour, black
    // in a monochrome pass.
    void DrawLyric(int32_t x, int32_t code, int32_t line, int32_t lineCount, std::string_view text);
    // The fill text repeated from x0 towards x1 (relative to originX) on the lyric line, drawn from its left
    // end: as many copies as fit plus one. With snap both ends move onto multiples of the fill's width (the
    // left one up, past itself when already on one; the right one down); a snapped fill always draws a copy.
    void DrawLyricFill(int32_t x0, int32_t x1, int32_t code, int32_t line, int32_t lineCount,
                       std::string_view fill, bool snap);

    // Positioned words and glyphs (ScorePainterMarks.cpp): each prepares the music fonts for the current
    // staff and draws at x (relative to originX) and the fine position code; nothing without a current staff.
    // dynamic: the dynamics kind 3..15 ("ppp" ... "fp"); other kinds draw nothing.
    void DrawDynamic(int32_t x, int32_t code, int32_t dynamic);
    void DrawDynamicText(int32_t x, int32_t code, std::string_view text);
    // word: the tempo word 1..9 ("Lento" ... "a tempo").
    void DrawTempoWord(int32_t x, int32_t code, int32_t word);
    void DrawTempoText(int32_t x, int32_t code, std::string_view text);
    void DrawExpressionText(int32_t x, int32_t code, std::string_view text);
    void DrawBreathMark(int32_t x, int32_t code);
    // kind: 0 pedal up, 1 pedal down.
    void DrawPedalMark(int32_t x, int32_t code, int32_t kind);
    // mark: the rehearsal glyph 0..9, from the letter set while the rehearsal-letters flag is on.
    void DrawRehearsalMark(int32_t x, int32_t code, int32_t mark);
    // The metronome mark (beat note with its dots, " = bpm"), with the fonts at three quarters of the
    // spacing.
    void DrawTempoMark(int32_t x, int32_t code, int32_t noteValue, int32_t beatsPerMinute, int32_t dots);
    // A barline's jump mark of kind 1..12; kind 10 (repeat of the last measure) and unknown kinds draw
    // nothing.
    void DrawJumpMark(int32_t x, int32_t code, int32_t kind);

    // Lines, words and brackets of spanning symbols (ScorePainterLines.cpp). A symbol that crosses printed
    // lines is drawn once per line: every call gets the symbol's whole start and end x and the clip range
    // (clip left, clip right) of its part on this line. Each call narrows the clip in force to what it draws
    // and restores it afterwards. Codes are fine position codes.
    void DrawExtensionLine(int32_t x0, int32_t clipLeft, int32_t clipRight, int32_t x1, int32_t code,
                           int32_t hookCode, int32_t gap);
    // labelAbove: the "8va" label, else "8vb".
    void DrawOctaveLine(bool showLabel, int32_t x, int32_t clipLeft, int32_t clipRight, int32_t x1,
                        bool labelAbove, int32_t code);
    void DrawTrill(bool showSign, int32_t x, int32_t clipLeft, int32_t clipRight, int32_t x1, int32_t code,
                   uint8_t accidental);
    // crescendo: the word "crescendo", else "decrescendo".
    void DrawHairpinWord(int32_t x, int32_t code, bool crescendo, uint32_t flags, bool showExtension,
                         int32_t startX, int32_t clipLeft, int32_t clipRight, int32_t endX);
    void DrawHairpinText(int32_t x, int32_t code, std::string_view text, uint32_t flags, bool showExtension,
                         int32_t startX, int32_t clipLeft, int32_t clipRight, int32_t endX);
    // wordCode: 3 "accel.", 4 "decel.", 9 "rit."; other codes draw no word.
    void DrawTempoChangeWord(int32_t x, int32_t code, int32_t wordCode, uint32_t flags, bool showExtension,
                             int32_t startX, int32_t clipLeft, int32_t clipRight, int32_t endX);
    void DrawTempoChangeText(int32_t x, int32_t code, std::string_view text, uint32_t flags,
                             bool showExtension, int32_t startX, int32_t clipLeft, int32_t clipRight,
                             int32_t endX);
    // openAtEnd: the hairpin opens at x1 (crescendo), else at x0.
    void DrawHairpin(int32_t x0, int32_t clipLeft, int32_t clipRight, int32_t x1, bool openAtEnd,
                     int32_t code0, int32_t code1);
    void DrawGlissando(int32_t x0, int32_t code0, int32_t x1, int32_t code1, int32_t clipLeft,
                       int32_t clipRight);
    // The sloped pedal line: down at x0, up the slope to x1, down again.
    void DrawPedalBracket(int32_t x0, int32_t clipLeft, int32_t clipRight, int32_t x1, int32_t code0,
                          int32_t code1);
    // The notched pedal bracket; changes are page-unit offsets of the pedal changes from the clip left.
    void DrawPedalLine(int32_t x0, int32_t clipLeft, int32_t clipRight, int32_t x1, int32_t code0,
                       int32_t code1, std::span<const int32_t> changes);
    // shape 0 and 1 a bracket, 2 a curve, 3 the number alone; inner puts the number on the notes' side.
    void DrawTupletBracket(int32_t x0, int32_t startCode, int32_t clipLeft, int32_t clipRight, int32_t x1,
                           int32_t endCode, std::string_view text, int32_t shape, bool small, bool inner);

    // Beams and curves (ScorePainterBeams.cpp). A beam line is described by its top edge at x (code) and its
    // rise over length.
    void DrawBeamBand(int32_t length, int32_t rise, int32_t x, int32_t clipLeft, int32_t clipRight,
                      int32_t code, bool small, bool inset);
    // upward: the bands stack up from half a distance above the code (stems down), else down from the code.
    void DrawBeams(int32_t count, int32_t length, int32_t rise, int32_t x, int32_t clipLeft,
                   int32_t clipRight, int32_t code, bool upward, bool small);
    void DrawTremoloBeams(int32_t count, int32_t length, int32_t rise, int32_t x, int32_t clipLeft,
                          int32_t clipRight, int32_t code, bool upward);
    // Four (x, code) points of a cubic curve: x0, code0, x1, code1, ...
    void DrawSlurCurve(std::span<const int32_t, 8> points, int32_t clipLeft, int32_t clipRight);

    // Line widths of the staff drawing in device pixels.
    int32_t ThinLine() const;
    int32_t ThickLine() const;

private:
    // The pen and text colour selected in the drawing context now.
    DcPen CurrentPen() const;
    ColorRef CurrentTextColour() const;
    // Saves the clip in force and narrows it to the device rectangle (viewport origin added); EndClip
    // restores the saved clip.
    void BeginClip(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void EndClip();
    // The extension line and word of DrawHairpinWord and its siblings; draw is called for the word.
    template <typename DrawWord>
    void DrawWordLine(int32_t x, int32_t code, uint32_t flags, bool showExtension, int32_t startX,
                      int32_t clipLeft, int32_t clipRight, int32_t endX, int32_t gap, DrawWord draw);

    // Prepares the font cache for the current staff's spacing (or the given one).
    void PrepareFonts(int32_t spacing = -1);
    const PainterStaffRecord* RecordAt(uint32_t page, uint32_t staff) const;
    // The record of the current staff moved by a position word's selector, with the offset beyond the page.
    const PainterStaffRecord* SelectorRecord(int32_t selectorBits, int32_t& extra) const;
    bool StaffShownAt(const PainterStaffRecord& record, int32_t xDevice) const;
    void DrawBarlineStroke(int32_t x, int32_t width, bool atStart);
    void DrawRepeatDots(int32_t x);
    void DrawEndingHook(int32_t x, int32_t lineLength);

    CMusicFontCache m_fontCache;
    double m_zoom = 100.0;
    int32_t m_canvasBottom = 0;
    int32_t m_canvasRight = 0;
    IDrawContext* m_dc = nullptr;
    bool m_monochrome = false;
    bool m_printing = false;
    int32_t m_symbolLineWidth = 1;
    int32_t m_referenceSpacing = 0x7FFFFFFF;
    int32_t m_pageGap = 457;
    bool m_rehearsalLetters = false;
    bool m_colourByVoice = true;
    std::vector<DcPen> m_penStack;
    std::vector<ColorRef> m_brushStack;
    std::vector<ColorRef> m_textColourStack;
    std::vector<RasterMode> m_rop2Stack;
    ColorRef m_defaultColour = 0;
    ColorRef m_colours[18] = {};
    uint32_t m_currentPage = 0;
    uint32_t m_currentStaff = 0xFFFFFFFF;
    const CStaffLine* m_currentStaffLine = nullptr;
    std::map<const CStaffLine*, std::pair<uint32_t, uint32_t>> m_staffLineIndex;
    std::map<const CScorePage*, uint32_t> m_pageIndex;
    std::vector<PainterPageRecord> m_pages;
    const CETextStyleMgr* m_textStyles = nullptr;
    std::vector<int32_t> m_originStack;
    int32_t m_originX = 0;
    int32_t m_originY = 0;
    int32_t m_nextPageX = 0;
    int32_t m_nextPageY = 0;
    int32_t m_rowHeight = 0;
    int32_t m_pagesInRow = 0;
    uint32_t m_layoutMode = 0;
    IPropertiesOwner* m_programSettings = nullptr;
};
