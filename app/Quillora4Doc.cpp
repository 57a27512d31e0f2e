#include "app/Quillora4Doc.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/CommandIds.h"
#include "app/DocTemplate.h"
#include "app/DocumentWave.h"
#include "app/FlagRestorer.h"
#include "app/MainFrame.h"
#include "app/MiniConsole.h"
#include "app/Quillora4App.h"
#include "exchange/musicxml/MusicXmlExport.h"
#include "midi/conversion/MidiConversion.h"
#include "midi/files/MidiFileReader.h"
#include "midi/files/MidiFileWriter.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiHints.h"
#include "midi/model/MidiInstrumentList.h"
#include "platform/MessageBox.h"
#include "platform/ProgressDlg.h"
#include "platform/ShellUtilities.h"
#include "platform/StringTable.h"
#include "platform/UiRequests.h"
#include "platform/qt/QtDrawContext.h"
#include "recognition/engine/RecogList.h"
#include "score/model/DocumentSettings.h"
#include "score/model/DurationChunk.h"
#include "score/model/ProgramSettings.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/ScoreFile.h"
#include "score/structure/Staff.h"
#include "score/structure/SystemManager.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationTransaction.h"
#include "ui/dialogs/CheckedMessageBox.h"
#include "ui/dialogs/NewZuvDlg.h"
#include "ui/midi/MidiConsoleViewProxy.h"
#include "ui/midi/MidiPlayRangeDialog.h"
#include "ui/playback/MidiConsole.h"
#include "ui/score/PaletteManager.h"
#include "ui/score/Quillora4View.h"
#include "ui/score/ScoreEditor.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRecoveryRequest = 0x805;
constexpr uint32_t kMessageCannotCreateDocument = 61700;
constexpr uint32_t kMessageRecoveryQuestion = 36;
constexpr uint32_t kMessageInvalidImages = 77;
constexpr uint32_t kStringUnnamed = 63527;        // "Unnamed.zud"
constexpr uint32_t kMessageSeparateParts = 24763; // "This ZUD contains %1 score parts.\n…"
constexpr uint32_t kCommandKaraokeView = 33134;
// The Save As filters of a score document and the save kind each chooses: ZUD, MIDI format 0 and 1,
// MusicXML, NIFF (6b), then the other NIFF flavours: 6a, arranged for Sibelius, and one 'FFIN' file.
constexpr uint32_t kScoreFilters[] = {47331, 47332, 47333, 47334, 47335, 47336, 47337, 47338};
constexpr int kScoreFilterKinds[] = {CQuillora4Doc::SaveZud,          CQuillora4Doc::SaveMidi0,
                                     CQuillora4Doc::SaveMidi1,        CQuillora4Doc::SaveMusicXml,
                                     CQuillora4Doc::SaveNiff,         CQuillora4Doc::SaveNiff6a,
                                     CQuillora4Doc::SaveNiffSibelius, CQuillora4Doc::SaveNiffFfin};
static_assert(std::size(kScoreFilters) == std::size(kScoreFilterKinds));
// The Save As filters of a MIDI document: MIDI format 0 and format 1 (save kinds 1 and 2).
constexpr uint32_t kMidiFilters[] = {47332, 47333};
constexpr uint32_t kStringAppTitle = 57344;
constexpr uint32_t kMessageArticulations = 303; // remove or leave articulations in a MIDI file
constexpr uint32_t kButtonRemoveArticulations = 304, kButtonLeaveArticulations = 305;
constexpr uint32_t kCheckDoNotShowAgain = 30;
constexpr int32_t kPreferenceMidiArticulations = 1442, kPreferenceAskMidiArticulations = 1443;
constexpr int32_t kSettingLastMidiFolder = 267;
constexpr uint32_t kMessageCannotWriteFile = 24902; // "Cannot write the file:\n%1"
constexpr uint32_t kMessageMidiOpenError = 313, kCaptionMidiFile = 314, kMessageAtPosition = 315;

// This run's answer to the recovery question: 0 not asked, 6 Yes, 7 No.
int g_recoveryAnswer = 0;

CQuillora4App* App() {
    return CQuillora4App::GetApp();
}

// The extension of a file name in lower case: the text after its last dot, empty without a dot.
std::string LowerExtension(const std::string& path) {
    const std::string name = GetFileNameOfPath(path);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

} // namespace

