#include "midi/model/MidiTrack.h"

#include <algorithm>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "score/structure/Staff.h"

CMidiTrack::CMidiTrack(int32_t id, CMidiPart* part, bool conductor)
    : CMidiRangeSelectionObject(id), m_part(part), m_conductor(conductor) {}

CMidiTrack::~CMidiTrack() {
    ClearMeasures();
}

CStaff* CMidiTrack::GetStaff() const {
    return dynamic_cast<CStaff*>(GetCounterpart());
}

int CMidiTrack::GetGlobalNumber() const {
    return (m_part ? m_part->GetFirstTrackNumber() : 0) + m_index;
}

bool CMidiTrack::IsListed() const {
    return m_part && m_part->GetTrackIndex(this) >= 0;
}

CMidiMeasure* CMidiTrack::GetMeasure(int i) const {
    return i >= 0 && i < GetMeasureCount() ? m_measures[size_t(i)].get() : nullptr;
}

int CMidiTrack::GetMeasureIndex(const CMidiMeasure* measure) const {
    if (!measure || measure->GetTrack() != this)
        return -1;
    for (size_t i = 0; i < m_measures.size(); ++i) {
        if (m_measures[i].get() == measure)
            return int(i);
    }
    return -1;
}

CMidiMeasure* CMidiTrack::FindMeasureById(int32_t id) const {
    for (const auto& measure : m_measures) {
        if (measure->GetId() == id)
            return measure.get();
    }
    return nullptr;
}

bool CMidiTrack::AppendMeasure(std::unique_ptr<CMidiMeasure> measure, CMidiSystem* system) {
    if (!measure || measure->m_track)
        return FileMeasure(-1, std::move(measure), nullptr);
    if (!system && IsListed()) {
        system = m_part->GetSystem(GetMeasureCount());
        if (!system)
            system = m_part->InsertSystemExcept(this, m_part->NewObjectId(), m_part->GetSystemCount());
    }
    return FileMeasure(GetMeasureCount(), std::move(measure), system);
}

bool CMidiTrack::InsertMeasure(int index, std::unique_ptr<CMidiMeasure> measure, CMidiSystem* system) {
    if (index < 0 || index > GetMeasureCount())
        return FileMeasure(-1, std::move(measure), nullptr);
    if (!system && IsListed())
        system = m_part->GetSystem(index);
    return FileMeasure(index, std::move(measure), system);
}

bool CMidiTrack::FileMeasure(int index, std::unique_ptr<CMidiMeasure> measure, CMidiSystem* system) {
    if (!measure)
        return false;
    if (measure->m_track) {
        // Another track owns it: leave it there rather than destroy a listed measure.
        (void)measure.release();
        return false;
    }
    if (index < 0 || index > GetMeasureCount())
        return false;
    CMidiMeasure* filed = measure.get();
    filed->m_track = this;
    m_measures.insert(m_measures.begin() + index, std::move(measure));
    if (system)
        system->SetMeasure(m_part ? m_part->GetTrackIndex(this) : -1, filed);
    return true;
}

std::unique_ptr<CMidiMeasure> CMidiTrack::RemoveMeasure(CMidiMeasure* measure, bool shiftSlots) {
    int position = GetMeasureIndex(measure);
    if (position < 0)
        return nullptr;
    std::unique_ptr<CMidiMeasure> removed = std::move(m_measures[size_t(position)]);
    m_measures.erase(m_measures.begin() + position);

    CMidiSystem* system = removed->m_system;
    int slot = m_part ? m_part->GetTrackIndex(this) : -1;
    if (system)
        system->ReleaseMeasure(removed.get());
    if (shiftSlots && system && slot >= 0) {
        // Each following system hands its measure of this track one system back.
        for (CMidiSystem* current = system; current; current = current->GetNext()) {
            CMidiSystem* next = current->GetNext();
            current->SetMeasure(slot, next ? next->GetMeasure(slot) : nullptr);
        }
    }
    removed->m_track = nullptr;
    return removed;
}

void CMidiTrack::ClearMeasures() {
    // The list is emptied before the measures die, so that none is found in it half destroyed.
    std::vector<std::unique_ptr<CMidiMeasure>> measures = std::move(m_measures);
    m_measures.clear();
    for (auto& measure : measures)
        measure->m_track = nullptr;
    measures.clear();
}
