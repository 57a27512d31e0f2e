#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/PageRecognizer.h"

bool CPageRecognizer::FindHeadAccidentals(std::span<TShortRect> /*boxes*/, std::span<int> /*codes*/,
                                          int /*count*/, CLocStaveParams& /*params*/) {
    return false;
}
