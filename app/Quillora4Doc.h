#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AutosaveState.h"
#include "app/Document.h"
#include "score/instruments/DrumStyle.h"
#include "score/model/DocumentContext.h"
#include "score/model/PaletteStateRecord.h"
#include "score/model/PropertiesOwner.h"
#include "score/undo/OperationHistory.h"

class CMidi;
class CMidiHint;
class CMidiInstrumentList;
class CMidiNote;
class CMidiPart;
class CMidiTrack;
class CMidiTransport;
class CPart;
class COperationTransaction;
class CQuillora4View;
class CRecogList;
class CScore;
class ITextMeasurer;

// The score document: it owns the score, its object-id counter, its own settings (saved in the score file)
// and its recovery copy. It opens and saves ZUD files, proposes file names and offers every export kind;
// kinds whose writers are not built yet say so and fail. The same class is the MIDI document: a sequence of
// its own read from a standard MIDI file, without a score, saved as a MIDI file again.
class CQuillora4Doc : public CDocument, public IPropertiesOwner, public CDocumentContext {
public:
    // Save kinds: ZUD score file, MIDI format 0, MIDI format 1, MusicXML, then the NIFF flavours: NIFF 6b,
    // one 'FFIN' file for all score parts, NIFF 6a and NIFF 6b arranged for Sibelius.
    enum ESaveKind {
        SaveZud = 0,
        SaveMidi0 = 1,
        SaveMidi1 = 2,
        SaveMusicXml = 3,
        SaveNiff = 4,
        SaveNiffFfin = 5,
        SaveNiff6a = 6,
        SaveNiffSibelius = 7
    };
    // Recognition summary: systems, pages, most parts, systems with most, page of it, fewest parts, systems
    // with fewest, page of it.
    using RecognitionSummary = std::array<int32_t, 8>;
    // What the MIDI recording commands keep between steps: the track that receives the recording and a second
    // one (the record targets; a recording is armed while the first is set), the MIDI views opened on them
    // (null while there are no MIDI views), the option of the new-track dialog (the split key with two
    // tracks), and whether the virtual drum kit, step time or a new track is recorded.
    struct SRecordingState {
        CMidiTrack* recordTrack = nullptr;
        CMidiTrack* secondRecordTrack = nullptr;
        CView* recordView = nullptr;
        CView* secondRecordView = nullptr;
        int32_t recordOption = 0;
        bool drumKit = false;
        bool stepTime = false;
        bool newTrack = false;
        bool operator==(const SRecordingState&) const = default;
    };

    CQuillora4Doc();
    ~CQuillora4Doc() override;

    // ---- Document context
    CScore* GetScore() override { return m_score.get(); }
    ObjectIdCounter* GetIdCounter() override { return &m_idCounter; }
    IPropertiesOwner* GetSettings() override { return this; }
    CMidiInstrumentList* GetInstrumentList() override { return m_instruments.get(); }
    CMidi* GetMidi() override { return m_midi.get(); }
    CPaletteStateRecord* GetPaletteState() override { return &m_paletteState; }
    // The palette's Auto-Spacing toggle, which recognition turns off.
    bool IsAutoSpacing() override;
    COperationTransaction* GetTransaction() override { return m_transaction.get(); }
    void SetModifiedFlag(bool modified = true) override { CDocument::SetModifiedFlag(modified); }
    // The history counts every committed, undone or redone group here; a document being loaded is left
    // alone.
    void OnAutosaveEdit() override;

    COperationHistory& GetHistory() { return m_history; }
    SRecordingState& GetRecordingState() { return m_recordingState; }
    void ClearRecordingState() { m_recordingState = SRecordingState(); }

