#!/usr/bin/python3
"""Builds the music font Velmor11 from Bravura (SMuFL) and Liberation Sans Bold.

Usage: build_music_font.py BRAVURA_DIR LIBERATION_SANS_BOLD OUTPUT_TTF OUTPUT_LICENCE

BRAVURA_DIR holds bravura.otf, metadata.json and LICENSE.txt (npm package @vexflow-fonts/bravura).
Every glyph the program draws gets its character code c at U+F000 + c. Each entry below names the SMuFL
source glyphs by name and code point; the outline box of every source glyph is checked against the box that
metadata.json registers for that name, so a wrong code point stops the build.

Geometry: one staff space is 250 units (SMuFL: a quarter of the 1000-unit em). The cell (ascent + descent)
is 1600 units = 6.4 spaces, so a font created with cell height s * 480 / 75 pixels has a staff space of s
pixels. Ascent 850, descent 750: a bottom-aligned down flag then has its baseline exactly at the stem tip.

Two runs give identical bytes: every timestamp is fixed and nothing depends on the clock or on dict order.
"""

import json
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

SPACE = 250  # units per staff space
ASCENT = 850
DESCENT = 750
FAMILY = "Velmor11"
# 2020-01-01 00:00:00 UTC in seconds since 1904-01-01, the head table's epoch.
FIXED_TIME = 3660681600
BOX_TOLERANCE = 3  # units; metadata.json rounds its boxes to 1/250 of a space

# Horizontal placement of an entry in its advance:
#   LEFT   keep the source's x and advance (drawn baseline-left from the glyph origin)
#   CENTRE ink centred in the advance (drawn baseline-centre, top-centre or bottom-centre)
#   HEAD   ink starts at 0 and the advance ends at the ink's right edge (heads drawn left- or right-aligned)
LEFT, CENTRE, HEAD = "left", "centre", "head"


def C(name, codepoint, scale=1.0, dx=0.0, dy=0.0, rotate=False):
    """One source component: SMuFL name and code point, scale, then shift in staff spaces (y up)."""
    return {"name": name, "cp": codepoint, "scale": scale, "dx": dx, "dy": dy, "rotate": rotate}


def E(code, components, align, comment, frame=None):
    return {"code": code, "components": components, "align": align, "comment": comment, "frame": frame}


ACCIDENTALS = [
    ("accidentalSharp", 0xE262),
    ("accidentalDoubleSharp", 0xE263),
    ("accidentalFlat", 0xE260),
    ("accidentalDoubleFlat", 0xE264),
    ("accidentalNatural", 0xE261),
]
PAREN_LEFT = ("accidentalParensLeft", 0xE26A)
PAREN_RIGHT = ("accidentalParensRight", 0xE26B)


def parenthesised(name, cp, scale):
    """An accidental between the parenthesis glyphs, composed left to right with a small gap."""
    return [
        C(PAREN_LEFT[0], PAREN_LEFT[1], scale),
        C(name, cp, scale, dx=0.62 * scale),
        C(PAREN_RIGHT[0], PAREN_RIGHT[1], scale, dx=0.0, dy=0.0),  # dx filled in by layout_parentheses
    ]


def tremolo_shift(strokes):
    # DrawTremoloStrokes puts the cell's top (stem up) or bottom (stem down) relative to the stem tip; this
    # shift puts the strokes' centre equally far inside the stem in both cases.
    return (0.5 * strokes - 0.6) / 2


TABLE = {}


def add(entry, code, components, align, comment, frame=None):
    TABLE[entry] = E(code, components, align, comment, frame)


# Digits: DrawTimeSignature draws them baseline-centre on the middle line (numerator) and on the bottom line
# (denominator); SMuFL centres them on their origin, so they rise by one space to fill the two spaces above.
for d in range(10):
    add(d, 0x30 + d, [C("timeSig%d" % d, 0xE080 + d, dy=1.0)], CENTRE, "DrawTimeSignature digit")
