#pragma once

#include <QApplication>
#include <QPointer>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/CmdTarget.h"
#include "app/DocTemplate.h"
#include "app/RecentFileList.h"
#include "platform/MessageTarget.h"
#include "score/model/ProgramSettings.h"
#include "score/model/PropertiesOwner.h"

class CDocument;
class CIniProfileStore;
class CView;
class QMenu;
class QPrinter;
class CMainFrame;
class CPreferencesHost;
class CQtMessageBoxPresenter;
class CQtProgressWindowFactory;
class CQtUiRequestDispatcher;
class CSingleInstance;
class CSplash;
class ISplashTimer;
class CPasteManager;
class CScanPages;
struct PageImage;
class CMidiClipboard;
class INotePreview;

// The one application object: Qt's application, the store of the program's settings and preferences, and the
// last stop of the command route. InitInstance runs the start-up sequence; OpenDocumentFile opens a file by
// name; the event delivery catches every exception and shows message 1176.
class CQuillora4App : public QApplication, public IPropertiesOwner, public CCmdTarget {
    Q_OBJECT
public:
    // Mode flags: the code that starts an action sets its bit; the code that consumes it clears it.
    enum EModeFlag : uint32_t {
        ModeRecognize = 0x1,
        ModeFromMidi = 0x2,
        ModeShortcutOpen = 0x4,
        ModeGoToPane = 0x300,
        ModeNoUserInteraction = 0x400,
        ModeScannerPresent = 0x1000,
        ModeRecovery = 0x10000,
        ModeMidiDocument = 0x20000,
        ModeMidiInput = 0x40000,
        ModeOpenMidiShortcut = 0x80000,
    };
    static constexpr uint32_t kDefinedModeFlags =
        0x1 | 0x2 | 0x4 | 0x300 | 0x400 | 0x1000 | 0x10000 | 0x20000 | 0x40000 | 0x80000;
    enum ETemplate { ScoreTemplate, MidiTemplate, ImageTemplate };

    CQuillora4App(int& argc, char** argv);
    ~CQuillora4App() override;

    // Before InitInstance: the profile to use in place of the INI file, the single-instance socket path, the
    // plug-in search for setting 1824, and the classes of a template (the document issues fill them).
    void SetProfileOverride(IProfileStore* profile) { m_profileOverride = profile; }
    void SetInstanceServerPath(const QString& path);
    void SetPluginSearch(PluginSearchFunction search) { m_pluginSearch = std::move(search); }
    // The message targets playback makes (its hidden window, listeners); empty: the Qt backend.
    void SetMessageTargetOverride(MessageTargetFactory factory) { m_messageTargets = std::move(factory); }
    void SetTemplateClasses(ETemplate which, CMultiDocTemplate::DocumentFactory document,
                            CMultiDocTemplate::FrameFactory frame, CMultiDocTemplate::ViewFactory view);

    // The start-up sequence; false ends the program before the event loop.
    bool InitInstance();
    int ExitInstance();
    bool notify(QObject* receiver, QEvent* event) override;

    // Opens a file by name: "-r" and "-s" post their commands; otherwise the template that claims the file,
    // asking first when the document is open and modified.
    CDocument* OpenDocumentFile(const std::string& name);
    CMultiDocTemplate* FindTemplateForFile(const std::string& path, CDocument*& openDocument) const;
    CMultiDocTemplate* GetTemplate(ETemplate which) const { return m_templates[size_t(which)].get(); }
    // The template that opens MIDI views of a kind (0 piano roll, 1 event list, 2 overview, 3 karaoke) in
    // windows of their own: only the overview has one, the MIDI document template. Null for the others.
    CMultiDocTemplate* GetMidiViewTemplate(int kind) const {
        return kind >= 0 && kind < int(m_midiViewTemplates.size()) ? m_midiViewTemplates[size_t(kind)]
                                                                   : nullptr;
    }

