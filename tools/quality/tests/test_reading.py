"""Reading MusicXML, bad input, and the score.py command."""

import io
import json
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile
from contextlib import redirect_stdout

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.dirname(HERE)
sys.path.insert(0, TOOL)

from quality import ScoreInputError  # noqa: E402
from quality.figures import FIGURE_NAMES, WORSE_WHEN_HIGHER, score_page  # noqa: E402
from quality.musicxml_reader import musicxml_to_truth  # noqa: E402
from quality.truth import load_truth  # noqa: E402
from score import main as score_main  # noqa: E402

DATA = os.path.join(HERE, "data")
FIXTURE_XML = os.path.join(DATA, "attribute_changes.musicxml")
FIXTURE_TRUTH = os.path.join(DATA, "attribute_changes.truth.json")
# The program's own MusicXML of pedal marks, a pedal bracket with a change, a measure repeat, dynamics and a
# chord's sf, against a truth with one more dynamic, pedal mark and measure repeat than it holds.
MARKS_XML = os.path.join(DATA, "pedals_repeats_dynamics.musicxml")
MARKS_TRUTH = os.path.join(DATA, "pedals_repeats_dynamics.truth.json")

HEAD = '<?xml version="1.0"?><score-partwise><part-list><score-part id="P1"/></part-list><part id="P1">'
TAIL = "</part></score-partwise>"


def one_measure(body, divisions=1):
    return (HEAD + f'<measure number="1"><attributes><divisions>{divisions}</divisions></attributes>'
            + body + "</measure>" + TAIL)


def measures(bodies, staves=1):
    """A part of one measure of 4/4 per body (divisions 1)."""
    staves_element = f"<staves>{staves}</staves>" if staves > 1 else ""
    out = [HEAD]
    for index, body in enumerate(bodies):
        attributes = (f"<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time>"
                      f"{staves_element}</attributes>" if index == 0 else "")
        out.append(f'<measure number="{index + 1}">{attributes}{body}</measure>')
    return "".join(out) + TAIL


def repeat(kind, number=None):
    number = f' number="{number}"' if number else ""
    return f'<attributes><measure-style{number}><measure-repeat type="{kind}"/></measure-style></attributes>'


def pedal(kind, line="yes", offset=None):
    offset = f"<offset>{offset}</offset>" if offset is not None else ""
    return f'<direction><direction-type><pedal type="{kind}" line="{line}"/></direction-type>{offset}</direction>'


def quarter(duration=1):
    return f"<note><pitch><step>C</step><octave>4</octave></pitch><duration>{duration}</duration></note>"


def zipped(members):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for name, data in members.items():
            archive.writestr(name, data)
    return buffer.getvalue()


BAD_INPUTS = [
    ("empty file", b"", "empty"),
    ("blank file", b"  \n", "empty"),
    ("XML that does not parse", b"<score-partwise><part id='P1'><measure>", "does not parse"),
    ("score-timewise", b"<score-timewise><measure number='1'/></score-timewise>", "timewise"),
    ("another document", b"<html/>", "not a MusicXML score"),
    ("no parts", b"<score-partwise><part-list/></score-partwise>", "no parts"),
    ("divisions of 0", one_measure(quarter(), divisions=0).encode(), "divisions of 0"),
    ("negative divisions", one_measure(quarter(), divisions=-4).encode(), "divisions of -4"),
    ("backup past the measure start",
     one_measure(quarter() + "<backup><duration>2</duration></backup>").encode(), "backup past"),
    ("duration of 10^9", one_measure(quarter(10**9)).encode(), "too long"),
    ("duration that is not a number", one_measure(quarter("x")).encode(), "not a number"),
    ("staff outside the part",
     one_measure("<note><rest/><duration>1</duration><staff>3</staff></note>").encode(), "staff 3"),
    ("measure repeat on a staff outside the part",
     one_measure('<attributes><measure-style number="2"><measure-repeat type="start"/></measure-style></attributes>')
     .encode(), "measure-style for staff 2"),
    ("entity declarations",
     b'<?xml version="1.0"?><!DOCTYPE s [<!ENTITY a "aaaa"><!ENTITY b "&a;&a;">]><score-partwise/>', "ENTITY"),
    ("archive without container", zipped({"page.xml": one_measure(quarter())}), "container.xml"),
    ("archive naming a missing root file",
     zipped({"META-INF/container.xml": '<container><rootfiles><rootfile full-path="x.xml"/></rootfiles></container>'}),
     "x.xml"),
    ("truncated archive", zipped({"META-INF/container.xml": "<container/>"})[:30], "compressed"),
]


