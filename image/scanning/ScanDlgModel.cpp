/*
 * Holds the state and decisions of a scan dialog, while the host does the scanning, asks the
 * questions, stores settings and draws. A preview at 100 dpi yields the skew angle, a proposed
 * resolution and a crop rectangle; the final scan uses them and gathers pages into a run. Open
 * loads the settings before anything else, and SaveSettings writes them back when the dialog ends
 * with pages. Follow-up steps such as a rescan are posted to the host as commands. Changed tells
 * the host that the shown state is different.
 */
#include "image/scanning/ScanDlgModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "image/Gear.h"
#include "image/ImageDib.h"
#include "image/ImageGrey.h"
#include "image/PageImage.h"
#include "image/SkewEstimate.h"
#include "image/scanning/ScanAdvice.h"
#include "image/scanning/ScanLayer.h"
#include "platform/StringTable.h"

namespace {

// Status texts.
constexpr uint32_t kTextInitializing = 24624;
constexpr uint32_t kTextPrescanning = 24635;
constexpr uint32_t kTextScanning = 24632;
constexpr uint32_t kTextScanningPage = 24631;
constexpr uint32_t kTextDeskewing = 24685;

// The preview is scanned at 100 dpi, so a preview pixel is a hundredth of an inch.
constexpr int kPreviewResolution = 100;
// The whole page as a frame: the device clamps it to its own area.
constexpr double kWholePage = 32767.0;
// An advice closer than this to the resolution in use is not shown.
constexpr int kAdviceMinimumChange = 11;
// The advice is shown at most this many times in a row.
constexpr int kAdviceMaximumResets = 1;
// Handles of the crop rectangle: half their width, and the smaller side above which they get it.
constexpr int kHandleHalfSize = 8;
constexpr int kHandleFullSizeSide = 28;
constexpr int kBrightnessPage = 10;
constexpr int kResolutionPage = 25;

// Setting 216 holds 8 (grey) or 1 (black and white); anything else counts as 8.
bool IsGreyDepth(int bits) {
    return bits != 1;
}

// A new slot holding a copy of the slot's image, or null.
ImageSlot CopySlot(ImageSlot source) {
    if (!SlotHasImage(source))
        return nullptr;
    ImageSlot copy = nullptr;
    // The 1 x 1 image only serves to obtain a slot for CopyImage to fill.
    if (NewSlotImage(1, 1, 0, nullptr, &copy) != 0)
        return nullptr;
    if (CopyImage(*copy, *source) != kImageOk)
        FreeSlot(&copy);
    return copy;
}

// The pattern must take two unsigned numbers at most. Text beyond 255 characters is cut off.
std::string Format(const std::string& pattern, unsigned first, unsigned second) {
    char text[256];
    std::snprintf(text, sizeof text, pattern.c_str(), first, second);
    return text;
}

} // namespace

CScanDlgModel::CScanDlgModel(IScanDlgHost& host) : m_host(host) {}

CScanDlgModel::~CScanDlgModel() {
    FreePreview();
}

void CScanDlgModel::Open() {
    m_resolution = ClampScanResolution(m_host.GetSettingInt(kScanSettingResolution));
    // Kept apart from m_resolution, which automatic resolution may replace with its proposal. This
    // is the value to return to and the one SaveSettings stores.
    m_rememberedResolution = m_resolution;
    m_brightness = std::clamp(m_host.GetSettingInt(kScanSettingBrightness), -100, 100);
    m_flags = m_host.GetSettingDword(kScanSettingFlags);
    m_deskew = (m_flags & kScanFlagDeskew) != 0;
    m_autoPreview = (m_flags & kScanFlagAutoPreview) != 0;
    m_cropping = (m_flags & kScanFlagCropping) != 0;
    m_invert = (m_flags & kScanFlagInvert) != 0;
    m_autoResolution = (m_flags & kScanFlagAutoResolution) != 0;
    m_continuous = (m_flags & kScanFlagContinuous) != 0;
    m_pagesToScan = 1;
    m_previewPresent = false;
    m_crop = {};
    m_host.Changed();
}

