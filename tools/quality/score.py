#!/usr/bin/env python3
"""Score recognised MusicXML against page truth.

    score.py TRUTH.json RESULT.musicxml [--json] [--diff]
    score.py TRUTH1 RESULT1 TRUTH2 RESULT2 ... [--json]      (a set: pooled and mean figures)
    score.py --set LIST [--json]                              (LIST: "TRUTH RESULT" per line)

A result that cannot be read scores 0 with one line saying why. A truth file that does not parse is
an error of the harness: the run stops with exit status 2.
"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from quality import HarnessError, ScoreInputError  # noqa: E402
from quality.figures import Comparison, comparison_figures, failed_page, figures_without_truth, pool  # noqa: E402
from quality.musicxml_reader import musicxml_to_truth  # noqa: E402
from quality.report import diff_lines, page_summary, set_summary  # noqa: E402
from quality.truth import load_truth  # noqa: E402


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="Score recognised MusicXML against page truth.")
    parser.add_argument("files", nargs="*", metavar="TRUTH RESULT", help="pairs of truth JSON and MusicXML")
    parser.add_argument("--set", dest="set_list", metavar="LIST",
                        help='file listing one "TRUTH RESULT" pair per line (# starts a comment)')
    parser.add_argument("--json", action="store_true", help="print JSON instead of text")
    parser.add_argument("--diff", action="store_true", help="list per measure and staff what is missing and extra")
    arguments = parser.parse_args(argv)
    pairs = []
    if len(arguments.files) % 2:
        parser.error("files come in pairs: TRUTH RESULT")
    pairs.extend(zip(arguments.files[0::2], arguments.files[1::2]))
    if arguments.set_list:
        try:
            pairs.extend(read_set_list(arguments.set_list))
        except (OSError, ValueError) as error:
            parser.error(f"cannot read the set list: {error}")
    if not pairs:
        parser.error("nothing to score")
    arguments.pairs = pairs
    return arguments


def read_set_list(path):
    """Pairs from a list file; relative paths are taken from the list's folder."""
    folder = os.path.dirname(os.path.abspath(path))
    pairs = []
    with open(path, encoding="utf-8") as stream:
        for number, line in enumerate(stream, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = line.split()
            if len(fields) != 2:
                raise ValueError(f"{path}:{number}: expected TRUTH RESULT")
            pairs.append(tuple(os.path.join(folder, field) for field in fields))
    return pairs


def score_pair(truth_path, result_path):
    """(page id, figures, comparison or None). Raises HarnessError for a bad truth file."""
    truth = load_truth(truth_path)
    page_id = str(truth.get("page_id") or os.path.basename(truth_path))
    try:
        comparison = Comparison(truth, musicxml_to_truth(result_path))
    except ScoreInputError as error:
        return page_id, failed_page(truth, _one_line(str(error))), None
    except HarnessError:
        raise
    except (RecursionError, MemoryError, ValueError, TypeError, KeyError, IndexError, ArithmeticError) as error:
        # A result the reader did not foresee still scores 0 with its reason, never a traceback.
        return page_id, failed_page(truth, _one_line(f"unreadable result ({type(error).__name__}: {error})")), None
    return page_id, comparison_figures(comparison), comparison


def _one_line(text):
    return " ".join(text.split())[:300]


def main(argv=None):
    arguments = parse_arguments(sys.argv[1:] if argv is None else argv)
    pages = []
    try:
        for truth_path, result_path in arguments.pairs:
            page_id, figures, comparison = score_pair(truth_path, result_path)
            diff = diff_lines(comparison) if arguments.diff and comparison else []
            pages.append((page_id, truth_path, result_path, figures, diff))
    except HarnessError as error:
        print(f"score.py: harness error: {error}", file=sys.stderr)
        return 2
    single = len(pages) == 1 and not arguments.set_list
    if arguments.json:
        print(json.dumps(_json_output(pages, single, arguments.diff), indent=1))
    else:
        print("\n".join(_text_output(pages, single, arguments.diff)))
    return 0


def _json_output(pages, single, with_diff):
    entries = []
    for page_id, truth_path, result_path, figures, diff in pages:
        entry = {"page": page_id, "truth": truth_path, "result": result_path, "error": figures.get("error"),
                 "figures": {k: v for k, v in figures.items() if k not in ("counts", "error")},
                 "counts": figures["counts"], "no_truth": sorted(figures_without_truth(figures["counts"]))}
        if with_diff:
            entry["diff"] = diff
        entries.append(entry)
    if single:
        return entries[0]
    return {**pool([page[3] for page in pages]), "page_results": entries}


def _text_output(pages, single, with_diff):
    lines = []
    if single:
        page_id, _, _, figures, diff = pages[0]
        lines.extend(page_summary(page_id, figures))
    else:
        lines.extend(set_summary([(page[0], page[3]) for page in pages], pool([page[3] for page in pages])))
    if with_diff:
        for page_id, _, _, figures, diff in pages:
            lines.append("")
            lines.append(f"diff {page_id}:" + ("" if diff or figures.get("error") else " no differences"))
            if figures.get("error"):
                lines.append(f"  scored 0: {figures['error']}")
            lines.extend("  " + line for line in diff)
    return lines


if __name__ == "__main__":
    sys.exit(main())
