#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "recognition/classifiers/ClassifierImages.h"

struct TBox;

namespace sagacor {

class Image;
struct SymbolData;

// One class of a net's ranked answer: the class id, its probability (output + 1) / 2, and a further integer
// that belongs to the caller and is never written.
struct ClassProbability {
    int32_t classId = 0;
    float probability = 0.0f;
    int32_t tag = 0;
};

// What ClassifyAll reads and fills: the box, and a list the caller sizes; entry j receives the j-th best
// class. Entries beyond the net's class count are left as they are.
struct ClassProbabilities {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<ClassProbability> classes;
};

// A convolution layer: M maps of OW x OH neurons, each seeing a KW x KH window of all C input maps of
// IW x IH values. Weights and biases are views into the net's table. Neuron (m, x, y) sits at output index
// (m * OW + x) * OH + y: map by map, column by column.
struct ConvLayer {
    int mapCount = 0;
    int outWidth = 0;
    int outHeight = 0;
    int kernelWidth = 0;
    int kernelHeight = 0;
    int inMapCount = 0;
    int inWidth = 0;
    int inHeight = 0;
    // Weight of map m, input map k, kernel column u, kernel row v: ((m * C + k) * KW + u) * KH + v.
    std::span<const float> weights;
    std::span<const float> biases;
    std::vector<float> outputs;
    // Scratch of the forward pass: every neuron's input window, connection by connection (C x KW x KH rows
    // of OW x OH values, each row padded to a multiple of kLaneCount), shared by all maps.
    std::vector<float> patches;
    // Layer 1 reads the picture itself instead of a previous layer's outputs.
    bool readsPicture = false;

    // Steps between neighbouring windows; 0 when the output has one column (row).
    int StrideX() const { return outWidth > 1 ? (inWidth - kernelWidth) / (outWidth - 1) : 0; }
    int StrideY() const { return outHeight > 1 ? (inHeight - kernelHeight) / (outHeight - 1) : 0; }
    // Neurons whose sums the forward pass advances together in one vector.
    static constexpr size_t kLaneCount = 4;
    // Floats in one row of the patch table: one per neuron of a map, rounded up to whole vectors.
    size_t PatchRowLength() const {
        return (size_t(outWidth) * size_t(outHeight) + kLaneCount - 1) / kLaneCount * kLaneCount;
    }
};

// A fully connected layer. In the table each neuron's input-count weights are followed by its bias, so
// neuron n's weights start at n * (inputCount + 1) of `rows`.
struct DenseLayer {
    int neuronCount = 0;
    int inputCount = 0;
    std::span<const float> rows;
    std::vector<float> outputs;
};

// Reads a weight table front to back. Reading past the end gives nothing and clears the ok flag, so a
// short table is noticed once, after a layer's reads.
class WeightReader {
public:
    explicit WeightReader(std::span<const float> table) : m_rest(table) {}

    // The next count floats, or an empty span (and ok false) when fewer are left.
    std::span<const float> Take(size_t count);
    // The next header value: a float truncated to an integer. A value that is not a finite number in the
    // int range reads as -1, which no header accepts.
    int TakeHeaderValue();

    bool IsOk() const { return m_ok; }
    size_t GetRemaining() const { return m_rest.size(); }

private:
    std::span<const float> m_rest;
    bool m_ok = true;
};

// The picture a net reads for a box of the page image: the box cut out (CropImage) and, unless it is
// already kPictureSide square, fitted to that square (FitToCanvas). Null for a box without area or with a
// side over kMaxCutSide. Throws std::runtime_error when a cut that is not grey needs scaling.
CImgHolder CutNetPicture(const Image& image, const TBox& box);

// One trained classifier net: a 29 x 29 grey picture goes in, one score per class comes out. Every net of
// the library is a subclass with its own class list and name; all share one topology:
//   layer 1: 6 maps of 13 x 13, 5 x 5 kernels over the picture, stride 2;
//   layer 2: 50 maps of 5 x 5, 5 x 5 kernels over all 6 layer-1 maps, stride 2;
//   layer 3: 100 neurons fully connected to the 1250 layer-2 outputs;
//   layer 4: one neuron per class, fully connected to layer 3.
// The net starts unloaded. SetTable gives it its weight table and Load builds the layers from it.
class LearnedNet {
public:
    virtual ~LearnedNet() = default;

    // The table the next Load reads: little-endian IEEE floats, for each layer its header (the sizes above,
    // stored as floats, then a reserved 0), its weights and its biases; 132830 + 101 x N floats for N
    // classes. The net reads its weights in place, so the table must stay alive and unchanged while the net
    // is loaded. Giving a table unloads the net, since its layers may refer to the previous one. An empty
    // table means none.
    void SetTable(std::span<const float> table);

    // Builds the four layers from the table and answers the loaded flag. Without a table the net stays
    // unloaded and Load answers false. A malformed table (wrong length, a reserved value that is not 0,
    // header sizes other than the topology's, or a class count other than the net's) throws
    // FileReadException and leaves the net unloaded.
    virtual bool Load();
    // Best class of the box of image and the margin between the two best outputs, into result, with the
    // box. A box without area answers class 0 and margin 0; a box with a side over kMaxCutSide, or an
    // unloaded net, answers the all-zero record. Throws std::runtime_error when a cut that is not grey
    // needs scaling.
    virtual void ClassifyBest(const Image& image, const TBox& box, SymbolData& result);
    // Every class of the record's box, best first, as probabilities (output + 1) / 2 into the record's
    // list. Leaves the list as it is when the net is unloaded or the box is empty or too large.
    virtual void ClassifyAll(const Image& image, ClassProbabilities& record);

    virtual int GetOutputCount() const = 0;
    // Class id of output i, 0 outside 0 .. GetOutputCount() - 1.
    virtual int GetClassId(int i) const = 0;
    // The net's file name in the classifier data folder (a name only: tables are compiled in).
    virtual std::string GetFileName() const = 0;
    // Floats in the net's table and its start; 0 and null while the net has no table.
    virtual int GetWeightCount() const;
    virtual const float* GetWeights() const;

    bool IsLoaded() const { return m_loaded; }
    // Outputs of the last forward pass, in output order.
    std::span<const float> GetOutputs() const { return m_layer4.outputs; }

    // Side of the square picture the net reads.
    static constexpr int kPictureSide = 29;

protected:
    LearnedNet() = default;
    LearnedNet(const LearnedNet&) = default;
    LearnedNet& operator=(const LearnedNet&) = default;

    // The table SetTable gave, empty without one.
    std::span<const float> GetTable() const { return m_table; }

private:
    void Unload();
    // Cuts the box and fits it to the picture size; false when the box has no area or is too large.
    bool RunOnBox(const Image& image, const TBox& box);
    void Forward(const Image& picture);

    std::span<const float> m_table;
    ConvLayer m_layer1;
    ConvLayer m_layer2;
    DenseLayer m_layer3;
    DenseLayer m_layer4;
    bool m_loaded = false;
};

} // namespace sagacor
