#include "recognition/symbols/LocPageHub.h"
