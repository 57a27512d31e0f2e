#include "image/scanning/ScanLayer.h"

#include <algorithm>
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
#include "image/scanning/SaneDevice.h"
#include "image/scanning/ScanFrame.h"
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
        stateInOptions = GetTwainState();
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
        stateBeforeTransfer = GetTwainState();
        job.Run([this](double share) {
            lastProgress = share;
            stateWhileReading = GetTwainState();
        });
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
    int32_t stateInOptions = 0, stateBeforeTransfer = 0, stateWhileReading = 0;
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

TEST_F(ScanLayerTest, PnmDeviceReadsTheFileNamedInItsRememberedOptions) {
    CSaneTestConfig config;
    // A 10 x 4 bitmap, 1 = black: ink in the first two columns of every row, the rest paper.
    const auto file = config.Folder() / "page.pbm";
    {
        std::ofstream out(file, std::ios::binary);
        out << "P4\n10 4\n";
        for (int row = 0; row < 4; ++row)
            out << '\xC0' << '\x00';
    }
    RememberScanDeviceOption("pnm:0", "filename", file.string());
    SetDefaultScanDevice("pnm:0");
    ImageSlot slot = nullptr;
    ASSERT_EQ(AcquireToSlot(nullptr, 0, &slot, 0, 0), 0) << ScannerNotReadyText();
    PageImage* page = PageOf(slot);
    int32_t w = 0, h = 0;
    GetImageSize(page, &w, &h);
    ASSERT_EQ(GetImageBitCount(page), 1);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(GetXDpi(page), 300);
    // Ink came in as set bits; being the minority it is cleared by the normal form, which sets the paper.
    for (int32_t row = 0; row < 4; ++row) {
        const uint8_t* bits = GetImageRow(page, row);
        EXPECT_EQ(bits[0], 0x3F) << row;
        EXPECT_EQ(bits[1] & 0xC0, 0xC0) << row;
    }
    FreeSlot(&slot);
}

TEST_F(ScanLayerTest, BlackAndWhiteScanFromAGreyOnlyDeviceIsBinarised) {
    CSaneTestConfig config;
    const auto file = config.Folder() / "halves.pgm";
    // Left half black, right half white.
    std::ofstream(file, std::ios::binary)
        << "P5\n8 2\n255\n"
        << std::string(4, '\0') << std::string(4, '\xFF') << std::string(4, '\0') << std::string(4, '\xFF');
    RememberScanDeviceOption("pnm:0", "filename", file.string());
    SetDefaultScanDevice("pnm:0");
    ImageSlot slot = nullptr;
    ASSERT_EQ(AcquireToSlot(nullptr, 0, &slot, 0, 0), 0) << ScannerNotReadyText();
    EXPECT_EQ(GetImageBitCount(*slot), 1);
    EXPECT_EQ(GetImageRow(*slot, 1)[0], 0xF0); // the black half is the ink
    FreeSlot(&slot);
}

TEST_F(ScanLayerTest, ChosenDeviceThatDoesNotOpenIsNotReplacedByAnother) {
    CSaneTestConfig config;
    SetDefaultScanDevice("test:9");
    ImageSlot slot = nullptr;
    EXPECT_EQ(AcquireToSlot(nullptr, 0, &slot, 1, 0), -1);
    EXPECT_EQ(TwainErrorCode(), kTwainErrorManager);
    EXPECT_EQ(TwainErrorText(TwainErrorCode()), "Source Manager operation failed");
    EXPECT_EQ(ScannerNotReadyText(), "Scanner not ready.\nInvalid argument");
}

