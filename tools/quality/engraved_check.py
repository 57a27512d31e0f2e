#!/usr/bin/env python3
"""Recognise the engraved test pages, clean and degraded, and hold each copy's figures to its floor.

    engraved_check.py --pages FILE --floors FILE --root DIR --recognise BIN --copy BIN --work DIR [--no-grace]

The pages file names one page a line, "<name> <image path>" (the path relative to --root, the repository;
spaces allowed), with the page's truth beside the pages
file as <name>.truth.json (written from the page's expected file by expected_truth.py). The floors file holds
"<name>.<copy>.<figure> <floor>" lines (floors.py's format), copy being clean, skewed or noisy: every page
and copy it names is made with the copy command (quillora-engraved-copy, the copies the C++ engraved-page
tests recognise), recognised with the recognition command and scored against the page's truth with the
quality scorer's own matching (quality.figures). Every figure is printed beside its floor; a figure below
its floor fails the check by name (exit status 1), a harness fault gives 2.

With --no-grace the grace notes are left out of both sides before scoring: the grace path reads the note
prefix classifier, and without its trained table the pages' grace notes are not expected.
"""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import floors  # noqa: E402
from quality import HarnessError, ScoreInputError  # noqa: E402
from quality.figures import compare, comparison_figures, failed_page, figures_without_truth  # noqa: E402
from quality.musicxml_reader import musicxml_to_truth  # noqa: E402
from quality.truth import load_truth  # noqa: E402
from run_quality import recognise  # noqa: E402

PAGE_TIMEOUT_SECONDS = 300.0
COPIES = ("clean", "skewed", "noisy")
SHOWN = ("note_f1", "note_precision", "note_recall", "pitch_f1", "rhythm_f1", "measure_exact")


class CopyPage:
    """One copy of a page, as run_quality.recognise and the scoring read it."""

    def __init__(self, name, copy, truth_path, image_path):
        self.name = f"{name}.{copy}"
        self.truth_path = truth_path
        self.image_path = image_path


def read_pages(path, root):
    """{name: image path} from the pages file, the images relative to root."""
    pages = {}
    with open(path, encoding="utf-8") as stream:
        for number, line in enumerate(stream, 1):
            text = line.split("#", 1)[0].strip()
            if not text:
                continue
            fields = text.split(None, 1)
            if len(fields) != 2:
                raise HarnessError(f"{path}:{number}: expected '<name> <image path>'")
            pages[fields[0]] = os.path.join(root, fields[1])
    return pages


def without_grace(page):
    """The page dict without its grace notes."""
    kept = dict(page)
    kept["notes"] = [note for note in page.get("notes", []) if not note.get("grace")]
    return kept


def score_copy(page, musicxml, failure, grace):
    truth = load_truth(page.truth_path)
    if not grace:
        truth = without_grace(truth)
    if musicxml is None:
        return failed_page(truth, failure.splitlines()[0])
    try:
        result = musicxml_to_truth(musicxml)
    except ScoreInputError as error:
        return failed_page(truth, str(error))
    return comparison_figures(compare(truth, without_grace(result) if not grace else result))


def make_copy(copy_bin, image, copy, out):
    run = subprocess.run([copy_bin, image, copy, out], capture_output=True, text=True, errors="replace")
    if run.returncode != 0:
        raise HarnessError(f"{copy_bin} {copy} {image}: {run.stderr.strip()}")


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pages", required=True)
    parser.add_argument("--floors", required=True)
    parser.add_argument("--root", required=True, help="the folder the pages' image paths start from")
    parser.add_argument("--recognise", required=True)
    parser.add_argument("--copy", required=True, help="quillora-engraved-copy")
    parser.add_argument("--work", required=True, help="folder for the copies, the MusicXML and the figures")
    parser.add_argument("--no-grace", action="store_true", help="leave grace notes out of the scoring")
    arguments = parser.parse_args(argv)
    os.makedirs(arguments.work, exist_ok=True)
    try:
        pages = read_pages(arguments.pages, arguments.root)
        held = floors.read_floors(arguments.floors)
    except (OSError, HarnessError, floors.FloorsError) as error:
        print(f"engraved check: {error}", file=sys.stderr)
        return 2
    wanted = []  # (page name, copy) in the floors' order
    for name, _, _ in held:
        parts = name.split(".")
        if len(parts) != 3 or parts[1] not in COPIES or parts[0] not in pages:
            print(f"engraved check: floor {name} names no page and copy of {arguments.pages}", file=sys.stderr)
            return 2
        if (parts[0], parts[1]) not in wanted:
            wanted.append((parts[0], parts[1]))
    truth_folder = os.path.dirname(os.path.abspath(arguments.pages))
    figures, no_truth = {}, set()
    try:
        for name, copy in wanted:
            image = os.path.join(arguments.work, f"{name}.{copy}.tif")
            make_copy(arguments.copy, pages[name], copy, image)
            page = CopyPage(name, copy, os.path.join(truth_folder, f"{name}.truth.json"), image)
            musicxml, _, failure, _ = recognise(page, arguments.recognise, arguments.work, PAGE_TIMEOUT_SECONDS)
            page_figures = score_copy(page, musicxml, failure, not arguments.no_grace)
            if page_figures.get("error"):
                print(f"{page.name}: scored 0: {failure or page_figures['error']}")
            print(f"{page.name}: " + " ".join(f"{key} {page_figures[key]:.3f}" for key in SHOWN
                                               if isinstance(page_figures.get(key), (int, float))))
            for key, value in page_figures.items():
                figures[f"{page.name}.{key}"] = value
            no_truth.update(f"{page.name}.{key}" for key in figures_without_truth(page_figures["counts"]))
    except HarnessError as error:
        print(f"engraved check: {error}", file=sys.stderr)
        return 2
    if arguments.no_grace:
        print("grace notes left out (no trained note prefix table)")
    lines, failed = floors.compare(figures, held, no_truth)
    print("\n".join(lines))
    if failed:
        print(f"figures below their floors: {', '.join(failed)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
