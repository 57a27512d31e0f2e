// The application's own commands (creating and opening documents, print set-up, display units, help files
// and web pages, the CD writer and the PDF printer commands) and the small utilities other parts of the
// program use to find templates, documents and views.
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>
#include <filesystem>

#include "app/ChildFrame.h"
#include "app/CommandIds.h"
#include "app/Document.h"
#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "app/View.h"
#include "platform/MessageBox.h"
#include "platform/ShellUtilities.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "platform/qt/QtShell.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/TaskDlg.h"

namespace fs = std::filesystem;

namespace {

// The open dialog's filters (resource 64), numbered from 1 as setting 177 keeps them.
struct SOpenFilter {
    const char* description;
    const char* patterns;
};
constexpr SOpenFilter kOpenFilters[] = {
    {"Quillora Files", "*.zud"},
    {"MIDI Files", "*.rmi *.mid *.midi"},
    {"Image Files", "*.tif *.tiff *.pdf *.bmp"},
    {"NIFFs", "*.nif"},
    {"Music XML", "*.xml *.musicxml *.mxl"},
    {"All Readable Files", "*.zud *.rmi *.mid *.midi *.tif *.tiff *.pdf *.bmp *.nif *.xml *.musicxml *.mxl"},
};
constexpr int kFilterMidi = 2, kFilterImages = 3, kFilterAllReadable = 6;

// Settings of the open dialog: the filter, the last document, and the folders of scores, MIDI files and
// images.
constexpr int32_t kSettingOpenFilter = 177, kSettingLastDocument = 265;
constexpr int32_t kSettingScoreFolder = 266, kSettingMidiFolder = 267, kSettingImageFolder = 268;
// Display settings: time as measure/beat/tick (0) or ticks (1); velocity as 0-127 (1) or a percentage (0).
constexpr int32_t kSettingTimeDisplay = 1282, kSettingVelocityDisplay = 1283;
// The PDF printer preference (4: the printer named by 8337) and the Recycle palettes preference.
constexpr int32_t kPreferencePdfPrinter = 8336, kPreferencePdfPrinterName = 8337;

// The name under which the program's own PDF output stands in the PDF printer choice.
constexpr const char* kBuiltInPdfOutput = "Quillora PDF";

// Strings of the help rows and messages.
constexpr uint32_t kStringWebSite = 63027, kStringOnlineQuickReference = 64216, kStringManualOnline = 1178,
                   kStringUpdates = 63042, kStringQuickReferencePdf = 64215, kStringPlayerPdf = 64214;
// The manual's file names in the program folder.
constexpr uint32_t kStringManualFile = 1177, kStringManualFileAlternative = 1202;
constexpr uint32_t kStringCdWriterMissing = 47340, kStringPdfBuiltIn = 47341, kStringSelectFolder = 24621;

std::function<bool(const std::string&)> g_desktopOpener;

bool FolderExists(const std::string& path) {
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

} // namespace

void CQuillora4App::SetDesktopOpener(std::function<bool(const std::string&)> opener) {
    g_desktopOpener = std::move(opener);
}

bool CQuillora4App::CanOpenWithDesktop() {
    return g_desktopOpener || !QStandardPaths::findExecutable("xdg-open").isEmpty();
}

bool CQuillora4App::OpenWithDesktop(const std::string& target) {
    if (g_desktopOpener)
        return g_desktopOpener(target);
    // The desktop's default application, started with an argument list: no shell reads the address or path.
    return QProcess::startDetached("xdg-open", {QString::fromStdString(target)});
}

void CQuillora4App::AddApplicationCommands() {
    // A new score document, which asks for its score in the New Score dialog.
    CCmdTarget::AddCommand(Command::FileNew, [this] {
        if (CMultiDocTemplate* scoreTemplate = GetTemplate(ScoreTemplate))
            scoreTemplate->OpenDocumentFile(std::string(), true);
    });
    CCmdTarget::AddCommand(Command::FileOpen, [this] { OnFileOpen(); });
    CCmdTarget::AddCommand(Command::NewMidi, [this] { OnNewMidi(false); });
    CCmdTarget::AddCommand(Command::MidiInput, [this] { OnNewMidi(true); });
    CCmdTarget::AddCommand(Command::OpenFile, [this] { OpenWithFilter(kFilterAllReadable); });
    CCmdTarget::AddCommand(Command::TaskOpenImage, [this] { OpenWithFilter(kFilterImages); });
    CCmdTarget::AddCommand(
        Command::TaskOpenLast, [this] { OpenDocumentFile(GetSettingString(kSettingLastDocument)); },
        [this](CCmdUI& ui) {
            if (GetSettingString(kSettingLastDocument).empty())
                ui.Disable("No document was opened before");
        });
    // The task window's "MIDI to ZUD": the MIDI file chosen opens, and its first MIDI view asks for the
    // conversion. When no view took the request (the dialog was cancelled, the file failed), it is dropped,
    // so that a later MIDI window does not convert unasked.
    CCmdTarget::AddCommand(Command::TaskOpenMidi, [this] {
        SetModeFlag(ModeOpenMidiShortcut);
        OpenWithFilter(kFilterMidi);
        ClearModeFlag(ModeOpenMidiShortcut);
    });
    // Acquire, Select Scanner and the choice of the scan dialog (Quillora4AppScan.cpp).
    AddScanCommands();
    CCmdTarget::AddCommand(Command::PrintSetup, [this] { OnPrintSetup(); });
    for (size_t i = 0; i < CRecentFileList::kSize; ++i) {
        CCmdTarget::AddCommand(
            Command::RecentFile1 + uint32_t(i), [this, i] { OpenRecentFile(i); },
            [this, i](CCmdUI& ui) { ui.Enable(i < m_recentFiles.GetFiles().size()); });
    }

    // Display units of the MIDI views: each row sets its setting, updates every document and shows a check
    // mark while its value is the one in force.
    struct SDisplayRow {
        uint32_t id;
        int32_t setting;
        int32_t value;
    };
    static constexpr SDisplayRow kDisplayRows[] = {
        {Command::TimeAsMeasureBeatTick, kSettingTimeDisplay, 0},
        {Command::TimeAsTicks, kSettingTimeDisplay, 1},
        {Command::VelocityAs127, kSettingVelocityDisplay, 1},
        {Command::VelocityAsPercent, kSettingVelocityDisplay, 0},
    };
    for (const SDisplayRow& row : kDisplayRows) {
        CCmdTarget::AddCommand(
            row.id,
            [this, row] {
                if (GetSettingInt(row.setting) == row.value)
                    return;
                SetSettingInt(row.setting, row.value);
                UpdateAllDocuments(0, nullptr);
            },
            [this, row](CCmdUI& ui) { ui.SetCheck(GetSettingInt(row.setting) == row.value ? 1 : 0); });
    }

    // Help: web pages through the desktop's browser, guides from the program folder.
    for (const auto& [id, stringId] : {std::pair{Command::WebSite, kStringWebSite},
                                       std::pair{Command::OnlineQuickReference, kStringOnlineQuickReference},
                                       std::pair{Command::ManualOnline, kStringManualOnline},
                                       std::pair{Command::CheckForUpdates, kStringUpdates}}) {
        CCmdTarget::AddCommand(
            id, [this, stringId = stringId] { OpenResourceLink(stringId); },
            [](CCmdUI& ui) {
                if (!CanOpenWithDesktop())
                    ui.Disable("Needs a web browser (xdg-open is not installed)");
            });
    }
    for (const auto& [id, stringId] : {std::pair{Command::OpenQuickReference, kStringQuickReferencePdf},
                                       std::pair{Command::PlayerGuide, kStringPlayerPdf}}) {
        CCmdTarget::AddCommand(
            id, [this, stringId = stringId] { OpenProgramFile(stringId); },
            [stringId = stringId](CCmdUI& ui) {
                std::error_code error;
                if (!fs::is_regular_file(GetProgramPath(LoadString(stringId)), error))
                    ui.Disable("Not installed: " + LoadString(stringId));
                else if (!CanOpenWithDesktop())
                    ui.Disable("Needs a PDF viewer (xdg-open is not installed)");
            });
    }
    CCmdTarget::AddCommand(Command::About, [this] {
        CAboutDlg dialog(false, m_mainFrame);
        dialog.DoModal();
    });
    CCmdTarget::AddCommand(Command::DownloadManual, [this] {
        CDownloadManualDlg dialog(m_mainFrame);
        dialog.DoModal();
    });
    // The manual from the program folder under either of its names; when neither is there, where to put it.
    CCmdTarget::AddCommand(Command::UsingQuillora, [this] {
        if (!OpenProgramFile(kStringManualFile) && !OpenProgramFile(kStringManualFileAlternative))
            ShowManualNotFound();
    });

    CCmdTarget::AddCommand(Command::CdWriter, [] {
        MessageBoxId(kStringCdWriterMissing, 0, MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
    });
    // PDF output is the program's own: the installer rows install nothing, they choose it and say so.
    for (uint32_t id : {Command::InstallCutePdf, Command::InstallPdf995, Command::InstallPdfCreator}) {
        CCmdTarget::AddCommand(id, [this] {
            SetPreferenceInt(kPreferencePdfPrinter, 4);
            SetPreferenceString(kPreferencePdfPrinterName, kBuiltInPdfOutput);
            MessageBoxId(kStringPdfBuiltIn, 0, MessageBoxStyle::Ok | MessageBoxStyle::IconAsterisk);
        });
    }
}

void CQuillora4App::ShowStartupAboutBox() {
    CAboutDlg dialog(true, m_mainFrame);
    dialog.DoModal();
}

int64_t CQuillora4App::GetSecondsSinceStart() const {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_startTime)
        .count();
}

void CQuillora4App::OnFileOpen() {
    OpenWithFilter(0);
}

void CQuillora4App::OpenWithFilter(int filter) {
    CloseTaskWindow();
    // The task window's rows show their own filter; the plain Open the one used last.
    if (filter > 0) {
        SetSettingInt(kSettingOpenFilter, filter);
        SetModeFlag(ModeShortcutOpen);
    }
    const std::vector<std::string> paths = AskOpenFileNames();
    for (const std::string& path : paths)
        OpenDocumentFile(path); // each failure is reported by its document; the rest still open
}

std::vector<std::string> CQuillora4App::AskOpenFileNames() {
    ClearModeFlag(ModeShortcutOpen);
    int filter = GetSettingInt(kSettingOpenFilter);
    if (filter < 1 || filter > int(std::size(kOpenFilters)))
        filter = kFilterAllReadable;
    const uint32_t viewKind = GetActiveViewKind(7);
    std::string folder = GetSettingString(viewKind == 4   ? kSettingImageFolder
                                          : viewKind == 2 ? kSettingMidiFolder
                                                          : kSettingScoreFolder);
    // Shift and Ctrl held together: the user picks the starting folder first.
    const Qt::KeyboardModifiers modifiers = QGuiApplication::queryKeyboardModifiers();
    if ((modifiers & Qt::ShiftModifier) && (modifiers & Qt::ControlModifier)) {
        QApplication::beep();
        std::string chosen = folder;
        if (BrowseForFolder(kStringSelectFolder, chosen) == 1)
            folder = chosen;
    }
    if (!FolderExists(folder))
        folder.clear();

    SUiQuestion question;
    question.kind = SUiQuestion::OpenFileChooser;
    question.path = folder;
    question.filter = filter - 1;
    for (const SOpenFilter& entry : kOpenFilters)
        question.filters.push_back(std::string(entry.description) + " (" + entry.patterns + ")");
    SUiAnswer answer;
    RunDialogRequest([&] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            answer = answerer->Answer(question);
            return 0;
        }
        QFileDialog dialog(m_mainFrame, QString(), QString::fromStdString(question.path));
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        QStringList filters;
        for (const std::string& text : question.filters)
            filters.push_back(QString::fromStdString(text));
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters[question.filter]);
        if (dialog.exec() != QDialog::Accepted) {
            answer.button = MessageBoxResult::Cancel;
            return 0;
        }
        answer.button = MessageBoxResult::Ok;
        answer.filter = int(filters.indexOf(dialog.selectedNameFilter()));
        for (const QString& file : dialog.selectedFiles())
            answer.paths.push_back(file.toStdString());
        return 0;
    });
    if (answer.button != MessageBoxResult::Ok)
        return {};
    // The next plain Open shows every readable file, whatever filter was used this time.
    SetSettingInt(kSettingOpenFilter, kFilterAllReadable);
    return answer.paths;
}

