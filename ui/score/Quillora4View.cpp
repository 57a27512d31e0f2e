/*
 * Shows a score in a scrolling and zooming pane and keeps it in step with a second pane on the
 * same document, its twin. The picture lives in a back buffer: whatever changes it drops the
 * buffer, and the next paint event has OnDraw build it again through the score editor. That editor
 * is made by the first update that finds a score, so methods check for it. Zoom and scroll steps
 * are handed to the twin under guard flags that stop them from coming back. Timers run the steps
 * after opening, wait for the score to become ready and tick once a minute, and the view also
 * feeds the Scan View window that the score views share.
 */
#include "ui/score/Quillora4View.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSplitter>
#include <QTimerEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "image/Gear.h"
#include "midi/playback/PlayHighlight.h"
#include "midi/playback/sampler/NativeSoundsPlayer.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "platform/qt/QtDrawContext.h"
#include "score/layout/LayoutRect.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "ui/dialogs/SummaryAfterRecogDlg.h"
#include "ui/image/ImageView.h"
#include "ui/midi/MidiPlayRangeDialog.h"
#include "ui/playback/MidiConsole.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditor.h"

namespace {
// OnInitialUpdate falls back on this command when neither the twin nor the stored value offers a
// zoom above 0.
constexpr uint32_t kHundredPercentCommand = 40279;
constexpr uint32_t kPageStatusText = 24695;
constexpr uint32_t kPleaseWaitText = 63056;
constexpr uint32_t kRecoveredFileQuestion = 50036;
// The main frame's private request that goes on with the recovery of further autosave files.
constexpr uint32_t kRecoveryRequest = 0x805;
// The program preferences of the steps after a recognition: show the System Report, unify the signatures,
// ask Save As.
constexpr int32_t kShowReportPreference = 8249;
constexpr int32_t kUnifyPreference = 530;
constexpr int32_t kSaveAsPreference = 8250;
// The playback console comes up beside a score that was just recognised or that the sampled-sound player
// plays.
constexpr int32_t kConsoleAfterOpeningPreference = 83;
constexpr uint32_t kSystemManagerCommand = 32819;
constexpr uint32_t kUnifySignaturesCommand = 32853;
constexpr uint32_t kSaveAsCommand = 57604;
// Periods in milliseconds. The start timer repeats until the document is ready and not busy, the
// ready timer while the wait text stands in place of the score.
constexpr int kMinutePeriod = 60000;
constexpr int kStartPeriod = 1000;
constexpr int kReadyPeriod = 500;
// Line steps of the scroll bars: zoom × 36 device pixels.
constexpr double kLineStep = 36.0;

// The score parameter that tells whether the score still has the layout it was recognised with.
constexpr int kRecognisedLayoutParam = 0;
// The Scan View window's colours of a 1-bit page in normal form (set bits paper): black ink on light yellow.
const QRgb kScanInk = qRgb(0, 0, 0);
const QRgb kScanPaper = qRgb(255, 255, 192);

std::string FormatPage(int32_t page, int32_t count) {
    // The format comes from the program's own string table.
    const std::string format = LoadString(kPageStatusText);
    // The string must hold two integer conversions, the page first and then the count. A result
    // longer than 127 characters is cut.
    char text[128];
    std::snprintf(text, sizeof text, format.c_str(), page, count);
    return text;
}
} // namespace

CQuillora4View::CQuillora4View(QWidget* parent) : CScrollZoomView(parent) {
    SetRulerStrips(kRulerBand, kRulerBand);
    setFocusPolicy(Qt::StrongFocus);
    // The paint event covers the pane from the back buffer, so Qt need not fill the background
    // first, which would flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timers[kStartTimer].start(kStartPeriod, this);
    // The program's one Scan View window belongs to the main window; the first score view makes it.
    if (CQuillora4App* app = CQuillora4App::GetApp())
        if (CMainFrame* frame = app->GetMainFrame())
            CZoomWnd::Create(frame);
    // The id is captured by value, because the handlers run long after the loop variable is gone.
    for (uint32_t id : {kScanZoomNormal, kScanZoom50, kScanZoom25, kScanShowHide})
        AddCommand(
            id, [this, id] { OnScanViewCommand(id); },
            [this, id](CCmdUI& ui) { OnUpdateScanViewCommand(id, ui); });
    for (int mode = 0; mode < 4; ++mode)
        // Greyed: the score's page-layout modes and their relayout come with the layout commands, which
        // will call the steps below.
        AddCommand(
            kLayoutCommands[mode], [this, mode] { OnPageLayoutCommand(mode); },
            [](CCmdUI& ui) { ui.Enable(false); });
    AddCommand(
        Command::DocumentPreferences, [this] { OnDocumentPreferences(); },
        [this](CCmdUI& ui) {
            CQuillora4Doc* document = GetScoreDocument();
            ui.Enable(document != nullptr && document->IsScoreReady());
        });
    AddEditorCommands();
    AddToolCommands();
}

