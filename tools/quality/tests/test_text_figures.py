"""The text figures: edit-distance character counts, reading order, number values, and the text run
over a page with a stand-in reader command."""

import io
import json
import os
import sys
import tempfile
import unittest
from contextlib import redirect_stdout

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

import fixture_check  # noqa: E402
import run_text  # noqa: E402
from quality import text_figures as tf  # noqa: E402


def records(text, line=0, left=0, width=10, gap=2, top=0, height=20):
    """A character list of `text` on one line, one record a character, left to right."""
    out = []
    for index, character in enumerate(text):
        x = left + index * (width + gap)
        out.append({"box": [x, top, x + width, top + height], "text": character, "alt": "", "status": 1,
                    "line": line})
    return out


class CharacterCounts(unittest.TestCase):
    def test_correct_characters_on_the_cheapest_alignment(self):
        cases = [
            # (read, truth, correct)
            ("cresc.", "cresc.", 6),
            ("", "dolce", 0),
            ("dolce", "", 0),
            ("doice", "dolce", 4),          # one substitution
            ("dolcce", "dolce", 5),         # one insertion
            ("dlce", "dolce", 4),           # one deletion
            ("ecnlod", "dolce", 1),         # reversed: cheapest alignment keeps one
            ("d*lce", "dolce", 4),          # a doubtful glyph is wrong
            ("*", "*", 0),                  # ... even against a "*"
            ("~$^@", "o~$^", 0),            # the size markers never agree
            ("ß", "ß", 1),                  # characters, not bytes
        ]
        for read, truth, correct in cases:
            with self.subTest(read=read, truth=truth):
                self.assertEqual(tf.correct_characters(read, truth), correct)

    def test_box_precision_recall_f1_and_exact(self):
        counts = tf.empty_counts()
        tf.add_box(counts, "lyric-word", tf.box_figures("lyric-word", "ko", records("ko")))
        tf.add_box(counts, "lyric-word", tf.box_figures("lyric-word", "bor", records("b0rr")))
        tf.add_box(counts, "text-word", tf.box_figures("text-word", "Andante", []))
        figures = tf.figures(counts)
        # lyrics: read 6 characters, truth 5, correct 2 + 2
        self.assertAlmostEqual(figures["text_lyric_char_precision"], 4 / 6)
        self.assertAlmostEqual(figures["text_lyric_char_recall"], 4 / 5)
        self.assertAlmostEqual(figures["text_lyric_char_f1"], 2 * (4 / 6) * (4 / 5) / (4 / 6 + 4 / 5))
        self.assertAlmostEqual(figures["text_lyric_exact"], 0.5)
        # nothing read: precision of nothing is 1, recall 0, F1 0
        self.assertEqual((figures["text_word_char_precision"], figures["text_word_char_recall"],
                          figures["text_word_char_f1"], figures["text_word_exact"]), (1.0, 0.0, 0.0, 0.0))
        # no number box at all: every number figure is 1
        self.assertEqual((figures["text_number_boxes"], figures["text_number_char_f1"],
                          figures["text_number_value_acc"]), (0, 1.0, 1.0))


class Reading(unittest.TestCase):
    def test_reading_order_and_spaces(self):
        two_lines = records("ro", line=1, left=0) + records("pu", line=0, left=40)
        first = records("poco", left=0)
        second = records("rit.", left=first[-1]["box"][2] + 15)   # a gap wider than 0.4 of the height
        cases = [
            # (records, truth has spaces, reading)
            (list(reversed(records("dolce"))), False, "dolce"),
            (two_lines, False, "puro"),
            (two_lines, True, "pu ro"),
            (first + second, True, "poco rit."),
            (first + second, False, "pocorit."),
            ([], True, ""),
        ]
        for given, spaced, expected in cases:
            with self.subTest(expected=expected, spaced=spaced):
                self.assertEqual(tf.reading(given, spaced), expected)

    def test_number_values(self):
        cases = [("12", 12), ("1o", 10), ("O", 0), ("2.", 2), (" 8 ", 8), ("l2", None), ("*", None),
                 ("", None), ("1.2", None), ("3~", None)]
        for text, value in cases:
            with self.subTest(text=text):
                self.assertEqual(tf.number_value(text), value)

    def test_number_value_accuracy(self):
        counts = tf.empty_counts()
        for truth, read in (("10", "1o"), ("1.", "1"), ("3", "8"), ("12", "")):
            tf.add_box(counts, "number", tf.box_figures("number", truth, records(read)))
        figures = tf.figures(counts)
        self.assertAlmostEqual(figures["text_number_value_acc"], 0.5)
        self.assertAlmostEqual(figures["text_number_exact"], 0.0)