# Heads: DrawNoteHead / DrawLongHead put the baseline half a space (plus one pixel) below the head's centre.
add(10, 0x45, [C("noteheadDoubleWhole", 0xE0A0, dy=0.75)], HEAD, "DrawLongHead code 1 (baseline 3/4 below)")
add(11, 0x44, [C("noteheadWhole", 0xE0A2, dy=0.5)], HEAD, "DrawLongHead code 2; metronome whole note")
add(12, 0x4F, [C("noteheadHalf", 0xE0A3, dy=0.5)], HEAD, "DrawNoteHead open head")
add(13, 0x4D, [C("noteheadBlack", 0xE0A4, dy=0.5)], HEAD, "DrawNoteHead filled head")
# Flags: DrawFlags draws up flags baseline-left at the tip + 3s (SMuFL's origin is the tip) and down flags
# bottom-left at the tip + 3s, which with a 3-space descent is a baseline at the tip.
for i, (up, down) in enumerate([(0xE240, 0xE241), (0xE242, 0xE243), (0xE244, 0xE245), (0xE246, 0xE247),
                                (0xE248, 0xE249)]):
    value = ["8th", "16th", "32nd", "64th", "128th"][i]
    add(14 + i, 0x46 + i, [C("flag%sUp" % value, up, dy=3.0)], LEFT, "DrawFlags stem up, %d flags" % (i + 1))
    add(19 + i, 0x54 + i, [C("flag%sDown" % value, down)], LEFT, "DrawFlags stem down, %d flags" % (i + 1))
# Clefs stand on their line as SMuFL registers them (DrawClef, baseline-left at the clef's line).
add(24, 0x6F, [C("gClef", 0xE050)], LEFT, "DrawClef G")
add(25, 0x70, [C("fClef", 0xE062)], LEFT, "DrawClef F")
add(26, 0x71, [C("cClef", 0xE05C)], LEFT, "DrawClef C")
add(27, 0x6C, [C("gClefChange", 0xE07A)], LEFT, "DrawClef small G")
add(28, 0x6D, [C("fClefChange", 0xE07C)], LEFT, "DrawClef small F")
add(29, 0x6E, [C("cClefChange", 0xE07B)], LEFT, "DrawClef small C")
# Accidentals keep SMuFL's position on their line (DrawAccidental, baseline-centre at the position).
for i, (name, cp) in enumerate(ACCIDENTALS):
    plain_code = [0x72, 0x73, 0x74, 0x75, 0x76][i]
    paren_code = [0xA0, 0xA1, 0xA2, 0xA3, 0xA4][i]
    add(31 + 2 * i, plain_code, [C(name, cp)], CENTRE, "DrawAccidental " + name)
    add(32 + 2 * i, paren_code, parenthesised(name, cp, 1.0), CENTRE, "DrawAccidental " + name + " in parentheses")
    add(95 + i, 0xA5 + i, [C(name, cp, 0.7)], CENTRE, "DrawSmallAccidental " + name)
    add(100 + i, 0xAA + i, parenthesised(name, cp, 0.7), CENTRE, "DrawSmallAccidental " + name + " in parentheses")
# Time signatures: DrawTimeSignature draws them baseline-centre one space below the middle line.
add(41, 0x6A, [C("timeSigCommon", 0xE08A, dy=1.0)], CENTRE, "DrawTimeSignature common time")
add(42, 0x6B, [C("timeSigCutCommon", 0xE08B, dy=1.0)], CENTRE, "DrawTimeSignature cut time; DrawRest code 0")
# Rests: DrawRest lowers the baseline per value so SMuFL's rest lands where the painter puts the middle line.
rests = [("restDoubleWhole", 0xE4E2, 0.0), ("restWhole", 0xE4E3, 0.0), ("restHalf", 0xE4E4, 0.0),
         ("restQuarter", 0xE4E5, 1.5), ("rest8th", 0xE4E6, 1.0), ("rest16th", 0xE4E7, 1.5),
         ("rest32nd", 0xE4E8, 1.5), ("rest64th", 0xE4E9, 1.5), ("rest128th", 0xE4EA, 2.0)]
