"""The PyTorch model of one classifier net: the program's forward pass, layer for layer, and nothing else.

The picture (29 x 29 grey bytes, rows top first) enters as 1 - p / 128 for grey value p, so black is 1.0
and white -0.9921875. Then a convolution of 6 maps, 5 x 5, stride 2, tanh; a convolution of 50 maps, 5 x 5,
stride 2 over all 6 maps, tanh; a dense layer of 100, tanh; a dense layer of one neuron per class, tanh. No
padding, no pooling, no other layer, so the exported table computes the same outputs in the program.
"""

import torch
from torch import nn

from classifier_nets import KERNEL, LAYER1_MAPS, LAYER2_MAPS, LAYER3_NEURONS, PICTURE_SIDE, STRIDE

LAYER2_SIDE = ((PICTURE_SIDE - KERNEL) // STRIDE + 1 - KERNEL) // STRIDE + 1  # 5


def picture_input(pictures):
    """Net input of a batch of pictures: uint8 (n, 841) or (n, 29, 29) -> float32 (n, 1, 29, 29)."""
    grey = pictures.reshape(-1, 1, PICTURE_SIDE, PICTURE_SIDE).to(torch.float32)
    # 1/128 is a power of two, so this is exact in single precision, as in the program.
    return 1.0 - grey * 0.0078125


class NetModel(nn.Module):
    def __init__(self, output_count):
        super().__init__()
        self.layer1 = nn.Conv2d(1, LAYER1_MAPS, KERNEL, stride=STRIDE)
        self.layer2 = nn.Conv2d(LAYER1_MAPS, LAYER2_MAPS, KERNEL, stride=STRIDE)
        self.layer3 = nn.Linear(LAYER2_MAPS * LAYER2_SIDE * LAYER2_SIDE, LAYER3_NEURONS)
        self.layer4 = nn.Linear(LAYER3_NEURONS, output_count)

    def forward(self, x):
        x = torch.tanh(self.layer1(x))
        x = torch.tanh(self.layer2(x))
        x = torch.tanh(self.layer3(x.flatten(1)))
        return torch.tanh(self.layer4(x))


def model_layers(model):
    """The four layers' (weights, biases) as nested lists in PyTorch's layouts, for net_tables.table_floats."""
    return [(layer.weight.detach().tolist(), layer.bias.detach().tolist())
            for layer in (model.layer1, model.layer2, model.layer3, model.layer4)]
