// The standard MIDI file reader over byte arrays written in the tests from the file format's tables: the
// header and track chunks, running status, note pairing, 14-bit controllers, instruments per channel and
// program, placement into systems, the RIFF wrapper, and every failure with its text and position.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "MidiFileBytes.h"
#include "midi/files/MidiFileReader.h"
#include "midi/model/MidiChannelEvents.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiInstrumentList.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiSysExEvents.h"
#include "platform/StringTable.h"

namespace {

using namespace midifile;

// What one read leaves behind, copied out because the reader lives only inside ReadInto. The flag
// and the text are kept apart: a read can succeed and still carry a text, and a refused one can
// carry an empty text.
struct SReadResult {
    bool ok = false;
    std::string error;
    int32_t offset = 0;
};

// Reads from memory through the overload that takes bytes and a size, so the path stays empty. The
// text and position are taken after Read returns, whether it succeeded or not, since the failure
// tests compare both.
SReadResult ReadInto(CMidi& midi, const Bytes& bytes) {
    CMidiFileReader reader("");
    SReadResult result;
    result.ok = reader.Read(&midi, bytes.data(), int32_t(bytes.size()));
    result.error = reader.GetErrorText();
    result.offset = reader.GetOffset();
    return result;
}

// Every event of a track in time order, with its absolute tick.
std::vector<CMidiTrackEvent*> EventsOf(const CMidiTrack* track) {
    // Walks the measures by index and the events by their index in the measure. Nothing is sorted
    // here, so the order is the one the model keeps. The pointers are borrowed from the track:
    // collect them again after another read into the same sequence, which replaces its parts.
    std::vector<CMidiTrackEvent*> events;
    for (int m = 0; m < track->GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track->GetMeasure(m);
        for (int e = 0; e < measure->GetEventCount(); ++e)
            events.push_back(measure->GetEvent(e));
    }
    return events;
}

// Filters EventsOf by dynamic type and keeps its order. An event of a class derived from T matches
// as well.
template <typename T> std::vector<T*> EventsOfKind(const CMidiTrack* track) {
    std::vector<T*> found;
    for (CMidiTrackEvent* event : EventsOf(track)) {
        if (auto* typed = dynamic_cast<T*>(event))
            found.push_back(typed);
    }
    return found;
}

// Notes that start a tie chain (continuations are pieces of their head).
std::vector<CMidiNote*> HeadNotes(const CMidiTrack* track) {
    std::vector<CMidiNote*> heads;
    for (CMidiNote* note : EventsOfKind<CMidiNote>(track)) {
        // A piece with a predecessor is skipped, so a note split into tied pieces counts once.
        // Tests that need the length of the whole chain ask the head for GetTiedDuration rather
        // than GetDuration.
        if (!note->GetTiedFrom())
            heads.push_back(note);
    }
    return heads;
}

// A readable summary of a sequence, to compare two reads.
std::string Dump(const CMidi& midi) {
    // The resolution comes first because ticks mean nothing without it. Each event then gives its
    // track index, tick, status and subtype, and a note adds key and duration. Velocities, tempo
    // values and program numbers are not written, so equal dumps say nothing about those.
    std::string text = "tpq " + std::to_string(midi.GetResolution()) + "\n";
    for (int p = 0; p < midi.GetPartCount(); ++p) {
        const CMidiPart* part = midi.GetPart(p);
        text += "part systems " + std::to_string(part->GetSystemCount()) + "\n";
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            for (CMidiTrackEvent* event : EventsOf(part->GetTrack(t))) {
                text += std::to_string(t) + " " + std::to_string(event->GetTime()) + " " +
                        std::to_string(event->GetStatusValue()) + " " + std::to_string(event->GetSubType());
                if (auto* note = dynamic_cast<CMidiNote*>(event))
                    text += " key " + std::to_string(note->GetKey()) + " d " +
                            std::to_string(note->GetDuration());
                text += "\n";
            }
        }
    }
    return text;
}

