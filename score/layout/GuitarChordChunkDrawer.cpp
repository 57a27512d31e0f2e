/*
 * Draws a chord diagram and its name from a few proportions of one size. Draw stores the context,
 * zoom, size and colours, then derives the left string m_x0 and the top line m_top; the private
 * drawing methods read these members, so they work only after Draw has set them. The grid goes
 * down first, then each string's marks and barre, then the base-fret label and the name. Pens,
 * brushes, fonts, alignment and text colour changed on the way are put back before each method
 * returns.
 */
#include "score/layout/GuitarChordChunkDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/Arithmetic.h"
#include "score/layout/ScorePainter.h"
#include "score/model/GuitarChordChunk.h"

namespace {
// Layout units per unit of the diagram's sizes at zoom 1 in unit mode 1.
constexpr double kUnitScale = 28.346456692913385;
constexpr int32_t kDefaultStrings = 6;
constexpr int32_t kDefaultRows = 5;
constexpr ColorRef kBlack = 0;
constexpr ColorRef kWhite = 0xFFFFFF;
// String word: bits 0-3 fret, bits 4-5 mark kind, bit 7 a barre starts, bits 8-11 its fret, bits 12-15 the
// string where it ends.
constexpr int32_t kMarkFinger = 1;
constexpr int32_t kMarkMuted = 2;
// A barre longer than this (device pixels) always arches by a quarter of its span.
constexpr int32_t kLongBarre = 96;

// The clamp comes before the cast because converting an out-of-range double to an integer is
// undefined. Rounding goes toward zero, so -22.7 gives -22 and a negative length mirrors its
// positive twin.
int32_t Trunc(double v) {
    return ClampToInt32(int64_t(std::trunc(std::clamp(v, -2147483648.0, 2147483647.0))));
}

int32_t Ceil(double v) {
    return ClampToInt32(int64_t(std::ceil(std::clamp(v, -2147483648.0, 2147483647.0))));
}

// Restores the pen and brush selected before, whatever the drawing in between selected.
class CPenBrushScope {
public:
    // Selecting returns the former pen and brush, which the destructor selects again. Copying is
    // deleted because a second destructor would restore them twice.
    CPenBrushScope(IDrawContext* dc, const DcPen& pen, ColorRef brush)
        : m_dc(dc), m_pen(dc->SelectPen(pen)), m_brush(dc->SelectBrush(brush)) {}
    ~CPenBrushScope() {
        m_dc->SelectPen(m_pen);
        m_dc->SelectBrush(m_brush);
    }
    CPenBrushScope(const CPenBrushScope&) = delete;
    CPenBrushScope& operator=(const CPenBrushScope&) = delete;

private:
    IDrawContext* m_dc;
    DcPen m_pen;
    ColorRef m_brush;
};

} // namespace

// The chord is kept as a pointer, not copied, so the description must outlive the drawer's use;
// the name and font are the drawer's own.
CGuitarChordChunkDrawer::CGuitarChordChunkDrawer(const CGuitarChordData* chord, std::string name,
                                                 const tagLogFont& nameFont, ColorRef chordColour,
                                                 int32_t unitMode)
    : m_unitMode(unitMode), m_chord(chord), m_name(std::move(name)), m_nameFont(nameFont),
      m_chordColour(chordColour) {}

int32_t CGuitarChordChunkDrawer::GetStringCount() const {
    const int32_t strings = m_chord ? m_chord->GetStringCount() : 0;
    return strings == 0 ? kDefaultStrings : strings;
}

int32_t CGuitarChordChunkDrawer::GetRowCount() const {
    const int32_t rows = m_chord ? m_chord->GetFretCount() : 0;
    return rows == 0 ? kDefaultRows : rows;
}

// At size 100, zoom 4 and unit mode 1, z is about 113.39, so S(0.18) is 20.4 and S(0.20) is 22.7:
// columns of 20 and rows of 22 pixels. The examples below use these numbers.
double CGuitarChordChunkDrawer::S(double p) const {
    const double z = m_unitMode == 1 ? m_zoom * kUnitScale : m_zoom;
    return m_size * p * z / 100;
}

int32_t CGuitarChordChunkDrawer::Column() const {
    return Trunc(S(0.18));
}

int32_t CGuitarChordChunkDrawer::Row() const {
    return Trunc(S(0.20));
}

int32_t CGuitarChordChunkDrawer::LineWidth() const {
    return Ceil(S(0.005));
}

