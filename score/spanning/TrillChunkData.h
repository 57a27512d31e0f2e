#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "score/spanning/LongChunkData.h"

class CMeasure;
class COperationTransaction;
class CStemChunk;

// A trill (tag 'tri-'): the trill sign with an optional accidental and a wavy line over a run of chords, in
// one voice or in all voices. Its markers are 'tri[' and 'tri]', its pieces CTrillChunk ('tri~').
//
// The trill keeps the list of the chords that lie between its markers; each of them keeps the trill in its
// own trill list. Both lists always agree: the chord list is changed only through the chord's AddTrill and
// RemoveTrill. The chord list and the pieces are derived: RebuildPieces collects the chords again.
//
// The base pitch is a packed vertical position (staff position word shifted left by 8: 256 units a staff
// step, 0x08000000 the own-staff selector). The permutation level tells playback how many alternating
// notes to make; GetValue answers its low 6 bits.
//
// Record body after the common 13 bytes: i8 voice (from version 529; 0xFF = all voices), u16 permutation
// level, u8 accidental (from version 520), i32 base pitch (from version 529). Fields an older or shorter
// record lacks keep their defaults.
class CTrillChunkData : public CLongChunkData {
public:
    static constexpr uint32_t kTag = MakeTag("tri-");
    static constexpr uint32_t kStartTag = MakeTag("tri[");
    static constexpr uint32_t kEndTag = MakeTag("tri]");
    static constexpr uint32_t kPieceTag = MakeTag("tri~");
    // Record gates: the accidental; the voice and the base pitch.
    static constexpr uint16_t kFirstVersionWithAccidental = 520;
    static constexpr uint16_t kFirstVersionWithVoice = 529;
    // Default line height: own staff, staff step 16.
    static constexpr int32_t kDefaultBasePitch = 0x08801000;
    // Permutation level of a new trill.
    static constexpr int32_t kDefaultPermutationLevel = 8;
    // Accidental bytes.
    static constexpr uint8_t kAccidentalNone = 0;
    static constexpr uint8_t kAccidentalNatural = 0x08;
    static constexpr uint8_t kAccidentalFlat = 0x20;
    static constexpr uint8_t kAccidentalSharp = 0x80;
    // Undo labels: "Delete trill", "Change trill accidental", "Trill properties".
    static constexpr uint32_t kLabelDeleteTrill = 44077;
    static constexpr uint32_t kLabelChangeAccidental = 44078;
    static constexpr uint32_t kLabelTrillProperties = 44107;
    // Palette command "Trill".
    static constexpr uint32_t kCommandTrill = 16440;

    // A trill in all voices, without accidental, at the default base pitch and permutation level.
    explicit CTrillChunkData(int32_t id);
    // Releases its chords, deletes its pieces and clears the links of its markers.
    ~CTrillChunkData() override;

    // ---- Accidental
    // The accidental byte (0 none, 0x08 natural, 0x20 flat, 0x80 sharp).
    uint8_t GetExtraFlag() const { return m_accidental; }
    // Stores the byte; the playback group, which plays the upper note with it, queues its measures and the
    // staff's MIDI track applies its changes.
    void SetAccidental(uint8_t accidental);
    // Inside the undo group "Change trill accidental", records COpTrillChangeAccdt (directly without a
    // history).
    void SetAccidentalWithUndo(COperationTransaction* transaction, uint8_t accidental);

    // ---- Permutation level
    // The low 6 bits of the stored level.
    int32_t GetValue() const { return m_permutationLevel & 0x3F; }
    // Stores the level; the playback group queues its measures and the staff's MIDI track applies its
    // changes.
    void SetValue(int32_t level);
    // Inside the undo group "Trill properties", records COpTrillChangeValue (directly without a history).
    void SetValueWithUndo(COperationTransaction* transaction, int32_t level);

