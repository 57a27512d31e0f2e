"""Reading LilyPond's engraving log and comparing it with the truth."""

import tempfile
import unittest
from pathlib import Path

import engrave
import lilypond_events
from tests.truth_builder import page_truth

# Two bars of 2/4 in G major, treble: a quarter D5 and a quarter F#4, then a two-bar rest.
LOG = """clef\t0\t1\t0\t0\t0\tclefs.G\t-2\t0
key\t0\t1\t0\t0\t0\t1/2
time\t0\t1\t0\t0\t0\t2\t4
note\t0\t1\t0\t0\t0\t1/4\t1\t0\t1
note\t0\t1\t1/4\t1/4\t0\t1/4\t3\t1/2\t0
mmrest\t0\t2\t1/2\t0\t0\t1
"""


def truth():
    measures = [("1", "1/2", {0: ("G", 1, (2, 4))}, {}), ("2", "1/2", None, {"multi_rest": 2}),
                ("3", "1/2", None, {"in_multi_rest": True})]
    notes = [(0, 0, "0", "1/4", "D5", {}), (0, 0, "1/4", "1/4", "F#4", {}),
             (1, 0, "0", "1/2", None, {"measure_rest": True}), (2, 0, "0", "1/2", None, {"measure_rest": True})]
    return page_truth(1, measures, notes, [(0, 3)])


class LilypondEventsTest(unittest.TestCase):
    def compare(self, log, page=None):
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "engraved.log"
            path.write_text(log)
            return lilypond_events.compare(page or truth(), lilypond_events.read_log(path))

    def test_the_truth_engraved_agrees(self):
        self.assertEqual(self.compare(LOG), [])

    def test_differences_are_named_by_staff_and_measure(self):
        cases = [
            ("a changed pitch", LOG.replace("\t3\t1/2\t0\n", "\t3\t0\t0\n"), "staff 0 measure 0: missing F14"),
            ("a changed duration", LOG.replace("0\t0\t1/4\t1\t0\t1", "0\t0\t1/8\t1\t0\t1"), "staff 0 measure 0"),
            ("a shorter multi-measure rest", LOG.replace("0\t0\t1\n", "0\t0\t1/2\n"), "staff 0 measure 2: missing rest"),
            ("another key", LOG.replace("key\t0\t1\t0\t0\t0\t1/2", "key\t0\t1\t0\t0\t0"), "key 0 engraved, 1 in the truth"),
            ("another clef", LOG.replace("clefs.G\t-2", "clefs.F\t2"), "clef ('F', 4, 0) engraved"),
        ]
        for name, log, expected in cases:
            with self.subTest(name):
                reasons = self.compare(log)
                self.assertTrue(any(expected in r for r in reasons), reasons)

    def test_grace_notes_last_nothing_at_their_main_note(self):
        log = LOG.replace("note\t0\t1\t1/4", "note\t0\t1\t1/4\t1/4\t1\t1/8\t4\t0\t1\nnote\t0\t1\t1/4", 1)
        page = truth()
        page["notes"].insert(1, dict(page["notes"][0], id="g", onset="1/4", duration="0", grace=True,
                                     pitch={"step": "G", "alter": 0, "octave": 5}))
        self.assertEqual(self.compare(log, page), [])

    def test_unreadable_or_missing_log_fails_the_check(self):
        with self.assertRaises(lilypond_events.LogError):
            self.compare("note\t0\tx\n")
        result = engrave.EngraveResult(True, "", "lilypond", check_source="/nonexistent/engraved.log")
        ok, reasons = engrave.check_engraving([truth()], result)
        self.assertFalse(ok)
        self.assertIn("no engraving log", reasons[0])


if __name__ == "__main__":
    unittest.main()
