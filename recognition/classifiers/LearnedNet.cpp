#include "recognition/classifiers/LearnedNet.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <limits>
#include <utility>

#include "recognition/classifiers/ClassifierImages.h"
#include "recognition/classifiers/Sagacor.h"
#include "recognition/classifiers/SagacorExceptions.h"
#include "recognition/classifiers/SagacorImage.h"
#include "recognition/engine/Box.h"

#include <boost/throw_exception.hpp>

// The tables are read as native floats: they are stored little-endian.
static_assert(std::endian::native == std::endian::little, "weight tables hold little-endian floats");

namespace sagacor {

namespace {

// The topology every table must declare, header value by header value (the reserved value is checked apart).
constexpr int kLayer1Header[] = {6, 13, 13, 5, 5, 1, 29, 29};
constexpr int kLayer2Header[] = {50, 5, 5, 5, 5, 6, 13, 13};
constexpr int kLayer3Neurons = 100;
constexpr int kLayer3Inputs = 1250;

// A picture value p enters layer 1 as 1 - p / 128: black (0) as 1, white (255) as -0.9921875.
constexpr float kPictureScale = 0.0078125f;
// A margin this large or larger is reported as kMarginCap.
constexpr float kMarginLimit = 1.05f;
constexpr float kMarginCap = 0.95f;

[[noreturn]] void ThrowMalformed() {
    boost::throw_exception(FileReadException());
}

void LoadConvLayer(WeightReader& reader, const int (&expected)[8], ConvLayer& layer) {
    int header[8];
    for (int& value : header)
        value = reader.TakeHeaderValue();
    const int reserved = reader.TakeHeaderValue();
    if (reserved != 0 || !std::equal(std::begin(header), std::end(header), std::begin(expected)))
        ThrowMalformed();
    layer.mapCount = header[0];
    layer.outWidth = header[1];
    layer.outHeight = header[2];
    layer.kernelWidth = header[3];
    layer.kernelHeight = header[4];
    layer.inMapCount = header[5];
    layer.inWidth = header[6];
    layer.inHeight = header[7];
    const size_t weightCount = size_t(layer.mapCount) * size_t(layer.inMapCount) * size_t(layer.kernelWidth) *
                               size_t(layer.kernelHeight);
    layer.weights = reader.Take(weightCount);
    layer.biases = reader.Take(size_t(layer.mapCount));
    if (!reader.IsOk())
        ThrowMalformed();
    const size_t mapSize = size_t(layer.outWidth) * size_t(layer.outHeight);
    layer.outputs.assign(size_t(layer.mapCount) * mapSize, 0.0f);
    layer.patches.assign(size_t(layer.inMapCount) * size_t(layer.kernelWidth) * size_t(layer.kernelHeight) *
                             layer.PatchRowLength(),
                         0.0f);
}

void LoadDenseLayer(WeightReader& reader, int neuronCount, int inputCount, DenseLayer& layer) {
    const int neurons = reader.TakeHeaderValue();
    const int inputs = reader.TakeHeaderValue();
    const int reserved = reader.TakeHeaderValue();
    if (reserved != 0 || neurons != neuronCount || inputs != inputCount)
        ThrowMalformed();
    layer.neuronCount = neurons;
    layer.inputCount = inputs;
    layer.rows = reader.Take(size_t(neurons) * (size_t(inputs) + 1));
    if (!reader.IsOk())
        ThrowMalformed();
    layer.outputs.assign(size_t(neurons), 0.0f);
}

// Four neurons' running sums, side by side; every lane is an ordinary single-precision sum of its own. No
// operation ever combines two lanes, so each neuron's sum runs over its connections in order, starting from
// 0, exactly as a sum of its own would.
constexpr size_t kLanes = ConvLayer::kLaneCount;
using Lanes = float __attribute__((vector_size(kLanes * sizeof(float))));

Lanes LoadLanes(const float* from) {
    Lanes lanes;
    __builtin_memcpy(&lanes, from, sizeof lanes);
    return lanes;
}

// Neurons of one convolution map whose sums run side by side: up to this many sets of lanes. Enough
// independent sums to keep the adders busy while each waits for its previous addition.
constexpr int kConvBlockSets = 8;

// The sums of Sets x 4 neurons of one map, whose inputs start at `patch` (one patch-table row per
// connection), over all connections in connection order; then the first `count` outputs.
template <int Sets>
void RunConvBlock(const float* weights, size_t connections, const float* patch, size_t rowLength, float bias,
                  float* out, size_t count) {
    Lanes sums[Sets] = {};
    for (size_t c = 0; c < connections; ++c, patch += rowLength) {
        const float weight = weights[c];
        // Unrolled, so that the sums stay in registers.
#pragma GCC unroll 8
        for (int s = 0; s < Sets; ++s)
            sums[s] += weight * LoadLanes(patch + size_t(s) * kLanes);
    }
    for (size_t j = 0; j < count; ++j)
        out[j] = std::tanh(bias + sums[j / kLanes][j % kLanes]);
}

using ConvBlockFunction = void (*)(const float*, size_t, const float*, size_t, float, float*, size_t);
// RunConvBlock by its number of sets, 1 .. kConvBlockSets.
constexpr ConvBlockFunction kConvBlocks[kConvBlockSets + 1] = {
    nullptr,         RunConvBlock<1>, RunConvBlock<2>, RunConvBlock<3>, RunConvBlock<4>,
    RunConvBlock<5>, RunConvBlock<6>, RunConvBlock<7>, RunConvBlock<8>};

// One convolution layer over `input`, laid out as the previous layer's outputs: map k, column x, row y at
// (k * IW + x) * IH + y. First every neuron's window is copied into the layer's patch table, row c holding
// input c of every neuron of a map, c in connection order (input map, then kernel column, then kernel row);
// every map reads the same windows. Then for each map the weights are taken in connection order and each
// product is added to the running sum of every neuron of a block, up to 32 neurons at a time: each sum keeps
// its own order in single precision.
void RunConvLayer(ConvLayer& layer, const float* input) {
    const int strideX = layer.StrideX();
    const int strideY = layer.StrideY();
    const size_t inMapSize = size_t(layer.inWidth) * size_t(layer.inHeight);
    const size_t mapSize = size_t(layer.outWidth) * size_t(layer.outHeight);
    const size_t rowLength = layer.PatchRowLength();
    const size_t connections =
        size_t(layer.inMapCount) * size_t(layer.kernelWidth) * size_t(layer.kernelHeight);
    float* row = layer.patches.data();
    for (int k = 0; k < layer.inMapCount; ++k)
        for (int u = 0; u < layer.kernelWidth; ++u)
            for (int v = 0; v < layer.kernelHeight; ++v, row += rowLength) {
                const float* window = input + size_t(k) * inMapSize + size_t(u) * size_t(layer.inHeight) + v;
                float* patch = row;
                for (int x = 0; x < layer.outWidth; ++x) {
                    const float* column = window + size_t(x * strideX) * size_t(layer.inHeight);
                    for (int y = 0; y < layer.outHeight; ++y)
                        *patch++ = column[y * strideY];
                }
            }
    const size_t setCount = rowLength / kLanes;
    for (int m = 0; m < layer.mapCount; ++m) {
        const float* weights = layer.weights.data() + size_t(m) * connections;
        const float bias = layer.biases[size_t(m)];
        float* out = layer.outputs.data() + size_t(m) * mapSize;
        for (size_t set = 0; set < setCount; set += kConvBlockSets) {
            const size_t sets = std::min(setCount - set, size_t(kConvBlockSets));
            const size_t first = set * kLanes;
            // The padding lanes past the map's last neuron are dropped.
            kConvBlocks[sets](weights, connections, layer.patches.data() + first, rowLength, bias,
                              out + first, std::min(sets * kLanes, mapSize - first));
        }
    }
}

// Sets of four neurons whose sums a fully connected layer runs side by side.
constexpr int kDenseBlockSets = 4;

// Weights of four neurons for four inputs, one row per neuron, turned so that vector i holds input i's
// weights of the four neurons.
void Transpose(Lanes& a, Lanes& b, Lanes& c, Lanes& d) {
    const Lanes ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const Lanes ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Lanes cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const Lanes cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
}

// A fully connected layer. Each neuron's weights lie in its own row of the table, so the lanes of four
// neurons are filled by reading four weights of each row and turning the 4 x 4 block; then the products are
// added input by input, so each sum runs in input order. Sixteen neurons run side by side; past the last
// neuron a block repeats the last row and drops those sums.
void RunDenseLayer(DenseLayer& layer, const float* input) {
    constexpr int kBlock = kDenseBlockSets * int(kLanes);
    const size_t rowLength = size_t(layer.inputCount) + 1;
    const int inputCount = layer.inputCount;
    for (int first = 0; first < layer.neuronCount; first += kBlock) {
        const float* rows[kBlock];
        for (int j = 0; j < kBlock; ++j)
            rows[j] = layer.rows.data() + size_t(std::min(first + j, layer.neuronCount - 1)) * rowLength;
        Lanes sums[kDenseBlockSets] = {};
        int i = 0;
        for (; i + int(kLanes) <= inputCount; i += int(kLanes)) {
            const float in0 = input[i];
            const float in1 = input[i + 1];
            const float in2 = input[i + 2];
            const float in3 = input[i + 3];
            // Unrolled, so that the sums stay in registers.
#pragma GCC unroll 4
            for (int s = 0; s < kDenseBlockSets; ++s) {
                const float* const* set = rows + s * int(kLanes);
                Lanes w0 = LoadLanes(set[0] + i);
                Lanes w1 = LoadLanes(set[1] + i);
                Lanes w2 = LoadLanes(set[2] + i);
                Lanes w3 = LoadLanes(set[3] + i);
                Transpose(w0, w1, w2, w3);
                sums[s] += w0 * in0;
                sums[s] += w1 * in1;
                sums[s] += w2 * in2;
                sums[s] += w3 * in3;
            }
        }
        for (; i < inputCount; ++i)
#pragma GCC unroll 4
            for (int s = 0; s < kDenseBlockSets; ++s) {
                const float* const* set = rows + s * int(kLanes);
                sums[s] += Lanes{set[0][i], set[1][i], set[2][i], set[3][i]} * input[i];
            }
        const int count = std::min(kBlock, layer.neuronCount - first);
        for (int j = 0; j < count; ++j)
            layer.outputs[size_t(first + j)] =
                std::tanh(rows[j][inputCount] + sums[j / int(kLanes)][j % int(kLanes)]);
    }
}

} // namespace

std::span<const float> WeightReader::Take(size_t count) {
    if (count > m_rest.size()) {
        m_ok = false;
        m_rest = {};
        return {};
    }
    std::span<const float> taken = m_rest.first(count);
    m_rest = m_rest.subspan(count);
    return taken;
}

int WeightReader::TakeHeaderValue() {
    std::span<const float> value = Take(1);
    if (value.empty())
        return -1;
    // Truncation toward zero; values outside the int range (and NaN) would make the conversion undefined.
    const float v = value[0];
    if (!(v > float(INT_MIN) && v < float(INT_MAX)))
        return -1;
    return int(v);
}

void LearnedNet::SetTable(std::span<const float> table) {
    Unload();
    m_table = table;
}

int LearnedNet::GetWeightCount() const {
    return int(std::min<size_t>(m_table.size(), size_t(INT_MAX)));
}

const float* LearnedNet::GetWeights() const {
    return m_table.empty() ? nullptr : m_table.data();
}

void LearnedNet::Unload() {
    m_loaded = false;
    m_layer1 = ConvLayer{};
    m_layer2 = ConvLayer{};
    m_layer3 = DenseLayer{};
    m_layer4 = DenseLayer{};
}

bool LearnedNet::Load() {
    // Whatever the net held goes first, so a failure below leaves it unloaded rather than half built.
    Unload();
    // The table is read through the accessors, which a net may answer from elsewhere than SetTable.
    if (GetWeightCount() <= 0 || GetWeights() == nullptr)
        return m_loaded;
    WeightReader reader(std::span<const float>(GetWeights(), size_t(GetWeightCount())));
    LoadConvLayer(reader, kLayer1Header, m_layer1);
    m_layer1.readsPicture = true;
    LoadConvLayer(reader, kLayer2Header, m_layer2);
    LoadDenseLayer(reader, kLayer3Neurons, kLayer3Inputs, m_layer3);
    LoadDenseLayer(reader, GetOutputCount(), kLayer3Neurons, m_layer4);
    if (reader.GetRemaining() != 0) {
        Unload();
        ThrowMalformed();
    }
    m_loaded = true;
    return m_loaded;
}

void LearnedNet::Forward(const Image& picture) {
    // The picture as layer 1's input map, column by column like every layer's outputs.
    const int side = kPictureSide;
    float input[kPictureSide * kPictureSide];
    for (int x = 0; x < side; ++x)
        for (int y = 0; y < side; ++y)
            input[x * side + y] = 1.0f - float(picture(unsigned(x), unsigned(y))) * kPictureScale;
    RunConvLayer(m_layer1, input);
    RunConvLayer(m_layer2, m_layer1.outputs.data());
    RunDenseLayer(m_layer3, m_layer2.outputs.data());
    RunDenseLayer(m_layer4, m_layer3.outputs.data());
}

bool LearnedNet::RunOnBox(const Image& image, const TBox& box) {
    if (!m_loaded)
        return false;
    const CImgHolder picture = CutNetPicture(image, box);
    if (!picture)
        return false;
    Forward(*picture);
    return true;
}

CImgHolder CutNetPicture(const Image& image, const TBox& box) {
    // Null for a box without area or one too large to cut.
    CImgHolder cut = CropImage(image, box);
    if (cut && (cut->width() != LearnedNet::kPictureSide || cut->height() != LearnedNet::kPictureSide))
        cut = FitToCanvas(*cut, LearnedNet::kPictureSide, LearnedNet::kPictureSide);
    return cut;
}

namespace {

// (class id, output) of every output, highest output first; equal outputs keep output order. A table
// holding NaN can make outputs NaN: they rank last, so the ordering stays strict and weak.
std::vector<std::pair<int, float>> RankOutputs(const LearnedNet& net, std::span<const float> outputs) {
    std::vector<std::pair<int, float>> ranked;
    ranked.reserve(outputs.size());
    for (size_t i = 0; i < outputs.size(); ++i)
        ranked.emplace_back(net.GetClassId(int(i)), outputs[i]);
    auto key = [](float output) {
        return std::isnan(output) ? -std::numeric_limits<float>::infinity() : output;
    };
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&key](const auto& a, const auto& b) { return key(a.second) > key(b.second); });
    return ranked;
}

} // namespace

