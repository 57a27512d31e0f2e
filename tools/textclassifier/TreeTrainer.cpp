/*
 * Trains a tree of two-way classifiers in two stages and classifies feature rows with it.
 * TrainTree first trains the inner nodes, then sends the training glyphs and non-text ink through
 * them to learn which strangers reach each leaf, and trains every leaf to tell its own class from
 * those. The second stage depends on the first being complete. ProgramTreeShape supplies the shape
 * from the program's node table; a trained tree only points to its shape, which must outlive it.
 */
#include "tools/textclassifier/TreeTrainer.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "recognition/classifiers/CharClassifierNodes.h"

namespace {

// The classes under a node, as indices into the set's class names.
void CollectClasses(const STreeShape& shape, int node, const std::map<std::string, int>& classIndex,
                    std::vector<int>& out) {
    // A leaf whose class is missing from the training set adds nothing, so a side can end up empty
    // and its node untrained.
    const STreeShapeNode& n = shape.nodes[size_t(node)];
    if (n.IsLeaf()) {
        const auto it = classIndex.find(n.className);
        if (it != classIndex.end())
            out.push_back(it->second);
        return;
    }
    for (int side = 0; side < 2; ++side)
        if (n.child[side] >= 0)
            CollectClasses(shape, n.child[side], classIndex, out);
}

// Takes rows from the front, so the same set gives the same choice on every run. A negative limit
// counts as 0, and one beyond the list takes the whole list.
void AddFirst(const std::vector<const FeatureRow*>& from, int limit, std::vector<const FeatureRow*>& to) {
    const size_t count = std::min(from.size(), size_t(std::max(limit, 0)));
    to.insert(to.end(), from.begin(), from.begin() + std::ptrdiff_t(count));
}

// How much more a leaf's own glyphs weigh than its doubt side, after both sides are balanced.
constexpr double kLeafOwnWeight = 2.0;

} // namespace

STreeShape ProgramTreeShape() {
    STreeShape shape;
    // Row i becomes node i. The order has to stay, because child values and the root are used as
    // indices into shape.nodes.
    for (int32_t i = 0; i < kCharClassifierNodeCount; ++i) {
        const SvmNodeRow& row = kCharClassifierNodes[size_t(i)];
        STreeShapeNode node;
        node.name = std::string(row.name);
        node.label[0] = row.label0;
        node.label[1] = row.label1;
        for (int side = 0; side < 2; ++side)
            node.child[side] = GetCharClassifierChild(i, side);
        if (node.IsLeaf()) {
            // A leaf names its class on one side and "*" on the other.
            node.classSide = row.side0 == "*" ? 1 : 0;
            node.className = std::string(node.classSide == 0 ? row.side0 : row.side1);
        }
        shape.nodes.push_back(std::move(node));
    }
    shape.root = kCharClassifierRootNode;
    return shape;
}

// Returns only when all work is done, so callers may read the results at once. Calls for different
// indices can overlap, and work must let no exception escape, as one leaving a started thread ends
// the program.
void RunParallel(int count, int jobs, const std::function<void(int)>& work) {
    std::atomic<int> next{0};
    auto worker = [&] {
        for (int i = next++; i < count; i = next++)
            work(i);
    };
    std::vector<std::thread> threads;
    // The calling thread is a worker too: 4 jobs start three threads, and 1 job or fewer runs
    // everything here in index order.
    for (int t = 1; t < std::min(jobs, count); ++t)
        threads.emplace_back(worker);
    worker();
    for (std::thread& thread : threads)
        thread.join();
}

// Needs only the inner nodes, since it returns at a leaf before looking at that leaf's model;
// TrainTree relies on this. The guard ends the walk if the child links form a loop, and a missing
// child also gives -1.
int CTrainedTree::Route(const FeatureRow& features) const {
    int node = shape->root;
    for (int guard = 0; node >= 0 && guard <= int(shape->nodes.size()); ++guard) {
        const STreeShapeNode& n = shape->nodes[size_t(node)];
        if (n.IsLeaf())
            return node;
        const CTrainedNode& trained = nodes[size_t(node)];
        const int side = trained.IsTrained() ? trained.Side(features) : ConstantSide(node);
        node = n.child[side];
    }
    return -1;
}

std::string CTrainedTree::Classify(const FeatureRow& features) const {
    const int leaf = Route(features);
    if (leaf < 0)
        return "*";
    const STreeShapeNode& n = shape->nodes[size_t(leaf)];
    const CTrainedNode& trained = nodes[size_t(leaf)];
    const int side = trained.IsTrained() ? trained.Side(features) : ConstantSide(leaf);
    // The leaf for "a" answers "a" when it accepts the glyph and "*a" when it doubts it; a bare
    // "*" means no leaf was reached.
    return side == n.classSide ? n.className : "*" + n.className;
}

