// The editor's pointer gestures after the press: movement and release by drag state, the automatic scrolling
// of a drag that leaves the window, the rubber band, and the page-image point under the pointer.

#include <algorithm>
#include <cstdint>

#include "app/SelectionRect.h"
#include "platform/Arithmetic.h"
#include "platform/DrawContext.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/LayoutRect.h"
#include "score/layout/NoteInsertPreview.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"
#include "ui/score/ScoreSelection.h"
#include "ui/score/TextEditor.h"

namespace {
// A right release in Zoom mode zooms out by 1/√2 about the point.
constexpr double kZoomOutFactor = 0.7071067811865475;
// The selector of a staff position word on the staff itself (no neighbour staff).
constexpr int32_t kThisStaffSelector = 0x80000;
// The bottom and top lines of a five-line staff as staff position words.
constexpr int32_t kBottomLineWord = kThisStaffSelector | 0x8000;
constexpr int32_t kTopLineWord = kThisStaffSelector | 0x8008;
// Mode bit of program-change drawing: a release places or edits a program change.
constexpr uint32_t kProgramChangeDrawing = 0x1000000;
// The tempo-line tools, whose band collects from the current staff line only.
constexpr uint32_t kRitenutoTool = 16526;
constexpr uint32_t kAccelerandoTool = 16527;
constexpr uint32_t kDecelerandoTool = 16552;
// The rubber band's frame: two pixels wide, drawn by inverting the pixels under it so that drawing it again
// removes it.
constexpr int32_t kBandBorder = 2;
constexpr ColorRef kBandInversion = 0xFFFFFF;

int32_t Clamped(int64_t value) {
    return ClampToInt32(value);
}

// The four edges of a frame, each pixel covered once: top and bottom across the whole width, the sides
// between them.
void InvertFrame(IDrawContext& dc, const SBandRect& band) {
    const int32_t left = band.left;
    const int32_t top = band.top;
    const int32_t right = Clamped(int64_t(band.right) + 1);
    const int32_t bottom = Clamped(int64_t(band.bottom) + 1);
    const int32_t border = std::min<int64_t>(kBandBorder, (int64_t(bottom) - top + 1) / 2);
    dc.InvertPatternFill(DcRect{left, top, right, Clamped(int64_t(top) + border)}, kBandInversion);
    if (int64_t(bottom) - border > int64_t(top) + border)
        dc.InvertPatternFill(DcRect{left, Clamped(int64_t(bottom) - border), right, bottom}, kBandInversion);
    const int32_t innerTop = Clamped(int64_t(top) + border);
    const int32_t innerBottom = Clamped(int64_t(bottom) - border);
    if (innerBottom <= innerTop)
        return;
    const int32_t side = std::min<int64_t>(kBandBorder, (int64_t(right) - left + 1) / 2);
    dc.InvertPatternFill(DcRect{left, innerTop, Clamped(int64_t(left) + side), innerBottom}, kBandInversion);
    if (int64_t(right) - side > int64_t(left) + side)
        dc.InvertPatternFill(DcRect{Clamped(int64_t(right) - side), innerTop, right, innerBottom},
                             kBandInversion);
}
} // namespace

// ---- Movement

