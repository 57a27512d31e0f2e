"""The table block of a linear glyph classifier, as the program reads it (LinearGlyphClassifier.h).

7347 bytes of little-endian values: 183 feature scales, 183 feature offsets, 549 weights (three per
feature: weight[3k + j] for feature k and class j), 3 class thresholds (all float64), then the three class
labels. The program normalises each raw feature as raw * scale + offset and scores class j as
-threshold[j] + sum of normalised[k] * weight[3k + j]; it answers the best class whose score is above 0,
the earlier class on ties, and its no-class answer otherwise. Standard library only.
"""

import math
import struct
from dataclasses import dataclass

from feature_files import FEATURE_COUNT

CLASS_COUNT = 3
BLOCK = struct.Struct(f"<{FEATURE_COUNT}d{FEATURE_COUNT}d{CLASS_COUNT * FEATURE_COUNT}d{CLASS_COUNT}d3s")
BLOCK_SIZE = 7347
assert BLOCK.size == BLOCK_SIZE


@dataclass(frozen=True)
class LinearClassifier:
    number: int       # the classifier field of features.bin
    name: str         # the block's file name without .bin
    labels: str       # classes 0, 1, 2
    no_class: str     # the answer when no class scores above 0


CLASSIFIERS = (
    LinearClassifier(0, "jump-sign-classifier", "CS0", "0"),
    LinearClassifier(1, "note-prefix-classifier", "012", " "),
)


class NonFiniteBlockError(ValueError):
    """A block value that is not a finite number."""


@dataclass
class Block:
    scales: list
    offsets: list
    weights: list     # weight[3k + j]
    thresholds: list
    labels: str

    def values(self):
        return [*self.scales, *self.offsets, *self.weights, *self.thresholds]


def feature_ranges(rows):
    """Scales and offsets that map each feature's range over rows onto 0 .. 1; a feature that never
    changes gets scale 0 and offset 0."""
    scales, offsets = [], []
    for k in range(FEATURE_COUNT):
        low = min(row[k] for row in rows)
        high = max(row[k] for row in rows)
        scale = 1.0 / (high - low) if high > low else 0.0
        scales.append(scale)
        offsets.append(-low * scale)
    return scales, offsets


def pack_block(block):
    """The block's bytes; NonFiniteBlockError when a value is not finite."""
    values = block.values()
    if len(values) != BLOCK_SIZE // 8 or len(block.labels) != CLASS_COUNT:
        raise ValueError("a block holds 183 scales, 183 offsets, 549 weights, 3 thresholds and 3 labels")
    bad = [i for i, v in enumerate(values) if not math.isfinite(v)]
    if bad:
        raise NonFiniteBlockError(f"{len(bad)} values are not finite (the first at byte {8 * bad[0]})")
    return BLOCK.pack(*values, block.labels.encode("latin-1"))


def unpack_block(data):
    if len(data) != BLOCK_SIZE:
        raise ValueError(f"a block is {BLOCK_SIZE} bytes, not {len(data)}")
    values = BLOCK.unpack(data)
    n = FEATURE_COUNT
    return Block(scales=list(values[:n]), offsets=list(values[n:2 * n]),
                 weights=list(values[2 * n:5 * n]), thresholds=list(values[5 * n:5 * n + 3]),
                 labels=values[-1].decode("latin-1"))


def scores(block, features):
    """The three class scores of raw features, in the program's arithmetic and order."""
    normalised = [features[k] * block.scales[k] + block.offsets[k] for k in range(FEATURE_COUNT)]
    result = []
    for j in range(CLASS_COUNT):
        total = 0.0
        for k in range(FEATURE_COUNT):
            total += normalised[k] * block.weights[CLASS_COUNT * k + j]
        result.append(-block.thresholds[j] + total)
    return result


def best_class(class_scores):
    """The class the program answers for the scores, -1 for none."""
    best, best_score = -1, 0.0
    for j, score in enumerate(class_scores):
        if score > best_score:
            best, best_score = j, score
    return best


def answer(classifier, class_scores):
    best = best_class(class_scores)
    return classifier.no_class if best < 0 else classifier.labels[best]
