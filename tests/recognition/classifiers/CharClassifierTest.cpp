/*
 * Runs the character classifier's decision tree and its range test on tables made by hand, so that
 * each answer can be worked out beforehand. RoutingTables gives a tree that leads to one chosen
 * class, Features a glyph with the same value in every feature, and a CCharClassifier built on the
 * tables is then asked for its answer. The global operator new and delete are replaced for the
 * whole program to count allocations, which one test reads around building and classifying. The
 * nodes a walk passed are found from the kernel values it leaves behind.
 */
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <gtest/gtest.h>

#include "recognition/classifiers/CharClassifier.h"
#include "recognition/classifiers/FeatureVector.h"
#include "recognition/classifiers/SvmNode.h"
#include "tests/recognition/classifiers/HandMadeCharClassifierTables.h"

// Every allocation of this test program is counted, so the tests below can see what building and using a
// classifier allocates.
namespace {
// Atomic because operator new may be called from several threads at once.
std::atomic<long> g_allocations{0};
} // namespace

namespace {
void* CountedAllocation(std::size_t size) noexcept {
    // Counted before the block is requested, so a failed attempt counts too. A size of 0 asks for
    // one byte, because malloc(0) may return null and the callers would take that for a failure.
    ++g_allocations;
    return std::malloc(size ? size : 1);
}
} // namespace

