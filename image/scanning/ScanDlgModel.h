#pragma once

#include <cstdint>
#include <string>

#include "image/ImageSlot.h"
#include "image/Thumbnail.h"
#include "image/scanning/ScanPages.h"

// Program settings of the Scan dialog.
enum EScanSetting : int32_t {
    kScanSettingFlags = 208,      // dword, the flag values below
    kScanSettingResolution = 209, // dpi, 150..600
    kScanSettingBrightness = 210, // -100..100
    kScanSettingBitDepth = 216,   // 8 grey, 1 black and white
};

// Values of setting 208. kScanFlagDeviceDialog is the Acquire command's choice (quick scan with the device's
// own options) and is never changed by the Scan dialog.
enum EScanFlag : uint32_t {
    kScanFlagDeskew = 0x2,
    kScanFlagAutoPreview = 0x4,
    kScanFlagDeviceDialog = 0x8,
    kScanFlagCropping = 0x10,
    kScanFlagInvert = 0x20,
    kScanFlagAutoResolution = 0x80,
    kScanFlagContinuous = 0x100,
};
constexpr uint32_t kDefaultScanFlags = 0x196;
constexpr int kDefaultScanResolution = 350;
constexpr int kDefaultScanBrightness = -25;

// Control ids of the Scan dialog; the buttons' ids are also the commands the model runs and posts.
enum EScanDlgControl : int {
    kScanCmdCancel = 2,
    kScanCmdFinalScan = 1024,
    kScanCmdPreview = 1025,
    kScanCmdResetDefaults = 1026,
    kScanCmdSelectScanner = 2122,
    kScanCtlDeskew = 1040,
    kScanCtlAutoPreview = 1041,
    kScanCtlCropping = 1042,
    kScanCtlInvert = 1043,
    kScanCtlAutoResolution = 1045,
    kScanCtlResolutionBar = 1169,
    kScanCtlBrightnessBar = 1170,
};

// Answers of the blank-page and next-page questions (the buttons' ids).
enum EScanAnswer : int {
    kScanAnswerSelectDriver = 1, // blank page: choose another scanner
    kScanAnswerBlackWhite = 4,   // blank page: scan in black and white
    kScanAnswerNextPage = 1,     // next page
    kScanAnswerFinish = 1024,    // next page: end the run keeping the pages
    kScanAnswerCancel = 2,
};

// Scroll-bar actions (a scroll bar's line, page, end and thumb moves).
enum EScanScroll : int {
    kScrollLineLeft,
    kScrollLineRight,
    kScrollPageLeft,
    kScrollPageRight,
    kScrollLeftEnd,
    kScrollRightEnd,
    kScrollThumb,
};

// Cursors over the preview: the cross for a new rectangle and the arrows of the crop rectangle's handles.
enum EScanCursor : int {
    kScanCursorArrow,     // outside the preview
    kScanCursorCross,     // inside the preview, on no handle
    kScanCursorLeftRight, // left or right edge
    kScanCursorUpDown,    // top or bottom edge
    kScanCursorBackslash, // top-left or bottom-right corner
    kScanCursorSlash,     // top-right or bottom-left corner
};

// Crop-rectangle edges of HitTestCropHandles.
enum ECropEdge : int {
    kCropLeft = 1,
    kCropTop = 2,
    kCropRight = 4,
    kCropBottom = 8,
};

// A rectangle in preview (thumbnail) pixels; kept with left <= right and top <= bottom except while dragged.
struct SCropRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const SCropRect&) const = default;
};

// A scan frame in inches.
struct SCropFrame {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

// What the Scan dialog's model needs from its window: settings, the questions it asks the user, the preview
// window, the scanner and a way to run a command after the current one. The Qt dialog implements it with its
// widgets and boxes; tests answer by script.
class IScanDlgHost {
public:
    virtual ~IScanDlgHost() = default;

