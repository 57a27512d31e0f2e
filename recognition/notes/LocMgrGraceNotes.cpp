#include "recognition/notes/LocMgrGraceNotes.h"