FAKE_READER = r'''
import json, sys
args = sys.argv[1:]
if not args[0].endswith(".tif"):
    sys.exit(3)
if "--boxes" in args:
    boxes = json.load(open(args[args.index("--boxes") + 1]))
else:
    boxes = [[int(v) for v in args[args.index("--box") + 1].split(",")]]
answers = []
for l, t, r, b in boxes:
    # answers by where the box is: the first box reads "ko", the second "l2", a third nothing
    text = {10: "ko", 100: "l2"}.get(l + 2, "")
    answers.append([{"box": [l + 2 + 10 * i, t + 2, l + 11 + 10 * i, b - 2], "text": c, "alt": "", "status": 1,
                     "line": 0} for i, c in enumerate(text)])
print(json.dumps(answers if "--boxes" in args else answers[0]))
'''


class TextRun(unittest.TestCase):
    """The runner over a page folder with a stand-in reader: boxes grown by 2 pixels, both ways of
    giving the boxes, failures counted as read empty."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        root = self.folder.name
        self.reader = os.path.join(root, "reader.py")
        with open(self.reader, "w", encoding="utf-8") as stream:
            stream.write(FAKE_READER)
        pages = os.path.join(root, "dev", "lilypond")
        os.makedirs(pages)
        boxes = [{"kind": "lyric-word", "box": [10, 10, 40, 40], "staff": 0, "measure": 0, "text": "ko"},
                 {"kind": "number", "box": [100, 10, 130, 40], "staff": 0, "measure": 0, "text": "12",
                  "role": "measure-number"},
                 {"kind": "text-word", "box": [200, 10, 230, 40], "staff": None, "measure": None, "text": "Lento"},
                 {"kind": "text-word", "box": [300, 10, 330, 40], "staff": None, "measure": None, "text": None},
                 {"kind": "notehead-solid", "box": [400, 10, 410, 20], "staff": 0, "measure": 0}]
        truth = {"page_id": "dev-ly-s0000-p1", "width_px": 1000, "height_px": 500,
                 "boxes": {"clean": boxes, "degraded": boxes}}
        with open(os.path.join(pages, "dev-ly-s0000-p1.truth.json"), "w", encoding="utf-8") as stream:
            json.dump(truth, stream)
        for variant in ("clean", "degraded"):
            open(os.path.join(pages, f"dev-ly-s0000-p1.{variant}.tif"), "wb").close()

    def tearDown(self):
        self.folder.cleanup()

    def run_text(self, *extra, reader=None):
        results = os.path.join(self.folder.name, "results")
        output = io.StringIO()
        with redirect_stdout(output):
            status = run_text.main(["--devset", self.folder.name, "--results", results, "--jobs", "2",
                                    "--read-text", reader or f"{sys.executable} {self.reader}", *extra])
        with open(os.path.join(results, "text-latest.json"), encoding="utf-8") as stream:
            return status, output.getvalue(), json.load(stream)

    def test_boxes_one_at_a_time_and_all_at_once_score_alike(self):
        for extra in ((), ("--per-box",)):
            with self.subTest(extra=extra):
                status, output, latest = self.run_text(*extra)
                self.assertEqual(status, 0)
                figures = latest["rows"]["all pages"]
                self.assertEqual(figures["pages"], 2)
                self.assertEqual(figures["failed"], 0)
                self.assertEqual((figures["text_lyric_boxes"], figures["text_word_boxes"],
                                  figures["text_number_boxes"]), (2, 2, 2))   # the box without text is skipped
                self.assertEqual(figures["text_lyric_exact"], 1.0)
                self.assertEqual(figures["text_word_char_recall"], 0.0)
                self.assertAlmostEqual(figures["text_number_char_f1"], 0.5)   # "l2" for "12"
                self.assertEqual(figures["text_number_value_acc"], 0.0)
                self.assertIn("LilyPond clean", output)

    def test_a_failing_reader_scores_its_page_empty(self):
        status, output, latest = self.run_text(reader=f"{sys.executable} -c 'import sys; sys.exit(4)'")
        self.assertEqual(status, 0)
        self.assertIn("read nothing: exit status 4", output)
        figures = latest["rows"]["all pages"]
        self.assertEqual((figures["failed"], figures["text_lyric_char_recall"]), (2, 0.0))

    def test_reader_output_that_is_not_a_character_list_fails_the_page(self):
        for printed in ("not json", "{}", '[{"text": 1}]'):
            with self.subTest(printed=printed):
                _, output, _ = self.run_text(reader=f"{sys.executable} -c 'print({printed!r})'")
                self.assertIn("read nothing", output)

    def test_fixture_text_figures_join_the_floors(self):
        pages = run_text.find_pages(self.folder.name, "dev", ["lilypond"], ["clean"], None)
        with redirect_stdout(io.StringIO()):
            figures = fixture_check.text_fixture_figures(pages, [sys.executable, self.reader])
        self.assertEqual(figures["text_lyric_char_f1"], 1.0)
        self.assertEqual(figures["text_word_char_f1"], 0.0)


if __name__ == "__main__":
    unittest.main()
