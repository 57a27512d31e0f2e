#!/usr/bin/python3
"""Trains the classifier nets on the cutter's examples and writes their weight tables.

    train_nets.py --examples DIR --out DIR [--jobs N] [--seed N] [--nets NAME,NAME]
                  [--presentations N] [--max-epochs N] [--min-epochs N] [--batch-size N]

DIR of --examples holds examples.bin and pages.txt (ExampleFormat.md). For every net with training examples
(split 0) the command writes into --out:
- <table name>.bin, the weight table in the program's layout ("wholeNotesOnLinesNet.bin");
- <table name>.heldout-outputs.bin, the model's outputs on the net's held-out examples (split 1), N
  little-endian float32 per example, in record order, for the check against the program's own forward pass;
- training.json, each net's examples, epochs, loss per epoch and time.
--nets takes table names. A net without training examples, or with none of its own symbols (only "none" or
other ink), is reported and gets no table; the files of the nets named are removed first, so a folder never
mixes tables of two runs.

Training, per net (one process per net, --jobs at a time, each on one thread):
- Targets: +1 for the example's class, -1 for every other output; other-ink examples (class -1) are -1 on
  every output, so their margin stays small. The loss is the mean squared error of the tanh outputs.
- Class weights: the "none" group (class 171 and other ink) and the net's symbol classes weigh half each
  (everything when a net has no such group); within a half every class weighs the same; no example weighs
  more than 10 times the mean, so a class of a handful of examples is not learnt by heart.
- Adam, learning rate 0.001, batches of 64. Epochs: enough for --presentations example presentations,
  between --min-epochs and --max-epochs. When for 2 epochs no epoch's loss is below the best so far by
  1 % of it and by 0.0001, the learning rate is divided by 4; the third such division ends the training.
- Determinism: the initial weights, the data order and nothing else are drawn, from generators seeded by
  --seed and the net's index; PyTorch's deterministic algorithms on, one thread. The same examples and
  seed give byte-identical tables on the same machine and PyTorch build.
- A loss that is not a number, or a table value that is not finite, stops the command naming the net; that
  net's table is never written. The exit status is then 1.
"""

import argparse
import json
import math
import multiprocessing
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from classifier_nets import NETS, NONE_CLASS, OTHER_INK_CLASS, net_by_table  # noqa: E402
from example_files import (EXAMPLES_FILE, HEADER_SIZE, HELD_OUT_SPLIT, PICTURE_OFFSET, PICTURE_SIZE,  # noqa: E402
                           RECORD_SIZE, TRAIN_SPLIT, ExampleFileError, ExampleSet)
from net_figures import answer, is_right  # noqa: E402
from net_tables import NonFiniteTableError, table_bytes, table_floats, write_file_safely  # noqa: E402

LEARNING_RATE = 0.001
BATCH_SIZE = 64
PRESENTATIONS = 1_000_000
MIN_EPOCHS = 1
MAX_EPOCHS = 40
PLATEAU_GAIN = 0.01
PLATEAU_FLOOR = 0.0001
PLATEAU_EPOCHS = 2
RATE_DIVISOR = 4.0
RATE_DIVISIONS = 3
MAX_WEIGHT = 10.0

TABLE_SUFFIX = ".bin"
OUTPUTS_SUFFIX = ".heldout-outputs.bin"
TRAINING_LOG = "training.json"


class TrainingFailed(Exception):
    """A net whose training went wrong; its table is not written."""


def epochs_for(train_count, options):
    return max(options.min_epochs, min(options.max_epochs, math.ceil(options.presentations / train_count)))


