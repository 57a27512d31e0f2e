#include "ui/dialogs/FormatScoreDlg.h"
