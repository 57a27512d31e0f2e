// The editor's layout state (the generation protocol), its drawing entry points, hit tests, queries and page
// commands.

#include <algorithm>
#include <limits>

#include "platform/DrawContext.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/LayoutEditor.h"
#include "score/layout/LayoutRect.h"
#include "score/layout/NoteInsertPreview.h"
#include "score/layout/PageTemplate.h"
#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/PropertiesOwner.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"
#include "ui/score/ScoreSelection.h"

namespace {
constexpr int32_t kShowActiveStaffPreference = 65;
constexpr int32_t kColourModePreference = 160;
constexpr int32_t kPrintColoursPreference = 1539;
constexpr int32_t kRehearsalLettersSetting = 8224;
// The mode bits under which every staff line is drawn at full strength.
constexpr uint32_t kAllStaffModes = CPaletteManager::ModeHand | CPaletteManager::ModeZoom;
// The "Cluster" tool, under which Insert mode keeps the highlighted symbol when the pointer leaves it.
constexpr uint32_t kClusterTool = 16409;
// The mode bits a symbol's filter sees in the editor's hit test.
constexpr uint32_t kHitModeMask = 0x131bf58;
// The selector of a staff position word on the staff itself (no neighbour staff).
constexpr int32_t kThisStaffSelector = 0x80000;
// The extra value of a highlight's draws: the symbol is drawn whole (a chord with its heads, a barline from
// every staff line it is hit on), not as one entry of a staff line's walk.
constexpr int32_t kWholeSymbol = 1;
// The symbol state that draws in the page background, erasing what was drawn.
constexpr uint32_t kEraseState = 0x20;

bool PreferenceOn(const IPropertiesOwner* settings, int32_t id) {
    return settings != nullptr && settings->GetPreferenceBool(id);
}

// What the layout asks of the editor while it draws the score on the screen: the modes, the current page,
// printed system and staff line, and the switches of the feedback drawing (highlight band, staff bars, the
// velocity and tempo overlays).
class CEditorLayoutState : public ILayoutEditor {
public:
    explicit CEditorLayoutState(CScoreEditor& editor) : m_editor(editor) {}

    bool ShouldDrawStaffLine(const CStaffLine* staffLine) const override {
        return m_editor.ShouldDrawStaffLine(staffLine);
    }
    bool IsPrintPreview() const override {
        return m_editor.GetView() != nullptr && m_editor.GetView()->IsInPrintPreview();
    }
    bool IsRenderingToBitmap() const override { return m_editor.IsDrawingInProgress(); }
    uint32_t GetToolMode() const override { return m_editor.GetPalette().GetToolMode(); }
    CScorePage* GetCurrentPage() const override { return m_editor.GetCurrentPage(); }
    CSystemLine* GetCurrentSystemLine() const override { return m_editor.GetCurrentSystemLine(); }
    CStaffLine* GetCurrentStaffLine() const override { return m_editor.GetCurrentStaffLine(); }
    bool IsHighlightBandOn() const override { return m_editor.IsDialogOpen(); }
    bool IsStaffBarsOn() const override { return m_editor.IsSpacingDialogOpen(); }
    bool ShowsVelocityOverlay() const override { return m_editor.IsVelocityEditing(); }
    bool ShowsTempoOverlay() const override { return m_editor.IsTempoEditing(); }

private:
    CScoreEditor& m_editor;
};

} // namespace

bool CScoreEditor::RefreshLayoutState() {
    if (m_score == nullptr)
        return false;
    const uint32_t generationBefore = m_generationSeen;
    const int32_t pageCount = m_score->GetPageCount();
    if (m_pageIndex >= pageCount)
        m_pageIndex = pageCount - 1;
    // Hit records belong to the layout they were found in, and every pointer into an old layout is dropped
    // before anything can read it.
    m_hitRect = nullptr;
    if (m_pageIndex < 0) {
        m_page = nullptr;
        m_systemLine = nullptr;
        m_staffLine = nullptr;
        return false;
    }
    m_page = m_score->GetPage(m_pageIndex);
    m_part = m_page != nullptr ? m_page->GetPart() : nullptr;
    m_currentPartNumber = m_part != nullptr ? m_part->GetPartIndex() : 0;
    const int32_t lineCount = m_page != nullptr ? m_page->GetLineCount() : 0;
    if (lineCount == 0) {
        m_systemLine = nullptr;
        m_staffLine = nullptr;
        return false;
    }
    if (m_systemIndex >= lineCount)
        m_systemIndex = lineCount - 1;
    m_systemLine = m_systemIndex >= 0 ? m_page->GetLine(m_systemIndex) : nullptr;
    const int32_t staffCount = m_systemLine != nullptr ? m_systemLine->GetStaffLineCount() : 0;
    if (m_staffIndex >= staffCount)
        m_staffIndex = staffCount - 1;
    m_staffLine =
        m_staffIndex >= 0 && m_systemLine != nullptr ? m_systemLine->GetStaffLine(m_staffIndex) : nullptr;
    m_score->CollectPageLayouts(m_painter, uint32_t(m_score->GetViewArrangement()));
    m_generationSeen = uint32_t(m_score->GetLayoutGeneration());
    // A relayout rebuilt the hit records, and the change that caused it may have deleted objects: neither
    // selection keeps a pointer across it, and the current one is taken again from the objects' selected
    // flags. A zoom (generation seen 0) keeps the layout and the selections.
    if (generationBefore != 0 && generationBefore != m_generationSeen) {
        m_selectionInProgress.reset();
        if (m_selection != nullptr)
            ReloadSelectionFromMarks();
    }
    return true;
}

