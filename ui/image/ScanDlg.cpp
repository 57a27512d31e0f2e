/*
 * Connects the scan window's widgets to a model that makes the decisions. Clicks, scroll steps and
 * mouse events on the preview go to the model, which calls back through CHost to read settings,
 * ask questions, acquire images and draw the preview. When the model reports a change, ShowModel
 * copies its state into the controls. Follow-up commands are queued through the event loop and
 * dropped once the dialog has ended. Open resets the run and must precede showing the window,
 * because the first show event starts the model's opening step.
 */
#include "ui/image/ScanDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <map>

#include "app/Quillora4App.h"
#include "image/scanning/ScanAdvice.h"
#include "image/scanning/ScanDlgModel.h"
#include "image/scanning/ScanLayer.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "ui/dialogs/CheckedMessageBox.h"
#include "ui/image/PreviewWnd.h"
#include "ui/image/ScanChoiceDlgs.h"
#include "ui/image/ScanDialogs.h"

namespace {

// String table ids. The advice text is loaded separately from the others because it serves as a
// printf format for the advised resolution.
constexpr uint32_t kCaptionScanning = 333;
constexpr uint32_t kTextAdvice = 306;
constexpr uint32_t kButtonReset = 24748;
constexpr uint32_t kButtonIgnore = 24600;

// The preview window's size: a Letter page at 100 dpi reduced by 3.
constexpr int kPreviewWidth = 300;
// Letter at 100 dpi is 850 x 1100 pixels; divided by 3 that is about 283 x 367, which fits into
// 300 x 400.
constexpr int kPreviewHeight = 400;

// Translates Qt's slider actions into the model's scroll codes. Dragging arrives as SliderMove and
// falls to the default, where the slider position passed beside the code carries the information.
EScanScroll ScrollOf(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        return kScrollLineRight;
    case QAbstractSlider::SliderSingleStepSub:
        return kScrollLineLeft;
    case QAbstractSlider::SliderPageStepAdd:
        return kScrollPageRight;
    case QAbstractSlider::SliderPageStepSub:
        return kScrollPageLeft;
    case QAbstractSlider::SliderToMinimum:
        return kScrollLeftEnd;
    case QAbstractSlider::SliderToMaximum:
        return kScrollRightEnd;
    default:
        return kScrollThumb;
    }
}