// The 13 bytes are an 8-byte chunk header, one little-endian word and a single leftover byte, so
// each kind of read is tried both with enough data and with too little.
TEST(MidiFileBufferReading, ChunkHeadersAndLittleEndianWords) {
    const Bytes bytes = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0x78, 0x56, 0x34, 0x12, 0xAA};
    CMidiFileBuffer buffer(int32_t(bytes.size()), bytes.data());
    uint32_t length = 0;
    // A tag that does not match must leave the cursor at the start of the chunk; the successful
    // read of "MThd" two steps later depends on it.
    EXPECT_FALSE(buffer.ReadChunkHeader("MTrk", length));
    EXPECT_EQ(buffer.GetCursor(), 0);
    ASSERT_TRUE(buffer.ReadChunkHeader("MThd", length));
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(buffer.GetCursor(), 8);
    EXPECT_FALSE(buffer.ReadChunkHeader("MThd", length)); // fewer than 8 bytes left
    // The refused header before this left the cursor at 8, so the word comes from bytes 8 to 11:
    // 78 56 34 12, lowest byte first, gives 0x12345678.
    EXPECT_EQ(buffer.ReadLE32(), 0x12345678u);
    EXPECT_EQ(buffer.ReadLE32(), 0u); // one byte left: nothing read
    EXPECT_EQ(buffer.GetCursor(), 12);

    // Loading a path that does not exist answers false and leaves the buffer empty.
    CMidiFileBuffer missing(
        (std::filesystem::temp_directory_path() / "quillora-no-such-buffer.mid").string());
    EXPECT_FALSE(missing.Load());
    EXPECT_EQ(missing.GetLength(), 0);
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own empty
// document. Reads within one test share it, which some tests use to check what a second read does
// to the first one's result.
class MidiFileReaderTest : public ::testing::Test {
protected:
    CReaderDocument document;
    // Refers into document, so it has to stay declared after it: members are initialised in
    // declaration order.
    CMidi& midi = document.midi;
};

// The expected offsets follow from the layout Smf writes: the header chunk takes 14 bytes and a
// track's tag and length 8 more, so the first track body starts at offset 22.
TEST_F(MidiFileReaderTest, DamagedFilesFailWithTheirTextAtTheBytesReached) {
    const Bytes header = Smf(1, 96, {});
    // Adds no end of track, so the body stops exactly where a case wants the data to run out.
    auto withTrack = [](const Bytes& body) { return Smf(1, 96, {body}); };
    Bytes notMtrk = Smf(1, 96, {Track({})});
    // The first chunk tag starts at offset 14, so this turns "MTrk" into "MTrX" and leaves the
    // length and body intact.
    notMtrk[14 + 3] = 'X';
    Bytes headerZero;
    AppendTag(headerZero, "MThd");
    AppendBE32(headerZero, 0);
    // The offset is the reader's position when it gave up. A data byte without a status is
    // reported at 23, just after the one-byte delta at 22. A meta event claiming 5 bytes with 2
    // left stops at 26, where its data begins. A note with one data byte missing stops at 24,
    // before the byte that is there. A cut delta time stops at 27, the end of the file, because
    // its bytes are consumed as they are read.
    struct SCase {
        const char* name;
        Bytes bytes;
        uint32_t text;
        int32_t offset;
    } cases[] = {
        {"missing chunk", Smf(1, 96, {}, 1), 310, 14},
        {"wrong chunk tag", notMtrk, 310, 14},
        {"header length 0", headerZero, 24674, 8},
        {"division 0", Smf(1, 0, {Track({})}), 24674, 14},
        {"data byte first", withTrack({0x00, 0x3C, 0x64}), 311, 23},
        {"meta past the end", withTrack({0x00, 0xFF, 0x01, 0x05, 'a', 'b'}), 312, 26},
        {"note data cut", withTrack({0x00, 0x90, 0x3C}), 312, 24},
        {"delta cut", withTrack({0x00, 0x90, 0x3C, 0x40, 0x81}), 312, 27},
    };
    (void)header;
    // The cases run on the same sequence, and after each one it must hold no part, even where the
    // header was accepted and the failure came inside the track.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SReadResult result = ReadInto(midi, c.bytes);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, LoadString(c.text));
        EXPECT_EQ(result.offset, c.offset);
        EXPECT_EQ(midi.GetPartCount(), 0);
    }
    // Every status byte that is neither a channel message, a system-exclusive nor a meta event.
    for (int status = 0xF1; status <= 0xFE; ++status) {
        // 0xF7 introduces a system-exclusive event of its own, so it is left out; 0xF0 and 0xFF
        // lie outside the loop's range. That leaves 13 values to be refused.
        if (status == 0xF7)
            continue;
        SCOPED_TRACE(status);
        const SReadResult result = ReadInto(midi, withTrack({0x00, uint8_t(status), 0x00}));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, LoadString(311));
        // The position stays on the status byte itself, after the delta at 22, and not on the byte
        // behind it.
        EXPECT_EQ(result.offset, 23);
    }
}

