#!/usr/bin/env python3
"""Sorts the note errors of a kept quality run by cause.

    python3 tools/quality/note_errors.py RUN_FOLDER --devset DIR [--split dev] [--list CLASS] [--all]

Prints the notes per cause and the wrong cells (measure and staff) per the cause of their earliest error,
per engraver and variant. RUN_FOLDER is a run kept by `scripts/quality --keep` (build-quality/results/run-...). Every page's result
is compared with its truth as `score.py --diff` does; within each wrong measure and staff the missing and
extra notes are paired and each error gets one cause:

  octave      a note at the right time and length, its pitch an octave off (the whole cell: octave-cell)
  step        pitch one diatonic step off, same accidental
  accidental  same line or space, another alteration
  pitch-far   pitch two or more steps off (or a rest read as a note and back)
  duration-*  same pitch and onset, another length: -dot (a dot too many or few), -half, -double
              (a flag or beam too many or few), -other
  onset       same pitch and length at another onset (a length earlier in the measure went wrong)
  missing-*   a truth note with no partner: rest, grace, chord (a chord's further head), note
  extra-*     a result note with no partner: rest, grace, chord, note

Cells whose truth holds a tuplet, a tie or a slur end are counted apart ("other slices"), as are missing
and extra measures. --list CLASS prints the cells holding errors of that class.
"""

import argparse
import collections
import glob
import json
import os
import sys
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from quality import ScoreInputError  # noqa: E402
from quality.figures import compare  # noqa: E402
from quality.musicxml_reader import musicxml_to_truth  # noqa: E402
from quality.truth import load_truth  # noqa: E402

STEPS = "CDEFGAB"


def diatonic(pitch):
    step, _, octave = pitch
    return octave * 7 + STEPS.index(step)


def pitch_cause(want, got):
    if want is None or got is None:
        return "pitch-far"
    if want[0] == got[0] and want[1] == got[1] and want[2] != got[2]:
        return "octave"
    gap = abs(diatonic(want) - diatonic(got))
    if gap == 0:
        return "accidental"
    if gap == 1:
        return "step"
    return "pitch-far"


def duration_cause(want, got):
    """duration-dot (a dot found or lost), -half / -double (one flag or beam too many or few), -other."""
    if got and want and (got / want == Fraction(3, 2) or got / want == Fraction(2, 3)):
        return "duration-dot"
    if got and want and got / want == Fraction(1, 2):
        return "duration-half"
    if got and want and got / want == 2:
        return "duration-double"
    return "duration-other"


def kind_of(note, chord_ids):
    if note.grace:
        return "grace"
    if note.pitch is None:
        return "rest"
    if note.id in chord_ids:
        return "chord"
    return "note"


def chord_members(notes):
    """Ids of notes that share their onset with another pitched note of the same voice-less cell."""
    by_onset = collections.defaultdict(list)
    for note in notes:
        if note.pitch is not None and not note.grace:
            by_onset[note.onset].append(note)
    ids = set()
    for group in by_onset.values():
        if len(group) > 1:
            ids.update(n.id for n in group)
    return ids


def pair_off(missing, extra, key):
    """Pairs missing with extra notes sharing key(); returns the pairs and what is left on each side."""
    pairs = []
    left = []
    pool = list(extra)
    for note in missing:
        for index, other in enumerate(pool):
            if key(note) == key(other):
                pairs.append((note, pool.pop(index)))
                break
        else:
            left.append(note)
    return pairs, left, pool


def cell_causes(missing, extra, truth_cell, result_cell):
    """[(onset, cause)] of one wrong cell: each missing note paired with an extra one where it can."""
    causes = []
    pairs, missing, extra = pair_off(missing, extra, lambda n: (n.onset, n.duration, n.grace))
    causes += [(a.onset, pitch_cause(a.pitch, b.pitch)) for a, b in pairs]
    pairs, missing, extra = pair_off(missing, extra, lambda n: (n.onset, n.pitch, n.grace))
    causes += [(a.onset, duration_cause(a.duration, b.duration)) for a, b in pairs]
    pairs, missing, extra = pair_off(missing, extra, lambda n: (n.pitch, n.duration, n.grace))
    causes += [(min(a.onset, b.onset), "onset") for a, b in pairs]
    truth_chords, result_chords = chord_members(truth_cell), chord_members(result_cell)
    causes += [(n.onset, "missing-" + kind_of(n, truth_chords)) for n in missing]
    causes += [(n.onset, "extra-" + kind_of(n, result_chords)) for n in extra]
    return sorted(causes, key=lambda item: item[0])


