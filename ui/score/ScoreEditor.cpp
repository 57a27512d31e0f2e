#include "ui/score/ScoreEditor.h"

#include <cmath>

#include "app/SelectionRect.h"
#include "platform/Arithmetic.h"
#include "platform/DrawContext.h"
#include "platform/MonoBitmap.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/layout/NoteInsertPreview.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "score/undo/OperationTransaction.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditorView.h"
#include "ui/score/ScoreSelection.h"
#include "ui/score/TextEditor.h"

namespace {
// Undo labels of the groups a press opens.
constexpr uint32_t kChangeVelocityLabel = 44130;
constexpr uint32_t kEditTempoLabel = 63503;
constexpr uint32_t kEditShapeLabel = 44090;
// The selector of a staff position word on the staff itself (no neighbour staff).
constexpr int32_t kThisStaffSelector = 0x80000;
// The update that follows a measure selection, once.
constexpr int kMeasureSelectionPeriod = 50;

int32_t ToLogical(int32_t canvas, double zoom) {
    if (!(zoom > 0.0))
        return 0;
    const double value = std::trunc(canvas * 100.0 / zoom);
    return ClampToInt32(int64_t(std::clamp(value, -9.0e18, 9.0e18)));
}
} // namespace

CScoreEditor::CScoreEditor(CScore* score, COperationTransaction* transaction, IScoreEditorView* view)
    : m_score(score), m_transaction(transaction), m_view(view),
      m_insertPreview(std::make_unique<CNoteInsertPreview>(&m_painter)) {
    if (score != nullptr) {
        m_painter.SetDocument(score->GetDocument());
        m_painter.SetTextStyles(&score->GetTextStyles());
    }
    if (view != nullptr)
        m_painter.SetProgramSettings(view->GetProgramSettings());
}

CScoreEditor::~CScoreEditor() = default;

CPaletteManager& CScoreEditor::GetPalette() const {
    return m_palette != nullptr ? *m_palette : CPaletteManager::Get();
}

bool CScoreEditor::IsImagePane() const {
    return m_view != nullptr && m_view->IsImagePane();
}

void CScoreEditor::SetZoom(double zoom) {
    m_painter.SetZoom(zoom);
    m_generationSeen = 0;
    RefreshDrawingCache();
}

void CScoreEditor::RefreshDrawingCache() {
    m_drawingCache.clear();
    // The image pane draws each part's page images through one cache record per part, rebuilt empty here so
    // that the pictures are made again at the current zoom when they are next drawn.
    if (IsImagePane() && m_score != nullptr)
        m_score->ResetPageImageCaches(m_drawingCache);
}

SPointerRecord CScoreEditor::MakePointerRecord(int32_t x, int32_t y) {
    SPointerRecord pointer;
    pointer.canvasX = x;
    pointer.canvasY = y;
    pointer.logicalX = ToLogical(x, GetZoom());
    pointer.logicalY = ToLogical(y, GetZoom());
    if (m_view != nullptr)
        m_view->ShowPointerPosition(pointer.logicalX, pointer.logicalY);
    return pointer;
}