void CQuillora4View::OnDocumentPreferences() {
    CQuillora4Doc* document = GetScoreDocument();
    if (document == nullptr || !document->IsScoreReady())
        return;
    document->ShowDocumentPreferences([this](uint32_t id) { SendCommand(id); });
    // The layout is brought up to date before the measures are renumbered, and the views are told
    // last, so that they draw the finished state.
    if (m_editor != nullptr)
        m_editor->EnsureLayoutCurrent();
    if (CScore* score = document->GetScore())
        score->RenumberMeasures();
    UpdateAllViews();
}

void CQuillora4View::SendCommand(uint32_t id) {
    // The view gets the command first; the main frame sees only what the view did not handle.
    if (OnCmdMsg(id, nullptr))
        return;
    if (CQuillora4App* app = CQuillora4App::GetApp(); app != nullptr && app->GetMainFrame() != nullptr)
        app->GetMainFrame()->RouteCommand(id);
}

CQuillora4View::~CQuillora4View() {
    // The Scan View window that no other view holds is emptied and hidden.
    if (CZoomWnd* window = CZoomWnd::Get()) {
        // This view has to leave the owner list first, or it would itself be found as a remaining
        // owner and the window would stay open.
        window->RemoveOwner(this);
        if (window->GetFirstValidOwner() == nullptr) {
            window->ClearImage();
            window->hide();
        }
    }
    // The context draws through the painter, and the painter works on the back buffer, so they are
    // taken down in that order.
    m_directDC.reset();
    m_directPainter.reset();
    m_editor.reset();
}

CQuillora4Doc* CQuillora4View::GetScoreDocument() const {
    return dynamic_cast<CQuillora4Doc*>(GetDocument());
}

// ---- Panes

void CQuillora4View::SetPaneRole(int paneCount, int paneIndex) {
    // The two roles draw different things, an overlay or the score, so the drawing cache is
    // renewed only when the role really changes.
    const bool wasImagePane = IsImagePane();
    m_paneCount = paneCount;
    m_paneIndex = paneIndex;
    if (m_editor != nullptr && wasImagePane != IsImagePane())
        m_editor->RefreshDrawingCache();
}

void CQuillora4View::UndoPageSetup() {
    CQuillora4Doc* document = GetScoreDocument();
    // A result of 0 counts as nothing undone, and the refresh is skipped.
    if (document == nullptr || document->GetHistory().Undo() == 0)
        return;
    RefreshAfterHistoryStep();
}

bool CQuillora4View::IsImagePane() const {
    // Index 0 means the image pane only beside a second pane; a lone pane also has index 0 but
    // shows the score.
    return m_paneCount == 2 && m_paneIndex == 0;
}

CQuillora4View* CQuillora4View::GetTwin() const {
    // Answers with this view itself, not null, when there is no second pane. Callers therefore
    // compare the result with this before passing something on, or they would call themselves.
    auto* self = const_cast<CQuillora4View*>(this);
    const auto* splitter = qobject_cast<const QSplitter*>(parentWidget());
    if (m_paneCount != 2 || splitter == nullptr)
        return self;
    for (int i = 0; i < splitter->count(); ++i)
        if (auto* other = dynamic_cast<CQuillora4View*>(splitter->widget(i));
            other != nullptr && other != this)
            return other;
    return self;
}

// ---- Updates

void CQuillora4View::OnInitialUpdate() {
    // Taken before the base class call, so the fallback below is the value from before that call.
    const double stored = m_storedZoom;
    CScrollZoomView::OnInitialUpdate();
    CQuillora4View* twin = GetTwin();
    // A pane that joins another one takes over its zoom, so both start alike; otherwise the stored
    // zoom counts. A value of 0 or less means there is none.
    const double zoom = m_paneCount == 2 && twin != this ? twin->GetZoom() : stored;
    if (zoom > 0.0)
        SetZoom(zoom);
    else
        OnCmdMsg(kHundredPercentCommand, nullptr);
    // A score read from scanned pages shows them beside it.
    PostOpenImagePane();
    OnUpdate(nullptr, 0, nullptr);
    if (CZoomWnd* window = CZoomWnd::Get())
        window->AddOwner(this);
    // The palette bars come up where the user left them.
    if (!IsImagePane() && !m_barsPlaced) {
        m_barsPlaced = true;
        GetToolPalette().PlaceBars(false);
    }
    m_timers[kMinuteTimer].start(kMinutePeriod, this);
}