void CScoreEditor::CheckLayoutGeneration() {
    if (m_score != nullptr && m_generationSeen != uint32_t(m_score->GetLayoutGeneration()))
        RefreshLayoutState();
}

void CScoreEditor::EnsureLayoutCurrent() {
    if (m_part != nullptr)
        m_part->Relayout();
    CheckLayoutGeneration();
}

bool CScoreEditor::IsLayoutCurrent() {
    if (m_score != nullptr && m_generationSeen == uint32_t(m_score->GetLayoutGeneration()))
        return true;
    return RefreshLayoutState();
}

// ---- Drawing

void CScoreEditor::DrawScore(IDrawContext& dc, const tagLayoutRect& clip) {
    (void)clip;
    CheckLayoutGeneration();
    if (m_score == nullptr)
        return;
    IPropertiesOwner* settings = m_view != nullptr ? m_view->GetProgramSettings() : nullptr;
    const bool previewing = IsPageStructureMode();
    const bool output = dc.IsPrinting() || previewing || m_drawingInProgress;
    const bool monochrome = !PreferenceOn(settings, kPrintColoursPreference) && output;
    m_painter.Begin(&dc, monochrome, output);
    m_painter.SetRehearsalLetters(m_view != nullptr &&
                                  m_view->GetDocumentSettingInt(kRehearsalLettersSetting) == 1);
    m_painter.SetColourByVoice(settings != nullptr &&
                               (settings->GetPreferenceDword(kColourModePreference) & 3) != 0);
    // A printer gets the score alone; the screen, the print preview and the selection picture get the
    // editor's state as well.
    const CEditorLayoutState editorState(*this);
    m_score->DrawPages(m_painter, !output, dc.IsPrinting() ? nullptr : &editorState);
    m_painter.End();
    // The picture under the insertion preview was drawn anew, without the ghost: on the screen it is drawn
    // again at its point, so that the next move's exclusive-or takes it off.
    if (!output) {
        if (m_insertPreview->IsEnabled() && m_staffLine != nullptr) {
            m_insertPreview->SetFirstSkip(0);
            m_insertPreview->ShowFirst(&dc, m_staffLine->GetLeftX(), m_staffLine, m_staffLine->IsTablature());
        } else {
            m_insertPreview->SetFirstSkip(1);
        }
    }
}

void CScoreEditor::DrawOverlay(IDrawContext& dc, const tagLayoutRect& clip) {
    // The page records the pictures are placed by must belong to the current layout.
    CheckLayoutGeneration();
    if (m_score == nullptr)
        return;
    m_painter.Begin(&dc, false, false);
    m_score->DrawPageImages(m_painter, clip, m_drawingCache);
    m_painter.End();
}

void CScoreEditor::SetHitHighlight(CChunkHitRect* record, bool on, bool markActiveStaff) {
    if (record == nullptr || m_view == nullptr)
        return;
    IDrawContext* dc = m_view->GetDirectDC();
    if (dc == nullptr)
        return;
    if (!PreferenceOn(m_view->GetProgramSettings(), kShowActiveStaffPreference))
        markActiveStaff = false;
    // The insertion preview's ghost is taken off while the record redraws and drawn again after, so that the
    // record's pixels never mix with it.
    if (m_staffLine != nullptr)
        m_insertPreview->ShowFirst(dc, m_staffLine->GetLeftX(), m_staffLine, m_staffLine->IsTablature());
    m_painter.Begin(dc, false, false);
    if (on) {
        record->Highlight();
    } else {
        record->Unhighlight();
        // Paint the highlighted form over in the page background first, so none of its colour stays
        // around the plain form.
        for (int i = 0; i < 10; ++i)
            record->DrawChunk(m_painter, nullptr, kEraseState, kWholeSymbol);
    }
    // Every placement of the symbol draws at full strength without an active-staff mark, else only those on
    // the current staff line.
    record->DrawChunk(m_painter, markActiveStaff ? m_staffLine : nullptr, 0, kWholeSymbol);
    m_painter.End();
    if (m_staffLine != nullptr)
        m_insertPreview->ShowSecond(dc, m_staffLine->GetLeftX(), m_staffLine, m_staffLine->IsTablature());
    m_view->ReleaseDirectDC(dc);
}

