#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "recognition/engine/RecogJob.h"
#include "recognition/engine/RecogPageResult.h"

class CRecogList;
class CScore;
class IPropertiesOwner;

// The recognition of a job list into a score, as the Recognize command runs it and as command-line tools run
// it: the options snapshot, the largest page, the run on its worker threads under the multithreaded progress
// dialog, and the finishing of the recognised score. It touches no window: the progress dialog shows through
// whatever window backend is installed (platform/ProgressDlg.h), and the run's messages go through the
// message-box seam (platform/MessageBox.h).

// Seconds spent in the stages of one run.
struct TRecognitionTimes {
    double load = 0;      // every page read once to measure the largest page
    double recognise = 0; // the workers recognising the pages
    double merge = 0;     // the page scores merged and finished, empty ossia staves removed, the relayout
};

// A scoped timer: adds the seconds from its construction to its end to a total.
class CStageTimer {
public:
    explicit CStageTimer(double& seconds) : m_seconds(seconds), m_start(std::chrono::steady_clock::now()) {}
    ~CStageTimer() {
        m_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }
    CStageTimer(const CStageTimer&) = delete;
    CStageTimer& operator=(const CStageTimer&) = delete;

private:
    double& m_seconds;
    std::chrono::steady_clock::time_point m_start;
};

// What a run gives back.
struct TRecognitionOutcome {
    // At least one page was recognised and the score holds it.
    bool recognised = false;
    // The run's numbers; only when recognised.
    TRecogStatistics statistics;
    TRecognitionTimes times;
};

// The options every job of a run reads: the recognition settings and the "MIDI Instrument defaults"
// preferences of the settings store given; without one, the options' own defaults.
TRecogOptions SnapshotRecognitionOptions(const IPropertiesOwner* settings);

// Raises the list's largest page width and height (inches) by every readable page whose resolution lies
// between 200 and 1200 dpi in both directions; group items and other pages do not count.
void MeasureLargestPage(CRecogList& list);

// The Begin Recognition dialog's row text of a page: the file name, and for a file of several pages the page
// number after it (" p  2").
std::string GetRecognitionEntryText(const std::string& path, int page, int pageCount);
// The name of the score part the dialog makes of ungrouped pages: the first page's file name without its
// extension.
std::string GetRecognitionPartName(const std::string& path);

// The job list the Begin Recognition dialog hands over for these files when the user groups nothing: one
// part named after the first file listed, then every page of every file in the dialog's order (by row
// text). Null when a file is missing or the image library cannot read every page of it (the dialog refuses
// such a file); `message` then says which file and why, on one line.
std::unique_ptr<CRecogList> MakeRecognitionJobList(const std::vector<std::string>& paths,
                                                   std::string& message);

// One recognition run of a filled job list into an empty score bound to its document: the job count, the
// options snapshot from `settings` (null: the options' defaults), the largest page, the run on `threads`
// workers (at least one) under the multithreaded progress dialog, and, when a page was recognised, the ossia
// staves that hold no ossia removed and the score laid out. A page that fails is reported through the
// message-box seam, whose answer decides whether the run goes on. Call it where the progress dialog may run
// modally (the user-interface thread of the program, or the only thread of a tool). `classifierTables`
// replaces the compiled-in tables of the classifier nets for this run (tools measuring new tables);
// `classifyCalls`, when given, receives every page's classify operations (tools collecting the nets' boxes).
TRecognitionOutcome
RunRecognitionJobs(CRecogList& jobs, CScore& score, const IPropertiesOwner* settings, int threads,
                   std::shared_ptr<const sagacor::INetTableSource> classifierTables = nullptr,
                   std::shared_ptr<IClassifyCallSink> classifyCalls = nullptr);
