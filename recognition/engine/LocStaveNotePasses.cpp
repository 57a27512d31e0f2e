#include "recognition/engine/LocStave.h"