void CScanDlgModel::OnFirstShow() {
    // Goes through the same command as the button, so both start the preview alike.
    if (m_autoPreview)
        m_host.Post(kScanCmdPreview);
}

void CScanDlgModel::OnCommand(int command) {
    switch (command) {
    case kScanCmdPreview:
        OnPreview();
        break;
    case kScanCmdFinalScan:
        OnFinalScan();
        break;
    case kScanCmdResetDefaults:
        OnResetDefaults();
        break;
    case kScanCmdCancel:
        OnCancel();
        break;
    case kScanCmdSelectScanner:
        m_host.SelectScanner();
        break;
    default:
        break;
    }
}

void CScanDlgModel::OnCheck(int control, bool checked) {
    switch (control) {
    case kScanCtlDeskew:
        m_deskew = checked;
        // The shown preview switches between the deskewed copy and the raw scan.
        if (m_previewPresent)
            m_host.ShowPreview(GetShownPreview());
        break;
    case kScanCtlAutoPreview:
        m_autoPreview = checked;
        break;
    case kScanCtlCropping:
        // Takes effect at the next preview; a rectangle already drawn stays as it is.
        m_cropping = checked;
        break;
    case kScanCtlInvert:
        m_invert = checked;
        if (m_previewPresent)
            m_host.SetPreviewInverted(m_invert);
        break;
    case kScanCtlAutoResolution:
        m_autoResolution = checked;
        // Ticking switches to the proposal, clearing returns to the remembered resolution.
        ApplyAutoResolution();
        break;
    default:
        // An unknown control changes nothing, so the host is not notified.
        return;
    }
    m_host.Changed();
}

int CScanDlgModel::OnResolutionScroll(EScanScroll action, int thumb) {
    int value = m_resolution;
    switch (action) {
    case kScrollLineRight:
    // The end actions move by a single step here, whereas the brightness bar ignores them.
    case kScrollRightEnd:
        ++value;
        break;
    case kScrollLineLeft:
    case kScrollLeftEnd:
        --value;
        break;
    case kScrollPageLeft:
        // The previous multiple of 25 below the value.
        value = (value - 1) / kResolutionPage * kResolutionPage;
        break;
    case kScrollPageRight:
        // The next multiple above: both 300 and 310 go to 325.
        value = (value / kResolutionPage + 1) * kResolutionPage;
        break;
    case kScrollThumb:
        value = thumb;
        break;
    }
    // One clamp covers steps and thumb alike: a page left from 150 gives 125 and returns to 150.
    // The caller gets the clamped value, which may differ from the thumb position.
    m_resolution = ClampScanResolution(value);
    m_rememberedResolution = m_resolution;
    m_host.Changed();
    return m_resolution;
}

int CScanDlgModel::OnBrightnessScroll(EScanScroll action, int thumb) {
    int value = m_brightness;
    switch (action) {
    case kScrollLineRight:
        ++value;
        break;
    case kScrollLineLeft:
        --value;
        break;
    case kScrollPageLeft:
        // Pages are plain steps of 10 without snapping to multiples, so 95 becomes 105 and is then
        // clamped to 100.
        value -= kBrightnessPage;
        break;
    case kScrollPageRight:
        value += kBrightnessPage;
        break;
    case kScrollThumb:
        value = thumb;
        break;
    case kScrollLeftEnd:
    case kScrollRightEnd:
        break;
    }
    m_brightness = std::clamp(value, -100, 100);
    m_host.Changed();
    return m_brightness;
}

void CScanDlgModel::ApplyAutoResolution() {
    // With a proposal of 250 and a remembered 300, automatic gives 250 and manual 300. A proposal
    // below 1 means there is none.
    m_resolution =
        m_autoResolution && m_proposedResolution >= 1 ? m_proposedResolution : m_rememberedResolution;
}

// ----------------------------------------------------------------------------------------------------------
// Preview

