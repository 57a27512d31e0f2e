#!/usr/bin/env python3
"""Read every word and number box of a development-set split with the text recogniser and print the
text table.

    run_text.py --devset DIR --read-text CMD --results DIR [--split dev] [--jobs N] [--timeout 120]
                [--per-box] [--engraver lilypond|musescore] [--variant clean|degraded] [--pages GLOB]

CMD is the `quillora-read-text` program (a command line; QUILLORA_READ_TEXT when not given). For each
page the boxes, each grown by 2 pixels on every side, go to the command at once: `CMD PAGE --boxes
FILE`, FILE a JSON list of [l, t, r, b], and it prints a JSON list holding one character list per box,
in order ([{"box": [l, t, r, b], "text": str, "alt": str, "status": int, "line": int}, ...]; [] for a
blank box). With --per-box the command runs once per box instead, as `CMD PAGE --box L,T,R,B`. Pages run side by side, as many as --jobs (one process each at a
time). A page whose command fails, times out or prints something else scores its boxes as read empty
and is listed. The table gives per kind (lyric syllables, text words, numbers) the character
precision, recall and F1, the exact-match rate and for numbers the value accuracy, per engraver and
variant, with the seconds per page (median and slowest). Results go to --results as JSON (the newest
also as text-latest.json).
"""

import argparse
import concurrent.futures
import json
import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from quality import text_figures  # noqa: E402
from run_quality import ENGRAVER_TITLES, ENGRAVERS, VARIANTS, find_pages, stderr_tail  # noqa: E402

GROW_PX = 2


def page_boxes(truth, variant):
    """[(kind, text, [l, t, r, b])] of the page's word and number boxes with a known text, each grown
    by GROW_PX on every side and clipped to the page."""
    width, height = truth["width_px"], truth["height_px"]
    result = []
    for entry in truth.get("boxes", {}).get(variant, []):
        if entry.get("kind") in text_figures.KINDS and entry.get("text"):
            x0, y0, x1, y1 = entry["box"]
            box = [max(0, x0 - GROW_PX), max(0, y0 - GROW_PX), min(width, x1 + GROW_PX), min(height, y1 + GROW_PX)]
            result.append((entry["kind"], entry["text"], box))
    return result


def _records(value):
    """A character list as the command prints it, checked; ValueError when it is not one."""
    if not isinstance(value, list):
        raise ValueError("not a JSON list")
    for record in value:
        if not (isinstance(record, dict) and isinstance(record.get("text"), str)
                and isinstance(record.get("box"), list) and len(record["box"]) == 4
                and all(isinstance(v, (int, float)) for v in record["box"])):
            raise ValueError(f"not a character record: {json.dumps(record)[:80]}")
    return value


def _run(args, timeout):
    done = subprocess.run(args, capture_output=True, text=True, timeout=timeout, check=False)
    if done.returncode != 0:
        raise RuntimeError(f"exit status {done.returncode}: {stderr_tail(done.stderr)}")
    return json.loads(done.stdout)


def read_page(command, image, boxes, timeout, boxes_file):
    """(character lists per box, seconds, failure or None) of one page's boxes."""
    started = time.monotonic()
    try:
        if boxes_file:
            with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False, encoding="utf-8") as stream:
                json.dump([box for _, _, box in boxes], stream)
            try:
                answer = _run(command + [image, "--boxes", stream.name], timeout)
            finally:
                os.unlink(stream.name)
            if not isinstance(answer, list) or len(answer) != len(boxes):
                raise ValueError(f"{len(answer) if isinstance(answer, list) else 'no'} answers for {len(boxes)} boxes")
            readings = [_records(records) for records in answer]
        else:
            readings = []
            for _, _, box in boxes:
                left = timeout - (time.monotonic() - started)
                if left <= 0:
                    raise subprocess.TimeoutExpired(command, timeout)
                readings.append(_records(_run(command + [image, "--box", ",".join(map(str, box))], left)))
    except subprocess.TimeoutExpired:
        return None, time.monotonic() - started, f"timed out after {timeout:.0f} s"
    except (OSError, RuntimeError, ValueError) as error:   # json's errors are ValueErrors
        return None, time.monotonic() - started, str(error).strip() or type(error).__name__
    return readings, time.monotonic() - started, None


def score_page(boxes, readings):
    """Counts by kind of one page; a page without readings counts every box as read empty."""
    counts = text_figures.empty_counts()
    for index, (kind, text, _) in enumerate(boxes):
        records = readings[index] if readings is not None else []
        text_figures.add_box(counts, kind, text_figures.box_figures(kind, text, records))
    return counts


