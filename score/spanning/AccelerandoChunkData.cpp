/*
 * Holds the data of a tempo-change line: its type, its begin and end values and an optional text.
 * The table kKinds ties each known type to its settings, defaults and word, and the constructor
 * starts a new line from it. Read then overwrites those values with the fields that WriteBody
 * stores, in the same order. Changes and deletion go through a transaction when one is recording.
 */
#include "score/spanning/AccelerandoChunkData.h"

#include <algorithm>

#include "score/model/PropertiesOwner.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/AccelerandoChunk.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/undo/OpAccelBeginEndValues.h"
#include "score/undo/OperationTransaction.h"

namespace {

// The field setting is the id of the begin value; the end value's id is one higher, so type 4 uses
// 1049 and 1050.
struct tagTempoLineKind {
    int32_t type;
    int32_t setting;
    int32_t defaultBegin;
    int32_t defaultEnd;
    const char* word;
};

const tagTempoLineKind kKinds[] = {
    {CAccelerandoChunkData::kTypeAccelerando, 1047, 100, 150, "accel."},
    {CAccelerandoChunkData::kTypeDecelerando, 1049, 100, 35, "decel."},
    {CAccelerandoChunkData::kTypeRitenuto, 1051, 100, 50, "rit."},
};

const tagTempoLineKind* KindOf(int32_t type) {
    for (const tagTempoLineKind& kind : kKinds) {
        if (kind.type == type)
            return &kind;
    }
    return nullptr;
}

// A setting the store lacks (or a store without settings) gives the registered default.
int32_t SettingOr(const IPropertiesOwner* settings, int32_t id, int32_t fallback) {
    // The -1 marks a missing store, and any negative value gives the fallback. A stored 0 counts
    // as a real value.
    const int32_t value = settings && settings->GetSettingSet() ? settings->GetSettingInt(id) : -1;
    return value >= 0 ? value : fallback;
}

// Clamps instead of wrapping: 70000 is stored as 65535, not as 4464, and -5 as 0.
uint16_t ToU16(int32_t value) {
    return uint16_t(std::clamp<int32_t>(value, 0, 0xFFFF));
}

} // namespace

CAccelerandoChunkData::CAccelerandoChunkData(int32_t id, int32_t type, const IPropertiesOwner* settings)
    : CTempoChunkData(kTag, id), m_type(type) {
    const tagTempoLineKind* kind = KindOf(type);
    if (!kind) {
        // An unknown type, such as the factory's 0, becomes 3, and the settings are not consulted.
        m_type = kTypeAccelerando;
        SetBeginValue(100);
        SetEndValue(150);
        return;
    }
    SetBeginValue(SettingOr(settings, kind->setting, kind->defaultBegin));
    SetEndValue(SettingOr(settings, kind->setting + 1, kind->defaultEnd));
}

CAccelerandoChunkData::~CAccelerandoChunkData() {
    // Done in this destructor because the pieces were created with a pointer to this line, which
    // must still be whole while they go.
    ClearAssociations();
    DestroyPieces();
}

int32_t CAccelerandoChunkData::BeginValueSettingOf(int32_t type) {
    const tagTempoLineKind* kind = KindOf(type);
    return kind ? kind->setting : 0;
}

std::string CAccelerandoChunkData::GetWord() const {
    const tagTempoLineKind* kind = KindOf(m_type);
    return kind ? kind->word : kKinds[0].word;
}

void CAccelerandoChunkData::SetTempoRangeWithUndo(COperationTransaction* transaction, int32_t begin,
                                                  int32_t end) {
    // Without recording the values are set at once; otherwise the change is left to the operation.
    if (!IsRecording(transaction)) {
        SetBeginValue(begin);
        SetEndValue(end);
        return;
    }
    transaction->Begin(kLabelProperties);
    transaction->Add(std::make_unique<COpAccelBeginEndValues>(this, begin, end));
    transaction->End();
}

bool CAccelerandoChunkData::DeleteWithUndo(COperationTransaction* transaction) {
    const bool records = IsRecording(transaction);
    // The group is opened for any transaction, even one that is not recording, whereas the
    // inverses below need a recording one.
    if (transaction)
        transaction->Begin(m_type == kTypeAccelerando ? kLabelDeleteAccelerando : kLabelDeleteDecelerando);
    if (records) {
        // Undoing the deletion re-creates a line of the type with its defaults; replaying these inverses
        // gives it back its values.
        transaction->Add(std::make_unique<COpAccelBeginEndValues>(this, GetBeginValue(), GetEndValue()));
        // The values and the height are recorded as they stand, while the hidden flag and the text
        // are reset to a new line's state, so that undoing these steps brings the old ones back.
        SetBasePitchWithUndo(transaction, GetBasePitch());
        SetHiddenWithUndo(transaction, false);
        SetUncommonNameWithUndo(transaction, std::string());
    }
    DeleteMarkersWithUndo(transaction);
    return DeleteSelfAndEndGroup(transaction);
}

void CAccelerandoChunkData::CopyPropertiesFrom(COperationTransaction* transaction,
                                               const CLongChunkData* source) {
    const auto* line = dynamic_cast<const CAccelerandoChunkData*>(source);
    // A null source or a line of another class copies nothing.
    if (!line)
        return;
    SetBasePitchWithUndo(transaction, line->GetBasePitch());
    SetUncommonNameWithUndo(transaction, line->m_uncommonName);
    SetTempoRangeWithUndo(transaction, line->GetBeginValue(), line->GetEndValue());
}

void CAccelerandoChunkData::WriteBody(CZudWriter& writer) {
    WriteBase(writer);
    // The order and widths from here on must match Read, since the fields carry no names of their
    // own.
    writer.WriteU16(ToU16(m_type));
    writer.WriteU16(ToU16(GetBeginValue()));
    writer.WriteU16(ToU16(GetEndValue()));
    writer.WriteString(m_uncommonName);
}

void CAccelerandoChunkData::Read(CZudReader& reader) {
    ReadBase(reader);
    uint16_t value = 0;
    // Each field is stored only when it was read whole, so a short record keeps the constructor's
    // values for the rest. The type is taken unchecked: a 7 stays 7, and GetWord then falls back
    // to "accel."
    if (reader.ReadField(value))
        m_type = value;
    if (reader.ReadField(value))
        SetBeginValue(value);
    if (reader.ReadField(value))
        SetEndValue(value);
    // Records before version 577 end without a text, so the member stays as it was.
    if (reader.GetVersion() >= kFirstVersionWithText)
        reader.ReadStringField(m_uncommonName);
}

std::unique_ptr<CLongChunk> CAccelerandoChunkData::CreatePiece(int32_t id) {
    return std::make_unique<CAccelerandoChunk>(id, this);
}

CAccelerandoChunkData* CreateAccelerando(COperationTransaction* transaction, CMeasure* startMeasure,
                                         int32_t startPosition, CMeasure* endMeasure, int32_t endPosition,
                                         int32_t type) {
    // The cast passes a null result on to the caller.
    return dynamic_cast<CAccelerandoChunkData*>(
        CreateMarkedLongChunk(transaction, CAccelerandoChunkData::kTag, startMeasure, startPosition,
                              endMeasure, endPosition, type));
}
