/*
 * Turns live MIDI objects into paths of ids and turns those paths back into objects for one run of
 * an operation. The SetPathFrom methods write ids and leave the object pointers alone. ResolvePath
 * then walks down from the part, and the GetTarget methods read what it found. Both the sequence
 * and the path must be set before a run, because a lookup without a sequence fails.
 */
#include "score/undo/MidiAtomOperation.h"

#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiTrackEvent.h"
#include "score/model/DocumentContext.h"

namespace {

// Null gives 0, the id of an empty entry, which ResolvePath skips instead of searching for.
int32_t IdOf(const CMidiObject* object) {
    return object ? object->GetId() : 0;
}

} // namespace

void CMidiAtomOperation::ResetTargets() {
    m_path.objects.fill(nullptr);
}

void CMidiAtomOperation::SetDocument(CDocumentContext* document) {
    m_midi = document ? document->GetMidi() : nullptr;
}

// Compares ids and not the found objects, since the pointers depend on whether and when each
// operation last ran.
bool CMidiAtomOperation::IsSameTarget(const COperation& other) const {
    if (!CAtomOperation::IsSameTarget(other))
        return false;
    const auto* midiOther = dynamic_cast<const CMidiAtomOperation*>(&other);
    return midiOther && midiOther->m_path.ids == m_path.ids;
}

void CMidiAtomOperation::SetPathFromPart(CMidiPart* part, Path& path) {
    path.ids[PathPart] = IdOf(part);
}

void CMidiAtomOperation::SetPathFromTrack(CMidiTrack* track, Path& path) {
    path.ids[PathTrack] = IdOf(track);
    path.ids[PathPart] = IdOf(track ? track->GetPart() : nullptr);
}

void CMidiAtomOperation::SetPathFromSystem(CMidiSystem* system, Path& path, bool withPart) {
    path.ids[PathSystem] = IdOf(system);
    if (withPart)
        path.ids[PathPart] = IdOf(system ? system->GetPart() : nullptr);
}

// The event entry is not touched, so a caller that targets an event writes it separately. A null
// measure empties the other four entries.
void CMidiAtomOperation::SetPathFromMeasure(CMidiMeasure* measure, Path& path) {
    CMidiTrack* track = measure ? measure->GetTrack() : nullptr;
    path.ids[PathMeasure] = IdOf(measure);
    path.ids[PathTrack] = IdOf(track);
    path.ids[PathPart] = IdOf(track ? track->GetPart() : nullptr);
    path.ids[PathSystem] = IdOf(measure ? measure->GetSystem() : nullptr);
}

bool CMidiAtomOperation::ResolvePath(CMidi* midi, Path& path) const {
    // Cleared before the sequence is checked, so pointers from an earlier run do not survive that
    // failure either.
    path.objects.fill(nullptr);
    // A failed lookup leaves no half-filled path behind for the operation to act on.
    auto fail = [&path] {
        path.objects.fill(nullptr);
        return false;
    };
    if (!midi)
        return false;
    const auto& ids = path.ids;
    // This counts as success with no objects found, which is why the operations also test the
    // target they need.
    if (ids[PathPart] == 0 || m_depth < 0)
        return true;
    CMidiPart* part = midi->FindPartById(ids[PathPart]);
    if (!part)
        return fail();
    path.objects[PathPart] = part;

    CMidiTrack* track = nullptr;
    CMidiSystem* system = nullptr;
    if (ids[PathTrack] != 0 && m_depth >= 2) {
        track = part->FindTrackById(ids[PathTrack]);
        if (!track)
            return fail();
        path.objects[PathTrack] = track;
    }
    if (ids[PathSystem] != 0 && m_depth >= 1) {
        system = part->FindSystemById(ids[PathSystem]);
        if (!system)
            return fail();
        path.objects[PathSystem] = system;
    }

    if (ids[PathMeasure] == 0 || m_depth < 3)
        return true;
    // The system is searched first when both it and the track were found. With neither, the
    // measure stays null and the path fails.
    CMidiMeasure* measure = nullptr;
    if (system)
        measure = system->FindMeasureById(ids[PathMeasure]);
    else if (track)
        measure = track->FindMeasureById(ids[PathMeasure]);
    if (!measure)
        return fail();
    path.objects[PathMeasure] = measure;

    // At depth 3 an event id may stand in the path without being looked up; an insertion uses this
    // to carry the id of an event still to be made.
    if (m_depth < 4 || ids[PathEvent] == 0)
        return true;
    CMidiTrackEvent* event = measure->FindEventById(ids[PathEvent]);
    if (!event)
        return fail();
    path.objects[PathEvent] = event;
    return true;
}

CMidiPart* CMidiAtomOperation::GetTargetPart() const {
    return dynamic_cast<CMidiPart*>(m_path.objects[PathPart]);
}

CMidiSystem* CMidiAtomOperation::GetTargetSystem() const {
    return dynamic_cast<CMidiSystem*>(m_path.objects[PathSystem]);
}

CMidiTrack* CMidiAtomOperation::GetTargetTrack() const {
    return dynamic_cast<CMidiTrack*>(m_path.objects[PathTrack]);
}

CMidiMeasure* CMidiAtomOperation::GetTargetMeasure() const {
    return dynamic_cast<CMidiMeasure*>(m_path.objects[PathMeasure]);
}

CMidiTrackEvent* CMidiAtomOperation::GetTargetEvent() const {
    return dynamic_cast<CMidiTrackEvent*>(m_path.objects[PathEvent]);
}
