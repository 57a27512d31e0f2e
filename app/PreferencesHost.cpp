/*
 * Answers the preferences dialogs' requests by passing them to the main window, the application
 * object or a modal dialog over the main window.
 */
#include "app/PreferencesHost.h"

#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "ui/dialogs/PropertiesDialog.h"
#include "ui/dialogs/SelectPDFPrinterDlg.h"
#include "ui/instruments/QLColorDlg.h"

int CPreferencesHost::RunModal(CDialogPropertiesManager& dialog) {
    CPropertiesDialog window(dialog, m_app.GetMainFrame());
    return window.exec();
}

void CPreferencesHost::SendCommandToMainFrame(uint32_t commandId) {
    // Without a main window the command is dropped.
    if (CMainFrame* frame = m_app.GetMainFrame())
        frame->RouteCommand(commandId);
}

void CPreferencesHost::OnPreferencesApplied() {
    m_app.OnPreferencesApplied();
}

bool CPreferencesHost::ChooseColour(uint32_t& colour) {
    CQLColorDlg dialog(colour, 0, m_app.GetMainFrame());
    // With any result but 1 the caller's colour stays as it was.
    if (dialog.DoModal() != 1)
        return false;
    colour = dialog.GetColor();
    return true;
}

bool CPreferencesHost::ChoosePdfPrinter(std::string& printerName) {
    return AskPdfPrinterName(CQuillora4App::FillPrinterList(), printerName, m_app.GetMainFrame());
}
