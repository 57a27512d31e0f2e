// CQuillora4View: printing with a painter of its own, print preview and its return, page set-up, Save as PDF
// and the MusicXML export that opens the file.
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <filesystem>

#include "app/DocumentWave.h"
#include "app/MainFrame.h"
#include "app/QLStatusBar.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "midi/playback/sampler/NativeSoundsPlayer.h"
#include "platform/MessageBox.h"
#include "platform/SafeSave.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "platform/qt/QtDrawContext.h"
#include "platform/qt/QtUiRequests.h"
#include "score/layout/PageTemplate.h"
#include "score/layout/ScorePage.h"
#include "score/layout/ScorePainter.h"
#include "score/model/PropertiesOwner.h"
#include "score/structure/Score.h"
#include "ui/dialogs/CheckedMessageBox.h"
#include "ui/dialogs/ConfigPDFExportDlg.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"

namespace {

constexpr uint32_t kPrint = 57607, kPrintPreview = 34109, kMainView = 33199, kPageSetup = 32818,
                   kSaveAsPdf = 34106, kSaveAsWave = 34112, kSaveMusicXmlAndOpen = 32925;
// The base's 50 % zoom command.
constexpr uint32_t kZoom50 = 40278;
// Program settings: the page set-up re-applied for printing, and printing in colour.
constexpr int32_t kPrintPageSetupSetting = 52, kPrintColoursSetting = 1539;
// Document setting: rehearsal marks as letters.
constexpr int32_t kRehearsalLettersSetting = 8224;
// The tool-box layouts of the main frame: the score's and print preview's.
constexpr int kScoreLayout = 1, kPreviewLayout = 4;
// Messages: a print job that failed, a PDF that could not be written; the name of an untitled score.
constexpr uint32_t kPrintFailedMessage = 61497, kPdfFailedMessage = 61498, kUnnamedScore = 63527;
// The save dialogs' filters.
constexpr uint32_t kMusicXmlFilter = 96, kWaveFilter = 97;
// Saving playback as WAVE: the caption, the warning about the default MIDI output and its check box; the
// program setting that keeps the warning; the main window's "Midi &Devices..." command.
constexpr uint32_t kWaveCaption = 63067, kWaveWarning = 24765, kDoNotShowAgain = 63070;
constexpr int32_t kWaveWarningSetting = 1827;
constexpr uint32_t kMidiDevices = 22433;
// Page units per inch.
constexpr double kPageUnitsPerInch = 9144.0;

CMainFrame* MainFrameOf(QWidget* view) {
    if (auto* frame = qobject_cast<CMainFrame*>(view->window()))
        return frame;
    CQuillora4App* app = CQuillora4App::GetApp();
    return app != nullptr ? app->GetMainFrame() : nullptr;
}

// The print dialog over the printer: true to print, with the page range the user chose inside info's.
bool AskPrintDialog(QPrinter& printer, CQuillora4View::SPrintInfo& info, QWidget* parent) {
    const int answer = RunDialogRequest([&] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::Dialog;
            question.caption = "Print";
            question.buttons = {"Print", "Cancel"};
            return answerer->Answer(question).button;
        }
        printer.setFromTo(info.minPage, info.maxPage);
        QPrintDialog dialog(&printer, parent);
        dialog.setMinMax(info.minPage, info.maxPage);
        if (dialog.exec() != QDialog::Accepted)
            return 2;
        if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
            info.minPage = std::clamp(printer.fromPage(), info.minPage, info.maxPage);
            info.maxPage = std::clamp(printer.toPage(), info.minPage, info.maxPage);
        }
        return 1;
    });
    return answer == 1;
}

// The PDF output that the preferences choose: the application's, or the program's own PDF output where
// there is no application (tests).
std::unique_ptr<QPrinter> CreatePdfPrinter() {
    if (CQuillora4App* app = CQuillora4App::GetApp())
        return app->CreatePdfPrinterDC();
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    return printer;
}