class Reading(unittest.TestCase):
    def test_measures_read_as_their_truth(self):
        """Pickup, changes inside a measure and at its barline, divisions changes, a cut time, a hidden rest."""
        with open(FIXTURE_TRUTH, encoding="utf-8") as stream:
            truth = json.load(stream)
        read = musicxml_to_truth(FIXTURE_XML)
        self.assertEqual(read["measures"], truth["measures"])
        self.assertEqual(read["dynamics"], truth["dynamics"])
        self.assertEqual([(n["onset"], n["duration"]) for n in read["notes"]],
                         [(n["onset"], n["duration"]) for n in truth["notes"]])

    def test_the_programs_marks_cost_one_item_of_each_kind(self):
        """Pedal marks, a bracket with its change and a stop at the measure's end, a measure repeat stopped at
        its measure's end, dynamics, an unfiled ppp and a chord's sf, as the program writes them."""
        read = musicxml_to_truth(MARKS_XML)
        self.assertEqual([(p["type"], p["staff"], p["measure"], p["onset"]) for p in read["pedals"]],
                         [("start", 1, 0, "0"), ("stop", 1, 0, "1/2"), ("start", 1, 0, "1/2"), ("stop", 1, 1, "1/2"),
                          ("start", 1, 1, "1/2"), ("stop", 1, 1, "1")])
        self.assertEqual(read["measure_repeats"], [{"staff": 1, "measure": 2}])
        figures = score_page(load_truth(MARKS_TRUTH), read)
        counts = figures["counts"]
        for kind, matched, truth in (("dynamics", 2, 3), ("sf_sfz", 1, 1), ("pedals", 6, 7), ("measure_repeats", 1, 2)):
            self.assertEqual((counts[f"{kind}_matched"], counts[f"{kind}_truth"], figures[f"{kind}_extra"]),
                             (matched, truth, 0), kind)
        faults = {name for name in FIGURE_NAMES if figures[name] != (0 if name in WORSE_WHEN_HIGHER else 1.0)}
        self.assertEqual(faults, {"dynamics_recall", "pedals_recall", "measure_repeats_recall"})

    def test_measure_repeats_and_pedals_as_written(self):
        whole = quarter(4)
        cases = [
            ("a stop before the next measure's notes ends the repeat before it",
             [repeat("start") + whole, whole, whole, repeat("stop") + whole], 1, [(0, 0), (0, 1), (0, 2)], []),
            ("a stop after the notes ends it after its measure",
             [whole, repeat("start") + whole + repeat("stop"), whole], 1, [(0, 1)], []),
            ("one never stopped covers its first measure only", [repeat("start") + whole, whole], 1, [(0, 0)], []),
            ("without a number it is on every staff of the part",
             [repeat("start") + whole + "<backup><duration>4</duration></backup>"
              + whole.replace("</note>", "<staff>2</staff></note>") + repeat("stop")], 2, [(0, 0), (1, 0)], []),
            ("a change is a stop and a start; the offset places them",
             [quarter() + pedal("change", "no", offset=-1) + quarter(3) + pedal("stop", offset=-1)], 1, [],
              [("stop", 0, "0"), ("start", 0, "0"), ("stop", 0, "3/4")]),
            ("other pedal types are not pedal marks", [pedal("continue") + whole], 1, [], []),
        ]
        for name, bodies, staves, repeats, pedals in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "page.musicxml")
                with open(path, "w", encoding="utf-8") as stream:
                    stream.write(measures(bodies, staves))
                read = musicxml_to_truth(path)
                self.assertEqual([(r["staff"], r["measure"]) for r in read["measure_repeats"]], repeats)
                self.assertEqual([(p["type"], p["measure"], p["onset"]) for p in read["pedals"]], pedals)

    def test_bad_input_gives_one_line_reason(self):
        for name, data, reason in BAD_INPUTS:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "page.mxl" if data.startswith(b"PK") else "page.musicxml")
                with open(path, "wb") as stream:
                    stream.write(data)
                with self.assertRaises(ScoreInputError) as caught:
                    musicxml_to_truth(path)
                message = str(caught.exception)
                self.assertIn(reason, message)
                self.assertNotIn("\n", message)