bool CScoreEditor::OnMouseMove(int32_t x, int32_t y, uint32_t flags) {
    if (m_view != nullptr && m_view->IsDocumentBusy())
        return false;
    // An open in-place text editor takes the movement first: a drag selects text.
    if (m_textEditor != nullptr) {
        if ((flags & kLeftButtonFlag) == 0)
            return false;
        if (IDrawContext* dc = m_view != nullptr ? m_view->GetDirectDC() : nullptr) {
            m_textEditor->DragTo(*dc, x, y, flags);
            m_textEditor->Draw(*dc, true);
            m_view->ReleaseDirectDC(dc);
        }
        return true;
    }
    const bool controlSelection = (flags & kControlKeyFlag) != 0 && !IsPageStructureMode();
    CheckLayoutGeneration();
    const SPointerRecord pointer = MakePointerRecord(x, y);
    UpdateInsertionPreview(x, y);
    const bool playing = m_view != nullptr && m_view->IsMidiPlaying();

    if (m_dragState == DragNudge && !playing) {
        const tagHandleKey origin{m_nudgeOrigin[0], m_nudgeOrigin[1], m_nudgeOrigin[2]};
        CChunkPlacement* placement = m_staffLine != nullptr ? m_staffLine->FindHandleByKey(origin) : nullptr;
        if (placement == nullptr)
            return false;
        m_painter.SetCurrentStaffLine(m_staffLine);
        const bool crossStaff = (placement->GetFlags() & CChunkPlacement::kFlagCrossStaff) != 0;
        const int32_t code = m_painter.YToPosCode(pointer.canvasY, crossStaff, placement->GetY());
        const tagHandleKey key = placement->GetKey();
        placement->MoveTo(pointer.logicalX, code, m_transaction);
        if (m_part != nullptr && m_part->GetSystemManager() != nullptr)
            m_part->GetSystemManager()->RenumberMeasures();
        if (m_systemLine != nullptr)
            m_systemLine->Respace();
        // The move may have rebuilt the handles: the placement is found again by its key, and a placement
        // that is gone ends the nudge here, as a release would.
        if (m_staffLine != nullptr && m_staffLine->FindHandleByKey(key) != nullptr)
            return true;
        OnLButtonUp(pointer);
    }

    switch (m_dragState) {
    case DragNone: {
        m_lastPointer = pointer;
        const bool pageChanged = HitTestPage(pointer);
        const bool staffChanged = HitTestStaffLineAndSymbol(pointer, false, controlSelection ? 1u : 0u);
        UpdateStemBits(y);
        return pageChanged || staffChanged;
    }
    case DragVelocity: {
        if (m_staffLine == nullptr)
            return false;
        m_painter.SetCurrentStaffLine(m_staffLine);
        const int32_t from = m_painter.YToStaffPosNear(m_lastPointer.canvasY, false, kThisStaffSelector);
        const int32_t to = m_painter.YToStaffPosNear(pointer.canvasY, false, kThisStaffSelector);
        const int64_t left = m_staffLine->GetLeftX();
        const bool changed = SetVelocitiesAlongLine(Clamped(m_lastPointer.logicalX - left), from,
                                                    Clamped(pointer.logicalX - left), to);
        m_lastPointer = pointer;
        return changed;
    }
    case DragTempo: {
        if (m_staffLine == nullptr)
            return false;
        m_painter.SetCurrentStaffLine(m_staffLine);
        // The value chosen at the press holds along the whole drag.
        const int32_t position = m_painter.YToStaffPosNear(m_lastPointer.canvasY, false, kThisStaffSelector);
        const int64_t left = m_staffLine->GetLeftX();
        const int32_t k = Clamped(std::max<int64_t>(0, pointer.logicalX - left));
        const int32_t h = Clamped(m_lastPointer.logicalX - left);
        if (k == h)
            return false;
        m_lastPointer.canvasX = pointer.canvasX;
        m_lastPointer.logicalX = pointer.logicalX;
        if (k > h)
            return SetTempoAlongLine(h, k, position);
        SetTempoAlongLine(k, h, position);
        InsertTempoPoint(pointer.logicalX, position);
        return true;
    }
    case DragSymbolSelection:
    case DragMeasureSelection:
    case DragSpanningSymbol: {
        m_lastPointer = pointer;
        AutoScroll(pointer);
        if (m_selectionInProgress == nullptr)
            m_selectionInProgress = std::make_unique<CScoreSelection>();
        auto selection = std::make_unique<CScoreSelection>();
        selection->SetRubberBand(m_rubberBand.get());
        const CPaletteManager& palette = GetPalette();
        const uint32_t tool = palette.GetCurrentTool();
        if (m_dragState == DragSpanningSymbol &&
            (tool == kRitenutoTool || tool == kAccelerandoTool || tool == kDecelerandoTool)) {
            SelectInStaffLine(*selection, palette.GetToolMode(), tool);
        } else if (m_dragState == DragMeasureSelection) {
            SelectMeasuresInRect(*selection);
            if (m_view != nullptr)
                m_view->StartTimer(kMeasureSelectionTimer, 50);
        } else {
            SelectSymbolsInRect(*selection, palette.GetToolMode(), tool, controlSelection ? 1u : 0u);
        }
        // What left the band goes plain, what is in it is highlighted. Redrawing a symbol paints over the
        // band's frame, which would leave the next inversion half drawn: the frame goes first and is drawn
        // afresh at the new corner below.
        HideRubberBand();
        if (m_selectionInProgress != nullptr)
            if (std::unique_ptr<CScoreSelection> left = m_selectionInProgress->Difference(*selection))
                left->HighlightAll(*this, false);
        selection->HighlightAll(*this, true);
        // The band belongs to the editor; the selection only keeps its corners.
        selection->SetRubberBand(nullptr);
        m_selectionInProgress = std::move(selection);
        break;
    }
    case DragZoomRectangle:
        m_lastPointer = pointer;
        AutoScroll(pointer);
        break;
    default:
        m_lastPointer = pointer;
        return false;
    }
    if (m_view != nullptr) {
        int32_t scrollX = 0;
        int32_t scrollY = 0;
        m_view->GetCanvasScroll(scrollX, scrollY);
        MoveRubberBand(Clamped(int64_t(pointer.canvasX) - scrollX),
                       Clamped(int64_t(pointer.canvasY) - scrollY), pointer, 0, m_view->GetClientRect());
    }
    return false;
}

