/*
 * Holds one working page image, a reduced copy of it for display, and the zoom and rectangles that
 * place it in a window. A page comes in from a file or as a copy of another slot's image, can be
 * rotated, and goes out inverted, because files and the working image disagree on which bit value
 * is ink. The display copy is sized from the display rectangle, so code that changes the image or
 * the zoom updates the rectangle first and makes the copy afterwards. A requested scan frame is
 * kept apart from the objects, in one mutex-guarded value that they all share.
 */
#include "image/Gear.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <system_error>

#include <unistd.h>
#include <utility>

#include "image/ImageFiles.h"
#include "image/ImagePixels.h"
#include "image/ImageReduction.h"
#include "image/ImageShell.h"
#include "image/PageImage.h"

namespace {

std::mutex g_scanFrameMutex;
SScanFrame g_scanFrame;

// The display reduction sets an output pixel when its box is more than 235 of 255 parts set.
constexpr int kDisplayThreshold = 20;

// The product is formed in 64 bits, so a large size cannot overflow before the division. The
// result is truncated: 2550 at 33 percent is 84150 / 100 = 841.
int32_t Scaled(int32_t size, int32_t percent) {
    return int32_t(std::clamp<int64_t>(int64_t(size) * percent / 100, INT32_MIN, INT32_MAX));
}

// The 64-bit extent widens the sum, so an edge beyond the 32-bit range stops at the limit instead
// of wrapping round.
int32_t Offset(int32_t origin, int64_t extent) {
    return int32_t(std::clamp<int64_t>(origin + extent, INT32_MIN, INT32_MAX));
}

// Palette entries 0 and 1 of an image with a palette, to carry over an operation that makes a new image.
struct SPaletteHead {
    SPaletteEntry entries[2];
    bool valid = false;
};

// Images with fewer than two palette entries give an invalid head, which makes the later restore
// do nothing.
SPaletteHead SavePaletteHead(const PageImage* image) {
    SPaletteHead head{};
    if (image && image->header && GetPaletteEntryCount(image->header) >= 2) {
        std::memcpy(head.entries, GetImagePalette(image), sizeof(head.entries));
        head.valid = true;
    }
    return head;
}

void RestorePaletteHead(PageImage* image, const SPaletteHead& head) {
    if (head.valid && image && image->header && GetPaletteEntryCount(image->header) >= 2)
        std::memcpy(GetImagePalette(image), head.entries, sizeof(head.entries));
}

} // namespace

// The returned copy is made while the lock is still held, so a caller cannot see a half-written
// frame.
SScanFrame GetRequestedScanFrame() {
    std::lock_guard lock(g_scanFrameMutex);
    return g_scanFrame;
}

void SetRequestedScanFrame(const SScanFrame& frame) {
    std::lock_guard lock(g_scanFrameMutex);
    g_scanFrame = frame;
}

// Constructing a gear resets the shared frame, so a request set before that is lost.
CGear::CGear() {
    SetRequestedScanFrame(SScanFrame{});
}

CGear::~CGear() {
    FreeImages();
}

void CGear::FreeDisplayCopy() {
    FreeImage(m_display);
    m_display = nullptr;
}

int CGear::FreeImages() {
    FreeImage(m_image);
    m_image = nullptr;
    FreeDisplayCopy();
    return 0;
}

// The copy is complete before the old images are freed. A failed copy therefore leaves the current
// image in place, and the source may be this object's own image.
int CGear::SetImageFromSlot(ImageSlot slot) {
    if (!slot || !*slot || !(*slot)->header) {
        m_result = -1;
        return m_result;
    }
    const PageImage* source = *slot;
    int32_t width = 0;
    int32_t height = 0;
    GetImageSize(source, &width, &height);
    PageImage* copy = ExtractSubImage(source, 0, 0, width, height);
    if (!copy) {
        m_result = -1;
        return m_result;
    }
    RestorePaletteHead(copy, SavePaletteHead(source));
    FreeImages();
    m_image = copy;
    m_result = 0;
    return m_result;
}

// No display copy is made here; after a successful copy there is none, so even a SetZoom call with
// the same percentage builds one if it is below 100.
void CGear::CopyFrom(const CGear& other) {
    SetImageFromSlot(other.m_slot);
    m_zoom = other.m_zoom;
    m_displayRect = other.m_displayRect;
    m_imageRect = other.m_imageRect;
}