void CQuillora4App::OpenRecentFile(size_t index) {
    const std::vector<std::string>& files = m_recentFiles.GetFiles();
    if (index >= files.size())
        return;
    const std::string path = files[index];
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        // A file that is gone leaves the list, as the user is told.
        MessageBoxText(LoadString(47313, path), "", MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
        m_recentFiles.Remove(path);
        m_recentFiles.Save(GetProfileStore());
        return;
    }
    OpenDocumentFile(path);
}

QPrinter& CQuillora4App::GetPrinter() {
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>();
    return *m_printer;
}

void CQuillora4App::OnPrintSetup() {
    RunDialogRequest([this] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::PageSetup;
            return answerer->Answer(question).button;
        }
        QPageSetupDialog dialog(&GetPrinter(), m_mainFrame);
        return dialog.exec() == QDialog::Accepted ? 1 : 2;
    });
}

void CQuillora4App::SetPrinterOrientation(bool landscape) {
    GetPrinter().setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

void CQuillora4App::DetectPdfPrinters() {
    // CutePDF Writer, PDF995 and PDFCreator have no counterpart here, so none of them is ever found; a
    // printer the user named stays chosen while it is installed.
    if (GetPreferenceInt(kPreferencePdfPrinter) == 4) {
        const std::string name = GetPreferenceString(kPreferencePdfPrinterName);
        if (name == kBuiltInPdfOutput)
            return;
        for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
            if (!name.empty() && info.printerName().toStdString() == name)
                return;
    }
    SetPreferenceInt(kPreferencePdfPrinter, 4);
    SetPreferenceString(kPreferencePdfPrinterName, kBuiltInPdfOutput);
}

std::unique_ptr<QPrinter> CQuillora4App::CreatePdfPrinterDC() {
    std::string name;
    switch (GetPreferenceInt(kPreferencePdfPrinter)) {
    case 1:
        name = "CutePDF Writer";
        break;
    case 2:
        name = "PDF995";
        break;
    case 3:
        name = "PDFCreator";
        break;
    case 4:
        name = GetPreferenceString(kPreferencePdfPrinterName);
        break;
    default:
        return nullptr;
    }
    if (name == kBuiltInPdfOutput) {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setPageLayout(GetPrinter().pageLayout());
        return printer;
    }
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
        if (info.printerName().toStdString() == name) {
            auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
            printer->setPageLayout(GetPrinter().pageLayout());
            return printer;
        }
    }
    return nullptr;
}

