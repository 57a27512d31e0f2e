"""Figures of text reading: what the text recogniser read in a word or number box against the box's
truth text.

A box's reading is the recogniser's character list (records {"box", "text", "alt", "status", "line"})
put in reading order, line by line, then left to right. Characters are compared by edit distance: the
characters on a cheapest alignment that agree are the correct ones, so precision is correct / read and
recall correct / truth. A doubtful "*" and the size markers of rejected glyphs never agree with anything.
"""

import re

# The truth's box kinds and the names of their figures.
KINDS = {"lyric-word": "lyric", "text-word": "word", "number": "number"}
# What the recogniser writes for a glyph it rejected: doubtful, and the size and place markers.
REJECTED = frozenset("*~$^@")
_NEVER = "\0"  # a rejected glyph in a reading: it agrees with no truth character


def reading(records, spaced):
    """The text of a box's records in reading order (by line, then left edge). Between words, a space
    only when `spaced` (the truth has spaces): after a line change, or where the gap between two
    characters is wider than 0.4 of the line's median character height."""
    ordered = sorted(records, key=lambda r: (r.get("line", 0), r["box"][0]))
    heights = sorted(r["box"][3] - r["box"][1] for r in ordered) or [0]
    space = 0.4 * heights[len(heights) // 2]
    text, last = [], None
    for record in ordered:
        if spaced and last is not None and (record.get("line", 0) != last.get("line", 0)
                                            or record["box"][0] - last["box"][2] > space):
            text.append(" ")
        text.append(record.get("text", ""))
        last = record
    return "".join(text)


def correct_characters(read, truth):
    """The number of characters that agree on a cheapest edit alignment of `read` with `truth`
    (among the cheapest, the one with the most agreements). Rejected glyph markers never agree."""
    read = "".join(_NEVER if c in REJECTED else c for c in read)
    # cell: (edits, -agreements), compared as tuples
    previous = [(j, 0) for j in range(len(truth) + 1)]
    for i in range(1, len(read) + 1):
        current = [(i, 0)]
        for j in range(1, len(truth) + 1):
            agree = read[i - 1] == truth[j - 1]
            diagonal = previous[j - 1]
            step = (diagonal[0], diagonal[1] - 1) if agree else (diagonal[0] + 1, diagonal[1])
            current.append(min(step, (previous[j][0] + 1, previous[j][1]), (current[j - 1][0] + 1, current[j - 1][1])))
        previous = current
    return -previous[-1][1]


def number_value(text):
    """The value a reader of numbers takes from a text: digits, with "o" and "O" read as 0 and a
    closing "." (an ending's "1.") dropped; None when anything else is in it."""
    text = text.strip().translate(str.maketrans("oO", "00"))
    text = text[:-1] if text.endswith(".") else text
    return int(text) if re.fullmatch(r"[0-9]+", text) else None


def box_figures(kind, truth_text, records):
    """The counts of one box: characters read, in the truth and correct; the exact match; for
    numbers whether the value is right."""
    read = reading(records, " " in truth_text)
    counts = {"boxes": 1, "read": len(read), "truth": len(truth_text),
              "correct": correct_characters(read, truth_text), "exact": int(read == truth_text)}
    if kind == "number":
        value = number_value(truth_text)
        counts["value_right"] = int(value is not None and number_value(read) == value)
    return counts


def empty_counts():
    return {name: {"boxes": 0, "read": 0, "truth": 0, "correct": 0, "exact": 0, "value_right": 0}
            for name in KINDS.values()}


def add_box(counts, kind, figures):
    """Adds one box's figures to counts by kind (from empty_counts)."""
    into = counts[KINDS[kind]]
    for name, value in figures.items():
        into[name] = into.get(name, 0) + value


def merge(counts, other):
    for name, figures in other.items():
        for key, value in figures.items():
            counts[name][key] = counts[name].get(key, 0) + value


def figures(counts):
    """Per kind: character precision, recall and F1, the exact-match rate, and for numbers the value
    accuracy, as flat names (`text_lyric_char_f1`, `text_number_value_acc`, ...). A figure with nothing
    to count is 1.0."""
    result = {}
    for name, c in counts.items():
        precision = c["correct"] / c["read"] if c["read"] else 1.0
        recall = c["correct"] / c["truth"] if c["truth"] else 1.0
        f1 = 2 * precision * recall / (precision + recall) if precision + recall else 0.0
        result[f"text_{name}_boxes"] = c["boxes"]
        result[f"text_{name}_char_precision"] = precision
        result[f"text_{name}_char_recall"] = recall
        result[f"text_{name}_char_f1"] = f1
        result[f"text_{name}_exact"] = c["exact"] / c["boxes"] if c["boxes"] else 1.0
        if name == "number":
            result["text_number_value_acc"] = c["value_right"] / c["boxes"] if c["boxes"] else 1.0
    return result
