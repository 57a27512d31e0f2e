/*
 * Checks a learned net's table loading, forward pass, ranking and margins against tables built in
 * memory. The tests share one flow: make a table, hand it over with SetTable, call Load, then
 * classify a box of a page and compare the returned record. A separate plain evaluation of the
 * same table gives the expected outputs for the bit-exact comparison, while the other tests use
 * tables whose answers are known beforehand. SetTable must come before Load, and replacing the
 * table drops the loaded state until the next Load.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "recognition/classifiers/LearnedNet.h"
#include "recognition/classifiers/Sagacor.h"
#include "recognition/classifiers/SagacorExceptions.h"
#include "recognition/classifiers/SagacorImage.h"
#include "recognition/classifiers/SagacorNets.h"
#include "recognition/engine/Box.h"
#include "tests/recognition/classifiers/NetTestTables.h"

namespace {

namespace tables = net_test_tables;

// A net with the class ids it is given, for tables of any class count.
class CTestNet final : public sagacor::LearnedNet {
public:
    explicit CTestNet(std::vector<int> classIds) : m_classIds(std::move(classIds)) {}
    int GetOutputCount() const override { return int(m_classIds.size()); }
    // Index i is the position of an output in the last layer. An index out of range gives 0, the
    // same class id a record carries when nothing was classified.
    int GetClassId(int i) const override {
        return i >= 0 && i < GetOutputCount() ? m_classIds[size_t(i)] : 0;
    }
    std::string GetFileName() const override { return "testNet"; }

private:
    std::vector<int> m_classIds;
};

// The 93 class ids of the character net, in output order.
std::vector<int> CharacterClassIds() {
    // The ids are read from the character net itself, so this list follows it if its outputs
    // change.
    const sagacor::AllNet all(false);
    std::vector<int> ids;
    for (int i = 0; i < all.GetOutputCount(); ++i)
        ids.push_back(all.GetClassId(i));
    return ids;
}

// A white page with a seeded pattern of grey values in its 29 x 29 square at (left, top).
sagacor::Image PageWithPicture(int left, int top, uint32_t seed) {
    // The page is 64 x 48, so the square fits for left up to 35 and top up to 19. The standard
    // fixes the sequence of mt19937, so a seed gives the same picture on every platform as long as
    // the loops keep their order, column by column.
    sagacor::Image page(64, 48, 1, 1, 255);
    std::mt19937 random(seed);
    for (int x = 0; x < 29; ++x)
        for (int y = 0; y < 29; ++y)
            page(unsigned(left + x), unsigned(top + y)) = static_cast<unsigned char>(random() % 256);
    return page;
}

// The net's outputs for picture (29 x 29) evaluated straight from the table layout with index arithmetic,
// each sum in connection order, in single precision.
std::vector<float> ReferenceOutputs(const std::vector<float>& t, const sagacor::Image& picture, int classes) {
    // Neurons are indexed [map][column][row]. A 5 x 5 kernel moving in steps of 2 over 29 pixels
    // has (29 - 5) / 2 + 1 = 13 positions per axis, and over those 13 the next layer has (13 - 5)
    // / 2 + 1 = 5.
    float layer1[6][13][13];
    for (int m = 0; m < 6; ++m)
        for (int x = 0; x < 13; ++x)
            for (int y = 0; y < 13; ++y) {
                // Layer 1 has a 9-float header, 6 * 25 = 150 weights from offset 9 and 6 biases
                // from 159. Layer 2 follows with its header at 165, 50 * 6 * 25 = 7500 weights
                // from 174 and 50 biases from 7674.
                float sum = 0.0f;
                for (int u = 0; u < 5; ++u)
                    for (int v = 0; v < 5; ++v) {
                        // A pixel p enters as 1 - p / 128: black 0 becomes 1, 128 becomes 0 and
                        // white 255 becomes -0.9921875.
                        const float p = float(picture(unsigned(2 * x + u), unsigned(2 * y + v)));
                        sum += t[9 + size_t(((m * 1 + 0) * 5 + u) * 5 + v)] * (1.0f - p * 0.0078125f);
                    }
                // The bias is added after the whole sum. Float addition is not associative, so
                // starting from the bias could change the last bits and break the exact
                // comparison.
                layer1[m][x][y] = std::tanh(t[159 + size_t(m)] + sum);
            }
    float layer2[50][5][5];
    for (int m = 0; m < 50; ++m)
        for (int x = 0; x < 5; ++x)
            for (int y = 0; y < 5; ++y) {
                float sum = 0.0f;
                for (int k = 0; k < 6; ++k)
                    for (int u = 0; u < 5; ++u)
                        for (int v = 0; v < 5; ++v)
                            sum += t[174 + size_t(((m * 6 + k) * 5 + u) * 5 + v)] *
                                   layer1[k][2 * x + u][2 * y + v];
                layer2[m][x][y] = std::tanh(t[7674 + size_t(m)] + sum);
            }
    float layer3[100];
    // A row of this layer holds 1250 weights and then its own bias, 1251 floats in all, unlike the
    // kernel layers, whose biases form a block after all the weights. Input i is split back into
    // map, column and row: i = 37 is map 1, column 2, row 2.
    for (int n = 0; n < 100; ++n) {
        float sum = 0.0f;
        for (int i = 0; i < 1250; ++i)
            sum += t[7727 + size_t(n * 1251 + i)] * layer2[i / 25][(i / 5) % 5][i % 5];
        layer3[n] = std::tanh(t[7727 + size_t(n * 1251 + 1250)] + sum);
    }
    std::vector<float> outputs;
    for (int k = 0; k < classes; ++k) {
        // The rows of the last layer start after the 100 * 1251 floats of layer 3 and a 3-float
        // header: 7727 + 125100 + 3 = 132830. Each row has 100 weights and a bias, so class 1
        // begins at 132931.
        float sum = 0.0f;
        for (int i = 0; i < 100; ++i)
            sum += t[132830 + size_t(k * 101 + i)] * layer3[i];
        outputs.push_back(std::tanh(t[132830 + size_t(k * 101 + 100)] + sum));
    }
    return outputs;
}

// Gives the representation of a float, which is stricter than comparing values: 0.0f and -0.0f are
// equal with == but differ in their bits. Copying with memcpy avoids reading the float through a
// pointer of another type.
uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

sagacor::SymbolData Classify(sagacor::LearnedNet& net, const sagacor::Image& image, const TBox& box) {
    sagacor::SymbolData result;
    net.ClassifyBest(image, box, result);
    return result;
}

// Margins are compared with == and no tolerance, so an expected value has to come from the same
// float arithmetic as the net's, as 0.4f - 0.1f does.
void ExpectRecord(const sagacor::SymbolData& data, const TBox& box, int classId, float margin) {
    EXPECT_EQ(data.x, box.x);
    EXPECT_EQ(data.y, box.y);
    EXPECT_EQ(data.width, box.width);
    EXPECT_EQ(data.height, box.height);
    EXPECT_EQ(data.classId, classId);
    EXPECT_EQ(data.margin, margin);
}

} // namespace

TEST(LearnedNet, ForwardPassEqualsThePlainEvaluationBitForBit) {
    struct Case {
        uint32_t seed;
        std::vector<int> ids;
    };
    // The character net's 93 classes, and a net of two classes, fewer than the pass runs side by side.
    for (const Case& c :
         {Case{1u, CharacterClassIds()}, Case{77u, CharacterClassIds()}, Case{5u, {191, 171}}}) {
        const uint32_t seed = c.seed;
        const std::vector<int>& ids = c.ids;
        SCOPED_TRACE(seed);
        CTestNet net(ids);
        const std::vector<float> table = tables::MakeRandomTable(int(ids.size()), seed);
        net.SetTable(table);
        ASSERT_TRUE(net.Load());
        const sagacor::Image page = PageWithPicture(20, 11, seed);
        sagacor::Image picture;
        // Both crop corners are inclusive: columns 20 to 48 and rows 11 to 39 are the 29 x 29
        // pixels the reference takes. The box given to the net covers the same pixels.
        page.get_crop(20, 11, 48, 39).move_to(picture);
        const std::vector<float> expected = ReferenceOutputs(table, picture, int(ids.size()));

        sagacor::ClassProbabilities record{20, 11, 29, 29, {}};
        // ClassifyAll fills the entries the caller provides, so the list gets one entry per class
        // before the call.
        record.classes.resize(ids.size());
        net.ClassifyAll(page, record);
        const std::span<const float> outputs = net.GetOutputs();
        ASSERT_EQ(outputs.size(), expected.size());
        for (size_t k = 0; k < expected.size(); ++k)
            EXPECT_EQ(Bits(outputs[k]), Bits(expected[k])) << k;

        // The ranked list: the outputs sorted highest first, each as (output + 1) / 2.
        std::vector<std::pair<float, int>> ranked;
        for (size_t k = 0; k < expected.size(); ++k)
            ranked.emplace_back(expected[k], ids[k]);
        // A stable sort keeps equal outputs in output order, which agrees with the tie rule that
        // the earlier output wins.
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (size_t j = 0; j < ranked.size(); ++j) {
            EXPECT_EQ(record.classes[j].classId, ranked[j].second) << j;
            EXPECT_EQ(Bits(record.classes[j].probability), Bits((ranked[j].first + 1.0f) / 2.0f)) << j;
        }

        // ClassifyBest agrees, and loading the same table again gives the same outputs.
        const sagacor::SymbolData best = Classify(net, page, {20, 11, 29, 29});
        EXPECT_EQ(best.classId, ranked[0].second);
        // The plain gap is expected here, which requires the two best outputs of each seed to lie
        // less than 1.05 apart. A seed with a larger gap would get a changed margin and fail.
        EXPECT_EQ(Bits(best.margin), Bits(std::fabs(ranked[0].first - ranked[1].first)));
        ASSERT_TRUE(net.Load());
        const sagacor::SymbolData again = Classify(net, page, {20, 11, 29, 29});
        EXPECT_EQ(again.classId, best.classId);
        EXPECT_EQ(Bits(again.margin), Bits(best.margin));
    }
}

TEST(LearnedNet, KernelColumnsComeBeforeKernelRows) {
    // Layer 1 map 0 weighs only kernel column 1, row 3; layer-2 map 0 only layer-1 neuron (0, a, b) of its
    // first window; layer-3 neuron 0 only that layer-2 neuron; output 0 only layer-3 neuron 0. So output 0
    // is positive exactly when picture pixel (2a + 1, 2b + 3) is black, and output 1 stays 0.
    struct Case {
        int a;
        int b;
    };
    // Each case keeps 2a + 1 and 2b + 3 different: (1, 3), (7, 5) and (3, 11). On the diagonal the
    // transposed picture would be the same one and could not tell columns from rows.
    for (const Case c : {Case{0, 0}, Case{3, 1}, Case{1, 4}}) {
        SCOPED_TRACE(testing::Message() << c.a << "," << c.b);
        std::vector<float> table = tables::MakeZeroTable(2);
        // The column takes the larger step: column 1, row 3 is weight 1 * 5 + 3 = 8 of the kernel,
        // while a table stored rows first would have it at 16.
        table[tables::kLayer1Weights + (0 * 5 + 1) * 5 + 3] = 1.0f;
        table[tables::kLayer2Weights + size_t(((0 * 6 + 0) * 5 + c.a) * 5 + c.b)] = 1.0f;
        table[tables::kLayer3Rows + 0] = 1.0f;
        table[tables::kLayer4Rows + 0] = 1.0f;
        CTestNet net({40, 50});
        net.SetTable(table);
        ASSERT_TRUE(net.Load());
        const int column = 2 * c.a + 1;
        const int row = 2 * c.b + 3;
        for (const bool transposed : {false, true}) {
            sagacor::Image picture(29, 29, 1, 1, 255);
            picture(unsigned(transposed ? row : column), unsigned(transposed ? column : row)) = 0;
            // With the black pixel in its place, layer 1 gives tanh(1) and the sign survives the
            // later layers, so output 0 is above 0 and class 40 wins. Transposed, the weighed
            // pixel is white, output 0 turns negative and output 1 wins with its 0.
            EXPECT_EQ(Classify(net, picture, {0, 0, 29, 29}).classId, transposed ? 50 : 40) << transposed;
        }
    }
}

TEST(LearnedNet, MarginIsTheGapOfTheTwoBestOutputsCappedFromOnePointZeroFive) {
    struct Case {
        std::vector<float> outputs;
        int classId;
        float margin;
    };
    const std::vector<Case> cases = {
        {{0.3f, 0.3f, -0.2f}, 10, 0.0f}, // equal top outputs: the earlier output, margin 0
        {{0.6f, -0.5f}, 10, 0.95f},      // 1.1 is reported as 0.95
        {{0.5f, -0.5f}, 10, 1.0f},       // below 1.05 stays
        {{-0.5f, 0.6f}, 20, 0.95f},      // the best output need not be the first
        {{-0.2f, 0.1f, 0.4f}, 30, 0.4f - 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.outputs));
        std::vector<int> ids = {10, 20, 30};
        // The ids are cut to the number of outputs, because Load refuses a table whose class count
        // differs from the net's.
        ids.resize(c.outputs.size());
        CTestNet net(ids);
        const std::vector<float> table = tables::MakeOutputTable(c.outputs);
        net.SetTable(table);
        ASSERT_TRUE(net.Load());
        // The box is deliberately not 29 x 29, so the record shows that the caller's box comes
        // back and not the size of the net's input.
        const TBox box{3, 4, 12, 7};
        ExpectRecord(Classify(net, sagacor::Image(40, 40, 1, 1, 200), box), box, c.classId, c.margin);
    }
}

TEST(LearnedNet, ClassifyAllRanksProbabilitiesAndFillsOnlyTheCallersEntries) {
    const sagacor::Image page(40, 40, 1, 1, 255);
    CTestNet net({10, 20, 30});
    const std::vector<float> table = tables::MakeOutputTable(std::vector<float>{-1.0f, 0.2f, 1.0f});
    net.SetTable(table);
    ASSERT_TRUE(net.Load());
    // The entries start with probability 0.5 and distinct tags, so overwritten fields can be told
    // from untouched ones. Outputs -1, 0.2 and 1 become 0, 0.6 and 1 through (output + 1) / 2.
    sagacor::ClassProbabilities record{1, 2, 29, 29, {{0, 0.5f, 7}, {0, 0.5f, 8}, {0, 0.5f, 9}}};
    net.ClassifyAll(page, record);
    EXPECT_EQ(record.classes[0].classId, 30);
    EXPECT_EQ(record.classes[0].probability, 1.0f);
    EXPECT_EQ(record.classes[1].classId, 20);
    EXPECT_EQ(record.classes[1].probability, 0.6f);
    EXPECT_EQ(record.classes[2].classId, 10);
    EXPECT_EQ(record.classes[2].probability, 0.0f);
    EXPECT_EQ(record.classes[2].tag, 9);

    // Two entries asked of the 93-class net get the two best classes; the third integer stays.
    const std::vector<int> ids = CharacterClassIds();
    // The remaining 91 outputs tie at -0.3, so only outputs 5 and 80 can take the two entries.
    std::vector<float> outputs(ids.size(), -0.3f);
    outputs[5] = 0.9f;
    outputs[80] = 0.7f;
    CTestNet characters(ids);
    const std::vector<float> characterTable = tables::MakeOutputTable(outputs);
    characters.SetTable(characterTable);
    ASSERT_TRUE(characters.Load());
    sagacor::ClassProbabilities two{0, 0, 10, 10, {{0, 0.0f, -4}, {0, 0.0f, 12}}};
    characters.ClassifyAll(page, two);
    EXPECT_EQ(two.classes[0].classId, ids[5]);
    EXPECT_EQ(two.classes[1].classId, ids[80]);
    EXPECT_EQ(two.classes[0].probability, (0.9f + 1.0f) / 2.0f);
    EXPECT_EQ(two.classes[0].tag, -4);
    EXPECT_EQ(two.classes[1].tag, 12);
}

TEST(LearnedNet, MalformedTablesThrowAndLeaveTheNetUnloaded) {
    const std::vector<int> ids = {10, 20};
    struct Case {
        const char* what;
        std::function<void(std::vector<float>&)> spoil;
    };
    // Each entry spoils a table that has just loaded, so the exception can only come from that
    // change. NaN and 1e30 have no int value and converting them is undefined in C++, so a loader
    // has to test for them before the cast.
    const std::vector<Case> cases = {
        {"layer-3 reserved value 1", [](auto& t) { t[tables::kLayer3Header + 2] = 1.0f; }},
        {"layer-1 reserved value 1", [](auto& t) { t[tables::kLayer1Header + 8] = 1.0f; }},
        {"one float short", [](auto& t) { t.pop_back(); }},
        {"one float long", [](auto& t) { t.push_back(0.0f); }},
        {"7 layer-1 maps", [](auto& t) { t[tables::kLayer1Header] = 7.0f; }},
        {"input 30 x 30",
         [](auto& t) { t[tables::kLayer1Header + 6] = t[tables::kLayer1Header + 7] = 30.0f; }},
        {"layer-2 over 5 maps", [](auto& t) { t[tables::kLayer2Header + 5] = 5.0f; }},
        {"101 layer-3 neurons", [](auto& t) { t[tables::kLayer3Header] = 101.0f; }},
        {"3 classes for a 2-class net", [](auto& t) { t[tables::kLayer4Header] = 3.0f; }},
        {"a reserved NaN", [](auto& t) { t[tables::kLayer2Header + 8] = std::nanf(""); }},
        {"a header value past the int range", [](auto& t) { t[tables::kLayer3Header + 1] = 1e30f; }},
        {"only a header", [](auto& t) { t.resize(9); }},
    };
    const sagacor::Image page(40, 40, 1, 1, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTestNet net(ids);
        std::vector<float> table = tables::MakeConstantAnswerTable(net, 20, 0.5f);
        net.SetTable(table);
        ASSERT_TRUE(net.Load());
        EXPECT_EQ(Classify(net, page, {0, 0, 29, 29}).classId, 20);
        // Spoiled in place: a second Load of the same table fails and leaves nothing of the first.
        c.spoil(table);
        // push_back may move the vector's storage and some cases change its length, so the table
        // is handed over again before Load.
        net.SetTable(table);
        EXPECT_THROW(net.Load(), sagacor::FileReadException);
        EXPECT_FALSE(net.IsLoaded());
        sagacor::SymbolData result;
        // The table has no class 99, so a 0 afterwards proves that an unloaded net resets the
        // record instead of leaving it as it was.
        result.classId = 99;
        net.ClassifyBest(page, {0, 0, 29, 29}, result);
        ExpectRecord(result, {0, 0, 0, 0}, 0, 0.0f);
    }
    // A header value with a fraction is truncated.
    CTestNet net(ids);
    std::vector<float> table = tables::MakeZeroTable(2);
    // 6.9 becomes 6, the expected number of maps, so this table loads, whereas 7 is refused above.
    table[tables::kLayer1Header] = 6.9f;
    net.SetTable(table);
    EXPECT_TRUE(net.Load());
}

TEST(LearnedNet, WithoutATableTheNetStaysUnloaded) {
    CTestNet net({10, 20});
    // Having no table is reported by returning false. The exception is for a table that is present
    // but malformed.
    EXPECT_FALSE(net.Load());
    EXPECT_EQ(net.GetWeightCount(), 0);
    EXPECT_EQ(net.GetWeights(), nullptr);
    const std::vector<float> table = tables::MakeZeroTable(2);
    net.SetTable(table);
    // The count follows the table as soon as it is set, before Load.
    EXPECT_EQ(net.GetWeightCount(), int(table.size()));
    ASSERT_TRUE(net.Load());
    // A new table unloads the net: its layers read the old one.
    net.SetTable({});
    EXPECT_FALSE(net.IsLoaded());
    EXPECT_FALSE(net.Load());
    EXPECT_EQ(net.GetWeightCount(), 0);
}

TEST(LearnedNet, BoxesWithoutAreaOrTooLargeAreNotCut) {
    CTestNet net({10, 20});
    const std::vector<float> table = tables::MakeConstantAnswerTable(net, 20, 0.5f);
    net.SetTable(table);
    ASSERT_TRUE(net.Load());
    const sagacor::Image page(40, 40, 1, 1, 255);
    struct Case {
        TBox box;
        bool keepsBox; // else the all-zero record
        int classId;
        float margin;
    };
    // Boxes without area keep their position and size in the record but get class 0 and margin 0,
    // while the sides of 65536 and 70000 clear the whole record. In the last case columns -100 to
    // -51 lie entirely left of the page, yet the box is still classified.
    const std::vector<Case> cases = {
        {{5, 6, 0, 10}, true, 0, 0.0f},
        {{5, 6, 10, -3}, true, 0, 0.0f},
        {{5, 6, 65536, 10}, false, 0, 0.0f},
        {{5, 6, 10, 70000}, false, 0, 0.0f},
        // Far outside the page, near the int range's end: cut in 64 bits, every pixel 0.
        {{INT_MAX - 5, INT_MAX - 5, 29, 29}, true, 20, 0.5f},
        {{-100, 30, 50, 20}, true, 20, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.box.x << "," << c.box.y << " " << c.box.width << "x" << c.box.height);
        ExpectRecord(Classify(net, page, c.box), c.keepsBox ? c.box : TBox{}, c.classId, c.margin);
    }
}

TEST(LearnedNet, ConstantAnswerTablesGiveTheirClassAndExactMargin) {
    // Other tests set thresholds such as "margin 0.5 or more" through these tables, so the margin must come
    // out exactly, whichever output the class is.
    CTestNet net({97, 120, 171});
    const sagacor::Image page(50, 50, 1, 1, 255);
    // The three ids are the first, middle and last output, and the position matters because ties
    // go to the earlier output. The margins all stay below 1.05, so none of them is changed on the
    // way out.
    for (const int classId : {97, 120, 171})
        for (const float margin : {0.5f, 0.49f, 0.3f, 0.95f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << classId << " " << margin);
            const std::vector<float> table = tables::MakeConstantAnswerTable(net, classId, margin);
            net.SetTable(table);
            ASSERT_TRUE(net.Load());
            ExpectRecord(Classify(net, page, {2, 3, 40, 9}), {2, 3, 40, 9}, classId, margin);
        }
    // Margin 0: exact except for the last output, which can only lead by the smallest normal float.
    for (const int classId : {97, 120, 171}) {
        const std::vector<float> table = tables::MakeConstantAnswerTable(net, classId, 0.0f);
        net.SetTable(table);
        ASSERT_TRUE(net.Load());
        const sagacor::SymbolData data = Classify(net, page, {2, 3, 40, 9});
        EXPECT_EQ(data.classId, classId);
        // 171 is the last output and would lose a tie, so it has to be strictly ahead and its
        // margin cannot be 0. 120 can tie with 171 as long as 97 stays lower.
        EXPECT_EQ(data.margin, classId == 171 ? std::numeric_limits<float>::min() : 0.0f);
    }
    // 5 is none of the net's ids, so no output could answer with it and making the table fails.
    EXPECT_THROW(tables::MakeConstantAnswerTable(net, 5, 0.5f), std::invalid_argument);
}