// A first good read gives the sequence one part, so the later checks can tell "left alone" from
// "emptied".
TEST_F(MidiFileReaderTest, MissingOrTooShortFileLeavesTheSequenceUntouched) {
    ASSERT_TRUE(ReadInto(midi, Smf(1, 96, {Track({})})).ok);
    ASSERT_EQ(midi.GetPartCount(), 1);
    // One byte short of a chunk header. It is refused with the same text as a file that cannot be
    // opened, and before the existing part is touched.
    const Bytes seven = {'M', 'T', 'h', 'd', 0, 0, 0};
    SReadResult result = ReadInto(midi, seven);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, LoadString(24668));
    EXPECT_EQ(midi.GetPartCount(), 1);

    // With a path and no bytes, Read loads the file itself, so the missing file shows up in Read
    // and not in the constructor.
    CMidiFileReader missing((std::filesystem::temp_directory_path() / "quillora-no-such-file.mid").string());
    EXPECT_FALSE(missing.Read(&midi));
    EXPECT_EQ(missing.GetErrorText(), LoadString(24668));
    EXPECT_EQ(midi.GetPartCount(), 1);

    // A RIFF file without "RMID" form is refused without a text.
    Bytes riff;
    AppendTag(riff, "RIFF");
    Append(riff, {4, 0, 0, 0});
    AppendTag(riff, "WAVE");
    result = ReadInto(midi, riff);
    EXPECT_FALSE(result.ok);
    // A failure with an empty text: callers have to test the result of Read and cannot rely on the
    // text to learn that it failed.
    EXPECT_EQ(result.error, "");
}

TEST_F(MidiFileReaderTest, ReadsAFileFromItsPath) {
    // The delta 0x83 0x60 is (3 << 7) | 0x60 = 480 ticks, one quarter note at this division. The
    // note ends with a real note-off, so its release velocity 0x40 comes from the file.
    const Bytes bytes = Smf(1, 480, {Track({0x00, 0x90, 0x3C, 0x64, 0x83, 0x60, 0x80, 0x3C, 0x40})});
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "quillora-reader-test.mid";
    {
        // Binary mode keeps the bytes as they are on platforms that translate line ends. The
        // enclosing block closes the stream, so everything is written before the reader opens the
        // file.
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    CMidiFileReader reader(path.string());
    ASSERT_TRUE(reader.Read(&midi));
    std::filesystem::remove(path);
    ASSERT_EQ(midi.GetPartCount(), 1);
    EXPECT_EQ(midi.GetResolution(), 480);
    const std::vector<CMidiNote*> notes = HeadNotes(midi.GetPart(0)->GetTrack(0));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->GetTiedDuration(), 480);
    EXPECT_EQ(notes[0]->GetReleaseVelocity(), 0x40);
}

// The second track's delta is 0xFFFFFFFF, beyond what a signed 32-bit tick can hold. The third's
// is 0x0FFFFFFF = 268435455 ticks, which at 384 ticks per 4/4 system would need about 699,000
// systems.
TEST_F(MidiFileReaderTest, TrackWhoseTimeRunsAwayIsDroppedAndTheOthersRead) {
    const Bytes bytes = Smf(1, 96,
                            {Track({0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40}),
                             Track({0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 0x3E, 0x64}),
                             // Reachable ticks, but more systems than a part may have.
                             Track({0x00, 0x90, 0x40, 0x64, 0xFF, 0xFF, 0xFF, 0x7F, 0x80, 0x40, 0x40})});
    const SReadResult result = ReadInto(midi, bytes);
    EXPECT_TRUE(result.ok);
    // Dropping a track does not fail the read: the result is true and the text acts as a warning.
    EXPECT_EQ(result.error, LoadString(316));
    const CMidiPart* part = midi.GetPart(0);
    // A dropped track still takes up its index, so the tracks after it keep the numbers they have
    // in the file.
    ASSERT_EQ(part->GetTrackCount(), 3);
    ASSERT_EQ(HeadNotes(part->GetTrack(0)).size(), 1u);
    EXPECT_EQ(HeadNotes(part->GetTrack(0))[0]->GetTiedDuration(), 96);
    EXPECT_TRUE(HeadNotes(part->GetTrack(1)).empty());
    // The runaway note appended nothing.
    EXPECT_LT(part->GetSystemCount(), 4);
}

