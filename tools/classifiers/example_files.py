"""Reads the example files the cutter writes (examples.bin and pages.txt, ExampleFormat.md) with the standard
library only.

A file that is short, too long, has a wrong header, or holds a record that names no net, source, split,
origin or page, a class its net does not have, or non-zero padding, is refused with ExampleFileError naming
the file and the record: training on a misread file would give wrong tables without any sign of it.
"""

import mmap
import os
import struct
from dataclasses import dataclass

from classifier_nets import NETS, OTHER_INK_CLASS, PICTURE_SIDE, SOURCES

EXAMPLES_FILE = "examples.bin"
PAGES_FILE = "pages.txt"

MAGIC = b"QNEX"
HEADER_SIZE = 8
RECORD_SIZE = 872
PICTURE_SIZE = PICTURE_SIDE * PICTURE_SIDE
# Byte offsets inside a record.
PICTURE_OFFSET = 28
# net, source, split, origin, class id, 0, page, box x, y, width, height; then the picture and 3 zero bytes.
_FIELDS = struct.Struct("<BBBBhHI4i")
_RECORD_TAIL = RECORD_SIZE - PICTURE_OFFSET - PICTURE_SIZE
_FIELDS_ONLY = struct.Struct(_FIELDS.format + f"{PICTURE_SIZE}x{_RECORD_TAIL}s")

TRAIN_SPLIT = 0
HELD_OUT_SPLIT = 1


class ExampleFileError(Exception):
    """An example file that cannot be read or is not in the cutter's layout."""


@dataclass(frozen=True, slots=True)
class Example:
    index: int  # record number in the file
    net: int
    source: int
    split: int
    origin: int  # 0 cut by the truth's geometry, 1 a caller's recorded box
    class_id: int
    page: int
    box: tuple  # x, y, width, height


class ExampleSet:
    """One examples.bin with its pages.txt, checked whole when opened.

    `examples` lists every record's fields; `picture(i)` gives record i's 29 x 29 bytes (rows top first).
    `data` is the file's bytes (mapped, not read), for readers that take many pictures at once.
    """

    def __init__(self, folder):
        self.folder = folder
        self.pages = read_pages(os.path.join(folder, PAGES_FILE))
        path = os.path.join(folder, EXAMPLES_FILE)
        try:
            with open(path, "rb") as stream:
                size = os.fstat(stream.fileno()).st_size
                self.data = mmap.mmap(stream.fileno(), 0, access=mmap.ACCESS_READ) if size else b""
        except OSError as error:
            raise ExampleFileError(f"{path}: cannot be read: {error.strerror}") from None
        self.examples = _check_records(path, self.data, len(self.pages))

    def picture(self, index):
        start = HEADER_SIZE + index * RECORD_SIZE + PICTURE_OFFSET
        return self.data[start:start + PICTURE_SIZE]

    def of_net(self, net_index, split=None):
        return [e for e in self.examples if e.net == net_index and (split is None or e.split == split)]


def record_count(data, path):
    """The record count of an examples.bin's bytes, after checking the header and the length."""
    if len(data) < HEADER_SIZE:
        raise ExampleFileError(f"{path}: {len(data)} bytes, shorter than the {HEADER_SIZE}-byte header")
    if data[:4] != MAGIC:
        raise ExampleFileError(f"{path}: not an examples file (starts with {data[:4]!r}, not {MAGIC!r})")
    count = struct.unpack_from("<I", data, 4)[0]
    expected = HEADER_SIZE + count * RECORD_SIZE
    if len(data) != expected:
        whole = (len(data) - HEADER_SIZE) // RECORD_SIZE
        raise ExampleFileError(f"{path}: the header announces {count} records ({expected} bytes) but the file "
                               f"has {len(data)} bytes ({whole} whole records)")
    return count


def _check_records(path, data, page_count):
    record_count(data, path)
    classes = [frozenset(net.classes) | {OTHER_INK_CLASS} for net in NETS]
    examples = []
    body = memoryview(data)[HEADER_SIZE:]
    for index, fields in enumerate(_FIELDS_ONLY.iter_unpack(body)):
        net, source, split, origin, class_id, zero, page, x, y, width, height, tail = fields
        problem = None
        if net >= len(NETS):
            problem = f"net {net} (there are {len(NETS)})"
        elif source >= len(SOURCES):
            problem = f"source {source} (0 to {len(SOURCES) - 1})"
        elif split > HELD_OUT_SPLIT:
            problem = f"split {split} (0 train, 1 held-out)"
        elif origin > 1:
            problem = f"origin {origin} (0 or 1)"
        elif class_id not in classes[net]:
            problem = f"class {class_id}, which {NETS[net].name} does not have"
        elif page >= page_count:
            problem = f"page {page}, but pages.txt lists {page_count}"
        elif zero != 0 or tail != bytes(_RECORD_TAIL):
            problem = "padding that is not zero (a record of another layout?)"
        if problem:
            raise ExampleFileError(f"{path}: record {index}: {problem}")
        examples.append(Example(index, net, source, split, origin, class_id, page, (x, y, width, height)))
    return examples


def read_pages(path):
    """[(page id, image path)] from a pages.txt, one `<page id>\\t<image path>` a line."""
    try:
        with open(path, encoding="utf-8") as stream:
            lines = stream.read().splitlines()
    except (OSError, UnicodeDecodeError) as error:
        raise ExampleFileError(f"{path}: cannot be read: {error}") from None
    pages = []
    for number, line in enumerate(lines, 1):
        fields = line.split("\t")
        if len(fields) != 2 or not fields[0]:
            raise ExampleFileError(f"{path}:{number}: expected '<page id><tab><image path>'")
        pages.append((fields[0], fields[1]))
    return pages