CQuillora4Doc::CQuillora4Doc()
    : IPropertiesOwner(App() ? App()->GetProfileStore() : nullptr),
      m_autosave(App(), [this](const std::string& path) {
          // A document being loaded is left alone; a failed copy is ignored and editing goes on.
          if (!m_busy)
              SaveRecoveryCopy(path);
      }) {
    m_history.SetOwner(this);
    m_instruments = std::make_unique<CMidiInstrumentList>(&m_idCounter);
    m_instruments->SetDocument(this);
    m_transaction = std::make_unique<COperationTransaction>(this, &m_history, &m_idCounter);
    RegisterDocumentSettings(*this);
    ResetMidiConversionDefaults();
    CCmdTarget::AddCommand(Command::FileSave, [this] { OnFileSave(); });
    CCmdTarget::AddCommand(57604, [this] { OnFileSaveAs(); });
    CCmdTarget::AddUnavailableCommand(kCommandKaraokeView, "Not available in this program");
    AddInstrumentCommands();
    AddDrumPatternCommands();
    AddPlayStyleCommands();
    AddPlaybackCommands();
    AddMidiViewCommands();
    AddConsoleCommands();
    AddConversionCommands();
}

CQuillora4Doc::~CQuillora4Doc() {
    // The play-range dialog and the playback console showing this document's sequence close with it (the
    // console without offering a conversion). The palette manager captures the active document's palette
    // state at the next activation: it must not keep this one. The score goes first, then its sequence, then
    // the transaction and the instrument list the staves refer to; the autosave state (deleting its file)
    // and the history follow as members.
    if (CMidiPlayRangeDialog* dialog = CMidiPlayRangeDialog::GetInstance())
        if (m_midi && dialog->GetMidi() == m_midi.get())
            dialog->SetMidi(nullptr);
    CMidiConsole::DestroyForMidi(m_midi.get());
    CPaletteManager::Get().ForgetState(&m_paletteState);
    m_score.reset();
    m_midi.reset();
    m_transaction.reset();
    m_instruments.reset();
}

bool CQuillora4Doc::HasScore() const {
    return m_score && m_score->GetDocument() == this;
}

bool CQuillora4Doc::IsMidiDocument() const {
    return m_midi && m_midi->GetDocument() == this;
}

void CQuillora4Doc::OnAutosaveEdit() {
    if (!m_busy)
        m_autosave.OnEdit();
}

namespace {

// Velocity as modulation is a program setting: every chord of the staff makes or drops its velocity group
// as the setting now says.
void RefreshVelocityPartners(CStaff& staff) {
    for (int m = 0; m < staff.GetMeasureCount(); ++m) {
        CMeasure* measure = staff.GetMeasure(m);
        for (CMeasureChunk* chunk = measure ? measure->FindNextChunk(nullptr, 0) : nullptr; chunk;
             chunk = measure->FindNextChunk(chunk, 0)) {
            auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
            for (CDurationChunk* voice = event ? event->GetNextVoiceChunk(nullptr) : nullptr; voice;
                 voice = event->GetNextVoiceChunk(voice))
                voice->RefreshVelocityPartner();
        }
    }
}

} // namespace

void CQuillora4Doc::OnPreferencesChanged() {
    if (CScore* score = GetScore()) {
        score->RenumberMeasures();
        score->SyncMidiSystemFlags();
        score->ComputeEventTimes();
        for (int p = 0; p < score->GetPartCount(); ++p) {
            CSystemManager* grid =
                score->GetPart(p) != nullptr ? score->GetPart(p)->GetSystemManager() : nullptr;
            for (int s = 0; grid != nullptr && s < grid->GetStaffCount(); ++s)
                if (CStaff* staff = grid->GetStaff(s)) {
                    staff->Update();
                    RefreshVelocityPartners(*staff);
                }
        }
    }
    UpdateMidiPlayStyles();
    // The velocity groups made or dropped above play from here on.
    if (m_midi)
        m_midi->ApplyAllChanges(true);
    CPaletteManager::Get().SetRehearsalLetters(GetPreferenceInt(8224) == 1);
    for (CView* view : GetViews())
        if (auto* scoreView = dynamic_cast<CQuillora4View*>(view);
            scoreView != nullptr && scoreView->GetEditor())
            scoreView->GetEditor()->EnsureLayoutCurrent();
    UpdateAllViews(nullptr, 0, nullptr);
}

int CQuillora4Doc::ShowDocumentPreferences(PropertiesCommandSink sink) {
    // "Restore default" takes the values the program preferences saved under the same ids.
    return ShowDialog(std::move(sink), true, 0);
}