void CScoreEditor::RedrawCurrentHighlight() {
    if (m_hitRect != nullptr)
        SetHitHighlight(m_hitRect, true, true);
}

bool CScoreEditor::IsPageStructureMode() const {
    return m_view != nullptr && m_view->IsInPrintPreview();
}

bool CScoreEditor::IsNudgeMode() const {
    return (GetPalette().GetToolMode() & CPaletteManager::ModeNudge) != 0;
}

bool CScoreEditor::IsHiddenSymbolsMode() const {
    return (GetPalette().GetToolMode() & CPaletteManager::HiddenSymbols) != 0;
}

bool CScoreEditor::IsPropertiesMode() const {
    return (GetPalette().GetToolMode() & CPaletteManager::ModeProperties) != 0;
}

bool CScoreEditor::ShouldDrawStaffLine(const CStaffLine* staffLine) {
    if (IsPageStructureMode() || m_drawingInProgress)
        return true;
    CPaletteManager& palette = GetPalette();
    if (m_velocityEditing || m_tempoEditing)
        return false;
    if (palette.IsStaffLocked() && staffLine != m_staffLine)
        return false;
    if (!PreferenceOn(m_view != nullptr ? m_view->GetProgramSettings() : nullptr, kShowActiveStaffPreference))
        return true;
    if (m_dialogOpen)
        return staffLine != nullptr && staffLine->GetSystemLine() == m_systemLine;
    if ((palette.GetToolMode() & kAllStaffModes) == 0 && !(m_view != nullptr && m_view->IsMidiPlaying()) &&
        staffLine != m_staffLine)
        return false;
    return true;
}

// ---- Hit tests

bool CScoreEditor::HitTestPage(const SPointerRecord& pointer) {
    const int32_t page = m_painter.PageAtPoint(pointer.logicalX, pointer.logicalY);
    if (page < 0 || page == m_pageIndex)
        return false;
    CScorePage* before = m_page;
    m_pageIndex = page;
    m_generationSeen = 0;
    if (m_score != nullptr && m_score->GetLayoutGeneration() != 0)
        RefreshLayoutState();
    return m_page != before;
}

bool CScoreEditor::HitTestStaffLineAndSymbol(const SPointerRecord& pointer, bool nearestStaff,
                                             uint32_t passThrough) {
    if (IsImagePane())
        return false;
    CheckLayoutGeneration();
    CStaffLine* before = m_staffLine;
    CPaletteManager& palette = GetPalette();
    if (!palette.IsStaffLocked() && m_page != nullptr) {
        CStaffLine* found = nullptr;
        int64_t best = std::numeric_limits<int64_t>::max();
        for (int i = 0; i < m_page->GetLineCount(); ++i) {
            CSystemLine* line = m_page->GetLine(i);
            if (line == nullptr)
                continue;
            if (!nearestStaff) {
                found = line->FindStaffLineAt(m_painter, pointer.logicalX, pointer.logicalY, false);
                if (found != nullptr)
                    break;
                continue;
            }
            CStaffLine* staffLine = nullptr;
            const int64_t score =
                line->FindNearestStaffLine(m_painter, pointer.logicalX, pointer.logicalY, staffLine);
            if (staffLine != nullptr && score < best) {
                best = score;
                found = staffLine;
            }
        }
        if (found != nullptr) {
            m_staffLine = found;
            m_systemLine = found->GetSystemLine();
            m_systemIndex = m_page->GetLineIndex(m_systemLine);
            m_staffIndex = m_systemLine != nullptr ? m_systemLine->IndexOfStaffLine(found) : 0;
        }
    }
    if (m_staffLine != before && m_hitRect != nullptr) {
        SetHitHighlight(m_hitRect, false, true);
        m_hitRect = nullptr;
    }
    if (m_staffLine == nullptr)
        return m_staffLine != before;
    m_painter.SetCurrentStaffLine(m_staffLine);
    const bool symbolsHittable = !m_velocityEditing && !m_tempoEditing;
    if (symbolsHittable) {
        // A position word of this staff, selector included, as the records' bounds hold it.
        const int32_t position = m_painter.YToStaffPosNear(pointer.canvasY, false, kThisStaffSelector);
        CChunkHitRect* found = nullptr;
        if (m_staffLine->HitTest(pointer.logicalX, position, palette.GetToolMode() & kHitModeMask,
                                 palette.GetCurrentTool(), passThrough, found) &&
            found != nullptr) {
            CheckLayoutGeneration();
            if (m_hitRect != nullptr && m_hitRect != found)
                SetHitHighlight(m_hitRect, false, true);
            SetHitHighlight(found, true, true);
            m_hitRect = found;
            return m_staffLine != before;
        }
    }
    const bool keep =
        (palette.GetToolMode() & CPaletteManager::ModeInsert) != 0 && palette.IsToolChecked(kClusterTool);
    if (m_hitRect != nullptr && !keep) {
        SetHitHighlight(m_hitRect, false, true);
        m_hitRect = nullptr;
    }
    return m_staffLine != before;
}