void CQuillora4View::OnUpdate(CView* sender, intptr_t hint, void* data) {
    (void)sender;
    (void)data;
    // Without a score the update ends here and a later one tries again. A new editor gets the
    // current zoom at once, because the scroll sizes below are computed from its canvas.
    if (m_editor == nullptr) {
        CQuillora4Doc* document = GetScoreDocument();
        if (document == nullptr || document->GetScore() == nullptr)
            return;
        m_editor = std::make_unique<CScoreEditor>(document->GetScore(), document->GetTransaction(), this);
        m_editor->SetZoom(m_zoom);
    }
    CScore* score = m_editor->GetScore();
    // A different generation number means the layout changed since the editor last looked. If the
    // editor cannot catch up, the hint is dropped and nothing is drawn from a stale layout.
    if (m_editor->GetLayoutGenerationSeen() != uint32_t(score->GetLayoutGeneration()) &&
        !m_editor->RefreshLayoutState())
        return;
    switch (hint) {
    // Hint 0 is the full update. Status texts and rulers come from the score pane alone; the
    // buffer, the scroll sizes and the Scan View window are renewed from both panes.
    case 0: {
        int32_t width = 0;
        int32_t height = 0;
        GetDocumentSize(width, height);
        if (!IsImagePane()) {
            m_editor->CheckLayoutGeneration();
            const int32_t page = m_editor->GetCurrentPageNumberIndex() + 1;
            SetStatusText(1, FormatPage(page, m_editor->GetPageCount()));
            SetStatusText(3, m_editor->GetCurrentPageName());
            char zoomText[32];
            // Rounded up to whole percent and padded to three places, so 66.2 is shown as 67 with
            // a leading blank.
            std::snprintf(zoomText, sizeof zoomText, "%3d%%", int(std::ceil(GetZoomPercent())));
            SetStatusText(9, zoomText);
            FillRulers();
        }
        m_backBuffer = QImage();
        update();
        const int32_t lineStep = int32_t(m_zoom * kLineStep);
        // A quarter of the client size is added in each direction, so one can scroll a little past
        // the score: a width of 2000 in a client area of 800 gives a range of 2200.
        SetScrollSizes(width + GetClientWidth() / 4, height + GetClientHeight() / 4, lineStep, lineStep);
        if (CZoomWnd* window = CZoomWnd::Get(); window != nullptr && window->isVisible())
            window->Refresh();
        break;
    }
    // Hint 3 renews the drawing cache and the picture but leaves status texts and scroll sizes
    // alone.
    case 3:
        m_editor->RefreshDrawingCache();
        m_backBuffer = QImage();
        update();
        break;
    // Hint 1 carries a play highlight, and its data must point to a CPlayHighlight since it is
    // cast unchecked. The image pane ignores it.
    case 1:
        if (!IsImagePane() && data != nullptr) {
            int32_t left = 0;
            int32_t top = 0;
            GetScrollPosition(left, top);
            const tagLayoutRect visible{left, top, left + GetClientWidth(), top + GetClientHeight()};
            m_editor->ShowPlayHighlight(*static_cast<const CPlayHighlight*>(data), visible);
        }
        break;
    default:
        // Other hints change nothing here.
        break;
    }
}

void CQuillora4View::ScrollView(int32_t x, int32_t y) {
    ScrollTo(x, y);
}

bool CQuillora4View::IsScoreReady() const {
    const CQuillora4Doc* document = GetScoreDocument();
    return document != nullptr && document->IsScoreReady();
}

void CQuillora4View::OnDraw() {
    if (m_editor == nullptr)
        return;
    // Held to at least one pixel, because an image of size 0 is null and cannot be painted on. The
    // paint event uses the same minimum when it compares sizes.
    const int32_t width = std::max(1, GetClientWidth());
    const int32_t height = std::max(1, GetClientHeight());
    m_backBuffer = QImage(width, height, QImage::Format_RGB32);
    m_backBuffer.fill(QColor(0xCC, 0xCC, 0xCC));
    QPainter painter(&m_backBuffer);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The wait text goes into the buffer like an ordinary picture. The ready timer then throws
    // that buffer away once the score can be drawn.
    if (!IsScoreReady()) {
        painter.setPen(Qt::black);
        painter.drawText(0, painter.fontMetrics().ascent(),
                         QString::fromStdString(LoadString(kPleaseWaitText)));
        m_timers[kReadyTimer].start(kReadyPeriod, this);
        return;
    }
    int32_t scrollX = 0;
    int32_t scrollY = 0;
    GetScrollPosition(scrollX, scrollY);
    {
        // The context has a block of its own, so it is gone before the rulers are drawn with the
        // same painter, free of its clipping setup.
        CQtDrawContext dc(painter, false);
        OnPrepareDC(dc);
        dc.SetClipRects({DcRect{GetLeftStrip(), GetTopStrip(), width, height}});
        // The visible part is the client area less the ruler strips, shifted by the scroll
        // position: with a client width of 800 and a left strip of 20, it spans 780 from scrollX
        // on.
        const tagLayoutRect visible{scrollX, scrollY, scrollX + width - GetLeftStrip(),
                                    scrollY + height - GetTopStrip()};
        if (IsImagePane()) {
            m_editor->DrawOverlay(dc, visible);
        } else {
            // A selection's pointers last only as long as the layout they point into; the objects' selected
            // flags are its lasting record, so each repaint takes the selection from them.
            m_editor->ReloadSelectionFromMarks();
            m_editor->DrawScore(dc, visible);
            // An open in-place text editor sits over the score with its caret.
            m_editor->DrawTextEditor(dc);
        }
    }
    // The rulers over their bands.
    DrawRulers(painter);
    // A QImage takes one painter at a time, so this one ends before later steps that may draw into
    // the buffer.
    painter.end();
    RedrawRubberBand();
    // Works once: the flag spares a single layout check after this draw and is cleared here, so
    // the next draw checks again.
    if (m_skipEditorRefresh) {
        m_skipEditorRefresh = false;
        return;
    }
    if (!IsImagePane())
        m_editor->CheckLayoutGeneration();
}

