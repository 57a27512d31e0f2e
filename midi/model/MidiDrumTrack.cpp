// The automatic drum track: its measures are regenerated from the score's pattern list whenever the track or
// the systems it spans change.

#include <algorithm>
#include <memory>
#include <utility>

#include "midi/model/Midi.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiInstrumentList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/instruments/DrumStyle.h"
#include "score/instruments/DrumTrackSettings.h"
#include "score/structure/Score.h"

namespace {

constexpr int32_t kControllerVolume = 7;
constexpr int32_t kControllerPan = 10;

// The first control event of the controller in the measure, or null.
CMidiControlEvent* FirstControl(const CMidiMeasure& measure, int32_t controller) {
    for (int i = 0; i < measure.GetEventCount(); ++i) {
        auto* control = dynamic_cast<CMidiControlEvent*>(measure.GetEvent(i));
        if (control && control->GetController() == controller)
            return control;
    }
    return nullptr;
}

// A control event at time 0 holding a 0..127 value as its coarse part.
std::unique_ptr<CMidiControlEvent> NewControl(CMidi* midi, int32_t controller, int32_t value) {
    auto control = std::make_unique<CMidiControlEvent>(midi ? midi->NewObjectId() : 0);
    control->SetPrimaryValue(controller);
    control->SetCoarse(std::clamp(value, 0, 127));
    control->SetTimes(0, 0);
    return control;
}

} // namespace

void CMidiMeasure::FillFromDrumPattern(CDrumStyle* pattern, int32_t firstBar) {
    CMidiTrack* track = GetTrack();
    if (!track)
        return;
    CMidiPart* part = track->GetPart();
    CMidi* midi = part ? part->GetMidi() : nullptr;
    CMidiInstrumentList* instruments = midi ? midi->GetInstrumentList() : nullptr;
    CMidiInstrument* percussion = instruments ? instruments->GetPercussionInstrument() : nullptr;

    // The pan and volume of the first measure survive the refill, so that a mix set on the drum track stays.
    std::vector<std::pair<std::unique_ptr<CMidiTrackEvent>, bool>> kept; // the event, whether it is new
    if (track->GetFirstMeasure() == this) {
        for (int32_t controller : {kControllerPan, kControllerVolume}) {
            if (CMidiControlEvent* found = FirstControl(*this, controller)) {
                kept.emplace_back(RemoveEvent(found), false);
            } else if (percussion) {
                const int32_t value =
                    controller == kControllerPan ? percussion->GetPan() : percussion->GetVolume();
                kept.emplace_back(NewControl(midi, controller, value), true);
            }
        }
    }
    Clear();
    if (!pattern)
        return;
    for (auto& [event, made] : kept) {
        auto* added = static_cast<CMidiControlEvent*>(event.get());
        if (AddEvent(std::move(event)) && made)
            added->SetInstrument(percussion);
    }

    CMidiSystem* system = GetSystem();
    if (!system)
        return;
    const int32_t length = system->GetMeasureLength();
    // A damaged meter of no beats plays as four beats, as the measure lengths do.
    const int32_t beats = system->GetNumerator() > 0 ? system->GetNumerator() : 4;
    if (length <= 0)
        return;
    for (int32_t bar = 0; bar < system->GetMeasureCount(); ++bar) {
        pattern->BeginMeasure(firstBar + bar);
        const int64_t barOffset = int64_t(bar) * length;
        while (const CDrumEvent* note = pattern->NextEvent()) {
            const int32_t start = note->GetOffset(length, beats);
            // A note on or past the bar line does not sound in this bar.
            if (start >= length)
                continue;
            const int32_t duration = std::min(note->GetDuration(length, beats), length - start);
            auto created =
                std::make_unique<CMidiNote>(midi ? midi->NewObjectId() : 0, note->key, note->velocity,
                                            int32_t(barOffset + start), std::max(duration, 1));
            CMidiNote* added = created.get();
            if (AddEvent(std::move(created)) && percussion)
                added->SetInstrument(percussion);
        }
    }
}

void CMidiTrack::FillDrumTrack(CMidiSystem* system) {
    if (!system || !IsDrumTrack())
        return;
    CMidi* midi = m_part->GetMidi();
    CScore* score = midi ? midi->GetScore() : nullptr;
    CMidiMeasure* from = system->GetMeasureOf(this);
    if (!score || !from)
        return;
    CDrumTrackSettings& patterns = score->GetDrumTrackSettings();
    int32_t index = system->GetIndex();
    if (index < 0)
        return;
    patterns.WalkTo(index);
    CDrumStyle* entry = patterns.WalkNext();
    for (int i = GetMeasureIndex(from); entry && i < GetMeasureCount(); ++i) {
        CMidiMeasure* measure = GetMeasure(i);
        if (CMidiSystem* own = measure->GetSystem(); own && own->GetIndex() >= 0)
            index = own->GetIndex();
        while (entry && index > entry->GetLastMeasure())
            entry = patterns.WalkNext();
        if (!entry)
            break;
        measure->FillFromDrumPattern(entry, index);
        ++index;
    }
}