def run_page(page, command, timeout, boxes_file):
    with open(page.truth_path, encoding="utf-8") as stream:
        truth = json.load(stream)
    boxes = page_boxes(truth, page.variant)
    readings, seconds, failure = read_page(command, page.image_path, boxes, timeout, boxes_file) if boxes \
        else ([], 0.0, None)
    return {"page": page.name, "engraver": page.engraver, "variant": page.variant, "seconds": seconds,
            "failure": failure, "counts": score_page(boxes, readings)}


def row(results):
    """The figures of a group of page results: pooled counts by kind, failures, seconds."""
    counts = text_figures.empty_counts()
    for result in results:
        text_figures.merge(counts, result["counts"])
    seconds = [r["seconds"] for r in results]
    figures = text_figures.figures(counts)
    figures.update(pages=len(results), failed=sum(1 for r in results if r["failure"]),
                   median_seconds=statistics.median(seconds) if seconds else 0.0,
                   slowest_seconds=max(seconds, default=0.0))
    return figures


def table_rows(results):
    rows = []
    for engraver in ENGRAVERS:
        for variant in VARIANTS:
            mine = [r for r in results if r["engraver"] == engraver and r["variant"] == variant]
            if mine:
                rows.append((f"{ENGRAVER_TITLES[engraver]} {variant}", row(mine)))
    rows.append(("all pages", row(results)))
    return rows


def format_table(rows):
    kinds = list(text_figures.KINDS.values())
    heading = f"{'':20} {'pages':>5} {'fail':>4}"
    for kind in kinds:
        heading += f" | {kind:>6} {'P':>5} {'R':>5} {'F1':>5} {'exact':>5}"
    heading += f" | {'value':>5} | {'s med':>6} {'s max':>6}"
    lines = [heading]
    for title, f in rows:
        line = f"{title:20} {f['pages']:>5} {f['failed']:>4}"
        for kind in kinds:
            line += (f" | {f[f'text_{kind}_boxes']:>6} {f[f'text_{kind}_char_precision']:.3f}"
                     f" {f[f'text_{kind}_char_recall']:.3f} {f[f'text_{kind}_char_f1']:.3f} {f[f'text_{kind}_exact']:.3f}")
        line += f" | {f['text_number_value_acc']:.3f} | {f['median_seconds']:6.2f} {f['slowest_seconds']:6.2f}"
        lines.append(line)
    return "\n".join(lines)


def read_text_command(value):
    """The command line of the text reader from --read-text or QUILLORA_READ_TEXT, or None."""
    value = value or os.environ.get("QUILLORA_READ_TEXT", "")
    return shlex.split(value) or None


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--devset", required=True, help="the generated set's folder")
    parser.add_argument("--split", default="dev")
    parser.add_argument("--read-text", help="the quillora-read-text command (default: $QUILLORA_READ_TEXT)")
    parser.add_argument("--results", required=True, help="folder that keeps every run's results")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--timeout", type=float, default=120.0, help="seconds per page")
    parser.add_argument("--per-box", dest="boxes_file", action="store_false",
                        help="run the command once per box instead of once per page")
    parser.add_argument("--engraver", choices=ENGRAVERS)
    parser.add_argument("--variant", choices=VARIANTS)
    parser.add_argument("--pages", metavar="GLOB", help="page ids or names (ID.clean) to run")
    arguments = parser.parse_args(argv)
    if arguments.jobs < 1:
        parser.error("--jobs must be at least 1")
    arguments.command = read_text_command(arguments.read_text)
    if not arguments.command:
        parser.error("no text reader: give --read-text or set QUILLORA_READ_TEXT")
    return arguments


def main(argv=None):
    arguments = parse_arguments(sys.argv[1:] if argv is None else argv)
    engravers = [arguments.engraver] if arguments.engraver else list(ENGRAVERS)
    variants = [arguments.variant] if arguments.variant else list(VARIANTS)
    pages = find_pages(arguments.devset, arguments.split, engravers, variants, arguments.pages)
    if not pages:
        print(f"no pages under {os.path.join(arguments.devset, arguments.split)}", file=sys.stderr)
        return 2
    with concurrent.futures.ThreadPoolExecutor(max_workers=arguments.jobs) as pool:
        results = list(pool.map(lambda page: run_page(page, arguments.command, arguments.timeout,
                                                      arguments.boxes_file), pages))
    for result in results:
        if result["failure"]:
            print(f"{result['page']}: read nothing: {result['failure']}")
    rows = table_rows(results)
    print(format_table(rows))
    os.makedirs(arguments.results, exist_ok=True)
    record = {"split": arguments.split, "rows": dict(rows), "pages": results}
    stamp = time.strftime("%Y%m%d-%H%M%S")
    for name in (f"text-{stamp}.json", "text-latest.json"):
        with open(os.path.join(arguments.results, name), "w", encoding="utf-8") as stream:
            json.dump(record, stream, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
