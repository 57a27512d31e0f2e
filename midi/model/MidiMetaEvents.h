#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "midi/model/MidiTrackEvent.h"

class CMetaEvChunk;
class CMidiInstrument;

// The name of a meta type as its first column shows it ("# Tempo", "# Undefined" for a type without one).
std::string GetMetaTypeName(int32_t type);

// Base of the meta events (status 0xFF): the meta type is the subtype. Meta events send no short messages
// (tempo and time signature excepted). Each kind writes its whole file form (FF, type, length, payload) and
// reads its own payload.
class CMidiMetaEvent : public CMidiTrackEvent {
public:
    int32_t GetMetaType() const { return m_type; }
    int32_t GetSubType() const override { return m_type; }
    int GetMessageCount() const override { return 0; }

    // Reads the payload of the given length from a standard MIDI file; false for a payload the kind cannot
    // take (the reader then drops the event).
    virtual bool ReadData(int32_t length, CMidiFileBuffer& reader) = 0;
    // The payload bytes of the event's file form.
    virtual std::vector<uint8_t> GetData() const;
    // Reads the bytes as the payload (ReadData over them); false when the kind refuses them.
    virtual bool SetData(const std::vector<uint8_t>& data);
    // Edits and parameter columns shared by the meta kinds.
    // Column 0 names the meta type; from column 5 on the label is "Value".
    uint32_t GetParamName(int index) const override;
    std::string GetParamText(int index, bool notated) const override;
    // The common removal: through a CMetaEvChunk partner when there is one, else the event's own.
    bool Remove(COperationTransaction* transaction) override;
    // A CMetaEvChunk partner takes the event's payload bytes with undo; returns the partner (null without).
    CMetaEvChunk* PushDataToPartner(COperationTransaction* transaction);
    // True when the measure's system is linked to a score system and the measure to a score measure.
    static bool IsScoreLinkedMeasure(const CMidiMeasure* measure);

protected:
    CMidiMetaEvent(int32_t id, int32_t type) : CMidiTrackEvent(id, kStatusMeta), m_type(type) {}

private:
    int32_t m_type;
};

// A meta event without a class of its own, held as raw payload bytes.
class CMidiMetaData : public CMidiMetaEvent {
public:
    CMidiMetaData(int32_t id, int32_t type) : CMidiMetaEvent(id, type) {}
    // Copies of the payload.
    std::vector<uint8_t> GetData() const override { return m_data; }
    bool SetData(const std::vector<uint8_t>& data) override {
        m_data = data;
        return true;
    }
    std::unique_ptr<CMidiTrackEvent> Clone() const override;
    // FF, type, length, payload.
    bool WriteMessages(CMidiFileBuffer& buffer, bool notated) const override;
    // The next length bytes; false for a negative length or when fewer remain.
    bool ReadData(int32_t length, CMidiFileBuffer& reader) override;

    // Edits, insertion and parameter columns.
    CMidiTrackEvent* InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                int32_t time) override;
    // Undoable; nothing when equal. A linked event passes the bytes on to its partner.
    bool ChangeData(COperationTransaction* transaction, const std::vector<uint8_t>& bytes);
    std::unique_ptr<CMidiParam> CreateParam(int index) override;
    bool ApplyParam(COperationTransaction* transaction, CMidiParam& param) override;
    std::string GetParamText(int index, bool notated) const override;

private:
    std::vector<uint8_t> m_data;
};

// The end of a track. The track keeps a pointer to it; it lies in the track's last measure like any event.
class CMidiMetaEOT : public CMidiMetaEvent {
public:
    explicit CMidiMetaEOT(int32_t id) : CMidiMetaEvent(id, kMetaEndOfTrack) {}
    std::unique_ptr<CMidiTrackEvent> Clone() const override;
    // COpMidiEventTimeChg with the end flag set; nothing when the tick is unchanged.
    bool ChangeTime(COperationTransaction* transaction, int32_t tick) override;
    // COpMidiEventDel directly, without its own group.
    bool Remove(COperationTransaction* transaction) override;
    // FF 2F 00.
    bool WriteMessages(CMidiFileBuffer& buffer, bool notated) const override;
    // Any payload is accepted and ignored.
    bool ReadData(int32_t length, CMidiFileBuffer& reader) override;
};

