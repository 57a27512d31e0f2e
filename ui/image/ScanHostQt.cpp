/*
 * Answers the scanning layer's requests with modal Qt windows: picking a device, editing its
 * options, showing a message and waiting for a page transfer. InstallScanHost registers one host
 * object, and the layer then calls it with an opaque window handle that becomes the dialog's
 * parent. The device and option dialogs both go through RunScanDialog, which either executes them
 * or takes the answer from the installed answerer. The name of a chosen device is written to the
 * program's settings, and InstallScanHost reads it back as the default.
 */
#include "ui/image/ScanHostQt.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Quillora4App.h"
#include "image/scanning/ScanLayer.h"
#include "platform/MessageBox.h"
#include "platform/ProgressDlg.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "score/model/ProgramSettings.h"
#include "ui/image/ScanOptionsDlg.h"

namespace {

constexpr uint32_t kTextScanning = 61936;
constexpr uint32_t kTextSelectSource = 61937;
constexpr uint32_t kTextDevice = 61938;
constexpr uint32_t kTextVendor = 61939;
constexpr uint32_t kTextModel = 61940;

// Bar positions of the transfer's progress.
constexpr int32_t kProgressSteps = 1000;

// The cast is unchecked, so the handle must really stand for a QWidget. A null handle gives a
// dialog without a parent.
QWidget* ParentOf(ScanWindow window) {
    return static_cast<QWidget*>(window);
}

// Runs a dialog, or lets the scripted answerer of tests answer it by the dialog's caption: button 1 accepts
// (with the list row named by the answer's text, where the dialog has a list), anything else rejects.
bool RunScanDialog(QDialog& dialog, const std::vector<std::string>& rows,
                   const std::function<void(const std::string&)>& chooseRow) {
    // Both ways of answering are reduced to 1 for accepted and 2 for anything else, so QDialog's
    // own Rejected value (0) never leaves the lambda.
    const int result = RunDialogRequest([&] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = dialog.windowTitle().toStdString();
            question.buttons = {"OK", "Cancel"};
            question.filters = rows;
            const SUiAnswer answer = answerer->Answer(question);
            // An empty chooseRow tests false, which is how the options dialog, having no rows,
            // skips this step.
            if (answer.button == 1 && chooseRow)
                chooseRow(answer.text);
            return answer.button == 1 ? 1 : 2;
        }
        return dialog.exec() == QDialog::Accepted ? 1 : 2;
    });
    return result == 1;
}

// The progress dialog of a page transfer: Cancel stops the device at once.
class CScanProgressDlg : public CProgressDlg {
public:
    // The phase gets its length before the job runs, because the job's callback reports positions
    // within it. Shares are clamped first: 0.256 becomes step 256, and 1.2 stays at 1000.
    explicit CScanProgressDlg(IScanTransferJob& job)
        : CProgressDlg(
              [&job](CProgressDlg& dialog, void*) {
                  dialog.SetStatusText(LoadString(kTextScanning));
                  dialog.BeginPhase(kProgressSteps);
                  job.Run([&dialog](double share) {
                      dialog.SetStep(int32_t(std::clamp(share, 0.0, 1.0) * kProgressSteps));
                  });
                  return 1;
              },
              nullptr),
          m_job(job) {}

    void UserCancel() override {
        CProgressDlg::UserCancel();
        m_job.Cancel();
    }

private:
    // Held by reference, so the job must outlive the dialog.
    IScanTransferJob& m_job;
};

} // namespace

CScanSourceDlg::CScanSourceDlg(const std::vector<SScanDeviceInfo>& devices, int current, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QString::fromStdString(LoadString(kTextSelectSource)));
    auto* layout = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QString::fromStdString(LoadString(kTextDevice)),
                             QString::fromStdString(LoadString(kTextVendor)),
                             QString::fromStdString(LoadString(kTextModel))});
    for (const SScanDeviceInfo& d : devices) {
        m_list->addTopLevelItem(
            new QTreeWidgetItem({QString::fromStdString(d.name), QString::fromStdString(d.vendor),
                                 QString::fromStdString(d.model)}));
    }
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double click takes the row at once; the signal's item and column arguments are dropped.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(m_list, &QTreeWidget::itemSelectionChanged, ok,
            [this, ok] { ok->setEnabled(!m_list->selectedItems().isEmpty()); });
    layout->addWidget(buttons);
    // An index outside the list falls back to the first row: current 5 with three devices marks
    // row 0. An empty list gives -1, so no row is marked and OK stays disabled.
    const int marked = (current >= 0 && current < int(devices.size())) ? current : (devices.empty() ? -1 : 0);
    if (marked >= 0)
        m_list->setCurrentItem(m_list->topLevelItem(marked));
    ok->setEnabled(marked >= 0);
    resize(480, 260);
}

int CScanSourceDlg::GetChoice() const {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.front());
}

// Returns an index into devices, or -1 after Cancel or when the answerer names an unknown device.
// If two devices share a name, the answerer's text picks the first.
int CScanHostQt::ChooseDevice(ScanWindow window, const std::vector<SScanDeviceInfo>& devices, int current) {
    CScanSourceDlg dialog(devices, current, ParentOf(window));
    std::vector<std::string> names;
    for (const SScanDeviceInfo& d : devices)
        names.push_back(d.name);
    int chosen = -1;
    const bool ok = RunScanDialog(dialog, names, [&](const std::string& name) {
        const auto found = std::find(names.begin(), names.end(), name);
        chosen = found == names.end() ? -1 : int(found - names.begin());
    });
    if (!ok)
        return -1;
    // Without an answerer the choice is read from the list itself; the dialog is closed by now but
    // still exists, so its selection can be read.
    if (!GetUiAnswerer())
        chosen = dialog.GetChoice();
    if (chosen >= 0) {
        // Kept for the next run of the program.
        if (CQuillora4App* app = CQuillora4App::GetApp())
            app->SetSettingString(kSettingScanDevice, devices[size_t(chosen)].name);
    }
    return chosen;
}

bool CScanHostQt::EditDeviceOptions(ScanWindow window, const SScanDeviceInfo& device,
                                    IScanOptionAccess& options) {
    // The model is added only when there is a vendor; otherwise the device name alone is the
    // title.
    const std::string title = device.vendor.empty() ? device.name : device.vendor + " " + device.model;
    CScanOptionsDlg dialog(options, title, ParentOf(window));
    return RunScanDialog(dialog, {}, {});
}

int CScanHostQt::ShowMessage(ScanWindow, const std::string& text, const std::string& caption,
                             uint32_t style) {
    return MessageBoxText(text, caption, style);
}

void CScanHostQt::RunTransfer(ScanWindow, IScanTransferJob& job) {
    CScanProgressDlg dialog(job);
    dialog.RunWorker();
}

void InstallScanHost() {
    // The static object lives until the program ends, so the pointer handed over stays valid, and
    // a repeated call registers the same host again.
    static CScanHostQt host;
    SetScanHost(&host);
    if (CQuillora4App* app = CQuillora4App::GetApp()) {
        const std::string device = app->GetSettingString(kSettingScanDevice);
        // "error" is the answer of a settings store that does not hold the setting.
        if (device != "error")
            SetDefaultScanDevice(device);
    }
}