    bool HasScore() const;
    // True when a MIDI sequence exists and names this document as its owner.
    bool IsMidiDocument() const;
    bool IsExporting() const { return m_exporting; }
    bool IsReady() const { return m_ready; }
    // A document being loaded by a worker: views, timers and autosave leave it alone.
    bool IsBusy() const { return m_busy; }
    // Measures the score's texts with a drawing context of the screen.
    void MeasureTexts();
    void SetBusy(bool busy) { m_busy = busy; }
    // The score can be drawn: the document is neither opening nor being changed by a worker.
    bool IsScoreReady() const { return m_ready && !m_busy; }
    bool IsMadeByRecognition() const { return m_madeByRecognition; }
    void SetMadeByRecognition(bool made) { m_madeByRecognition = made; }
    bool IsFromRecovery() const { return m_fromRecovery; }
    void SetFromRecovery(bool from) { m_fromRecovery = from; }
    // Whether the score view has shown its notices after the recognition that made this document.
    bool HasRecognitionReport() const { return m_recognitionReport; }
    void SetRecognitionReport(bool shown) { m_recognitionReport = shown; }
    const RecognitionSummary& GetRecognitionSummary() const { return m_summary; }
    void SetRecognitionSummary(const RecognitionSummary& summary) { m_summary = summary; }
    CAutosaveState& GetAutosaveState() { return m_autosave; }

    // The document's first view that shows the score (not the image pane of a split window); null when none.
    CQuillora4View* FindScoreView() const;
    // Brings the sequence's playback styles in step with the document settings (Quillora4DocStyles.cpp):
    // swing present while 8322 is on; the randomiser present while 8323 is on, with the start-time and
    // velocity ranges of 8324 and 8326 (an existing one takes the current ranges and the sequence is
    // recomputed). Nothing without a sequence.
    void UpdateMidiPlayStyles();
    // Swing (32794) and Randomizer (32800): toggle 8322 / 8323, update the styles, update all views. Enabled
    // for a score document that owns its sequence; checked while the setting is on.
    void OnSwing();
    void OnRandomizer();
    // ---- MIDI views (Quillora4DocMidiViews.cpp)
    // Sends a MIDI update (a hint code and its data) to every MIDI view of the document except the sender,
    // then to the playback console (UpdatePlaybackConsole) unless its hidden view of this document was among
    // the views told.
    void UpdateMidiViews(CView* sender, int32_t hint, CMidiHint* data);
    // True while UpdateMidiViews tells the views: a MIDI window asked to close meanwhile closes afterwards.
    bool IsUpdatingMidiViews() const { return m_midiUpdateDepth > 0; }
    // The MIDI model's hook: the update without a sending view.
    void UpdateMidiViews(int32_t hint, CMidiHint* data) override { UpdateMidiViews(nullptr, hint, data); }
    // Playback's hints (1 highlight, 2 play time, 13 transport reset) go to every view of the document: the
    // score views and the MIDI views.
    void UpdatePlaybackViews(int32_t hint, CMidiHint* data) override;
    // The transport's state notification reaches the main window's mini console.
    void NotifyTransportState(int32_t notification) override;
    // After a preferences dialog applied its values: the score renumbers its measures, gives its systems'
    // playback flags to the MIDI model again, recomputes its event times and every staff refreshes its
    // measures; the MIDI play styles follow 8322 to 8326 and the palette manager's rehearsal-letters flag
    // 8224; every score view's editor brings its layout up to date; all views are updated.
    void OnPreferencesChanged();
    // Document Preferences (35024): the document's preferences dialog, its command buttons sent to the sink
    // (the calling view). Answers the dialog's result.
    int ShowDocumentPreferences(PropertiesCommandSink sink);

    bool OnNewDocument() override;
    bool OnOpenDocument(const std::string& path) override;
    bool OnSaveDocument(const std::string& path) override;
    // Stops playback and recording first, so no sound outlives the document, then closes it.
    void OnCloseDocument() override;
    // A document read from a NIFF file is never saved over that file.
    bool CanSaveToOwnPath() const override { return !m_fromForeignFile; }
    bool DiffersFromFile() const override { return m_convertedOnOpen; }
    // The playback console's hidden view never keeps a document open on its own: left as the only view, it
    // lets go of the document.
    void OnChangedViewList() override;

