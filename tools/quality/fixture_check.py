#!/usr/bin/env python3
"""Recognise the committed fixture pages and hold their pooled figures to the committed floors.

    fixture_check.py --fixtures DIR --recognise BIN --work DIR [--floors FILE] [--threads N]

Every `<id>.truth.json` of DIR with its `<id>.clean.tif` or `<id>.degraded.tif` is recognised by the
command, the results are scored together, and the pooled figures are compared with the floors file
(DIR/floors.txt unless given): every figure is printed beside its floor, a figure below its floor fails
the check by name, and a figure well above it says that the floor can rise.
"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import floors  # noqa: E402
from quality import HarnessError  # noqa: E402
from quality.figures import pool  # noqa: E402
from run_quality import VARIANTS, pages_in_folder, recognise, score  # noqa: E402

PAGE_TIMEOUT_SECONDS = 300.0


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--recognise", required=True)
    parser.add_argument("--work", required=True, help="folder for the MusicXML and the pooled figures")
    parser.add_argument("--floors")
    parser.add_argument("--threads", type=int, default=1)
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
    pooled_path = os.path.join(arguments.work, "fixture-figures.json")
    with open(pooled_path, "w", encoding="utf-8") as stream:
        json.dump(pool(figures), stream, indent=1)
    floors_path = arguments.floors or os.path.join(arguments.fixtures, "floors.txt")
    print(f"{len(pages)} fixture pages")
    return floors.main([pooled_path, floors_path])


if __name__ == "__main__":
    sys.exit(main())
