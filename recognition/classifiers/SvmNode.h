#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "recognition/classifiers/CharClassifierNodes.h"
#include "recognition/classifiers/SvmNodeModel.h"

class CVector;

// One node of the character classifier tree: a two-class linear support-vector machine bound in place to
// its trained model, with its two sides. An inner node owns a child on each side; a leaf names its class on
// one side and "*" on the other.
//
// Predictions write the node's kernel-value array, so a tree serves one thread at a time. Nothing is
// allocated after construction.
class CSVM {
public:
    // Builds the node of row node of kCharClassifierNodes and, depth first with side 0 before side 1, every
    // node below it. models holds the checked model of every row, in row order; they must outlive the tree.
    CSVM(int32_t node, std::span<const SvmNodeModel, kCharClassifierNodeCount> models);
    // A single node without children over a checked model whose labels are the row's side labels; row's
    // names and model must outlive the node.
    CSVM(const SvmNodeRow& row, const SvmNodeModel& model);
    CSVM(const CSVM&) = delete;
    CSVM& operator=(const CSVM&) = delete;
    ~CSVM();

    // The linear kernel: the dot product of the kSvmFeatureCount features with support vector j.
    double Kernel(const double* features, int32_t j) const;
    // The decision value d = sum of coefficient j x kernel value j, minus rho. Fills the kernel values.
    double DecisionValue(const double* features);
    // The label the model votes for: label[0] when d > 0, label[1] otherwise (also for d not a number).
    int32_t Predict(const double* features);
    // The same on the vector's first kSvmFeatureCount values; missing values count as 0.
    int32_t Predict(const CVector& features);
    // The class name reached from this node. A leaf whose model votes for its "*" side answers "*" followed
    // by its class name when markDoubtful is set, and the class name alone when not.
    std::string Walk(const double* features, bool markDoubtful);

    const SvmNodeRow& GetRow() const { return m_row; }
    // The child on side (0 or 1), or null at a leaf.
    const CSVM* GetChild(int side) const { return (side == 0 ? m_child0 : m_child1).get(); }
    int32_t GetSupportVectorCount() const { return m_model.l; }
    // The kernel values of the last prediction (all 0 before the first).
    std::span<const double> GetKernelValues() const { return {m_kernelValues.get(), size_t(m_model.l)}; }

private:
    SvmNodeRow m_row;
    std::unique_ptr<CSVM> m_child0;
    std::unique_ptr<CSVM> m_child1;
    SvmNodeModel m_model;
    std::unique_ptr<double[]> m_kernelValues;
};
