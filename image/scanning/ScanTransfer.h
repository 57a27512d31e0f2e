#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "image/scanning/ScanHost.h"

struct PageImage;

// One page read from an open device: sane_start, the page's parameters, sane_read until the end of the page
// into a CScanPageAssembler, and sane_cancel at the end whatever happened. Run goes on the host's worker
// thread; Cancel may come from any thread (the library allows sane_cancel at any time). The layer's session
// state follows the transfer: 6 once the page's parameters are known, 7 while it is read, 5 again after.
class CScanTransferJob : public IScanTransferJob {
public:
    CScanTransferJob(void* handle, std::atomic<int32_t>& sessionState);
    ~CScanTransferJob() override;
    CScanTransferJob(const CScanTransferJob&) = delete;
    CScanTransferJob& operator=(const CScanTransferJob&) = delete;

    void Run(const std::function<void(double)>& progress) override;
    void Cancel() override;

    // After Run: the user cancelled (or the device reported a cancel).
    bool WasCancelled() const { return m_cancelled; }
    // After Run: sane_start itself failed (the device could not begin a page).
    bool StartFailed() const { return m_startFailed; }
    // The library's status of the failure (0 when none).
    int Status() const { return m_status; }
    // The page read; the caller owns it. Null when the transfer failed or was cancelled.
    PageImage* TakePage();

private:
    void* m_handle;
    std::atomic<int32_t>& m_state;
    std::atomic<bool> m_cancelRequested{false};
    bool m_cancelled = false;
    bool m_startFailed = false;
    int m_status = 0;
    PageImage* m_page = nullptr;
};
