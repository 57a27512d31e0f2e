#pragma once

#include <cstdint>

#include "score/model/Chunk.h"
#include "score/model/RecogRect.h"

class CDurationChunk;
class CMidiNote;
class COperationTransaction;
class CTieChunkData;

// Base of the two kinds of note head: the head of a chord on a staff (CNoteChunk, tag 'note') and the fret
// number of a tablature chord. A head belongs to its chord, not to a measure: the chord owns it in its list
// and the head takes its voice, visibility and timing from the chord. The base carries the nominal velocity,
// the MIDI pitch last computed (the pitch cache, which the record keeps) and the recognition rectangle.
class CNoteBaseChunk : public CChunk {
public:
    static constexpr int32_t kDefaultVelocity = 85;
    // The record keeps the velocity in one unsigned byte.
    static constexpr int32_t kMaxStoredVelocity = 255;
    // Parameters by index (GetParam, SetParam). The head classes give the other indices their meanings.
    static constexpr int32_t kParamVelocity = 3;

    CNoteBaseChunk(uint32_t tag, int32_t id);
    // The head's MIDI note leaves the model with it.
    ~CNoteBaseChunk() override;

    // The owning chord, and storing the link (the chord's list is the chord's business).
    virtual CDurationChunk* GetStem() const = 0;
    virtual void SetStem(CDurationChunk* stem) = 0;
    // The chord takes the head out of its list and the head is destroyed. False, and nothing happens, for a
    // head without chord (it belongs to whoever holds it).
    virtual bool DeleteFromStem() = 0;

    // The head's playback note (its MIDI counterpart), or null.
    CMidiNote* GetMidiNote() const;
    CNoteBaseChunk* AsNoteBase() override { return this; }

    // Parameter 3 is the effective velocity; every other index answers 0 here and is ignored by SetParam.
    virtual int32_t GetParam(int32_t index) const;
    virtual void SetParam(int32_t index, int32_t value);
    // Records a parameter change (directly without a history).
    void SetParamWithUndo(COperationTransaction* transaction, int32_t index, int32_t value);

    // The MIDI pitch of the head: unless raw, a tied-to head answers the pitch of the first head of its tie
    // chain.
    virtual int32_t GetMidiPitch(bool raw) const = 0;
    // Writes the head anew so that it sounds the pitch, with undo. Nothing here.
    virtual void SetMidiPitch(int32_t /*pitch*/, COperationTransaction* /*transaction*/) {}
    // Ties: the head the outgoing tie ends on, the head the incoming tie starts from, and the tie by index
    // (0 incoming, 1 outgoing). None here.
    virtual CNoteBaseChunk* GetTiedToNote() const { return nullptr; }
    virtual CNoteBaseChunk* GetTiedFromNote() const { return nullptr; }
    virtual CTieChunkData* GetTie(int32_t /*index*/) const { return nullptr; }
    // Whether the head belongs to a grace chord; false here.
    virtual bool IsGraceNote() const { return false; }

    // Velocity: the nominal note-on velocity as stored, and the velocity that sounds: the nominal one scaled
    // by the volume percentage of the dynamics mark that governs the chord's vertical event, when one does.
    int32_t GetVelocity() const { return m_velocity; }
    int32_t GetEffectiveVelocity() const;
    // Stores the velocity, kept within the stored byte range 0..255 so that a save never wraps it.
    void SetVelocity(int32_t velocity);
    void SetVelocityWithUndo(COperationTransaction* transaction, int32_t velocity);
    // Sets the velocity so that the effective velocity becomes the value: × 100 / the governing mark's volume
    // when it is above 0.
    void SetEffectiveVelocityWithUndo(COperationTransaction* transaction, int32_t velocity);

    // The pitch cache: the MIDI pitch written to the record.
    int32_t GetPitchCache() const { return m_pitchCache; }
    void SetPitchCache(int32_t pitch) { m_pitchCache = pitch; }
    // The cache takes the head's current pitch.
    void RefreshPitchCache() { m_pitchCache = GetMidiPitch(false); }
    // Lets the user hear the head: when it has a playback note, its key sounds for half the note's length on
    // its track through the note preview (nothing sounds while no preview is installed).
    void PreviewNote() const;

    const tagRecogRect& GetRecogRect() const { return m_recogRect; }
    void SetRecogRect(const tagRecogRect& rect) { m_recogRect = rect; }

    // The chord's onset in its measure, note-value code and dots (0 without chord).
    int32_t GetNoteOnset() const;
    int32_t GetNoteValue() const;
    int32_t GetNoteDots() const;

    // A head is highlighted with its chord, hidden exactly when its chord is (it has no visibility of its
    // own) and sings in its chord's voice (-1 without chord).
    bool IsHighlighted() const override;
    bool IsHidden() const override;
    int32_t GetVoice() const override;

private:
    int32_t m_velocity = kDefaultVelocity;
    int32_t m_pitchCache = 0;
    tagRecogRect m_recogRect;
};
