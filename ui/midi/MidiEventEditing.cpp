#include "ui/midi/MidiEventEditing.h"

#include <algorithm>

#include "app/Document.h"
#include "midi/conversion/MidiWriteBack.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiChannelEvents.h"
#include "midi/model/MidiDurationEvent.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiParams.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiTrackEvent.h"
#include "midi/playback/MidiDeviceManager.h"
#include "score/model/DocumentContext.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/undo/OperationTransaction.h"
#include "ui/midi/MidiEventDialog.h"
#include "ui/midi/MidiParamControls.h"

namespace {

constexpr uint32_t kLabelMoveNote = 44154;
constexpr uint32_t kLabelInsertEvent = 44181;
constexpr uint32_t kLabelDeleteEvent = 44182;
// The columns a note keeps in the sequence itself: its time and its length.
constexpr int kColumnTime = 2;
constexpr int kColumnDuration = 3;
// A walk along a track's events stops after this many, whatever the data says.
constexpr int kEventWalkCap = 1 << 24;

} // namespace

// Tells every view of the sequence's document that the sequence changed.
void UpdateEventViews(CMidi* midi) {
    CDocumentContext* context = midi ? midi->GetDocument() : nullptr;
    if (!context)
        return;
    context->UpdateMidiViews(0, nullptr);
    if (auto* document = dynamic_cast<CDocument*>(context))
        document->UpdateAllViews(nullptr);
}

bool ApplyEventParams(CMidiTrackEvent* event, const std::vector<std::unique_ptr<CMidiParam>>& params,
                      const std::vector<QWidget*>& controls) {
    // 1. An end marker stands for its note.
    if (auto* end = dynamic_cast<CMidiDurationEndEvent*>(event))
        event = end->GetStartEvent();
    // 2. Only an event of a document's sequence.
    CMidi* midi = event ? event->GetMidi() : nullptr;
    CDocumentContext* document = midi ? midi->GetDocument() : nullptr;
    if (!midi || !document)
        return false;
    COperationTransaction* transaction = midi->GetTransaction();
    const int count = std::min({event->GetParamCount(), kMaxEventColumns, int(params.size())});
    // Every parameter first takes what its control shows.
    for (int i = 0; i < count; ++i) {
        CMidiParam* param = params[size_t(i)].get();
        QWidget* control = size_t(i) < controls.size() ? controls[size_t(i)] : nullptr;
        if (param && control)
            ReadMidiParamControl(*param, control);
    }
    auto apply = [&](int i, COperationTransaction* into) {
        CMidiParam* param = params[size_t(i)].get();
        return param && param->Apply(into);
    };

    // 3. A note of a score-linked sequence is edited through its score; other events directly.
    auto* note = dynamic_cast<CMidiNote*>(event);
    CScore* score = midi->GetScore();
    if (!note || !score) {
        bool changed = false;
        for (int i = 0; i < count; ++i)
            changed = apply(i, transaction) || changed;
        midi->UpdateChannelAssignment();
        return changed;
    }

    // The linked note's key, velocity and voice change through its score note, recorded in the sequence's
    // transaction, so that undo takes them back. Its time and length change in the sequence alone, outside
    // the history, and the measures the note touches before and after are then notated again into the score,
    // recorded: undo restores that notation and the sequence follows it. All of it is one step.
    bool changed = false;
    {
        if (transaction)
            transaction->Begin(kLabelMoveNote);
        for (int i = 0; i < count; ++i) {
            if (i != kColumnTime && i != kColumnDuration)
                changed = apply(i, transaction) || changed;
        }
        const bool moves = std::any_of(params.begin(), params.begin() + count, [](const auto& param) {
            return param && (param->GetColumn() == kColumnTime || param->GetColumn() == kColumnDuration) &&
                   param->IsModified();
        });
        if (moves) {
            // The note takes the new key and velocity first, so that the notation written back shows them.
            if (changed)
                score->SettleDerivedState(transaction);
            std::vector<CMidiMeasure*> touched;
            CollectTouchedMeasures(note, touched);
            COperationTransaction direct(document, nullptr, document->GetIdCounter());
            direct.Begin(0);
            bool moved = false;
            for (int column : {kColumnTime, kColumnDuration})
                if (column < count)
                    moved = apply(column, &direct) || moved;
            direct.End();
            if (moved) {
                CollectTouchedMeasures(note, touched);
                // The note may be rebuilt from the new notation: it is not touched after this.
                WriteMidiMeasuresToScore(touched, transaction);
                changed = true;
            }
        }
        if (transaction)
            transaction->End();
    }
    if (changed) {
        midi->RelayoutScore();
        midi->RelayoutScore();
    }
    midi->UpdateChannelAssignment();
    return changed;
}

