"""The held-out figures on hand-made outputs, their comparison with committed figures, and the report command
that puts only tables that are not worse in place."""

import array
import contextlib
import io
import json
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from classifier_nets import net_by_table  # noqa: E402
from example_files import Example  # noqa: E402
from net_figures import OutputFileError, dropped_figures, net_figures, read_outputs  # noqa: E402
from synthetic_examples import record, write_files  # noqa: E402

try:
    import PIL  # noqa: F401
except ImportError:
    PIL = None

PEDALS = net_by_table("pedalsNet")  # classes 158, 159, 171; callers act on 158 and 159
SYMBOLS = net_by_table("musicalSymbolsNet")  # 70 classes, no "none"; other ink is class -1

# (source, class, outputs) of PedalsNet's held-out examples
PEDAL_CASES = [
    (0, 158, [0.9, -0.9, -0.8]),  # right; margin 1.7 reported as 0.95
    (1, 158, [0.1, 0.2, -1.0]),  # answered 159, unsure
    (2, 159, [-1.0, 1.0, -1.0]),  # right
    (3, 171, [0.8, -1.0, 0.2]),  # answered 158 surely (0.6): wrong, and a caller acts on it
    (3, 158, [-1.0, -1.0, 0.9]),  # answered none surely: wrong, nothing acted on
    (5, 171, [0.3, 0.3, 0.3]),  # a tie: the first output (158), margin 0
    (0, 171, [-1.0, -1.0, 0.5]),  # right
    (4, 158, [0.5, 0.0, -1.0]),  # right, margin exactly 0.5: sure
]


def examples_of(cases, net):
    return [Example(i, net.index, source, 1, 0, class_id, 0, (0, 0, 29, 29))
            for i, (source, class_id, _) in enumerate(cases)]


class Figures(unittest.TestCase):
    def test_hand_made_pedal_answers(self):
        training = [Example(100 + i, PEDALS.index, source, 0, 0, class_id, 0, (0, 0, 29, 29))
                    for i, (source, class_id) in enumerate([(0, 158), (0, 158), (5, 158), (2, 171)])]
        figures, answers = net_figures(PEDALS, training, examples_of(PEDAL_CASES, PEDALS),
                                       [outputs for _, _, outputs in PEDAL_CASES])
        self.assertEqual(answers[0], (158, 0.95))
        self.assertEqual(answers[5], (158, 0.0))
        self.assertEqual(figures["training"], {
            "158": {"lilypond-clean": 2, "lilypond-degraded": 0, "musescore-clean": 0, "musescore-degraded": 0,
                    "renderer-clean": 0, "renderer-degraded": 1},
            "171": {"lilypond-clean": 0, "lilypond-degraded": 0, "musescore-clean": 1, "musescore-degraded": 0,
                    "renderer-clean": 0, "renderer-degraded": 0}})
        self.assertEqual((figures["training_examples"], figures["held_out"]), (4, 8))
        self.assertEqual((figures["accuracy"], figures["accuracy_clean"], figures["accuracy_degraded"]),
                         (0.5, 1.0, 0.0))
        self.assertEqual(figures["accuracy_per_source"], {
            "lilypond-clean": 1.0, "lilypond-degraded": 0.0, "musescore-clean": 1.0, "musescore-degraded": 0.0,
            "renderer-clean": 1.0, "renderer-degraded": 0.0})
        self.assertEqual((figures["sure"], figures["sure_wrong"], figures["sure_wrong_acted_on"]),
                         (0.75, 0.25, 0.125))
        self.assertEqual(figures["confusions"], [[171, 158, 2], [158, 159, 1], [158, 171, 1]])

    def test_other_ink_is_right_while_unsure(self):
        def outputs(first, second, best_column):
            values = [-1.0] * SYMBOLS.output_count
            values[best_column], values[best_column + 1] = first, second
            return values

        sharp = SYMBOLS.classes.index(120)
        unread = SYMBOLS.classes.index(150)
        cases = [(0, -1, outputs(0.2, -0.1, sharp)),  # margin 0.3: right
                 (0, -1, outputs(0.2, -0.5, sharp)),  # sharp surely: wrong, acted on
                 (1, -1, outputs(0.2, -0.5, unread)),  # 150 surely: wrong, no caller reads it
                 (1, 121, outputs(0.2, 0.9, sharp))]  # the flat, after the sharp's output: right
        figures, _ = net_figures(SYMBOLS, [], examples_of(cases, SYMBOLS), [o for _, _, o in cases])
        self.assertEqual((figures["accuracy"], figures["sure_wrong"], figures["sure_wrong_acted_on"]),
                         (0.5, 0.5, 0.25))
        self.assertEqual(figures["confusions"], [[-1, 120, 1], [-1, 150, 1]])
        self.assertIsNone(figures["accuracy_per_source"]["renderer-clean"])

    def test_no_held_out_examples(self):
        figures, _ = net_figures(PEDALS, [], [], [])
        self.assertEqual((figures["held_out"], figures["accuracy"], figures["sure"]), (0, None, None))

    def test_dropped_figures(self):
        committed = {"held_out": 100, "accuracy": 0.95, "accuracy_clean": 0.97, "accuracy_degraded": None,
                     "sure": 0.9, "sure_wrong": 0.01, "sure_wrong_acted_on": 0.01,
                     "accuracy_per_source": {"lilypond-clean": 0.99, "renderer-degraded": 0.8}}
        cases = [
            ({}, []),
            ({"accuracy_degraded": 0.5, "accuracy_per_source": {"lilypond-clean": 0.99}}, []),
            ({"accuracy": 0.96, "sure_wrong": 0.005}, []),
            ({"accuracy": 0.9499, "sure_wrong_acted_on": 0.0101},
             ["accuracy 0.9500 -> 0.9499", "sure_wrong_acted_on 0.0100 -> 0.0101"]),
            ({"accuracy_per_source": {"renderer-degraded": 0.7}, "held_out": 120},
             ["accuracy renderer-degraded 0.8000 -> 0.7000", "(held-out examples 100 -> 120)"]),
        ]
        for change, drops in cases:
            with self.subTest(change):
                new = dict(committed, **change)
                self.assertEqual(dropped_figures(committed, new), drops)

    def test_outputs_file_must_fit_the_examples(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "pedalsNet.heldout-outputs.bin")
            with open(path, "wb") as stream:
                stream.write(array.array("f", [0.5, -0.25, 1.0, 0.0, 0.0, -1.0]).tobytes())
            self.assertEqual(read_outputs(path, 2, 3), [[0.5, -0.25, 1.0], [0.0, 0.0, -1.0]])
            with self.assertRaisesRegex(OutputFileError, "24 bytes, but 2 held-out examples of 2 outputs take 16"):
                read_outputs(path, 2, 2)
            with self.assertRaisesRegex(OutputFileError, "cannot be read"):
                read_outputs(os.path.join(folder, "missing.bin"), 2, 3)


