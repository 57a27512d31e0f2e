"""Training with PyTorch (skipped without it): the exported table computes the model's outputs in the program's
order, two runs give the same bytes, and a failed net writes no table."""

import contextlib
import io
import json
import math
import os
import shutil
import sys
import tempfile
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import train_nets  # noqa: E402
from synthetic_examples import record, write_examples  # noqa: E402

try:
    import torch
    import PIL  # noqa: F401  (the drawn examples)
except ImportError:
    torch = None

if torch is not None:
    import net_model
    from net_tables import table_floats


def program_forward(table, picture):
    """The program's forward pass over a weight table, written from its own description: neurons map by
    map, column by column; weight ((m * C + k) * KW + u) * KH + v for kernel column u and row v; layer 3's
    input i is layer 2's output (map i / 25, column (i / 5) % 5, row i % 5)."""
    position = 0

    def take(count):
        nonlocal position
        part = table[position:position + count]
        position += count
        return part

    # The input as layer 1 reads it: value[k][column][row].
    values = [[[1.0 - picture[row * 29 + column] / 128.0 for row in range(29)] for column in range(29)]]
    for _ in range(2):
        maps, out_w, out_h, kw, kh, inputs, in_w, in_h, reserved = (int(v) for v in take(9))
        assert reserved == 0 and len(values) == inputs and len(values[0]) == in_w
        weights, biases = take(maps * inputs * kw * kh), take(maps)
        stride_x, stride_y = (in_w - kw) // (out_w - 1), (in_h - kh) // (out_h - 1)
        values = [[[math.tanh(biases[m] + sum(
            weights[((m * inputs + k) * kw + u) * kh + v] * values[k][x * stride_x + u][y * stride_y + v]
            for k in range(inputs) for u in range(kw) for v in range(kh))) for y in range(out_h)]
            for x in range(out_w)] for m in range(maps)]
    flat = [values[i // 25][(i // 5) % 5][i % 5] for i in range(1250)]
    for _ in range(2):
        neurons, inputs, reserved = (int(v) for v in take(3))
        assert reserved == 0 and inputs == len(flat)
        rows = [take(inputs + 1) for _ in range(neurons)]
        flat = [math.tanh(row[inputs] + sum(w * x for w, x in zip(row, flat))) for row in rows]
    assert position == len(table)
    return flat


class ClassWeights(unittest.TestCase):
    def test_none_and_symbols_weigh_half_each_and_no_example_over_the_cap(self):
        cases = [
            # (class ids, weight of each class)
            ([171] * 6 + [15] * 2, {171: 2 / 3, 15: 2.0}),
            ([-1] * 3 + [120] * 3 + [121], {-1: 7 / 6, 120: 7 / 12, 121: 7 / 4}),
            ([17] * 5 + [18] * 5 + [19] * 10, {17: 4 / 3, 18: 4 / 3, 19: 2 / 3}),  # no "none": classes alike
            ([171] * 100 + [15], {171: 0.91, 15: 10.0}),  # the one dot capped at 10, the mean kept at 1
        ]
        for class_ids, weights in cases:
            with self.subTest(class_ids):
                got = train_nets.example_weights(class_ids)
                for class_id, weight in zip(class_ids, got):
                    self.assertAlmostEqual(weight, weights[class_id])
                self.assertAlmostEqual(sum(got), len(class_ids))


@unittest.skipIf(torch is None, "python3-torch (and python3-pil) are not installed")
class Training(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)

    def test_exported_table_gives_the_models_outputs(self):
        torch.manual_seed(3)
        model = net_model.NetModel(3)
        with torch.no_grad():
            for parameter in model.parameters():
                parameter.mul_(3.0)  # outputs well away from 0, so that a misplaced weight shows
        table = table_floats(net_model.model_layers(model))
        generator = torch.Generator().manual_seed(4)
        pictures = torch.randint(0, 256, (2, 841), dtype=torch.uint8, generator=generator)
        pictures[1, :400] = 0  # a picture whose top half is black: no symmetry between rows and columns
        expected = model(net_model.picture_input(pictures)).tolist()
        for picture, outputs in zip(pictures.tolist(), expected):
            got = program_forward(table, picture)
            self.assertGreater(max(abs(v) for v in outputs), 0.3)
            for value, wanted in zip(got, outputs):
                self.assertAlmostEqual(value, wanted, delta=1e-5)

    def run_training(self, examples, out, *extra):
        output = io.StringIO()
        with contextlib.redirect_stdout(output):
            status = train_nets.main(["--examples", examples, "--out", out, "--max-epochs", "2", "--min-epochs", "1",
                                      "--seed", "7", *extra])
        return status, output.getvalue()

    def test_two_runs_write_the_same_bytes(self):
        examples = os.path.join(self.folder, "examples")
        write_examples(examples, per_class=12, nets={1, 3})
        # A net with held-out examples only, and one with "none" examples only, get no table; the first one's
        # table from an earlier run goes.
        with open(os.path.join(examples, "examples.bin"), "r+b") as stream:
            data = stream.read() + record(2, 0, 1, 202, 10) + record(11, 0, 0, 171, 0)
            stream.seek(0)
            stream.write(data[:4] + (int.from_bytes(data[4:8], "little") + 2).to_bytes(4, "little") + data[8:])
        runs = [os.path.join(self.folder, name) for name in ("first", "second")]
        os.makedirs(runs[0])
        open(os.path.join(runs[0], "flagNet.bin"), "wb").close()
        outputs = []
        for run, jobs in zip(runs, ("2", "1")):
            status, output = self.run_training(examples, run, "--jobs", jobs)
            self.assertEqual(status, 0, output)
            outputs.append(output)
        self.assertIn("flagNet: no training examples, no table written", outputs[0])
        self.assertIn("SimileMarkNet: 1 training examples, none of its symbols, no table written", outputs[0])
        self.assertIn("dotNet: ", outputs[0])
        names = sorted(os.listdir(runs[0]))
        self.assertEqual(names, ["dotNet.bin", "dotNet.heldout-outputs.bin", "musicalSymbolsNet.bin",
                                 "musicalSymbolsNet.heldout-outputs.bin", "training.json"])
        self.assertEqual(sorted(os.listdir(runs[1])), names)
        for name in names[:-1]:
            with open(os.path.join(runs[0], name), "rb") as first, open(os.path.join(runs[1], name), "rb") as second:
                self.assertEqual(first.read(), second.read(), name)
        logs = []
        for run in runs:
            with open(os.path.join(run, "training.json"), encoding="utf-8") as stream:
                logs.append([{k: v for k, v in entry.items() if k != "seconds"} for entry in json.load(stream)["nets"]])
        self.assertEqual(logs[0], logs[1])
        self.assertEqual(os.path.getsize(os.path.join(runs[0], "dotNet.bin")), 4 * (132830 + 101 * 2))

    def test_failed_training_writes_no_table(self):
        examples = os.path.join(self.folder, "examples")
        count = write_examples(examples, per_class=4, nets={1})
        options = train_nets.parse_args(["--examples", examples, "--out", self.folder, "--max-epochs", "1",
                                          "--min-epochs", "1"])
        task = (1, os.path.join(examples, "examples.bin"), count, self.folder, options)

        def nan_outputs(model, x):
            return torch.full((x.shape[0], 2), math.nan, requires_grad=True)

        cases = [
            (mock.patch.object(net_model.NetModel, "forward", nan_outputs), "dotNet: the loss is nan in epoch 1"),
            (mock.patch.object(net_model, "model_layers", side_effect=_with_infinite_bias),
             "dotNet: the table would hold a value that is not finite (layer 4 biases: value 0 is inf)"),
        ]
        for patch, message in cases:
            with self.subTest(message), patch:
                with self.assertRaises(train_nets.TrainingFailed) as raised:
                    train_nets.train_net(task)
                self.assertEqual(str(raised.exception), message)
                self.assertEqual(os.listdir(self.folder), ["examples"])


def _with_infinite_bias(model):
    """The model's layers with the first bias of layer 4 made infinite."""
    layers = [(layer.weight.detach().tolist(), layer.bias.detach().tolist())
              for layer in (model.layer1, model.layer2, model.layer3, model.layer4)]
    layers[3][1][0] = math.inf
    return layers


if __name__ == "__main__":
    unittest.main()