for i, (name, cp, shift) in enumerate(rests):
    code = [0x62, 0x61, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69][i]
    add(43 + i, code, [C(name, cp, dy=shift)], LEFT, "DrawRest code %d" % (i + 1))
add(52, 0x42, [C("augmentationDot", 0xE1E7, dy=1.0 / 3)], CENTRE, "DrawDot (y + s/3); staccato; repeat dots")
add(53, 0x50, [C("articTenutoAbove", 0xE4A4)], CENTRE, "DrawArticulation tenuto")
add(54, 0x51, [C("articMarcatoAbove", 0xE4AC)], CENTRE, "DrawArticulation strong accent above")
add(55, 0x52, [C("articMarcatoBelow", 0xE4AD)], CENTRE, "DrawArticulation strong accent below")
add(56, 0x53, [C("articAccentAbove", 0xE4A0)], CENTRE, "DrawArticulation accent")
add(57, 0x77, [C("ornamentShortTrill", 0xE56C)], CENTRE, "DrawArticulation inverted mordent")
add(58, 0x78, [C("ornamentMordent", 0xE56D)], CENTRE, "DrawArticulation mordent")
add(67, 0x7E, [C("segno", 0xE047)], CENTRE, "DrawSegno (slot 1)")
add(68, 0x7C, [C("fermataAbove", 0xE4C0)], CENTRE, "DrawArticulation fermata above")
add(69, 0x7A, [C("fermataBelow", 0xE4C1)], CENTRE, "DrawArticulation fermata below")
add(70, 0x9B, [C("ornamentTrill", 0xE566)], LEFT, "DrawTrillSign")
for i, (name, cp) in enumerate([("accidentalSharp", 0xE262), ("accidentalFlat", 0xE260),
                                ("accidentalNatural", 0xE261)]):
    add(71 + i, 0x9C + i, [C("ornamentTrill", 0xE566), C(name, cp, 0.5, dx=2.15, dy=1.1)], LEFT,
        "DrawTrillSign with " + name)
for c in range(1, 4):
    add(73 + c, 0x8E + c, [C("tremolo%d" % c, 0xE21F + c, dy=tremolo_shift(c))], CENTRE,
        "DrawTremoloStrokes, %d strokes" % c)
add(88, 0x5B, [C("noteheadBlack", 0xE0A4, 0.5, dy=0.25)], HEAD, "DrawCueHead (half-size head, y + s/4)")
for entry, code, name, cp, what in [(89, 0x3A, "flag8thUp", 0xE240, "1 flag up"),
                                    (90, 0x3B, "flag8thDown", 0xE241, "1 flag down"),
                                    (124, 0xB4, "flag16thUp", 0xE242, "2 flags up"),
                                    (125, 0xB5, "flag16thDown", 0xE243, "2 flags down"),
                                    (126, 0xB6, "flag32ndUp", 0xE244, "3 flags up"),
                                    (127, 0xB7, "flag32ndDown", 0xE245, "3 flags down")]:
    add(entry, code, [C(name, cp, 0.6)], LEFT, "DrawGraceFlags " + what)
add(91, 0x7B, [C("restHBar", 0xE4EE, dy=0.75)], CENTRE, "DrawMultiRestBar (y + 3s/4)")
add(92, 0x24, [C("bracketTop", 0xE003)], LEFT, "DrawBracketEnd upper")
add(93, 0x25, [C("bracketBottom", 0xE004)], LEFT, "DrawBracketEnd lower")
add(94, 0x5E, [C("wiggleTrill", 0xEAA4)], LEFT, "DrawTrillLine segment")
for k in range(10):
    add(105 + k, 0x81 + k, [], LEFT, "DrawRehearsalGlyph number %d" % (k + 1), frame=str(k + 1))
    add(129 + k, 0xBA + k, [], LEFT, "DrawRehearsalGlyph letter %s" % chr(65 + k), frame=chr(65 + k))
