#include "recognition/symbols/LocLostLocalizer.h"
