/*
 * Holds a tie between two heads: its links, its shape and its record. Once the pieces have their
 * extents, UpdatePieceExtents stores the length and derives gaps, heights and inner points from
 * it; the pieces read these for hit rectangles and drawing. A head has one link per side, 0 for
 * the tie that arrives and 1 for the one that leaves, and following these links walks a chain of
 * ties.
 */
#include "score/spanning/TieChunkData.h"

#include <algorithm>
#include <set>

#include "platform/Arithmetic.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/TieChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"

CTieChunkData::CTieChunkData(int32_t id) : CTwoNoteChunkData(kTag, id) {}

CTieChunkData::~CTieChunkData() {
    // Done in this destructor because virtual calls no longer reach this class's overrides, such
    // as SetHeadLink, once its body has ended.
    ReleaseNotes();
    DestroyPieces();
}

// ---- Heads
// ----------------------------------------------------------------------------------------------------

bool CTieChunkData::IsSamePitch() const {
    // Completeness is tested first, since both heads are dereferenced after it.
    return IsComplete() && GetStartNote()->GetPositionWord() == GetEndNote()->GetPositionWord();
}

const CLongChunkData* CTieChunkData::HeadLink(const CNoteChunk* note, int side) const {
    return note->GetTie(side);
}

void CTieChunkData::SetHeadLink(CNoteChunk* note, bool linked, bool incoming) {
    note->SetTieLink(linked ? this : nullptr, incoming);
}

int32_t CTieChunkData::PendingHeadLinkId(const CNoteChunk* note, bool incoming) const {
    return note->GetPendingTieId(incoming);
}

// Looks for a head among the ties linked to this one: negative searches backwards, positive
// forwards, 0 both ways. With A, B, C and D tied in a row and this tie joining B and C, -1 finds A
// but not D. The tie's own two heads are found whatever the direction.
bool CTieChunkData::ChainContains(const CNoteChunk* note, int direction) const {
    if (!note)
        return false;
    if (note == GetStartNote() || note == GetEndNote())
        return true;
    // Remembers the ties already walked, so links that form a ring end the loop instead of running
    // forever.
    std::set<const CTieChunkData*> visited{this};
    if (direction <= 0) {
        for (const CTieChunkData* tie = GetStartNote() ? GetStartNote()->GetTie(0) : nullptr;
             tie && visited.insert(tie).second;
             tie = tie->GetStartNote() ? tie->GetStartNote()->GetTie(0) : nullptr)
            if (tie->GetStartNote() == note)
                return true;
    }
    // Starts afresh, so ties met on the way back do not cut the forward walk short.
    visited = {this};
    if (direction >= 0) {
        for (const CTieChunkData* tie = GetEndNote() ? GetEndNote()->GetTie(1) : nullptr;
             tie && visited.insert(tie).second;
             tie = tie->GetEndNote() ? tie->GetEndNote()->GetTie(1) : nullptr)
            if (tie->GetEndNote() == note)
                return true;
    }
    return false;
}

// ---- Values
// ---------------------------------------------------------------------------------------------------

int32_t CTieChunkData::GetProperty(int32_t index) const {
    return index == kPropertyBelow ? m_below : CLongChunkData::GetProperty(index);
}

void CTieChunkData::SetProperty(int32_t index, int32_t value) {
    if (index == kPropertyBelow)
        SetBelow(value != 0);
    else
        CLongChunkData::SetProperty(index, value);
}

bool CTieChunkData::IsHidden() const {
    // An incomplete tie counts as hidden, and testing that first keeps the head calls from meeting
    // a null.
    return CLongChunkData::IsHidden() || !IsComplete() || GetStartNote()->IsHidden() ||
           GetEndNote()->IsHidden();
}

int32_t CTieChunkData::GetVoice() const {
    return GetStartNote() ? GetStartNote()->GetVoice() : -1;
}

// ---- Shape
// ----------------------------------------------------------------------------------------------------

int32_t CTieChunkData::CurveHeight(int32_t staffSize, int32_t length) const {
    // Longer ties curve more, in fixed steps. At staff size 800 a length of 700 gives 48, 3000
    // gives 128, 3200 to 6400 gives 256, 6500 gives 512 and 13000 gives 768. The test for 16 sizes
    // must stand before the one for 8, which would catch those lengths too. The sign carries the
    // side.
    const int64_t s = staffSize;
    const int64_t l = length;
    int32_t height = 256;
    if (l < s)
        height = 48;
    else if (l < 4 * s)
        height = 128;
    else if (l > 16 * s)
        height = 768;
    else if (l > 8 * s)
        height = 512;
    return m_below ? -height : height;
}

