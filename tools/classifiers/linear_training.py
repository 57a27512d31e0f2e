"""Trains the three class scores of a linear glyph classifier as one linear model (PyTorch).

The program answers the best class only when its score is above 0, so each class score is trained as its
own yes-or-no decision (one logistic loss per class, the classes weighted so that each class's examples
weigh as much as all the others'): a picture's own class should score above 0 and every other class below.
A class without training examples is never answered: weights 0 and bias -1. The model reads the normalised
features (0 .. 1 over the training ranges), in float64, on one thread, from zero weights, with full-batch
L-BFGS: the same examples give the same block, byte for byte.
"""

import math

import torch

from linear_blocks import CLASS_COUNT

L2_WEIGHT = 1e-3        # on the weights (not the biases), per example
MAX_ITERATIONS = 500
UNUSED_BIAS = -1.0


class TrainingError(RuntimeError):
    """Training that failed (a loss that is not a number)."""


def train_linear_model(rows, targets, seed):
    """Weights (per feature k and class j, as weight[3k + j]) and biases of the model over the normalised
    feature rows; targets are class indices 0 .. 2. Answers (weights, biases, final loss)."""
    torch.manual_seed(seed)
    torch.use_deterministic_algorithms(True)
    torch.set_num_threads(1)
    x = torch.tensor(rows, dtype=torch.float64)
    y = torch.nn.functional.one_hot(torch.tensor(targets, dtype=torch.int64), CLASS_COUNT).to(torch.float64)
    count = y.shape[0]
    present = y.sum(dim=0) > 0
    positives = y.sum(dim=0).clamp(min=1.0)
    # Each class's examples weigh as much as all the other examples together.
    positive_weight = (count - positives) / positives
    weight = torch.zeros(x.shape[1], CLASS_COUNT, dtype=torch.float64, requires_grad=True)
    bias = torch.zeros(CLASS_COUNT, dtype=torch.float64, requires_grad=True)
    mask = present.to(torch.float64)
    optimiser = torch.optim.LBFGS([weight, bias], lr=1.0, max_iter=MAX_ITERATIONS, tolerance_grad=1e-10,
                                  tolerance_change=1e-14, history_size=20, line_search_fn="strong_wolfe")

    def loss_value():
        logits = x @ weight + bias
        per_class = torch.nn.functional.binary_cross_entropy_with_logits(
            logits, y, pos_weight=positive_weight, reduction="none").mean(dim=0)
        return (per_class * mask).sum() + L2_WEIGHT * (weight * weight * mask).sum()

    def closure():
        optimiser.zero_grad()
        loss = loss_value()
        loss.backward()
        return loss

    optimiser.step(closure)
    with torch.no_grad():
        final = float(loss_value())
    if not math.isfinite(final):
        raise TrainingError(f"the loss became {final}")
    weights = weight.detach()
    biases = bias.detach()
    weights[:, ~present] = 0.0
    biases[~present] = UNUSED_BIAS
    flat = [float(weights[k, j]) for k in range(weights.shape[0]) for j in range(CLASS_COUNT)]
    return flat, [float(b) for b in biases], final
