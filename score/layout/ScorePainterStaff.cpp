// CScorePainter: staff lines, notes, clefs, signatures, rests and barlines of one measure.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/Arithmetic.h"
#include "score/layout/ScorePainter.h"
#include "score/model/StemArticulations.h"

namespace {

// Draws the contents of one measure on the current staff. Callers pass layout x values and
// vertical places, which DevX, StaffPosToY (whole steps) and PosCodeToY (finer codes) turn into
// pixels; glyphs then go to the font cache after PrepareFonts, while lines, stems and barlines are
// filled as rectangles. Steps are half spaces and grow upwards, device y grows downwards. Methods
// that prepare another font size set the staff's own size again before they return. Barlines
// differ from the rest: their strokes and repeat dots run over the system's staves, starting from
// the current one, and skip staves hidden at that x.
constexpr int32_t kMiddleLine = 0x8004;
// Three steps outside a five-line staff, with the this-staff selector: ornaments never stand nearer.
constexpr int32_t kOrnamentLowestAbove = 0x8800B;
constexpr int32_t kOrnamentHighestBelow = 0x87FFD;
// Ledger lines stop this many steps outside the staff.
constexpr int32_t kLedgerLimit = 50;
// Stored counts that only repeat a glyph stop here.
constexpr int32_t kMaxDots = 8;

// The format must take exactly one int; output beyond 31 characters is cut.
std::string FormatInt(const char* format, int32_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, static_cast<int>(value));
    return buffer;
}

} // namespace

// At least one pixel, so lines do not vanish at small zoom.
int32_t CScorePainter::ThinLine() const {
    return std::max(1, Dev(91));
}
// The floor of three pixels keeps thick strokes distinct from thin ones of one pixel.
int32_t CScorePainter::ThickLine() const {
    return std::max(3, Dev(274));
}

// Paints background, lines and empty mark in that order, so the fill does not cover the lines.
// Line i counts from firstLine upwards, two steps each, and is left out if bit i of hiddenMask is
// set.
void CScorePainter::DrawMeasureStaff(int32_t lines, int32_t firstLine, uint32_t hiddenMask, int32_t width,
                                     bool emptyMark, bool selected, bool error, bool fill) {
    const PainterStaffRecord* r = GetCurrentStaffRecord();
    if (!m_dc || !r)
        return;
    const double x = m_zoom * m_originX / 100;
    const double m = m_zoom * width / 100;
    const int32_t left = static_cast<int32_t>(std::clamp(x, -2e9, 2e9));
    // The sum is cut to whole pixels, not its parts: x = 10.6 and m = 20.6 give 31, where 10 + 20
    // would fall a pixel short of the next measure's start.
    const int32_t right = static_cast<int32_t>(std::clamp(x + m, -2e9, 2e9));
    ColorRef background = m_colours[12];
    bool drawBackground = fill;
    // Selection wins over error, and error over the plain fill. On monochrome or printed output an
    // error changes nothing, and the plain fill applies if it was asked for.
    if (selected) {
        background = m_colours[15];
        drawBackground = true;
    } else if (error && !m_monochrome && !m_printing) {
        background = m_colours[14];
        drawBackground = true;
    }
    if (drawBackground) {
        PushColors(background);
        m_dc->FillRect({left, r->topY, right, StaffPosToY(r->bottomCode)});
        PopChunkColors(1);
    }
    const int32_t thin = ThinLine();
    // The mask has 32 bits, and a shift by 32 or more would be undefined.
    for (int32_t i = 0; i < std::min(lines, 32); ++i) {
        if (hiddenMask & (1u << i))
            continue;
        const int32_t y = StaffPosToY(firstLine + 2 * i) - thin / 2;
        m_dc->FillRect({left, y, ClampToInt32(int64_t{right} + 1), y + thin});
    }
    if (emptyMark) {
        PrepareFonts();
        m_fontCache.DrawMeasureMark(Dev(int64_t{width} / 2 + m_originX), StaffPosToY(kMiddleLine));
    }
}

void CScorePainter::DrawMultiRest(int32_t x, int32_t count) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    PrepareFonts();
    m_fontCache.DrawMultiRestBar(DevX(x), StaffPosToY(kMiddleLine));
    m_fontCache.DrawSlotTextBaselineCentre(DevX(x), StaffPosToY(0x8009), 7, FormatInt("%i", count));
}

