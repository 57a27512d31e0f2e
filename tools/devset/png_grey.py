"""Reading an engraver's PNG page as 8-bit grey on white, in pure Python.

The engravers write 8-bit PNG: grey (LilyPond with pnggray), RGB, or RGBA with a transparent
background (MuseScore). Rows filtered with "Up" are undone a whole row at a time with big-integer
arithmetic; the other filters go pixel by pixel, which is fine because engraved pages use them on
few rows. A page of 2480 x 3508 reads in a second or two.
"""

import struct
import zlib
from dataclasses import dataclass

_SIGNATURE = b"\x89PNG\r\n\x1a\n"
_CHANNELS = {0: 1, 2: 3, 4: 2, 6: 4}
MAX_PIXELS = 60_000_000


@dataclass
class GreyImage:
    width: int
    height: int
    pixels: bytes     # row-major, 0 = black ink, 255 = white paper

    def at(self, x, y):
        return self.pixels[y * self.width + x]


class PngError(ValueError):
    pass


def _chunks(data):
    pos = len(_SIGNATURE)
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if pos + 12 + length > len(data):
            raise PngError("truncated chunk")
        yield kind, data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IEND":
            return


def _add_rows(row, prior):
    """Bytewise (row + prior) mod 256 without a per-byte loop."""
    n = len(row)
    a = int.from_bytes(row, "big")
    b = int.from_bytes(prior, "big")
    low = int.from_bytes(b"\x7f" * n, "big")
    high = int.from_bytes(b"\x80" * n, "big")
    return ((((a & low) + (b & low)) ^ ((a ^ b) & high))).to_bytes(n, "big")


def _unfilter(kind, row, prior, bpp):
    if kind == 0:
        return row
    if kind == 2:
        return _add_rows(row, prior)
    out = bytearray(row)
    n = len(out)
    if kind == 1:
        for i in range(bpp, n):
            out[i] = (out[i] + out[i - bpp]) & 255
    elif kind == 3:
        for i in range(n):
            left = out[i - bpp] if i >= bpp else 0
            out[i] = (out[i] + ((left + prior[i]) >> 1)) & 255
    elif kind == 4:
        for i in range(n):
            a = out[i - bpp] if i >= bpp else 0
            b = prior[i]
            c = prior[i - bpp] if i >= bpp else 0
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            out[i] = (out[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    else:
        raise PngError(f"unknown filter {kind}")
    return bytes(out)


def read_png_grey(path):
    """The page as GreyImage: RGB becomes its green channel (engraved ink is black), and a
    transparent background is laid on white (grey = 255 - alpha for black ink)."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(_SIGNATURE):
        raise PngError(f"{path}: not a PNG file")
    header, idat = None, []
    for kind, body in _chunks(data):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
    if header is None:
        raise PngError(f"{path}: no IHDR chunk")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in _CHANNELS or interlace:
        raise PngError(f"{path}: only 8-bit non-interlaced grey, RGB and RGBA pages are read")
    if width * height > MAX_PIXELS or width == 0 or height == 0:
        raise PngError(f"{path}: page size {width}x{height} out of range")
    channels = _CHANNELS[colour]
    stride = width * channels
    raw = zlib.decompressobj().decompress(b"".join(idat), (stride + 1) * height)
    if len(raw) < (stride + 1) * height:
        raise PngError(f"{path}: truncated image data")
    rows = []
    prior = bytes(stride)
    for y in range(height):
        start = y * (stride + 1)
        prior = _unfilter(raw[start], raw[start + 1:start + 1 + stride], prior, channels)
        rows.append(prior)
    plane = b"".join(rows)
    if channels == 1:
        grey = plane
    elif channels == 2:
        grey = _on_white(plane[0::2], plane[1::2])
    elif channels == 3:
        grey = plane[1::3]
    else:
        grey = _on_white(plane[1::4], plane[3::4])
    return GreyImage(width, height, grey)


_INVERT = bytes(255 - i for i in range(256))


def _on_white(grey, alpha):
    """Grey laid on white: fully opaque pixels keep their grey, the rest take 255 - alpha (the
    engravers draw black ink with anti-aliased alpha on a transparent page)."""
    if all(v == 255 for v in alpha[:: max(1, len(alpha) // 4096)]):
        return grey
    return alpha.translate(_INVERT)