void CQuillora4Doc::UpdatePlaybackViews(int32_t hint, CMidiHint* data) {
    // The score views are told directly, the MIDI views (and the console) through their own entry, so each
    // view hears of a playback change once.
    const std::vector<CView*> views = GetViews();
    for (CView* view : views)
        if (dynamic_cast<CMidiView*>(view) == nullptr &&
            std::find(GetViews().begin(), GetViews().end(), view) != GetViews().end())
            view->OnUpdate(nullptr, hint, data);
    UpdateMidiViews(nullptr, hint, data);
}

void CQuillora4Doc::NotifyTransportState(int32_t notification) {
    CQuillora4App* app = App();
    CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
    if (CQLMiniConsole* console = frame != nullptr ? frame->GetMiniConsole() : nullptr)
        console->UpdateTransportState(this, notification);
}

void CQuillora4Doc::OnCloseDocument() {
    // Recording and playback stop first, so no sound and no recorder outlives the document.
    if (m_midi) {
        if (m_midi->IsRecording())
            StopRecording();
        m_midi->Stop();
        m_midi->SetPlayStartTime(-1);
    }
    ClearRecordingState();
    // The playback console's hidden view lets go of this document first.
    const std::vector<CView*> views = GetViews();
    for (CView* view : views)
        if (dynamic_cast<CMidiConsoleViewProxy*>(view) != nullptr)
            view->SetDocument(nullptr);
    CDocument::OnCloseDocument();
}

void CQuillora4Doc::OnChangedViewList() {
    CDocument::OnChangedViewList();
    // The playback console alone never keeps a document open: when its hidden view is the last view left,
    // it lets go of the document too.
    if (GetViews().size() == 1 && dynamic_cast<CMidiConsoleViewProxy*>(GetViews().front()) != nullptr) {
        GetViews().front()->SetDocument(nullptr);
        return;
    }
    // A MIDI file opened into a window shows its playback console.
    if (m_consoleWithFirstView && !GetViews().empty()) {
        m_consoleWithFirstView = false;
        ShowPlaybackConsole(true);
    }
}

void CQuillora4Doc::SetScore(std::unique_ptr<CScore> score) {
    m_score = std::move(score);
    if (m_score)
        m_score->SetDocument(this);
}

bool CQuillora4Doc::IsAutoSpacing() {
    return (CPaletteManager::Get().GetToolMode() & CPaletteManager::AutoSpacing) != 0;
}

bool CQuillora4Doc::OnNewDocument() {
    CFlagRestorer ready(m_ready, false);
    if (!CDocument::OnNewDocument())
        return false;
    CQuillora4App* app = App();
    const uint32_t modes = app ? app->GetModeFlags() : 0;
    // The recovery step opens the recovery file as a document of its own; a placeholder is never kept.
    if (modes & CQuillora4App::ModeRecovery)
        return false;
    // Recognition makes its score from page images, with automatic beaming and spacing off so that the
    // recognised layout stays as found. A score made from MIDI takes what the running conversion builds; a
    // failed or cancelled conversion leaves no document behind. A MIDI document gets an empty sequence. Any
    // other new document is a new score from the New Score dialog.
    bool fromTemplate = false;
    if (modes & CQuillora4App::ModeRecognize) {
        const bool recognised = Recognize();
        app->ClearModeFlag(CQuillora4App::ModeRecognize);
        CPaletteManager::Get().SetModeFlags(CPaletteManager::AutoBeaming | CPaletteManager::AutoSpacing, 0);
        if (!recognised)
            return false;
    } else if (modes & CQuillora4App::ModeFromMidi) {
        const bool converted = InitFromMidiConversion();
        app->ClearModeFlag(CQuillora4App::ModeFromMidi);
        if (!converted)
            return false;
    } else if (modes & CQuillora4App::ModeMidiDocument) {
        // A MIDI document holds a sequence only; MIDI input makes its new track the record target.
        InitMidiDocument((modes & CQuillora4App::ModeMidiInput) != 0);
        app->ClearModeFlag(CQuillora4App::ModeMidiDocument | CQuillora4App::ModeMidiInput);
        return true;
    } else if (!CreateScoreFromTemplate()) {
        return false;
    } else {
        fromTemplate = true;
    }

    // The new score gets its MIDI sequence and measured texts. The palette windows, whose floating places
    // would be restored here, do not exist yet.
    if (!m_midi)
        BuildMidiForScore();
    MeasureTexts();
    // A score from a template is laid out again with its measured title and composer.
    if (fromTemplate)
        m_score->Relayout(nullptr);
    return true;
}