TEST_F(MidiFileReaderTest, HeaderVariants) {
    // No tracks: success without parts.
    SReadResult result = ReadInto(midi, Smf(1, 96, {}));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(midi.GetPartCount(), 0);

    // A longer header is skipped by its length; a division with the top bit set is a plain tick count.
    Bytes longer;
    AppendTag(longer, "MThd");
    AppendBE32(longer, 8);
    // Format 1, one track and division 0x8078 fill the first six bytes. 0xAA 0xBB are the two the
    // reader has to step over by the stated length; otherwise it would look for "MTrk" two bytes
    // too early.
    Append(longer, {0, 1, 0, 1, 0x80, 0x78, 0xAA, 0xBB});
    AppendTag(longer, "MTrk");
    AppendBE32(longer, 4);
    Append(longer, kEndOfTrack);
    result = ReadInto(midi, longer);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(midi.GetPartCount(), 1);
    // The value is 32888, so it must be kept unsigned: as a signed 16-bit number it would be
    // negative.
    EXPECT_EQ(midi.GetResolution(), 0x8078);
}

// After the empty text event the bytes 0x00 0x3E 0x64 hold a delta and two data bytes but no
// status, so they make a note only if 0x90 is still remembered. The standard lets a meta event
// cancel running status; this reader keeps it.
TEST_F(MidiFileReaderTest, RunningStatusCarriesAcrossAMetaEvent) {
    ASSERT_TRUE(ReadInto(midi, Smf(1, 96,
                                   {Track({0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x3E, 0x64},
                                          false)}))
                    .ok);
    const CMidiTrack* track = midi.GetPart(0)->GetTrack(0);
    const std::vector<CMidiNote*> notes = EventsOfKind<CMidiNote>(track);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0]->GetKey(), 0x3C);
    EXPECT_EQ(notes[1]->GetKey(), 0x3E);
    const std::vector<CMidiMetaText*> texts = EventsOfKind<CMidiMetaText>(track);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->GetText(), "");
    // Without end of track the notes stay open: duration 0.
    EXPECT_EQ(notes[0]->GetDuration(), 0);
}

TEST_F(MidiFileReaderTest, NoteOffsPairWithTheLatestOpenNoteOfTheirKey) {
    // On 60 at 0 (vel 100), on 60 at 10 (vel 90), on-with-velocity-0 at 20, off at 30 (release 33), on 62 at
    // 40 (vel 70) left open until the end of track at 200.
    ASSERT_TRUE(
        ReadInto(midi, Smf(1, 96,
                           {Track({0x00, 0x90, 60, 100, 10,   0x90, 60, 90,   10,   0x90, 60,   0,   10,
                                   0x80, 60,   33, 10,  0x90, 62,   70, 0x81, 0x20, 0xFF, 0x2F, 0x00},
                                  false)}))
            .ok);
    // The note-off at 20 closes the note started at 10, the latest one open, and the one at 30 is
    // left for the note started at 0. Pairing with the oldest instead would give two notes of 20
    // ticks each.
    const std::vector<CMidiNote*> notes = HeadNotes(midi.GetPart(0)->GetTrack(0));
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0]->GetTime(), 0);
    EXPECT_EQ(notes[0]->GetTiedDuration(), 30);
    EXPECT_EQ(notes[0]->GetReleaseVelocity(), 33);
    EXPECT_EQ(notes[1]->GetTime(), 10);
    EXPECT_EQ(notes[1]->GetTiedDuration(), 10);
    // A note-on of velocity 0 carries no release velocity, so the note gets 64.
    EXPECT_EQ(notes[1]->GetReleaseVelocity(), 64);
    EXPECT_EQ(notes[2]->GetTime(), 40);
    // The delta 0x81 0x20 is 160, which puts the end of track at 200; it closes the open note with
    // 200 - 40 = 160 ticks. No note-off supplied a release velocity, so the note repeats its own
    // velocity, 70.
    EXPECT_EQ(notes[2]->GetTiedDuration(), 160);
    EXPECT_EQ(notes[2]->GetReleaseVelocity(), 70);
    ASSERT_NE(midi.GetPart(0)->GetTrack(0)->GetEndOfTrack(), nullptr);
    EXPECT_EQ(midi.GetPart(0)->GetTrack(0)->GetEndOfTrack()->GetTime(), 200);
}

