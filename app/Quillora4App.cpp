#include "app/Quillora4App.h"

#include <QAbstractEventDispatcher>
#include <QFontDatabase>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPrinter>
#include <filesystem>
#include <fstream>

#include "app/AutosaveState.h"
#include "app/ChildFrame.h"
#include "app/CommandIds.h"
#include "app/Document.h"
#include "app/MainFrame.h"
#include "app/PreferencesHost.h"
#include "app/Quillora4Doc.h"
#include "app/SingleInstance.h"
#include "app/Splash.h"
#include "app/View.h"
#include "image/SourcePageFile.h"
#include "midi/model/MidiClipboard.h"
#include "midi/model/MidiParams.h"
#include "midi/playback/sampler/NativeSoundsPlayer.h"
#include "platform/DesktopRegistration.h"
#include "platform/MessageBox.h"
#include "platform/NamedSettings.h"
#include "platform/ProfileStore.h"
#include "platform/ProgressDlg.h"
#include "platform/SafeSave.h"
#include "platform/ShellUtilities.h"
#include "platform/SourcePageReader.h"
#include "platform/StringTable.h"
#include "platform/qt/IniProfileStore.h"
#include "platform/qt/ProgressWindow.h"
#include "platform/qt/QtShell.h"
#include "platform/qt/QtUiRequests.h"
#include "platform/qt/WindowPlacement.h"
#include "recognition/classifiers/Sagacor.h"
#include "score/instruments/InstrumentFiles.h"
#include "score/instruments/InstrumentSets.h"
#include "score/model/NotePreview.h"
#include "ui/instruments/InstrumentSettingsDialog.h"
#include "ui/score/PasteManager.h"

namespace fs = std::filesystem;

namespace {

// The main window's request to offer the next recovery file.
constexpr uint32_t kRecoveryRequest = 0x805;

CQuillora4App* g_app = nullptr;

// The sample pages shipped in the program folder's "samples" folder.
constexpr const char* kSampleFiles[] = {"Sample Page 1.tif", "Sample Page 2.tif", "Sample Page 3.tif",
                                        "Sample Page 4.tif", "Sample Page 5.tif"};

std::string ExecutablePath() {
    return QCoreApplication::applicationFilePath().toStdString();
}

// Registers score files with the user's desktop (never the system's folders), so a .zud file opened from a
// file manager starts this program: the type from the score template's text, files starting with "ZUD ",
// the entry's name from string 57344 and the icon the program ships.
void RegisterScoreTypeWithDesktop() {
    SDesktopFileType type;
    if (!DescribeDesktopFileType(LoadString(129), "ZUD ", type))
        return;
    const SDesktopProgram program{LoadString(57344), "quillora", ExecutablePath(),
                                  GetProgramPath("desktop/quillora.svg")};
    RegisterDesktopFileType(program, type, GetUserDataHome());
}

} // namespace

CQuillora4App::CQuillora4App(int& argc, char** argv)
    : QApplication(argc, argv), m_midiClipboard(std::make_unique<CMidiClipboard>()) {
    setApplicationName("Quillora");
    setOrganizationName("Brenhold");
    // The main window's recovery request: one recovery file per request.
    CCmdTarget::AddCommand(kRecoveryRequest, [] { CQuillora4Doc::RecoverAutosave(); });
    CCmdTarget::AddCommand(Command::Recognize, [this] { OnRecognize(); });
    AddApplicationCommands();
    CCmdTarget::AddCommand(Command::ProgramPreferences, [this] { OnProgramPreferences(); });
}

int CQuillora4App::OnProgramPreferences(int32_t startPage) {
    return ShowDialog({}, false, startPage);
}

void CQuillora4App::OnPreferencesApplied() {
    if (m_mainFrame == nullptr)
        return;
    if (CView* view = m_mainFrame->GetActiveView())
        if (auto* document = dynamic_cast<CQuillora4Doc*>(view->GetDocument()))
            document->OnPreferencesChanged();
    WriteIntegrationKey();
    m_mainFrame->update();
}

void CQuillora4App::OnRecognize() {
    // The new score document sees the mode bit and recognises its score from page images.
    SetModeFlag(ModeRecognize);
    if (CMultiDocTemplate* scoreTemplate = GetTemplate(ScoreTemplate))
        scoreTemplate->OpenDocumentFile(std::string(), true);
    ClearModeFlag(ModeRecognize);
}

