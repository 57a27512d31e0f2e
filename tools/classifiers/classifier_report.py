#!/usr/bin/python3
"""Reports the new classifier tables' held-out figures and puts the tables that are not worse in place.

    classifier_report.py --examples DIR --tables DIR --work DIR [--program-outputs DIR]
                         [--resources DIR] [--accept]

--examples: the cutter's examples.bin and pages.txt. --tables: train_nets.py's folder (<table name>.bin,
<table name>.heldout-outputs.bin, training.json). --program-outputs: the net checker's folder of the
program's own outputs on the same held-out examples (<table name>.program-outputs.bin); with it the figures
are the program's, without it PyTorch's.

For every net with a new table it prints its classes, training examples per class and source, held-out
examples, accuracy overall, clean, degraded and per source, the shares of sure answers and of sure wrong
ones, and its three largest confusions (net_figures.py says how each is counted). Into --work it writes
report.txt (the printed table), figures.json and, per net, two mosaics: mosaics/<table>-training.png
(sample training examples per class) and mosaics/<table>-errors.png (held-out examples answered wrongly).

Then it compares each net's figures with the committed ones (net-figures.json in --resources, by default
the tree's resources/classifiers). A new table whose figures are all at least as good (or that has no
committed figures) is copied into --resources; one with a figure that dropped is not, unless --accept, and
the dropped figures are named. net-figures.json, report.txt and SHA256SUMS in --resources are then
rewritten for the tables that are there. Exit status: 0 when every new table was put in place, 1 when
some were kept back, 2 when an input cannot be read.
"""

import argparse
import hashlib
import json
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from classifier_nets import NETS  # noqa: E402
from example_files import HELD_OUT_SPLIT, TRAIN_SPLIT, ExampleFileError, ExampleSet  # noqa: E402
from net_figures import (OutputFileError, checksums_text, dropped_figures, is_right, net_figures,  # noqa: E402
                         read_checksums, read_outputs, report_text)
from net_tables import write_file_safely  # noqa: E402

DEFAULT_RESOURCES = os.path.join(os.path.dirname(os.path.dirname(HERE)), "resources", "classifiers")
FIGURES_FILE = "net-figures.json"
REPORT_FILE = "report.txt"
CHECKSUM_FILE = "SHA256SUMS"
PYTORCH_OUTPUTS = ".heldout-outputs.bin"
PROGRAM_OUTPUTS = ".program-outputs.bin"
TRAINING_LOG = "training.json"


class ReportError(Exception):
    """An input the report cannot be made from."""


def parse_args(argv):
    parser = argparse.ArgumentParser(description="Report the classifier nets' held-out figures and put "
                                                 "the tables that are not worse in place.")
    parser.add_argument("--examples", required=True, help="folder of examples.bin and pages.txt")
    parser.add_argument("--tables", required=True, help="train_nets.py's output folder")
    parser.add_argument("--work", required=True, help="folder for report.txt, figures.json and mosaics")
    parser.add_argument("--program-outputs", help="the net checker's folder of the program's outputs")
    parser.add_argument("--resources", default=DEFAULT_RESOURCES, help="folder of the committed tables")
    parser.add_argument("--accept", action="store_true", help="also put in place tables whose figures dropped")
    return parser.parse_args(argv)


def _read_json(path, default):
    if not os.path.exists(path):
        return default
    try:
        with open(path, encoding="utf-8") as stream:
            return json.load(stream)
    except (OSError, ValueError) as error:
        raise ReportError(f"{path}: cannot be read: {error}") from None


def _training_notes(tables):
    notes = {}
    for entry in _read_json(os.path.join(tables, TRAINING_LOG), {"nets": []}).get("nets", []):
        if entry.get("losses"):
            notes[entry["net"]] = f"{entry['epochs']} epochs, final loss {entry['losses'][-1]:.5f}"
    return notes