bool CScoreEditor::OnLButtonDown(int32_t x, int32_t y, uint32_t flags) {
    // A document that a worker loads or recognises takes no input.
    if (m_view != nullptr && m_view->IsDocumentBusy())
        return false;
    // While the sequence plays, the modes that change the score skip their press.
    const bool playing = m_view != nullptr && m_view->IsMidiPlaying();
    // An open in-place text editor takes the press first: inside it the caret moves to the press, outside it
    // the text is stored and the editor closes; the press does nothing else.
    if (m_textEditor != nullptr) {
        if (!m_textEditor->GetBox().Contains(x, y)) {
            CommitText(true);
            return true;
        }
        if (IDrawContext* dc = m_view != nullptr ? m_view->GetDirectDC() : nullptr) {
            m_textEditor->HitTest(*dc, x, y, true);
            m_textEditor->Draw(*dc, true);
            m_view->ReleaseDirectDC(dc);
        }
        return true;
    }
    const bool previewing = IsPageStructureMode();
    const bool controlSelection = (flags & kControlKeyFlag) != 0 && !previewing;
    const SPointerRecord pointer = MakePointerRecord(x, y);
    HitTestPage(pointer);
    HitTestStaffLineAndSymbol(pointer, false, controlSelection ? 1u : 0u);
    if (m_staffLine == nullptr)
        return true;
    // The press redraws what lies under the ghost, so the next move's first draw of the old point is skipped.
    m_insertPreview->SetFirstSkip(1);
    m_dragState = DragNone;
    const uint32_t mode = GetPalette().GetToolMode();
    const bool zoomOrHand = (mode & (CPaletteManager::ModeZoom | CPaletteManager::ModeHand)) != 0;
    if (m_velocityEditing && !zoomOrHand) {
        m_lastPointer = pointer;
        m_dragState = DragVelocity;
        BeginGroup(kChangeVelocityLabel);
        return true;
    }
    if (m_tempoEditing && !zoomOrHand) {
        // Tempo is drawn along the first staff line of a printed system only.
        if (m_systemLine != nullptr && m_systemLine->GetStaffLine(0) == m_staffLine) {
            m_lastPointer = pointer;
            m_dragState = DragTempo;
            m_painter.SetCurrentStaffLine(m_staffLine);
            const int32_t position = m_painter.YToStaffPosNear(pointer.canvasY, false, kThisStaffSelector);
            BeginGroup(kEditTempoLabel);
            InsertTempoPoint(pointer.logicalX, position);
            RefreshTempoGraphs();
            UpdateViews();
        }
        return true;
    }
    if (controlSelection) {
        PickUpTool(pointer);
        return true;
    }
    const bool hidden = (mode & CPaletteManager::HiddenSymbols) != 0;
    if ((mode & CPaletteManager::ModeInsert) != 0 && !playing)
        InsertFromTool(pointer, false);
    if ((mode & CPaletteManager::ModeDeleteByGroup) != 0 && !playing)
        DeleteByGroup(pointer);
    if ((mode & CPaletteManager::ModeNudge) != 0 && !playing)
        StartNudge(pointer);
    if ((mode & CPaletteManager::ModeVoiceColour) != 0)
        ChangeVoice();
    if ((mode & CPaletteManager::ModeSelect) != 0 && !previewing) {
        m_dragState = DragSymbolSelection;
        if ((flags & kControlKeyFlag) == 0) {
            if (m_part != nullptr)
                m_part->DeselectAll();
            m_selection.reset();
        }
        CheckLayoutGeneration();
        if (m_part != nullptr)
            m_part->DeselectAll();
        // The band's previous rectangle: a plain click keeps what that rectangle holds.
        RebuildSelection(true, false);
        AnchorRubberBand(pointer);
    }
    for (const uint32_t pasteMode : {CPaletteManager::ModePaste, CPaletteManager::ModePasteReplace}) {
        if ((mode & pasteMode) == 0 || playing || previewing)
            continue;
        const bool replace = pasteMode == CPaletteManager::ModePasteReplace;
        if (m_hitRect != nullptr && m_hitRect->GetChunk() != nullptr)
            PasteAtSymbol(m_hitRect->GetChunk(), replace);
        else
            PasteAtPoint(pointer.logicalX, replace);
    }
    if ((mode & CPaletteManager::ModeZoom) != 0) {
        m_dragState = DragZoomRectangle;
        AnchorRubberBand(pointer);
    } else {
        CheckLayoutGeneration();
        ClearHighlights(m_part);
    }
    if ((mode & CPaletteManager::ModeProperties) != 0 && hidden && ShowProperties(pointer))
        return true;
    if ((mode & CPaletteManager::ModeInsert) != 0 && hidden)
        ToggleHidden();
    if ((mode & CPaletteManager::ModeProperties) != 0 && !hidden)
        ShowProperties(pointer);
    return true;
}

