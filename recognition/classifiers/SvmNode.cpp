#include "recognition/classifiers/SvmNode.h"

#include <algorithm>

#include "recognition/classifiers/FeatureVector.h"

namespace {

constexpr std::string_view kDoubtMark = "*";

} // namespace

CSVM::CSVM(int32_t node, std::span<const SvmNodeModel, kCharClassifierNodeCount> models)
    : m_row(kCharClassifierNodes[size_t(node)]), m_model(models[size_t(node)]) {
    // Depth first, side 0 before side 1; a child that fails to build destroys what was built and passes on.
    if (const int32_t child = GetCharClassifierChild(node, 0); child >= 0)
        m_child0 = std::make_unique<CSVM>(child, models);
    if (const int32_t child = GetCharClassifierChild(node, 1); child >= 0)
        m_child1 = std::make_unique<CSVM>(child, models);
    m_kernelValues = std::make_unique<double[]>(size_t(m_model.l));
}

CSVM::CSVM(const SvmNodeRow& row, const SvmNodeModel& model)
    : m_row(row), m_model(model), m_kernelValues(std::make_unique<double[]>(size_t(model.l))) {}

CSVM::~CSVM() = default;

double CSVM::Kernel(const double* features, int32_t j) const {
    const double* vector = m_model.supportVectors + size_t(j) * kSvmFeatureCount;
    double sum = 0.0;
    for (int32_t k = 0; k < kSvmFeatureCount; ++k)
        sum += features[k] * vector[k];
    return sum;
}

double CSVM::DecisionValue(const double* features) {
    const int32_t l = m_model.l;
    for (int32_t j = 0; j < l; ++j)
        m_kernelValues[size_t(j)] = Kernel(features, j);
    // One running sum over label[0]'s support vectors and then label[1]'s, in the order the trainer's
    // library sums them, so both give the same decision value.
    double sum = 0.0;
    for (int32_t j = 0; j < l; ++j)
        sum += m_model.coefficients[j] * m_kernelValues[size_t(j)];
    return sum - *m_model.rho;
}

int32_t CSVM::Predict(const double* features) {
    // A comparison with not-a-number is false, so it votes like 0: for label[1].
    return DecisionValue(features) > 0 ? m_model.labels[0] : m_model.labels[1];
}

int32_t CSVM::Predict(const CVector& features) {
    double values[kSvmFeatureCount] = {};
    const int32_t count = std::min(features.GetCount(), kSvmFeatureCount);
    std::copy_n(features.GetData() ? features.GetData() : values, std::max(count, 0), values);
    return Predict(values);
}

std::string CSVM::Walk(const double* features, bool markDoubtful) {
    const int side = Predict(features) == m_row.label0 ? 0 : 1;
    if (CSVM* child = (side == 0 ? m_child0 : m_child1).get())
        return child->Walk(features, markDoubtful);
    const std::string_view own = side == 0 ? m_row.side0 : m_row.side1;
    const std::string_view other = side == 0 ? m_row.side1 : m_row.side0;
    if (!own.starts_with(kDoubtMark))
        return std::string(own);
    if (!markDoubtful)
        return std::string(other);
    std::string answer(kDoubtMark);
    answer += other;
    return answer;
}
