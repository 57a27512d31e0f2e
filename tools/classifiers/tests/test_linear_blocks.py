"""The linear classifiers' block layout and arithmetic, and their feature file."""

import os
import struct
import tempfile
import unittest

import linear_blocks
from feature_files import (FEATURE_COUNT, FeatureFileError, FeatureRecord, read_feature_file,
                           write_feature_file)
from linear_blocks import Block


def marker_block():
    """A block whose every value tells where it belongs."""
    n = FEATURE_COUNT
    return Block(scales=[1000.0 + k for k in range(n)], offsets=[2000.0 + k for k in range(n)],
                 weights=[10.0 * k + j for k in range(n) for j in range(3)],
                 thresholds=[-1.0, -2.0, -3.0], labels="CS0")


class BlockLayoutTest(unittest.TestCase):
    def test_fields_lie_at_the_programs_offsets(self):
        data = linear_blocks.pack_block(marker_block())
        self.assertEqual(len(data), 7347)
        read = lambda offset: struct.unpack_from("<d", data, offset)[0]
        self.assertEqual(read(0), 1000.0)                  # scale of feature 0
        self.assertEqual(read(1456), 1182.0)               # scale of feature 182
        self.assertEqual(read(1464), 2000.0)               # offsets
        self.assertEqual(read(2928 + 8 * (3 * 5 + 2)), 52.0)  # weight of feature 5, class 2
        self.assertEqual(read(2928 + 8 * 548), 1822.0)     # weight of feature 182, class 2
        self.assertEqual([read(7320 + 8 * j) for j in range(3)], [-1.0, -2.0, -3.0])
        self.assertEqual(data[7344:], b"CS0")
        self.assertEqual(linear_blocks.unpack_block(data), marker_block())

    def test_a_value_that_is_not_finite_is_never_packed(self):
        for bad in (float("nan"), float("inf"), -float("inf")):
            for field in ("scales", "weights", "thresholds"):
                block = marker_block()
                getattr(block, field)[-1] = bad
                with self.subTest(bad=bad, field=field), self.assertRaises(linear_blocks.NonFiniteBlockError):
                    linear_blocks.pack_block(block)

    def test_the_ranges_map_training_features_onto_0_to_1(self):
        rows = [[float(k % 3)] + [2.0] * (FEATURE_COUNT - 1) for k in range(3)]
        rows[1][1] = -6.0
        scales, offsets = linear_blocks.feature_ranges(rows)
        normalised = [[row[k] * scales[k] + offsets[k] for k in range(FEATURE_COUNT)] for row in rows]
        self.assertEqual(sorted(row[0] for row in normalised), [0.0, 0.5, 1.0])
        self.assertEqual([row[1] for row in normalised], [1.0, 0.0, 1.0])
        # A feature that never changes is dropped rather than divided by zero.
        self.assertEqual((scales[2], offsets[2]), (0.0, 0.0))

    def test_the_answer_is_the_earlier_best_class_above_zero(self):
        jump, prefix = linear_blocks.CLASSIFIERS
        cases = [([0.0, -1.0, 0.0], "0", " "), ([2.0, 2.0, 1.0], "C", "0"), ([1.0, 3.0, 3.0], "S", "1"),
                 ([-1.0, -0.5, 0.25], "0", "2")]
        for scores, jump_answer, prefix_answer in cases:
            with self.subTest(scores=scores):
                self.assertEqual(linear_blocks.answer(jump, scores), jump_answer)
                self.assertEqual(linear_blocks.answer(prefix, scores), prefix_answer)

    def test_scores_use_three_weights_per_feature(self):
        block = Block(scales=[0.5] * FEATURE_COUNT, offsets=[0.25] * FEATURE_COUNT,
                      weights=[0.0] * (3 * FEATURE_COUNT), thresholds=[0.5, 0.0, -1.0], labels="012")
        block.weights[3 * 1 + 2] = 2.0   # feature 1, class 2
        block.weights[3 * 2 + 0] = -1.0  # feature 2, class 0
        features = [0.0] * FEATURE_COUNT
        features[1], features[2] = 3.0, 1.0
        self.assertEqual(linear_blocks.scores(block, features), [-0.5 - 0.75, 0.0, 1.0 + 3.5])


class FeatureFileTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.folder.name, "features.bin")

    def tearDown(self):
        self.folder.cleanup()

    def test_records_read_back(self):
        records = [FeatureRecord(classifier=k % 2, source=k, split=k % 2, label="CS0"[k % 3], page=7 * k,
                                 box=(k, -k, 30, 40), features=tuple(k + f / 8 for f in range(FEATURE_COUNT)))
                   for k in range(4)]
        write_feature_file(self.path, records)
        self.assertEqual(os.path.getsize(self.path), 8 + 4 * 1488)
        self.assertEqual(read_feature_file(self.path), records)

    def test_a_file_not_in_the_layout_is_refused_by_name(self):
        record = FeatureRecord(0, 0, 0, "S", 0, (0, 0, 1, 1), (0.0,) * FEATURE_COUNT)
        write_feature_file(self.path, [record])
        with open(self.path, "rb") as f:
            good = f.read()
        for name, data in (("short", good[:-1]), ("long", good + b"\0"), ("header", b"QNEX" + good[4:]),
                           ("count", good[:4] + struct.pack("<I", 2) + good[8:]), ("empty", b"")):
            with self.subTest(name):
                with open(self.path, "wb") as f:
                    f.write(data)
                with self.assertRaises(FeatureFileError) as caught:
                    read_feature_file(self.path)
                self.assertIn(self.path, str(caught.exception))
        with self.assertRaises(FeatureFileError):
            read_feature_file(os.path.join(self.folder.name, "missing.bin"))


if __name__ == "__main__":
    unittest.main()
