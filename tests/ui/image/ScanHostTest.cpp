/*
 * Exercises the scan dialogs and whole acquisitions against SANE's virtual test device. The
 * fixture chooses the default device and forgets remembered device options before and after a
 * test, because both are process-wide state that would leak into the next one. Dialogs are either
 * built directly and inspected through their widgets, or reached through the installed scan host,
 * where a registered answerer supplies the button and text. An acquisition returns 0 on success
 * and -1 on cancel, and a cancel also raises a flag that reading it clears.
 */
#include "ui/image/ScanHostQt.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "image/ImageSlot.h"
#include "image/PageImage.h"
#include "image/scanning/SaneDevice.h"
#include "image/scanning/ScanLayer.h"
#include "platform/UiRequests.h"
#include "platform/qt/ProgressWindow.h"
#include "tests/image/scanning/SaneTestConfig.h"
#include "ui/image/ScanOptionsDlg.h"

namespace {

// The test and pnm backends for every test.
CSaneTestConfig& SaneConfig() {
    // Built on the first call and kept for the life of the process, so the tests share one
    // configuration.
    static CSaneTestConfig config;
    return config;
}

class ScanHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        SaneConfig();
        SetDefaultScanDevice("test:0");
        ForgetScanDeviceOptions();
    }
    void TearDown() override {
        // Runs even when a failed assertion ended the test early, so a host installed by a test
        // does not outlive it.
        SetScanHost(nullptr);
        SetDefaultScanDevice("");
        ForgetScanDeviceOptions();
        // Called for its side effect: reading the flag clears it, so a cancel in one test is not
        // reported in the next.
        IsTwainCancelled();
    }
};

// Answers the scan dialogs by their captions.
class CDialogAnswerer : public IUiAnswerer {
public:
    // The destructor clears the answerer instead of restoring an earlier one, so two of these
    // should not be nested.
    CDialogAnswerer() { SetUiAnswerer(this); }
    ~CDialogAnswerer() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        questions.push_back(question);
        SUiAnswer answer;
        answer.button = button;
        answer.text = text;
        return answer;
    }
    int button = 1;
    std::string text;
    std::vector<SUiQuestion> questions;
};

TEST_F(ScanHostTest, DeviceOptionsDialogFollowsTheDevicesOptionsAndGroups) {
    // Declaration order matters: locals are destroyed in reverse, so the dialog goes before the
    // device it uses, and the device before the library.
    CSaneLibrary library;
    ASSERT_TRUE(library.IsOpen());
    CSaneDevice device;
    ASSERT_EQ(device.Open("test:0"), 0);
    CScanOptionsDlg dialog(device, "Noname frontend-tester");

    QStringList groups;
    for (QGroupBox* box : dialog.findChildren<QGroupBox*>()) {
        // The dialog has not been shown yet, so isVisible would be false for each box; isHidden
        // picks out the ones really hidden.
        if (!box->isHidden())
            groups << box->title();
    }
    EXPECT_TRUE(groups.contains("Scan Mode"));
    EXPECT_TRUE(groups.contains("Geometry"));
    EXPECT_TRUE(groups.contains("Special Options"));

    auto* mode = qobject_cast<QComboBox*>(dialog.FindControl("mode"));
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->currentText(), "Gray");
    EXPECT_NE(qobject_cast<QCheckBox*>(dialog.FindControl("hand-scanner")), nullptr);
    EXPECT_NE(qobject_cast<QPushButton*>(dialog.FindControl("print-options")), nullptr);
    // Ranges are sliders; the resolution and the frame edges among them.
    for (const char* name : {"resolution", "tl-x", "br-y"}) {
        QWidget* row = dialog.FindControl(name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_NE(row->findChild<QSlider*>(), nullptr) << name;
    }
    // The three-pass option is inactive in grey mode, and the device turns it on with the colour mode.
    ASSERT_NE(dialog.FindControl("three-pass"), nullptr);
    EXPECT_FALSE(dialog.FindControl("three-pass")->isEnabled());
    mode->setCurrentText("Color");
    // Qt sends textActivated only for a user's choice, so setting the text in code has to be
    // followed by the signal.
    emit mode->textActivated("Color");
    QApplication::processEvents();
    EXPECT_TRUE(dialog.FindControl("three-pass")->isEnabled());
    // Looked up afresh instead of through the old pointer, so the check also holds if the change
    // of mode rebuilt the controls.
    EXPECT_EQ(qobject_cast<QComboBox*>(dialog.FindControl("mode"))->currentText(), "Color");

    dialog.resize(460, 640);
    dialog.show();
    QApplication::processEvents();
    ASSERT_TRUE(dialog.grab().save(QString(QUILLORA_BUILD_DIR) + "/scan_options_dialog.png"));
}

