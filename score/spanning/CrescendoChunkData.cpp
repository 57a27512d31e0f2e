/*
 * Holds what a written crescendo line adds to the shared dynamics data: its word or custom text,
 * its record body, and its creation, copying and undoable deletion. Voice, velocities and chord
 * association stay in the base class. The record is the base fields followed by the text, and
 * reading must keep that order.
 */
#include "score/spanning/CrescendoChunkData.h"

#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/CrescendoChunk.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/undo/OpDynamicsBeginEndVelocity.h"
#include "score/undo/OperationTransaction.h"

CCrescendoChunkData::CCrescendoChunkData(int32_t id, int32_t type, const IPropertiesOwner* settings)
    : CDynamicsChunkData(kTag, id, type, settings) {}

CCrescendoChunkData::~CCrescendoChunkData() {
    // Pieces cast their data pointer to this class, so they have to go while the object still has
    // that type, before the base destructors run.
    DestroyPieces();
}

std::string CCrescendoChunkData::GetWord() const {
    return GetType() == kTypeLouder ? "crescendo" : "decrescendo";
}

bool CCrescendoChunkData::DeleteWithUndo(COperationTransaction* transaction) {
    const bool records = IsRecording(transaction);
    if (transaction)
        transaction->Begin(GetDeleteLabel());
    // These steps are recorded ahead of the deletion because undo needs the line back before it
    // can restore its values.
    if (records) {
        // Undoing the deletion re-creates a line of the type with its defaults; replaying these inverses
        // gives it back its values.
        SetVoiceWithUndo(transaction, -1);
        SetHiddenWithUndo(transaction, false);
        SetBasePitchWithUndo(transaction, GetBasePitch());
        SetUncommonNameWithUndo(transaction, std::string());
        // Added directly, because SetVelocityRangeWithUndo would open a group of its own inside
        // the delete group.
        transaction->Add(
            std::make_unique<COpDynamicsBeginEndVelocity>(this, GetBeginVelocity(), GetEndVelocity()));
    }
    DeleteMarkersWithUndo(transaction);
    return DeleteSelfAndEndGroup(transaction);
}

void CCrescendoChunkData::CopyPropertiesFrom(COperationTransaction* transaction,
                                             const CLongChunkData* source) {
    // A null source or a line of another kind copies nothing. The type is not copied either, so a
    // decrescendo that takes a crescendo's properties keeps its own direction and word.
    const auto* line = dynamic_cast<const CCrescendoChunkData*>(source);
    if (!line)
        return;
    SetBasePitchWithUndo(transaction, line->GetBasePitch());
    SetVoiceWithUndo(transaction, line->GetVoice());
    SetUncommonNameWithUndo(transaction, line->m_uncommonName);
    SetVelocityRangeWithUndo(transaction, line->GetBeginVelocity(), line->GetEndVelocity());
}

void CCrescendoChunkData::WriteBody(CZudWriter& writer) {
    WriteBase(writer);
    writer.WriteString(m_uncommonName);
}

void CCrescendoChunkData::Read(CZudReader& reader) {
    ReadBase(reader);
    // Records before version 577 end with the base fields; m_uncommonName is then left as it was,
    // which is empty for a new line.
    if (reader.GetVersion() >= kFirstVersionWithText)
        reader.ReadStringField(m_uncommonName);
}

std::unique_ptr<CLongChunk> CCrescendoChunkData::CreatePiece(int32_t id) {
    return std::make_unique<CCrescendoChunk>(id, this);
}

CCrescendoChunkData* CreateCrescendo(COperationTransaction* transaction, CMeasure* startMeasure,
                                     int32_t startPosition, CMeasure* endMeasure, int32_t endPosition,
                                     int32_t type) {
    // A null result passes through the cast as null, so callers have one failure value to check.
    return dynamic_cast<CCrescendoChunkData*>(CreateMarkedLongChunk(
        transaction, CCrescendoChunkData::kTag, startMeasure, startPosition, endMeasure, endPosition, type));
}
