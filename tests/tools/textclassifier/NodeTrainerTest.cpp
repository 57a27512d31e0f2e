#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <svm.h>

#include "tools/pagemaker/PageRandom.h"
#include "tools/textclassifier/NodeTrainer.h"

namespace {

// Per-feature scales like the full-scale table's: most features up to 64, a few up to 2048.
std::vector<double> Scales() {
    std::vector<double> scale(kTrainedFeatureCount, 1.0 / 64.0);
    scale[117] = scale[118] = 1.0 / 2048.0;
    return scale;
}

// Two seeded clouds that feature 5 and feature 117 separate, with noise on every feature.
std::vector<FeatureRow> Cloud(uint64_t seed, int count, double shift) {
    CPageRandom random(seed);
    std::vector<FeatureRow> rows(static_cast<size_t>(count));
    for (FeatureRow& row : rows) {
        for (int k = 0; k < kTrainedFeatureCount; ++k)
            row[size_t(k)] = 32 + 8 * random.Gaussian();
        row[5] += shift * 10;
        row[117] = 1024 + shift * 300 + 50 * random.Gaussian();
    }
    return rows;
}

SNodeSamples Samples(const std::vector<FeatureRow>& a, const std::vector<FeatureRow>& b) {
    SNodeSamples samples;
    samples.label[0] = 27;
    samples.label[1] = 26; // the second side's label is the smaller, as at some nodes of the tree
    for (const FeatureRow& row : a)
        samples.side[0].push_back(&row);
    for (const FeatureRow& row : b)
        samples.side[1].push_back(&row);
    return samples;
}

// The program's decision: sum of coefficient times the plain dot product with each written support vector,
// minus rho, on unscaled features.
double ProgramDecision(const svm_model& model, const FeatureRow& x) {
    double sum = 0;
    for (int j = 0; j < model.l; ++j) {
        double dot = 0;
        for (const svm_node* n = model.SV[j]; n->index != -1; ++n)
            dot += x[size_t(n->index - 1)] * n->value;
        sum += model.sv_coef[0][j] * dot;
    }
    return sum - model.rho[0];
}

TEST(NodeTrainer, TheProgramsUnscaledModelDecidesAsLibsvmOnTheScaledFeatures) {
    const std::vector<FeatureRow> a = Cloud(1, 150, +1), b = Cloud(2, 150, -1);
    const CTrainedNode node = TrainNode(Samples(a, b), Scales());
    ASSERT_TRUE(node.IsTrained());
    EXPECT_EQ(node.trainCount[0], 150);
    EXPECT_EQ(node.heldOutCount[1], 30);
    EXPECT_GE(node.heldOutAccuracy, 0.95);
    const svm_model* model = node.ProgramModel();
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->nr_class, 2);
    const std::vector<FeatureRow> test = Cloud(3, 100, 0.2);
    int right = 0;
    for (const FeatureRow& x : test) {
        const double libsvm = node.Decision(x);
        EXPECT_NEAR(ProgramDecision(*model, x), libsvm, 1e-9 * std::max(1.0, std::abs(libsvm)));
        const int side = ProgramDecision(*model, x) > 0 ? (model->label[0] == 27 ? 0 : 1)
                                                        : (model->label[1] == 27 ? 0 : 1);
        EXPECT_EQ(node.Side(x), side);
    }
    for (const FeatureRow& x : a)
        right += node.Side(x) == 0 ? 1 : 0;
    for (const FeatureRow& x : b)
        right += node.Side(x) == 1 ? 1 : 0;
    EXPECT_GE(right, 290);
}

TEST(NodeTrainer, TrainingTwiceGivesTheSameMachineAndAnEmptySideGivesNone) {
    const std::vector<FeatureRow> a = Cloud(4, 60, +0.3), b = Cloud(5, 60, -0.3);
    const CTrainedNode first = TrainNode(Samples(a, b), Scales());
    const CTrainedNode second = TrainNode(Samples(a, b), Scales());
    const svm_model* m1 = first.ProgramModel();
    const svm_model* m2 = second.ProgramModel();
    ASSERT_TRUE(m1 && m2);
    ASSERT_EQ(m1->l, m2->l);
    EXPECT_EQ(first.c, second.c);
    EXPECT_EQ(m1->rho[0], m2->rho[0]);
    for (int j = 0; j < m1->l; ++j) {
        EXPECT_EQ(m1->sv_coef[0][j], m2->sv_coef[0][j]);
        for (int k = 0; k < kTrainedFeatureCount; ++k)
            ASSERT_EQ(m1->SV[j][k].value, m2->SV[j][k].value);
    }
    EXPECT_FALSE(TrainNode(Samples(a, {}), Scales()).IsTrained());
}

} // namespace
