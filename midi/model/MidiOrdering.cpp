#include "midi/model/MidiOrdering.h"

#include <algorithm>

#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiNoteGroup.h"
#include "midi/model/MidiSmallList.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/structure/Part.h"
#include "score/structure/Staff.h"

namespace {

int32_t TimeOf(const CMidiTrackEvent* event, bool notated) {
    return notated ? event->GetNotatedTimeInMeasure() : event->GetTimeInMeasure();
}

int32_t SustainValue(const CMidiTrackEvent* event) {
    const auto* control = dynamic_cast<const CMidiControlEvent*>(event);
    return control ? control->GetValue() : 0;
}

bool EventBefore(const CMidiTrackEvent* a, const CMidiTrackEvent* b, bool notated) {
    int32_t ta = TimeOf(a, notated);
    int32_t tb = TimeOf(b, notated);
    if (ta != tb)
        return ta < tb;
    int tierA = MidiEventTier(a);
    int tierB = MidiEventTier(b);
    if (tierA != tierB)
        return tierA < tierB;
    if (a->IsSustainEvent() && b->IsSustainEvent())
        return SustainValue(a) < SustainValue(b);
    return false;
}

int SystemIndexOf(const CMidiTrackEvent* event) {
    const CMidiSystem* system = event->GetSystem();
    return system ? system->GetIndex() : -1;
}

} // namespace

int MidiEventTier(const CMidiTrackEvent* event) {
    if (event->IsNoteOff())
        return 0;
    if (event->GetStatusValue() == CMidiTrackEvent::kStatusProgram)
        return 1;
    if (event->IsEndOfTrack())
        return 3;
    return 2;
}

bool MidiEventBefore(const CMidiTrackEvent* a, const CMidiTrackEvent* b) {
    return EventBefore(a, b, false);
}

bool MidiEventBeforePerformed(const CMidiTrackEvent* a, const CMidiTrackEvent* b) {
    return EventBefore(a, b, true);
}

bool MidiEventBeforeInSequence(const CMidiTrackEvent* a, const CMidiTrackEvent* b) {
    if (!a)
        return false;
    if (!b)
        return true;
    int systemA = SystemIndexOf(a);
    int systemB = SystemIndexOf(b);
    if (systemA != systemB)
        return systemA < systemB;
    return MidiEventBefore(a, b);
}

bool ArpeggioNoteBefore(const CMidiNote* a, const CMidiNote* b) {
    if (a->GetKey() != b->GetKey())
        return a->GetKey() < b->GetKey();
    return MidiEventBeforeInSequence(a, b);
}

bool MidiMeasureBefore(const CMidiMeasure* a, const CMidiMeasure* b) {
    int systemA = a->GetSystem() ? a->GetSystem()->GetIndex() : -1;
    int systemB = b->GetSystem() ? b->GetSystem()->GetIndex() : -1;
    if (systemA != systemB)
        return systemA < systemB;
    int trackA = a->GetTrack() ? a->GetTrack()->GetGlobalNumber() : -1;
    int trackB = b->GetTrack() ? b->GetTrack()->GetGlobalNumber() : -1;
    return trackA > trackB;
}

bool MidiInstrumentBefore(const CMidiInstrument* a, const CMidiInstrument* b) {
    int32_t voiceA = -1;
    int32_t voiceB = -1;
    const CStaff* staffA = a->GetStaffLink(&voiceA);
    const CStaff* staffB = b->GetStaffLink(&voiceB);
    if ((staffA != nullptr) != (staffB != nullptr))
        return staffA != nullptr;
    if (staffA) {
        if (staffA == staffB)
            return voiceA < voiceB;
        const CPart* partA = staffA->GetPart();
        const CPart* partB = staffB->GetPart();
        int indexA = partA ? partA->GetPartIndex() : -1;
        int indexB = partB ? partB->GetPartIndex() : -1;
        if (indexA != indexB)
            return indexA < indexB;
        return staffA->GetRowIndex() < staffB->GetRowIndex();
    }
    if (a->GetDevice() != b->GetDevice())
        return a->GetDevice() < b->GetDevice();
    return a->GetChannel() < b->GetChannel();
}

bool NoteGroupBefore(const CMidiNoteGroup* a, const CMidiNoteGroup* b) {
    if (a->GetKind() != b->GetKind())
        return a->GetKind() < b->GetKind();
    return a->GetStartTime() < b->GetStartTime();
}