TEST_F(ScanLayerTest, DeviceThatCannotStartAPageShowsTheErrorBoxOnce) {
    CSaneTestConfig config;
    CRecordingHost host;
    SetScanHost(&host);
    // The file device cannot start a page from a file that is not there.
    RememberScanDeviceOption("pnm:0", "filename", (config.Folder() / "missing.pgm").string());
    SetDefaultScanDevice("pnm:0");
    ImageSlot slot = nullptr;
    EXPECT_EQ(AcquireToSlot(nullptr, 0, &slot, 1, 0), -1);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(TwainErrorCode(), kTwainErrorSource);
    EXPECT_EQ(IsTwainCancelled(), 0);
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"Failed to enable Data Source.\nDataSource operation failed\n"
                                       "RC:   TWRC_FAILURE\nCC:   Invalid argument"});
    EXPECT_EQ(host.captions, std::vector<std::string>{"TWAIN Error"});
    EXPECT_EQ(ScannerNotReadyText(), "Scanner not ready.\nInvalid argument");
}

TEST_F(ScanLayerTest, ColourFrameIsMadeGrey) {
    CSaneTestConfig config;
    RememberScanDeviceOption("test:0", "mode", "Color");
    RememberScanDeviceOption("test:0", "test-picture", "Color pattern");
    AddScanCapRequest(kScanRequestXResolution, 50);
    AddScanCapRequest(kScanRequestYResolution, 50);
    ImageSlot slot = ScanTestPage(1);
    ASSERT_TRUE(SlotHasImage(slot));
    EXPECT_EQ(GetImageType(*slot), kImageGrey);
    EXPECT_FALSE(IsSlotImageUniform(slot));
    FreeSlot(&slot);
}

TEST_F(ScanLayerTest, BrightnessRequestIsMappedOntoTheDevicesRange) {
    CSaneTestConfig config;
    const auto file = config.Folder() / "grey.pgm";
    std::ofstream(file, std::ios::binary) << "P5\n4 1\n255\n" << std::string(4, '\x80');
    RememberScanDeviceOption("pnm:0", "filename", file.string());
    SetDefaultScanDevice("pnm:0");
    const auto scanWithBrightness = [](int32_t level) {
        AddScanCapRequest(kScanRequestBrightness, level);
        ImageSlot slot = nullptr;
        EXPECT_EQ(AcquireToSlot(nullptr, 0, &slot, 1, 0), 0) << ScannerNotReadyText();
        const int value = SlotHasImage(slot) ? GetImageRow(*slot, 0)[0] : -1;
        FreeSlot(&slot);
        return value;
    };
    // The device's own range is -100..100: the neutral level leaves the grey, the ends push it out.
    EXPECT_EQ(scanWithBrightness(0), 0x80);
    EXPECT_GT(scanWithBrightness(1000), 0x80);
    EXPECT_LT(scanWithBrightness(-1000), 0x80);
}

TEST_F(ScanLayerTest, WholePageFrameIsClampedToTheDevicesBed) {
    CSaneTestConfig config;
    AddScanCapRequest(kScanRequestXResolution, 100);
    AddScanCapRequest(kScanRequestYResolution, 100);
    SetScanFrame(0, 0, 32767, 32767);
    ImageSlot slot = ScanTestPage(1);
    int32_t w = 0, h = 0;
    GetImageSize(PageOf(slot), &w, &h);
    // The test device's bed is 200 x 200 mm.
    EXPECT_NEAR(w, 200 / 25.4 * 100, 1.0);
    EXPECT_NEAR(h, 200 / 25.4 * 100, 1.0);
    FreeSlot(&slot);
}

TEST_F(ScanLayerTest, PageOfUnknownHeightIsReadToItsEnd) {
    CSaneTestConfig config;
    RememberScanDeviceOption("test:0", "hand-scanner", "1");
    AddScanCapRequest(kScanRequestXResolution, 100);
    AddScanCapRequest(kScanRequestYResolution, 100);
    ImageSlot slot = ScanTestPage(1);
    int32_t w = 0, h = 0;
    GetImageSize(PageOf(slot), &w, &h);
    // A hand scanner of the test device is 11 cm wide.
    EXPECT_NEAR(w, 110 / 25.4 * 100, 1.0);
    EXPECT_GT(h, 0);
    FreeSlot(&slot);
}

