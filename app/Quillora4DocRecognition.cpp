// The recognition branch of a new score document: the job list, the run under the multithreaded progress
// dialog and the naming of the recognised score.
#include <QApplication>
#include <QCursor>
#include <filesystem>

#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "image/PageImage.h"
#include "platform/MessageBox.h"
#include "platform/ProgressDlg.h"
#include "platform/Thread.h"
#include "platform/UiRequests.h"
#include "recognition/engine/RecogList.h"
#include "recognition/engine/RecogManager.h"
#include "score/structure/Score.h"
#include "score/undo/OperationTransaction.h"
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
// Page resolutions that count towards the largest page size.
constexpr int kLowestCountedDpi = 200;
constexpr int kHighestCountedDpi = 1200;
// The first of the ten "MIDI Instrument defaults" preferences.
constexpr int32_t kFirstStaffTemplateSetting = 1872;

// The options every job of the run reads, from the program settings.
TRecogOptions SnapshotOptions() {
    TRecogOptions options;
    if (const CQuillora4App* app = CQuillora4App::GetApp()) {
        options.partLinking = app->GetSettingInt(524);
        options.ossias = app->GetSettingBool(529) ? 1 : 0;
        options.fourLinesToPercussion = app->GetSettingBool(547) ? 1 : 0;
        options.limitToTriplets = app->GetSettingBool(533) ? 1 : 0;
        options.joinOffsetVoices = app->GetSettingInt(525);
        for (size_t i = 0; i < options.staffTemplates.size(); ++i)
            options.staffTemplates[i] = app->GetPreferenceInt(kFirstStaffTemplateSetting + int32_t(i));
    }
    return options;
}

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
    int jobs = 0;
    for (int i = 0; i < list->GetCount(); ++i)
        jobs += list->GetItem(i)->IsGroup() ? 0 : 1;
    list->SetJobCount(jobs);
    list->SetOptions(SnapshotOptions());
    CQuillora4Doc::MeasureLargestPage(*list);
    return list;
}

int32_t RecognitionWorker(CMultithreadProgressDlg& dialog, void* document) {
    return static_cast<CQuillora4Doc*>(document)->RunRecognition(dialog) != 0 ? 1 : 0;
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

bool CQuillora4Doc::Recognize() {
    CQuillora4App* app = CQuillora4App::GetApp();
    m_jobList = BuildRecognitionJobList();
    if (!m_jobList) {
        if (app)
            app->ClearModeFlag(kRecognitionModeBits);
        return false;
    }
    const int threads = ThreadOverride() > 0 ? ThreadOverride() : GetProcessorCount();
    // The wait cursor stays for the whole run, set and taken back here on the user-interface thread.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    CMultithreadProgressDlg dialog(threads, std::max(m_jobList->GetJobCount(), 1), RecognitionWorker, this);
    const bool recognised = dialog.Run() != 0;
    QApplication::restoreOverrideCursor();

    std::string name = ".zud";
    if (const CRecogItem* first = m_jobList->GetItem(0)) {
        const std::filesystem::path path(first->GetPath());
        name = (first->IsGroup() ? path.filename() : path.stem()).string() + ".zud";
    }
    m_jobList.reset();
    CRecognitionDlg::SetPreloadedImagePath(std::string());
    if (!recognised || !m_score)
        return false;
    // Ossia staves that hold no ossia anywhere in the recognised score go before the layout.
    {
        COperationTransaction transaction(m_score->GetDocument(), nullptr, m_score->GetIdCounter());
        transaction.SetOverrideScore(m_score.get());
        transaction.Begin(0);
        m_score->RemoveEmptyOssiaStaves(&transaction);
        transaction.End();
    }
    m_score->Relayout(nullptr);
    m_madeByRecognition = true;
    std::string folder = app ? app->GetSettingString(266) : std::string();
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    // The name is not added to the recent files: the score has not been saved under it.
    SetPathName(folder + name);
    return true;
}

int CQuillora4Doc::RunRecognition(CMultithreadProgressDlg& dialog) {
    SetScore(std::make_unique<CScore>());
    CRecogManager manager(m_score.get(), m_jobList.get(), 0);
    const bool ok = manager.Run(dialog);
    if (ok) {
        TRecogStatistics s;
        manager.GetStatistics(s);
        m_summary = {s.systemsFound,  s.pagesFinished,  s.largestSystem,       s.systemsWithLargest,
                     s.pageOfLargest, s.smallestSystem, s.systemsWithSmallest, s.pageOfSmallest};
        // The report is still to be shown: the score view shows it once the document is ready.
        m_recognitionReport = false;
    }
    return ok ? 1 : 0;
}