void CScanDlgModel::OnPreview() {
    // Scan: a fresh 100-dpi page with everything of the last preview forgotten.
    m_skewAngle = 0.0;
    ClearPreview();
    SetStatus(kTextInitializing);
    // A preview ignores the chosen resolution and the crop, but it does use the brightness.
    PrepareScanRequests(true);
    SetStatus(kTextPrescanning);
    SetBusy(true);

    ImageSlot scanned = nullptr;
    const int grey = IsGreyDepth(m_host.GetSettingInt(kScanSettingBitDepth)) ? 1 : 0;
    // A good return code is not enough: the slot must also hold an image, as the code below reads
    // it.
    const bool got = m_host.Acquire(&scanned, grey) == 0 && SlotHasImage(scanned);
    // Read in any case: reading clears the flag for the next scan.
    const bool cancelled = m_host.IsScanCancelled() != 0;
    if (!got) {
        // The pages of the run stay: a failed preview loses nothing that was scanned before it.
        FreeSlot(&scanned);
        m_status.clear();
        SetBusy(false);
        // After a cancel the user already knows why there is no preview, so no message appears.
        if (!cancelled)
            m_host.ShowScannerNotReady();
        return;
    }
    if (CheckBlankPreview(scanned)) {
        FreeSlot(&scanned);
        m_status.clear();
        SetBusy(false);
        return;
    }
    if (GetImageBitCount(*scanned) == 8) {
        // Black and white for the display and the spacing estimate, set bits as paper (the slots' form).
        ThresholdImage(*scanned, ComputeThreshold(*scanned));
        InvertImageInSlot(scanned);
    }
    m_status.clear();
    SetBusy(false);
    // Hands the slot over: ProcessPreview keeps it as the raw preview, so it must not be freed
    // here.
    ProcessPreview(scanned);
}

// Returns true for a uniform image, after which the caller frees the slot and stops. Each answer
// posts its own next step; an answer not listed cancels the dialog.
bool CScanDlgModel::CheckBlankPreview(ImageSlot slot) {
    if (!IsSlotImageUniform(slot))
        return false;
    switch (m_host.AskBlankPage()) {
    case kScanAnswerSelectDriver:
        m_host.Post(kScanCmdSelectScanner);
        break;
    case kScanAnswerBlackWhite:
        // Must be stored before the preview is posted, because OnPreview reads the depth from the
        // setting again.
        m_host.SetSettingInt(kScanSettingBitDepth, 1);
        m_host.Post(kScanCmdPreview);
        break;
    default:
        m_host.Post(kScanCmdCancel);
        break;
    }
    return true;
}

void CScanDlgModel::ProcessPreview(ImageSlot scanned) {
    FreePreview();
    m_rawPreview = scanned;
    // Two images are kept so that the deskew box can switch between them without a new scan. If
    // the copy fails, the raw scan is measured instead and nothing is rotated.
    m_deskewedPreview = CopySlot(scanned);
    ImageSlot copy = m_deskewedPreview ? m_deskewedPreview : m_rawPreview;

    int spacing = 0;
    m_skewAngle = EstimateSkewAndSpacing(copy, 1, &spacing, kPreviewResolution);
    // A spacing of 8 pixels gives 2300 / 8 = 287, rounded down to 280 dpi.
    m_proposedResolution = ProposeResolutionFromPreview(spacing);
    if (m_proposedResolution != kNoScanAdvice) {
        m_autoResolutionEnabled = true;
    } else {
        // No staves: nothing to propose, and automatic resolution cannot work.
        m_proposedResolution = m_resolution;
        m_autoResolutionEnabled = false;
        m_autoResolution = false;
    }
    if (m_autoResolution)
        ApplyAutoResolution();
    // Rotated only after the measurement, which needs the skewed original. The angle is also kept
    // for the final page in KeepPage.
    if (m_skewAngle != 0.0 && m_deskewedPreview)
        RotateSlotImage(m_deskewedPreview, m_skewAngle, 0);

    m_host.ShowPreview(GetShownPreview());
    m_host.SetPreviewInverted(m_invert);
    // Asked for once the preview is shown: its size and factor are what the mouse code and
    // GetCropFrame calculate with.
    m_thumbnail = m_host.GetPreviewThumbnail();
    m_previewPresent = true;
    m_crop = {};
    if (m_cropping) {
        SContentRect content;
        // If no content is found the rectangle stays empty, and the final scan takes the whole
        // page.
        if (m_host.FindPreviewContentRect(&content))
            m_crop = {content.left, content.top, content.right, content.bottom};
    }
    m_host.Changed();
}

