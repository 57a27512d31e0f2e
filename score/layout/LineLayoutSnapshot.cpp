/*
 * Records the widths of a part's printed lines and their columns, and later scales the columns to
 * the lines' new widths. Apply finds each line by a running column index alone, so it counts on
 * the records following the grid's columns in order from the first.
 */
#include "score/layout/LineLayoutSnapshot.h"

#include "platform/ProgressDlg.h"
#include "score/layout/ScorePage.h"
#include "score/layout/SystemLine.h"
#include "score/structure/Part.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

void CLineLayoutSnapshot::Capture(bool paginateFirst) {
    m_records.clear();
    if (!m_part)
        return;
    if (paginateFirst)
        m_part->Paginate(false);
    for (int p = 0; p < m_part->GetPageCount(); ++p) {
        const CScorePage* page = m_part->GetPage(p);
        for (int l = 0; l < page->GetLineCount(); ++l) {
            const CSystemLine* line = page->GetLine(l);
            LineRecord record;
            record.lineWidth = line->GetContentWidth();
            for (int c = 0; c < line->GetColumnCount(); ++c)
                record.columnWidths.push_back(line->GetSystem(c)->GetLaidOutWidth());
            m_records.push_back(std::move(record));
        }
    }
}

int CLineLayoutSnapshot::Apply(COperationTransaction* transaction) {
    CSystemManager* grid = m_part ? m_part->GetSystemManager() : nullptr;
    if (!grid)
        return int(m_records.size());
    if (m_progress)
        m_progress->BeginPhase(int32_t(m_records.size()));
    int first = 0;
    for (const LineRecord& record : m_records) {
        // Resizing the previous line's columns can move the ones after them, so the part is
        // paginated again before the next line is looked up.
        m_part->Paginate(false);
        CSystem* system = grid->GetSystem(first);
        const CSystemLine* line = system ? m_part->FindPrintedSystemOf(system) : nullptr;
        if (line && record.lineWidth != 0) {
            // A line that went from 800 to 1000 gives 1.25, and a column of 100 becomes 125;
            // fractions are cut off.
            const double ratio = double(line->GetContentWidth()) / double(record.lineWidth);
            for (size_t j = 0; j < record.columnWidths.size(); ++j) {
                if (CSystem* column = grid->GetSystem(first + int(j)))
                    column->Resize(transaction, int32_t(ratio * record.columnWidths[j]));
            }
        }
        // Advances even when the line was skipped, so that later records still meet their own
        // columns.
        first += int(record.columnWidths.size());
        if (m_progress)
            m_progress->Step();
    }
    if (m_progress)
        m_progress->EndPhase();
    return int(m_records.size());
}
