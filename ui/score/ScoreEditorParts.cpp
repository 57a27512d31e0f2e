#include "ui/score/ScoreEditor.h"