namespace {

// A group's place in the order. The start time walks the group's chord or notes, so it is found only for the
// groups that share their kind with another, and once each.
struct NoteGroupKey {
    int32_t kind = 0;
    int32_t start = 0;
    CMidiNoteGroup* group = nullptr;
};

// A measure holds a few groups: their keys stay on the stack.
using NoteGroupKeys = CMidiSmallList<NoteGroupKey, 8>;

// A stable sort of a short list by insertion, which needs no buffer: a measure holds a few groups, mostly in
// order already (it keeps them in the order its last recomputation gave them). A long list takes the
// library's stable sort.
template <typename Before> void StableSortKeys(NoteGroupKey* first, NoteGroupKey* last, Before before) {
    constexpr std::ptrdiff_t kLongList = 32;
    if (last - first > kLongList) {
        std::stable_sort(first, last, before);
        return;
    }
    for (NoteGroupKey* next = first + (first != last); next < last; ++next) {
        const NoteGroupKey key = *next;
        NoteGroupKey* place = next;
        for (; place > first && before(key, place[-1]); --place)
            *place = place[-1];
        *place = key;
    }
}

} // namespace

void SortNoteGroups(std::vector<CMidiNoteGroup*>& groups) {
    if (groups.size() < 2)
        return;
    NoteGroupKeys keys;
    for (CMidiNoteGroup* group : groups)
        keys.push_back({group->GetKind(), 0, group});
    auto byKind = [](const NoteGroupKey& a, const NoteGroupKey& b) { return a.kind < b.kind; };
    StableSortKeys(keys.begin(), keys.end(), byKind);
    // Each run of one kind in start order; a stable sort per run gives the order of a stable sort by both.
    for (size_t run = 0; run < keys.size();) {
        size_t end = run + 1;
        while (end < keys.size() && keys[end].kind == keys[run].kind)
            ++end;
        if (end - run > 1) {
            for (size_t i = run; i < end; ++i)
                keys[i].start = keys[i].group->GetStartTime();
            auto byStart = [](const NoteGroupKey& a, const NoteGroupKey& b) { return a.start < b.start; };
            StableSortKeys(keys.begin() + run, keys.begin() + end, byStart);
        }
        run = end;
    }
    for (size_t i = 0; i < keys.size(); ++i)
        groups[i] = keys[i].group;
}

void SortMidiEvents(std::vector<CMidiTrackEvent*>& events, bool notated) {
    // Tiers first: (time, tier) is a strict weak order, and the stable sort keeps the stored order inside it.
    std::stable_sort(events.begin(), events.end(),
                     [notated](const CMidiTrackEvent* a, const CMidiTrackEvent* b) {
                         int32_t ta = TimeOf(a, notated);
                         int32_t tb = TimeOf(b, notated);
                         if (ta != tb)
                             return ta < tb;
                         return MidiEventTier(a) < MidiEventTier(b);
                     });
    // Then the sustain events of each tick take ascending values among the places they occupy.
    for (size_t run = 0; run < events.size();) {
        size_t end = run;
        int32_t time = TimeOf(events[run], notated);
        std::vector<size_t> places;
        while (end < events.size() && TimeOf(events[end], notated) == time) {
            if (events[end]->IsSustainEvent())
                places.push_back(end);
            ++end;
        }
        if (places.size() > 1) {
            std::vector<CMidiTrackEvent*> sustain;
            for (size_t place : places)
                sustain.push_back(events[place]);
            std::stable_sort(sustain.begin(), sustain.end(),
                             [](const CMidiTrackEvent* a, const CMidiTrackEvent* b) {
                                 return SustainValue(a) < SustainValue(b);
                             });
            for (size_t i = 0; i < places.size(); ++i)
                events[places[i]] = sustain[i];
        }
        run = end;
    }
}

bool IsInMidiEventOrder(const std::vector<std::unique_ptr<CMidiTrackEvent>>& events, bool notated) {
    // In order when (time, tier) never falls and the sustain events of each tick rise in value: the stable
    // sort and the sustain pass then both leave every event where it is.
    bool sustainSeen = false;
    int32_t sustainValue = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        const CMidiTrackEvent* event = events[i].get();
        if (i > 0) {
            const CMidiTrackEvent* previous = events[i - 1].get();
            int32_t tp = TimeOf(previous, notated);
            int32_t te = TimeOf(event, notated);
            if (te < tp || (te == tp && MidiEventTier(event) < MidiEventTier(previous)))
                return false;
            if (te != tp)
                sustainSeen = false;
        }
        if (event->IsSustainEvent()) {
            int32_t value = SustainValue(event);
            if (sustainSeen && value < sustainValue)
                return false;
            sustainSeen = true;
            sustainValue = value;
        }
    }
    return true;
}
