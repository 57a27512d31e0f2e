#include "midi/model/MidiScoreBuilder.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <set>
#include <unordered_set>
#include <vector>

#include "midi/model/Midi.h"
#include "midi/model/MidiAccelerando.h"
#include "midi/model/MidiAltTremolo.h"
#include "midi/model/MidiArticulationGroup.h"
#include "midi/model/MidiChannelEvents.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiCrescendo.h"
#include "midi/model/MidiGlissando.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiNoteGroup.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSlur.h"
#include "midi/model/MidiSysExEvents.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiTrill.h"
#include "platform/Arithmetic.h"
#include "score/model/ArpeggioChunk.h"
#include "score/model/ControlChange.h"
#include "score/model/DurationChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/MeasureChunk.h"
#include "score/model/MidiChunk.h"
#include "score/model/NoteBaseChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/TempoChange.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/TempoSymbolChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VeLyric.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/AccelerandoChunkData.h"
#include "score/spanning/CrescendoChunkData.h"
#include "score/spanning/DynamicsChunkData.h"
#include "score/spanning/GlissChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/LongChunk.h"
#include "score/spanning/LongChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/LongTremoloChunkData.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TempoChunkData.h"
#include "score/spanning/TrillChunkData.h"
#include "score/structure/Measure.h"
#include "score/structure/Part.h"
#include "score/structure/Score.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/structure/SystemManager.h"

namespace {
bool g_buildEnabled = false;

// The pedal symbols that send sustain-controller events: pedal marks, their visitors in the other staves
// of the barline group, the steps of pedal lines and their visitors.
constexpr uint32_t kTagPedal = MakeTag("pedl");
constexpr uint32_t kTagVisitingPedal = MakeTag("pdv~");
constexpr uint32_t kTagPedalStep = MakeTag("ped^");
constexpr uint32_t kTagVisitingPedalStep = MakeTag("lpv~");

int32_t ClampMidi(int32_t value) {
    return std::clamp(value, 0, 127);
}

CMidi* SequenceOf(const CMidiMeasure* measure) {
    CMidiTrack* track = measure ? measure->GetTrack() : nullptr;
    CMidiPart* part = track ? track->GetPart() : nullptr;
    return part ? part->GetMidi() : nullptr;
}

int32_t NewId(const CMidiMeasure* measure) {
    CMidi* midi = SequenceOf(measure);
    return midi ? midi->NewObjectId() : 0;
}

// The staves that get a track are counted without the ossia staves.
int RegularStaffIndex(const CStaff* staff) {
    CSystemManager* grid = staff->GetSystemManager();
    if (!grid)
        return -1;
    int index = 0;
    for (int i = 0; i < grid->GetStaffCount(); ++i) {
        CStaff* other = grid->GetStaff(i);
        if (other == staff)
            return index;
        if (other && other->GetOssiaKind() == 0)
            ++index;
    }
    return -1;
}

CMidiNote* MidiNoteOf(const CNoteBaseChunk* head) {
    return head ? head->GetMidiNote() : nullptr;
}

// Calls visit with every head of a chord: the note heads of a chord on a staff, the fret numbers of a
// tablature chord; rests have none.
template <typename Visit> void ForEachHead(CDurationChunk* chord, Visit visit) {
    if (auto* stem = CStemChunk::Cast(chord)) {
        for (CNoteChunk* head = stem->GetFirstNote(); head; head = stem->GetNextNote(head))
            visit(head);
    } else if (auto* tablature = dynamic_cast<CTabulatureStemChunk*>(chord)) {
        for (int i = 0; i < tablature->GetNoteCount(); ++i)
            visit(tablature->GetNoteAt(i));
    }
}

// Puts an event at a tick of the measure: a detached event is added, one of this measure re-sorted and
// one of another measure moved here. False when the measure refuses it.
bool PlaceEvent(CMidiTrackEvent* event, CMidiMeasure* measure, int32_t tick) {
    event->SetTimes(tick, tick);
    CMidiMeasure* current = event->GetMeasure();
    if (current == measure) {
        measure->InsertEventSorted(event, nullptr);
        return true;
    }
    std::unique_ptr<CMidiTrackEvent> owned = current ? current->RemoveEvent(event) : nullptr;
    if (!owned)
        return false;
    return measure->AddEvent(std::move(owned));
}

// Adds a new event at a tick; the event, or null when the measure refuses it.
template <typename T> T* AddNewEvent(std::unique_ptr<T> event, CMidiMeasure* measure, int32_t tick) {
    if (!event)
        return nullptr;
    event->SetTimes(tick, tick);
    T* added = event.get();
    return measure->AddEvent(std::move(event)) ? added : nullptr;
}

// The instrument of a staff voice (0..3) of the measure's track, or null.
CMidiInstrument* VoiceInstrumentOf(const CMidiMeasure* measure, int32_t voice) {
    if (voice < 0 || voice > 3)
        return nullptr;
    CMidiTrack* track = measure->GetTrack();
    CStaff* staff = track ? track->GetStaff() : nullptr;
    CMidi* midi = SequenceOf(measure);
    return staff ? staff->GetVoiceInstrument(voice, midi ? midi->GetDocument() : nullptr) : nullptr;
}

// The existing event of a channel-event chunk when it is of the kind, else a new one; placed at the
// chunk's time, given the voice's instrument and linked to the chunk.
template <typename T>
T* PlaceChannelEvent(CMidiChunk* chunk, CMidiMeasure* measure, CMidiTrackEvent* existing) {
    if (!chunk || !measure)
        return nullptr;
    if (!existing)
        existing = chunk->GetMidiEvent();
    const int32_t tick = measure->ScoreUnitsToTicks(chunk->GetTime());
    auto* event = dynamic_cast<T*>(existing);
    if (event) {
        if (!PlaceEvent(event, measure, tick))
            return nullptr;
    } else {
        event = AddNewEvent(std::make_unique<T>(NewId(measure)), measure, tick);
        if (!event)
            return nullptr;
    }
    if (CMidiInstrument* instrument = VoiceInstrumentOf(measure, chunk->GetVoice()))
        event->SetInstrument(instrument);
    event->SetCounterpart(chunk);
    return event;
}

// Places a meta or system-exclusive event of a chunk: the existing one, else one the event factory makes.
CMidiTrackEvent* PlaceDataEvent(CMidiChunk* chunk, CMidiMeasure* measure, CMidiTrackEvent* existing,
                                uint32_t status, int32_t subtype) {
    if (!chunk || !measure)
        return nullptr;
    if (!existing)
        existing = chunk->GetMidiEvent();
    const int32_t tick = measure->ScoreUnitsToTicks(chunk->GetTime());
    CMidiTrackEvent* event = existing;
    if (event) {
        if (!PlaceEvent(event, measure, tick))
            return nullptr;
    } else {
        event = AddNewEvent(CreateMidiEvent(NewId(measure), status, subtype), measure, tick);
        if (!event)
            return nullptr;
    }
    event->SetCounterpart(chunk);
    return event;
}

// Sets up one controller event of a symbol's event index and files it at its time.
bool ApplyControlEvent(IControlChange* control, int32_t index, CMidiControlEvent* event,
                       CMidiMeasure* measure) {
    const int32_t tick = measure->ScoreUnitsToTicks(control->GetTimePosition());
    if (CMidiInstrument* instrument = VoiceInstrumentOf(measure, control->GetEventKind(index)))
        event->SetInstrument(instrument);
    event->SetSource(control, index);
    if (event->GetMeasure())
        return PlaceEvent(event, measure, tick);
    return false;
}

// The vertical event and chord of a head, or null.
CVerticalEventChunk* EventOf(const CNoteBaseChunk* head) {
    CDurationChunk* chord = head ? head->GetStem() : nullptr;
    return chord ? chord->GetVerticalEvent() : nullptr;
}
} // namespace

