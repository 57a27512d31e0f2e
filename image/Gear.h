#pragma once

#include <cstdint>
#include <filesystem>

#include "image/ImageSlot.h"

struct PageImage;
struct SBitmapInfoHeader;

// A rectangle in display pixels (left and top inclusive, right and bottom exclusive).
struct SGearRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// The scan frame asked for the next acquisition, in inches; -1.0 each when not set. Process-wide, written by
// the scanning layer; every construction of a CGear resets it.
struct SScanFrame {
    double left = -1.0;
    double top = -1.0;
    double right = -1.0;
    double bottom = -1.0;
};
SScanFrame GetRequestedScanFrame();
void SetRequestedScanFrame(const SScanFrame& frame);

// Holds one page image for display and scanning: the working image (kept in the slots' normal form), a
// reduced copy for drawing below 100 percent, the zoom and the rectangles the image is drawn in. The
// working-image field is the gear's own image slot, so the gear's image can go to any slot operation.
class CGear {
public:
    // Result codes of LoadFromFile besides 0 and -1.
    static constexpr int kPageMissing = -2006;
    static constexpr int kFileNotLoadable = -2010;
    // The raster operation that copies the source.
    static constexpr uint32_t kSourceCopy = 0x00CC0020;

    CGear();
    virtual ~CGear();
    CGear(const CGear&) = delete;
    CGear& operator=(const CGear&) = delete;

    // Replaces the images by a copy of the slot's whole image, taking its palette entries 0 and 1. -1 when
    // the slot or its image is missing or cannot be copied.
    int SetImageFromSlot(ImageSlot slot);
    // SetImageFromSlot with the other gear's slot, then its zoom and both rectangles.
    void CopyFrom(const CGear& other);
    int FreeImages();
    // Loads page (1-based) of a file as a 1-bit working image in normal form. 0; -1 when the file does not
    // open for reading; kFileNotLoadable when it cannot be loaded; kPageMissing when the page is not in it.
    int LoadFromFile(const std::filesystem::path& path, int32_t page, int confirm);
    // Saves the working image as set bits for ink: alone as a TIFF (code 40 uncompressed, any other Group 4),
    // or with append > 0 and an existing TIFF at path as that file's last page, the file's pages read back as
    // 1-bit pages and all written with the code. 0, or -1 without an image or path, or when the write or the
    // read-back fails (the file is then left as it was). The working image is unchanged afterwards.
    int SaveToFile(const std::filesystem::path& path, int32_t saveCode, int append);

    // Bits per pixel with width and height in the outputs (either may be null); 0 without an image.
    int GetImageInfo(int32_t* width, int32_t* height) const;
    // Width, height and bits per pixel; 0, or -1 without an image.
    int GetImageInfo(int32_t* width, int32_t* height, int32_t* bits) const;
    // 1 when the working image has at most 1 bit per pixel and is uncompressed, else 0.
    int IsPlainBilevel() const;
    SBitmapInfoHeader* GetImageHeader() const;
    uint8_t* GetImageBits() const;

    int GetDisplayRect(SGearRect* rect) const;
    // The display rectangle becomes rect moved by (dx, dy) and the zoom its width * 100 / image width.
    // -1 for an empty rectangle or without an image.
    int SetDisplayRect(const SGearRect& rect, int32_t dx, int32_t dy);
    // Both rectangles from the image size and the zoom, at the display rectangle's origin.
    void UpdateDisplayRect();
    void NormaliseAndUpdate();
    void SetZoom(int32_t percent);
    // The working image reduced to the display rectangle's size below 100 percent; none from 100 up.
    void MakeDisplayCopy();
    // Scales the image into a client area of clientWidth x clientHeight, centred along the free axis; the
    // display rectangle goes to rect and the zoom to zoom. -1 without an image or for an empty area.
    int FitToWindow(int32_t clientWidth, int32_t clientHeight, SGearRect* rect, int32_t* zoom);
    // RotateSlotImage on the working image, keeping its palette entries 0 and 1; then the rectangles and the
    // display copy follow.
    int RotateWorkingImage(double angle, int exact);

    int GetResult() const { return m_result; }
    int32_t GetZoom() const { return m_zoom; }
    const SGearRect& GetImageRect() const { return m_imageRect; }
    PageImage* GetWorkingImage() const { return m_image; }
    const PageImage* GetDisplayCopy() const { return m_display; }
    ImageSlot GetSlot() { return m_slot; }
    uint32_t GetRasterOperation() const { return m_rasterOp; }
    void SetRasterOperation(uint32_t rasterOp) { m_rasterOp = rasterOp; }

private:
    void FreeDisplayCopy();

    int m_result = 0;
    int32_t m_zoom = 100;
    PageImage* m_image = nullptr;   // owned working image
    PageImage* m_display = nullptr; // owned display copy, only below 100 percent
    ImageSlot m_slot = &m_image;
    SGearRect m_displayRect;
    SGearRect m_imageRect;
    uint32_t m_rasterOp = kSourceCopy;
};
