// The wire side of every event kind: the bytes a standard MIDI file holds for it read into its fields,
// written back, and the word it sends; the names of meta and system kinds; the data of meta events through
// their file form.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MidiModelFixture.h"
#include "midi/files/MidiFileBuffer.h"
#include "score/instruments/InstrumentSets.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Returns the bytes the event writes into a fresh buffer. The notated flag chooses between the
// notated and the sounding velocity, which only some kinds tell apart. A failed write is recorded
// by EXPECT_TRUE and the function goes on; a buffer without data gives an empty vector, so no
// range is built from a null pointer.
Bytes Written(const CMidiTrackEvent& event, bool notated = true) {
    CMidiFileBuffer buffer;
    EXPECT_TRUE(event.WriteMessages(buffer, notated));
    const uint8_t* data = buffer.GetData();
    return data ? Bytes(data, data + buffer.GetLength()) : Bytes{};
}

// Events enter the model through Read and leave it through Written. The fixture's first and second
// instruments sit on channels 0 and 1, so a test can change one of them and see the effect on
// events read with status 0xn0 or 0xn1.
class MidiEventBytes : public MidiModelTest {
protected:
    // The instrument of a MIDI channel, made on first use.
    CMidiInstrument* Channel(int channel) {
        // The fixture's own instruments come first: the transposition and mute tests rely on
        // channel 0 and 1 events pointing at first and second, not at a new instrument with the
        // same channel.
        for (CMidiInstrument* instrument : {first, second})
            if (instrument->GetChannel() == channel)
                return instrument;
        CMidiInstrument* instrument = document.instruments.CreateInstrument();
        instrument->SetChannel(uint8_t(channel));
        return instrument;
    }

    // Reads one event from its file bytes (status first, no delta time) the way the file reader does: a
    // channel event gets its channel's instrument, reads its data bytes and is placed in the conductor
    // track's measure of the system; a meta or system event is placed first, then reads its payload. Null
    // when the event refuses its bytes.
    CMidiTrackEvent* Read(const Bytes& bytes, int system) {
        CMidiFileBuffer reader(int32_t(bytes.size()), bytes.data());
        uint8_t status = 0;
        EXPECT_TRUE(reader.ReadBytes(1, &status));
        int32_t subtype = 0;
        // A meta event has its type byte between the status and the length. It must be consumed
        // here, because it selects the class to create and the length is read next.
        if (status == 0xFF) {
            uint8_t type = 0;
            EXPECT_TRUE(reader.ReadBytes(1, &type));
            subtype = type;
        }
        // A channel message keeps its channel in the low four bits, so 0x93 becomes kind 0x90.
        // From 0xF0 up the whole byte is the kind, and 0xF0, 0xF7 and 0xFF stay distinct.
        const uint32_t kind = status >= 0xF0 ? status : status & 0xF0u;
        std::unique_ptr<CMidiTrackEvent> made =
            CreateMidiEvent(document.midi.NewObjectId(), kind == 0x80 ? 0x90 : kind, subtype);
        // A note-off is also a CMidiNote, only with another status. It takes over the id already
        // drawn for the first object, so no second id is used up.
        if (kind == 0x80)
            made = std::make_unique<CMidiNote>(made->GetId(), CMidiTrackEvent::kStatusNoteOff);
        EXPECT_NE(made, nullptr);
        // The raw pointer is taken now because AddEvent receives the ownership and leaves made
        // empty.
        CMidiTrackEvent* event = made.get();
        bool read = false;
        if (auto* channelEvent = dynamic_cast<CMidiEvent*>(event)) {
            // A channel message is read before it is placed (its values decide its place).
            channelEvent->SetInstrument(Channel(status & 0x0F));
            // On refusal made still owns the event and destroys it on return, so the measure never
            // sees it.
            if (!channelEvent->ReadData(reader))
                return nullptr;
            Measure(0, system)->AddEvent(std::move(made));
            return event;
        }
        // Placement comes before the payload because reading can act on the system: the 6/8 case
        // below expects system 1 to have taken the meter over.
        Measure(0, system)->AddEvent(std::move(made));
        {
            // The length is a MIDI variable-length quantity, seven bits per byte with the high bit
            // meaning that more follows. The lengths in these tests are below 128 and take one
            // byte.
            const int32_t length = int32_t(reader.ReadVarLen());
            if (auto* meta = dynamic_cast<CMidiMetaEvent*>(event))
                read = meta->ReadData(length, reader);
            else if (auto* system = dynamic_cast<CMidiSysExEvent*>(event))
                read = system->ReadData(length, reader);
        }
        if (read)
            return event;
        // The event is already in the measure, so a refused payload has to take it out again. The
        // pointer is not used after this, and the caller gets null.
        event->DeleteFromMeasure();
        return nullptr;
    }
};

