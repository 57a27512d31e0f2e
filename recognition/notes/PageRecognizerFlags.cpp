#include "recognition/engine/LocStaveParams.h"
#include "recognition/engine/PageRecognizer.h"

int CPageRecognizer::CountFlags(const TShortRect& /*endBox*/, bool /*up*/, TShortRect& /*flagBox*/,
                                CLocStaveParams& /*params*/) {
    return 0;
}

int CPageRecognizer::CountFlagBands(const TShortRect& /*stemBox*/, bool /*up*/, TShortRect& /*bandBox*/,
                                    CLocStaveParams& /*params*/) {
    return 0;
}