bool IsMidiBuildEnabled() {
    return g_buildEnabled;
}

void SetMidiBuildEnabled(bool on) {
    g_buildEnabled = on;
}

// ---- Whole-score build

bool BuildMidiFromScore(CScore* score, CMidi* midi) {
    if (!midi)
        return false;
    bool built = BuildMidiParts(score, midi);
    if (!built)
        midi->RemoveAllParts();
    return built;
}

bool BuildMidiParts(CScore* score, CMidi* midi) {
    if (!midi)
        return false;
    midi->RemoveAllParts();
    if (!score)
        return false;
    if (CMidiTempo* tempo = midi->GetDefaultTempo()) {
        int32_t quarterBpm = score->GetDefaultTempoInQuarters();
        tempo->SetTempo(quarterBpm > 0 ? 60000000 / quarterBpm : 0);
    }
    if (score->GetPartCount() == 0)
        return false;
    for (int i = 0; i < score->GetPartCount(); ++i) {
        CPart* scorePart = score->GetPart(i);
        if (!scorePart)
            return false;
        auto part = std::make_unique<CMidiPart>(scorePart->GetId(), midi);
        CMidiPart* added = part.get();
        if (!midi->InsertPart(i, std::move(part)))
            return false;
        if (!BuildMidiPart(scorePart, added))
            return false;
        if (score->GetDrumPart() == scorePart)
            midi->SetDrumPart(added);
    }
    midi->EnsureDefaultTempo();
    return true;
}

namespace {
bool BuildMidiPartContents(CPart* scorePart, CMidiPart* part);
} // namespace

bool BuildMidiPart(CPart* scorePart, CMidiPart* part) {
    if (!scorePart || !part)
        return false;
    part->SetBuilding(true);
    const bool built = BuildMidiPartContents(scorePart, part);
    part->SetBuilding(false);
    return built;
}

namespace {

bool BuildMidiPartContents(CPart* scorePart, CMidiPart* part) {
    part->ResetToSingleTrack();
    part->SetCounterpart(scorePart);
    CSystemManager* grid = scorePart->GetSystemManager();
    if (!grid)
        return false;
    for (CSystem* system = grid->GetFirstSystem(); system; system = system->GetNext()) {
        int index = grid->IndexOfSystem(system);
        if (index < 0)
            continue;
        if (CMidiSystem* midiSystem = part->InsertSystem(system->GetId(), index, false))
            midiSystem->SetCounterpart(system);
    }
    // While the part builds, filing a measure leaves the end of track where it is (CMidiTrack::FileMeasure):
    // the tracks that took the new systems' measures put theirs at the end now.
    for (int t = 0; t < part->GetTrackCount(); ++t)
        part->GetTrack(t)->SyncEndOfTrack();
    int systemsApplied = 0;
    for (int i = 0; i < grid->GetStaffCount(); ++i) {
        CStaff* staff = grid->GetStaff(i);
        if (!staff || staff->GetOssiaKind() != 0)
            continue;
        auto track = std::make_unique<CMidiTrack>(staff->GetId(), part);
        CMidiTrack* added = track.get();
        if (!part->AppendTrack(std::move(track)) || !BuildMidiTrack(staff, added, systemsApplied))
            return false;
        systemsApplied = std::max(systemsApplied, staff->GetMeasureCount());
    }
    return true;
}

} // namespace

namespace {

// The spanning symbols a whole-track build refreshes once each after its measures: the staff's own, which
// its list holds once each, then those of other staves with a piece in its measures.
struct SSymbolList {
    explicit SSymbolList(CStaff* owner) : staff(owner) {
        order.reserve(size_t(staff->GetLongChunkCount()));
        for (int i = 0; i < staff->GetLongChunkCount(); ++i)
            order.push_back(staff->GetLongChunk(i));
    }
    void Add(CLongChunkData* data) {
        if (data->GetStaff() != staff && others.insert(data).second)
            order.push_back(data);
    }
    CStaff* staff;
    std::vector<CLongChunkData*> order;
    std::unordered_set<const CLongChunkData*> others;
};

bool BuildMeasureEvents(CMeasure* measure, CMidiMeasure* midiMeasure, SSymbolList* symbols);

// The last of the staff's measures that a symbol of the staff needs built before its group takes its members:
// the last measure its markers and pieces lie in. Only the kinds whose members are the MIDI notes of their
// chords (slurs, dynamics, trills) say; for any other symbol, or one reaching outside the staff, the answer
// is INT_MAX (after the whole staff).
int LastMeasureNeeded(const CLongChunkData* data, const CStaff* staff) {
    if (data->GetStaff() != staff ||
        !(dynamic_cast<const CSlurChunkData*>(data) || dynamic_cast<const CDynamicsChunkData*>(data) ||
          dynamic_cast<const CTrillChunkData*>(data)))
        return INT_MAX;
    int last = -1;
    auto reach = [&last, staff](const CMeasure* measure) {
        const int found = staff->IndexOfMeasure(measure);
        last = found < 0 ? INT_MAX : std::max(last, found);
    };
    reach(data->GetStart() ? data->GetStart()->GetMeasure() : nullptr);
    reach(data->GetEnd() ? data->GetEnd()->GetMeasure() : nullptr);
    for (const CLongChunk* piece : data->GetPieceList()) {
        if (last == INT_MAX)
            break;
        reach(piece ? piece->GetMeasure() : nullptr);
    }
    return last;
}

} // namespace

bool BuildMidiTrack(CStaff* staff, CMidiTrack* track, int systemsApplied) {
    if (!staff || !track)
        return false;
    track->SetCounterpart(staff);
    CMidiPart* part = track->GetPart();
    CMidiSystem* lastSystem = nullptr;
    // The track's measures are appended in system order and then built, so that every measure a note or tie
    // looks at already exists.
    const int first = track->GetMeasureCount();
    for (int i = 0; i < staff->GetMeasureCount(); ++i) {
        CMeasure* measure = staff->GetMeasure(i);
        if (!measure)
            return false;
        auto midiMeasure = std::make_unique<CMidiMeasure>(measure->GetId());
        CMidiMeasure* added = midiMeasure.get();
        if (!track->AppendMeasure(std::move(midiMeasure)))
            return false;
        added->SetCounterpart(measure);
        if (CMidiSystem* system = added->GetSystem()) {
            if (i >= systemsApplied) {
                if (measure->GetSystem())
                    system->SetCounterpart(measure->GetSystem());
                ApplySystemToMidiSystem(measure->GetSystem(), system);
            }
            lastSystem = system;
        }
    }
    if (part && lastSystem) {
        for (int i = part->GetSystemIndex(lastSystem) + 1; i < part->GetSystemCount(); ++i) {
            CMidi* midi = part->GetMidi();
            auto empty = std::make_unique<CMidiMeasure>(midi ? midi->NewObjectId() : 0);
            if (!track->AppendMeasure(std::move(empty), part->GetSystem(i)))
                return false;
        }
    }
    // Every measure is filed: the end of track goes after the last one before any event is built.
    track->SyncEndOfTrack();
    // The measures are built first and applied once at the end: a group spanning many measures would
    // otherwise be applied again after every one of them.
    // Every spanning symbol of the staff, and every symbol of another staff with a piece in one of its
    // measures, lets its performance group take the notes just built and re-apply itself, in the list's
    // order. The symbols at the head of the list whose measures are all built take their notes as soon as
    // they are, while those notes are still in the cache; the rest follow the last measure.
    SSymbolList symbols(staff);
    size_t refreshed = 0;
    int nextNeeds = -1;
    for (int i = 0; i < staff->GetMeasureCount(); ++i) {
        if (!BuildMeasureEvents(staff->GetMeasure(i), track->GetMeasure(first + i), &symbols))
            return false;
        while (refreshed < symbols.order.size()) {
            if (nextNeeds < 0)
                nextNeeds = LastMeasureNeeded(symbols.order[refreshed], staff);
            if (nextNeeds > i)
                break;
            CreatePerformanceGroup(symbols.order[refreshed++], true);
            nextNeeds = -1;
        }
    }
    for (; refreshed < symbols.order.size(); ++refreshed)
        CreatePerformanceGroup(symbols.order[refreshed], true);
    // The measures the groups queued then apply.
    // The new measures hold just what the score gives: their first recomputation only performs them.
    CMidiChangeSet* changes = part ? &part->GetChangeSet() : nullptr;
    if (changes) {
        for (int i = 0; i < staff->GetMeasureCount(); ++i)
            changes->MarkJustBuilt(track->GetMeasure(first + i));
    }
    track->ApplyChanges(true);
    if (changes)
        changes->ClearJustBuilt();
    if (CMidiMeasure* last = track->GetLastMeasure()) {
        if (CMidiSystem* system = last->GetSystem())
            track->SetEndOfTrack(system->GetEndTick());
    }
    return true;
}

