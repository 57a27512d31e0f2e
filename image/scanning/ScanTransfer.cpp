/*
 * Reads one page from an open SANE device into an assembler and keeps the finished image until it
 * is taken. Run goes through start, parameters, a read loop and the assembler's final check; a
 * failure at any step sets the status and returns early, and a local guard then resets the device
 * and the session state. Cancel may overlap with Run, so the two share an atomic flag, while the
 * results are plain members to be read once Run has returned.
 */
#include "image/scanning/ScanTransfer.h"

#include <vector>

#include <sane/sane.h>

#include "image/PageImage.h"
#include "image/scanning/ScanLayer.h"
#include "image/scanning/ScanPageAssembler.h"

namespace {

// Bytes asked of the device per read.
constexpr SANE_Int kReadChunk = 64 * 1024;

SScanFrameParameters FromSane(const SANE_Parameters& p) {
    SScanFrameParameters out;
    out.format = p.format == SANE_FRAME_GRAY  ? EScanFrameFormat::Grey
                 : p.format == SANE_FRAME_RGB ? EScanFrameFormat::Rgb
                                              : EScanFrameFormat::Other;
    out.lastFrame = p.last_frame != SANE_FALSE;
    out.bytesPerLine = p.bytes_per_line;
    out.pixelsPerLine = p.pixels_per_line;
    out.lines = p.lines;
    out.depth = p.depth;
    return out;
}

// The library status that stands for a refused page.
SANE_Status StatusOf(CScanPageAssembler::EStatus status) {
    // BadParameters and TooMuchData both end as SANE_STATUS_INVAL. Ok would too, so callers pass
    // only refusals.
    return status == CScanPageAssembler::EStatus::NoMemory    ? SANE_STATUS_NO_MEM
           : status == CScanPageAssembler::EStatus::ShortPage ? SANE_STATUS_IO_ERROR
                                                              : SANE_STATUS_INVAL;
}

} // namespace

CScanTransferJob::CScanTransferJob(void* handle, std::atomic<int32_t>& sessionState)
    : m_handle(handle), m_state(sessionState) {}

CScanTransferJob::~CScanTransferJob() {
    // TakePage clears the member, so a page already handed over is not freed here.
    FreeImage(m_page);
}

void CScanTransferJob::Cancel() {
    // The flag is set before the library call, so that Run already finds it when its read returns
    // because of the cancel.
    m_cancelRequested = true;
    if (m_handle)
        sane_cancel(SANE_Handle(m_handle));
}

PageImage* CScanTransferJob::TakePage() {
    PageImage* page = m_page;
    m_page = nullptr;
    return page;
}

void CScanTransferJob::Run(const std::function<void(double)>& progress) {
    SANE_Handle handle = SANE_Handle(m_handle);
    CScanPageAssembler assembler(kMaxImagePixelBytes);
    // Ends the page on the device in every case and puts the session back to "enabled".
    struct SEndPage {
        SANE_Handle handle;
        std::atomic<int32_t>& state;
        ~SEndPage() {
            sane_cancel(handle);
            state = kTwainSourceEnabled;
        }
    } endPage{handle, m_state};

    SANE_Status status = m_cancelRequested ? SANE_STATUS_CANCELLED : sane_start(handle);
    if (status != SANE_STATUS_GOOD) {
        // A start refused because of a cancel counts as cancelled, not as a failed start.
        m_cancelled = status == SANE_STATUS_CANCELLED;
        m_startFailed = !m_cancelled;
        m_status = status;
        return;
    }
    SANE_Parameters parameters{};
    status = sane_get_parameters(handle, &parameters);
    if (status != SANE_STATUS_GOOD) {
        m_status = status;
        return;
    }
    m_state = kTwainTransferReady;
    // The announced page is checked against the memory limit before anything is allocated.
    CScanPageAssembler::EStatus built = assembler.Begin(FromSane(parameters));
    if (built != CScanPageAssembler::EStatus::Ok) {
        m_status = StatusOf(built);
        return;
    }
    m_state = kTwainTransferring;
    std::vector<SANE_Byte> buffer(kReadChunk);
    for (;;) {
        // A device that keeps answering after Cancel (or keeps sending nothing) is left at once.
        if (m_cancelRequested) {
            m_cancelled = true;
            m_status = SANE_STATUS_CANCELLED;
            return;
        }
        SANE_Int length = 0;
        status = sane_read(handle, buffer.data(), kReadChunk, &length);
        if (status == SANE_STATUS_EOF)
            break;
        if (status != SANE_STATUS_GOOD) {
            // A cancel may surface as some other status, so the flag is consulted too; m_status
            // still keeps what the library answered.
            m_cancelled = status == SANE_STATUS_CANCELLED || m_cancelRequested;
            m_status = status;
            return;
        }
        // A negative length would become a huge size_t, and one above 65536 would make Feed read
        // past the buffer.
        if (length < 0 || length > kReadChunk) {
            m_status = SANE_STATUS_INVAL;
            return;
        }
        built = assembler.Feed(buffer.data(), size_t(length));
        if (built != CScanPageAssembler::EStatus::Ok) {
            m_status = StatusOf(built);
            return;
        }
        // With an unknown height Progress stays 0, so the caller sees 0 until the final call with
        // 1.
        if (progress)
            progress(assembler.Progress());
    }
    // A cancel that arrives during the last read still wins: no page is handed out, even if all
    // its data came.
    if (m_cancelRequested) {
        m_cancelled = true;
        m_status = SANE_STATUS_CANCELLED;
        return;
    }
    built = assembler.Finish();
    if (built != CScanPageAssembler::EStatus::Ok) {
        m_status = StatusOf(built);
        return;
    }
    m_page = assembler.TakePage();
    if (progress)
        progress(1.0);
}