void CQuillora4App::OnNewMidi(bool midiInput) {
    // The new document of the MIDI template sees the mode bits; they are cleared whatever became of it.
    SetModeFlag(ModeMidiDocument | (midiInput ? uint32_t(ModeMidiInput) : 0u));
    if (CMultiDocTemplate* midiTemplate = GetTemplate(MidiTemplate))
        midiTemplate->OpenDocumentFile(std::string(), true);
    ClearModeFlag(ModeMidiDocument | ModeMidiInput);
}

CPasteManager& CQuillora4App::GetPasteManager() {
    if (m_pasteManager == nullptr)
        m_pasteManager = std::make_unique<CPasteManager>();
    return *m_pasteManager;
}

CQuillora4App::~CQuillora4App() {
    // Without ExitInstance (a failed start, tests) playback still ends before the windows it posts to.
    DeletePlaybackObjects();
    m_midiClipboard.reset();
    delete m_splash;
    delete m_mainFrame;
    m_mainFrame = nullptr;
    m_midiViewTemplates.fill(nullptr);
    for (auto& docTemplate : m_templates)
        docTemplate.reset();
    if (g_app == this)
        g_app = nullptr;
    if (GetMidiProgramSettings() == this)
        SetMidiProgramSettings(nullptr);
    SetMessageBoxPresenter(nullptr);
    if (GetPropertiesDialogHost() == m_preferencesHost.get())
        SetPropertiesDialogHost(nullptr);
    if (GetUiRequestDispatcher() == m_dispatcher.get())
        SetUiRequestDispatcher(nullptr);
    CProgressDlg::SetWindowFactory(nullptr);
    if (GetAppProfile() == GetProfileStore())
        SetAppProfile(nullptr);
}

CQuillora4App* CQuillora4App::GetApp() {
    return g_app;
}

void CQuillora4App::SetInstanceServerPath(const QString& path) {
    m_serverPath = path;
}

void CQuillora4App::SetTemplateClasses(ETemplate which, CMultiDocTemplate::DocumentFactory document,
                                       CMultiDocTemplate::FrameFactory frame,
                                       CMultiDocTemplate::ViewFactory view) {
    m_templateClasses[size_t(which)] = {std::move(document), std::move(frame), std::move(view)};
}

