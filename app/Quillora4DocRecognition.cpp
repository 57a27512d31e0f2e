// The recognition branch of a new score document: the job list from the Begin Recognition dialog, the
// shared recognition run (recognition/engine/RecognitionRun.h) under the wait cursor, and the naming of the
// recognised score.
#include <QApplication>
#include <QCursor>
#include <filesystem>

#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "platform/MessageBox.h"
#include "platform/Thread.h"
#include "platform/UiRequests.h"
#include "recognition/engine/RecogList.h"
#include "recognition/engine/RecognitionRun.h"
#include "score/structure/Score.h"
#include "ui/dialogs/RecognitionDlg.h"

namespace {

CQuillora4Doc::JobListFiller& Filler() {
    static CQuillora4Doc::JobListFiller filler;
    return filler;
}

int& ThreadOverride() {
    static int threads = 0;
    return threads;
}

// Mode bits a cancelled recognition clears: recognition, MIDI-to-notation, and bits no mode uses.
constexpr uint32_t kRecognitionModeBits = 0x1 | 0x2 | 0x10 | 0x20 | 0x2000 | 0x8000;

// The job list the user assembled, or null when the dialog was cancelled.
std::unique_ptr<CRecogList> BuildRecognitionJobList() {
    auto list = std::make_unique<CRecogList>();
    const CQuillora4Doc::JobListFiller& filler = Filler();
    if (filler) {
        if (!filler(*list))
            return nullptr;
    } else {
        // The dialog runs through the modal seam: a scripted answerer stands in for the user, and OK takes
        // the pages the dialog holds (the page of the image window that asked, for one).
        CQuillora4App* app = CQuillora4App::GetApp();
        const int accepted = RunDialogRequest([&] {
            CRecognitionDlg dialog(QApplication::activeWindow(), list.get(), app);
            if (IUiAnswerer* answerer = GetUiAnswerer()) {
                SUiQuestion question;
                question.kind = SUiQuestion::Dialog;
                question.caption = dialog.windowTitle().toStdString();
                for (int i = 0; i < dialog.GetEntryCount(); ++i)
                    question.text += dialog.GetEntryText(i) + "\n";
                question.buttons = {"OK", "Cancel"};
                if (answerer->Answer(question).button != MessageBoxResult::Ok)
                    return 0;
                dialog.accept();
                return dialog.result() == QDialog::Accepted ? 1 : 0;
            }
            return dialog.exec() == QDialog::Accepted ? 1 : 0;
        });
        if (accepted != 1)
            return nullptr;
    }
    return list;
}

} // namespace

void CQuillora4Doc::SetJobListFiller(JobListFiller filler) {
    Filler() = std::move(filler);
}

const CQuillora4Doc::JobListFiller& CQuillora4Doc::GetJobListFiller() {
    return Filler();
}

void CQuillora4Doc::SetRecognitionThreads(int threads) {
    ThreadOverride() = threads;
}

void CQuillora4Doc::MeasureLargestPage(CRecogList& list) {
    ::MeasureLargestPage(list);
}

bool CQuillora4Doc::Recognize() {
    CQuillora4App* app = CQuillora4App::GetApp();
    m_jobList = BuildRecognitionJobList();
    if (!m_jobList) {
        if (app)
            app->ClearModeFlag(kRecognitionModeBits);
        return false;
    }
    const int threads = ThreadOverride() > 0 ? ThreadOverride() : GetProcessorCount();
    // The run makes the document's new score; the wait cursor stays for the whole run, set and taken back
    // here on the user-interface thread.
    SetScore(std::make_unique<CScore>());
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const TRecognitionOutcome outcome = RunRecognitionJobs(*m_jobList, *m_score, app, threads);
    QApplication::restoreOverrideCursor();
    if (outcome.recognised) {
        const TRecogStatistics& s = outcome.statistics;
        m_summary = {s.systemsFound,  s.pagesFinished,  s.largestSystem,       s.systemsWithLargest,
                     s.pageOfLargest, s.smallestSystem, s.systemsWithSmallest, s.pageOfSmallest};
        // The report is still to be shown: the score view shows it once the document is ready.
        m_recognitionReport = false;
    }

    std::string name = ".zud";
    if (const CRecogItem* first = m_jobList->GetItem(0)) {
        const std::filesystem::path path(first->GetPath());
        name = (first->IsGroup() ? path.filename() : path.stem()).string() + ".zud";
    }
    m_jobList.reset();
    CRecognitionDlg::SetPreloadedImagePath(std::string());
    if (!outcome.recognised || !m_score)
        return false;
    m_madeByRecognition = true;
    std::string folder = app ? app->GetSettingString(266) : std::string();
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    // The name is not added to the recent files: the score has not been saved under it.
    SetPathName(folder + name);
    return true;
}
