#include "ui/dialogs/BracketDlg.h"
