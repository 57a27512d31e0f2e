#include "recognition/notes/LocStem.h"
