// The score's page images as one list over all parts: what the association of image files shows and what
// it writes back.
#include "score/structure/ImgList.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/SourcePageList.h"

void CScore::ListPageImages(CImgList& list) const {
    for (int partIndex = 0; partIndex < GetPartCount(); ++partIndex) {
        if (const CPart* part = GetPart(partIndex))
            part->ListPageImages(list);
    }
}

bool CScore::SetPageImage(int partIndex, int pageIndex, const std::string& path, int32_t imagePage) {
    CPart* part = GetPart(partIndex);
    return part != nullptr && part->SetPageImage(pageIndex, path, imagePage);
}