    virtual int32_t GetSettingInt(int32_t id) const = 0;
    virtual void SetSettingInt(int32_t id, int32_t value) = 0;
    virtual uint32_t GetSettingDword(int32_t id) const = 0;
    virtual void SetSettingDword(int32_t id, uint32_t value) = 0;

    // "No image detected": kScanAnswerSelectDriver, kScanAnswerBlackWhite or kScanAnswerCancel.
    virtual int AskBlankPage() = 0;
    // "Place next page into scanner." with the pages scanned: kScanAnswerNextPage, kScanAnswerFinish or
    // kScanAnswerCancel.
    virtual int AskNextPage(int pagesScanned) = 0;
    // "This music should be scanned at %d dpi." with Reset and Ignore: true for Reset.
    virtual bool AskResolutionAdvice(int advisedDpi) = 0;
    // "Scanner not ready." as an information box.
    virtual void ShowScannerNotReady() = 0;
    // "Scanner not ready." with Retry and Cancel: true for Retry.
    virtual bool AskRetryScanner() = 0;

    // Scans one page into a new slot (AcquireToSlot without the device's own options); 0 or -1.
    virtual int Acquire(ImageSlot* slot, int grey) = 0;
    // IsTwainCancelled: whether the user cancelled the last transfer (reading clears it).
    virtual int IsScanCancelled() = 0;
    // The source selection (SelectScannerCommand).
    virtual void SelectScanner() = 0;

    // The preview window: clear it; show a slot's image (ink as 0 bits) fitted, keeping its own copy; the
    // negative display; the content rectangle and the thumbnail's size and reduction factor.
    virtual void ClearPreview() = 0;
    virtual void ShowPreview(ImageSlot slot) = 0;
    virtual void SetPreviewInverted(bool inverted) = 0;
    virtual bool FindPreviewContentRect(SContentRect* rect) = 0;
    virtual SThumbnailSize GetPreviewThumbnail() const = 0;

    // Runs the command (a button id) after the one running now has returned.
    virtual void Post(int command) = 0;
    // Ends the dialog with 1 (pages kept) or 2 (nothing kept).
    virtual void EndDialog(int result) = 0;
    // The model's state changed (status, enabled controls, values): the window shows it.
    virtual void Changed() = 0;
};

// The Scan dialog without its window: a 100-dpi preview with a crop rectangle, resolution and brightness,
// automatic resolution from the staff spacing, deskew and invert, and final scans of up to 32 pages. The
// window forwards buttons, check boxes, scroll bars and mouse moves over the preview to it and shows its
// state; every question and every scan goes through the host.
class CScanDlgModel {
public:
    explicit CScanDlgModel(IScanDlgHost& host);
    ~CScanDlgModel();
    CScanDlgModel(const CScanDlgModel&) = delete;
    CScanDlgModel& operator=(const CScanDlgModel&) = delete;

    // Reads the settings (clamped) and sets the starting state.
    void Open();
    // Posts a preview when "Preview" (automatic preview) is checked.
    void OnFirstShow();
    // Runs a button's command (EScanDlgControl button ids).
    void OnCommand(int command);
    // A check box was clicked (its control id and new state).
    void OnCheck(int control, bool checked);
    // A scroll bar moved: the new value (the thumb position for kScrollThumb).
    int OnResolutionScroll(EScanScroll action, int thumb = 0);
    int OnBrightnessScroll(EScanScroll action, int thumb = 0);

    // The buttons.
    void OnPreview();
    void OnFinalScan();
    void OnResetDefaults();
    void OnCancel();

    // The preview's steps, apart from the scan.
    // True (and the blank-page question asked, its answer posted) when the slot's image is uniform.
    bool CheckBlankPreview(ImageSlot slot);
    // Takes the scanned preview slot: spacing, proposal, deskewed copy, display and crop rectangle.
    void ProcessPreview(ImageSlot scanned);
    // Adds the requests of the next scan to the scanning layer: contrast, brightness, resolution, bit depth
    // and the frame (the whole page for a preview or without a crop rectangle).
    void PrepareScanRequests(bool preview);
    // The crop rectangle as a frame in inches on the page the preview showed.
    SCropFrame GetCropFrame() const;
    // The edges (ECropEdge) whose handle zone holds the point (preview pixels); 0 for none.
    int HitTestCropHandles(int x, int y) const;