// Save as .WAV (34112): the warning about the default MIDI output (while setting 1827 keeps it), the file
// name, then the recording through the sampled-sound player when it is the open output, else the offline
// conversion.
void SaveAsWave(CQuillora4View* view) {
    CQuillora4Doc* document = view->GetScoreDocument();
    if (document == nullptr)
        return;
    const bool player = GetNativeSoundsPlayer() != nullptr;
    IPropertiesOwner* settings = view->GetProgramSettings();
    if (!player && settings != nullptr && settings->GetSettingBool(kWaveWarningSetting)) {
        CCheckedMessageBox box(view);
        const int answer = box.ShowIds(kWaveCaption, kWaveWarning, kDoNotShowAgain,
                                       MessageBoxStyle::YesNo | MessageBoxStyle::IconQuestion, 0);
        if (box.GetCheckState() != 0)
            settings->SetSettingBool(kWaveWarningSetting, false);
        if (answer == MessageBoxResult::Yes) {
            if (CMainFrame* frame = MainFrameOf(view))
                frame->PostCommand(kMidiDevices);
            return;
        }
    }
    const std::string path = AskSaveFilePath(ProposeWaveName(*document), LoadString(kWaveFilter), "wav");
    if (path.empty())
        return;
    if (player)
        RecordPlaybackToWave(*document, path);
    else
        ConvertPlaybackToWave(*document, path);
}

} // namespace

double CQuillora4View::PrintZoom(int dpiX, int dpiY) {
    return std::min(dpiX, dpiY) * 0.97 * 100.0 / kPageUnitsPerInch;
}

void CQuillora4View::AddPrintCommands() {
    // The commands run on the score pane; the image pane hands them to its twin.
    auto scorePane = [this] {
        CQuillora4View* twin = GetTwin();
        return IsImagePane() && twin != nullptr ? twin : this;
    };
    auto ready = [this](CCmdUI& ui) { return EnableIfEditable(ui); };
    AddCommand(
        kPrint, [scorePane] { scorePane()->OnFilePrint(); },
        [this, ready](CCmdUI& ui) {
            if (ready(ui) && m_editor->GetScore()->GetPageCount() == 0)
                ui.Disable("The score has no pages");
        });
    AddCommand(
        kPrintPreview, [scorePane] { scorePane()->EnterPrintPreview(); },
        [scorePane, ready](CCmdUI& ui) {
            if (ready(ui) && scorePane()->m_previewState != nullptr)
                ui.Disable("The print preview is shown");
        });
    AddCommand(
        kMainView, [scorePane] { scorePane()->RestoreMainView(); },
        [scorePane, ready](CCmdUI& ui) {
            if (ready(ui) && scorePane()->m_previewState == nullptr)
                ui.Disable("The main view is shown");
        });
    AddCommand(
        kPageSetup, [scorePane] { scorePane()->OnPageSetup(); }, ready);
    AddCommand(
        kSaveAsPdf, [scorePane] { scorePane()->OnSaveAsPdf(); }, ready);
    AddCommand(
        kSaveAsWave, [scorePane] { SaveAsWave(scorePane()); }, ready);
    AddCommand(
        kSaveMusicXmlAndOpen, [scorePane] { scorePane()->OnSaveMusicXmlAndOpen(); },
        [ready](CCmdUI& ui) {
            if (ready(ui) && !CQuillora4App::CanOpenWithDesktop())
                ui.Disable("Needs the desktop's default applications (xdg-open is not installed)");
        });
}

// ---- The print job