// Codes 0 to 2 have a glyph call of their own, so code < 4 is true only for code 3 in the other
// branch. Heads are placed against the edges of a stem w wide around x: with w = 3 a long head
// gets DevX(x) + 2, the others DevX(x) - 1.
void CScorePainter::DrawNoteHead(int32_t x, int32_t code, int32_t position, bool stemSide, int32_t shape) {
    if (!m_dc || !GetCurrentStaffRecord() || code < 0 || code > 9)
        return;
    PrepareFonts();
    const int32_t w = m_symbolLineWidth;
    const int32_t y = StaffPosToY(position);
    if (code < 3)
        m_fontCache.DrawLongHead(DevX(x) - w / 2 + w, y, code, stemSide);
    else
        m_fontCache.DrawNoteHead(DevX(x) - w / 2, y, shape, stemSide, code < 4, w);
}

void CScorePainter::DrawCueHead(int32_t x, int32_t position, int32_t kind) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    PrepareFonts();
    const int32_t w = m_symbolLineWidth;
    m_fontCache.DrawCueHead(DevX(x) - w / 2, StaffPosToY(position), kind != 0, w);
}

// The sign of offset gives the direction: negative hangs the tip below a and runs the stem up to
// b, positive raises it above b and runs the stem down to a. Codes up to 2 get no stem, yet their
// tremolo strokes are still drawn.
void CScorePainter::DrawStem(int32_t x, int32_t code, int32_t a, int32_t b, int32_t offset, bool grace,
                             int32_t tremolo, bool beamed) {
    const PainterStaffRecord* r = GetCurrentStaffRecord();
    if (!m_dc || !r || code < 0 || code > 9)
        return;
    int32_t tip;
    int32_t end;
    // A position code is a step shifted by 8 bits plus 256ths. With a = 0x8004 and offset -0x700
    // the tip is 0x7FFD00, seven steps under a; with b = 0x8004 and offset 0x700 it is 0x800B00,
    // seven steps above b.
    if (offset < 1) {
        tip = PosCodeToY(ClampToInt32(int64_t{offset} + (int64_t{a} << 8)));
        end = StaffPosToY(b);
    } else {
        tip = PosCodeToY(ClampToInt32(int64_t{offset} + (int64_t{b} << 8)));
        end = StaffPosToY(a);
    }
    const int32_t w = m_symbolLineWidth;
    const int32_t left = DevX(x) - w / 2;
    if (code > 2)
        m_dc->FillRect({left, std::min(tip, end), left + w, std::max(tip, end)});
    const bool down = offset < 0;
    // The flag count is code - 4: one for code 5, five for code 9.
    if (code > 4) {
        PrepareFonts();
        if (grace)
            m_fontCache.DrawGraceFlags(left, tip, code - 4, down);
        else
            m_fontCache.DrawFlags(left, tip, code - 4, down);
    }
    // Strokes start from the tip. Under a beam they move one space towards the heads, which is
    // down the page for an upward stem and up for a downward one; an offset of 0 lifts them one
    // space first.
    if (!grace && tremolo > 0) {
        PrepareFonts();
        const int32_t sp = r->spacing;
        int32_t y = tip;
        if (offset == 0)
            y -= sp;
        if (beamed)
            y += offset >= 1 ? sp : -sp;
        m_fontCache.DrawTremoloStrokes(left + w / 2, y, tremolo, down);
    }
}

// Every position gets the same number of dots, three quarters of a space apart: at a spacing of 8
// they stand 0, 6 and 12 pixels from x.
void CScorePainter::DrawDots(int32_t x, int32_t dots, std::span<const int32_t> positions) {
    const PainterStaffRecord* r = GetCurrentStaffRecord();
    if (!m_dc || !r)
        return;
    PrepareFonts();
    const int32_t sp = r->spacing;
    for (int32_t position : positions)
        for (int32_t j = 0; j < std::min(dots, kMaxDots); ++j)
            m_fontCache.DrawDot(DevX(x) + j * sp * 3 / 4, StaffPosToY(position));
}

void CScorePainter::DrawAccidental(int32_t x, int32_t position, uint8_t accidental) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    PrepareFonts();
    m_fontCache.DrawAccidental(DevX(x), StaffPosToY(position), accidental, false);
}

void CScorePainter::DrawSmallAccidental(int32_t x, int32_t position, uint8_t accidental) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    PrepareFonts();
    m_fontCache.DrawSmallAccidental(DevX(x), StaffPosToY(position), accidental, false);
}

