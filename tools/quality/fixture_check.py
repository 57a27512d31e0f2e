#!/usr/bin/env python3
"""Recognise the committed fixture pages and hold their pooled figures to the committed floors.

    fixture_check.py --fixtures DIR --recognise BIN --work DIR [--floors FILE] [--threads N]
                     [--read-text CMD]

Every `<id>.truth.json` of DIR with its `<id>.clean.tif` or `<id>.degraded.tif` is recognised by the
command, the results are scored together, and the pooled figures are compared with the floors file
(DIR/floors.txt unless given): every figure is printed beside its floor, a figure below its floor fails
the check by name, and a figure well above it says that the floor can rise. With --read-text the pages'
word and number boxes are read by the text reader too (see run_text.py) and the pooled text figures
(`text_...`) join the others; without it the text floors are listed as not checked.
"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import floors  # noqa: E402
from quality import HarnessError  # noqa: E402
from quality.figures import pool  # noqa: E402
from quality import text_figures  # noqa: E402
from run_quality import VARIANTS, pages_in_folder, recognise, score  # noqa: E402
from run_text import read_text_command, run_page  # noqa: E402

PAGE_TIMEOUT_SECONDS = 300.0


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--recognise", required=True)
    parser.add_argument("--work", required=True, help="folder for the MusicXML and the pooled figures")
    parser.add_argument("--floors")
    parser.add_argument("--threads", type=int, default=1)
    parser.add_argument("--read-text", help="the quillora-read-text command, to hold the text figures too")
    arguments = parser.parse_args(argv)
    os.makedirs(arguments.work, exist_ok=True)
    pages = pages_in_folder(arguments.fixtures, None, VARIANTS)
    if not pages:
        print(f"fixture check: no pages in {arguments.fixtures}", file=sys.stderr)
        return 2
    figures = []
    try:
        for page in pages:
            musicxml, _, failure, _ = recognise(page, arguments.recognise, arguments.work, PAGE_TIMEOUT_SECONDS,
                                                arguments.threads)
            page_figures, _, _ = score(page, musicxml, failure)
            if page_figures.get("error"):
                print(f"{page.name}: scored 0: {failure or page_figures['error']}")
            figures.append(page_figures)
    except HarnessError as error:
        print(f"fixture check: {error}", file=sys.stderr)
        return 2
    pooled = pool(figures)
    command = read_text_command(arguments.read_text) if arguments.read_text else None
    if command:
        # The text figures join the pooled note figures, which are what the floors hold.
        pooled["pooled"].update(text_fixture_figures(pages, command))
    pooled_path = os.path.join(arguments.work, "fixture-figures.json")
    with open(pooled_path, "w", encoding="utf-8") as stream:
        json.dump(pooled, stream, indent=1)
    floors_path = arguments.floors or os.path.join(arguments.fixtures, "floors.txt")
    print(f"{len(pages)} fixture pages")
    try:
        held = floors.read_floors(floors_path)
    except floors.FloorsError as error:
        print(f"fixture check: {error}", file=sys.stderr)
        return 2
    if not command:
        unchecked = [name for name, _, _ in held if name.startswith(TEXT_PREFIX)]
        held = [floor for floor in held if not floor[0].startswith(TEXT_PREFIX)]
        if unchecked:
            print(f"not checked (no text reader given): {', '.join(unchecked)}")
    lines, failed = floors.compare(pooled["pooled"], held, set(pooled["no_truth"]))
    print("\n".join(lines))
    if failed:
        print(f"figures below their floors: {', '.join(failed)}")
        return 1
    return 0


TEXT_PREFIX = "text_"


def text_fixture_figures(pages, command):
    """The pooled text figures of the pages' word and number boxes; a page the reader failed on is
    named and counts its boxes as read empty."""
    counts = text_figures.empty_counts()
    for page in pages:
        result = run_page(page, command, PAGE_TIMEOUT_SECONDS, boxes_file=True)
        if result["failure"]:
            print(f"{page.name}: text read nothing: {result['failure']}")
        text_figures.merge(counts, result["counts"])
    return text_figures.figures(counts)


if __name__ == "__main__":
    sys.exit(main())