void GetMidiMeter(const CSystem* system, int32_t& numerator, int32_t& denominator) {
    numerator = 4;
    denominator = 4;
    if (const CTimeSignatureChunk* meter = system ? system->GetTimeSignature() : nullptr) {
        meter->GetMeter(numerator, denominator);
        // A damaged file's meter: no beats count as four, as the score's own measure length takes them, and a
        // missing beat unit takes the beat count, so no MIDI system is ever 0/0.
        if (numerator < 1)
            numerator = 4;
        if (denominator < 1)
            denominator = numerator;
    }
}

void ApplySystemToMidiSystem(CSystem* system, CMidiSystem* midiSystem) {
    if (!system || !midiSystem)
        return;
    int32_t numerator = 4;
    int32_t denominator = 4;
    GetMidiMeter(system, numerator, denominator);
    midiSystem->SetSignatureFields(numerator, denominator, 120, 8);
    midiSystem->SetMeasureCount(system->GetMultiRestCount());
    midiSystem->SetFree(system->GetPlaybackFlag());
}

void ApplyKeySignature(CMeasure* measure, CMidiMeasure* midiMeasure) {
    if (!measure || !midiMeasure)
        return;
    CKeySignatureChunk* key = measure->GetKeySignature();
    if (!key)
        return;
    int32_t value = 0;
    if (key->GetKind() == 0x80)
        value = key->GetCount();
    else if (key->GetKind() == 0x20)
        value = -key->GetCount();
    // A key event holds at most seven accidentals; a damaged file may count more.
    midiMeasure->SetKeySignatureValue(std::clamp(value, -7, 7), false);
}

namespace {

// The events of one measure and the groups its chords and arpeggios bring along. With a symbol list (the
// whole-track build) the spanning symbols with a piece here are added to it, once each, for the caller to
// refresh after all measures; without one their groups are refreshed here and the track applies at once.
bool BuildMeasureEvents(CMeasure* measure, CMidiMeasure* midiMeasure, SSymbolList* symbols) {
    if (!measure || !midiMeasure)
        return false;
    ApplySystemToMidiSystem(measure->GetSystem(), midiMeasure->GetSystem());
    ApplyKeySignature(measure, midiMeasure);
    midiMeasure->SetRepeatLast(measure->IsRepeatLast());
    for (CMeasureChunk* chunk = measure->FindNextChunk(nullptr, 0); chunk;
         chunk = measure->FindNextChunk(chunk, 0)) {
        if (auto* event = CVerticalEventChunk::Cast(chunk)) {
            for (CDurationChunk* voice = event->GetNextVoiceChunk(nullptr); voice;
                 voice = event->GetNextVoiceChunk(voice)) {
                ForEachHead(voice, [midiMeasure](CNoteBaseChunk* head) {
                    BuildMidiNote(head, midiMeasure, MidiNoteOf(head));
                });
                // A chord or rest brings no event of its own, only its fermata group (as BuildEventForChunk
                // would give it).
                voice->RefreshFermataPartner();
            }
        }
        BuildEventForChunk(chunk, midiMeasure, nullptr);
    }
    // The spanning symbols with a piece in the measure give their performance groups.
    for (CMeasureChunk* chunk = measure->FindNextChunk(nullptr, 0); chunk;
         chunk = measure->FindNextChunk(chunk, 0)) {
        // Only long chunks answer IsLongChunk.
        auto* piece = chunk->IsLongChunk() ? static_cast<CLongChunk*>(chunk) : nullptr;
        CLongChunkData* data = piece ? piece->GetData() : nullptr;
        if (!data)
            continue;
        if (!symbols)
            CreatePerformanceGroup(data, true);
        else
            symbols->Add(data);
    }
    // The arpeggios of the measure's events get their playback arpeggios.
    for (CMeasureChunk* chunk = measure->FindNextChunk(nullptr, 0); chunk;
         chunk = measure->FindNextChunk(chunk, 0)) {
        auto* event = CVerticalEventChunk::Cast(chunk);
        if (CArpeggioChunk* arpeggio = event ? event->GetArpeggio() : nullptr)
            arpeggio->UpdateMidiArpeggio();
    }
    // The performance groups the chords brought along (articulations, velocity as modulation) apply
    // themselves.
    if (midiMeasure->GetGroupCount() > 0)
        midiMeasure->MarkChanged(false);
    if (CMidiTrack* track = midiMeasure->GetTrack(); track && !symbols)
        track->ApplyChanges(true);
    return true;
}

} // namespace

bool BuildMidiMeasure(CMeasure* measure, CMidiMeasure* midiMeasure) {
    return BuildMeasureEvents(measure, midiMeasure, nullptr);
}

// ---- Performance groups

namespace {

// Whether the data object is of the class its tag names (a damaged file may pair a tag with another body).
bool IsOfItsClass(CLongChunkData* data) {
    switch (data->GetTag()) {
    case CAccelerandoChunkData::kTag:
        return dynamic_cast<CTempoChunkData*>(data) != nullptr;
    case CCrescendoChunkData::kTag:
    case CHairpinChunkData::kTag:
        return dynamic_cast<CDynamicsChunkData*>(data) != nullptr;
    case CGlissChunkData::kTag:
        return dynamic_cast<CGlissChunkData*>(data) != nullptr;
    case CSlurChunkData::kTag:
        return dynamic_cast<CSlurChunkData*>(data) != nullptr;
    case CTrillChunkData::kTag:
        return dynamic_cast<CTrillChunkData*>(data) != nullptr;
    case CLongTremoloChunkData::kTag:
        return dynamic_cast<CLongTremoloChunkData*>(data) != nullptr;
    default:
        return false;
    }
}

} // namespace