bool CQuillora4App::InitInstance() {
    // 1. The platform services: requests to this thread, message boxes and progress windows.
    m_dispatcher = std::make_unique<CQtUiRequestDispatcher>();
    SetUiRequestDispatcher(m_dispatcher.get());
    m_presenter = std::make_unique<CQtMessageBoxPresenter>();
    SetMessageBoxPresenter(m_presenter.get());
    m_preferencesHost = std::make_unique<CPreferencesHost>(*this);
    SetPropertiesDialogHost(m_preferencesHost.get());
    m_progressWindows = std::make_unique<CQtProgressWindowFactory>();
    CProgressDlg::SetWindowFactory(m_progressWindows.get());
    // Scores read the scanned pages they were recognised from through the image library.
    SetSourcePageReader(&ReadSourcePageImage);
    installEventFilter(this);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &CQuillora4App::RunIdleHandlers);
    // 2. The program folder.
    const std::string programFolder = GetProgramFolder();
    // 3. The splash window.
    ShowSplash();
    // 4. The profile: the INI file under the maker's folder.
    if (m_profileOverride != nullptr) {
        SetProfileStore(m_profileOverride);
    } else {
        m_iniProfile = std::make_unique<CIniProfileStore>(CIniProfileStore::GetDefaultPath());
        SetProfileStore(m_iniProfile.get());
    }
    SetAppProfile(GetProfileStore());
    // 5. The music font.
    CheckMusicFont();
    // 6. First-run set-up: nothing to do on Linux.
    // 7. The recent-file list.
    m_recentFiles.Load(GetProfileStore());
    // 8. The process-wide application pointer.
    g_app = this;
    // The MIDI event columns read their display switches from here.
    SetMidiProgramSettings(this);
    // 9. PDF printer drivers.
    DetectPdfPrinters();
    // 10. Program preferences with their layout, then program settings.
    std::vector<std::string> fontFamilies;
    ListFontFamilies(fontFamilies);
    // Setting 1824 proposes an installed sample player's plug-in unless the caller searches otherwise.
    RegisterProgramSettings(*this, m_pluginSearch ? m_pluginSearch : PluginSearchFunction(FindDefaultPlugins),
                            {}, fontFamilies);
    // 11. The symbol classifier library; its data folder is only recorded, the tables are compiled in.
    m_classifierFolder = programFolder + "sagacor";
    StartSymbolClassifier();
    // 12. Sample files.
    InstallSampleFiles();
    // 13. The integration value.
    WriteIntegrationKey();
    // 14. The per-user data folder.
    CreateDirectories(GetUserDataPath(""));
    // 15. Cursors.
    if (!CheckCursors())
        MessageBoxId(166, 0, MessageBoxStyle::IconExclamation);
    // 16. Document templates and the score file type.
    RegisterTemplates();
    // 17, 18. The main window; a running instance takes the command line instead.
    if (!CreateMainFrame())
        return false;
    // 19-22. Playback, instrument names, MIDI devices and MIDI echo.
    CreatePlaybackController();
    LoadCustomInstrumentNames();
    InstallInstrumentSettingsDialog();
    CreateMidiDeviceManager();
    if (GetSettingBool(1429))
        StartMidiEcho();
    // 23. The command line.
    if (!ProcessCommandLine())
        return false;
    // 24. The splash window closes.
    CloseSplash();
    // 25. The main window appears and takes dropped files.
    m_mainFrame->show();
    // The window frame is known once the window is shown: the stored rectangle, which includes it, is
    // applied again so the frame lands where it was.
    RestoreWindowRect(NamedSetting::MainWindowRect, m_mainFrame);
    m_mainFrame->activateWindow();
    // 26. The run counter.
    CountRun();
    // 27. The scanner.
    ProbeScanner();
    // 28. The outside notation program: not registered on Linux.
    m_finaleCommand.clear();
    // 29, 30. The recovery prompt, or the task window and the Quick Reference prompt.
    if (!PostRecoveryPromptIfNeeded() && !m_commandLineSwitch) {
        if (GetPreferenceBool(67))
            m_mainFrame->PostCommand(Command::ShowTaskWindow);
        m_mainFrame->PostCommand(Command::QuickReferencePrompt);
    }
    // 31.
    return true;
}

bool CQuillora4App::PostRecoveryPromptIfNeeded() {
    if (m_mainFrame == nullptr || !CAutosaveState::HasAutosaveFiles())
        return false;
    m_mainFrame->PostCommand(kRecoveryRequest);
    return true;
}

int CQuillora4App::ExitInstance() {
    DeletePlaybackObjects();
    m_recentFiles.Save(GetProfileStore());
    if (m_iniProfile)
        m_iniProfile->Flush();
    return 0;
}

bool CQuillora4App::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // No exception leaves an event handler: the user is told and the loop goes on.
        MessageBoxId(1176, 0, MessageBoxStyle::Ok | MessageBoxStyle::IconHand);
        return true;
    }
}

bool CQuillora4App::eventFilter(QObject* watched, QEvent* event) {
    if (RoutePlaybackMessage(watched, event))
        return true;
    return QApplication::eventFilter(watched, event);
}

int CQuillora4App::RequestMessageBox(const std::string& text, const std::string& caption) {
    return RequestOkCancel(text, caption);
}

void CQuillora4App::RunIdleHandlers() {
    if (m_inIdle)
        return;
    m_inIdle = true;
    if (m_mainFrame != nullptr)
        m_mainFrame->UpdateToolBoxes();
    for (const auto& handler : m_idleHandlers)
        handler();
    m_inIdle = false;
}

void CQuillora4App::StartSymbolClassifier() {
    sagacor::Initialize(m_classifierFolder);
}

