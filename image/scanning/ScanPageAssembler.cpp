/*
 * Builds one page image from scan data that arrives in pieces of arbitrary size. Begin checks the
 * frame's parameters and resets the state, Feed cuts the bytes into rows, Finish confirms that the
 * page is complete, and TakePage hands it over. With a known height, rows go straight into an
 * image allocated by Begin; otherwise they collect raw in m_pending until Finish knows the row
 * count. Feed relies on Begin having returned Ok, since it needs the row buffer and any
 * preallocated page.
 */
#include "image/scanning/ScanPageAssembler.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "image/PageImage.h"

namespace {

int64_t ChannelsOf(EScanFrameFormat format) {
    return format == EScanFrameFormat::Rgb ? 3 : 1;
}

// Bits per pixel of the page made from a frame: 1-bit frames stay 1-bit, everything else becomes 8-bit grey.
int32_t PageBitsOf(const SScanFrameParameters& p) {
    return p.depth == 1 ? 1 : 8;
}

} // namespace

EScanFrameCheck CheckScanParameters(const SScanFrameParameters& p, int64_t maxImageBytes) {
    if (p.format == EScanFrameFormat::Other || !p.lastFrame)
        return EScanFrameCheck::BadFormat;
    // A line count of -1 stands for a height not known in advance; zero and other negatives are
    // refused.
    if (p.pixelsPerLine <= 0 || p.lines == 0 || p.lines < -1)
        return EScanFrameCheck::BadSize;
    if (p.format == EScanFrameFormat::Rgb ? p.depth != 8 : (p.depth != 1 && p.depth != 8))
        return EScanFrameCheck::BadDepth;
    // Width limits keep every product below in 64 bits and the page inside the 32-bit header fields.
    if (p.pixelsPerLine > INT32_MAX / 32 || p.lines > INT32_MAX)
        return EScanFrameCheck::TooLarge;
    // Rows must be packed with no padding beyond the last byte: 1001 pixels at 1 bit need exactly
    // 126 bytes, 1000 RGB pixels exactly 3000.
    const int64_t rowBytes = (p.pixelsPerLine * p.depth * ChannelsOf(p.format) + 7) / 8;
    if (p.bytesPerLine != rowBytes)
        return EScanFrameCheck::BadBytesPerLine;
    // With the height unknown, only a single row can be tested against the limit here; Feed
    // repeats the test as rows arrive.
    const int64_t rows = p.lines > 0 ? p.lines : 1;
    if (ImagePixelBytes(p.pixelsPerLine, PageBitsOf(p), rows) > maxImageBytes)
        return EScanFrameCheck::TooLarge;
    return EScanFrameCheck::Ok;
}

CScanPageAssembler::CScanPageAssembler(int64_t maxImageBytes) : m_maxImageBytes(maxImageBytes) {}

CScanPageAssembler::~CScanPageAssembler() {
    FreeImage(m_page);
}

CScanPageAssembler::EStatus CScanPageAssembler::Begin(const SScanFrameParameters& parameters) {
    // A page left from an earlier run and never taken still belongs to the assembler, so it is
    // released before the state is reset.
    FreeImage(m_page);
    m_page = nullptr;
    m_parameters = parameters;
    m_rowFill = 0;
    m_rowsDone = 0;
    m_pending.clear();
    m_finished = false;
    m_check = CheckScanParameters(parameters, m_maxImageBytes);
    if (m_check != EScanFrameCheck::Ok)
        return EStatus::BadParameters;
    try {
        m_row.assign(size_t(parameters.bytesPerLine), 0);
    } catch (const std::bad_alloc&) {
        return EStatus::NoMemory;
    }
    if (parameters.lines > 0) {
        m_page = NewImage();
        if (!m_page || AllocImage(m_page, int32_t(parameters.lines), int32_t(parameters.pixelsPerLine),
                                  PageBitsOf(parameters) == 1 ? kImageBilevel : kImageGrey) != kImageOk)
            return EStatus::NoMemory;
    }
    return EStatus::Ok;
}