bool CScoreEditor::OnMouseLeave() {
    if (m_hitRect != nullptr) {
        SetHitHighlight(m_hitRect, false, true);
        m_hitRect = nullptr;
    }
    // A pointer at negative coordinates shows no insertion preview.
    return OnMouseMove(-1, -1, 0);
}

// ---- Releases

void CScoreEditor::OnLButtonUp(const SPointerRecord& pointer) {
    CheckLayoutGeneration();
    const bool playing = m_view != nullptr && m_view->IsMidiPlaying();
    const uint32_t mode = GetPalette().GetToolMode();
    if (m_dragState == DragSymbolSelection || m_dragState == DragSpanningSymbol) {
        RebuildSelection(true, false);
        if (m_selection != nullptr)
            m_selection->SetKind(CScoreSelection::KindSymbols);
    }
    switch (m_dragState) {
    case DragSymbolSelection:
        if (m_selection != nullptr)
            m_selection->SelectAll();
        CheckLayoutGeneration();
        ClearHighlights(m_part);
        break;
    case DragSpanningSymbol:
        if (!playing && (mode & CPaletteManager::ModeInsert) != 0 && m_selection != nullptr) {
            InsertSpanningSymbol(GetPalette().GetCurrentTool(), (mode & CPaletteManager::HiddenSymbols) != 0);
            ResetSelectionState(true);
        }
        break;
    case DragMeasureSelection:
        // A left release only ends a measure drag: what the band held is not taken, and its highlight goes.
        DropSelectionInProgress();
        break;
    case DragZoomRectangle:
        if (m_rubberBand != nullptr && m_view != nullptr) {
            const SSelectionPoint anchor = m_rubberBand->GetStartPoint();
            const SSelectionPoint corner = m_rubberBand->GetEndPoint();
            m_view->ZoomToRectangle(anchor.deviceX, anchor.deviceY, corner.deviceX, corner.deviceY);
        }
        CheckLayoutGeneration();
        break;
    case DragNudge:
        if (!playing)
            FinishNudge();
        break;
    case DragVelocity:
        if (m_transaction != nullptr && m_transaction->GetDepth() > 0)
            m_transaction->End();
        CheckLayoutGeneration();
        break;
    case DragTempo:
        if (m_transaction != nullptr && m_transaction->GetDepth() > 0)
            m_transaction->End();
        RefreshTempoGraphs();
        CheckLayoutGeneration();
        break;
    default:
        break;
    }
    if (m_view != nullptr)
        m_view->StopTimer(kAutoScrollTimer);
    // The release's repaints draw the score without the ghost: the next three first-point draws are skipped.
    m_insertPreview->SetFirstSkip(3);
    m_dragState = DragNone;
    CloseOpenGroups();
    if ((mode & kProgramChangeDrawing) != 0)
        EditProgramChangeAt(pointer.logicalX);
}

