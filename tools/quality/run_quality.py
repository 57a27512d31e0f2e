#!/usr/bin/env python3
"""Recognise every page of a development-set split and print the quality table.

    run_quality.py --devset DIR --recognise BIN [--pagemaker BIN] --results DIR
                   [--split dev] [--jobs N] [--timeout 120] [--engraver lilypond|musescore]
                   [--variant clean|degraded] [--pages GLOB] [--compare FILE] [--keep]

Each page runs as its own `quillora-recognise` process with one recognition thread, as many at once as
--jobs says. A page that times out, crashes or gives no file scores 0 and is listed with the end of its
stderr; the run goes on. The results of every run are kept as JSON under --results (the newest also as
latest.json), and --compare prints each figure beside an earlier run's.
"""

import argparse
import concurrent.futures
import fnmatch
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from quality import HarnessError, ScoreInputError  # noqa: E402
from quality.figures import compare, comparison_figures, failed_page, pool  # noqa: E402
from quality.musicxml_reader import musicxml_to_truth  # noqa: E402
from quality.truth import load_truth  # noqa: E402

ENGRAVERS = ("lilypond", "musescore")
ENGRAVER_TITLES = {"lilypond": "LilyPond", "musescore": "MuseScore"}
VARIANTS = ("clean", "degraded")
STDERR_TAIL_LINES = 6

# The table's columns: (heading, figure name, format). Recall columns follow the item kinds; a recall whose
# kind has no truth items in the row's pages shows as "-".
COLUMNS = (
    ("note F1", "note_f1", "{:.3f}"),
    ("pitch F1", "pitch_f1", "{:.3f}"),
    ("rhythm F1", "rhythm_f1", "{:.3f}"),
    ("meas exact", "measure_exact", "{:.3f}"),
    ("missing", "missing_measures", "{:d}"),
    ("extra", "extra_measures", "{:d}"),
    ("clef", "clef_acc", "{:.3f}"),
    ("key", "key_acc", "{:.3f}"),
    ("time", "time_acc", "{:.3f}"),
    ("dyn", "dynamics_recall", "{:.3f}"),
    ("sf/sfz", "sf_sfz_recall", "{:.3f}"),
    ("hairpin", "hairpins_recall", "{:.3f}"),
    ("slur", "slurs_recall", "{:.3f}"),
    ("tie", "ties_recall", "{:.3f}"),
    ("beam", "beams_recall", "{:.3f}"),
    ("lyric", "lyrics_recall", "{:.3f}"),
    ("tuplet", "tuplets_recall", "{:.3f}"),
    ("ending", "endings_recall", "{:.3f}"),
    ("octave", "octave_lines_recall", "{:.3f}"),
    ("pedal", "pedals_recall", "{:.3f}"),
    ("m.rep", "measure_repeats_recall", "{:.3f}"),
)
NO_TRUTH_CELL = "-"


class Page:
    """One page image of the split to recognise: a truth file and one of its variants."""

    def __init__(self, truth_path, engraver, variant):
        self.truth_path = truth_path
        self.engraver = engraver
        self.variant = variant
        self.page_id = os.path.basename(truth_path)[: -len(".truth.json")]
        folder = os.path.dirname(truth_path)
        self.image_path = os.path.join(folder, f"{self.page_id}.{variant}.tif")

    @property
    def name(self):
        return f"{self.page_id}.{self.variant}"


def find_pages(devset, split, engravers, variants, pattern):
    pages = []
    for engraver in engravers:
        pages += pages_in_folder(os.path.join(devset, split, engraver), engraver, variants, pattern)
    return pages


def pages_in_folder(folder, engraver, variants, pattern=None):
    """The page images beside the truth files of one folder, in name order."""
    if not os.path.isdir(folder):
        return []
    pages = []
    for entry in sorted(os.listdir(folder)):
        if not entry.endswith(".truth.json"):
            continue
        for variant in variants:
            page = Page(os.path.join(folder, entry), engraver, variant)
            if pattern and not fnmatch.fnmatch(page.name, pattern) and not fnmatch.fnmatch(page.page_id, pattern):
                continue
            if os.path.exists(page.image_path):
                pages.append(page)
    return pages


def stderr_tail(text):
    lines = [line for line in text.splitlines() if line.strip()]
    return "\n".join(lines[-STDERR_TAIL_LINES:])