// Leftover bytes wait in m_row between calls. With 100-byte rows, a 250-byte piece stores two rows
// directly and keeps 50 bytes, which the next piece completes.
CScanPageAssembler::EStatus CScanPageAssembler::Feed(const uint8_t* data, size_t size) {
    while (size > 0) {
        // Tested before each row, so bytes beyond the announced height are reported instead of
        // being written past the image's last row.
        if (m_parameters.lines > 0 && m_rowsDone >= m_parameters.lines)
            return EStatus::TooMuchData;
        const size_t take = std::min(size, m_row.size() - m_rowFill);
        if (m_rowFill == 0 && take == m_row.size() && m_parameters.lines > 0) {
            // A whole row in the input: convert it straight from there.
            StoreRow(data, m_rowsDone++);
        } else {
            std::memcpy(m_row.data() + m_rowFill, data, take);
            m_rowFill += take;
            if (m_rowFill == m_row.size()) {
                m_rowFill = 0;
                if (m_parameters.lines > 0) {
                    StoreRow(m_row.data(), m_rowsDone++);
                } else {
                    // Counts raw bytes, before conversion to grey. With a limit of 3000000 bytes,
                    // RGB rows of 1000 pixels stop after 1000 rows, although the grey page would
                    // be smaller.
                    if (int64_t(m_pending.size() + m_row.size()) > m_maxImageBytes)
                        return EStatus::TooMuchData;
                    try {
                        m_pending.insert(m_pending.end(), m_row.begin(), m_row.end());
                    } catch (const std::bad_alloc&) {
                        return EStatus::NoMemory;
                    }
                    ++m_rowsDone;
                    // The page's own size limit holds for a page of unknown height as well.
                    if (ImagePixelBytes(m_parameters.pixelsPerLine, PageBitsOf(m_parameters), m_rowsDone) >
                        m_maxImageBytes)
                        return EStatus::TooMuchData;
                }
            }
        }
        data += take;
        size -= take;
    }
    return EStatus::Ok;
}

void CScanPageAssembler::StoreRow(const uint8_t* row, int64_t index) {
    uint8_t* out = GetImageRow(m_page, int32_t(index));
    const int64_t width = m_parameters.pixelsPerLine;
    if (m_parameters.format == EScanFrameFormat::Rgb) {
        for (int64_t x = 0; x < width; ++x) {
            const uint8_t* p = row + 3 * x;
            // The plain mean of the three channels, rounded down: 255, 255, 254 gives 254. The sum
            // is formed in unsigned, so it cannot overflow a byte.
            out[x] = uint8_t((unsigned(p[0]) + p[1] + p[2]) / 3);
        }
        return;
    }
    std::memcpy(out, row, size_t(m_parameters.bytesPerLine));
    if (m_parameters.depth == 1 && (width & 7) != 0) {
        // Bits past the last pixel are whatever the device left there; clear them so they count as paper.
        out[width / 8] &= uint8_t(0xFF00u >> (width & 7));
    }
}

// Converts the collected rows once their number is known. The raw rows and the new image exist
// together until the loop ends, so memory use peaks here.
CScanPageAssembler::EStatus CScanPageAssembler::BuildPageOfUnknownHeight() {
    if (m_rowsDone == 0)
        return EStatus::ShortPage;
    m_page = NewImage();
    if (!m_page || AllocImage(m_page, int32_t(m_rowsDone), int32_t(m_parameters.pixelsPerLine),
                              PageBitsOf(m_parameters) == 1 ? kImageBilevel : kImageGrey) != kImageOk)
        return EStatus::NoMemory;
    const size_t stride = size_t(m_parameters.bytesPerLine);
    for (int64_t i = 0; i < m_rowsDone; ++i)
        StoreRow(m_pending.data() + size_t(i) * stride, i);
    m_pending.clear();
    m_pending.shrink_to_fit();
    return EStatus::Ok;
}

CScanPageAssembler::EStatus CScanPageAssembler::Finish() {
    if (m_check != EScanFrameCheck::Ok)
        return EStatus::BadParameters;
    // Bytes still waiting in m_row mean the data ended in the middle of a row, which makes the
    // page short whether or not its height was known.
    if (m_rowFill != 0)
        return EStatus::ShortPage;
    if (m_parameters.lines > 0) {
        if (m_rowsDone != m_parameters.lines)
            return EStatus::ShortPage;
    } else {
        const EStatus built = BuildPageOfUnknownHeight();
        if (built != EStatus::Ok)
            return built;
    }
    m_finished = true;
    return EStatus::Ok;
}

// Ownership passes to the caller, and a second call returns null. Until Finish has succeeded, the
// page stays with the assembler, and the next Begin or the destructor frees it.
PageImage* CScanPageAssembler::TakePage() {
    if (!m_finished)
        return nullptr;
    PageImage* page = m_page;
    m_page = nullptr;
    m_finished = false;
    return page;
}

// Counts complete rows only: 50 of 200 gives 0.25. An unknown height has no total to divide by, so
// the answer stays 0.
double CScanPageAssembler::Progress() const {
    if (m_parameters.lines <= 0)
        return 0.0;
    return double(m_rowsDone) / double(m_parameters.lines);
}
