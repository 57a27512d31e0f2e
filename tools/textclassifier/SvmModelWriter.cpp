/*
 * Turns a trained two-class linear libsvm model into the bytes of one stored tree node. The model
 * is checked first and its sparse support vectors are spread into dense rows; then either all the
 * rows or their single weighted sum go to AppendSvmNodeModel. Nothing touches out before that
 * call, so each early return leaves it as it was.
 */
#include "tools/textclassifier/SvmModelWriter.h"

#include <cstdint>
#include <span>

#include "recognition/classifiers/SvmNodeModel.h"

#include <svm.h>

std::string WriteSvmNodeModel(const svm_model& model, SvmNodeForm form, std::vector<std::byte>& out) {
    if (model.param.svm_type != C_SVC || model.param.kernel_type != LINEAR)
        return "the model is not a C-SVC with a linear kernel";
    if (model.nr_class != 2 || !model.label || !model.nSV)
        return "the model does not have two classes";
    const int l = model.l;
    if (l < 1 || model.nSV[0] < 0 || model.nSV[1] < 0 || model.nSV[0] + model.nSV[1] != l)
        return "the model's support-vector counts do not add up";
    if (!model.SV || !model.sv_coef || !model.sv_coef[0] || !model.rho)
        return "the model has no support vectors, coefficients or rho";

    // Dense rows of the sparse support vectors; libsvm numbers features from 1.
    std::vector<double> supportVectors(size_t(l) * kSvmFeatureCount, 0.0);
    for (int j = 0; j < l; ++j) {
        for (const svm_node* node = model.SV[j]; node && node->index != -1; ++node) {
            if (node->index < 1 || node->index > kSvmFeatureCount)
                return "support vector " + std::to_string(j) + " has feature index " +
                       std::to_string(node->index) + ", outside 1 to " + std::to_string(kSvmFeatureCount);
            // A feature missing from the sparse row keeps the 0.0 it was filled with.
            supportVectors[size_t(j) * kSvmFeatureCount + size_t(node->index - 1)] = node->value;
        }
    }
    // With two classes libsvm keeps one row of coefficients covering the support vectors of both,
    // so sv_coef[0] holds all l of them.
    const std::span<const double> coefficients(model.sv_coef[0], size_t(l));
    const int32_t labels[2] = {model.label[0], model.label[1]};

    if (form == SvmNodeForm::AsTrained) {
        const int32_t counts[2] = {model.nSV[0], model.nSV[1]};
        AppendSvmNodeModel(out, labels, counts, supportVectors, coefficients, model.rho[0]);
        return {};
    }
    // The one weight vector: sum of coefficient j x support vector j, summed in libsvm's order.
    std::vector<double> weights(kSvmFeatureCount, 0.0);
    for (int j = 0; j < l; ++j)
        for (size_t k = 0; k < weights.size(); ++k)
            weights[k] += coefficients[size_t(j)] * supportVectors[size_t(j) * kSvmFeatureCount + k];
    // The kernel is linear, so summing coefficient j x (support vector j . x) over j equals
    // weights . x. With coefficient 1 and the same rho, the decision value stays the same.
    const int32_t counts[2] = {1, 0};
    const double one = 1.0;
    AppendSvmNodeModel(out, labels, counts, weights, std::span(&one, 1), model.rho[0]);
    return {};
}
