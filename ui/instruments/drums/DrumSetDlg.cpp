/*
 * Names the dialog after its template number and passes accept on to QDialog.
 */
#include "ui/instruments/drums/DrumSetDlg.h"

CDrumSetDlg::CDrumSetDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(kTemplateId));
}

CDrumSetDlg::~CDrumSetDlg() = default;

bool CDrumSetDlg::DoModal() {
    return false;
}

void CDrumSetDlg::accept() {
    QDialog::accept();
}