// The low and high values are the outermost head positions left and right of the stem. Each ledger
// line is one stroke whose two ends are chosen separately, so a side whose heads do not reach that
// line gets only a short stub of half a space.
void CScorePainter::DrawLedgerLines(int32_t x, int32_t lowLeft, int32_t highLeft, int32_t lowRight,
                                    int32_t highRight, int32_t headKind, int32_t bottomLine,
                                    int32_t topLine) {
    const PainterStaffRecord* r = GetCurrentStaffRecord();
    if (!m_dc || !r)
        return;
    const int32_t sp = r->spacing;
    const int32_t thin = ThinLine();
    const int32_t cx = DevX(x);
    // The clamp bounds the loops below to 25 lines on each side of the staff, whatever positions
    // come in.
    lowLeft = std::max(lowLeft, bottomLine - kLedgerLimit);
    lowRight = std::max(lowRight, bottomLine - kLedgerLimit);
    highLeft = std::min(highLeft, topLine + kLedgerLimit);
    highRight = std::min(highRight, topLine + kLedgerLimit);
    auto draw = [&](int32_t position, int32_t left, int32_t right) {
        const int32_t y = StaffPosToY(position) - thin / 2;
        if (thin > 1)
            m_dc->FillRect({left, y, right, y + thin});
        else
            m_dc->Line(left, y, right, y);
    };
    // Reach of a full side in quarter spaces: at a spacing of 8, kind 1 gives 6 pixels, kind 2
    // gives 14 and the others 12.
    const int32_t k = headKind == 1 ? 3 : headKind == 2 ? 7 : 6;
    const int32_t lowest = std::min(lowLeft, lowRight);
    // With bottomLine 0x8000, lowLeft 0x7FFC and lowRight 0x7FFE, lines fall on 0x7FFE and 0x7FFC;
    // the second lies beyond the right heads, so it is short on the right.
    for (int32_t p = bottomLine - 2; p >= lowest; p -= 2)
        draw(p, p < lowLeft ? cx - sp / 2 : cx - sp * k / 4, p < lowRight ? cx + sp / 2 : cx + sp * k / 4);
    const int32_t highest = std::max(highLeft, highRight);
    for (int32_t p = topLine + 2; p <= highest; p += 2)
        draw(p, p > highLeft ? cx - sp / 2 : cx - sp * 6 / 4, p > highRight ? cx + sp / 2 : cx + sp * 6 / 4);
}