def example_weights(class_ids):
    """Per-example loss weights (mean 1, none above MAX_WEIGHT) for a list of class ids, as the module's
    description says."""
    counts = {}
    for class_id in class_ids:
        counts[class_id] = counts.get(class_id, 0) + 1
    none_group = {c for c in counts if c in (NONE_CLASS, OTHER_INK_CLASS)}
    symbols = set(counts) - none_group
    groups = [g for g in (none_group, symbols) if g]
    raw = {c: 1.0 / (len(groups) * len(group) * counts[c]) for group in groups for c in group}
    # Scale so that the weights, those above the cap cut to it, add up to the example count: cap the
    # heaviest classes one by one while the scale that the others need lifts them above it.
    total = len(class_ids)
    heaviest_first = sorted(raw, key=lambda c: (-raw[c], c))
    capped = 0
    while True:
        rest = heaviest_first[capped:]
        scale = (total - MAX_WEIGHT * sum(counts[c] for c in heaviest_first[:capped])) / sum(
            counts[c] * raw[c] for c in rest)
        if len(rest) == 1 or raw[rest[0]] * scale <= MAX_WEIGHT:
            break
        capped += 1
    weight = {c: min(MAX_WEIGHT, raw[c] * scale) for c in raw}
    return [weight[c] for c in class_ids]


def _record_array(examples_path, count):
    import numpy as np

    dtype = np.dtype({"names": ["net", "split", "class_id", "picture"],
                      "formats": ["u1", "u1", "<i2", ("u1", (PICTURE_SIZE,))],
                      "offsets": [0, 2, 4, PICTURE_OFFSET], "itemsize": RECORD_SIZE})
    return np.memmap(examples_path, dtype=dtype, mode="r", offset=HEADER_SIZE, shape=(count,))


def _net_examples(records, net_index, split):
    """The pictures (uint8 tensor, one row of 841 per example) and class ids of a net's examples of a split,
    in record order."""
    import numpy as np
    import torch

    index = np.flatnonzero((records["net"] == net_index) & (records["split"] == split))
    return torch.from_numpy(np.ascontiguousarray(records["picture"][index])), records["class_id"][index].tolist()


def _targets(net, class_ids):
    """+1 at each example's class, -1 everywhere else; other ink -1 on every output."""
    import torch

    column = {class_id: i for i, class_id in enumerate(net.classes)}
    targets = torch.full((len(class_ids), net.output_count), -1.0)
    rows = [row for row, class_id in enumerate(class_ids) if class_id != OTHER_INK_CLASS]
    targets[rows, [column[class_ids[row]] for row in rows]] = 1.0
    return targets


def _fit(net, model, pictures, class_ids, epochs, order_random, options):
    """Trains the model; returns the mean loss of every epoch run. Raises TrainingFailed on a loss that is
    not a number."""
    import torch

    from net_model import picture_input

    targets = _targets(net, class_ids)
    weights = torch.tensor(example_weights(class_ids), dtype=torch.float32)
    optimiser = torch.optim.Adam(model.parameters(), lr=LEARNING_RATE)
    losses = []
    best = math.inf
    stale = 0
    divisions = 0
    for epoch in range(epochs):
        order = torch.from_numpy(order_random.permutation(len(class_ids)))
        total = 0.0
        for start in range(0, len(order), options.batch_size):
            batch = order[start:start + options.batch_size]
            outputs = model(picture_input(pictures[batch]))
            errors = ((outputs - targets[batch]) ** 2).mean(dim=1)
            loss = (errors * weights[batch]).sum() / len(batch)
            if not torch.isfinite(loss):
                raise TrainingFailed(f"{net.table}: the loss is {loss.item()} in epoch {epoch + 1}")
            optimiser.zero_grad()
            loss.backward()
            optimiser.step()
            total += loss.item() * len(batch)
        losses.append(total / len(order))
        # The plateau rule: see the module's description.
        if best == math.inf or best - losses[-1] > max(PLATEAU_GAIN * best, PLATEAU_FLOOR):
            best = losses[-1]
            stale = 0
        else:
            best = min(best, losses[-1])
            stale += 1
        if stale >= PLATEAU_EPOCHS:
            divisions += 1
            if divisions >= RATE_DIVISIONS:
                break
            stale = 0
            for group in optimiser.param_groups:
                group["lr"] /= RATE_DIVISOR
    return losses


