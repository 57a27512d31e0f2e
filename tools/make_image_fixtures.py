#!/usr/bin/env python3
"""Writes the image fixtures of the tests.

Without options: the malformed BMP and TIFF files of tests/data/image. Each file is a few hundred bytes and
shows one way a page image file can be broken or unsupported; the image tests load every one of them and
expect a clean refusal. The bytes are built here field by field from the two formats' own layouts, so the
fixtures do not depend on the library under test.

With --engraved: the engraved pages of tests/data/recognition. Every LilyPond source there (*.ly) is
engraved and its first page rasterised by Ghostscript at 300 dpi straight to a Group 4 TIFF of the same
name. The engraver's own vector output (SVG) is read for the left column of every barline, scaled to the
300-dpi page, and printed per stave, to check the hand-written expected-result files (*.expect) against.
Needs the Debian packages lilypond and ghostscript; run by hand when the sources change, never by the build
or the tests (the pages are committed).

Usage: tools/make_image_fixtures.py [output folder]        (default: tests/data/image)
       tools/make_image_fixtures.py --engraved [source folder]   (default: tests/data/recognition)
"""

import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile


def bmp(width, height, bits, compression=0, header_size=40, palette=None, pixels=b"", pixel_offset=None,
        file_size=None):
    """A BMP file: file header, info header, palette, pixels (all little-endian)."""
    if palette is None:
        palette = b"\xff\xff\xff\x00\x00\x00\x00\x00" if bits == 1 else b""
    info = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bits, compression, len(pixels), 11811,
                       11811, 0, 0)
    info = info[:header_size] if header_size < 40 else info + b"\x00" * (header_size - 40)
    offset = 14 + len(info) + len(palette) if pixel_offset is None else pixel_offset
    body = info + palette + pixels
    size = 14 + len(body) if file_size is None else file_size
    return b"BM" + struct.pack("<IHHI", size, 0, 0, offset) + body


def tiff(entries, data=b"", next_ifd=0, ifd_offset=None):
    """A little-endian TIFF with one directory; entries are (tag, type, count, value) with type 3 (SHORT) or
    4 (LONG) and the value inline. data is placed after the header, before the directory."""
    header_size = 8
    if ifd_offset is None:
        ifd_offset = header_size + len(data)
        ifd_offset += ifd_offset & 1
    out = bytearray(b"II" + struct.pack("<HI", 42, ifd_offset))
    out += data
    while len(out) < ifd_offset:
        out += b"\x00"
    out += struct.pack("<H", len(entries))
    for tag, kind, count, value in sorted(entries):
        if kind == 3:
            out += struct.pack("<HHIHH", tag, kind, count, value, 0)
        else:
            out += struct.pack("<HHII", tag, kind, count, value)
    out += struct.pack("<I", next_ifd)
    return bytes(out)


def bilevel_tiff_entries(width, height, strip_offset, strip_bytes, **overrides):
    tags = {
        256: (4, 1, width),          # ImageWidth
        257: (4, 1, height),         # ImageLength
        258: (3, 1, 1),              # BitsPerSample
        259: (3, 1, 1),              # Compression: none
        262: (3, 1, 0),              # PhotometricInterpretation: white is zero
        273: (4, 1, strip_offset),   # StripOffsets
        277: (3, 1, 1),              # SamplesPerPixel
        278: (4, 1, height),         # RowsPerStrip
        279: (4, 1, strip_bytes),    # StripByteCounts
    }
    for tag, value in overrides.items():
        number = int(tag[1:])
        if value is None:
            tags.pop(number, None)
        else:
            tags[number] = value
    return [(tag, kind, count, value) for tag, (kind, count, value) in tags.items()]