CMidiNoteGroup* NewPerformanceGroup(CLongChunkData* data) {
    if (!data || data->GetCounterpart() || !IsOfItsClass(data))
        return nullptr;
    std::unique_ptr<CMidiNoteGroup> group;
    switch (data->GetTag()) {
    case CAccelerandoChunkData::kTag:
        group = std::make_unique<CMidiAccelerando>();
        break;
    case CCrescendoChunkData::kTag:
    case CHairpinChunkData::kTag:
        group = std::make_unique<CMidiCrescendo>();
        break;
    case CSlurChunkData::kTag:
        group = std::make_unique<CMidiSlur>();
        break;
    case CGlissChunkData::kTag:
        group = std::make_unique<CMidiGlissando>();
        break;
    case CTrillChunkData::kTag:
        group = std::make_unique<CMidiTrill>();
        break;
    case CLongTremoloChunkData::kTag:
        group = std::make_unique<CMidiAltTremolo>();
        break;
    default:
        return nullptr;
    }
    // The symbol owns its group from here on.
    CMidiNoteGroup* created = group.release();
    created->SetCounterpart(data);
    return created;
}

CMidiNoteGroup* CreatePerformanceGroup(CLongChunkData* data, bool takeMembers) {
    if (!data || !IsOfItsClass(data))
        return nullptr;
    CMidiNoteGroup* group = data->GetPlaybackGroup();
    if (!group && !data->GetCounterpart())
        group = NewPerformanceGroup(data);
    if (group && data->GetTag() == CAccelerandoChunkData::kTag) {
        // A tempo line's members are taken again from its events on every call: their MIDI notes may have
        // been built since, in measures the line reaches later. The update queues the group's measures.
        data->UpdatePlayback();
        return group;
    }
    if (!group)
        return nullptr;
    // A group without members (new, or left by the notes of a model built before) takes them from the
    // symbol's chunks.
    if (takeMembers || group->GetNoteCount() == 0) {
        data->UpdatePlayback();
        // Slurs, hairpins, crescendo lines and trills take their members through RebuildPlaybackNotes, which
        // refreshes the group and queues its measures itself. The tag names the class (checked above).
        switch (data->GetTag()) {
        case CSlurChunkData::kTag:
        case CCrescendoChunkData::kTag:
        case CHairpinChunkData::kTag:
        case CTrillChunkData::kTag:
            return group;
        default:
            break;
        }
    }
    group->Refresh();
    group->InvalidateMeasures();
    return group;
}

// ---- Per-object builders

CMidiPart* CreateMidiPartForScorePart(CPart* scorePart, CMidi* midi) {
    if (!scorePart || !midi)
        return nullptr;
    CScore* score = scorePart->GetScore();
    int index = -1;
    for (int i = 0; score && i < score->GetPartCount(); ++i) {
        if (score->GetPart(i) == scorePart)
            index = i;
    }
    if (index < 0 || index > midi->GetPartCount())
        index = midi->GetPartCount();
    // The MIDI part carries the score part's id, as in the whole-score build.
    auto created = std::make_unique<CMidiPart>(scorePart->GetId(), midi);
    CMidiPart* part = created.get();
    if (!midi->InsertPart(index, std::move(created)))
        return nullptr;
    part->SetCounterpart(scorePart);
    BuildMidiPart(scorePart, part);
    return part;
}

CMidiTrack* CreateMidiTrackForStaff(CStaff* staff, CMidiPart* part) {
    if (!staff || !part || staff->GetOssiaKind() != 0)
        return nullptr;
    int index = RegularStaffIndex(staff);
    if (index < 0)
        return nullptr;
    auto track = std::make_unique<CMidiTrack>(staff->GetId(), part);
    CMidiTrack* added = track.get();
    if (!part->InsertTrack(std::min(index + 1, part->GetTrackCount()), std::move(track)))
        return nullptr;
    added->SetCounterpart(staff);
    // The measures the part filed for the new track are dropped: the staff's measures take their places.
    added->ClearMeasures();
    BuildMidiTrack(staff, added);
    return added;
}

CMidiSystem* CreateMidiSystemForSystem(CSystem* system, CMidiPart* part) {
    if (!system || !part)
        return nullptr;
    CSystemManager* grid = system->GetSystemManager();
    int index = grid ? grid->IndexOfSystem(system) : -1;
    if (index < 0)
        return nullptr;
    CMidiSystem* midiSystem = part->InsertSystem(system->GetId(), index, false);
    if (midiSystem)
        midiSystem->SetCounterpart(system);
    return midiSystem;
}

void RefreshTiesAfter(CMidiMeasure* measure) {
    CMidiTrack* track = measure ? measure->GetTrack() : nullptr;
    if (!track)
        return;
    bool changed = false;
    for (int e = 0; e < measure->GetEventCount(); ++e) {
        auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(e));
        auto* head = note ? note->GetHead() : nullptr;
        CMidiNote* linked = note ? note->GetTiedTo() : nullptr;
        CMidiNote* tiedInScore = head ? MidiNoteOf(head->GetTiedToNote()) : nullptr;
        CMidiMeasure* partner = nullptr;
        if (linked && !AreTieContiguous(note, linked))
            partner = linked->GetMeasure(); // the tie no longer joins the notes
        else if (!linked && tiedInScore && tiedInScore->GetKey() == note->GetKey() &&
                 AreTieContiguous(note, tiedInScore))
            partner = tiedInScore->GetMeasure(); // the notes meet again
        if (!partner)
            continue;
        measure->MarkChanged(false);
        partner->MarkChanged(false);
        changed = true;
    }
    if (changed)
        track->ApplyChanges(true);
}

CMidiMeasure* CreateMidiMeasureForMeasure(CMeasure* measure, CMidiSystem* system) {
    if (!measure || !system || !measure->GetStaff())
        return nullptr;
    auto* track = dynamic_cast<CMidiTrack*>(measure->GetStaff()->GetCounterpart());
    CMidiPart* part = track ? track->GetPart() : nullptr;
    int index = part ? part->GetSystemIndex(system) : -1;
    if (index < 0)
        return nullptr;
    // The track may lack measures of other systems for a moment (a cell being replaced), so the place is
    // found by system order rather than taken from the system's index.
    int position = 0;
    while (position < track->GetMeasureCount()) {
        const CMidiSystem* held = track->GetMeasure(position)->GetSystem();
        if (held && part->GetSystemIndex(held) >= index)
            break;
        ++position;
    }
    auto midiMeasure = std::make_unique<CMidiMeasure>(measure->GetId());
    CMidiMeasure* added = midiMeasure.get();
    if (!track->InsertMeasure(position, std::move(midiMeasure), system))
        return nullptr;
    added->SetCounterpart(measure);
    BuildMidiMeasure(measure, added);
    // A measure placed between two tied notes cuts their tie.
    if (CMidiTrack* track = added->GetTrack())
        RefreshTiesAfter(track->GetMeasure(track->GetMeasureIndex(added) - 1));
    return added;
}

// ---- Events

