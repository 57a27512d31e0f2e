#include "recognition/engine/LocStaveParams.h"
#include "recognition/notes/LocStem.h"

void CLocStem::MarkUsedAreas(CLocUsedArea& /*usedArea*/, int /*accidentalsOnly*/,
                             const CLocStaveParams& /*params*/) {}
