/*
 * Drives the Scan dialog through its own widgets: mouse events, button clicks and scroll bar
 * actions go in, and the widgets, the model behind them and the scanned pages are checked.
 * Questions asked along the way go to a globally registered answerer that replies with a fixed
 * button id, so it has to be in place before the step that asks. The tests that scan use SANE's
 * test device; they set the default device and its options outside the dialog and reset both at
 * the end.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

#include "image/PageImage.h"
#include "image/scanning/ScanDlgModel.h"
#include "image/scanning/ScanLayer.h"
#include "image/scanning/ScanPages.h"
#include "platform/ProgressDlg.h"
#include "platform/UiRequests.h"
#include "platform/qt/ProgressWindow.h"
#include "tests/image/scanning/SaneTestConfig.h"
#include "ui/image/PreviewWnd.h"
#include "ui/image/ScanDialogs.h"
#include "ui/image/ScanDlg.h"
#include "ui/image/ScanHostQt.h"

namespace {

// Finds a child by object name and by type T, so renaming a widget or changing its class makes the
// lookup fail. The check is non-fatal because gtest's ASSERT macros cannot be used in a function
// that returns a value.
template <class T> T* Child(QWidget& parent, const char* name) {
    T* child = parent.findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Sends a mouse event with the left button's state to the widget, as the window system would.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint point, bool leftDown) {
    // Qt reports NoButton as the cause of a move, and the held buttons travel separately. That is
    // why leftDown is its own parameter: a drag is a move with true, hovering a move with false,
    // and a release passes false because the button is already up.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(point), widget->mapToGlobal(QPointF(point)), button,
                      leftDown ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Answers the program's own dialogs with a given button id and records their captions.
class CButtonAnswerer : public IUiAnswerer {
public:
    // Registers itself for its lifetime. The destructor sets the answerer to null and does not
    // restore an earlier one, so two of these must not overlap; the tests keep them in separate
    // scopes.
    explicit CButtonAnswerer(int button) : m_button(button) { SetUiAnswerer(this); }
    ~CButtonAnswerer() override { SetUiAnswerer(nullptr); }
    SUiAnswer Answer(const SUiQuestion& question) override {
        captions.push_back(question.caption);
        // Captions accumulate over all questions, while this keeps just the button labels of the
        // latest one.
        buttons = question.buttons;
        SUiAnswer answer;
        answer.button = m_button;
        return answer;
    }
    std::vector<std::string> captions;
    std::vector<std::string> buttons;

private:
    int m_button;
};

TEST(ScanDlgTest, ControlsStartFromTheDefaultsAndSitBesideThePreview) {
    CScanDlg dialog;
    dialog.Open();
    // The dialog is filled from the model without being shown. Showing it would post the automatic
    // preview, and the cropping box is expected to be off here because no preview exists yet.
    dialog.ShowModel();
    dialog.adjustSize();

    auto* resolution = Child<QScrollBar>(dialog, "resolutionBar");
    auto* brightness = Child<QScrollBar>(dialog, "brightnessBar");
    EXPECT_EQ(resolution->minimum(), 150);
    EXPECT_EQ(resolution->maximum(), 600);
    EXPECT_EQ(resolution->value(), 350);
    EXPECT_EQ(brightness->minimum(), -100);
    EXPECT_EQ(brightness->maximum(), 100);
    EXPECT_EQ(brightness->value(), -25);
    EXPECT_EQ(Child<QLabel>(dialog, "resolutionText")->text(), "350 dpi");
    EXPECT_EQ(Child<QLabel>(dialog, "brightnessText")->text(), "-25 %");
    // Automatic resolution is on: the bar is off. Cropping waits for a preview.
    EXPECT_TRUE(Child<QCheckBox>(dialog, "autoResolution")->isChecked());
    EXPECT_FALSE(resolution->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>(dialog, "cropping")->isEnabled());
    EXPECT_TRUE(Child<QCheckBox>(dialog, "cropping")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(dialog, "deskew")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(dialog, "invert")->isChecked());
    for (const char* name :
         {"previewButton", "finalScanButton", "resetButton", "cancelButton", "selectScannerButton"})
        EXPECT_TRUE(Child<QPushButton>(dialog, name)->isEnabled()) << name;

    const QWidget* preview = dialog.GetPreviewWnd();
    EXPECT_EQ(preview->size(), QSize(300, 400));
    const QRect previewRect = preview->geometry();
    // A widget's geometry is relative to its parent, so the bar's left edge is mapped to dialog
    // coordinates before it is compared with the preview's right edge.
    EXPECT_LT(previewRect.right(), resolution->mapTo(&dialog, QPoint(0, 0)).x());
    EXPECT_GT(Child<QLabel>(dialog, "status")->geometry().top(), previewRect.bottom());

    // Brightness page steps go through the model: -25 → -15.
    brightness->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(brightness->value(), -15);
    EXPECT_EQ(Child<QLabel>(dialog, "brightnessText")->text(), "-15 %");
    // With automatic resolution off the bar pages to multiples of 25.
    Child<QCheckBox>(dialog, "autoResolution")->click();
    EXPECT_TRUE(resolution->isEnabled());
    resolution->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(resolution->value(), 325);
}

// Runs the question dialogs with scripted answers and checks that DoModal returns the id of the
// chosen button, here 4 and 1024, and falls back to 2 for an unknown id.
TEST(ScanDlgTest, QuestionDialogsEndWithTheButtonIds) {
    {
        CButtonAnswerer answerer(4);
        CScanBlankPageDlg dialog;
        EXPECT_EQ(dialog.DoModal(), 4);
        EXPECT_EQ(answerer.captions, std::vector<std::string>{"No image detected"});
        EXPECT_EQ(answerer.buttons, (std::vector<std::string>{"Select driver", "Scan in B/W", "Cancel"}));
    }
    {
        CButtonAnswerer answerer(1024);
        CScanNextPage dialog(3);
        EXPECT_EQ(dialog.DoModal(), 1024);
        EXPECT_EQ(Child<QLabel>(dialog, "pagesScanned")->text(), "3");
    }
    {
        // An answer that is no button of the dialog counts as Cancel.
        CButtonAnswerer answerer(7);
        EXPECT_EQ(CScanNextPage(1).DoModal(), 2);
    }
}

TEST(ScanDlgTest, PreviewFromTheTestDeviceWithACropDrawnByMouse) {
    // Declared before the dialog, so it is destroyed after it and the SANE configuration outlasts
    // the dialog's use of the device.
    CSaneTestConfig config;
    SetDefaultScanDevice("test:0");
    RememberScanDeviceOption("test:0", "test-picture", "Grid");

    CScanDlg dialog;
    dialog.Open();
    // The first show posts the automatic preview.
    dialog.show();
    // The preview is started by a posted event, so events are pumped until it has arrived. The
    // limit of 20 rounds turns a preview that never comes into a failed assertion rather than a
    // hang.
    for (int k = 0; k < 20 && !dialog.GetModel().IsPreviewPresent(); ++k)
        QApplication::processEvents();
    const CScanDlgModel& model = dialog.GetModel();
    ASSERT_TRUE(model.IsPreviewPresent());
    CPreviewWnd* preview = dialog.GetPreviewWnd();
    ASSERT_TRUE(preview->IsThumbnailValid());
    EXPECT_TRUE(Child<QCheckBox>(dialog, "cropping")->isEnabled());
    EXPECT_TRUE(Child<QLabel>(dialog, "status")->text().isEmpty());

    // Draw a crop rectangle over the middle of the page, from its top-left corner to its bottom-right one.
    const QPoint origin = preview->GetThumbnailOrigin();
    const QSize thumb = preview->GetThumbnailSize();
    // The corners are whole thumbnail pixels, which allows an exact comparison with the crop
    // rectangle later. A thumbnail of 300 by 400 would give l = 50, t = 80, r = 250 and b = 320.
    // Mouse points add the origin because the thumbnail need not start at the widget's corner.
    const int l = thumb.width() / 6, t = thumb.height() / 5, r = thumb.width() * 5 / 6,
              b = thumb.height() * 4 / 5;
    SendMouse(preview, QEvent::MouseButtonPress, origin + QPoint(l, t), true);
    EXPECT_TRUE(model.IsDragging());
    SendMouse(preview, QEvent::MouseMove, origin + QPoint((l + r) / 2, (t + b) / 2), true);
    SendMouse(preview, QEvent::MouseMove, origin + QPoint(r, b), true);
    SendMouse(preview, QEvent::MouseButtonRelease, origin + QPoint(r, b), false);
    EXPECT_FALSE(model.IsDragging());
    EXPECT_EQ(model.GetCropRect(), (SCropRect{l, t, r, b}));

    // The five cursors: inside, edges and corners of the rectangle.
    const struct {
        QPoint point;
        Qt::CursorShape shape;
    } cursors[] = {{{(l + r) / 2, (t + b) / 2}, Qt::CrossCursor},
                   {{l, (t + b) / 2}, Qt::SizeHorCursor},
                   {{(l + r) / 2, b}, Qt::SizeVerCursor},
                   {{l, t}, Qt::SizeFDiagCursor},
                   {{r, t}, Qt::SizeBDiagCursor}};
    // No button is held during these moves, so they hover over the finished rectangle instead of
    // starting another drag.
    for (const auto& c : cursors) {
        SendMouse(preview, QEvent::MouseMove, origin + c.point, false);
        EXPECT_EQ(preview->cursor().shape(), c.shape) << c.point.x() << "," << c.point.y();
    }

    // The frame asked for by the final scan is inside the previewed page.
    const SCropFrame frame = model.GetCropFrame();
    EXPECT_GT(frame.left, 0.0);
    // The frame is in inches, unlike the crop rectangle in thumbnail pixels. Dividing the
    // preview's width by 100 converts it to the same unit, and 0.01 allows for one preview pixel
    // of rounding.
    EXPECT_LT(frame.right, preview->GetImageSize().width() / 100.0 + 0.01);
    EXPECT_LT(frame.left, frame.right);
    EXPECT_LT(frame.top, frame.bottom);

    QApplication::processEvents();
    ASSERT_TRUE(dialog.grab().save(QString(QUILLORA_BUILD_DIR) + "/scan-dialog.png"));

    // Invert shows the preview as a negative and back.
    Child<QCheckBox>(dialog, "invert")->click();
    EXPECT_TRUE(preview->IsInverted());
    Child<QCheckBox>(dialog, "invert")->click();
    EXPECT_FALSE(preview->IsInverted());

    // A final scan at 150 dpi brings the cropped part of the page: the frame's size at that resolution,
    // within the device's steps of a millimetre on each edge (12 pixels for two edges).
    if (Child<QCheckBox>(dialog, "autoResolution")->isChecked())
        Child<QCheckBox>(dialog, "autoResolution")->click();
    dialog.GetModel().OnResolutionScroll(kScrollThumb, 150);
    // Must exist before the click, since the scan ends with a question; 1024 finishes, so exactly
    // one page is expected. The click returns after the scan and the question are done, which lets
    // the checks follow directly.
    CButtonAnswerer finish(1024);
    Child<QPushButton>(dialog, "finalScanButton")->click();
    EXPECT_EQ(finish.captions, std::vector<std::string>{"Scan"});
    EXPECT_EQ(dialog.result(), 1);
    ASSERT_EQ(dialog.GetPages().Count(), 1);
    int32_t width = 0, height = 0;
    GetImageSize(dialog.GetPages().Page(0), &width, &height);
    // Two millimetres in pixels at 150 dpi: 2 * 150 / 25.4 is about 11.8. A frame 4 inches wide
    // would therefore have to give 600 pixels, give or take 11.
    const double millimetres2 = 2 * 150 / 25.4;
    EXPECT_NEAR(width, (frame.right - frame.left) * 150, millimetres2);
    EXPECT_NEAR(height, (frame.bottom - frame.top) * 150, millimetres2);
    dialog.GetModel().OnCancel();
    ForgetScanDeviceOptions();
    SetDefaultScanDevice("");
}

TEST(ScanDlgTest, WhileAPreviewIsTransferredTheDialogAnswersWithItsButtonsOff) {
    CSaneTestConfig config;
    CQtProgressWindowFactory windows;
    CProgressDlg::SetWindowFactory(&windows);
    InstallScanHost();
    SetDefaultScanDevice("test:0");
    RememberScanDeviceOption("test:0", "test-picture", "Grid");

    CScanDlg dialog;
    dialog.Open();
    // With the automatic preview off, showing the dialog starts no scan, so the transfer observed
    // below is the one begun by the button.
    dialog.GetModel().OnCheck(kScanCtlAutoPreview, false);
    dialog.show();
    QApplication::processEvents();
    auto* previewButton = Child<QPushButton>(dialog, "previewButton");
    auto* status = Child<QLabel>(dialog, "status");
    // The timer fires inside the transfer's own event loop: the dialog is still served then.
    bool sampled = false, enabledDuringScan = true;
    QString statusDuringScan;
    QTimer::singleShot(0, &dialog, [&] {
        sampled = true;
        enabledDuringScan =
            previewButton->isEnabled() || Child<QPushButton>(dialog, "cancelButton")->isEnabled();
        statusDuringScan = status->text();
    });
    // The click blocks until the transfer ends. The zero timer can fire before it returns only if
    // events are processed meanwhile, so a set sampled flag shows that the dialog stayed
    // responsive.
    previewButton->click();
    EXPECT_TRUE(sampled);
    EXPECT_FALSE(enabledDuringScan);
    EXPECT_EQ(statusDuringScan, " Prescanning image ...");
    EXPECT_TRUE(dialog.GetModel().IsPreviewPresent());
    EXPECT_TRUE(previewButton->isEnabled());

    dialog.GetModel().OnCancel();
    SetScanHost(nullptr);
    // The factory is a local object registered by pointer, so it is withdrawn before it goes out
    // of scope.
    CProgressDlg::SetWindowFactory(nullptr);
    ForgetScanDeviceOptions();
    SetDefaultScanDevice("");
}

} // namespace