def _held_out_outputs(net, model, pictures, class_ids):
    """The model's outputs on the held-out examples as little-endian float32 bytes, and how many it answers
    right."""
    import torch

    from net_model import picture_input

    model.eval()
    parts = []
    right = 0
    with torch.no_grad():
        for start in range(0, len(class_ids), 1024):
            outputs = model(picture_input(pictures[start:start + 1024]))
            parts.append(outputs.numpy().astype("<f4").tobytes())
            for row, example_outputs in enumerate(outputs.tolist()):
                right += is_right(class_ids[start + row], *answer(net, example_outputs))
    return b"".join(parts), right


def train_net(task):
    """Trains one net in this process and writes its files. Returns its log entry; raises TrainingFailed."""
    net_index, examples_path, count, out, options = task
    net = NETS[net_index]
    import numpy as np
    import torch

    from net_model import NetModel, model_layers

    torch.set_num_threads(1)
    torch.use_deterministic_algorithms(True)
    started = time.monotonic()
    seed = options.seed * 1000 + net_index
    torch.manual_seed(seed)  # the initial weights
    order_random = np.random.Generator(np.random.PCG64(seed))  # the data order

    records = _record_array(examples_path, count)
    pictures, class_ids = _net_examples(records, net_index, TRAIN_SPLIT)
    model = NetModel(net.output_count)
    planned = epochs_for(len(class_ids), options)
    losses = _fit(net, model, pictures, class_ids, planned, order_random, options)
    try:
        table = table_bytes(table_floats(model_layers(model)))
    except NonFiniteTableError as error:
        raise TrainingFailed(f"{net.table}: the table would hold a value that is not finite ({error})") from None
    held_pictures, held_classes = _net_examples(records, net_index, HELD_OUT_SPLIT)
    held_outputs, right = _held_out_outputs(net, model, held_pictures, held_classes)
    write_file_safely(os.path.join(out, net.table + TABLE_SUFFIX), table)
    write_file_safely(os.path.join(out, net.table + OUTPUTS_SUFFIX), held_outputs)
    return {"net": net.table, "train": len(class_ids), "held_out": len(held_classes), "epochs": len(losses),
            "planned_epochs": planned, "losses": [round(loss, 6) for loss in losses],
            "held_out_right": right, "seconds": round(time.monotonic() - started, 1)}


def _run_task(task):
    try:
        return True, train_net(task)
    except TrainingFailed as failure:
        return False, str(failure)
    except Exception as error:  # anything else ends the command too, naming the net, not a worker's trace
        return False, f"{NETS[task[0]].table}: {type(error).__name__}: {error}"


def parse_args(argv):
    parser = argparse.ArgumentParser(description="Train the classifier nets and write their weight tables.")
    parser.add_argument("--examples", required=True, help="folder of examples.bin and pages.txt")
    parser.add_argument("--out", required=True, help="folder for the tables and the held-out outputs")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1, help="nets trained at once")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--nets", default="", help="table names, comma-separated (default: all)")
    parser.add_argument("--presentations", type=int, default=PRESENTATIONS,
                        help="example presentations per net that set its epochs")
    parser.add_argument("--min-epochs", type=int, default=MIN_EPOCHS)
    parser.add_argument("--max-epochs", type=int, default=MAX_EPOCHS)
    parser.add_argument("--batch-size", type=int, default=BATCH_SIZE)
    options = parser.parse_args(argv)
    for name in ("jobs", "presentations", "min_epochs", "max_epochs", "batch_size"):
        if getattr(options, name) < 1:
            parser.error(f"--{name.replace('_', '-')} must be at least 1")
    if options.min_epochs > options.max_epochs:
        parser.error("--min-epochs is larger than --max-epochs")
    return options


