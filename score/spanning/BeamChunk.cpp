/*
 * Manages the chords of one beam piece and works out how many beam lines run to each side of every
 * chord. Each chord links back to its piece, and the list and that link are changed together,
 * except when a dying chord is merely forgotten. ComputeSegments turns the chord list and the two
 * outer neighbours into segment records, and has to run again when the chords change. Heights
 * belong to the shared CBeamChunkData: the piece offers handles for them and passes a drag back to
 * the beam.
 */
#include "score/spanning/BeamChunk.h"

#include <algorithm>

#include "platform/Arithmetic.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/layout/ChunkPlacement.h"
#include "score/layout/ChunkPlacementPool.h"
#include "score/model/DurationChunk.h"
#include "score/spanning/BeamChunkData.h"

CBeamChunk::CBeamChunk(int32_t id, CBeamChunkData* beam) : CLongChunk(kTag, id, beam) {}

CBeamChunk::~CBeamChunk() {
    // The chords may outlive the piece, so their links to it are cleared here.
    ReleaseStems();
}

CBeamChunkData* CBeamChunk::GetBeam() const {
    return static_cast<CBeamChunkData*>(GetData());
}

// ---- Chords
// ---------------------------------------------------------------------------------------------------

void CBeamChunk::AddStem(CDurationChunk* chord) {
    if (!chord)
        return;
    // A chord belongs to one piece at a time, so it leaves its former piece's list before the link
    // is set to this one. Adding it again to the same piece does not list it twice.
    if (CBeamChunk* previous = chord->GetBeamPiece(); previous && previous != this)
        previous->RemoveStem(chord);
    chord->SetBeamPiece(this);
    if (std::find(m_stems.begin(), m_stems.end(), chord) == m_stems.end())
        m_stems.push_back(chord);
}

void CBeamChunk::RemoveStem(CDurationChunk* chord) {
    if (!chord)
        return;
    // The link is cleared only while it still points here; a chord that another piece has taken
    // over keeps its new link.
    if (chord->GetBeamPiece() == this)
        chord->SetBeamPiece(nullptr);
    std::erase(m_stems, chord);
}

void CBeamChunk::ReleaseStems() {
    for (CDurationChunk* chord : m_stems) {
        if (chord->GetBeamPiece() == this)
            chord->SetBeamPiece(nullptr);
    }
    m_stems.clear();
}

void CBeamChunk::ForgetStem(const CDurationChunk* chord) {
    // The pointer is only compared, not followed, because the chord is being destroyed.
    std::erase(m_stems, chord);
}

// ---- Segments
// -------------------------------------------------------------------------------------------------

void CBeamChunk::ComputeSegments(const CDurationChunk* previous, const CDurationChunk* next) {
    const size_t n = m_stems.size();
    // Records 1 to n are the chords; 0 and n + 1 stand for the neighbours. The reset leaves zero
    // counts where a neighbour is missing, so the loops below can read k - 1 and k + 1 without
    // special cases.
    m_segments.assign(n + 2, SSegment());
    if (previous) {
        m_segments[0].rightCount = previous->GetNoteValue() - 4;
        m_segments[0].ownCount = m_segments[0].rightCount;
    }
    if (next) {
        m_segments[n + 1].leftCount = next->GetNoteValue() - 4;
        m_segments[n + 1].ownCount = m_segments[n + 1].leftCount;
        // Positions count from the piece's start, so the following chord is placed at the piece's
        // full width.
        m_segments[n + 1].x = ClampToInt32(int64_t(GetEndX()) - GetStartX());
    }
    for (size_t k = 1; k <= n; ++k) {
        const CDurationChunk* chord = m_stems[k - 1];
        m_segments[k].ownCount = chord->GetNoteValue() - 4;
        m_segments[k].x = CBeamChunkData::GetStemX(chord);
        m_segments[k].stubSide = chord->GetHalfBeamSide() == 0 ? 1 : 0;
    }
    // Neighbours share the smaller of their counts. Own counts of 1, 2, 2 with nothing outside
    // give the middle chord 1 line to the left and 2 to the right. This needs a separate loop, as
    // it reads the next record's own count.
    for (size_t k = 1; k <= n; ++k) {
        SSegment& segment = m_segments[k];
        segment.leftCount = std::min(m_segments[k - 1].ownCount, segment.ownCount);
        segment.rightCount = std::min(segment.ownCount, m_segments[k + 1].ownCount);
    }
    // Lines a chord has beyond both neighbours become partial beams on one side: the beam's last chord sends
    // them left, its first right, the others to their half-beam side.
    for (size_t k = 1; k <= n; ++k) {
        SSegment& segment = m_segments[k];
        // A chord whose lines all continue on at least one side needs no partial beam.
        if (segment.leftCount == segment.ownCount || segment.rightCount == segment.ownCount)
            continue;
        // For own counts 1, 2 and no following chord, the second chord has 1 line left and 0
        // right; its left count is raised to 2, so the extra line becomes a partial beam. For 1,
        // 2, 1 the middle chord follows its stub side. A piece that continues into a neighbour is
        // not treated as ending there.
        if (k == n && m_segments[n + 1].leftCount == 0)
            segment.leftCount = segment.ownCount;
        else if (k == 1 && m_segments[0].rightCount == 0)
            segment.rightCount = segment.ownCount;
        else if (segment.stubSide == 1)
            segment.leftCount = segment.ownCount;
        else
            segment.rightCount = segment.ownCount;
    }
}