// Falls back to the raw scan when deskewing is off or the copy could not be made; null without a
// preview.
ImageSlot CScanDlgModel::GetShownPreview() const {
    if (!m_rawPreview)
        return nullptr;
    return m_deskew && m_deskewedPreview ? m_deskewedPreview : m_rawPreview;
}

void CScanDlgModel::FreePreview() {
    FreeSlot(&m_deskewedPreview);
    FreeSlot(&m_rawPreview);
}

// Leaves the crop rectangle, thumbnail size and skew angle alone. KeepPage calls this for each
// page and still needs the angle, and the next page of a run may reuse the crop.
void CScanDlgModel::ClearPreview() {
    FreePreview();
    m_previewPresent = false;
    m_host.ClearPreview();
}

// ----------------------------------------------------------------------------------------------------------
// Scan requests and the crop frame

void CScanDlgModel::PrepareScanRequests(bool preview) {
    const int resolution = preview ? kPreviewResolution : m_resolution;
    const int bits = IsGreyDepth(m_host.GetSettingInt(kScanSettingBitDepth)) ? 8 : 1;
    AddScanCapRequest(kScanRequestContrast, 0);
    // The dialog's -100..100 becomes -1000..1000 for the request, so 25 is sent as 250.
    AddScanCapRequest(kScanRequestBrightness, m_brightness * 10);
    AddScanCapRequest(kScanRequestXResolution, resolution);
    AddScanCapRequest(kScanRequestYResolution, resolution);
    AddScanCapRequest(kScanRequestBitDepth, bits);
    // Without a thumbnail size GetCropFrame would return an empty frame, so the whole page is
    // requested instead.
    if (preview || m_crop.IsEmpty() || m_thumbnail.width <= 0 || m_thumbnail.height <= 0) {
        SetScanFrame(0.0, 0.0, kWholePage, kWholePage);
        return;
    }
    const SCropFrame frame = GetCropFrame();
    SetScanFrame(frame.left, frame.top, frame.right, frame.bottom);
}

// Converts the crop rectangle from shown pixels to inches on the page. The coordinates are
// relative to the top left corner of the shown image, as ToPreview delivers them.
SCropFrame CScanDlgModel::GetCropFrame() const {
    const int a = m_thumbnail.width;
    const int c = m_thumbnail.height;
    const int b = m_thumbnail.factor;
    if (a <= 0 || c <= 0)
        return {};
    // The preview was scanned at 100 dpi: a shown pixel covers b preview pixels, b / 100 inch.
    const double width = double(a) * b / kPreviewResolution;
    const double height = double(c) * b / kPreviewResolution;
    // Measured from the middle of the image. With a = 425 and b = 2 the width is 8.5 inches and a
    // shown pixel is 0.02 inch: x = 213 maps to 4.25 and x = 100 to 1.99.
    auto mapX = [&](int x) { return width / 2 + (x - (a + 1) / 2) * width / a; };
    auto mapY = [&](int y) { return height / 2 + (y - (c + 1) / 2) * height / c; };
    SCropFrame frame;
    // The mouse can draw into the margin around the image, so the frame is cut to the page.
    frame.left = std::max(0.0, mapX(m_crop.left));
    frame.top = std::max(0.0, mapY(m_crop.top));
    frame.right = std::min(width, mapX(m_crop.right));
    frame.bottom = std::min(height, mapY(m_crop.bottom));
    return frame;
}

// ----------------------------------------------------------------------------------------------------------
// Final scan