// Controller 39 is the fine half of controller 7 (7 + 32). Four messages give three events,
// because the pair on channel 0 becomes one.
TEST_F(MidiFileReaderTest, FineControllerAtTheSameTickJoinsItsCoarseHalf) {
    ASSERT_TRUE(ReadInto(midi, Smf(1, 96,
                                   {Track({0x00, 0xB0, 7, 0x40, 0x00, 0xB0, 39, 0x21,
                                           // Channel 1: a tick between the halves keeps them apart.
                                           0x00, 0xB1, 7, 0x40, 0x01, 0xB1, 39, 0x21})}))
                    .ok);
    const std::vector<CMidiControlEvent*> controls =
        EventsOfKind<CMidiControlEvent>(midi.GetPart(0)->GetTrack(0));
    ASSERT_EQ(controls.size(), 3u);
    EXPECT_EQ(controls[0]->GetController(), 7);
    // The coarse half fills the upper seven bits: 0x40 << 7 is 8192, and the fine half 0x21 adds
    // 33, giving 8225.
    EXPECT_EQ(controls[0]->GetValue(), (0x40 << 7) | 0x21);
    EXPECT_EQ(controls[1]->GetController(), 7);
    EXPECT_EQ(controls[1]->GetValue(), 0x40 << 7);
    EXPECT_EQ(controls[2]->GetController(), 39);
    // A fine half that finds no partner at its tick stays an event of controller 39 with its plain
    // 7-bit value. It is not shifted the way a lone coarse value is.
    EXPECT_EQ(controls[2]->GetValue(), 0x21);
}

TEST_F(MidiFileReaderTest, FormatsGiveTracksAndParts) {
    const std::vector<Bytes> three = {Track({}), Track({0x00, 0x90, 60, 64}), Track({0x00, 0x91, 62, 64})};
    // Format 1 puts all three tracks in one part and makes the first its conductor, even though
    // that track holds nothing but its end of track.
    ASSERT_TRUE(ReadInto(midi, Smf(1, 96, three)).ok);
    EXPECT_EQ(midi.GetPartCount(), 1);
    EXPECT_EQ(midi.GetPart(0)->GetTrackCount(), 3);
    EXPECT_TRUE(midi.GetPart(0)->GetTrack(0)->IsConductor());
    EXPECT_FALSE(midi.GetPart(0)->GetTrack(1)->IsConductor());
    EXPECT_EQ(midi.GetFileFormat(), 1);
    EXPECT_TRUE(midi.IsPrepared());

    // Format 2 gives each track a part of its own. The count is 3 and not 4 because this read
    // replaces the part left by the one before.
    ASSERT_TRUE(ReadInto(midi, Smf(2, 96, three)).ok);
    ASSERT_EQ(midi.GetPartCount(), 3);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(midi.GetPart(p)->GetTrackCount(), 1);
    EXPECT_EQ(EventsOfKind<CMidiNote>(midi.GetPart(1)->GetTrack(0))[0]->GetKey(), 60);
    EXPECT_EQ(EventsOfKind<CMidiNote>(midi.GetPart(2)->GetTrack(0))[0]->GetKey(), 62);

    ASSERT_TRUE(ReadInto(midi, Smf(0, 96, {Track({0x00, 0x90, 60, 64})})).ok);
    EXPECT_EQ(midi.GetFileFormat(), 0);
    EXPECT_FALSE(midi.IsPrepared());
}

