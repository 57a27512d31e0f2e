#include "score/structure/Part.h"
#include "score/structure/Score.h"
