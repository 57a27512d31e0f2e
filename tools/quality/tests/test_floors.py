"""The floors comparison: pass, fail naming the figure, and the hint that a floor can rise."""

import io
import json
import os
import sys
import tempfile
import unittest
from contextlib import redirect_stderr, redirect_stdout

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from floors import main as floors_main  # noqa: E402

POOLED = {"pages": 2, "pooled": {"note_f1": 0.50, "clef_acc": 0.95, "missing_measure_rate": 0.04},
          "mean": {"note_f1": 0.10, "clef_acc": 0.10, "missing_measure_rate": 0.5}}


class Floors(unittest.TestCase):
    def check(self, floors_text, figures=POOLED):
        with tempfile.TemporaryDirectory() as folder:
            figures_path = os.path.join(folder, "figures.json")
            floors_path = os.path.join(folder, "floors.txt")
            with open(figures_path, "w", encoding="utf-8") as stream:
                json.dump(figures, stream)
            with open(floors_path, "w", encoding="utf-8") as stream:
                stream.write(floors_text)
            output = io.StringIO()
            with redirect_stdout(output), redirect_stderr(io.StringIO()):
                status = floors_main([figures_path, floors_path])
        return status, output.getvalue()

    def test_pooled_figures_against_floors(self):
        cases = [
            # (floors, exit status, texts that must appear, texts that must not)
            ("# lowered from 0.6: the new beam reader trades notes for beams\nnote_f1 0.50\nclef_acc 0.94\n"
             "missing_measure_rate <= 0.05\n", 0, ["ok   note_f1 0.500 floor 0.500"], ["FAIL", "can rise"]),
            ("note_f1 0.51\nclef_acc 0.90  # at most\n", 1,
             ["FAIL note_f1 0.500 below its floor 0.510", "below their floors: note_f1",
              "clef_acc 0.950 floor 0.900  floor can rise"], []),
            ("missing_measure_rate <= 0.03\n", 1, ["FAIL missing_measure_rate 0.040 above its ceiling 0.030"], []),
            ("pitch_f1 0.1\nnote_f1 0.4\n", 1, ["FAIL pitch_f1: missing", "below their floors: pitch_f1\n"], []),
        ]
        for floors_text, status, present, absent in cases:
            with self.subTest(floors_text):
                got_status, output = self.check(floors_text)
                self.assertEqual(got_status, status, output)
                for text in present:
                    self.assertIn(text, output)
                for text in absent:
                    self.assertNotIn(text, output)

    def test_a_recall_with_no_truth_items_is_named_and_not_held(self):
        figures = dict(POOLED, pooled={**POOLED["pooled"], "measure_repeats_recall": 1.0, "pedals_recall": 0.2},
                       no_truth=["measure_repeats_recall"])
        status, output = self.check("measure_repeats_recall 0.9\npedals_recall 0.3\n", figures)
        self.assertEqual(status, 1, output)
        self.assertIn("ok   measure_repeats_recall: no truth items, floor 0.900 not checked", output)
        self.assertIn("below their floors: pedals_recall\n", output)

    def test_unreadable_floors_is_an_error(self):
        status, _ = self.check("note_f1 high\n")
        self.assertEqual(status, 2)


if __name__ == "__main__":
    unittest.main()
