// The score view's mouse and keyboard input: presses, moves and releases handed to the editor, panning in
// Hand mode, the mouse leaving the window, the keys (the editor first, then the Shift latch, the pages and
// scrolling, the F keys and the key table of the tools), the view's activation and the clipboard's text.

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <vector>

#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "app/SelectionRect.h"
#include "midi/model/Midi.h"
#include "midi/playback/MidiTransport.h"
#include "platform/Arithmetic.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "platform/Utf8Text.h"
#include "platform/qt/QtShell.h"
#include "score/layout/LayoutRect.h"
#include "ui/image/ImageView.h"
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
// Document setting: rehearsal marks as letters (1) or numbers.
constexpr int32_t kRehearsalSetting = 8224;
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
    if (IsInRulerBand(point.x(), point.y())) {
        if (event->button() == Qt::LeftButton)
            BeginRulerDrag(point);
        return;
    }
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
    // A press in the ruler bands ends there: a dragged marker is dropped.
    if (event->button() == Qt::LeftButton && IsRulerPressed()) {
        EndRulerDrag();
        return;
    }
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
    if (IsRulerDragging()) {
        // The dragged ruler marker follows the pointer.
        DragRuler(QPoint(x, y));
    } else if (m_editor != nullptr && (mode & CPaletteManager::ModeHand) != 0 && (buttons & Qt::LeftButton)) {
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
    m_pointerOver = true;
    // While a button holds the mouse the cursor stays as the press set it.
    if ((buttons & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton)) == 0)
        OnSetCursor();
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
    m_pointerOver = false;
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

const uint32_t CQuillora4View::kKeyTableCommands[28] = {
    16401, 16402, 16403, 16404, 16405, 16406, 16407, 16408, 16400, // 1 to 9: the note values
    32850, 32776, 32845, 32848, 63547, 32900, 32936, 16456, 63502, // A B C D F G H I L
    32855, 16510, 16425, 32837, 16499, 32853, 32849, 32878, 32901, // O P R S T U V X Y
    32879};                                                        // Z

namespace {

// Palette tools whose open text editor takes every key but the clipboard's accelerators.
constexpr uint32_t kTextTool = 16529;
constexpr uint32_t kLyricTool = 16530;
// Copy, Cut, Paste and Paste Replace.
constexpr uint32_t kClipboardCommands[4] = {57634, 57635, 57637, 57639};
// Shift+1 to Shift+6: Rest 1/1 to Rest 1/32; Ctrl+1 to Ctrl+3: Natural, Flat, Sharp.
constexpr uint32_t kFirstRestCommand = 16423;
constexpr int kShiftKeys = 6;
constexpr uint32_t kAccidentalCommands[3] = {16420, 16418, 16416};
// F2 to F9: the palette bar each key shows.
constexpr uint32_t kFunctionKeyBars[8] = {16384, 16387, 16386, 16385, 16389, 16390, 16388, 16389};
constexpr uint32_t kFirstBar = 16384;

// The key's place in the key table, -1 when it has none. Shift+1..6 arrive as the shifted symbols of a US
// keyboard; they count as their digits.
int KeyTablePosition(int key, bool shift) {
    if (key >= Qt::Key_1 && key <= Qt::Key_9)
        return key - Qt::Key_1;
    if (shift) {
        static constexpr int kShifted[kShiftKeys] = {Qt::Key_Exclam, Qt::Key_At,      Qt::Key_NumberSign,
                                                     Qt::Key_Dollar, Qt::Key_Percent, Qt::Key_AsciiCircum};
        for (int i = 0; i < kShiftKeys; ++i)
            if (key == kShifted[i])
                return i;
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        const char* found = std::strchr(CQuillora4View::kKeyTable, char('A' + (key - Qt::Key_A)));
        if (found != nullptr)
            return int(found - CQuillora4View::kKeyTable);
    }
    return -1;
}

} // namespace

bool CQuillora4View::event(QEvent* event) {
    // While text is typed in place the frame's accelerators stay quiet: the key comes to the view, which
    // lets only the clipboard's commands through.
    if (event->type() == QEvent::ShortcutOverride && m_editor != nullptr && m_editor->HasOpenTextEditor()) {
        const uint32_t tool = GetToolPalette().GetCurrentTool();
        if (tool == kTextTool || tool == kLyricTool) {
            event->accept();
            return true;
        }
    }
    return CScrollZoomView::event(event);
}

bool CQuillora4View::focusNextPrevChild(bool next) {
    // Tab is a key of the lyric editor, not a focus move.
    if (m_editor != nullptr && m_editor->HasOpenTextEditor())
        return false;
    return CScrollZoomView::focusNextPrevChild(next);
}

void CQuillora4View::keyPressEvent(QKeyEvent* event) {
    CQuillora4View* twin = GetTwin();
    if (IsImagePane() && twin != this) {
        twin->keyPressEvent(event);
        return;
    }
    // Where the window system's Caps Lock state cannot be read, the staff lock follows the key's presses.
    if (event->key() == Qt::Key_CapsLock && !event->isAutoRepeat())
        CPaletteManager::Get().OnCapsLockKey();
    if (PreTranslateKey(event->key(), event->modifiers(), event->text()))
        return;
    OnKeyDown(event->key(), event->modifiers(), event->text());
    CScrollZoomView::keyPressEvent(event);
}