add(115, 0x4B, [C("keyboardPedalPed", 0xE650)], LEFT, "DrawPedalMark code 1")
add(116, 0x59, [C("keyboardPedalUp", 0xE655)], LEFT, "DrawPedalMark code 0")
add(117, 0x7D, [C("coda", 0xE048)], CENTRE, "DrawCoda, DrawToCoda (slot 1)")
add(118, 0x8B, [C("repeat1Bar", 0xE500)], CENTRE, "DrawMeasureMark")
add(119, 0xB3, [C("unpitchedPercussionClef1", 0xE069)], LEFT, "DrawClef percussion")
add(120, 0x79, [C("ornamentTurn", 0xE567)], CENTRE, "DrawArticulation turn")
add(121, 0xB1, [C("stringsDownBow", 0xE610)], CENTRE, "DrawArticulation down-bow")
add(122, 0xB2, [C("stringsUpBow", 0xE612)], CENTRE, "DrawArticulation up-bow")
add(123, 0x21, [C("breathMarkComma", 0xE4CE)], LEFT, "DrawBreathMark")
add(128, 0x60, [C("wiggleArpeggiatoUp", 0xEAA9, rotate=True)], HEAD, "DrawArpeggio segment (upright)")
heads = [("noteheadXBlack", 0xE0A9, 1.0), ("noteheadDiamondBlack", 0xE0DB, 1.0),
         ("noteheadTriangleUpBlack", 0xE0BE, 1.0), ("noteheadSlashHorizontalEnds", 0xE101, 0.5),
         ("noteheadSquareBlack", 0xE0B9, 1.0)]
for i, (name, cp, scale) in enumerate(heads):
    add(139 + i, 0xC4 + i, [C(name, cp, scale, dy=0.5)], HEAD, "DrawNoteHead shape %d" % (i + 1))

# Metronome-mark glyphs of TempoMarkGlyphs that are not in the glyph table: notes with stem up, composed
# from the head and a stem at the head's stemUpSE anchor (the package's metadata.json does not match the
# outlines of its metNote glyphs, so those cannot be checked and are not used).
STEM = {"name": None, "stem": True}
EXTRA = [
    E(0x3E, [C("noteheadBlack", 0xE0A4), STEM], LEFT, "DrawTempoMark quarter note"),
    E(0x40, [C("noteheadHalf", 0xE0A3), STEM], LEFT, "DrawTempoMark half note"),
]
STEM_THICKNESS = 0.12  # spaces, Bravura's engraving default
STEM_LENGTH = 3.5  # spaces above the head's centre


class Sources:
    def __init__(self, bravura_dir, liberation):
        self.bravura = TTFont(os.path.join(bravura_dir, "bravura.otf"))
        with open(os.path.join(bravura_dir, "metadata.json"), encoding="utf-8") as f:
            self.metadata = json.load(f)
        self.cmap = self.bravura.getBestCmap()
        self.glyphs = self.bravura.getGlyphSet()
        self.liberation = TTFont(liberation)
        self.lib_cmap = self.liberation.getBestCmap()
        self.lib_glyphs = self.liberation.getGlyphSet()
        self.checked = set()

    def glyph(self, name, cp):
        if cp not in self.cmap:
            sys.exit("build_music_font: U+%04X (%s) is not in bravura.otf" % (cp, name))
        glyph = self.glyphs[self.cmap[cp]]
        if name not in self.checked:
            box = self.metadata["glyphBBoxes"].get(name)
            if box is None:
                sys.exit("build_music_font: %s has no box in metadata.json" % name)
            pen = BoundsPen(self.glyphs)
            glyph.draw(pen)
            want = (box["bBoxSW"][0], box["bBoxSW"][1], box["bBoxNE"][0], box["bBoxNE"][1])
            for got, expected in zip(pen.bounds, want):
                if abs(got - expected * SPACE) > BOX_TOLERANCE:
                    sys.exit("build_music_font: U+%04X does not have the box of %s (%s against %s)"
                             % (cp, name, pen.bounds, [v * SPACE for v in want]))
            self.checked.add(name)
        return glyph