def other_slice_cells(page):
    """(measure, staff) cells of the truth holding a tuplet, a tie or a slur end."""
    cells = set()
    for note in page.notes:
        if note.tuplet or note.tie:
            cells.add((note.measure, note.staff))
    for start, stop in page.slurs:
        for note_id in (start, stop):
            note = page.by_id.get(note_id)
            if note is not None:
                cells.add((note.measure, note.staff))
    return cells


def page_errors(truth_path, result_path):
    """[(cell label, cell class, [causes], other slice?)] of one page, or None when unreadable."""
    truth = load_truth(truth_path)
    try:
        comparison = compare(truth, musicxml_to_truth(result_path))
    except (ScoreInputError, OSError):
        return None
    t_page, r_page = comparison.truth, comparison.result
    apart = other_slice_cells(t_page)
    cells = []
    for t_measure, r_measure in comparison.measure_pairs:
        for t_staff in range(t_page.staff_count):
            r_staff = comparison.staff_map.get(t_staff)
            missing = comparison.missing.get((t_measure, t_staff), [])
            extra = comparison.extra.get((r_measure, r_staff), []) if r_staff is not None else []
            if not missing and not extra:
                continue
            truth_cell = t_page.cells.get((t_measure, t_staff), [])
            result_cell = r_page.cells.get((r_measure, r_staff), [])
            causes = [c for _, c in cell_causes(missing, extra, truth_cell, result_cell)]
            pitched = [n for n in truth_cell if n.pitch is not None]
            if causes and set(causes) == {"octave"} and len(causes) >= len(pitched):
                causes = ["octave-cell"] * len(causes)
            label = f"truth {t_measure} staff {t_staff}: " + "; ".join(
                filter(None, ["missing " + " ".join(n.describe() for n in missing) if missing else "",
                              "extra " + " ".join(n.describe() for n in extra) if extra else ""]))
            cells.append((label, causes, (t_measure, t_staff) in apart))
    unpaired = [i for i in range(len(t_page.measures)) if i not in comparison.measure_map]
    lost = sum(len(t_page.cells.get((i, s), [])) for i in unpaired for s in range(t_page.staff_count))
    return cells, lost


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("run", help="a kept run folder")
    parser.add_argument("--devset", required=True)
    parser.add_argument("--split", default="dev")
    parser.add_argument("--list", metavar="CLASS", help="print the cells holding this class")
    parser.add_argument("--all", action="store_true", help="count the other slices' cells too")
    arguments = parser.parse_args()

    table = collections.defaultdict(collections.Counter)  # (engraver, variant) -> cause -> notes
    cell_table = collections.defaultdict(collections.Counter)  # (engraver, variant) -> dominant -> cells
    for result_path in sorted(glob.glob(os.path.join(arguments.run, "**", "*.musicxml"), recursive=True)):
        name = os.path.basename(result_path)[: -len(".musicxml")]
        page, variant = name.rsplit(".", 1)
        engraver = "lilypond" if "-ly-" in page else "musescore"
        truth_path = os.path.join(arguments.devset, arguments.split, engraver, page + ".truth.json")
        found = page_errors(truth_path, result_path)
        if found is None:
            table[(engraver, variant)]["unreadable"] += 1
            continue
        cells, lost = found
        table[(engraver, variant)]["(missing measures)"] += lost
        for label, causes, apart in cells:
            if apart and not arguments.all:
                table[(engraver, variant)]["(other slices)"] += len(causes)
                continue
            counts = collections.Counter(causes)
            for cause, count in counts.items():
                table[(engraver, variant)][cause] += count
            # The earliest error of a cell is its likely root: a wrong length shifts every later onset.
            cell_table[(engraver, variant)][causes[0] if causes else "?"] += 1
            if arguments.list and arguments.list in counts:
                print(f"{page}.{variant} {label}")
    if arguments.list:
        return 0
    columns = sorted(table)
    causes = sorted({cause for counter in table.values() for cause in counter},
                    key=lambda c: -sum(table[k][c] for k in columns))
    header = f"{'notes by cause':22}" + "".join(f"{e[:2] + '-' + v[:5]:>12}" for e, v in columns) + f"{'all':>9}"
    print(header)
    for cause in causes:
        print(f"{cause:22}" + "".join(f"{table[k][cause]:>12}" for k in columns)
              + f"{sum(table[k][cause] for k in columns):>9}")
    print("\ncells by their earliest error")
    for cause in sorted({c for counter in cell_table.values() for c in counter},
                        key=lambda c: -sum(cell_table[k][c] for k in columns)):
        print(f"{cause:22}" + "".join(f"{cell_table[k][cause]:>12}" for k in columns)
              + f"{sum(cell_table[k][cause] for k in columns):>9}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