    CMainFrame* GetMainFrame() const { return m_mainFrame; }
    static CQuillora4App* GetApp();
    // Whether the running application works without user interaction (an export request, a jukebox piece):
    // then documents show no messages and leave the user's settings alone.
    static bool IsQuietRun() {
        const CQuillora4App* app = GetApp();
        return app && app->TestModeFlag(ModeNoUserInteraction);
    }
    // The program's score clipboard, made on first use and kept until the program ends.
    CPasteManager& GetPasteManager();

    uint32_t GetModeFlags() const { return m_modeFlags; }
    void SetModeFlag(uint32_t flag) { m_modeFlags |= flag & kDefinedModeFlags; }
    // Clearing a bit that no mode uses changes nothing.
    void ClearModeFlag(uint32_t flag) { m_modeFlags &= ~(flag & kDefinedModeFlags); }
    bool TestModeFlag(uint32_t flag) const { return (m_modeFlags & flag) != 0; }

    // A function run each time the event queue has emptied; later subsystems add theirs.
    void AddIdleHandler(std::function<void()> handler) { m_idleHandlers.push_back(std::move(handler)); }
    // The key stages of the event filter; true consumes the event. Keys go to the computer-keyboard player
    // while it plays a drum kit, then to the step-time keypad while one is open. (The engine's messages reach
    // the playback controller through its own message target.)
    virtual bool RoutePlaybackMessage(QObject* receiver, QEvent* event);
    // The Recognize command (32863): a new score document made by recognition.
    void OnRecognize();
    // New MIDI (32923): a new MIDI document with one empty track. MIDI Input (32913): the same, its track
    // armed for recording.
    void OnNewMidi(bool midiInput);
    // Program Preferences (35023): the program's preferences dialog, at the page whose caption has the string
    // id startPage (0: the first page). Answers the dialog's result.
    int OnProgramPreferences(int32_t startPage = 0);
    // After Apply of a preferences dialog: the main frame's current score document re-applies its settings,
    // the integration value that follows preference 69 is written again and the main window repainted.
    void OnPreferencesApplied();
    // Scanning (Quillora4AppScan.cpp). Acquire (32867): the device list first while setting 215 asks for it,
    // then the quick scan when bit value 0x8 of setting 208 is set, else the Scan dialog and the choice of
    // what becomes of its pages.
    void OnAcquire();
    // Pages scanned one by one with the device's own options, each checked for its resolution, until the
    // user saves them, opens them in the image editor or gives them up.
    void QuickScan();
    // The quick scan's check of a page just scanned: the page is brought to the slots' normal form, its
    // resolution to dots per inch, and when its staff spacing asks for another resolution the "Improper
    // Resolution" box offers Reset. False when Reset was chosen (the page is to be scanned again).
    bool CheckQuickScanPage(PageImage** slot);
    // The choice after a scan (with "Scan Next Page" when offered and a slot is free): 1 the pages were
    // saved and recognition started, 1024 they were opened in an image document, 1025 the next page is
    // wanted, 2 they were given up. A save that was cancelled or failed asks again; the pages stay meanwhile.
    int ChooseForScannedPages(CScanPages& pages, bool offerNextPage);
    enum EScanSave { ScanSaveDone, ScanSaveCancelled, ScanSaveFailed };
    // The pages as one multi-page TIFF (the file and its format asked for, Group 4 first): every page is
    // written as a 1-bit page with ink as set bits, into a temporary file that replaces the target when all
    // were written. Saved: the slots are emptied, the file joins the recent files and becomes the file the
    // next recognition reads, which starts at once with recognise set. Cancelled or failed (a message says
    // so): the pages stay in their slots.
    EScanSave SaveScannedPages(CScanPages& pages, bool recognise);
    // A new image document with the pages taken from their slots (at most 32), shown in the image
    // arrangement and marked modified. Null without pages.
    CDocument* OpenScannedPagesInImageEditor(CScanPages& pages);
    // A worker's OK/Cancel question with texts (answered 1 or 2).
    static int RequestMessageBox(const std::string& text, const std::string& caption);

