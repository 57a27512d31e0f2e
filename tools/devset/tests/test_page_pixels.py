"""Page pixels: decoding engraver PNG pages to grey, the ink check on boxes, and moving boxes."""

import random
import struct
import tempfile
import unittest
import zlib
from pathlib import Path

import engrave
import page_boxes
import png_grey


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def encode_png(width, height, colour, rows, filters):
    """A PNG of raw rows, each filtered with the given filter type (cycled)."""
    bpp = {0: 1, 2: 3, 6: 4}[colour]
    out, prior = [], bytes(width * bpp)
    for y, row in enumerate(rows):
        kind = filters[y % len(filters)]
        line = bytearray()
        for i, v in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = prior[i]
            c = prior[i - bpp] if i >= bpp else 0
            predictor = (0, a, b, (a + b) // 2, _paeth(a, b, c))[kind]
            line.append((v - predictor) & 255)
        out.append(bytes([kind]) + bytes(line))
        prior = row

    def chunk(tag, body):
        return struct.pack(">I", len(body)) + tag + body + struct.pack(">I", zlib.crc32(tag + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"".join(out))) + chunk(b"IEND", b""))


class PngGreyTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def write(self, data):
        path = Path(self.folder.name) / "page.png"
        path.write_bytes(data)
        return path

    def test_every_filter_decodes(self):
        rng = random.Random(7)
        width, height = 13, 10
        rows = [bytes(rng.randrange(256) for _ in range(width)) for _ in range(height)]
        image = png_grey.read_png_grey(self.write(encode_png(width, height, 0, rows, [0, 1, 2, 3, 4])))
        self.assertEqual((image.width, image.height), (width, height))
        self.assertEqual(image.pixels, b"".join(rows))

    def test_colour_pages_become_grey_on_white(self):
        # RGB: the green channel; RGBA with transparency: black ink by its alpha on white.
        rgb = [bytes([10, 20, 30, 200, 210, 220])]
        self.assertEqual(png_grey.read_png_grey(self.write(encode_png(2, 1, 2, rgb, [4]))).pixels, bytes([20, 210]))
        rgba = [bytes([0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 128])]
        grey = png_grey.read_png_grey(self.write(encode_png(3, 1, 6, rgba, [1]))).pixels
        self.assertEqual(grey, bytes([0, 255, 127]))

    def test_bad_files_raise(self):
        good = encode_png(4, 4, 0, [bytes(4)] * 4, [2])
        for name, data in (("not a png", b"GIF89a"), ("truncated", good[:40]), ("empty", b"")):
            with self.subTest(name), self.assertRaises(png_grey.PngError):
                png_grey.read_png_grey(self.write(data))

    def test_boxes_without_ink_are_listed(self):
        pixels = bytearray(b"\xff" * 100)
        pixels[5 * 10 + 5] = 0                      # one black pixel at (5, 5)
        grey = png_grey.GreyImage(10, 10, bytes(pixels))
        boxes = [{"kind": "dot", "box": [5, 5, 6, 6]}, {"kind": "dot", "box": [0, 0, 5, 5]},
                 {"kind": "dot", "box": [6, 6, 20, 20]}, {"kind": "dot", "box": [4, 4, 9, 9]}]
        self.assertEqual(engrave.boxes_have_ink(grey, boxes), [boxes[1], boxes[2]])


if __name__ == "__main__":
    unittest.main()


class MoveBoxesTest(unittest.TestCase):
    def test_boxes_follow_the_page_transform(self):
        boxes = [{"kind": "dot", "box": [10, 20, 14, 24], "staff": 0, "measure": 1},
                 {"kind": "dot", "box": [95, 95, 99, 99], "staff": None, "measure": None}]
        cases = [
            ("identity", (1, 0, 0, 0, 1, 0), [[10, 20, 14, 24], [95, 95, 99, 99]]),
            ("shift, the second box leaves the page", (1, 0, 2.5, 0, 1, 10), [[12, 30, 17, 34]]),
            ("scale", (2, 0, 0, 0, 2, 0), [[20, 40, 28, 48]]),
            # A quarter turn about the origin: x' = -y, y' = x, then shifted back onto the page.
            ("rotation", (0, -1, 100, 1, 0, 0), [[76, 10, 80, 14], [1, 95, 5, 99]]),
        ]
        for name, affine, expected in cases:
            with self.subTest(name):
                moved = engrave.move_boxes(boxes, affine, 100, 100)
                self.assertEqual([m["box"] for m in moved], expected)
                self.assertEqual(moved[0]["measure"], 1)


class TightenTextBoxesTest(unittest.TestCase):
    """Two strokes 10 pixels high with a blank run of 6 columns between them: wider than a fifth of
    the ink's height, so a word ends there, but a number keeps both strokes ("11", "1.")."""

    def page_with(self, kind, text):
        width, height = 30, 20
        pixels = bytearray(b"\xff" * (width * height))
        for y in range(5, 15):
            for x in (*range(4, 7), *range(13, 16)):
                pixels[y * width + x] = 0
        page = page_boxes.EngravedPage(1, "", "", width, height,
                                       boxes=[{"kind": kind, "box": [0, 0, width, height], "text": text}])
        return page, png_grey.GreyImage(width, height, bytes(pixels))

    def test_numbers_stay_whole_and_words_lose_what_the_estimate_reached(self):
        cases = [("number", "11", [[4, 5, 16, 15]]),
                 ("lyric-word", "syl", [[4, 5, 7, 15]]),
                 ("text-word", "two words", [[4, 5, 7, 15], [13, 5, 16, 15]])]
        for kind, text, expected in cases:
            with self.subTest(kind):
                page, grey = self.page_with(kind, text)
                page_boxes.tighten_text_boxes(page, grey)
                self.assertEqual([list(b["box"]) for b in page.boxes], expected)

