#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "midi/model/MidiDurationEvent.h"
#include "midi/model/MidiSmallList.h"

class CMidiNoteGroup;
class CNoteBaseChunk;

// A note of the sequence model: a duration event with key and four velocities (sounding and notated note-on
// and release), the performance groups that act on it, tie links joining the pieces of one sounding note
// (split at bar lines or tied in the score) and chain links joining notes generated together. Only the last
// piece of a tie chain owns an end marker.
class CMidiNote : public CMidiDurationEvent {
public:
    // Undo label of ChangeVoice: "Change voice".
    static constexpr uint32_t kLabelChangeVoice = 44095;

    // Key, velocities, times and durations 0; end status 0x80; voice -1.
    explicit CMidiNote(int32_t id, uint32_t status = kStatusNoteOn);
    // Copy of another note with a new id: status, key, velocities, both times and the sounding duration (the
    // notated duration stays 0) and the voice it reports; no links.
    CMidiNote(int32_t id, const CMidiNote& other);
    // Status 0x90, all four velocities = velocity, both times = time, both durations = duration.
    CMidiNote(int32_t id, int32_t key, int32_t velocity, int32_t time, int32_t duration);
    // Notes come from a pool of their own (MidiBlockPool.h): a build makes one per note head.
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size) noexcept;
    CMidiNote* AsMidiNote() override { return this; }
    // The score's note head this note plays, or null.
    CNoteBaseChunk* GetHead() const;
    // Leaves its groups, unlinks tie and chain neighbours (their markers follow), gives up the instrument and
    // destroys its marker.
    ~CMidiNote() override;

    int32_t GetKey() const { return m_key; }
    int32_t GetVelocity() const { return m_velocity; }
    int32_t GetNotatedVelocity() const { return m_notatedVelocity; }
    int32_t GetReleaseVelocity() const { return m_releaseVelocity; }
    int32_t GetNotatedReleaseVelocity() const { return m_notatedReleaseVelocity; }
    // Setters without undo; each value clamps to 0..127, and the chain flag applies it to every tied piece.
    void SetKey(int32_t key);
    void SetVelocity(int32_t velocity, int32_t notatedVelocity, bool wholeTieChain);
    void SetReleaseVelocity(int32_t release, int32_t notatedRelease, bool wholeTieChain);
    void SetSoundingVelocity(int32_t velocity, bool wholeTieChain);
    void SetNotatedVelocityValue(int32_t velocity, bool wholeTieChain);
    void SetSoundingReleaseVelocity(int32_t velocity, bool wholeTieChain);
    void SetNotatedReleaseVelocityValue(int32_t velocity, bool wholeTieChain);
    // Copies key, velocities, both times, the sounding duration and the voice, cuts this note's chain links
    // and takes the other's instrument.
    void CopyFrom(const CMidiNote& other);

    // The score voice the note came from: the linked score note's when linked, else the stored one (-1).
    int32_t GetVoice() const;
    void SetVoice(int32_t voice) { m_voice = voice; }
    // Links the note to a score note head (unlinking both former partners) and keeps the head's voice as the
    // stored one, so the note still knows its voice once the link is released. Null unlinks and keeps the
    // stored voice.
    void LinkToNoteHead(CNoteBaseChunk* head);

    // Tie chain.
    CMidiNote* GetTiedFrom() const { return m_tiedFrom; }
    CMidiNote* GetTiedTo() const { return m_tiedTo; }
    CMidiNote* GetFirstTiedNote();
    CMidiNote* GetLastTiedNote();
    // The end marker of the chain's last piece.
    CMidiDurationEndEvent* GetChainEndEvent();
    // Sum of the pieces' durations from the first piece (notated ones when notated is set).
    int32_t GetTiedDuration(bool notated = false);
    // Symmetric links; the old partner is unlinked and the notes whose chain end changed update their
    // markers.
    void SetTiedFrom(CMidiNote* note);
    void SetTiedTo(CMidiNote* note);

    // Chain of notes generated together (symmetric, no marker work).
    CMidiNote* GetChainPrevious() const { return m_chainPrevious; }
    CMidiNote* GetChainNext() const { return m_chainNext; }
    void SetChainPrevious(CMidiNote* note);
    void SetChainNext(CMidiNote* note);

    // Performance groups on the note, in the order added. Add and remove are two-sided with the group.
    int GetGroupCount() const { return int(m_groups.size()); }
    CMidiNoteGroup* GetGroup(int i) const;
    bool HasGroup(const CMidiNoteGroup* group) const;
    bool AddGroup(CMidiNoteGroup* group);
    bool RemoveGroup(CMidiNoteGroup* group);
    // Precedence between groups: only kinds 12..19 can be overridden, by an earlier group of class 5, or of
    // class 4 unless the group is a glissando.
    bool IsGroupEffective(const CMidiNoteGroup* group) const;

    // The notation result: the first and the last note head that the measure notation wrote for the note
    // (both null when it wrote none). The notation sets them while it writes the measure; they are read by
    // the same write (ties to the neighbouring measures) and are not kept up to date afterwards.
    CNoteBaseChunk* GetFirstNotatedHead() const { return m_firstNotatedHead; }
    CNoteBaseChunk* GetLastNotatedHead() const { return m_lastNotatedHead; }
    void SetNotationResult(CNoteBaseChunk* first, CNoteBaseChunk* last) {
        m_firstNotatedHead = first;
        m_lastNotatedHead = last;
    }
    void ClearNotationResult() { SetNotationResult(nullptr, nullptr); }

    // The single-note instrument setter: the instrument's event and note counts and the track's maps.
    void SetInstrumentUse(CMidiInstrument* instrument);
    // The whole tie-and-chain group takes the instrument, then channels are re-assigned.
    void SetInstrument(CMidiInstrument* instrument) override;

    // Virtual operations.
    std::unique_ptr<CMidiTrackEvent> Clone() const override;
    CMidiTrackEvent* GetChainHead() override;
    bool IsSelected() const override;
    bool IsMarked() const override;
    uint32_t GetStatus(int direction) const override;
    uint32_t GetMessage(int index) const override;
    std::string GetDescription() const override;
    // Note-on status with channel, the key with the instrument's transposition (clamped to 0..127) and the
    // notated or sounding note-on velocity.
    bool WriteMessages(CMidiFileBuffer& buffer, bool notated) const override;
    // The same with the note-off status: a note-off carries the note-on velocity, not the release velocity.
    bool WriteEndMessage(CMidiFileBuffer& buffer, bool notated) const override;
    // Key and velocity, each above 127 taken as 127, the velocity into both note-on velocities. A velocity of
    // 0 makes the event a note-off (status 0x80) with every velocity 64.
    bool ReadData(CMidiFileBuffer& reader) override;
    bool IsPlayable(bool excludeGenerated) const override;
    void UpdateEndEvent() override;
    // Tied duration and key and velocity go to 0 with undo, then the channel-voice removal.
    bool Remove(COperationTransaction* transaction) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                int32_t time) override;
    CMidiNote* InsertCopyWithDuration(COperationTransaction* transaction, CMidiMeasure* measure, int32_t time,
                                      int32_t duration);

    // Undoable edits.
    // A note linked to a score head moves it to the event's chord of the voice (0..3): a chord with one head
    // and no chord in that voice changes voice as a whole; otherwise the head moves to that voice's chord,
    // made when missing, and a chord left without heads is deleted. The score builds the head's new MIDI
    // note, so this note may be gone when the call returns. False for other notes, for the voice the head
    // has and when the slot holds no chord the head can join.
    bool ChangeVoice(COperationTransaction* transaction, int32_t voice) override;
    // COpMidiNoteChg (a linked note's score side follows through the score link); nothing when both are
    // equal.
    bool ChangeKeyVelocity(COperationTransaction* transaction, int32_t key, int32_t velocity);
    bool ChangeKey(COperationTransaction* transaction, int32_t key);
    bool ChangeVelocity(COperationTransaction* transaction, int32_t velocity);
    // COpMidiEventDurationChg after the systems up to the new end exist.
    bool ChangeTiedDuration(COperationTransaction* transaction, int32_t duration);
    // COpMidiEventTimeDurationChg after the systems up to the new end exist.
    bool ChangeTimeAndDuration(COperationTransaction* transaction, int32_t tick, int32_t duration);

    // Parameter columns: 3 the tied duration, 4 the key, 5 the notated velocity (0..127, shown as a
    // percentage while setting 1283 reads 0); the others as for every channel event.
    std::unique_ptr<CMidiParam> CreateParam(int index) override;
    bool ApplyParam(COperationTransaction* transaction, CMidiParam& param) override;
    uint32_t GetParamName(int index) const override;
    std::string GetParamText(int index, bool notated) const override;