    // The application's commands (New, Open and the task window's open rows, Print Setup, the recent files,
    // display units, help, the CD writer and the PDF printer rows).
    void OnFileOpen();
    // The open dialog with the filter given (1 to 6; 0 keeps the remembered one), then every chosen file
    // opened in order.
    void OpenWithFilter(int filter);
    // Asks for files to open: filter from setting 177, folder by the active view; empty when cancelled.
    std::vector<std::string> AskOpenFileNames();
    void OpenRecentFile(size_t index);
    void OnPrintSetup();

    // Utilities. Kind masks: bit value 1 the score template, 2 the MIDI template, 4 the image template.
    CMultiDocTemplate* GetDocTemplateByKind(uint32_t kindMask) const;
    int CountDocuments(uint32_t kindMask) const;
    // The active view's kind (1 score, 4 image, 2 MIDI) restricted to the mask; 0 without an active view.
    uint32_t GetActiveViewKind(uint32_t kindMask) const;
    void UpdateAllDocuments(intptr_t hint, void* object);
    CView* GetActiveView() const;
    // Opens the program folder's file that the string names with the desktop's default application; false
    // when there is no such file.
    bool OpenProgramFile(uint32_t stringId);
    // Opens the address the string holds in the desktop's browser.
    void OpenResourceLink(uint32_t stringId);
    // The menu, or one of its submenus, that holds the command; null when none does.
    static QMenu* FindMenuContaining(QMenu* menu, uint32_t commandId);
    // The application's printer settings, which print set-up edits and printing starts from.
    QPrinter& GetPrinter();
    void SetPrinterOrientation(bool landscape);
    // The PDF output that preference 8336 chooses (the program's own, or a printer of that name); null when
    // no such printer exists.
    std::unique_ptr<QPrinter> CreatePdfPrinterDC();
    // Looks for the PDF printer drivers among the installed printers. None of them exists here: the
    // program's own PDF output is the installed one, chosen as "another printer" (preference 8336 = 4 with
    // 8337 naming it) unless the user named a printer of the system.
    virtual void DetectPdfPrinters();
    // The names of the PDF outputs to choose from: the program's own first, then every printer.
    static std::vector<std::string> FillPrinterList();
    // There is no registry here: always false.
    static bool ReadRegistryString(const std::string& root, const std::string& key, const std::string& name,
                                   std::string* value);
    // Files and addresses open through the desktop's default application (xdg-open, with an argument list);
    // tests install an opener in its place.
    static void SetDesktopOpener(std::function<bool(const std::string&)> opener);
    static bool CanOpenWithDesktop();
    static bool OpenWithDesktop(const std::string& target);
    // The clock the splash closes by; null (the default) uses a Qt timer. A test that sets one sees the
    // splash even though it otherwise never shows in tests.
    void SetSplashTimer(ISplashTimer* timer) { m_splashTimer = timer; }
    // The splash window while it is open; null before, after and when it was not shown.
    CSplash* GetSplash() const;
    // Whether start-up shows the splash: not with "-s", and not in tests (an answerer installed, or the
    // offscreen platform), unless a test set a splash clock.
    bool WantsSplash() const;
    // True when this start handed its command line to a running program (InitInstance then answers false).
    bool HandedOver() const { return m_handedOver; }

