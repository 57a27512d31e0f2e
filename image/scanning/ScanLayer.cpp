#include "image/scanning/ScanLayer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

#include "image/ImageGrey.h"
#include "image/ImageSlot.h"
#include "image/PageImage.h"
#include "image/scanning/SaneDevice.h"
#include "image/scanning/ScanFrame.h"
#include "image/scanning/ScanHost.h"
#include "image/scanning/ScanOptionRules.h"
#include "image/scanning/ScanTransfer.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"

#include <sane/saneopts.h>

// How the scanner protocol the layer is shaped after maps onto the scanner library:
// - the source manager is the library: loading and opening it is sane_init (states 2 and 3);
// - the default source is the device chosen last, else the first one listed; opening it is sane_open (4);
// - capabilities are the device's options by their well-known names ("resolution", "mode", "depth",
//   "brightness", "contrast", and the frame "tl-x", "tl-y", "br-x", "br-y");
// - enabling the source is the device's options dialog (when asked for) and sane_start (5); the parameters
//   of the page make the transfer ready (6) and sane_read transfers it (7);
// - the library is never kept initialised between calls.

namespace {

// Capability ids of the requests (AddScanCapRequest codes 3 to 7) and of the frame.
constexpr uint16_t kCapFrame = 0;
constexpr uint16_t kCapBrightness = 0x1101;
constexpr uint16_t kCapContrast = 0x1103;
constexpr uint16_t kCapXResolution = 0x1118;
constexpr uint16_t kCapYResolution = 0x1119;
constexpr uint16_t kCapBitDepth = 0x112B;

// The resolution every session starts with, in dots per inch.
constexpr double kBaseResolution = 300.0;

constexpr uint32_t kTextNotReady = 24633;
constexpr uint32_t kTextErrorCaption = 61920;
constexpr uint32_t kTextNoLibrary = 61921;
constexpr uint32_t kTextEnableFailed = 61922;
constexpr uint32_t kTextNoDetails = 61923;
constexpr uint32_t kTextConditionNumber = 61935;

struct SRememberedOption {
    std::string device, option, value;
};

// The layer's process-wide state. Used from the thread that calls the layer, except the session state and
// the cancelled flag, which the transfer worker sets as well.
struct SLayerState {
    std::atomic<int32_t> twainState{kTwainNothingLoaded};
    int errorCode = kTwainErrorNone;
    std::string statusText; // the library's text for the last acquisition's failure
    std::atomic<bool> cancelled{false};
    std::vector<CGearScanCap> requests;
    double frame[4] = {-1.0, -1.0, -1.0, -1.0};
    std::string defaultDevice;
    std::vector<SRememberedOption> remembered;
    IScanHost* host = nullptr;
    int automaticBrightness = 1;
};

SLayerState& State() {
    static SLayerState state;
    return state;
}

// Only the first error of an acquisition is recorded.
void RecordError(int code) {
    if (State().errorCode == kTwainErrorNone)
        State().errorCode = code;
}

void RecordStatus(int saneStatus) {
    if (State().statusText.empty())
        State().statusText = SaneStatusText(saneStatus);
}

int ShowLayerMessage(ScanWindow window, const std::string& text, const std::string& caption, uint32_t style) {
    if (IScanHost* host = State().host)
        return host->ShowMessage(window, text, caption, style);
    // Nothing is shown: the box answers Cancel where it has one (nobody asked to retry), else its default.
    for (int button = 1; button <= 3; ++button) {
        if (GetMessageBoxButtonResult(style, button) == MessageBoxResult::Cancel)
            return MessageBoxResult::Cancel;
    }
    return GetMessageBoxDefaultResult(style);
}

// The error box: the message and the recorded code's text, and for device failures the library's status.
void ShowTwainError(ScanWindow window, const std::string& message, int saneStatus) {
    const int code = State().errorCode;
    std::string text = message + "\n" + TwainErrorText(code);
    if (code >= kTwainErrorCapabilityGet && code <= kTwainErrorSource) {
        const std::string condition = SaneStatusText(saneStatus);
        text +=
            "\nRC:   TWRC_FAILURE\nCC:   " +
            (condition.empty() ? LoadString(kTextConditionNumber, std::to_string(saneStatus)) : condition);
    }
    ShowLayerMessage(window, text, LoadString(kTextErrorCaption),
                     MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
}

// --- Capabilities ---------------------------------------------------------------------------------------

// Sets a number option to the allowed value nearest to value; false when the device has no such option or
// refuses it (the scan then goes on with the device's own value).
bool SetOptionNearest(CSaneDevice& device, const std::string& name, double value) {
    SScanOption option;
    if (!device.FindSettableOption(name, option) || option.type == EScanOptionType::String ||
        option.type == EScanOptionType::Button || option.type == EScanOptionType::Group)
        return false;
    return device.SetNumber(option.index, NearestScanValue(value, option)) >= 0;
}

bool SetLevelOption(CSaneDevice& device, const std::string& name, int32_t level) {
    SScanOption option;
    if (!device.FindSettableOption(name, option) ||
        (option.type != EScanOptionType::Int && option.type != EScanOptionType::Fixed))
        return false;
    return device.SetNumber(option.index, MapLevelOntoOption(level, option)) >= 0;
}

// Sets a string-list option to the first of the wanted values it lists (compared without regard to case).
bool SetStringOption(CSaneDevice& device, const std::string& name, const std::vector<std::string>& wanted) {
    SScanOption option;
    if (!device.FindSettableOption(name, option) || option.type != EScanOptionType::String)
        return false;
    for (const std::string& want : wanted) {
        for (const std::string& listed : option.strings) {
            if (strcasecmp(listed.c_str(), want.c_str()) == 0)
                return device.SetText(option.index, listed) >= 0;
        }
    }
    return false;
}

// The resolution option for one direction: the direction's own option when the device has it active, else
// the common one.
std::string ResolutionOptionName(CSaneDevice& device, bool vertical) {
    SScanOption option;
    const char* own = vertical ? SANE_NAME_SCAN_Y_RESOLUTION : SANE_NAME_SCAN_X_RESOLUTION;
    return device.FindSettableOption(own, option) ? own : SANE_NAME_SCAN_RESOLUTION;
}

// The settings every session starts with: pixel type and depth, the base resolution, the brightness.
void ApplySessionDefaults(CSaneDevice& device, int grey) {
    const bool hasMode = device.FindOption(SANE_NAME_SCAN_MODE) > 0;
    const bool modeSet = grey ? SetStringOption(device, SANE_NAME_SCAN_MODE, {SANE_VALUE_SCAN_MODE_GRAY})
                              : SetStringOption(device, SANE_NAME_SCAN_MODE, {SANE_VALUE_SCAN_MODE_LINEART})
                                    // A device without a line-art mode gives 1-bit pages in its grey mode.
                                    ||
                                    SetStringOption(device, SANE_NAME_SCAN_MODE, {SANE_VALUE_SCAN_MODE_GRAY});
    if (hasMode && !modeSet)
        RecordError(kTwainErrorNoCommonValues);
    SetOptionNearest(device, SANE_NAME_BIT_DEPTH, grey ? 8 : 1);
    SetOptionNearest(device, SANE_NAME_SCAN_RESOLUTION, kBaseResolution);
    SetOptionNearest(device, SANE_NAME_SCAN_X_RESOLUTION, kBaseResolution);
    SetOptionNearest(device, SANE_NAME_SCAN_Y_RESOLUTION, kBaseResolution);
    if (!State().automaticBrightness)
        SetLevelOption(device, SANE_NAME_BRIGHTNESS, 0);
}

// The remembered options of the device, in the order they were set. A value the device no longer takes is
// skipped.
void ApplyRememberedOptions(CSaneDevice& device, const std::string& deviceName) {
    for (const SRememberedOption& r : State().remembered) {
        if (r.device != deviceName)
            continue;
        SScanOption option;
        if (!device.FindSettableOption(r.option, option))
            continue;
        if (option.type == EScanOptionType::String) {
            device.SetText(option.index, r.value);
        } else if (option.type == EScanOptionType::Bool || option.type == EScanOptionType::Int ||
                   option.type == EScanOptionType::Fixed) {
            char* end = nullptr;
            const double number = std::strtod(r.value.c_str(), &end);
            if (end != r.value.c_str() && std::isfinite(number))
                device.SetNumber(option.index, number);
            else if (option.type == EScanOptionType::Bool)
                device.SetNumber(option.index, (r.value == "yes" || r.value == "true") ? 1 : 0);
        }
    }
}

// Applies the request list in order.
int ApplyRequests(CSaneDevice& device, SScanFrame& requested, SScanFrame& deviceFrame) {
    int crop = 0;
    SLayerState& s = State();
    for (const CGearScanCap& request : s.requests) {
        switch (request.capability) {
        case kCapFrame:
            requested = {s.frame[0], s.frame[1], s.frame[2], s.frame[3]};
            crop = NegotiateScanFrame(device, requested, deviceFrame);
            break;
        case kCapXResolution:
            SetOptionNearest(device, ResolutionOptionName(device, false), request.value);
            break;
        case kCapYResolution:
            SetOptionNearest(device, ResolutionOptionName(device, true), request.value);
            break;
        case kCapBitDepth:
            SetOptionNearest(device, SANE_NAME_BIT_DEPTH, request.value);
            break;
        case kCapBrightness:
            SetLevelOption(device, SANE_NAME_BRIGHTNESS, request.value);
            break;
        case kCapContrast:
            SetLevelOption(device, SANE_NAME_CONTRAST, request.value);
            break;
        default:
            break;
        }
    }
    return crop;
}

// --- Choosing and opening the device --------------------------------------------------------------------

// The device to open: the one chosen last, else the first the library lists (empty when it lists none). A
// chosen device is opened by its name without listing the others, which can take seconds on a network.
SScanDeviceInfo DeviceToOpen(const CSaneLibrary& library) {
    if (!State().defaultDevice.empty())
        return {State().defaultDevice, {}, {}, {}};
    std::vector<SScanDeviceInfo> devices;
    if (library.ListDevices(devices) != 0 || devices.empty())
        return {};
    return devices.front();
}

// The options dialog's view of the device: every value the user sets is noted, to be remembered when the
// user goes on to scan.
class CRecordingOptionAccess : public IScanOptionAccess {
public:
    explicit CRecordingOptionAccess(CSaneDevice& device) : m_device(device) {}

    std::vector<SScanOption> ReadOptions() override { return m_device.ReadOptions(); }
    int SetNumber(int index, double number) override {
        const int answer = m_device.SetNumber(index, number);
        if (answer >= 0)
            Note(index);
        return answer;
    }
    int SetText(int index, const std::string& text) override {
        const int answer = m_device.SetText(index, text);
        if (answer >= 0)
            Note(index);
        return answer;
    }
    int Press(int index) override { return m_device.Press(index); }

    void RememberAll(const std::string& deviceName) const {
        for (const auto& [name, value] : m_changes)
            RememberScanDeviceOption(deviceName, name, value);
    }

private:
    // Notes the value the device actually kept.
    void Note(int index) {
        SScanOption option;
        if (!m_device.ReadOption(index, option) || option.name.empty())
            return;
        char number[64];
        std::snprintf(number, sizeof number, "%.17g", option.number);
        m_changes.emplace_back(option.name, option.type == EScanOptionType::String ? option.text : number);
    }

    CSaneDevice& m_device;
    std::vector<std::pair<std::string, std::string>> m_changes;
};

// Empties the request list when the acquisition ends, whatever its outcome.
struct SRequestListReset {
    ~SRequestListReset() { State().requests.clear(); }
};

} // namespace

// --- Entry points ---------------------------------------------------------------------------------------

int IsTwainInstalled() {
    if (State().twainState != kTwainNothingLoaded)
        return 1;
    CSaneLibrary library;
    return library.IsOpen() ? 1 : 0;
}

int SelectScanSource(ScanWindow window) {
    SLayerState& s = State();
    if (s.twainState != kTwainNothingLoaded)
        return 0;
    std::vector<SScanDeviceInfo> devices;
    int status = 0;
    {
        CSaneLibrary library;
        if (!library.IsOpen()) {
            ShowLayerMessage(window, LoadString(kTextNoLibrary), LoadString(kTextErrorCaption),
                             MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
            return 0;
        }
        s.twainState = kTwainManagerOpen;
        status = library.ListDevices(devices);
        s.twainState = kTwainNothingLoaded;
    }
    if (status != 0) {
        ShowLayerMessage(window, LoadString(kTextNoLibrary) + "\n" + SaneStatusText(status),
                         LoadString(kTextErrorCaption),
                         MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
        return 0;
    }
    if (!s.host)
        return 0;
    int current = -1;
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].name == s.defaultDevice)
            current = int(i);
    }
    const int chosen = s.host->ChooseDevice(window, devices, current);
    if (chosen >= 0 && size_t(chosen) < devices.size())
        s.defaultDevice = devices[size_t(chosen)].name;
    return 0;
}