    // The mouse over the preview window, in its client pixels; the window's size is given by SetPreviewArea.
    void SetPreviewArea(int width, int height);
    void OnMouseDown(int x, int y);
    void OnMouseMove(int x, int y, bool buttonDown);
    void OnMouseUp(int x, int y);
    // The cursor for a point of the preview window's client area.
    EScanCursor CursorAt(int x, int y) const;

    // The state.
    int GetResolution() const { return m_resolution; }
    int GetRememberedResolution() const { return m_rememberedResolution; }
    int GetProposedResolution() const { return m_proposedResolution; }
    int GetBrightness() const { return m_brightness; }
    int GetAdviceCounter() const { return m_adviceCounter; }
    bool IsChecked(int control) const;
    bool IsEnabled(int control) const;
    bool IsBusy() const { return m_busy; }
    bool IsPreviewPresent() const { return m_previewPresent; }
    bool IsRunStarted() const { return m_runStarted; }
    int GetPagesToScan() const { return m_pagesToScan; }
    int GetPagesScanned() const { return m_pagesScanned; }
    int GetRunTotal() const { return m_runTotal; }
    double GetSkewAngle() const { return m_skewAngle; }
    const SCropRect& GetCropRect() const { return m_crop; }
    bool IsDragging() const { return m_dragEdges != 0; }
    const std::string& GetStatus() const { return m_status; }
    // "%u dpi" and "%+d %%" ("0" for 0).
    std::string GetResolutionText() const;
    std::string GetBrightnessText() const;
    // The preview shown: the deskewed copy with Deskew checked, else the raw scan; null without a preview.
    ImageSlot GetShownPreview() const;
    CScanPages& GetPages() { return m_pages; }
    int GetResult() const { return m_result; }

private:
    void SetStatus(uint32_t textId);
    void SetBusy(bool busy);
    void ApplyAutoResolution();
    void FreePreview();
    void ClearPreview();
    void SaveSettings();
    void End(int result);
    void EndRun(bool freePages);
    // The final scan's resolution advice for the kept page; true when the user chose to scan it anew.
    bool AdviseAfterScan(ImageSlot page);
    void KeepPage(ImageSlot page);
    void AfterKeptPage();
    // The point clamped into the preview window and moved to preview pixels.
    void ToPreview(int& x, int& y) const;
    int PreviewOriginX() const;
    int PreviewOriginY() const;

    IScanDlgHost& m_host;

    int m_resolution = kDefaultScanResolution;
    int m_rememberedResolution = kDefaultScanResolution;
    int m_proposedResolution = -1;
    int m_adviceCounter = 0;
    int m_brightness = kDefaultScanBrightness;
    uint32_t m_flags = kDefaultScanFlags; // setting 208 as read; the check boxes below override its bits
    bool m_deskew = true;
    bool m_autoPreview = true;
    bool m_cropping = true;
    bool m_invert = false;
    bool m_autoResolution = true;
    bool m_continuous = true;
    bool m_autoResolutionEnabled = true;

    int m_pagesToScan = 1;
    int m_pagesScanned = 0;
    int m_runTotal = 0;
    bool m_runStarted = false;

    bool m_previewPresent = false;
    ImageSlot m_rawPreview = nullptr;
    ImageSlot m_deskewedPreview = nullptr; // null when no copy could be made: the raw scan stands in
    double m_skewAngle = 0.0;
    SThumbnailSize m_thumbnail; // of the last preview shown: the crop rectangle's scale
    CScanPages m_pages;

    int m_areaWidth = 0;
    int m_areaHeight = 0;
    SCropRect m_crop;
    int m_dragEdges = 0;

    bool m_busy = false;
    std::string m_status;
    int m_result = 0;
};