void CTieChunkData::ComputeShape() {
    if (!IsComplete())
        return;
    // Gaps are fractions of the staff size, applied when drawing: at size 800 they come to 160 and
    // 960. The choice is mirrored at the end, because the curve meets that head from the other
    // side.
    m_startGap = GetStartNote()->GetHeadSide() == CNoteChunk::kSideLeft ? 0.2 : 1.2;
    m_endGap = GetEndNote()->GetHeadSide() == CNoteChunk::kSideLeft ? 1.2 : 0.2;
    auto spacingOf = [](const CNoteChunk* note) -> int64_t {
        const CStemChunk* chord = ChordOf(note);
        const CMeasure* measure = chord ? chord->GetMeasure() : nullptr;
        return measure ? measure->GetParam(CMeasure::ParamLineSpacing) : CMeasure::kDefaultLineSpacing;
    };
    // The heads may stand in measures with different spacing, so the average of both is used; a
    // head without a chord or measure counts with the default.
    const int32_t staffSize = ClampToInt32((spacingOf(GetStartNote()) + spacingOf(GetEndNote())) / 2);
    const int32_t length = m_points[6];
    const int32_t height = CurveHeight(staffSize, length);
    // The inner points lie a third of the length from their own end, the second one measured back
    // from the end.
    m_points[2] = m_points[4] = length / 3;
    const int64_t offset = m_below ? -kHeadOffset : kHeadOffset;
    m_points[1] = ClampToInt32(int64_t(GetStartNote()->GetPositionWord()) * 256 + offset);
    m_points[7] = ClampToInt32(int64_t(GetEndNote()->GetPositionWord()) * 256 + offset);
    // Stored relative to the end heights in points 1 and 7, unlike those two, which are absolute.
    m_points[3] = m_points[5] = height;
}

// ---- Pieces
// ---------------------------------------------------------------------------------------------------

void CTieChunkData::UpdatePieceExtents() {
    // The length has to be stored first, as ComputeShape reads it for the height and the inner
    // points.
    m_points[6] = SetPieceExtentsAtNotes();
    ComputeShape();
}

std::unique_ptr<CLongChunk> CTieChunkData::CreatePiece(int32_t id) {
    return std::make_unique<CTieChunk>(id, this);
}

// ---- Editing
// --------------------------------------------------------------------------------------------------

void CTieChunkData::RecordValuesForDelete(COperationTransaction* transaction) {
    SetPropertyWithUndo(transaction, kPropertyBelow, m_below);
}

void CTieChunkData::PasteCopy(CStaff* target, COperationTransaction* transaction,
                              const CPasteAssociationsMap& pasteMap, int32_t offset) {
    // No copy is made on a tablature staff; a null target is left to the base class.
    if (target && target->IsTablature())
        return;
    CTwoNoteChunkData::PasteCopy(target, transaction, pasteMap, offset);
}

// ---- Record
// ---------------------------------------------------------------------------------------------------

void CTieChunkData::Read(CZudReader& reader) {
    // The order has to match WriteBody: common body, points, note ids, side.
    CLongChunkData::Read(reader);
    for (int32_t& value : m_points)
        reader.ReadField(value);
    ReadNoteIds(reader);
    bool below = m_below != 0;
    // The side keeps its present value when the field cannot be read.
    if (reader.ReadField(below))
        m_below = below ? 1 : 0;
}

void CTieChunkData::WriteBody(CZudWriter& writer) {
    CLongChunkData::WriteBody(writer);
    for (int32_t value : m_points)
        writer.WriteI32(value);
    WriteNoteIds(writer);
    writer.WriteU8(m_below);
}

// ---- Creation
// -------------------------------------------------------------------------------------------------

bool CanTieHeads(const CNoteChunk* startNote, const CNoteChunk* endNote) {
    // The start head must have no leaving tie and the end head no arriving one, so a head in
    // mid-chain can still hold one of each.
    return startNote && endNote && startNote != endNote && !startNote->GetTie(1) && !endNote->GetTie(0) &&
           startNote->GetPositionWord() == endNote->GetPositionWord();
}

CTieChunkData* CreateTie(COperationTransaction* transaction, CNoteChunk* startNote, CNoteChunk* endNote) {
    CStaff* staff = CTwoNoteChunkData::StaffOf(startNote);
    if (!staff || !CanTieHeads(startNote, endNote))
        return nullptr;
    // The result is null both when nothing was created and when the object is of another kind.
    return dynamic_cast<CTieChunkData*>(
        CTwoNoteChunkData::CreateOnNotes(transaction, staff, CTieChunkData::kTag, startNote, endNote));
}