void CGuitarChordChunkDrawer::Draw(IDrawContext* dc, CScorePainter* painter, int32_t x, int32_t y,
                                   int32_t size, double zoom, std::vector<int32_t>* xs,
                                   std::vector<int32_t>* ys, ColorRef gridColour, ColorRef markColour,
                                   uint32_t flags, int32_t appearance) {
    if (!dc || !m_chord)
        return;
    m_dc = dc;
    m_zoom = zoom;
    m_size = size;
    m_gridColour = gridColour;
    m_markColour = markColour;
    // Both flags touch only the text colour. 0x80 is tested last, so it wins over 0x08.
    m_textColour = (flags & 0x08) ? m_chordColour : gridColour;
    if (flags & 0x80)
        m_textColour = kBlack;

    const int32_t strings = GetStringCount();
    const int32_t rows = GetRowCount();
    const int32_t column = Column();
    const int32_t row = Row();
    m_x0 = ClampToInt32(int64_t(x) - Trunc((strings - 1) * 0.5 * column));
    m_top = ClampToInt32(int64_t(y) + int64_t(Trunc(S(-0.20))) * (rows - 1));
    // The positions are filled in before the appearance is looked at, so a caller gets them even
    // when no diagram is drawn. Old contents are dropped.
    if (xs) {
        xs->clear();
        for (int32_t s = 0; s < strings; ++s)
            xs->push_back(ClampToInt32(int64_t(m_x0) + int64_t(s) * column));
    }
    if (ys) {
        ys->clear();
        for (int32_t k = 0; k < rows; ++k)
            ys->push_back(ClampToInt32(int64_t(m_top) + int64_t(k) * row));
    }

    if (appearance == kNameAndFrets || appearance == kFretsOnly) {
        DrawGrid(strings, rows);
        for (int32_t s = 0; s < strings; ++s) {
            // The word 0x13 is a finger dot at fret 3, 0x10 an open circle and 0x20 a cross.
            // 0x5180 has no mark but starts a barre at fret 1 that ends at string 5.
            const uint16_t word = m_chord->strings[size_t(s)];
            const int32_t fret = word & 0x0F;
            const int32_t mark = (word >> 4) & 0x03;
            // The row count is the number of fret lines, so five rows leave four spaces: fret 4
            // still fits, and a higher one is left out rather than drawn below the grid.
            if (mark != 0 && fret < rows) {
                if (fret != 0)
                    DrawFingerDot(s, fret);
                else if (mark == kMarkFinger)
                    DrawOpenCircle(s);
                else if (mark == kMarkMuted)
                    DrawCross(s);
            }
            const int32_t barreFret = (word >> 8) & 0x0F;
            if ((word & 0x80) && barreFret < rows)
                DrawBarre(s, (word >> 12) & 0x0F, barreFret, strings);
        }
        DrawBaseFret(strings);
    }
    if (appearance == kNameAndFrets)
        DrawName(painter, strings, true);
    else if (appearance == kNameOnly)
        DrawName(painter, strings, false);
}

// Meant for horizontal and vertical lines only: anything with differing y values is filled as an
// upright bar starting at x0.
void CGuitarChordChunkDrawer::DrawThickLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                            int32_t thickness) {
    if (thickness < 2) {
        m_dc->Line(x0, y0, x1, y1);
        return;
    }
    if (y0 == y1)
        m_dc->FillRect({std::min(x0, x1), y0 - thickness, std::max(x0, x1), y0});
    else
        m_dc->FillRect({x0, std::min(y0, y1), x0 + thickness, std::max(y0, y1)});
}

void CGuitarChordChunkDrawer::DrawGrid(int32_t strings, int32_t rows) {
    // Pen and brush share one colour, so thin lines and filled bars look alike.
    CPenBrushScope scope(m_dc, DcPen{m_gridColour, 1, PenStyle::Solid}, m_gridColour);
    const int32_t column = Column();
    const int32_t step = std::abs(Trunc(S(-0.20)));
    const int32_t line = LineWidth();
    // A string's thickness grows to the right of its x, so the fret lines run one line width
    // further to cover the last string.
    const int32_t right = ClampToInt32(int64_t(m_x0) + int64_t(strings - 1) * column + line);
    // The top line stands for the nut and is heavier: 4 pixels against 1 in the example.
    DrawThickLine(m_x0, m_top, right, m_top, Ceil(S(0.03)));
    for (int32_t k = 1; k < rows; ++k) {
        const int32_t y = ClampToInt32(int64_t(m_top) + int64_t(k) * step);
        DrawThickLine(m_x0, y, right, y, line);
    }
    const int32_t bottom = ClampToInt32(int64_t(m_top) + int64_t(rows - 1) * step);
    for (int32_t s = 0; s < strings; ++s) {
        const int32_t x = ClampToInt32(int64_t(m_x0) + int64_t(s) * column);
        DrawThickLine(x, m_top, x, bottom, line);
    }
}

