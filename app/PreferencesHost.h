#pragma once

#include "score/model/DialogPropertiesManager.h"

class CQuillora4App;

// What the application lends the preferences dialogs: their window, run modally over the main window, the
// main frame's command route, and the program's steps after Apply.
class CPreferencesHost : public IPropertiesDialogHost {
public:
    explicit CPreferencesHost(CQuillora4App& app) : m_app(app) {}

    int RunModal(CDialogPropertiesManager& dialog) override;
    void SendCommandToMainFrame(uint32_t commandId) override;
    void OnPreferencesApplied() override;
    // The program's colour picker over the main window, opened on the colour; true (and the colour chosen)
    // after OK.
    bool ChooseColour(uint32_t& colour) override;
    // The PDF printer selection dialog over this system's PDF outputs.
    bool ChoosePdfPrinter(std::string& printerName) override;

private:
    CQuillora4App& m_app;
};
