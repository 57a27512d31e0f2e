#include "app/PreferencesHost.h"

#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "ui/dialogs/PropertiesDialog.h"
#include "ui/dialogs/SelectPDFPrinterDlg.h"

int CPreferencesHost::RunModal(CDialogPropertiesManager& dialog) {
    CPropertiesDialog window(dialog, m_app.GetMainFrame());
    return window.exec();
}

void CPreferencesHost::SendCommandToMainFrame(uint32_t commandId) {
    if (CMainFrame* frame = m_app.GetMainFrame())
        frame->RouteCommand(commandId);
}

void CPreferencesHost::OnPreferencesApplied() {
    m_app.OnPreferencesApplied();
}

bool CPreferencesHost::ChooseColour(uint32_t& /*colour*/) {
    return false;
}

bool CPreferencesHost::ChoosePdfPrinter(std::string& printerName) {
    return AskPdfPrinterName(CQuillora4App::FillPrinterList(), printerName, m_app.GetMainFrame());
}
