"""The linear classifiers' held-out figures, their comparison with the committed ones and the training
command's choices around them (the training itself needs python3-torch and is skipped without it)."""

import dataclasses
import importlib.util
import io
import json
import os
import random
import tempfile
import unittest
from contextlib import redirect_stderr, redirect_stdout

import linear_figures
from feature_files import FEATURE_COUNT, FeatureRecord, write_feature_file


def example(label, source=0, split=1, classifier=0, features=(0.0,) * FEATURE_COUNT):
    return FeatureRecord(classifier, source, split, label, 0, (0, 0, 1, 1), tuple(features))


class HeldOutFiguresTest(unittest.TestCase):
    def test_accuracy_per_source_and_the_largest_confusions(self):
        examples = ([example("S", 0)] * 4 + [example("C", 0)] * 2 + [example("0", 3)] * 4)
        answers = ["S", "S", "0", "0", "C", "S", "0", "0", "C", "S"]
        figures = linear_figures.held_out_figures(examples, answers)
        self.assertEqual(figures["held_out"], 10)
        self.assertAlmostEqual(figures["accuracy"], 5 / 10)
        self.assertEqual(figures["sources"], {"LilyPond clean": {"examples": 6, "accuracy": 3 / 6},
                                              "MuseScore degraded": {"examples": 4, "accuracy": 2 / 4}})
        # Two confusions tie at 2; the next label in order comes before the single one.
        self.assertEqual(figures["confusions"], [["S", "0", 2], ["0", "C", 1], ["0", "S", 1]])

    def test_only_accuracies_that_drop_are_named(self):
        committed = {"accuracy": 0.9, "sources": {"LilyPond clean": {"accuracy": 0.8},
                                                  "renderer clean": {"accuracy": 1.0}}}
        same = {"accuracy": 0.9, "sources": {"LilyPond clean": {"accuracy": 0.8}}}
        self.assertEqual(linear_figures.dropped_figures(same, committed), [])
        self.assertEqual(linear_figures.dropped_figures(same, None), [])
        worse = {"accuracy": 0.95, "sources": {"LilyPond clean": {"accuracy": 0.75},
                                               "renderer clean": {"accuracy": None}}}
        self.assertEqual(linear_figures.dropped_figures(worse, committed),
                         ["LilyPond clean accuracy 80.00 % -> 75.00 %",
                          "renderer clean accuracy 100.00 % -> none"])

    def test_a_figures_file_not_in_its_form_is_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "linear-figures.json")
            self.assertEqual(linear_figures.read_figures(path), {})
            for text in ("{", "[]", '{"a": 1}', '{"a": {"accuracy": "high"}}',
                         '{"a": {"accuracy": 1, "sources": {"x": 2}}}'):
                with self.subTest(text), open(path, "w") as f:
                    f.write(text)
                with self.subTest(text), self.assertRaises(linear_figures.FiguresFileError):
                    linear_figures.read_figures(path)


HAVE_TORCH = importlib.util.find_spec("torch") is not None


def separable_examples(seed):
    """Jump-sign examples whose class j shows in feature j, with noise in the first ten features."""
    rng = random.Random(seed)
    records = []
    for split, count in ((0, 30), (1, 10)):
        for n in range(count):
            for j, label in enumerate("CS0"):
                features = [rng.uniform(0, 1) for _ in range(10)] + [0.5] * (FEATURE_COUNT - 10)
                features[j] += 3.0
                records.append(example(label, source=n % 4, split=split, features=features))
    # The note-prefix classifier: '1' against '0', no '2'.
    for split in (0, 1):
        for n in range(20):
            for label, centre in (("0", 1.0), ("1", 4.0)):
                features = [rng.uniform(0, 3), centre + rng.uniform(-1, 1)] + [0.5] * (FEATURE_COUNT - 2)
                records.append(example(label, source=2, split=split, classifier=1, features=features))
    return records


@unittest.skipUnless(HAVE_TORCH, "python3-torch is not installed")
class TrainLinearTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.features = os.path.join(self.folder.name, "features.bin")
        self.out = os.path.join(self.folder.name, "out")
        os.makedirs(self.out)
        write_feature_file(self.features, separable_examples(1))

    def tearDown(self):
        self.folder.cleanup()

    def run_command(self, work, *extra):
        import train_linear
        output = io.StringIO()
        with redirect_stdout(output), redirect_stderr(output):
            work_folder = os.path.join(self.folder.name, work)
            status = train_linear.main(["--features", self.features, "--work", work_folder, "--out", self.out,
                                        *extra])
        return status, output.getvalue()

    def read(self, *parts):
        with open(os.path.join(self.folder.name, *parts), "rb") as f:
            return f.read()

    def test_same_examples_give_the_same_blocks_that_answer_right(self):
        import linear_blocks
        status, output = self.run_command("first")
        self.assertEqual(status, 0, output)
        self.assertEqual(self.run_command("second")[0], 0)
        for name in ("jump-sign-classifier", "note-prefix-classifier"):
            self.assertEqual(self.read("first", f"{name}.bin"), self.read("second", f"{name}.bin"))
            self.assertEqual(self.read("out", f"{name}.bin"), self.read("first", f"{name}.bin"))
        figures = json.loads(self.read("out", "linear-figures.json"))
        self.assertEqual(figures["jump-sign-classifier"]["accuracy"], 1.0, output)
        self.assertEqual(figures["note-prefix-classifier"]["accuracy"], 1.0, output)
        # The class without examples is never answered.
        block = linear_blocks.unpack_block(self.read("out", "note-prefix-classifier.bin"))
        self.assertEqual(block.labels, "012")
        self.assertEqual(block.weights[2::3], [0.0] * FEATURE_COUNT)
        self.assertGreater(block.thresholds[2], 0.0)

    def test_a_block_whose_figures_drop_is_written_only_when_accepted(self):
        figures_path = os.path.join(self.out, "linear-figures.json")
        with open(figures_path, "w") as f:
            json.dump({"jump-sign-classifier": {"accuracy": 1.0,
                                                "sources": {"MuseScore clean": {"accuracy": 1.0}}},
                       "note-prefix-classifier": {"accuracy": 1.0}}, f)
        # Examples that the model cannot tell apart drop the jump-sign classifier's accuracy.
        records = [dataclasses.replace(r, features=(0.0,) * FEATURE_COUNT) if r.classifier == 0 else r
                   for r in separable_examples(2)]
        write_feature_file(self.features, records)
        status, output = self.run_command("work")
        self.assertEqual(status, 0, output)
        self.assertIn("NOT WRITTEN", output)
        self.assertFalse(os.path.exists(os.path.join(self.out, "jump-sign-classifier.bin")))
        self.assertTrue(os.path.exists(os.path.join(self.out, "note-prefix-classifier.bin")))
        self.assertTrue(os.path.exists(os.path.join(self.folder.name, "work", "jump-sign-classifier.bin")))
        status, output = self.run_command("work", "--accept")
        self.assertEqual(status, 0, output)
        self.assertTrue(os.path.exists(os.path.join(self.out, "jump-sign-classifier.bin")))

    def test_labels_a_classifier_does_not_have_stop_the_command(self):
        write_feature_file(self.features, [example("X", split=0), example("C", split=0)])
        status, output = self.run_command("work")
        self.assertEqual(status, 1)
        self.assertIn("jump-sign-classifier", output)
        self.assertFalse(os.listdir(self.out))


if __name__ == "__main__":
    unittest.main()
