#include "image/scanning/ScanLayer.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/ImagePixels.h"
#include "image/ImageSlot.h"
#include "image/PageImage.h"
#include "image/scanning/ScanHost.h"
#include "image/scanning/ScanOptionRules.h"
#include "image/scanning/ScanPageAssembler.h"
#include "platform/MessageBox.h"
#include "tests/image/scanning/SaneTestConfig.h"

namespace {

// A host that answers by script and records what the layer showed.
class CRecordingHost : public IScanHost {
public:
    int ChooseDevice(ScanWindow, const std::vector<SScanDeviceInfo>& devices, int current) override {
        listed = devices;
        markedCurrent = current;
        for (size_t i = 0; i < devices.size(); ++i) {
            if (devices[i].name == choose)
                return int(i);
        }
        return -1;
    }
    bool EditDeviceOptions(ScanWindow, const SScanDeviceInfo& device, IScanOptionAccess& options) override {
        optionsShownFor = device.name;
        if (editOptions)
            editOptions(options);
        return scanFromOptions;
    }
    int ShowMessage(ScanWindow, const std::string& text, const std::string& caption, uint32_t) override {
        messages.push_back(text);
        captions.push_back(caption);
        return MessageBoxResult::Ok;
    }
    void RunTransfer(ScanWindow, IScanTransferJob& job) override {
        ++transfers;
        job.Run([this](double share) { lastProgress = share; });
    }

    std::string choose;
    std::vector<SScanDeviceInfo> listed;
    int markedCurrent = -2;
    std::string optionsShownFor;
    std::function<void(IScanOptionAccess&)> editOptions;
    bool scanFromOptions = true;
    std::vector<std::string> messages, captions;
    int transfers = 0;
    double lastProgress = -1.0;
};

// Every test starts with no host, no chosen device, no remembered options and no pending requests.
class ScanLayerTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        SetScanHost(nullptr);
        SetDefaultScanDevice("");
        ForgetScanDeviceOptions();
        ResetRequestedScanFrame();
        // An acquisition without a slot output does nothing; the requests are emptied by acquisitions only.
        while (!GetScanCapRequests().empty()) {
            ImageSlot slot = nullptr;
            CSaneTestConfig none("");
            AcquireToSlot(nullptr, 0, &slot, 1, 0);
        }
        IsTwainCancelled();
    }

    // Scans one page from the test backend's first device.
    static ImageSlot ScanTestPage(int grey, int show = 0) {
        SetDefaultScanDevice("test:0");
        ImageSlot slot = nullptr;
        EXPECT_EQ(AcquireToSlot(nullptr, show, &slot, grey, 0), 0) << ScannerNotReadyText();
        return slot;
    }

    static PageImage* PageOf(ImageSlot slot) { return slot ? *slot : nullptr; }
};

TEST_F(ScanLayerTest, GreyScanAtRequestedResolutionKeepsTheDevicesPageSize) {
    CSaneTestConfig config;
    AddScanCapRequest(kScanRequestXResolution, 100);
    AddScanCapRequest(kScanRequestYResolution, 100);
    ImageSlot slot = ScanTestPage(1);
    ASSERT_TRUE(SlotHasImage(slot));
    EXPECT_TRUE(GetScanCapRequests().empty());
    PageImage* page = PageOf(slot);
    EXPECT_EQ(GetImageBitCount(page), 8);
    EXPECT_EQ(GetXDpi(page), 100);
    EXPECT_EQ(GetYDpi(page), 100);
    // The test device's frame is 80 x 100 mm by default: 315 x 394 pixels at 100 dpi, give or take a pixel.
    int32_t w = 0, h = 0;
    GetImageSize(page, &w, &h);
    EXPECT_NEAR(w, 80 / 25.4 * 100, 1.0);
    EXPECT_NEAR(h, 100 / 25.4 * 100, 1.0);
    EXPECT_EQ(GetTwainState(), kTwainNothingLoaded);
    FreeSlot(&slot);
}

