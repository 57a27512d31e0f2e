"""The figures of the linear glyph classifiers: training examples per class and source, held-out accuracy
overall and per source, the largest confusions; their report lines; and their comparison with the committed
figures (a small JSON file beside the report). Standard library only.

The figures file holds, per block name:
  {"held_out": n, "accuracy": a, "sources": {source: {"examples": n, "accuracy": a}},
   "confusions": [[label, answer, count], ...], "training": {label: {source: n}}}
with accuracies as fractions (null without examples).
"""

import json
import os
from collections import Counter

from feature_files import source_name

CONFUSIONS_SHOWN = 3
# An accuracy lower by more than this counts as a drop.
DROP_TOLERANCE = 1e-9


class FiguresFileError(Exception):
    """A figures file that cannot be read; the message names the file."""


def training_counts(examples):
    """{label: {source: count}} of the training examples."""
    counts = {}
    for example in examples:
        by_source = counts.setdefault(example.label, {})
        name = source_name(example.source)
        by_source[name] = by_source.get(name, 0) + 1
    return {label: dict(sorted(by_source.items())) for label, by_source in sorted(counts.items())}


def _accuracy(right, total):
    return right / total if total else None


def held_out_figures(examples, answers):
    """The figures of answers (one character per held-out example) against the examples' labels."""
    right = Counter()
    total = Counter()
    confusions = Counter()
    for example, answered in zip(examples, answers, strict=True):
        name = source_name(example.source)
        total[name] += 1
        if answered == example.label:
            right[name] += 1
        else:
            confusions[(example.label, answered)] += 1
    count = sum(total.values())
    return {
        "held_out": count,
        "accuracy": _accuracy(sum(right.values()), count),
        "sources": {name: {"examples": total[name], "accuracy": _accuracy(right[name], total[name])}
                    for name in sorted(total)},
        # The largest first, ties in label order, so that the list does not depend on the examples' order.
        "confusions": [[label, answered, n] for (label, answered), n in
                       sorted(confusions.items(), key=lambda item: (-item[1], item[0]))[:CONFUSIONS_SHOWN]],
    }


def dropped_figures(new, committed):
    """What got worse from the committed figures to the new ones: one description per accuracy that dropped
    (overall, and of each source both hold)."""
    if not committed:
        return []
    pairs = [("held-out accuracy", new.get("accuracy"), committed.get("accuracy"))]
    new_sources = new.get("sources", {})
    for name, old in sorted(committed.get("sources", {}).items()):
        if name in new_sources:
            pairs.append((f"{name} accuracy", new_sources[name].get("accuracy"), old.get("accuracy")))
    drops = []
    for what, now, before in pairs:
        if before is not None and (now is None or now < before - DROP_TOLERANCE):
            now_text = "none" if now is None else f"{100 * now:.2f} %"
            drops.append(f"{what} {100 * before:.2f} % -> {now_text}")
    return drops


def _percent(value):
    return "-" if value is None else f"{100 * value:.2f} %"


def report_lines(name, labels, figures):
    """The printed table of one classifier."""
    lines = [f"{name}: classes {', '.join(repr(label) for label in labels)}"]
    for label, by_source in figures.get("training", {}).items():
        parts = ", ".join(f"{source} {n}" for source, n in by_source.items())
        lines.append(f"  training {label!r}: {sum(by_source.values())} ({parts})")
    lines.append(f"  held-out examples {figures['held_out']}, accuracy {_percent(figures['accuracy'])}")
    for source, figure in figures["sources"].items():
        lines.append(f"    {source}: {figure['examples']} examples, accuracy {_percent(figure['accuracy'])}")
    if figures["confusions"]:
        shown = ", ".join(f"{label!r} as {answered!r} {n}" for label, answered, n in figures["confusions"])
        lines.append(f"  largest confusions: {shown}")
    else:
        lines.append("  no confusions")
    return lines


def read_figures(path):
    """The committed figures by block name; empty when there is no file yet."""
    if not os.path.exists(path):
        return {}
    try:
        with open(path, encoding="utf-8") as f:
            figures = json.load(f)
    except (OSError, ValueError) as error:
        raise FiguresFileError(f"{path}: cannot be read as figures ({error})") from error
    if not isinstance(figures, dict) or not all(_well_formed(v) for v in figures.values()):
        raise FiguresFileError(f"{path}: not a figures object")
    return figures


def _is_accuracy(value):
    return value is None or (isinstance(value, (int, float)) and not isinstance(value, bool))


def _well_formed(figures):
    """The parts of one classifier's figures that the comparison reads have their types."""
    if not isinstance(figures, dict) or not _is_accuracy(figures.get("accuracy")):
        return False
    sources = figures.get("sources", {})
    return isinstance(sources, dict) and all(
        isinstance(figure, dict) and _is_accuracy(figure.get("accuracy")) for figure in sources.values())


def write_figures(path, figures):
    """Writes the figures through a temporary file, so that a failed write leaves the old file."""
    temporary = f"{path}.tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        json.dump(figures, f, indent=2, sort_keys=True)
        f.write("\n")
    os.replace(temporary, path)
