/*
 * Walks back over the first track to find the tempo event that a tempo group starts from, and has
 * the measures with such groups recomputed once that starting tempo has changed.
 */
#include "midi/model/MidiTempoInForce.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiNoteGroup.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"

CMidiTempo* FindTempoInForce(const CMidiPart* part, int32_t tick,
                             const std::function<bool(const CMidiTempo*)>& skip) {
    if (!part)
        return nullptr;
    CMidiSystem* system = part->FindSystemAt(tick, false);
    // A tick for which no system is found starts the walk at the last one; the time test below
    // still passes over later events.
    if (!system)
        system = part->GetLastSystem();
    // Back from the system holding the tick through the first track's measures, each from its last event.
    for (; system; system = system->GetPrevious()) {
        const CMidiMeasure* measure = system->GetMeasure(0);
        for (int i = measure ? measure->GetEventCount() - 1 : -1; i >= 0; --i) {
            auto* tempo = dynamic_cast<CMidiTempo*>(measure->GetEvent(i));
            // With a start of 960 and a time of 240 in the measure, the event counts for tick 1200
            // but not for 1199.
            if (!tempo || int64_t(system->GetStartTick()) + tempo->GetTimeInMeasure() > tick)
                continue;
            if (!skip || !skip(tempo))
                return tempo;
        }
    }
    CMidi* midi = part->GetMidi();
    return midi ? midi->GetDefaultTempo() : nullptr;
}

void ReapplyTempoGroups(CMidi* midi) {
    if (!midi)
        return;
    for (int p = 0; p < midi->GetPartCount(); ++p) {
        CMidiPart* part = midi->GetPart(p);
        bool queued = false;
        for (int s = 0; s < part->GetSystemCount(); ++s) {
            CMidiMeasure* first = part->GetSystem(s)->GetMeasure(0);
            for (int g = 0; first && g < first->GetGroupCount(); ++g) {
                const int32_t kind = first->GetGroup(g)->GetKind();
                if (kind == CMidiNoteGroup::KindAccelerando || kind == CMidiNoteGroup::KindFermata) {
                    first->MarkChanged(false);
                    queued = true;
                    // One such group is enough to queue the measure.
                    break;
                }
            }
        }
        // Applied once for the part, after its systems have been scanned.
        if (queued)
            part->ApplyChanges(true);
    }
}
