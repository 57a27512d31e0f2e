/*
 * Recognises the pages of a job list on several workers and merges their page scores into one
 * document score. Each worker takes a job and appends its page result under the manager's lock,
 * gives the lock up while its recogniser works on the page, and takes it again to file the
 * outcome. Because a job is taken and its result appended in one locked stretch, the results stand
 * in job order whichever worker ends first. Merging has to wait until the workers have been
 * joined, since it reads the result list without the lock. A stop travels through the dialog,
 * which the workers ask before taking another job.
 */
#include "recognition/engine/RecogManager.h"

#include <algorithm>
#include <cmath>
#include <semaphore>
#include <thread>

#include "image/PageImage.h"
#include "platform/MessageBox.h"
#include "platform/ProgressDlg.h"
#include "platform/StringTable.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/RecogList.h"
#include "recognition/engine/RecogNotifier.h"
#include "score/structure/RecognitionFinish.h"
#include "score/structure/Score.h"

namespace {
constexpr uint32_t kTextRecognising = 258;    // "Recognition process, please wait..."
constexpr uint32_t kTextPostprocessing = 272; // "Recognition postprocessing, please wait..."
constexpr uint32_t kTextPageFailed = 24596;   // "Recognition failed for page "
constexpr uint32_t kCaptionWarning = 24597;   // "WARNING"
constexpr double kMetresPerInch = 0.0254;
} // namespace

// Worked example: 2835 pixels per metre is 72 dpi, at which a page of 2550 by 3300 pixels would be
// 35 inches wide. The rule then gives the lower of 2550 / 8 = 318 and 3300 / 10.5 = 314, so the
// answer is 314; the stated value cancels out of the product.
int CorrectPageResolution(int32_t xPelsPerMetre, int32_t yPelsPerMetre, int32_t width, int32_t height) {
    const double xdpi = double(xPelsPerMetre) * kMetresPerInch;
    const double ydpi = double(yPelsPerMetre) * kMetresPerInch;
    const double sum = (xdpi + ydpi) * 0.5 + 0.5;
    // The half added above makes this a rounding. The range test comes before the conversion
    // because turning an out-of-range double into an int is undefined; such values, and negative
    // ones, count as unknown.
    const int d = sum > 0 && sum < 1e9 ? int(sum) : 0;
    // An unknown resolution takes the rule's own answer: 8 inches wide or 10.5 tall, whichever is lower.
    if (d < 1)
        return int(std::min(double(width) / 8.0, double(height) / 10.5));
    if (d < 200 && double(width) / d >= 8.5)
        return int(d * std::min((double(width) / d) / 8.0, (double(height) / d) / 10.5));
    return d;
}

std::string RecogPageName(const std::string& path, int page) {
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name + ", p. " + std::to_string(page);
}

// ---- CRecogResultList
// ----------------------------------------------------------------------------------------

CRecogResultList::CRecogResultList(CScore* documentScore, int32_t runValue)
    : m_documentScore(documentScore), m_runValue(runValue) {}

CRecogResultList::~CRecogResultList() {
    // Each page result goes before its page score: it ends its transaction on that score.
    for (SEntry& entry : m_entries) {
        entry.result.reset();
        entry.score.reset();
    }
}