void CQuillora4View::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    // A buffer of another size is what shows that the pane was resized. Without an editor OnDraw
    // leaves the buffer null, and nothing is painted.
    if (m_backBuffer.isNull() || m_backBuffer.width() != std::max(1, GetClientWidth()) ||
        m_backBuffer.height() != std::max(1, GetClientHeight()))
        OnDraw();
    if (!m_backBuffer.isNull())
        painter.drawImage(0, 0, m_backBuffer);
}

void CQuillora4View::OnContentsScrolled(int32_t dx, int32_t dy) {
    (void)dx;
    (void)dy;
    // The buffer holds the picture for one scroll position only, so it is dropped and not shifted
    // by the distance scrolled.
    m_backBuffer = QImage();
    update();
}

// ---- Zoom and scrolling

void CQuillora4View::GetDocumentSize(int32_t& width, int32_t& height) const {
    // Zero is the answer as long as there is no editor, so the caller still gets defined values.
    width = 0;
    height = 0;
    if (m_editor == nullptr)
        return;
    const auto extent = m_editor->GetCanvasExtent();
    width = extent.first;
    height = extent.second;
}

void CQuillora4View::GetPageOrigin(bool device, int32_t& x, int32_t& y) const {
    x = 0;
    y = 0;
    if (m_editor == nullptr)
        return;
    const auto corner = m_editor->GetCurrentPageCorner(device);
    x = corner.first;
    y = corner.second;
}

void CQuillora4View::SetZoom(double factor) {
    CScrollZoomView::SetZoom(factor);
    // The editor takes the zoom before the views update, so that their scroll sizes follow it.
    if (m_editor != nullptr)
        m_editor->SetZoom(m_zoom);
    // Reaches the other views of the document too, since the update goes through the document with
    // no sender to leave out.
    UpdateAllViews();
    m_backBuffer = QImage();
    update();
}

void CQuillora4View::ZoomTo(double factor, int32_t x, int32_t y, int mode, bool redraw) {
    CScrollZoomView::ZoomTo(factor, x, y, mode, redraw);
    CQuillora4View* twin = GetTwin();
    if (m_zoomGuard || twin == this)
        return;
    // Sets the twin's guard, not its own: the twin zooms, finds its guard set and returns before
    // passing the step back. Without it the two panes would call each other without end.
    twin->m_zoomGuard = true;
    twin->ZoomTo(factor, x, y, mode, redraw);
    twin->m_zoomGuard = false;
}

void CQuillora4View::ScrollToPoint(int32_t x, int32_t y, int mode) {
    CScrollZoomView::ScrollToPoint(x, y, mode);
    CQuillora4View* twin = GetTwin();
    if (m_zoomGuard || twin == this)
        return;
    // Uses the same guard as ZoomTo, so a scroll that the twin makes during a guarded zoom is not
    // passed on either.
    twin->m_zoomGuard = true;
    twin->ScrollToPoint(x, y, mode);
    twin->m_zoomGuard = false;
}

void CQuillora4View::OnVScroll(int code, int32_t position) {
    const auto* splitter = qobject_cast<const QSplitter*>(parentWidget());
    // Panes one above the other scroll vertically together. A view without a splitter counts as
    // stacked as well, and there the twin is the view itself.
    const bool stacked = splitter == nullptr || splitter->orientation() == Qt::Vertical;
    if (!stacked) {
        CScrollZoomView::OnVScroll(code, position);
        return;
    }
    if (m_scrollGuard)
        return;
    // Unlike the zoom guard, this one is the view's own. The twin gets the step, sets its guard
    // and calls back, and that call returns at once above; then the twin scrolls and after it this
    // view.
    m_scrollGuard = true;
    CQuillora4View* twin = GetTwin();
    if (twin != this)
        twin->OnVScroll(code, position);
    CScrollZoomView::OnVScroll(code, position);
    m_scrollGuard = false;
    m_backBuffer = QImage();
    // Painted at once, without waiting for the event loop, so the picture keeps up while the
    // scroll bar is dragged.
    repaint();
}

void CQuillora4View::OnHScroll(int code, int32_t position) {
    const auto* splitter = qobject_cast<const QSplitter*>(parentWidget());
    // The counterpart of OnVScroll for panes side by side. Here a view without a splitter takes
    // the plain path.
    const bool sideBySide = splitter != nullptr && splitter->orientation() == Qt::Horizontal;
    if (!sideBySide) {
        CScrollZoomView::OnHScroll(code, position);
        return;
    }
    if (m_scrollGuard)
        return;
    m_scrollGuard = true;
    CQuillora4View* twin = GetTwin();
    if (twin != this)
        twin->OnHScroll(code, position);
    CScrollZoomView::OnHScroll(code, position);
    m_scrollGuard = false;
    m_backBuffer = QImage();
    repaint();
}

void CQuillora4View::wheelEvent(QWheelEvent* event) {
    if (m_scrollGuard) {
        event->accept();
        return;
    }
    m_scrollGuard = true;
    m_backBuffer = QImage();
    update();
    CScrollZoomView::wheelEvent(event);
    CQuillora4View* twin = GetTwin();
    if (twin != this) {
        // The twin gets an event of its own with the same values, since the base class has already
        // handled the first one and may have changed its accepted state.
        QWheelEvent copy(event->position(), event->globalPosition(), event->pixelDelta(), event->angleDelta(),
                         event->buttons(), event->modifiers(), event->phase(), event->inverted());
        // The twin's own guard is clear; ours drops the echo.
        twin->wheelEvent(&copy);
    }
    m_scrollGuard = false;
}