// Each table entry goes through Read, its own field checks, Written and GetMessage. The events
// pile up in one document, whose consistency is checked once at the end.
TEST_F(MidiEventBytes, EveryKindReadsWritesAndSendsItsBytes) {
    // in: the file bytes; check: the fields read; out: the bytes written back (in when empty); word: the
    // first message the event sends.
    struct Case {
        const char* name;
        Bytes in;
        std::function<void(CMidiTrackEvent*)> check;
        Bytes out;
        uint32_t word;
        // The 6/8 entry overrides this with 1, so that the meter it sets does not land on system
        // 0, where the other entries are read.
        int system = 0;
    };
    const Case cases[] = {
        {"tempo",
         {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},
         [](CMidiTrackEvent* e) {
             auto* tempo = dynamic_cast<CMidiTempo*>(e);
             ASSERT_NE(tempo, nullptr);
             // The three bytes form one big-endian number of microseconds per quarter note:
             // 0x07A120 is 500000, and 60000000 / 500000 gives 120 beats per minute. The word sent
             // is 0x89 followed by the same three bytes.
             EXPECT_EQ(tempo->GetTempo(), 500000);
             EXPECT_EQ(tempo->GetBpm(), 120);
             EXPECT_EQ(tempo->GetMessageCount(), 1);
         },
         {},
         0x8907A120},
        {"time signature 6/8",
         {0xFF, 0x58, 0x04, 0x06, 0x03, 0x24, 0x08},
         [this](CMidiTrackEvent* e) {
             auto* signature = dynamic_cast<CMidiTimeSignature*>(e);
             ASSERT_NE(signature, nullptr);
             int32_t n = 0, d = 0, clocks = 0, thirtySeconds = 0;
             signature->GetSignature(n, d, clocks, thirtySeconds);
             // The file stores the denominator as a power of two, so 0x03 reads as 2^3 = 8, and
             // 0x24 is 36 clocks. The word 0x93060300 carries the numerator and the power, not the
             // 8.
             EXPECT_EQ(std::vector<int32_t>({n, d, clocks, thirtySeconds}),
                       std::vector<int32_t>({6, 8, 36, 8}));
             EXPECT_EQ(part->GetSystem(1)->GetDenominator(), 8);
         },
         {},
         0x93060300,
         1},
        {"key signature 3 flats minor",
         {0xFF, 0x59, 0x02, 0xFD, 0x01},
         [](CMidiTrackEvent* e) {
             auto* key = dynamic_cast<CMidiMetaKeySignature*>(e);
             ASSERT_NE(key, nullptr);
             // The byte is signed: 0xFD is 253 - 256 = -3, and negative counts are flats.
             EXPECT_EQ(key->GetSharps(), -3);
             EXPECT_EQ(key->GetMode(), 1);
         },
         {},
         0},
        {"key signature of 9 sharps",
         {0xFF, 0x59, 0x02, 0x09, 0x05},
         [](CMidiTrackEvent* e) {
             auto* key = static_cast<CMidiMetaKeySignature*>(e);
             // Nine sharps are limited to 7 and the mode 5 becomes 0. The corrected values are
             // what gets written, so this entry needs its own output bytes.
             EXPECT_EQ(key->GetSharps(), 7);
             EXPECT_EQ(key->GetMode(), 0);
         },
         {0xFF, 0x59, 0x02, 0x07, 0x00},
         0},
        {"sequence number",
         {0xFF, 0x00, 0x02, 0x01, 0x02},
         [](CMidiTrackEvent* e) { EXPECT_EQ(static_cast<CMidiMetaNumber*>(e)->GetNumber(), 258); },
         {},
         0},
        {"channel prefix",
         {0xFF, 0x20, 0x01, 0x03},
         [](CMidiTrackEvent* e) {
             auto* number = static_cast<CMidiMetaNumber*>(e);
             // The payload width belongs to the event: one byte here, two for the sequence number,
             // although both are CMidiMetaNumber. Writing needs it to give back the same length.
             EXPECT_EQ(number->GetByteCount(), 1);
             EXPECT_EQ(number->GetNumber(), 3);
         },
         {},
         0},
        {"sequencer specific",
         {0xFF, 0x7F, 0x03, 0x00, 0x01, 0x02},
         [](CMidiTrackEvent* e) {
             EXPECT_EQ(static_cast<CMidiMetaData*>(e)->GetData(), Bytes({0x00, 0x01, 0x02}));
             EXPECT_EQ(GetMetaTypeName(0x7F), "# Sequencer Specyfic");
         },
         {},
         0},
        {"undefined meta type",
         {0xFF, 0x0A, 0x02, 0x41, 0x42},
         [](CMidiTrackEvent* e) {
             // A type without a class of its own is held as raw data, so it survives reading and
             // writing unchanged.
             EXPECT_NE(dynamic_cast<CMidiMetaData*>(e), nullptr);
             EXPECT_EQ(GetMetaTypeName(0x0A), "# Undefined");
         },
         {},
         0},
        {"smpte offset",
         {0xFF, 0x54, 0x05, 0x01, 0x02, 0x03, 0x04, 0x05},
         [](CMidiTrackEvent* e) {
             auto* smpte = static_cast<CMidiMetaSMPTE*>(e);
             // The first four payload bytes are packed into one word, highest byte first, and the
             // fifth is held separately.
             EXPECT_EQ(smpte->GetOffsetWord(), 0x01020304u);
             EXPECT_EQ(smpte->GetOffsetByte(), 5);
         },
         {},
         0},
        {"system exclusive",
         {0xF0, 0x05, 0x43, 0x10, 0x4C, 0x00, 0xF7},
         [](CMidiTrackEvent* e) {
             auto* sysEx = static_cast<CMidiSysExEvent*>(e);
             EXPECT_EQ(sysEx->GetKind(), 0xF0);
             // The status and the length are not part of the data, but the closing 0xF7 is, and
             // the declared length of 5 counts it.
             EXPECT_EQ(sysEx->GetData(), Bytes({0x43, 0x10, 0x4C, 0x00, 0xF7}));
         },
         {},
         0},
        {"song position",
         {0xF7, 0x03, 0xF2, 0x10, 0x20},
         [](CMidiTrackEvent* e) {
             auto* common = dynamic_cast<CMidiSysCommon*>(e);
             ASSERT_NE(common, nullptr);
             // In the file the status is 0xF7, and the first payload byte, 0xF2, becomes the
             // event's kind and status. GetDataBytes leaves that byte out while GetData puts it in
             // front again.
             EXPECT_EQ(common->GetKind(), 0xF2);
             EXPECT_EQ(common->GetStatus(1), 0xF2u);
             EXPECT_EQ(GetSysExKindName(common->GetKind()), "Song Position");
             EXPECT_EQ(common->GetDataBytes(), Bytes({0x10, 0x20}));
             EXPECT_EQ(common->GetData(), Bytes({0xF2, 0x10, 0x20}));
         },
         {},
         0},
        {"empty system common",
         {0xF7, 0x00},
         [](CMidiTrackEvent* e) {
             auto* common = static_cast<CMidiSysCommon*>(e);
             // With no payload the kind is 0. Writing still puts the kind in front, so the event
             // comes back with length 1 and a 0x00 byte instead of length 0.
             EXPECT_EQ(common->GetKind(), 0);
             EXPECT_TRUE(common->GetDataBytes().empty());
         },
         {0xF7, 0x01, 0x00},
         0},
        {"pitch bend centre",
         {0xE3, 0x00, 0x40},
         [](CMidiTrackEvent* e) { EXPECT_EQ(static_cast<CMidiPitchBend*>(e)->GetBend(), 0); },
         {},
         0x4000E3},
        {"pitch bend -1",
         {0xE0, 0x7F, 0x3F},
         [](CMidiTrackEvent* e) { EXPECT_EQ(static_cast<CMidiPitchBend*>(e)->GetBend(), -1); },
         {},
         0x3F7FE0},
        {"pitch bend lowest",
         {0xE0, 0x00, 0x00},
         [](CMidiTrackEvent* e) { EXPECT_EQ(static_cast<CMidiPitchBend*>(e)->GetBend(), -8192); },
         {},
         0xE0},
        {"pitch bend highest",
         {0xE0, 0x7F, 0x7F},
         [](CMidiTrackEvent* e) { EXPECT_EQ(static_cast<CMidiPitchBend*>(e)->GetBend(), 8191); },
         {},
         0x7F7FE0},
        {"text",
         {0xFF, 0x01, 0x05, 'H', 'e', 'l', 'l', 'o'},
         [](CMidiTrackEvent* e) { EXPECT_EQ(static_cast<CMidiMetaText*>(e)->GetText(), "Hello"); },
         {},
         0},
        {"empty text",
         {0xFF, 0x01, 0x00},
         [](CMidiTrackEvent* e) { EXPECT_EQ(static_cast<CMidiMetaText*>(e)->GetText(), ""); },
         {},
         0},
        {"Windows-1252 text",
         {0xFF, 0x05, 0x03, 'F', 0xE9, 'e'},
         [](CMidiTrackEvent* e) {
             auto* text = static_cast<CMidiMetaText*>(e);
             // 0xE9 is one character in Windows-1252 and two bytes, C3 A9, in the UTF-8 the
             // program works with. The literal is split because a hex escape would otherwise
             // swallow the following "e" as another digit.
             EXPECT_EQ(text->GetText(), "F\xC3\xA9"
                                        "e");
             EXPECT_FALSE(text->UsesUtf8());
         },
         {},
         0},
        {"UTF-8 text kept as read",
         {0xFF, 0x03, 0x02, 0xC3, 0xA9},
         [](CMidiTrackEvent* e) { EXPECT_EQ(static_cast<CMidiMetaText*>(e)->GetText(), "\xC3\xA9"); },
         {},
         0},
        {"note on",
         {0x93, 0x3C, 0x64},
         [](CMidiTrackEvent* e) {
             auto* note = static_cast<CMidiNote*>(e);
             // The status value holds no channel; the 3 of 0x93 comes back on writing from the
             // instrument that Read assigned.
             EXPECT_EQ(note->GetStatusValue(), 0x90u);
             EXPECT_EQ(note->GetKey(), 60);
             EXPECT_EQ(note->GetVelocity(), 100);
             EXPECT_EQ(note->GetNotatedVelocity(), 100);
         },
         {},
         0x643C93},
        {"note data beyond 127",
         {0x90, 0x85, 0xFF},
         [](CMidiTrackEvent* e) {
             auto* note = static_cast<CMidiNote*>(e);
             // Data bytes above 127 are limited, not masked: 0x85 is 133 and becomes 127, where
             // dropping the high bit would give 5.
             EXPECT_EQ(note->GetKey(), 127);
             EXPECT_EQ(note->GetVelocity(), 127);
         },
         {0x90, 0x7F, 0x7F},
         0x7F7F90},
        {"note on of velocity 0",
         {0x92, 0x3C, 0x00},
         [](CMidiTrackEvent* e) {
             auto* note = static_cast<CMidiNote*>(e);
             // By MIDI convention a note-on of velocity 0 is a note-off. The zero is replaced by
             // the neutral 64 in the velocity and both release velocities, so the word sent is
             // status 0x82 with 0x40.
             EXPECT_TRUE(note->IsNoteOff());
             EXPECT_EQ(note->GetVelocity(), 64);
             EXPECT_EQ(note->GetReleaseVelocity(), 64);
             EXPECT_EQ(note->GetNotatedReleaseVelocity(), 64);
         },
         // Written, a note is always its note-on.
         {0x92, 0x3C, 0x40},
         0x403C82},
        {"controller 7",
         {0xB1, 0x07, 0x64},
         [](CMidiTrackEvent* e) {
             auto* control = static_cast<CMidiControlEvent*>(e);
             EXPECT_EQ(control->GetController(), 7);
             // Controllers 0..31 are the coarse halves of 14-bit values.
             EXPECT_EQ(control->GetValue(), 100 << 7);
         },
         {},
         0x6407B1},
        {"14-bit controller",
         {0xB0, 0x01, 0x40},
         [](CMidiTrackEvent* e) { EXPECT_EQ(static_cast<CMidiControlEvent*>(e)->GetValue(), 8192); },
         {},
         0x4001B0},
        {"controller 33 is 7-bit",
         {0xB0, 0x21, 0x40},
         [](CMidiTrackEvent* e) { EXPECT_EQ(static_cast<CMidiControlEvent*>(e)->GetValue(), 64); },
         {},
         0x4021B0},
        {"program change",
         {0xC5, 0x05},
         [](CMidiTrackEvent* e) { EXPECT_EQ(static_cast<CMidiProgramChange*>(e)->GetProgram(), 5); },
         {},
         0x05C5},
        {"channel pressure",
         {0xD0, 0x40},
         [](CMidiTrackEvent* e) { EXPECT_EQ(static_cast<CMidiChannelPressure*>(e)->GetPressure(), 64); },
         {},
         0x40D0},
        {"key pressure",
         {0xA1, 0x3C, 0x30},
         [](CMidiTrackEvent* e) {
             auto* pressure = static_cast<CMidiKeyPressure*>(e);
             EXPECT_EQ(pressure->GetKey(), 60);
             EXPECT_EQ(pressure->GetPressure(), 0x30);
         },
         {},
         0x303CA1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMidiTrackEvent* event = Read(c.in, c.system);
        ASSERT_NE(event, nullptr);
        // An ASSERT that fails inside the lambda leaves only the lambda; the loop still goes on to
        // compare the bytes and the word.
        c.check(event);
        // An empty out stands for "the same as in", so an entry cannot use it to expect that
        // nothing is written.
        EXPECT_EQ(Written(*event), c.out.empty() ? c.in : c.out);
        // Channel messages are packed with the status in the lowest byte: 93 3C 64 gives 0x643C93.
        // For a bend the low seven bits come first, so 7F 3F is 63 * 128 + 127 = 8191, less the
        // centre 8192 is -1. Entries with word 0 have nothing to send as a short message.
        EXPECT_EQ(event->GetMessage(1), c.word);
    }
    EXPECT_CONSISTENT(document.midi);
}

// Entries fail either because the declared length is too small for the kind or because the buffer
// ends early. Read drops a channel event before placing it and removes the others from the measure
// afterwards.
TEST_F(MidiEventBytes, ShortOrRefusedPayloadsFailTheRead) {
    const struct {
        const char* name;
        Bytes in;
    } cases[] = {
        {"smpte of declared length 4", {0xFF, 0x54, 0x04, 0x01, 0x02, 0x03, 0x04}},
        {"tempo of 2 bytes", {0xFF, 0x51, 0x02, 0x07, 0xA1}},
        {"time signature of 3 bytes", {0xFF, 0x58, 0x03, 0x04, 0x02, 0x18}},
        {"key signature of 1 byte", {0xFF, 0x59, 0x01, 0x02}},
        {"sequence number of 1 byte", {0xFF, 0x00, 0x01, 0x02}},
        {"meta data past the end", {0xFF, 0x7F, 0x05, 0x01}},
        {"system exclusive past the end", {0xF0, 0x04, 0x01, 0x02}},
        {"system common past the end", {0xF7, 0x03, 0xF2}},
        {"note without velocity", {0x90, 0x3C}},
        {"pitch bend without MSB", {0xE0, 0x00}},
        {"program change without program", {0xC0}},
        {"controller without value", {0xB0, 0x07}},
        {"key pressure without pressure", {0xA0, 0x3C}},
        {"channel pressure without pressure", {0xD0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.in, 0), nullptr);
    }
    // A text whose bytes run out is kept, empty.
    CMidiTrackEvent* text = Read({0xFF, 0x01, 0x05, 'a', 'b'}, 0);
    ASSERT_NE(text, nullptr);
    // Even the two bytes that are there, 'a' and 'b', are dropped; no partial text is kept.
    EXPECT_EQ(static_cast<CMidiMetaText*>(text)->GetText(), "");
    // A negative length is refused by every kind that reads a payload.
    CMidiFileBuffer none;
    CMidiMetaText negative(document.midi.NewObjectId(), 1);
    // Running out of bytes alone does not make a text refuse, as shown just above, so the failure
    // on this empty buffer comes from the length of -1.
    EXPECT_FALSE(negative.ReadData(-1, none));
    CMidiSysExEvent sysEx(document.midi.NewObjectId());
    EXPECT_FALSE(sysEx.ReadData(-1, none));
    // The refused events must have left nothing behind in the measure they were placed in.
    EXPECT_CONSISTENT(document.midi);
}

// Status 0x91 ties the note to second, so that instrument's transposition applies to what is
// written.
TEST_F(MidiEventBytes, NotesWriteTransposedKeysAndTheChosenVelocities) {
    auto* note = static_cast<CMidiNote*>(Read({0x91, 0x7E, 0x50}, 0));
    ASSERT_NE(note, nullptr);
    // 90 is 0x5A. Only the sounding velocity changes; the notated one stays at the 0x50 read from
    // the file, and the flag given to Written picks between them.
    note->SetSoundingVelocity(90, false);
    EXPECT_EQ(Written(*note, true), Bytes({0x91, 0x7E, 0x50}));
    EXPECT_EQ(Written(*note, false), Bytes({0x91, 0x7E, 0x5A}));
    // The instrument's transposition sounds in the file; the key stays within 0..127.
    second->SetTransposition(5);
    // 0x7E is 126, and 126 + 5 = 131 is limited to 127, 0x7F.
    EXPECT_EQ(Written(*note, true), Bytes({0x91, 0x7F, 0x50}));
    CMidiFileBuffer off;
    ASSERT_TRUE(note->WriteEndMessage(off, false));
    // The note-off must name the same transposed and limited key as the note-on, or the note would
    // keep sounding.
    EXPECT_EQ(Bytes(off.GetData(), off.GetData() + off.GetLength()), Bytes({0x81, 0x7F, 0x5A}));
    auto* pressure = static_cast<CMidiKeyPressure*>(Read({0xA1, 0x7E, 0x10}, 0));
    ASSERT_NE(pressure, nullptr);
    // Key pressure follows the transposition too, so it addresses the key that was written for the
    // note.
    EXPECT_EQ(Written(*pressure), Bytes({0xA1, 0x7F, 0x10}));
    // Back to no transposition, so the end marker below is expected with the plain key 0x7E.
    second->SetTransposition(0);

    // The end marker writes its note's note-off with the note-on velocity.
    note->SetReleaseVelocity(11, 11, false);
    // Giving the note a duration is what provides its end event. The release velocity 11 set
    // before must not show up in the bytes below, which carry 0x50 and 0x5A.
    Track(0)->SetNoteDuration(note, 100);
    ASSERT_NE(note->GetEndEvent(), nullptr);
    EXPECT_EQ(Written(*note->GetEndEvent(), true), Bytes({0x81, 0x7E, 0x50}));
    EXPECT_EQ(Written(*note->GetEndEvent(), false), Bytes({0x81, 0x7E, 0x5A}));
    EXPECT_CONSISTENT(document.midi);
}

TEST_F(MidiEventBytes, MutedVolumeAndFollowingProgramsAreWrittenAsTheySound) {
    auto* volume = static_cast<CMidiControlEvent*>(Read({0xB0, 0x07, 0x64}, 0));
    ASSERT_NE(volume, nullptr);
    first->SetMute(true);
    // Muting changes only what is written. The event keeps its own value, which is why 0x64
    // returns as soon as the mute is off.
    EXPECT_EQ(Written(*volume), Bytes({0xB0, 0x07, 0x00}));
    first->SetMute(false);
    EXPECT_EQ(Written(*volume), Bytes({0xB0, 0x07, 0x64}));

    auto* program = static_cast<CMidiProgramChange*>(Read({0xC0, 0x05}, 0));
    ASSERT_NE(program, nullptr);
    first->SetProgram(40);
    program->SetUpdatesInstrument(true);
    EXPECT_EQ(program->GetEffectiveProgram(), first->GetEffectiveProgram());
    // While the event follows its instrument, it writes the instrument's effective program. The
    // expectation asks the instrument instead of assuming the 40 set above.
    EXPECT_EQ(Written(*program), Bytes({0xC0, uint8_t(first->GetEffectiveProgram())}));
    EXPECT_EQ(program->GetDescription(),
              GetInstrumentName(program->GetEffectiveProgram(), document.instruments.GetNameSet()));
    EXPECT_FALSE(program->GetDescription().empty());
    program->SetUpdatesInstrument(false);
    // The program read from the file, 5, was kept all along and applies again once the event stops
    // following.
    EXPECT_EQ(Written(*program), Bytes({0xC0, 0x05}));
    // No name for a percussion instrument or without instrument.
    first->SetPercussion(true);
    EXPECT_EQ(program->GetDescription(), "");
    first->SetPercussion(false);
    CMidiProgramChange alone(document.midi.NewObjectId());
    EXPECT_EQ(alone.GetDescription(), "");
    EXPECT_EQ(alone.GetChannel(), -1);
}

TEST_F(MidiEventBytes, InstrumentNamesWriteTheirChannelPrefix) {
    auto* name = static_cast<CMidiInstrumentNameText*>(Read({0xFF, 0x04, 0x03, 'S', 'a', 'x'}, 0));
    ASSERT_NE(name, nullptr);
    // Read gives instruments to channel events only, so this name has none yet and is written
    // without a channel prefix.
    EXPECT_EQ(Written(*name), Bytes({0xFF, 0x04, 0x03, 'S', 'a', 'x'}));
    CMidiInstrument* drums = Channel(9);
    // The instrument has to be set before the text: SetText then passes the name on to it, as the
    // next check shows.
    name->SetInstrument(drums);
    name->SetText("Kit");
    EXPECT_EQ(drums->GetName(), "Kit");
    // Two events are written here: the prefix FF 20 01 09 for channel 9, then the name. The 0x00
    // between them is the second event's delta time, which a track needs in front of each event.
    EXPECT_EQ(Written(*name), Bytes({0xFF, 0x20, 0x01, 0x09, 0x00, 0xFF, 0x04, 0x03, 'K', 'i', 't'}));
    // The data of the event is the name, not the channel prefix before it.
    EXPECT_EQ(name->GetData(), Bytes({'K', 'i', 't'}));
}

TEST_F(MidiEventBytes, TextsKeepTheirBytesUntilEdited) {
    // Bytes that read as Windows-1252 but would also pass as another text go back exactly as read.
    auto* text = static_cast<CMidiMetaText*>(Read({0xFF, 0x01, 0x01, 0xE9}, 0));
    ASSERT_NE(text, nullptr);
    // A lone 0xE9 is not valid UTF-8, so it is taken as Windows-1252.
    EXPECT_EQ(text->GetText(), "\xC3\xA9");
    auto clone = text->Clone();
    // The clone has to carry the bytes as read, not just the decoded text, to write the same byte
    // again.
    EXPECT_EQ(Written(*clone), Bytes({0xFF, 0x01, 0x01, 0xE9}));
    // An edited text goes out in Windows-1252 when it fits, else in UTF-8, which the writer warns about.
    text->SetText("caf\xC3\xA9");
    EXPECT_EQ(Written(*text), Bytes({0xFF, 0x01, 0x04, 'c', 'a', 'f', 0xE9}));
    EXPECT_FALSE(text->UsesUtf8());
    text->SetText("\xE2\x86\x92");
    // This character, U+2192, has no place in Windows-1252, so its three UTF-8 bytes are written
    // as they are.
    EXPECT_EQ(Written(*text), Bytes({0xFF, 0x01, 0x03, 0xE2, 0x86, 0x92}));
    EXPECT_TRUE(text->UsesUtf8());
    text->SetText("plain");
    // The answer follows the current text; one edit that needed UTF-8 does not stick.
    EXPECT_FALSE(text->UsesUtf8());
}

// The events here stand alone, in no measure, so SetData and GetData must work without a system or
// an instrument.
TEST_F(MidiEventBytes, MetaDataGoesThroughTheFileForm) {
    CMidiTempo tempo(document.midi.NewObjectId());
    // A new tempo starts at 500000 microseconds per quarter note, 120 beats per minute.
    EXPECT_EQ(tempo.GetData(), Bytes({0x07, 0xA1, 0x20}));
    EXPECT_TRUE(tempo.SetData({0x0F, 0x42, 0x40}));
    EXPECT_EQ(tempo.GetTempo(), 1000000);
    // The same payload check as for a file applies: a tempo needs three bytes.
    EXPECT_FALSE(tempo.SetData({0x01}));
    CMidiMetaNumber number(document.midi.NewObjectId(), -1, 0);
    EXPECT_TRUE(number.SetData({0x01, 0x02}));
    EXPECT_EQ(number.GetNumber(), 258);
    EXPECT_EQ(number.GetData(), Bytes({0x01, 0x02}));
    CMidiMetaText text(document.midi.NewObjectId(), 6);
    EXPECT_TRUE(text.SetData({'c', 'u', 'e'}));
    EXPECT_EQ(text.GetText(), "cue");
    EXPECT_TRUE(text.SetData({}));
    EXPECT_EQ(text.GetText(), "");
    CMidiMetaEOT end(document.midi.NewObjectId());
    EXPECT_EQ(Written(end), Bytes({0xFF, 0x2F, 0x00}));
    EXPECT_TRUE(end.GetData().empty());
    // A system-common event's data leads with its kind.
    CMidiSysCommon common(document.midi.NewObjectId(), 0);
    EXPECT_TRUE(common.SetData({0xF3, 0x05}));
    EXPECT_EQ(common.GetKind(), 0xF3);
    EXPECT_EQ(common.GetDataBytes(), Bytes({0x05}));
    EXPECT_EQ(GetSysExKindName(0xF3), "Song Selection");
    EXPECT_EQ(GetSysExKindName(0xF4), "Simple");
    // The length 2 counts the kind byte 0xF3 as well as the one data byte.
    EXPECT_EQ(Written(common), Bytes({0xF7, 0x02, 0xF3, 0x05}));
    EXPECT_EQ(common.Clone()->GetStatus(1), 0xF3u);
}

// The slow tempo, 0x0F4240 = 1000000, is read into system 0 and the fast one, 0x03D090 = 250000,
// into system 2, so each has a known neighbour when passed backward.
TEST_F(MidiEventBytes, TempoAndSignatureWordsBackwardAndTimes) {
    CMidiTrackEvent* slow = Read({0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}, 0);
    CMidiTrackEvent* fast = Read({0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90}, 2);
    ASSERT_NE(slow, nullptr);
    ASSERT_NE(fast, nullptr);
    // Passed backward, a tempo sends the tempo in force before it; the first one has none before it.
    EXPECT_EQ(fast->GetMessage(-1), 0x890F4240u);
    EXPECT_EQ(slow->GetMessage(-1), 0x890F4240u);
    EXPECT_EQ(fast->GetMessage(0), 0x8903D090u);

    auto* tempo = static_cast<CMidiTempo*>(fast);
    tempo->SetBpm(61);
    // The division drops the remainder: 60000000 / 61 is stored as 983606.
    EXPECT_EQ(tempo->GetTempo(), 60000000 / 61);
    tempo->SetBpm(0);
    // Zero beats per minute has no quotient, so the tempo becomes the smallest allowed value.
    EXPECT_EQ(tempo->GetTempo(), CMidiTempo::kMinTempo);
    // A tempo beyond three bytes is written as the largest one the file can hold.
    tempo->SetTempo(0x7FFFFFFF);
    // Only the written form is limited, to 0xFFFFFF = 16777215, the largest number three bytes can
    // hold.
    EXPECT_EQ(Written(*tempo), Bytes({0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF}));
    // A tempo of 0 in a file is accepted but raised to 1, as the low bytes of the word show.
    EXPECT_EQ(Read({0xFF, 0x51, 0x03, 0x00, 0x00, 0x00}, 1)->GetMessage(1), 0x89000001u);

    // The fixture's systems 2 and 3 hold the only signature events, 3/4 and 6/8: passed backward, the 6/8
    // sends the 3/4 and the 3/4, with none before it, its own word.
    CMidiTimeSignature* threeFour = part->GetSystem(2)->GetTimeSignatureEvent();
    CMidiTimeSignature* sixEight = part->GetSystem(3)->GetTimeSignatureEvent();
    ASSERT_NE(threeFour, nullptr);
    ASSERT_NE(sixEight, nullptr);
    EXPECT_EQ(threeFour->GetMessage(0), 0x93030200u);
    EXPECT_EQ(sixEight->GetMessage(0), 0x93060300u);
    EXPECT_EQ(sixEight->GetMessage(-1), 0x93030200u);
    EXPECT_EQ(threeFour->GetMessage(-1), 0x93030200u);
    // A time signature always sits at its system's start.
    threeFour->SetTimes(100, 50);
    // The times 100 and 50 are both ignored, since a meter applies to its whole system.
    EXPECT_EQ(threeFour->GetTimeInMeasure(), 0);
    EXPECT_EQ(threeFour->GetNotatedTimeInMeasure(), 0);
    CMidiTimeSignature detached(document.midi.NewObjectId());
    // Without a measure the event falls back to 4/4: numerator 4 and denominator power 2.
    EXPECT_EQ(detached.GetMessage(1), 0x93040200u);
    // The power is rounded down: 6 lies between 4 and 8, so it gives 2.
    EXPECT_EQ(CMidiTimeSignature::DenominatorPower(6), 2);
    EXPECT_EQ(CMidiTimeSignature::DenominatorPower(1), 0);
    EXPECT_CONSISTENT(document.midi);
}

TEST_F(MidiEventBytes, ReadTimeSignaturesShapeTheirSystemOrAreIgnored) {
    // Repeating the previous system's meter: the system holds the same values and the event read stays.
    CMidiTrackEvent* repeated = Read({0xFF, 0x58, 0x04, 0x04, 0x02, 0x78, 0x08}, 1);
    ASSERT_NE(repeated, nullptr);
    // The event stays where it was placed even though the meter it brings, 4/4, changes nothing.
    EXPECT_EQ(repeated->GetMeasure(), Measure(0, 1));
    EXPECT_EQ(part->GetSystem(1)->GetNumerator(), 4);
    // A numerator of 0 or a denominator power above 6 leaves the meter in force.
    for (const Bytes& bad :
         {Bytes{0xFF, 0x58, 0x04, 0x00, 0x02, 0x18, 0x08}, Bytes{0xFF, 0x58, 0x04, 0x05, 0x07, 0x18, 0x08}}) {
        // Unlike a payload that is too short, bad values do not make the read fail. The meter is
        // ignored as a whole: 5 over 2^7 = 128 does not even bring in its numerator.
        ASSERT_NE(Read(bad, 2), nullptr);
        EXPECT_EQ(part->GetSystem(2)->GetNumerator(), 3);
        EXPECT_EQ(part->GetSystem(2)->GetDenominator(), 4);
    }
    CMidiTrackEvent* twoTwo = Read({0xFF, 0x58, 0x04, 0x02, 0x01, 0x18, 0x08}, 2);
    ASSERT_NE(twoTwo, nullptr);
    EXPECT_EQ(part->GetSystem(2)->GetNumerator(), 2);
    // The power 0x01 gives the denominator 2, so valid values do replace the system's 3/4, along
    // with its clocks per click, 0x18 = 24.
    EXPECT_EQ(part->GetSystem(2)->GetDenominator(), 2);
    EXPECT_EQ(part->GetSystem(2)->GetClocksPerClick(), 24);
}

} // namespace