def fixtures():
    files = {}
    row = b"\x0f\x00\x00\x00"  # one 1-bit row of 32 pixels, 4 bytes

    # BMP files.
    files["bmp_truncated_pixels.bmp"] = bmp(32, 40, 1, pixels=row * 10)  # 40 rows announced, 10 present
    files["bmp_huge_dimensions.bmp"] = bmp(0x40000000, 0x40000000, 8, pixels=b"\x00" * 16)
    files["bmp_overflowing_stride.bmp"] = bmp(0x7FFFFFFF, 3, 32, pixels=b"\x00" * 16)
    files["bmp_wrong_bit_depth.bmp"] = bmp(8, 8, 7, pixels=b"\x00" * 64)
    files["bmp_compressed_rle8.bmp"] = bmp(4, 2, 8, compression=1, palette=b"\x00" * 1024,
                                           pixels=b"\x04\x01\x04\x02\x00\x01")
    files["bmp_top_down.bmp"] = bmp(32, -4, 1, pixels=row * 4)
    files["bmp_core_header.bmp"] = bmp(32, 4, 1, header_size=12, pixels=row * 4)
    files["bmp_pixel_offset_past_end.bmp"] = bmp(32, 4, 1, pixels=row * 4, pixel_offset=4000)
    files["bmp_file_size_past_end.bmp"] = bmp(32, 4, 1, pixels=row * 4, file_size=100000)
    files["bmp_header_only.bmp"] = bmp(32, 4, 1)[:30]
    files["bmp_zero_width.bmp"] = bmp(0, 4, 1, pixels=row * 4)

    # TIFF files: a 32 x 4 1-bit page whose strip holds 16 bytes at offset 8.
    strip = row * 4
    files["tiff_strip_past_end.tif"] = tiff(bilevel_tiff_entries(32, 4, 5000, 16), strip)
    files["tiff_truncated_directory.tif"] = tiff(bilevel_tiff_entries(32, 4, 8, 16), strip)[:40]
    files["tiff_huge_dimensions.tif"] = tiff(bilevel_tiff_entries(1000000, 1000000, 8, 16), strip)
    files["tiff_sixteen_bits.tif"] = tiff(bilevel_tiff_entries(32, 4, 8, 256, t258=(3, 1, 16),
                                                               t262=(3, 1, 1)), b"\x00" * 256)
    files["tiff_four_bits.tif"] = tiff(bilevel_tiff_entries(32, 4, 8, 64, t258=(3, 1, 4), t262=(3, 1, 1)),
                                       b"\x00" * 64)
    files["tiff_bilevel_three_samples.tif"] = tiff(bilevel_tiff_entries(32, 4, 8, 48, t277=(3, 1, 3),
                                                                        t262=(3, 1, 2)), b"\x00" * 48)
    files["tiff_five_samples.tif"] = tiff(bilevel_tiff_entries(4, 4, 8, 80, t258=(3, 1, 8), t277=(3, 1, 5),
                                                               t262=(3, 1, 1)), b"\x00" * 80)
    # Tiled: one 16 x 16 tile of a 16 x 16 page.
    files["tiff_tiled.tif"] = tiff(bilevel_tiff_entries(16, 16, 0, 0, t273=None, t278=None, t279=None,
                                                        t322=(3, 1, 16), t323=(3, 1, 16), t324=(4, 1, 8),
                                                        t325=(4, 1, 32)), b"\x00" * 32)
    # Planar-separate RGB: three planes of 4 x 4 bytes; strip offsets and counts as 3-long arrays.
    planes = b"\x80" * 48
    rgb = [(256, 4, 1, 4), (257, 4, 1, 4), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 2), (277, 3, 1, 3),
           (278, 4, 1, 4), (284, 3, 1, 2)]
    arrays = struct.pack("<III", 8, 24, 40) + struct.pack("<III", 16, 16, 16)
    base = 8 + len(planes)
    rgb += [(273, 4, 3, base), (279, 4, 3, base + 12)]
    files["tiff_planar_separate.tif"] = tiff(rgb, planes + arrays)
    # A directory whose next-directory offset points back at itself.
    data = strip
    ifd = 8 + len(data)
    files["tiff_directory_loop.tif"] = tiff(bilevel_tiff_entries(32, 4, 8, 16), data, next_ifd=ifd)
    files["tiff_zero_width.tif"] = tiff(bilevel_tiff_entries(0, 4, 8, 16), strip)
    files["not_an_image.txt"] = b"This is a text file, neither a BMP nor a TIFF.\n"
    return files


# Marks every barline of the engraving with a class the SVG output keeps, so barlines can be told from stems.
BARLINE_CLASSES = r"""\layout { \context { \Score
  \override BarLine.output-attributes = #'((class . "barline"))
  \override SpanBar.output-attributes = #'((class . "spanbar")) } }
"""