// Sequence number (type 0), channel prefix (0x20) or port prefix (0x21): a number of a given byte width.
class CMidiMetaNumber : public CMidiMetaEvent {
public:
    // A byte count below 1 takes the type's default: 2 for 0, 1 for 0x20 and 0x21, else 4.
    CMidiMetaNumber(int32_t id, int32_t byteCount, int32_t type);
    int32_t GetByteCount() const { return m_byteCount; }
    int32_t GetNumber() const { return m_number; }
    void SetNumber(int32_t number) { m_number = number; }
    std::unique_ptr<CMidiTrackEvent> Clone() const override;
    // FF, type, byte count, the number in that many bytes, most significant first.
    bool WriteMessages(CMidiFileBuffer& buffer, bool notated) const override;
    // The number from the first byte-count bytes; false when the payload is shorter.
    bool ReadData(int32_t length, CMidiFileBuffer& reader) override;

    // Edits, insertion and parameter columns.
    CMidiTrackEvent* InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                int32_t time) override;
    // Undoable; nothing when equal.
    bool ChangeValue(COperationTransaction* transaction, int32_t value);
    std::unique_ptr<CMidiParam> CreateParam(int index) override;
    bool ApplyParam(COperationTransaction* transaction, CMidiParam& param) override;
    std::string GetParamText(int index, bool notated) const override;

private:
    int32_t m_byteCount;
    int32_t m_number = 0;
};

// SMPTE offset: hours, minutes, seconds, frames and fractional frames.
class CMidiMetaSMPTE : public CMidiMetaEvent {
public:
    explicit CMidiMetaSMPTE(int32_t id) : CMidiMetaEvent(id, 0x54) {}
    // The first four bytes packed high to low (hours in the top byte), and the fractional frames.
    uint32_t GetOffsetWord() const;
    uint8_t GetOffsetByte() const { return m_fraction; }
    void SetOffset(uint32_t word, uint8_t fraction);
    std::unique_ptr<CMidiTrackEvent> Clone() const override;
    // FF 54 05 hours minutes seconds frames fraction.
    bool WriteMessages(CMidiFileBuffer& buffer, bool notated) const override;
    // False for a payload shorter than 5 bytes.
    bool ReadData(int32_t length, CMidiFileBuffer& reader) override;

    // Edits, insertion and parameter columns (hours, minutes, seconds, frames, fractions in 5-9).
    CMidiTrackEvent* InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                int32_t time) override;
    // Undoable; the word packs hours high to frames low as GetOffsetWord does. Nothing when all are equal.
    bool ChangeOffset(COperationTransaction* transaction, uint32_t word, uint8_t fraction);
    int GetParamCount() const override { return 10; }
    std::unique_ptr<CMidiParam> CreateParam(int index) override;
    bool ApplyParam(COperationTransaction* transaction, CMidiParam& param) override;
    uint32_t GetParamName(int index) const override;
    std::string GetParamText(int index, bool notated) const override;

private:
    uint8_t m_hours = 0;
    uint8_t m_minutes = 0;
    uint8_t m_seconds = 0;
    uint8_t m_frames = 0;
    uint8_t m_fraction = 0;
};

// A tempo change in microseconds per quarter note, 500,000 when new.
class CMidiTempo : public CMidiMetaEvent {
public:
    static constexpr int32_t kDefaultTempo = 500000;
    // Microseconds per quarter that the file form can hold.
    static constexpr int32_t kMinTempo = 1;
    static constexpr int32_t kMaxTempo = 0xFFFFFF;
    // The command word code of a tempo change.
    static constexpr uint32_t kTempoWord = 0x89;
    explicit CMidiTempo(int32_t id) : CMidiMetaEvent(id, kMetaTempo) {}
    // Tells the sequence to forget it when it is the sequence's default tempo.
    ~CMidiTempo() override;
    int32_t GetTempo() const { return m_tempo; }
    void SetTempo(int32_t microseconds) { m_tempo = microseconds; }
    // 60,000,000 / value (0 for a value that is not positive); converts both ways.
    static int32_t ConvertTempo(int32_t value) { return value > 0 ? 60000000 / value : 0; }
    int32_t GetBpm() const { return ConvertTempo(m_tempo); }
    // Stores the tempo of that many quarters per minute, kept within kMinTempo..kMaxTempo.
    void SetBpm(int32_t bpm);
    std::unique_ptr<CMidiTrackEvent> Clone() const override;
    // One played word.
    int GetMessageCount() const override { return 1; }
    // Index >= 0: 0x89 << 24 | microseconds. Index < 0 (the event passed backward): the word of the last
    // tempo event before this one's tick in its track, the own word when there is none.
    uint32_t GetMessage(int index) const override;
    // FF 51 03 and the microseconds in three bytes, most significant first.
    bool WriteMessages(CMidiFileBuffer& buffer, bool notated) const override;
    // Three bytes, most significant first, kept within kMinTempo..kMaxTempo; false for a shorter payload.
    bool ReadData(int32_t length, CMidiFileBuffer& reader) override;
    // Undoable change (COpMidiTempoChg); nothing when equal.
    bool ChangeTempo(COperationTransaction* transaction, int32_t microseconds);

