#include "recognition/engine/RecognitionRun.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "image/ImageSlot.h"
#include "image/PageImage.h"
#include "platform/ProgressDlg.h"
#include "platform/StringTable.h"
#include "recognition/engine/RecogList.h"
#include "recognition/engine/RecogManager.h"
#include "score/model/PropertiesOwner.h"
#include "score/structure/Score.h"
#include "score/undo/OperationTransaction.h"

namespace fs = std::filesystem;

namespace {

// Recognition settings of the Begin Recognition dialog that the jobs read.
constexpr int32_t kDigitList = 515, kTuplets = 517, kPedals = 522, kHymnalFonts = 520, kBowings = 523,
                  kPartLinking = 524, kJoinVoices = 525, kOssias = 529, kTriplets = 533, kPercussion = 547;
// The first of the ten "MIDI Instrument defaults" preferences.
constexpr int32_t kFirstStaffTemplateSetting = 1872;
// Page resolutions that count towards the largest page size.
constexpr int kLowestCountedDpi = 200;
constexpr int kHighestCountedDpi = 1200;
// The dialog's texts for a file it cannot take.
constexpr uint32_t kTextUnsupported = 63041;   // unsupported image format
constexpr uint32_t kTextCompressedBmp = 63057; // compressed bitmap

// The text on one line: line breaks of the string table become blanks.
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

int CountJobs(const CRecogList& list) {
    int jobs = 0;
    for (int i = 0; i < list.GetCount(); ++i)
        jobs += list.GetItem(i)->IsGroup() ? 0 : 1;
    return jobs;
}

} // namespace

TRecogOptions SnapshotRecognitionOptions(const IPropertiesOwner* settings) {
    TRecogOptions options;
    if (!settings)
        return options;
    options.partLinking = settings->GetSettingInt(kPartLinking);
    options.ossias = settings->GetSettingBool(kOssias) ? 1 : 0;
    options.fourLinesToPercussion = settings->GetSettingBool(kPercussion) ? 1 : 0;
    options.limitToTriplets = settings->GetSettingBool(kTriplets) ? 1 : 0;
    options.joinOffsetVoices = settings->GetSettingInt(kJoinVoices);
    options.hymnalFonts = settings->GetSettingBool(kHymnalFonts) ? 1 : 0;
    options.bowings = settings->GetSettingBool(kBowings) ? 1 : 0;
    options.digitList = settings->GetSettingBool(kDigitList) ? 1 : 0;
    options.tuplets = settings->GetSettingBool(kTuplets) ? 1 : 0;
    options.pedals = settings->GetSettingBool(kPedals) ? 1 : 0;
    for (size_t i = 0; i < options.staffTemplates.size(); ++i)
        options.staffTemplates[i] = settings->GetPreferenceInt(kFirstStaffTemplateSetting + int32_t(i));
    return options;
}

void MeasureLargestPage(CRecogList& list) {
    double width = 0, height = 0;
    for (int i = 0; i < list.GetCount(); ++i) {
        CRecogItem* item = list.GetItem(i);
        if (!item || item->IsGroup() || !item->LoadPageImage(true))
            continue;
        const PageImage* image = item->GetWorkingImage();
        const SBitmapInfoHeader* header = image->header;
        // The page's resolution as the image library states it: its readers keep dots per inch times 39 in
        // the pixels-per-metre fields, so converting those fields by the inch (x 0.0254) would make a 200 dpi
        // page 198 dpi and leave it out.
        const int xdpi = GetXDpi(image);
        const int ydpi = GetYDpi(image);
        if (xdpi >= kLowestCountedDpi && xdpi <= kHighestCountedDpi && ydpi >= kLowestCountedDpi &&
            ydpi <= kHighestCountedDpi) {
            width = std::max(width, double(header->biWidth) / xdpi);
            height = std::max(height, double(std::abs(header->biHeight)) / ydpi);
        }
        // The page is loaded again by its job; its images are not kept meanwhile.
        item->FreeWorkingImages();
    }
    list.SetLargestPage(width, height);
}

