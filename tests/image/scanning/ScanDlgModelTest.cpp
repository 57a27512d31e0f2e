#include <cmath>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/PageImage.h"
#include "image/scanning/ScanDlgModel.h"
#include "image/scanning/ScanLayer.h"
#include "tests/image/scanning/SaneTestConfig.h"

namespace {

// A scripted scan: a page with staves of the given spacing (0: a blank page, -1: a small mark and no staves),
// or a failure.
struct SScriptedScan {
    int spacing = 0;
    bool fail = false;
    bool cancelled = false;
    int width = 1600;
    int height = 2000;
};

// A 1-bit page in the slots' form (set bits are paper) with six staves of five lines drawn as clear bits.
ImageSlot MakeStaffPage(const SScriptedScan& scan) {
    ImageSlot slot = nullptr;
    EXPECT_EQ(NewSlotImage(scan.height, scan.width, 0, nullptr, &slot), kImageOk);
    if (scan.spacing < 0)
        GetImageRow(*slot, scan.height / 2)[scan.width / 16] = 0;
    if (scan.spacing <= 0)
        return slot;
    const int thickness = scan.spacing >= 10 ? 3 : 1;
    for (int staff = 0; staff < 6; ++staff) {
        for (int line = 0; line < 5; ++line) {
            const int top = scan.height / 10 + staff * 8 * scan.spacing + line * scan.spacing;
            for (int y = top; y < top + thickness && y < scan.height; ++y)
                for (int x = scan.width / 8; x < scan.width - scan.width / 8; ++x)
                    GetImageRow(*slot, y)[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
        }
    }
    return slot;
}

// The Scan dialog's window as a script: settings in a map, answers from queues, scans from a list, posted
// commands run by RunPosted, and a 300 x 400 preview window computed as the real one does.
class CScriptedScanHost : public IScanDlgHost {
public:
    std::map<int32_t, int32_t> ints{{209, 350}, {210, -25}, {216, 8}};
    uint32_t flags = kDefaultScanFlags;
    std::deque<SScriptedScan> scans;
    std::deque<int> blankAnswers, nextAnswers;
    std::deque<bool> adviceAnswers, retryAnswers;
    std::vector<int> advised;
    int notReadyBoxes = 0;
    int selectScanner = 0;
    int endResult = 0;
    std::deque<int> posted;
    std::vector<std::string> statuses;
    std::vector<int> scanGrey;
    CScanDlgModel* model = nullptr;
    SThumbnailSize thumbnail;
    bool previewShown = false;

    int32_t GetSettingInt(int32_t id) const override {
        auto it = ints.find(id);
        return it == ints.end() ? -1 : it->second;
    }
    void SetSettingInt(int32_t id, int32_t value) override { ints[id] = value; }
    uint32_t GetSettingDword(int32_t) const override { return flags; }
    void SetSettingDword(int32_t, uint32_t value) override { flags = value; }

    int AskBlankPage() override { return Pop(blankAnswers, int(kScanAnswerCancel)); }
    int AskNextPage(int) override { return Pop(nextAnswers, int(kScanAnswerFinish)); }
    bool AskResolutionAdvice(int dpi) override {
        advised.push_back(dpi);
        return Pop(adviceAnswers, false);
    }
    void ShowScannerNotReady() override { ++notReadyBoxes; }
    bool AskRetryScanner() override {
        ++notReadyBoxes;
        return Pop(retryAnswers, false);
    }

    int Acquire(ImageSlot* slot, int grey) override {
        scanGrey.push_back(grey);
        m_cancelled = false;
        if (scans.empty())
            return -1;
        const SScriptedScan scan = scans.front();
        scans.pop_front();
        m_cancelled = scan.cancelled;
        if (scan.fail || scan.cancelled)
            return -1;
        *slot = MakeStaffPage(scan);
        return 0;
    }
    int IsScanCancelled() override {
        const bool cancelled = m_cancelled;
        m_cancelled = false;
        return cancelled;
    }
    void SelectScanner() override { ++selectScanner; }

    void ClearPreview() override {
        previewShown = false;
        thumbnail = {};
    }
    void ShowPreview(ImageSlot slot) override {
        int32_t width = 0, height = 0;
        GetImageSize(*slot, &width, &height);
        thumbnail = ComputeThumbnailSize(width, height, 300, 400);
        previewShown = true;
    }
    void SetPreviewInverted(bool) override {}
    bool FindPreviewContentRect(SContentRect* rect) override {
        return model->GetShownPreview() &&
               FindContentRectInImage(*model->GetShownPreview(), thumbnail.factor, rect);
    }
    SThumbnailSize GetPreviewThumbnail() const override { return thumbnail; }

    void Post(int command) override { posted.push_back(command); }
    void EndDialog(int result) override { endResult = result; }
    void Changed() override {
        if (model && (statuses.empty() || statuses.back() != model->GetStatus()))
            statuses.push_back(model->GetStatus());
    }

    // Runs the posted commands in order, as the window's event loop would.
    void RunPosted() {
        for (int guard = 0; !posted.empty() && guard < 200; ++guard) {
            const int command = posted.front();
            posted.pop_front();
            model->OnCommand(command);
        }
    }

private:
    template <class T> static T Pop(std::deque<T>& answers, T otherwise) {
        if (answers.empty())
            return otherwise;
        const T answer = answers.front();
        answers.pop_front();
        return answer;
    }
    bool m_cancelled = false;
};

class ScanDlgModelTest : public ::testing::Test {
protected:
    ScanDlgModelTest() : model(host) { host.model = &model; }
    void Open(uint32_t flags = kDefaultScanFlags) {
        host.flags = flags;
        model.Open();
        model.SetPreviewArea(300, 400);
    }

    CScriptedScanHost host;
    CScanDlgModel model;
};

// A 100-dpi Letter preview: 850 x 1100 pixels.
SScriptedScan Preview(int spacing) {
    return {spacing, false, false, 850, 1100};
}

TEST_F(ScanDlgModelTest, SettingsAreClampedOnOpenAndWrittenBackOnFinish) {
    // 216 holds 1 or 8; anything else scans grey.
    host.ints = {{209, 9000}, {210, -300}, {216, 5}};
    Open(kScanFlagDeviceDialog | kScanFlagContinuous | kScanFlagInvert);
    EXPECT_EQ(model.GetResolution(), 600);
    EXPECT_EQ(model.GetBrightness(), -100);
    EXPECT_TRUE(model.IsChecked(kScanCtlInvert));
    EXPECT_FALSE(model.IsChecked(kScanCtlDeskew));
    EXPECT_EQ(model.GetResolutionText(), "600 dpi");
    EXPECT_EQ(model.GetBrightnessText(), "-100 %");

    // One page, not continuous: Finish follows by itself.
    host.ints[209] = 300;
    Open(kScanFlagDeskew | kScanFlagCropping | kScanFlagDeviceDialog);
    model.OnCheck(kScanCtlInvert, true);
    model.OnCheck(kScanCtlDeskew, false);
    model.OnBrightnessScroll(kScrollThumb, 0);
    EXPECT_EQ(model.GetBrightnessText(), "0");
    host.scans = {{23}};
    model.OnFinalScan();
    EXPECT_EQ(host.endResult, 1);
    EXPECT_EQ(model.GetPages().Count(), 1);
    EXPECT_EQ(host.scanGrey, std::vector<int>{1});
    const std::vector<CGearScanCap>& requests = GetScanCapRequests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[requests.size() - 2].value, 8); // the bit depth asked for
    EXPECT_EQ(host.ints[209], 300);
    EXPECT_EQ(host.ints[210], 0);
    // Deskew off, Cropping and Invert on; the Acquire command's own bit stays as it was.
    EXPECT_EQ(host.flags, kScanFlagCropping | kScanFlagInvert | kScanFlagDeviceDialog);
}

TEST_F(ScanDlgModelTest, ScrollBarsStepAndClamp) {
    Open();
    model.OnCheck(kScanCtlAutoResolution, false);
    EXPECT_TRUE(model.IsEnabled(kScanCtlResolutionBar));
    const struct {
        int start;
        EScanScroll action;
        int expected;
    } resolution[] = {{340, kScrollPageRight, 350}, {340, kScrollPageLeft, 325},  {350, kScrollPageLeft, 325},
                      {350, kScrollPageRight, 375}, {600, kScrollLineRight, 600}, {150, kScrollLineLeft, 150},
                      {150, kScrollPageLeft, 150},  {600, kScrollRightEnd, 600},  {400, kScrollLeftEnd, 399}};
    for (const auto& c : resolution) {
        model.OnResolutionScroll(kScrollThumb, c.start);
        EXPECT_EQ(model.OnResolutionScroll(c.action), c.expected) << c.start << " action " << c.action;
        // A resolution chosen by hand is the one remembered.
        EXPECT_EQ(model.GetRememberedResolution(), c.expected);
    }
    EXPECT_EQ(model.OnResolutionScroll(kScrollThumb, 20), 150);

    model.OnBrightnessScroll(kScrollThumb, 95);
    EXPECT_EQ(model.OnBrightnessScroll(kScrollPageRight), 100);
    EXPECT_EQ(model.GetBrightnessText(), "+100 %");
    EXPECT_EQ(model.OnBrightnessScroll(kScrollPageLeft), 90);
    EXPECT_EQ(model.OnBrightnessScroll(kScrollLineLeft), 89);
    EXPECT_EQ(model.OnBrightnessScroll(kScrollThumb, -500), -100);
}

TEST_F(ScanDlgModelTest, PreviewProposesTheResolutionFromTheStaffSpacing) {
    Open();
    const struct {
        int spacing;
        int proposal;
    } cases[] = {{7, 320}, {3, 600}, {20, 150}};
    for (const auto& c : cases) {
        host.scans = {Preview(c.spacing)};
        model.OnPreview();
        EXPECT_TRUE(model.IsPreviewPresent()) << c.spacing;
        EXPECT_EQ(model.GetProposedResolution(), c.proposal) << c.spacing;
        // Automatic resolution is on by default: the proposal is taken.
        EXPECT_EQ(model.GetResolution(), c.proposal) << c.spacing;
        EXPECT_TRUE(model.IsEnabled(kScanCtlAutoResolution));
        EXPECT_FALSE(model.IsBusy());
    }
    // Grey preview (setting 216 is 8), at 100 dpi over the whole page.
    EXPECT_EQ(host.scanGrey.back(), 1);
    double left, top, right, bottom;
    GetRequestedScanFrame(&left, &top, &right, &bottom);
    EXPECT_EQ(right, 32767.0);

    // Automatic resolution off: the remembered resolution comes back; on: the proposal again.
    model.OnCheck(kScanCtlAutoResolution, false);
    EXPECT_EQ(model.GetResolution(), 350);
    model.OnCheck(kScanCtlAutoResolution, true);
    EXPECT_EQ(model.GetResolution(), 150);

    // A preview without staves: the proposal is the resolution in use, automatic resolution goes off and its
    // check box is disabled.
    host.scans = {Preview(-1)};
    model.OnPreview();
    EXPECT_TRUE(model.IsPreviewPresent());
    EXPECT_EQ(model.GetProposedResolution(), 150);
    EXPECT_FALSE(model.IsChecked(kScanCtlAutoResolution));
    EXPECT_FALSE(model.IsEnabled(kScanCtlAutoResolution));
    EXPECT_EQ(model.GetResolution(), 150);
}

TEST_F(ScanDlgModelTest, BlankPreviewAsksAndItsAnswersAreRun) {
    Open();
    // "Scan in B/W": setting 216 becomes 1 and a black-and-white preview follows.
    host.scans = {Preview(0), Preview(7)};
    host.blankAnswers = {kScanAnswerBlackWhite};
    model.OnPreview();
    EXPECT_FALSE(model.IsPreviewPresent());
    EXPECT_EQ(host.ints[216], 1);
    host.RunPosted();
    EXPECT_TRUE(model.IsPreviewPresent());
    EXPECT_EQ(host.scanGrey, (std::vector<int>{1, 0}));
    const std::vector<CGearScanCap>& requests = GetScanCapRequests();
    ASSERT_GE(requests.size(), 6u);
    // Contrast 0, brightness x 10, 100 dpi twice, bit depth 1, the frame.
    const std::vector<int32_t> values = {0, -250, 100, 100, 1, 0};
    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ(requests[requests.size() - 6 + k].value, values[k]) << k;
    EXPECT_EQ(requests.back().capability, 0);

    // "Select driver" runs the source selection; "Cancel" ends the dialog with nothing kept.
    host.scans = {Preview(0)};
    host.blankAnswers = {kScanAnswerSelectDriver};
    model.OnPreview();
    host.RunPosted();
    EXPECT_EQ(host.selectScanner, 1);
    host.scans = {Preview(0)};
    host.blankAnswers = {kScanAnswerCancel};
    model.OnPreview();
    host.RunPosted();
    EXPECT_EQ(host.endResult, 2);
    EXPECT_EQ(host.notReadyBoxes, 0);
}

TEST_F(ScanDlgModelTest, FailedPreviewSaysNotReadyUnlessCancelledAndKeepsTheRun) {
    Open(kDefaultScanFlags & ~kScanFlagAutoPreview);
    host.scans = {{23}};
    host.nextAnswers = {kScanAnswerNextPage};
    model.OnFinalScan();
    ASSERT_EQ(model.GetPages().Count(), 1);

    host.scans = {{0, true}};
    model.OnPreview();
    EXPECT_EQ(host.notReadyBoxes, 1);
    host.scans = {{0, false, true}};
    model.OnPreview();
    EXPECT_EQ(host.notReadyBoxes, 1);
    EXPECT_FALSE(model.IsBusy());
    EXPECT_TRUE(model.IsEnabled(kScanCmdPreview));
    // The page scanned before is still there.
    EXPECT_EQ(model.GetPages().Count(), 1);
    EXPECT_EQ(host.endResult, 0);
}

TEST_F(ScanDlgModelTest, CropRectangleMapsToInchesAndHandlesPickEdges) {
    Open();
    host.scans = {Preview(7)};
    model.OnPreview();
    // 850 x 1100 in a 300 x 400 window: factor 3, a 283 x 366 thumbnail at (8, 17).
    const SThumbnailSize thumb = host.thumbnail;
    ASSERT_EQ(thumb.factor, 3);
    ASSERT_EQ(thumb.width, 283);
    ASSERT_EQ(thumb.height, 366);
    // Cropping is on: the staves' area was found.
    EXPECT_FALSE(model.GetCropRect().IsEmpty());

    // Draw a new rectangle from (58, 67) to (158, 217) in the window: (50, 50)..(150, 200) in the preview.
    model.OnMouseDown(58, 67);
    EXPECT_EQ(model.GetCropRect(), (SCropRect{50, 50, 50, 50}));
    model.OnMouseMove(158, 217, true);
    model.OnMouseUp(158, 217);
    EXPECT_EQ(model.GetCropRect(), (SCropRect{50, 50, 150, 200}));
    const SCropFrame frame = model.GetCropFrame();
    const double width = 283 * 3 / 100.0, height = 366 * 3 / 100.0;
    EXPECT_DOUBLE_EQ(frame.left, width / 2 + (50 - 142) * width / 283);
    EXPECT_DOUBLE_EQ(frame.top, height / 2 + (50 - 183) * height / 366);
    EXPECT_DOUBLE_EQ(frame.right, width / 2 + (150 - 142) * width / 283);
    EXPECT_DOUBLE_EQ(frame.bottom, height / 2 + (200 - 183) * height / 366);

    // Handle zones (h = 8): edges, corners, inside and outside.
    const struct {
        int x, y, edges;
        EScanCursor cursor;
    } cases[] = {{50, 120, kCropLeft, kScanCursorLeftRight},
                 {150, 120, kCropRight, kScanCursorLeftRight},
                 {100, 50, kCropTop, kScanCursorUpDown},
                 {100, 207, kCropBottom, kScanCursorUpDown},
                 {43, 43, kCropLeft | kCropTop, kScanCursorBackslash},
                 {155, 205, kCropRight | kCropBottom, kScanCursorBackslash},
                 {150, 50, kCropRight | kCropTop, kScanCursorSlash},
                 {50, 200, kCropLeft | kCropBottom, kScanCursorSlash},
                 {100, 120, 0, kScanCursorCross},
                 {41, 120, 0, kScanCursorCross},
                 {100, 208, 0, kScanCursorCross}};
    for (const auto& c : cases) {
        EXPECT_EQ(model.HitTestCropHandles(c.x, c.y), c.edges) << c.x << "," << c.y;
        EXPECT_EQ(model.CursorAt(c.x + 8, c.y + 17), c.cursor) << c.x << "," << c.y;
    }
    EXPECT_EQ(model.CursorAt(-1, 5), kScanCursorArrow);

    // Dragging the left edge past the right one keeps the rectangle in order.
    model.OnMouseDown(50 + 8, 120 + 17);
    model.OnMouseMove(200 + 8, 120 + 17, true);
    model.OnMouseUp(200 + 8, 120 + 17);
    EXPECT_EQ(model.GetCropRect(), (SCropRect{150, 50, 200, 200}));

    // A final scan asks for the crop frame; clamping keeps it inside the page.
    model.OnMouseDown(0, 0);
    model.OnMouseUp(299, 399);
    const SCropFrame whole = model.GetCropFrame();
    EXPECT_GE(whole.left, 0.0);
    EXPECT_GE(whole.top, 0.0);
    EXPECT_LE(whole.right, width);
    EXPECT_LE(whole.bottom, height);
    model.PrepareScanRequests(false);
    double left, top, right, bottom;
    GetRequestedScanFrame(&left, &top, &right, &bottom);
    EXPECT_DOUBLE_EQ(right, whole.right);
    EXPECT_DOUBLE_EQ(bottom, whole.bottom);
}

TEST_F(ScanDlgModelTest, ResolutionAdviceAfterAFinalScan) {
    // Automatic resolution off so the resolution stays as set.
    const struct {
        int resolution;
        int spacing;
        int advised; // 0: nothing shown
    } cases[] = {{300, 30, 230}, {300, 26, 0}, {150, 28, 0}};
    for (const auto& c : cases) {
        CScriptedScanHost host;
        CScanDlgModel model(host);
        host.model = &model;
        host.ints[209] = c.resolution;
        host.flags = kScanFlagDeskew;
        model.Open();
        host.scans = {{c.spacing}};
        model.OnFinalScan();
        EXPECT_EQ(host.advised, c.advised ? std::vector<int>{c.advised} : std::vector<int>{})
            << c.resolution << " dpi, spacing " << c.spacing;
        // Ignore (the script's default) keeps the page.
        EXPECT_EQ(model.GetPages().Count(), 1);
        EXPECT_EQ(host.endResult, 1);
    }
}

TEST_F(ScanDlgModelTest, ResetScansAnewAndTheThirdAdviceInARowIsNotShown) {
    host.ints[209] = 300;
    Open(kScanFlagDeskew);
    // Every scan shows spacing 30; Reset twice, then the advice is held back and the page kept.
    host.scans = {{30}, {30}, {30}};
    host.adviceAnswers = {true, true, true};
    model.OnFinalScan();
    EXPECT_EQ(model.GetAdviceCounter(), 1);
    EXPECT_EQ(model.GetResolution(), 230);
    host.RunPosted();
    EXPECT_EQ(host.advised, (std::vector<int>{230, 170}));
    EXPECT_EQ(model.GetAdviceCounter(), 0);
    EXPECT_EQ(model.GetPages().Count(), 1);
    EXPECT_EQ(host.endResult, 1);
    // The resolution of the last scan was chosen by Reset with automatic resolution off: it is remembered.
    EXPECT_EQ(host.ints[209], 170);
}

TEST_F(ScanDlgModelTest, ContinuousRunGrowsOnePageAtATimeUpToThirtyTwo) {
    Open((kDefaultScanFlags & ~kScanFlagAutoPreview) | kScanFlagContinuous);
    for (int page = 1; page <= 31; ++page) {
        host.scans = {{23}};
        host.nextAnswers = {kScanAnswerNextPage};
        host.statuses.clear();
        model.OnFinalScan();
        ASSERT_EQ(model.GetPagesScanned(), page);
        EXPECT_EQ(model.GetRunTotal(), page);
        // From the second page on the page number and the total are the same.
        const std::string expected = page == 1 ? " Scanning image ..."
                                               : " Scanning image (page " + std::to_string(page) + " of " +
                                                     std::to_string(page) + ") ...";
        EXPECT_NE(std::find(host.statuses.begin(), host.statuses.end(), expected), host.statuses.end())
            << page;
        EXPECT_TRUE(model.IsEnabled(kScanCmdFinalScan));
    }
    // The 32nd page fills the run: Final Scan is disabled and the run ends as with Finish.
    host.scans = {{23}};
    model.OnFinalScan();
    EXPECT_EQ(model.GetPagesScanned(), 32);
    EXPECT_EQ(model.GetRunTotal(), 32);
    EXPECT_FALSE(model.IsEnabled(kScanCmdFinalScan));
    EXPECT_EQ(host.endResult, 1);
    EXPECT_EQ(model.GetPages().Count(), 32);
    // A further press adds nothing.
    model.OnFinalScan();
    EXPECT_EQ(model.GetPages().Count(), 32);
}

TEST_F(ScanDlgModelTest, NextPageAnswersAndFailedFinalScans) {
    Open(kDefaultScanFlags | kScanFlagContinuous);
    // "Next Page" with automatic preview runs a preview first.
    host.scans = {{23}, Preview(7)};
    host.nextAnswers = {kScanAnswerNextPage};
    model.OnFinalScan();
    EXPECT_FALSE(model.IsPreviewPresent());
    host.RunPosted();
    EXPECT_TRUE(model.IsPreviewPresent());

    // A failed scan: Retry scans again; the page comes and the run goes on.
    host.scans = {{0, true}, {23}};
    host.retryAnswers = {true};
    host.nextAnswers = {kScanAnswerNextPage};
    model.OnFinalScan();
    host.posted.clear(); // the automatic preview is not wanted here
    EXPECT_EQ(host.notReadyBoxes, 1);
    model.OnFinalScan();
    EXPECT_EQ(model.GetPages().Count(), 2);

    // "Cancel" on the next-page question ends the run and frees its pages; the dialog stays.
    host.scans = {{23}};
    host.nextAnswers = {kScanAnswerCancel};
    model.OnFinalScan();
    EXPECT_EQ(model.GetPages().Count(), 0);
    EXPECT_FALSE(model.IsRunStarted());
    EXPECT_EQ(host.endResult, 0);

    // A failed scan answered with Cancel frees the pages and cancels the dialog.
    host.scans = {{23}, {0, true}};
    host.nextAnswers = {kScanAnswerNextPage};
    host.retryAnswers = {false};
    model.OnFinalScan();
    host.posted.clear();
    model.OnFinalScan();
    host.RunPosted();
    EXPECT_EQ(model.GetPages().Count(), 0);
    EXPECT_EQ(host.endResult, 2);
}

TEST_F(ScanDlgModelTest, KeptPagesAreInvertedAndKeepTheirResolution) {
    Open(kScanFlagInvert);
    host.scans = {{23}};
    model.OnFinalScan();
    ASSERT_EQ(model.GetPages().Count(), 1);
    const PageImage* page = model.GetPages().Page(0);
    // Inverted: the paper, set bits before, is clear now (the top-left corner is paper).
    EXPECT_EQ(GetImageRow(page, 0)[0], 0x00);
    // The page's own resolution stays (the scripted pages are made at 200 dpi).
    EXPECT_EQ(GetXDpi(page), 200);
}

TEST_F(ScanDlgModelTest, ResetToDefaultAndCancel) {
    host.ints = {{209, 500}, {210, 40}, {216, 8}};
    Open(kScanFlagAutoPreview);
    model.OnFirstShow();
    EXPECT_EQ(host.posted, (std::deque<int>{kScanCmdPreview}));
    host.posted.clear();
    model.OnCommand(kScanCmdResetDefaults);
    EXPECT_EQ(model.GetResolution(), 350);
    EXPECT_EQ(model.GetBrightness(), -25);
    EXPECT_TRUE(model.IsChecked(kScanCtlDeskew));
    EXPECT_TRUE(model.IsChecked(kScanCtlCropping));
    EXPECT_FALSE(model.IsChecked(kScanCtlAutoResolution));

    host.scans = {{23}};
    host.nextAnswers = {kScanAnswerNextPage};
    model.OnFinalScan();
    host.posted.clear();
    ASSERT_EQ(model.GetPages().Count(), 1);
    model.OnCommand(kScanCmdCancel);
    EXPECT_EQ(model.GetPages().Count(), 0);
    EXPECT_EQ(host.endResult, 2);
    // Cancel writes no settings.
    EXPECT_EQ(host.ints[209], 500);
}

// The same window scanning through the scanning layer, from SANE's test devices.
class CSaneScanHost : public CScriptedScanHost {
public:
    int Acquire(ImageSlot* slot, int grey) override {
        scanGrey.push_back(grey);
        return AcquireToSlot(nullptr, 0, slot, grey, 0);
    }
    int IsScanCancelled() override { return IsTwainCancelled(); }
};

TEST(ScanDlgModelSane, PreviewsFromTheTestDevice) {
    CSaneTestConfig config;
    SetDefaultScanDevice("test:0");
    CSaneScanHost host;
    CScanDlgModel model(host);
    host.model = &model;
    model.Open();
    model.SetPreviewArea(300, 400);

    // The test device's default picture is solid black: a blank preview. "Scan in B/W" asks for 1-bit
    // scans, and the black-and-white preview that follows is blank too.
    host.blankAnswers = {kScanAnswerBlackWhite, kScanAnswerCancel};
    model.OnPreview();
    EXPECT_FALSE(model.IsPreviewPresent());
    EXPECT_EQ(host.ints[216], 1);
    ASSERT_EQ(host.posted, (std::deque<int>{kScanCmdPreview}));
    host.posted.pop_front();
    model.OnPreview();
    EXPECT_EQ(host.scanGrey, (std::vector<int>{1, 0}));
    EXPECT_EQ(host.notReadyBoxes, 0);

    // The grid picture: a preview at 100 dpi, shown, with the whole page as the crop's scale.
    RememberScanDeviceOption("test:0", "test-picture", "Grid");
    host.ints[216] = 8;
    model.OnPreview();
    ASSERT_TRUE(model.IsPreviewPresent());
    int32_t width = 0, height = 0;
    GetImageSize(*model.GetShownPreview(), &width, &height);
    EXPECT_NEAR(width, 787, 2); // the test device scans 200 mm across
    EXPECT_GT(host.thumbnail.width, 0);
    ForgetScanDeviceOptions();
    SetDefaultScanDevice("");
}

TEST(ScanDlgModelSane, NoDeviceGivesOneNotReadyBoxAndKeepsNothing) {
    CSaneTestConfig none("");
    SetDefaultScanDevice("");
    CSaneScanHost host;
    CScanDlgModel model(host);
    host.model = &model;
    model.Open();
    model.OnPreview();
    EXPECT_EQ(host.notReadyBoxes, 1);
    EXPECT_FALSE(model.IsPreviewPresent());
    model.OnFinalScan();
    EXPECT_EQ(host.notReadyBoxes, 2);
    host.RunPosted();
    EXPECT_EQ(host.endResult, 2);
    EXPECT_EQ(model.GetPages().Count(), 0);
    EXPECT_EQ(IsTwainCancelled(), 0);
}

} // namespace
