#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "score/spanning/ArcChunkData.h"

class CMeasure;
class COperationTransaction;
class CStemChunk;
class CVerticalEventChunk;

// A slur (tag 'slu-', shown as "Legato"): a curve over or under a run of chords from its start marker 'slu['
// to its end marker 'slu]', drawn by one piece CSlurChunk ('slu~') per measure it crosses. The curve is the
// arc's four points.
//
// The slur keeps the list of the chords that lie between its markers in its voice; each of them keeps the
// slur in its own slur list. Both lists always agree: the chord list changes only through the chord's AddSlur
// and RemoveSlur. The chord list and the pieces are derived: RebuildPieces collects the chords again.
//
// Record body after the common 13 bytes: the four arc points (32 bytes), i8 voice (-1 all voices), u8
// extension (bits 0..6 the playback extension in percent, bit 7 set when it is switched off), u8 reserved
// (read as a flag and written back). 48 bytes, 58 with the record header. Fields a short record lacks keep
// their initial values.
class CSlurChunkData : public CArcChunkData {
public:
    static constexpr uint32_t kTag = MakeTag("slu-");
    static constexpr uint32_t kStartTag = MakeTag("slu[");
    static constexpr uint32_t kEndTag = MakeTag("slu]");
    static constexpr uint32_t kPieceTag = MakeTag("slu~");
    // Default end heights: own staff, staff step 10.
    static constexpr int32_t kDefaultHeight = 0x08800A00;
    static constexpr int32_t kDefaultControlX = 600;
    static constexpr int32_t kDefaultControlHeight = 375;
    // The staff-selector bits of a packed height and the own-staff selector.
    static constexpr int32_t kSelectorMask = 0x2F000000;
    static constexpr int32_t kOwnStaff = 0x08000000;
    // The extension byte: the percentage and the off bit; the default extension (25 %, on).
    static constexpr uint8_t kExtendValueMask = 0x7F;
    static constexpr uint8_t kExtendOff = 0x80;
    static constexpr uint8_t kDefaultExtend = 25;
    // An event's voice chunks lie this far inside the slur's end heights: two staff steps.
    static constexpr int32_t kEndClearance = 512;
    // Undo labels: "Delete legato", "Slur properties".
    static constexpr uint32_t kLabelDeleteLegato = 44055;
    static constexpr uint32_t kLabelSlurProperties = 44105;
    // Palette command "Legato".
    static constexpr uint32_t kCommandLegato = 16436;

    // Both heights at staff step 10 on the own staff, both control points at (600, 375), all voices, the
    // extension on at 25 %.
    explicit CSlurChunkData(int32_t id);
    // Releases its chords, deletes its pieces and clears the links of its markers.
    ~CSlurChunkData() override;

    // ---- Extension
    static uint8_t MakeExtendByte(int32_t value, bool on) {
        return uint8_t((value & kExtendValueMask) | (on ? 0 : kExtendOff));
    }
    uint8_t GetExtendByte() const { return m_extend; }
    int32_t GetExtendValue() const { return m_extend & kExtendValueMask; }
    bool IsExtendOff() const { return (m_extend & kExtendOff) != 0; }
    // Stores the value, with the off bit when on is false; the playback group queues its measures and the
    // staff's MIDI track applies its changes.
    virtual void SetExtend(int32_t value, bool on);
    // Inside the undo group "Slur properties", records COpSlurExtendDurationValue (directly without a
    // history).
    void SetExtendDurationWithUndo(COperationTransaction* transaction, int32_t value, bool on);

    // ---- Voice
    int32_t GetVoice() const override { return m_voice; }
    // Stores the voice (-1 all voices, else 0..3; anything else counts as -1) and collects the chords again.
    void SetVoice(int32_t voice) override;

