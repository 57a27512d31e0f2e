// The score view's mouse and keyboard input: presses, moves and releases handed to the editor, panning in
// Hand mode, the mouse leaving the window, and the keys that page, scroll and end a rubber-band drag.

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "app/SelectionRect.h"
#include "midi/model/Midi.h"
#include "platform/Arithmetic.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "platform/qt/QtShell.h"
#include "score/layout/LayoutRect.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"

namespace {
// The modes under which the image pane hands the pointer to its editor.
constexpr uint32_t kImagePaneModes = CPaletteManager::ModeZoom | CPaletteManager::ModeHand;
// Program-change drawing: its release updates the views itself.
constexpr uint32_t kProgramChangeDrawing = 0x1000000;
// Scroll codes of the scroll messages.
constexpr int kLineUp = 0;
constexpr int kLineDown = 1;
constexpr int kTop = 6;
constexpr int kBottom = 7;
// The size of a device-independent picture's info header.
constexpr size_t kDibHeaderSize = 40;

double Logical(int32_t canvas, double zoom) {
    return zoom > 0.0 ? canvas * 100.0 / zoom : 0.0;
}
} // namespace

// ---- What the editor needs of its view

bool CQuillora4View::IsMidiPlaying() const {
    CQuillora4Doc* document = GetScoreDocument();
    const CMidi* midi = document != nullptr ? document->GetMidi() : nullptr;
    return midi != nullptr && midi->IsPlaying();
}

tagLayoutRect CQuillora4View::GetClientRect() const {
    return tagLayoutRect{0, 0, std::max(0, GetClientWidth() - GetLeftStrip()),
                         std::max(0, GetClientHeight() - GetTopStrip())};
}

void CQuillora4View::GetCanvasScroll(int32_t& x, int32_t& y) const {
    GetScrollPosition(x, y);
}

void CQuillora4View::GetCanvasMaxScroll(int32_t& x, int32_t& y) const {
    x = GetBarRange(kHorz) > 0 ? std::max(0, GetMaxScrollPos(kHorz)) : 0;
    y = GetBarRange(kVert) > 0 ? std::max(0, GetMaxScrollPos(kVert)) : 0;
}

void CQuillora4View::StartTimer(int id, int milliseconds) {
    // The view's own timers are not the editor's to start.
    if (id < 0 || id >= kTimerCount || id == kMinuteTimer || id == kStartTimer || id == kReadyTimer)
        return;
    m_timers[id].start(std::max(0, milliseconds), this);
}

void CQuillora4View::StopTimer(int id) {
    if (id < 0 || id >= kTimerCount || id == kMinuteTimer || id == kStartTimer || id == kReadyTimer)
        return;
    m_timers[id].stop();
}

void CQuillora4View::ZoomToRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const auto page = [this](int32_t canvas) {
        return ClampToInt32(int64_t(std::clamp(Logical(canvas, m_zoom), -9.0e18, 9.0e18)));
    };
    CSelectionRect band;
    band.Begin(left, top, page(left), page(top));
    band.MoveTo(right, bottom, page(right), page(bottom));
    ZoomToRect(band, 0);
}

void CQuillora4View::ZoomAboutPoint(double factor, int32_t logicalX, int32_t logicalY) {
    ZoomAt(logicalX, logicalY, factor);
}

void CQuillora4View::RedrawView() {
    OnUpdate(nullptr, 0, nullptr);
}

void CQuillora4View::RepaintNow() {
    m_backBuffer = QImage();
    repaint();
}

CPasteManager* CQuillora4View::GetPasteManager() const {
    if (m_pasteManager != nullptr)
        return m_pasteManager;
    CQuillora4App* app = CQuillora4App::GetApp();
    return app != nullptr ? &app->GetPasteManager() : nullptr;
}

bool CQuillora4View::IsDocumentBusy() const {
    const CQuillora4Doc* document = GetScoreDocument();
    return document != nullptr && !document->IsScoreReady();
}

bool CQuillora4View::PutPictureOnClipboard(const std::vector<uint8_t>& dib) {
    if (dib.size() < kDibHeaderSize)
        return false;
    return CopyDibToClipboard(dib.data(), kDibHeaderSize, dib.data() + kDibHeaderSize,
                              dib.size() - kDibHeaderSize);
}

