"""A picture of a page with its symbol boxes drawn over it, one colour per kind, for looking.

    python3 tools/devset/box_picture.py PAGE.png BOXES.json OUT.png

BOXES.json is a list of {"kind", "box"} (or a truth file, whose clean boxes are drawn). The
pagemaker's `draw` mode does the same for the 1-bit pages; this one reads the engravers' PNG.
"""

import hashlib
import json
import struct
import sys
import zlib

import png_grey


def colour_of(kind):
    """A fixed, saturated colour per kind name."""
    digest = hashlib.sha256(kind.encode()).digest()
    r, g, b = digest[0], digest[1], digest[2]
    low = min(r, g, b)
    return tuple(0 if v == low else max(v, 96) for v in (r, g, b))


def draw(grey, boxes, width=2):
    """RGB rows of the page with each box's outline drawn `width` pixels thick."""
    rows = [bytearray(b"".join(bytes((v, v, v)) for v in grey.pixels[y * grey.width:(y + 1) * grey.width]))
            for y in range(grey.height)]
    for entry in boxes:
        x0, y0, x1, y1 = entry["box"]
        colour = bytes(colour_of(entry["kind"]))
        x0, x1 = max(0, x0 - width), min(grey.width, x1 + width)
        y0, y1 = max(0, y0 - width), min(grey.height, y1 + width)
        for y in range(y0, y1):
            row = rows[y]
            if y < y0 + width or y >= y1 - width:
                row[3 * x0:3 * x1] = colour * (x1 - x0)
            else:
                for x in list(range(x0, min(x1, x0 + width))) + list(range(max(x0, x1 - width), x1)):
                    row[3 * x:3 * x + 3] = colour
    return rows


def write_png(path, width, height, rows):
    raw = b"".join(b"\x00" + bytes(r) for r in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    grey = png_grey.read_png_grey(argv[1])
    with open(argv[2], encoding="utf-8") as f:
        boxes = json.load(f)
    if isinstance(boxes, dict):
        boxes = boxes["boxes"]["clean"]
    write_png(argv[3], grey.width, grey.height, draw(grey, boxes))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