void CScanDlgModel::OnFinalScan() {
    if (m_pagesToScan < 1 || m_pagesToScan > CScanPages::kMaxPages)
        return;
    if (m_runStarted && m_pagesScanned >= CScanPages::kMaxPages) {
        // The run is full: it ends as Finish would.
        ClearPreview();
        SaveSettings();
        End(1);
        return;
    }
    SetStatus(kTextInitializing);
    PrepareScanRequests(false);
    SetBusy(true);

    // Later pages of the same run skip this and keep their count, which also selects the slot they
    // go to.
    if (!m_runStarted) {
        m_pagesScanned = 0;
        m_runStarted = true;
    }
    // With 3 pages kept and 2 to scan the total is 5, and the status counts page 4 of 5. The cap
    // may shorten the request, so m_pagesToScan is derived again from the total.
    m_runTotal = std::min(m_pagesScanned + m_pagesToScan, int(CScanPages::kMaxPages));
    m_pagesToScan = m_runTotal - m_pagesScanned;
    if (m_runTotal < 2) {
        SetStatus(kTextScanning);
    } else {
        m_status = Format(LoadString(kTextScanningPage), unsigned(m_pagesScanned + 1), unsigned(m_runTotal));
        m_host.Changed();
    }

    // A reference into the page store, indexed by the pages already kept. As the count rises only
    // in KeepPage, a retry or rescan lands in the same slot, which is emptied first.
    ImageSlot& page = m_pages.Slot(m_pagesScanned);
    FreeSlot(&page);
    const int grey = IsGreyDepth(m_host.GetSettingInt(kScanSettingBitDepth)) ? 1 : 0;
    const bool got = m_host.Acquire(&page, grey) == 0 && SlotHasImage(page);
    const bool cancelled = m_host.IsScanCancelled() != 0;
    if (!got) {
        FreeSlot(&page);
        m_status.clear();
        SetBusy(false);
        // A retry keeps the run and its earlier pages. Otherwise the run is dropped with its pages
        // and the dialog is cancelled.
        if (!cancelled && m_host.AskRetryScanner()) {
            m_host.Post(kScanCmdFinalScan);
            return;
        }
        EndRun(true);
        m_host.Post(kScanCmdCancel);
        return;
    }
    // In automatic mode m_resolution is a proposal and must not replace the remembered value. In
    // manual mode accepted advice is remembered here when the page is scanned again.
    if (!m_autoResolution)
        m_rememberedResolution = m_resolution;
    if (AdviseAfterScan(page)) {
        // Scanned anew at the advised resolution.
        FreeSlot(&page);
        m_status.clear();
        SetBusy(false);
        m_host.Post(kScanCmdFinalScan);
        return;
    }
    KeepPage(page);
    AfterKeptPage();
}

// Returns true when the user accepts another resolution and the page must be scanned again. If the
// copy cannot be made the page is simply kept.
bool CScanDlgModel::AdviseAfterScan(ImageSlot page) {
    // The spacing is measured on a black-and-white copy in the slots' form; the page keeps its depth.
    CGear copy;
    if (copy.SetImageFromSlot(page) != 0)
        return false;
    if (GetImageBitCount(*page) == 8)
        ThresholdImageInSlot(copy.GetSlot(), ComputeThreshold(copy.GetWorkingImage()));
    int spacing = 0;
    EstimateSkewAndSpacing(copy.GetSlot(), 1, &spacing, m_resolution);
    // At 300 dpi a spacing of 15 advises 300 * 23 / 15 = 460 dpi.
    const int advised = AdviseScanResolution(m_resolution, spacing);
    if (advised == kNoScanAdvice)
        return false;
    // The counter rises with each accepted advice, so a page whose spacing never fits cannot cause
    // rescans without end. Passing over an advice starts the count again.
    if (std::abs(advised - m_resolution) < kAdviceMinimumChange || m_adviceCounter > kAdviceMaximumResets) {
        m_adviceCounter = 0;
        return false;
    }
    if (!m_host.AskResolutionAdvice(advised))
        return false;
    ++m_adviceCounter;
    m_resolution = advised;
    m_host.Changed();
    return true;
}

