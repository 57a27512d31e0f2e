// The recognition run on generated pages: job lists, threads, the skew retry, failed and cancelled pages,
// merging the page scores into one score, and the run's numbers.
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "image/ImageFiles.h"
#include "image/PageImage.h"
#include "platform/ProgressDlg.h"
#include "platform/UiRequests.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/RecogList.h"
#include "recognition/engine/RecogManager.h"
#include "recognition/engine/RecognitionRun.h"
#include "score/model/ClefChunk.h"
#include "score/model/DocumentContext.h"
#include "score/model/ProgramSettings.h"
#include "score/model/PropertiesOwner.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"
#include "tests/platform/RecordingAnswerer.h"
#include "tests/recognition/engine/RecordingNotifier.h"
#include "tools/stavepages/StavePageGenerator.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1700, kHeight = 2200, kDpi = 200;

int32_t PelsPerMetre(int dpi) {
    return int32_t(dpi / 0.0254 + 0.5);
}

class CCounterDocument : public CDocumentContext {
public:
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    ObjectIdCounter counter{0};
};

// A drawing of a kWidth x kHeight page at kDpi with `staves` single staves across it (0: a blank page).
TPageDrawing StavesDrawing(int staves, double skew = 0) {
    TPageDrawing drawing = MakeStavePage(kWidth, kHeight, kDpi, std::max(staves, 1), 14, 2);
    if (staves == 0)
        drawing.staves.clear();
    drawing.skewDegrees = skew;
    return drawing;
}

// The drawn page as a file holds it (set bits ink).
PageImage* MakePage(const TPageDrawing& drawing) {
    const std::vector<uint8_t> bits = PackBottomUp(DrawStavePage(drawing), false);
    PageImage* image = NewBilevelImage(kHeight, kWidth);
    std::memcpy(image->bits, bits.data(), std::min(bits.size(), size_t(image->bytesPerRow) * kHeight));
    SetXPelsPerMeter(image, PelsPerMetre(kDpi));
    SetYPelsPerMeter(image, PelsPerMetre(kDpi));
    return image;
}

// The folder the drawn TIFFs go in: one per test process, removed with everything in it when the process
// ends.
const fs::path& DrawnTiffFolder() {
    struct SFolder {
        fs::path path;
        ~SFolder() {
            std::error_code error;
            fs::remove_all(path, error);
        }
    };
    static const SFolder folder{fs::temp_directory_path() /
                                ("quillora-recog-run-" + std::to_string(::getpid()))};
    return folder.path;
}

// A multi-page TIFF of the drawn pages.
fs::path WriteDrawnTiff(const std::string& name, const std::vector<TPageDrawing>& drawings) {
    const fs::path& dir = DrawnTiffFolder();
    fs::create_directories(dir);
    std::vector<PageImage*> pages;
    for (const TPageDrawing& drawing : drawings)
        pages.push_back(MakePage(drawing));
    const fs::path path = dir / name;
    EXPECT_EQ(SaveImageArray(path, pages.data(), int32_t(pages.size()), kSaveTiffGroup4), 0);
    for (PageImage* page : pages)
        FreeImage(page);
    return path;
}

// A multi-page TIFF of pages with the given stave counts (0: a blank page).
fs::path WriteTiff(const std::string& name, const std::vector<int>& staves, double skew = 0) {
    std::vector<TPageDrawing> drawings;
    for (int n : staves)
        drawings.push_back(StavesDrawing(n, skew));
    return WriteDrawnTiff(name, drawings);
}

// The page index of every bar column when page k holds staves[k] single staves of four drawn measures each:
// the symbol pass makes one bar column per measure.
std::vector<int> MeasurePages(const std::vector<int>& staves) {
    std::vector<int> pages;
    for (size_t k = 0; k < staves.size(); ++k)
        pages.insert(pages.end(), size_t(4 * staves[k]), int(k));
    return pages;
}

// A job list: a group item named after the file, then its pages.
void AddFile(CRecogList& list, const fs::path& path, int pages) {
    list.AddItem(std::make_unique<CRecogItem>(path.string(), 0, std::make_unique<CRecogList>()));
    for (int p = 1; p <= pages; ++p)
        list.AddItem(std::make_unique<CRecogItem>(path.string(), p, nullptr));
}

