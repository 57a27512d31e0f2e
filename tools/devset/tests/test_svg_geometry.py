"""Path bounds and transforms of the engravers' SVG."""

import math
import tempfile
import unittest
from pathlib import Path

import svg_geometry
from svg_geometry import parse_transform, path_subpath_points


def bounds(d, transform=svg_geometry.IDENTITY):
    shape = svg_geometry.shape_of(_path(d), transform)
    return tuple(round(v, 3) for v in shape.box)


def _path(d):
    import xml.etree.ElementTree as ET
    return ET.fromstring(f'<path xmlns="http://www.w3.org/2000/svg" d="{d}"/>')


class PathBoundsTest(unittest.TestCase):
    def test_commands_absolute_and_relative(self):
        cases = [
            ("M1 2 L4 6", (1, 2, 4, 6)),
            ("m1 2 l3 4", (1, 2, 4, 6)),
            ("M0 0 H5 V-3 Z", (0, -3, 5, 0)),
            ("M0 0 h5 v-3 h-2 z m10 10 l1 1", (0, -3, 11, 11)),
            ("M0 0 2 2 4 0", (0, 0, 4, 2)),                          # implicit lineto after M
            # A cubic's bounds come from its extrema, not its control points.
            ("M0 0 C0 10 10 10 10 0", (0, 0, 10, 7.5)),
            ("M0 0 c0 -10 10 -10 10 0 s10 10 10 0", (0, -7.5, 20, 7.5)),
            ("M0 0 Q5 10 10 0", (0, 0, 10, 5)),
            ("M0 0 q5 -10 10 0 t10 0", (0, -5, 20, 0)),
            ("M1e1 -2.5e-1 L.5 .5", (0.5, -0.25, 10, 0.5)),
        ]
        for d, expected in cases:
            with self.subTest(d=d):
                self.assertEqual(bounds(d), tuple(float(v) for v in expected))

    def test_subpaths_are_kept_apart(self):
        self.assertEqual(len(path_subpath_points("M0 0 L1 1 Z M5 5 L6 6 Z")), 2)

    def test_transforms_compose_like_lilypond_glyphs(self):
        # LilyPond: a group translated, the glyph's path scaled and flipped.
        group = parse_transform("translate(10, 20)")
        glyph = parse_transform("scale(0.5, -0.5)")
        t = svg_geometry.compose(group, glyph)
        self.assertEqual(svg_geometry.apply(t, 4, 4), (12.0, 18.0))
        self.assertEqual(bounds("M0 0 L4 4", t), (10.0, 18.0, 12.0, 20.0))
        rotated = parse_transform("rotate(90)")
        x, y = svg_geometry.apply(rotated, 1, 0)
        self.assertAlmostEqual(x, 0)
        self.assertAlmostEqual(y, 1)
        matrix = parse_transform("matrix(2,0,0,2,1,1)")
        self.assertEqual(svg_geometry.apply(matrix, 1, 1), (3.0, 3.0))

    def test_bad_path_data_raises(self):
        for d in ("5 5 L1 1", "M0 0 C1 1 2"):
            with self.subTest(d=d), self.assertRaises(ValueError):
                path_subpath_points(d)

    def test_page_elements_and_loose_text(self):
        svg = ('<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 200">'
               '<g class="NoteHead" data-log="2"><g transform="translate(10, 20)">'
               '<path transform="scale(0.004, -0.004)" d="M0 0 L250 -250"/></g></g>'
               '<polyline class="StaffLines" stroke="#000" stroke-width="2" points="0,50 80,50"/>'
               '<g transform="translate(5, 9)"><text font-size="2"><tspan>Title</tspan></text></g></svg>')
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "p.svg"
            path.write_text(svg)
            page = svg_geometry.read_svg_page(path)
        self.assertEqual((page.width, page.height), (100.0, 200.0))
        head, line = page.elements
        self.assertEqual(head.attrs["data-log"], "2")
        self.assertEqual(tuple(round(v, 6) for v in head.box()), (10.0, 20.0, 11.0, 21.0))
        self.assertEqual(line.box(), (-1.0, 49.0, 81.0, 51.0))   # half the stroke on every side
        self.assertEqual(page.loose_texts[0].text, "Title")
        self.assertTrue(math.isclose(page.loose_texts[0].box[3], 9.6))


if __name__ == "__main__":
    unittest.main()