TEST_F(ScanLayerTest, OptionsSetInTheDeviceDialogAreUsedAndRemembered) {
    CSaneTestConfig config;
    CRecordingHost host;
    SetScanHost(&host);
    host.editOptions = [](IScanOptionAccess& access) {
        for (const SScanOption& option : access.ReadOptions()) {
            if (option.name == "test-picture") {
                EXPECT_EQ(option.constraint, EScanConstraint::StringList);
                EXPECT_GE(access.SetText(option.index, "Solid white"), 0);
            }
        }
    };
    ImageSlot slot = ScanTestPage(1, 1);
    ASSERT_TRUE(SlotHasImage(slot));
    EXPECT_GT(host.transfers, 0);
    EXPECT_DOUBLE_EQ(host.lastProgress, 1.0);
    // The session's states: the device enabled while its options are shown and until the page starts, then
    // transferring.
    EXPECT_EQ(host.stateInOptions, kTwainSourceEnabled);
    EXPECT_EQ(host.stateBeforeTransfer, kTwainSourceEnabled);
    EXPECT_EQ(host.stateWhileReading, kTwainTransferring);
    EXPECT_EQ(GetTwainState(), kTwainNothingLoaded);
    EXPECT_EQ(GetImageRow(*slot, 0)[0], 255);
    FreeSlot(&slot);
    // The next scan, without the dialog, keeps the white picture.
    slot = ScanTestPage(1);
    EXPECT_EQ(GetImageRow(*slot, 0)[0], 255);
    FreeSlot(&slot);
}

TEST_F(ScanLayerTest, SelectScanSourceListsTheDevicesAndKeepsTheChoice) {
    CSaneTestConfig config;
    EXPECT_EQ(SelectScanSource(nullptr), 0); // no host: nothing chosen
    EXPECT_EQ(GetDefaultScanDevice(), "");
    CRecordingHost host;
    SetScanHost(&host);
    host.choose = "test:1";
    EXPECT_EQ(SelectScanSource(nullptr), 0);
    EXPECT_EQ(GetDefaultScanDevice(), "test:1");
    ASSERT_EQ(host.listed.size(), 4u);
    EXPECT_EQ(host.markedCurrent, -1);
    for (const SScanDeviceInfo& d : host.listed)
        EXPECT_FALSE(d.vendor.empty() || d.model.empty()) << d.name;
    host.choose.clear(); // cancelled: the choice stays
    SelectScanSource(nullptr);
    EXPECT_EQ(host.listed[size_t(host.markedCurrent)].name, "test:1");
    EXPECT_EQ(GetDefaultScanDevice(), "test:1");
}

// Test configurations one after another, and one inside another, are each the one the library reads while
// they live: the library itself keeps the first configuration folder it sees for the whole program.
TEST(SaneTestConfigTest, EachConfigurationIsReadWhileItLives) {
    const auto deviceNames = [] {
        CSaneLibrary sane;
        std::vector<SScanDeviceInfo> devices;
        EXPECT_TRUE(sane.IsOpen());
        EXPECT_EQ(sane.ListDevices(devices), 0);
        std::vector<std::string> names;
        for (const SScanDeviceInfo& device : devices)
            names.push_back(device.name);
        std::sort(names.begin(), names.end()); // the library's order is not the configuration's
        return names;
    };
    const std::vector<std::string> testAndPnm = {"pnm:0", "pnm:1", "test:0", "test:1"};
    for (int round = 0; round < 2; ++round) {
        {
            CSaneTestConfig config;
            EXPECT_EQ(deviceNames(), testAndPnm) << "round " << round;
        }
        {
            CSaneTestConfig none("");
            EXPECT_TRUE(deviceNames().empty()) << "round " << round;
        }
    }
    CSaneTestConfig three("test\n", "number_of_devices 3\n");
    {
        CSaneTestConfig inner("pnm\n");
        EXPECT_EQ(deviceNames(), (std::vector<std::string>{"pnm:0", "pnm:1"}));
    }
    EXPECT_EQ(deviceNames(), (std::vector<std::string>{"test:0", "test:1", "test:2"}));
}