    // ---- Transport and recording (Quillora4DocPlayback.cpp)
    // Play-Pause (32869, 32922): stops a recording or playback that runs, else starts the armed recording,
    // else plays. Stop (32870): stops the recording (folding it in) or the playback.
    void OnPlayPause();
    void OnStop();
    // Rewind (32871): stops recording or playback and resets the play start, so the next playback starts at
    // the beginning. Nothing while the jukebox plays.
    void OnRewind();
    // Set Play Range (32881): the play-range dialog on this document's sequence, re-targeted when it is open
    // for another document, else created and shown.
    void OnSetPlayRange();
    // The jukebox's play command: plays the sequence unless the jukebox plays already.
    void Play();
    // Record (22442, and the Mini Console's 1174): disarms an armed recording; otherwise, with the engine
    // ready and idle, the new-track dialog chooses one or two record tracks and arms them.
    void OnRecord();
    // Record New Track (33176): arms a new track "new track" appended to the first part.
    void OnRecordNewTrack();
    // Record Virtual Drum Kit (32883): flips the drum-kit flag when armed, else arms one chosen track for a
    // drum kit played on the computer keyboard.
    void OnRecordDrumKit();
    // Step Time Recording (22459): toggles step time; turning it on runs Record.
    void OnStepTimeRecording();
    // True while a record target is set; the next Play-Pause starts the recording.
    bool IsRecordArmed() const;
    // Recording can start: the playback engine is loaded and a MIDI input is chosen.
    static bool IsRecordingPossible();
    // After the device choice changed: the sequence's instruments take channels on the devices now active
    // and a transport bound to the engine sends its set-up again.
    void RebindMidiOutput();
    // Stops the sequence and folds the recording in: the recorded notes quantized (in a score, the measures
    // they touch written back into the score), as one undo group; then the recording state is cleared.
    void StopRecording();
    // Tells the Mini Console (and the playback console, once it exists) that the transport state changed.
    void NotifyTransportChanged();
    // ---- Playback console (Quillora4DocConsole.cpp)
    // Playback Console (32872, Ctrl+9): opens the console on this document's sequence, closes it when it
    // shows this sequence already, else moves it here. Enabled as Play-Pause; checked while the console shows
    // this document's sequence.
    void OnPlaybackConsole();
    // With show, the console shows this document's sequence (one showing it already is left as it is).
    // Without, the console follows this document when its window became active: a console showing another
    // sequence, following the active document, closes without offering a conversion and opens again here.
    void ShowPlaybackConsole(bool show);
    // Default Tempo (32889): the tempo dialog on the score's default tempo; OK changes it as one undo group.
    // Nothing for a document without a score.
    void OnDefaultTempo();
    // ---- MIDI to notation (Quillora4DocConversion.cpp)
    // Turns this document's MIDI sequence into a new score document ("Convert MIDI to ZUD..."); the playback
    // console runs it when it closes for a document without score.
    virtual void ConvertMidiToScore();
    // Convert MIDI to ZUD (32890), enabled while the document holds a sequence that is not its score's: a
    // recording stops and playback ends; on OK of the "MIDI To ZUD" dialog the sequence is quantized in place
    // with its choices, split into tracks by channel when asked, and a converter fills a new score document.
    // The user is told how many notes found no voice. Refused (with a message) while a conversion runs.
    void OnConvertMidiToScore();
    // ZUD View (33224): the window of the document's score view when it shows its score, else the conversion.
    void OnZudView();
    // The MIDI-to-notation branch of a new document: a score of its own filled by the running conversion and
    // laid out twice. False when there is no conversion to take or it failed or was cancelled.
    bool InitFromMidiConversion();
    // Makes this document a copy of another one: of the given part, or of all parts when part is null, with
    // the other document's settings. False (and nothing kept) when the copy could not be made.
    bool InitFromDocument(CQuillora4Doc& source, CPart* part);
    // The new-score branch of a new document: the New Score dialog, then the score built from its choices
    // with the user's saved document preferences and the standard text styles. False when the dialog was
    // cancelled, or after a message when the score could not be built.
    bool CreateScoreFromTemplate();
    // Set on a document made from another document's part (CQuilloraMultiDocTemplate::OpenPartDocument).
    bool IsDerivedDocument() const { return m_derivedDocument; }
    void SetDerivedDocument(bool derived) { m_derivedDocument = derived; }
    // Opens a MIDI view of kind 0 (piano roll), 1 (event list) or 2 (overview) in a new window of this
    // document, showing the part, else the track's part, else the first part. Only the overview exists: for
    // the other kinds, and when the window cannot be made, nothing opens and the answer is null.
    CView* OpenMidiView(int kind, CMidiPart* part, CMidiTrack* track);
    // The window of a MIDI view shows the document's title followed by " : " and the text (nothing for an
    // empty text).
    void SetMidiViewTitle(CView* view, const std::string& text);
    // MIDI Views (22411, Ctrl+I): the MIDI Views dialog, preset to the kind; on OK a view of the chosen kind
    // for the chosen track.
    void OnMidiViews(int32_t kind = 0);
    // Overview (33133): with one part the overview of it, with more the MIDI Views dialog preset to the
    // overview. Nothing without parts.
    void OnMidiOverview();
    // The MIDI branch of a new document: a sequence of the document's own whose first part holds one empty
    // track after its first track, and one system. With openRecordView the new track becomes the record
    // target, and the document's overview, which shows its part, the record view.
    void InitMidiDocument(bool openRecordView);
    // The MIDI view that shows the record target: the one opened for it while it is still a view of this
    // document, else the first MIDI view showing the target's part; null when there is none.
    CView* GetRecordView();
    CView* GetSecondRecordView();