TEST_F(MidiFileReaderTest, TimeSignatureLateInASystemMovesToTheNextOne) {
    // 4/4 at 96 ticks per quarter: systems of 384 ticks. A 3/4 at tick 3 stays at offset 3; a 2/4 at three
    // quarters of the (now 288-tick) system goes to the start of the next one.
    ASSERT_TRUE(ReadInto(midi, Smf(1, 96, {Track({0x03, 0xFF, 0x58, 0x04, 3,  2, 24,   8,    0x81, 0x55, 0xFF,
                                                  0x58, 0x04, 2,    2,    24, 8, 0x00, 0x90, 60,   64})}))
                    .ok);
    const CMidiPart* part = midi.GetPart(0);
    const std::vector<CMidiTimeSignature*> signatures = EventsOfKind<CMidiTimeSignature>(part->GetTrack(0));
    // The second delta 0x81 0x55 is 213, so the 2/4 stands at tick 3 + 213 = 216, three quarters
    // of 288. Both signatures are kept, the second one at another place than in the file.
    ASSERT_EQ(signatures.size(), 2u);
    EXPECT_EQ(signatures[0]->GetSystem(), part->GetSystem(0));
    EXPECT_EQ(signatures[0]->GetTimeInMeasure(), 3);
    EXPECT_EQ(part->GetSystem(0)->GetNumerator(), 3);
    EXPECT_EQ(signatures[1]->GetSystem(), part->GetSystem(1));
    EXPECT_EQ(signatures[1]->GetTimeInMeasure(), 0);
    EXPECT_EQ(part->GetSystem(1)->GetNumerator(), 2);
    // The 3/4 at tick 3 shortens the whole first system to 288 ticks, so the next one starts there
    // and not at 384.
    EXPECT_EQ(part->GetSystem(1)->GetStartTick(), 288);

    // A numerator of 0 or a denominator power above 6 leaves the meter in force.
    ASSERT_TRUE(
        ReadInto(
            midi,
            Smf(1, 96, {Track({0x00, 0xFF, 0x58, 0x04, 0, 2, 24, 8, 0x00, 0xFF, 0x58, 0x04, 3, 7, 24, 8})}))
            .ok);
    // The sequence was read anew, so the meter in force is the 4/4 a part starts with, not the 3/4
    // or 2/4 of the previous file.
    EXPECT_EQ(midi.GetPart(0)->GetSystem(0)->GetNumerator(), 4);
    EXPECT_EQ(midi.GetPart(0)->GetSystem(0)->GetDenominator(), 4);
}

TEST_F(MidiFileReaderTest, RmidFileReadsAsThePlainFileInside) {
    const Bytes plain = Smf(1, 96,
                            {Track({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}),
                             Track({0x00, 0xC0, 5, 0x00, 0x90, 60, 64, 0x60, 0x80, 60, 64})});
    ASSERT_TRUE(ReadInto(midi, plain).ok);
    // Taken as text now, because the next read replaces the events it describes.
    const std::string expected = Dump(midi);

    Bytes riff;
    AppendTag(riff, "RIFF");
    // The RIFF size counts what follows it: 4 bytes of form type, 8 of the "data" chunk's tag and
    // length, and the 56-byte file, 68 in all. RIFF lengths are little-endian, while those of the
    // MIDI file inside stay big-endian.
    const uint32_t size = uint32_t(4 + 8 + plain.size());
    Append(riff, {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)});
    AppendTag(riff, "RMID");
    AppendTag(riff, "data");
    // The upper two length bytes can be written as 0 because the file inside is far below 65536
    // bytes.
    Append(riff, {uint8_t(plain.size()), uint8_t(plain.size() >> 8), 0, 0});
    Append(riff, plain);
    ASSERT_TRUE(ReadInto(midi, riff).ok);
    EXPECT_EQ(Dump(midi), expected);
}

TEST_F(MidiFileReaderTest, InstrumentNameLinksToTheChannelTheTrackAddressed) {
    ASSERT_TRUE(ReadInto(midi, Smf(1, 96,
                                   {Track({0x00, 0xFF, 0x04, 0x03, 'O', 'n', 'e', 0x00, 0x93, 60, 64, 0x00,
                                           0xFF, 0x04, 0x03, 'T', 'w', 'o'})}))
                    .ok);
    const std::vector<CMidiInstrumentNameText*> names =
        EventsOfKind<CMidiInstrumentNameText>(midi.GetPart(0)->GetTrack(0));
    ASSERT_EQ(names.size(), 2u);
    // When the first name is read the track has not yet addressed a channel, so there is nothing
    // to link it to and it stays plain text. The note on 0x93 then sets channel 3 for the second
    // name.
    EXPECT_EQ(names[0]->GetInstrument(), nullptr);
    EXPECT_EQ(names[0]->GetText(), "One");
    ASSERT_NE(names[1]->GetInstrument(), nullptr);
    EXPECT_EQ(names[1]->GetInstrument()->GetChannel(), 3);
    EXPECT_EQ(names[1]->GetText(), "Two");
    EXPECT_EQ(EventsOfKind<CMidiNote>(midi.GetPart(0)->GetTrack(0))[0]->GetInstrument(),
              names[1]->GetInstrument());
}