    // Edits, insertion and parameter columns (the tempo in BPM in column 5).
    // A tempo symbol of the score moves to the system and offset that play at the tick; else the base move.
    bool ChangeTime(COperationTransaction* transaction, int32_t tick) override;
    bool Remove(COperationTransaction* transaction) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                int32_t time) override;
    std::unique_ptr<CMidiParam> CreateParam(int index) override;
    bool ApplyParam(COperationTransaction* transaction, CMidiParam& param) override;
    uint32_t GetParamName(int index) const override;
    std::string GetParamText(int index, bool notated) const override;
    // The sequence whose default tempo this is, or null.
    void SetOwnerSequence(CMidi* midi) { m_owner = midi; }

private:
    int32_t m_tempo = kDefaultTempo;
    CMidi* m_owner = nullptr;
};

// A time signature. It has no values of its own: they are those of the system of its measure, and it always
// sits at the system's start.
class CMidiTimeSignature : public CMidiMetaEvent {
public:
    // The command word code of a time signature.
    static constexpr uint32_t kTimeSignatureWord = 0x93;

    explicit CMidiTimeSignature(int32_t id) : CMidiMetaEvent(id, kMetaTimeSignature) {}
    // Numerator, denominator, clocks per click, 32nds per quarter; 4, 4, 120, 8 without system.
    void GetSignature(int32_t& numerator, int32_t& denominator, int32_t& clocks,
                      int32_t& thirtySeconds) const;
    std::unique_ptr<CMidiTrackEvent> Clone() const override;
    // The argument is ignored: the time stays 0.
    void SetTime(int32_t time) override;
    void SetNotatedTime(int32_t time) override;
    // One played word.
    int GetMessageCount() const override { return 1; }
    // Index >= 0: 0x93 << 24 | numerator << 16 | log2(denominator) << 8. Index < 0: the word of the last
    // time signature before this one's tick in its track, the own word when there is none.
    uint32_t GetMessage(int index) const override;
    // FF 58 04 numerator, log2(denominator), clocks, 32nds.
    bool WriteMessages(CMidiFileBuffer& buffer, bool notated) const override;
    // Numerator, denominator power, clocks and 32nds; an event in a system gives the system these values. A
    // numerator of 0 or a power above 6 is ignored (the signature in force stays). False for a payload
    // shorter than 4 bytes.
    bool ReadData(int32_t length, CMidiFileBuffer& reader) override;
    // True while ReadData hands its values to the system: the system keeps the event even when the values
    // repeat the previous system's, so the reader's event stays valid.
    bool IsBeingRead() const { return m_reading; }
    // How often the denominator can be halved while above 1 (4 gives 2, 6 gives 2, 1 gives 0).
    static int32_t DenominatorPower(int32_t denominator);

    // Edits, insertion and parameter columns (numerator, denominator, clocks, 32nds in 5-8).
    // Undoable through the system (the score system's meter when linked); nothing when all are equal.
    bool ChangeSignature(COperationTransaction* transaction, int32_t numerator, int32_t denominator,
                         int32_t clocks, int32_t thirtySeconds);
    bool Remove(COperationTransaction* transaction) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                int32_t time) override;
    int GetParamCount() const override { return 9; }
    std::unique_ptr<CMidiParam> CreateParam(int index) override;
    bool ApplyParam(COperationTransaction* transaction, CMidiParam& param) override;
    uint32_t GetParamName(int index) const override;
    std::string GetParamText(int index, bool notated) const override;

private:
    bool m_reading = false;
};

