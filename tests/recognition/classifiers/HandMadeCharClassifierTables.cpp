/*
 * Builds classifier tables as raw bytes so that a test decides in advance which way the decision
 * tree goes. The node table is searched for the leaf of a class, and its ancestors are found by
 * repeated parent lookups up to the root. From that path each node gets a constant vote, and the
 * node models are appended in row order to one byte vector. Class ranges go into a separate table,
 * addressed by byte offsets.
 */
#include "tests/recognition/classifiers/HandMadeCharClassifierTables.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "recognition/classifiers/SvmNodeModel.h"

namespace {

int32_t FindLeafOfClass(std::string_view className) {
    for (int32_t i = kCharClassifierInnerNodeCount; i < kCharClassifierNodeCount; ++i) {
        const SvmNodeRow& row = kCharClassifierNodes[size_t(i)];
        if (row.side0 == className || row.side1 == className)
            return i;
    }
    throw std::invalid_argument("no leaf has the class " + std::string(className));
}

// Children are stored per inner node, so the parent is found by scanning for the node that lists
// this one on either side. The root is nobody's child and gives -1, which ends the callers' upward
// loops.
int32_t FindParent(int32_t node) {
    for (int32_t i = 0; i < kCharClassifierInnerNodeCount; ++i)
        if (GetCharClassifierChild(i, 0) == node || GetCharClassifierChild(i, 1) == node)
            return i;
    return -1;
}

} // namespace

std::vector<int32_t> FindPathToClass(std::string_view className) {
    std::vector<int32_t> path;
    // The walk goes upwards, so each ancestor is put at the front to leave the root first. The
    // leaf itself is not part of the path.
    for (int32_t node = FindParent(FindLeafOfClass(className)); node >= 0; node = FindParent(node))
        path.insert(path.begin(), node);
    return path;
}

std::vector<std::byte> MakeRoutingTree(std::string_view className, bool doubt,
                                       const SupportVectorCounts& supportVectorCounts) {
    // The side each node votes for: towards the leaf on the path, the class or "*" side at the leaf, and
    // side 0 everywhere else.
    std::vector<int> sides(kCharClassifierNodeCount, 0);
    const int32_t leaf = FindLeafOfClass(className);
    for (int32_t child = leaf, parent = FindParent(leaf); parent >= 0;
         child = parent, parent = FindParent(parent))
        sides[size_t(parent)] = GetCharClassifierChild(parent, 0) == child ? 0 : 1;
    const bool classOnSide0 = kCharClassifierNodes[size_t(leaf)].side0 == className;
    // With the class on side 0 and no doubt, true != false picks side 0, and doubt flips that to
    // side 1. A class on side 1 gives side 1, or side 0 with doubt.
    sides[size_t(leaf)] = classOnSide0 != doubt ? 0 : 1;

    std::vector<std::byte> tree;
    for (int32_t node = 0; node < kCharClassifierNodeCount; ++node) {
        const SvmNodeRow& row = kCharClassifierNodes[size_t(node)];
        const bool swapped = node % 2 == 1;
        // On odd rows the two labels trade places, so the wanted label has to be looked up in
        // labels[0] below. If it is the second label, rho is 1 and the decision value -1.
        const int32_t labels[2] = {swapped ? row.label1 : row.label0, swapped ? row.label0 : row.label1};
        const int32_t wanted = sides[size_t(node)] == 0 ? row.label0 : row.label1;
        // An empty supportVectorCounts tests false, and every model then gets one support vector.
        const int32_t l = supportVectorCounts ? supportVectorCounts(node) : 1;
        const int32_t counts[2] = {l, 0};
        const std::vector<double> supportVectors(size_t(l) * kSvmFeatureCount, 1.0);
        const std::vector<double> coefficients(size_t(l), 0.0);
        // d = 0 - rho: positive votes label[0], otherwise label[1].
        const double rho = labels[0] == wanted ? -1.0 : 1.0;
        AppendSvmNodeModel(tree, labels, counts, supportVectors, coefficients, rho);
    }
    return tree;
}

std::vector<std::byte> MakeRangeTable(int32_t lo, int32_t hi) {
    std::vector<std::byte> table(kCharClassRangeTableSize);
    for (int32_t k = 0; k < kCharClassRangeClassCount; ++k)
        for (int32_t i = 0; i < kSvmFeatureCount; ++i)
            SetClassRange(table, k, i, lo, hi);
    return table;
}

void SetClassRange(std::vector<std::byte>& table, int32_t classIndex, int32_t feature, int32_t lo,
                   int32_t hi) {
    // Each class owns a block of kSvmFeatureCount minima followed by as many maxima. With F
    // features, class 2 and feature 3 put the minimum at byte (4F + 3) * 4 and the maximum F * 4
    // bytes after it. The caller must pass indices that lie inside the table.
    const size_t minimum = (size_t(classIndex) * 2 * kSvmFeatureCount + size_t(feature)) * sizeof(int32_t);
    const size_t maximum = minimum + kSvmFeatureCount * sizeof(int32_t);
    std::memcpy(table.data() + minimum, &lo, sizeof(lo));
    std::memcpy(table.data() + maximum, &hi, sizeof(hi));
}
