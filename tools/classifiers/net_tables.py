"""Writes a trained net's weights as the program's weight table, with the standard library only.

The weights come in PyTorch's layouts, as nested lists:
- a convolution's weights as [map][input map][kernel row][kernel column], its biases as [map];
- a dense layer's weights as [neuron][input], its biases as [neuron]; layer 3's inputs are layer 2's
  outputs flattened map by map, then row by row, then column by column.

The table is a run of little-endian single-precision floats, layer by layer, each layer's header first
(sizes stored as floats, then a reserved 0):
- convolution: maps M, output width OW and height OH, kernel width KW and height KH, input maps C, input
  width IW and height IH, 0; then the weights, map, input map, kernel column, kernel row (row fastest:
  ((m * C + k) * KW + u) * KH + v), then one bias per map;
- dense: neurons, inputs, 0; then for every neuron its weights followed by its bias. Layer 3 takes its
  inputs in the program's order of layer 2's outputs: map by map, then column by column, then row by row
  (input i is map i / (OW * OH), column (i / OH) % OW, row i % OH).
"""

import math
import os
import struct
import tempfile


class NonFiniteTableError(ValueError):
    """A weight that is not a finite single-precision number: such a table must never be written."""


def _check_finite(values, where):
    for i, value in enumerate(values):
        if not math.isfinite(value):
            raise NonFiniteTableError(f"{where}: value {i} is {value}")
        # A finite double beyond the single-precision range would be written as infinity.
        if abs(value) > 3.4028234663852886e38:
            raise NonFiniteTableError(f"{where}: value {i} ({value}) is outside the single-precision range")


def _conv_part(weights, biases, in_width, in_height, name):
    """Header, weights and biases of a convolution layer of stride 2, and its output size."""
    maps = len(weights)
    in_maps = len(weights[0])
    kernel_height = len(weights[0][0])
    kernel_width = len(weights[0][0][0])
    if len(biases) != maps:
        raise ValueError(f"{name}: {maps} maps but {len(biases)} biases")
    out_width = (in_width - kernel_width) // 2 + 1
    out_height = (in_height - kernel_height) // 2 + 1
    floats = [maps, out_width, out_height, kernel_width, kernel_height, in_maps, in_width, in_height, 0]
    for m in range(maps):
        if len(weights[m]) != in_maps:
            raise ValueError(f"{name}: map {m} has {len(weights[m])} input maps, not {in_maps}")
        for k in range(in_maps):
            kernel = weights[m][k]
            if len(kernel) != kernel_height or any(len(row) != kernel_width for row in kernel):
                raise ValueError(f"{name}: the kernel of map {m}, input map {k} is not "
                                 f"{kernel_height} x {kernel_width}")
            for u in range(kernel_width):
                for v in range(kernel_height):
                    floats.append(kernel[v][u])
    floats.extend(biases)
    return floats, maps, out_width, out_height


def _dense_part(weights, biases, input_order, name):
    """Header and neurons of a dense layer; input_order[i] is the PyTorch input of the program's input i."""
    inputs = len(input_order)
    if len(biases) != len(weights):
        raise ValueError(f"{name}: {len(weights)} neurons but {len(biases)} biases")
    floats = [len(weights), inputs, 0]
    for n, row in enumerate(weights):
        if len(row) != inputs:
            raise ValueError(f"{name}: neuron {n} has {len(row)} inputs, not {inputs}")
        floats.extend(row[j] for j in input_order)
        floats.append(biases[n])
    return floats


def program_input_order(maps, width, height):
    """For each input i of the program's layer 3, the index of the same value in PyTorch's flattening of a
    (map, row, column) output: the program goes map, column, row."""
    order = []
    for m in range(maps):
        for x in range(width):
            for y in range(height):
                order.append((m * height + y) * width + x)
    return order


def table_floats(layers, picture_side=29):
    """The weight table as a list of floats. layers: the four layers' (weights, biases) in PyTorch's
    layouts, as above. Raises NonFiniteTableError for a value that is not finite, ValueError for shapes
    that do not fit together."""
    names = ("layer 1", "layer 2", "layer 3", "layer 4")
    for (weights, biases), name in zip(layers, names):
        flat = weights
        while flat and isinstance(flat[0], (list, tuple)):
            flat = [value for part in flat for value in part]
        _check_finite(flat, f"{name} weights")
        _check_finite(biases, f"{name} biases")
    (w1, b1), (w2, b2), (w3, b3), (w4, b4) = layers
    part1, maps1, width1, height1 = _conv_part(w1, b1, picture_side, picture_side, names[0])
    if len(w2[0]) != maps1:
        raise ValueError(f"layer 2 reads {len(w2[0])} maps, layer 1 makes {maps1}")
    part2, maps2, width2, height2 = _conv_part(w2, b2, width1, height1, names[1])
    part3 = _dense_part(w3, b3, program_input_order(maps2, width2, height2), names[2])
    part4 = _dense_part(w4, b4, list(range(len(w3))), names[3])
    return [float(value) for value in part1 + part2 + part3 + part4]


def table_bytes(floats):
    return struct.pack(f"<{len(floats)}f", *floats)


def write_file_safely(path, data):
    """Writes the bytes to a temporary file beside path, then renames it over path, so that a reader never
    sees half a file and an interrupted write leaves the old one."""
    folder = os.path.dirname(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", suffix=".tmp", dir=folder)
    try:
        with os.fdopen(handle, "wb") as stream:
            stream.write(data)
        os.chmod(temporary, 0o644)  # as any other file of the tree, not the temporary file's 0600
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise
