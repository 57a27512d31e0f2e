#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <vector>

#include "platform/Thread.h"
#include "recognition/engine/RecogJob.h"
#include "recognition/engine/RecogPageResult.h"

class CMultithreadProgressDlg;
class CPageRecognizer;
class CProgressDlg;
class CRecogList;
class CRecogManager;
class CScore;
class IRecogNotifier;

// The page results of a run, in the order the jobs were taken, each with its page score; and the document
// score they are merged into.
class CRecogResultList {
public:
    CRecogResultList(CScore* documentScore, int32_t runValue);
    ~CRecogResultList();
    CRecogResultList(const CRecogResultList&) = delete;
    CRecogResultList& operator=(const CRecogResultList&) = delete;

    // A new page score bound to the document score's document and its page result, appended; null when
    // they cannot be made.
    CRecogPageResult* AddPage();
    // Removes a failed page's result with its page score.
    void RemovePage(CRecogPageResult* result);
    // Appends every page score to the document score in list order (the page flag starts a new part;
    // linkStaves joins the staves of a continued part bottom to bottom) and gives every object of the
    // document score a new id. False when there is no page.
    bool AppendToScore(bool linkStaves);
    // Finishes the merged score: recognised flag, the score's finishing step with the run's options (staff
    // kinds, joined voices, default instruments), its systems updated and every part laid out.
    void FinishScore(CProgressDlg* progress, const TRecogOptions& options);
    void GetStatistics(TRecogStatistics& statistics) const;

    int GetCount() const { return int(m_entries.size()); }
    CRecogPageResult* GetResult(int i) const;
    CScore* GetDocumentScore() const { return m_documentScore; }

private:
    struct SEntry {
        std::unique_ptr<CScore> score;
        std::unique_ptr<CRecogPageResult> result;
    };
    std::vector<SEntry> m_entries;
    CScore* m_documentScore = nullptr;
    int32_t m_runValue = 0;
};

// One recognition worker: takes jobs from the manager, recognises each page with its own page recogniser
// and files the outcome. Its progress line in the dialog has its index.
class CRecogThread : public CThread {
public:
    CRecogThread(CRecogManager& manager, int index);
    ~CRecogThread() override;

    int GetIndex() const { return m_index; }
    bool GetResult() const { return m_result; }
    // The worker's loop; returns false when the run was stopped or a page result could not be made.
    bool RecognizePages();

protected:
    void Run() override;

private:
    CRecogManager& m_manager;
    int m_index = 0;
    bool m_result = false;
    std::unique_ptr<CPageRecognizer> m_recognizer;
    CRecogPageResult* m_pageResult = nullptr;
    TRecogJob m_job;
};

// A recognition run over a job list: as many workers as the dialog has progress lines recognise the pages,
// then the page scores are appended to the document score in job order and the score is finished. A page
// that fails is reported through the worker-to-user-interface layer with OK (go on) and Cancel (stop).
class CRecogManager {
public:
    CRecogManager(CScore* documentScore, CRecogList* jobs, int32_t runValue);
    ~CRecogManager();
    CRecogManager(const CRecogManager&) = delete;
    CRecogManager& operator=(const CRecogManager&) = delete;

    // The whole run under the dialog (its worker thread calls this). False when there was nothing to do, no
    // worker started or no page was recognised.
    bool Run(CMultithreadProgressDlg& dialog);
    // The two halves of Run: the workers recognise every page into its own page score (false when no worker
    // started); then the page scores are appended to the document score and it is finished (false when no
    // page was recognised).
    bool RecognizeAllPages(CMultithreadProgressDlg& dialog);
    bool MergeResults(CMultithreadProgressDlg& dialog);
    void GetStatistics(TRecogStatistics& statistics) const;

    // Worker side; called with the lock held.
    bool TakeNextJob(TRecogJob& job, uint8_t newPart);
    bool LoadJobPage(TRecogJob& job);
    bool RotateJobPage(TRecogJob& job, int skewFigure);
    bool ReleaseJob(TRecogJob& job);
    void ResetProgressLine(int index);
    void CountFinishedJob(int index);
    bool IsCancelled() const;
    // Stops the run: every progress line and the dialog are marked cancelled.
    void CancelRun();
    CProgressDlg* GetProgressLine(int index) const;
    // A worker's body has returned.
    void SignalWorkerEnd();

    std::mutex& GetLock() { return m_lock; }
    CRecogResultList& GetResults() { return m_results; }
    // Where the page recognisers' stage messages go (the user-interface notifier unless replaced).
    IRecogNotifier& GetNotifier() const { return *m_notifier; }
    void SetNotifier(IRecogNotifier* notifier);

private:
    CRecogList* m_jobs = nullptr;
    CRecogResultList m_results;
    CMultithreadProgressDlg* m_dialog = nullptr;
    std::mutex m_lock;
    std::counting_semaphore<>* m_finished = nullptr; // only while Run waits for the workers
    std::unique_ptr<IRecogNotifier> m_ownNotifier;
    IRecogNotifier* m_notifier = nullptr;
};

// The resolution (dots per inch) a page is recognised at: the stated one, unless it is below 200 dpi while
// the page would be at least 8.5 inches wide, or unknown (below 1): then the resolution at which the page is
// 8 inches wide or 10.5 inches tall, whichever is lower.
int CorrectPageResolution(int32_t xPelsPerMetre, int32_t yPelsPerMetre, int32_t width, int32_t height);
// "<file name>, p. <page>": the name after the last separator of either kind.
std::string RecogPageName(const std::string& path, int page);
