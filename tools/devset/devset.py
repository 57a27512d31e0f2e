#!/usr/bin/env python3
"""Builds the development set: composes scores, engraves them, makes the clean and degraded pages, and
writes each page's truth, its own MusicXML, a report, the feature table and the checksum list.

    devset.py --out DIR [--split dev|train|fixture] [--engraver lilypond|musescore|both] [--page ID]
              [--seed N] [--jobs N] [--pagemaker PATH] [--check] [--update-checksums]

The output is byte-identical for the same settings: no dates, sorted lists, fixed JSON formatting. The
exit status is non-zero only when a split falls short of its page count (or --check finds a difference).
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import features  # noqa: E402
import splits  # noqa: E402
import truth as truth_module  # noqa: E402
from musicxml_writer import score_to_musicxml  # noqa: E402

VERSION_COMMANDS = {"lilypond": ["lilypond", "--version"], "musescore": ["mscore3", "--version"]}
TOOL_TIMEOUT = 600
CROP_MARGIN_SPACES = 3.0


@dataclass
class ScoreJob:
    split: str
    engraver: str
    index: int
    set_seed: int
    out_dir: str
    pagemaker: str
    timeout: float
    max_attempts: int
    max_shrinks: int
    only_page: int = None  # write just this page (for --page)


@dataclass
class ScoreOutcome:
    split: str
    engraver: str
    index: int
    pages: list = field(default_factory=list)  # page ids written
    truths: list = field(default_factory=list)
    events: list = field(default_factory=list)  # report lines: remade, dropped


def engrave_module():
    """The engraving helper (tools/devset/engrave.py), imported on first use."""
    import engrave
    return engrave


def engrave_score(engraver, musicxml_path, work_dir, style, timeout):
    module = engrave_module()
    run = module.engrave_lilypond if engraver == "lilypond" else module.engrave_musescore
    return run(str(musicxml_path), str(work_dir), style, timeout)


def run_tool(args, timeout, env=None):
    """(ok, stdout, reason) of an outside program run from an argument list with a time limit."""
    try:
        done = subprocess.run(args, capture_output=True, text=True, timeout=timeout, check=False, env=env)
    except subprocess.TimeoutExpired:
        return False, "", f"{Path(args[0]).name} {args[1]} timed out after {timeout} s"
    except OSError as error:
        return False, "", f"{Path(args[0]).name} did not run: {error}"
    if done.returncode != 0:
        last = (done.stderr.strip().splitlines() or [f"exit status {done.returncode}"])[-1]
        return False, done.stdout, f"{Path(args[0]).name} {args[1]} failed: {last}"
    return True, done.stdout, ""


def crop_line(page, style):
    """The row below which a fixture page is cut: a little under the lowest system and its marks."""
    lowest = 0.0
    for system in page.systems:
        for lines in system.get("staff_lines", []):
            if lines:
                lowest = max(lowest, max(lines) + CROP_MARGIN_SPACES * style.staff_space_px)
    for box in page.boxes:
        if engrave_module().sets_page_extent(box):
            lowest = max(lowest, box["box"][3] + style.staff_space_px)
    return min(int(lowest) + 1, page.height_px)


def move_boxes(boxes, transform):
    """The clean page's boxes moved onto the degraded page by the affine map [[a, b, c], [d, e, f]]."""
    (a, b, c), (d, e, f) = transform
    moved = []
    for entry in boxes:
        x0, y0, x1, y1 = entry["box"]
        xs = [a * x + b * y + c for x in (x0, x1) for y in (y0, y1)]
        ys = [d * x + e * y + f for x in (x0, x1) for y in (y0, y1)]
        moved.append(dict(entry, box=[int(min(xs)), int(min(ys)), int(max(xs) + 0.999), int(max(ys) + 0.999)]))
    return moved


def boxes_without_ink(pagemaker, tif, boxes, work, timeout):
    path = Path(work) / "inkcheck-boxes.json"
    path.write_text(json.dumps([{"kind": b["kind"], "box": b["box"]} for b in boxes]), "utf-8")
    ok, stdout, reason = run_tool([pagemaker, "inkcheck", "--in", str(tif), "--boxes", str(path)], timeout)
    if not ok:
        return None, reason
    answer = json.loads(stdout.strip().splitlines()[-1]) if stdout.strip() else []
    if isinstance(answer, dict):  # {"boxes": n, "empty": [...]}
        answer = answer.get("empty", [])
    return answer, ""