// Backslash is the diagonal from top left to bottom right, which Qt calls FDiag; slash is the
// opposite one, BDiag.
Qt::CursorShape ShapeOf(EScanCursor cursor) {
    switch (cursor) {
    case kScanCursorCross:
        return Qt::CrossCursor;
    case kScanCursorLeftRight:
        return Qt::SizeHorCursor;
    case kScanCursorUpDown:
        return Qt::SizeVerCursor;
    case kScanCursorBackslash:
        return Qt::SizeFDiagCursor;
    case kScanCursorSlash:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace

// The model's window: settings from the application (the registered defaults without one), questions as the
// program's boxes and dialogs, scans through the scanning layer, the preview through CPreviewWnd.
class CScanDlg::CHost : public IScanDlgHost {
public:
    // Keeps a reference to the dialog that owns this host, so the host must not outlive it.
    explicit CHost(CScanDlg& dialog) : m_dialog(dialog) {}

    // Without an application, values come from m_ints, so a run can still read back what it wrote.
    // An id that was neither preset nor written gives -1.
    int32_t GetSettingInt(int32_t id) const override {
        if (const CQuillora4App* app = CQuillora4App::GetApp())
            return app->GetSettingInt(id);
        auto it = m_ints.find(id);
        return it != m_ints.end() ? it->second : -1;
    }
    void SetSettingInt(int32_t id, int32_t value) override {
        if (CQuillora4App* app = CQuillora4App::GetApp())
            app->SetSettingInt(id, value);
        else
            m_ints[id] = value;
    }
    // The fallback holds a single dword, whatever id is asked for, and starts from the default
    // scan flags.
    uint32_t GetSettingDword(int32_t id) const override {
        if (const CQuillora4App* app = CQuillora4App::GetApp())
            return app->GetSettingDword(id);
        return m_flags;
    }
    void SetSettingDword(int32_t id, uint32_t value) override {
        if (CQuillora4App* app = CQuillora4App::GetApp())
            app->SetSettingDword(id, value);
        else
            m_flags = value;
    }

    int AskBlankPage() override { return CScanBlankPageDlg(&m_dialog).DoModal(); }
    int AskNextPage(int pagesScanned) override { return CScanNextPage(pagesScanned, &m_dialog).DoModal(); }
    // True means the user chose the reset button, which the box reports as Yes; the ignore button
    // gives false. The text is cut at 511 characters by the buffer size, and the loaded string
    // lives until snprintf returns.
    bool AskResolutionAdvice(int advisedDpi) override {
        char text[512];
        std::snprintf(text, sizeof text, LoadString(kTextAdvice).c_str(), advisedDpi);
        CCheckedMessageBox box(&m_dialog);
        return box.ShowChoiceIds(kCaptionScanning, text, kButtonReset, kButtonIgnore) ==
               MessageBoxResult::Yes;
    }
    // "Scanner not ready." with the scanner library's reason, through the scan host as the layer's own boxes.
    void ShowScannerNotReady() override {
        ReportScannerNotReady(static_cast<QWidget*>(&m_dialog),
                              MessageBoxStyle::Ok | MessageBoxStyle::IconAsterisk);
    }
    // The same report as above but with Retry and Cancel; anything other than Retry counts as
    // giving up.
    bool AskRetryScanner() override {
        return ReportScannerNotReady(static_cast<QWidget*>(&m_dialog),
                                     MessageBoxStyle::RetryCancel | MessageBoxStyle::IconAsterisk) ==
               MessageBoxResult::Retry;
    }

    int Acquire(ImageSlot* slot, int grey) override {
        return AcquireToSlot(static_cast<QWidget*>(&m_dialog), 0, slot, grey, 0);
    }
    int IsScanCancelled() override { return IsTwainCancelled(); }
    void SelectScanner() override { SelectScannerCommand(&m_dialog); }

    // The inversion is switched off along with the image, so the next preview does not inherit it.
    void ClearPreview() override {
        m_dialog.m_preview->ShowImage(nullptr, false);
        m_dialog.m_preview->SetInverted(false);
    }
    void ShowPreview(ImageSlot slot) override { m_dialog.m_preview->ShowImage(slot, true); }
    void SetPreviewInverted(bool inverted) override { m_dialog.m_preview->SetInverted(inverted); }
    bool FindPreviewContentRect(SContentRect* rect) override {
        return m_dialog.m_preview->FindContentRect(rect);
    }
    // Passes on the reduction factor together with the reduced size, both taken from the preview
    // window itself.
    SThumbnailSize GetPreviewThumbnail() const override {
        const QSize size = m_dialog.m_preview->GetThumbnailSize();
        return {m_dialog.m_preview->GetReductionFactor(), size.width(), size.height()};
    }

    void Post(int command) override { m_dialog.Post(command); }
    // The flag is set before done so that commands still waiting in the event queue find the
    // dialog ended and do nothing.
    void EndDialog(int result) override {
        m_dialog.m_ended = true;
        m_dialog.done(result);
    }
    void Changed() override { m_dialog.ShowModel(); }

private:
    CScanDlg& m_dialog;
    std::map<int32_t, int32_t> m_ints{{kScanSettingResolution, kDefaultScanResolution},
                                      {kScanSettingBrightness, kDefaultScanBrightness},
                                      {kScanSettingBitDepth, 8}};
    uint32_t m_flags = kDefaultScanFlags;
};

// Builds the widgets first, then the host and model, and connects signals last, since the handlers
// use m_model.
CScanDlg::CScanDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Scan"));
    setObjectName(QStringLiteral("scanDialog"));

    m_preview = new CPreviewWnd(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setFixedSize(kPreviewWidth, kPreviewHeight);
    // Without tracking, Qt sends moves only while a button is held, and the cursor could not
    // change as the mouse passes over the selection.
    m_preview->setMouseTracking(true);
    // Mouse handling lives in this class's eventFilter, so the preview's own events are routed
    // here.
    m_preview->installEventFilter(this);

    auto* resolutionBox = new QGroupBox(QStringLiteral("Resolution"), this);
    m_resolutionBar = new QScrollBar(Qt::Horizontal, resolutionBox);
    m_resolutionBar->setObjectName(QStringLiteral("resolutionBar"));
    m_resolutionBar->setRange(kMinScanResolution, kMaxScanResolution);
    // Qt's page step shapes the bar's handle and its proposed position; the position finally used
    // is the one the model returns.
    m_resolutionBar->setPageStep(25);
    m_resolutionText = new QLabel(resolutionBox);
    m_resolutionText->setObjectName(QStringLiteral("resolutionText"));
    m_autoResolution = new QCheckBox(QStringLiteral("&Resolution"), resolutionBox);
    m_autoResolution->setObjectName(QStringLiteral("autoResolution"));
    auto* resolutionLayout = new QGridLayout(resolutionBox);
    resolutionLayout->addWidget(m_resolutionBar, 0, 0);
    resolutionLayout->addWidget(m_resolutionText, 0, 1);

    auto* brightnessBox = new QGroupBox(QStringLiteral("Brightness"), this);
    m_brightnessBar = new QScrollBar(Qt::Horizontal, brightnessBox);
    m_brightnessBar->setObjectName(QStringLiteral("brightnessBar"));
    m_brightnessBar->setRange(-100, 100);
    m_brightnessBar->setPageStep(10);
    m_brightnessText = new QLabel(brightnessBox);
    m_brightnessText->setObjectName(QStringLiteral("brightnessText"));
    m_brightnessText->setMinimumWidth(60);
    m_resolutionText->setMinimumWidth(60);
    auto* brightnessLayout = new QGridLayout(brightnessBox);
    brightnessLayout->addWidget(m_brightnessBar, 0, 0);
    brightnessLayout->addWidget(m_brightnessText, 0, 1);

    auto* autoBox = new QGroupBox(QStringLiteral("Automatic"), this);
    m_cropping = new QCheckBox(QStringLiteral("&Cropping"), autoBox);
    m_cropping->setObjectName(QStringLiteral("cropping"));
    m_autoPreview = new QCheckBox(QStringLiteral("&Preview"), autoBox);
    m_autoPreview->setObjectName(QStringLiteral("autoPreview"));
    m_deskew = new QCheckBox(QStringLiteral("&Deskew"), autoBox);
    m_deskew->setObjectName(QStringLiteral("deskew"));
    m_invert = new QCheckBox(QStringLiteral("&Invert"), autoBox);
    m_invert->setObjectName(QStringLiteral("invert"));
    auto* autoLayout = new QVBoxLayout(autoBox);
    // The resolution check box was created inside resolutionBox; adding it to this layout moves it
    // under autoBox, beside the other automatic options.
    for (QCheckBox* check : {m_autoResolution, m_cropping, m_autoPreview, m_deskew, m_invert})
        autoLayout->addWidget(check);

    auto makeButton = [this](const char* text, const char* name) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        button->setObjectName(QString::fromUtf8(name));
        // Keeps a focused button from becoming the one that Enter presses.
        button->setAutoDefault(false);
        return button;
    };
    m_previewButton = makeButton("&Preview", "previewButton");
    m_finalScanButton = makeButton("Final &Scan", "finalScanButton");
    m_resetButton = makeButton("Reset to &Default", "resetButton");
    m_cancelButton = makeButton("Cancel", "cancelButton");
    m_selectScannerButton = makeButton("Select Scanner", "selectScannerButton");

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setFrameShape(QFrame::StyledPanel);
    // One text line plus 6 pixels, so the status bar keeps its height while the text is empty.
    m_status->setMinimumHeight(m_status->fontMetrics().height() + 6);

    auto* side = new QVBoxLayout;
    side->addWidget(resolutionBox);
    side->addWidget(brightnessBox);
    side->addWidget(autoBox);
    side->addStretch();
    for (QPushButton* button :
         {m_previewButton, m_finalScanButton, m_resetButton, m_selectScannerButton, m_cancelButton})
        side->addWidget(button);
    auto* top = new QHBoxLayout;
    top->addWidget(m_preview, 0, Qt::AlignTop);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_status);

    // The host comes first because the model is constructed with it.
    m_host = std::make_unique<CHost>(*this);
    m_model = std::make_unique<CScanDlgModel>(*m_host);

    const std::pair<QPushButton*, int> buttons[] = {{m_previewButton, kScanCmdPreview},
                                                    {m_finalScanButton, kScanCmdFinalScan},
                                                    {m_resetButton, kScanCmdResetDefaults},
                                                    {m_cancelButton, kScanCmdCancel},
                                                    {m_selectScannerButton, kScanCmdSelectScanner}};
    // The command is copied into each lambda because a structured binding refers to the loop's
    // local array, which is gone when a click arrives.
    for (const auto& [button, command] : buttons)
        connect(button, &QPushButton::clicked, this,
                [this, command = command] { m_model->OnCommand(command); });
    const std::pair<QCheckBox*, int> checks[] = {{m_autoResolution, kScanCtlAutoResolution},
                                                 {m_cropping, kScanCtlCropping},
                                                 {m_autoPreview, kScanCtlAutoPreview},
                                                 {m_deskew, kScanCtlDeskew},
                                                 {m_invert, kScanCtlInvert}};
    // The clicked signal comes from user actions and not from setChecked, so ShowModel can update
    // the boxes without calling the model again.
    for (const auto& [check, control] : checks)
        connect(check, &QCheckBox::clicked, this,
                [this, control = control](bool checked) { m_model->OnCheck(control, checked); });
    // The model decides every step; the bar then stands where the model put the value.
    connect(m_resolutionBar, &QScrollBar::actionTriggered, this, [this](int action) {
        // actionTriggered fires after Qt has proposed a new slider position but before it becomes
        // the value. Replacing the position here makes the bar take the model's answer instead of
        // Qt's own step.
        m_resolutionBar->setSliderPosition(
            m_model->OnResolutionScroll(ScrollOf(action), m_resolutionBar->sliderPosition()));
    });
    // Works like the resolution bar: the proposed position goes in, and the model's brightness
    // comes back as the final position.
    connect(m_brightnessBar, &QScrollBar::actionTriggered, this, [this](int action) {
        m_brightnessBar->setSliderPosition(
            m_model->OnBrightnessScroll(ScrollOf(action), m_brightnessBar->sliderPosition()));
    });
    // The model has to know the same size the preview was fixed to, as mouse points reach it in
    // preview coordinates.
    m_model->SetPreviewArea(kPreviewWidth, kPreviewHeight);
}

