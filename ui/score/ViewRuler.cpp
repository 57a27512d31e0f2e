#include "ui/score/ViewRuler.h"