void CScoreEditor::MakeHitCurrent(CChunkHitRect* record) {
    if (record == nullptr)
        return;
    m_hitRect = record;
    m_staffLine = record->GetStaffLine();
    m_systemLine = m_staffLine != nullptr ? m_staffLine->GetSystemLine() : nullptr;
    m_page = m_systemLine != nullptr ? m_systemLine->GetPage() : nullptr;
    if (m_systemLine != nullptr)
        m_staffIndex = m_systemLine->IndexOfStaffLine(m_staffLine);
    if (m_page != nullptr) {
        m_systemIndex = m_page->GetLineIndex(m_systemLine);
        m_pageIndex = m_page->GetScorePageIndex();
        m_part = m_page->GetPart();
    }
}

// ---- Queries

CScorePage* CScoreEditor::GetCurrentPage() {
    CheckLayoutGeneration();
    return m_page;
}

CSystemLine* CScoreEditor::GetCurrentSystemLine() {
    CheckLayoutGeneration();
    return m_systemLine;
}

std::pair<int32_t, int32_t> CScoreEditor::GetCanvasExtent() {
    CheckLayoutGeneration();
    const double zoom = GetZoom();
    return {int32_t(m_painter.GetCanvasRight() * zoom / 100.0),
            int32_t(m_painter.GetCanvasBottom() * zoom / 100.0)};
}

std::pair<int32_t, int32_t> CScoreEditor::GetCurrentPageSize() {
    CheckLayoutGeneration();
    if (m_page == nullptr)
        return {0, 0};
    return {m_page->GetWidth(), m_page->GetHeight()};
}

std::string CScoreEditor::GetCurrentPageName() {
    CheckLayoutGeneration();
    if (m_page == nullptr)
        return "?";
    return m_page->GetTemplate().GetCaption(m_view != nullptr ? m_view->GetProgramSettings() : nullptr);
}

int32_t CScoreEditor::GetCurrentPartNumber() {
    CheckLayoutGeneration();
    return m_currentPartNumber;
}

int32_t CScoreEditor::GetCurrentPageNumberIndex() {
    CheckLayoutGeneration();
    return m_page != nullptr ? m_page->GetPageIndex() : 0;
}

int32_t CScoreEditor::GetPageCount() {
    CheckLayoutGeneration();
    return m_part != nullptr && m_page != nullptr ? m_part->GetPageCount() : 0;
}

std::pair<int32_t, int32_t> CScoreEditor::GetCurrentPageCorner(bool device) {
    if (!IsLayoutCurrent())
        return {0, 0};
    return device ? m_painter.GetPageDeviceOrigin(m_pageIndex) : m_painter.GetPageOrigin(m_pageIndex);
}

int32_t CScoreEditor::GetPartCount() const {
    return m_score != nullptr ? m_score->GetPartCount() : 0;
}

bool CScoreEditor::HasSeveralParts() const {
    return GetPartCount() >= 2;
}

bool CScoreEditor::IsLastPage() {
    CheckLayoutGeneration();
    return m_score != nullptr && m_pageIndex + 1 == m_score->GetPageCount();
}

// ---- Page commands

void CScoreEditor::NextPage() {
    ++m_pageIndex;
    m_generationSeen = 0;
}

void CScoreEditor::PreviousPage() {
    if (m_pageIndex <= 0)
        return;
    --m_pageIndex;
    m_generationSeen = 0;
}

std::pair<int32_t, int32_t> CScoreEditor::GetCurrentPageOrigin() const {
    return m_painter.GetPageDeviceOrigin(m_pageIndex);
}