bool CQuillora4View::PreTranslateKey(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    if (m_editor == nullptr || !m_editor->HasOpenTextEditor())
        return false;
    const uint32_t tool = GetToolPalette().GetCurrentTool();
    if (tool != kTextTool && tool != kLyricTool)
        return false;
    const QKeySequence pressed(QKeyCombination(modifiers & ~Qt::KeypadModifier, Qt::Key(key)));
    CQuillora4App* app = CQuillora4App::GetApp();
    CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
    for (size_t index = 0; index < std::size(kClipboardCommands); ++index) {
        const uint32_t id = kClipboardCommands[index];
        bool matches = false;
        if (QAction* action = frame != nullptr ? frame->GetAction(id) : nullptr) {
            for (const QKeySequence& shortcut : action->shortcuts())
                matches = matches || shortcut == pressed;
        } else {
            // Without the main window's table: the platform's own keys for the first three.
            const QKeySequence::StandardKey standard[3] = {QKeySequence::Copy, QKeySequence::Cut,
                                                           QKeySequence::Paste};
            matches = index < 3 && QKeySequence::keyBindings(standard[index]).contains(pressed);
        }
        if (matches) {
            SendCommand(id);
            return true;
        }
    }
    OnKeyDown(key, modifiers, text);
    return true;
}