// above and below are cursors: each mark is drawn at its cursor, which then moves outwards, so the
// order of the steps is the stacking order from the chord out. A mark goes above if bit 0x80 is
// set and otherwise below if its placement is positive. The fermata does not need a record, which
// may be null.
void CScorePainter::DrawArticulations(int32_t x, int32_t above, int32_t below,
                                      const CStemArticulations* record, int32_t fermata) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    PrepareFonts();
    const int32_t cx = DevX(x);
    auto mark = [&](int32_t position, int kind, bool variant) {
        m_fontCache.DrawArticulation(cx, StaffPosToY(position), kind, variant);
    };
    auto accidental = [&](int32_t position, uint8_t value) {
        m_fontCache.DrawSmallAccidental(cx, StaffPosToY(position), value, false);
    };
    if (record) {
        const uint8_t upper = record->Get(CStemArticulations::UpperOrnamentAccidental);
        const uint8_t lower = record->Get(CStemArticulations::LowerOrnamentAccidental);
        auto isAbove = [&](int field) { return (record->Get(field) & 0x80) != 0; };
        auto isBelow = [&](int field) { return record->GetPlacement(field) > 0; };
        // Steps 1-4: tenuto, staccato, accent, strong accent.
        struct Simple {
            int field;
            int kind;
            // Extra steps for a mark below the chord. With below at 0x7FFE an accent stands at
            // 0x7FFD and the cursor moves on to 0x7FFB, where a staccato would stand at 0x7FFE and
            // leave 0x7FFC.
            int belowShift;
        };
        for (const Simple& s :
             {Simple{CStemArticulations::Tenuto, 1, 0}, Simple{CStemArticulations::Staccato, 0, 0},
              Simple{CStemArticulations::Accent, 2, 1}, Simple{CStemArticulations::SoftAccent, 3, 1}}) {
            if (isAbove(s.field)) {
                mark(above, s.kind, true);
                above += 2;
            } else if (isBelow(s.field)) {
                mark(below - s.belowShift, s.kind, false);
                below -= 2 + s.belowShift;
            }
        }
        // Step 5: byte 5, the mordent, drawn with the mordent glyph in this step's places.
        if (isAbove(CStemArticulations::Mordent)) {
            // The comparison takes the whole code, so above must carry the same selector as the
            // constant: 0x88009 is raised to 0x8800B, 0x8800D stays.
            above = std::max(above, kOrnamentLowestAbove);
            mark(above, 4, true);
            // The upper accidental stands over the glyph on both sides of the staff. Above, that
            // is the outer side: from 0x8800B the glyph takes 0x8800B, the accidental 0x8800E, and
            // the next mark starts at 0x88010.
            if (upper) {
                accidental(above + 3, upper);
                above += 5;
            } else {
                above += 2;
            }
        } else if (isBelow(CStemArticulations::Mordent)) {
            below = std::min(below, kOrnamentHighestBelow);
            // Below the staff, over the glyph means nearer the staff, so the accidental comes
            // first: from 0x87FFD it takes that step, the glyph 0x87FFA, and the next mark starts
            // at 0x87FF8.
            if (upper) {
                accidental(below, upper);
                below -= 2;
            }
            mark(below - 1, 4, false);
            below -= 3;
        }
        // Step 6: byte 6, the inverted mordent, with the inverted-mordent glyph.
        if (isAbove(CStemArticulations::InvertedMordent)) {
            above = std::max(above, kOrnamentLowestAbove);
            // The lower accidental stands under the glyph, so above the staff it is drawn first
            // and the glyph moves two steps out; below the staff it follows the glyph.
            if (lower) {
                accidental(above, lower);
                above += 2;
            }
            mark(above, 5, true);
            above += 2;
        } else if (isBelow(CStemArticulations::InvertedMordent)) {
            below = std::min(below, kOrnamentHighestBelow);
            mark(below - 1, 5, false);
            if (lower) {
                accidental(below - 3, lower);
                below -= 5;
            } else {
                below -= 3;
            }
        }
        // Step 7: the turn, with the ornament accidentals on both sides.
        if (isAbove(CStemArticulations::Turn)) {
            // With both accidentals and above at 0x800A, the lower one takes 0x800A, the turn
            // 0x800C and the upper one 0x800F, leaving the cursor at 0x8011.
            if (lower) {
                accidental(above, lower);
                above += 2;
            }
            mark(above, 8, true);
            if (upper) {
                accidental(above + 3, upper);
                above += 5;
            } else {
                above += 3;
            }
        } else if (isBelow(CStemArticulations::Turn)) {
            if (upper) {
                accidental(below, upper);
                below -= 2;
            }
            mark(below - 1, 8, false);
            if (lower) {
                accidental(below - 3, lower);
                below -= 5;
            } else {
                below -= 3;
            }
        }
        // Steps 8 and 9: bowing.
        switch (record->Get(CStemArticulations::Bow)) {
        case 255:
            mark(above, 6, true);
            above += 2;
            break;
        case 1:
            mark(below, 6, false);
            below -= 2;
            break;
        case 254:
            mark(above, 7, true);
            above += 2;
            break;
        case 2:
            mark(below, 7, false);
            below -= 2;
            break;
        default:
            break;
        }
    }
    // Step 10: the fermata.
    if (fermata & 0x80) {
        // The upper cursor need not move, since nothing more is stacked above; the lower one does,
        // because a sforzato may follow.
        mark(above, 9, true);
    } else if (fermata > 0) {
        mark(below - 2, 9, false);
        below -= 4;
    }
    // Step 11: sforzato and sforzando below the chord.
    if (record) {
        const uint8_t sforzato = record->Get(CStemArticulations::Sforzato);
        if (sforzato == 1 || sforzato == 2)
            m_fontCache.DrawDynamicMark(cx, StaffPosToY(below - 2), sforzato == 1 ? 11 : 12);
    }
}

// Kinds 6 to 9 are composed from a plain clef and a digit; all other kinds go to the font cache
// unchanged.
void CScorePainter::DrawClef(int32_t kind, int32_t x, int32_t position, bool small) {
    const PainterStaffRecord* r = GetCurrentStaffRecord();
    if (!m_dc || !r)
        return;
    PrepareFonts();
    const int32_t cx = DevX(x);
    const int32_t y = StaffPosToY(position);
    if (kind < 6 || kind > 9) {
        m_fontCache.DrawClef(kind, small, cx, y);
        return;
    }
    // Octave clefs: a G (6, 7) or F (8, 9) clef with an "8" above or below it.
    m_fontCache.DrawClef(kind <= 7 ? 1 : 2, small, cx, y);
    int32_t d = r->spacing;
    // Only the digit's offsets shrink here. At a spacing of 8, kind 7 puts the digit 20 pixels
    // right of and below the clef's point, or 15 when small.
    if (small)
        d = kind == 6 ? d / 2 : d * 3 / 4;
    int32_t ex = cx;
    int32_t ey = y;
    switch (kind) {
    case 6:
        ex = cx + d / 2;
        ey = y - 3 * d;
        break;
    case 7:
        ex = cx + d * 5 / 2;
        ey = y + d * 5 / 2;
        break;
    case 8:
        ex = cx + d / 2;
        ey = y - d;
        break;
    default:
        ex = cx + 2 * d;
        ey = y + 3 * d;
        break;
    }
    m_fontCache.DrawSlotTextBaselineCentre(ex, ey, 2, "8");
}