// Defined here because CHost is a complete type only in this file, and deleting the owned host
// needs that.
CScanDlg::~CScanDlg() = default;

// Prepares a fresh run, so the same dialog object can be used again. The flags are reset before
// the model opens: a leftover m_ended would make Post drop the new run's commands.
void CScanDlg::Open() {
    m_ended = false;
    m_firstShow = true;
    m_model->Open();
}

int CScanDlg::DoModal() {
    Open();
    // Reduces the result to two values: 1 stays 1, and everything else, including the 0 from
    // QDialog::reject, becomes 2.
    return exec() == 1 ? 1 : 2;
}

// The pages belong to the model, so the reference is valid only while this dialog exists.
CScanPages& CScanDlg::GetPages() {
    return m_model->GetPages();
}

CScanDlgModel& CScanDlg::GetModel() {
    return *m_model;
}

// A zero timer runs the command after control returns to the event loop, so the model method that
// posted it finishes first. m_ended is tested when the timer fires, not when the command is
// posted. With the dialog as context, destroying it also cancels the timer.
void CScanDlg::Post(int command) {
    QTimer::singleShot(0, this, [this, command] {
        if (!m_ended)
            m_model->OnCommand(command);
    });
}

// Redraws the controls from the model in one pass and changes nothing in the model. It runs on
// each reported change, so a new control that reflects model state needs its line here.
void CScanDlg::ShowModel() {
    const CScanDlgModel& model = *m_model;
    // Blocks the bars' signals until the function returns, so that setValue does not look like a
    // change made by the user.
    const QSignalBlocker blockResolution(m_resolutionBar), blockBrightness(m_brightnessBar);
    m_resolutionBar->setValue(model.GetResolution());
    m_resolutionText->setText(QString::fromStdString(model.GetResolutionText()));
    m_brightnessBar->setValue(model.GetBrightness());
    m_brightnessText->setText(QString::fromStdString(model.GetBrightnessText()));
    // The bar and its number share one enabled state, so they grey out together.
    m_resolutionBar->setEnabled(model.IsEnabled(kScanCtlResolutionBar));
    m_resolutionText->setEnabled(model.IsEnabled(kScanCtlResolutionBar));
    const std::pair<QCheckBox*, int> checks[] = {{m_autoResolution, kScanCtlAutoResolution},
                                                 {m_cropping, kScanCtlCropping},
                                                 {m_autoPreview, kScanCtlAutoPreview},
                                                 {m_deskew, kScanCtlDeskew},
                                                 {m_invert, kScanCtlInvert}};
    // Both the tick and the enabled state come from the model; a tick the model refused disappears
    // again here.
    for (const auto& [check, control] : checks) {
        check->setChecked(model.IsChecked(control));
        check->setEnabled(model.IsEnabled(control));
    }
    const std::pair<QPushButton*, int> buttons[] = {{m_previewButton, kScanCmdPreview},
                                                    {m_finalScanButton, kScanCmdFinalScan},
                                                    {m_resetButton, kScanCmdResetDefaults},
                                                    {m_cancelButton, kScanCmdCancel},
                                                    {m_selectScannerButton, kScanCmdSelectScanner}};
    // Buttons are looked up by the command they send, so the id that drives a click also decides
    // whether it is possible.
    for (const auto& [button, command] : buttons)
        button->setEnabled(model.IsEnabled(command));
    m_status->setText(QString::fromStdString(model.GetStatus()));
    // The crop rectangle is shown only over an existing preview; otherwise the zero rectangle
    // replaces the selection.
    const SCropRect& crop = model.GetCropRect();
    if (model.IsPreviewPresent())
        m_preview->SetSelectionRect(crop.left, crop.top, crop.right, crop.bottom);
    else
        m_preview->SetSelectionRect(0, 0, 0, 0);
}

