// The score document's MIDI views: opening them in windows of the MIDI document template, telling them about
// MIDI changes, their window titles, the MIDI Views and Overview commands, the record views, and the new
// MIDI document.
#include <QPointer>
#include <algorithm>
#include <vector>

#include "app/ChildFrame.h"
#include "app/DocTemplate.h"
#include "app/MainFrame.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "app/View.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiHints.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/playback/PlaybackConsole.h"
#include "ui/midi/MidiConsoleViewProxy.h"
#include "ui/midi/MidiNewView.h"
#include "ui/midi/MidiView.h"

namespace {

// Commands of the MIDI views.
constexpr uint32_t kCommandMidiViews = 22411, kCommandOverview = 33133, kCommandPianoRoll = 33131,
                   kCommandEventList = 33132;
constexpr int kOverviewKind = 2;

CQuillora4App* App() {
    return CQuillora4App::GetApp();
}

// The part of the sequence that lists the track; null for a track the sequence does not hold (the track is
// never dereferenced before it is found).
CMidiPart* PartHolding(const CMidi* midi, const CMidiTrack* track) {
    for (int p = 0; midi != nullptr && track != nullptr && p < midi->GetPartCount(); ++p)
        if (CMidiPart* part = midi->GetPart(p); part != nullptr && part->GetTrackIndex(track) >= 0)
            return part;
    return nullptr;
}

// Counts a broadcast while it runs, on every way out.
class CBroadcastScope {
public:
    explicit CBroadcastScope(int& depth) : m_depth(depth) { ++m_depth; }
    ~CBroadcastScope() { --m_depth; }
    CBroadcastScope(const CBroadcastScope&) = delete;
    CBroadcastScope& operator=(const CBroadcastScope&) = delete;

private:
    int& m_depth;
};

} // namespace

void CQuillora4Doc::AddMidiViewCommands() {
    CCmdTarget::AddCommand(kCommandMidiViews, [this] { OnMidiViews(0); });
    CCmdTarget::AddCommand(
        kCommandOverview, [this] { OnMidiOverview(); }, [this](CCmdUI& ui) { EnableWithMidi(ui); });
    // The MIDI Views dialog still offers these kinds; choosing one opens nothing.
    CCmdTarget::AddUnavailableCommand(kCommandPianoRoll, "Not available in this program");
    CCmdTarget::AddUnavailableCommand(kCommandEventList, "Not available in this program");
}

CView* CQuillora4Doc::OpenMidiView(int kind, CMidiPart* part, CMidiTrack* track) {
    CQuillora4App* app = App();
    CMultiDocTemplate* midiTemplate = app != nullptr ? app->GetMidiViewTemplate(kind) : nullptr;
    if (midiTemplate == nullptr)
        return nullptr;
    // Only a part and a track of this document's sequence are shown.
    if (part != nullptr && (!m_midi || m_midi->IndexOfPart(part) < 0))
        part = nullptr;
    CMidiPart* trackPart = PartHolding(m_midi.get(), track);
    CChildFrame* frame = midiTemplate->CreateNewFrame(this, true);
    if (frame == nullptr)
        return nullptr;
    CView* view = frame->GetActiveView();
    if (auto* midiView = dynamic_cast<CMidiView*>(view)) {
        if (auto* perPart = dynamic_cast<CMidiPerPartView*>(view)) {
            CMidiPart* shown = part != nullptr        ? part
                               : trackPart != nullptr ? trackPart
                               : m_midi               ? m_midi->GetPart(0)
                                                      : nullptr;
            perPart->SetPart(shown);
        }
        midiView->OnMidiUpdate(nullptr, kHintMidiRebuild, nullptr);
    }
    return view;
}