// A key signature: sharps -7..7 (negative: flats) and mode 0 major, 1 minor.
class CMidiMetaKeySignature : public CMidiMetaEvent {
public:
    explicit CMidiMetaKeySignature(int32_t id) : CMidiMetaEvent(id, kMetaKeySignature) {}
    int32_t GetSharps() const { return m_sharps; }
    int32_t GetMode() const { return m_mode; }
    // Clamps to -7..7.
    void SetSharps(int32_t sharps);
    // 1 (minor) stays 1; any other value is 0 (major).
    void SetMode(int32_t mode) { m_mode = mode == 1 ? 1 : 0; }
    std::unique_ptr<CMidiTrackEvent> Clone() const override;
    // FF 59 02, sharps as a signed byte, mode.
    bool WriteMessages(CMidiFileBuffer& buffer, bool notated) const override;
    // Sharps as a signed byte clamped to -7..7, mode 1 or else 0; false for a payload shorter than 2 bytes.
    bool ReadData(int32_t length, CMidiFileBuffer& reader) override;
    // Undoable change (COpMidiKeySignatureChg); nothing when equal.
    bool ChangeKey(COperationTransaction* transaction, int32_t sharps, int32_t mode);

    // Edits, insertion and parameter columns (key in 5, tonality in 6).
    // Undoable; a linked measure changes only its score measure's key signature.
    bool ChangeSharps(COperationTransaction* transaction, int32_t sharps);
    bool ChangeMode(COperationTransaction* transaction, int32_t mode);
    bool Remove(COperationTransaction* transaction) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                int32_t time) override;
    int GetParamCount() const override { return 7; }
    std::unique_ptr<CMidiParam> CreateParam(int index) override;
    bool ApplyParam(COperationTransaction* transaction, CMidiParam& param) override;
    uint32_t GetParamName(int index) const override;
    std::string GetParamText(int index, bool notated) const override;

private:
    int32_t m_sharps = 0;
    int32_t m_mode = 0;
};

// A text meta event (types 1 and 6..9; the subclasses 2..5). The text is held as UTF-8. Files declare no
// encoding for it: the bytes a text was read with are kept, so an unedited event is written back byte for
// byte; they read as UTF-8 when they are valid UTF-8 with a byte of 0x80 or more, else as Windows-1252.
class CMidiMetaText : public CMidiMetaEvent {
public:
    CMidiMetaText(int32_t id, int32_t type) : CMidiMetaEvent(id, type) {}
    virtual std::string GetText() const { return m_text; }
    // Stores the text; the bytes it was read with are dropped.
    virtual void SetText(const std::string& text);
    std::unique_ptr<CMidiTrackEvent> Clone() const override;
    // The bytes the file form holds: those the text was read with while it still reads as GetText, else
    // GetText in Windows-1252 when it fits, else in UTF-8 (UsesUtf8 then tells true).
    std::string GetFileBytes() const;
    bool UsesUtf8() const;
    // FF, type, length, GetFileBytes.
    bool WriteMessages(CMidiFileBuffer& buffer, bool notated) const override;
    // The next length bytes become the text; an empty text when fewer remain; false for a negative length.
    bool ReadData(int32_t length, CMidiFileBuffer& reader) override;
    // Undoable change (COpMidiTextChg); nothing when equal. A linked event passes its bytes to its partner.
    virtual bool ChangeText(COperationTransaction* transaction, const std::string& text);

    // Edits, insertion and parameter columns (the text in column 5).
    bool Remove(COperationTransaction* transaction) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                int32_t time) override;
    std::unique_ptr<CMidiParam> CreateParam(int index) override;
    bool ApplyParam(COperationTransaction* transaction, CMidiParam& param) override;
    std::string GetParamText(int index, bool notated) const override;

protected:
    // Copies the type-independent fields into a clone.
    void CopyTextTo(CMidiMetaText& clone) const;

    // The text event's own file form (FF, type, length, bytes).
    bool WriteTextEvent(CMidiFileBuffer& buffer) const;

private:
    std::string m_text;
    // The bytes the text was read with, valid while m_hasFileBytes is set.
    std::string m_fileBytes;
    bool m_hasFileBytes = false;
};

class CMidiCopyrightText : public CMidiMetaText {
public:
    explicit CMidiCopyrightText(int32_t id) : CMidiMetaText(id, 2) {}
    std::unique_ptr<CMidiTrackEvent> Clone() const override;
    CMidiTrackEvent* InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                int32_t time) override;
};

