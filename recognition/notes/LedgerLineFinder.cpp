#include "recognition/notes/LedgerLineFinder.h"
