#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/textclassifier/NodeTrainer.h"

// Trains every node of the character classifier tree. Each inner node learns to send the glyphs of the
// classes under its side-0 child to side 0 and those under its side-1 child to side 1. Each leaf then
// learns its class against the "*" side: the other glyphs that the trained inner nodes route to the leaf
// and the pieces of non-text ink routed there (or all of them, when nothing else reaches it), so that the
// leaf doubts what is not its class; a leaf's own glyphs weigh more than its doubt side, so that it keeps
// its class where lookalike classes overlap it. A node with a side that has no glyphs is not trained and
// sends every glyph to its other side. Nodes train in parallel, one thread per node; every result lands in
// its node's slot, so the tree is the same whatever the number of threads.

// The shape of the tree the trainer trains: its nodes with their children, side labels and leaf classes.
struct STreeShapeNode {
    std::string name;
    int child[2] = {-1, -1};   // indices into the shape's nodes; -1 on both sides of a leaf
    int32_t label[2] = {0, 0}; // the node's side labels
    std::string className;     // a leaf's class
    int classSide = 0;         // a leaf's side that names its class; the other side is "*"

    bool IsLeaf() const { return child[0] < 0 && child[1] < 0; }
};

struct STreeShape {
    std::vector<STreeShapeNode> nodes;
    int root = -1;
};

// The program's tree (kCharClassifierNodes) as the trainer walks it, in the stored-table order.
STreeShape ProgramTreeShape();

// The training glyphs: per class (by leaf class name), and the non-text pieces.
struct STreeTrainingSet {
    std::vector<std::string> classNames;
    std::vector<std::vector<const FeatureRow*>> perClass; // parallel to classNames
    std::vector<const FeatureRow*> nonText;
};

struct STreeTrainingLimits {
    int glyphsPerClassPerNode = 1500; // each class's share of a node's glyphs (its first ones)
    // An inner node's glyphs on both sides at most: a node over many classes takes fewer of each (at least
    // minGlyphsPerClass), which keeps the nodes near the root, over every class, quick to train.
    int glyphsPerInnerNode = 24000;
    int minGlyphsPerClass = 40;
    int nonTextPerLeaf = 600;
    int jobs = 1;
};

class CTrainedTree {
public:
    // The class name the trained tree gives a glyph, with "*" in front when its leaf doubts it, walking as
    // the program walks (libsvm's decisions are the program's).
    std::string Classify(const FeatureRow& features) const;
    // The leaf a glyph reaches, as an index into the shape's nodes.
    int Route(const FeatureRow& features) const;

    // The side a node sends every glyph to: the side holding glyphs when the other had none to train on
    // (a leaf whose class never reaches the tree doubts everything), -1 for a trained node.
    int ConstantSide(int node) const { return constantSide[size_t(node)]; }

    const STreeShape* shape = nullptr;
    std::vector<CTrainedNode> nodes;   // parallel to the shape's nodes
    std::vector<int> constantSide;     // parallel to the shape's nodes (ConstantSide)
    std::vector<std::string> problems; // nodes that could not be trained, one line each
};

CTrainedTree TrainTree(const STreeShape& shape, const STreeTrainingSet& set, const std::vector<double>& scale,
                       const STreeTrainingLimits& limits);

// Runs work(i) for i in [0, count) on up to jobs threads; each index runs once.
void RunParallel(int count, int jobs, const std::function<void(int)>& work);
