#include "ui/score/RulerBar.h"