void CScorePainter::DrawKeySignature(int32_t x, uint8_t accidental, std::span<const int32_t> naturalPositions,
                                     std::span<const int32_t> accidentalPositions) {
    const PainterStaffRecord* r = GetCurrentStaffRecord();
    if (!m_dc || !r)
        return;
    PrepareFonts();
    const int32_t sp = r->spacing;
    // Naturals and accidentals share this cursor, so the new signature follows the cancelled one
    // without a gap. At a spacing of 10 and DevX(x) = 100, two naturals stand at 105 and 115 and
    // the first accidental at 125; an empty list takes no room.
    int32_t cx = DevX(x) + sp / 2;
    for (int32_t position : naturalPositions) {
        m_fontCache.DrawAccidental(cx, StaffPosToY(position), 0x08, false);
        cx += sp;
    }
    for (int32_t position : accidentalPositions) {
        m_fontCache.DrawAccidental(cx, StaffPosToY(position), accidental, false);
        cx += sp;
    }
}

void CScorePainter::DrawTimeSignature(int32_t x, int32_t numerator, int32_t denominator, bool small) {
    const PainterStaffRecord* r = GetCurrentStaffRecord();
    if (!m_dc || !r)
        return;
    if (!small) {
        PrepareFonts();
        m_fontCache.DrawTimeSignature(DevX(x), StaffPosToY(kMiddleLine), numerator, denominator);
        return;
    }
    // A small time signature stands at half size with its centre 1.5 spaces above the top line.
    const int32_t sp = r->spacing;
    PrepareFonts(std::max(1, sp / 2));
    m_fontCache.DrawTimeSignature(DevX(x), r->topY - sp * 3 / 2, numerator, denominator);
    PrepareFonts();
}

void CScorePainter::DrawRest(int32_t x, int32_t code, int32_t position) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    PrepareFonts();
    m_fontCache.DrawRest(DevX(x), StaffPosToY(position), code);
}

// The head sits at the end by the staff and the flags at the far end, so the figure points away
// from the tablature. Its glyphs are prepared at half the staff's size, but the distances use the
// full spacing.
void CScorePainter::DrawTabStem(int32_t x, int32_t code, int32_t dots, bool below) {
    const PainterStaffRecord* r = GetCurrentStaffRecord();
    if (!m_dc || !r || code < 0 || code > 9)
        return;
    const int32_t sp = r->spacing;
    const int32_t w = m_symbolLineWidth;
    const int32_t bottomY = StaffPosToY(r->bottomCode);
    // One and a half spaces long, one space away from the tablature staff; near is the end by the staff.
    const int32_t near = below ? bottomY + sp : r->topY - sp;
    const int32_t far = below ? near + sp * 3 / 2 : near - sp * 3 / 2;
    const int32_t left = DevX(x) - w / 2 + (below ? 0 : sp / 2);
    if (code > 2)
        m_dc->FillRect({left, std::min(near, far), left + w, std::max(near, far)});
    PrepareFonts(std::max(1, sp / 2));
    if (code > 4)
        m_fontCache.DrawFlags(left, far, code - 4, below);
    if (code >= 3)
        m_fontCache.DrawNoteHead(left, near, 0, !below, code == 3, w);
    else
        m_fontCache.DrawLongHead(left, near, code, !below);
    // Dots follow three eighths of a space apart. With spacing 16 and w = 2 they start at left +
    // 14 below the staff and at left + 5 above it, each next one 6 pixels on.
    for (int32_t i = 0; i < std::min(dots, kMaxDots); ++i) {
        if (below)
            m_fontCache.DrawDot(left + w + (i + 1) * sp * 3 / 8 + sp * 5 / 12, near - sp / 6);
        else
            m_fontCache.DrawDot(left + w + (i + 1) * sp * 3 / 8 - sp * 3 / 16, near + (sp + 5) / 6);
    }
    PrepareFonts();
}

