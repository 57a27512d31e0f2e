#include "ui/dialogs/AltEndRepDlg.h"
#include "ui/dialogs/ExpressionDlg.h"
#include "ui/dialogs/TempoDlg.h"

// SKELETON: the dialogs slice replaces these with the dialogs.

bool RunTempoDialog(STempoDialogValues&) {
    return false;
}

bool RunExpressionDialog(std::string&) {
    return false;
}

bool RunAltEndingDialog(uint32_t&) {
    return false;
}
