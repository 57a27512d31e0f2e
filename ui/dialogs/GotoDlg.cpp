#include "ui/dialogs/GotoDlg.h"
