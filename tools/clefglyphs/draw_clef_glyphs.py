#!/usr/bin/python3
"""Draws the clef glyphs of the program's music font as 1-bit images for the clef recognition tests.

Usage: draw_clef_glyphs.py MUSIC_FONT_TTF OUTPUT_DIR [SPACING]

Run once when the test images are made, never by the build or the tests. Each glyph is filled at pixel
centres (non-zero winding) at SPACING pixels per staff space (default 20) and written as a binary PBM whose
comment line "# origin X Y" gives the pixel of the glyph's origin: the clef's line runs through row Y.
"""

import os
import sys

from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont

SPACE = 250  # font units per staff space
CLEFS = {
    "treble": 0x6F,
    "bass": 0x70,
    "c": 0x71,
    "treble-small": 0x6C,
}


class PolygonPen(BasePen):
    """Collects the outline as closed polygons, curves cut into short straight pieces."""

    def __init__(self, glyph_set):
        super().__init__(glyph_set)
        self.polygons = []
        self.current = []

    def _moveTo(self, p):
        self.current = [p]

    def _lineTo(self, p):
        self.current.append(p)

    def _curveToOne(self, p1, p2, p3):
        p0 = self.current[-1]
        for i in range(1, 17):
            t = i / 16
            u = 1 - t
            self.current.append((u ** 3 * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t ** 3 * p3[0],
                                 u ** 3 * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t ** 3 * p3[1]))

    def _qCurveToOne(self, p1, p2):
        p0 = self.current[-1]
        for i in range(1, 17):
            t = i / 16
            u = 1 - t
            self.current.append((u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0],
                                 u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1]))

    def _closePath(self):
        if len(self.current) > 2:
            self.polygons.append(self.current)
        self.current = []

    _endPath = _closePath


def draw(font, code, spacing):
    glyph_set = font.getGlyphSet()
    name = font.getBestCmap()[0xF000 + code]
    pen = PolygonPen(glyph_set)
    glyph_set[name].draw(pen)
    scale = spacing / SPACE
    # Font units, y up, to pixels, y down, with a margin of two pixels.
    xs = [x for poly in pen.polygons for x, _ in poly]
    ys = [y for poly in pen.polygons for _, y in poly]
    left, right = min(xs) * scale - 2, max(xs) * scale + 2
    top, bottom = -max(ys) * scale - 2, -min(ys) * scale + 2
    x0, y0 = int(left) - 1, int(top) - 1
    width, height = int(right) - x0 + 2, int(bottom) - y0 + 2
    polys = [[(x * scale - x0, -y * scale - y0) for x, y in poly] for poly in pen.polygons]
    rows = []
    for row in range(height):
        cy = row + 0.5
        crossings = []
        for poly in polys:
            for (ax, ay), (bx, by) in zip(poly, poly[1:] + poly[:1]):
                if (ay <= cy) != (by <= cy):
                    crossings.append((ax + (cy - ay) * (bx - ax) / (by - ay), 1 if by > ay else -1))
        crossings.sort()
        bits = [0] * width
        winding = 0
        for k, (x, w) in enumerate(crossings):
            winding += w
            if winding != 0 and k + 1 < len(crossings):
                for col in range(max(0, int(x + 0.5)), min(width, int(crossings[k + 1][0] + 0.5))):
                    bits[col] = 1
        rows.append(bits)
    return width, height, -x0, -y0, rows


def write_pbm(path, width, height, ox, oy, rows):
    data = bytearray()
    for bits in rows:
        for b in range(0, width, 8):
            byte = 0
            for i in range(8):
                if b + i < width and bits[b + i]:
                    byte |= 0x80 >> i
            data.append(byte)
    with open(path, "wb") as out:
        out.write(b"P4\n# origin %d %d\n%d %d\n" % (ox, oy, width, height))
        out.write(bytes(data))


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    font = TTFont(sys.argv[1])
    spacing = int(sys.argv[3]) if len(sys.argv) == 4 else 20
    for name, code in CLEFS.items():
        width, height, ox, oy, rows = draw(font, code, spacing)
        write_pbm(os.path.join(sys.argv[2], "%s-%d.pbm" % (name, spacing)), width, height, ox, oy, rows)


if __name__ == "__main__":
    main()