void CScanDlg::reject() {
    // Esc and the close box act as Cancel, which is refused while a scan runs.
    if (m_ended) {
        // Once the model has ended the dialog, a further close request takes Qt's plain route and
        // does not reach the model again.
        QDialog::reject();
        return;
    }
    // The dialog does not close itself here: OnCancel lets the model decide, and it closes through
    // the host's EndDialog. While a scan is running the request is dropped.
    if (!m_model->IsBusy())
        m_model->OnCancel();
}

void CScanDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Show events can come again, for instance when a minimised window is restored, so the flag
    // limits the opening step to one per Open. It is cleared before OnFirstShow, which keeps a
    // nested show event from repeating it, and the controls are filled before the model starts
    // work.
    if (m_firstShow) {
        m_firstShow = false;
        ShowModel();
        m_model->OnFirstShow();
    }
}

// The point is in preview coordinates; the model picks the cursor for what lies under it.
void CScanDlg::UpdatePreviewCursor(const QPoint& point) {
    m_preview->setCursor(ShapeOf(m_model->CursorAt(point.x(), point.y())));
}

// Turns mouse events on the preview into model calls. Returning true consumes them, so the
// preview's own handlers do not see them. While the model is busy, or for another watched object,
// events take their normal path and the crop selection stays as it is.
bool CScanDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_preview || m_model->IsBusy())
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Other buttons are swallowed without reaching the model, but the cursor is still
        // refreshed, since a press may have changed what lies under the mouse.
        if (mouse->button() == Qt::LeftButton)
            m_model->OnMouseDown(mouse->position().toPoint().x(), mouse->position().toPoint().y());
        UpdatePreviewCursor(mouse->position().toPoint());
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint point = mouse->position().toPoint();
        // The flag tells a drag from plain hovering. During a drag Qt keeps sending moves from
        // outside the widget, so the coordinates can be negative or exceed 300 x 400.
        m_model->OnMouseMove(point.x(), point.y(), (mouse->buttons() & Qt::LeftButton) != 0);
        UpdatePreviewCursor(point);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            m_model->OnMouseUp(mouse->position().toPoint().x(), mouse->position().toPoint().y());
        UpdatePreviewCursor(mouse->position().toPoint());
        return true;
    }
    // Sets the right shape on entry, before the first move arrives. The event is not consumed, so
    // the preview still handles it as usual.
    case QEvent::Enter:
        UpdatePreviewCursor(m_preview->mapFromGlobal(QCursor::pos()));
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}