void CScoreEditor::FinishNudge() {
    if (m_transaction == nullptr || m_transaction->GetDepth() == 0)
        return;
    EnsureLayoutCurrent();
    if (m_part != nullptr && m_part->GetSystemManager() != nullptr)
        m_part->GetSystemManager()->ReorderAllVoices(m_transaction);
    ClearHighlights(m_part);
    m_transaction->End();
    CheckLayoutGeneration();
}

void CScoreEditor::OnRButtonUp(int32_t x, int32_t y) {
    const SPointerRecord pointer = MakePointerRecord(x, y);
    if (m_dragState == DragZoomOut && m_view != nullptr)
        m_view->ZoomAboutPoint(kZoomOutFactor, pointer.logicalX, pointer.logicalY);
    if (m_dragState == DragSymbolSelection || m_dragState == DragMeasureSelection) {
        if (m_selection == nullptr)
            m_selection = std::make_unique<CScoreSelection>();
        m_selection->SetKind(CScoreSelection::KindMeasures);
        m_selection->ClearPlacedChunks();
        m_selection->SetRubberBand(m_rubberBand.get());
        // The rebuild takes the band's whole measures. The selection built during the drag is not taken: in a
        // symbol drag it holds symbols, and in either drag it lags the band by one move.
        DropSelectionInProgress();
        RebuildSelection(false, true);
        if (m_selection != nullptr) {
            m_selection->SetKind(CScoreSelection::KindMeasures);
            m_selection->SelectAll();
        }
        CheckLayoutGeneration();
        DeleteRubberBand();
        ClearHighlights(m_part);
    }
    if (m_view != nullptr) {
        m_view->StopTimer(kAutoScrollTimer);
        m_view->StopTimer(kMeasureSelectionTimer);
    }
    UpdateViews();
    m_dragState = DragNone;
    m_insertPreview->SetFirstSkip(3);
    CloseOpenGroups();
}

void CScoreEditor::DropSelectionInProgress() {
    if (m_selectionInProgress == nullptr)
        return;
    m_selectionInProgress->HighlightAll(*this, false);
    m_selectionInProgress.reset();
}

void CScoreEditor::CloseOpenGroups() {
    if (m_transaction == nullptr)
        return;
    // A press whose release was lost leaves its group open; it ends with the next release.
    while (m_transaction->GetDepth() > 0)
        m_transaction->End();
}

void CScoreEditor::DeleteRubberBand() {
    for (CScoreSelection* selection : {m_selection.get(), m_selectionInProgress.get()})
        if (selection != nullptr && selection->GetRubberBand() == m_rubberBand.get())
            selection->SetRubberBand(nullptr);
    m_rubberBand.reset();
    m_bandOnScreen = false;
}

// ---- Automatic scrolling and timers

void CScoreEditor::AutoScroll(const SPointerRecord& pointer) {
    if (m_view == nullptr)
        return;
    int32_t scrollX = 0;
    int32_t scrollY = 0;
    m_view->GetCanvasScroll(scrollX, scrollY);
    const tagLayoutRect client = m_view->GetClientRect();
    const int64_t x = int64_t(pointer.canvasX) - scrollX;
    const int64_t y = int64_t(pointer.canvasY) - scrollY;
    m_view->StopTimer(kAutoScrollTimer);
    if (x < client.left || x > client.right || y < int64_t(client.top) + 1 || y > int64_t(client.bottom) - 2)
        m_view->StartTimer(kAutoScrollTimer, 0);
}