CMidiTrackEvent* BuildEventForChunk(CChunk* chunk, CMidiMeasure* measure, CMidiTrackEvent* existing) {
    if (!chunk || !measure)
        return nullptr;
    const uint32_t tag = chunk->GetTag();
    if (tag == CTempoMarkChunk::kTag || tag == CTempoSymbolChunk::kTag) {
        if (!existing)
            existing = dynamic_cast<CMidiTrackEvent*>(chunk->GetCounterpart());
        return BuildTempoEvent(chunk, measure, existing);
    }
    if (CNoteBaseChunk* head = chunk->AsNoteBase())
        return BuildMidiNote(head, measure, existing ? existing->AsMidiNote() : nullptr);
    if (tag == CChanPressureChunk::kTag)
        return BuildChannelPressure(dynamic_cast<CChanPressureChunk*>(chunk), measure, existing);
    if (tag == CKeyPressureChunk::kTag)
        return BuildKeyPressure(dynamic_cast<CKeyPressureChunk*>(chunk), measure, existing);
    if (tag == CPitchBendChunk::kTag)
        return BuildPitchBend(dynamic_cast<CPitchBendChunk*>(chunk), measure, existing);
    if (tag == CProgramChangeChunk::kTag)
        return BuildProgramChange(dynamic_cast<CProgramChangeChunk*>(chunk), measure, existing);
    if (tag == CMetaEvChunk::kTag)
        return BuildMetaEvent(dynamic_cast<CMetaEvChunk*>(chunk), measure, existing);
    if (tag == CSysExEvChunk::kTag)
        return BuildSysExEvent(dynamic_cast<CSysExEvChunk*>(chunk), measure, existing);
    if (tag == CControlEvChunk::kTag || tag == kTagPedal || tag == kTagVisitingPedal ||
        tag == kTagPedalStep || tag == kTagVisitingPedalStep)
        return BuildControlChanges(dynamic_cast<IControlChange*>(chunk), measure, existing);
    if (auto* event = CVerticalEventChunk::Cast(chunk)) {
        // The event's arpeggio gets its playback partner where the measure is built or the event attached.
        if (!existing)
            existing = dynamic_cast<CMidiLyricText*>(event->GetCounterpart());
        return BuildLyricEvent(event, 0, measure, existing);
    }
    // A chord or rest with a fermata gets its fermata group.
    if (CDurationChunk* chord = chunk->AsDuration())
        chord->RefreshFermataPartner();
    return nullptr;
}

void ClipToMeasure(int32_t length, int32_t& start, int32_t& duration) {
    if (int64_t(start) + duration <= length)
        return;
    duration = length - start;
    if (duration < 0)
        duration = 0;
    if (duration == 0)
        start = length;
}

void ChordTimesInMeasure(const CDurationChunk* chord, const CMidiMeasure* measure, int32_t& start,
                         int32_t& duration) {
    start = measure->ScoreUnitsToTicks(chord->GetOnset());
    duration = measure->ScoreUnitsToTicks(chord->GetDuration(false));
    ClipToMeasure(measure->GetLength(), start, duration);
}

void NoteTimesInMeasure(const CNoteBaseChunk* head, const CMidiMeasure* measure, int32_t& start,
                        int32_t& duration) {
    CDurationChunk* chord = head->GetStem();
    CVerticalEventChunk* event = EventOf(head);
    start = event ? measure->ScoreUnitsToTicks(event->GetOnset()) : 0;
    duration = chord ? measure->ScoreUnitsToTicks(chord->GetDuration(false)) : 0;
    ClipToMeasure(measure->GetLength(), start, duration);
}

void NoteSpanAsBuilt(const CMidiNote* note, int32_t& start, int32_t& end) {
    start = end = 0;
    if (!note)
        return;
    const auto* head = note->GetHead();
    const CMidiMeasure* measure = note->GetMeasure();
    const CMidiSystem* system = measure ? measure->GetSystem() : nullptr;
    int32_t offset = 0;
    int32_t duration = note->GetDuration();
    if (head && system) {
        NoteTimesInMeasure(head, measure, offset, duration);
        start = ClampToInt32(int64_t(system->GetStartTick()) + offset);
    } else
        start = note->GetTime();
    end = ClampToInt32(int64_t(start) + duration);
}

int32_t NoteStartAsBuilt(const CMidiNote* note) {
    if (!note)
        return 0;
    const auto* head = note->GetHead();
    const CMidiMeasure* measure = note->GetMeasure();
    const CMidiSystem* system = measure ? measure->GetSystem() : nullptr;
    if (!head || !system)
        return note->GetTime();
    const CVerticalEventChunk* event = EventOf(head);
    int32_t offset = event ? measure->ScoreUnitsToTicks(event->GetOnset()) : 0;
    // A start inside the measure stays as it is whatever the duration; one at or past the end is clipped
    // as NoteTimesInMeasure clips it.
    if (offset >= measure->GetLength()) {
        int32_t duration = 0;
        NoteTimesInMeasure(head, measure, offset, duration);
    }
    return ClampToInt32(int64_t(system->GetStartTick()) + offset);
}

void ApplyNotatedOffsets(const CNoteBaseChunk* head, const CMidiMeasure* measure, int32_t& start,
                         int32_t& duration) {
    CDurationChunk* chord = head->GetStem();
    CVerticalEventChunk* event = EventOf(head);
    const int32_t leadIn = event ? measure->ScoreUnitsToTicks(event->GetGraceLeadIn()) : 0;
    const int32_t tail = chord ? measure->ScoreUnitsToTicks(chord->GetTimeDeduction()) : 0;
    start -= leadIn;
    duration += leadIn + tail;
    const int32_t length = measure->GetLength();
    if (int64_t(start) + duration > length) {
        duration = std::max(length - start, 0);
        if (duration < 1)
            start = length;
    }
}

bool AreTieContiguous(int32_t endTick, const CMidiMeasure* a, int32_t startTick, const CMidiMeasure* b) {
    if (!a || !b)
        return false;
    if (a == b)
        return endTick == startTick;
    return a->GetNext() == b && endTick >= a->GetLength() && startTick == 0;
}

bool AreTieContiguous(const CMidiNote* first, const CMidiNote* second) {
    if (!first || !second)
        return false;
    // Times within the measures, as the measure test compares them.
    return AreTieContiguous(first->GetTimeInMeasure() + first->GetDuration(), first->GetMeasure(),
                            second->GetTimeInMeasure(), second->GetMeasure());
}

void JoinChordGroups(CNoteBaseChunk* head, CMidiNote* note) {
    CDurationChunk* chord = head ? head->GetStem() : nullptr;
    if (!chord || !note)
        return;
    for (int i = 0; i < chord->GetArticulationGroupCount(); ++i) {
        CMidiArticulationGroup* group = chord->GetArticulationGroup(i);
        if (!note->HasGroup(group)) {
            group->AddNote(note);
            group->RegisterMeasure(note->GetMeasure());
        }
    }
    // The chord's own partners rebuild their members from its heads.
    for (CMidiNoteGroup* partner : {chord->GetVelocityPartner(), chord->GetFermataPartner()}) {
        if (partner && !note->HasGroup(partner))
            partner->Refresh();
    }
    // A two-chord tremolo that lost the chord's note (it was built anew) takes its members again, or it
    // would sound as written until the whole track is built.
    auto* stem = CStemChunk::Cast(chord);
    CLongTremoloChunkData* tremolo = stem ? stem->GetTremolo() : nullptr;
    CMidiNoteGroup* group = tremolo ? tremolo->GetPlaybackGroup() : nullptr;
    if (group && !note->HasGroup(group) && group->GetNoteCount() < 2)
        tremolo->UpdatePlayback();
}

