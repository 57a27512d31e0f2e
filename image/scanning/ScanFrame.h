#pragma once

#include <string>

class IScanOptionAccess;
struct PageImage;
struct SScanOption;

// The scan frame: the part of the device's bed a page covers, in inches from its top-left corner. Devices
// take it as four options (tl-x, tl-y, br-x, br-y) in millimetres or in device pixels.
struct SScanFrame {
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    double& Edge(int i) { return i == 0 ? left : i == 1 ? top : i == 2 ? right : bottom; }
    double Edge(int i) const { return i == 0 ? left : i == 1 ? top : i == 2 ? right : bottom; }
};

// The option with the name when the device has it active and settable with a single value.
bool FindSettableScanOption(IScanOptionAccess& device, const std::string& name, SScanOption& option);
// The resolution in one direction: the direction's own option when the device has it, else the common one;
// fallback when the device has neither.
double CurrentScanResolution(IScanOptionAccess& device, bool vertical, double fallback);

// Asks the device for the requested frame, first clamped to the bed (the largest edges the device takes). The
// frame the device will scan comes back into result. 0 when the device kept the request (every edge within
// half of its step) or takes no frame at all; then result is the clamped request. 1 when it gave another
// frame: its right and bottom edges are then moved one step out where they fell short, so that the page
// covers the request, and the page must be cut to the request after the transfer.
int NegotiateScanFrame(IScanOptionAccess& device, const SScanFrame& requested, SScanFrame& result);

// Cuts the page to the requested frame, proportionally to the frame the device scanned: x = |L - l| * w /
// |r - l|, width = |R - L| * w / |r - l|, and likewise down. Skipped when the device's frame has no width or
// height; the page stays as it is when the cut falls outside it.
void CropToRequestedFrame(PageImage*& page, const SScanFrame& requested, const SScanFrame& device);
