#include "tools/textclassifier/NodeTrainer.h"

#include <cmath>

#include <svm.h>

namespace {

// libsvm prints its progress on the standard output; the trainer writes its own report.
void Silent(const char*) {}

// The libsvm side of a problem: dense rows of scaled features, index k + 1 for feature k, each row ended by
// index -1.
struct SProblem {
    std::vector<svm_node> nodes;
    std::vector<svm_node*> rows;
    std::vector<double> y;
    svm_problem problem{};

    void Add(const FeatureRow& features, std::span<const double> scale, double label) {
        y.push_back(label);
        for (int k = 0; k < kTrainedFeatureCount; ++k)
            nodes.push_back(svm_node{k + 1, features[size_t(k)] * scale[size_t(k)]});
        nodes.push_back(svm_node{-1, 0.0});
    }
    void Finish() {
        rows.clear();
        for (size_t i = 0; i < y.size(); ++i)
            rows.push_back(&nodes[i * size_t(kTrainedFeatureCount + 1)]);
        problem.l = int(y.size());
        problem.y = y.data();
        problem.x = rows.data();
    }
};

// The parameters for C; weights (one per label, in the order of labels) scale C per side. The arrays must
// outlive the training.
svm_parameter Parameters(double c, const int32_t (&labels)[2], const double (&weights)[2]) {
    svm_parameter param{};
    param.nr_weight = 2;
    param.weight_label = const_cast<int*>(labels);
    param.weight = const_cast<double*>(weights);
    param.svm_type = C_SVC;
    param.kernel_type = LINEAR;
    param.cache_size = 200;
    param.eps = 1e-3;
    param.C = c;
    param.shrinking = 1;
    param.probability = 0;
    return param;
}

std::vector<svm_node> ScaledRow(const FeatureRow& features, std::span<const double> scale) {
    std::vector<svm_node> row(size_t(kTrainedFeatureCount + 1));
    for (int k = 0; k < kTrainedFeatureCount; ++k)
        row[size_t(k)] = svm_node{k + 1, features[size_t(k)] * scale[size_t(k)]};
    row.back() = svm_node{-1, 0.0};
    return row;
}

void FreeModel(svm_model*& model) {
    if (model)
        svm_free_and_destroy_model(&model);
    model = nullptr;
}

} // namespace

struct CTrainedNode::SStorage {
    SProblem problem;                   // the training rows the model's support vectors point into
    std::vector<double> scale;          // per feature
    std::vector<svm_node> programNodes; // unscaled support vectors, l rows of 184 nodes
    std::vector<svm_node*> programRows;
    svm_model programModel{}; // a shallow copy of the model with programRows as its SV
};

CTrainedNode::CTrainedNode() = default;
CTrainedNode::~CTrainedNode() {
    FreeModel(m_model);
}
CTrainedNode::CTrainedNode(CTrainedNode&& other) noexcept {
    *this = std::move(other);
}
CTrainedNode& CTrainedNode::operator=(CTrainedNode&& other) noexcept {
    if (this != &other) {
        FreeModel(m_model);
        m_model = other.m_model;
        other.m_model = nullptr;
        m_storage = std::move(other.m_storage);
        c = other.c;
        heldOutAccuracy = other.heldOutAccuracy;
        for (int s = 0; s < 2; ++s) {
            trainCount[s] = other.trainCount[s];
            heldOutCount[s] = other.heldOutCount[s];
            label[s] = other.label[s];
        }
    }
    return *this;
}

double CTrainedNode::Decision(const FeatureRow& features) const {
    const std::vector<svm_node> row = ScaledRow(features, m_storage->scale);
    double value = 0;
    svm_predict_values(m_model, row.data(), &value);
    return value;
}

int CTrainedNode::Side(const FeatureRow& features) const {
    const double value = Decision(features);
    // d > 0 votes for the model's first label; d <= 0 (and NaN) for its second, as the program decides.
    const int winner = value > 0 ? m_model->label[0] : m_model->label[1];
    return winner == label[0] ? 0 : 1;
}

