/*
 * Runs the image dialogs without a user: a static answerer set on each dialog class gets the live
 * dialog, sets its controls and returns the result its Run is to see. Message boxes go separately
 * through the global UI answerer, which here only counts them. The static computations for sizes
 * and percentages are checked directly, and each dialog is also saved as a picture in the build
 * directory. The answerers outlive a dialog, so each test that sets one clears it at its end.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ImageTestSupport.h"
#include "image/ImageFiles.h"
#include "image/ImagePixels.h"
#include "platform/UiRequests.h"
#include "ui/image/ImageInfoDlg.h"
#include "ui/image/PreviewWnd.h"
#include "ui/image/RotateDlg.h"
#include "ui/image/ThresholdDlg.h"

namespace fs = std::filesystem;

namespace {

// Answers every message box with OK and counts them.
class CCountingAnswerer : public IUiAnswerer {
public:
    // Installed for as long as the object lives. It has to be created before the call that may
    // raise a message, or its text is not recorded.
    CCountingAnswerer() { SetUiAnswerer(this); }
    ~CCountingAnswerer() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        texts.push_back(question.text);
        return SUiAnswer{};
    }
    std::vector<std::string> texts;
};

// Shows the widget for a moment so that its layout and pending events are settled before it is
// grabbed. The assertion leaves only this helper when saving fails: the calling test goes on with
// the failure recorded.
void SaveShot(QWidget& widget, const char* name) {
    widget.adjustSize();
    widget.show();
    QApplication::processEvents();
    ASSERT_TRUE(widget.grab().save(QString(QUILLORA_BUILD_DIR) + "/" + name));
    widget.hide();
}

TEST(ImageDialogsTest, ImageInfoValuesInEachUnit) {
    struct SCase {
        int32_t width, height, xPpm, yPpm;
        int unit;
        const char *w, *h, *xr, *sizeUnit, *resUnit;
    };
    // 11811 pixels per metre is 300 dpi. In inches 2480 / 300 is 8.27, shown as 8.3, and in
    // millimetres 2480 / 11.811 gives 210. The millimetre size is not computed from the displayed
    // 12 dpmm, which would give 207.
    const SCase cases[] = {
        {2480, 3508, 11811, 11811, CImageInfoDlg::kUnitPixel, "2480", "3508", "300", "pixels", "dpi"},
        {2480, 3508, 11811, 11811, CImageInfoDlg::kUnitInch, "8.3", "11.7", "300", "inches", "dpi"},
        {2480, 3508, 11811, 11811, CImageInfoDlg::kUnitMillimetre, "210", "297", "12", "mm", "dpmm"},
        // Without a resolution the sizes in inches and millimetres are undefined.
        {2480, 3508, 0, 0, CImageInfoDlg::kUnitInch, "–", "–", "0", "inches", "dpi"},
        {2480, 3508, 0, 0, CImageInfoDlg::kUnitMillimetre, "–", "–", "0", "mm", "dpmm"},
    };
    for (const SCase& c : cases) {
        const CImageInfoDlg::SValues v =
            CImageInfoDlg::ComputeValues(c.width, c.height, c.xPpm, c.yPpm, c.unit);
        EXPECT_EQ(v.width, c.w) << c.unit << " " << c.xPpm;
        EXPECT_EQ(v.height, c.h);
        EXPECT_EQ(v.xResolution, c.xr);
        EXPECT_EQ(v.sizeUnit, c.sizeUnit);
        EXPECT_EQ(v.resolutionUnit, c.resUnit);
    }
}

TEST(ImageDialogsTest, FileInfoSplitsPath) {
    struct SCase {
        const char *path, *title, *type, *folder;
    };
    // The folder ends at the last slash or backslash and the type begins at the last dot, in
    // capitals, so "page.one.tif" keeps its first dot in the title. A name whose only dot comes
    // first, such as ".tif" in a folder, has no type.
    const SCase cases[] = {
        {"/home/ann/scans/page.one.tif", "page.one", "TIF", "/home/ann/scans"},
        {"C:\\Scans\\Page.bmp", "Page", "BMP", "C:\\Scans"},
        {"page", "page", "", ""},
        {"/.hidden", "/", "HIDDEN", ""}, // the separator is the first character: the whole path is the title
        {"/scans/.tif", ".tif", "", "/scans"},
    };
    for (const SCase& c : cases) {
        CImageInfoDlg dialog;
        dialog.SetFileInfo(c.path, 3);
        EXPECT_EQ(dialog.GetTitle(), c.title) << c.path;
        EXPECT_EQ(dialog.GetType(), c.type) << c.path;
        EXPECT_EQ(dialog.GetFolder(), c.folder) << c.path;
        EXPECT_EQ(dialog.GetPageNumber(), 3);
    }
}

TEST(ImageDialogsTest, ShowImageFileInfoShowsPageAndFollowsUnit) {
    // The process id in the name keeps test runs going on at the same time from overwriting each
    // other's file.
    const fs::path path =
        fs::temp_directory_path() / ("quillora-info-" + std::to_string(::getpid()) + ".tif");
    ImagePtr page =
        GreyImage(2480, 3508, [](int x, int y) { return x > 300 && x < 2100 && y % 40 < 3 ? 0 : 255; });
    SetXPelsPerMeter(page.get(), 11811);
    SetYPelsPerMeter(page.get(), 11811);
    const PageImage* pages[] = {page.get()};
    ASSERT_EQ(SaveImageArray(path, pages, 1, 32773), 0);

    int shown = 0;
    CImageInfoDlg::SetAnswerer([&](CImageInfoDlg& dialog) {
        // The answerer runs inside ShowImageFileInfo, so its checks see the dialog filled from the
        // file. The counter proves afterwards that it ran exactly once, for the one valid call.
        ++shown;
        EXPECT_EQ(dialog.GetFieldText("bits"), "8"); // the page's own bit count, though the preview is 1-bit
        EXPECT_EQ(dialog.GetFieldText("page"), "1");
        EXPECT_EQ(dialog.GetFieldText("type"), "TIF");
        // The file keeps 300 dots per inch, read back at the image library's 39 pixels per metre per dpi.
        EXPECT_EQ(dialog.GetFieldText("xres"), "297");
        EXPECT_TRUE(dialog.GetPreview()->IsThumbnailValid());
        dialog.SetUnit(CImageInfoDlg::kUnitMillimetre);
        // The file reads back as 300 * 39 = 11700 pixels per metre, so the width is 2480 / 11.7 =
        // 212 mm, against 210 at the resolution that was set.
        EXPECT_EQ(dialog.GetFieldText("width"), "212");
        EXPECT_EQ(dialog.GetFieldText("heightUnit"), "mm");
        EXPECT_EQ(dialog.GetFieldText("yresUnit"), "dpmm");
        dialog.SetUnit(CImageInfoDlg::kUnitInch);
        // The inch size is divided by the whole number 297, giving 8.350 and so 8.4. The unrounded
        // 297.18 dpi would give 8.345 and show 8.3.
        EXPECT_EQ(dialog.GetFieldText("width"), "8.4"); // 2480 / 297
        SaveShot(dialog, "image_info_dialog.png");
        return int(QDialog::Rejected);
    });
    ShowImageFileInfo(path, 0);
    ShowImageFileInfo(path, 1);                // no such page: nothing shown
    ShowImageFileInfo(path.string() + "x", 0); // no such file
    ShowImageFileInfo(fs::path(), 0);
    CImageInfoDlg::SetAnswerer(nullptr);
    EXPECT_EQ(shown, 1);
    fs::remove(path);
}

TEST(ImageDialogsTest, RotateDialogReadsAngleAndMode) {
    CRotateDlg dialog;
    EXPECT_EQ(dialog.GetAngle(), 45.0);
    EXPECT_EQ(dialog.GetMode(), 1);
    SaveShot(dialog, "rotate_dialog.png");

    CRotateDlg::SetAnswerer([](CRotateDlg& d) {
        d.SetAngleText("-30.9");
        d.SetMode(0);
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(dialog.Run(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetAngle(), -30.9);
    EXPECT_EQ(dialog.GetMode(), 0);

    // A non-numeric angle is refused with a message and the fields keep their values.
    CCountingAnswerer boxes;
    CRotateDlg::SetAnswerer([](CRotateDlg& d) {
        d.SetAngleText("forty");
        return int(QDialog::Accepted);
    });
    // The answerer says Accepted, but Run returns Rejected because the text cannot be read as an
    // angle. The -30.9 of the earlier run therefore stays.
    EXPECT_EQ(dialog.Run(), QDialog::Rejected);
    EXPECT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(dialog.GetAngle(), -30.9);
    CRotateDlg::SetAnswerer(nullptr);
}

TEST(ImageDialogsTest, ThresholdLabelFollowsLevel) {
    // The level is a share of 255: 128 / 255 is 50.2 percent, shown without decimals.
    EXPECT_EQ(CThresholdDlg::PercentText(128), "50%");
    EXPECT_EQ(CThresholdDlg::PercentText(255), "100%");
    EXPECT_EQ(CThresholdDlg::PercentText(0), "0%");

    CThresholdDlg dialog;
    dialog.SetLevel(128);
    EXPECT_EQ(dialog.GetPercentLabelText(), "50%");
    // Setting the slider's value sends the same change signal as a drag, so this checks that the
    // label is connected and not only set by SetLevel.
    dialog.findChild<QSlider*>("level")->setValue(255); // dragging the slider
    EXPECT_EQ(dialog.GetPercentLabelText(), "100%");
    dialog.SetLevel(128);
    SaveShot(dialog, "threshold_dialog.png");
}

TEST(ImageDialogsTest, ConfirmThresholdLevelKeepsInputUnlessOk) {
    // Both flags start opposite to what is expected, so the checks fail if the answerer was never
    // called.
    bool noteShown = false, boxShown = true;
    auto answer = [&](int result) {
        // The result is captured by value because the stored answerer is called after this outer
        // lambda has returned and its parameter is gone. The two flags belong to the test body and
        // can be captured by reference.
        CThresholdDlg::SetAnswerer([&, result](CThresholdDlg& d) {
            noteShown = !d.findChild<QLabel*>("note")->isHidden();
            boxShown = !d.findChild<QCheckBox*>("applyAll")->isHidden();
            d.findChild<QSlider*>("level")->setValue(90);
            if (result == CThresholdDlg::kPreview)
                d.Preview();
            return result;
        });
    };
    answer(CThresholdDlg::kPreview);
    // The slider was moved to 90, yet a preview or a cancel gives back the level passed in. Only
    // Accepted returns the new 90.
    EXPECT_EQ(ConfirmThresholdLevel(140), 140);
    EXPECT_TRUE(noteShown);
    EXPECT_FALSE(boxShown);
    answer(QDialog::Rejected);
    EXPECT_EQ(ConfirmThresholdLevel(140), 140);
    answer(QDialog::Accepted);
    EXPECT_EQ(ConfirmThresholdLevel(140), 90);
    CThresholdDlg::SetAnswerer(nullptr);
}

} // namespace