ENGRAVE_DPI = 300


def engrave(source, work):
    """Engraves source into work as PDF and SVG (with barline classes); answers the two paths."""
    stem = os.path.join(work, os.path.splitext(os.path.basename(source))[0])
    settings = os.path.join(work, "barline-classes.ly")
    with open(settings, "w") as out:
        out.write(BARLINE_CLASSES)
    subprocess.run(["lilypond", "--silent", "-o", stem, source], check=True)
    subprocess.run(["lilypond", "--silent", "-dbackend=svg", "-dinclude-settings=" + settings, "-o",
                    stem + "-svg", source], check=True)
    svg = stem + "-svg.svg"
    if not os.path.exists(svg):  # a multi-page engraving numbers its SVG pages
        svg = stem + "-svg-1.svg"
    return stem + ".pdf", svg


def rasterise(pdf, tiff):
    """The first page of pdf as a bilevel Group 4 TIFF at 300 dpi."""
    subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=tiffg4", "-r%d" % ENGRAVE_DPI,
                    "-dFirstPage=1", "-dLastPage=1", "-sOutputFile=" + tiff, pdf], check=True)


def class_groups(text, name):
    """The contents of every <g class="name"> element of an SVG text, nested groups included."""
    start = 0
    opening = f'<g class="{name}">'
    while (begin := text.find(opening, start)) >= 0:
        depth, at = 1, begin + len(opening)
        for tag in re.finditer(r"<g[ >]|</g>", text[at:]):
            depth += -1 if tag.group(0) == "</g>" else 1
            if depth == 0:
                yield text[at:at + tag.start()]
                start = at + tag.end()
                break
        else:
            return


def barline_columns(svg):
    """The barlines of an SVG page: {row of the stave's middle in pixels: [(left column, [stroke widths])]},
    each barline's strokes being the filled rectangles of one "barline" group (its dots are paths)."""
    text = open(svg).read()
    size = re.search(r'width="([0-9.]+)mm" height="([0-9.]+)mm" viewBox="([-0-9. ]+)"', text)
    width_mm = float(size.group(1))
    view_width = float(size.group(3).split()[2])
    scale = width_mm / 25.4 * ENGRAVE_DPI / view_width  # pixels per SVG unit
    staves = {}
    for body in class_groups(text, "barline"):
        strokes = []
        middle = None
        for x, y, rx, width in re.findall(r'<g transform="translate\(([-0-9.]+), ([-0-9.]+)\)">\s*<rect '
                                          r'x="([-0-9.]+)" y="[-0-9.]+" width="([0-9.]+)"', body):
            strokes.append((float(x) + float(rx), float(width)))
            middle = float(y)
        if not strokes:
            continue
        left = min(x for x, _ in strokes)
        row = round(middle * scale)
        staves.setdefault(row, []).append((round(left * scale), sorted(round(w * scale, 1) for _, w in strokes)))
    return staves


def make_engraved(folder):
    for tool in ("lilypond", "gs"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is needed to engrave the pages (Debian packages lilypond, ghostscript)")
    with tempfile.TemporaryDirectory() as work:
        for source in sorted(glob.glob(os.path.join(folder, "*.ly"))):
            name = os.path.splitext(os.path.basename(source))[0]
            pdf, svg = engrave(source, work)
            tiff = os.path.join(folder, name + ".tif")
            rasterise(pdf, tiff)
            print(f"{name}.tif: {os.path.getsize(tiff)} bytes")
            for row, bars in sorted(barline_columns(svg).items()):
                print(f"  stave at row {row}: " +
                      " ".join(f"{left}:{'/'.join(str(w) for w in widths)}" for left, widths in sorted(bars)))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    if len(sys.argv) > 1 and sys.argv[1] == "--engraved":
        folder = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "tests", "data", "recognition")
        make_engraved(folder)
        return
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "tests", "data", "image")
    os.makedirs(folder, exist_ok=True)
    for name, content in sorted(fixtures().items()):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(content)
        print(f"{name}: {len(content)} bytes")


if __name__ == "__main__":
    main()
