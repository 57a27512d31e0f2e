#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct PageImage;

// Turns the byte stream a scanner delivers for one frame into a page image of the image library. The frame's
// announced parameters are outside input: they are checked before anything is allocated, and the stream may
// not bring more bytes than announced.
//
// Rows arrive top row first. 1-bit rows are kept as they come: the scanner's set bit is black, which is the
// program's ink convention for pages (PageImage.h). 8-bit grey rows are kept too (0 black, 255 white); 8-bit
// RGB rows are made grey as (red + green + blue) / 3, as the image library's grey conversion does.

enum class EScanFrameFormat { Grey, Rgb, Other };

// One frame's parameters as the device announces them. lines is -1 when the device does not know the
// height beforehand (a hand scanner, a sheet feeder).
struct SScanFrameParameters {
    EScanFrameFormat format = EScanFrameFormat::Grey;
    bool lastFrame = true;
    int64_t bytesPerLine = 0;
    int64_t pixelsPerLine = 0;
    int64_t lines = 0;
    int64_t depth = 0;
};

enum class EScanFrameCheck {
    Ok,
    BadSize,         // width or line count 0 or negative (lines -1 is allowed: height unknown)
    BadBytesPerLine, // bytes per line is not what depth, channels and width make
    BadDepth,        // a depth other than 1 or 8 (RGB: other than 8)
    BadFormat,       // a frame of one colour of a three-pass scan, or the first of several frames
    TooLarge,        // the page would not fit the library's memory limit
};

// Checks announced parameters; maxImageBytes is the largest pixel buffer allowed for the page and for the
// rows of a page of unknown height.
EScanFrameCheck CheckScanParameters(const SScanFrameParameters& parameters, int64_t maxImageBytes);

class CScanPageAssembler {
public:
    enum class EStatus { Ok, BadParameters, NoMemory, TooMuchData, ShortPage };

    explicit CScanPageAssembler(int64_t maxImageBytes);
    ~CScanPageAssembler();
    CScanPageAssembler(const CScanPageAssembler&) = delete;
    CScanPageAssembler& operator=(const CScanPageAssembler&) = delete;

    // Checks the parameters (the check's answer is kept in LastCheck) and allocates the page when its height
    // is known.
    EStatus Begin(const SScanFrameParameters& parameters);
    // Takes the next bytes of the stream. TooMuchData when they go past the announced page.
    EStatus Feed(const uint8_t* data, size_t size);
    // Ends the stream: ShortPage when rows are missing or a row is incomplete; otherwise the page is ready.
    EStatus Finish();
    // The finished page; the caller owns it. Null before a successful Finish.
    PageImage* TakePage();

    EScanFrameCheck LastCheck() const { return m_check; }
    // The share of the announced page received so far, 0 to 1 (0 while the height is unknown).
    double Progress() const;

private:
    void StoreRow(const uint8_t* row, int64_t index);
    EStatus BuildPageOfUnknownHeight();

    int64_t m_maxImageBytes;
    SScanFrameParameters m_parameters;
    EScanFrameCheck m_check = EScanFrameCheck::Ok;
    PageImage* m_page = nullptr;
    std::vector<uint8_t> m_row; // the row being received
    size_t m_rowFill = 0;
    int64_t m_rowsDone = 0;
    std::vector<uint8_t> m_pending; // rows of a page of unknown height, kept until the stream ends
    bool m_finished = false;
};