// The rest lies one and a half spaces outside the staff at half size. Its first dot is three
// quarters of a space to the right and later ones three eighths apart: 12, 18 and 24 pixels at a
// spacing of 16.
void CScorePainter::DrawTabRest(int32_t x, int32_t code, int32_t dots, bool above) {
    const PainterStaffRecord* r = GetCurrentStaffRecord();
    if (!m_dc || !r || code < 0 || code > 9)
        return;
    const int32_t sp = r->spacing;
    const int32_t y = above ? r->topY - sp * 3 / 2 : StaffPosToY(r->bottomCode) + sp * 3 / 2;
    const int32_t cx = DevX(x) + sp / 2;
    PrepareFonts(std::max(1, sp / 2));
    m_fontCache.DrawRest(cx, y, code);
    for (int32_t i = 0; i < std::min(dots, kMaxDots); ++i)
        m_fontCache.DrawDot(cx + sp * (i + 2) * 3 / 8, y);
    PrepareFonts();
}

void CScorePainter::DrawTabText(int32_t x, int32_t position, std::string_view text) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    PrepareFonts();
    const int32_t cx = DevX(x);
    const int32_t y = StaffPosToY(position);
    // A knock-out in the page colour clears the staff line behind the text, then the text itself.
    PushColors(ColorFor(-1, SymbolState::Erase, 0));
    // The added pixel keeps a margin round the text even where Dev(91) rounds to zero. This pass
    // must come first, or it would wipe out the text.
    m_fontCache.DrawKnockoutText(cx, y, text, 1 + Dev(91));
    PopChunkColors(1);
    m_fontCache.DrawKnockoutText(cx, y, text, 0);
}

void CScorePainter::DrawFretNumber(int32_t x, int32_t position, int32_t fret) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    PrepareFonts();
    const int32_t cx = DevX(x);
    const int32_t y = StaffPosToY(position);
    // Same two passes as DrawTabText: the erase colour with a margin, then the number itself in
    // the colour that was current before.
    PushColors(ColorFor(-1, SymbolState::Erase, 0));
    m_fontCache.DrawFretNumber(cx, y, fret, 1 + Dev(91));
    PopChunkColors(1);
    m_fontCache.DrawFretNumber(cx, y, fret, 0);
}

void CScorePainter::DrawTabFrame(int32_t x0, int32_t code0, int32_t x1, int32_t code1) {
    if (!m_dc || !GetCurrentStaffRecord())
        return;
    PushPen(0x0000AA, Dev(182), PenStyle::Solid);
    m_dc->FrameRect({DevX(x0), PosCodeToY(code0), DevX(x1), PosCodeToY(code1)});
    PopPens(1);
}

// Both ends are drawn in by half a space, so the line does not touch what stands at x0 and x1.
void CScorePainter::DrawConnectingLine(int32_t x0, int32_t code0, int32_t x1, int32_t code1, bool dashed,
                                       int32_t voice, uint32_t flags) {
    const PainterStaffRecord* r = GetCurrentStaffRecord();
    if (!m_dc || !r)
        return;
    const int32_t sp = r->spacing;
    const int32_t ax = DevX(x0) + sp / 2;
    const int32_t ay = PosCodeToY(code0);
    const int32_t bx = DevX(x1) - sp / 2;
    const int32_t by = PosCodeToY(code1);
    PushPen(ColorFor(voice, flags, 0), m_symbolLineWidth, PenStyle::Solid);
    if (!dashed) {
        m_dc->Line(ax, ay, bx, by);
    } else {
        // Dashes and gaps of half a space each, stepped along the longer axis.
        const int64_t dx = int64_t{bx} - ax;
        const int64_t dy = int64_t{by} - ay;
        const int64_t length = std::max(std::llabs(dx), std::llabs(dy));
        // At least one, since a step of zero would divide by zero in the loop.
        const int64_t dash = std::max(1, sp / 2);
        // Equal end points give length 0 and skip the loop, so nothing is divided by it. With dx =
        // 40, dy = 10 and dash = 4 the first dash runs to (4, 1) and the next starts at t = 8. The
        // count stops at 2048 dashes, and a longer line stays bare beyond them.
        for (int64_t t = 0; t < length && t / dash < 4096; t += 2 * dash) {
            const int64_t t1 = std::min(length, t + dash);
            m_dc->Line(ClampToInt32(ax + dx * t / length), ClampToInt32(ay + dy * t / length),
                       ClampToInt32(ax + dx * t1 / length), ClampToInt32(ay + dy * t1 / length));
        }
    }
    PopPens(1);
}

// x is in device pixels, while regions and ranges are layout distances from the record's origin
// and are scaled before comparing. An ossia staff ignores visibleRanges, and a partly hidden staff
// without ranges is shown nowhere.
bool CScorePainter::StaffShownAt(const PainterStaffRecord& record, int32_t xDevice) const {
    // An ossia staff shows only over its ossias, edges included, so barlines and dots stand at their ends.
    if (record.ossia) {
        return std::any_of(record.ossiaRegions.begin(), record.ossiaRegions.end(),
                           [&](const tagOssiaRegion& region) {
                               return xDevice >= Dev(int64_t{region.left} + record.originX) &&
                                      xDevice <= Dev(int64_t{region.right} + record.originX);
                           });
    }
    if (!record.partiallyHidden)
        return true;
    for (const VisibleRange& range : record.visibleRanges)
        if (xDevice >= Dev(int64_t{range.first} + record.originX) &&
            xDevice <= Dev(int64_t{range.second} + record.originX))
            return true;
    return false;
}

