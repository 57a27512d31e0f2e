// The editor's selections: rebuilding them from the rubber band, from the objects' selected flags, from whole
// staves or a range of measures, dropping them, and what the current part and staff line add to them.

#include <cmath>
#include <unordered_set>
#include <vector>

#include "app/SelectionRect.h"
#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/LayoutRect.h"
#include "score/layout/NoteInsertPreview.h"
#include "score/layout/StaffLine.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreSelection.h"

namespace {
// The layout x of a canvas x at the painter's zoom, as the pointer record converts it.
int32_t CanvasToLayout(int32_t canvas, double zoom) {
    if (!(zoom > 0.0))
        return 0;
    const double value = std::trunc(canvas * 100.0 / zoom);
    return ClampToInt32(int64_t(std::clamp(value, -9.0e18, 9.0e18)));
}

// The selection's rectangle as the layout collects in it: layout x and canvas (device) y.
struct SCollectRect {
    int32_t x1, y1, x2, y2;
};

SCollectRect CollectRectOf(const CScoreSelection& selection, double zoom) {
    return {CanvasToLayout(selection.GetLeft(), zoom), selection.GetTop(),
            CanvasToLayout(selection.GetRight(), zoom), selection.GetBottom()};
}
} // namespace

void CScoreEditor::RebuildSelection(bool toolFilter, bool measures) {
    CheckLayoutGeneration();
    if (m_selection && m_part != nullptr) {
        m_part->DeselectAll();
        m_selection->ClearPlacedChunks();
    }
    std::unique_ptr<CScoreSelection> taken = std::move(m_selectionInProgress);
    if (!taken) {
        taken = std::make_unique<CScoreSelection>();
        taken->SetKind(measures ? CScoreSelection::KindMeasures : CScoreSelection::KindSymbols);
        taken->SetRubberBand(m_rubberBand.get());
        if (toolFilter) {
            const CPaletteManager& palette = GetPalette();
            SelectSymbolsInRect(*taken, palette.GetToolMode() & CPaletteManager::ExclusiveModes,
                                palette.GetCurrentTool(), 0);
        }
        if (measures)
            SelectMeasuresInRect(*taken);
    }
    // A band that ends over nothing leaves no selection, whether it was built during the drag or here.
    if (taken && taken->IsEmpty())
        taken.reset();
    m_selection = std::move(taken);
    if (!m_selection)
        return;
    if (CSelectionRect* band = m_selection->GetRubberBand())
        band->UpdateDirection();
    m_selection->FilterByTool(GetPalette());
    m_selection->SelectAll();
}

void CScoreEditor::ReloadSelectionFromMarks() {
    CheckLayoutGeneration();
    auto reloaded = std::make_unique<CScoreSelection>();
    if (m_selection) {
        // The band is kept only while it is still the editor's; the corners stay either way.
        CSelectionRect* band = m_selection->GetRubberBand();
        reloaded->SetRubberBand(band != nullptr && band == m_rubberBand.get() ? band : nullptr);
        reloaded->SetRectangle(m_selection->GetLeft(), m_selection->GetTop(), m_selection->GetRight(),
                               m_selection->GetBottom());
        reloaded->SetKind(m_selection->GetKind());
    }
    m_selection.reset();
    if (m_part == nullptr)
        return;
    std::vector<CScoreObject*> marked;
    m_part->CollectSelection(marked);
    // A time signature that several columns share is reported by each of them.
    std::unordered_set<const CScoreObject*> seen;
    for (CScoreObject* object : marked) {
        if (!seen.insert(object).second)
            continue;
        // A measure selected as a whole is a measure of the selection, not one of its symbols.
        if (auto* measure = dynamic_cast<CMeasure*>(object))
            reloaded->AddMeasure(measure);
        else
            reloaded->AddObject(object);
    }
    if (!reloaded->IsEmpty())
        m_selection = std::move(reloaded);
}

CScoreSelection* CScoreEditor::SelectStaves(int32_t firstStaff, int32_t lastStaff, int32_t option) {
    CheckLayoutGeneration();
    m_selection.reset();
    if (m_part == nullptr)
        return nullptr;
    auto selection = std::make_unique<CScoreSelection>();
    selection->SetKind(CScoreSelection::KindMeasures);
    std::vector<CMeasure*> measures;
    m_part->CollectStaves(measures, firstStaff, lastStaff, option);
    for (CMeasure* measure : measures)
        selection->AddMeasure(measure);
    if (selection->IsEmpty())
        return nullptr;
    m_selection = std::move(selection);
    return m_selection.get();
}