int ShowEventDialog(CMidi* midi, CMidiTrackEvent* event, QWidget* parent, COperationTransaction* transaction,
                    bool allowDelete) {
    // 1. Only a program change with a program of its own can be deleted here.
    auto* program = dynamic_cast<CMidiProgramChange*>(event);
    const bool showDelete = allowDelete && program && !program->FollowsInstrument();
    // 2. The dialog.
    CMidiEventDialog dialog(event, parent, showDelete);
    const int result = dialog.DoModal();
    switch (result) {
    case 1:
        // 3. The caller's group is complete.
        if (transaction)
            transaction->End();
        UpdateEventViews(midi);
        break;
    case 2:
        // 4. Nothing stays of what the caller began.
        if (transaction)
            transaction->Rollback();
        break;
    case CMidiEventDialog::kDeleteButton: {
        // 5. The event goes as a step of its own.
        if (transaction)
            transaction->Rollback();
        else
            transaction = midi ? midi->GetTransaction() : nullptr;
        if (!transaction || !event)
            break;
        transaction->Begin(kLabelDeleteEvent);
        event->Remove(transaction);
        transaction->End();
        UpdateEventViews(midi);
        break;
    }
    default:
        break;
    }
    return result;
}

CMidiProgramChange* FindOrInsertProgramChange(CMidi* midi, CMidiTrack* track, int32_t number,
                                              COperationTransaction*& transaction, int32_t tick,
                                              bool& created) {
    // 1. The caller gets a transaction only when a group is left open for it.
    transaction = nullptr;
    created = false;
    if (!midi || !track)
        return nullptr;
    // 2. The one already there.
    if (auto* found =
            dynamic_cast<CMidiProgramChange*>(track->FindEventAt(tick, CMidiTrackEvent::kStatusProgram, 0)))
        return found;
    // 3. A group for the insertion, left open.
    transaction = midi->GetTransaction();
    if (transaction)
        transaction->Begin(kLabelInsertEvent);
    // 4. The measure that holds the tick.
    CMidiMeasure* measure = track->GetMeasureAtEnsure(transaction, tick, false);
    CMidiSystem* system = measure ? measure->GetSystem() : nullptr;
    if (!system)
        return nullptr;
    // 5. The instrument: the staff's for the voice, else a new one on the channel.
    CMidiInstrument* instrument = nullptr;
    CStaff* staff = track->GetStaff();
    if (staff) {
        instrument = staff->GetVoiceInstrument(((number % 4) + 4) % 4, midi->GetDocument());
    } else {
        const CMidiDeviceManager* manager = GetMidiDeviceManagerIfAny();
        const int32_t device = manager ? manager->GetFirstActiveDevice() : -1;
        instrument = InsertInstrumentWithUndo(transaction, midi, 0, device,
                                              uint8_t(std::clamp(number, 0, 15)), false, false);
    }
    // 6. A program change up to the tick names the instrument in force there.
    int guard = 0;
    for (CMidiTrackEvent* e = track->FindNextEvent(nullptr);
         e && e->GetTime() <= tick && guard < kEventWalkCap; e = track->FindNextEvent(e), ++guard) {
        if (auto* change = dynamic_cast<CMidiProgramChange*>(e))
            if (CMidiInstrument* own = change->GetInstrument())
                instrument = own;
    }
    // 7. The new program change.
    CMidiProgramChange* inserted = InsertProgramChange(transaction, measure, tick - system->GetStartTick(),
                                                       instrument, staff == nullptr);
    created = inserted != nullptr;
    return inserted;
}

int EditProgramChange(CMidi* midi, CMidiTrack* track, int32_t voice, int32_t tick, QWidget* parent) {
    COperationTransaction* transaction = nullptr;
    bool created = false;
    CMidiProgramChange* change = FindOrInsertProgramChange(midi, track, voice, transaction, tick, created);
    if (!change) {
        if (transaction)
            transaction->Rollback();
        return 0;
    }
    // Delete is for a program change that was there before; a new one goes again with Cancel.
    return ShowEventDialog(midi, change, parent, transaction, !created);
}