void CQuillora4View::ShowMessage(uint32_t stringId) {
    MessageBoxId(stringId, 0, MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
}

// ---- Mouse

bool CQuillora4View::EditorGate() const {
    if (m_editor == nullptr || IsDocumentBusy())
        return false;
    return !IsImagePane() || (CPaletteManager::Get().GetToolMode() & kImagePaneModes) != 0;
}

uint32_t CQuillora4View::EditorFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    uint32_t flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= CScoreEditor::kLeftButtonFlag;
    if (buttons & Qt::RightButton)
        flags |= CScoreEditor::kRightButtonFlag;
    if (modifiers & Qt::ShiftModifier)
        flags |= CScoreEditor::kShiftKeyFlag;
    if (modifiers & Qt::ControlModifier)
        flags |= CScoreEditor::kControlKeyFlag;
    return flags;
}

void CQuillora4View::ClientToCanvas(const QPoint& point, int32_t& x, int32_t& y) const {
    int32_t scrollX = 0;
    int32_t scrollY = 0;
    GetScrollPosition(scrollX, scrollY);
    // Pointer positions far outside the window stay within 32 bits.
    x = ClampToInt32(int64_t(point.x()) - GetLeftStrip() + scrollX);
    y = ClampToInt32(int64_t(point.y()) - GetTopStrip() + scrollY);
}

void CQuillora4View::mousePressEvent(QMouseEvent* event) {
    CQuillora4View* twin = GetTwin();
    // The image pane hands its activation to the score pane.
    if (IsImagePane() && twin != this)
        twin->setFocus(Qt::MouseFocusReason);
    const QPoint point = event->position().toPoint();
    m_lastClickX = point.x();
    m_lastClickY = point.y();
    if (m_editor == nullptr)
        return;
    SnapshotAsRecognised();
    // Presses on the ruler bands belong to the rulers.
    if (point.y() < GetTopStrip() || point.x() < GetLeftStrip())
        return;
    if (!EditorGate())
        return;
    int32_t x = 0;
    int32_t y = 0;
    ClientToCanvas(point, x, y);
    const uint32_t flags = EditorFlags(event->button(), event->modifiers());
    if (event->button() == Qt::LeftButton) {
        if (m_editor->OnLButtonDown(x, y, flags)) {
            m_backBuffer = QImage();
            update();
            UpdateAllViews();
        }
    } else if (event->button() == Qt::RightButton) {
        // In Properties mode, and in Insert or Delete by Group without a current tool, the right press
        // opens the score-properties menu at the point instead.
        if (OpensScorePropertiesMenu()) {
            ShowScorePropertiesMenu(event->globalPosition().toPoint());
            return;
        }
        m_editor->OnRButtonDown(x, y, flags);
        m_backBuffer = QImage();
        update();
    }
    if (CZoomWnd* window = CZoomWnd::Get())
        window->AddOwner(this);
}

void CQuillora4View::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click reaches the editor as a second press.
    mousePressEvent(event);
}

void CQuillora4View::mouseReleaseEvent(QMouseEvent* event) {
    CScrollZoomView::mouseReleaseEvent(event);
    if (m_editor == nullptr)
        return;
    const QPoint point = event->position().toPoint();
    if (EditorGate() && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)) {
        int32_t x = 0;
        int32_t y = 0;
        ClientToCanvas(point, x, y);
        if (event->button() == Qt::LeftButton) {
            m_editor->OnLButtonUp(m_editor->MakePointerRecord(x, y));
            if ((CPaletteManager::Get().GetToolMode() & kProgramChangeDrawing) == 0)
                UpdateAllViews();
        } else {
            m_editor->OnRButtonUp(x, y);
            UpdateAllViews();
        }
        // The hover feedback follows at once, from where the pointer is now.
        QTimer::singleShot(0, this, [this, point] { OnMouseMove(0, point.x(), point.y()); });
    }
    if (!IsImagePane())
        CheckScanView();
}

void CQuillora4View::OnMouseMove(uint32_t flags, int32_t x, int32_t y) {
    const Qt::MouseButtons buttons = Qt::MouseButtons::fromInt(int(flags));
    const uint32_t mode = CPaletteManager::Get().GetToolMode();
    if (m_editor != nullptr && (mode & CPaletteManager::ModeHand) != 0 && (buttons & Qt::LeftButton)) {
        if (x != m_lastClickX || y != m_lastClickY) {
            const int64_t dx = int64_t(m_lastClickX) - x;
            const int64_t dy = int64_t(m_lastClickY) - y;
            m_lastClickX = x;
            m_lastClickY = y;
            PanBy(ClampToInt32(dx), ClampToInt32(dy));
        }
    } else if (EditorGate() && (flags != 0 || (x >= GetLeftStrip() && y >= GetTopStrip()))) {
        // The pointer over the score (right of and below the ruler bands), or a drag anywhere.
        int32_t canvasX = 0;
        int32_t canvasY = 0;
        ClientToCanvas(QPoint(x, y), canvasX, canvasY);
        const bool changed = m_editor->OnMouseMove(
            canvasX, canvasY, EditorFlags(buttons, QGuiApplication::keyboardModifiers()));
        if (!IsImagePane())
            FollowScanView(canvasX, canvasY);
        if (changed)
            UpdateAllViews();
    }
    CScrollZoomView::OnMouseMove(flags, x, y);
}

