// The part's laid-out pages: lookups of pages and printed systems, walks over the staff lines, removing a
// staff from printed systems, and the source page images of the pages.

#include <memory>
#include <string>
#include <vector>

#include "score/layout/ScorePage.h"
#include "score/layout/StaffLine.h"
#include "score/layout/SystemLine.h"
#include "score/structure/ImgList.h"
#include "score/structure/Part.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/undo/OperationTransaction.h"

CScorePage* CPart::GetFirstPage() const {
    return m_pages.empty() ? nullptr : m_pages.front().get();
}

CScorePage* CPart::GetLastPage() const {
    return m_pages.empty() ? nullptr : m_pages.back().get();
}

int CPart::GetPageIndexInPart(const CScorePage* page) const {
    if (page == nullptr)
        return -1;
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i].get() == page)
            return int(i);
    }
    return -1;
}

void CPart::AppendPagesTo(std::vector<CScorePage*>& pages) const {
    for (const std::unique_ptr<CScorePage>& page : m_pages)
        pages.push_back(page.get());
}

CSystemLine* CPart::FindPrintedSystemByMeasureNumber(int32_t number) const {
    for (const std::unique_ptr<CScorePage>& page : m_pages) {
        if (CSystemLine* line = page->FindLineByBarNumber(number))
            return line;
    }
    return nullptr;
}

CSystemLine* CPart::FindPrintedSystemBySystemIndex(int32_t index) const {
    for (const std::unique_ptr<CScorePage>& page : m_pages) {
        if (CSystemLine* line = page->FindLineBySystemIndex(index))
            return line;
    }
    return nullptr;
}

void CPart::ForEachStaffLine(const TStaffLineAction& action) const {
    if (!action)
        return;
    std::vector<CStaffLine*> staffLines;
    for (const std::unique_ptr<CScorePage>& page : m_pages) {
        for (int l = 0; l < page->GetLineCount(); ++l) {
            const CSystemLine* line = page->GetLine(l);
            for (int i = 0; line != nullptr && i < line->GetStaffLineCount(); ++i) {
                if (CStaffLine* staffLine = line->GetStaffLine(i))
                    staffLines.push_back(staffLine);
            }
        }
    }
    for (CStaffLine* staffLine : staffLines)
        action(*staffLine);
}

void CPart::DeleteStaffLines(COperationTransaction* transaction, CStaff* staff, int firstColumn) {
    if (staff == nullptr || staff->GetPart() != this)
        return;
    // The staff lines are chosen before any is removed: each choice looks at the line as it was laid out.
    std::vector<CStaffLine*> chosen;
    ForEachStaffLine([&](CStaffLine& staffLine) {
        const CSystemLine* line = staffLine.GetSystemLine();
        const CSystem* first = line != nullptr ? line->GetFirstSystem() : nullptr;
        if (staffLine.GetStaff() != staff || first == nullptr || first->GetIndex() < firstColumn)
            return;
        // A printed line keeps at least one regular staff: the texts of the removed staff line move to a
        // regular staff line of the same printed system, and without one they would be lost.
        if (!staffLine.IsOssiaStaff() && line->CountNonOssiaStaves() < 2)
            return;
        chosen.push_back(&staffLine);
    });
    if (chosen.empty())
        return;
    if (transaction)
        transaction->Begin(CStaff::kTextDeleteStaff);
    for (CStaffLine* staffLine : chosen)
        staffLine->DeleteStaff(transaction);
    if (transaction)
        transaction->End();
}

void CPart::ResetPageImageCache(CPageImageCache& cache) const {
    m_sourcePages.ResetCache(cache);
}

bool CPart::SetPageImage(int slot, const std::string& path, int32_t pageNumber) {
    // Removing a link keeps no page, whatever page the caller names (a cleared record carries page 0).
    if (path.empty())
        return m_sourcePages.SetPage(slot, std::string(), 0);
    return m_sourcePages.SetPage(slot, path, pageNumber - 1);
}

void CPart::ListPageImages(CImgList& list) const {
    const int slots = m_sourcePages.GetSlotCount();
    for (int slot = 0; slot < slots; ++slot) {
        SPageImageRecord record;
        record.part = m_partIndex;
        record.page = slot;
        if (const CSourcePageImage* image = m_sourcePages.GetImage(slot)) {
            record.imagePath = image->GetPath();
            record.imagePage = image->GetPageIndex() + 1;
            record.imagePageCount = image->GetPageCount();
        }
        list.Add(std::move(record));
    }
    // Laid-out pages that have no slot yet still get their row.
    for (int page = slots; page < GetPageCount(); ++page) {
        SPageImageRecord record;
        record.part = m_partIndex;
        record.page = page;
        list.Add(std::move(record));
    }
}
