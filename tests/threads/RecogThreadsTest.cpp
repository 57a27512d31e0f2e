// Sixteen small pages recognised by eight workers at once: the workers share the job list, the document's id
// counter and the result list, so this suite is the one the ThreadSanitizer tree runs.
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "image/ImageFiles.h"
#include "image/PageImage.h"
#include "platform/ProgressDlg.h"
#include "recognition/engine/RecogList.h"
#include "recognition/engine/RecogManager.h"
#include "score/model/DocumentContext.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tools/stavepages/StavePageGenerator.h"

namespace fs = std::filesystem;

namespace {

// Half a Letter page each way at 200 dpi: small enough for sixteen pages under the thread checker.
constexpr int kWidth = 850, kHeight = 1100, kDpi = 200, kPages = 16, kWorkers = 8;

class CCounterDocument : public CDocumentContext {
public:
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    ObjectIdCounter counter{0};
};

// Page p holds 1 + p % 3 single staves.
int StavesOnPage(int p) {
    return 1 + p % 3;
}

PageImage* MakePage(int staves) {
    const TPageDrawing drawing = MakeStavePage(kWidth, kHeight, kDpi, staves, 14, 2);
    const std::vector<uint8_t> bits = PackBottomUp(DrawStavePage(drawing), false);
    PageImage* image = NewBilevelImage(kHeight, kWidth);
    std::memcpy(image->bits, bits.data(), std::min(bits.size(), size_t(image->bytesPerRow) * kHeight));
    const int32_t perMetre = int32_t(kDpi / 0.0254 + 0.5);
    SetXPelsPerMeter(image, perMetre);
    SetYPelsPerMeter(image, perMetre);
    return image;
}

fs::path WriteTiff() {
    const fs::path dir = fs::temp_directory_path() / ("quillora-recog-threads-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<PageImage*> pages;
    for (int p = 0; p < kPages; ++p)
        pages.push_back(MakePage(StavesOnPage(p)));
    const fs::path path = dir / "sixteen.tif";
    EXPECT_EQ(SaveImageArray(path, pages.data(), int32_t(pages.size()), kSaveTiffGroup4), 0);
    for (PageImage* page : pages)
        FreeImage(page);
    return path;
}

// Every object of the score has an id of its own; the ids are added to `seen`, and false is answered when one
// was there already.
bool CollectUniqueIds(CScore& score, std::set<int32_t>& seen) {
    std::vector<CScoreObject*> objects;
    score.CollectObjects(objects);
    bool unique = true;
    for (const CScoreObject* object : objects)
        unique = seen.insert(object->GetId()).second && unique;
    return unique;
}

} // namespace

TEST(RecogThreads, SixteenPagesOnEightWorkersGiveUniqueIdsAndPagesInOrder) {
    const fs::path tiff = WriteTiff();
    CRecogList list;
    list.AddItem(std::make_unique<CRecogItem>(tiff.string(), 0, std::make_unique<CRecogList>()));
    for (int p = 1; p <= kPages; ++p)
        list.AddItem(std::make_unique<CRecogItem>(tiff.string(), p, nullptr));

    CCounterDocument document;
    CScore score;
    score.SetDocument(&document);
    CRecordingNotifier notifier;
    CWindowlessProgress windowless(5);
    CProgressDlg::SetWindowFactory(&windowless);
    CRecogManager manager(&score, &list, 0);
    manager.SetNotifier(&notifier);

    int pageScores = 0;
    bool idsUniqueBeforeMerge = false;
    CMultithreadProgressDlg dialog(
        kWorkers, list.GetCount(),
        [&](CMultithreadProgressDlg& d, void*) {
            if (!manager.RecognizeAllPages(d))
                return 0;
            // Every worker has ended: the page scores, drawn from one counter by eight threads, share no id.
            std::set<int32_t> seen;
            idsUniqueBeforeMerge = true;
            CRecogResultList& results = manager.GetResults();
            pageScores = results.GetCount();
            for (int i = 0; i < results.GetCount(); ++i)
                idsUniqueBeforeMerge =
                    CollectUniqueIds(*results.GetResult(i)->GetScore(), seen) && idsUniqueBeforeMerge;
            return manager.MergeResults(d) ? 1 : 0;
        },
        nullptr);
    const bool ok = dialog.Run() != 0;
    CProgressDlg::SetWindowFactory(nullptr);
    fs::remove_all(tiff.parent_path());

    ASSERT_TRUE(ok);
    EXPECT_EQ(pageScores, kPages);
    EXPECT_TRUE(idsUniqueBeforeMerge);
    std::set<int32_t> seen;
    EXPECT_TRUE(CollectUniqueIds(score, seen));

    // One part, one column per drawn measure (four on every stave), in page order whatever worker took which
    // page.
    ASSERT_EQ(score.GetPartCount(), 1);
    const CSystemManager* grid = score.GetPart(0)->GetSystemManager();
    std::vector<int> expected;
    for (int p = 0; p < kPages; ++p)
        expected.insert(expected.end(), size_t(4 * StavesOnPage(p)), p);
    std::vector<int> pages;
    for (int c = 0; c < grid->GetSystemCount(); ++c)
        pages.push_back(grid->GetSystem(c)->GetMeasure(0)->GetRecognitionRect().page);
    EXPECT_EQ(pages, expected);
    EXPECT_EQ(score.GetPart(0)->GetSourcePages().GetSlotCount(), kPages);
    EXPECT_TRUE(notifier.messages.empty());
}