    // Saves or exports; quiet asks no question. A failed write runs no bookkeeping and answers false.
    bool SaveAs(const std::string& path, int kind, bool quiet);
    void OnFileSave();
    void OnFileSaveAs();
    bool ExportMidiQuiet(const std::string& path);
    bool ExportMusicXml(const std::string& path);
    // Writes the score as NIFF in the flavour of the save kind (SaveNiff, SaveNiffFfin, SaveNiff6a or
    // SaveNiffSibelius), every part laid out first. Several score parts go to one file each (their number is
    // told first) except in the 'FFIN' flavour. A file that could not be written is reported naming it and
    // leaves no partial file; the document's path and modified flag never change. True when written.
    bool ExportNiff(const std::string& path, int kind = SaveNiff);
    // True for a document read from a file of another format (NIFF): its path names that file, so Save and
    // the save on closing ask for a score file name instead of writing over it.
    bool IsFromForeignFile() const { return m_fromForeignFile; }
    // The proposed name for a save: the path without its extension, or for a new score the last score
    // folder followed by the title (or "Unnamed.zud"), the extension cut off.
    std::string GetDefaultSaveName(const std::string& path, const std::string& extension) const;
    // Printing and exports re-apply the page set-up through the score view as one undoable group, and undo
    // it after: Begin answers the history's position before (0 without a score view); End undoes the group
    // when one was added and drops the redo tail.
    int BeginPrintLayout();
    void EndPrintLayout(int position);

    // The score view's one-minute timer (id 1) advances the autosave minute counter.
    void OnMinuteTick(int timerId);
    // Writes the whole score as a ZUD file through a temporary file; false when it failed or there is none.
    bool SaveRecoveryCopy(const std::string& path);
    // Hands over a score (tests and the copy paths); the score then names this document.
    void SetScore(std::unique_ptr<CScore> score);

    // ---- Instrument commands (Quillora4DocInstruments.cpp)
    static constexpr uint32_t kCommandInstrumentTemplates = 32816;
    // Instrument Templates (32816): the score's instrument templates edited in their dialog on a copy of
    // the score's table; OK replaces the table as one undo step "Change score voices".
    void OnInstrumentTemplates();