void CScoreEditor::SelectAllInPart() {
    CScoreSelection* selection = SelectStaves(-1, -1, -1);
    if (selection == nullptr)
        return;
    SelectPageRect(*selection);
    selection->SelectAll();
    UpdateViews();
}

CScoreSelection* CScoreEditor::SelectMeasureRange(int32_t firstSystem, int32_t lastSystem, int32_t staff) {
    CheckLayoutGeneration();
    if (m_part == nullptr || m_part->GetSystemManager() == nullptr)
        return nullptr;
    // The range replaces whatever was selected before, marks included.
    m_part->DeselectAll();
    m_selection.reset();
    auto selection = std::make_unique<CScoreSelection>();
    selection->SetKind(CScoreSelection::KindMeasures);
    std::vector<CMeasure*> measures;
    m_part->CollectMeasures(measures, firstSystem, lastSystem, staff);
    for (CMeasure* measure : measures)
        selection->AddMeasure(measure);
    if (selection->WidenToMeasureRectangle(*m_part->GetSystemManager()) < 0)
        return nullptr;
    selection->SelectAll();
    m_selection = std::move(selection);
    return m_selection.get();
}

std::unique_ptr<CScoreSelection> CScoreEditor::CopySelection() const {
    if (!m_selection)
        return nullptr;
    return std::make_unique<CScoreSelection>(*m_selection);
}

void CScoreEditor::ResetSelectionState(bool drop) {
    CheckLayoutGeneration();
    if (drop) {
        if (m_selectionInProgress) {
            m_selectionInProgress->HighlightAll(*this, false);
            m_selectionInProgress.reset();
        }
        if (m_selection) {
            if (m_part != nullptr) {
                m_part->DeselectAll();
                m_part->ClearHighlights();
            }
            m_selection.reset();
        }
    }
    // A selection that stays must not keep a pointer to the band that goes.
    DeleteRubberBand();
    m_dragState = DragNone;
    m_insertPreview->SetFirstSkip(1);
}

void CScoreEditor::DrawSelectionEntry(CChunkHitRect* record, bool on) {
    // Every placement of the symbol draws, none marked as the active staff's.
    SetHitHighlight(record, on, false);
}

void CScoreEditor::HighlightMeasure(CMeasure* measure, bool on) {
    if (measure == nullptr)
        return;
    if (on)
        measure->HighlightMeasure();
    else
        measure->ClearMeasureHighlight();
    // The measure's staff fills its background while highlighted, which only a repaint takes away again.
    RedrawView();
}

bool CScoreEditor::SelectMeasuresInRect(CScoreSelection& selection) {
    CheckLayoutGeneration();
    if (m_part == nullptr || m_part->GetSystemManager() == nullptr)
        return false;
    const SCollectRect r = CollectRectOf(selection, GetZoom());
    std::vector<CMeasure*> measures;
    m_part->CollectMeasuresInRect(r.x1, r.y1, r.x2, r.y2, m_painter, measures);
    for (CMeasure* measure : measures)
        selection.AddMeasure(measure);
    selection.WidenToMeasureRectangle(*m_part->GetSystemManager());
    return false;
}

bool CScoreEditor::SelectSymbolsInRect(CScoreSelection& selection, uint32_t mode, uint32_t tool,
                                       uint32_t flags) {
    CheckLayoutGeneration();
    if (m_part == nullptr)
        return false;
    const SCollectRect r = CollectRectOf(selection, GetZoom());
    std::vector<CChunkHitRect*> records;
    m_part->CollectItemsInRect(r.x1, r.y1, r.x2, r.y2, m_painter, mode, tool, flags, records);
    for (CChunkHitRect* record : records)
        selection.AddPlacedChunk(record);
    return false;
}

bool CScoreEditor::SelectInStaffLine(CScoreSelection& selection, uint32_t mode, uint32_t tool) {
    CheckLayoutGeneration();
    if (m_staffLine == nullptr)
        return false;
    const SCollectRect r = CollectRectOf(selection, GetZoom());
    std::vector<CChunkHitRect*> records;
    m_staffLine->CollectInRect(r.x1, r.y1, r.x2, r.y2, m_painter, mode, tool, 0, records);
    for (CChunkHitRect* record : records)
        selection.AddPlacedChunk(record);
    return false;
}

void CScoreEditor::SelectPageRect(CScoreSelection& selection) {
    CheckLayoutGeneration();
    const tagLayoutRect page = m_painter.GetPageDeviceRect(m_pageIndex);
    selection.SetRectangle(page.left, page.top, page.right, page.bottom);
}