    const std::string& GetMusicFontFace() const { return m_musicFontFace; }
    CRecentFileList& GetRecentFileList() { return m_recentFiles; }
    CSingleInstance* GetSingleInstance() const { return m_instance.get(); }
    bool StartedWithSwitch() const { return m_commandLineSwitch; }
    // Whole seconds since this run started (the about box's running time adds those of earlier runs).
    int64_t GetSecondsSinceStart() const;
    // The one MIDI clipboard of the process, made at start-up and destroyed at exit.
    CMidiClipboard* GetMidiClipboard() const { return m_midiClipboard.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Start-up steps that belong to subsystems built later: they do nothing until those subsystems fill them.
    // 20. The instrument names the user chose (setting 147); damaged instrument files are reported in a box.
    virtual void LoadCustomInstrumentNames();
    // 3 and 24. The splash window (see WantsSplash) opens and closes.
    virtual void ShowSplash();
    virtual void CloseSplash();
    // 19, 21, 22 (Quillora4AppPlayback.cpp). The playback controller with the program's message target,
    // the engine loaded for it, the note preview and the step keypad installed; the device manager; echo.
    virtual void CreatePlaybackController();
    virtual void CreateMidiDeviceManager();
    virtual void StartMidiEcho();
    // Exit: the controller, the device manager and the keyboard player are deleted, then the engine unloaded.
    void DeletePlaybackObjects();
    // 26. The about box in its start-up form, closing itself after 15 seconds.
    virtual void ShowStartupAboutBox();
    // 27. The scanner: the scanning layer's Qt host is installed and, when the scanner library starts, mode
    // flag 0x1000 enables Acquire and Select Scanner.
    virtual void ProbeScanner();
    // With a recovery file in the autosave folder, posts the recovery request (0x805) and answers true.
    virtual bool PostRecoveryPromptIfNeeded();

private:
    void CheckMusicFont();
    // Records the classifier library's data folder (the nets' tables are compiled in; nothing is read there).
    void StartSymbolClassifier();
    void InstallSampleFiles();
    void WriteIntegrationKey();
    bool CheckCursors();
    void RegisterTemplates();
    bool CreateMainFrame();
    bool ProcessCommandLine();
    void CountRun();
    void OnArgumentReceived(const QString& argument);
    void RunIdleHandlers();
    void AddApplicationCommands();
    void AddScanCommands();
    // The save dialog of scanned pages: the path chosen (empty on Cancel) and the filter (0 uncompressed, 1
    // Group 4).
    std::string AskScanSavePath(int& filter);

    uint32_t m_modeFlags = 0;
    std::chrono::steady_clock::time_point m_startTime = std::chrono::steady_clock::now();
    std::string m_finaleCommand;
    std::string m_musicFontFace;
    std::string m_classifierFolder;
    bool m_commandLineSwitch = false;
    IProfileStore* m_profileOverride = nullptr;
    std::unique_ptr<CIniProfileStore> m_iniProfile;
    PluginSearchFunction m_pluginSearch;
    CRecentFileList m_recentFiles;
    std::array<std::unique_ptr<CMultiDocTemplate>, 3> m_templates;
    std::array<CMultiDocTemplate*, 4> m_midiViewTemplates{};
    struct SClasses {
        CMultiDocTemplate::DocumentFactory document;
        CMultiDocTemplate::FrameFactory frame;
        CMultiDocTemplate::ViewFactory view;
    };
    std::array<SClasses, 3> m_templateClasses;
    CMainFrame* m_mainFrame = nullptr;
    std::unique_ptr<CSingleInstance> m_instance;
    QString m_serverPath;
    std::unique_ptr<CQtUiRequestDispatcher> m_dispatcher;
    std::unique_ptr<CQtMessageBoxPresenter> m_presenter;
    std::unique_ptr<CPreferencesHost> m_preferencesHost;
    std::unique_ptr<CQtProgressWindowFactory> m_progressWindows;
    std::vector<std::function<void()>> m_idleHandlers;
    bool m_inIdle = false;
    bool m_handedOver = false;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<CPasteManager> m_pasteManager;
    ISplashTimer* m_splashTimer = nullptr;
    QPointer<CSplash> m_splash;
    std::unique_ptr<CMidiClipboard> m_midiClipboard;
    std::unique_ptr<INotePreview> m_notePreview;
    MessageTargetFactory m_messageTargets;
    // The key event routed last (its address, time and type), so that its way up the widgets routes it once.
    const QEvent* m_lastRoutedKey = nullptr;
    uint64_t m_lastRoutedKeyTime = 0;
    int m_lastRoutedKeyType = 0;
};