TEST_F(ScanLayerTest, BlackAndWhiteScanGivesABilevelPageWithInkSet) {
    CSaneTestConfig config;
    AddScanCapRequest(kScanRequestXResolution, 300);
    AddScanCapRequest(kScanRequestYResolution, 300);
    AddScanCapRequest(kScanRequestBitDepth, 1);
    ImageSlot slot = ScanTestPage(0);
    ASSERT_TRUE(SlotHasImage(slot));
    PageImage* page = PageOf(slot);
    EXPECT_EQ(GetImageBitCount(page), 1);
    EXPECT_EQ(GetXDpi(page), 300);
    // The test device's default picture is solid black: every pixel is ink, the majority, so the normal
    // form keeps it set.
    EXPECT_DOUBLE_EQ(GetSetPixelFraction(page), 1.0);
    FreeSlot(&slot);
}

TEST_F(ScanLayerTest, OneInchFrameGivesAboutOneHundredPixelsAtOneHundredDpi) {
    CSaneTestConfig config;
    AddScanCapRequest(kScanRequestXResolution, 100);
    AddScanCapRequest(kScanRequestYResolution, 100);
    SetScanFrame(0.5, 0.5, 1.5, 1.5);
    double l = 0, t = 0, r = 0, b = 0;
    GetRequestedScanFrame(&l, &t, &r, &b);
    EXPECT_EQ((std::vector<double>{l, t, r, b}), (std::vector<double>{0.5, 0.5, 1.5, 1.5}));
    ImageSlot slot = ScanTestPage(1);
    ASSERT_TRUE(SlotHasImage(slot));
    int32_t w = 0, h = 0;
    GetImageSize(PageOf(slot), &w, &h);
    EXPECT_NEAR(w, 100, 3);
    EXPECT_NEAR(h, 100, 3);
    FreeSlot(&slot);
}

TEST_F(ScanLayerTest, WithoutAnyDeviceNothingIsKeptAndTheCallerSaysNotReadyOnce) {
    CSaneTestConfig config("");
    CRecordingHost host;
    SetScanHost(&host);
    EXPECT_EQ(IsTwainInstalled(), 1);
    ImageSlot slot = reinterpret_cast<ImageSlot>(&host); // anything: the call must clear it
    EXPECT_EQ(AcquireToSlot(nullptr, 0, &slot, 1, 0), -1);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(IsTwainCancelled(), 0);
    EXPECT_TRUE(host.messages.empty()); // the layer itself shows nothing for a missing device
    EXPECT_EQ(ReportScannerNotReady(nullptr, MessageBoxStyle::Ok), MessageBoxResult::Ok);
    EXPECT_EQ(host.messages, std::vector<std::string>{"Scanner not ready."});
    EXPECT_EQ(host.transfers, 0);
}

TEST_F(ScanLayerTest, CancelInTheDeviceOptionsLeavesNoPageAndReadsCancelledOnce) {
    CSaneTestConfig config;
    CRecordingHost host;
    host.scanFromOptions = false;
    SetScanHost(&host);
    SetDefaultScanDevice("test:1");
    ImageSlot slot = nullptr;
    EXPECT_EQ(AcquireToSlot(nullptr, 1, &slot, 1, 0), -1);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(host.optionsShownFor, "test:1");
    EXPECT_EQ(host.transfers, 0);
    EXPECT_EQ(IsTwainCancelled(), 1);
    EXPECT_EQ(IsTwainCancelled(), 0);
}

TEST_F(ScanLayerTest, DeviceFailureDuringTheTransferGivesNoPageAndTheLibrarysText) {
    CSaneTestConfig config;
    CRecordingHost host;
    SetScanHost(&host);
    const auto file = config.Folder() / "page.pgm";
    std::ofstream(file, std::ios::binary) << "P5\n4 2\n255\n" << std::string(8, '\x80');
    RememberScanDeviceOption("pnm:0", "filename", file.string());
    RememberScanDeviceOption("pnm:0", "status-jammed", "1");
    ImageSlot slot = nullptr;
    SetDefaultScanDevice("pnm:0");
    EXPECT_EQ(AcquireToSlot(nullptr, 0, &slot, 1, 0), -1);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(IsTwainCancelled(), 0);
    EXPECT_EQ(ScannerNotReadyText(), "Scanner not ready.\nDocument feeder jammed");
}

} // namespace