def make_page(job, score, page_number, engraved, work):
    """Writes one page's files; returns (truth, None) or (None, reason)."""
    split, engraver = job.split, job.engraver
    ident = splits.page_id(split, engraver, job.index, page_number)
    seed = splits.page_seed(job.set_seed, ident)
    folder = Path(job.out_dir) / split / engraver
    folder.mkdir(parents=True, exist_ok=True)
    page_truth = truth_module.page_truth(score, page_number - 1, ident, split, engraver, seed)
    page_truth["width_px"], page_truth["height_px"] = engraved.width_px, engraved.height_px
    for system, drawn in zip(page_truth["systems"], engraved.systems):
        system["staff_lines"] = drawn.get("staff_lines", [])
        system["staff_x"] = drawn.get("staff_x", [])
    try:
        engrave_module().assign_texts(engraved, page_truth)
    except (KeyError, IndexError, TypeError, ValueError) as error:
        # The texts only serve the text measure: a page whose texts cannot be told keeps its pixels
        # and its boxes, with the texts unknown.
        print(f"{ident}: box texts not told: {type(error).__name__}: {error}", file=sys.stderr)
        for entry in engraved.boxes:
            entry["text"] = None
    boxes = engrave_module().truth_boxes(engraved, page_truth)
    crop = []
    if score.style.crop_below_last_system:
        page_truth["height_px"] = crop_line(engraved, score.style)
        crop = ["--crop-below", str(page_truth["height_px"])]
        boxes = [b for b in boxes if b["box"][3] <= page_truth["height_px"]]
    clean = folder / f"{ident}.clean.tif"
    degraded = folder / f"{ident}.degraded.tif"
    params = folder / f"{ident}.degraded.json"
    steps = [
        [job.pagemaker, "clean", "--in", engraved.png, "--out", str(clean)] + crop,
        [job.pagemaker, "degrade", "--in", engraved.png, "--seed", str(seed), "--out", str(degraded), "--params",
         str(params)] + crop,
    ]
    for args in steps:
        ok, _, reason = run_tool(args, job.timeout)
        if not ok:
            return None, reason
    empty, reason = boxes_without_ink(job.pagemaker, clean, boxes, work, job.timeout)
    if empty is None:
        return None, reason
    # A number boxed only for its text (a tuplet's 3 under a cut, say) that holds no ink is left out;
    # any other empty box is an error of the generator.
    by_box = {tuple(b["box"]): b for b in boxes}
    unread = {tuple(b["box"]) for b in empty
              if not engrave_module().sets_page_extent(by_box.get(tuple(b["box"]), b))}
    empty = [b for b in empty if tuple(b["box"]) not in unread]
    if empty:
        return None, f"{len(empty)} symbol boxes without ink (first: {empty[0].get('kind')})"
    boxes = [b for b in boxes if engrave_module().sets_page_extent(b) or tuple(b["box"]) not in unread]
    transform = json.loads(params.read_text("utf-8"))["transform"]
    page_truth["boxes"] = {"clean": boxes, "degraded": move_boxes(boxes, transform)}
    write_text(folder / f"{ident}.truth.json", truth_module.page_json(page_truth))
    write_text(folder / f"{ident}.musicxml", truth_module.page_musicxml(score, page_number - 1))
    return page_truth, None


def write_text(path, text):
    """Writes through a temporary file in the same folder and renames it, so no half file is left."""
    path = Path(path)
    temporary = path.with_name(path.name + ".part")
    temporary.write_text(text, "utf-8")
    os.replace(temporary, path)


def build_score(job):
    """Composes, engraves and checks one score, remaking it shorter or from its next seed when needed."""
    outcome = ScoreOutcome(job.split, job.engraver, job.index)
    sid = splits.score_id(job.split, job.engraver, job.index)
    for attempt in range(job.max_attempts):
        for shrink in range(job.max_shrinks + 1):
            with tempfile.TemporaryDirectory(prefix=f"devset-{sid}-") as work:
                try:
                    verdict = _try_score(job, outcome, attempt, shrink, Path(work))
                except Exception as error:  # an engraver's output the helpers could not read, and the like
                    outcome.events.append(f"{sid} (attempt {attempt}, shrink {shrink}): remade: "
                                          f"{type(error).__name__}: {str(error).splitlines()[0] if str(error) else ''}")
                    outcome.pages, outcome.truths = [], []
                    for path in (Path(job.out_dir) / job.split / job.engraver).glob(f"{sid}-p*"):
                        path.unlink()
                    verdict = "next seed"
            if verdict == "done":
                return outcome
            if verdict != "shorter":
                break
    outcome.events.append(f"{sid}: dropped after {job.max_attempts} attempts")
    return outcome