TEST_F(MidiFileReaderTest, ProgramChangeToAnotherProgramGivesTheChannelANewInstrument) {
    ASSERT_TRUE(ReadInto(midi, Smf(1, 96,
                                   {Track({0x00, 0x90, 60, 64, 0x00, 0xC0, 0x00, 0x00, 0xC0, 0x18, 0x00, 0x90,
                                           62, 64, 0x00, 0x99, 36, 100})}))
                    .ok);
    const CMidiTrack* track = midi.GetPart(0)->GetTrack(0);
    const std::vector<CMidiNote*> notes = EventsOfKind<CMidiNote>(track);
    const std::vector<CMidiProgramChange*> changes = EventsOfKind<CMidiProgramChange>(track);
    // The first note comes before any program change and still gets an instrument, whose program
    // is 0; that is why the change to program 0 finds it already fitting.
    ASSERT_EQ(notes.size(), 3u);
    ASSERT_EQ(changes.size(), 2u);
    // The same program keeps the instrument; program 24 makes a new one, which later notes use.
    EXPECT_EQ(changes[0]->GetInstrument(), notes[0]->GetInstrument());
    EXPECT_NE(changes[1]->GetInstrument(), notes[0]->GetInstrument());
    EXPECT_EQ(changes[1]->GetInstrument()->GetProgram(), 0x18);
    EXPECT_TRUE(changes[1]->FollowsInstrument());
    // All these events stand at tick 0, so the note after the second change is looked up by its
    // key instead of by its index.
    const CMidiNote* second = notes[0]->GetKey() == 62   ? notes[0]
                              : notes[1]->GetKey() == 62 ? notes[1]
                                                         : notes[2];
    EXPECT_EQ(second->GetInstrument(), changes[1]->GetInstrument());
    for (const CMidiNote* note : notes) {
        const CMidiInstrument* instrument = note->GetInstrument();
        ASSERT_NE(instrument, nullptr);
        // Each instrument made while reading is tied to its channel, and it is a percussion one
        // exactly when that channel is 9 counted from 0, here the one of the note on 0x99.
        EXPECT_TRUE(instrument->IsChannelLocked());
        EXPECT_EQ(instrument->IsPercussion(), instrument->GetChannel() == 9);
    }
}

TEST_F(MidiFileReaderTest, EveryTruncationReadsOrFailsWithOneOfTheTexts) {
    const Bytes whole = FixtureFile();
    ASSERT_TRUE(ReadInto(midi, whole).ok);
    // The empty text is allowed because some cuts can still read successfully, and a clean read
    // leaves no text.
    std::vector<std::string> texts = {""};
    for (uint32_t id : {310u, 311u, 312u, 316u, 24668u, 24674u})
        texts.push_back(LoadString(id));
    // Runs from no bytes up to and including the whole file, so each point inside the header, the
    // chunk headers and the events is cut once.
    for (size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        // A new document for each length, so the part count of 0 after a failure speaks for this
        // read and not for an earlier one.
        CReaderDocument fresh;
        // A copy of exactly this many bytes, not a shorter size over the whole array: a read past
        // the end would then leave the vector's contents, where a memory checker can notice it.
        const Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        const SReadResult result = ReadInto(fresh.midi, cut);
        EXPECT_NE(std::find(texts.begin(), texts.end(), result.error), texts.end()) << result.error;
        if (!result.ok) {
            EXPECT_EQ(fresh.midi.GetPartCount(), 0);
            EXPECT_LE(result.offset, int32_t(length));
        }
    }
}

// The fuzz target's seeds are whole files of every kind the reader takes: each reads without a failure text.
TEST_F(MidiFileReaderTest, FuzzSeedsReadCleanly) {
    namespace fs = std::filesystem;
    // Goes two levels up from the test data directory, which the build passes in as a macro.
    // lexically_normal folds the ".." steps as text without looking at the disk.
    const fs::path corpus =
        (fs::path(QUILLORA_TEST_DATA) / ".." / ".." / "fuzz" / "corpus" / "midifile").lexically_normal();
    int files = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(corpus)) {
        SCOPED_TRACE(entry.path().string());
        CReaderDocument fresh;
        CMidiFileReader reader(entry.path().string());
        // Each entry is taken for a MIDI file, so the directory must hold nothing else. An empty
        // text is required too, which also rules out a read that succeeds with a dropped track.
        EXPECT_TRUE(reader.Read(&fresh.midi));
        EXPECT_EQ(reader.GetErrorText(), "");
        ++files;
    }
    // Without a minimum count, an empty directory would pass with nothing checked.
    EXPECT_GE(files, 8);
}

