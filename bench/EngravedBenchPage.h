#pragma once

// The engraved pages of the recognition tests, read once and run through the page driver by the recognition
// benchmarks.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "image/ImageFiles.h"
#include "image/ImagePixels.h"
#include "image/ImageShell.h"
#include "image/PageImage.h"
#include "recognition/engine/PageRecognizer.h"
#include "recognition/engine/RecogJob.h"
#include "recognition/engine/RecogPageResult.h"
#include "recognition/engine/SymbolPass.h"
#include "score/model/DocumentContext.h"
#include "score/structure/Score.h"

class CSilentNotifier : public IRecogNotifier {
public:
    void ShowMessage(const TRecogMessage&) override {}
};

class CCounterDocument : public CDocumentContext {
public:
    ObjectIdCounter* GetIdCounter() override { return &counter; }
    ObjectIdCounter counter{0};
};

// The processor time the calling thread has spent so far: on a machine that other work keeps busy, it shows
// a step's own cost where the wall time also counts the waits for a core.
inline std::chrono::nanoseconds ThreadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Keeps the time of the last run of one named timer of the symbol pass (the whole pass unless told), and the
// processor time its thread spent in it.
class CPassClock : public ISymbolPassTrace {
public:
    explicit CPassClock(std::string_view timer = "RecognizeSymbols") : m_timer(timer) {}
    void OnEvent(EEvent event, const char* name, std::chrono::nanoseconds elapsed) override {
        if (std::string_view(name) != m_timer)
            return;
        if (event == EEvent::Begin) {
            m_cpuStart = ThreadCpuTime();
        } else if (event == EEvent::End) {
            last = elapsed;
            lastCpu = ThreadCpuTime() - m_cpuStart;
        }
    }
    std::chrono::nanoseconds last{0};
    std::chrono::nanoseconds lastCpu{0};

private:
    std::string_view m_timer;
    std::chrono::nanoseconds m_cpuStart{0};
};

// Sums the processor time of every named timer of the pass by its name (a stage run once per stave sums its
// runs).
class CStageClock : public ISymbolPassTrace {
public:
    void OnEvent(EEvent event, const char* name, std::chrono::nanoseconds /*elapsed*/) override {
        if (event == EEvent::Begin) {
            m_open.push_back(ThreadCpuTime());
        } else if (event == EEvent::End && !m_open.empty()) {
            totals[name] += ThreadCpuTime() - m_open.back();
            m_open.pop_back();
        }
    }
    std::map<std::string, std::chrono::nanoseconds> totals;

private:
    std::vector<std::chrono::nanoseconds> m_open;
};

// One engraved page of tests/data/recognition with its ink made paper-polarity for recognition. When the
// file cannot be read the benchmark is skipped with an error and the image is null.
class CEngravedBenchPage {
public:
    CEngravedBenchPage(benchmark::State& state, const char* name)
        : CEngravedBenchPage(state, std::filesystem::path(QUILLORA_BENCH_DATA) / "recognition" / name) {}
    // Any page file (the sample pages of resources/samples).
    CEngravedBenchPage(benchmark::State& state, const std::filesystem::path& path)
        : m_shell(LoadImages(path, nullptr)) {
        if (m_shell == nullptr || m_shell->count < 1) {
            state.SkipWithError("the engraved page cannot be read");
            return;
        }
        m_image = GetShellImage(m_shell, 0);
        Invert(m_image); // the file holds ink as set bits; recognition reads set bits as paper
    }
    ~CEngravedBenchPage() { FreeShell(m_shell); }
    CEngravedBenchPage(const CEngravedBenchPage&) = delete;
    CEngravedBenchPage& operator=(const CEngravedBenchPage&) = delete;

    PageImage* GetImage() const { return m_image; }

private:
    ImageShell* m_shell;
    PageImage* m_image = nullptr;
};

// A fresh score with one part and the job that recognises the page into it, for one iteration.
struct TBenchPageRun {
    explicit TBenchPageRun(PageImage* image, const TRecogOptions& options = {}) {
        score.SetDocument(&document);
        result.emplace(&score, 0);
        result->CreatePart();
        job.pageImage = image;
        job.page = 1;
        job.options = options;
    }
    int Recognize(CPageRecognizer& recognizer) { return recognizer.RecognizePage(job, nullptr, *result); }

    CCounterDocument document;
    CScore score;
    std::optional<CRecogPageResult> result;
    TRecogJob job;
};

// A page recogniser whose symbol pass reports to a stage clock, warmed up on the page: the first page also
// takes the pass's memory and loads the nets, so it is recognised once here and its stages are not counted.
struct TStageClockedRecognizer {
    explicit TStageClockedRecognizer(PageImage* image, const TRecogOptions& pageOptions = {})
        : options(pageOptions) {
        recognizer.SetSymbolPassTrace(&clock);
        TBenchPageRun(image, options).Recognize(recognizer);
        clock.totals.clear();
    }
    TStageClockedRecognizer(const TStageClockedRecognizer&) = delete;
    TStageClockedRecognizer& operator=(const TStageClockedRecognizer&) = delete;

    TRecogOptions options; // of every page the recogniser runs
    CSilentNotifier notifier;
    CPageRecognizer recognizer{notifier};
    CStageClock clock;
};

inline double Milliseconds(std::chrono::nanoseconds time) {
    return std::chrono::duration<double, std::milli>(time).count();
}

// What RecognizeClocked measured: the last page's outcome, the processor time of all pages and their number.
struct TClockedPages {
    int outcome = 0;
    std::chrono::nanoseconds pageCpu{0};
    double pages = 1;
};

// Recognises the page once per iteration of the benchmark, from the page driver's start to its page result;
// the iteration's time is the wall clock, and the stage clock adds up the stages' processor time.
inline TClockedPages RecognizeClocked(benchmark::State& state, TStageClockedRecognizer& clocked,
                                      PageImage* image) {
    TClockedPages measured;
    for (auto _ : state) {
        TBenchPageRun run(image, clocked.options);
        const auto cpuStart = ThreadCpuTime();
        const auto start = std::chrono::steady_clock::now();
        measured.outcome = run.Recognize(clocked.recognizer);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        measured.pageCpu += ThreadCpuTime() - cpuStart;
    }
    measured.pages = double(std::max<int64_t>(state.iterations(), 1));
    return measured;
}

// Registers name/<file> for every .tif page of the folder that QUILLORA_BENCH_PAGE_DIR names, in file-name
// order, each running run on the page; returns the number registered.
template <typename Run> int RegisterFolderPages(const std::string& name, Run run) {
    const char* folder = std::getenv("QUILLORA_BENCH_PAGE_DIR");
    if (folder == nullptr || !std::filesystem::is_directory(folder))
        return 0;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".tif")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files)
        benchmark::RegisterBenchmark((name + "/" + file.filename().string()).c_str(),
                                     [file, run](benchmark::State& state) {
                                         const CEngravedBenchPage page(state, file);
                                         run(state, page.GetImage());
                                     })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    return int(files.size());
}