// ---- The Scan View window

CZudSplitter* CQuillora4View::GetSplitter() const {
    // Null when the parent is not such a splitter, so callers have to test the result.
    return qobject_cast<CZudSplitter*>(parentWidget());
}

void CQuillora4View::OnScanViewCommand(uint32_t id) {
    // The score pane runs these commands.
    CQuillora4View* twin = GetTwin();
    if (IsImagePane() && twin != this) {
        twin->OnScanViewCommand(id);
        return;
    }
    CZoomWnd* window = CZoomWnd::Get();
    if (window == nullptr)
        return;
    CZudSplitter* splitter = GetSplitter();
    // The window and the image pane are alternatives: hiding the window brings the image pane back.
    if (id == kScanShowHide && window->isVisible()) {
        window->hide();
        // Splits again only if the image pane is missing, at half the height or half the width
        // depending on the splitter's orientation.
        if (splitter != nullptr && splitter->GetPaneCount() < 2)
            splitter->PostSplit(splitter->GetOrientation() == 0 ? height() / 2 : width() / 2);
        return;
    }
    // A zoom command stops here if its zoom is not accepted, or if the window is already open and
    // the new zoom was all that was asked. With the window hidden it goes on and opens it at that
    // zoom.
    if (id != kScanShowHide && (window->SetZoom(CZoomWnd::FindZoomCommand(id)) < 0 || window->isVisible()))
        return;
    if (splitter != nullptr && splitter->GetPaneCount() == 2)
        splitter->RemoveImagePane();
    // This view becomes an owner before the window is shown and refreshed, since the picture in it
    // is painted by a score view.
    window->AddOwner(this);
    window->show();
    window->Refresh();
}

void CQuillora4View::OnUpdateScanViewCommand(uint32_t id, CCmdUI& ui) const {
    const CZoomWnd* window = CZoomWnd::Get();
    ui.Enable(window != nullptr);
    if (window == nullptr)
        return;
    // The zoom entries are checked only while the window is open, although its zoom outlasts
    // hiding.
    if (id == kScanShowHide)
        ui.SetCheck(window->isVisible() ? 1 : 0);
    else
        ui.SetCheck(window->isVisible() && window->IsZoom(CZoomWnd::FindZoomCommand(id)) != 0 ? 1 : 0);
}

void CQuillora4View::OnPageLayoutCommand(int mode) {
    // The snapshot has to come before the layout changes and the check after it, because the check
    // acts on the difference between the two states.
    SnapshotAsRecognised();
    ApplyLayoutModeToScanView(mode);
    // The score's page-layout mode, its relayout and the status bar's paging buttons come with the layout
    // commands.
    CheckScanView();
}

void CQuillora4View::ApplyLayoutModeToScanView(int mode) {
    CZoomWnd* window = CZoomWnd::Get();
    if (window == nullptr)
        return;
    // Leaving the long view closes the window only if the long view had opened it; a window opened
    // by the user stays. The flag is cleared in both cases.
    if (mode != kLongView) {
        if (m_scanViewOpenedByLayout && window->isVisible())
            OnScanViewCommand(kScanShowHide);
        m_scanViewOpenedByLayout = false;
        return;
    }
    // The command is a toggle, so the window must be hidden at this point or it would be closed.
    // The flag is set for the way back.
    if (m_paneCount == 2 && !window->isVisible()) {
        OnScanViewCommand(kScanShowHide);
        m_scanViewOpenedByLayout = true;
    }
}

void CQuillora4View::SnapshotAsRecognised() {
    CQuillora4Doc* document = GetScoreDocument();
    const CScore* score = document != nullptr ? document->GetScore() : nullptr;
    m_asRecognisedSnapshot = score != nullptr && score->GetParam(kRecognisedLayoutParam) != 0;
}

void CQuillora4View::CheckScanView() {
    CQuillora4Doc* document = GetScoreDocument();
    const CScore* score = document != nullptr ? document->GetScore() : nullptr;
    // The window opens when the score had its recognised layout at the snapshot and has lost it
    // now. It must be hidden at that moment, because the command used is a toggle.
    const bool recognised = score != nullptr && score->GetParam(kRecognisedLayoutParam) != 0;
    CZoomWnd* window = CZoomWnd::Get();
    // Print preview, which would reopen the window on its return, comes with printing.
    if (m_asRecognisedSnapshot && !recognised && window != nullptr && !window->isVisible() &&
        m_previewState == nullptr)
        OnScanViewCommand(kScanShowHide);
    // The state just seen becomes the base of the next comparison, so one change of layout opens
    // the window once.
    m_asRecognisedSnapshot = recognised;
    // The measures may have changed: an open play-range dialog is filled again from this document's sequence.
    if (CMidiPlayRangeDialog* range = CMidiPlayRangeDialog::GetInstance())
        if (document != nullptr && document->GetMidi() != nullptr)
            range->SetMidi(document->GetMidi());
}