// Expects the system's first staff to be current, since its staff count sets the range, cut to the
// staves left on the page. Each shown staff gets one stroke down to its own bottom line, begun at
// its own top line or at that of the staff it joins above; joined strokes overlap on the staves
// between.
void CScorePainter::DrawBarlineStroke(int32_t x, int32_t width, bool atStart) {
    const PainterStaffRecord* first = GetCurrentStaffRecord();
    if (!first)
        return;
    const auto& staffs = m_pages[m_currentPage].staffs;
    const size_t begin = m_currentStaff;
    const size_t count =
        std::min<size_t>(static_cast<size_t>(std::max(1, first->systemStaffCount)), staffs.size() - begin);
    const int32_t thin = ThinLine();
    for (size_t i = 0; i < count; ++i) {
        const PainterStaffRecord& staff = staffs[begin + i];
        if (!StaffShownAt(staff, x))
            continue;
        // How many staves up the stroke begins; 0 keeps it to this staff. At a system's start all
        // shown staves are joined, elsewhere only those with flag 4.
        size_t l = 0;
        if (i > 0 && (atStart || (staff.flags & 4) != 0)) {
            if (StaffShownAt(staffs[begin + i - 1], x)) {
                l = 1;
            } else {
                // Walk up over hidden staves to the first shown one.
                size_t j = i - 1;
                // Away from a system's start each hidden staff on the way needs flag 8 to let the
                // line through. With staff 1 hidden and flagged, staff 2 reaches staff 0 and l
                // becomes 2; if the walk ends without a shown staff, l stays 0.
                while (true) {
                    if (!atStart && (staffs[begin + j].flags & 8) == 0)
                        break;
                    if (j == 0)
                        break;
                    --j;
                    if (StaffShownAt(staffs[begin + j], x)) {
                        l = i - j;
                        break;
                    }
                }
            }
        }
        const PainterStaffRecord& top = staffs[begin + i - l];
        const int32_t bottomY =
            ClampToInt32(staff.topY + (int64_t{staff.topCode} - staff.bottomCode) * staff.spacing / 2);
        m_dc->FillRect({x, top.topY - thin / 2, x + width, bottomY + thin / 2});
    }
}

// The dots lie one and a half and two and a half spaces under the top line, on both sides of the
// middle line of a five-line staff. Fonts are prepared for each staff, as spacings may differ.
void CScorePainter::DrawRepeatDots(int32_t x) {
    const PainterStaffRecord* first = GetCurrentStaffRecord();
    if (!first)
        return;
    const auto& staffs = m_pages[m_currentPage].staffs;
    const size_t begin = m_currentStaff;
    const size_t count =
        std::min<size_t>(static_cast<size_t>(std::max(1, first->systemStaffCount)), staffs.size() - begin);
    for (size_t i = 0; i < count; ++i) {
        const PainterStaffRecord& staff = staffs[begin + i];
        if (!StaffShownAt(staff, x))
            continue;
        const int32_t sp = staff.spacing;
        PrepareFonts(sp);
        // The dot glyph is centred on its x; x is the dots' left edge (a dot is a fifth of a space wide on
        // each side).
        m_fontCache.DrawDot(x + sp / 5, staff.topY + sp + sp / 2);
        m_fontCache.DrawDot(x + sp / 5, staff.topY + 2 * sp + sp / 2);
    }
    PrepareFonts();
}