class ScoreCommand(unittest.TestCase):
    def run_command(self, *arguments):
        output = io.StringIO()
        with redirect_stdout(output):
            status = score_main(list(arguments))
        return status, output.getvalue()

    def test_bad_result_scores_zero_and_the_set_goes_on(self):
        with tempfile.TemporaryDirectory() as folder:
            bad = os.path.join(folder, "bad.musicxml")
            with open(bad, "wb") as stream:
                stream.write(one_measure(quarter(), divisions=0).encode())
            status, output = self.run_command(FIXTURE_TRUTH, FIXTURE_XML, FIXTURE_TRUTH, bad,
                                              FIXTURE_TRUTH, os.path.join(folder, "absent.musicxml"), "--json")
        self.assertEqual(status, 0)
        result = json.loads(output)
        self.assertEqual([page["error"] is None for page in result["page_results"]], [True, False, False])
        self.assertIn("divisions of 0", result["page_results"][1]["error"])
        self.assertEqual(result["page_results"][1]["figures"]["note_f1"], 0.0)
        self.assertEqual(result["page_results"][1]["figures"]["missing_measures"], 3)
        self.assertEqual(result["failed_pages"], 2)
        self.assertAlmostEqual(result["pooled"]["note_recall"], 1 / 3)

    def test_set_list_and_text_diff(self):
        with tempfile.TemporaryDirectory() as folder:
            listing = os.path.join(folder, "pages.txt")
            with open(listing, "w", encoding="utf-8") as stream:
                stream.write(f"# truth result\n{FIXTURE_TRUTH} {FIXTURE_XML}\n")
            status, output = self.run_command("--set", listing, "--diff")
        self.assertEqual(status, 0)
        self.assertIn("no differences", output)
        self.assertRegex(output, r"note_f1\s+1\.000\s+1\.000")
        self.assertRegex(output, r"pedals_recall\s+no truth\s+no truth")

    def test_diff_names_measure_staff_and_notes(self):
        with open(FIXTURE_XML, encoding="utf-8") as stream:
            text = stream.read().replace("<step>E</step><octave>5</octave>", "<step>G</step><octave>5</octave>")
        with tempfile.TemporaryDirectory() as folder:
            wrong = os.path.join(folder, "wrong.musicxml")
            with open(wrong, "w", encoding="utf-8") as stream:
                stream.write(text)
            status, output = self.run_command(FIXTURE_TRUTH, wrong, "--diff")
        self.assertEqual(status, 0)
        self.assertIn("measure 1 (truth 1, result 1) staff 0: missing E5@0:1/4; extra G5@0:1/4", output)

    def test_truth_that_does_not_parse_stops_the_run(self):
        with tempfile.TemporaryDirectory() as folder:
            truth = os.path.join(folder, "page.truth.json")
            with open(truth, "w", encoding="utf-8") as stream:
                stream.write('{"measures": [')
            completed = subprocess.run([sys.executable, os.path.join(TOOL, "score.py"), truth, FIXTURE_XML],
                                       capture_output=True, text=True, timeout=60)
        self.assertEqual(completed.returncode, 2)
        self.assertIn("does not parse", completed.stderr)
        self.assertNotIn("Traceback", completed.stderr)


if __name__ == "__main__":
    unittest.main()
