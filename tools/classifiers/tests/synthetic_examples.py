"""A small examples.bin of drawn shapes for a few nets, written as the cutter writes its files, so that the
training, the export and the report can be run end to end without pages.

    synthetic_examples.py OUT_DIR [--per-class N] [--seed N]
"""

import argparse
import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from example_files import MAGIC  # noqa: E402

SIDE = 29
PAGES = 12
HELD_OUT_PAGES = (10, 11)  # pages whose examples are held out


def _dot(draw, rnd):
    r = rnd.uniform(2.0, 4.0)
    cx, cy = 14 + rnd.uniform(-1.5, 1.5), 14 + rnd.uniform(-1.5, 1.5)
    draw.ellipse([cx - r, cy - r, cx + r, cy + r], fill=0)


def _stroke(draw, rnd):
    x0, y0 = rnd.uniform(0, 28), rnd.uniform(0, 28)
    x1, y1 = rnd.uniform(0, 28), rnd.uniform(0, 28)
    draw.line([x0, y0, x1, y1], fill=0, width=rnd.randint(1, 3))


def _ring(draw, rnd):
    r = rnd.uniform(4, 9)
    draw.ellipse([14 - r, 14 - r * 0.7, 14 + r, 14 + r * 0.7], outline=0, width=rnd.randint(1, 2))


def _sharp(draw, rnd):
    dx = rnd.uniform(-1, 1)
    for x in (11, 17):
        draw.line([x + dx, 3, x + dx, 26], fill=0, width=2)
    for y in (10, 18):
        draw.line([6 + dx, y + 2, 22 + dx, y - 2], fill=0, width=3)


def _flat(draw, rnd):
    dx = rnd.uniform(-1, 1)
    draw.line([10 + dx, 2, 10 + dx, 26], fill=0, width=2)
    draw.chord([8 + dx, 13, 22 + dx, 26], 270, 90, outline=0, width=3)


def _natural(draw, rnd):
    dx = rnd.uniform(-1, 1)
    draw.line([10 + dx, 2, 10 + dx, 20], fill=0, width=2)
    draw.line([18 + dx, 8, 18 + dx, 27], fill=0, width=2)
    draw.line([10 + dx, 11, 18 + dx, 9], fill=0, width=3)
    draw.line([10 + dx, 20, 18 + dx, 18], fill=0, width=3)


def _blob(draw, rnd):
    for _ in range(rnd.randint(1, 3)):
        (_stroke if rnd.random() < 0.5 else _ring)(draw, rnd)


def _trill(draw, rnd):
    dx, dy = rnd.uniform(-2, 2), rnd.uniform(-2, 2)
    draw.line([9 + dx, 6 + dy, 9 + dx, 22 + dy], fill=0, width=2)
    draw.line([5 + dx, 11 + dy, 13 + dx, 11 + dy], fill=0, width=2)
    draw.line([16 + dx, 12 + dy, 16 + dx, 22 + dy], fill=0, width=2)
    draw.arc([16 + dx, 11 + dy, 24 + dx, 19 + dy], 180, 300, fill=0, width=2)


# net index -> [(class id, painter)]
NET_CLASSES = {
    1: [(15, _dot), (171, _blob)],  # DotNet
    3: [(120, _sharp), (121, _flat), (122, _natural), (-1, _blob)],  # MusicalSymbolsNet
    7: [(201, _trill), (171, _blob)],  # TrillNet
}


def picture(painter, rnd, degraded):
    from PIL import Image, ImageDraw, ImageFilter

    image = Image.new("L", (SIDE, SIDE), 255)
    painter(ImageDraw.Draw(image), rnd)
    if degraded:
        image = image.filter(ImageFilter.GaussianBlur(0.6))
        pixels = image.load()
        for _ in range(20):
            pixels[rnd.randrange(SIDE), rnd.randrange(SIDE)] = rnd.choice((0, 255))
    return image.tobytes()


def record(net, source, split, class_id, page, box=(0, 0, SIDE, SIDE), pixels=bytes(SIDE * SIDE), origin=0):
    """One record of examples.bin."""
    return struct.pack("<BBBBhHI4i", net, source, split, origin, class_id, 0, page, *box) + pixels + bytes(3)


def write_files(folder, records, pages=PAGES):
    """examples.bin of the records and a pages.txt of that many pages."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "examples.bin"), "wb") as stream:
        stream.write(MAGIC + struct.pack("<I", len(records)) + b"".join(records))
    with open(os.path.join(folder, "pages.txt"), "w", encoding="utf-8") as stream:
        for page in range(pages):
            stream.write(f"page-{page:02d}\t/pages/page-{page:02d}.tif\n")


def write_examples(folder, per_class=40, seed=5, nets=None):
    """Writes examples.bin and pages.txt into folder: per_class examples of each class of each net, spread
    over the pages and sources; those of the held-out pages are held out. Returns the record count."""
    rnd = random.Random(seed)
    records = []
    for net, classes in sorted(NET_CLASSES.items()):
        if nets is not None and net not in nets:
            continue
        for i in range(per_class):
            for class_id, painter in classes:
                page = rnd.randrange(PAGES)
                source = rnd.randrange(6)
                split = 1 if page in HELD_OUT_PAGES else 0
                box = (rnd.randrange(2000), rnd.randrange(3000), SIDE, SIDE)
                records.append(record(net, source, split, class_id, page, box,
                                      picture(painter, rnd, degraded=source % 2 == 1)))
    write_files(folder, records)
    return len(records)


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--per-class", type=int, default=400)
    parser.add_argument("--seed", type=int, default=5)
    arguments = parser.parse_args()
    print(write_examples(arguments.out, arguments.per_class, arguments.seed), "examples written")
