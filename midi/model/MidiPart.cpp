#include "midi/model/MidiPart.h"

#include <algorithm>

#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/structure/Part.h"

CMidiPart::CMidiPart(int32_t id, CMidi* sequence) : CMidiRangeSelectionObject(id), m_midi(sequence) {}

CMidiPart::~CMidiPart() {
    // Tracks go first: their measures leave the systems' slots while the systems still live.
    std::vector<std::unique_ptr<CMidiTrack>> tracks = std::move(m_tracks);
    m_tracks.clear();
    tracks.clear();
    std::vector<std::unique_ptr<CMidiSystem>> systems = std::move(m_systems);
    m_systems.clear();
    systems.clear();
}

CPart* CMidiPart::GetScorePart() const {
    return dynamic_cast<CPart*>(GetCounterpart());
}

int32_t CMidiPart::NewObjectId() const {
    return m_midi ? m_midi->NewObjectId() : 0;
}

int CMidiPart::GetTrackCount(bool excludeFirst) const {
    int count = int(m_tracks.size());
    return excludeFirst && count > 0 ? count - 1 : count;
}

CMidiTrack* CMidiPart::GetTrack(int i) const {
    return i >= 0 && i < GetTrackCount() ? m_tracks[size_t(i)].get() : nullptr;
}

CMidiTrack* CMidiPart::FindTrackById(int32_t id) const {
    for (const auto& track : m_tracks) {
        if (track->GetId() == id)
            return track.get();
    }
    return nullptr;
}

int CMidiPart::GetTrackIndex(const CMidiTrack* track) const {
    if (!track)
        return -1;
    int index = track->GetIndex();
    return GetTrack(index) == track ? index : -1;
}

void CMidiPart::RenumberTracks(int from) {
    for (int i = std::max(from, 0); i < GetTrackCount(); ++i)
        m_tracks[size_t(i)]->m_index = i;
    if (m_midi && m_midi->IndexOfPart(this) >= 0)
        m_midi->RenumberParts(m_partIndex);
}

bool CMidiPart::InsertTrack(int index, std::unique_ptr<CMidiTrack> track) {
    if (!track)
        return false;
    if (track->m_part && track->m_part->GetTrackIndex(track.get()) >= 0) {
        // Listed (and owned) by a part already: leave it there.
        (void)track.release();
        return false;
    }
    if (index < 0 || index > GetTrackCount())
        return false;
    CMidiTrack* inserted = track.get();
    inserted->m_part = this;
    m_tracks.insert(m_tracks.begin() + index, std::move(track));
    RenumberTracks(index);
    for (const auto& system : m_systems)
        system->InsertSlot(index);

    // The track's measures go into the systems' slots in order; measures beyond the last system get new
    // systems, whose slots for the other tracks stay empty.
    for (int i = 0; i < inserted->GetMeasureCount(); ++i) {
        CMidiSystem* system = GetSystem(i);
        if (!system)
            system = InsertSystemExcept(inserted, NewObjectId(), GetSystemCount());
        system->SetMeasure(index, inserted->GetMeasure(i));
    }
    return true;
}

bool CMidiPart::AppendTrack(std::unique_ptr<CMidiTrack> track) {
    return InsertTrack(GetTrackCount(), std::move(track));
}

std::unique_ptr<CMidiTrack> CMidiPart::RemoveTrack(CMidiTrack* track) {
    int index = GetTrackIndex(track);
    if (index < 0)
        return nullptr;
    std::unique_ptr<CMidiTrack> removed = std::move(m_tracks[size_t(index)]);
    m_tracks.erase(m_tracks.begin() + index);
    for (const auto& system : m_systems)
        system->RemoveSlot(index);
    removed->m_index = -1;
    // No longer listed, the track must not reach back into a part that may die before it.
    removed->m_part = nullptr;
    RenumberTracks(index);
    return removed;
}

void CMidiPart::ResetToSingleTrack() {
    std::vector<std::unique_ptr<CMidiTrack>> tracks = std::move(m_tracks);
    m_tracks.clear();
    tracks.clear();
    std::vector<std::unique_ptr<CMidiSystem>> systems = std::move(m_systems);
    m_systems.clear();
    systems.clear();
    RenumberTracks(0);
    InsertTrack(0, std::make_unique<CMidiTrack>(NewObjectId(), this, true));
}

CMidiSystem* CMidiPart::GetSystem(int i) const {
    return i >= 0 && i < GetSystemCount() ? m_systems[size_t(i)].get() : nullptr;
}

int CMidiPart::GetSystemIndex(const CMidiSystem* system) const {
    if (!system)
        return -1;
    int index = system->GetIndex();
    return GetSystem(index) == system ? index : -1;
}

CMidiSystem* CMidiPart::FindSystemById(int32_t id) const {
    for (const auto& system : m_systems) {
        if (system->GetId() == id)
            return system.get();
    }
    return nullptr;
}

void CMidiPart::RenumberSystems(int from) {
    for (int i = std::max(from, 0); i < GetSystemCount(); ++i)
        m_systems[size_t(i)]->m_index = i;
}

CMidiSystem* CMidiPart::InsertSystem(int32_t id, int index, bool forAllTracks) {
    return InsertSystemExcept(nullptr, id, index, forAllTracks);
}

CMidiSystem* CMidiPart::AppendSystem(bool forAllTracks) {
    return InsertSystem(NewObjectId(), GetSystemCount(), forAllTracks);
}

CMidiSystem* CMidiPart::InsertSystemExcept(const CMidiTrack* skip, int32_t id, int index, bool forAllTracks) {
    if (index < 0 || index > GetSystemCount())
        index = GetSystemCount();
    auto created = std::make_unique<CMidiSystem>(id, this);
    CMidiSystem* system = created.get();
    m_systems.insert(m_systems.begin() + index, std::move(created));
    RenumberSystems(index);

    bool linkedPart = GetScorePart() != nullptr;
    for (const auto& track : m_tracks) {
        if (track.get() == skip)
            continue;
        if (forAllTracks || (linkedPart && !track->GetStaff()))
            track->InsertMeasure(index, std::make_unique<CMidiMeasure>(NewObjectId()), system);
    }
    return system;
}

std::unique_ptr<CMidiSystem> CMidiPart::RemoveSystem(CMidiSystem* system, bool forAllTracks) {
    int index = GetSystemIndex(system);
    if (index < 0)
        return nullptr;
    std::unique_ptr<CMidiSystem> removed = std::move(m_systems[size_t(index)]);
    m_systems.erase(m_systems.begin() + index);
    removed->m_index = -1;
    RenumberSystems(index);
    // No longer listed, the system must not reach back into a part that may die before it.
    removed->m_part = nullptr;

    bool linkedPart = GetScorePart() != nullptr;
    for (int slot = 0; slot < removed->GetSlotCount(); ++slot) {
        CMidiMeasure* measure = removed->GetMeasure(slot);
        if (!measure || !measure->GetTrack())
            continue;
        if (forAllTracks || (linkedPart && !measure->GetScoreMeasure()))
            measure->GetTrack()->RemoveMeasure(measure, false).reset();
    }
    return removed;
}
