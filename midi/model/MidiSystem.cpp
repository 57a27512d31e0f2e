#include "midi/model/MidiSystem.h"

#include <algorithm>

#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "platform/Arithmetic.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/structure/System.h"

CMidiSystem::CMidiSystem(int32_t id, CMidiPart* part) : CMidiObject(id), m_part(part) {
    m_slots.resize(size_t(part ? part->GetTrackCount() : 0), nullptr);
}

CMidiSystem::~CMidiSystem() {
    for (CMidiMeasure* measure : m_slots) {
        if (measure && measure->m_system == this)
            measure->m_system = nullptr;
    }
}

CSystem* CMidiSystem::GetScoreSystem() const {
    return dynamic_cast<CSystem*>(GetCounterpart());
}

CMidiSystem* CMidiSystem::GetNext() const {
    if (!m_part || m_part->GetSystemIndex(this) < 0)
        return nullptr;
    return m_part->GetSystem(m_index + 1);
}

CMidiSystem* CMidiSystem::GetPrevious() const {
    if (!m_part || m_part->GetSystemIndex(this) < 0)
        return nullptr;
    return m_part->GetSystem(m_index - 1);
}

void CMidiSystem::SetFree(bool free) {
    m_free = free;
}

int32_t CMidiSystem::GetMeasureLength() const {
    const CMidi* sequence = m_part ? m_part->GetMidi() : nullptr;
    if (!sequence)
        return 0;
    const int64_t ticksPerQuarter = sequence->GetResolution();
    const CSystem* scoreSystem = GetScoreSystem();
    if (!m_free && scoreSystem) {
        // The score's measure duration is in units of 1/43008 quarter: ticks = P × d / 43008.
        const CTimeSignatureChunk* meter = scoreSystem->GetTimeSignature();
        const int64_t duration = meter ? meter->GetMeasureDuration() : CTimeSignatureChunk::kWholeNote;
        return ClampToInt32(ticksPerQuarter * duration * 8 / 344064);
    }
    if (m_denominator == 0)
        return 0;
    return ClampToInt32(ticksPerQuarter * m_numerator * 4 / m_denominator);
}

int32_t CMidiSystem::GetLength() const {
    return ClampToInt32(int64_t(GetMeasureLength()) * m_measureCount);
}

CMidiMeasure* CMidiSystem::GetMeasure(int trackIndex) const {
    return trackIndex >= 0 && trackIndex < GetSlotCount() ? m_slots[size_t(trackIndex)] : nullptr;
}

CMidiMeasure* CMidiSystem::GetMeasureOf(const CMidiTrack* track) const {
    if (!track || !m_part)
        return nullptr;
    return GetMeasure(m_part->GetTrackIndex(track));
}

void CMidiSystem::SetMeasure(int trackIndex, CMidiMeasure* measure) {
    if (trackIndex < 0 || trackIndex >= GetSlotCount())
        return;
    CMidiMeasure* former = m_slots[size_t(trackIndex)];
    if (former == measure)
        return;
    m_slots[size_t(trackIndex)] = nullptr;
    if (former && former->m_system == this && GetSlotIndexOf(former) < 0)
        former->m_system = nullptr;
    if (measure) {
        if (measure->m_system)
            measure->m_system->ReleaseMeasure(measure);
        measure->m_system = this;
    }
    m_slots[size_t(trackIndex)] = measure;
}

void CMidiSystem::InsertSlot(int trackIndex) {
    trackIndex = std::clamp(trackIndex, 0, GetSlotCount());
    m_slots.insert(m_slots.begin() + trackIndex, nullptr);
}

void CMidiSystem::RemoveSlot(int trackIndex) {
    if (trackIndex < 0 || trackIndex >= GetSlotCount())
        return;
    CMidiMeasure* measure = m_slots[size_t(trackIndex)];
    m_slots.erase(m_slots.begin() + trackIndex);
    if (measure && measure->m_system == this && GetSlotIndexOf(measure) < 0)
        measure->m_system = nullptr;
}

CMidiMeasure* CMidiSystem::FindMeasureById(int32_t id) const {
    for (CMidiMeasure* measure : m_slots) {
        if (measure && measure->GetId() == id)
            return measure;
    }
    return nullptr;
}

int CMidiSystem::GetSlotIndexOf(const CMidiMeasure* measure) const {
    auto it = std::find(m_slots.begin(), m_slots.end(), measure);
    return it == m_slots.end() ? -1 : int(it - m_slots.begin());
}

void CMidiSystem::ReleaseMeasure(CMidiMeasure* measure) {
    for (CMidiMeasure*& slot : m_slots) {
        if (slot == measure)
            slot = nullptr;
    }
    if (measure && measure->m_system == this)
        measure->m_system = nullptr;
}
