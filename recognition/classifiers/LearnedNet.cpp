#include "recognition/classifiers/LearnedNet.h"

namespace sagacor {

bool LearnedNet::Load() {
    // The layers are built from the weight table; without a table there is nothing to build and the loaded
    // flag keeps its value.
    return m_loaded;
}

void LearnedNet::ClassifyBest(const Image&, const TBox&, SymbolData&) {}

} // namespace sagacor