void LearnedNet::ClassifyBest(const Image& image, const TBox& box, SymbolData& result) {
    result = SymbolData{};
    if (box.width > kMaxCutSide || box.height > kMaxCutSide || !m_loaded)
        return;
    result.x = box.x;
    result.y = box.y;
    result.width = box.width;
    result.height = box.height;
    if (!RunOnBox(image, box))
        return;
    const std::vector<std::pair<int, float>> ranked = RankOutputs(*this, GetOutputs());
    if (ranked.empty())
        return;
    float margin = ranked.size() > 1 ? std::fabs(ranked[0].second - ranked[1].second) : 0.0f;
    if (std::isnan(margin))
        margin = 0.0f;
    else if (margin >= kMarginLimit)
        margin = kMarginCap;
    result.classId = ranked[0].first;
    result.margin = margin;
}

void LearnedNet::ClassifyAll(const Image& image, ClassProbabilities& record) {
    if (!RunOnBox(image, TBox{record.x, record.y, record.width, record.height}))
        return;
    const std::vector<std::pair<int, float>> ranked = RankOutputs(*this, GetOutputs());
    const size_t count = std::min(ranked.size(), record.classes.size());
    for (size_t j = 0; j < count; ++j) {
        record.classes[j].classId = ranked[j].first;
        record.classes[j].probability = (ranked[j].second + 1.0f) / 2.0f;
    }
}

} // namespace sagacor
