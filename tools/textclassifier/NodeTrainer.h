#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct svm_model;
struct svm_node;

// Trains the two-class linear machine of one node of the character classifier tree with libsvm (C_SVC,
// LINEAR kernel, no probability estimates: nothing random), choosing C on a held-out part of the node's
// glyphs and training the final machine on all of them with that C.
//
// The features differ in scale by a factor of twenty (0..64 for most, 2048 for two), so libsvm sees each
// feature divided by its full-scale value. The machine the program runs reads the unscaled features: its
// support vectors are libsvm's scaled ones multiplied by the scale once more (Kernel(x, sv') with
// sv'_k = s_k * sv_k equals libsvm's kernel of the scaled x), so the program's decision is libsvm's decision.

inline constexpr int kTrainedFeatureCount = 183;
using FeatureRow = std::array<double, kTrainedFeatureCount>;

// The glyphs of a node: side 0 and side 1, each with the node's label for that side and a weight that
// scales C for that side's glyphs.
struct SNodeSamples {
    std::vector<const FeatureRow*> side[2];
    int32_t label[2] = {0, 0};
    double weight[2] = {1.0, 1.0};
};

class CTrainedNode {
public:
    CTrainedNode();
    ~CTrainedNode();
    CTrainedNode(CTrainedNode&&) noexcept;
    CTrainedNode& operator=(CTrainedNode&&) noexcept;

    bool IsTrained() const { return m_model != nullptr; }
    // The side (0 or 1) the machine chooses for a glyph, by libsvm's own prediction.
    int Side(const FeatureRow& features) const;
    // libsvm's decision value for a glyph (> 0 votes for the model's first label).
    double Decision(const FeatureRow& features) const;

    // The model as the program reads it: unscaled support vectors (see above). Valid while this node lives.
    const svm_model* ProgramModel() const;

    double c = 0;
    double heldOutAccuracy = 0; // of the chosen C, trained without the held-out part
    int32_t trainCount[2] = {0, 0};
    int32_t heldOutCount[2] = {0, 0};
    int32_t label[2] = {0, 0};

private:
    friend CTrainedNode TrainNode(const SNodeSamples&, std::span<const double>, std::span<const double>);
    struct SStorage;
    std::unique_ptr<SStorage> m_storage;
    svm_model* m_model = nullptr;
};

// The values of C tried on the held-out part, smallest first; a tie keeps the smaller C.
inline constexpr std::array<double, 4> kCandidateC = {0.1, 1.0, 10.0, 100.0};

// One glyph in five (every fifth of each side, in the order given) is held out while C is chosen.
inline constexpr int kHeldOutEvery = 5;

// Trains a node. scale holds one factor per feature (1 / full scale). A side without glyphs gives an
// untrained node. candidates: the Cs to try (kCandidateC unless a test gives its own).
CTrainedNode TrainNode(const SNodeSamples& samples, std::span<const double> scale,
                       std::span<const double> candidates = kCandidateC);