std::string GetRecognitionEntryText(const std::string& path, int page, int pageCount) {
    std::string text = fs::path(path).filename().string();
    if (pageCount > 1) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, " p %2d", page);
        text += suffix;
    }
    return text;
}

std::string GetRecognitionPartName(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::unique_ptr<CRecogList> MakeRecognitionJobList(const std::vector<std::string>& paths,
                                                   std::string& message) {
    message.clear();
    struct SEntry {
        std::string text;
        std::string path;
        int page;
    };
    std::vector<SEntry> entries;
    for (const std::string& path : paths) {
        std::error_code error;
        if (!fs::is_regular_file(fs::path(path), error)) {
            message = path + ": no such file";
            return nullptr;
        }
        int32_t count = 0;
        const int status = GetFilePageCount(path, &count);
        if (status != 0 || count < 1) {
            message =
                path + ": " +
                OneLine(LoadString(status == kSlotCompressedBitmap ? kTextCompressedBmp : kTextUnsupported));
            return nullptr;
        }
        for (int page = 1; page <= count; ++page)
            entries.push_back({GetRecognitionEntryText(path, page, count), path, page});
    }
    if (entries.empty()) {
        message = "no page to recognise";
        return nullptr;
    }
    // The dialog lists its rows by text, a row after the rows of equal text listed before it.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SEntry& a, const SEntry& b) { return a.text < b.text; });
    auto list = std::make_unique<CRecogList>();
    list->AddItem(std::make_unique<CRecogItem>(GetRecognitionPartName(entries.front().path), 0,
                                               std::make_unique<CRecogList>()));
    for (const SEntry& entry : entries)
        list->AddItem(std::make_unique<CRecogItem>(entry.path, entry.page, nullptr));
    return list;
}

TRecognitionOutcome RunRecognitionJobs(CRecogList& jobs, CScore& score, const IPropertiesOwner* settings,
                                       int threads,
                                       std::shared_ptr<const sagacor::INetTableSource> classifierTables,
                                       std::shared_ptr<IClassifyCallSink> classifyCalls) {
    TRecognitionOutcome outcome;
    const int jobCount = CountJobs(jobs);
    jobs.SetJobCount(jobCount);
    TRecogOptions options = SnapshotRecognitionOptions(settings);
    options.classifierTables = std::move(classifierTables);
    options.classifyCalls = std::move(classifyCalls);
    jobs.SetOptions(options);
    {
        CStageTimer timer(outcome.times.load);
        MeasureLargestPage(jobs);
    }

    // The manager lives on the dialog's worker thread, and its page scores go with it there.
    const auto worker = [&](CMultithreadProgressDlg& dialog, void*) -> int32_t {
        CRecogManager manager(&score, &jobs, 0);
        {
            CStageTimer timer(outcome.times.recognise);
            if (!manager.RecognizeAllPages(dialog))
                return 0;
        }
        CStageTimer timer(outcome.times.merge);
        if (!manager.MergeResults(dialog))
            return 0;
        manager.GetStatistics(outcome.statistics);
        return 1;
    };
    CMultithreadProgressDlg dialog(std::max(threads, 1), std::max(jobCount, 1), worker, nullptr);
    outcome.recognised = dialog.Run() != 0;
    if (!outcome.recognised)
        return outcome;

    CStageTimer timer(outcome.times.merge);
    // Ossia staves that hold no ossia anywhere in the recognised score go before the layout.
    {
        COperationTransaction transaction(score.GetDocument(), nullptr, score.GetIdCounter());
        transaction.SetOverrideScore(&score);
        transaction.Begin(0);
        score.RemoveEmptyOssiaStaves(&transaction);
        transaction.End();
    }
    score.Relayout(nullptr);
    return outcome;
}
