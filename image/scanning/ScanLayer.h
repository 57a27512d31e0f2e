#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/ImageSlot.h"

// The scanning layer: one scanner session at a time, reached through SANE. Callers fill the requests for the
// next acquisition (AddScanCapRequest, SetScanFrame), then AcquireToSlot opens the chosen device, applies the
// requests, transfers one page into a new image slot and closes the device again. Nothing is kept open
// between calls. The layer's shape (state numbers, request codes, error codes) follows the scanner protocol
// the program was designed around, so the scan dialogs read the same whatever library stands underneath.
//
// Messages and dialogs the layer needs (the device list, the device's own options, error boxes, the wait
// while a page is transferred) go through the scan host (ScanHost.h); without one the layer shows nothing and
// chooses nothing.

// The window a scan belongs to, handed through to the scan host (a QWidget in the program); may be null.
using ScanWindow = void*;

// Session states: 1 nothing loaded, 2 library loaded, 3 library open, 4 device open, 5 device enabled,
// 6 transfer ready, 7 transferring.
enum ETwainState : int32_t {
    kTwainNothingLoaded = 1,
    kTwainManagerLoaded = 2,
    kTwainManagerOpen = 3,
    kTwainSourceOpen = 4,
    kTwainSourceEnabled = 5,
    kTwainTransferReady = 6,
    kTwainTransferring = 7,
};

// Request codes of AddScanCapRequest; other codes are ignored.
enum EScanRequest : int {
    kScanRequestContrast = 3,
    kScanRequestBrightness = 4,
    kScanRequestXResolution = 5,
    kScanRequestYResolution = 6,
    kScanRequestBitDepth = 7,
};

// One request for the next acquisition: a capability id (0 stands for the scan frame) and its value.
struct CGearScanCap {
    uint16_t capability = 0;
    int32_t value = 0;
};

// 1 when the scanner library initialises, else 0. Lists no devices (that can take seconds).
int IsTwainInstalled();
// Shows the device list and remembers the device chosen as the default for later scans. Always 0.
int SelectScanSource(ScanWindow window);
// Appends a request (codes above); the list is applied in order by the next AcquireToSlot and then emptied.
void AddScanCapRequest(int code, int32_t value);
// Stores the requested scan frame in inches and appends the frame request (capability 0, value 0).
void SetScanFrame(double left, double top, double right, double bottom);
// Scans one page from the default device into a new image slot (*slot). With show set the device's own
// options are shown first (Cancel there cancels the scan). Grey scans give 8-bit pages, black-and-white scans
// 1-bit pages, in normal form with the resolution stored. 0 with the page, or -1 (the slot then empty).
int AcquireToSlot(ScanWindow window, int show, ImageSlot* slot, int grey, int ignored);
// The cancelled flag of the last transfer; reading it clears it.
int IsTwainCancelled();

// The session state (ETwainState).
int32_t GetTwainState();
// The pending requests and the requested frame in inches (-1.0 each while none is set).
const std::vector<CGearScanCap>& GetScanCapRequests();
void GetRequestedScanFrame(double* left, double* top, double* right, double* bottom);
// Forgets the requested frame (every new CGear does this).
void ResetRequestedScanFrame();

// The first error recorded during the last acquisition (the codes below), 0 when none was. A device without
// the pixel type asked for records 13 and still scans in its own; a device that does not open records 4; one
// that cannot start a page records 5.
enum ETwainError : int {
    kTwainErrorNone = 0,
    kTwainErrorCapabilityGet = 2,
    kTwainErrorCapabilitySet = 3,
    kTwainErrorManager = 4,
    kTwainErrorSource = 5,
    kTwainErrorNotState4 = 7,
    kTwainErrorNullContainer = 8,
    kTwainErrorBadContainer = 9,
    kTwainErrorContainerType = 10,
    kTwainErrorItemType = 11,
    kTwainErrorEmptyContainer = 12,
    kTwainErrorNoCommonValues = 13,
};
int TwainErrorCode();
// The text of an error code: the table's text, empty for 1 and 6 and for codes it does not know.
std::string TwainErrorText(int code);

// "Scanner not ready." (text 24633), followed on a line of its own by the scanner library's text for the
// failure of the last acquisition when it gave one ("Invalid argument", say).
std::string ScannerNotReadyText();
// Shows ScannerNotReadyText through the scan host with the given style bits (platform/MessageBox.h) and
// returns the answer; without a host nothing is shown and the answer is Cancel where the style has that
// button, else the style's default button.
int ReportScannerNotReady(ScanWindow window, uint32_t style);

// The device AcquireToSlot opens: the one chosen last, else (empty) the first one the library lists. The
// program hands in the name kept in its settings at start-up; SelectScanSource sets it.
std::string GetDefaultScanDevice();
void SetDefaultScanDevice(const std::string& name);

// Option values the user set in a device's options dialog, kept for the process's life and applied to the
// device at every later acquisition, in the order they were set (a later value of the same option replaces
// the earlier one). value is the option's text, or its number written out ("300", "1" for a set check box).
void RememberScanDeviceOption(const std::string& device, const std::string& option, const std::string& value);
// Forgets every remembered option of every device.
void ForgetScanDeviceOptions();