struct TestRun {
    CCounterDocument document;
    CScore score;
    CRecordingNotifier notifier;
    bool ok = false;
    TRecogStatistics statistics;

    TestRun() { score.SetDocument(&document); }
    void Go(CRecogList& list, int threads, std::function<void(CProgressDlg&)> onTick = {}) {
        CWindowlessProgress windowless(5);
        if (onTick)
            windowless.onTick = [onTick](CProgressDlg& dialog, const CProgressDlg::STick&) {
                onTick(dialog);
            };
        CProgressDlg::SetWindowFactory(&windowless);
        CRecogManager manager(&score, &list, 0);
        manager.SetNotifier(&notifier);
        CMultithreadProgressDlg dialog(
            threads, std::max(list.GetCount(), 1),
            [&manager](CMultithreadProgressDlg& d, void*) { return manager.Run(d) ? 1 : 0; }, nullptr);
        ok = dialog.Run() != 0;
        manager.GetStatistics(statistics);
        CProgressDlg::SetWindowFactory(nullptr);
    }
    CSystemManager* Grid(int part = 0) const { return score.GetPart(part)->GetSystemManager(); }
    // The page index of every column's recognition rectangle, left to right.
    std::vector<int> ColumnPages(int part = 0) const {
        std::vector<int> pages;
        for (int c = 0; c < Grid(part)->GetSystemCount(); ++c)
            pages.push_back(Grid(part)->GetSystem(c)->GetMeasure(0)->GetRecognitionRect().page);
        return pages;
    }
};

} // namespace

TEST(RecogRun, SnapshotTakesTheHymnalFontsAndBowingsOptions) {
    IPropertiesOwner settings;
    RegisterProgramSettings(settings);
    TRecogOptions options = SnapshotRecognitionOptions(&settings);
    EXPECT_EQ(options.hymnalFonts, 0); // both off by default
    EXPECT_EQ(options.bowings, 0);
    settings.SetSettingBool(520, true);
    options = SnapshotRecognitionOptions(&settings);
    EXPECT_EQ(options.hymnalFonts, 1);
    EXPECT_EQ(options.bowings, 0);
    settings.SetSettingBool(523, true);
    EXPECT_EQ(SnapshotRecognitionOptions(&settings).bowings, 1);
}

TEST(RecogRun, ResolutionRules) {
    // A page of 16 × 22 inches at its stated 150 dpi is taken to be 300 dpi; 200 dpi is believed; an
    // unknown resolution takes the page's plausible size.
    EXPECT_EQ(CorrectPageResolution(PelsPerMetre(150), PelsPerMetre(150), 2400, 3300), 300);
    EXPECT_EQ(CorrectPageResolution(PelsPerMetre(200), PelsPerMetre(200), 2400, 3300), 200);
    EXPECT_EQ(CorrectPageResolution(0, 0, 2400, 3300), 300);
    EXPECT_EQ(CorrectPageResolution(PelsPerMetre(150), PelsPerMetre(150), 1200, 1650), 150);

    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    const struct {
        int32_t perMetre;
        int resolution, unit, sixth;
    } cases[] = {
        {11811, 300, 4, 50}, {0, 300, 4, 50}, {5000, 127, 1, 21}, {5039, 128, 2, 21}, {3937, 100, 1, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.perMetre);
        recognizer.SetResolution(c.perMetre, c.perMetre);
        EXPECT_EQ(recognizer.GetResolution(), c.resolution);
        EXPECT_EQ(recognizer.GetUnit(), c.unit);
        EXPECT_EQ(recognizer.GetSixth(), c.sixth);
    }
    ASSERT_TRUE(recognizer.SetPageSize(2550, 3300));
    EXPECT_EQ(recognizer.GetPageBitmap().bytesPerRow, 320);
    EXPECT_EQ(RecogPageName("/scans/a b/page.tif", 2), "page.tif, p. 2");
    EXPECT_EQ(RecogPageName("C:\\scans\\page.tif", 1), "page.tif, p. 1");
}

