#!/usr/bin/python3
"""Trains the two linear glyph classifiers (the jump-sign and the note-prefix classifier) on the cutter's
features.bin and writes their 7347-byte blocks.

For each classifier: the feature scales and offsets come from the training examples' ranges (normalised
features lie in 0 .. 1), the three class scores are trained as one linear model (linear_training.py) and the
thresholds are the negated biases. The block and the model's scores on the held-out examples (for
quillora-check-linear-classifiers) go to --work. The figures are compared with the committed ones
(--figures); a block whose held-out figures would drop is copied to --out only with --accept, and the
figures file is updated with every block written. A block that would hold a value that is not finite stops
the command, naming the classifier; it is never written.

Run with the system python3, which has PyTorch (python3-torch).
"""

import argparse
import os
import struct
import sys
import time

import linear_blocks
import linear_figures
from feature_files import HELD_OUT, TRAIN, FeatureFileError, read_feature_file

SCORES_MAGIC = b"QLSC"


class StopTraining(Exception):
    """Ends the command with its message."""


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--features", required=True, help="the cutter's features.bin")
    parser.add_argument("--work", required=True, help="folder for the new blocks and the held-out scores")
    parser.add_argument("--out", required=True, help="the committed tables' folder (resources/classifiers)")
    parser.add_argument("--figures", help="the committed figures (default: OUT/linear-figures.json)")
    parser.add_argument("--report", help="also write the printed table to this file")
    parser.add_argument("--accept", action="store_true", help="write blocks whose figures drop")
    parser.add_argument("--seed", type=int, default=51)
    return parser.parse_args(argv)


def write_file(path, data):
    """Writes through a temporary file and a rename."""
    temporary = f"{path}.tmp"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, path)


def scores_file(all_scores):
    """The held-out scores in the layout the checker reads (LinearClassifierCheck.h)."""
    parts = [struct.pack("<4sI", SCORES_MAGIC, len(all_scores))]
    parts += [struct.pack("<3d", *triple) for triple in all_scores]
    return b"".join(parts)


def train_block(classifier, training, seed):
    """The trained block of the classifier and the final loss."""
    from linear_training import TrainingError, train_linear_model  # PyTorch only where training runs

    rows = [example.features for example in training]
    scales, offsets = linear_blocks.feature_ranges(rows)
    normalised = [[row[k] * scales[k] + offsets[k] for k in range(len(row))] for row in rows]
    targets = [classifier.labels.index(example.label) for example in training]
    try:
        weights, biases, loss = train_linear_model(normalised, targets, seed)
    except TrainingError as error:
        raise StopTraining(f"{classifier.name}: {error}; its block is not written") from error
    block = linear_blocks.Block(scales=scales, offsets=offsets, weights=weights,
                                thresholds=[-b for b in biases], labels=classifier.labels)
    return block, loss


def run_classifier(classifier, records, args, committed, lines):
    """Trains, reports and writes one classifier; answers its new figures or None when nothing was written."""
    start = time.monotonic()
    mine = [r for r in records if r.classifier == classifier.number]
    unknown = sorted({r.label for r in mine} - set(classifier.labels))
    if unknown:
        raise StopTraining(f"{classifier.name}: examples with labels {unknown} it does not have")
    training = [r for r in mine if r.split == TRAIN]
    held_out = [r for r in mine if r.split == HELD_OUT]
    if not training:
        lines.append(f"{classifier.name}: no training examples; its block is not written")
        return None
    block, loss = train_block(classifier, training, args.seed)
    try:
        data = linear_blocks.pack_block(block)
    except linear_blocks.NonFiniteBlockError as error:
        raise StopTraining(f"{classifier.name}: {error}; its block is not written") from error
    held_out_scores = [linear_blocks.scores(block, r.features) for r in held_out]
    answers = [linear_blocks.answer(classifier, s) for s in held_out_scores]
    figures = linear_figures.held_out_figures(held_out, answers)
    figures["training"] = linear_figures.training_counts(training)
    lines += linear_figures.report_lines(classifier.name, classifier.labels, figures)
    lines.append(f"  final loss {loss:.6f}, {time.monotonic() - start:.1f} s")

    os.makedirs(args.work, exist_ok=True)
    write_file(os.path.join(args.work, f"{classifier.name}.bin"), data)
    write_file(os.path.join(args.work, f"{classifier.name}.heldout-scores.bin"), scores_file(held_out_scores))
    drops = linear_figures.dropped_figures(figures, committed.get(classifier.name))
    if drops and not args.accept:
        lines.append(f"  NOT WRITTEN: figures dropped ({'; '.join(drops)}); --accept writes it")
        return None
    if drops:
        lines.append(f"  written with --accept although figures dropped ({'; '.join(drops)})")
    write_file(os.path.join(args.out, f"{classifier.name}.bin"), data)
    lines.append(f"  written to {os.path.join(args.out, classifier.name + '.bin')}")
    return figures


def main(argv):
    args = parse_arguments(argv)
    figures_path = args.figures or os.path.join(args.out, "linear-figures.json")
    start = time.monotonic()
    lines = []
    try:
        records = read_feature_file(args.features)
        committed = linear_figures.read_figures(figures_path)
        lines.append(f"{len(records)} examples from {args.features}")
        written = dict(committed)
        for classifier in linear_blocks.CLASSIFIERS:
            figures = run_classifier(classifier, records, args, committed, lines)
            if figures is not None:
                written[classifier.name] = figures
                linear_figures.write_figures(figures_path, written)
    except (FeatureFileError, linear_figures.FiguresFileError, StopTraining) as error:
        print("\n".join(lines))
        print(f"train_linear: {error}", file=sys.stderr)
        return 1
    except OSError as error:
        print("\n".join(lines))
        print(f"train_linear: {error.filename or ''}: cannot be written ({error.strerror})", file=sys.stderr)
        return 1
    lines.append(f"linear classifiers done in {time.monotonic() - start:.1f} s")
    text = "\n".join(lines) + "\n"
    print(text, end="")
    if args.report:
        write_file(args.report, text.encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