void CScanDlgModel::KeepPage(ImageSlot page) {
    ClearPreview();
    // Uses the angle measured on the preview; the page itself is not measured for skew.
    if (m_deskew && m_skewAngle != 0.0) {
        SetStatus(kTextDeskewing);
        RotateSlotImage(page, m_skewAngle, 0);
    }
    if (m_invert)
        InvertImageInSlot(page);
    // The device stores the resolution it scanned at, which may differ from the one asked for (the nearest
    // it offers); only a page without one gets the resolution asked for.
    if (GetXDpi(*page) <= 0 || GetYDpi(*page) <= 0) {
        // The slot stores pixels per metre: 300 dpi is about 11811.
        const int32_t pelsPerMeter = DpiToPelsPerMeter(m_resolution);
        SetSlotResolution(page, uint32_t(pelsPerMeter), 1, uint32_t(pelsPerMeter), 1, kSlotUnitPelsPerMeter);
    }
    ++m_pagesScanned;
    // Without continuous scanning, kept pages plus pages to scan stay equal to the run total.
    // Continuous scanning leaves the number as it is, so each further scan extends the total.
    if (!m_continuous)
        --m_pagesToScan;
    m_status.clear();
}

void CScanDlgModel::AfterKeptPage() {
    // A page that the store cannot deliver ends the dialog with result 2, and the whole run is
    // freed.
    if (!m_pages.Page(m_pagesScanned - 1)) {
        EndRun(true);
        End(2);
        return;
    }
    // Continuous scanning goes on until the user finishes or the page limit is reached; otherwise
    // the run total decides.
    const bool moreDue = m_pagesScanned < m_runTotal || m_continuous;
    if (!moreDue || m_pagesScanned >= CScanPages::kMaxPages) {
        SaveSettings();
        End(1);
        return;
    }
    SetBusy(false);
    switch (m_host.AskNextPage(m_pagesScanned)) {
    case kScanAnswerNextPage:
        // Without automatic preview nothing is posted: the dialog waits for the user to start the
        // next scan.
        if (m_autoPreview)
            m_host.Post(kScanCmdPreview);
        break;
    case kScanAnswerFinish:
        ClearPreview();
        SaveSettings();
        End(1);
        break;
    default:
        // Discards the scanned pages but leaves the dialog open for a new run.
        EndRun(true);
        break;
    }
    m_host.Changed();
}

void CScanDlgModel::EndRun(bool freePages) {
    m_runStarted = false;
    m_pagesScanned = 0;
    m_runTotal = 0;
    // Counting down may have left 0 here, which OnFinalScan would refuse.
    m_pagesToScan = 1;
    if (freePages)
        m_pages.FreeAll();
}

// ----------------------------------------------------------------------------------------------------------
// Defaults, Cancel and the end

void CScanDlgModel::OnResetDefaults() {
    m_resolution = kDefaultScanResolution;
    m_rememberedResolution = kDefaultScanResolution;
    m_brightness = kDefaultScanBrightness;
    m_deskew = true;
    m_cropping = true;
    m_continuous = true;
    if (m_previewPresent) {
        m_host.ShowPreview(GetShownPreview());
        SContentRect content;
        // Cropping has just been switched on, so the preview at hand gets its rectangle now. If no
        // content is found the present rectangle stays.
        if (m_host.FindPreviewContentRect(&content))
            m_crop = {content.left, content.top, content.right, content.bottom};
    }
    // If automatic resolution is ticked, the proposal replaces the default set above, which
    // remains as the remembered value.
    ApplyAutoResolution();
    m_host.Changed();
}

// Leaves without SaveSettings, so sliders and boxes changed in the dialog are not stored.
void CScanDlgModel::OnCancel() {
    ClearPreview();
    EndRun(true);
    End(2);
}

void CScanDlgModel::SaveSettings() {
    // Stores the remembered value, so that a proposal for one page does not become the setting.
    m_host.SetSettingInt(kScanSettingResolution, m_rememberedResolution);
    m_host.SetSettingInt(kScanSettingBrightness, m_brightness);
    // Read afresh instead of using the copy from Open, so that bits not written below keep their
    // current value.
    uint32_t flags = m_host.GetSettingDword(kScanSettingFlags);
    auto put = [&flags](uint32_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; };
    put(kScanFlagDeskew, m_deskew);
    put(kScanFlagAutoPreview, m_autoPreview);
    put(kScanFlagCropping, m_cropping);
    put(kScanFlagInvert, m_invert);
    put(kScanFlagAutoResolution, m_autoResolution);
    m_host.SetSettingDword(kScanSettingFlags, flags);
}