void CScoreEditor::OnEditorTimer(int id) {
    if (m_view == nullptr)
        return;
    if (id == kMeasureSelectionTimer) {
        UpdateViews();
        m_view->StopTimer(kMeasureSelectionTimer);
        return;
    }
    // A document a worker holds is not touched by the caret or the fret entry.
    if ((id == kCaretTimer || id == kTabEntryTimer) && m_view->IsDocumentBusy())
        return;
    if (id == kCaretTimer) {
        // The caret of an open text editor blinks.
        if (m_textEditor != nullptr) {
            if (IDrawContext* dc = m_view->GetDirectDC()) {
                m_textEditor->DrawCaret(*dc, !m_textEditor->IsCaretShown());
                m_view->ReleaseDirectDC(dc);
            }
        }
        return;
    }
    if (id == kTabEntryTimer) {
        EndTabEntry();
        return;
    }
    if (id != kAutoScrollTimer)
        return;
    int32_t scrollX = 0;
    int32_t scrollY = 0;
    int32_t maxX = 0;
    int32_t maxY = 0;
    m_view->GetCanvasScroll(scrollX, scrollY);
    m_view->GetCanvasMaxScroll(maxX, maxY);
    const tagLayoutRect client = m_view->GetClientRect();
    const int64_t x = int64_t(m_lastPointer.canvasX) - scrollX;
    const int64_t y = int64_t(m_lastPointer.canvasY) - scrollY;
    // Half the distance outside the window per tick, never past either end of the canvas.
    auto step = [](int64_t position, int64_t low, int64_t high, int64_t scroll, int64_t maximum) -> int64_t {
        int64_t delta = 0;
        if (position < low && scroll != 0)
            delta = (position - low) / 2;
        else if (position > high && scroll < maximum)
            delta = (position - high) / 2;
        return std::clamp<int64_t>(delta, -scroll, std::max<int64_t>(0, maximum - scroll));
    };
    const int64_t dx = step(x, client.left, client.right, scrollX, maxX);
    const int64_t dy = step(y, client.top, client.bottom, scrollY, maxY);
    if (dx == 0 && dy == 0)
        return;
    m_view->ScrollView(Clamped(scrollX + dx), Clamped(scrollY + dy));
    m_lastPointer =
        MakePointerRecord(Clamped(m_lastPointer.canvasX + dx), Clamped(m_lastPointer.canvasY + dy));
    m_view->RepaintNow();
    // The repaint drew the window afresh, without the band's old frame.
    SetRubberBandShown(false);
    m_view->GetCanvasScroll(scrollX, scrollY);
    MoveRubberBand(Clamped(int64_t(m_lastPointer.canvasX) - scrollX),
                   Clamped(int64_t(m_lastPointer.canvasY) - scrollY), m_lastPointer, 0, client);
}

// ---- Rubber band

void CScoreEditor::SetRubberBandShown(bool shown) {
    if (m_rubberBand == nullptr)
        return;
    m_rubberBand->SetFlag(shown);
    m_rubberBand->ForgetDrawnFrame();
    // The window was repainted: no frame of the band is on it any more.
    m_bandOnScreen = false;
}

// Taking a drawing context can repaint the whole window, band included, so the frame on screen is read only
// once the context is held.
void CScoreEditor::DrawRubberBand() {
    if (m_rubberBand == nullptr || m_view == nullptr)
        return;
    IDrawContext* dc = m_view->GetDirectDC();
    if (dc == nullptr)
        return;
    const SSelectionPoint anchor = m_rubberBand->GetStartPoint();
    const SSelectionPoint corner = m_rubberBand->GetEndPoint();
    const SBandRect now{std::min(anchor.deviceX, corner.deviceX), std::min(anchor.deviceY, corner.deviceY),
                        std::max(anchor.deviceX, corner.deviceX), std::max(anchor.deviceY, corner.deviceY)};
    const bool same = m_bandOnScreen && m_bandFrame.left == now.left && m_bandFrame.top == now.top &&
                      m_bandFrame.right == now.right && m_bandFrame.bottom == now.bottom;
    if (!same) {
        // The context draws in canvas pixels clipped to the client rectangle; inverting the old frame again
        // removes it.
        if (m_bandOnScreen)
            InvertFrame(*dc, m_bandFrame);
        InvertFrame(*dc, now);
        m_bandFrame = now;
        m_bandOnScreen = true;
    }
    m_rubberBand->SetFlag(true);
    m_view->ReleaseDirectDC(dc);
}

