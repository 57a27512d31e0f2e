#include "recognition/classifiers/LearnedNet.h"

#include <boost/throw_exception.hpp>

#include "recognition/classifiers/SagacorExceptions.h"

namespace sagacor {

namespace {
// Floats of a weight table before the last layer, whose neurons take 101 floats each.
constexpr int64_t kTableFloatsBeforeOutputs = 132830;
constexpr int64_t kFloatsPerOutput = 101;
} // namespace

bool LearnedNet::Load() {
    // A failed load leaves the net unloaded whatever it was before.
    m_loaded = false;
    if (GetWeightCount() == 0)
        return false;
    if (GetWeights() == nullptr ||
        GetWeightCount() != kTableFloatsBeforeOutputs + kFloatsPerOutput * GetOutputCount())
        boost::throw_exception(FileReadException());
    m_loaded = true;
    return m_loaded;
}

void LearnedNet::ClassifyBest(const Image&, const TBox&, SymbolData&) {}

} // namespace sagacor
