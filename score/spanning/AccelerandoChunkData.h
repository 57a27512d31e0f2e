#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "score/spanning/TempoChunkData.h"

class CMeasure;
class COperationTransaction;
class IPropertiesOwner;

// A tempo-change line (tag 'acc-'): an accelerando (type 3), a "decel." (type 4) or a ritenuto (type 9),
// shown by its word, or by a text of the user's, at its start. Markers 'acc[' and 'acc]', pieces
// CAccelerandoChunk ('acc~').
//
// Record body after the common 13 bytes: u32 base pitch, u16 type, u16 begin value, u16 end value, and from
// version 577 the encoded text.
class CAccelerandoChunkData : public CTempoChunkData {
public:
    static constexpr uint32_t kTag = MakeTag("acc-");
    static constexpr uint32_t kStartTag = MakeTag("acc[");
    static constexpr uint32_t kEndTag = MakeTag("acc]");
    static constexpr uint32_t kPieceTag = MakeTag("acc~");
    static constexpr uint16_t kFirstVersionWithText = 577;
    static constexpr int32_t kTypeAccelerando = 3;
    static constexpr int32_t kTypeDecelerando = 4;
    static constexpr int32_t kTypeRitenuto = 9;
    // Undo labels "Delete accelerando", "Delete descelerando", "Accelerando/descelerando properties".
    static constexpr uint32_t kLabelDeleteAccelerando = 44059;
    static constexpr uint32_t kLabelDeleteDecelerando = 44061;
    static constexpr uint32_t kLabelProperties = 44108;
    // Palette commands "Accelerando", "decel." and "Ritenuto".
    static constexpr uint32_t kCommandAccelerando = 16527;
    static constexpr uint32_t kCommandDecelerando = 16552;
    static constexpr uint32_t kCommandRitenuto = 16526;

    // The begin and end values of a new line of the type come from the program settings 1047..1052 (their
    // registered defaults 100/150, 100/35 and 100/50 when the store or the setting is missing). Any other
    // type makes an accelerando from 100 to 150.
    CAccelerandoChunkData(int32_t id, int32_t type, const IPropertiesOwner* settings = nullptr);
    // The factory's form: type 0, which the record then overwrites.
    explicit CAccelerandoChunkData(int32_t id) : CAccelerandoChunkData(id, 0) {}
    ~CAccelerandoChunkData() override;

    // The program setting that holds the begin value of a new line of the type (the end value is the next
    // one); 0 for a type without settings.
    static int32_t BeginValueSettingOf(int32_t type);

    int32_t GetType() const override { return m_type; }
    bool IsComplete() const override { return true; }
    // The word the line shows without a text of the user's.
    std::string GetWord() const;
    bool HasUncommonName() const override { return !m_uncommonName.empty(); }
    std::string GetUncommonName() const override { return m_uncommonName; }
    void SetUncommonName(const std::string& text) override { m_uncommonName = text; }

    // Inside the group "Accelerando/descelerando properties", records COpAccelBeginEndValues (directly
    // without a history).
    void SetTempoRangeWithUndo(COperationTransaction* transaction, int32_t begin, int32_t end);

    // Inside "Delete accelerando" (type 3) or "Delete descelerando" (the others): with a history first
    // records the values, height, hidden flag and text so that undo restores them; then the markers and the
    // line.
    bool DeleteWithUndo(COperationTransaction* transaction) override;
    // Height, values and text of the source line, with undo; the type comes with the creation.
    void CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source) override;
    void WriteBody(CZudWriter& writer) override;
    void Read(CZudReader& reader) override;

protected:
    std::unique_ptr<CLongChunk> CreatePiece(int32_t id) override;

private:
    int32_t m_type;
    std::string m_uncommonName;
};

// Creates a tempo-change line of the type in the start measure's staff with its markers (the caller opens
// the group). Null when a staff or measure is missing.
CAccelerandoChunkData* CreateAccelerando(COperationTransaction* transaction, CMeasure* startMeasure,
                                         int32_t startPosition, CMeasure* endMeasure, int32_t endPosition,
                                         int32_t type);
