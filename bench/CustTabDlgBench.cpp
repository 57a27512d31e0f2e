// Opening the custom tablature dialog: made, initialised through its modal entry point (which reads the
// template files and fills the twenty pitch lists), shown and painted offscreen, and cancelled.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench/DialogBench.h"
#include "platform/UiRequests.h"
#include "score/instruments/InstrumentFiles.h"
#include "score/instruments/TabTemplate.h"
#include "ui/instruments/tablature/CustTabDlg.h"

namespace fs = std::filesystem;

namespace {

// A program folder with the shipped templates and a user folder with a few of the user's own.
class CTemplateFolders {
public:
    CTemplateFolders() {
        m_root = fs::temp_directory_path() / ("quillora-custtab-bench-" + std::to_string(::getpid()));
        fs::create_directories(m_root / "program");
        fs::create_directories(m_root / "data");
        if (const char* data = std::getenv("XDG_DATA_HOME"))
            m_savedData = data;
        ::setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
        SetInstrumentProgramFolder(m_root / "program");
        std::ofstream(CTabTemplateMap::GetProgramFilePath())
            << "Guitar 6 76 71 67 62 57 52\nDrop_D 6 76 71 67 62 57 50\nBass 4 55 50 45 40\n"
               "Ukulele 4 79 72 76 81\n";
        fs::create_directories(CTabTemplateMap::GetUserFilePath().parent_path());
        std::ofstream(CTabTemplateMap::GetUserFilePath())
            << "Open_G 6 74 71 67 62 55 50\nSeven_String 7 64 59 55 50 45 40 35\n";
    }
    ~CTemplateFolders() {
        SetInstrumentProgramFolder({});
        if (m_savedData.empty())
            ::unsetenv("XDG_DATA_HOME");
        else
            ::setenv("XDG_DATA_HOME", m_savedData.c_str(), 1);
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

private:
    fs::path m_root;
    std::string m_savedData;
};

void BM_OpenCustTabDlg(benchmark::State& state) {
    CTemplateFolders folders;
    tagTabTuning tuning;
    tuning.count = 7;
    tuning.pitches[6] = 35;
    RunOpenBench(state, [&](CShowAndCancel& user) {
        CCustTabDlg dialog;
        dialog.SetTuning(tuning);
        user.dialog = &dialog;
        dialog.DoModal();
    });
}
BENCHMARK(BM_OpenCustTabDlg)->Unit(benchmark::kMillisecond);

} // namespace
