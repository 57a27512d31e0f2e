/*
 * Trains two-class linear SVMs with libsvm on generated samples, writes each model to bytes, reads
 * it back and checks that a CSVM node built on it agrees with libsvm. Samples holds each vector
 * twice, sparse for libsvm and dense for the node, so that both sides judge the same values.
 * MakeSamples fills it from a Problem, Train turns it into an owned svm_model, and the first test
 * passes that model through both stored forms. The second test alters a trained model in place,
 * expects the writer to refuse it, then restores it.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "recognition/classifiers/SvmNode.h"
#include "tools/textclassifier/SvmModelWriter.h"

#include <svm.h>

// The tree's own decision against libsvm's: two-class problems trained with libsvm, stored by the model
// writer, bound to CSVM nodes.
namespace {

// Feature vectors in libsvm's sparse form (features numbered from 1, zeros left out) and as dense rows.
struct Samples {
    std::vector<std::vector<svm_node>> sparse;
    std::vector<std::vector<double>> dense;
    std::vector<double> labels;

    void Add(const std::vector<double>& values, double label) {
        std::vector<svm_node> nodes;
        for (size_t k = 0; k < values.size(); ++k)
            if (values[k] != 0.0)
                nodes.push_back({int(k) + 1, values[k]});
        // libsvm finds the end of a row by index -1, so the terminator is needed even when every
        // value is zero and the row holds nothing else.
        nodes.push_back({-1, 0.0});
        sparse.push_back(std::move(nodes));
        dense.push_back(values);
        labels.push_back(label);
    }
};

struct Problem {
    const char* what;
    uint32_t seed;
    int32_t firstLabel; // the label of the first training sample
    int32_t secondLabel;
    int32_t modelLabel0; // libsvm's label[0]: the first sample's label, but +1 before -1
    // The second class's mean moves by at most half of this per feature: 40.0 shifts it by up to
    // 20 either way before the clamp to 0 to 64.
    double separation;   // how far apart the two classes' means lie
    double zeroShare;    // the share of features that are 0
    double cost;
};

// Integer-valued features like a glyph's: per class a mean of 0 to 64 per feature, spread around it.
Samples MakeSamples(const Problem& problem, int perClass, uint32_t seed) {
    // Class means and the zero mask come from the problem's own seed, the noise from the seed
    // argument, so training and test sets with different seeds still share the same two
    // distributions.
    std::mt19937 means(problem.seed);
    std::mt19937 random(seed);
    // A 32-bit draw divided by 2^32 lies in [0, 1). The standard fixes the output of mt19937,
    // whereas uniform_real_distribution may differ between libraries.
    const auto uniform = [](std::mt19937& engine) { return double(engine()) / 4294967296.0; };
    std::vector<double> mean0(kSvmFeatureCount), mean1(kSvmFeatureCount);
    std::vector<bool> zero(kSvmFeatureCount);
    for (int32_t k = 0; k < kSvmFeatureCount; ++k) {
        mean0[size_t(k)] = 64 * uniform(means);
        mean1[size_t(k)] =
            std::clamp(mean0[size_t(k)] + problem.separation * (uniform(means) - 0.5), 0.0, 64.0);
        zero[size_t(k)] = uniform(means) < problem.zeroShare;
    }
    Samples samples;
    for (int i = 0; i < 2 * perClass; ++i) {
        const bool first = i % 2 == 0;
        std::vector<double> values(kSvmFeatureCount, 0.0);
        // The noise stays within 12 of the mean, so values run from 0 to 76; one that rounds to 0
        // is left out of the sparse row just like a masked feature.
        for (int32_t k = 0; k < kSvmFeatureCount; ++k)
            if (!zero[size_t(k)])
                values[size_t(k)] = std::round(
                    std::max(0.0, (first ? mean0 : mean1)[size_t(k)] + 24 * (uniform(random) - 0.5)));
        samples.Add(values, first ? problem.firstLabel : problem.secondLabel);
    }
    return samples;
}

struct ModelDeleter {
    void operator()(svm_model* model) const { svm_free_and_destroy_model(&model); }
};

std::unique_ptr<svm_model, ModelDeleter> Train(Samples& samples, double cost) {
    svm_set_print_string_function([](const char*) {});
    std::vector<svm_node*> rows;
    for (auto& row : samples.sparse)
        rows.push_back(row.data());
    svm_problem problem{int(rows.size()), samples.labels.data(), rows.data()};
    svm_parameter parameter{};
    parameter.svm_type = C_SVC;
    parameter.kernel_type = LINEAR;
    parameter.cache_size = 16;
    parameter.eps = 1e-3;
    parameter.C = cost;
    parameter.shrinking = 1;
    parameter.probability = 0;
    // A null result means the parameters are valid, anything else is the error text. ASSERT_EQ
    // cannot stand here, since it needs a function returning void.
    EXPECT_EQ(svm_check_parameter(&problem, &parameter), nullptr);
    // The model's support vectors point into samples, which outlive it.
    return std::unique_ptr<svm_model, ModelDeleter>(svm_train(&problem, &parameter));
}

} // namespace

TEST(SvmModelWriter, StoredModelsDecideAsLibsvmDoes) {
    const Problem problems[] = {
        {"well apart", 11, 3, 86, 3, 40.0, 0.0, 1.0},
        {"overlapping, many support vectors", 12, 116, 50, 116, 6.0, 0.0, 10.0},
        {"sparse, label order reversed", 13, 2, 1, 2, 12.0, 0.6, 0.1},
        {"nearly inseparable, small cost", 14, 28, 121, 28, 2.0, 0.2, 0.01},
        {"labels -1 and +1", 15, -1, 1, 1, 10.0, 0.3, 100.0},
    };
    for (const Problem& problem : problems) {
        SCOPED_TRACE(problem.what);
        Samples training = MakeSamples(problem, 60, problem.seed * 7);
        const auto model = Train(training, problem.cost);
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(model->label[0], problem.modelLabel0);

        std::vector<std::byte> stored;
        ASSERT_EQ(WriteSvmNodeModel(*model, SvmNodeForm::AsTrained, stored), "");
        // The second write appends to the same buffer, so the size after the first marks where the
        // collapsed model must start when read back.
        const size_t asTrainedSize = stored.size();
        ASSERT_EQ(WriteSvmNodeModel(*model, SvmNodeForm::Collapsed, stored), "");
        size_t offset = 0;
        SvmNodeModel asTrained, collapsed;
        ASSERT_TRUE(ReadSvmNodeModel(stored, offset, asTrained));
        ASSERT_EQ(offset, asTrainedSize);
        ASSERT_TRUE(ReadSvmNodeModel(stored, offset, collapsed));
        ASSERT_EQ(offset, stored.size());
        EXPECT_EQ(asTrained.l, model->l);
        // With a linear kernel the weighted support vectors add up to one weight vector, so the
        // collapsed form needs a single entry, counted for the first class.
        EXPECT_EQ(collapsed.l, 1);
        EXPECT_EQ(collapsed.counts[0], 1);
        EXPECT_EQ(collapsed.counts[1], 0);

        // Any node whose side labels are the problem's labels.
        const SvmNodeRow row{"node", "*", "x", problem.secondLabel, problem.firstLabel};
        CSVM node(row, asTrained);
        CSVM collapsedNode(row, collapsed);

        Samples test = MakeSamples(problem, 100, problem.seed * 7 + 1);
        int agreements = 0;
        // One index runs over both sets: 0 to 199 are test rows and 200 to 319 training rows, so i
        // = 200 gives j = 0.
        for (size_t i = 0; i < test.dense.size() + training.dense.size(); ++i) {
            const bool fromTest = i < test.dense.size();
            const Samples& samples = fromTest ? test : training;
            const size_t j = fromTest ? i : i - test.dense.size();
            double libsvmDecision = 0.0;
            const int32_t libsvmLabel =
                int32_t(svm_predict_values(model.get(), samples.sparse[j].data(), &libsvmDecision));
            ASSERT_EQ(libsvmLabel, int32_t(svm_predict(model.get(), samples.sparse[j].data())));

            const double decision = node.DecisionValue(samples.dense[j].data());
            EXPECT_NEAR(decision, libsvmDecision, 1e-9 * std::max(1.0, std::abs(libsvmDecision))) << i;
            EXPECT_EQ(node.Predict(samples.dense[j].data()), libsvmLabel) << i;
            EXPECT_EQ(collapsedNode.Predict(samples.dense[j].data()), libsvmLabel) << i;
            agreements += libsvmLabel == int32_t(samples.labels[j]);
        }
        // The problems are real ones: libsvm gets most of them right, with both labels in play.
        EXPECT_GT(agreements, int(test.dense.size() + training.dense.size()) / 2);
    }
}

TEST(SvmModelWriter, RefusesModelsTheTreeCannotHold) {
    const Problem problem{"two classes", 21, 1, 2, 1, 20.0, 0.0, 1.0};
    Samples training = MakeSamples(problem, 10, 5);
    auto model = Train(training, 1.0);
    ASSERT_NE(model, nullptr);
    std::vector<std::byte> stored;

    model->param.kernel_type = RBF;
    EXPECT_NE(WriteSvmNodeModel(*model, SvmNodeForm::AsTrained, stored), "");
    model->param.kernel_type = LINEAR;

    // A feature numbered beyond the glyph's 183.
    svm_node* first = model->SV[0];
    // This node lies in the training sample's own row, to which the model points, so it has to be
    // put back before the last write.
    const svm_node saved = first[0];
    first[0] = {kSvmFeatureCount + 1, 1.0};
    EXPECT_NE(WriteSvmNodeModel(*model, SvmNodeForm::AsTrained, stored).find("184"), std::string::npos);
    first[0] = {0, 1.0};
    EXPECT_NE(WriteSvmNodeModel(*model, SvmNodeForm::Collapsed, stored), "");
    first[0] = saved;
    EXPECT_TRUE(stored.empty());

    // Succeeding with everything restored shows that the refusals came from the changes above
    // alone.
    EXPECT_EQ(WriteSvmNodeModel(*model, SvmNodeForm::AsTrained, stored), "");
    EXPECT_FALSE(stored.empty());
}
