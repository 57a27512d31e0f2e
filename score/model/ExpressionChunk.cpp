/*
 * Holds a text of the user's at a place in a measure and sizes its symbol by the number of
 * characters. The simple-symbol base does the placing, the pasting, the deletion and the first
 * part of the record, and the methods here add the text to each. Storing a text leaves the width
 * alone, so deletion and pasting change the text first and call UpdateWidth after it.
 */
#include "score/model/ExpressionChunk.h"

#include <memory>

#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/undo/OpMeasureChunkSetUncommonName.h"
#include "score/undo/OperationTransaction.h"

namespace {
// Step 12 of the own staff.
constexpr int32_t kDefaultPitch = 0x8800C00;

} // namespace

CExpressionChunk::CExpressionChunk(int32_t id) : CSimpleMeasureChunk(kTag, id, kDefaultPitch, 0) {}

void CExpressionChunk::UpdateWidth() {
    SetWidth(CountTextCharacters(m_text));
}

bool CExpressionChunk::MatchesCommand(const CChunkHitRect* area, uint32_t mode, uint32_t command,
                                      uint32_t extra) const {
    (void)area;
    return MatchesSimpleCommand(mode, command, extra, command == kCommandExpression, true, true, false);
}

bool CExpressionChunk::DeleteWithUndo(COperationTransaction* transaction, int32_t flag) {
    if (!GetMeasure())
        return false;
    if (!IsRecording(transaction))
        return CSimpleMeasureChunk::DeleteWithUndo(transaction, flag);
    // One group holds the emptied text and the deletion, so that a single undo brings back the
    // symbol with its text.
    transaction->Begin(kLabelDeleteExpression);
    transaction->Add(std::make_unique<COpMeasureChunkSetUncommonName>(this, std::string()));
    UpdateWidth();
    const bool deleted = CSimpleMeasureChunk::DeleteWithUndo(transaction, flag);
    transaction->End();
    return deleted;
}

void CExpressionChunk::PasteCopy(CMeasure* target, COperationTransaction* transaction, PasteMap& pasteMap,
                                 int32_t reserved, int32_t positionOffset) {
    (void)reserved;
    auto* copy =
        dynamic_cast<CExpressionChunk*>(PasteSimpleCopy(target, transaction, pasteMap, positionOffset));
    // Null when the base made no copy or one of another type; there is nothing to give the text to
    // then.
    if (!copy)
        return;
    copy->SetUncommonNameWithUndo(transaction, m_text);
    copy->UpdateWidth();
}

void CExpressionChunk::Read(CZudReader& reader) {
    CSimpleMeasureChunk::Read(reader);
    // The text comes after the base's fields, the order in which WriteBody writes them.
    reader.ReadStringField(m_text);
}

void CExpressionChunk::WriteBody(CZudWriter& writer, bool selectionOnly) {
    CSimpleMeasureChunk::WriteBody(writer, selectionOnly);
    writer.WriteString(m_text);
}

CExpressionChunk* InsertExpression(COperationTransaction* transaction, CMeasure* measure, int32_t position) {
    return dynamic_cast<CExpressionChunk*>(
        InsertSimpleMeasureChunk(transaction, measure, CExpressionChunk::kTag, 0, position));
}
