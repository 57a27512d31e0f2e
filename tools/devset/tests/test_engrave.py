"""Engraving the fixtures with LilyPond and MuseScore: pages, boxes on ink, staff lines, the check.

These tests run the installed engravers (lilypond 2.24, musescore3 3.2) and skip without them.
"""

import copy
import shutil
import tempfile
import unittest
from pathlib import Path

import engrave
import png_grey
from tests import truth_builder

DATA = Path(__file__).resolve().parent / "data"
TIMEOUT = 120


def _engraved(engraver, fixture, truths, folder):
    run = engrave.engrave_lilypond if engraver == "lilypond" else engrave.engrave_musescore
    style = engrave.PageStyle(paper="a4", staff_space_px=20.0, margins_mm=(12.0, 12.0, 15.0, 15.0),
                              music_font="Emmentaler", planned_pages=len(truths))
    return run(DATA / fixture, Path(folder) / f"{engraver}-{fixture}", style, TIMEOUT)


FIXTURES = (("grand_staff.musicxml", lambda: [truth_builder.grand_staff_truth()]),
            ("single_staff.musicxml", truth_builder.single_staff_truths),
            ("marks.musicxml", lambda: [truth_builder.marks_truth()]))


class EngraverTestBase:
    """Shared by both engravers: each fixture engraved once for the class."""
    engraver = None
    tools = ()

    @classmethod
    def setUpClass(cls):
        missing = [tool for tool in cls.tools if shutil.which(tool) is None]
        if missing:
            raise unittest.SkipTest(f"{', '.join(missing)} not installed")
        cls.folder = tempfile.TemporaryDirectory()
        cls.results = {}
        for fixture, truths in FIXTURES:
            cls.results[fixture] = (_engraved(cls.engraver, fixture, truths(), cls.folder.name), truths())

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_pages_as_planned_with_boxes_on_ink(self):
        for fixture, (result, truths) in self.results.items():
            with self.subTest(fixture):
                self.assertTrue(result.ok, result.reason)
                self.assertEqual(len(result.pages), len(truths))
                for page, truth in zip(result.pages, truths):
                    grey = png_grey.read_png_grey(page.png)
                    self.assertEqual((grey.width, grey.height), (2480, 3508))
                    self.assertEqual(engrave.boxes_have_ink(grey, page.boxes), [])
                    self.assertEqual(len(page.systems), len(truth["systems"]))
                    for system in page.systems:
                        self.assertEqual(len(system["staff_lines"]), truth["staff_count"])
                        for lines in system["staff_lines"]:
                            gaps = [b - a for a, b in zip(lines, lines[1:])]
                            self.assertTrue(all(19.5 <= g <= 20.5 for g in gaps), gaps)
                            # Each line centre is ink on the page.
                            x = round(sum(system["staff_x"][0]) / 2)
                            self.assertLess(max(grey.at(x, int(y)) for y in lines), 128)
                    heads = [b["box"] for b in page.boxes if b["kind"] == "notehead-solid"]
                    self.assertLessEqual(self.median_misfit(grey, heads), 2)

    @staticmethod
    def median_misfit(grey, boxes):
        """The median distance between a solid note head box's top and bottom and the ends of the dark
        run down its middle column: boxes that sit on their heads give 1 or 2 (a staff line,
        stem or neighbour touching a head lengthens some runs), boxes moved off them more."""
        misfits = []
        for x0, y0, x1, y1 in boxes:
            x, y = (x0 + x1) // 2, (y0 + y1) // 2
            top = bottom = y
            while top > 0 and grey.at(x, top - 1) < 128:
                top -= 1
            while bottom < grey.height - 1 and grey.at(x, bottom + 1) < 128:
                bottom += 1
            misfits += [abs(top - y0), abs(bottom + 1 - y1)]
        misfits.sort()
        return misfits[len(misfits) // 2]

    def test_boxes_name_the_symbols_of_the_score(self):
        result, truths = self.results["grand_staff.musicxml"]
        boxes = engrave.truth_boxes(result.pages[0], truths[0])
        kinds = {b["kind"] for b in boxes}
        expected = {"clef-G", "clef-F", "key-sharp", "time-digit", "notehead-solid", "notehead-open",
                    "notehead-whole", "rest-quarter", "rest-whole", "accidental-sharp", "flag", "dot", "tie",
                    "slur", "dynamic", "lyric-word", "text-word"}
        self.assertEqual(expected - kinds, set())
        placed = {(b["kind"], b["staff"], b["measure"]) for b in boxes}
        for entry in (("clef-F", 1, 0), ("clef-F", 1, 2), ("notehead-whole", 0, 3), ("notehead-whole", 1, 2),
                      ("rest-quarter", 1, 1), ("rest-whole", 1, 3), ("accidental-sharp", 0, 2), ("dynamic", 0, 0),
                      ("lyric-word", 0, 1), ("flag", 0, 2), ("dot", 0, 2)):
            self.assertIn(entry, placed)
        lyrics = [b for b in boxes if b["kind"] == "lyric-word"]
        self.assertEqual(len(lyrics), 6)   # Sing, ing, now, la, to, you: a hyphen is no word
        # After a three-bar rest the next drawn bar is the page's fourth measure.
        result, truths = self.results["single_staff.musicxml"]
        page2 = engrave.truth_boxes(result.pages[1], truths[1])
        heads = sorted((b["box"][0], b["measure"]) for b in page2 if b["kind"].startswith("notehead"))
        self.assertEqual([m for _, m in heads], [3, 4, 4, 5])
        result, truths = self.results["marks.musicxml"]
        boxes = engrave.truth_boxes(result.pages[0], truths[0])
        placed = {(b["kind"], b["measure"]) for b in boxes}
        for entry in (("time-common", 0), ("fermata", 0), ("staccato", 0), ("accent", 0), ("trill", 0),
                      ("segno", 0), ("pedal-start", 1), ("hairpin", 1), ("dynamic", 1),
                      ("coda", 2), ("octave-line", 2), ("time-cut", 3), ("rest-half", 3)):
            self.assertIn(entry, placed)
        # The release at the bar's end stands before or after the barline, as the engraver likes.
        self.assertTrue({("pedal-stop", 1), ("pedal-stop", 2)} & placed)

    def test_tuplet_numbers_are_boxed_on_their_digits(self):
        # A box on its digit is as tall as the digit, and nothing dark runs along its sides but
        # the lines crossing it (staff lines, the bracket); a box moved off its digit holds a
        # part of it and cuts through its strokes.
        result, _ = self.results["single_staff.musicxml"]
        boxed = 0
        for page in result.pages:
            grey = png_grey.read_png_grey(page.png)
            for entry in page.boxes:
                if entry.get("role") != "tuplet":
                    continue
                boxed += 1
                x0, y0, x1, y1 = entry["box"]
                self.assertGreaterEqual(y1 - y0, 20, entry)
                for x in (x0 - 1, x1):
                    dark = sum(grey.at(x, y) < 128 for y in range(y0, y1))
                    self.assertLessEqual(dark, 6, entry)
        self.assertGreater(boxed, 0)

    def test_check_passes_on_the_truth_and_fails_on_a_changed_pitch(self):
        for fixture, (result, truths) in self.results.items():
            with self.subTest(fixture):
                ok, reasons = engrave.check_engraving(truths, result)
                if reasons and "scorer is not available" in reasons[0]:
                    self.skipTest(reasons[0])
                self.assertEqual((ok, reasons), (True, []))
                changed = copy.deepcopy(truths)
                note = next(n for n in changed[-1]["notes"] if n["pitch"])
                note["pitch"]["octave"] += 1
                ok, reasons = engrave.check_engraving(changed, result)
                self.assertFalse(ok)
                self.assertTrue(reasons)


class LilypondEngravingTest(EngraverTestBase, unittest.TestCase):
    engraver = "lilypond"
    tools = ("lilypond", "musicxml2ly")


class MusescoreEngravingTest(EngraverTestBase, unittest.TestCase):
    engraver = "musescore"
    tools = ("mscore3",)


class EngraveFailureTest(unittest.TestCase):
    def test_tool_failures_give_reasons(self):
        cases = [
            (["/nonexistent/engraver"], 5, "is not installed"),
            (["sleep", "5"], 0.2, "timed out after 0.2 s"),
            (["sh", "-c", "echo broken >&2; exit 3"], 5, "exited with 3: broken"),
        ]
        for args, timeout, expected in cases:
            with self.subTest(args[0]):
                run = engrave.run_tool(args, timeout)
                self.assertFalse(run.ok)
                self.assertIn(expected, run.reason)

    def test_unreadable_score_is_not_engraved(self):
        with tempfile.TemporaryDirectory() as folder:
            score = Path(folder) / "broken.musicxml"
            score.write_text("<score-partwise><part")
            for run in (engrave.engrave_lilypond, engrave.engrave_musescore):
                with self.subTest(run.__name__):
                    result = run(score, Path(folder) / run.__name__, engrave.PageStyle(), TIMEOUT)
                    self.assertFalse(result.ok)
                    self.assertIn("does not read as MusicXML", result.reason)
                    ok, reasons = engrave.check_engraving([truth_builder.grand_staff_truth()], result)
                    self.assertEqual((ok, reasons), (False, [f"not engraved: {result.reason}"]))

    def test_a_page_that_overflows_is_a_failure(self):
        """Twenty planned systems on one page: LilyPond squeezes them onto it and says so,
        MuseScore adds pages; either way the page is not as planned."""
        measures = "".join(
            f'<measure number="{i + 1}">' + ('<print new-system="yes"/>' if i else
                                             '<attributes><divisions>1</divisions><time><beats>4</beats>'
                                             '<beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line>'
                                             '</clef></attributes>')
            + '<note><pitch><step>C</step><octave>5</octave></pitch><duration>4</duration><voice>1</voice>'
              '<type>whole</type></note></measure>' for i in range(20))
        text = ('<?xml version="1.0" encoding="UTF-8"?><score-partwise version="3.1"><part-list>'
                '<score-part id="P1"><part-name>Oboe</part-name></score-part></part-list>'
                f'<part id="P1">{measures}</part></score-partwise>')
        cases = [("lilypond", engrave.engrave_lilypond, "page overflow"),
                 ("mscore3", engrave.engrave_musescore, "planned 1")]
        with tempfile.TemporaryDirectory() as folder:
            score = Path(folder) / "long.musicxml"
            score.write_text(text)
            for tool, run, expected in cases:
                with self.subTest(tool):
                    if shutil.which(tool) is None:
                        self.skipTest(f"{tool} not installed")
                    result = run(score, Path(folder) / tool, engrave.PageStyle(planned_pages=1), TIMEOUT)
                    self.assertFalse(result.ok)
                    self.assertIn(expected, result.reason)


if __name__ == "__main__":
    unittest.main()