    // ---- Drum patterns (Quillora4DocDrumPattern.cpp)
    // Generate Drum Pattern (22466): the capture dialog on the document's sequence, preset with the
    // remembered style's name, genre and pattern length; after a capture the remembered style takes the
    // dialog's name and genre. Enabled while the document has a sequence.
    void OnGenerateDrumPattern();
    // The style whose name, genre and pattern length the capture dialog offers next.
    CDrumStyle& GetDrumStyle() { return m_drumStyle; }

    // ---- Recognition (Quillora4DocRecognition.cpp)
    // The recognition branch of a new document: the job list from the Begin Recognition dialog, the shared
    // recognition run (RunRecognitionJobs) into a new score on one thread per processor with the program's
    // settings, the run's summary kept, and the document named "<first job's name>.zud" in the last score
    // folder (not added to the recent files). False when the dialog was cancelled or no page was recognised.
    bool Recognize();
    // Fills the job list in place of the user, or answers false for a cancelled dialog. The application
    // installs the Begin Recognition dialog; tests install their own filler.
    using JobListFiller = std::function<bool(CRecogList&)>;
    static void SetJobListFiller(JobListFiller filler);
    static const JobListFiller& GetJobListFiller();
    // The number of recognition workers: the processor count unless set above 0 (tests keep runs small).
    static void SetRecognitionThreads(int threads);
    // The recognition library's MeasureLargestPage (recognition/engine/RecognitionRun.h).
    static void MeasureLargestPage(CRecogList& list);

    // The recovery step: offers the first recovery file of the autosave folder once per run and reopens it as
    // an unnamed, modified document; the file is deleted in both cases.
    static void RecoverAutosave();
    // The main window's export requests: 0x806 writes the score file's MIDI, 0x807 renders its playback to a
    // WAVE file. An open score document with exactly that canonical path is used; otherwise the file is
    // opened for the export and closed again. No user interaction meanwhile. Answers the export's result.
    static int AnswerExportRequest(uint32_t request, const std::string& scorePath,
                                   const std::string& outputPath);
    // Forgets this run's answer (tests).
    static void ResetRecoveryAnswer();

private:
    // Registers the instrument commands (Quillora4DocInstruments.cpp).
    void AddInstrumentCommands();
    // The kind a Save As answer names, from the chosen filter.
    std::string AskSaveAs(const std::string& proposed, int& kind);
    // Adds the drum-pattern commands to the document's command map.
    void AddDrumPatternCommands();
    // Adds Swing and Randomizer to the document's command map.
    void AddPlayStyleCommands();
    // Adds the transport and recording commands (Quillora4DocPlayback.cpp).
    void AddPlaybackCommands();
    // Adds Playback Console and Default Tempo (Quillora4DocConsole.cpp).
    void AddConsoleCommands();
    // Adds Convert MIDI to ZUD and ZUD View (Quillora4DocConversion.cpp).
    void AddConversionCommands();
    // Enables a command that needs the document's sequence, unless the jukebox is playing.
    void EnableWithMidi(CCmdUI& ui) const;
    // Adds MIDI Views, Overview and the two views this program does not have (Quillora4DocMidiViews.cpp).
    void AddMidiViewCommands();
    // The stored view while it is still a MIDI view of this document, else the first MIDI view of this
    // document showing the track's part; null for no track.
    CView* FindTrackView(CView* stored, CMidiTrack* track);
    // Brings the windows of the record views to the top, the first record view's last.
    void RaiseRecordViews();
    static void ToggleRecordingOption(int32_t setting);
    void StartArmedRecording();
    // The new-track dialog in its two-track or one-track mode; on OK the chosen tracks become the record
    // targets. False when cancelled or nothing was chosen.
    bool ChooseRecordTracks(bool twoTracks);
    void OpenRecordViews();
    // The controller's transport when it holds this document's sequence; null otherwise.
    CMidiTransport* CurrentTransport() const;
    // The fold of StopRecording: quantizes the notes of the recording that are still in the tracks.
    void QuantizeRecordedNotes(const std::vector<CMidiTrack*>& tracks, const std::vector<CMidiNote*>& notes);
    // Those of notes that are events of the tracks still in the sequence (with staffTracksOnly, of tracks
    // linked to a staff), in track order.
    std::vector<CMidiNote*> LiveRecordedNotes(const std::vector<CMidiTrack*>& tracks,
                                              const std::vector<CMidiNote*>& notes,
                                              bool staffTracksOnly) const;
    // Reads the ZUD file into a new score under the progress dialog, the document busy meanwhile; false
    // after the reader's message. A file of the older layout is converted: converted is then set, and
    // warning says how many of its symbols could not be placed (empty when none).
    bool LoadZudFile(const std::string& path, bool& converted, std::string& warning);
    // Reads a NIFF file into a new score of this document under the wait cursor, then builds its sequence as
    // for a score file; false (nothing kept) when the importer failed, after its own messages.
    bool OpenNiffFile(const std::string& path);
    // Reads a MusicXML file (".xml", ".musicxml", ".mxl") into a new score of this document under the
    // progress dialog, the document busy meanwhile, then builds its sequence as for a score file. False when
    // the importer failed: the score is discarded whole and the user sees the importer's one message.
    bool OpenMusicXmlFile(const std::string& path);
    // Runs the work with a drawing context of the screen for measuring texts; null without a GUI application.
    static void WithScreenMeasurer(const std::function<void(ITextMeasurer*)>& work);
    // Reads a standard MIDI file into a sequence of this document's own, without a score; false after the
    // reader's message (its text and the byte it reached), keeping nothing of the read.
    bool OpenMidiFile(const std::string& path);
    // Writes the sequence as a MIDI file of the kind's format (the sequence's own format is kept): asks
    // about articulations for a score's sequence unless quiet, then records the file in the recent list and
    // setting 267; a MIDI document takes the path and is saved. False after a message when it failed.
    bool SaveMidiFile(const std::string& path, int kind, bool quiet);
    // The save kind of a MIDI document's Save: format 1 when its sequence came as format 1, else format 0.
    int MidiDocumentKind() const;
    // The MIDI sequence beside the score: event times recomputed, a sequence made and attached, and the
    // changes it queued applied. Then the recording state starts empty.
    void BuildMidiForScore();
    // What an imported score (NIFF, MusicXML) gets once read: its sequence, the score layout, the folder
    // remembered (and the file as the last score when asked), and the foreign file's path, which Save never
    // writes over. A run without user interaction leaves the window and the settings alone.
    void AdoptImportedScore(const std::string& path, bool rememberAsLastScore);