void CQuillora4View::OnKeyDown(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    CQuillora4View* twin = GetTwin();
    if (IsImagePane() && twin != this) {
        twin->OnKeyDown(key, modifiers, text);
        return;
    }
    if (m_editor == nullptr || IsDocumentBusy())
        return;
    const bool shift = (modifiers & Qt::ShiftModifier) != 0;
    const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
    const bool alt = (modifiers & Qt::AltModifier) != 0;
    const uint32_t keyCode =
        uint32_t(key) | uint32_t(modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    // The characters of the key follow the key itself, whoever took the key.
    const auto typeCharacters = [this, &text] {
        for (const uint32_t character : text.toUcs4())
            if (m_editor != nullptr && m_editor->OnChar(character)) {
                m_backBuffer = QImage();
                update();
            }
    };
    if (m_editor->OnKeyDown(keyCode)) {
        m_backBuffer = QImage();
        update();
        typeCharacters();
        return;
    }
    const int32_t state = m_editor->GetDragState();
    if (m_editor->GetRubberBand() != nullptr &&
        (state == CScoreEditor::DragSymbolSelection || state == CScoreEditor::DragMeasureSelection ||
         state == CScoreEditor::DragSpanningSymbol)) {
        // A key ends the band; any key but Ctrl also drops the selection and the one being built.
        m_editor->ResetSelectionState(key != Qt::Key_Control);
        StopTimer(CScoreEditor::kAutoScrollTimer);
        m_backBuffer = QImage();
        update();
    }
    CPaletteManager& palette = GetToolPalette();
    // Shift held nudges for as long as it is held.
    const auto latchShift = [this, &palette] {
        if (m_previewState != nullptr || (palette.GetToolMode() & CPaletteManager::StaffLatch) != 0 ||
            m_editor->IsControllerEditing())
            return;
        palette.SaveToolState();
        palette.ClearSelections(true);
        palette.SetModeFlags(CPaletteManager::ExclusiveModes | CPaletteManager::StaffLatch,
                             CPaletteManager::ModeNudge | CPaletteManager::StaffLatch);
        RefreshCursor();
        update();
    };
    switch (key) {
    case Qt::Key_Shift:
        latchShift();
        break;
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
    case Qt::Key_Right: {
        // While the sequence plays (and does not record) the arrows step the play position a measure back or
        // forward; otherwise they scroll.
        CQuillora4Doc* document = GetScoreDocument();
        CMidi* midi = document != nullptr ? document->GetMidi() : nullptr;
        CMidiTransport* transport = midi != nullptr ? midi->FindTransport() : nullptr;
        if (transport != nullptr && midi->IsPlaying() && !midi->IsRecording()) {
            transport->MoveByMeasures(key == Qt::Key_Left ? -1 : 1);
            break;
        }
        OnHScroll(key == Qt::Key_Left ? kLineUp : kLineDown, 0);
        break;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
        // With Ctrl the arrows move every staff of the part a step up or down.
        if (ctrl) {
            // The editor updates every view of the document; this one is drawn afresh.
            m_editor->ShiftStaves(key == Qt::Key_Up ? 1 : -1);
            m_backBuffer = QImage();
            update();
        } else {
            OnVScroll(key == Qt::Key_Up ? kLineUp : kLineDown, 0);
        }
        break;
    default:
        if (key >= Qt::Key_F2 && key <= Qt::Key_F9) {
            // A hidden palette bar comes up; a visible one is left alone.
            const uint32_t bar = kFunctionKeyBars[key - Qt::Key_F2];
            if (!palette.IsBarVisible(int(bar - kFirstBar)))
                palette.ShowBar(bar, 0);
            break;
        }
        const int position = KeyTablePosition(key, shift);
        if (position < 0 || alt)
            break;
        if (shift) {
            if (position >= kShiftKeys)
                break;
            // The rest is chosen as a plain click would, and Shift keeps nudging afterwards.
            if ((palette.GetToolMode() & CPaletteManager::StaffLatch) != 0) {
                palette.RestoreToolState();
                palette.SetModeFlags(CPaletteManager::StaffLatch, 0);
                RefreshCursor();
                UpdateAllViews();
            }
            SendCommand(kFirstRestCommand + uint32_t(position));
            latchShift();
        } else if (ctrl) {
            if (position < 3)
                PostCommand(kAccidentalCommands[position]);
        } else {
            PostCommand(kKeyTableCommands[position]);
        }
        break;
    }
    typeCharacters();
}

void CQuillora4View::keyReleaseEvent(QKeyEvent* event) {
    CPaletteManager& palette = GetToolPalette();
    if (event->key() == Qt::Key_Shift && (palette.GetToolMode() & CPaletteManager::StaffLatch) != 0) {
        palette.RestoreToolState();
        palette.SetModeFlags(CPaletteManager::StaffLatch, 0);
        RefreshCursor();
        UpdateAllViews();
    }
    CScrollZoomView::keyReleaseEvent(event);
}

// ---- Commands, cursor and clipboard for the editor

void CQuillora4View::PostCommand(uint32_t id) {
    if (m_postedCommandSink) {
        m_postedCommandSink(id);
        return;
    }
    QTimer::singleShot(0, this, [this, id] { SendCommand(id); });
}

void CQuillora4View::RefreshCursor() {
    CPaletteManager& palette = GetToolPalette();
    const bool controller = m_editor != nullptr && m_editor->IsControllerEditing();
    palette.RefreshCursor(controller, controller, false);
    OnSetCursor();
}

bool CQuillora4View::IsInRulerBand(int32_t x, int32_t y) const {
    return y < GetTopStrip() || x < GetLeftStrip();
}

void CQuillora4View::OnSetCursor() {
    // The rulers are worked with the plain arrow, whatever tool the score has. Until the pointer moves over
    // the view, and after it leaves, its last position says nothing.
    if (m_pointerOver && IsInRulerBand(GetLastMouseX(), GetLastMouseY()))
        setCursor(Qt::ArrowCursor);
    else
        setCursor(GetToolPalette().GetCursor());
}

std::string CQuillora4View::GetClipboardText() const {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    if (data == nullptr)
        return {};
    if (data->hasFormat(QStringLiteral("text/plain"))) {
        const QByteArray bytes = data->data(QStringLiteral("text/plain"));
        const std::string raw(bytes.constData(), size_t(bytes.size()));
        // Text that is not valid UTF-8 comes from a program writing Windows-1252.
        if (ToValidUtf8(raw) == raw)
            return raw;
        std::string converted;
        if (EncodingToUtf8(raw, kEncodingWindows1252, converted))
            return converted;
    }
    return data->text().toStdString();
}

void CQuillora4View::SetClipboardText(const std::string& text) {
    CopyTextToClipboard(text);
}

// ---- Activation

void CQuillora4View::OnActivateView(bool activate) {
    // The text being typed is stored whichever way the activation goes.
    if (m_editor != nullptr && m_editor->HasOpenTextEditor()) {
        m_editor->CommitText(true);
        m_backBuffer = QImage();
        update();
    }
    CQuillora4Doc* document = GetScoreDocument();
    if (document == nullptr || IsImagePane())
        return;
    CPaletteManager& palette = GetToolPalette();
    CQuillora4App* app = CQuillora4App::GetApp();
    CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
    if (!activate) {
        palette.CaptureState(*document->GetPaletteState());
        // With no score or image view left active the palette bars go.
        QTimer::singleShot(0, this, [this] {
            CQuillora4App* current = CQuillora4App::GetApp();
            CView* active = current != nullptr ? current->GetActiveView() : nullptr;
            if (dynamic_cast<CQuillora4View*>(active) == nullptr &&
                dynamic_cast<CImageView*>(active) == nullptr)
                GetToolPalette().HideBars();
        });
        return;
    }
    // The document's rehearsal marks: letters or numbers on the palette's buttons and cursors.
    palette.SetRehearsalLetters(document->GetPreferenceInt(kRehearsalSetting) == 1);
    palette.ReskinRehearsalButtons();
    RefreshCursor();
    UpdateAllViews();
    if (frame != nullptr)
        frame->SetViewKind(1, true);
    ShowActivationState();
    palette.SetActiveState(document->GetPaletteState());
}

void CQuillora4View::focusOutEvent(QFocusEvent* event) {
    CScrollZoomView::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        OnActivateView(false);
}

void CQuillora4View::hideEvent(QHideEvent* event) {
    // A window closing stores the text being typed first.
    if (m_editor != nullptr && m_editor->HasOpenTextEditor())
        m_editor->CommitText(true);
    CScrollZoomView::hideEvent(event);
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