void CScoreEditor::HideRubberBand() {
    if (m_rubberBand == nullptr || m_view == nullptr)
        return;
    IDrawContext* dc = m_view->GetDirectDC();
    if (dc == nullptr)
        return;
    if (m_bandOnScreen)
        InvertFrame(*dc, m_bandFrame);
    m_bandOnScreen = false;
    m_view->ReleaseDirectDC(dc);
}

void CScoreEditor::MoveRubberBand(int32_t clientX, int32_t clientY, const SPointerRecord& pointer,
                                  int32_t extra, const tagLayoutRect& client) {
    if (m_rubberBand == nullptr)
        return;
    // The moving corner stays inside the client rectangle.
    int64_t x = pointer.canvasX;
    int64_t y = pointer.canvasY;
    if (clientX < int64_t(client.left) + 1)
        x += int64_t(client.left) + 1 - clientX;
    else if (clientX > int64_t(client.right) - 2)
        x -= int64_t(clientX) - client.right + 2;
    if (clientY < int64_t(client.top) + 1)
        y += int64_t(client.top) + 1 - clientY;
    else if (clientY > int64_t(client.bottom) - 2)
        y -= int64_t(clientY) - client.bottom + 2;
    SPointerRecord corner = pointer;
    if (x != pointer.canvasX || y != pointer.canvasY)
        corner = MakePointerRecord(Clamped(x), Clamped(y));
    m_rubberBand->MoveTo(corner.canvasX, corner.canvasY, corner.logicalX, corner.logicalY);
    m_rubberBand->Moving().extra = extra;
    DrawRubberBand();
}

// ---- View feedback

void CScoreEditor::RedrawView() {
    if (m_view != nullptr)
        m_view->RedrawView();
}

void CScoreEditor::UpdateViews() {
    if (m_view != nullptr)
        m_view->UpdateAllViews();
}

// ---- The page image under the pointer

int32_t CScoreEditor::MapToPageImage(int32_t x, int32_t y, int32_t& imageX, int32_t& imageY) {
    CheckLayoutGeneration();
    imageX = x;
    imageY = y;
    if (m_staffLine == nullptr)
        return -1;
    const SPointerRecord pointer = MakePointerRecord(x, y);
    CMeasure* measure = nullptr;
    int32_t offset = 0;
    if (!m_staffLine->MeasureAt(pointer.logicalX, measure, offset, false) || measure == nullptr)
        return -1;
    const tagRecogRect rect = measure->GetRecognitionRect();
    const int32_t width = measure->GetWidth();
    if (!rect.IsRecognised() || width <= 0)
        return -1;
    m_painter.SetCurrentStaffLine(m_staffLine);
    const int64_t y0 = m_painter.StaffPosToY(kBottomLineWord);
    const int64_t y8 = m_painter.StaffPosToY(kTopLineWord);
    imageX = Clamped(int64_t(rect.left) + (int64_t(rect.right) - rect.left) * offset / width);
    // In floating point: the pointer's distance from the staff may be as large as the canvas.
    if (y0 != y8) {
        const double value =
            double(rect.bottom) - (double(rect.bottom) - rect.top) * double(y0 - y) / double(y0 - y8);
        imageY = Clamped(int64_t(std::clamp(value, -9.0e18, 9.0e18)));
    } else {
        imageY = rect.bottom;
    }
    return rect.page;
}