void CQuillora4App::CheckMusicFont() {
    // The newest VelmorNN.ttf in the program's fonts folder is loaded as an application font; nothing is
    // installed. Message 105 when version 11 is not the one found.
    const std::string folder = GetProgramPath("fonts/");
    int version = 11;
    for (; version >= 1; --version) {
        char name[32];
        std::snprintf(name, sizeof name, "Velmor%02d.ttf", version);
        std::error_code ec;
        if (fs::is_regular_file(folder + name, ec)) {
            QFontDatabase::addApplicationFont(QString::fromStdString(folder + name));
            break;
        }
    }
    char face[32];
    std::snprintf(face, sizeof face, "Velmor%02d", std::max(version, 1));
    m_musicFontFace = face;
    if (version != 11)
        MessageBoxId(105, 0, MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
}

void CQuillora4App::InstallSampleFiles() {
    const std::string documents = GetMyDocumentsPath();
    if (documents.empty())
        return;
    const fs::path target = fs::path(documents) / LoadString(63539);
    std::error_code ec;
    fs::create_directories(target, ec);
    for (const char* name : kSampleFiles) {
        const fs::path destination = target / name;
        const fs::path source = fs::path(GetProgramPath("samples/")) / name;
        if (fs::exists(destination, ec) || !fs::is_regular_file(source, ec))
            continue;
        std::ifstream in(source, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.bad() && !bytes.empty())
            WriteFileSafely(destination, bytes.data(), bytes.size()); // a failed copy leaves nothing behind
    }
}

void CQuillora4App::WriteIntegrationKey() {
    if (IProfileStore* profile = GetProfileStore())
        profile->WriteString("QLLite", "Run", GetPreferenceBool(69) ? ExecutablePath() : "---");
}

bool CQuillora4App::CheckCursors() {
    // The program's own cursors are pictures compiled in as resources; each must load, or the views fall back
    // to the standard cursors and the user is told. The score editor's tool cursors join this list with the
    // editor; none is in the program yet.
    static const std::vector<const char*> kCursorResources;
    for (const char* resource : kCursorResources)
        if (QPixmap(QString::fromUtf8(resource)).isNull())
            return false;
    return true;
}

void CQuillora4App::RegisterTemplates() {
    const uint32_t strings[3] = {129, 20753, 130};
    for (size_t i = 0; i < 3; ++i) {
        const SClasses& classes = m_templateClasses[i];
        // The score template also opens parts of open scores as documents of their own.
        if (i == 0)
            m_templates[i] = std::make_unique<CQuilloraMultiDocTemplate>(strings[i], classes.document,
                                                                         classes.frame, classes.view);
        else
            m_templates[i] = std::make_unique<CMultiExtDocTemplate>(strings[i], classes.document,
                                                                    classes.frame, classes.view);
        m_templates[i]->SetKindBit(1u << i);
        if (i == 0) {
            RegisterFileType(129, 1, nullptr, ExecutablePath());
            if (GetPreferenceBool(71)) // "Open .zud files from the desktop with Quillora"
                RegisterScoreTypeWithDesktop();
        }
    }
    // MIDI views open in windows of the MIDI document template; it has the overview, the other kinds have
    // none.
    m_midiViewTemplates.fill(nullptr);
    m_midiViewTemplates[2] = m_templates[MidiTemplate].get();
}

bool CQuillora4App::CreateMainFrame() {
    m_instance = std::make_unique<CSingleInstance>(m_serverPath);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    if (m_instance->HandOver(arguments)) {
        m_handedOver = true;
        return false; // the running instance took the command line
    }
    m_instance->Listen();
    connect(m_instance.get(), &CSingleInstance::Activated, this, [this] {
        if (m_mainFrame == nullptr)
            return;
        if (m_mainFrame->isMinimized())
            m_mainFrame->showNormal();
        m_mainFrame->raise();
        m_mainFrame->activateWindow();
    });
    connect(m_instance.get(), &CSingleInstance::ArgumentReceived, this, &CQuillora4App::OnArgumentReceived);
    m_mainFrame = new CMainFrame(this, this);
    m_mainFrame->SetRecentFileSource([this] { return m_recentFiles.GetFiles(); });
    connect(m_mainFrame, &CMainFrame::FilesDropped, this, [this](const QStringList& paths) {
        for (const QString& path : paths)
            OpenDocumentFile(path.toStdString());
    });
    return true;
}

void CQuillora4App::OnArgumentReceived(const QString& argument) {
    // Exactly "-r" or "-s", or the path of a file; other options are ignored and nothing is executed.
    if (argument == "-r" || argument == "-s") {
        OpenDocumentFile(argument.toStdString());
        return;
    }
    if (argument.isEmpty() || argument.startsWith('-'))
        return;
    std::error_code ec;
    if (fs::is_regular_file(argument.toStdString(), ec))
        OpenDocumentFile(argument.toStdString());
}

CSplash* CQuillora4App::GetSplash() const {
    return m_splash;
}

bool CQuillora4App::WantsSplash() const {
    if (m_splashTimer != nullptr)
        return true;
    if (GetUiAnswerer() != nullptr || platformName() == QLatin1String("offscreen"))
        return false;
    return !QCoreApplication::arguments().contains(QStringLiteral("-s"));
}

void CQuillora4App::ShowSplash() {
    if (m_splash != nullptr || !WantsSplash())
        return;
    m_splash = new CSplash(m_splashTimer);
    m_splash->Open();
    // Painted now: the event loop does not run until start-up has finished.
    m_splash->repaint();
    processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CQuillora4App::CloseSplash() {
    if (m_splash != nullptr)
        m_splash->Close();
}

bool CQuillora4App::ProcessCommandLine() {
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    if (arguments.size() == 1 && (arguments[0] == "-r" || arguments[0] == "-s")) {
        m_commandLineSwitch = true;
        m_mainFrame->PostCommand(arguments[0] == "-r" ? Command::Recognize : Command::Acquire);
        return true;
    }
    for (const QString& argument : arguments) {
        if (argument.startsWith('-'))
            continue; // an unknown option
        if (OpenDocumentFile(CSingleInstance::StripQuotes(argument).toStdString()) == nullptr)
            return false; // the open showed its own message
    }
    return true;
}

void CQuillora4App::CountRun() {
    const int32_t runs = GetSettingInt(146);
    const bool firstRun = runs == 0;
    const int32_t count = runs + 1;
    SetSettingInt(146, count);
    if (count % 1000 == 0) {
        MessageBoxText(LoadString(57349, std::to_string(count)), "",
                       MessageBoxStyle::Ok | MessageBoxStyle::IconAsterisk);
        ShowStartupAboutBox();
    } else if (firstRun) {
        ShowStartupAboutBox();
    }
}

CMultiDocTemplate* CQuillora4App::FindTemplateForFile(const std::string& path,
                                                      CDocument*& openDocument) const {
    openDocument = nullptr;
    for (const auto& docTemplate : m_templates) {
        if (!docTemplate)
            continue;
        CDocument* match = nullptr;
        const int confidence = docTemplate->MatchDocType(path, match);
        if (confidence == CMultiDocTemplate::kYesAlreadyOpen ||
            confidence == CMultiDocTemplate::kYesAttemptNative) {
            openDocument = match;
            return docTemplate.get();
        }
    }
    return m_templates[0].get();
}

CDocument* CQuillora4App::OpenDocumentFile(const std::string& name) {
    if (name == "-r" || name == "-s") {
        if (m_mainFrame != nullptr)
            m_mainFrame->PostCommand(name == "-r" ? Command::Recognize : Command::Acquire);
        return nullptr;
    }
    CDocument* open = nullptr;
    CMultiDocTemplate* docTemplate = FindTemplateForFile(name, open);
    if (docTemplate == nullptr)
        return nullptr;
    if (open != nullptr) {
        if (open->IsModified()) {
            const std::string text = LoadString(26, open->GetPathName());
            if (MessageBoxText(text, "", MessageBoxStyle::YesNo) == MessageBoxResult::Yes) {
                open->OnCloseDocument(); // reloaded below
            } else {
                if (!open->GetViews().empty())
                    if (CChildFrame* frame = open->GetViews().front()->GetParentFrame())
                        if (QMdiArea* area = frame->mdiArea())
                            area->setActiveSubWindow(frame);
                if (m_mainFrame != nullptr)
                    m_mainFrame->activateWindow();
                return open;
            }
        } else {
            // Open and unmodified: a further window on it.
            return docTemplate->CreateNewFrame(open) != nullptr ? open : nullptr;
        }
    }
    CDocument* document = docTemplate->OpenDocumentFile(name, true);
    if (document != nullptr && !TestModeFlag(ModeNoUserInteraction) && !name.empty()) {
        m_recentFiles.Add(document->GetPathName());
        m_recentFiles.Save(GetProfileStore());
    }
    return document;
}

void CQuillora4App::LoadCustomInstrumentNames() {
    SetInstrumentMessageSink([](const std::string& text) {
        MessageBoxText(text, {}, MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
    });
    LoadCustomNamesAtStartup(this);
}
