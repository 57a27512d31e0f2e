// The score view's "&Associate Image Files..." (View menu): the links between the score's pages and the
// pages of scanned image files.
#include "app/CmdTarget.h"
#include "app/Quillora4Doc.h"
#include "app/ZudFrame.h"
#include "score/structure/ImgList.h"
#include "score/structure/Score.h"
#include "ui/dialogs/AssociateDlg.h"
#include "ui/score/Quillora4View.h"

namespace {

constexpr uint32_t kAssociateImages = 32814;
// The update hint that makes every view draw its page images again.
constexpr intptr_t kHintPageImages = 3;

} // namespace

void CQuillora4View::AddAssociateCommands() {
    AddCommand(
        kAssociateImages, [this] { OnAssociateImages(); }, [this](CCmdUI& ui) { EnableIfEditable(ui); });
}

void CQuillora4View::OnAssociateImages() {
    CQuillora4View* twin = GetTwin();
    if (IsImagePane() && twin != nullptr && twin != this) {
        twin->OnAssociateImages();
        return;
    }
    CQuillora4Doc* document = GetScoreDocument();
    CScore* score = document != nullptr && IsScoreReady() ? document->GetScore() : nullptr;
    if (score == nullptr)
        return;
    CAssociateDlg dialog(this, GetProgramSettings());
    score->ListPageImages(dialog.GetModel().GetRecords());
    dialog.GetModel().SetPartCount(score->GetPartCount());
    if (!dialog.DoModal())
        return;
    const CImgList& records = dialog.GetModel().GetRecords();
    for (int i = 0; i < records.GetCount(); ++i) {
        const SPageImageRecord& record = *records.GetAt(i);
        // Rows that never carried an image are left alone; a cleared row removes its page's link.
        if (record.imagePageCount >= 1)
            score->SetPageImage(record.part, record.page, record.imagePath, record.imagePage);
    }
    document->SetModifiedFlag(true);
    OpenImagePane();
    document->UpdateAllViews(nullptr, kHintPageImages, nullptr);
}

bool CQuillora4View::OpenImagePane() {
    CZudSplitter* splitter = GetSplitter();
    CQuillora4Doc* document = GetScoreDocument();
    const CScore* score = document != nullptr ? document->GetScore() : nullptr;
    if (splitter == nullptr || splitter->GetPaneCount() >= 2 || score == nullptr || !score->HasPageImages())
        return false;
    splitter->Split(splitter->GetOrientation() == 0 ? splitter->height() / 2 : splitter->width() / 2);
    return splitter->GetPaneCount() == 2;
}

void CQuillora4View::PostOpenImagePane() {
    // The window is laid out once the event loop runs; half its height is known then. A view that is gone
    // by then takes the request with it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (OpenImagePane())
                if (CDocument* document = GetDocument())
                    document->UpdateAllViews(nullptr, kHintPageImages, nullptr);
        },
        Qt::QueuedConnection);
}
