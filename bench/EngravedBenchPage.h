#pragma once

// The engraved pages of the recognition tests, read once and run through the page driver by the recognition
// benchmarks.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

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

// Keeps the time of the last symbol pass.
class CPassClock : public ISymbolPassTrace {
public:
    void OnEvent(EEvent event, const char* name, std::chrono::nanoseconds elapsed) override {
        if (event == EEvent::End && std::string_view(name) == "RecognizeSymbols")
            last = elapsed;
    }
    std::chrono::nanoseconds last{0};
};

// One engraved page of tests/data/recognition with its ink made paper-polarity for recognition. When the
// file cannot be read the benchmark is skipped with an error and the image is null.
class CEngravedBenchPage {
public:
    CEngravedBenchPage(benchmark::State& state, const char* name)
        : m_shell(LoadImages(std::filesystem::path(QUILLORA_BENCH_DATA) / "recognition" / name, nullptr)) {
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
    explicit TBenchPageRun(PageImage* image) {
        score.SetDocument(&document);
        result.emplace(&score, 0);
        result->CreatePart();
        job.pageImage = image;
        job.page = 1;
    }
    int Recognize(CPageRecognizer& recognizer) { return recognizer.RecognizePage(job, nullptr, *result); }

    CCounterDocument document;
    CScore score;
    std::optional<CRecogPageResult> result;
    TRecogJob job;
};
