#include "ui/dialogs/ConfigPDFExportDlg.h"