TEST(RecogRun, ThreePagesMergeInPageOrderWhateverTheThreadCount) {
    const fs::path tiff = WriteTiff("three.tif", {4, 5, 3});
    for (int threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        CRecogList list;
        AddFile(list, tiff, 3);
        TestRun run;
        run.Go(list, threads);
        ASSERT_TRUE(run.ok);
        ASSERT_EQ(run.score.GetPartCount(), 1);
        const CPart* part = run.score.GetPart(0);
        EXPECT_EQ(run.Grid()->GetStaffCount(), 1);
        EXPECT_EQ(run.ColumnPages(), MeasurePages({4, 5, 3}));
        EXPECT_EQ(part->GetSourcePages().GetSlotCount(), 3);
        EXPECT_EQ(part->GetPageTemplates().GetPageTemplates().size(), 3u);
        // Numbers run on across the seams, and every object has an id of its own.
        EXPECT_EQ(run.Grid()->GetLastMeasureNumber() - run.Grid()->GetFirstMeasureNumber(), 47);
        std::vector<CScoreObject*> objects;
        run.score.CollectObjects(objects);
        std::set<int32_t> ids;
        for (const CScoreObject* object : objects)
            ids.insert(object->GetId());
        EXPECT_EQ(ids.size(), objects.size());
        EXPECT_EQ(run.statistics.systemsFound, 12);
        EXPECT_EQ(run.statistics.pagesFinished, 3);
        EXPECT_EQ(run.statistics.largestSystem, 1);
        EXPECT_EQ(run.statistics.systemsWithLargest, 12);
    }
}

TEST(RecogRun, GroupsStartPartsAndUnreadablePagesAreHandledOnTheirOwn) {
    const fs::path first = WriteTiff("first.tif", {2});
    const fs::path second = WriteTiff("second.tif", {3});
    {
        // Only a group item: nothing to recognise.
        CRecogList list;
        list.AddItem(std::make_unique<CRecogItem>("part", 0, std::make_unique<CRecogList>()));
        TestRun run;
        run.Go(list, 1);
        EXPECT_FALSE(run.ok);
        EXPECT_EQ(run.score.GetPartCount(), 0);
    }
    {
        CRecogList list;
        AddFile(list, first, 1);
        AddFile(list, second, 1);
        TestRun run;
        run.Go(list, 2);
        ASSERT_TRUE(run.ok);
        ASSERT_EQ(run.score.GetPartCount(), 2);
        EXPECT_EQ(run.Grid(0)->GetSystemCount(), 2 * 4);
        EXPECT_EQ(run.Grid(1)->GetSystemCount(), 3 * 4);
    }
}

TEST(RecogRun, FailedPageIsReportedAndTheUserChooses) {
    const fs::path tiff = WriteTiff("blank2.tif", {2, 0, 3});
    for (int button : {1, 2}) {
        SCOPED_TRACE(button);
        CRecordingAnswerer answerer(button);
        SetUiAnswerer(&answerer);
        CRecogList list;
        AddFile(list, tiff, 3);
        TestRun run;
        run.Go(list, 1);
        SetUiAnswerer(nullptr);
        ASSERT_EQ(answerer.questions.size(), 1u);
        EXPECT_EQ(answerer.questions[0].text, "Recognition failed for page blank2.tif, p. 2");
        EXPECT_EQ(answerer.questions[0].caption, "WARNING");
        ASSERT_TRUE(run.ok);
        // OK keeps pages 1 and 3; Cancel leaves page 3 unprocessed and still appends page 1.
        if (button == 1)
            EXPECT_EQ(run.ColumnPages(), MeasurePages({2, 3})); // the failed page is left out
        else
            EXPECT_EQ(run.ColumnPages(), MeasurePages({2}));
    }
}

TEST(RecogRun, CancelDuringTheRunStopsWorkersWithoutAMessage) {
    const fs::path tiff = WriteTiff("many.tif", {2, 2, 2, 2, 2, 2});
    CRecordingAnswerer answerer(1);
    SetUiAnswerer(&answerer);
    CRecogList list;
    AddFile(list, tiff, 6);
    TestRun run;
    run.Go(list, 2, [](CProgressDlg& dialog) {
        auto& multi = static_cast<CMultithreadProgressDlg&>(dialog);
        if (multi.GetFinishedUnits() >= 1)
            multi.UserCancel();
    });
    SetUiAnswerer(nullptr);
    EXPECT_TRUE(answerer.questions.empty());
    // Pages finished before the cancel are appended, in order; the rest were never recognised.
    ASSERT_TRUE(run.ok);
    const std::vector<int> pages = run.ColumnPages();
    EXPECT_GE(pages.size(), 2u);
    EXPECT_TRUE(std::is_sorted(pages.begin(), pages.end()));
    // A page gives as many columns as it has measures, so the pages, not the columns, are counted.
    std::vector<int> distinct = pages;
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_LT(distinct.size(), 6u);
    EXPECT_LT(run.statistics.pagesFinished, 6);
}

