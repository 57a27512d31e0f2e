/*
 * Checks tree training on synthetic data and the shape of the program's own tree. The first test
 * draws seeded clouds of feature rows, trains a three-class tree twice with different job counts,
 * then looks at what it classifies and at the raw libsvm model of each node. The second trains
 * nothing: it compares the leaves of the built-in tree with the character label table.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <svm.h>

#include "tools/pagemaker/PageRandom.h"
#include "tools/textclassifier/CharacterLabels.h"
#include "tools/textclassifier/TreeTrainer.h"

namespace {

// A cloud of glyph features around a centre on features 3 and 70.
std::vector<FeatureRow> Cloud(uint64_t seed, int count, double x, double y) {
    CPageRandom random(seed);
    std::vector<FeatureRow> rows(static_cast<size_t>(count));
    for (FeatureRow& row : rows) {
        // Every feature first gets the same noise around 20, which tells no class apart; the two
        // overwrites must follow this loop to leave features 3 and 70 as the only signal.
        for (int k = 0; k < kTrainedFeatureCount; ++k)
            row[size_t(k)] = 20 + 3 * random.Gaussian();
        row[3] = x + 4 * random.Gaussian();
        row[70] = y + 4 * random.Gaussian();
    }
    return rows;
}

// root: "a" | inner (side 0 "b", side 1 "c"); the leaves' class sides differ, as in the program's tree.
STreeShape SmallTree() {
    STreeShape shape;
    // The first pair holds child indices by side, -1 on a leaf, and the second the side labels: R
    // sends side 0 to node 3 ("a") and side 1 to node 1 ("N").
    shape.nodes = {
        {"R", {3, 1}, {1, 2}, "", 0},     {"N", {4, 2}, {5, 4}, "", 0},       {"c", {-1, -1}, {9, 8}, "c", 1},
        {"a", {-1, -1}, {3, 86}, "a", 0}, {"b", {-1, -1}, {111, 45}, "b", 1},
    };
    shape.root = 0;
    return shape;
}

TEST(TreeTrainer, LearnsTheTreeDoubtsNonTextInkAndGivesTheSameTreeOnAnyNumberOfThreads) {
    const STreeShape shape = SmallTree();
    const std::vector<FeatureRow> a = Cloud(1, 200, 10, 10), b = Cloud(2, 200, 60, 10),
                                  c = Cloud(3, 200, 60, 60);
    // Ink at (10, 60) shares feature 3 with "a" and feature 70 with "c", so it matches no class on
    // both.
    const std::vector<FeatureRow> ink = Cloud(4, 200, 10, 60);
    STreeTrainingSet set;
    set.classNames = {"a", "b", "c"};
    set.perClass.resize(3);
    // The set keeps pointers into these vectors, so they must outlive both trainings and not be
    // resized.
    for (int k = 0; k < 3; ++k)
        for (const FeatureRow& row : k == 0 ? a : k == 1 ? b : c)
            set.perClass[size_t(k)].push_back(&row);
    for (const FeatureRow& row : ink)
        set.nonText.push_back(&row);
    const std::vector<double> scale(kTrainedFeatureCount, 1.0 / 64.0);
    STreeTrainingLimits limits;
    limits.glyphsPerClassPerNode = 150;
    const CTrainedTree one = TrainTree(shape, set, scale, limits);
    limits.jobs = 4;
    const CTrainedTree four = TrainTree(shape, set, scale, limits);
    EXPECT_TRUE(one.problems.empty());

    // A doubted name starts with "*" and so counts as wrong here: at most 20 of the 600 glyphs may
    // miss.
    int right = 0, doubted = 0;
    for (int k = 0; k < 3; ++k)
        for (const FeatureRow* row : set.perClass[size_t(k)])
            right += one.Classify(*row) == set.classNames[size_t(k)] ? 1 : 0;
    for (const FeatureRow& row : ink)
        doubted += one.Classify(row).starts_with("*") ? 1 : 0;
    EXPECT_GE(right, 580);
    EXPECT_GE(doubted, 180);

    for (size_t i = 0; i < shape.nodes.size(); ++i) {
        SCOPED_TRACE(shape.nodes[i].name);
        const svm_model* m1 = one.nodes[i].ProgramModel();
        const svm_model* m4 = four.nodes[i].ProgramModel();
        ASSERT_TRUE(m1 && m4);
        // Equal support vector counts keep the coefficient loop below within both models.
        ASSERT_EQ(m1->l, m4->l);
        EXPECT_EQ(m1->rho[0], m4->rho[0]);
        // Each model's labels are the node's side labels.
        EXPECT_EQ(std::min(m1->label[0], m1->label[1]),
                  std::min(shape.nodes[i].label[0], shape.nodes[i].label[1]));
        // The pair is compared without regard to order, since libsvm orders labels by the training
        // data: N's {5, 4} is checked as 4 and 5.
        EXPECT_EQ(std::max(m1->label[0], m1->label[1]),
                  std::max(shape.nodes[i].label[0], shape.nodes[i].label[1]));
        for (int j = 0; j < m1->l; ++j)
            EXPECT_EQ(m1->sv_coef[0][j], m4->sv_coef[0][j]);
    }
}

TEST(TreeTrainer, TheProgramsTreeHasALeafForEveryOwnCharacterOfTheLabelTable) {
    const STreeShape shape = ProgramTreeShape();
    ASSERT_EQ(shape.nodes.size(), 133u);
    EXPECT_EQ(shape.nodes[size_t(shape.root)].name, "CSVM66");
    std::set<std::string> leaves;
    for (const STreeShapeNode& node : shape.nodes)
        if (node.IsLeaf())
            leaves.insert(node.className);
    std::set<std::string> own;
    for (const SCharacterLabel& label : CharacterLabels())
        if (label.kind == ELabelKind::Own)
            own.insert(label.className);
    // Comparing sets ignores order and repeats, but fails on a character missing from either side.
    EXPECT_EQ(leaves, own);
    // The class side of a few leaves, as the leaf table gives it.
    for (const auto& [name, side] :
         {std::pair{"CSVM_A", 0}, {"CSVMe", 0}, {"CSVMo", 1}, {"CSVMgs", 1}, {"CSVMsa", 1}}) {
        for (const STreeShapeNode& node : shape.nodes) {
            if (node.name == name) {
                EXPECT_EQ(node.classSide, side) << name;
            }
        }
    }
}

} // namespace
