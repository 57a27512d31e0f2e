"""The weight table export: the program's layout and orders, the refusal of values that are not finite, and
the net list against the program's own."""

import math
import os
import re
import struct
import sys
import tempfile
import unittest

TOOL = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROOT = os.path.dirname(os.path.dirname(TOOL))
sys.path.insert(0, TOOL)

from classifier_nets import NETS, table_float_count  # noqa: E402
from net_tables import NonFiniteTableError, table_bytes, table_floats, write_file_safely  # noqa: E402


def zeros(*shape):
    if len(shape) == 1:
        return [0.0] * shape[0]
    return [zeros(*shape[1:]) for _ in range(shape[0])]


def full_size_layers(classes):
    return [(zeros(6, 1, 5, 5), zeros(6)), (zeros(50, 6, 5, 5), zeros(50)), (zeros(100, 1250), zeros(100)),
            (zeros(classes, 100), zeros(classes))]


class TableLayout(unittest.TestCase):
    def test_tiny_net_in_program_order(self):
        # A 7 x 7 picture; layer 1: 2 maps, kernels 2 wide and 3 high (3 x 3 outputs); layer 2: 2 maps of
        # 1 x 1 kernels over both (2 x 2 outputs); layer 3: 1 neuron over 8; layer 4: 2 neurons.
        layers = [
            ([[[[1, 2], [3, 4], [5, 6]]], [[[11, 12], [13, 14], [15, 16]]]], [7, 17]),
            ([[[[20]], [[21]]], [[[30]], [[31]]]], [40, 41]),
            ([[100, 101, 102, 103, 104, 105, 106, 107]], [108]),
            ([[200], [201]], [202, 203]),
        ]
        self.assertEqual(table_floats(layers, picture_side=7), [
            2, 3, 3, 2, 3, 1, 7, 7, 0,  # maps, output width and height, kernel width and height, inputs
            1, 3, 5, 2, 4, 6, 11, 13, 15, 12, 14, 16,  # kernel column by column, row fastest
            7, 17,
            2, 2, 2, 1, 1, 2, 3, 3, 0,
            20, 21, 30, 31,  # map, then input map
            40, 41,
            1, 8, 0,
            100, 102, 101, 103, 104, 106, 105, 107, 108,  # layer 2's outputs map, column, row; then bias
            2, 1, 0,
            200, 202, 201, 203,
        ])

    def test_full_size_headers_offsets_and_bytes(self):
        layers = full_size_layers(3)
        layers[1][0][49][5][1][4] = 3.0  # layer 2: map 49, input map 5, kernel row 1, column 4
        layers[2][0][99][49 * 25 + 4 * 5 + 3] = 5.0  # layer 3, neuron 99: map 49, row 4, column 3
        layers[3][1][2] = -2.5  # layer 4: bias of the last neuron
        floats = table_floats(layers)
        self.assertEqual(len(floats), table_float_count(3))
        self.assertEqual(floats[0:9], [6, 13, 13, 5, 5, 1, 29, 29, 0])
        self.assertEqual(floats[165:174], [50, 5, 5, 5, 5, 6, 13, 13, 0])
        self.assertEqual(floats[7724:7727], [100, 1250, 0])
        self.assertEqual(floats[132827:132830], [3, 100, 0])
        self.assertEqual(floats[174 + ((49 * 6 + 5) * 5 + 4) * 5 + 1], 3.0)
        self.assertEqual(floats[7727 + 99 * 1251 + 49 * 25 + 3 * 5 + 4], 5.0)
        self.assertEqual(floats[-1], -2.5)
        headers = set(range(0, 9)) | set(range(165, 174)) | set(range(7724, 7727)) | set(range(132827, 132830))
        self.assertEqual([i for i, value in enumerate(floats) if value and i not in headers],
                         [174 + ((49 * 6 + 5) * 5 + 4) * 5 + 1, 7727 + 99 * 1251 + 49 * 25 + 3 * 5 + 4,
                          len(floats) - 1])
        data = table_bytes(floats)
        self.assertEqual(len(data), 4 * table_float_count(3))
        self.assertEqual(data[:8], struct.pack("<2f", 6.0, 13.0))

    def test_values_that_are_not_finite_are_refused(self):
        cases = [
            (0, 0, (0, 0, 2, 2), math.nan, "layer 1 weights: value 12 is nan"),
            (3, 1, (1,), math.inf, "layer 4 biases: value 1 is inf"),
            (2, 0, (7, 3), 1e39, "layer 3 weights: value 8753 (1e+39) is outside the single-precision range"),
        ]
        for layer, part, where, value, message in cases:
            with self.subTest(message):
                layers = full_size_layers(2)
                target = layers[layer][part]
                for i in where[:-1]:
                    target = target[i]
                target[where[-1]] = value
                with self.assertRaises(NonFiniteTableError) as raised:
                    table_floats(layers)
                self.assertEqual(str(raised.exception), message)

    def test_safe_write_replaces_whole_file(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "dotNet.bin")
            write_file_safely(path, b"old")
            write_file_safely(path, b"new table")
            self.assertEqual(os.listdir(folder), ["dotNet.bin"])
            with open(path, "rb") as stream:
                self.assertEqual(stream.read(), b"new table")
            self.assertEqual(os.stat(path).st_mode & 0o777, 0o644)


class NetListMatchesProgram(unittest.TestCase):
    """The trainer's nets must be the program's: same order, table names, classes and table lengths."""

    def read(self, *parts):
        with open(os.path.join(ROOT, *parts), encoding="utf-8") as stream:
            return stream.read()

    def test_order_names_classes_and_lengths(self):
        nets_source = self.read("recognition", "classifiers", "SagacorNets.cpp")
        ranges = {}
        for name, body in re.findall(r"ClassRange k(\w+)Classes\[\] = \{(.*?)\};", nets_source, re.S):
            ranges[name] = [c for first, last in re.findall(r"\{(\d+),\s*(\d+)\}", body)
                            for c in range(int(first), int(last) + 1)]
        literals = dict(re.findall(r"ClassListNet\(\"(\w+)\",\s*k(\w+)Classes", nets_source))
        indices = re.search(r"enum ENetIndex : int \{(.*?)\};", self.read("tools", "classifiers", "ExampleBoxes.h"),
                            re.S).group(1)
        order = re.findall(r"k(\w+)", indices)
        lengths = dict(re.findall(r"\"(\w+)\.bin=LENGTH:(\d+)\"", self.read("recognition", "classifiers",
                                                                            "CMakeLists.txt")))
        self.assertEqual(order, [net.name for net in NETS])
        for net in NETS:
            with self.subTest(net.name):
                self.assertEqual(literals[net.table], net.name)
                self.assertEqual(tuple(ranges[net.name]), net.classes)
                self.assertEqual(int(lengths[net.table]), 4 * table_float_count(len(net.classes)))


if __name__ == "__main__":
    unittest.main()
