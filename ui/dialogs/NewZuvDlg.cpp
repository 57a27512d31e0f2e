#include "ui/dialogs/NewZuvDlg.h"
