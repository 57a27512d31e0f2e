"""The held-out figures of a classifier net, their text table, and their comparison with committed figures.

An answer is the net's best output (the first of equal outputs); its margin is the program's: the
difference between the two best outputs, 1.05 and more reported as 0.95. A caller takes an answer of
margin 0.5 or more as sure. An example of a class is answered right when the best output is its class;
an example of other ink (class -1, every output trained to -1) when its margin stays under 0.5.
"""

import array
import os
import sys

from classifier_nets import OTHER_INK_CLASS, SOURCE_KEYS, SOURCE_LABELS, SOURCES, class_name

SURE_MARGIN = 0.5
CLEAN_SOURCES = (0, 2, 4)
DEGRADED_SOURCES = (1, 3, 5)
CONFUSIONS = 3
PLACES = 4  # figures are kept and compared to this many decimals


class OutputFileError(Exception):
    """An outputs file that does not fit the held-out examples it should hold outputs for."""


def read_outputs(path, example_count, output_count):
    """[[float] * output_count] per example from a file of little-endian float32, example by example."""
    expected = example_count * output_count * 4
    try:
        with open(path, "rb") as stream:
            data = stream.read()
    except OSError as error:
        raise OutputFileError(f"{path}: cannot be read: {error.strerror}") from None
    if len(data) != expected:
        raise OutputFileError(f"{path}: {len(data)} bytes, but {example_count} held-out examples of "
                              f"{output_count} outputs take {expected}")
    values = array.array("f")
    values.frombytes(data)
    if sys.byteorder != "little":
        values.byteswap()
    return [values[i:i + output_count].tolist() for i in range(0, len(values), output_count)]


def answer(net, outputs):
    """(class id, margin) as the program reports them."""
    best = max(range(len(outputs)), key=lambda i: (outputs[i], -i))
    ranked = sorted(outputs, reverse=True)
    margin = abs(ranked[0] - ranked[1]) if len(ranked) > 1 else 0.0
    if margin >= 1.05:
        margin = 0.95
    return net.classes[best], margin


def is_right(class_id, answered, margin):
    if class_id == OTHER_INK_CLASS:
        return margin < SURE_MARGIN
    return answered == class_id


def _share(part, whole):
    return round(part / whole, PLACES) if whole else None


def training_counts(examples):
    """{class id: [count per source]} of a net's training examples."""
    counts = {}
    for example in examples:
        counts.setdefault(example.class_id, [0] * len(SOURCES))[example.source] += 1
    return counts


def net_figures(net, training, held_out, outputs):
    """The figures of one net: training counts, held-out accuracy overall, per source and clean/degraded,
    the shares of sure answers and of sure wrong ones (all of them, and those a caller acts on), and the
    largest confusions. held_out and outputs go together, example by example."""
    right_per_source = [0] * len(SOURCES)
    total_per_source = [0] * len(SOURCES)
    sure = sure_wrong = sure_wrong_acted = 0
    confusions = {}
    answers = []
    for example, example_outputs in zip(held_out, outputs):
        answered, margin = answer(net, example_outputs)
        right = is_right(example.class_id, answered, margin)
        answers.append((answered, margin))
        total_per_source[example.source] += 1
        right_per_source[example.source] += right
        sure += margin >= SURE_MARGIN
        if margin >= SURE_MARGIN and not right:
            sure_wrong += 1
            sure_wrong_acted += net.acted_on(answered)
        if not right:
            key = (example.class_id, answered)
            confusions[key] = confusions.get(key, 0) + 1
    held = len(held_out)
    largest = sorted(confusions.items(), key=lambda item: (-item[1], item[0]))[:CONFUSIONS]
    figures = {
        "classes": list(net.classes),
        "training": {str(class_id): dict(zip(SOURCE_KEYS, counts))
                     for class_id, counts in sorted(training_counts(training).items())},
        "training_examples": len(training),
        "held_out": held,
        "accuracy": _share(sum(right_per_source), held),
        "accuracy_clean": _share(sum(right_per_source[s] for s in CLEAN_SOURCES),
                                 sum(total_per_source[s] for s in CLEAN_SOURCES)),
        "accuracy_degraded": _share(sum(right_per_source[s] for s in DEGRADED_SOURCES),
                                    sum(total_per_source[s] for s in DEGRADED_SOURCES)),
        "accuracy_per_source": {key: _share(right_per_source[s], total_per_source[s])
                                for s, key in enumerate(SOURCE_KEYS)},
        "held_out_per_source": dict(zip(SOURCE_KEYS, total_per_source)),
        "sure": _share(sure, held),
        "sure_wrong": _share(sure_wrong, held),
        "sure_wrong_acted_on": _share(sure_wrong_acted, held),
        "confusions": [[true, answered, count] for (true, answered), count in largest],
    }
    return figures, answers