CTrainedTree TrainTree(const STreeShape& shape, const STreeTrainingSet& set, const std::vector<double>& scale,
                       const STreeTrainingLimits& limits) {
    CTrainedTree tree;
    tree.shape = &shape;
    tree.nodes.resize(shape.nodes.size());
    tree.constantSide.assign(shape.nodes.size(), -1);
    // An untrained node's one side: the side with glyphs, else the given side.
    const auto constantSide = [](const SNodeSamples& samples, int fallback) {
        if (samples.side[0].empty() != samples.side[1].empty())
            return samples.side[0].empty() ? 1 : 0;
        return fallback;
    };
    std::map<std::string, int> classIndex;
    for (size_t i = 0; i < set.classNames.size(); ++i)
        classIndex[set.classNames[i]] = int(i);

    // Inner nodes: each side the glyphs of the classes below it.
    std::vector<int> inner, leaves;
    for (size_t i = 0; i < shape.nodes.size(); ++i)
        (shape.nodes[i].IsLeaf() ? leaves : inner).push_back(int(i));
    // Workers write only their own node's entries in tree.nodes and tree.constantSide, both sized
    // beforehand, so no lock is needed.
    RunParallel(int(inner.size()), limits.jobs, [&](int k) {
        const STreeShapeNode& n = shape.nodes[size_t(inner[size_t(k)])];
        SNodeSamples samples;
        std::vector<int> classes[2];
        for (int side = 0; side < 2; ++side)
            if (n.child[side] >= 0)
                CollectClasses(shape, n.child[side], classIndex, classes[side]);
        const int classCount = std::max<int>(1, int(classes[0].size() + classes[1].size()));
        // The node's glyph budget is shared among its classes, and the per-class cap wins over the
        // minimum. With a budget of 6000, a minimum of 50 and a cap of 400, 60 classes get 100
        // glyphs each, while 10 classes would get 600 and are cut to 400.
        const int perClass =
            std::min(limits.glyphsPerClassPerNode,
                     std::max(limits.minGlyphsPerClass, limits.glyphsPerInnerNode / classCount));
        for (int side = 0; side < 2; ++side) {
            samples.label[side] = n.label[side];
            for (int c : classes[side])
                AddFirst(set.perClass[size_t(c)], perClass, samples.side[side]);
        }
        const size_t index = size_t(inner[size_t(k)]);
        tree.nodes[index] = TrainNode(samples, scale);
        if (!tree.nodes[index].IsTrained())
            tree.constantSide[index] = constantSide(samples, 0);
    });

    // Where the trained inner nodes send every glyph and every piece of non-text ink.
    std::vector<std::vector<const FeatureRow*>> strangers(shape.nodes.size()); // other classes' glyphs
    std::vector<std::vector<const FeatureRow*>> pieces(shape.nodes.size());    // non-text ink
    for (size_t c = 0; c < set.perClass.size(); ++c) {
        std::vector<const FeatureRow*> routed;
        AddFirst(set.perClass[c], limits.glyphsPerClassPerNode, routed);
        for (const FeatureRow* row : routed) {
            const int leaf = tree.Route(*row);
            // A glyph that reaches its own class's leaf is left out, or the leaf would learn to
            // doubt the class it stands for.
            if (leaf >= 0 && shape.nodes[size_t(leaf)].className != set.classNames[c])
                strangers[size_t(leaf)].push_back(row);
        }
    }
    for (const FeatureRow* row : set.nonText) {
        const int leaf = tree.Route(*row);
        if (leaf >= 0)
            pieces[size_t(leaf)].push_back(row);
    }

    RunParallel(int(leaves.size()), limits.jobs, [&](int k) {
        const int index = leaves[size_t(k)];
        const STreeShapeNode& n = shape.nodes[size_t(index)];
        SNodeSamples samples;
        samples.label[0] = n.label[0];
        samples.label[1] = n.label[1];
        const int own = n.classSide;
        const auto it = classIndex.find(n.className);
        // The leaf's own side takes the glyphs of its class even if the inner nodes sent them
        // elsewhere.
        if (it != classIndex.end())
            AddFirst(set.perClass[size_t(it->second)], limits.glyphsPerClassPerNode, samples.side[own]);
        std::vector<const FeatureRow*>& doubt = samples.side[1 - own];
        doubt = strangers[size_t(index)];
        AddFirst(pieces[size_t(index)], limits.nonTextPerLeaf, doubt);
        // When nothing strange reached this leaf, non-text ink routed elsewhere fills the doubt
        // side, so that the leaf can still be trained.
        if (doubt.empty())
            AddFirst(set.nonText, limits.nonTextPerLeaf, doubt);
        // Glyphs of classes that look alike (l and I, 1 and l) reach each other's leaves: where the sides
        // overlap, the leaf keeps its own class, weighted above the whole doubt side.
        if (!samples.side[own].empty())
            samples.weight[own] =
                kLeafOwnWeight * std::max(1.0, double(doubt.size()) / double(samples.side[own].size()));
        // With 300 doubted and 100 own glyphs the own side weighs 2 * 3 = 6; with 50 and 100 the
        // ratio is held at 1 and the weight is 2.
        tree.nodes[size_t(index)] = TrainNode(samples, scale);
        // A leaf without any glyphs falls back to its doubt side, so it never accepts a class it
        // has not seen.
        if (!tree.nodes[size_t(index)].IsTrained())
            tree.constantSide[size_t(index)] = constantSide(samples, 1 - own);
    });

    // Collected after the parallel work, so the messages come in node order.
    for (size_t i = 0; i < shape.nodes.size(); ++i)
        if (!tree.nodes[i].IsTrained())
            tree.problems.push_back(shape.nodes[i].name +
                                    ": a side has no glyphs; the node was not trained and " +
                                    "sends every glyph to side " + std::to_string(tree.constantSide[i]));
    return tree;
}