void AddScanCapRequest(int code, int32_t value) {
    static constexpr uint16_t kCapOfCode[] = {kCapContrast, kCapBrightness, kCapXResolution, kCapYResolution,
                                              kCapBitDepth};
    if (code < kScanRequestContrast || code > kScanRequestBitDepth)
        return;
    State().requests.push_back({kCapOfCode[code - kScanRequestContrast], value});
}

void SetScanFrame(double left, double top, double right, double bottom) {
    SLayerState& s = State();
    s.frame[0] = left;
    s.frame[1] = top;
    s.frame[2] = right;
    s.frame[3] = bottom;
    s.requests.push_back({kCapFrame, 0});
}

int AcquireToSlot(ScanWindow window, int show, ImageSlot* slot, int grey, int /*ignored*/) {
    if (!slot)
        return -1;
    *slot = nullptr;
    SLayerState& s = State();
    s.automaticBrightness = 0;
    s.errorCode = kTwainErrorNone;
    s.statusText.clear();
    s.cancelled = false;
    SRequestListReset resetRequests;
    // One session at a time: a call that comes while a page is being transferred is refused.
    if (s.twainState != kTwainNothingLoaded)
        return -1;

    PageImage* page = nullptr;
    SScanFrame requested, deviceFrame;
    int crop = 0;
    double xDpi = 0.0, yDpi = 0.0;
    {
        CSaneLibrary library;
        if (!library.IsOpen()) {
            RecordError(kTwainErrorManager);
            RecordStatus(library.Status());
            return -1;
        }
        s.twainState = kTwainManagerOpen;
        struct SStateReset {
            ~SStateReset() { State().twainState = kTwainNothingLoaded; }
        } stateReset;

        const SScanDeviceInfo chosen = DeviceToOpen(library);
        if (chosen.name.empty()) {
            RecordError(kTwainErrorManager);
            return -1;
        }
        CSaneDevice device;
        if (const int status = device.Open(chosen.name); status != 0) {
            RecordError(kTwainErrorManager);
            RecordStatus(status);
            return -1;
        }
        s.twainState = kTwainSourceOpen;

        ApplySessionDefaults(device, grey);
        ApplyRememberedOptions(device, chosen.name);
        crop = ApplyRequests(device, requested, deviceFrame);

        // Enabling the source: its own options when asked for, then the start of the page.
        s.twainState = kTwainSourceEnabled;
        if (show && s.host) {
            CRecordingOptionAccess access(device);
            if (!s.host->EditDeviceOptions(window, chosen, access)) {
                s.cancelled = true;
                return -1;
            }
            access.RememberAll(chosen.name);
        }
        xDpi = CurrentScanResolution(device, false, kBaseResolution);
        yDpi = CurrentScanResolution(device, true, kBaseResolution);

        CScanTransferJob job(device.Handle(), s.twainState);
        if (s.host)
            s.host->RunTransfer(window, job);
        else
            job.Run({});
        if (job.WasCancelled()) {
            s.cancelled = true;
            return -1;
        }
        if (job.StartFailed()) {
            RecordError(kTwainErrorSource);
            RecordStatus(job.Status());
            ShowTwainError(window, LoadString(kTextEnableFailed), job.Status());
            return -1;
        }
        page = job.TakePage();
        if (!page) {
            RecordStatus(job.Status());
            return -1;
        }
    }

    if (crop)
        CropToRequestedFrame(page, requested, deviceFrame);
    // A device without a 1-bit mode sends grey for a black-and-white scan: it is binarised here, so such a
    // scan always gives a 1-bit page.
    if (!grey && GetImageBitCount(page) == 8)
        ThresholdImage(page, ComputeThreshold(page));
    SetXDpi(page, int32_t(std::lround(xDpi)));
    SetYDpi(page, int32_t(std::lround(yDpi)));
    auto* cell = new (std::nothrow) PageImage*(page);
    if (!cell) {
        FreeImage(page);
        return -1;
    }
    NormaliseBilevelSlot(cell, nullptr);
    *slot = cell;
    return 0;
}

