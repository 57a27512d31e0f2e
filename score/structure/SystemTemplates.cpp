#include "score/structure/SystemTemplates.h"