// First reduces the type to what fits the place in the system, then builds it round x from strokes
// and dots. Types outside 1 to 8 draw nothing.
void CScorePainter::DrawBarline(int32_t type, bool atStart, bool atEnd) {
    if (!m_dc || !GetCurrentStaffRecord() || type < 1 || type > 8)
        return;
    const int32_t x = static_cast<int32_t>(std::clamp(m_zoom * m_originX / 100, -2e9, 2e9));
    const int32_t t1 = ThinLine();
    const int32_t t2 = std::max(1, Dev(182));
    const int32_t gap = std::max(2, Dev(182));
    const int32_t f = std::max(2, (1 + Dev(274)) / 2);
    const int32_t e = std::max(1, (1 + Dev(182)) / 2);
    const int32_t g = std::max(1, (1 + Dev(91)) / 2);
    const int32_t thick = ThickLine();
    // A system opens with a thin line whatever the type, and the rules for its end then no longer
    // match.
    if (atStart && type >= 2)
        type = 1;
    // At a system's end the parts right of x are dropped: 4 becomes a thin line and 6 becomes 5,
    // while 7 and 8 turn into 2 and 3.
    if (atEnd) {
        if (type == 4) {
            DrawBarlineStroke(x, t1, atStart);
            return;
        }
        if (type == 6)
            type = 5;
        else if (type == 7)
            type = 2;
        else if (type == 8)
            type = 3;
    }
    switch (type) {
    case 1:
        DrawBarlineStroke(x, t1, atStart);
        return;
    case 2:
        // The two strokes stand evenly round x: with t1 = 2, t2 = 4, e = 2 and g = 1 they cover x
        // - 3 to x - 2 and x + 2 to x + 3.
        DrawBarlineStroke(x - g - e, t1, atStart);
        DrawBarlineStroke(x + t2 - e, t1, atStart);
        return;
    default:
        break;
    }
    // Every type left here has the thick stroke centred on x; 4 adds a thin one and dots to the
    // right, 3 a thin one to the left, 5 also dots there, 6 both sides. With f = 3, thick = 6, t1
    // = 2 and t2 = gap = 4, type 4 puts the thin stroke at x + 7 and the dots at x + 17.
    DrawBarlineStroke(x - f, thick, atStart);
    if (type == 7 || type == 8)
        type = 4;
    if (type == 4 || type == 6) {
        DrawBarlineStroke(x + f + t2, t1, atStart);
        DrawRepeatDots(x + 2 * t2 + gap + f + t1);
    }
    if (type == 3 || type == 5 || type == 6)
        DrawBarlineStroke(x - f - t1 - t2, t1, atStart);
    if (type == 5 || type == 6)
        DrawRepeatDots(x - 2 * t2 - gap - f - t1);
}

// Reads context and staff record unchecked, so callers test both first, as DrawEndings does. The
// sign of lineLength turns the horizontal line right or left of the upright; to the left it still
// covers the upright's width, which closes the corner.
void CScorePainter::DrawEndingHook(int32_t x, int32_t lineLength) {
    const PainterStaffRecord* r = GetCurrentStaffRecord();
    const int32_t thin = ThinLine();
    const int32_t sp = r->spacing;
    // Four and a quarter spaces above the staff: topY = 100 and a spacing of 8 give 66, and the
    // upright ends at 98.
    const int32_t top = ClampToInt32((int64_t{4} * r->topY - int64_t{17} * sp) / 4);
    m_dc->FillRect({x, top, x + thin, r->topY - sp / 4});
    if (lineLength >= 0)
        m_dc->FillRect({x, top, x + lineLength, top + thin});
    else
        m_dc->FillRect({x + lineLength, top, x + thin, top + thin});
}

// Handles the barline at the measure's origin: an ending that starts there opens to the right, one
// that ends there closes to the left. An opening is left out at a system's end and a closing at
// its start, where that side has no measure.
void CScorePainter::DrawEndings(bool atStart, bool atEnd, uint32_t mask, bool closed) {
    const PainterStaffRecord* r = GetCurrentStaffRecord();
    if (!m_dc || !r)
        return;
    const int32_t x = static_cast<int32_t>(std::clamp(m_zoom * m_originX / 100, -2e9, 2e9));
    const int32_t sp = r->spacing;
    if (mask != 0 && !atEnd) {
        std::string text;
        // Bit n stands for ending n + 1, so a mask of 5 gives " 1. 3.".
        for (int32_t bit = 0; bit < 32; ++bit)
            if (mask & (1u << bit))
                text += FormatInt(" %i.", bit + 1);
        PrepareFonts();
        m_fontCache.DrawSlotTextBaselineLeft(x, r->topY - 2 * sp, 5, text);
        DrawEndingHook(x, 4 * sp);
    }
    if (closed && !atStart)
        DrawEndingHook(x - std::max(1, Dev(182)), -2 * sp);
}

// Centres the number on the measure's left edge, its baseline half a space above the top line.
// Numbers below 1 are not shown.
void CScorePainter::DrawMeasureNumber(int32_t number) {
    const PainterStaffRecord* r = GetCurrentStaffRecord();
    if (!m_dc || !r || number < 1)
        return;
    PrepareFonts();
    m_fontCache.DrawSlotTextBaselineCentre(Dev(m_originX), r->topY - r->spacing / 2, 4,
                                           FormatInt("%i", number));
}