const svm_model* CTrainedNode::ProgramModel() const {
    return m_model ? &m_storage->programModel : nullptr;
}

CTrainedNode TrainNode(const SNodeSamples& samples, std::span<const double> scale,
                       std::span<const double> candidates) {
    // Set once, before any thread trains (a function-local static is initialised once, thread-safely).
    static const bool s_silenced = (svm_set_print_string_function(&Silent), true);
    (void)s_silenced;
    CTrainedNode node;
    node.label[0] = samples.label[0];
    node.label[1] = samples.label[1];
    if (samples.side[0].empty() || samples.side[1].empty() || scale.size() != size_t(kTrainedFeatureCount))
        return node;

    // C on the held-out part.
    SProblem fit;
    std::vector<std::pair<std::vector<svm_node>, int>> heldOut;
    for (int s = 0; s < 2; ++s) {
        for (size_t i = 0; i < samples.side[s].size(); ++i) {
            if (i % kHeldOutEvery == kHeldOutEvery - 1) {
                heldOut.emplace_back(ScaledRow(*samples.side[s][i], scale), samples.label[s]);
                ++node.heldOutCount[s];
            } else {
                fit.Add(*samples.side[s][i], scale, samples.label[s]);
            }
        }
    }
    fit.Finish();
    double bestC = candidates.empty() ? 1.0 : candidates.front();
    double bestAccuracy = -1;
    const bool canChoose = !heldOut.empty() && fit.y.size() > 1 &&
                           node.heldOutCount[0] < int(samples.side[0].size()) &&
                           node.heldOutCount[1] < int(samples.side[1].size());
    for (double c : candidates) {
        if (!canChoose)
            break;
        const svm_parameter param = Parameters(c, samples.label, samples.weight);
        svm_model* model = svm_train(&fit.problem, &param);
        int right = 0;
        for (const auto& [row, expected] : heldOut)
            right += int(svm_predict(model, row.data())) == expected ? 1 : 0;
        FreeModel(model);
        const double accuracy = double(right) / double(heldOut.size());
        if (accuracy > bestAccuracy) {
            bestAccuracy = accuracy;
            bestC = c;
        }
    }
    node.c = bestC;
    node.heldOutAccuracy = bestAccuracy < 0 ? 0 : bestAccuracy;

    // The final machine on every glyph of the node.
    node.m_storage = std::make_unique<CTrainedNode::SStorage>();
    CTrainedNode::SStorage& storage = *node.m_storage;
    storage.scale.assign(scale.begin(), scale.end());
    for (int s = 0; s < 2; ++s) {
        node.trainCount[s] = int32_t(samples.side[s].size());
        for (const FeatureRow* row : samples.side[s])
            storage.problem.Add(*row, scale, samples.label[s]);
    }
    storage.problem.Finish();
    const svm_parameter param = Parameters(bestC, samples.label, samples.weight);
    node.m_model = svm_train(&storage.problem.problem, &param);

    // The program's copy: every support vector multiplied by the scale once more.
    const int l = node.m_model->l;
    storage.programNodes.resize(size_t(l) * size_t(kTrainedFeatureCount + 1));
    for (int j = 0; j < l; ++j) {
        const svm_node* sv = node.m_model->SV[j];
        svm_node* out = &storage.programNodes[size_t(j) * size_t(kTrainedFeatureCount + 1)];
        int n = 0;
        for (; sv[n].index != -1; ++n) {
            const int k = sv[n].index - 1;
            out[n] = svm_node{sv[n].index, sv[n].value * scale[size_t(k)]};
        }
        out[n] = svm_node{-1, 0.0};
        storage.programRows.push_back(out);
    }
    storage.programModel = *node.m_model;
    storage.programModel.SV = storage.programRows.data();
    return node;
}