// python3-mido writes a file (format 1, two tracks, a tempo change, a program change, a controller and a
// pitch bend); the reader gives back the values it put there.
TEST_F(MidiFileReaderTest, ReadsAFileWrittenByMido) {
    // The Debian package installs mido for the system interpreter, which may not be the first python3 on
    // the path.
    std::string python;
    for (const char* candidate : {"python3", "/usr/bin/python3"}) {
        // The exit status of the import tells whether this interpreter has the module, and the
        // output is thrown away. The first candidate that works is used for the script as well.
        if (std::system((std::string(candidate) + " -c 'import mido' >/dev/null 2>&1").c_str()) == 0) {
            python = candidate;
            break;
        }
    }
    // The module is optional on a test machine, so its absence skips the test and does not fail
    // it.
    if (python.empty())
        GTEST_SKIP() << "python3-mido is not installed";
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "quillora-mido-reader.mid";
    const std::string script =
        "import mido\n"
        "f = mido.MidiFile(type=1, ticks_per_beat=240)\n"
        "a = mido.MidiTrack(); f.tracks.append(a)\n"
        "a.append(mido.MetaMessage('set_tempo', tempo=600000, time=0))\n"
        "a.append(mido.MetaMessage('set_tempo', tempo=400000, time=960))\n"
        "b = mido.MidiTrack(); f.tracks.append(b)\n"
        "b.append(mido.Message('program_change', channel=2, program=40, time=0))\n"
        "b.append(mido.Message('control_change', channel=2, control=10, value=30, time=0))\n"
        "b.append(mido.Message('note_on', channel=2, note=67, velocity=90, time=0))\n"
        "b.append(mido.Message('pitchwheel', channel=2, pitch=-1000, time=120))\n"
        "b.append(mido.Message('note_off', channel=2, note=67, velocity=50, time=120))\n"
        "f.save('" +
        path.string() + "')\n";
    const std::filesystem::path scriptPath =
        std::filesystem::temp_directory_path() / "quillora-mido-reader.py";
    // The stream is a temporary, destroyed at the end of this statement, so the script is flushed
    // and closed before the interpreter is started on it.
    std::ofstream(scriptPath) << script;
    ASSERT_EQ(std::system((python + " " + scriptPath.string()).c_str()), 0);
    CMidiFileReader reader(path.string());
    ASSERT_TRUE(reader.Read(&midi)) << reader.GetErrorText();
    std::filesystem::remove(path);
    std::filesystem::remove(scriptPath);

    ASSERT_EQ(midi.GetPartCount(), 1);
    EXPECT_EQ(midi.GetResolution(), 240);
    const CMidiPart* part = midi.GetPart(0);
    ASSERT_EQ(part->GetTrackCount(), 2);
    const std::vector<CMidiTempo*> tempos = EventsOfKind<CMidiTempo>(part->GetTrack(0));
    ASSERT_EQ(tempos.size(), 2u);
    EXPECT_EQ(tempos[0]->GetTempo(), 600000);
    EXPECT_EQ(tempos[1]->GetTempo(), 400000);
    // Times in mido tracks are deltas: 0 and then 960, so the second tempo stands at tick 960,
    // while GetTime gives the absolute tick.
    EXPECT_EQ(tempos[1]->GetTime(), 960);
    const CMidiTrack* track = part->GetTrack(1);
    const std::vector<CMidiProgramChange*> programs = EventsOfKind<CMidiProgramChange>(track);
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0]->GetProgram(), 40);
    EXPECT_EQ(programs[0]->GetChannel(), 2);
    const std::vector<CMidiControlEvent*> controls = EventsOfKind<CMidiControlEvent>(track);
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0]->GetController(), 10);
    // Controller 10 came without its fine half, so 30 fills the upper seven bits: 30 << 7 = 3840.
    EXPECT_EQ(controls[0]->GetValue(), 30 << 7);
    const std::vector<CMidiNote*> notes = HeadNotes(track);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->GetKey(), 67);
    EXPECT_EQ(notes[0]->GetVelocity(), 90);
    EXPECT_EQ(notes[0]->GetReleaseVelocity(), 50);
    // The pitch bend lies between note-on and note-off, so the length is the sum of both deltas,
    // 120 + 120.
    EXPECT_EQ(notes[0]->GetTiedDuration(), 240);
    const std::vector<CMidiPitchBend*> bends = EventsOfKind<CMidiPitchBend>(track);
    ASSERT_EQ(bends.size(), 1u);
    // The file stores the bend as a 14-bit number with its centre at 8192, here 7192; the reader
    // gives it back relative to the centre.
    EXPECT_EQ(bends[0]->GetBend(), -1000);
    EXPECT_EQ(bends[0]->GetTime(), 120);
}

} // namespace
