#include "midi/model/Midi.h"

#include <algorithm>

#include "midi/model/MidiPart.h"
#include "score/structure/Score.h"

CMidi::CMidi() : CMidiRangeSelectionObject(-1) {}

CMidi::~CMidi() {
    RemoveAllParts();
}

void CMidi::SetDocument(CDocumentContext* document) {
    m_document = document;
    RemoveAllParts();
    m_ticksPerQuarter = kDefaultResolution;
}

CScore* CMidi::GetScore() const {
    return dynamic_cast<CScore*>(GetCounterpart());
}

ObjectIdCounter* CMidi::GetIdCounter() const {
    return m_document ? m_document->GetIdCounter() : nullptr;
}

int32_t CMidi::NewObjectId() {
    return TakeNextObjectId(GetIdCounter());
}

CMidiPart* CMidi::GetPart(int i) const {
    return i >= 0 && i < GetPartCount() ? m_parts[size_t(i)].get() : nullptr;
}

int CMidi::IndexOfPart(const CMidiPart* part) const {
    if (!part)
        return -1;
    int index = part->GetPartIndex();
    return GetPart(index) == part ? index : -1;
}

CMidiPart* CMidi::FindPartById(int32_t id) const {
    for (const auto& part : m_parts) {
        if (part->GetId() == id)
            return part.get();
    }
    return nullptr;
}

void CMidi::RenumberParts(int from) {
    from = std::max(from, 0);
    int number = 0;
    if (CMidiPart* previous = GetPart(from - 1))
        number = previous->m_firstTrackNumber + previous->GetTrackCount();
    for (int i = from; i < GetPartCount(); ++i) {
        CMidiPart* part = m_parts[size_t(i)].get();
        part->m_partIndex = i;
        part->m_firstTrackNumber = number;
        number += part->GetTrackCount();
    }
}

bool CMidi::InsertPart(int index, std::unique_ptr<CMidiPart> part) {
    if (!part)
        return false;
    if (part->m_midi && part->m_midi->IndexOfPart(part.get()) >= 0) {
        // Listed (and owned) by a sequence already: leave it there.
        (void)part.release();
        return false;
    }
    if (index < 0 || index > GetPartCount())
        return false;
    part->m_midi = this;
    m_parts.insert(m_parts.begin() + index, std::move(part));
    RenumberParts(index);
    return true;
}

CMidiPart* CMidi::NewPart(int index) {
    auto part = std::make_unique<CMidiPart>(NewObjectId(), this);
    CMidiPart* created = part.get();
    if (!InsertPart(index, std::move(part)))
        return nullptr;
    created->ResetToSingleTrack();
    return created;
}

std::unique_ptr<CMidiPart> CMidi::RemovePart(CMidiPart* part) {
    int index = IndexOfPart(part);
    if (index < 0)
        return nullptr;
    std::unique_ptr<CMidiPart> removed = std::move(m_parts[size_t(index)]);
    m_parts.erase(m_parts.begin() + index);
    RenumberParts(index);
    // No longer listed, the part must not reach back into a sequence that may die before it.
    removed->m_midi = nullptr;
    removed->m_partIndex = 0;
    removed->m_firstTrackNumber = 0;
    return removed;
}

void CMidi::RemoveAllParts() {
    while (!m_parts.empty())
        RemovePart(m_parts.front().get()).reset();
}