    bool m_exporting = false;
    bool m_madeByRecognition = false;
    bool m_recognitionReport = false;
    bool m_fromRecovery = false;
    bool m_ready = true;
    bool m_busy = false;
    bool m_derivedDocument = false;
    bool m_fromForeignFile = false;
    // The score was read from a file of the older layout and converted.
    bool m_convertedOnOpen = false;
    RecognitionSummary m_summary{0, 0, 0, 0, 0, 0x7fffffff, 0, 0};
    // The palette layout kept for this document; the palette manager fills and applies it, and the score
    // file stores it. It starts invalid (its first stored byte is 0).
    CPaletteStateRecord m_paletteState;
    // The members below go in the reverse order: the models (reset first by the destructor), the transaction,
    // the instrument list, the autosave state (deleting its file) and last the history.
    COperationHistory m_history;
    ObjectIdCounter m_idCounter{0};
    std::unique_ptr<CMidiInstrumentList> m_instruments;
    std::unique_ptr<COperationTransaction> m_transaction;
    std::unique_ptr<CMidi> m_midi;
    std::unique_ptr<CScore> m_score;
    SRecordingState m_recordingState;
    int m_midiUpdateDepth = 0;
    // A MIDI file was opened: the playback console opens for it once the document has its first window.
    bool m_consoleWithFirstView = false;
    CDrumStyle m_drumStyle;
    std::unique_ptr<CRecogList> m_jobList; // only while Recognize runs
    CAutosaveState m_autosave;
};
