/*
 * Carries the behaviour of a chunk that hangs on a pedal: a time move is handed to the pedal,
 * while hit testing, deletion, pasting, saving and reading do nothing or answer false. The pedal
 * keeps a list of such chunks, so an object that still has its link takes itself off that list
 * when it is destroyed.
 */
#include "score/model/VisitingPedalChunk.h"

#include "score/model/PedalChunk.h"

CVisitingPedalChunk::CVisitingPedalChunk(int32_t id, int32_t kind, CPedalChunk* pedal)
    : CPedalBaseChunk(kTag, id, kind), m_pedal(pedal) {
    // During construction this virtual call resolves to this class's own override, which sets the
    // fixed initial width.
    UpdateWidth();
}

CVisitingPedalChunk::~CVisitingPedalChunk() {
    if (m_pedal)
        m_pedal->RemoveVisitor(this);
}

void CVisitingPedalChunk::MoveToTime(COperationTransaction* transaction, CMidiSystem* system,
                                     int32_t reserved, int32_t time) {
    if (m_pedal)
        m_pedal->MoveToTime(transaction, system, reserved, time);
}

void CVisitingPedalChunk::BuildHitRects(CChunkHitRectPool& /*pool*/, int32_t /*xOffset*/,
                                        int32_t /*sizeUnit*/, std::vector<int32_t>& /*hitRects*/) {}

bool CVisitingPedalChunk::MatchesCommand(const CChunkHitRect* /*area*/, uint32_t /*mode*/,
                                         uint32_t /*command*/, uint32_t /*extra*/) const {
    return false;
}

bool CVisitingPedalChunk::DeleteWithUndo(COperationTransaction* /*transaction*/, int32_t /*flag*/) {
    return false;
}

void CVisitingPedalChunk::PasteCopy(CMeasure* /*target*/, COperationTransaction* /*transaction*/,
                                    PasteMap& /*pasteMap*/, int32_t /*reserved*/,
                                    int32_t /*positionOffset*/) {}

void CVisitingPedalChunk::Save(CZudWriter& /*writer*/, bool /*selectionOnly*/) {}

void CVisitingPedalChunk::Read(CZudReader& /*reader*/) {}
