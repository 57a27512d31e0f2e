"""The linear classifiers' example file, features.bin, as the cutter writes it (ExampleFormat.md).

An 8-byte header ("QLEX" and the record count, uint32 little-endian), then records of 1488 bytes: the
classifier, source and split (uint8 each), the label (one character), the page (uint32), the box
(4 x int32) and the 183 raw glyph features (float64). Standard library only.
"""

import struct
from dataclasses import dataclass

FEATURE_COUNT = 183
MAGIC = b"QLEX"
HEADER = struct.Struct("<4sI")
RECORD = struct.Struct(f"<BBBcI4i{FEATURE_COUNT}d")
assert RECORD.size == 1488

# Sources by their number in the record.
SOURCES = ("LilyPond clean", "LilyPond degraded", "MuseScore clean", "MuseScore degraded",
           "renderer clean", "renderer degraded")
TRAIN, HELD_OUT = 0, 1


class FeatureFileError(Exception):
    """A feature file that cannot be read; the message names the file."""


@dataclass(frozen=True)
class FeatureRecord:
    classifier: int
    source: int
    split: int
    label: str
    page: int
    box: tuple
    features: tuple


def source_name(source):
    return SOURCES[source] if 0 <= source < len(SOURCES) else f"source {source}"


def read_feature_file(path):
    """Every record of the file, in order."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as error:
        raise FeatureFileError(f"{path}: cannot be read ({error.strerror})") from error
    if len(data) < HEADER.size:
        raise FeatureFileError(f"{path}: too short for a feature file")
    magic, count = HEADER.unpack_from(data)
    if magic != MAGIC:
        raise FeatureFileError(f"{path}: not a feature file (no QLEX header)")
    if len(data) != HEADER.size + count * RECORD.size:
        raise FeatureFileError(f"{path}: {len(data)} bytes do not hold the {count} records its header counts")
    records = []
    for offset in range(HEADER.size, len(data), RECORD.size):
        values = RECORD.unpack_from(data, offset)
        records.append(FeatureRecord(classifier=values[0], source=values[1], split=values[2],
                                     label=values[3].decode("latin-1"), page=values[4],
                                     box=tuple(values[5:9]), features=tuple(values[9:])))
    return records


def write_feature_file(path, records):
    """Writes records in the cutter's layout (the tests make their files with it)."""
    with open(path, "wb") as f:
        f.write(HEADER.pack(MAGIC, len(records)))
        for r in records:
            f.write(RECORD.pack(r.classifier, r.source, r.split, r.label.encode("latin-1"), r.page, *r.box,
                                *r.features))