void CScanDlgModel::End(int result) {
    // Set before the host is told, so the result is already in place while EndDialog runs.
    m_result = result;
    m_busy = false;
    m_host.EndDialog(result);
}

// ----------------------------------------------------------------------------------------------------------
// State shown by the window

void CScanDlgModel::SetStatus(uint32_t textId) {
    m_status = LoadString(textId);
    m_host.Changed();
}

void CScanDlgModel::SetBusy(bool busy) {
    m_busy = busy;
    m_host.Changed();
}

bool CScanDlgModel::IsChecked(int control) const {
    switch (control) {
    case kScanCtlDeskew:
        return m_deskew;
    case kScanCtlAutoPreview:
        return m_autoPreview;
    case kScanCtlCropping:
        return m_cropping;
    case kScanCtlInvert:
        return m_invert;
    case kScanCtlAutoResolution:
        return m_autoResolution;
    default:
        return false;
    }
}

bool CScanDlgModel::IsEnabled(int control) const {
    switch (control) {
    case kScanCmdPreview:
    case kScanCmdResetDefaults:
    case kScanCmdCancel:
    case kScanCmdSelectScanner:
        return !m_busy;
    case kScanCmdFinalScan:
        // A full run cannot take another page, even when the dialog is idle.
        return !m_busy && !(m_runStarted && m_pagesScanned >= CScanPages::kMaxPages);
    case kScanCtlCropping:
        return m_previewPresent;
    case kScanCtlResolutionBar:
        // The slider is locked in automatic mode, where the proposal determines the value.
        return !m_autoResolution;
    case kScanCtlAutoResolution:
        return m_autoResolutionEnabled;
    default:
        return true;
    }
}

std::string CScanDlgModel::GetResolutionText() const {
    return std::to_string(m_resolution) + " dpi";
}

std::string CScanDlgModel::GetBrightnessText() const {
    if (m_brightness == 0)
        return "0";
    // Negative numbers bring their own sign, so only positive ones get one: "+15 %" and "-15 %".
    return (m_brightness > 0 ? "+" : "") + std::to_string(m_brightness) + " %";
}

// ----------------------------------------------------------------------------------------------------------
// The crop rectangle with the mouse

void CScanDlgModel::SetPreviewArea(int width, int height) {
    m_areaWidth = std::max(0, width);
    m_areaHeight = std::max(0, height);
}

int CScanDlgModel::PreviewOriginX() const {
    // Centres the image: an area of 500 with an image of 425 starts at 37. The result is negative
    // when the image is wider than the area.
    return (m_areaWidth - m_thumbnail.width) / 2;
}

int CScanDlgModel::PreviewOriginY() const {
    return (m_areaHeight - m_thumbnail.height) / 2;
}

void CScanDlgModel::ToPreview(int& x, int& y) const {
    // The clamp is to the area, not the image: with that origin of 37, x = 0 becomes -37. The
    // inner max keeps the bounds in order for an empty area, since std::clamp requires low <=
    // high.
    x = std::clamp(x, 0, std::max(0, m_areaWidth - 1)) - PreviewOriginX();
    y = std::clamp(y, 0, std::max(0, m_areaHeight - 1)) - PreviewOriginY();
}