def _try_score(job, outcome, attempt, shrink, work):
    sid = splits.score_id(job.split, job.engraver, job.index)
    label = f"{sid} (attempt {attempt}, shrink {shrink})"
    score = splits.compose_for(job.set_seed, job.split, job.engraver, job.index, attempt, shrink)
    source = work / f"{sid}.musicxml"
    source.write_text(score_to_musicxml(score), "utf-8")
    engraved = engrave_score(job.engraver, source, work / "engraving", score.style, job.timeout)
    page_count = len(score.pages)
    if not engraved.ok:
        shorter = len(engraved.pages) > page_count or "planned" in (engraved.reason or "")
        outcome.events.append(f"{label}: {'remade shorter' if shorter else 'remade'}: {engraved.reason}")
        return "shorter" if shorter else "next seed"
    drawn = [len(page.systems) for page in engraved.pages]
    if any(drawn) and drawn != [len(page) for page in score.pages]:
        outcome.events.append(f"{label}: remade shorter: systems per page {drawn}, planned "
                              f"{[len(page) for page in score.pages]}")
        return "shorter"
    truths = [truth_module.page_truth(score, p, splits.page_id(job.split, job.engraver, job.index, p + 1),
                                      job.split, job.engraver, 0) for p in range(page_count)]
    ok, reasons = engrave_module().check_engraving(truths, engraved)
    if not ok:
        outcome.events.append(f"{label}: remade: engraving check: {'; '.join(reasons[:3])}")
        return "next seed"
    kept_pages, kept_truths = [], []
    for page_number in range(1, page_count + 1):
        if job.only_page is not None and page_number != job.only_page:
            continue
        page_truth, reason = make_page(job, score, page_number, engraved.pages[page_number - 1], work)
        ident = splits.page_id(job.split, job.engraver, job.index, page_number)
        if page_truth is None:
            outcome.events.append(f"{ident}: dropped: {reason}")
            _remove_page_files(job, ident)
            continue
        kept_pages.append(ident)
        kept_truths.append(page_truth)
    outcome.pages, outcome.truths = kept_pages, kept_truths
    return "done"


def _remove_page_files(job, ident):
    folder = Path(job.out_dir) / job.split / job.engraver
    for path in folder.glob(f"{ident}.*"):
        path.unlink()


def run_jobs(jobs, workers):
    if workers <= 1:
        return [build_score(job) for job in jobs]
    with concurrent.futures.ProcessPoolExecutor(max_workers=workers) as pool:
        return list(pool.map(build_score, jobs))


def planned_scores(set_seed, split, engraver, wanted, start=0):
    """Score indices from `start` whose planned pages add up to at least `wanted`."""
    indices, total, index = [], 0, start
    while total < wanted:
        total += len(splits.compose_for(set_seed, split, engraver, index).pages)
        indices.append(index)
        index += 1
    return indices


def build_split(args, settings, split, engravers):
    """Builds one split for the engravers; returns (outcomes per engraver, short: bool)."""
    wanted = settings["splits"][split]["pages_per_engraver"]
    results, short = {}, False
    for engraver in engravers:
        outcomes, pages, start = [], 0, 0
        for _ in range(4):  # rounds: add scores while dropped pages leave the split short
            indices = planned_scores(args.seed, split, engraver, wanted - pages, start)
            jobs = [make_job(args, settings, split, engraver, index) for index in indices]
            for outcome in run_jobs(jobs, args.jobs):
                outcomes.append(outcome)
                pages += len(outcome.pages)
            start = indices[-1] + 1 if indices else start
            if pages >= wanted:
                break
        results[engraver] = outcomes
        if pages < wanted:
            short = True
            print(f"{split} {engraver}: {pages} pages, fewer than {wanted}", file=sys.stderr)
    return results, short


def make_job(args, settings, split, engraver, index, only_page=None):
    return ScoreJob(split, engraver, index, args.seed, str(args.out), args.pagemaker, settings["timeout_seconds"],
                    settings["max_attempts"], settings["max_shrinks"], only_page)


def write_split_reports(out, split, results, versions):
    """The report, feature table, engraver versions and checksum list of a split."""
    folder = Path(out) / split
    folder.mkdir(parents=True, exist_ok=True)
    report = [f"split {split}"]
    table = []
    for engraver in sorted(results):
        outcomes = sorted(results[engraver], key=lambda o: o.index)
        kept = sum(len(o.pages) for o in outcomes)
        report.append(f"{engraver}: {kept} pages kept from {len(outcomes)} scores")
        report += [f"  {line}" for o in outcomes for line in o.events]
        table += features.feature_table(f"{split} {engraver}", [t for o in outcomes for t in o.truths])
    write_text(folder / "report.txt", "\n".join(report) + "\n")
    write_text(folder / "features.txt", "\n".join(table) + "\n")
    write_text(folder / "versions.json", json.dumps(versions, indent=1, sort_keys=True) + "\n")
    write_text(folder / "checksums.txt", checksum_text(folder))
    print("\n".join(table))


