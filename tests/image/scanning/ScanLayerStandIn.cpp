// Request bookkeeping of the scanning layer for the dialog model's tests while the layer itself is not in the
// image library yet. Scanning goes through the tests' own host, so only the requests are needed here.
#include <vector>

#include "image/scanning/ScanLayer.h"

namespace {
std::vector<CGearScanCap> g_requests;
double g_frame[4] = {-1.0, -1.0, -1.0, -1.0};
} // namespace

void AddScanCapRequest(int code, int32_t value) {
    if (code >= kScanRequestContrast && code <= kScanRequestBitDepth)
        g_requests.push_back({uint16_t(code), value});
}

void SetScanFrame(double left, double top, double right, double bottom) {
    g_frame[0] = left, g_frame[1] = top, g_frame[2] = right, g_frame[3] = bottom;
    g_requests.push_back({0, 0});
}

const std::vector<CGearScanCap>& GetScanCapRequests() {
    return g_requests;
}

void GetRequestedScanFrame(double* left, double* top, double* right, double* bottom) {
    *left = g_frame[0], *top = g_frame[1], *right = g_frame[2], *bottom = g_frame[3];
}
