#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "image/scanning/ScanHost.h"

class QTreeWidget;

// The scan host of the program: the scanning layer's device list, the device's options, its message boxes
// and the wait while a page is transferred, as Qt windows on the user-interface thread.
class CScanHostQt : public IScanHost {
public:
    int ChooseDevice(ScanWindow window, const std::vector<SScanDeviceInfo>& devices, int current) override;
    bool EditDeviceOptions(ScanWindow window, const SScanDeviceInfo& device,
                           IScanOptionAccess& options) override;
    int ShowMessage(ScanWindow window, const std::string& text, const std::string& caption,
                    uint32_t style) override;
    void RunTransfer(ScanWindow window, IScanTransferJob& job) override;
};

// Installs the program's scan host (once) and hands the scanner chosen in an earlier run, kept in the
// program's settings, to the scanning layer.
void InstallScanHost();

// "Select Source": the devices with their vendor and model; OK takes the selected one.
class CScanSourceDlg : public QDialog {
    Q_OBJECT
public:
    CScanSourceDlg(const std::vector<SScanDeviceInfo>& devices, int current, QWidget* parent = nullptr);
    // The selected row, or -1.
    int GetChoice() const;
    QTreeWidget* GetList() const { return m_list; }

private:
    QTreeWidget* m_list = nullptr;
};
