// Pagination of a part: its bar columns become printed systems, and the printed systems pages.

#include <memory>
#include <vector>

#include "score/layout/PageTemplateSet.h"
#include "score/layout/ScorePage.h"
#include "score/layout/SystemLine.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

namespace {

// The stored width of column g plus, while the barline after a column keeps the line together, the
// following columns' widths: a chain of joined columns counts as one block.
int64_t Span(const CSystemManager& grid, int g) {
    int64_t span = 0;
    for (int i = g; i < grid.GetSystemCount(); ++i) {
        span += grid.GetSystem(i)->GetStoredWidth();
        // The walk also stops at the grid's last column, where there is no following column to
        // test.
        const CSystem* next = grid.GetSystem(i + 1);
        if (!next || !next->LeftBarlineKeepsLine())
            break;
    }
    return span;
}

// Whether the line ends after column g at usable width U.
bool LineEndsAfter(const CSystemManager& grid, const CSystemLine& line, int g, int64_t usable,
                   bool pageBreaks) {
    const CSystem* next = grid.GetSystem(g + 1);
    if (!next)
        return true;
    // A joined chain moves as a whole. At usable width 1000 and line width 700, next columns of
    // 200 and 150 joined by their barline give 700 + 350 = 1050, so the line ends here although
    // 200 alone would fit. A next column joined to column g does not end the line for width, even
    // if the line grows too wide.
    if (line.GetWidth() + Span(grid, g + 1) > usable && !next->LeftBarlineKeepsLine())
        return true;
    // Ending the line here puts the column with the page break first in the next line, where
    // AddLine can refuse it.
    return pageBreaks && next->LeftBarlineBreaksPage();
}

// Each call moves the template counter one page on, so call it once per new page.
std::unique_ptr<CScorePage> NewPage(CPageTemplateSet& templates, int32_t index, CPart* part) {
    return std::make_unique<CScorePage>(templates.NextTemplate(), index, part);
}

} // namespace

// Fills lines greedily, column by column, and offers each finished line to the last page. The old
// pages and their lines are destroyed first, so pointers to them are dead after this call. Without
// columns the result is still one page, with no lines.
void CSystemManager::Paginate(std::vector<std::unique_ptr<CScorePage>>& pages, CPageTemplateSet& templates,
                              bool longView) {
    const size_t oldCount = pages.size();
    pages.clear();
    pages.reserve(oldCount + 1);

    templates.ResetCounter();
    CPageTemplate first = templates.NextTemplate();
    // The usable width then equals the total width: 50000 with margins of 2000 on each side gives
    // a page of 54000.
    if (longView)
        first.width = int32_t(GetTotalWidth() + first.leftMargin + first.rightMargin);
    pages.push_back(std::make_unique<CScorePage>(first, 0, m_part));
    if (m_part) {
        pages.back()->SetHeaderHeights(
            m_part->GetParam(CPart::ParamShowTitle) ? CScorePage::kTitleHeight : 0,
            m_part->GetParam(CPart::ParamShowComposer) ? CScorePage::kComposerHeight : 0);
    }
    int64_t usable = pages.back()->GetUsableWidth();

    CStaffRecordPool* staffRecords =
        m_part && m_part->GetScore() ? &m_part->GetScore()->GetStaffRecordPool() : nullptr;
    std::vector<CSystemLine*> lines;
    std::unique_ptr<CSystemLine> line;
    const int count = GetSystemCount();
    for (int g = 0; g < count; ++g) {
        if (!line)
            line = std::make_unique<CSystemLine>(staffRecords);
        line->AddColumn(GetSystem(g));
        if (!LineEndsAfter(*this, *line, g, usable, !longView))
            continue;
        // AddLine empties the pointer when it takes the line, so the address is kept beforehand.
        // The null pointer then makes the next column start a new line.
        CSystemLine* current = line.get();
        if (pages.back()->AddLine(line)) {
            lines.push_back(current);
            continue;
        }
        // Refused: the line starts the next page. A wider page may let it take further columns first.
        pages.push_back(NewPage(templates, int32_t(pages.size()), m_part));
        usable = pages.back()->GetUsableWidth();
        // If the line may still grow, it stays open and the loop goes on filling it for the new
        // page. AddLine cannot refuse it here, because the new page is empty.
        if (g + 1 >= count || LineEndsAfter(*this, *line, g, usable, true)) {
            pages.back()->AddLine(line);
            lines.push_back(current);
        }
    }

    if (longView)
        pages.front()->FitHeightToContent();

    for (const std::unique_ptr<CStaff>& staff : m_staves)
        staff->RefreshLongChunks();
    // A second spacing, after the one AddLine made before the long chunks were refreshed.
    for (CSystemLine* each : lines)
        each->Respace();

    if (CScore* score = m_part ? m_part->GetScore() : nullptr) {
        score->AdvanceLayoutGeneration();
        score->RebuildPageList();
    }
}

void CPart::Paginate(bool longView) {
    if (m_systemManager)
        m_systemManager->Paginate(m_pages, m_pageTemplates, longView);
}

CScorePage* CPart::GetPage(int i) const {
    if (i < 0 || size_t(i) >= m_pages.size())
        return nullptr;
    return m_pages[size_t(i)].get();
}

CSystemLine* CPart::FindPrintedSystemOf(const CSystem* system) const {
    for (const std::unique_ptr<CScorePage>& page : m_pages) {
        if (CSystemLine* line = page->FindLineWithSystem(system))
            return line;
    }
    return nullptr;
}