int IsTwainCancelled() {
    return State().cancelled.exchange(false) ? 1 : 0;
}

int32_t GetTwainState() {
    return State().twainState;
}

const std::vector<CGearScanCap>& GetScanCapRequests() {
    return State().requests;
}

void GetRequestedScanFrame(double* left, double* top, double* right, double* bottom) {
    const SLayerState& s = State();
    if (left)
        *left = s.frame[0];
    if (top)
        *top = s.frame[1];
    if (right)
        *right = s.frame[2];
    if (bottom)
        *bottom = s.frame[3];
}

void ResetRequestedScanFrame() {
    SLayerState& s = State();
    std::fill(std::begin(s.frame), std::end(s.frame), -1.0);
}

int TwainErrorCode() {
    return State().errorCode;
}

std::string TwainErrorText(int code) {
    if (code == kTwainErrorNone)
        return LoadString(kTextNoDetails);
    // Codes 2 to 5 and 7 to 13 have texts 61924 onwards in that order; 1 and 6 have none.
    if (code >= kTwainErrorCapabilityGet && code <= kTwainErrorSource)
        return LoadString(uint32_t(61924 + code - kTwainErrorCapabilityGet));
    if (code >= kTwainErrorNotState4 && code <= kTwainErrorNoCommonValues)
        return LoadString(uint32_t(61928 + code - kTwainErrorNotState4));
    return {};
}

std::string ScannerNotReadyText() {
    std::string text = LoadString(kTextNotReady);
    if (!State().statusText.empty())
        text += "\n" + State().statusText;
    return text;
}

int ReportScannerNotReady(ScanWindow window, uint32_t style) {
    // The caller's own box: the program's name as its caption.
    return ShowLayerMessage(window, ScannerNotReadyText(), {}, style);
}

std::string GetDefaultScanDevice() {
    return State().defaultDevice;
}

void SetDefaultScanDevice(const std::string& name) {
    State().defaultDevice = name;
}

void RememberScanDeviceOption(const std::string& device, const std::string& option,
                              const std::string& value) {
    auto& remembered = State().remembered;
    std::erase_if(remembered,
                  [&](const SRememberedOption& r) { return r.device == device && r.option == option; });
    remembered.push_back({device, option, value});
}

void ForgetScanDeviceOptions() {
    State().remembered.clear();
}

IScanHost* SetScanHost(IScanHost* host) {
    IScanHost* old = State().host;
    State().host = host;
    return old;
}

IScanHost* GetScanHost() {
    return State().host;
}