// The track's name: the track takes it as its own name.
class CMidiTrackNameText : public CMidiMetaText {
public:
    explicit CMidiTrackNameText(int32_t id) : CMidiMetaText(id, kMetaTrackName) {}
    std::unique_ptr<CMidiTrackEvent> Clone() const override;

    // A staff-linked track shows its staff's name; an unlinked track takes the text of its first name event.
    std::string GetText() const override;
    void SetText(const std::string& text) override;
    // A staff-linked track renames its staff (name and abbreviation) first.
    bool ChangeText(COperationTransaction* transaction, const std::string& text) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                int32_t time) override;

protected:
    // Filed in or taken out of a measure of an unlinked track: the track re-derives its name.
    void OnTrackUse(CMidiTrack* track, bool add) override;
};

// An instrument name; it may name the model's instrument it stands for (not counted as a use).
class CMidiInstrumentNameText : public CMidiMetaText {
public:
    explicit CMidiInstrumentNameText(int32_t id) : CMidiMetaText(id, kMetaInstrumentName) {}
    CMidiInstrument* GetInstrument() const { return m_instrument; }
    void SetInstrument(CMidiInstrument* instrument) { m_instrument = instrument; }
    std::unique_ptr<CMidiTrackEvent> Clone() const override;
    // Linked: the instrument's name; otherwise the own text.
    std::string GetText() const override;
    // Stores the own text; a linked instrument takes it as its name.
    void SetText(const std::string& text) override;
    // Linked: a channel prefix of the instrument's channel (FF 20 01 channel), a delta time of 0, then the
    // text event; unlinked: the text event alone.
    bool WriteMessages(CMidiFileBuffer& buffer, bool notated) const override;

    // Undoable (COpMidiTextInstrChg); set directly without a history.
    bool ChangeInstrumentLink(COperationTransaction* transaction, CMidiInstrument* instrument);
    bool Remove(COperationTransaction* transaction) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                int32_t time) override;

private:
    CMidiInstrument* m_instrument = nullptr;
};

class CMidiLyricText : public CMidiMetaText {
public:
    explicit CMidiLyricText(int32_t id) : CMidiMetaText(id, 5) {}
    std::unique_ptr<CMidiTrackEvent> Clone() const override;

    // A lyric of a score chord or rest changes the syllable of its vertical event's first lyric line.
    bool ChangeText(COperationTransaction* transaction, const std::string& text) override;
    CMidiTrackEvent* InsertCopy(COperationTransaction* transaction, CMidiMeasure* measure,
                                int32_t time) override;
    std::unique_ptr<CMidiParam> CreateParam(int index) override;
};

// Undoable insertions of meta events in the group "Insert midi event". Into a measure linked to a score
// measure the score's own symbol or a CMetaEvChunk is inserted instead and its MIDI partner returned.
CMidiMetaEvent* InsertMetaChunk(COperationTransaction* transaction, int32_t metaType, CMidiMeasure* measure,
                                int32_t time, const std::vector<uint8_t>& payload);
CMidiMetaData* InsertMetaData(COperationTransaction* transaction, int32_t metaType, CMidiMeasure* measure,
                              int32_t time, const std::vector<uint8_t>& payload);
CMidiMetaEOT* InsertEndOfTrack(COperationTransaction* transaction, CMidiMeasure* measure, int32_t time);
CMidiMetaNumber* InsertMetaNumber(COperationTransaction* transaction, int32_t metaType, CMidiMeasure* measure,
                                  int32_t time, int32_t value);
CMidiMetaSMPTE* InsertSmpteOffset(COperationTransaction* transaction, CMidiMeasure* measure, int32_t time,
                                  uint32_t word, uint8_t fraction);
CMidiTempo* InsertTempo(COperationTransaction* transaction, CMidiMeasure* measure, int32_t time,
                        int32_t microseconds);
CMidiTimeSignature* InsertTimeSignature(COperationTransaction* transaction, CMidiMeasure* measure,
                                        int32_t time, int32_t numerator, int32_t denominator, int32_t clocks,
                                        int32_t thirtySeconds);
CMidiMetaKeySignature* InsertKeySignature(COperationTransaction* transaction, CMidiMeasure* measure,
                                          int32_t time, int32_t sharps, int32_t mode);
CMidiMetaText* InsertMetaText(COperationTransaction* transaction, int32_t metaType, CMidiMeasure* measure,
                              int32_t time, const std::string& text);
