#pragma once

#include <cstdint>
#include <vector>

#include "image/ImageSlot.h"

// The scanning layer: one scanner session at a time, reached through SANE. Callers fill the requests for the
// next acquisition (AddScanCapRequest, SetScanFrame), then AcquireToSlot opens the chosen device, applies the
// requests, transfers one page into a new image slot and closes the device again. Nothing is kept open
// between calls. The layer's shape (state numbers, request codes, error codes) follows the scanner protocol
// the program was designed around, so the scan dialogs read the same whatever library stands underneath.
//
// Messages and dialogs the layer needs (the device list, the device's own options, error boxes, the wait while
// a page is transferred) go through the scan host (ScanHost.h); without one the layer shows nothing and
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