def bounds_of(draw):
    pen = BoundsPen(None)
    draw(pen)
    return pen.bounds


def component_transform(comp, glyph_bounds):
    s = comp["scale"]
    if comp["rotate"]:
        # Quarter turn anticlockwise: the wave that runs to the right runs upwards, its ink left of x = 0 is
        # moved right of it and its lowest point lands on the baseline.
        x0, y0, x1, y1 = glyph_bounds
        return (0, s, -s, 0, s * y1 + comp["dx"] * SPACE, -s * x0 + comp["dy"] * SPACE)
    return (s, 0, 0, s, comp["dx"] * SPACE, comp["dy"] * SPACE)


def draw_entry(entry, src, pen, xshift):
    """Draws the entry's outlines into a pen, moved right by xshift units."""
    x_cursor = 0.0
    components = entry["components"]
    for i, comp in enumerate(components):
        if comp.get("stem"):
            head = components[0]["name"]
            right, bottom = src.metadata["glyphsWithAnchors"][head]["stemUpSE"]
            rect(pen, right * SPACE - STEM_THICKNESS * SPACE + xshift, bottom * SPACE, right * SPACE + xshift,
                 STEM_LENGTH * SPACE, clockwise=True)
            continue
        glyph = src.glyph(comp["name"], comp["cp"])
        gb = bounds_of(glyph.draw)
        t = list(component_transform(comp, gb))
        if entry.get("paren") and i > 0:
            # Parenthesised accidentals: each component follows the previous one's ink with a small gap.
            t[4] = x_cursor - gb[0] * comp["scale"] + 0.08 * SPACE * comp["scale"]
        t[4] += xshift
        glyph.draw(TransformPen(Cu2QuPen(pen, max_err=1.0, reverse_direction=True), t))
        x_cursor = t[4] - xshift + gb[2] * comp["scale"]
    if entry["frame"]:
        draw_frame(entry["frame"], src, pen, xshift)


def draw_frame(text, src, pen, xshift):
    """A rehearsal mark: the text in Liberation Sans Bold, 1.6 spaces tall, inside a rectangular frame."""
    upm = src.liberation["head"].unitsPerEm
    cap = src.liberation["OS/2"].sCapHeight
    scale = 1.6 * SPACE / cap
    pad = 0.4 * SPACE
    line = 0.16 * SPACE
    x = pad + line
    width = 0
    for ch in text:
        width += src.liberation["hmtx"][src.lib_cmap[ord(ch)]][0] * scale
    del upm
    for ch in text:
        name = src.lib_cmap[ord(ch)]
        t = (scale, 0, 0, scale, x + xshift, 0)
        src.lib_glyphs[name].draw(TransformPen(pen, t))
        x += src.liberation["hmtx"][name][0] * scale
    left, bottom = xshift, -pad - line
    right, top = xshift + 2 * (pad + line) + width, 1.6 * SPACE + pad + line
    # Outer contour clockwise, inner anticlockwise (TrueType winding).
    rect(pen, left, bottom, right, top, clockwise=True)
    rect(pen, left + line, bottom + line, right - line, top - line, clockwise=False)


def rect(pen, x0, y0, x1, y1, clockwise):
    pts = [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]
    if not clockwise:
        pts.reverse()
    pen.moveTo(pts[0])
    for p in pts[1:]:
        pen.lineTo(p)
    pen.closePath()