    // ---- Chords
    int GetChordCount() const { return int(m_chords.size()); }
    const std::vector<CStemChunk*>& GetChords() const { return m_chords; }
    // The first / last associated chord; null without chords.
    CStemChunk* GetFirstStem() const { return m_chords.empty() ? nullptr : m_chords.front(); }
    CStemChunk* GetLastStem() const { return m_chords.empty() ? nullptr : m_chords.back(); }
    // The first / last associated chord belongs to the event; false without chords.
    bool StartsAtEvent(const CVerticalEventChunk* event) const;
    bool EndsAtEvent(const CVerticalEventChunk* event) const;
    // The number of vertical events along the chord list (consecutive chords of one event count once).
    int CountEvents() const;
    // Called only by the chord's AddSlur / RemoveSlur, so that both lists agree. The MIDI notes of the
    // chord's heads join or leave the playback group, which queues the chord's MIDI measure.
    void AddChord(CStemChunk* chord);
    void RemoveChord(CStemChunk* chord);
    // The group's members become the MIDI notes of the chords.
    void UpdatePlayback() override { RebuildPlaybackNotes(m_chords); }
    // Every chord drops the slur.
    void ReleaseChords();
    // Releases every chord, then walks the staff's chunks from the start marker up to the end marker and has
    // every chord of every vertical event on the way take the slur, in the slur's voice (every slot when the
    // voice is -1). Rests are passed over. Nothing is collected without both markers.
    void UpdateLayout();
    // Sets or clears the highlight flag of every associated chord.
    void HighlightAssociatedChunks(bool on) override;

    // ---- Placement
    // Refreshes the staff's spanning symbols; then, when the slur has chords, turns the curve down (below)
    // or up, puts the ends two staff steps below the lowest (above the highest) voice chunk of the first and
    // of the last chord's event, and shapes the curve.
    void PlaceAboveOrBelow(COperationTransaction* transaction, bool below);

    // ---- Overrides
    // The curve begins 9/16 of a staff size right of the start marker and ends 9/32 right of the end marker:
    // the start indent is negative.
    int32_t GetStartIndent(int32_t staffSize) const override;
    int32_t GetEndIndent(int32_t staffSize) const override;
    // Inside the undo group "Delete legato": with a history first records the voice, the hidden flag, the
    // points and the extension so that undoing the deletion restores them, then the markers' and the data
    // object's deletion; without one deletes both markers and the data object at once.
    bool DeleteWithUndo(COperationTransaction* transaction) override;
    // The four points and the extension of the source slur, with undo.
    void CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source) override;
    // The common paste; then the copy collects its chords and, when both slurs have a first chord, its end
    // heights follow the source's shifted by the distance between the lowest heads of the two first chords.
    // Nothing on a tablature staff, nor when the map sends the end to a measure before the start's.
    void PasteCopy(CStaff* target, COperationTransaction* transaction, const CPasteAssociationsMap& pasteMap,
                   int32_t offset) override;
    void WriteBody(CZudWriter& writer) override;
    // A height without staff-selector bits is taken as one on the own staff.
    void Read(CZudReader& reader) override;

protected:
    std::unique_ptr<CLongChunk> CreatePiece(int32_t id) override;
    // Collects the chords between the markers.
    void RebuildAssociations() override { UpdateLayout(); }

private:
    std::vector<CStemChunk*> m_chords;
    int32_t m_voice = -1;
    uint8_t m_extend = kDefaultExtend;
    uint8_t m_reserved = 0;
};

// Creates a slur from the start measure and position to the end measure and position in the start measure's
// staff, with its two markers. With a transaction that keeps a history the creation is recorded (the caller
// opens the group); without one, or without a transaction, the objects are made at once with ids from the
// staff's counter and the pieces are built. The new slur, or null when the start measure has no staff or an
// object could not be made.
CSlurChunkData* CreateSlurWithUndo(COperationTransaction* transaction, CMeasure* startMeasure,
                                   int32_t startPosition, CMeasure* endMeasure, int32_t endPosition);
