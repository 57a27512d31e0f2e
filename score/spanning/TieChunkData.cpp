#include "score/spanning/TieChunkData.h"

#include <set>

#include "score/model/NoteChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Staff.h"

namespace {

constexpr uint32_t kStaffTag = MakeTag("staf");

} // namespace

CTieChunkData::CTieChunkData(int32_t id) : CScoreObject(kTag, id) {}

CTieChunkData::~CTieChunkData() {
    SetNote(1, nullptr);
    SetNote(0, nullptr);
}

bool CTieChunkData::IsSamePitch() const {
    return IsComplete() && m_startNote->GetPositionWord() == m_endNote->GetPositionWord();
}

void CTieChunkData::AddNote(CNoteChunk* note) {
    SetNote(m_startNote ? 1 : 0, note);
}

bool CTieChunkData::SetNote(int index, CNoteChunk* note) {
    if (index != 0 && index != 1)
        return false;
    const bool start = index == 0;
    CNoteChunk*& slot = start ? m_startNote : m_endNote;
    if (slot == note)
        return true;
    // The head keeps the tie as its outgoing tie when it starts the tie, as its incoming one when it ends it.
    if (note && note->GetTie(start ? 1 : 0) && note->GetTie(start ? 1 : 0) != this)
        return false;
    if (slot && slot->GetTie(start ? 1 : 0) == this)
        slot->SetTieLink(nullptr, !start);
    slot = note;
    if (note)
        note->SetTieLink(this, !start);
    return true;
}

void CTieChunkData::RemoveNote(CNoteChunk* note) {
    if (!note)
        return;
    if (m_endNote == note)
        SetNote(1, nullptr);
    if (m_startNote == note)
        SetNote(0, nullptr);
}

bool CTieChunkData::ChainContains(const CNoteChunk* note, int direction) const {
    if (!note)
        return false;
    if (note == m_startNote || note == m_endNote)
        return true;
    std::set<const CTieChunkData*> visited{this};
    if (direction <= 0) {
        for (const CTieChunkData* tie = m_startNote ? m_startNote->GetTie(0) : nullptr;
             tie && visited.insert(tie).second;
             tie = tie->m_startNote ? tie->m_startNote->GetTie(0) : nullptr)
            if (tie->m_startNote == note)
                return true;
    }
    visited = {this};
    if (direction >= 0) {
        for (const CTieChunkData* tie = m_endNote ? m_endNote->GetTie(1) : nullptr;
             tie && visited.insert(tie).second; tie = tie->m_endNote ? tie->m_endNote->GetTie(1) : nullptr)
            if (tie->m_endNote == note)
                return true;
    }
    return false;
}

void CTieChunkData::SetPendingNoteId(bool start, int32_t id) {
    if (PendingReferences().size() != 3)
        PrepareReferences();
    PendingReferences()[kNoteRow][start ? 0 : 1] = id;
}

int32_t CTieChunkData::GetPendingNoteId(bool start) const {
    const auto& rows = PendingReferences();
    if (rows.size() <= size_t(kNoteRow) || rows[kNoteRow].size() < 2)
        return 0;
    return rows[kNoteRow][start ? 0 : 1];
}

void CTieChunkData::ResolveNote(CNoteChunk* note, bool start) {
    if (!note)
        return;
    const int32_t startId = GetPendingNoteId(true);
    const int32_t endId = GetPendingNoteId(false);
    // A tie that starts and ends on one head is dropped.
    if (startId == endId)
        return;
    if (note->GetId() != (start ? startId : endId) || note->GetPendingTieId(!start) != GetId())
        return;
    if ((start ? m_startNote : m_endNote) != nullptr)
        return;
    SetNote(start ? 0 : 1, note);
}

void CTieChunkData::PrepareReferences() {
    auto& rows = PendingReferences();
    rows.assign(3, PendingRow());
    rows[kStaffRow].assign(1, 0);
    rows[kMarkerRow].assign(2, 0);
    rows[kNoteRow].assign(2, 0);
}

void CTieChunkData::Read(CZudReader& reader) {
    PrepareReferences();
    auto& rows = PendingReferences();
    reader.ReadBE(rows[kStaffRow][0], 4);
    reader.ReadBE(rows[kMarkerRow][0], 4);
    reader.ReadBE(rows[kMarkerRow][1], 4);
    if (reader.FieldFits(1))
        m_hidden = reader.ReadU8() != 0 ? 1 : 0;
    for (int32_t& value : m_points)
        reader.ReadField(value);
    reader.ReadBE(rows[kNoteRow][0], 4);
    reader.ReadBE(rows[kNoteRow][1], 4);
    if (reader.FieldFits(1))
        m_below = reader.ReadU8() != 0 ? 1 : 0;
}

void CTieChunkData::ResolveReference(CScoreObject* object) {
    if (!object)
        return;
    if (object->GetTag() == kStaffTag) {
        const auto& rows = PendingReferences();
        if (!rows.empty() && !rows[kStaffRow].empty() && object->GetId() == rows[kStaffRow][0])
            m_staff = dynamic_cast<CStaff*>(object);
        return;
    }
    if (object->GetTag() != CNoteChunk::kTag)
        return;
    auto* note = dynamic_cast<CNoteChunk*>(object);
    if (object->GetId() == GetPendingNoteId(true))
        ResolveNote(note, true);
    if (object->GetId() == GetPendingNoteId(false))
        ResolveNote(note, false);
}

void CTieChunkData::Save(CZudWriter& writer) {
    writer.BeginRecord(GetTag(), GetId());
    WriteBody(writer);
    writer.EndRecord();
}

void CTieChunkData::WriteBody(CZudWriter& writer) {
    writer.WriteU32(uint32_t(m_staff ? m_staff->GetId() : 0));
    writer.WriteU32(0);
    writer.WriteU32(0);
    writer.WriteU8(m_hidden);
    for (int32_t value : m_points)
        writer.WriteI32(value);
    writer.WriteU32(uint32_t(m_startNote ? m_startNote->GetId() : 0));
    writer.WriteU32(uint32_t(m_endNote ? m_endNote->GetId() : 0));
    writer.WriteU8(m_below);
}
