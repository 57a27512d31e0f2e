#include "ui/dialogs/FirstPageDlg.h"