int CScanDlgModel::HitTestCropHandles(int x, int y) const {
    const SCropRect& r = m_crop;
    // While being dragged the rectangle can be turned inside out, so sizes and edges are taken
    // regardless of order.
    const int width = std::abs(r.right - r.left);
    const int height = std::abs(r.bottom - r.top);
    const int smaller = std::min(width, height);
    // Small rectangles get narrower handles so that opposite ones do not overlap: a side of 31
    // gives 7 and 32 gives the full 8. Below 4 there are no handles, and a click starts a new
    // rectangle.
    const int half = (smaller & ~3) > kHandleFullSizeSide ? kHandleHalfSize : smaller / 4;
    if (half <= 0)
        return 0;
    const int left = std::min(r.left, r.right), right = std::max(r.left, r.right);
    const int top = std::min(r.top, r.bottom), bottom = std::max(r.top, r.bottom);
    // Each zone is a band 2h wide around its edge, reaching h beyond the rectangle's ends; clipped to the
    // preview area.
    const int areaLeft = -PreviewOriginX(), areaTop = -PreviewOriginY();
    const int areaRight = areaLeft + m_areaWidth, areaBottom = areaTop + m_areaHeight;
    auto inside = [&](int x0, int y0, int x1, int y1) {
        if (m_areaWidth > 0 && m_areaHeight > 0) {
            x0 = std::max(x0, areaLeft), y0 = std::max(y0, areaTop);
            x1 = std::min(x1, areaRight), y1 = std::min(y1, areaBottom);
        }
        return x >= x0 && x < x1 && y >= y0 && y < y1;
    };
    int edges = 0;
    // Near a corner two bands overlap and both bits are set, which moves both edges. For a
    // rectangle from (100, 100) to (200, 180), the point (104, 96) hits left and top.
    if (inside(left - half, top - half, left + half, bottom + half))
        edges |= kCropLeft;
    if (inside(left - half, top - half, right + half, top + half))
        edges |= kCropTop;
    if (inside(right - half, top - half, right + half, bottom + half))
        edges |= kCropRight;
    if (inside(left - half, bottom - half, right + half, bottom + half))
        edges |= kCropBottom;
    return edges;
}

void CScanDlgModel::OnMouseDown(int x, int y) {
    if (!m_previewPresent || x < 0 || y < 0 || x >= m_areaWidth || y >= m_areaHeight)
        return;
    ToPreview(x, y);
    m_dragEdges = HitTestCropHandles(x, y);
    if (m_dragEdges == 0) {
        // A new rectangle grows from the point by its right and bottom edges.
        m_crop = {x, y, x, y};
        m_dragEdges = kCropRight | kCropBottom;
    }
    m_host.Changed();
}

void CScanDlgModel::OnMouseMove(int x, int y, bool buttonDown) {
    if (!buttonDown || m_dragEdges == 0)
        return;
    ToPreview(x, y);
    // Edges may cross here without being swapped, because m_dragEdges still refers to the edge
    // first taken; OnMouseUp sorts them.
    if (m_dragEdges & kCropLeft)
        m_crop.left = x;
    if (m_dragEdges & kCropRight)
        m_crop.right = x;
    if (m_dragEdges & kCropTop)
        m_crop.top = y;
    if (m_dragEdges & kCropBottom)
        m_crop.bottom = y;
    m_host.Changed();
}

void CScanDlgModel::OnMouseUp(int x, int y) {
    if (m_dragEdges == 0)
        return;
    // Takes the release point as the last move. This must precede clearing m_dragEdges, as
    // OnMouseMove does nothing without an edge.
    OnMouseMove(x, y, true);
    m_dragEdges = 0;
    if (m_crop.left > m_crop.right)
        std::swap(m_crop.left, m_crop.right);
    if (m_crop.top > m_crop.bottom)
        std::swap(m_crop.top, m_crop.bottom);
    m_host.Changed();
}

EScanCursor CScanDlgModel::CursorAt(int x, int y) const {
    if (!m_previewPresent || x < 0 || y < 0 || x >= m_areaWidth || y >= m_areaHeight)
        return kScanCursorArrow;
    ToPreview(x, y);
    // During a drag the edges being moved decide, so the cursor does not flicker when the pointer
    // leaves the handle.
    switch (m_dragEdges ? m_dragEdges : HitTestCropHandles(x, y)) {
    case kCropLeft:
    case kCropRight:
        return kScanCursorLeftRight;
    case kCropTop:
    case kCropBottom:
        return kScanCursorUpDown;
    case kCropLeft | kCropTop:
    case kCropRight | kCropBottom:
        return kScanCursorBackslash;
    case kCropRight | kCropTop:
    case kCropLeft | kCropBottom:
        return kScanCursorSlash;
    default:
        return kScanCursorCross;
    }
}