// ---- Overrides
// ------------------------------------------------------------------------------------------------

bool CBeamChunk::IsFirstPiece() const {
    return GetBeam() && GetBeam()->IsFirstPiece(this);
}

bool CBeamChunk::IsLastPiece() const {
    return GetBeam() && GetBeam()->IsLastPiece(this);
}

bool CBeamChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t flag) {
    (void)flag;
    // Deleting any piece deletes the whole beam; a piece without a beam reports false.
    return GetBeam() && GetBeam()->DeleteWithUndo(transaction);
}

void CBeamChunk::PlaceInStaffLine(CChunkPlacementPool& pool, std::vector<int32_t>& placements,
                                  const CChunkHitRect* item) {
    const CBeamChunkData* beam = GetBeam();
    if (!beam || !item || beam->IsOnTablature())
        return;
    auto place = [&](int32_t x, int32_t height, int32_t point) {
        const int32_t index = pool.Allocate();
        // The index is listed only when the pool returns a record for it.
        if (CChunkPlacement* placement = pool.GetRecord(index)) {
            placement->Set(x, height, kPlacementKind, this, point);
            placement->SetFlags(CChunkPlacement::kFlagCrossStaff);
            placements.push_back(index);
        }
    };
    // The two tests are independent: a beam with a single piece gets both handles, and a middle
    // piece gets none.
    if (IsFirstPiece())
        place(item->GetX1(), beam->GetBeginHeight(), kPointBegin);
    if (IsLastPiece())
        place(item->GetX2(), beam->GetEndHeight(), kPointEnd);
}

void CBeamChunk::BuildHitRects(CChunkHitRectPool& pool, int32_t xOffset, int32_t sizeUnit,
                               std::vector<int32_t>& hitRects) {
    (void)sizeUnit;
    const int32_t index = pool.Allocate();
    CChunkHitRect* record = pool.GetRecord(index);
    if (!record)
        return;
    const int32_t left = ClampToInt32(int64_t(GetStartX()) + xOffset);
    const int32_t right = ClampToInt32(int64_t(GetEndX()) + xOffset);
    record->Set(this, left, kHitTop, right, kHitBottom, left);
    hitRects.push_back(index);
}

void CBeamChunk::HandleEditAction(CChunkPlacement* placement, int32_t x, int32_t verticalValue,
                                  COperationTransaction* transaction) {
    (void)x;
    CBeamChunkData* beam = GetBeam();
    if (!beam || !placement)
        return;
    // The point number stored by PlaceInStaffLine tells which end was dragged; any other number
    // changes nothing. The horizontal position is ignored, so a drag alters heights only.
    if (placement->GetPoint() == kPointBegin)
        beam->SetBeginHeightWithUndo(transaction, verticalValue);
    else if (placement->GetPoint() == kPointEnd)
        beam->SetEndHeightWithUndo(transaction, verticalValue);
}