void CQuillora4View::FollowScanView(int32_t x, int32_t y) {
    CZoomWnd* window = CZoomWnd::Get();
    if (window == nullptr || !window->isVisible() || (window->GetFlags() & CZoomWnd::kFollowCursor) == 0 ||
        m_editor == nullptr)
        return;
    window->AddOwner(this);
    int32_t imageX = 0;
    int32_t imageY = 0;
    // Turns the score position into a page and a point on that page's image; a negative page makes
    // ShowScanPoint empty the window.
    const int32_t page = m_editor->MapToPageImage(x, y, imageX, imageY);
    ShowScanPoint(page, imageX, imageY);
}

void CQuillora4View::ShowScanPoint(int32_t pageIndex, int32_t imageX, int32_t imageY) {
    CZoomWnd* window = CZoomWnd::Get();
    if (window == nullptr)
        return;
    if (pageIndex < 0) {
        window->ClearImage();
        window->Refresh();
        return;
    }
    const bool otherPage = pageIndex != m_scanPageIndex;
    m_scanPageIndex = pageIndex;
    // The same page only moves the point: its picture stays and covers the background.
    window->Refresh(QPoint(imageX, imageY), otherPage ? 0 : 1, otherPage);
}

int CQuillora4View::OnZoomWndErase(QPainter& painter, int flag) {
    (void)painter;
    // Answers 1 when the window shows an image and the flag is set, that is, when the picture
    // covers the background; otherwise 0.
    const CZoomWnd* window = CZoomWnd::Get();
    return flag != 0 && window != nullptr && window->isVisible() &&
                   (window->GetFlags() & CZoomWnd::kImageOption) != 0 && window->HasImage()
               ? 1
               : 0;
}

int CQuillora4View::OnZoomWndPaint(QPainter& painter, int flag) {
    // While this view holds the mouse, for example during a drag, the picture is not painted.
    if (QWidget::mouseGrabber() == this)
        return 0;
    CZoomWnd* window = CZoomWnd::Get();
    if (window != nullptr && window->isVisible()) {
        const int percent = window->GetZoomPercent();
        // The centre is kept in pixels of the unscaled image and is scaled here: 600 at 50 percent
        // becomes 300. The product is taken in 64 bits so that it cannot overflow before the
        // division.
        const int32_t centreX = int32_t(int64_t(window->GetCentre().x()) * percent / 100);
        const int32_t centreY = int32_t(int64_t(window->GetCentre().y()) * percent / 100);
        bool changed = false;
        std::string path;
        int32_t page = 0;
        if ((window->GetFlags() & CZoomWnd::kImageOption) != 0 && m_editor != nullptr &&
            m_editor->GetCurrentPart() != nullptr &&
            m_editor->GetCurrentPart()->GetPageImage(m_scanPageIndex, path, page))
            changed = window->SetImage(path, page + 1);
        // Scaling is costly, so the prepared picture is kept and made again only for a full
        // repaint, another image, a missing picture or another zoom.
        if (window->HasImage() &&
            (flag == 0 || changed || m_scanPicture.isNull() || percent != m_scanPicturePercent))
            PrepareScanPicture(*window, percent);
        // Moves the picture so that the centre falls in the middle of the window: a scaled centre
        // of 300 in a window 400 wide shifts it left by 100. Near the left or top edge the shift
        // stops at 0, so no gap opens there.
        if (window->HasImage() && !m_scanPicture.isNull())
            painter.drawImage(QPoint(-std::max(0, centreX - window->width() / 2),
                                     -std::max(0, centreY - window->height() / 2)),
                              m_scanPicture);
    }
    return m_editor != nullptr ? 1 : 0;
}

void CQuillora4View::PrepareScanPicture(CZoomWnd& window, int percent) {
    CGear& gear = window.GetGear();
    gear.SetZoom(percent);
    SGearRect display;
    gear.GetDisplayRect(&display);
    // Moves the display rectangle to the origin, whatever offset it had, since the scrolling is
    // done by the paint step above.
    gear.SetDisplayRect(display, -display.left, -display.top);
    QImage picture = CImageView::ImageFromPage(gear.GetWorkingImage());
    // Index 0 of the colour table is the ink and index 1 the paper, matching a page whose set bits
    // are paper.
    if (picture.format() == QImage::Format_Mono)
        picture.setColorTable({kScanInk, kScanPaper});
    // Converted to RGB32 first, because smooth scaling needs shades between ink and paper that a
    // 1-bit image cannot hold. The size stays at least 1, where 3 pixels at 25 percent would give
    // 0.
    if (!picture.isNull() && percent != 100)
        picture = picture.convertToFormat(QImage::Format_RGB32)
                      .scaled(std::max(1, picture.width() * percent / 100),
                              std::max(1, picture.height() * percent / 100), Qt::IgnoreAspectRatio,
                              Qt::SmoothTransformation);
    m_scanPicture = picture;
    m_scanPicturePercent = percent;
}

// ---- Status texts

void CQuillora4View::SetStatusText(int pane, const std::string& text) {
    // Panes are numbered 0 to 9. The text is stored before it goes to the main frame, so
    // GetStatusText answers even when there is no frame.
    if (pane < 0 || pane >= 10)
        return;
    m_statusTexts[pane] = text;
    if (CQuillora4App* app = CQuillora4App::GetApp())
        if (CMainFrame* frame = app->GetMainFrame())
            frame->SetPaneText(pane, text);
}

