#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/DrawContext.h"
#include "platform/LogFont.h"

class CScorePainter;
struct CGuitarChordData;

// Draws a guitar chord symbol: its name and, by appearance, a fretboard diagram (a grid of strings and frets
// with finger dots, open-string circles, muted-string crosses, barre arcs and a base-fret label). The symbol
// builds one from its description, name, name font and colour and hands it to CScorePainter::DrawGuitarChord,
// which supplies the context, the device position and the zoom.
//
// Sizes scale with size percent × zoom (× 28.35 in unit mode 1, the mode symbols use). The description is
// only read: a geometry nibble of 0 is drawn as 6 strings or 5 fret rows and stays 0 in the score.
class CGuitarChordChunkDrawer {
public:
    // Appearances: name and fretboard, fretboard only, name only, nothing.
    static constexpr int32_t kNameAndFrets = 0;
    static constexpr int32_t kFretsOnly = 1;
    static constexpr int32_t kNameOnly = 2;
    static constexpr int32_t kNothing = 3;

    CGuitarChordChunkDrawer(const CGuitarChordData* chord, std::string name, const tagLogFont& nameFont,
                            ColorRef chordColour, int32_t unitMode = 1);
    virtual ~CGuitarChordChunkDrawer() = default;

    // Draws at device (x, y): the grid centred on x with its bottom fret line on y, the name above it (or at
    // y alone). xs and ys, when given, receive the strings' x and the fret lines' y. Flags 0x08 draw the name
    // in the chord colour, 0x80 force black.
    void Draw(IDrawContext* dc, CScorePainter* painter, int32_t x, int32_t y, int32_t size, double zoom,
              std::vector<int32_t>* xs, std::vector<int32_t>* ys, ColorRef gridColour, ColorRef markColour,
              uint32_t flags, int32_t appearance);

    // Strings and fret rows as drawn (6 and 5 for a nibble of 0).
    int32_t GetStringCount() const;
    int32_t GetRowCount() const;

private:
    // size × p × z / 100.
    double S(double p) const;
    int32_t Column() const;
    int32_t Row() const;
    int32_t LineWidth() const;
    void DrawGrid(int32_t strings, int32_t rows);
    // A line of the thickness: one pixel below 2, else a filled rectangle above the y (horizontal) or right
    // of the x (vertical).
    void DrawThickLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t thickness);
    void DrawFingerDot(int32_t string, int32_t fret);
    void DrawOpenCircle(int32_t string);
    void DrawCross(int32_t string);
    void DrawBarre(int32_t first, int32_t last, int32_t fret, int32_t strings);
    void DrawBaseFret(int32_t strings);
    void DrawName(CScorePainter* painter, int32_t strings, bool aboveDiagram);

    int32_t m_unitMode;
    const CGuitarChordData* m_chord;
    std::string m_name;
    tagLogFont m_nameFont;
    ColorRef m_chordColour;
    IDrawContext* m_dc = nullptr;
    double m_zoom = 100.0;
    int32_t m_size = 100;
    int32_t m_x0 = 0;
    int32_t m_top = 0;
    ColorRef m_gridColour = 0;
    ColorRef m_markColour = 0;
    ColorRef m_textColour = 0;
};