@unittest.skipIf(PIL is None, "python3-pil is not installed")
class ReportCommand(unittest.TestCase):
    """classifier_report.py on a hand-made examples file and tables: what it writes and what it keeps."""

    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)
        self.examples = os.path.join(self.folder, "examples")
        self.tables = os.path.join(self.folder, "tables")
        self.resources = os.path.join(self.folder, "resources")
        os.makedirs(self.tables)
        os.makedirs(self.resources)
        with open(os.path.join(self.resources, "SHA256SUMS"), "w", encoding="utf-8") as stream:
            stream.write("c0ffee  text-tree.bin\n")
        records = [record(PEDALS.index, source, 1, class_id, 1) for source, class_id, _ in PEDAL_CASES]
        records += [record(PEDALS.index, 0, 0, 158, 0), record(PEDALS.index, 1, 0, 171, 0)]
        write_files(self.examples, records, pages=2)

    def write_new(self, table, outputs):
        with open(os.path.join(self.tables, "pedalsNet.bin"), "wb") as stream:
            stream.write(table)
        with open(os.path.join(self.tables, "pedalsNet.heldout-outputs.bin"), "wb") as stream:
            stream.write(array.array("f", [v for case in outputs for v in case]).tobytes())

    def run_report(self, *extra):
        import classifier_report

        out, err = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            status = classifier_report.main(["--examples", self.examples, "--tables", self.tables, "--work",
                                             os.path.join(self.folder, "work"), "--resources", self.resources,
                                             *extra])
        return status, out.getvalue(), err.getvalue()

    def resource(self, name):
        with open(os.path.join(self.resources, name), "rb") as stream:
            return stream.read()

    def test_worse_table_is_kept_back_unless_accepted(self):
        outputs = [o for _, _, o in PEDAL_CASES]
        self.write_new(b"first table", outputs)
        status, out, _ = self.run_report()
        self.assertEqual(status, 0)
        self.assertIn("pedalsNet                       8   50.0  100.0    0.0", out)
        self.assertEqual(self.resource("pedalsNet.bin"), b"first table")
        checksums = self.resource("SHA256SUMS").decode()
        self.assertIn("c0ffee  text-tree.bin\n", checksums)
        self.assertIn("  pedalsNet.bin\n", checksums)
        self.assertEqual(json.loads(self.resource("net-figures.json"))["nets"]["pedalsNet"]["accuracy"], 0.5)
        for picture in ("pedalsNet-training.png", "pedalsNet-errors.png"):
            self.assertTrue(os.path.exists(os.path.join(self.folder, "work", "mosaics", picture)))

        outputs[2] = [1.0, -1.0, -1.0]  # the release star now read as Ped.
        self.write_new(b"worse table", outputs)
        status, _, err = self.run_report()
        self.assertEqual(status, 1)
        self.assertIn("pedalsNet.bin not written, its figures dropped: accuracy 0.5000 -> 0.3750", err)
        self.assertIn("accuracy musescore-clean 1.0000 -> 0.0000", err)
        self.assertEqual(self.resource("pedalsNet.bin"), b"first table")
        self.assertEqual(self.resource("SHA256SUMS").decode(), checksums)
        self.assertIn(b"pedalsNet                       8   50.0", self.resource("report.txt"))

        status, _, _ = self.run_report("--accept")
        self.assertEqual(status, 0)
        self.assertEqual(self.resource("pedalsNet.bin"), b"worse table")
        self.assertEqual(json.loads(self.resource("net-figures.json"))["nets"]["pedalsNet"]["accuracy"], 0.375)

    def test_program_outputs_are_read_when_named(self):
        self.write_new(b"table", [o for _, _, o in PEDAL_CASES])
        program = os.path.join(self.folder, "program")
        os.makedirs(program)
        with open(os.path.join(program, "pedalsNet.program-outputs.bin"), "wb") as stream:
            stream.write(array.array("f", [-1.0, -1.0, 1.0] * 7).tobytes())  # one example short
        status, _, err = self.run_report("--program-outputs", program)
        self.assertEqual(status, 2)
        self.assertIn("pedalsNet.program-outputs.bin: 84 bytes, but 8 held-out examples", err)
        self.assertFalse(os.path.exists(os.path.join(self.resources, "pedalsNet.bin")))


if __name__ == "__main__":
    unittest.main()