bool CQuillora4View::OnPreparePrinting(SPrintInfo& info) {
    CQuillora4Doc* document = GetScoreDocument();
    const CScore* score = document != nullptr ? document->GetScore() : nullptr;
    if (score == nullptr || score->GetPageCount() == 0)
        return false;
    info.minPage = 1;
    info.maxPage = score->GetPageCount();
    const bool landscape = score->GetPage(0)->GetTemplate().orientation == CPageTemplate::kLandscape;
    if (CQuillora4App* app = CQuillora4App::GetApp())
        app->SetPrinterOrientation(landscape);
    if (m_printingToPdf) {
        if (m_pdfPrinter == nullptr)
            m_pdfPrinter = CreatePdfPrinter();
        if (m_pdfPrinter == nullptr) {
            MessageBoxText(LoadString(kPdfFailedMessage), "",
                           MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
            return false;
        }
        m_jobPrinter = m_pdfPrinter.get();
        info.direct = true;
    } else {
        CQuillora4App* app = CQuillora4App::GetApp();
        m_jobPrinter = m_printTarget != nullptr ? m_printTarget
                       : app != nullptr         ? &app->GetPrinter()
                                                : nullptr;
        if (m_jobPrinter == nullptr)
            return false;
    }
    m_jobPrinter->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // The framework's step: the print dialog, unless the job prints every page at once.
    if (!info.direct && !AskPrintDialog(*m_jobPrinter, info, this)) {
        m_jobPrinter = nullptr;
        return false;
    }
    return true;
}

void CQuillora4View::OnBeginPrinting(IDrawContext& dc, const SPrintInfo& info) {
    (void)info;
    CQuillora4Doc* document = GetScoreDocument();
    CScore* score = document != nullptr ? document->GetScore() : nullptr;
    if (score == nullptr)
        return;
    // The Hand alone, so that no editing marks are drawn.
    CPaletteManager& palette = GetToolPalette();
    m_savedToolMode = palette.GetToolMode();
    palette.SetToolMode(CPaletteManager::ModeHand);
    score->Relayout(nullptr);
    m_printPainter = std::make_unique<CScorePainter>(&score->GetTextStyles());
    m_printPainter->SetDocument(score->GetDocument());
    m_printPainter->SetProgramSettings(GetProgramSettings());
    const int dpiX = m_jobPrinter != nullptr ? m_jobPrinter->logicalDpiX() : dc.GetDpi();
    const int dpiY = m_jobPrinter != nullptr ? m_jobPrinter->logicalDpiY() : dc.GetDpi();
    m_printPainter->SetZoom(PrintZoom(dpiX, dpiY));
    // Every page at the origin of the sheet.
    score->CollectPageLayouts(*m_printPainter, kLayoutSingle);
}

void CQuillora4View::OnPrint(IDrawContext& dc, const SPrintInfo& info) {
    CQuillora4Doc* document = GetScoreDocument();
    const CScore* score = document != nullptr ? document->GetScore() : nullptr;
    const int index = info.currentPage - 1;
    if (score == nullptr || m_printPainter == nullptr || index < 0 || index >= score->GetPageCount())
        return;
    const IPropertiesOwner* settings = GetProgramSettings();
    const bool colours = settings != nullptr && settings->GetPreferenceBool(kPrintColoursSetting);
    m_printPainter->Begin(&dc, !colours, true);
    m_printPainter->SetRehearsalLetters(GetDocumentSettingInt(kRehearsalLettersSetting) == 1);
    score->GetPage(index)->Draw(*m_printPainter, index, false);
    m_printPainter->End();
}

void CQuillora4View::OnEndPrinting() {
    m_printPainter.reset();
    GetToolPalette().SetToolMode(m_savedToolMode);
    CQuillora4Doc* document = GetScoreDocument();
    if (CScore* score = document != nullptr ? document->GetScore() : nullptr)
        score->Relayout(nullptr);
}

bool CQuillora4View::PrintPages(QPrinter& printer, SPrintInfo& info) {
    if (info.maxPage < info.minPage)
        return false;
    QPrinter* previous = m_jobPrinter;
    m_jobPrinter = &printer;
    QPainter painter;
    bool printed = painter.begin(&printer);
    if (printed) {
        {
            CQtDrawContext dc(painter, true);
            OnBeginPrinting(dc, info);
            for (int page = info.minPage; page <= info.maxPage; ++page) {
                // A printer that fails mid-job ends it; the pages already sent stay sent.
                if ((page > info.minPage && !printer.newPage()) ||
                    printer.printerState() == QPrinter::Error) {
                    printed = false;
                    break;
                }
                info.currentPage = page;
                OnPrint(dc, info);
            }
            OnEndPrinting();
        }
        printed = painter.end() && printed && printer.printerState() != QPrinter::Error;
    }
    m_jobPrinter = previous;
    return printed;
}

bool CQuillora4View::RunPrintCommand() {
    CQuillora4Doc* document = GetScoreDocument();
    if (document == nullptr || m_editor == nullptr || !IsScoreReady())
        return false;
    // The page set-up chosen for the print is taken back afterwards, so the score is left as it was whether
    // the print succeeds or not.
    const IPropertiesOwner* settings = GetProgramSettings();
    const bool pageSetUp = settings != nullptr && settings->GetPreferenceBool(kPrintPageSetupSetting);
    const int position = pageSetUp ? document->GetHistory().CountUndoable() : 0;
    if (pageSetUp)
        RunPageSetup(true);
    SPrintInfo info;
    const bool prepared = OnPreparePrinting(info);
    const bool printed = prepared && PrintPages(*m_jobPrinter, info);
    m_jobPrinter = nullptr;
    if (pageSetUp)
        document->EndPrintLayout(position);
    if (prepared && !printed && !m_printingToPdf)
        MessageBoxText(LoadString(kPrintFailedMessage), "",
                       MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
    UpdateAllViews();
    return printed;
}

void CQuillora4View::OnFilePrint() {
    RunPrintCommand();
}

// ---- Print preview

void CQuillora4View::EnterPrintPreview() {
    if (IsImagePane()) {
        if (CQuillora4View* twin = GetTwin(); twin != this)
            twin->EnterPrintPreview();
        return;
    }
    CScore* score = m_editor != nullptr ? m_editor->GetScore() : nullptr;
    if (score == nullptr || !IsScoreReady())
        return;
    CPaletteManager& palette = GetToolPalette();
    // A preview that is already shown keeps the state it saved of the main view.
    if (m_previewState == nullptr) {
        auto state = std::make_unique<SPreviewState>();
        if (CZudSplitter* splitter = GetSplitter(); splitter != nullptr && splitter->GetPaneCount() == 2) {
            const QList<int> sizes = splitter->sizes();
            state->splitSize = sizes.isEmpty() ? 0 : std::max(sizes.front(), 1);
            splitter->RemoveImagePane();
        }
        state->zoom = GetZoom();
        state->layoutMode = score->GetViewArrangement();
        state->toolMode = palette.GetToolMode();
        state->currentTool = palette.GetCurrentTool();
        GetScrollPosition(state->scrollX, state->scrollY);
        state->reopenScanView = false;
        m_previewState = std::move(state);
    }
    if (CMainFrame* frame = MainFrameOf(this))
        frame->SwitchDockLayout(kPreviewLayout, false);
    for (QWidget* widget = parentWidget(); widget != nullptr; widget = widget->parentWidget()) {
        if (auto* zud = qobject_cast<CZudFrame*>(widget)) {
            zud->showMaximized();
            break;
        }
    }
    OnZoomCommand(kZoom50);
    score->SetViewArrangement(0);
    palette.SetToolMode(CPaletteManager::ModeHand);
    RefreshCursor();
    m_backBuffer = QImage();
    UpdateAllViews();
    OnActivateView(true);
}

void CQuillora4View::RestoreMainView() {
    if (IsImagePane()) {
        if (CQuillora4View* twin = GetTwin(); twin != this)
            twin->RestoreMainView();
        return;
    }
    if (CMainFrame* frame = MainFrameOf(this))
        frame->SwitchDockLayout(kScoreLayout, true);
    CScore* score = m_editor != nullptr ? m_editor->GetScore() : nullptr;
    if (m_previewState != nullptr && score != nullptr) {
        const SPreviewState state = *m_previewState;
        if (CZudSplitter* splitter = GetSplitter();
            splitter != nullptr && state.splitSize > 0 && splitter->GetPaneCount() < 2)
            splitter->Split(state.splitSize);
        score->SetViewArrangement(state.layoutMode);
        SetZoom(state.zoom);
        UpdateAllViews();
        GetToolPalette().SetToolMode(state.toolMode);
        RefreshCursor();
        ScrollTo(state.scrollX, state.scrollY);
        CZoomWnd* window = CZoomWnd::Get();
        if (state.reopenScanView && window != nullptr && !window->isVisible())
            OnScanViewCommand(kScanShowHide);
    }
    const uint32_t toolMode =
        m_previewState != nullptr ? m_previewState->toolMode : GetToolPalette().GetToolMode();
    m_previewState.reset();
    m_backBuffer = QImage();
    update();
    OnActivateView(true);
    // Activation and the new image pane may touch the mode bits: the saved word comes back whole.
    GetToolPalette().SetToolMode(toolMode);
    RefreshCursor();
}

void CQuillora4View::OnPageSetup() {
    if (m_editor == nullptr || !IsScoreReady())
        return;
    RunPageSetup(false);
}

void CQuillora4View::RunPageSetup(bool modeless) {
    EnterPrintPreview();
    SnapshotAsRecognised();
    const bool closed = m_editor->PageSetup(modeless);
    UpdateAllViews();
    CheckScanView();
    // After Apply the preview stays, showing the pages as they are now.
    if (closed)
        RestoreMainView();
}

void CQuillora4View::ShowActivationState() {
    CMainFrame* frame = MainFrameOf(this);
    if (frame == nullptr)
        return;
    CQuillora4Doc* document = GetScoreDocument();
    const CScore* score = document != nullptr ? document->GetScore() : nullptr;
    if (score != nullptr) {
        if (CQLStatusBar* bar = frame->GetStatusBar()) {
            bar->SetPagingMode(score->GetViewArrangement());
            bar->Refresh();
        }
    }
    // The tool boxes ask this view for their state; Print Preview answers disabled while it is shown.
    frame->UpdateToolBoxes();
}

// ---- Save as PDF

void CQuillora4View::OnSaveAsPdf() {
    CQuillora4Doc* document = GetScoreDocument();
    IPropertiesOwner* settings = GetProgramSettings();
    if (document == nullptr || settings == nullptr || !IsScoreReady())
        return;
    CQuillora4App* app = CQuillora4App::GetApp();
    // None of the three PDF printer drivers exists here: only another printer (the program's own PDF output
    // or one the user named) can print.
    const CConfigPDFExportModel::Installed installed{};
    if (app != nullptr)
        app->DetectPdfPrinters();
    if (!CConfigPDFExportModel::IsUsable(settings->GetPreferenceInt(CConfigPDFExportModel::kPreferenceDriver),
                                         installed)) {
        CConfigPDFExportDlg dialog(*settings, installed, this);
        dialog.DoModal();
        if (app != nullptr)
            app->DetectPdfPrinters();
        if (!CConfigPDFExportModel::IsUsable(
                settings->GetPreferenceInt(CConfigPDFExportModel::kPreferenceDriver), installed))
            return;
    }
    m_pdfPrinter = CreatePdfPrinter();
    if (m_pdfPrinter == nullptr) {
        MessageBoxText(LoadString(kPdfFailedMessage), "",
                       MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
        return;
    }
    // The program's own output writes the file the user names, beside it first and renamed over it when the
    // whole score is written; a printer of the system makes its file itself.
    std::unique_ptr<CSafeSave> save;
    if (m_pdfPrinter->outputFormat() == QPrinter::PdfFormat) {
        std::filesystem::path proposed = document->GetPathName().empty()
                                             ? std::filesystem::path(document->GetTitle())
                                             : std::filesystem::path(document->GetPathName());
        proposed.replace_extension(".pdf");
        const std::string path = AskSaveFilePath(proposed.string(), "PDF Files (*.pdf)", "pdf");
        if (path.empty()) {
            m_pdfPrinter.reset();
            return;
        }
        save = std::make_unique<CSafeSave>(std::filesystem::path(path));
        if (!save->IsReady()) {
            m_pdfPrinter.reset();
            MessageBoxText(LoadString(kPdfFailedMessage), "",
                           MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
            return;
        }
        m_pdfPrinter->setOutputFileName(QString::fromStdString(save->TempPath().string()));
    }
    m_printingToPdf = true;
    bool done = RunPrintCommand();
    m_printingToPdf = false;
    // The PDF output finishes its file when it is destroyed at the latest.
    m_pdfPrinter.reset();
    if (done && save != nullptr)
        done = save->Commit();
    if (!done)
        MessageBoxText(LoadString(kPdfFailedMessage), "",
                       MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
}

// ---- Save and Open MusicXML file

std::string CQuillora4View::ProposeMusicXmlName() const {
    CQuillora4Doc* document = GetScoreDocument();
    if (document == nullptr)
        return {};
    std::string name = document->GetPathName();
    if (name.empty() && document->GetScore() != nullptr && !document->GetScore()->GetTitle().empty()) {
        // The title comes from a file: a separator in it must not lead the name into another folder.
        std::string title = document->GetScore()->GetTitle();
        std::replace(title.begin(), title.end(), '/', '_');
        std::replace(title.begin(), title.end(), '\\', '_');
        name = title + ".xml";
    }
    if (name.empty())
        name = LoadString(kUnnamedScore);
    // Only the file name's extension goes: a dot in a folder's name stays.
    return std::filesystem::path(name).replace_extension().string();
}

void CQuillora4View::OnSaveMusicXmlAndOpen() {
    CQuillora4Doc* document = GetScoreDocument();
    if (document == nullptr || !IsScoreReady())
        return;
    const std::string path = AskSaveFilePath(ProposeMusicXmlName(), LoadString(kMusicXmlFilter), "xml");
    if (path.empty())
        return;
    // A failing export reports its own errors; the file is then not opened.
    if (!document->ExportMusicXml(path))
        return;
    CQuillora4App::OpenWithDesktop(path);
}