def recognise(page, recognise_bin, out_folder, timeout, threads=1):
    """Runs the command on one page; answers (musicxml path or None, seconds, failure text, command report)."""
    output = os.path.join(out_folder, f"{page.name}.musicxml")
    command = [recognise_bin, page.image_path, "-o", output, "--threads", str(threads)]
    started = time.monotonic()
    try:
        run = subprocess.run(command, capture_output=True, text=True, timeout=timeout, errors="replace")
    except subprocess.TimeoutExpired as expired:
        seconds = time.monotonic() - started
        tail = stderr_tail(expired.stderr.decode(errors="replace") if isinstance(expired.stderr, bytes)
                           else (expired.stderr or ""))
        return None, seconds, f"timed out after {timeout:.0f} s\n{tail}".strip(), {}
    seconds = time.monotonic() - started
    report = {}
    for line in reversed(run.stdout.splitlines()):
        try:
            report = json.loads(line)
            break
        except ValueError:
            continue
    if run.returncode < 0:
        return None, seconds, f"crashed (signal {-run.returncode})\n{stderr_tail(run.stderr)}", report
    if run.returncode != 0 or not os.path.exists(output):
        return None, seconds, f"exit status {run.returncode}\n{stderr_tail(run.stderr)}".strip(), report
    return output, seconds, None, report


def score(page, musicxml, failure):
    """The page's figures and comparison (None when the result could not be read)."""
    truth = load_truth(page.truth_path)
    if musicxml is None:
        return failed_page(truth, failure.splitlines()[0]), None, truth
    try:
        comparison = compare(truth, musicxml_to_truth(musicxml))
    except ScoreInputError as error:
        return failed_page(truth, str(error)), None, truth
    return comparison_figures(comparison), comparison, truth


def missed_boxes(truth, comparison, variant):
    """Truth boxes of the cells (measure, staff) where the run missed notes, and of measures it missed."""
    boxes = truth.get("boxes", {}).get(variant, [])
    if comparison is None:
        return boxes
    cells = {cell for cell, notes in comparison.missing.items() if notes}
    paired = {measure for measure, _ in comparison.measure_pairs}
    return [box for box in boxes
            if (box.get("measure"), box.get("staff")) in cells
            or (box.get("measure") is not None and box["measure"] not in paired)]


def draw_missed(page, truth, comparison, pagemaker, folder):
    boxes = missed_boxes(truth, comparison, page.variant)
    boxes_path = os.path.join(folder, f"{page.name}.missed.json")
    with open(boxes_path, "w", encoding="utf-8") as stream:
        json.dump(boxes, stream)
    png = os.path.join(folder, f"{page.name}.missed.png")
    subprocess.run([pagemaker, "draw", "--in", page.image_path, "--boxes", boxes_path, "--out", png],
                   capture_output=True, timeout=120, check=False)


def row_of(results):
    pages = [result["figures"] for result in results]
    summary = pool(pages)
    seconds = [result["seconds"] for result in results]
    summary["mean_seconds"] = sum(seconds) / len(seconds) if seconds else 0.0
    summary["max_seconds"] = max(seconds) if seconds else 0.0
    return summary


def table_rows(results):
    rows = []
    for engraver in ENGRAVERS:
        for variant in VARIANTS:
            chosen = [r for r in results if r["engraver"] == engraver and r["variant"] == variant]
            if chosen:
                rows.append((f"{ENGRAVER_TITLES[engraver]} {variant}", row_of(chosen)))
    if results:
        rows.append(("all pages", row_of(results)))
    return rows


def format_value(value, form):
    if form == "{:d}":
        return str(int(value))
    return form.format(value)


def format_table(rows, earlier=None):
    headings = ["", "pages", "failed"] + [c[0] for c in COLUMNS] + ["mean s", "max s"]
    lines = []
    body = []
    for title, row in rows:
        figures = row["pooled"]
        cells = [title, str(row["pages"]), str(row["failed_pages"])]
        empty = set(row.get("no_truth", ()))
        cells += [NO_TRUTH_CELL if name in empty else format_value(figures.get(name, 0), form)
                  for _, name, form in COLUMNS]
        cells += [f"{row['mean_seconds']:.2f}", f"{row['max_seconds']:.2f}"]
        body.append(cells)
        if earlier is not None and title in earlier:
            before = earlier[title]
            changes = ["  was", str(before["pages"]), str(before["failed_pages"])]
            empty_before = set(before.get("no_truth", ()))
            for _, name, form in COLUMNS:
                if name in empty_before:
                    changes.append(NO_TRUTH_CELL)
                    continue
                old = before["pooled"].get(name, 0)
                new = figures.get(name, 0)
                changes.append(f"{format_value(old, form)}{'' if name in empty else difference(new - old, form)}")
            changes += [f"{before['mean_seconds']:.2f}", f"{before['max_seconds']:.2f}"]
            body.append(changes)
    widths = [max(len(line[i]) for line in [headings] + body) for i in range(len(headings))]
    lines.append("  ".join(h.ljust(w) if i == 0 else h.rjust(w) for i, (h, w) in enumerate(zip(headings, widths))))
    for cells in body:
        lines.append("  ".join(c.ljust(w) if i == 0 else c.rjust(w) for i, (c, w) in enumerate(zip(cells, widths))))
    return lines