// A failed allocation unwinds the local entry and leaves the list as it was. The returned pointer
// stays good while other workers append, since the vector moves the owning pointers and not the
// result itself.
CRecogPageResult* CRecogResultList::AddPage() {
    try {
        SEntry entry;
        entry.score = std::make_unique<CScore>();
        // The document must be set before the page result is made, because the result's
        // constructor takes it from the score for its transaction.
        if (m_documentScore)
            entry.score->SetDocument(m_documentScore->GetDocument());
        entry.result = std::make_unique<CRecogPageResult>(entry.score.get(), m_runValue);
        CRecogPageResult* result = entry.result.get();
        m_entries.push_back(std::move(entry));
        return result;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CRecogResultList::RemovePage(CRecogPageResult* result) {
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [result](const SEntry& entry) { return entry.result.get() == result; });
    if (found == m_entries.end())
        return;
    // The explicit order matters: erase moves the later entries down, and that move assigns the
    // score member first, which would free the page score while its result still had a transaction
    // open on it.
    found->result.reset();
    found->score.reset();
    m_entries.erase(found);
}

CRecogPageResult* CRecogResultList::GetResult(int i) const {
    return i >= 0 && i < GetCount() ? m_entries[size_t(i)].result.get() : nullptr;
}

bool CRecogResultList::AppendToScore(bool linkStaves) {
    if (m_entries.empty() || !m_documentScore)
        return false;
    for (SEntry& entry : m_entries)
        m_documentScore->AppendPageScore(entry.score.get(), entry.result->GetPageFlag() != 0, linkStaves);
    // Objects built on a page take their ids from the page score's counter, so the merged score is
    // numbered afresh as a whole.
    m_documentScore->RenumberAllObjectIds();
    return true;
}

void CRecogResultList::FinishScore(CProgressDlg* progress, const TRecogOptions& options) {
    if (!m_documentScore)
        return;
    m_documentScore->SetParamDirect(0, 1);
    if (progress)
        progress->BeginPhase(1);
    TRecognitionFinish finish;
    finish.runValue = m_runValue;
    finish.fourLinesToPercussion = options.fourLinesToPercussion != 0;
    finish.joinOffsetVoices = options.joinOffsetVoices;
    finish.staffTemplates = options.staffTemplates;
    m_documentScore->FinishRecognition(finish, progress);
    if (progress) {
        progress->Step();
        progress->EndPhase();
    }
    m_documentScore->UpdateSystems();
    for (int p = 0; p < m_documentScore->GetPartCount(); ++p)
        m_documentScore->Relayout(m_documentScore->GetPart(p));
}

// Equal extremes add up and a new extreme replaces the earlier one. If two pages both have 2
// staves in their smallest systems, three such systems on one and one on the other, the total is
// 4. With no entries smallestSystem keeps its starting value 0x7fffffff.
void CRecogResultList::GetStatistics(TRecogStatistics& statistics) const {
    statistics = TRecogStatistics{};
    statistics.smallestSystem = 0x7fffffff;
    for (const SEntry& entry : m_entries) {
        const TRecogStatistics page = entry.result->GetStatistics();
        statistics.systemsFound += page.systemsFound;
        statistics.pagesFinished += page.pagesFinished;
        if (page.smallestSystem < statistics.smallestSystem) {
            statistics.smallestSystem = page.smallestSystem;
            statistics.systemsWithSmallest = page.systemsWithSmallest;
            statistics.pageOfSmallest = page.pageOfSmallest;
        } else if (page.smallestSystem == statistics.smallestSystem) {
            statistics.systemsWithSmallest += page.systemsWithSmallest;
        }
        if (page.largestSystem > statistics.largestSystem) {
            statistics.largestSystem = page.largestSystem;
            statistics.systemsWithLargest = page.systemsWithLargest;
            statistics.pageOfLargest = page.pageOfLargest;
        } else if (page.largestSystem == statistics.largestSystem) {
            statistics.systemsWithLargest += page.systemsWithLargest;
        }
    }
}

// ---- CRecogThread
// --------------------------------------------------------------------------------------------

CRecogThread::CRecogThread(CRecogManager& manager, int index)
    : m_manager(manager), m_index(index),
      m_recognizer(std::make_unique<CPageRecognizer>(manager.GetNotifier())) {}

CRecogThread::~CRecogThread() {
    // The thread ends before its page recogniser goes.
    Join();
}

// Nothing may escape this body: RecognizeAllPages waits for one signal from each started worker,
// and a worker that left without signalling would keep it waiting for good.
void CRecogThread::Run() {
    try {
        m_result = RecognizePages();
    } catch (...) {
        m_result = false;
    }
    m_manager.SignalWorkerEnd();
}

// Each pass of the loop either takes a new job or, with retry set, repeats the current one on the
// turned page. The lock is held throughout except during RecognizePage. The end of the list and a
// cancel noticed between pages both return true.
bool CRecogThread::RecognizePages() {
    CRecogResultList& results = m_manager.GetResults();
    CProgressDlg* line = m_manager.GetProgressLine(m_index);
    std::unique_lock lock(m_manager.GetLock());
    m_manager.ResetProgressLine(m_index);
    bool retry = false;
    bool result = true;
    for (;;) {
        bool failed = false;
        if (retry) {
            // The same job and page result once more, on the page turned by its skew.
            failed = !m_manager.RotateJobPage(m_job, m_job.skewFigure);
        } else {
            // A cancelled run takes no further job.
            if (m_manager.IsCancelled())
                return result;
            // The page image is loaded inside this call, so under the lock: workers read image
            // files one at a time.
            if (!m_manager.TakeNextJob(m_job, 0))
                return result;
            m_pageResult = results.AddPage();
            if (!m_pageResult)
                return false;
            // The part has to exist before recognition, because the staves and columns of the page
            // are built into it.
            m_pageResult->CreatePart();
            m_pageResult->SetPageFlag(m_job.newPart);
            m_pageResult->SetPartLinking(m_job.options.partLinking != 0);
            m_pageResult->SetLimitToTriplets(m_job.options.limitToTriplets != 0);
        }
        const std::string pageName = RecogPageName(m_job.path, m_job.page);
        int recognised = 0;
        if (!failed) {
            if (line)
                line->SetStatusText(pageName);
            // The first pass may ask for a turn and the second is told it may not. The figure is
            // cleared so that a value found after the call was set by this pass.
            m_job.skewRetryAllowed = retry ? 0 : 1;
            m_job.skewFigure = 0;
            // The job and page result belong to this worker alone while it recognises, so the
            // pages can be worked on in parallel.
            lock.unlock();
            recognised = m_recognizer->RecognizePage(m_job, line, *m_pageResult);
            lock.lock();
        }
        if (recognised != 0) {
            retry = false;
            m_manager.CountFinishedJob(m_index);
            // The images are no longer needed once the page is recognised. The page result stays
            // in the list for merging, and ReleasePart merely drops its pointer to a part the page
            // score owns.
            m_manager.ReleaseJob(m_job);
            m_pageResult->ReleasePart();
            m_pageResult = nullptr;
            result = true;
            continue;
        }
        // A page whose turning failed still carries its skew figure, so the test of failed is what
        // keeps it from being turned again and again.
        if (!failed && m_job.skewFigure != 0 && !m_manager.IsCancelled()) {
            retry = true;
            result = true;
            continue;
        }
        // The page failed: its result goes, and the user decides whether the run goes on.
        retry = false;
        m_pageResult->ReleasePart();
        results.RemovePage(m_pageResult);
        m_pageResult = nullptr;
        if (m_manager.IsCancelled())
            break;
        // The lock stays held while the question is open, so no other worker takes a job or files
        // a page until the user has answered.
        const std::string text = LoadString(kTextPageFailed) + pageName;
        if (RequestOkCancel(text, LoadString(kCaptionWarning)) == MessageBoxResult::Cancel)
            break;
        result = true;
    }
    // Stopped: every other worker stops at its next cancel test.
    m_manager.CancelRun();
    return false;
}

// ---- CRecogManager
// -------------------------------------------------------------------------------------------

CRecogManager::CRecogManager(CScore* documentScore, CRecogList* jobs, int32_t runValue)
    : m_jobs(jobs), m_results(documentScore, runValue), m_ownNotifier(std::make_unique<CUiRecogNotifier>()),
      m_notifier(m_ownNotifier.get()) {}

// Defined here and not in the header because destroying the owned notifier needs its complete
// type, which the header only declares.
CRecogManager::~CRecogManager() = default;

// Null brings back the built-in notifier, so GetNotifier can always dereference. Each worker hands
// the notifier to its recogniser on construction, so a replacement must be set before
// RecognizeAllPages; the caller keeps ownership of it.
void CRecogManager::SetNotifier(IRecogNotifier* notifier) {
    m_notifier = notifier ? notifier : m_ownNotifier.get();
}

// A cancelled run still merges the pages finished before the stop, since the first half reports
// only whether a worker started.
bool CRecogManager::Run(CMultithreadProgressDlg& dialog) {
    return RecognizeAllPages(dialog) && MergeResults(dialog);
}

bool CRecogManager::RecognizeAllPages(CMultithreadProgressDlg& dialog) {
    if (!m_jobs || !m_jobs->ResetCursor())
        return false;
    m_dialog = &dialog;
    dialog.SetStatusId(kTextRecognising);
    const int n = std::max<int>(dialog.GetThreadCount(), 1);
    std::counting_semaphore<> finished(0);
    // Set before the first worker starts, because a worker may end at once and must find the
    // semaphore to signal.
    m_finished = &finished;
    std::vector<std::unique_ptr<CRecogThread>> threads;
    for (int i = 0; i < n; ++i) {
        auto thread = std::make_unique<CRecogThread>(*this, i);
        // A worker that does not start is destroyed here and left out of the count, so the wait
        // below expects no signal from it.
        if (thread->Start())
            threads.push_back(std::move(thread));
    }
    // Every started worker signals its end once.
    for (size_t i = 0; i < threads.size(); ++i) {
        finished.acquire();
        std::this_thread::yield();
    }
    const bool started = !threads.empty();
    // Destroying the workers joins them. This must come before the semaphore goes, as a worker may
    // still be inside its signalling call when the last acquire returns.
    threads.clear();
    m_finished = nullptr;
    return started;
}

bool CRecogManager::MergeResults(CMultithreadProgressDlg& dialog) {
    if (!m_jobs)
        return false;
    // With part linking off BuildSystem puts missing staves at the top, so the staves of
    // successive pages correspond from the bottom up; hence the inverted test.
    if (!m_results.AppendToScore(m_jobs->GetOptions().partLinking == 0))
        return false;
    dialog.ResetFinishedUnits();
    dialog.SetUnits(1);
    dialog.Restart();
    dialog.ResetTracker(0);
    dialog.SetStatusId(kTextPostprocessing);
    m_results.FinishScore(dialog.GetTracker(0), m_jobs->GetOptions());
    return true;
}

void CRecogManager::SignalWorkerEnd() {
    if (m_finished)
        m_finished->release();
}

void CRecogManager::GetStatistics(TRecogStatistics& statistics) const {
    m_results.GetStatistics(statistics);
}

// The part flag is carried over skipped items to the next page handed out. For group, page A, page
// B and a caller passing 0, A gets newPart 1 and B, taken by the next call, gets 0.
bool CRecogManager::TakeNextJob(TRecogJob& job, uint8_t newPart) {
    for (;;) {
        // Clearing the job on each pass keeps the images, turn and skew of an earlier page out of
        // the new one.
        job = TRecogJob{};
        job.newPart = newPart;
        CRecogItem* item = m_jobs ? m_jobs->GetNextItem() : nullptr;
        if (!item)
            return false;
        // A group item, or a page of a depth the run cannot read, starts a new part for the pages after it.
        if (item->IsGroup()) {
            newPart = 1;
            continue;
        }
        const bool loaded = item->LoadPageImage(true);
        if (!loaded && item->HasUnreadableDepth()) {
            newPart = 1;
            continue;
        }
        job.item = item;
        job.path = item->GetPath();
        job.page = item->GetPage();
        job.options = m_jobs->GetOptions();
        // A page that cannot be read (a file removed since the list was made) is handed out without images:
        // it fails and is reported, and the run goes on.
        if (loaded)
            LoadJobPage(job);
        return true;
    }
}

// Serves both a fresh job and one just turned: LoadPageImage returns at once when the working
// images exist, so the turned pixels are not read over. The job borrows the item's images and does
// not own them.
bool CRecogManager::LoadJobPage(TRecogJob& job) {
    CRecogItem* item = job.item;
    if (!item)
        return false;
    if (!item->IsGroup() && !item->LoadPageImage(true))
        return false;
    PageImage* working = item->GetWorkingImage();
    PageImage* grey = item->GetGreyImage();
    if (!working->header)
        return false;
    job.pageImage = working;
    job.greyImage = grey;
    job.page = item->GetPage();
    // A stated resolution that makes the page implausibly large (or none) is replaced in both images.
    const SBitmapInfoHeader* header = working->header;
    // A bitmap height is negative when its rows run from the top down, so its magnitude is passed.
    const int r = CorrectPageResolution(header->biXPelsPerMeter, header->biYPelsPerMeter, header->biWidth,
                                        std::abs(header->biHeight));
    const double stated = (double(header->biXPelsPerMeter) + header->biYPelsPerMeter) * kMetresPerInch * 0.5;
    // The stated value is rounded as in CorrectPageResolution, so a difference means a correction.
    // For 314 dpi 12362 pixels per metre is stored, which reads back as 314 and is left alone on
    // the next call. The cap at 2e9 keeps the conversion inside 32 bits.
    if (r != int(stated + 0.5)) {
        const int32_t perMetre = int32_t(std::min(double(r) / kMetresPerInch, 2e9));
        for (PageImage* image : {working, grey}) {
            if (image->header) {
                image->header->biXPelsPerMeter = perMetre;
                image->header->biYPelsPerMeter = perMetre;
            }
        }
    }
    return true;
}

bool CRecogManager::RotateJobPage(TRecogJob& job, int skewFigure) {
    if (!job.item || skewFigure == 0)
        return false;
    const double angle = -std::atan(1.0 / skewFigure) * 57.29577950560105;
    if (!job.item->RotateWorkingImages(angle))
        return false;
    job.turnDegrees = angle;
    return LoadJobPage(job);
}

bool CRecogManager::ReleaseJob(TRecogJob& job) {
    if (!job.item || !job.item->HasWorkingImages())
        return false;
    job.item->FreeWorkingImages();
    job.item = nullptr;
    job.pageImage = nullptr;
    job.greyImage = nullptr;
    return true;
}

CProgressDlg* CRecogManager::GetProgressLine(int index) const {
    return m_dialog ? m_dialog->GetTracker(index) : nullptr;
}

void CRecogManager::ResetProgressLine(int index) {
    if (m_dialog)
        m_dialog->ResetTracker(index);
}

// Reached for recognised pages alone; a failed page does not advance the dialog's unit count.
void CRecogManager::CountFinishedJob(int index) {
    if (!m_dialog)
        return;
    m_dialog->FinishUnit();
    m_dialog->ResetTracker(index);
}

// Without a dialog there is nobody to cancel, so the run counts as going on.
bool CRecogManager::IsCancelled() const {
    return m_dialog && m_dialog->IsCancelled();
}

void CRecogManager::CancelRun() {
    if (m_dialog)
        m_dialog->UserCancel();
}