void CGuitarChordChunkDrawer::DrawFingerDot(int32_t string, int32_t fret) {
    CPenBrushScope scope(m_dc, DcPen{m_markColour, 1, PenStyle::Solid}, m_markColour);
    const int32_t line = LineWidth();
    const int32_t radius = Ceil(S(0.05));
    const int32_t cx = ClampToInt32(int64_t(m_x0) + int64_t(string) * Column() + line / 2);
    // Half a row above its fret line places the dot in the middle of the space. Fret 2 gives 1.5 ×
    // 22 - 0.5, truncated to 32, plus a nudge of 2: 34 below the top line, between the lines at 22
    // and 44.
    const int32_t cy =
        ClampToInt32(int64_t(m_top) + Trunc((fret - 0.5) * Row() - line * 0.5) + Ceil(S(0.01)));
    m_dc->Ellipse({cx - radius, cy - radius, cx + radius, cy + radius});
}

void CGuitarChordChunkDrawer::DrawOpenCircle(int32_t string) {
    const int32_t line = LineWidth();
    // The white brush makes the circle look hollow, while the pen takes the mark colour at grid
    // line width.
    CPenBrushScope scope(m_dc, DcPen{m_markColour, line, PenStyle::Solid}, kWhite);
    const int32_t radius = Ceil(S(0.05));
    const int32_t cx = ClampToInt32(int64_t(m_x0) + int64_t(string) * Column() + line / 2);
    // The centre sits above the top line by more than radius and nut thickness together, so the
    // circle stays clear of the grid.
    const int32_t cy = ClampToInt32(int64_t(m_top) - Ceil(S(0.12)) + Ceil(S(0.01)));
    m_dc->Ellipse({cx - radius, cy - radius, cx + radius, cy + radius});
}

void CGuitarChordChunkDrawer::DrawCross(int32_t string) {
    const int32_t line = LineWidth();
    CPenBrushScope scope(m_dc, DcPen{m_markColour, line, PenStyle::Solid}, m_markColour);
    const int32_t r = Ceil(S(0.05));
    const int32_t cx = ClampToInt32(int64_t(m_x0) + int64_t(string) * Column() + line / 2);
    const int32_t cy = ClampToInt32(int64_t(m_top) - Ceil(S(0.12)));
    // A one-pixel pen leaves out a line's end point: one pixel more reaches it.
    const int32_t more = line <= 1 ? 1 : 0;
    m_dc->Line(cx - r, cy - r, cx + r + more, cy + r + more);
    m_dc->Line(cx - r, cy + r, cx + r + more, cy - r - more);
}

void CGuitarChordChunkDrawer::DrawBarre(int32_t first, int32_t last, int32_t fret, int32_t strings) {
    // An end beyond the last string is cut back to it. A barre that would then cover fewer than
    // two strings, such as one with end 0, is not drawn.
    last = std::min(last, strings - 1);
    if (first >= last)
        return;
    CPenBrushScope scope(m_dc, DcPen{m_markColour, 1, PenStyle::Solid}, m_markColour);
    const int32_t column = Column();
    const int32_t row = Row();
    const int64_t xa = int64_t(m_x0) + int64_t(first) * column;
    const int64_t xb = int64_t(m_x0) + int64_t(last) * column;
    const int64_t span = xb - xa;
    // The ends lie midway between two fret lines; for fret 0 that is half a row above the top
    // line.
    const int64_t ym = int64_t(fret) * row + m_top - row / 2;
    int64_t lift = row / 2;
    // Strings 0 to 5 span 100, so at fret 1 the lift is the larger of 11 and 25. Only a short
    // barre at fret 0 keeps the plain half row.
    if (fret != 0 || span > kLongBarre)
        lift = std::max<int64_t>(row / 2, span / 4);
    // The curves share their end points while each one's control points lie a pixel higher and
    // closer together, so the arc is thin at the ends and thick in the middle. A low arc gets
    // fewer curves.
    const int curves = lift < 4 ? 3 : 5;
    for (int i = 0; i < curves; ++i) {
        const int64_t c1 = xa + span / 3 + i;
        const int64_t c2 = xb - span / 3 - i;
        const int64_t yc = ym - lift - i;
        m_dc->PolyBezier({{ClampToInt32(xa), ClampToInt32(ym)},
                          {ClampToInt32(c1), ClampToInt32(yc)},
                          {ClampToInt32(c2), ClampToInt32(yc)},
                          {ClampToInt32(xb), ClampToInt32(ym)}});
    }
}