void CQuillora4Doc::UpdateMidiViews(CView* sender, int32_t hint, CMidiHint* data) {
    bool consoleTold = false;
    {
        CBroadcastScope scope(m_midiUpdateDepth);
        // A view may go away while an earlier one is told (a window closing, a view detaching): each is
        // checked before it is told.
        std::vector<QPointer<CView>> views;
        for (CView* view : GetViews())
            views.emplace_back(view);
        for (const QPointer<CView>& view : views) {
            if (view.isNull() || view.data() == sender || view->GetDocument() != this)
                continue;
            auto* midiView = dynamic_cast<CMidiView*>(view.data());
            if (midiView == nullptr)
                continue;
            if (dynamic_cast<CMidiConsoleViewProxy*>(midiView) != nullptr)
                consoleTold = true;
            midiView->OnMidiUpdate(sender, hint, data);
        }
    }
    // The console hears through its hidden view when that is attached here, so it hears once.
    if (!consoleTold)
        UpdatePlaybackConsole(this, hint, data);
}

void CQuillora4Doc::SetMidiViewTitle(CView* view, const std::string& text) {
    CChildFrame* frame = view != nullptr ? view->GetParentFrame() : nullptr;
    if (frame == nullptr)
        return;
    frame->SetTitleSuffix(text.empty() ? std::string() : " : " + text);
    frame->OnUpdateFrameTitle(true);
}

void CQuillora4Doc::OnMidiViews(int32_t kind) {
    CQuillora4App* app = App();
    CMidiNewView dialog(this, app != nullptr ? app->GetMainFrame() : nullptr);
    dialog.SetKind(kind);
    if (!dialog.DoModal())
        return;
    OpenMidiView(dialog.GetKind(), nullptr, dialog.GetTrack());
}

void CQuillora4Doc::OnMidiOverview() {
    if (!m_midi || m_midi->GetPartCount() == 0)
        return;
    if (m_midi->GetPartCount() == 1)
        OpenMidiView(kOverviewKind, m_midi->GetPart(0), nullptr);
    else
        OnMidiViews(kOverviewKind);
}

void CQuillora4Doc::InitMidiDocument(bool openRecordView) {
    CMidiTrack* track = nullptr;
    bool made = false;
    if (!m_midi) {
        // The first part with its first track, one empty track after it and one system for both.
        m_midi = std::make_unique<CMidi>();
        m_midi->SetDocument(this);
        if (CMidiPart* part = m_midi->NewPart(0)) {
            auto owned = std::make_unique<CMidiTrack>(m_midi->NewObjectId(), part);
            track = owned.get();
            if (!part->InsertTrack(1, std::move(owned)))
                track = nullptr;
            part->AppendSystem(true);
        }
        made = true;
        ClearRecordingState();
    }
    // The new track is the record target; the overview the template opens for this document shows its part
    // and is the record view (GetRecordView).
    if (openRecordView && made && track != nullptr)
        m_recordingState.recordTrack = track;
    NotifyTransportChanged();
    UpdatePlaybackConsole(this, kHintRecordingState, nullptr);
}

CView* CQuillora4Doc::FindTrackView(CView* stored, CMidiTrack* track) {
    CMidiPart* part = PartHolding(m_midi.get(), track);
    if (part == nullptr)
        return nullptr;
    const std::vector<CView*>& views = GetViews();
    // The stored view is only compared, never dereferenced, until it is found among the views.
    if (stored != nullptr && std::find(views.begin(), views.end(), stored) != views.end())
        return stored;
    for (CView* view : views) {
        auto* perPart = dynamic_cast<CMidiPerPartView*>(view);
        if (perPart != nullptr && dynamic_cast<CMidiView*>(view) != nullptr && perPart->GetPart() == part)
            return view;
    }
    return nullptr;
}

CView* CQuillora4Doc::GetRecordView() {
    return FindTrackView(m_recordingState.recordView, m_recordingState.recordTrack);
}

CView* CQuillora4Doc::GetSecondRecordView() {
    return FindTrackView(m_recordingState.secondRecordView, m_recordingState.secondRecordTrack);
}

void CQuillora4Doc::RaiseRecordViews() {
    std::vector<CView*> views{GetRecordView()};
    if (!m_recordingState.drumKit)
        views.push_back(GetSecondRecordView());
    for (CView* view : views) {
        CChildFrame* frame = view != nullptr ? view->GetParentFrame() : nullptr;
        if (frame == nullptr || frame->IsClosed())
            continue;
        frame->show();
        frame->raise();
    }
}
