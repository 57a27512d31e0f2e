#include "recognition/engine/LocStaveParams.h"
#include "recognition/notes/LocStem.h"

int CLocStem::Localise(CLocStaveParams& /*params*/) {
    return 0;
}

void CLocStem::PrepareHeads(CLocStaveParams& /*params*/) {}