protected:
    void OnAttached() override;
    void OnDetached(bool deleting) override;
    void RegisterTrackUse(CMidiTrack* track, CMidiInstrument* instrument, bool add) override;
    void CountInstrumentUse(CMidiInstrument* instrument, bool add) override;

private:
    friend class CMidiNoteGroup;

    // Appends the group to the note's list, without the call back into the group.
    void ListGroup(CMidiNoteGroup* group);
    // Applies fn to this note and every note reached through tie links (withChain: tie, else chain links).
    template <class F> void ForEachLinked(bool withChain, F fn);

    int32_t m_key = 0;
    int32_t m_velocity = 0;
    int32_t m_notatedVelocity = 0;
    int32_t m_releaseVelocity = 0;
    int32_t m_notatedReleaseVelocity = 0;
    CMidiSmallList<CMidiNoteGroup*, 4> m_groups;
    CMidiNote* m_tiedFrom = nullptr;
    CMidiNote* m_tiedTo = nullptr;
    CMidiNote* m_chainPrevious = nullptr;
    CMidiNote* m_chainNext = nullptr;
    int32_t m_voice = -1;
    CNoteBaseChunk* m_firstNotatedHead = nullptr;
    CNoteBaseChunk* m_lastNotatedHead = nullptr;
};

// "C-5" for key 60: letter, "#" on a black key, octave key / 12. Only sharps are used.
std::string FormatNoteName(int32_t key);
// The same without octave: "C", "C#".
std::string FormatPitchClassName(int32_t key);
// 0 below 0, 127 above 127.
int32_t ClampMidiValue(int32_t value);

// Undoable insertion of a note at a time of a measure (group "Insert midi event"): the note is inserted, then
// takes instrument, tied duration, key and velocity. Returns it or null.
CMidiNote* InsertMidiNote(COperationTransaction* transaction, CMidiMeasure* measure,
                          CMidiInstrument* instrument, int32_t time, int32_t duration, int32_t key,
                          int32_t velocity);