def checksum_text(folder):
    """sha256 of every page file under a split's folder, sorted by path, in `sha256sum` form."""
    lines = []
    for path in sorted(Path(folder).rglob("*")):
        if path.is_file() and path.parent != Path(folder):
            digest = hashlib.sha256(path.read_bytes()).hexdigest()
            lines.append(f"{digest}  {path.relative_to(folder).as_posix()}")
    return "\n".join(lines) + "\n"


def engraver_versions(settings, engravers):
    """The installed engravers' versions; a warning for each that differs from the settings' versions."""
    versions = {}
    for engraver in engravers:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        ok, stdout, _ = run_tool(VERSION_COMMANDS[engraver], 60, env)
        words = stdout.split() if ok else []
        found = next((w for w in words if w[:1].isdigit() and "." in w), "missing")
        versions[engraver] = found
        if found != settings["engravers"][engraver]:
            print(f"warning: {engraver} {found} is installed; the checksums were made with "
                  f"{settings['engravers'][engraver]}", file=sys.stderr)
    return versions


def check_checksums(out, split):
    """Compares a split's checksum list with the committed one; prints the files that differ."""
    committed = HERE / f"checksums-{split}.txt"
    made = Path(out) / split / "checksums.txt"
    if not committed.exists():
        print(f"no committed checksum list {committed.name}", file=sys.stderr)
        return False
    want = dict(reversed(line.split("  ", 1)) for line in committed.read_text("utf-8").splitlines() if line)
    have = dict(reversed(line.split("  ", 1)) for line in made.read_text("utf-8").splitlines() if line)
    differ = sorted(name for name in set(want) | set(have) if want.get(name) != have.get(name))
    for name in differ:
        print(f"checksum differs: {split}/{name}", file=sys.stderr)
    return not differ


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, type=Path, help="output folder, outside the source tree")
    parser.add_argument("--split", choices=splits.SPLITS, default="dev")
    parser.add_argument("--engraver", choices=("lilypond", "musescore", "both"), default="both")
    parser.add_argument("--page", help="rebuild one page alone, e.g. dev-ly-s0007-p2")
    parser.add_argument("--seed", type=int, help="the set's seed (default: settings.json)")
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--pagemaker", default="quillora-pagemaker", help="path of quillora-pagemaker")
    parser.add_argument("--check", action="store_true", help="compare the checksums with the committed list")
    parser.add_argument("--update-checksums", action="store_true",
                        help="copy the split's checksum list into tools/devset")
    parser.add_argument("--settings", type=Path, default=splits.SETTINGS_PATH)
    args = parser.parse_args(argv)
    if args.jobs < 1:
        parser.error("--jobs must be at least 1")
    out, repository = args.out.resolve(), HERE.parents[1]
    inside = out == repository or repository in out.parents
    if inside and not any(part.startswith("build") for part in out.relative_to(repository).parts[:1]):
        parser.error("--out must be outside the source tree (a build tree or a cache folder)")
    return args


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    settings = splits.load_settings(args.settings)
    if args.seed is None:
        args.seed = settings["seed"]
    if args.page:
        try:
            split, engraver, index, page = splits.parse_page_id(args.page)
        except ValueError as error:
            print(error, file=sys.stderr)
            return 2
        outcome = build_score(make_job(args, settings, split, engraver, index, only_page=page))
        for line in outcome.events:
            print(line)
        if args.page not in outcome.pages:
            print(f"{args.page} was not made (its score has no such page, or the page was dropped)",
                  file=sys.stderr)
            return 1
        return 0
    engravers = ["lilypond", "musescore"] if args.engraver == "both" else [args.engraver]
    versions = engraver_versions(settings, engravers)
    results, short = build_split(args, settings, args.split, engravers)
    write_split_reports(args.out, args.split, results, versions)
    status = 1 if short else 0
    if args.check and not check_checksums(args.out, args.split):
        status = 1
    if args.update_checksums:
        shutil.copyfile(Path(args.out) / args.split / "checksums.txt", HERE / f"checksums-{args.split}.txt")
    return status


if __name__ == "__main__":
    sys.exit(main())