void CGuitarChordChunkDrawer::DrawBaseFret(int32_t strings) {
    const int32_t baseFret = m_chord->baseFret & 0x0F;
    // A diagram starting at fret 0 or 1 needs no label.
    if (baseFret <= 1)
        return;
    const int32_t column = Column();
    tagLogFont font = m_nameFont;
    font.height = Trunc(column * 212.8 / 100);
    font.charSet = 1;
    const DcFontHandle handle = m_dc->CreateFont(font);
    if (handle == 0)
        return;
    const DcFontHandle previousFont = m_dc->SelectFont(handle);
    const uint32_t previousAlign = m_dc->SetTextAlign(TextAlign::Baseline | TextAlign::Left);
    const ColorRef previousColour = m_dc->SetTextColor(m_textColour);
    char text[16];
    std::snprintf(text, sizeof text, "%dfr.", baseFret);
    const std::u32string label = Utf8ToCodePoints(text);
    GlyphMetrics metrics;
    int32_t y = m_top;
    // Lowering the baseline by half the first digit's height centres that digit on the top line: a
    // height of 12 moves it down 6. Without metrics the baseline stays on the line.
    if (m_dc->GetGlyphMetrics(label[0], metrics))
        y = ClampToInt32(int64_t(m_top) + metrics.blackBoxHeight / 2);
    // The label starts half a column right of the last string: 110 from m_x0, where that string is
    // at 100.
    m_dc->TextOut(ClampToInt32(int64_t(m_x0) + Trunc((strings - 0.5) * column)), y, label);
    m_dc->SetTextColor(previousColour);
    m_dc->SetTextAlign(previousAlign);
    // The former font is selected again before the new one is deleted, so the context never holds
    // a deleted font.
    m_dc->SelectFont(previousFont);
    m_dc->DeleteFont(handle);
}

void CGuitarChordChunkDrawer::DrawName(CScorePainter* painter, int32_t strings, bool aboveDiagram) {
    if (m_name.empty())
        return;
    const int32_t column = Column();
    const int32_t row = Row();
    // The middle of the strings: 2.5 columns, or 50 pixels, from the left one for six strings,
    // plus one pixel.
    const int32_t x = ClampToInt32(int64_t(m_x0) + Trunc((strings * 0.5 - 0.5) * column) + 1);
    const int32_t y = aboveDiagram ? ClampToInt32(int64_t(m_top) - Trunc(1.5 * row))
                                   : ClampToInt32(int64_t(m_top) + 4 * int64_t(row));
    const ColorRef previousColour = m_dc->SetTextColor(m_textColour);
    if (painter) {
        // The font cache replaces "b" and "#" with the music font's flat and sharp.
        painter->GetFontCache().DrawChordName(x, y, m_name, aboveDiagram);
    } else {
        tagLogFont font = m_nameFont;
        // The font height may be negative, hence the absolute value. A height of -13 with a column
        // of 20 gives 53, so the name grows with the diagram.
        font.height = Trunc(std::abs(m_nameFont.height / 13.0) * 266 * column / 100);
        const DcFontHandle handle = m_dc->CreateFont(font);
        if (handle != 0) {
            const DcFontHandle previousFont = m_dc->SelectFont(handle);
            const uint32_t previousAlign = m_dc->SetTextAlign(TextAlign::Baseline | TextAlign::Center);
            m_dc->TextOut(x, y, Utf8ToCodePoints(m_name));
            m_dc->SetTextAlign(previousAlign);
            m_dc->SelectFont(previousFont);
            m_dc->DeleteFont(handle);
        }
    }
    // Reached on both paths, including when no font could be created, so the caller's text colour
    // comes back in each case.
    m_dc->SetTextColor(previousColour);
}