TEST(RecogRun, SkewedPageIsTurnedAndRecognisedOnTheRetry) {
    const fs::path tiff = WriteTiff("skewed.tif", {3}, 2.0);
    CRecogList list;
    AddFile(list, tiff, 1);
    TestRun run;
    run.Go(list, 1);
    ASSERT_TRUE(run.ok);
    // Every system is recognised; the turned page's barline search may miss a drawn barline.
    EXPECT_GE(run.Grid()->GetSystemCount(), 3);
    EXPECT_LE(run.Grid()->GetSystemCount(), 3 * 4);

    // The driver alone: the first attempt stops with the skew figure and starts no page.
    CRecogItem item(tiff.string(), 1, nullptr);
    ASSERT_TRUE(item.LoadPageImage(true));
    CCounterDocument document;
    CScore score;
    score.SetDocument(&document);
    CRecogPageResult result(&score, 0);
    result.CreatePart();
    CRecordingNotifier notifier;
    CPageRecognizer recognizer(notifier);
    TRecogJob job;
    job.pageImage = item.GetWorkingImage();
    job.page = 1;
    job.skewRetryAllowed = 1;
    EXPECT_EQ(recognizer.RecognizePage(job, nullptr, result), 0);
    EXPECT_NE(job.skewFigure, 0);
    EXPECT_EQ(result.GetPageCount(), -1);
    EXPECT_EQ(recognizer.GetStaveTable(), nullptr);
}

// A page whose only stave ends before the page middle (the end of a piece, two inches of music) is searched
// again across its own lines, and gives a score like any other page.
TEST(RecogRun, AShortStaveOnItsOwnGivesAScore) {
    TPageDrawing drawing = StavesDrawing(1);
    drawing.staves[0].right = drawing.staves[0].left + 2 * kDpi;
    const fs::path tiff = WriteDrawnTiff("short-stave.tif", {drawing});
    CRecordingAnswerer answerer(1);
    SetUiAnswerer(&answerer);
    CRecogList list;
    AddFile(list, tiff, 1);
    TestRun run;
    run.Go(list, 1);
    SetUiAnswerer(nullptr);
    ASSERT_TRUE(run.ok);
    EXPECT_TRUE(answerer.questions.empty());
    // The stave's four drawn measures, each with its recognition rectangle on the stave, left of the middle.
    EXPECT_EQ(run.ColumnPages(), MeasurePages({1}));
    for (int c = 0; c < run.Grid()->GetSystemCount(); ++c)
        EXPECT_LT(run.Grid()->GetSystem(c)->GetMeasure(0)->GetRecognitionRect().right, kWidth / 2);
}

TEST(RecogRun, StatisticsSumThePageResults) {
    CCounterDocument document;
    CScore score;
    score.SetDocument(&document);
    CRecogResultList results(&score, 0);
    for (int staves : {2, 4, 4}) {
        CRecogPageResult* result = results.AddPage();
        result->CreatePart();
        CPageTemplate pageTemplate;
        pageTemplate.SetSizeFromPixels(2550, 3300, 300);
        result->StartPage(nullptr, 1, pageTemplate, 300);
        TStaveTable table;
        for (int i = 0; i < staves; ++i) {
            TStave& stave = table.staves[size_t(i)];
            stave.spacing = 20;
            stave.sectionCount = 2;
            stave.systemWord = i + 1 < staves ? StaveSystem::NextInSystem : 0;
            for (TStaveLines& section : stave.sections) {
                section.lineCount = 5;
                section.x = &section == &stave.sections[0] ? 100 : 2400;
                for (int l = 0; l < 5; ++l)
                    section.y[size_t(l)] = 300 + 200 * i + 20 * l;
            }
        }
        table.staveCount = staves;
        result->BuildMeasures(table);
        result->FinishPage();
    }
    TRecogStatistics s;
    results.GetStatistics(s);
    EXPECT_EQ(s.largestSystem, 4);
    EXPECT_EQ(s.systemsWithLargest, 2);
    EXPECT_EQ(s.pageOfLargest, 1);
    EXPECT_EQ(s.smallestSystem, 2);
    EXPECT_EQ(s.systemsFound, 3);
    EXPECT_EQ(s.pagesFinished, 3);
}