def _selected_nets(names):
    if not names:
        return list(NETS)
    nets = []
    for name in names.split(","):
        net = net_by_table(name.strip())
        if net is None:
            raise ValueError(f"--nets: no net has the table name {name.strip()!r}")
        nets.append(net)
    return nets


def main(argv=None):
    options = parse_args(sys.argv[1:] if argv is None else argv)
    started = time.monotonic()
    try:
        nets = _selected_nets(options.nets)
        examples = ExampleSet(options.examples)
    except (ValueError, ExampleFileError) as error:
        print(f"train_nets: {error}", file=sys.stderr)
        return 2
    try:
        os.makedirs(options.out, exist_ok=True)
        for net in nets:
            for suffix in (TABLE_SUFFIX, OUTPUTS_SUFFIX):
                path = os.path.join(options.out, net.table + suffix)
                if os.path.exists(path):
                    os.unlink(path)
    except OSError as error:
        print(f"train_nets: {error.filename}: {error.strerror}", file=sys.stderr)
        return 2

    train_counts = [0] * len(NETS)
    symbol_counts = [0] * len(NETS)  # training examples of the nets' own symbols, not of "none"
    for example in examples.examples:
        if example.split == TRAIN_SPLIT:
            train_counts[example.net] += 1
            symbol_counts[example.net] += example.class_id not in (NONE_CLASS, OTHER_INK_CLASS)
    print(f"{len(examples.examples)} examples from {len(examples.pages)} pages read in "
          f"{time.monotonic() - started:.1f} s")
    tasks = []
    for net in nets:
        if train_counts[net.index] == 0:
            print(f"  {net.table}: no training examples, no table written")
            continue
        if symbol_counts[net.index] == 0:
            # Such a table would answer "none" to everything; no table says that more plainly.
            print(f"  {net.table}: {train_counts[net.index]} training examples, none of its symbols, "
                  "no table written")
            continue
        tasks.append((net.index, os.path.join(options.examples, EXAMPLES_FILE), len(examples.examples),
                      options.out, options))
    # The largest nets first, so that the last net to finish starts early.
    tasks.sort(key=lambda task: -train_counts[task[0]])
    del examples

    # Each net in a fresh process of its own, which sets its own threads and seeds; spawned, not forked,
    # so that no thread pool of this process is copied half-way.
    os.environ["OMP_NUM_THREADS"] = "1"
    os.environ["MKL_NUM_THREADS"] = "1"
    context = multiprocessing.get_context("spawn")
    log = []
    failure = None
    pool = context.Pool(processes=min(options.jobs, max(1, len(tasks))), maxtasksperchild=1)
    try:
        for ok, result in pool.imap_unordered(_run_task, tasks):
            if not ok:
                failure = result
                break
            log.append(result)
            print(f"  {result['net']}: {result['train']} training examples, {result['epochs']} epochs "
                  f"(of {result['planned_epochs']}), final loss {result['losses'][-1]:.5f}, held-out "
                  f"{result['held_out_right']}/{result['held_out']} right (PyTorch), {result['seconds']:.0f} s",
                  flush=True)
    finally:
        if failure is None:
            pool.close()
        else:
            pool.terminate()
        pool.join()
    if failure is not None:
        _remove_partial_files(options.out)
        print(f"train_nets: training stopped: {failure}; its table is not written", file=sys.stderr)
        return 1

    log.sort(key=lambda entry: entry["net"])
    write_file_safely(os.path.join(options.out, TRAINING_LOG),
                      (json.dumps({"seed": options.seed, "nets": log}, indent=1) + "\n").encode())
    print(f"{len(log)} tables written to {options.out} in {time.monotonic() - started:.0f} s")
    return 0


def _remove_partial_files(folder):
    """Temporary files of writes that a stopped worker left half done."""
    for name in os.listdir(folder):
        if name.startswith(".") and name.endswith(".tmp"):
            os.unlink(os.path.join(folder, name))


if __name__ == "__main__":
    sys.exit(main())