CMidiNote* BuildMidiNote(CNoteBaseChunk* head, CMidiMeasure* measure, CMidiNote* existing) {
    if (!g_buildEnabled)
        return existing;
    if (!head || !measure)
        return nullptr;
    const int32_t key = ClampMidi(head->GetMidiPitch(false));
    int32_t start = 0;
    int32_t duration = 0;
    NoteTimesInMeasure(head, measure, start, duration);
    int32_t notatedStart = start;
    int32_t notatedDuration = duration;
    ApplyNotatedOffsets(head, measure, notatedStart, notatedDuration);
    const int32_t velocity = ClampMidi(head->GetEffectiveVelocity());

    CMidiNote* note = existing;
    if (note) {
        note->SetKey(key);
        note->SetVelocity(velocity, velocity, false);
        note->SetReleaseVelocity(velocity, velocity, false);
        note->SetTimeAndDuration(start, duration);
        note->SetTimes(start, notatedStart);
        note->SetDurations(duration, notatedDuration);
        if (note->GetMeasure() == measure)
            measure->InsertEventSorted(note, nullptr);
    } else {
        auto created = std::make_unique<CMidiNote>(NewId(measure), key, velocity, start, duration);
        created->SetNotatedTime(notatedStart);
        created->SetNotatedDuration(notatedDuration);
        note = created.get();
        if (!measure->AddEvent(std::move(created)))
            return nullptr;
    }
    CMidi* midi = SequenceOf(measure);
    CMeasure* scoreMeasure = EventOf(head) ? EventOf(head)->GetMeasure() : nullptr;
    if (scoreMeasure && scoreMeasure->GetStaff() && head->GetVoice() >= 0) {
        if (CMidiInstrument* instrument = scoreMeasure->GetStaff()->GetVoiceInstrument(
                head->GetVoice(), midi ? midi->GetDocument() : nullptr))
            note->SetInstrument(instrument);
    }
    note->SetCounterpart(head);
    JoinChordGroups(head, note);

    // Ties: the MIDI notes of tied heads are linked when they carry the same key and follow each other
    // without a gap; generated notes between them come with the performance groups.
    CMidiNote* next = MidiNoteOf(head->GetTiedToNote());
    if (next && (next->GetKey() != key || !AreTieContiguous(note, next)))
        next = nullptr;
    note->SetTiedTo(next);
    note->SetChainNext(nullptr);
    CMidiNote* previous = MidiNoteOf(head->GetTiedFromNote());
    if (previous && (previous->GetKey() != key || !AreTieContiguous(previous, note)))
        previous = nullptr;
    // A tie or ornament link that a performance group handed from its last generated note to this note
    // stays: the group takes it back itself when it applies its rule again.
    if (CMidiNote* handed = note->GetTiedFrom(); handed && handed->GetGeneratingGroup())
        previous = handed;
    note->SetTiedFrom(previous);
    if (CMidiNote* handed = note->GetChainPrevious(); !handed || !handed->GetGeneratingGroup())
        note->SetChainPrevious(nullptr);
    // The note its head is tied from may have given its tie to an ornament (it ends early and generated notes
    // follow it) before this note existed: its measure is queued, so that the ornament hands the tie on.
    CMidiNote* tiedInScore = MidiNoteOf(head->GetTiedFromNote());
    const CMidiNote* handedFrom = note->GetTiedFrom() ? note->GetTiedFrom() : note->GetChainPrevious();
    if (!previous && tiedInScore && tiedInScore != note && !tiedInScore->GetTiedTo() &&
        tiedInScore->GetChainNext() && tiedInScore->GetChainNext()->GetGeneratingGroup() &&
        !(handedFrom && handedFrom->GetGeneratingGroup()) && tiedInScore->GetMeasure() &&
        tiedInScore->GetMeasure() != measure)
        tiedInScore->GetMeasure()->MarkChanged(false);
    // Linked, a note whose chain lasts under one tick keeps no end marker; the one it got while it was
    // filed unlinked goes.
    note->UpdateEndEvent();
    QueueStaleTiedNotes(head);
    // A new note of a rolled chord joins the playback arpeggio.
    CArpeggioChunk* arpeggio = EventOf(head) ? EventOf(head)->GetArpeggio() : nullptr;
    if (!existing && arpeggio && arpeggio->GetCounterpart())
        arpeggio->UpdateMidiArpeggio();
    return note;
}

CMidiTrackEvent* BuildTempoEvent(CChunk* chunk, CMidiMeasure* measure, CMidiTrackEvent* existing) {
    auto* change = dynamic_cast<ITempoChange*>(chunk);
    if (!change || !measure)
        return nullptr;
    const int32_t time = measure->ScoreUnitsToTicks(change->GetTimePosition());
    auto* tempo = dynamic_cast<CMidiTempo*>(existing);
    if (tempo) {
        tempo->SetTimes(time, time);
        if (tempo->GetMeasure() == measure)
            measure->InsertEventSorted(tempo, nullptr);
    } else {
        auto created = std::make_unique<CMidiTempo>(NewId(measure));
        created->SetTimes(time, time);
        tempo = created.get();
        if (!measure->AddEvent(std::move(created)))
            return nullptr;
    }
    tempo->SetCounterpart(chunk);
    const int32_t quarterBpm = change->GetTempo();
    tempo->SetTempo(quarterBpm > 0 ? 60000000 / quarterBpm : 0);
    return tempo;
}

CMidiTrackEvent* BuildChannelPressure(CChanPressureChunk* chunk, CMidiMeasure* measure,
                                      CMidiTrackEvent* existing) {
    auto* event = PlaceChannelEvent<CMidiChannelPressure>(chunk, measure, existing);
    if (event)
        event->SetPrimaryValue(chunk->GetPressure());
    return event;
}

CMidiTrackEvent* BuildKeyPressure(CKeyPressureChunk* chunk, CMidiMeasure* measure,
                                  CMidiTrackEvent* existing) {
    auto* event = PlaceChannelEvent<CMidiKeyPressure>(chunk, measure, existing);
    if (event) {
        event->SetKey(chunk->GetKey());
        event->SetPrimaryValue(chunk->GetPressure());
    }
    return event;
}

CMidiTrackEvent* BuildPitchBend(CPitchBendChunk* chunk, CMidiMeasure* measure, CMidiTrackEvent* existing) {
    auto* event = PlaceChannelEvent<CMidiPitchBend>(chunk, measure, existing);
    if (event)
        event->SetPrimaryValue(chunk->GetBendValue());
    return event;
}

CMidiTrackEvent* BuildProgramChange(CProgramChangeChunk* chunk, CMidiMeasure* measure,
                                    CMidiTrackEvent* existing) {
    auto* event = PlaceChannelEvent<CMidiProgramChange>(chunk, measure, existing);
    if (event)
        event->SetProgram(chunk->GetProgram());
    return event;
}

CMidiTrackEvent* BuildMetaEvent(CMetaEvChunk* chunk, CMidiMeasure* measure, CMidiTrackEvent* existing) {
    // The track keeps its own end marker: a chunk holding one plays nothing.
    if (!chunk || chunk->GetMetaType() == CMidiTrackEvent::kMetaEndOfTrack)
        return nullptr;
    CMidiTrackEvent* event =
        PlaceDataEvent(chunk, measure, existing, CMidiTrackEvent::kStatusMeta, chunk->GetMetaType());
    // Meta kinds with a class of their own (numbers, tempo...) keep their values: the raw kind takes the
    // bytes and the text kinds (the track name among them) take the chunk's text.
    if (auto* raw = dynamic_cast<CMidiMetaData*>(event))
        raw->SetData(chunk->GetData().data);
    else if (auto* text = dynamic_cast<CMidiMetaText*>(event))
        text->SetText(chunk->GetText());
    return event;
}