std::vector<std::string> CQuillora4App::FillPrinterList() {
    // The program's own PDF output stands first: it is always there.
    std::vector<std::string> names{kBuiltInPdfOutput};
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        names.push_back(name.toStdString());
    return names;
}

bool CQuillora4App::ReadRegistryString(const std::string&, const std::string&, const std::string&,
                                       std::string*) {
    // There is no registry on this system: nothing is read.
    return false;
}

CMultiDocTemplate* CQuillora4App::GetDocTemplateByKind(uint32_t kindMask) const {
    for (size_t i = 0; i < m_templates.size(); ++i)
        if ((kindMask & (1u << i)) != 0)
            return m_templates[i].get();
    return nullptr;
}

int CQuillora4App::CountDocuments(uint32_t kindMask) const {
    int count = 0;
    for (size_t i = 0; i < m_templates.size(); ++i)
        if ((kindMask & (1u << i)) != 0 && m_templates[i])
            count += int(m_templates[i]->GetDocuments().size());
    return count;
}

CView* CQuillora4App::GetActiveView() const {
    return m_mainFrame != nullptr ? m_mainFrame->GetActiveView() : nullptr;
}

uint32_t CQuillora4App::GetActiveViewKind(uint32_t kindMask) const {
    CView* view = GetActiveView();
    CDocument* document = view != nullptr ? view->GetDocument() : nullptr;
    if (document == nullptr || document->GetDocTemplate() == nullptr)
        return 0;
    // A view is of its document's template: score, MIDI or image.
    return kindMask & document->GetDocTemplate()->GetKindBit();
}