// Every plain form is replaced together, so each block is freed by the form that made it.
void* operator new(std::size_t size) {
    if (void* block = CountedAllocation(size))
        return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    // Goes through the plain form, which counts the block once and throws when there is no memory.
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocation(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    // free needs no size, so the sized forms ignore it.
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

namespace {

CVector Features(double value) {
    CVector features(kSvmFeatureCount);
    for (int32_t i = 0; i < kSvmFeatureCount; ++i)
        features.SetAt(i, value);
    return features;
}

// Each feature of each class gets the range 0 to 64 here; tests of the range check put their own
// table in m_ranges.
CHandMadeCharClassifierTables RoutingTables(std::string_view className, bool doubt = false) {
    CHandMadeCharClassifierTables tables;
    tables.m_tree = MakeRoutingTree(className, doubt);
    tables.m_ranges = MakeRangeTable(0, 64);
    return tables;
}

// Inner nodes and leaves below node whose kernel values were written by the last classification.
void CountVisited(const CSVM* node, int& inner, int& leaves) {
    if (!node)
        return;
    // A node counts as visited when its first kernel value is not 0, and as a leaf when it has no
    // child 0. This holds only for a classifier that has classified once, since values from an
    // earlier walk would be counted too, and for features that give a kernel value other than 0,
    // such as all ones.
    if (node->GetKernelValues()[0] != 0.0)
        ++(node->GetChild(0) ? inner : leaves);
    CountVisited(node->GetChild(0), inner, leaves);
    CountVisited(node->GetChild(1), inner, leaves);
}

} // namespace

TEST(CharClassifierTree, NodeVotesForTheFirstLabelOnlyAboveZero) {
    // One support vector picking feature 0, coefficient 1, rho 0: the decision value is feature 0.
    std::vector<double> supportVector(kSvmFeatureCount, 0.0);
    supportVector[0] = 1.0;
    const double coefficient = 1.0;
    std::vector<std::byte> table;
    // The model lists label 7 first while the node's row gives 3 before 7, so the expected answers
    // show that the vote follows the order of the model.
    AppendSvmNodeModel(table, {7, 3}, {1, 0}, supportVector, std::span(&coefficient, 1), 0.0);
    size_t offset = 0;
    SvmNodeModel model;
    ASSERT_TRUE(ReadSvmNodeModel(table, offset, model));
    CSVM node(SvmNodeRow{"node", "*", "x", 3, 7}, model);

    // 1e-300 still votes for 7, so no tolerance is applied around zero. Zero, negative zero and
    // NaN all fail the test "greater than 0" and fall to the second label.
    const struct {
        double decision;
        int32_t label;
    } cases[] = {{1.0, 7}, {1e-300, 7}, {0.0, 3}, {-0.0, 3}, {-1.0, 3}, {std::nan(""), 3}};
    for (const auto& c : cases) {
        CVector features(kSvmFeatureCount);
        features.SetAt(0, c.decision);
        EXPECT_EQ(node.Predict(features), c.label) << c.decision;
    }
    // A short vector counts its missing features as 0.
    EXPECT_EQ(node.Predict(CVector(1)), 3);
}

TEST(CharClassifierTree, EveryClassIsReachedThroughItsOwnLeaf) {
    // The leaves follow the inner nodes in the table. A leaf has its class on one side and "*" on
    // the other, so the side that is not "*" names the class to route to.
    for (int32_t leaf = kCharClassifierInnerNodeCount; leaf < kCharClassifierNodeCount; ++leaf) {
        const SvmNodeRow& row = kCharClassifierNodes[size_t(leaf)];
        const std::string_view className = row.side0 == "*" ? row.side1 : row.side0;
        CHandMadeCharClassifierTables tables = RoutingTables(className);
        CCharClassifier classifier(&tables);
        ASSERT_TRUE(classifier.IsLoaded());
        EXPECT_EQ(classifier.Classify(Features(1.0)),
                  className == "gs" ? "\xC3\x9F" : std::string(className));
    }
}

TEST(CharClassifierTree, DoubtingLeafAnswersItsClassMarkedOnlyWithTheFlag) {
    // The mark needs both a doubting leaf and the flag, which is on by default. A marked "gs"
    // keeps its two letters after the star and is not turned into ß.
    const struct {
        std::string_view className;
        bool doubt;
        bool markDoubtful;
        std::string answer;
    } cases[] = {
        {"sm", false, true, "sm"},       {"sm", true, true, "*sm"},       {"sm", true, false, "sm"},
        {"1", true, true, "*1"},         {"gs", false, true, "\xC3\x9F"}, {"gs", true, true, "*gs"},
        {"gs", true, false, "\xC3\x9F"}, {"g", false, true, "g"},
    };
    for (const auto& c : cases) {
        CHandMadeCharClassifierTables tables = RoutingTables(c.className, c.doubt);
        CCharClassifier classifier(&tables);
        EXPECT_TRUE(classifier.GetMarkDoubtful());
        classifier.SetMarkDoubtful(c.markDoubtful);
        EXPECT_EQ(classifier.Classify(Features(1.0)), c.answer) << c.className << " " << c.doubt;
    }
    EXPECT_EQ(std::string("\xC3\x9F").size(), 2u); // ß is one character, two bytes of UTF-8
}

TEST(CharClassifierTree, WalkPassesTwoInnerNodesToTheShortestLeavesAndThirtyFourToTheDeepest) {
    // The counts are of inner nodes only; the one leaf at the end is counted apart, so "sm" takes
    // 3 decisions and "1" takes 35.
    const struct {
        std::string_view className;
        int inner;
    } cases[] = {{"sm", 2}, {"st", 2}, {"sd", 2}, {"1", 34}, {"_I", 34}, {"_H", 34}, {"n", 34}};
    for (const auto& c : cases) {
        CHandMadeCharClassifierTables tables = RoutingTables(c.className);
        CCharClassifier classifier(&tables);
        EXPECT_EQ(classifier.Classify(Features(1.0)), c.className);
        int inner = 0;
        int leaves = 0;
        CountVisited(classifier.GetRoot(), inner, leaves);
        EXPECT_EQ(inner, c.inner) << c.className;
        EXPECT_EQ(leaves, 1) << c.className;
        EXPECT_EQ(FindPathToClass(c.className).size(), size_t(c.inner));
    }
}

TEST(CharClassifierTree, BuildingAllocatesTheNodesAndKernelArraysAndClassifyingNothing) {
    CHandMadeCharClassifierTables tables = RoutingTables("1");
    // Made before the first reading of the counter, so that its own allocation is not counted.
    const CVector features = Features(1.0);
    const long beforeBuild = g_allocations;
    CCharClassifier classifier(&tables);
    const long built = g_allocations;
    // "1" fits in the string's internal buffer, so the returned answer adds no allocation of its
    // own. The counter is read again before any EXPECT runs, because the checks may allocate.
    const std::string answer = classifier.Classify(features);
    const long classified = g_allocations;

    EXPECT_EQ(built - beforeBuild, 2 * kCharClassifierNodeCount); // each node and its kernel values
    EXPECT_EQ(classified - built, 0);
    EXPECT_EQ(answer, "1");
}

TEST(CharClassifierTree, MalformedTablesLeaveTheTreeNotLoaded) {
    const CHandMadeCharClassifierTables good = RoutingTables("a");
    // Byte offsets inside the first model: l at 0, labels at 4 and 8, counts at 12 and 16.
    const auto setInt = [](std::vector<std::byte>& bytes, size_t offset, int32_t value) {
        // Copied byte by byte because the buffer holds plain bytes, not int32_t objects.
        std::memcpy(bytes.data() + offset, &value, sizeof(value));
    };
    // The hand-made models have one support vector each, so the last one starts exactly one such
    // model size before the end.
    const size_t lastModel = good.m_tree.size() - SvmNodeModelSize(1);
    // Several cases keep the other rules satisfied so that one check alone must catch them. Counts
    // of -1 and 2 still add up to the l of 1, so only the sign is wrong; the zero and the huge l
    // agree with their counts as well, so only the demand for a support vector and the length of
    // the table can refuse them.
    const struct {
        const char* what;
        std::function<void(std::vector<std::byte>&)> spoil;
    } cases[] = {
        {"empty", [](auto& tree) { tree.clear(); }},
        {"counts that do not add up to l", [&](auto& tree) { setInt(tree, 16, 1); }},
        {"a negative count", [&](auto& tree) { setInt(tree, 12, -1), setInt(tree, 16, 2); }},
        {"no support vectors", [&](auto& tree) { setInt(tree, 0, 0), setInt(tree, 12, 0); }},
        {"a huge l", [&](auto& tree) { setInt(tree, 0, 0x7fffffff), setInt(tree, 12, 0x7fffffff); }},
        {"a label that is not the node's", [&](auto& tree) { setInt(tree, 8, 999); }},
        {"the same label twice", [&](auto& tree) { setInt(tree, 8, kCharClassifierNodes[0].label0); }},
        {"a last label that is not the node's", [&](auto& tree) { setInt(tree, lastModel + 4, 999); }},
        {"one double short", [](auto& tree) { tree.resize(tree.size() - sizeof(double)); }},
        {"one double long", [](auto& tree) { tree.resize(tree.size() + sizeof(double)); }},
        {"134 models", [&](auto& tree) { tree.insert(tree.end(), tree.begin() + lastModel, tree.end()); }},
    };
    for (const auto& c : cases) {
        CHandMadeCharClassifierTables tables = good;
        c.spoil(tables.m_tree);
        CCharClassifier classifier(&tables);
        EXPECT_FALSE(classifier.IsLoaded()) << c.what;
        EXPECT_EQ(classifier.GetRoot(), nullptr) << c.what;
        EXPECT_EQ(classifier.Classify(Features(1.0)), "*") << c.what;
        // The ranges are a table of their own and stay usable when the tree is refused.
        EXPECT_TRUE(classifier.HasClassRanges()) << c.what;
    }

    // A table that does not start on an 8-byte boundary is not read in place.
    class CShiftedTables : public CHandMadeCharClassifierTables {
    public:
        // Skips the 4 bytes put in front and leaves out the 4 added at the end, so the span holds
        // exactly the bytes of the good tree. Only its start address, 4 past an 8-byte boundary,
        // can be the reason for refusal.
        std::span<const std::byte> GetTreeTable() const override {
            return std::span(m_tree).subspan(4, m_tree.size() - 8);
        }
    } shifted;
    shifted.m_tree = good.m_tree;
    shifted.m_tree.insert(shifted.m_tree.begin(), 4, std::byte{0});
    shifted.m_tree.resize(shifted.m_tree.size() + 4);
    EXPECT_FALSE(CCharClassifier(&shifted).IsLoaded());
    // The unspoilt tables load.
    EXPECT_TRUE(CCharClassifier(&good).IsLoaded());
}

TEST(CharClassifierTree, RangeTestWithoutValidRangesAnswersFalse) {
    CHandMadeCharClassifierTables tables = RoutingTables("a");
    // Empty, 4 bytes short and 4 bytes long: the length must match exactly. Features of 1000 lie
    // far outside, so an answer of true would show that the bad table had been used.
    for (size_t size : {size_t(0), kCharClassRangeTableSize - 4, kCharClassRangeTableSize + 4}) {
        tables.m_ranges.assign(size, std::byte{0});
        CCharClassifier classifier(&tables);
        EXPECT_TRUE(classifier.IsLoaded());
        EXPECT_FALSE(classifier.HasClassRanges());
        EXPECT_FALSE(classifier.IsOutsideClassRanges(Features(1000.0), 0, 'a')) << size;
    }
}

TEST(CharClassifierTree, ClassIndexFollowsTheClassLists) {
    // Digits take 0 to 8 and plain letters 9 to 34, then come the classes with prefix "_" and "s".
    // "_D" is 37 and not 38 because "_C" has no class. A pair without a class gives 0, the same
    // index as "1", so the result alone cannot tell the two apart.
    const struct {
        char prefix;
        char letter;
        int32_t index;
    } cases[] = {
        {0, '1', 0},    {0, '9', 8},    {0, 'a', 9},    {0, 'z', 34},   {'_', 'A', 35}, {'_', 'D', 37},
        {'_', 'Y', 51}, {'s', 'a', 52}, {'s', 'd', 53}, {'s', 't', 65}, {0, '0', 0},    {0, 'A', 0},
        {'_', 'C', 0},  {'_', 'a', 0},  {'s', 'b', 0},  {'x', 'a', 0},  {'g', 's', 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CCharClassifier::GetClassIndex(c.prefix, c.letter), c.index) << c.prefix << c.letter;
}

TEST(CharClassifierTree, FullScaleTableHasTheFeatureGroupsLargestValues) {
    // The pairs sit on the borders of the groups, such as 5 and 66 or 69 and 116, so a group that
    // is shifted or one too short shows up. 182 is the last of the 183 features.
    const std::pair<int, int32_t> cases[] = {{0, 99},    {1, 64},     {2, 64},     {3, 91},   {4, 91},
                                             {5, 64},    {66, 64},    {67, 91},    {68, 91},  {69, 100},
                                             {116, 100}, {117, 2048}, {118, 2048}, {119, 64}, {182, 64}};
    for (const auto& [feature, scale] : cases)
        EXPECT_EQ(kGlyphFeatureFullScale[size_t(feature)], scale) << feature;
}

TEST(CharClassifierTree, RangeTestMeasuresTheMeanDistanceOutsideTheRanges) {
    CHandMadeCharClassifierTables tables = RoutingTables("a");
    tables.m_ranges = MakeRangeTable(10, 20);
    CCharClassifier classifier(&tables);
    ASSERT_TRUE(classifier.HasClassRanges());

    // Far outside, but prefix "g" is never tested.
    EXPECT_FALSE(classifier.IsOutsideClassRanges(Features(60.0), 'g', 's'));
    // Each feature lies 40 above its maximum of 20.
    EXPECT_TRUE(classifier.IsOutsideClassRanges(Features(60.0), 0, 'a'));
    // Features on a range's limits add nothing.
    EXPECT_FALSE(classifier.IsOutsideClassRanges(Features(10.0), 0, 'a'));
    EXPECT_FALSE(classifier.IsOutsideClassRanges(Features(20.0), '_', 'A'));

    // Feature 5 (scale 64) of "b" spans the whole scale: any distance outside it is infinitely far.
    const int32_t b = CCharClassifier::GetClassIndex(0, 'b');
    SetClassRange(tables.m_ranges, b, 5, 0, 64);
    CVector features = Features(15.0);
    features.SetAt(5, 64.5);
    // A new classifier is built after the table has changed, so the result does not depend on
    // whether the earlier one sees the change.
    EXPECT_TRUE(CCharClassifier(&tables).IsOutsideClassRanges(features, 0, 'b'));

    // Only feature 117 (scale 2048) outside a range of width 0: the mean is x / 2048 / 183. Find the x whose
    // mean is exactly the limit 0.001.
    const double limit = 0.001;
    // This is about 374.784, but rounding may leave the divided value one step away from the
    // limit, so both neighbouring doubles are tried as well. The list is filled before the loop
    // starts, so assigning x inside it does not change the candidates.
    double x = limit * kSvmFeatureCount * 2048;
    for (double candidate : {x, std::nextafter(x, 0.0), std::nextafter(x, 1e9)})
        if (candidate / 2048 / kSvmFeatureCount == limit)
            x = candidate;
    ASSERT_EQ(x / 2048 / kSvmFeatureCount, limit);
    const double below = std::nextafter(x, 0.0);
    ASSERT_LT(below / 2048 / kSvmFeatureCount, limit);
    // The range 15 to 15 has no width. The other features stay at 15, inside their ranges, and add
    // nothing to the mean.
    SetClassRange(tables.m_ranges, b, 117, 15, 15);
    CCharClassifier classifier117(&tables);
    features = Features(15.0);
    // x, 15 + x and the size of 15 - x all lie between 256 and 512, where doubles have the same
    // spacing, so adding 15 loses no bits and the distance is exactly x. A mean equal to the limit
    // counts as outside; one double less does not.
    features.SetAt(117, 15 + x);
    EXPECT_TRUE(classifier117.IsOutsideClassRanges(features, 0, 'b'));
    features.SetAt(117, 15 + below);
    EXPECT_FALSE(classifier117.IsOutsideClassRanges(features, 0, 'b'));
    features.SetAt(117, 15 - x); // under the minimum counts the same
    EXPECT_TRUE(classifier117.IsOutsideClassRanges(features, 0, 'b'));
}

TEST(CharClassifierTree, UnknownPrefixOrLetterIsTestedAgainstTheFirstDigitsRanges) {
    CHandMadeCharClassifierTables tables = RoutingTables("a");
    tables.m_ranges = MakeRangeTable(10, 20);
    // Only class 0 ("1") rejects a glyph of 30s.
    for (int32_t i = 0; i < kSvmFeatureCount; ++i)
        for (int32_t k = 1; k < kCharClassRangeClassCount; ++k)
            SetClassRange(tables.m_ranges, k, i, 0, 40);
    CCharClassifier classifier(&tables);
    const CVector features = Features(30.0);
    // '1' without a prefix is class 0 itself; the other pairs have no class and fall back to it.
    // 30 lies above its range of 10 to 20.
    const std::pair<char, char> toFirstDigit[] = {{0, '1'},   {0, '0'},   {'_', 'C'},
                                                  {'s', 'b'}, {'x', 'a'}, {'*', '1'}};
    for (const auto& [prefix, letter] : toFirstDigit)
        EXPECT_TRUE(classifier.IsOutsideClassRanges(features, prefix, letter)) << prefix << letter;
    // These have classes of their own, whose widened range of 0 to 40 contains 30.
    const std::pair<char, char> toOthers[] = {{0, '2'}, {0, 'a'}, {'_', 'A'}, {'s', 'a'}};
    for (const auto& [prefix, letter] : toOthers)
        EXPECT_FALSE(classifier.IsOutsideClassRanges(features, prefix, letter)) << prefix << letter;
}