CMidiTrackEvent* BuildSysExEvent(CSysExEvChunk* chunk, CMidiMeasure* measure, CMidiTrackEvent* existing) {
    if (!chunk)
        return nullptr;
    const int32_t status = chunk->GetEventSubtype();
    CMidiTrackEvent* event = PlaceDataEvent(
        chunk, measure, existing,
        status == 0xF0 ? CMidiTrackEvent::kStatusSysEx : CMidiTrackEvent::kStatusSysCommon, status);
    if (auto* sysEx = dynamic_cast<CMidiSysExEvent*>(event))
        sysEx->SetDataBytes(chunk->GetData().data);
    return event;
}

CMidiTrackEvent* BuildControlChanges(IControlChange* control, CMidiMeasure* measure,
                                     CMidiTrackEvent* existing) {
    if (!control || !measure)
        return nullptr;
    if (auto* event = dynamic_cast<CMidiControlEvent*>(existing)) {
        const int32_t index = std::max(event->GetSourceIndex(), 0);
        if (event->GetMeasure()) {
            ApplyControlEvent(control, index, event, measure);
        } else {
            // A detached event is set up and then filed.
            event->SetSource(control, index);
        }
        return event;
    }
    const int32_t count = std::max(control->GetEventCount(), 0);
    // A copy: deleting events takes them out of the symbol's list.
    const std::vector<IControlChange::tagEventEntry> listed = control->GetEvents();
    CMidiTrackEvent* last = nullptr;
    for (size_t i = 0; i < listed.size(); ++i) {
        CMidiControlEvent* event = listed[i].event;
        // The symbol sends fewer events than it did (a pedal down turned up): the surplus goes.
        if (int32_t(i) >= count) {
            if (CMidiMeasure* holder = event->GetMeasure())
                holder->DeleteEvent(event);
            continue;
        }
        ApplyControlEvent(control, int32_t(i), event, measure);
        last = event;
    }
    // It sends more than it lists (a new symbol, or a pedal up turned down): the missing events are made, so
    // that the kept model holds what a fresh build gives.
    const int32_t tick = measure->ScoreUnitsToTicks(control->GetTimePosition());
    for (int32_t i = int32_t(listed.size()); i < count; ++i) {
        auto* event = AddNewEvent(std::make_unique<CMidiControlEvent>(NewId(measure)), measure, tick);
        if (!event)
            return last;
        ApplyControlEvent(control, i, event, measure);
        last = event;
    }
    return last;
}

CMidiTrackEvent* BuildLyricEvent(CVerticalEventChunk* event, int line, CMidiMeasure* measure,
                                 CMidiTrackEvent* existing) {
    if (!event || !measure)
        return nullptr;
    const CVeLyric entry = event->GetLyric(line);
    if (entry.IsEmpty()) {
        if (CMidiMeasure* holder = existing ? existing->GetMeasure() : nullptr)
            holder->DeleteEvent(existing);
        return nullptr;
    }
    std::string text;
    if (!entry.IsExtenderOnly()) {
        text = entry.GetText();
        const int separator = entry.GetSeparator();
        if (separator != '-' && separator != '_' && separator > 0 && separator < 0x80)
            text.push_back(char(separator));
    }
    const int32_t tick = measure->ScoreUnitsToTicks(event->GetOnset());
    auto* lyric = dynamic_cast<CMidiLyricText*>(existing);
    if (lyric) {
        if (!PlaceEvent(lyric, measure, tick))
            return nullptr;
    } else {
        lyric = AddNewEvent(std::make_unique<CMidiLyricText>(NewId(measure)), measure, tick);
        if (!lyric)
            return nullptr;
    }
    lyric->SetCounterpart(event);
    lyric->SetText(text);
    return lyric;
}

CMidiTrackEvent* RefreshEventFromChunk(CMidiTrackEvent* event) {
    if (!g_buildEnabled || !event)
        return nullptr;
    if (auto* control = dynamic_cast<CMidiControlEvent*>(event)) {
        IControlChange* source = control->GetSource();
        if (!control->GetMeasure() || !source)
            return event;
        // The whole symbol is re-derived: its count of events may have changed since they were built. The
        // event itself may be one that goes; then the answer is null.
        BuildControlChanges(source, control->GetMeasure(), nullptr);
        for (const IControlChange::tagEventEntry& entry : source->GetEvents()) {
            if (entry.event == control)
                return event;
        }
        return nullptr;
    }
    CMidiMeasure* measure = event->GetMeasure();
    auto* chunk = dynamic_cast<CChunk*>(event->GetCounterpart());
    if (!measure || !chunk)
        return event;
    // A meta chunk rebuilds its event whatever its meta type, tempo included.
    if (auto* meta = dynamic_cast<CMetaEvChunk*>(chunk))
        return BuildMetaEvent(meta, measure, event);
    if (auto* note = dynamic_cast<CMidiNote*>(event)) {
        if (auto* head = dynamic_cast<CNoteBaseChunk*>(chunk))
            BuildMidiNote(head, measure, note);
        return note;
    }
    if (dynamic_cast<CMidiTempo*>(event)) {
        BuildTempoEvent(chunk, measure, event);
        return event;
    }
    if (auto* program = dynamic_cast<CMidiProgramChange*>(event)) {
        if (!program->FollowsInstrument())
            BuildProgramChange(dynamic_cast<CProgramChangeChunk*>(chunk), measure, event);
        return event;
    }
    // The event's partner chooses the builder.
    if (auto* vertical = CVerticalEventChunk::Cast(chunk))
        return BuildLyricEvent(vertical, 0, measure, event);
    if (auto* key = dynamic_cast<CKeyPressureChunk*>(chunk))
        return BuildKeyPressure(key, measure, event);
    if (auto* pressure = dynamic_cast<CChanPressureChunk*>(chunk))
        return BuildChannelPressure(pressure, measure, event);
    if (auto* bend = dynamic_cast<CPitchBendChunk*>(chunk))
        return BuildPitchBend(bend, measure, event);
    if (auto* sysEx = dynamic_cast<CSysExEvChunk*>(chunk))
        return BuildSysExEvent(sysEx, measure, event);
    return event;
}

// ---- Chunks entering and leaving measures

void RemoveControlChangeEvents(CChunk* chunk) {
    auto* control = dynamic_cast<IControlChange*>(chunk);
    if (!control)
        return;
    // A copy: deleting an event takes it out of the symbol's list.
    const std::vector<IControlChange::tagEventEntry> listed = control->GetEvents();
    for (const IControlChange::tagEventEntry& entry : listed) {
        if (CMidiMeasure* holder = entry.event ? entry.event->GetMeasure() : nullptr) {
            holder->DeleteEvent(entry.event);
            holder->MarkChanged(false);
        }
    }
}

CMidiMeasure* MidiMeasureOfHead(const CNoteBaseChunk* head) {
    CVerticalEventChunk* event = EventOf(head);
    CMeasure* measure = event ? event->GetMeasure() : nullptr;
    return measure ? dynamic_cast<CMidiMeasure*>(measure->GetCounterpart()) : nullptr;
}

namespace {
// QueueStaleTiedNotes, adding the parts of the measures it queued to parts.
void QueueStaleTiedNotesIn(const CNoteBaseChunk* head, std::vector<CMidiPart*>& parts) {
    // Most heads are tied to nothing: no walk, and no set of visited heads to make.
    if (!head->GetTiedToNote())
        return;
    std::set<const CNoteBaseChunk*> visited{head};
    for (CNoteBaseChunk* later = head->GetTiedToNote(); later && visited.insert(later).second;
         later = later->GetTiedToNote()) {
        CMidiNote* note = MidiNoteOf(later);
        CMidiMeasure* measure = note ? note->GetMeasure() : nullptr;
        CMidiTrack* track = measure ? measure->GetTrack() : nullptr;
        if (!track || note->GetKey() == ClampMidi(later->GetMidiPitch(false)))
            continue;
        measure->MarkChanged(false);
        if (CMidiPart* part = track->GetPart();
            part && std::find(parts.begin(), parts.end(), part) == parts.end())
            parts.push_back(part);
    }
}
} // namespace