void CQuillora4App::UpdateAllDocuments(intptr_t hint, void* object) {
    for (const auto& docTemplate : m_templates) {
        if (!docTemplate)
            continue;
        for (const std::unique_ptr<CDocument>& document : docTemplate->GetDocuments())
            document->UpdateAllViews(nullptr, hint, object);
    }
}

bool CQuillora4App::OpenProgramFile(uint32_t stringId) {
    const std::string path = GetProgramPath(LoadString(stringId));
    std::error_code error;
    if (LoadString(stringId).empty() || !fs::is_regular_file(path, error))
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    OpenWithDesktop(path);
    QApplication::restoreOverrideCursor();
    return true;
}

void CQuillora4App::OpenResourceLink(uint32_t stringId) {
    const std::string link = LoadString(stringId);
    if (link.empty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    OpenWithDesktop(link); // a start that fails is not reported: the command simply ends
    QApplication::restoreOverrideCursor();
}

QMenu* CQuillora4App::FindMenuContaining(QMenu* menu, uint32_t commandId) {
    if (menu == nullptr)
        return nullptr;
    for (QAction* action : menu->actions()) {
        if (QMenu* submenu = action->menu()) {
            if (QMenu* found = FindMenuContaining(submenu, commandId))
                return found;
        } else if (!action->isSeparator() && action->data().toUInt() == commandId) {
            return menu;
        }
    }
    return nullptr;
}
