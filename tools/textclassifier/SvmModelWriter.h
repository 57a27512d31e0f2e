#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct svm_model;

// How a trained model is stored.
enum class SvmNodeForm {
    // As libsvm gives it: label order, per-label counts, support vectors in libsvm's order, coefficients and
    // rho.
    AsTrained,
    // The collapsed linear form: one support vector, the sum of coefficient j x support vector j, with
    // coefficient 1, counts (1, 0) and the same labels and rho. It makes the same linear decision with one
    // dot product, for models that keep many support vectors.
    Collapsed,
};

// Models with more support vectors than this are stored collapsed by the trainer.
inline constexpr int kMaxStoredSupportVectors = 350;

// Appends model to out in the stored node form (recognition/classifiers/SvmNodeModel.h), so that the tree's
// CSVM::Predict reproduces libsvm's decision for every feature vector. model must be a two-class C-SVC with
// a linear kernel whose feature indices lie in 1 to 183 (libsvm's numbering of features 0 to 182). Answers
// an empty string on success, else what is wrong, leaving out unchanged.
std::string WriteSvmNodeModel(const svm_model& model, SvmNodeForm form, std::vector<std::byte>& out);
