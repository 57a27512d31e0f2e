#include "ui/score/ScoreEditor.h"

#include <cmath>

#include "app/SelectionRect.h"
#include "platform/Arithmetic.h"
#include "platform/MonoBitmap.h"
#include "score/structure/Score.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditorView.h"
#include "ui/score/ScoreSelection.h"

namespace {
int32_t ToLogical(int32_t canvas, double zoom) {
    if (!(zoom > 0.0))
        return 0;
    const double value = std::trunc(canvas * 100.0 / zoom);
    return ClampToInt32(int64_t(std::clamp(value, -9.0e18, 9.0e18)));
}
} // namespace

CScoreEditor::CScoreEditor(CScore* score, COperationTransaction* transaction, IScoreEditorView* view)
    : m_score(score), m_transaction(transaction), m_view(view) {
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
    // While the sequence plays, the modes that change the score skip their press.
    const bool playing = m_view != nullptr && m_view->IsMidiPlaying();
    (void)playing;
    const bool previewing = m_view != nullptr && m_view->IsInPrintPreview();
    const bool controlSelection = (flags & kControlKeyFlag) != 0 && !previewing;
    const SPointerRecord pointer = MakePointerRecord(x, y);
    HitTestPage(pointer);
    HitTestStaffLineAndSymbol(pointer, false, controlSelection ? 1u : 0u);
    if (m_staffLine == nullptr)
        return true;
    m_dragState = 0;
    // What the press does next depends on the tool mode; the editing operations of each mode handle it.
    return true;
}

int32_t CScoreEditor::MapToPageImage(int32_t x, int32_t y, int32_t& imageX, int32_t& imageY) {
    // Answers no page until the mapping from the score's layout to its source page images is built.
    (void)x;
    (void)y;
    (void)imageX;
    (void)imageY;
    return -1;
}

void CScoreEditor::OnRButtonDown(int32_t x, int32_t y, uint32_t flags) {
    (void)flags;
    const SPointerRecord pointer = MakePointerRecord(x, y);
    HitTestPage(pointer);
    HitTestStaffLineAndSymbol(pointer, false, 0);
    if (m_staffLine == nullptr || m_velocityEditing || m_tempoEditing)
        return;
    m_dragState = 0;
    // What the press does next depends on the tool mode; the editing operations of each mode handle it.
}

void CScoreEditor::SetIndices(int32_t page, int32_t system, int32_t staff) {
    m_pageIndex = page;
    m_systemIndex = system;
    m_staffIndex = staff;
    m_generationSeen = 0;
}
