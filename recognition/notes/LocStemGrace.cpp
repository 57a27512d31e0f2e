#include "recognition/engine/LocStaveParams.h"
#include "recognition/notes/LocMgrGraceNotes.h"
#include "recognition/notes/LocStem.h"

int CLocStem::FindGraceNote(CLocMgrGraceNotes& /*grace*/, CLocStaveParams& /*params*/) {
    return 0;
}