// Pages count from 1. The old images go first, so a failed load leaves the object empty. The
// result separates an unreadable path (-1), a file that does not load (kFileNotLoadable) and a
// page that is not in it (kPageMissing).
int CGear::LoadFromFile(const std::filesystem::path& path, int32_t page, int confirm) {
    FreeImages();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || ::access(path.c_str(), R_OK) != 0) {
        m_result = -1;
        return m_result;
    }
    ImageShell* shell = LoadBilevelImages(path, confirm, nullptr);
    if (!shell) {
        m_result = kFileNotLoadable;
        return m_result;
    }
    PageImage* record = GetShellImage(shell, page - 1);
    // A missing record short-circuits the test, so no image is allocated for it; the result below
    // then tells the two failures apart.
    if (!record || !(m_image = NewImage())) {
        FreeShell(shell);
        m_result = record ? -1 : kPageMissing;
        return m_result;
    }
    // The page's data moves out of the shell into the working image.
    *m_image = std::move(*record);
    FreeShell(shell);
    // Normalising comes first, since the rectangle is computed from the resulting header and the
    // display copy from the rectangle.
    NormaliseBilevelSlot(m_slot, nullptr);
    UpdateDisplayRect();
    MakeDisplayCopy();
    m_result = 0;
    return m_result;
}

int CGear::SaveToFile(const std::filesystem::path& path, int32_t saveCode, int append) {
    if (!m_image || !m_image->header || path.empty()) {
        m_result = -1;
        return m_result;
    }
    // Files hold set bits for the ink; the working image holds them for the paper.
    PageImage fileImage;
    if (CopyImage(&fileImage, m_image) != kImageOk) {
        m_result = -1;
        return m_result;
    }
    // The copy carries the resolution in whole dots per inch; the file gets the working image's own value.
    SetXPelsPerMeter(&fileImage, m_image->header->biXPelsPerMeter);
    SetYPelsPerMeter(&fileImage, m_image->header->biYPelsPerMeter);
    InvertImage(&fileImage);

    int status = kImageOk;
    std::error_code error;
    // Appending to a path that does not exist yet falls through to writing a new single-page file.
    if (append > 0 && std::filesystem::exists(path, error)) {
        // An existing file that cannot be read back is kept as it is rather than replaced by one page.
        ImageShell* shell = LoadBilevelTiffImages(path, 0);
        if (!shell) {
            status = -1;
        } else if (PutInShell(shell, &fileImage) != kImageOk) {
            status = -1;
        } else {
            status = SaveImages(path, shell, saveCode); // the shell took the copy's data
        }
        FreeShell(shell);
    } else {
        status = SaveImage(path, &fileImage, saveCode);
    }
    FreeImageData(&fileImage);
    m_result = status == kImageOk ? 0 : -1;
    return m_result;
}

int CGear::GetImageInfo(int32_t* width, int32_t* height) const {
    GetImageSize(m_image, width, height);
    return GetImageBitCount(m_image);
}

int CGear::GetImageInfo(int32_t* width, int32_t* height, int32_t* bits) const {
    if (!m_image || !m_image->header)
        return -1;
    GetImageSize(m_image, width, height);
    if (bits)
        *bits = GetImageBitCount(m_image);
    return 0;
}

int CGear::IsPlainBilevel() const {
    if (!m_image || !m_image->header)
        return 0;
    return (m_image->header->biBitCount <= 1 && m_image->header->biCompression == 0) ? 1 : 0;
}

// The leading :: selects the free function; without it the member of the same name would hide it.
SBitmapInfoHeader* CGear::GetImageHeader() const {
    return ::GetImageHeader(m_image);
}

uint8_t* CGear::GetImageBits() const {
    return ::GetImageBits(m_image);
}

int CGear::GetDisplayRect(SGearRect* rect) const {
    if (!m_image || !m_image->header || !rect)
        return -1;
    *rect = m_displayRect;
    return 0;
}

int CGear::SetDisplayRect(const SGearRect& rect, int32_t dx, int32_t dy) {
    if (!m_image || !m_image->header || rect.right <= rect.left || rect.bottom <= rect.top)
        return -1;
    // The zoom follows from the width alone: a rectangle 850 wide over an image 2550 wide gives
    // 33. The display copy is not remade here.
    m_displayRect = SGearRect{Offset(rect.left, dx), Offset(rect.top, dy), Offset(rect.right, dx),
                              Offset(rect.bottom, dy)};
    const int64_t width = int64_t(m_displayRect.right) - m_displayRect.left;
    m_zoom = int32_t(std::min<int64_t>(width * 100 / m_image->header->biWidth, INT32_MAX));
    return 0;
}