void QueueStaleTiedNotes(const CNoteBaseChunk* head) {
    if (!g_buildEnabled || !head)
        return;
    std::vector<CMidiPart*> parts;
    QueueStaleTiedNotesIn(head, parts);
}

void QueueNotesTiedFromMeasure(CMeasure* measure) {
    if (!g_buildEnabled || !measure)
        return;
    std::vector<CMidiPart*> parts;
    for (CMeasureChunk* chunk = measure->FindNextChunk(nullptr, 0); chunk;
         chunk = measure->FindNextChunk(chunk, 0)) {
        auto* event = CVerticalEventChunk::Cast(chunk);
        for (CDurationChunk* voice = event ? event->GetNextVoiceChunk(nullptr) : nullptr; voice;
             voice = event->GetNextVoiceChunk(voice)) {
            if (auto* stem = CStemChunk::Cast(voice)) {
                for (CNoteChunk* head = stem->GetFirstNote(); head; head = stem->GetNextNote(head)) {
                    if (head->GetTiedToNote())
                        QueueStaleTiedNotesIn(head, parts);
                }
            }
        }
    }
    // A measure with a MIDI partner applies with it; for one without (an ossia staff's) nothing else would
    // apply the queued measures.
    if (!measure->GetCounterpart()) {
        for (CMidiPart* part : parts)
            part->ApplyChanges(true);
    }
}

void RemoveMidiNote(CNoteBaseChunk* head) {
    CMidiNote* note = MidiNoteOf(head);
    if (!note)
        return;
    // The tie neighbours lose their link and take their own lengths and end markers when re-derived.
    for (CMidiNote* neighbour : {note->GetTiedFrom(), note->GetTiedTo()}) {
        if (CMidiMeasure* measure = neighbour ? neighbour->GetMeasure() : nullptr)
            measure->MarkChanged(false);
    }
    if (CMidiMeasure* holder = note->GetMeasure()) {
        holder->DeleteEvent(note);
        holder->MarkChanged(false);
    } else {
        head->ReleaseCounterpart();
    }
}

namespace {
// Re-derives the MIDI notes a tie change reaches: the first head's (its tied-to link) and those of the second
// head and every head its chain goes on to, whose keys follow the first head of their chain. The parts whose
// measures were queued apply at once, so links and keys match the score when the tie change returns.
void ReDeriveTieChain(CNoteBaseChunk* first, CNoteBaseChunk* second) {
    std::vector<CMidiPart*> parts;
    auto mark = [&parts](CNoteBaseChunk* head) {
        CMidiNote* note = MidiNoteOf(head);
        CMidiMeasure* measure = note ? note->GetMeasure() : nullptr;
        CMidiTrack* track = measure ? measure->GetTrack() : nullptr;
        CMidiPart* part = track ? track->GetPart() : nullptr;
        if (!part)
            return;
        measure->MarkChanged(false);
        if (std::find(parts.begin(), parts.end(), part) == parts.end())
            parts.push_back(part);
    };
    mark(first);
    std::set<const CNoteBaseChunk*> visited;
    for (CNoteBaseChunk* head = second; head && visited.insert(head).second; head = head->GetTiedToNote())
        mark(head);
    for (CMidiPart* part : parts)
        part->ApplyChanges(true);
}
} // namespace

CMidiNote* LinkTiedMidiNotes(CNoteBaseChunk* note, CNoteBaseChunk* tied) {
    if (!g_buildEnabled || !note || !tied)
        return MidiNoteOf(note);
    ReDeriveTieChain(note, tied);
    return MidiNoteOf(note);
}

void UnlinkTieBack(CNoteBaseChunk* note) {
    if (!g_buildEnabled || !note)
        return;
    if (CMidiNote* midiNote = MidiNoteOf(note))
        midiNote->SetTiedFrom(nullptr);
    ReDeriveTieChain(nullptr, note);
}

void PlaceMidiNote(CNoteBaseChunk* head) {
    if (!g_buildEnabled || !head)
        return;
    CMidiMeasure* target = MidiMeasureOfHead(head);
    if (!target)
        return;
    CMidiNote* note = MidiNoteOf(head);
    if (note && note->GetMeasure() != target) {
        RemoveMidiNote(head);
        note = nullptr;
    }
    if (!BuildMidiNote(head, target, note))
        return;
    target->MarkChanged(false);
    // The tie neighbours link to the new note when their measures are re-derived.
    for (CNoteBaseChunk* neighbour : {head->GetTiedFromNote(), head->GetTiedToNote()}) {
        if (CMidiNote* other = MidiNoteOf(neighbour); other && other->GetMeasure())
            other->GetMeasure()->MarkChanged(false);
    }
}

void PlaceChordMidiNotes(CDurationChunk* chord) {
    ForEachHead(chord, [](CNoteBaseChunk* head) { PlaceMidiNote(head); });
}

void RemoveChordMidiNotes(CDurationChunk* chord) {
    ForEachHead(chord, [](CNoteBaseChunk* head) { RemoveMidiNote(head); });
}

void AttachChunkToMidiMeasure(CMeasureChunk* chunk, CMeasure* measure) {
    auto* midiMeasure = measure ? dynamic_cast<CMidiMeasure*>(measure->GetCounterpart()) : nullptr;
    if (!g_buildEnabled || !chunk || !midiMeasure)
        return;
    if (auto* event = CVerticalEventChunk::Cast(chunk)) {
        for (CDurationChunk* voice = event->GetNextVoiceChunk(nullptr); voice;
             voice = event->GetNextVoiceChunk(voice))
            PlaceChordMidiNotes(voice);
        if (CArpeggioChunk* arpeggio = event->GetArpeggio())
            arpeggio->UpdateMidiArpeggio();
    }
    // A partner that another MIDI measure holds is rebuilt here.
    auto* partner = dynamic_cast<CMidiTrackEvent*>(chunk->GetCounterpart());
    if (partner && partner->GetMeasure() != midiMeasure) {
        if (CMidiMeasure* holder = partner->GetMeasure()) {
            holder->DeleteEvent(partner);
            holder->MarkChanged(false);
        }
        partner = nullptr;
    }
    BuildEventForChunk(chunk, midiMeasure, partner);
    midiMeasure->MarkChanged(false);
}

void DetachChunkFromMidiMeasure(CMeasureChunk* chunk, CMeasure* measure) {
    if (!chunk)
        return;
    if (auto* event = CVerticalEventChunk::Cast(chunk)) {
        for (CDurationChunk* voice = event->GetNextVoiceChunk(nullptr); voice;
             voice = event->GetNextVoiceChunk(voice))
            RemoveChordMidiNotes(voice);
    }
    RemoveControlChangeEvents(chunk);
    if (auto* partner = dynamic_cast<CMidiTrackEvent*>(chunk->GetCounterpart())) {
        if (CMidiMeasure* holder = partner->GetMeasure()) {
            holder->DeleteEvent(partner);
            holder->MarkChanged(false);
        }
    }
    if (auto* midiMeasure = measure ? dynamic_cast<CMidiMeasure*>(measure->GetCounterpart()) : nullptr)
        midiMeasure->MarkChanged(false);
}
