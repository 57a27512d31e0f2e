// The score editor's navigation: the next and previous printed system, page and part, Go To by part, page
// or measure number, the Go To dialog, and the page image behind the current page.
//
// Pages form one list over all parts; the editor's page index indexes that list and its system index the
// current page's printed systems.

#include <algorithm>

#include "score/layout/LayoutRect.h"
#include "score/layout/ScorePage.h"
#include "score/layout/SystemLine.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "ui/dialogs/GotoDlg.h"
#include "ui/score/ScoreEditor.h"
#include "ui/score/ScoreEditorView.h"

namespace {

// The score-wide indices of a part's first and last pages; false for a part without pages.
bool PartPageRange(const CScore& score, const CPart& part, int32_t& first, int32_t& last) {
    // A part without pages is turned away before its first and last page are asked for. The
    // outputs can already be overwritten when the range test below fails, so callers may use them
    // only after true.
    if (part.GetPageCount() == 0)
        return false;
    first = score.GetPageIndex(part.GetFirstPage());
    last = score.GetPageIndex(part.GetLastPage());
    return first >= 0 && last >= first;
}

// The measure number on the left barline of a printed system's first column; 0 without columns.
int32_t FirstMeasureNumber(const CSystemLine* line) {
    // A null line is accepted and gives 0, so callers can pass a lookup's result or the current
    // system line unchecked.
    const CSystem* system = line != nullptr ? line->GetFirstSystem() : nullptr;
    return system != nullptr ? system->GetMeasureNumber() : 0;
}

} // namespace

// ---- Queries

bool CScoreEditor::HasNextPart() {
    // The refresh can replace m_part, so it has to run before the part is tested.
    CheckLayoutGeneration();
    return m_score != nullptr && m_part != nullptr &&
           m_score->GetPartIndex(m_part) + 1 < m_score->GetPartCount();
}

bool CScoreEditor::HasPreviousPart() {
    CheckLayoutGeneration();
    return m_score != nullptr && m_part != nullptr && m_score->GetPartIndex(m_part) > 0;
}

bool CScoreEditor::HasNextPage() {
    // HasNextPart also brings the layout up to date, so m_page and m_part are current when the
    // line below reads them. That line compares the page's index within its part, not the
    // score-wide m_pageIndex.
    if (HasNextPart())
        return true;
    return m_page != nullptr && m_part != nullptr && m_page->GetPageIndex() + 1 < m_part->GetPageCount();
}

bool CScoreEditor::HasPreviousPage() {
    if (HasPreviousPart())
        return true;
    return m_page != nullptr && m_page->GetPageIndex() > 0;
}

bool CScoreEditor::HasNextSystem() {
    if (HasNextPage())
        return true;
    // This is reached only on the last page of the last part, where the printed systems left on
    // the page decide.
    return m_page != nullptr && m_systemIndex + 1 < m_page->GetLineCount();
}

bool CScoreEditor::HasPreviousSystem() {
    if (HasPreviousPage())
        return true;
    return m_page != nullptr && m_systemIndex > 0;
}

// ---- Moves

void CScoreEditor::ShowNavigationTarget(int32_t pageIndex, int32_t systemIndex) {
    // Callers bring the layout up to date before they come here. Zeroing the generation makes
    // RefreshLayoutState treat the change as a mere move and keep the selections, so a relayout
    // still pending at this point would go unnoticed and leave them stale. The refresh also clamps
    // both indices to the pages and systems that exist.
    m_pageIndex = pageIndex;
    m_systemIndex = systemIndex;
    m_generationSeen = 0;
    if (!RefreshLayoutState() || m_view == nullptr)
        return;
    // Scrolling waits for the refresh, which resolves the new indices to a page and system; it is
    // skipped when that page has no systems.
    const tagLayoutRect visible = GetVisibleCanvas();
    ScrollToCurrentSystem(0, &visible);
}

void CScoreEditor::GoToNextSystem() {
    CheckLayoutGeneration();
    if (m_page == nullptr)
        return;
    if (m_systemIndex + 1 < m_page->GetLineCount())
        ShowNavigationTarget(m_pageIndex, m_systemIndex + 1);
    else if (m_pageIndex + 1 < m_score->GetPageCount())
        ShowNavigationTarget(m_pageIndex + 1, 0);
}

void CScoreEditor::GoToPreviousSystem() {
    CheckLayoutGeneration();
    if (m_page == nullptr)
        return;
    if (m_systemIndex > 0) {
        ShowNavigationTarget(m_pageIndex, m_systemIndex - 1);
    } else if (m_pageIndex > 0) {
        const CScorePage* previous = m_score->GetPage(m_pageIndex - 1);
        const int32_t lines = previous != nullptr ? previous->GetLineCount() : 0;
        // Stepping back lands on the bottom system of the page before: with 4 systems there, index
        // 3. A page without systems gives 0 instead of -1.
        ShowNavigationTarget(m_pageIndex - 1, std::max(0, lines - 1));
    }
}

void CScoreEditor::GoToNextPage() {
    CheckLayoutGeneration();
    if (m_page != nullptr && m_pageIndex + 1 < m_score->GetPageCount())
        ShowNavigationTarget(m_pageIndex + 1, 0);
}

void CScoreEditor::GoToPreviousPage() {
    CheckLayoutGeneration();
    if (m_page != nullptr && m_pageIndex > 0)
        ShowNavigationTarget(m_pageIndex - 1, 0);
}

