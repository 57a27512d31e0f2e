#pragma once

#include <QDialog>
#include <string>
#include <vector>

class IScanOptionAccess;
class QVBoxLayout;
class QWidget;
struct SScanOption;

// The device's own options before a scan, made from the options the device describes: a check box for a
// yes/no option, a slider for a range, a combo box for a list, a spin box for a free number, a line for a
// free text and a push button for an action, in group boxes as the device groups them. Every change goes to
// the device at once; when the device says other options changed with it, the dialog reads them all again.
// "Scan" accepts, Cancel rejects.
class CScanOptionsDlg : public QDialog {
    Q_OBJECT
public:
    CScanOptionsDlg(IScanOptionAccess& options, const std::string& deviceTitle, QWidget* parent = nullptr);

    // Reads the options again and rebuilds the controls.
    void Rebuild();
    // The control made for the option with that name (its object name), or null.
    QWidget* FindControl(const std::string& optionName) const;

private:
    QWidget* MakeControl(const SScanOption& option);
    // The answer of a change: schedules a rebuild, since the device may have changed this value or others.
    void AfterChange(int answer);

    IScanOptionAccess& m_options;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    bool m_rebuildPending = false;
};