std::string CQuillora4View::GetStatusText(int pane) const {
    return pane >= 0 && pane < 10 ? m_statusTexts[pane] : std::string();
}

// ---- The editor's side

IDrawContext* CQuillora4View::GetDirectDC() {
    // One context is lent at a time; a second request gets null until the first is released. Null
    // also comes back when no back buffer can be made, so callers must test the result.
    if (m_directDC != nullptr)
        return nullptr;
    if (m_backBuffer.isNull())
        OnDraw();
    if (m_backBuffer.isNull())
        return nullptr;
    // Both objects are members because the context refers to the painter and has to stay valid
    // after the return. What the caller draws lands in the back buffer and reaches the screen with
    // the update on release.
    m_directPainter = std::make_unique<QPainter>(&m_backBuffer);
    m_directDC = std::make_unique<CQtDrawContext>(*m_directPainter, false);
    OnPrepareDC(*m_directDC);
    m_directDC->SetClipRects(
        {DcRect{GetLeftStrip(), GetTopStrip(), m_backBuffer.width(), m_backBuffer.height()}});
    return m_directDC.get();
}

void CQuillora4View::ReleaseDirectDC(IDrawContext* dc) {
    // Accepts only the context that was lent, so null or a foreign pointer does not end a drawing
    // in progress.
    if (dc == nullptr || dc != m_directDC.get())
        return;
    m_directDC.reset();
    m_directPainter.reset();
    update();
}

void CQuillora4View::ShowPointerPosition(int32_t x, int32_t y) {
    SetStatusText(2, std::to_string(x) + ", " + std::to_string(y));
}

void CQuillora4View::UpdateAllViews() {
    if (CDocument* document = GetDocument())
        document->UpdateAllViews(nullptr, 0, nullptr);
}

IPropertiesOwner* CQuillora4View::GetProgramSettings() const {
    // Settings given to the view come before the application's.
    if (m_programSettings != nullptr)
        return m_programSettings;
    return CQuillora4App::GetApp();
}

int32_t CQuillora4View::GetDocumentSettingInt(int32_t id) const {
    const CQuillora4Doc* document = GetScoreDocument();
    // -1 stands for no document, so callers can tell this from a stored 0.
    return document != nullptr ? document->GetPreferenceInt(id) : -1;
}

// ---- Activation and timers

void CQuillora4View::focusInEvent(QFocusEvent* event) {
    CScrollZoomView::focusInEvent(event);
    CQuillora4View* twin = GetTwin();
    // The image pane hands its activation to the score pane.
    if (IsImagePane() && twin != this) {
        // The reason is passed along, so the score pane applies the same test of it below.
        twin->setFocus(event->reason());
        return;
    }
    // A menu closing or the program's window coming back to the front does not change the active view.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        OnActivateView(true);
}

void CQuillora4View::showEvent(QShowEvent* event) {
    CScrollZoomView::showEvent(event);
    m_backBuffer = QImage();
}

void CQuillora4View::OnStartTimer() {
    CQuillora4Doc* document = GetScoreDocument();
    // Returns with the timer still running, so the question is put again a second later.
    if (document == nullptr || !document->IsReady() || document->IsBusy())
        return;
    // Stopped before the steps below, since their dialogs run an event loop in which another tick
    // would start the same steps again.
    m_timers[kStartTimer].stop();
    if (IsImagePane())
        return;
    bool justRecognised = false;
    if (document->IsFromRecovery()) {
        // Cleared before the question, so the file is not treated as recovered a second time.
        document->SetFromRecovery(false);
        if (MessageBoxText(LoadString(kRecoveredFileQuestion), "",
                           MessageBoxStyle::YesNo | MessageBoxStyle::IconQuestion) == MessageBoxResult::Yes)
            document->OnFileSaveAs();
        // Posted whatever the answer was, so the recovery of further files goes on after this
        // handler has returned.
        PostShellCommand(kRecoveryRequest);
    } else if (document->IsMadeByRecognition() && !document->HasRecognitionReport()) {
        justRecognised = true;
        ShowRecognitionReport(*document);
    }
    IPropertiesOwner* settings = GetProgramSettings();
    // The player counts only for a document that has a path; a new, unsaved score does not bring
    // up the console this way.
    const bool playerPlays = GetNativeSoundsPlayer() != nullptr && !document->GetPathName().empty();
    if (settings != nullptr && settings->GetPreferenceBool(kConsoleAfterOpeningPreference) &&
        (playerPlays || justRecognised))
        ShowPlaybackConsoleAtRightEdge(*document);
}

void CQuillora4View::ShowPlaybackConsoleAtRightEdge(CQuillora4Doc& document) {
    document.ShowPlaybackConsole(true);
    CMidiConsole* console = CMidiConsole::GetConsole();
    const QWidget* frame = window();
    // A console that belongs to another document's sequence is left where it is.
    if (console == nullptr || frame == nullptr || console->GetMidi() != document.GetMidi())
        return;
    const QRect main = frame->geometry();
    // QRect::right() is the last pixel inside, hence the 1. A window from 100 with width 1000 and
    // a console 300 wide gives 800; a console wider than the window starts at the window's left
    // edge.
    console->move(std::max(main.left(), main.right() + 1 - console->frameGeometry().width()), main.top());
}