void CQuillora4View::PanBy(int32_t dx, int32_t dy) {
    CQuillora4View* twin = GetTwin();
    std::vector<CQuillora4View*> panes{this};
    if (twin != this)
        panes.push_back(twin);
    for (CQuillora4View* pane : panes) {
        int32_t x = 0;
        int32_t y = 0;
        pane->GetScrollPosition(x, y);
        pane->ScrollHorz(5, ClampToInt32(int64_t(x) + dx));
        pane->ScrollVert(5, ClampToInt32(int64_t(y) + dy));
        pane->m_backBuffer = QImage();
        pane->repaint();
    }
}

void CQuillora4View::leaveEvent(QEvent* event) {
    CScrollZoomView::leaveEvent(event);
    if (!IsScoreReady() || !EditorGate())
        return;
    m_editor->OnMouseLeave();
    m_backBuffer = QImage();
    update();
}

void CQuillora4View::RedrawRubberBand() {
    if (m_editor == nullptr || m_editor->GetRubberBand() == nullptr)
        return;
    // The fresh buffer holds no frame to erase.
    m_editor->SetRubberBandShown(false);
    switch (m_editor->GetDragState()) {
    case CScoreEditor::DragSymbolSelection:
    case CScoreEditor::DragMeasureSelection:
    case CScoreEditor::DragSpanningSymbol:
    case CScoreEditor::DragZoomRectangle:
        m_editor->DrawRubberBand();
        break;
    default:
        break;
    }
}

// ---- Keys

void CQuillora4View::keyPressEvent(QKeyEvent* event) {
    CQuillora4View* twin = GetTwin();
    if (IsImagePane() && twin != this) {
        twin->keyPressEvent(event);
        return;
    }
    // Where the window system's Caps Lock state cannot be read, the staff lock follows the key's presses.
    if (event->key() == Qt::Key_CapsLock && !event->isAutoRepeat())
        CPaletteManager::Get().OnCapsLockKey();
    if (m_editor == nullptr || IsDocumentBusy()) {
        CScrollZoomView::keyPressEvent(event);
        return;
    }
    if (m_editor->OnKeyDown(uint32_t(event->key()))) {
        m_backBuffer = QImage();
        update();
        return;
    }
    const int32_t state = m_editor->GetDragState();
    if (m_editor->GetRubberBand() != nullptr &&
        (state == CScoreEditor::DragSymbolSelection || state == CScoreEditor::DragMeasureSelection ||
         state == CScoreEditor::DragSpanningSymbol)) {
        // A key ends the band; any key but Ctrl also drops the selection and the one being built.
        m_editor->ResetSelectionState(event->key() != Qt::Key_Control);
        StopTimer(CScoreEditor::kAutoScrollTimer);
        m_backBuffer = QImage();
        update();
    }
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    switch (event->key()) {
    case Qt::Key_CapsLock:
        // Caps Lock is the staff lock: every view shows the active staff anew.
        UpdateAllViews();
        break;
    case Qt::Key_PageUp:
        StepPage(false);
        break;
    case Qt::Key_PageDown:
        StepPage(true);
        break;
    case Qt::Key_Home:
        OnVScroll(kTop, 0);
        break;
    case Qt::Key_End:
        OnVScroll(kBottom, 0);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // While the sequence plays the arrows step the play position, which comes with playback; until then
        // they scroll.
        OnHScroll(event->key() == Qt::Key_Left ? kLineUp : kLineDown, 0);
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // With Ctrl the arrows move staves, which comes with the score-structure commands.
        if (!ctrl)
            OnVScroll(event->key() == Qt::Key_Up ? kLineUp : kLineDown, 0);
        break;
    default:
        break;
    }
    CScrollZoomView::keyPressEvent(event);
}

void CQuillora4View::StepPage(bool next) {
    if (next)
        m_editor->NextPage();
    else
        m_editor->PreviousPage();
    m_editor->CheckLayoutGeneration();
    UpdateAllViews();
    const auto origin = m_editor->GetCurrentPageOrigin();
    CQuillora4View* twin = GetTwin();
    ScrollTo(origin.first, origin.second);
    if (twin != this)
        twin->ScrollTo(origin.first, origin.second);
}
