#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "score/spanning/LongChunkData.h"

class CMeasure;
class COperationTransaction;
class CStemChunk;
class CVerticalEventChunk;

// An octave line (tag 'al8-'): the notes between its markers sound an octave above (ottava alta, type 5) or
// below (ottava bassa, every other type) where they are written. Markers 'al8[' and 'al8]', pieces CAll8Chunk
// ('al8~').
//
// The line keeps the chords between its markers in its voice (every slot for voice -1); each chord keeps the
// line in its own list of octave lines, and the heads add the chord's octave shift to their pitch. Both lists
// always agree: the line's list changes only through the chord's AddOctaveLine and RemoveOctaveLine.
//
// Record body after the common 13 bytes: u16 type, i8 voice (0xFF all voices), u32 base pitch.
class CAll8ChunkData : public CLongChunkData {
public:
    static constexpr uint32_t kTag = MakeTag("al8-");
    static constexpr uint32_t kStartTag = MakeTag("al8[");
    static constexpr uint32_t kEndTag = MakeTag("al8]");
    static constexpr uint32_t kPieceTag = MakeTag("al8~");
    static constexpr int32_t kTypeAlta = 5;
    static constexpr int32_t kTypeBassa = 6;
    // Default heights: own staff, step 16 (alta) and step 0 (bassa).
    static constexpr int32_t kAltaBasePitch = 0x08801000;
    static constexpr int32_t kBassaBasePitch = 0x08800000;
    // Undo labels "Delete ottava alto" and "Delete ottava baso".
    static constexpr uint32_t kLabelDeleteAlta = 44073;
    static constexpr uint32_t kLabelDeleteBassa = 44075;
    // Palette commands "Ottava alto" and "Ottava basso".
    static constexpr uint32_t kCommandAlta = 16546;
    static constexpr uint32_t kCommandBassa = 16547;

    // Voice -1 and the default height of the type.
    CAll8ChunkData(int32_t id, int32_t type);
    // The factory's form: type 0, which the record then overwrites.
    explicit CAll8ChunkData(int32_t id) : CAll8ChunkData(id, 0) {}
    // Releases its chords and deletes its pieces.
    ~CAll8ChunkData() override;

    static int32_t DefaultBasePitchOf(int32_t type) {
        return type == kTypeBassa ? kBassaBasePitch : kAltaBasePitch;
    }
    bool IsAlta() const { return m_type == kTypeAlta; }
    // Stores the type.
    virtual void SetKind(int32_t type) { m_type = type; }

    int32_t GetType() const override { return m_type; }
    bool IsComplete() const override { return true; }
    bool HasBasePitch() const override { return true; }
    int32_t GetBasePitch() const override { return m_basePitch; }
    void SetBasePitch(int32_t basePitch) override { m_basePitch = basePitch; }
    int32_t GetVoice() const override { return m_voice; }
    // Stores the voice (-1 all voices, or 0..3; kept within a signed byte, and any other value takes no
    // chords) and collects the chords again.
    void SetVoice(int32_t voice) override;
    // The line reaches 9/8 of a staff size beyond the end marker.
    int32_t GetEndIndent(int32_t staffSize) const override;

    // ---- Chords
    const std::vector<CStemChunk*>& GetChords() const { return m_chords; }
    // Called only by the chord's AddOctaveLine / RemoveOctaveLine.
    void AddChord(CStemChunk* chord);
    void RemoveChord(CStemChunk* chord);
    // Every chord drops the line.
    void ClearAssociations();
    // Releases every chord, then lets every chord between the markers in the line's voice take the line
    // (without an end marker up to the staff's end). Rests and tablature chords are passed over.
    void AssociateChords();
    // Associates the chords again when the chords between the markers are no longer the line's (an edit moved
    // or added a chord, or moved a marker); true when the chords changed.
    bool RefreshChords();
    void UpdateLayout() { AssociateChords(); }
    void HighlightAssociatedChunks(bool on) override;
    // The first associated chord belongs to the event.
    bool StartsAtEvent(const CVerticalEventChunk* event) const;

    // Inside "Delete ottava alto" / "Delete ottava baso": with a history first records the voice, hidden flag
    // and height so that undo restores them; then the markers and the line.
    bool DeleteWithUndo(COperationTransaction* transaction) override;
    // The voice of the source line, with undo; the height keeps the default of the type.
    void CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source) override;
    void WriteBody(CZudWriter& writer) override;
    void Read(CZudReader& reader) override;

protected:
    std::unique_ptr<CLongChunk> CreatePiece(int32_t id) override;
    void RebuildAssociations() override { AssociateChords(); }

private:
    std::vector<CStemChunk*> m_chords;
    int32_t m_voice = -1;
    int32_t m_basePitch;
    int32_t m_type;
};

// Creates an octave line of the type from the start measure and position to the end measure and position in
// the start measure's staff, with its markers (the caller opens the group). Null when a staff or measure is
// missing.
CAll8ChunkData* CreateOctaveLine(COperationTransaction* transaction, CMeasure* startMeasure,
                                 int32_t startPosition, CMeasure* endMeasure, int32_t endPosition,
                                 int32_t type);