void CScoreEditor::GoToNextPart() {
    int32_t first = 0;
    int32_t last = 0;
    // HasNextPart has to come first: it refreshes the layout and proves m_score and m_part
    // non-null before they are dereferenced.
    if (!HasNextPart() || !PartPageRange(*m_score, *m_part, first, last))
        return;
    // Pages of all parts share one list, so the page after this part's last one opens the next
    // part that has pages. For a part on pages 2 to 4 the target is 5.
    if (last + 1 < m_score->GetPageCount())
        ShowNavigationTarget(last + 1, 0);
}

void CScoreEditor::GoToPreviousPart() {
    int32_t first = 0;
    int32_t last = 0;
    if (!HasPreviousPart() || !PartPageRange(*m_score, *m_part, first, last))
        return;
    if (first > 0)
        ShowNavigationTarget(first - 1, 0);
}

void CScoreEditor::GoTo(int32_t kind, int32_t number) {
    CheckLayoutGeneration();
    if (m_score == nullptr || m_score->GetPageCount() == 0)
        return;
    switch (kind) {
    case GoToPart: {
        // The nearest part that has pages.
        const int32_t count = m_score->GetPartCount();
        // The inner max keeps the clamp's bounds in order when there are no parts; the loop then
        // does not run.
        const int32_t wanted = std::clamp(number, 1, std::max(1, count)) - 1;
        for (int32_t distance = 0; distance < count; ++distance) {
            // The search widens from the wanted part, the lower index first. With 5 parts and
            // number 4 it tries indices 3, 2, 4, 1, 0; those out of range are skipped.
            for (int32_t index : {wanted - distance, wanted + distance}) {
                const CPart* part = index >= 0 && index < count ? m_score->GetPart(index) : nullptr;
                int32_t first = 0;
                int32_t last = 0;
                if (part != nullptr && PartPageRange(*m_score, *part, first, last)) {
                    ShowNavigationTarget(first, 0);
                    return;
                }
            }
        }
        return;
    }
    case GoToPage:
        // Page numbers count from 1 over the whole score. With 12 pages, 20 gives index 11 and 0
        // gives index 0.
        ShowNavigationTarget(std::clamp(number, 1, m_score->GetPageCount()) - 1, 0);
        return;
    case GoToMeasure: {
        if (m_part == nullptr || m_part->GetPageCount() == 0)
            return;
        // The page and printed system holding the measure; a number outside the part goes to the nearest
        // printed system (the first or the last of the part).
        const CSystemLine* line = m_part->FindPrintedSystemByMeasureNumber(number);
        if (const CScorePage* page = line != nullptr ? line->GetPage() : nullptr) {
            ShowNavigationTarget(m_score->GetPageIndex(page), page->GetLineIndex(line));
            return;
        }
        const CScorePage* firstPage = m_part->GetFirstPage();
        const CScorePage* lastPage = m_part->GetLastPage();
        // With a part starting at measure 10, a failed search for 3 shows its first system, and
        // one for 900 the last system of its last page.
        if (number < FirstMeasureNumber(firstPage->GetLine(0)))
            ShowNavigationTarget(m_score->GetPageIndex(firstPage), 0);
        else
            ShowNavigationTarget(m_score->GetPageIndex(lastPage), std::max(0, lastPage->GetLineCount() - 1));
        return;
    }
    default:
        return;
    }
}

void CScoreEditor::GoToDialog() {
    CheckLayoutGeneration();
    if (m_score == nullptr || m_part == nullptr || m_page == nullptr)
        return;
    CGotoModel model;
    // The dialog shows numbers from 1 where the editor keeps indices from 0; GoTo takes the 1 off
    // again.
    model.SetRange(CGotoModel::KindPart, 1, m_score->GetPartCount(), m_score->GetPartIndex(m_part) + 1);
    model.SetRange(CGotoModel::KindPage, 1, m_score->GetPageCount(), m_pageIndex + 1);
    const CSystemManager* manager = m_part->GetSystemManager();
    const int32_t firstMeasure = manager != nullptr ? manager->GetFirstMeasureNumber() : 1;
    const int32_t lastMeasure = manager != nullptr ? manager->GetLastMeasureNumber() : 1;
    // The max keeps the range from running backwards: first 5 and last 0 become 5 to 5.
    model.SetRange(CGotoModel::KindMeasure, firstMeasure, std::max(firstMeasure, lastMeasure),
                   FirstMeasureNumber(m_systemLine));
    // A new window needs the shell; without a view to open it the box stays disabled.
    model.SetNewView(m_newWindowOpener ? 1 : 0);
    // While the flag is set, ShouldDrawStaffLine can limit drawing to the current printed system.
    // It is cleared before the cancel return and before GoTo, so neither leaves it on.
    m_dialogOpen = true;
    const bool accepted = CGotoDlg::Run(model);
    m_dialogOpen = false;
    if (!accepted)
        return;
    // The kind goes straight to GoTo, so the model's Kind values and GoTo's cases must stay equal.
    const int32_t kind = CGotoModel::GetChosenKind();
    const int32_t number = model.GetCurrent(kind);
    CScoreEditor* target = this;
    // If the opener returns no editor, the move happens in this one.
    if (model.GetNewView() != 0 && m_newWindowOpener)
        if (CScoreEditor* other = m_newWindowOpener())
            target = other;
    target->GoTo(kind, number);
    if (target->m_view != nullptr)
        target->m_view->UpdateAllViews();
}

bool CScoreEditor::GetImageInfo(std::string& path, int32_t& imagePage) {
    CheckLayoutGeneration();
    // Without a current page the result is false and both outputs stay untouched.
    return m_page != nullptr && m_page->GetSourceImage(path, imagePage);
}