void CGear::UpdateDisplayRect() {
    if (!m_image || !m_image->header)
        return;
    const int32_t width = m_image->header->biWidth;
    const int32_t height = m_image->header->biHeight;
    m_displayRect.right = Offset(m_displayRect.left, Scaled(width, m_zoom));
    m_displayRect.bottom = Offset(m_displayRect.top, Scaled(height, m_zoom));
    // The image rectangle shares the top left corner but keeps the unscaled size, so a zoom change
    // need not touch it.
    m_imageRect = SGearRect{m_displayRect.left, m_displayRect.top, Offset(m_displayRect.left, width),
                            Offset(m_displayRect.top, height)};
}

void CGear::NormaliseAndUpdate() {
    NormaliseBilevelSlot(m_slot, nullptr);
    UpdateDisplayRect();
}

void CGear::SetZoom(int32_t percent) {
    // At 100 percent or more there is no display copy, so a repeated call runs through again, at
    // little cost.
    if (percent == m_zoom && m_display)
        return;
    m_zoom = percent;
    if (m_image && m_image->header) {
        m_displayRect.right = Offset(m_displayRect.left, Scaled(m_image->header->biWidth, m_zoom));
        m_displayRect.bottom = Offset(m_displayRect.top, Scaled(m_image->header->biHeight, m_zoom));
    }
    MakeDisplayCopy();
}

void CGear::MakeDisplayCopy() {
    FreeDisplayCopy();
    // From 100 percent up m_display stays null, as nothing needs reducing.
    if (m_zoom >= 100 || !m_image || !m_image->header)
        return;
    const int64_t width = int64_t(m_displayRect.right) - m_displayRect.left;
    const int64_t height = int64_t(m_displayRect.bottom) - m_displayRect.top;
    if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX)
        return;
    m_display = ReduceBilevelImage(m_image, int32_t(width), int32_t(height), kDisplayThreshold);
}

int CGear::FitToWindow(int32_t clientWidth, int32_t clientHeight, SGearRect* rect, int32_t* zoom) {
    if (!m_image || !m_image->header || clientWidth <= 0 || clientHeight <= 0)
        return -1;
    const double w = m_image->header->biWidth;
    const double h = m_image->header->biHeight;
    const double W = clientWidth;
    const double H = clientHeight;
    double s = 0.0;
    int32_t dx = 0;
    int32_t dy = 0;
    // The image is limited by the window's height when it is relatively narrower. A 2000 x 3000
    // image in a 1000 x 900 window gets scale 0.3 and width 600, so dx is (1000 - 600) / 2 = 200
    // and dy stays 0.
    const bool fitHeight = w / h < W / H;
    if (fitHeight) {
        s = H / h;
        dx = int32_t(W - w * s) / 2;
    } else {
        s = W / w;
        dy = int32_t(H - h * s) / 2;
    }
    m_displayRect = SGearRect{dx, dy, Offset(dx, int64_t(w * s)), Offset(dy, int64_t(h * s))};
    if (rect)
        *rect = m_displayRect;
    const int64_t displayWidth = int64_t(m_displayRect.right) - m_displayRect.left;
    const int64_t displayHeight = int64_t(m_displayRect.bottom) - m_displayRect.top;
    int64_t percent = W / H > w / h ? displayHeight * 100 / int64_t(h) : displayWidth * 100 / int64_t(w);
    // Rounds up on the thousandths digit, and only from 6: a scale of 0.3367 gives 33 percent,
    // digit 6, so zoom 34, while a digit of 5 leaves the percentage alone.
    if (int64_t(s * 1000) % 10 > 5)
        ++percent;
    m_zoom = int32_t(std::min<int64_t>(percent, INT32_MAX));
    if (zoom)
        *zoom = m_zoom;
    MakeDisplayCopy();
    return 0;
}

// The palette head is saved by value beforehand, since rotation may replace the image it came
// from. The rectangle and display copy are refreshed whatever the status, which is passed on to
// the caller.
int CGear::RotateWorkingImage(double angle, int exact) {
    const SPaletteHead head = SavePaletteHead(m_image);
    const int status = RotateSlotImage(m_slot, angle, exact);
    RestorePaletteHead(m_image, head);
    UpdateDisplayRect();
    MakeDisplayCopy();
    return status;
}
