// The score editor's scrolling to a printed system or a symbol, and playback's highlight.

#include <algorithm>

#include "midi/playback/PlayHighlight.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/LayoutRect.h"
#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/model/Chunk.h"
#include "score/structure/Score.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"

// Finds where a symbol is drawn and brings its printed system into view, for direct requests and
// for playback. Playback looks up the symbol's hit record, scrolls to it when the highlight goes
// on, then switches the highlight. Scrolling to a record first makes it current and refreshes the
// layout state, because the last step works only from the editor's current system and staff line.
// The lookup returns the first record still taken in the pool that has a staff line, or null.
CChunkHitRect* CScoreEditor::FindHitRecord(const CScoreObject* object) const {
    const CChunk* chunk = dynamic_cast<const CChunk*>(object);
    if (chunk == nullptr || m_score == nullptr)
        return nullptr;
    CChunkHitRectPool& pool = m_score->GetHitRectPool();
    for (int32_t index : chunk->GetHitRects()) {
        CChunkHitRect* record = pool.IsTaken(index) ? pool.GetRecord(index) : nullptr;
        if (record != nullptr && record->GetStaffLine() != nullptr)
            return record;
    }
    return nullptr;
}

void CScoreEditor::ScrollToHitRecord(CChunkHitRect* record, bool sameOnly, const tagLayoutRect* visible,
                                     bool wholeSystem) {
    if (record == nullptr || record->GetStaffLine() == nullptr)
        return;
    CSystemLine* systemLine = record->GetStaffLine()->GetSystemLine();
    CScorePage* page = systemLine != nullptr ? systemLine->GetPage() : nullptr;
    // With sameOnly, a record on another part's page is refused here, before the current position
    // changes.
    if (page == nullptr || (sameOnly && page->GetPart() != m_part))
        return;
    MakeHitCurrent(record);
    m_generationSeen = 0;
    if (!RefreshLayoutState())
        return;
    ScrollToCurrentSystem(0, visible, wholeSystem);
}

void CScoreEditor::ScrollToCurrentSystem(int32_t xOffset, const tagLayoutRect* visible, bool wholeSystem) {
    CheckLayoutGeneration();
    if (m_view == nullptr || m_systemLine == nullptr || m_systemLine->GetStaffLineCount() == 0)
        return;
    CStaffLine* first = m_systemLine->GetStaffLine(0);
    CStaffLine* last = m_systemLine->GetStaffLine(m_systemLine->GetStaffLineCount() - 1);
    const double zoom = m_painter.GetZoom();
    auto [firstX, firstY] = m_painter.GetStaffLabelPoint(first);
    const int32_t lastY = m_painter.GetStaffLabelPoint(last).second;
    int64_t systemBottom = int64_t(lastY) + 2 * int64_t(m_painter.GetStaffHeight(last));
    if (visible == nullptr) {
        // The offset is in layout units and zoom is a percentage: 200 at zoom 50 moves 100.
        m_view->ScrollView(firstX + int32_t(xOffset * zoom / 100), firstY);
        return;
    }
    // A system taller than the rectangle is scrolled to by its current staff line alone.
    const int64_t visibleHeight = int64_t(visible->bottom) - visible->top;
    if (!wholeSystem && m_staffLine != nullptr && systemBottom - firstY > visibleHeight) {
        const auto [staffX, staffY] = m_painter.GetStaffLabelPoint(m_staffLine);
        firstX = staffX;
        firstY = staffY;
        systemBottom = int64_t(staffY) + 2 * int64_t(m_painter.GetStaffHeight(m_staffLine));
    }
    const int32_t leftEdge = m_staffLine != nullptr ? m_staffLine->GetLeftX() : 0;
    // Aims a tenth of the visible width left of the target. With 0 to 1000 visible, a target at
    // 400 gives 300, which is inside, so x stays put; one at 1200 gives 1100 and scrolls there.
    int64_t x = firstX + int64_t((int64_t(xOffset) + leftEdge) * zoom / 100) -
                (int64_t(visible->right) - visible->left) / 10;
    if (x > visible->left && x < visible->right)
        x = visible->left;
    int64_t y = visible->top;
    // A system that fits gets a sixth of the spare height above it: 800 visible and a system from
    // 900 to 1300 give 900 - 66 = 834. A taller one is aligned to its top.
    if (firstY < visible->top || systemBottom > visible->bottom) {
        const int64_t systemHeight = systemBottom - firstY;
        y = firstY;
        if (systemHeight < visibleHeight)
            y -= (visibleHeight - systemHeight) / 6;
    }
    if (x == visible->left && y == visible->top)
        return;
    m_view->ScrollView(int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)),
                       int32_t(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX)));
}

void CScoreEditor::ShowPlayHighlight(const CPlayHighlight& highlight, const tagLayoutRect& visible) {
    CheckLayoutGeneration();
    if (!highlight.object)
        return;
    CChunkHitRect* record = FindHitRecord(highlight.object);
    // Passing false lets playback move to another part's page, and true keeps the target on the
    // whole system even when it is too tall to fit.
    if (highlight.on && record)
        ScrollToHitRecord(record, false, &visible, true);
    SetHitHighlight(record, highlight.on, true);
}

// Shifts the client rectangle by the scroll position, giving the canvas coordinates that the
// scrolling methods compare against. Needs m_view to be set.
tagLayoutRect CScoreEditor::GetVisibleCanvas() const {
    tagLayoutRect visible = m_view->GetClientRect();
    int32_t scrollX = 0;
    int32_t scrollY = 0;
    m_view->GetCanvasScroll(scrollX, scrollY);
    visible.left += scrollX;
    visible.right += scrollX;
    visible.top += scrollY;
    visible.bottom += scrollY;
    return visible;
}
