"""The driver end to end with a stand-in engraver and page maker: files, report, determinism, --page."""

import contextlib
import io
import json
import stat
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path
from types import SimpleNamespace
from unittest import mock

HERE = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(HERE))

import devset  # noqa: E402

FAKE_PAGEMAKER = textwrap.dedent("""\
    #!/usr/bin/env python3
    import hashlib, json, sys
    args = sys.argv[1:]
    options = dict(zip(args[1::2], args[2::2]))
    if args[0] == "inkcheck":
        boxes = json.load(open(options["--boxes"]))
        print(json.dumps({"boxes": len(boxes), "empty": [b for b in boxes if b["box"][0] == 0]}))
        sys.exit(0)
    data = open(options["--in"], "rb").read() + args[0].encode() + options.get("--crop-below", "").encode()
    open(options["--out"], "wb").write(hashlib.sha256(data + options.get("--seed", "").encode()).digest())
    if args[0] == "degrade":
        json.dump({"seed": int(options["--seed"]), "transform": [[1, 0, 2], [0, 1, 3]]},
                  open(options["--params"], "w"))
""")


class FakeEngraver:
    """Draws a page per planned page; the first engraving of a score overflows by a page once."""

    def __init__(self, fail_always=False, inkless_box=False):
        self.fail_always = fail_always
        self.inkless_box = inkless_box
        self.seen = set()

    def engrave(self, musicxml_path, work_dir, style, timeout):
        text = Path(musicxml_path).read_text("utf-8")
        Path(work_dir).mkdir(parents=True, exist_ok=True)
        if self.fail_always:
            return SimpleNamespace(ok=False, reason="engraver crashed", pages=[], engraver="lilypond")
        if Path(musicxml_path).name not in self.seen:
            self.seen.add(Path(musicxml_path).name)
            return SimpleNamespace(ok=False, reason=f"engraved {style.planned_pages + 1} pages, planned "
                                   f"{style.planned_pages}", pages=[], engraver="lilypond")
        pages = []
        for number, systems in enumerate(style.systems_per_page, 1):
            png = Path(work_dir) / f"page-{number}.png"
            png.write_bytes(f"{len(text)}:{number}".encode())
            drawn = [{"staff_lines": [[100 + 200 * s + 20 * k for k in range(5)]], "staff_x": [[50, 2000]]}
                     for s in range(systems)]
            pages.append(SimpleNamespace(number=number, png=str(png), width_px=2480, height_px=3508,
                                         boxes=[{"kind": "clef-G", "box": [0 if self.inkless_box else 60, 100, 90,
                                                                           180]}], systems=drawn))
        return SimpleNamespace(ok=True, reason="", pages=pages, engraver="lilypond")

    def module(self):
        return SimpleNamespace(
            engrave_lilypond=self.engrave, engrave_musescore=self.engrave,
            check_engraving=lambda truths, result: (True, []),
            truth_boxes=lambda page, truth: [dict(b, staff=0, measure=0) for b in page.boxes],
            assign_texts=lambda page, truth: None, sets_page_extent=lambda box: True)


class DriverTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = Path(self.folder.name)
        self.pagemaker = self.root / "pagemaker"
        self.pagemaker.write_text(FAKE_PAGEMAKER, "utf-8")
        self.pagemaker.chmod(self.pagemaker.stat().st_mode | stat.S_IEXEC)
        settings = json.loads((HERE / "settings.json").read_text("utf-8"))
        settings["splits"]["fixture"]["pages_per_engraver"] = 2
        settings["max_attempts"] = 2
        self.settings = self.root / "settings.json"
        self.settings.write_text(json.dumps(settings), "utf-8")

    def tearDown(self):
        self.folder.cleanup()

    def run_driver(self, out, fake, *extra):
        argv = ["--out", str(out), "--split", "fixture", "--engraver", "lilypond", "--pagemaker",
                str(self.pagemaker), "--settings", str(self.settings), *extra]
        with mock.patch.object(devset, "engrave_module", fake.module), \
                mock.patch.object(devset, "engraver_versions", lambda settings, engravers: {"lilypond": "2.24.1"}), \
                contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
            return devset.main(argv)

    def test_two_runs_give_the_same_bytes_and_one_page_rebuilds_alone(self):
        first, second, single = self.root / "a", self.root / "b", self.root / "c"
        self.assertEqual(self.run_driver(first, FakeEngraver()), 0)
        self.assertEqual(self.run_driver(second, FakeEngraver()), 0)
        checksums = (first / "fixture" / "checksums.txt").read_text("utf-8")
        self.assertEqual(checksums, (second / "fixture" / "checksums.txt").read_text("utf-8"))
        names = [line.split("  ")[1] for line in checksums.splitlines()]
        self.assertEqual(names, sorted(names))
        for suffix in (".clean.tif", ".degraded.tif", ".degraded.json", ".truth.json", ".musicxml"):
            self.assertIn(f"lilypond/fixture-ly-s0000-p1{suffix}", names)

        report = (first / "fixture" / "report.txt").read_text("utf-8")
        self.assertIn("fixture-ly-s0000 (attempt 0, shrink 0): remade shorter: engraved", report)

        self.assertEqual(self.run_driver(single, FakeEngraver(), "--page", "fixture-ly-s0001-p1"), 0)
        for name in ("fixture-ly-s0001-p1.truth.json", "fixture-ly-s0001-p1.degraded.tif"):
            self.assertEqual((single / "fixture" / "lilypond" / name).read_bytes(),
                             (first / "fixture" / "lilypond" / name).read_bytes())

        truth = json.loads((first / "fixture" / "lilypond" / "fixture-ly-s0000-p1.truth.json").read_text("utf-8"))
        self.assertEqual(truth["boxes"]["degraded"][0]["box"], [62, 103, 92, 183])  # moved by the params
        self.assertLess(truth["height_px"], 3508)  # fixture pages are cut below their last system
        self.assertEqual(len(truth["systems"][0]["staff_lines"][0]), 5)

    def test_a_split_short_of_its_pages_fails_and_lists_the_drops(self):
        cases = (
            (FakeEngraver(fail_always=True), ["fixture-ly-s0000: dropped after 2 attempts", "remade: engraver crashed"]),
            (FakeEngraver(inkless_box=True), ["fixture-ly-s0000-p1: dropped: 1 symbol boxes without ink"]),
        )
        for number, (fake, lines) in enumerate(cases):
            with self.subTest(lines[-1]):
                out = self.root / f"short{number}"
                self.assertEqual(self.run_driver(out, fake), 1)
                report = (out / "fixture" / "report.txt").read_text("utf-8")
                for line in lines:
                    self.assertIn(line, report)
                self.assertEqual(list((out / "fixture").glob("lilypond/*")), [])

    def test_the_output_folder_must_be_outside_the_source_tree(self):
        with contextlib.redirect_stderr(io.StringIO()), self.assertRaises(SystemExit):
            devset.parse_args(["--out", str(HERE / "out")])


if __name__ == "__main__":
    unittest.main()