    // ---- Vertical position
    bool HasBasePitch() const override { return true; }
    int32_t GetBasePitch() const override { return m_basePitch; }
    void SetBasePitch(int32_t basePitch) override { m_basePitch = basePitch; }

    // ---- Voice
    int32_t GetVoice() const override { return m_voice; }
    // Stores the voice (-1 all voices, else 0..3; anything else counts as -1) and collects the chords again.
    void SetVoice(int32_t voice) override;

    // ---- Chords
    int GetChordCount() const { return int(m_chords.size()); }
    const std::vector<CStemChunk*>& GetChords() const { return m_chords; }
    // The first associated chord; null when the list is empty.
    CStemChunk* GetFirstChord() const { return m_chords.empty() ? nullptr : m_chords.front(); }
    // Called only by the chord's AddTrill / RemoveTrill, so that both lists agree. The MIDI notes of the
    // chord's heads join or leave the playback group, which queues the chord's MIDI measure.
    void AddChord(CStemChunk* chord);
    void RemoveChord(CStemChunk* chord);
    // The group's members become the MIDI notes of the chords.
    void UpdatePlayback() override { RebuildPlaybackNotes(m_chords); }
    // Every chord drops the trill.
    void ReleaseChords();
    // Releases every chord, then walks the staff's chunks from the start marker up to the end marker and
    // lets every chord ('stem') of every vertical event on the way take the trill, in the trill's voice
    // (every slot when the voice is -1). Rests and tablature chords are passed over. Nothing is collected
    // without the start marker.
    void RebuildChordList();
    // Collects the chords again.
    void UpdateLayout() { RebuildChordList(); }
    // Sets or clears the highlight of every associated chord.
    void HighlightAssociatedChunks(bool on) override;
    // After recognition: when the vertical event nearest to the start marker lies within 9/8 of a line
    // spacing of it, the trill starts just before that event and, when its end lies in the same measure,
    // ends just after it. Nothing without a start marker in a measure or without an event.
    void FitToEvent();

    // ---- Overrides
    void UpdatePieceExtents() override;
    // Sum of the pieces' drawn lengths, at least 1.
    int32_t GetTotalLength() const { return m_totalLength; }
    bool IsComplete() const override { return true; }
    // The line reaches 9/8 of a staff size beyond the end marker.
    int32_t GetEndIndent(int32_t staffSize) const override;
    // Inside the undo group "Delete trill": with a history first records the accidental, voice, hidden flag
    // and base pitch so that undoing the deletion restores them, then the markers' deletion; in every case
    // the level (so that undo restores it), then the data object's deletion (at once without a history).
    bool DeleteWithUndo(COperationTransaction* transaction) override;
    // The voice and the permutation level of the source trill, with undo; accidental and base pitch keep
    // their defaults.
    void CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source) override;
    void WriteBody(CZudWriter& writer) override;
    void Read(CZudReader& reader) override;

protected:
    std::unique_ptr<CLongChunk> CreatePiece(int32_t id) override;
    // Collects the chords between the markers.
    void RebuildAssociations() override { RebuildChordList(); }

private:
    std::vector<CStemChunk*> m_chords;
    int32_t m_totalLength = 1;
    int32_t m_basePitch = kDefaultBasePitch;
    int32_t m_voice = -1;
    int32_t m_permutationLevel = kDefaultPermutationLevel;
    uint8_t m_accidental = kAccidentalNone;
};

// Creates a trill from the start measure and position to the end measure and position in the start
// measure's staff, with its two markers. With a transaction that keeps a history the creation is recorded
// (the caller opens the group); without one, or without a transaction, the objects are made at once with
// ids from the staff's counter and the pieces are rebuilt. The new trill, or null when the start measure has
// no staff or an object could not be made.
CTrillChunkData* CreateTrill(COperationTransaction* transaction, CMeasure* startMeasure,
                             int32_t startPosition, CMeasure* endMeasure, int32_t endPosition);
