/*
 * Connects a scrolling view to the MIDI sequence of its document and registers the view commands
 * for playback display, snapping and time range. The sequence is looked up through the document on
 * each use rather than stored, so handlers cope with a null one. Updates arrive through
 * OnMidiUpdate and leave through UpdateMidiViews. The same-time-range flag lives in settings
 * shared by all these views, while the played or written mode belongs to the single view.
 */
#include "ui/midi/MidiScrView.h"

#include "app/Document.h"
#include "app/Quillora4App.h"
#include "app/Quillora4Doc.h"
#include "midi/model/Midi.h"
#include "score/model/DocumentContext.h"
#include "score/model/PropertiesOwner.h"

namespace {

constexpr uint32_t kCommandShowActualPlayback = 33216;
// The ten snap commands are consecutive, which lets a loop register them.
constexpr uint32_t kCommandSameTimeRange = 22400;
constexpr uint32_t kCommandFirstSnap = 22401;
constexpr uint32_t kCommandLastSnap = 22410;
constexpr uint32_t kCommandSelectByRange = 22458;
// The snap command a sequence starts with, shown when there is no sequence.
constexpr uint32_t kDefaultSnap = 22404;
// Program setting: all MIDI views show the same time range.
constexpr int32_t kSettingSameTimeRange = 1444;

// Not owned: whoever sets it must keep it alive until it is replaced or reset to null.
IPropertiesOwner* g_programSettings = nullptr;

} // namespace

CMidiScrView::CMidiScrView(QWidget* parent) : CScrView(parent) {
    AddScrViewCommands();
}

CMidiScrView::~CMidiScrView() = default;

// The cast also gives null when there is no document or when it is not a CDocumentContext.
CDocumentContext* CMidiScrView::GetDocumentContext() const {
    return dynamic_cast<CDocumentContext*>(GetDocument());
}

CMidi* CMidiScrView::GetMidi() const {
    CDocumentContext* document = GetDocumentContext();
    return document != nullptr ? document->GetMidi() : nullptr;
}

// Passes MIDI updates into the view's ordinary OnUpdate, so a derived view handles both kinds in
// one place.
void CMidiScrView::OnMidiUpdate(CView* sender, int32_t hint, CMidiHint* data) {
    OnUpdate(sender, hint, data);
}

// The full document is told which view sends the update; the fallback for a bare context takes no
// sender.
void CMidiScrView::UpdateMidiViews(int32_t hint, CMidiHint* data) {
    if (auto* document = dynamic_cast<CQuillora4Doc*>(GetDocument()))
        document->UpdateMidiViews(this, hint, data);
    else if (CDocumentContext* context = GetDocumentContext())
        context->UpdateMidiViews(hint, data);
}

void CMidiScrView::SetProgramSettings(IPropertiesOwner* settings) {
    g_programSettings = settings;
}

// A settings object put in place by SetProgramSettings wins over the application.
IPropertiesOwner* CMidiScrView::GetProgramSettings() {
    if (g_programSettings != nullptr)
        return g_programSettings;
    return CQuillora4App::GetApp();
}

bool CMidiScrView::IsSameTimeRange() {
    const IPropertiesOwner* settings = GetProgramSettings();
    return settings != nullptr && settings->GetSettingBool(kSettingSameTimeRange);
}

// Mode 0 becomes 1 and any other mode becomes 0. The direct OnUpdate call with no sender and hint
// 0 refreshes this view alone.
void CMidiScrView::OnShowActualPlayback() {
    SetMode(GetMode() == 0 ? 1 : 0);
    OnUpdate(nullptr, 0, nullptr);
}

// The sequence keeps the command id itself, which is why the menu check can compare it with the id
// directly.
void CMidiScrView::OnSnap(uint32_t id) {
    if (CMidi* midi = GetMidi())
        midi->SetSnap(int32_t(id));
}

void CMidiScrView::OnSameTimeRange() {
    if (IPropertiesOwner* settings = GetProgramSettings())
        settings->SetSettingBool(kSettingSameTimeRange, !settings->GetSettingBool(kSettingSameTimeRange));
}

void CMidiScrView::OnSelectByRange() {
    // The selection dialog is not built yet: today the command does nothing.
}

// Each command gets an action and a state callback; the state is worked out afresh whenever the
// callback runs, so it follows a change of document or sequence.
void CMidiScrView::AddScrViewCommands() {
    AddCommand(
        kCommandShowActualPlayback, [this] { OnShowActualPlayback(); },
        [this](CCmdUI& ui) {
            // Played and written values differ only for a sequence made from the document's own score.
            CDocumentContext* document = GetDocumentContext();
            CMidi* midi = GetMidi();
            const bool both = document != nullptr && document->GetScore() != nullptr && midi != nullptr &&
                              midi->GetScore() == document->GetScore();
            if (both)
                ui.Enable(true);
            else
                ui.Disable("Needs a score with its MIDI sequence");
            // The check mark stands for played values, which is mode 0.
            ui.SetCheck(GetMode() == 0 ? 1 : 0);
        });
    for (uint32_t id = kCommandFirstSnap; id <= kCommandLastSnap; ++id) {
        // The id is captured by value, so each command keeps its own number after the loop has
        // moved on.
        AddCommand(
            id, [this, id] { OnSnap(id); },
            [this, id](CCmdUI& ui) {
                const CMidi* midi = GetMidi();
                // Exactly one of the ten is checked when the current snap lies in their range;
                // without a sequence it is 22404.
                const uint32_t current = midi != nullptr ? uint32_t(midi->GetSnapCommand()) : kDefaultSnap;
                ui.Enable(true);
                ui.SetCheck(current == id ? 1 : 0);
            });
    }
    AddCommand(
        kCommandSameTimeRange, [this] { OnSameTimeRange(); },
        [](CCmdUI& ui) {
            // Needs no view state, as the settings are reached through static methods.
            ui.Enable(GetProgramSettings() != nullptr);
            ui.SetCheck(IsSameTimeRange() ? 1 : 0);
        });
    AddCommand(
        kCommandSelectByRange, [this] { OnSelectByRange(); },
        [this](CCmdUI& ui) {
            if (GetMidi() != nullptr)
                ui.Enable(true);
            else
                ui.Disable("Needs a MIDI sequence");
        });
}
