// MIDI to notation: "Convert MIDI to ZUD..." quantizes the document's sequence with the choices of the
// "MIDI To ZUD" dialog and has a converter fill a new score document, which takes its score from the
// converter in its MIDI-to-notation branch; "ZUD View" shows the document's score, or converts.
#include <QApplication>
#include <QCursor>
#include <QMdiArea>
#include <algorithm>
#include <string>

#include "app/ChildFrame.h"
#include "app/DocTemplate.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "midi/conversion/MidiQuantizer.h"
#include "midi/conversion/MidiScoreConverter.h"
#include "midi/model/Midi.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "score/structure/Score.h"
#include "ui/midi/Midi2ScoreDialog.h"
#include "ui/score/Quillora4View.h"

namespace {

constexpr uint32_t kCommandConvertMidiToScore = 32890, kCommandZudView = 33224;
// "A MIDI file is being converted into a score. Wait until it is done."
constexpr uint32_t kMessageConversionRunning = 47386;
// "%1 notes found no free voice and were not written into the score."
constexpr uint32_t kMessageNotesNotWritten = 47387;

CQuillora4App* App() {
    return CQuillora4App::GetApp();
}

// Marks the document busy for a scope: the conversion's worker reads and rearranges its sequence meanwhile,
// so its views and timers leave it alone.
class CBusyScope {
public:
    explicit CBusyScope(CQuillora4Doc& document) : m_document(document), m_old(document.IsBusy()) {
        m_document.SetBusy(true);
    }
    ~CBusyScope() { m_document.SetBusy(m_old); }
    CBusyScope(const CBusyScope&) = delete;
    CBusyScope& operator=(const CBusyScope&) = delete;

private:
    CQuillora4Doc& m_document;
    bool m_old;
};

// The wait cursor for a scope, where there is a screen to show it on.
class CWaitCursor {
public:
    CWaitCursor() : m_shown(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        if (m_shown)
            QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~CWaitCursor() {
        if (m_shown)
            QApplication::restoreOverrideCursor();
    }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    bool m_shown;
};

} // namespace

void CQuillora4Doc::AddConversionCommands() {
    CCmdTarget::AddCommand(
        kCommandConvertMidiToScore, [this] { OnConvertMidiToScore(); },
        [this](CCmdUI& ui) {
            if (!m_midi)
                ui.Disable("Needs a MIDI sequence");
            else if (m_score && m_midi->GetScore() == m_score.get())
                ui.Disable("The score's own sequence is its notation already");
            else
                ui.Enable();
        });
    CCmdTarget::AddCommand(kCommandZudView, [this] { OnZudView(); });
}

void CQuillora4Doc::ConvertMidiToScore() {
    OnConvertMidiToScore();
}

void CQuillora4Doc::OnConvertMidiToScore() {
    if (!m_midi || (m_score && m_midi->GetScore() == m_score.get()))
        return;
    // The converter's state is process-wide: one conversion at a time.
    if (CMidiScoreConverter::GetCurrent()) {
        if (!CQuillora4App::IsQuietRun())
            MessageBoxId(kMessageConversionRunning, 0,
                         MessageBoxStyle::Ok | MessageBoxStyle::IconExclamation);
        return;
    }
    if (m_midi->IsRecording())
        StopRecording();
    m_midi->StopPlayback();

    CMidi2ScoreDialog dialog(m_midi.get());
    if (!dialog.DoModal())
        return;

    // The sequence is quantized in place: the document keeps the quantized notes whatever becomes of the
    // conversion.
    CMidiQuantizer quantizer;
    quantizer.SetMode(dialog.GetLengthMode());
    quantizer.SetTolerance(std::max(std::min(dialog.GetNoteOnGrid(), dialog.GetDurationGrid()) / 3, 1));
    quantizer.SetTupletFlag(dialog.GetInterpretTuplets());
    if (dialog.GetNoteOffOrDuration() == 1)
        quantizer.QuantizeDurations(*m_midi, dialog.GetNoteOnGrid(), dialog.GetDurationGrid());
    else
        quantizer.QuantizeEnds(*m_midi, dialog.GetNoteOnGrid(), dialog.GetDurationGrid());
    // With one voice, notes starting together sound as one chord of one length.
    if (dialog.GetMaximumVoices() < 1)
        quantizer.UnifyChords(*m_midi);
    m_midi->PrepareParts(dialog.GetByMidiChannel());
    CDocument::SetModifiedFlag(true);
    UpdateAllViews(nullptr, 0, nullptr);

    CDocument* made = nullptr;
    int32_t dropped = 0;
    {
        CMidiScoreConverter converter;
        if (!converter.IsActive())
            return;
        converter.SetMidi(m_midi.get());
        CMidiScoreConverter::SetMaxVoiceIndex(dialog.GetMaximumVoices());
        CMidiScoreConverter::SetMeasuresPerSystem(dialog.GetMeasuresPerSystem());
        CQuillora4App* app = App();
        CMultiDocTemplate* scoreTemplate = app ? app->GetTemplate(CQuillora4App::ScoreTemplate) : nullptr;
        if (scoreTemplate) {
            CBusyScope busy(*this);
            app->SetModeFlag(CQuillora4App::ModeFromMidi);
            made = scoreTemplate->OpenDocumentFile(std::string(), true);
            app->ClearModeFlag(CQuillora4App::ModeFromMidi);
        }
        dropped = converter.GetDroppedNoteCount();
    }
    UpdateAllViews(nullptr, 0, nullptr);
    if (made && dropped > 0 && !CQuillora4App::IsQuietRun())
        MessageBoxText(LoadString(kMessageNotesNotWritten, std::to_string(dropped)), "",
                       MessageBoxStyle::Ok | MessageBoxStyle::IconAsterisk);
}

void CQuillora4Doc::OnZudView() {
    if (HasScore())
        if (CQuillora4View* view = FindScoreView())
            if (CChildFrame* frame = view->GetParentFrame()) {
                if (QMdiArea* area = frame->mdiArea())
                    area->setActiveSubWindow(frame);
                return;
            }
    OnConvertMidiToScore();
}

bool CQuillora4Doc::InitFromMidiConversion() {
    CMidiScoreConverter* converter = CMidiScoreConverter::GetCurrent();
    if (!converter)
        return false;
    CWaitCursor wait;
    SetScore(std::make_unique<CScore>());
    if (converter->BuildScore(*this) != 1) {
        m_score.reset();
        return false;
    }
    // Laid out with the staff names measured; the second pass sees the line breaks of the first.
    MeasureTexts();
    m_score->Relayout(nullptr);
    m_score->Relayout(nullptr);
    return true;
}
