#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "score/spanning/DynamicsChunkData.h"

class CMeasure;

// A written crescendo (type 1) or decrescendo (type 2) line (tag 'cre-'), shown by its word, or by a text of
// the user's, over the chords between its markers. Markers 'cre[' and 'cre]', pieces CCrescendoChunk
// ('cre~').
//
// Record body: the dynamics fields, then from version 577 the encoded text.
class CCrescendoChunkData : public CDynamicsChunkData {
public:
    static constexpr uint32_t kTag = MakeTag("cre-");
    static constexpr uint32_t kStartTag = MakeTag("cre[");
    static constexpr uint32_t kEndTag = MakeTag("cre]");
    static constexpr uint32_t kPieceTag = MakeTag("cre~");
    static constexpr uint16_t kFirstVersionWithText = 577;
    // Palette commands "Crescendo" and "Decrescendo" of the written lines.
    static constexpr uint32_t kCommandCrescendo = 16506;
    static constexpr uint32_t kCommandDecrescendo = 16507;

    CCrescendoChunkData(int32_t id, int32_t type, const IPropertiesOwner* settings = nullptr);
    // The factory's form: type 0, which the record then overwrites.
    explicit CCrescendoChunkData(int32_t id) : CCrescendoChunkData(id, 0) {}
    ~CCrescendoChunkData() override;

    // The word the line shows without a text of the user's.
    std::string GetWord() const;
    std::string GetUncommonName() const override { return m_uncommonName; }
    bool HasUncommonName() const override { return !m_uncommonName.empty(); }
    void SetUncommonName(const std::string& text) override { m_uncommonName = text; }

    // Inside "Delete crescendo" / "Delete decrescendo": with a history first the voice, hidden flag, height,
    // text and velocities so that undo restores them; then the markers and the line.
    bool DeleteWithUndo(COperationTransaction* transaction) override;
    // Height, voice, text and velocities of the source line, with undo.
    void CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source) override;
    void WriteBody(CZudWriter& writer) override;
    void Read(CZudReader& reader) override;

protected:
    std::unique_ptr<CLongChunk> CreatePiece(int32_t id) override;

private:
    std::string m_uncommonName;
};

// Creates a written crescendo line of the type in the start measure's staff with its markers (the caller
// opens the group). Null when a staff or measure is missing.
CCrescendoChunkData* CreateCrescendo(COperationTransaction* transaction, CMeasure* startMeasure,
                                     int32_t startPosition, CMeasure* endMeasure, int32_t endPosition,
                                     int32_t type);
