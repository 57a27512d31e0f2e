#pragma once

#include <cstdint>
#include <memory>

#include "score/spanning/DynamicsChunkData.h"

class CMeasure;

// A hairpin (tag 'dyn-'): two lines that open from a point (crescendo, type 1) or close to one
// (decrescendo, type 2) over the chords between its markers. Markers 'dyn[' and 'dyn]', pieces CHarpinChunk
// ('dyn~'). Its main property is the opening: half the height of the open end in packed vertical units.
//
// Record body: the dynamics fields, then u32 opening.
class CHairpinChunkData : public CDynamicsChunkData {
public:
    static constexpr uint32_t kTag = MakeTag("dyn-");
    static constexpr uint32_t kStartTag = MakeTag("dyn[");
    static constexpr uint32_t kEndTag = MakeTag("dyn]");
    static constexpr uint32_t kPieceTag = MakeTag("dyn~");
    // Default height: own staff, step 19; default opening one staff step pair.
    static constexpr int32_t kDefaultBasePitch = 0x08801300;
    static constexpr int32_t kDefaultOpening = 512;
    // The smallest opening a grip drag leaves.
    static constexpr int32_t kMinimumOpening = 128;
    // Palette commands "Crescendo" and "Decrescendo".
    static constexpr uint32_t kCommandCrescendo = 16504;
    static constexpr uint32_t kCommandDecrescendo = 16505;

    CHairpinChunkData(int32_t id, int32_t type, const IPropertiesOwner* settings = nullptr);
    // The factory's form: type 0, which the record then overwrites.
    explicit CHairpinChunkData(int32_t id) : CHairpinChunkData(id, 0) {}
    ~CHairpinChunkData() override;

    bool HasMainProperty() const override { return true; }
    int32_t GetMainProperty() const override { return m_opening; }
    void SetMainProperty(int32_t value) override { m_opening = value; }

    // Inside "Delete crescendo" / "Delete decrescendo": the voice and hidden flag, the markers, then with a
    // history the velocities, height and opening so that undo restores them, and the line.
    bool DeleteWithUndo(COperationTransaction* transaction) override;
    // Height, opening, voice and velocities of the source hairpin, with undo.
    void CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source) override;
    void WriteBody(CZudWriter& writer) override;
    void Read(CZudReader& reader) override;

protected:
    std::unique_ptr<CLongChunk> CreatePiece(int32_t id) override;

private:
    int32_t m_opening = kDefaultOpening;
};

// Creates a hairpin of the type in the start measure's staff with its markers (the caller opens the group).
// Null when a staff or measure is missing.
CHairpinChunkData* CreateHairpin(COperationTransaction* transaction, CMeasure* startMeasure,
                                 int32_t startPosition, CMeasure* endMeasure, int32_t endPosition,
                                 int32_t type);