TEST_F(ScanHostTest, SourceListShowsNameVendorAndModelAndMarksTheCurrentDevice) {
    const std::vector<SScanDeviceInfo> devices = {{"pnm:0", "Noname", "PNM file reader", "virtual device"},
                                                  {"test:1", "Noname", "frontend-tester", "virtual device"}};
    CScanSourceDlg dialog(devices, 1);
    QTreeWidget* list = dialog.GetList();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(0), "test:1");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "Noname");
    EXPECT_EQ(list->topLevelItem(1)->text(2), "frontend-tester");
    EXPECT_EQ(dialog.GetChoice(), 1);
    dialog.show();
    QApplication::processEvents();
    ASSERT_TRUE(dialog.grab().save(QString(QUILLORA_BUILD_DIR) + "/scan_source_dialog.png"));

    // Through the host, answered by script.
    CDialogAnswerer answerer;
    answerer.text = "test:1";
    InstallScanHost();
    // The choice must replace the default set by the fixture: test:0 before the call, test:1 after
    // it.
    EXPECT_EQ(SelectScanSource(nullptr), 0);
    ASSERT_EQ(answerer.questions.size(), 1u);
    EXPECT_EQ(answerer.questions[0].caption, "Select Source");
    EXPECT_EQ(answerer.questions[0].filters.size(), 4u);
    EXPECT_EQ(GetDefaultScanDevice(), "test:1");
}

TEST_F(ScanHostTest, TransferRunsUnderTheProgressWindowAndCancelStopsTheDevice) {
    CQtProgressWindowFactory windows;
    CProgressDlg::SetWindowFactory(&windows);
    InstallScanHost();

    // A quick page first: the window host brings it back whole.
    AddScanCapRequest(kScanRequestXResolution, 50);
    AddScanCapRequest(kScanRequestYResolution, 50);
    ImageSlot slot = nullptr;
    // The second argument decides about the options dialog: 0 scans straight away, while the last
    // test passes 1 and is asked one question.
    ASSERT_EQ(AcquireToSlot(nullptr, 0, &slot, 1, 0), 0) << ScannerNotReadyText();
    EXPECT_TRUE(SlotHasImage(slot));
    FreeSlot(&slot);

    // A slow page (the device waits after each buffer): Cancel in the progress window ends it.
    RememberScanDeviceOption("test:0", "read-delay", "1");
    RememberScanDeviceOption("test:0", "read-delay-duration", "200000");
    AddScanCapRequest(kScanRequestXResolution, 300);
    AddScanCapRequest(kScanRequestYResolution, 300);
    // A wide frame at 300 instead of 50 means far more data and so more delayed buffers, which
    // gives the poll time to click.
    SetScanFrame(0, 0, 32767, 32767);
    bool clicked = false;
    QTimer poll;
    // AcquireToSlot blocks this function, so the click has to come from a timer, which fires only
    // while the transfer keeps events running. Early ticks may find no window yet, and the flag
    // limits the test to one click.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (CProgressWindow* window = CProgressWindow::Current(); window && !clicked) {
            clicked = true;
            window->GetCancelButton()->click();
        }
    });
    poll.start(50);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(AcquireToSlot(nullptr, 0, &slot, 1, 0), -1);
    const auto took = std::chrono::steady_clock::now() - started;
    poll.stop();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(IsTwainCancelled(), 1);
    EXPECT_EQ(IsTwainCancelled(), 0);
    // Far sooner than the whole slow page would take.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(took).count(), 20);
    // The factory is a local of this test, so the pointer to it must not stay registered after the
    // return.
    CProgressDlg::SetWindowFactory(nullptr);
}

TEST_F(ScanHostTest, CancelInTheDeviceOptionsDialogCancelsTheScan) {
    CDialogAnswerer answerer;
    answerer.button = 2;
    InstallScanHost();
    ImageSlot slot = nullptr;
    EXPECT_EQ(AcquireToSlot(nullptr, 1, &slot, 1, 0), -1);
    ASSERT_EQ(answerer.questions.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the caption's
    // prefix and leaves the rest open.
    EXPECT_EQ(answerer.questions[0].caption.rfind("Scanner Options", 0), 0u);
    EXPECT_EQ(IsTwainCancelled(), 1);
    answerer.button = 1;
    // The same host scans again with OK, which shows that a cancel does not block the next
    // acquisition.
    EXPECT_EQ(AcquireToSlot(nullptr, 1, &slot, 1, 0), 0);
    FreeSlot(&slot);
}

} // namespace