def measure(options, examples, log):
    """{table name: figures} of every net with a new table, and its mosaics."""
    from net_mosaics import error_mosaic, training_mosaic  # PIL: only where pictures are drawn

    outputs_folder = options.program_outputs or options.tables
    suffix = PROGRAM_OUTPUTS if options.program_outputs else PYTORCH_OUTPUTS
    whose = "the program's outputs" if options.program_outputs else "PyTorch's outputs"
    notes = _training_notes(options.tables)
    mosaics = os.path.join(options.work, "mosaics")
    os.makedirs(mosaics, exist_ok=True)
    figures = {}
    for net in NETS:
        if not os.path.exists(os.path.join(options.tables, net.table + ".bin")):
            continue
        training = examples.of_net(net.index, TRAIN_SPLIT)
        held_out = examples.of_net(net.index, HELD_OUT_SPLIT)
        outputs = read_outputs(os.path.join(outputs_folder, net.table + suffix), len(held_out), net.output_count)
        net_result, answers = net_figures(net, training, held_out, outputs)
        net_result["training_note"] = "; ".join(filter(None, [notes.get(net.table), f"figures from {whose}"]))
        figures[net.table] = net_result
        errors = [(example, answered, margin) for example, (answered, margin) in zip(held_out, answers)
                  if not is_right(example.class_id, answered, margin)]
        training_mosaic(net, training, examples.picture, os.path.join(mosaics, f"{net.table}-training.png"))
        error_mosaic(net, errors, examples.picture, os.path.join(mosaics, f"{net.table}-errors.png"))
        log(f"  {net.table}: {len(training)} training, {len(held_out)} held-out examples, "
            f"{len(errors)} held-out errors")
    return figures


def install(options, figures, log):
    """Copies the tables that are not worse into the resources folder and rewrites its figures, report and
    checksums. Returns [(table name, dropped figures)] of the tables kept back."""
    resources = options.resources
    os.makedirs(resources, exist_ok=True)
    committed = _read_json(os.path.join(resources, FIGURES_FILE), {}).get("nets", {})
    merged = {name: f for name, f in committed.items()
              if os.path.exists(os.path.join(resources, name + ".bin"))}
    sums = read_checksums(os.path.join(resources, CHECKSUM_FILE))
    kept = []
    for net in NETS:
        new = figures.get(net.table)
        if new is None:
            continue
        drops = dropped_figures(merged[net.table], new) if net.table in merged else []
        if drops and not options.accept:
            kept.append((net.table, drops))
            continue
        with open(os.path.join(options.tables, net.table + ".bin"), "rb") as stream:
            table = stream.read()
        write_file_safely(os.path.join(resources, net.table + ".bin"), table)
        sums[net.table + ".bin"] = hashlib.sha256(table).hexdigest()
        merged[net.table] = new
        log(f"  {net.table}.bin written" + (" (--accept: " + "; ".join(drops) + ")" if drops else ""))
    write_file_safely(os.path.join(resources, FIGURES_FILE), _json_bytes({"nets": merged}))
    write_file_safely(os.path.join(resources, REPORT_FILE),
                      report_text(NETS, merged, "Classifier nets: held-out figures of the committed tables")
                      .encode("utf-8"))
    write_file_safely(os.path.join(resources, CHECKSUM_FILE), checksums_text(sums).encode("utf-8"))
    return kept


def _json_bytes(value):
    return (json.dumps(value, indent=1, sort_keys=True) + "\n").encode("utf-8")


def main(argv=None):
    options = parse_args(sys.argv[1:] if argv is None else argv)
    started = time.monotonic()

    def log(text):
        print(text, flush=True)

    try:
        examples = ExampleSet(options.examples)
        os.makedirs(options.work, exist_ok=True)
        figures = measure(options, examples, log)
        if not figures:
            raise ReportError(f"{options.tables}: no net's table")
        text = report_text(NETS, figures, "Classifier nets: held-out figures of the new tables")
        write_file_safely(os.path.join(options.work, REPORT_FILE), text.encode("utf-8"))
        write_file_safely(os.path.join(options.work, "figures.json"), _json_bytes({"nets": figures}))
        print(text)
        kept = install(options, figures, log)
    except (ReportError, ExampleFileError, OutputFileError) as error:
        print(f"classifier_report: {error}", file=sys.stderr)
        return 2
    except OSError as error:
        print(f"classifier_report: {error.filename or ''}: {error.strerror}", file=sys.stderr)
        return 2
    print(f"report, figures and mosaics in {options.work}; took {time.monotonic() - started:.0f} s")
    if kept:
        for table, drops in kept:
            print(f"classifier_report: {table}.bin not written, its figures dropped: {'; '.join(drops)}",
                  file=sys.stderr)
        print("classifier_report: --accept writes them anyway", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