// The job list made from file paths is the one the Begin Recognition dialog hands over when nothing is
// grouped: one part named after the file listed first, then every page in the dialog's row order.
TEST(RecogRun, AJobListFromFilesFollowsTheDialogsRows) {
    const fs::path many = WriteTiff("b.tif", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    const fs::path one = WriteTiff("a.tif", {1});
    EXPECT_EQ(GetRecognitionEntryText(many.string(), 2, 11), "b.tif p  2");
    EXPECT_EQ(GetRecognitionEntryText(one.string(), 1, 1), "a.tif");
    std::string message;
    const std::unique_ptr<CRecogList> list = MakeRecognitionJobList({many.string(), one.string()}, message);
    ASSERT_NE(list, nullptr) << message;
    std::vector<std::string> items;
    for (int i = 0; i < list->GetCount(); ++i) {
        const CRecogItem* item = list->GetItem(i);
        items.push_back(item->IsGroup() ? "part " + item->GetPath()
                                        : fs::path(item->GetPath()).filename().string() + " " +
                                              std::to_string(item->GetPage()));
    }
    // " p  2" sorts before " p 10", as the rows do.
    EXPECT_EQ(items, (std::vector<std::string>{"part a", "a.tif 1", "b.tif 1", "b.tif 2", "b.tif 3",
                                               "b.tif 4", "b.tif 5", "b.tif 6", "b.tif 7", "b.tif 8",
                                               "b.tif 9", "b.tif 10", "b.tif 11"}));
    // A file the dialog would refuse refuses the list, naming it.
    const fs::path missing = many.parent_path() / "missing.tif";
    EXPECT_EQ(MakeRecognitionJobList({one.string(), missing.string()}, message), nullptr);
    EXPECT_EQ(message, missing.string() + ": no such file");
}

// An engraved page recognised and finished by the run: the vertical events carry their time offsets, no clef
// at a measure's start repeats the clef in force (every line of the page starts with one), and every column
// keeps the width its printed line gave it.
TEST(RecogRun, AFinishedPageHasEventTimesNoRepeatedClefsAndItsLineWidths) {
    CRecogList list;
    AddFile(list, fs::path(QUILLORA_TEST_DATA) / "recognition" / "engraved-melody-300dpi.tif", 1);
    TestRun run;
    run.Go(list, 1);
    ASSERT_TRUE(run.ok);
    CSystemManager* grid = run.Grid();
    ASSERT_GT(grid->GetSystemCount(), 4);

    int timed = 0, clefs = 0;
    for (const CStaff* staff : grid->GetStaves()) {
        for (int m = 0; m < staff->GetMeasureCount(); ++m) {
            const CMeasure* measure = staff->GetMeasure(m);
            const CMeasure* previous = measure->GetPrev();
            const CClefChunk* inForce = previous ? previous->GetEndClef() : nullptr;
            int32_t lastOnset = -1;
            for (int i = 0; i < measure->GetChunkCount(); ++i) {
                const CMeasureChunk* chunk = measure->GetChunk(i);
                if (const auto* clef = dynamic_cast<const CClefChunk*>(chunk)) {
                    ++clefs;
                    if (clef->GetPosition() == 0 && inForce) {
                        EXPECT_NE(clef->GetKind(), inForce->GetKind()) << "measure " << m;
                    }
                    inForce = clef;
                }
                const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
                if (!event || event->IsGrace())
                    continue;
                // Later events of a measure start no earlier.
                EXPECT_GE(event->GetOnset(), lastOnset) << "measure " << m << " chunk " << i;
                timed += event->GetOnset() > 0 ? 1 : 0;
                lastOnset = event->GetOnset();
            }
        }
    }
    EXPECT_GT(timed, 0);
    EXPECT_GT(clefs, 0);
    for (int c = 0; c < grid->GetSystemCount(); ++c)
        EXPECT_EQ(grid->GetSystem(c)->GetStoredWidth(), grid->GetSystem(c)->GetLaidOutWidth()) << c;
}
