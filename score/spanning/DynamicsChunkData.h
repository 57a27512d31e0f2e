#pragma once

#include <cstdint>
#include <vector>

#include "score/spanning/LongChunkData.h"

class CStemChunk;
class CVerticalEventChunk;
class IPropertiesOwner;

// A gradual dynamics change in general: the chords of its voice (every voice for -1) between its markers get
// louder (type 1) or softer (type 2) from the begin to the end velocity. The kinds (CHairpinChunkData,
// CCrescendoChunkData) add their pieces and their own field.
//
// The chord list and the chords' lists of dynamics lines always agree: the list changes only through the
// chord's AddDynamicsLine and RemoveDynamicsLine.
//
// Record body after the common 13 bytes: i8 voice (from version 524), u32 type, u32 base pitch, u8 begin
// velocity, u8 end velocity; then the kind's field.
class CDynamicsChunkData : public CLongChunkData {
public:
    static constexpr uint16_t kFirstVersionWithVoice = 524;
    static constexpr int32_t kTypeLouder = 1;
    static constexpr int32_t kTypeSofter = 2;
    // Default height: own staff, step 16.
    static constexpr int32_t kDefaultBasePitch = 0x08801000;
    // Undo labels "Delete crescendo", "Delete decrescendo", "Dynamics properties".
    static constexpr uint32_t kLabelDeleteLouder = 44063;
    static constexpr uint32_t kLabelDeleteSofter = 44065;
    static constexpr uint32_t kLabelProperties = 44104;

    // The velocities of a new line of type 1 or 2 come from the program settings of the kind (their
    // registered defaults when the store or the setting is missing); other types keep 0 for a loaded record
    // to fill in. A tag that is neither kind's makes a louder line from 40 to 110.
    CDynamicsChunkData(uint32_t tag, int32_t id, int32_t type, const IPropertiesOwner* settings);
    // Releases every associated chord.
    ~CDynamicsChunkData() override;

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

    virtual int32_t GetBeginVelocity() const { return m_beginVelocity; }
    virtual int32_t GetEndVelocity() const { return m_endVelocity; }
    // Store the value; the playback group that spreads the velocities over the notes recomputes and the
    // staff's MIDI track applies its changes.
    virtual void SetBeginVelocity(int32_t velocity);
    virtual void SetEndVelocity(int32_t velocity);
    // Inside the group "Dynamics properties", records COpDynamicsBeginEndVelocity (directly without a
    // history).
    void SetVelocityRangeWithUndo(COperationTransaction* transaction, int32_t begin, int32_t end);

    // ---- Associated chords
    const std::vector<CStemChunk*>& GetAssociatedChunks() const { return m_chords; }
    // Called only by the chord's AddDynamicsLine / RemoveDynamicsLine: append the chord, or take it out. The
    // MIDI notes of its heads join or leave the playback group, which queues the chord's MIDI measure.
    void AddAssociatedChunk(CStemChunk* chord);
    void RemoveAssociatedChunk(CStemChunk* chord);
    // The group's members become the MIDI notes of the associated chords.
    void UpdatePlayback() override { RebuildPlaybackNotes(m_chords); }
    // Every chord drops the line.
    void ClearAssociations();
    // Releases every chord, then lets every chord between the markers in the line's voice take the line.
    // Rests and tablature chords are passed over; without both markers no chord is taken.
    void AssociateChords();
    void UpdateLayout() { AssociateChords(); }
    void HighlightAssociatedChunks(bool on) override;
    // The first (last) associated chord belongs to the event.
    bool StartsAtEvent(const CVerticalEventChunk* event) const;
    bool EndsAtEvent(const CVerticalEventChunk* event) const;

protected:
    void RebuildAssociations() override { AssociateChords(); }
    // The shared fields of the record, after the common body.
    void ReadBase(CZudReader& reader);
    void WriteBase(CZudWriter& writer);
    // The group label of DeleteWithUndo.
    uint32_t GetDeleteLabel() const {
        return m_type == kTypeLouder ? kLabelDeleteLouder : kLabelDeleteSofter;
    }

private:
    std::vector<CStemChunk*> m_chords;
    int32_t m_type;
    int32_t m_beginVelocity = 0;
    int32_t m_endVelocity = 0;
    int32_t m_voice = -1;
    int32_t m_basePitch = kDefaultBasePitch;
};