# Figures where more is better, and where less is; each is compared when both runs have it.
HIGHER_BETTER = ("accuracy", "accuracy_clean", "accuracy_degraded", "sure")
LOWER_BETTER = ("sure_wrong", "sure_wrong_acted_on")


def dropped_figures(committed, new):
    """Descriptions of the figures of new that are worse than in committed ("accuracy 0.9812 -> 0.9790")."""
    drops = []
    pairs = [(name, committed.get(name), new.get(name)) for name in HIGHER_BETTER + LOWER_BETTER]
    for key in SOURCE_KEYS:
        pairs.append((f"accuracy {key}", (committed.get("accuracy_per_source") or {}).get(key),
                      (new.get("accuracy_per_source") or {}).get(key)))
    for name, old, value in pairs:
        if old is None or value is None:
            continue
        worse = value > old if name in LOWER_BETTER else value < old
        if worse:
            drops.append(f"{name} {old:.{PLACES}f} -> {value:.{PLACES}f}")
    if drops and committed.get("held_out") != new.get("held_out"):
        drops.append(f"(held-out examples {committed.get('held_out')} -> {new.get('held_out')})")
    return drops


def _percent(value):
    return "    -" if value is None else f"{100 * value:5.1f}"


def report_text(nets, figures, title):
    """The printed table: a line per net, then each net's classes, training examples and confusions."""
    lines = [title, "",
             "accuracy in % of held-out examples; sure: margin >= 0.5; sure wrong: share of all held-out "
             "examples answered surely and wrongly (acted: in a class a caller acts on); LP LilyPond, "
             "MS MuseScore, R renderer, c clean, d degraded", "",
             f"{'net':24}{'held-out':>9}{'all':>7}{'clean':>7}{'degr.':>7}  "
             + "".join(f"{label:>7}" for label in SOURCE_LABELS)
             + f"{'sure':>7}{'s.wrong':>8}{'acted':>7}"]
    for net in nets:
        f = figures.get(net.table)
        if f is None:
            lines.append(f"{net.table:24}{'no table':>9}")
            continue
        per_source = f["accuracy_per_source"]
        lines.append(f"{net.table:24}{f['held_out']:9d}{_percent(f['accuracy']):>7}{_percent(f['accuracy_clean']):>7}"
                     f"{_percent(f['accuracy_degraded']):>7}  "
                     + "".join(f"{_percent(per_source.get(key)):>7}" for key in SOURCE_KEYS)
                     + f"{_percent(f['sure']):>7}{_percent(f['sure_wrong']):>8}{_percent(f['sure_wrong_acted_on']):>7}")
    for net in nets:
        f = figures.get(net.table)
        if f is None:
            continue
        lines += ["", f"{net.table} ({net.name}): {f['training_examples']} training examples, "
                      f"{f['held_out']} held out" + (f"; {f['training_note']}" if f.get("training_note") else "")]
        lines.append("  class: training examples, per source (" + ", ".join(SOURCE_LABELS) + ")")
        without = []
        for class_id in list(net.classes) + [OTHER_INK_CLASS]:
            counts = f["training"].get(str(class_id))
            if counts is None:
                if class_id != OTHER_INK_CLASS:
                    without.append(class_id)
                continue
            lines.append(f"    {class_id:4d} {class_name(net, class_id)[:20]:20} {sum(counts.values()):7d}: "
                         + " ".join(f"{counts.get(key, 0):6d}" for key in SOURCE_KEYS))
        if without:
            lines.append(f"    no training examples: {_runs(without)}")
        confusions = ", ".join(f"{class_name(net, t)} as {class_name(net, a)} {n}" for t, a, n in f["confusions"])
        lines.append(f"  largest confusions: {confusions or 'none'}")
    return "\n".join(lines) + "\n"


def _runs(class_ids):
    """"96, 98-111, 133" for a sorted list of ids."""
    runs = []
    for class_id in class_ids:
        if runs and runs[-1][1] == class_id - 1:
            runs[-1][1] = class_id
        else:
            runs.append([class_id, class_id])
    return ", ".join(str(a) if a == b else f"{a}-{b}" for a, b in runs)


def read_checksums(path):
    """{file name: sha256 hex} of a SHA256SUMS file; empty when there is none."""
    sums = {}
    if not os.path.exists(path):
        return sums
    with open(path, encoding="utf-8") as stream:
        for line in stream:
            fields = line.split()
            if len(fields) == 2:
                sums[fields[1]] = fields[0]
    return sums


def checksums_text(sums):
    return "".join(f"{sums[name]}  {name}\n" for name in sorted(sums))