def difference(delta, form):
    if abs(delta) < 1e-9:
        return ""
    if form == "{:d}":
        return f" ({int(delta):+d})"
    return f" ({delta:+.3f})"


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="Recognise a development-set split and print its quality table.")
    parser.add_argument("--devset", required=True, help="the generated set's folder")
    parser.add_argument("--split", default="dev")
    parser.add_argument("--recognise", required=True, help="the quillora-recognise program")
    parser.add_argument("--pagemaker", help="the quillora-pagemaker program (for --keep drawings)")
    parser.add_argument("--results", required=True, help="folder that keeps every run's results")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--timeout", type=float, default=120.0, help="seconds per page")
    parser.add_argument("--engraver", choices=ENGRAVERS)
    parser.add_argument("--variant", choices=VARIANTS)
    parser.add_argument("--pages", metavar="GLOB", help="page ids or names (ID.clean) to run")
    parser.add_argument("--compare", metavar="FILE", help="an earlier run's results JSON")
    parser.add_argument("--keep", action="store_true",
                        help="keep the MusicXML files and draw each page's missed truth boxes")
    arguments = parser.parse_args(argv)
    if arguments.jobs < 1:
        parser.error("--jobs must be at least 1")
    return arguments


def main(argv=None):
    arguments = parse_arguments(sys.argv[1:] if argv is None else argv)
    engravers = (arguments.engraver,) if arguments.engraver else ENGRAVERS
    variants = (arguments.variant,) if arguments.variant else VARIANTS
    pages = find_pages(arguments.devset, arguments.split, engravers, variants, arguments.pages)
    if not pages:
        print(f"quality: no pages of split '{arguments.split}' under {arguments.devset}", file=sys.stderr)
        return 2
    earlier = None
    if arguments.compare:
        try:
            with open(arguments.compare, encoding="utf-8") as stream:
                earlier = {title: row for title, row in json.load(stream)["rows"]}
        except (OSError, ValueError, KeyError) as error:
            print(f"quality: cannot read {arguments.compare}: {error}", file=sys.stderr)
            return 2

    stamp = time.strftime("%Y%m%d-%H%M%S")
    run_folder = os.path.join(arguments.results, f"run-{stamp}")
    os.makedirs(run_folder, exist_ok=True)
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=arguments.jobs) as pool_of_workers:
        runs = list(pool_of_workers.map(
            lambda page: recognise(page, arguments.recognise, run_folder, arguments.timeout), pages))

    results = []
    failures = []
    try:
        for page, (musicxml, seconds, failure, report) in zip(pages, runs):
            figures, comparison, truth = score(page, musicxml, failure)
            if figures.get("error"):
                failures.append((page.name, failure or figures["error"]))
            if arguments.keep and arguments.pagemaker:
                draw_missed(page, truth, comparison, arguments.pagemaker, run_folder)
            if musicxml and not arguments.keep:
                os.remove(musicxml)
            results.append({"page": page.name, "engraver": page.engraver, "variant": page.variant,
                            "seconds": seconds, "report": report, "figures": figures})
    except HarnessError as error:
        print(f"quality: {error}", file=sys.stderr)
        return 2

    rows = table_rows(results)
    summary = {"split": arguments.split, "stamp": stamp, "wall_seconds": time.monotonic() - started,
               "rows": rows, "failures": failures, "pages": results}
    for path in (os.path.join(arguments.results, f"results-{stamp}.json"),
                 os.path.join(arguments.results, "latest.json")):
        temporary = path + ".tmp"
        with open(temporary, "w", encoding="utf-8") as stream:
            json.dump(summary, stream, indent=1)
        os.replace(temporary, path)
    if not arguments.keep and not os.listdir(run_folder):
        os.rmdir(run_folder)

    print("\n".join(format_table(rows, earlier)))
    if failures:
        print(f"\n{len(failures)} failed page(s):")
        for name, text in failures:
            print(f"- {name}: " + text.replace("\n", "\n    "))
    print(f"\n{len(pages)} pages in {summary['wall_seconds']:.0f} s; results in "
          f"{os.path.join(arguments.results, f'results-{stamp}.json')}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