// Nearest allowed values of a request, the rule every capability request goes through.
TEST(ScanOptionRulesTest, NearestValueOnListsAndRanges) {
    const auto list = [](std::vector<double> numbers) {
        SScanOption o;
        o.constraint = EScanConstraint::NumberList;
        o.numbers = std::move(numbers);
        return o;
    };
    const auto range = [](double low, double high, double quant) {
        SScanOption o;
        o.constraint = EScanConstraint::Range;
        o.minimum = low;
        o.maximum = high;
        o.quant = quant;
        return o;
    };
    const struct {
        double request;
        SScanOption option;
        double expected;
    } cases[] = {
        {250, list({200, 300}), 200}, // first of two equally near values
        {250, list({300, 200}), 300},      {260, list({75, 150, 300, 600}), 300},
        {250, range(50, 600, 0), 250},     {250, range(300, 1200, 0), 300},
        {1300, range(300, 1200, 0), 1200}, {263, range(50, 600, 25), 275}, // steps counted from the minimum
        {99, range(0, 100, 30), 90}, // the nearest step past the maximum falls back inside
        {250, SScanOption{}, 250},   // no constraint
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(NearestScanValue(c.request, c.option), c.expected) << c.request;

    // Brightness and contrast levels of -1000..1000 spread over the device's own span.
    EXPECT_DOUBLE_EQ(MapLevelOntoOption(0, range(-100, 100, 1)), 0);
    EXPECT_DOUBLE_EQ(MapLevelOntoOption(-250, range(0, 255, 1)), 96);
    EXPECT_DOUBLE_EQ(MapLevelOntoOption(1000, list({0, 50, 100})), 100);
    EXPECT_DOUBLE_EQ(MapLevelOntoOption(5000, range(-100, 100, 0)), 100);
}

TEST(ScanPageAssemblerTest, AnnouncedParametersAreCheckedBeforeAnythingIsAllocated) {
    using F = EScanFrameFormat;
    using C = EScanFrameCheck;
    const struct {
        SScanFrameParameters p;
        EScanFrameCheck expected;
    } cases[] = {
        {{F::Grey, true, 10, 10, 5, 8}, C::Ok},
        {{F::Grey, true, 2, 10, 5, 1}, C::Ok},
        {{F::Rgb, true, 30, 10, 5, 8}, C::Ok},
        {{F::Grey, true, 10, 10, -1, 8}, C::Ok}, // height unknown
        {{F::Grey, true, 0, 0, 5, 8}, C::BadSize},
        {{F::Grey, true, 10, 10, 0, 8}, C::BadSize},
        {{F::Grey, true, 10, 10, -2, 8}, C::BadSize},
        {{F::Grey, true, 12, 10, 5, 8}, C::BadBytesPerLine},
        {{F::Grey, true, 1, 10, 5, 1}, C::BadBytesPerLine},
        {{F::Grey, true, 20, 10, 5, 16}, C::BadDepth},
        {{F::Rgb, true, 4, 10, 5, 1}, C::BadDepth},
        {{F::Other, true, 10, 10, 5, 8}, C::BadFormat}, // one colour of a three-pass scan
        {{F::Grey, false, 10, 10, 5, 8}, C::BadFormat},
        {{F::Grey, true, 100000, 100000, 100000, 8}, C::TooLarge},
        {{F::Grey, true, int64_t(1) << 40, int64_t(1) << 40, 1, 8}, C::TooLarge},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(CheckScanParameters(cases[i].p, kMaxImagePixelBytes), cases[i].expected) << i;

    CScanPageAssembler assembler(kMaxImagePixelBytes);
    EXPECT_EQ(assembler.Begin({F::Grey, true, 100000, 100000, 100000, 8}),
              CScanPageAssembler::EStatus::BadParameters);
    EXPECT_EQ(assembler.LastCheck(), C::TooLarge);
    EXPECT_EQ(assembler.TakePage(), nullptr);
}

TEST(ScanPageAssemblerTest, RowsBecomePageRowsWhateverTheReadSizes) {
    using S = CScanPageAssembler::EStatus;
    // 1-bit, 10 pixels: the device's set bits are kept, the bits past the width cleared.
    {
        CScanPageAssembler a(kMaxImagePixelBytes);
        ASSERT_EQ(a.Begin({EScanFrameFormat::Grey, true, 2, 10, 3, 1}), S::Ok);
        const uint8_t data[] = {0x80, 0xFF, 0x00, 0x40, 0xFF, 0xC0};
        EXPECT_EQ(a.Feed(data, 1), S::Ok); // a row split over reads
        EXPECT_EQ(a.Feed(data + 1, 4), S::Ok);
        EXPECT_EQ(a.Feed(data + 5, 1), S::Ok);
        EXPECT_DOUBLE_EQ(a.Progress(), 1.0);
        ASSERT_EQ(a.Finish(), S::Ok);
        PageImage* page = a.TakePage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(GetImageBitCount(page), 1);
        const uint8_t expected[3][2] = {{0x80, 0xC0}, {0x00, 0x40}, {0xFF, 0xC0}};
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(GetImageRow(page, row)[0], expected[row][0]) << row;
            EXPECT_EQ(GetImageRow(page, row)[1], expected[row][1]) << row;
        }
        FreeImage(page);
    }
    // RGB is made grey as the mean of its three samples.
    {
        CScanPageAssembler a(kMaxImagePixelBytes);
        ASSERT_EQ(a.Begin({EScanFrameFormat::Rgb, true, 6, 2, 1, 8}), S::Ok);
        const uint8_t data[] = {30, 60, 90, 255, 255, 254};
        EXPECT_EQ(a.Feed(data, sizeof data), S::Ok);
        ASSERT_EQ(a.Finish(), S::Ok);
        PageImage* page = a.TakePage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(GetImageType(page), kImageGrey);
        EXPECT_EQ(GetImageRow(page, 0)[0], 60);
        EXPECT_EQ(GetImageRow(page, 0)[1], 254);
        FreeImage(page);
    }
    // Unknown height: as many rows as came.
    {
        CScanPageAssembler a(kMaxImagePixelBytes);
        ASSERT_EQ(a.Begin({EScanFrameFormat::Grey, true, 3, 3, -1, 8}), S::Ok);
        const uint8_t data[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        EXPECT_EQ(a.Feed(data, sizeof data), S::Ok);
        ASSERT_EQ(a.Finish(), S::Ok);
        PageImage* page = a.TakePage();
        int32_t w = 0, h = 0;
        GetImageSize(page, &w, &h);
        EXPECT_EQ(h, 4);
        EXPECT_EQ(GetImageRow(page, 3)[2], 12);
        FreeImage(page);
    }
}

TEST(ScanPageAssemblerTest, TooMuchOrTooLittleDataGivesNoPage) {
    using S = CScanPageAssembler::EStatus;
    const uint8_t data[16] = {};
    CScanPageAssembler a(kMaxImagePixelBytes);
    ASSERT_EQ(a.Begin({EScanFrameFormat::Grey, true, 4, 4, 2, 8}), S::Ok);
    EXPECT_EQ(a.Feed(data, 9), S::TooMuchData);
    ASSERT_EQ(a.Begin({EScanFrameFormat::Grey, true, 4, 4, 2, 8}), S::Ok);
    EXPECT_EQ(a.Feed(data, 6), S::Ok);
    EXPECT_EQ(a.Finish(), S::ShortPage); // half a row
    EXPECT_EQ(a.TakePage(), nullptr);
    ASSERT_EQ(a.Begin({EScanFrameFormat::Grey, true, 4, 4, 2, 8}), S::Ok);
    EXPECT_EQ(a.Feed(data, 4), S::Ok);
    EXPECT_EQ(a.Finish(), S::ShortPage); // a row missing
    // A page of unknown height may not grow past the memory limit either.
    CScanPageAssembler small(64);
    ASSERT_EQ(small.Begin({EScanFrameFormat::Grey, true, 16, 16, -1, 8}), S::Ok);
    const std::vector<uint8_t> many(100, 0);
    EXPECT_EQ(small.Feed(many.data(), many.size()), S::TooMuchData);
    ASSERT_EQ(small.Begin({EScanFrameFormat::Grey, true, 16, 16, -1, 8}), S::Ok);
    EXPECT_EQ(small.Finish(), S::ShortPage); // nothing came
}

// A device with the four frame options in millimetres over a 200 mm bed. It declares no step but keeps whole
// millimetres only, cutting the rest off (as some devices do).
class CWholeMillimetreDevice : public IScanOptionAccess {
public:
    explicit CWholeMillimetreDevice(bool withFrame = true) {
        if (!withFrame)
            return;
        const char* names[4] = {"tl-x", "tl-y", "br-x", "br-y"};
        for (int i = 0; i < 4; ++i) {
            SScanOption o;
            o.index = i + 1;
            o.type = EScanOptionType::Fixed;
            o.name = names[i];
            o.unit = "mm";
            o.constraint = EScanConstraint::Range;
            o.maximum = 200.0;
            m_options.push_back(o);
        }
    }
    std::vector<SScanOption> ReadOptions() override { return m_options; }
    int SetNumber(int index, double number) override {
        m_options[size_t(index - 1)].number = std::floor(number);
        return 0;
    }
    int SetText(int, const std::string&) override { return -1; }
    int Press(int) override { return -1; }

private:
    std::vector<SScanOption> m_options;
};

TEST(ScanFrameTest, FrameTheDeviceCutsShortIsWidenedAndThePageCutToTheRequest) {
    CWholeMillimetreDevice device;
    SScanFrame result;
    // Whole millimetres the device keeps: (0, 0, 50.8, 76.2) mm comes back as (0, 0, 50, 76).
    ASSERT_EQ(NegotiateScanFrame(device, {0, 0, 2, 3}, result), 1);
    // The right and bottom edges went one millimetre out, so the page covers the request.
    EXPECT_NEAR(result.right, 51 / 25.4, 1e-9);
    EXPECT_NEAR(result.bottom, 77 / 25.4, 1e-9);
    EXPECT_EQ(result.left, 0.0);

    // A page scanned at 100 dpi over that frame is cut to the request's share of it.
    PageImage* page = NewBilevelImage(int32_t(77 / 25.4 * 100), int32_t(51 / 25.4 * 100));
    CropToRequestedFrame(page, {0, 0, 2, 3}, result);
    int32_t w = 0, h = 0;
    GetImageSize(page, &w, &h);
    EXPECT_NEAR(w, 200, 1);
    EXPECT_NEAR(h, 300, 1);

    // A device frame without width or height leaves the page alone.
    CropToRequestedFrame(page, {0, 0, 1, 1}, {0, 0, 0, 3});
    GetImageSize(page, &w, &h);
    EXPECT_NEAR(w, 200, 1);
    FreeImage(page);
}

TEST(ScanFrameTest, FrameTheDeviceKeepsOrCannotTakeNeedsNoCut) {
    SScanFrame result;
    CWholeMillimetreDevice device;
    // Whole millimetres already: kept.
    EXPECT_EQ(NegotiateScanFrame(device, {0, 0, 50 / 25.4, 100 / 25.4}, result), 0);
    EXPECT_NEAR(result.bottom, 100 / 25.4, 1e-12);
    // The whole page is clamped to the bed first.
    EXPECT_EQ(NegotiateScanFrame(device, {0, 0, 32767, 32767}, result), 0);
    EXPECT_NEAR(result.right, 200 / 25.4, 1e-12);
    EXPECT_NEAR(result.bottom, 200 / 25.4, 1e-12);
    // A device without frame options scans what it scans.
    CWholeMillimetreDevice frameless(false);
    EXPECT_EQ(NegotiateScanFrame(frameless, {1, 1, 2, 2}, result), 0);
    EXPECT_EQ(result.right, 2.0);
}

} // namespace