void CScoreEditor::OnRButtonDown(int32_t x, int32_t y, uint32_t flags) {
    if (m_view != nullptr && m_view->IsDocumentBusy())
        return;
    // An open in-place text editor takes the press first: inside it the text-style menu, outside it the text
    // is stored and the editor closes.
    if (m_textEditor != nullptr) {
        if (m_textEditor->GetBox().Contains(x, y))
            ShowStyleMenu(x, y);
        else
            CommitText(true);
        return;
    }
    const SPointerRecord pointer = MakePointerRecord(x, y);
    HitTestPage(pointer);
    HitTestStaffLineAndSymbol(pointer, false, 0);
    if (m_staffLine == nullptr || m_velocityEditing || m_tempoEditing)
        return;
    m_insertPreview->SetFirstSkip(1);
    m_dragState = DragNone;
    const uint32_t mode = GetPalette().GetToolMode();
    const bool playing = m_view != nullptr && m_view->IsMidiPlaying();
    if ((mode & CPaletteManager::ModeInsert) != 0 && !playing)
        InsertFromTool(pointer, true);
    if ((mode & CPaletteManager::ModeZoom) != 0)
        m_dragState = DragZoomOut;
    if ((mode & CPaletteManager::ModeSelect) != 0 && !IsPageStructureMode()) {
        m_dragState = DragMeasureSelection;
        if ((flags & kControlKeyFlag) == 0) {
            if (m_part != nullptr)
                m_part->DeselectAll();
            m_selection.reset();
        }
        CheckLayoutGeneration();
        AnchorRubberBand(pointer);
        RebuildSelection(false, true);
        if (m_selection != nullptr && m_part != nullptr && m_part->GetSystemManager() != nullptr)
            m_selection->WidenToMeasureRectangle(*m_part->GetSystemManager());
        UpdateViews();
        if (m_view != nullptr)
            m_view->StartTimer(kMeasureSelectionTimer, kMeasureSelectionPeriod);
    }
}

void CScoreEditor::AnchorRubberBand(const SPointerRecord& pointer) {
    if (m_rubberBand == nullptr)
        m_rubberBand = std::make_unique<CSelectionRect>();
    m_rubberBand->Begin(pointer.canvasX, pointer.canvasY, pointer.logicalX, pointer.logicalY);
    // A new drag draws its first frame without erasing one.
    m_rubberBand->ForgetDrawnFrame();
    m_rubberBand->SetFlag(false);
}

void CScoreEditor::StartNudge(const SPointerRecord& pointer) {
    CChunkPlacement* placement = FindPlacementAt(pointer);
    if (m_hitRect != nullptr) {
        SetHitHighlight(m_hitRect, false, true);
        m_hitRect = nullptr;
    }
    if (placement == nullptr)
        return;
    // The placement is named by its key from here on: every move may rebuild the staff line's handles.
    const tagHandleKey key = placement->GetKey();
    m_nudgeOrigin[0] = key.symbolId;
    m_nudgeOrigin[1] = key.kind;
    m_nudgeOrigin[2] = key.point;
    m_lastPointer = pointer;
    m_dragState = DragNudge;
    BeginGroup(kEditShapeLabel);
    UpdateViews();
}

CChunkPlacement* CScoreEditor::FindPlacementAt(const SPointerRecord& pointer) {
    if (m_staffLine == nullptr)
        return nullptr;
    if (!m_staffLine->AreHandlesBuilt())
        m_staffLine->BuildHandles();
    CChunkPlacementPool* pool = m_staffLine->GetHandlePool();
    if (pool == nullptr)
        return nullptr;
    // The handles' canvas points as the painter draws them, so that the press finds what the user sees.
    m_painter.SetCurrentStaffLine(m_staffLine);
    m_painter.PushOrigin();
    m_painter.UseStaffOrigin();
    for (int32_t index : m_staffLine->GetHandles())
        if (CChunkPlacement* handle = pool->GetRecord(index))
            handle->SetDevicePoint(m_painter.DevX(handle->GetX()), m_painter.PosCodeToY(handle->GetY()));
    m_painter.PopOrigin();
    return m_staffLine->FindHandleAt(pointer.canvasX, pointer.canvasY);
}

void CScoreEditor::BeginGroup(uint32_t label) {
    if (m_transaction != nullptr)
        m_transaction->Begin(label);
}

void CScoreEditor::ClearHighlights(CPart* part) {
    // Measures too: a highlighted measure draws like a selected one, so a measure band's highlight must not
    // outlive its drag.
    if (part != nullptr)
        part->ClearHighlights();
}

void CScoreEditor::SetIndices(int32_t page, int32_t system, int32_t staff) {
    m_pageIndex = page;
    m_systemIndex = system;
    m_staffIndex = staff;
    m_generationSeen = 0;
}
