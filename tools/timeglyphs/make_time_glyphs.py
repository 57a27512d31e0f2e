#!/usr/bin/python3
"""Rasterises the music font's time-signature glyphs (digits 0 to 9, common time, cut time) for the
stave-start recognition tests, at a staff spacing of 20 pixels (the default staff size at 300 dpi).

Run once when the fixture is made, never by the build or the tests:
    /usr/bin/python3 tools/timeglyphs/make_time_glyphs.py build/share/quillora/fonts/Velmor11.ttf \
        tests/data/recognition/time-glyphs.txt

The output is text: per glyph a line "glyph NAME WIDTH HEIGHT BASELINE" (BASELINE: the row of the font's
baseline, counted from the glyph's first row) and HEIGHT rows of '#' (ink) and '.' (paper)."""

import sys

from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont

SPACE = 250  # font units per staff space
SPACING = 20  # pixels per staff space
SCALE = SPACING / SPACE
# The font keeps its symbols at 0xF000 + the symbol code.
GLYPHS = [(str(d), 0xF030 + d) for d in range(10)] + [("common", 0xF06A), ("cut", 0xF06B)]


class SegmentPen(BasePen):
    """Collects the outline as straight segments, curves flattened into 16 pieces."""

    def __init__(self, glyph_set):
        super().__init__(glyph_set)
        self.segments = []
        self.start = self.current = None

    def _moveTo(self, pt):
        self.start = self.current = pt

    def _lineTo(self, pt):
        self.segments.append((self.current, pt))
        self.current = pt

    def _curveToOne(self, p1, p2, p3):
        p0 = self.current
        prev = p0
        for i in range(1, 17):
            t = i / 16
            mt = 1 - t
            pt = (mt ** 3 * p0[0] + 3 * mt * mt * t * p1[0] + 3 * mt * t * t * p2[0] + t ** 3 * p3[0],
                  mt ** 3 * p0[1] + 3 * mt * mt * t * p1[1] + 3 * mt * t * t * p2[1] + t ** 3 * p3[1])
            self.segments.append((prev, pt))
            prev = pt
        self.current = p3

    def _qCurveToOne(self, p1, p2):
        p0 = self.current
        prev = p0
        for i in range(1, 17):
            t = i / 16
            mt = 1 - t
            pt = (mt * mt * p0[0] + 2 * mt * t * p1[0] + t * t * p2[0],
                  mt * mt * p0[1] + 2 * mt * t * p1[1] + t * t * p2[1])
            self.segments.append((prev, pt))
            prev = pt
        self.current = p2

    def _closePath(self):
        if self.current != self.start:
            self.segments.append((self.current, self.start))
        self.current = self.start


def rasterise(segments):
    xs = [c for s in segments for p in s for c in (p[0],)]
    ys = [c for s in segments for p in s for c in (p[1],)]
    x0, x1 = int(min(xs) * SCALE) - 1, int(max(xs) * SCALE) + 2
    y0, y1 = int(min(ys) * SCALE) - 1, int(max(ys) * SCALE) + 2
    rows = []
    for py in range(y1 - 1, y0 - 1, -1):  # top row first
        y = (py + 0.5) / SCALE
        crossings = []
        for (ax, ay), (bx, by) in segments:
            if (ay <= y < by) or (by <= y < ay):
                x = ax + (y - ay) * (bx - ax) / (by - ay)
                crossings.append((x, 1 if by > ay else -1))
        crossings.sort()
        row = []
        for px in range(x0, x1):
            x = (px + 0.5) / SCALE
            winding = sum(w for cx, w in crossings if cx < x)
            row.append("#" if winding != 0 else ".")
        rows.append("".join(row))
    # Drop empty border rows and columns.
    while rows and "#" not in rows[0]:
        rows.pop(0)
        y1 -= 1
    while rows and "#" not in rows[-1]:
        rows.pop()
    first = min(r.index("#") for r in rows)
    last = max(r.rindex("#") for r in rows)
    rows = [r[first:last + 1] for r in rows]
    baseline = y1 - 1  # the row of font y 0 counted from the first row
    return rows, baseline


def main(argv):
    font = TTFont(argv[1])
    cmap = font.getBestCmap()
    glyphs = font.getGlyphSet()
    out = []
    for name, cp in GLYPHS:
        pen = SegmentPen(glyphs)
        glyphs[cmap[cp]].draw(pen)
        rows, baseline = rasterise(pen.segments)
        out.append("glyph %s %d %d %d" % (name, len(rows[0]), len(rows), baseline))
        out.extend(rows)
    with open(argv[2], "w", encoding="ascii") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv)