def build_glyph(entry, src):
    """The glyph and its advance width, with the entry's horizontal placement applied."""
    if any(c.get("name") == PAREN_LEFT[0] for c in entry["components"]):
        entry["paren"] = True
    box = bounds_of(lambda p: draw_entry(entry, src, p, 0.0))
    if box is None:
        sys.exit("build_music_font: entry for code 0x%02X has no ink" % entry["code"])
    x0, _, x1, _ = box
    if entry["align"] == LEFT:
        comps = entry["components"]
        if comps and not comps[0].get("rotate") and comps[0]["name"]:
            advance = src.metadata["glyphAdvanceWidths"][comps[0]["name"]] * SPACE * comps[0]["scale"]
            advance = max(advance, x1)
        else:
            advance = x1
        shift = 0.0
    elif entry["align"] == CENTRE:
        side = 0.1 * SPACE
        shift = side - x0
        advance = (x1 - x0) + 2 * side
    else:
        shift = -x0
        advance = x1 - x0
    pen = TTGlyphPen(None)
    draw_entry(entry, src, pen, shift)
    return pen.glyph(), int(round(advance))


def main(argv):
    if len(argv) != 5:
        sys.exit(__doc__)
    bravura_dir, liberation, out_font, out_licence = argv[1:]
    src = Sources(bravura_dir, liberation)

    order = [".notdef"]
    glyphs = {".notdef": TTGlyphPen(None).glyph()}
    metrics = {".notdef": (500, 0)}
    cmap = {}
    entries = [TABLE[k] for k in sorted(TABLE)] + EXTRA
    for entry in entries:
        name = "v%02X" % entry["code"]
        if name in glyphs:
            sys.exit("build_music_font: code 0x%02X is used twice" % entry["code"])
        glyph, advance = build_glyph(entry, src)
        glyph.recalcBounds(None)
        order.append(name)
        glyphs[name] = glyph
        metrics[name] = (advance, getattr(glyph, "xMin", 0))
        cmap[0xF000 + entry["code"]] = name
    # The blank that DrawToCoda puts before the coda sign.
    order.append("space")
    glyphs["space"] = TTGlyphPen(None).glyph()
    metrics["space"] = (SPACE, 0)
    cmap[0xF020] = "space"
    cmap[0x20] = "space"

    fb = FontBuilder(unitsPerEm=1000, isTTF=True)
    fb.font.recalcTimestamp = False
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=0)
    bravura_copyright = src.bravura["name"].getDebugName(0).split("\n")[0]
    liberation_copyright = src.liberation["name"].getDebugName(0).replace("\n", " ")
    copyright_text = ("%s Rehearsal-mark letters and digits: %s Velmor11 is modified from Bravura and "
                      "Liberation Sans under the SIL Open Font License, Version 1.1."
                      % (bravura_copyright, liberation_copyright))
    fb.setupNameTable({
        "copyright": copyright_text,
        "familyName": FAMILY,
        "styleName": "Regular",
        "uniqueFontIdentifier": FAMILY + " 11.0",
        "fullName": FAMILY,
        "version": "Version 11.0",
        "psName": FAMILY,
        "licenseDescription": "This Font Software is licensed under the SIL Open Font License, Version 1.1.",
        "licenseInfoURL": "https://openfontlicense.org",
    })
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
                usWinAscent=ASCENT, usWinDescent=DESCENT, fsSelection=0x40 | 0x80, version=4,
                achVendID="NONE", ulCodePageRange1=1 << 31)
    fb.setupPost()
    fb.setupHead(unitsPerEm=1000, created=FIXED_TIME, modified=FIXED_TIME, fontRevision=11.0)
    fb.font["head"].created = FIXED_TIME
    fb.font["head"].modified = FIXED_TIME

    os.makedirs(os.path.dirname(os.path.abspath(out_font)), exist_ok=True)
    tmp = out_font + ".tmp"
    fb.save(tmp)
    os.replace(tmp, out_font)
    with open(os.path.join(bravura_dir, "LICENSE.txt"), encoding="utf-8") as f:
        licence = f.read()
    with open(out_licence, "w", encoding="utf-8") as f:
        f.write("Velmor11 is modified from Bravura and Liberation Sans under the SIL Open Font License 1.1.\n")
        f.write(bravura_copyright + "\n" + liberation_copyright + "\n\n" + licence)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
