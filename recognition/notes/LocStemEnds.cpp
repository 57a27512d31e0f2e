#include "recognition/engine/LocStaveParams.h"
#include "recognition/notes/LocStem.h"

int CLocStem::RefineStemEnds(CLocStaveParams& /*params*/, bool /*compare*/) {
    return 0;
}