bool CQuillora4Doc::CreateScoreFromTemplate() {
    CNewZuvDlg dialog(App());
    if (!dialog.DoModal())
        return false;
    auto score = std::make_unique<CScore>();
    std::string message;
    if (!score->CreateFromSystemTemplate(this, dialog.GetPageTemplate(), dialog.GetSettings(),
                                         dialog.GetStaffLayout(), dialog.GetPageTemplateSet(),
                                         dialog.GetTemplates(), &message)) {
        if (!CQuillora4App::IsQuietRun())
            MessageBoxText(message.empty() ? LoadString(kMessageCannotCreateDocument) : message, "",
                           MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
        return false;
    }
    SetScore(std::move(score));
    // A new score starts with the user's saved document preferences and the standard text styles.
    ResetAllToDefaults();
    ReloadAllFromProfile();
    m_score->GetTextStyles().SetDefaultStyles();
    // New scores are entered with automatic beaming and spacing on, and no tool mode chosen yet.
    constexpr uint32_t kAutoModes = CPaletteManager::AutoBeaming | CPaletteManager::AutoSpacing;
    CPaletteManager::Get().SetModeFlags(CPaletteManager::ExclusiveModes | kAutoModes, kAutoModes);
    return true;
}

bool CQuillora4Doc::OnOpenDocument(const std::string& path) {
    CFlagRestorer ready(m_ready, false);
    CQuillora4App* app = App();
    if (app && app->TestModeFlag(CQuillora4App::ModeRecovery))
        m_fromRecovery = true;
    const std::string extension = LowerExtension(path);
    if (extension == "mid" || extension == "midi" || extension == "rmi")
        return OpenMidiFile(path);
    if (extension == "nif")
        return OpenNiffFile(path);
    if (extension == "xml" || extension == "musicxml" || extension == "mxl")
        return OpenMusicXmlFile(path);
    if (extension != "zud")
        return false; // any other name fails without a message

    bool converted = false;
    std::string warning;
    if (!LoadZudFile(path, converted, warning))
        return false;
    // A document opened without user interaction (a jukebox piece, an export request) is not the user's
    // last document, and leaves the open dialog's folder and the main window's arrangement alone.
    const bool remembered = app != nullptr && !CQuillora4App::IsQuietRun();
    if (remembered) {
        app->SetSettingString(265, path);
        // Page images that could not be loaded are only reported; the score opens all the same.
        if (!m_score->PageImagesValid())
            MessageBoxId(kMessageInvalidImages, 0, MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
        // Symbols of an older file that had nowhere to go are counted in one warning.
        if (!warning.empty())
            MessageBoxText(warning, "", MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
    }
    BuildMidiForScore();
    if (remembered) {
        if (CMainFrame* frame = app->GetMainFrame())
            frame->SetViewKind(1, false);
        app->SetSettingString(266, GetFolderOfPath(path, true));
    }
    MeasureTexts();
    // The pages are laid out with the measured texts, twice, so the second pass sees the line breaks of the
    // first. Without it an opened score would show empty pages until its first edit.
    m_score->Relayout(nullptr);
    m_score->Relayout(nullptr);
    SetPathName(path);
    // A file of the older layout was converted on reading: the document differs from the file until it is
    // saved, in the current format, under the same name.
    m_convertedOnOpen = converted;
    CDocument::SetModifiedFlag(converted);
    return true;
}

bool CQuillora4Doc::OpenMidiFile(const std::string& path) {
    // The sequence stands alone, owned by this document; the reader's instruments go into the document's
    // list. A failed read keeps neither the sequence nor the instruments it made.
    // The sequence is the document's while it is read, so the model finds it through the document.
    const int instrumentsBefore = m_instruments->GetCount();
    m_midi = std::make_unique<CMidi>();
    m_midi->SetDocument(this);
    CMidiFileReader reader(path);
    if (!reader.Read(m_midi.get())) {
        m_midi.reset();
        while (m_instruments->GetCount() > instrumentsBefore)
            m_instruments->RemoveAndDelete(m_instruments->GetAt(m_instruments->GetCount() - 1));
        if (!CQuillora4App::IsQuietRun()) {
            std::string text =
                reader.GetErrorText().empty() ? LoadString(kMessageMidiOpenError) : reader.GetErrorText();
            std::string position = LoadString(kMessageAtPosition);
            char offset[16];
            std::snprintf(offset, sizeof offset, "%X", unsigned(reader.GetOffset()));
            if (const size_t at = position.find("%X"); at != std::string::npos)
                position.replace(at, 2, offset);
            MessageBoxText(text + position, LoadString(kCaptionMidiFile),
                           MessageBoxStyle::Ok | MessageBoxStyle::IconHand);
        }
        return false;
    }
    ClearRecordingState();
    // The console opens once the document has a window (a document opened without windows, as the jukebox
    // opens them, gets none).
    if (!GetViews().empty())
        ShowPlaybackConsole(true);
    else
        m_consoleWithFirstView = true;
    SetPathName(path);
    CDocument::SetModifiedFlag(false);
    return true;
}

bool CQuillora4Doc::LoadZudFile(const std::string& path, bool& converted, std::string& warning) {
    CScoreFile::SResult result;
    std::unique_ptr<CScore> score;
    {
        // The document is busy while a worker reads it: its views, timers and autosave leave it alone. The
        // reader fills this document's settings and palette state as it goes.
        CFlagRestorer busy(m_busy, true);
        CProgressDlg dialog(
            [&](CProgressDlg& progress, void*) -> int32_t {
                progress.SetStatusText(CScoreFile::MessageText(CScoreFile::kMessageLoadingFile, path));
                score = CScoreFile::LoadFile(this, path, result);
                return score ? 1 : 0;
            },
            nullptr);
        dialog.RunWorker();
    }
    if (!score) {
        if (!CQuillora4App::IsQuietRun())
            MessageBoxText(result.message.empty()
                               ? CScoreFile::MessageText(CScoreFile::kMessageCannotReadFile, path)
                               : result.message,
                           "", MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
        return false;
    }
    SetScore(std::move(score));
    converted = result.converted;
    warning = result.warning;
    return true;
}

void CQuillora4Doc::BuildMidiForScore() {
    if (!m_score)
        return;
    // The sequence is built from the event times, so they are brought up to date first.
    m_score->ComputeEventTimes();
    if (!m_midi) {
        m_midi = std::make_unique<CMidi>();
        m_midi->AttachToScore(m_score.get());
        // A score saved with Swing or the randomiser on plays with them from the start.
        UpdateMidiPlayStyles();
    }
    m_midi->ApplyAllChanges(true);
    ClearRecordingState();
}

void CQuillora4Doc::AdoptImportedScore(const std::string& path, bool rememberAsLastScore) {
    BuildMidiForScore();
    CQuillora4App* app = App();
    if (app != nullptr && !CQuillora4App::IsQuietRun()) {
        if (CMainFrame* frame = app->GetMainFrame())
            frame->SetViewKind(1, false);
        if (rememberAsLastScore)
            app->SetSettingString(265, path);
        app->SetSettingString(266, GetFolderOfPath(path, true));
    }
    m_fromForeignFile = true;
    SetPathName(path);
    CDocument::SetModifiedFlag(false);
}

void CQuillora4Doc::WithScreenMeasurer(const std::function<void(ITextMeasurer*)>& work) {
    // Fonts need the GUI application; without one (command-line tools) texts stay unmeasured.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        work(nullptr);
        return;
    }
    // Texts are measured at the resolution of the screen the main window shows on.
    QScreen* screen = QGuiApplication::primaryScreen();
    const int dpi = screen ? std::max(1, int(screen->logicalDotsPerInch())) : 96;
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(int(dpi / 0.0254));
    image.setDotsPerMeterY(int(dpi / 0.0254));
    QPainter painter(&image);
    CQtDrawContext dc(painter, false);
    work(&dc);
}

void CQuillora4Doc::MeasureTexts() {
    if (!m_score)
        return;
    WithScreenMeasurer([this](ITextMeasurer* measurer) {
        if (measurer != nullptr)
            m_score->UpdateTextExtents(*measurer);
    });
}

bool CQuillora4Doc::InitFromDocument(CQuillora4Doc& source, CPart* part) {
    CFlagRestorer ready(m_ready, false);
    CScore* from = source.GetScore();
    if (from == nullptr || (part && part->GetScore() != from))
        return false;
    // The copy keeps the source's tables, tempo, titles and drum part; a part that cannot be copied fails it.
    std::unique_ptr<CScore> score = from->CloneForDocument(this, part);
    if (!score)
        return false;
    // The settings travel through the score file's own settings blocks.
    CZudWriter writer;
    source.WriteToDocument(writer);
    if (writer.Failed())
        return false;
    CZudReader reader(writer, nullptr);
    ReadFromDocument(reader);
    SetScore(std::move(score));
    BuildMidiForScore();
    return CDocument::OnNewDocument();
}

bool CQuillora4Doc::SaveRecoveryCopy(const std::string& path) {
    if (!m_score)
        return false;
    return CScoreFile::SaveFile(*m_score, path).ok;
}

bool CQuillora4Doc::OnSaveDocument(const std::string& path) {
    if (!m_score) {
        // A MIDI document saves in its own file format; the folder is remembered by the save itself.
        if (!IsMidiDocument())
            return false;
        return SaveAs(path, MidiDocumentKind(), false);
    }
    const CScoreFile::SResult result = CScoreFile::SaveFile(*m_score, path);
    if (!result.ok) {
        if (!CQuillora4App::IsQuietRun())
            MessageBoxText(result.message, "", MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
        return false;
    }
    SetPathName(path);
    if (CQuillora4App* app = App()) {
        if (!CQuillora4App::IsQuietRun())
            app->GetRecentFileList().Add(path);
        app->SetSettingString(266, GetFolderOfPath(path, true));
    }
    return true;
}

bool CQuillora4Doc::SaveAs(const std::string& path, int kind, bool quiet) {
    CFlagRestorer ready(m_ready, false);
    switch (kind) {
    case SaveZud: {
        if (!m_score)
            return false;
        const CScoreFile::SResult result = CScoreFile::SaveFile(*m_score, path);
        if (!result.ok) {
            // The old file, the path, the modified flag, the settings and the recent list stay as they were.
            if (!quiet && !CQuillora4App::IsQuietRun())
                MessageBoxText(result.message, "", MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
            return false;
        }
        CDocument::SetModifiedFlag(false);
        SetPathName(path);
        m_fromForeignFile = false;
        if (CQuillora4App* app = App()) {
            app->SetSettingString(265, path);
            if (!CQuillora4App::IsQuietRun())
                app->GetRecentFileList().Add(path);
            app->SetSettingString(266, GetFolderOfPath(path, true));
        }
        return true;
    }
    case SaveMidi0:
    case SaveMidi1:
        return SaveMidiFile(path, kind, quiet);
    case SaveMusicXml:
        return ExportMusicXml(path);
    case SaveNiff:
    case SaveNiffFfin:
    case SaveNiff6a:
    case SaveNiffSibelius:
        return ExportNiff(path, kind);
    default:
        return false;
    }
}

int CQuillora4Doc::MidiDocumentKind() const {
    return m_midi && m_midi->GetFileFormat() != 0 ? SaveMidi1 : SaveMidi0;
}

bool CQuillora4Doc::SaveMidiFile(const std::string& path, int kind, bool quiet) {
    if (!m_midi)
        return false;
    CQuillora4App* app = App();
    const bool silent = quiet || CQuillora4App::IsQuietRun();
    bool withArticulations = !app || app->GetPreferenceInt(kPreferenceMidiArticulations) != 0;
    if (m_midi->GetScore() != nullptr) {
        // A sequence made from a score may carry articulations that notation programs read badly: the user
        // chooses, unless told not to be asked again.
        if (app && app->GetPreferenceBool(kPreferenceAskMidiArticulations) && !silent) {
            int checked = 0;
            const int answer = CheckedMessageBoxCustomIds(
                kStringAppTitle, kMessageArticulations, kCheckDoNotShowAgain, kButtonRemoveArticulations,
                kButtonLeaveArticulations, 0, MessageBoxStyle::IconQuestion, &checked,
                withArticulations ? 2 : 1);
            withArticulations = answer != MessageBoxResult::Yes;
            app->SetPreferenceInt(kPreferenceMidiArticulations, withArticulations ? 1 : 0);
            if (checked != 0)
                app->SetPreferenceBool(kPreferenceAskMidiArticulations, false);
        }
    } else {
        withArticulations = true;
    }
    // A quiet export always keeps the articulations. Without them the notated values are written.
    const bool strip = !withArticulations && !quiet;

    // The chosen format is written without changing the sequence's own one.
    const int32_t format = m_midi->GetFileFormat();
    m_midi->SetFileFormat(kind == SaveMidi1 ? 1 : 0);
    CMidiFileWriter writer(m_midi.get());
    const bool written = writer.Save(strip ? 1 : 0, path);
    m_midi->SetFileFormat(format);
    if (!written) {
        // The old file, the path, the modified flag, the settings and the recent list stay as they were.
        if (!silent)
            MessageBoxText(LoadString(kMessageCannotWriteFile, path), "",
                           MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
        return false;
    }

    if (app && !CQuillora4App::IsQuietRun())
        app->GetRecentFileList().Add(path);
    // A score document keeps its score file's path and modified state; a MIDI document now is this file.
    if (!HasScore()) {
        CDocument::SetModifiedFlag(false);
        SetPathName(path);
    }
    if (app)
        app->SetSettingString(kSettingLastMidiFolder, GetFolderOfPath(path, true));
    return true;
}

bool CQuillora4Doc::ExportMidiQuiet(const std::string& path) {
    return SaveAs(path, SaveMidi1, true);
}

CQuillora4View* CQuillora4Doc::FindScoreView() const {
    for (CView* view : GetViews())
        if (auto* scoreView = dynamic_cast<CQuillora4View*>(view); scoreView && !scoreView->IsImagePane())
            return scoreView;
    return nullptr;
}

int CQuillora4Doc::BeginPrintLayout() {
    CQuillora4View* view = FindScoreView();
    if (view == nullptr)
        return 0;
    const int position = m_history.CountUndoable();
    view->ReapplyPageSetup();
    return position;
}

void CQuillora4Doc::EndPrintLayout(int position) {
    CQuillora4View* view = FindScoreView();
    if (view == nullptr || m_history.CountUndoable() == position)
        return;
    view->UndoPageSetup();
    m_history.DiscardRedo();
}

bool CQuillora4Doc::ExportMusicXml(const std::string& path) {
    CFlagRestorer exporting(m_exporting, true);
    if (!m_score)
        return false;
    CQuillora4App* app = App();
    // Centring the music on its pages is a page set-up that the export undoes again afterwards.
    const bool centred = app && app->GetPreferenceBool(52);
    const int position = centred ? BeginPrintLayout() : 0;
    const int parts = m_score->GetPartCount();
    if (parts > 1 && !CQuillora4App::IsQuietRun()) {
        MessageBoxText(LoadString(kMessageSeparateParts, std::to_string(parts)), {}, MessageBoxStyle::Ok);
    }

    // The writers run as the progress dialog's worker; the document is busy meanwhile, since writing lays
    // the parts out. The worker shows nothing: its failures are gathered and shown once it has ended.
    std::string message;
    bool written = false;
    {
        CFlagRestorer busy(m_busy, true);
        CProgressDlg dialog(
            [&](CProgressDlg& progress, void*) -> int32_t {
                written = ExportScoreAsMusicXml(m_score.get(), path, &progress, message);
                return written ? 1 : 0;
            },
            nullptr);
        dialog.RunWorker();
    }
    if (centred)
        EndPrintLayout(position);
    if (!written && !CQuillora4App::IsQuietRun())
        MessageBoxText(message, {}, MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
    return written;
}

std::string CQuillora4Doc::GetDefaultSaveName(const std::string& path, const std::string& extension) const {
    std::string name = path;
    if (name.empty() && m_score) {
        CQuillora4App* app = App();
        std::string folder = app ? app->GetSettingString(266) : std::string();
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        std::string title = m_score->GetTitle();
        // The title comes from a file: a separator in it must not lead the name out of the folder.
        std::replace(title.begin(), title.end(), '/', '_');
        std::replace(title.begin(), title.end(), '\\', '_');
        if (title.empty() || title == "." || title == "..")
            title = LoadString(kStringUnnamed);
        name = folder + title + "." + extension;
    }
    const size_t separator = name.rfind('/');
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator))
        name.erase(dot);
    return name;
}

std::string CQuillora4Doc::AskSaveAs(const std::string& proposed, int& kind) {
    // A MIDI document offers the two MIDI formats only; a score document every kind.
    const bool midiOnly = !m_score && IsMidiDocument();
    std::vector<std::string> filters;
    if (midiOnly)
        for (uint32_t id : kMidiFilters)
            filters.push_back(LoadString(id));
    else
        for (uint32_t id : kScoreFilters)
            filters.push_back(LoadString(id));
    std::string chosen;
    int filter = 0;
    RunOnUiThread([&] {
        if (IUiAnswerer* answerer = GetUiAnswerer()) {
            SUiQuestion question;
            question.kind = SUiQuestion::SaveFileChooser;
            question.path = proposed;
            question.filters = filters;
            const SUiAnswer answer = answerer->Answer(question);
            if (answer.button == 1) {
                chosen = answer.path;
                filter = answer.filter;
            }
        } else {
            QStringList list;
            for (const std::string& text : filters)
                list << QString::fromStdString(text);
            QString selected = list.front();
            chosen = QFileDialog::getSaveFileName(nullptr, QString(), QString::fromStdString(proposed),
                                                  list.join(";;"), &selected)
                         .toStdString();
            filter = std::max<int>(0, int(list.indexOf(selected)));
        }
        return 0;
    });
    filter = std::clamp(filter, 0, int(filters.size()) - 1);
    kind = midiOnly ? SaveMidi0 + filter : kScoreFilterKinds[filter];
    // The dialog adds no extension of its own: a name without one gets the filter's.
    if (!chosen.empty() && LowerExtension(chosen).empty()) {
        if (kind == SaveZud)
            chosen += ".zud";
        else if (kind == SaveMidi0 || kind == SaveMidi1)
            chosen += ".mid";
        else if (kind == SaveMusicXml)
            chosen += ".xml";
        else
            chosen += ".nif"; // every NIFF flavour, the 'FFIN' file too
    }
    return chosen;
}

void CQuillora4Doc::OnFileSave() {
    // A document made by recognition, or read from a NIFF file, gets a score file name of the user's first.
    if (GetPathName().empty() || m_madeByRecognition || m_fromForeignFile) {
        OnFileSaveAs();
        return;
    }
    if (m_score)
        SaveAs(GetPathName(), SaveZud, false);
    else if (IsMidiDocument())
        SaveAs(GetPathName(), MidiDocumentKind(), false);
}

void CQuillora4Doc::OnFileSaveAs() {
    int kind = SaveZud;
    const std::string path = AskSaveAs(GetDefaultSaveName(GetPathName(), "zud"), kind);
    if (path.empty())
        return; // cancelled: nothing changes
    SaveAs(path, kind, false);
    m_madeByRecognition = false;
}

void CQuillora4Doc::OnMinuteTick(int timerId) {
    if (timerId != 1 || m_busy)
        return;
    m_autosave.OnMinute();
}

int CQuillora4Doc::AnswerExportRequest(uint32_t request, const std::string& scorePath,
                                       const std::string& outputPath) {
    CQuillora4App* app = App();
    if (app == nullptr || (request != 0x806 && request != 0x807))
        return 0;
    CMultiDocTemplate* docTemplate = app->GetTemplate(CQuillora4App::ScoreTemplate);
    if (docTemplate == nullptr)
        return 0;
    const bool wasQuiet = app->TestModeFlag(CQuillora4App::ModeNoUserInteraction);
    app->SetModeFlag(CQuillora4App::ModeNoUserInteraction);
    auto exportFrom = [&](CQuillora4Doc* document) {
        if (request == 0x806)
            return document->ExportMidiQuiet(outputPath) ? 1 : 0;
        // The render succeeded only when its file can be read back, whichever way the document was found.
        if (!RenderPlaybackToWave(*document, outputPath))
            return 0;
        std::ifstream written(outputPath, std::ios::binary);
        return written.is_open() ? 1 : 0;
    };
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(scorePath, ec);
    int answer = 0;
    bool found = false;
    for (const std::unique_ptr<CDocument>& open : docTemplate->GetDocuments()) {
        auto* document = dynamic_cast<CQuillora4Doc*>(open.get());
        std::error_code openError;
        if (document && document->HasScore() && !document->GetPathName().empty() &&
            fs::weakly_canonical(document->GetPathName(), openError) == canonical && !openError) {
            found = true;
            answer = exportFrom(document);
        }
    }
    if (!found) {
        if (auto* document = dynamic_cast<CQuillora4Doc*>(app->OpenDocumentFile(scorePath))) {
            if (document->HasScore())
                answer = exportFrom(document);
            document->OnCloseDocument();
        }
    }
    if (!wasQuiet)
        app->ClearModeFlag(CQuillora4App::ModeNoUserInteraction);
    return answer;
}

void CQuillora4Doc::ResetRecoveryAnswer() {
    g_recoveryAnswer = 0;
}

void CQuillora4Doc::RecoverAutosave() {
    const std::vector<std::string> files = CAutosaveState::FindRecoveryFiles();
    if (files.empty())
        return;
    const std::string& path = files.front();
    if (g_recoveryAnswer == 0) {
        std::string text = LoadString(kMessageRecoveryQuestion);
        if (size_t at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, LoadString(57344));
        g_recoveryAnswer = MessageBoxText(text, "", MessageBoxStyle::YesNo | MessageBoxStyle::IconQuestion) ==
                                   MessageBoxResult::Yes
                               ? MessageBoxResult::Yes
                               : MessageBoxResult::No;
    }
    CQuillora4App* app = App();
    if (g_recoveryAnswer == MessageBoxResult::Yes && app) {
        app->SetModeFlag(CQuillora4App::ModeRecovery);
        CDocument* opened = app->OpenDocumentFile(path);
        app->ClearModeFlag(CQuillora4App::ModeRecovery);
        if (opened) {
            // The copy opens as a new document that still has to be saved: it has no path, and its window
            // shows the recovery file's name so the user can tell which job came back.
            opened->SetPathName(std::string());
            opened->SetTitle(GetFileNameOfPath(path));
            opened->SetModifiedFlag(true);
        } else if (CMainFrame* frame = app->GetMainFrame()) {
            frame->PostCommand(kRecoveryRequest); // the next file is tried
        }
    }
    std::error_code ec;
    fs::remove(path, ec);
}
