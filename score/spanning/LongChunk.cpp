/*
 * Base behaviour of one piece of a spanning symbol, which leaves shared state to the data object
 * and keeps only its own extent and running lengths. Hidden state, voice and symbol id are
 * forwarded, so all pieces answer alike. The link to the data object may be null, and the methods
 * then fall back to the piece's own values or do nothing.
 */
#include "score/spanning/LongChunk.h"

#include <algorithm>
#include <limits>

#include "platform/Arithmetic.h"
#include "score/spanning/LongChunkData.h"
#include "score/structure/Measure.h"

CLongChunk::CLongChunk(uint32_t tag, int32_t id, CLongChunkData* data)
    : CMeasureChunk(tag, id), m_data(data) {
    SetMeasurePosition(kPiecePosition);
}

CLongChunk::~CLongChunk() {
    // Without this the data object's list would keep a pointer to a destroyed piece; the link is
    // null once the data object has let the piece go.
    if (m_data)
        m_data->ForgetPiece(this);
}

bool CLongChunk::IsFirstPiece() const {
    return m_data && m_data->GetFirstPiece() == this;
}

bool CLongChunk::IsLastPiece() const {
    return m_data && m_data->GetLastPiece() == this;
}

int32_t CLongChunk::GetLengthBefore(int32_t staffSize) const {
    if (!m_data || IsFirstPiece())
        return m_lengthBefore;
    // With a raw length of 500 and a start indent of 40, a later piece gets 460.
    return ClampToInt32(int64_t(m_lengthBefore) - m_data->GetStartIndent(staffSize));
}

int32_t CLongChunk::GetLengthAfter(int32_t staffSize) const {
    if (!m_data || IsLastPiece())
        return m_lengthAfter;
    return ClampToInt32(int64_t(m_lengthAfter) + m_data->GetEndIndent(staffSize));
}

int32_t CLongChunk::GetPieceStartIndent(int32_t staffSize) const {
    // No null test is needed on the data, because IsFirstPiece is false without it.
    return IsFirstPiece() ? m_data->GetStartIndent(staffSize) : 0;
}

int32_t CLongChunk::GetPieceEndIndent(int32_t staffSize) const {
    return IsLastPiece() ? m_data->GetEndIndent(staffSize) : 0;
}

CPart* CLongChunk::GetPart() const {
    return GetMeasure() ? GetMeasure()->GetPart() : nullptr;
}

bool CLongChunk::IsHidden() const {
    return m_data ? m_data->IsHidden() : CMeasureChunk::IsHidden();
}

void CLongChunk::SetHidden(bool hidden) {
    if (m_data)
        m_data->SetHidden(hidden);
    else
        CMeasureChunk::SetHidden(hidden);
}

int32_t CLongChunk::GetSymbolId() const {
    return m_data ? m_data->GetId() : GetId();
}

void CLongChunk::SetVoiceWithUndo(COperationTransaction* transaction, int32_t voice) {
    if (m_data)
        m_data->SetVoiceWithUndo(transaction, voice);
}

void CLongChunk::Save(CZudWriter& /*writer*/, bool /*selectionOnly*/) {}
