#include "ui/dialogs/UnifyScoreDlg.h"
