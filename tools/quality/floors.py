#!/usr/bin/env python3
"""Compare pooled quality figures with committed floors.

    floors.py FIGURES.json FLOORS.txt

FIGURES.json is the output of `score.py --json` (its "pooled" figures for a set, its "figures" for one
page) or a flat object of figures. FLOORS.txt holds one figure a line:

    note_f1 0.12                  # a floor: the figure must be at least 0.12
    missing_measure_rate <= 0.06  # a ceiling, for figures where lower is better

"#" starts a comment; a floor is lowered only with a comment line saying why. Every figure is printed
beside its floor. A recall whose kind has no truth items (the "no_truth" list of score.py's JSON) is printed
as such and its floor is not checked: there was nothing to find. The exit status is 1 when a figure is below
its floor (or above its ceiling), naming each such figure, and 2 when a file cannot be read.
"""

import json
import sys

ROOM = 0.02  # a figure this far past its floor says the floor can rise


class FloorsError(Exception):
    """A floors or figures file that cannot be read."""


def read_floors(path):
    """[(name, op, value)] with op ">=" (a floor) or "<=" (a ceiling)."""
    floors = []
    try:
        with open(path, encoding="utf-8") as stream:
            lines = stream.readlines()
    except OSError as error:
        raise FloorsError(f"cannot read floors {path}: {error}") from None
    for number, line in enumerate(lines, 1):
        fields = line.split("#", 1)[0].split()
        if not fields:
            continue
        if len(fields) == 2:
            fields.insert(1, ">=")
        if len(fields) != 3 or fields[1] not in (">=", "<="):
            raise FloorsError(f"{path}:{number}: expected 'NAME VALUE' or 'NAME >=|<= VALUE'")
        try:
            value = float(fields[2])
        except ValueError:
            raise FloorsError(f"{path}:{number}: {fields[2]!r} is not a number") from None
        floors.append((fields[0], fields[1], value))
    return floors


def read_figures(path):
    """(figures, names of the figures without truth items) of a figures file."""
    try:
        with open(path, encoding="utf-8") as stream:
            data = json.load(stream)
    except (OSError, ValueError) as error:
        raise FloorsError(f"cannot read figures {path}: {error}") from None
    if not isinstance(data, dict):
        raise FloorsError(f"{path} holds no figures")
    no_truth = data.get("no_truth")
    no_truth = {name for name in no_truth if isinstance(name, str)} if isinstance(no_truth, list) else set()
    if isinstance(data.get("pooled"), dict):
        return data["pooled"], no_truth
    if isinstance(data.get("figures"), dict):
        return data["figures"], no_truth
    return data, no_truth


def compare(figures, floors, no_truth=()):
    """(report lines, names of the figures that fail). Figures named in no_truth had nothing to find: they are
    reported as such and not held to their floors."""
    lines, failed = [], []
    for name, op, bound in floors:
        value = figures.get(name)
        label = "floor" if op == ">=" else "ceiling"
        if name in no_truth:
            lines.append(f"ok   {name}: no truth items, {label} {bound:.3f} not checked")
            continue
        if not isinstance(value, (int, float)) or isinstance(value, bool):
            lines.append(f"FAIL {name}: missing from the figures ({label} {bound:.3f})")
            failed.append(name)
            continue
        below = value < bound if op == ">=" else value > bound
        if below:
            side = "below its floor" if op == ">=" else "above its ceiling"
            lines.append(f"FAIL {name} {value:.3f} {side} {bound:.3f}")
            failed.append(name)
            continue
        room = value - bound if op == ">=" else bound - value
        hint = ""
        if room > ROOM:
            hint = "  floor can rise" if op == ">=" else "  ceiling can fall"
        lines.append(f"ok   {name} {value:.3f} {label} {bound:.3f}{hint}")
    return lines, failed


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if len(argv) != 2:
        print("usage: floors.py FIGURES.json FLOORS.txt", file=sys.stderr)
        return 2
    try:
        figures, no_truth = read_figures(argv[0])
        floors = read_floors(argv[1])
    except FloorsError as error:
        print(f"floors.py: {error}", file=sys.stderr)
        return 2
    lines, failed = compare(figures, floors, no_truth)
    print("\n".join(lines))
    if failed:
        print(f"figures below their floors: {', '.join(failed)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