namespace {

// The image files the score's pages come from, each once, in page order.
std::vector<std::string> DistinctPageImageFiles(const CScore& score) {
    std::vector<std::string> files;
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CSourcePageList& pages = score.GetPart(p)->GetSourcePages();
        for (int slot = 0; slot < pages.GetSlotCount(); ++slot) {
            std::string path;
            int32_t page = 0;
            // A path is taken on its first appearance, so several pages of one file yield a single
            // entry and the order of the pages is kept.
            if (pages.GetPage(slot, path, page) && std::find(files.begin(), files.end(), path) == files.end())
                files.push_back(path);
        }
    }
    return files;
}

} // namespace

void CQuillora4View::ShowRecognitionReport(CQuillora4Doc& document) {
    IPropertiesOwner* settings = GetProgramSettings();
    // Remembers that images were opened, which leaves out the Save As request at the end.
    bool openedImages = false;
    if (settings != nullptr && settings->GetPreferenceBool(kShowReportPreference)) {
        CSummaryAfterRecogDlg report(document.GetRecognitionSummary(), window());
        const int result = report.DoModal();
        if (result == CSummaryAfterRecogDlg::kResultOpenImages && document.GetScore() != nullptr) {
            for (const std::string& path : DistinctPageImageFiles(*document.GetScore()))
                OpenShellFile(path);
            openedImages = true;
        } else if (result == CSummaryAfterRecogDlg::kResultSystemManager) {
            SendShellCommand(kSystemManagerCommand);
        }
        // Counts for each way of closing the report, not just for one button.
        if (report.IsDoNotShowChecked())
            settings->SetPreferenceBool(kShowReportPreference, false);
    }
    if (settings != nullptr && settings->GetPreferenceBool(kUnifyPreference)) {
        // Sent and not posted, so the signatures are dealt with before the views are updated. Save
        // As below is posted and runs after this method has returned.
        SendShellCommand(kUnifySignaturesCommand);
        document.UpdateAllViews(nullptr, 0, nullptr);
    }
    if (!openedImages && settings != nullptr && settings->GetPreferenceBool(kSaveAsPreference))
        PostShellCommand(kSaveAsCommand);
    // Set even if the preferences suppressed the steps, because OnStartTimer takes this mark as
    // the sign that the report is done.
    document.SetRecognitionReport(true);
}

void CQuillora4View::OpenShellFile(const std::string& path) {
    // A hook, where set, takes the place of the application altogether.
    if (m_shellHooks.openFile) {
        m_shellHooks.openFile(path);
        return;
    }
    if (CQuillora4App* app = CQuillora4App::GetApp())
        app->OpenDocumentFile(path);
}

void CQuillora4View::SendShellCommand(uint32_t id) {
    if (m_shellHooks.sendCommand) {
        m_shellHooks.sendCommand(id);
        return;
    }
    if (CQuillora4App* app = CQuillora4App::GetApp())
        if (CMainFrame* frame = app->GetMainFrame()) {
            frame->RouteCommand(id);
            return;
        }
    // Without a main frame the view tries the command itself; PostShellCommand has no such
    // fallback and drops it.
    OnCmdMsg(id, nullptr);
}

void CQuillora4View::PostShellCommand(uint32_t id) {
    if (m_shellHooks.postCommand) {
        m_shellHooks.postCommand(id);
        return;
    }
    if (CQuillora4App* app = CQuillora4App::GetApp())
        if (CMainFrame* frame = app->GetMainFrame())
            frame->PostCommand(id);
}

void CQuillora4View::timerEvent(QTimerEvent* event) {
    // Translates Qt's timer number into the view's own. Stopped timers are passed over, and
    // numbers that match none go to the base class.
    for (int id = 0; id < kTimerCount; ++id)
        if (m_timers[id].isActive() && event->timerId() == m_timers[id].timerId()) {
            OnTimer(id);
            return;
        }
    CScrollZoomView::timerEvent(event);
}

void CQuillora4View::OnTimer(int id) {
    if (id == kMinuteTimer) {
        CQuillora4Doc* document = GetScoreDocument();
        // A busy document misses this tick and gets the next one a minute later.
        if (document != nullptr && !document->IsBusy())
            document->OnMinuteTick(kMinuteTimer);
    } else if (id == kStartTimer) {
        OnStartTimer();
    } else if (id != kReadyTimer) {
        // The editor's own timers: drag auto-scroll, caret, the update after a measure selection, tablature
        // entry.
        if (m_editor != nullptr)
            m_editor->OnEditorTimer(id);
    } else {
        // The timer keeps running until the score is ready; only then is the wait text thrown
        // away.
        if (!IsScoreReady())
            return;
        m_timers[kReadyTimer].stop();
        m_backBuffer = QImage();
        repaint();
        // The twin may show the same wait text in a buffer of its own, so it is dropped and
        // painted again along with this one.
        CQuillora4View* twin = GetTwin();
        if (twin != this) {
            twin->m_backBuffer = QImage();
            twin->repaint();
        }
    }
}
