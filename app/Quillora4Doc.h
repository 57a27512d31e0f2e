#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/AutosaveState.h"
#include "app/Document.h"
#include "score/model/DocumentContext.h"
#include "score/model/PropertiesOwner.h"

class CMidiInstrumentList;
class CMultithreadProgressDlg;
class CRecogList;
class CScore;

// The score document: it owns the score, its object-id counter, its own settings (saved in the score file)
// and its recovery copy. It opens and saves ZUD files, proposes file names and offers every export kind;
// kinds whose writers are not built yet say so and fail.
class CQuillora4Doc : public CDocument, public IPropertiesOwner, public CDocumentContext {
public:
    // Save kinds: ZUD score file, MIDI format 0, MIDI format 1, MusicXML, NIFF.
    enum ESaveKind { SaveZud = 0, SaveMidi0 = 1, SaveMidi1 = 2, SaveMusicXml = 3, SaveNiff = 4 };
    // Recognition summary: systems, pages, most parts, systems with most, page of it, fewest parts, systems
    // with fewest, page of it.
    using RecognitionSummary = std::array<int32_t, 8>;

    CQuillora4Doc();
    ~CQuillora4Doc() override;

    // ---- Document context
    CScore* GetScore() override { return m_score.get(); }
    ObjectIdCounter* GetIdCounter() override { return &m_idCounter; }
    IPropertiesOwner* GetSettings() override { return this; }
    CMidiInstrumentList* GetInstrumentList() override { return m_instruments.get(); }
    void SetModifiedFlag(bool modified = true) override { CDocument::SetModifiedFlag(modified); }
    void OnAutosaveEdit() override { m_autosave.OnEdit(); }

    bool HasScore() const;
    // No MIDI model exists yet, so no document is a MIDI document.
    bool IsMidiDocument() const { return false; }
    bool IsExporting() const { return m_exporting; }
    bool IsReady() const { return m_ready; }
    // A document being loaded by a worker: views, timers and autosave leave it alone.
    bool IsBusy() const { return m_busy; }
    bool IsMadeByRecognition() const { return m_madeByRecognition; }
    void SetMadeByRecognition(bool made) { m_madeByRecognition = made; }
    bool IsFromRecovery() const { return m_fromRecovery; }
    void SetFromRecovery(bool from) { m_fromRecovery = from; }
    bool HasRecognitionReport() const { return m_recognitionReport; }
    void SetRecognitionReport(bool shown) { m_recognitionReport = shown; }
    const RecognitionSummary& GetRecognitionSummary() const { return m_summary; }
    CAutosaveState& GetAutosaveState() { return m_autosave; }

    // The document's first score view; there is no score view class yet, so today there is none.
    CView* FindScoreView() const { return nullptr; }
    // Applies the swing and randomizer settings (8322 to 8326) to the document's MIDI styles. Without a MIDI
    // model there is nothing to apply, so today it does nothing.
    void UpdateMidiPlayStyles() {}
    // After the document preferences changed: the palettes' rehearsal-mark buttons follow 8224. There are no
    // palettes yet, so today it does nothing.
    void OnPreferencesChanged() {}

    bool OnNewDocument() override;
    bool OnOpenDocument(const std::string& path) override;
    bool OnSaveDocument(const std::string& path) override;

    // Saves or exports; quiet asks no question. A failed write runs no bookkeeping and answers false.
    bool SaveAs(const std::string& path, int kind, bool quiet);
    void OnFileSave();
    void OnFileSaveAs();
    bool ExportMidiQuiet(const std::string& path);
    bool ExportMusicXml(const std::string& path);
    bool ExportNiff(const std::string& path);
    // The proposed name for a save: the path without its extension, or for a new score the last score
    // folder followed by the title (or "Unnamed.zud"), the extension cut off.
    std::string GetDefaultSaveName(const std::string& path, const std::string& extension) const;
    // Page set-up re-applied for printing and undone after; both need a score view, so today they answer 0
    // and do nothing.
    int BeginPrintLayout() { return 0; }
    void EndPrintLayout(int /*position*/) {}

    // The score view's one-minute timer (id 1) advances the autosave minute counter.
    void OnMinuteTick(int timerId);
    // Writes the whole score as a ZUD file through a temporary file; false when it failed or there is none.
    bool SaveRecoveryCopy(const std::string& path);
    // Hands over a score (tests and the copy paths); the score then names this document.
    void SetScore(std::unique_ptr<CScore> score);

    // ---- Recognition (Quillora4DocRecognition.cpp)
    // The recognition branch of a new document: the job list from the Begin Recognition dialog, the run on
    // one thread per processor under the multithreaded progress dialog, the score laid out and the document
    // named "<first job's name>.zud" in the last score folder (not added to the recent files). False when
    // the dialog was cancelled or no page was recognised.
    bool Recognize();
    // The worker's part: a new score for the document, the recognition run over the job list and, on
    // success, the run's summary. Non-zero on success.
    int RunRecognition(CMultithreadProgressDlg& dialog);
    // Fills the job list in place of the user, or answers false for a cancelled dialog. The application
    // installs the Begin Recognition dialog; tests install their own filler.
    using JobListFiller = std::function<bool(CRecogList&)>;
    static void SetJobListFiller(JobListFiller filler);
    static const JobListFiller& GetJobListFiller();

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
    // The kind a Save As answer names, from the chosen filter.
    std::string AskSaveAs(const std::string& proposed, int& kind);
    static bool NotAvailableYet();

    bool m_exporting = false;
    bool m_madeByRecognition = false;
    bool m_recognitionReport = false;
    bool m_fromRecovery = false;
    bool m_ready = true;
    bool m_busy = false;
    RecognitionSummary m_summary{0, 0, 0, 0, 0, 0x7fffffff, 0, 0};
    ObjectIdCounter m_idCounter{0};
    std::unique_ptr<CMidiInstrumentList> m_instruments;
    std::unique_ptr<CScore> m_score;
    std::unique_ptr<CRecogList> m_jobList; // only while Recognize runs
    CAutosaveState m_autosave;
};
