// The score's page images as one list over all parts: what the association of image files shows and what
// it writes back.
#include "score/structure/ImgList.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/SourcePageList.h"

void CScore::ListPageImages(CImgList& list) const {
    for (int partIndex = 0; partIndex < GetPartCount(); ++partIndex) {
        const CPart* part = GetPart(partIndex);
        if (part == nullptr)
            continue;
        const CSourcePageList& pages = part->GetSourcePages();
        const int slots = pages.GetSlotCount();
        for (int slot = 0; slot < slots; ++slot) {
            SPageImageRecord record;
            record.part = partIndex;
            record.page = slot;
            if (const CSourcePageImage* image = pages.GetImage(slot)) {
                record.imagePath = image->GetPath();
                record.imagePage = image->GetPageIndex() + 1;
                record.imagePageCount = image->GetPageCount();
            }
            list.Add(std::move(record));
        }
        // Laid-out pages that have no slot yet still get their row.
        for (int page = slots; page < part->GetPageCount(); ++page) {
            SPageImageRecord record;
            record.part = partIndex;
            record.page = page;
            list.Add(std::move(record));
        }
    }
}

bool CScore::SetPageImage(int partIndex, int pageIndex, const std::string& path, int32_t imagePage) {
    CPart* part = GetPart(partIndex);
    if (part == nullptr)
        return false;
    // Removing a link keeps no page, whatever page the caller names (a cleared record carries page 0).
    if (path.empty())
        return part->GetSourcePages().SetPage(pageIndex, std::string(), 0);
    return part->GetSourcePages().SetPage(pageIndex, path, imagePage - 1);
}
