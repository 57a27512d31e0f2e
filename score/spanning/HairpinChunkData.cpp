/*
 * Holds the values of a hairpin, above all its opening, and moves them through deletion, copying
 * and the record. Velocities, height, voice and type live in the dynamics base class, and only the
 * opening is stored here. Changes go through a transaction when one records and are otherwise
 * applied directly.
 */
#include "score/spanning/HairpinChunkData.h"

#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/HarpinChunk.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/undo/OpDynamicsBeginEndVelocity.h"
#include "score/undo/OperationTransaction.h"

CHairpinChunkData::CHairpinChunkData(int32_t id, int32_t type, const IPropertiesOwner* settings)
    : CDynamicsChunkData(kTag, id, type, settings) {
    SetBasePitch(kDefaultBasePitch);
}

CHairpinChunkData::~CHairpinChunkData() {
    // Each piece reports to its data object when destroyed, so the pieces go while this object
    // still exists.
    DestroyPieces();
}

bool CHairpinChunkData::DeleteWithUndo(COperationTransaction* transaction) {
    const bool records = IsRecording(transaction);
    // The transaction may be null; the group opened here is closed by DeleteSelfAndEndGroup, so a
    // return in between would leave it open.
    if (transaction)
        transaction->Begin(GetDeleteLabel());
    SetVoiceWithUndo(transaction, -1);
    SetHiddenWithUndo(transaction, false);
    DeleteMarkersWithUndo(transaction);
    if (records) {
        // Undoing the deletion re-creates a hairpin of the type with its defaults; replaying these inverses
        // gives it back its values.
        transaction->Add(
            std::make_unique<COpDynamicsBeginEndVelocity>(this, GetBeginVelocity(), GetEndVelocity()));
        // Height and opening are set to the values they already have: the point is the recorded
        // entry, not a change.
        SetBasePitchWithUndo(transaction, GetBasePitch());
        SetMainPropertyWithUndo(transaction, m_opening);
        SetHiddenWithUndo(transaction, false);
    }
    return DeleteSelfAndEndGroup(transaction);
}

void CHairpinChunkData::CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source) {
    const auto* hairpin = dynamic_cast<const CHairpinChunkData*>(source);
    // A null source or another kind of symbol changes nothing. Type and hidden flag are not copied
    // from a hairpin either.
    if (!hairpin)
        return;
    SetBasePitchWithUndo(transaction, hairpin->GetBasePitch());
    SetMainPropertyWithUndo(transaction, hairpin->m_opening);
    SetVoiceWithUndo(transaction, hairpin->GetVoice());
    // The velocities go either into one recorded operation or straight into the fields, and the
    // transaction is dereferenced only in the recording case.
    if (IsRecording(transaction))
        transaction->Add(std::make_unique<COpDynamicsBeginEndVelocity>(this, hairpin->GetBeginVelocity(),
                                                                       hairpin->GetEndVelocity()));
    else {
        SetBeginVelocity(hairpin->GetBeginVelocity());
        SetEndVelocity(hairpin->GetEndVelocity());
    }
}

void CHairpinChunkData::WriteBody(CZudWriter& writer) {
    WriteBase(writer);
    // The opening comes after the dynamics fields; Read relies on this order.
    writer.WriteI32(m_opening);
}

void CHairpinChunkData::Read(CZudReader& reader) {
    ReadBase(reader);
    reader.ReadField(m_opening);
}

std::unique_ptr<CLongChunk> CHairpinChunkData::CreatePiece(int32_t id) {
    return std::make_unique<CHarpinChunk>(id, this);
}

CHairpinChunkData* CreateHairpin(COperationTransaction* transaction, CMeasure* startMeasure,
                                 int32_t startPosition, CMeasure* endMeasure, int32_t endPosition,
                                 int32_t type) {
    return dynamic_cast<CHairpinChunkData*>(CreateMarkedLongChunk(
        transaction, CHairpinChunkData::kTag, startMeasure, startPosition, endMeasure, endPosition, type));
}
