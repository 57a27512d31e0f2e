// The standard MIDI file writer: chunks and their order, the merged format 0 with one end of track, delta
// times, status bytes, notated and sounding values with the measures' order restored, repeats written out in
// full with notes ended at jumps, the written key of a transposing staff, and failing saves. The files are
// read back by a small parser written from the format's tables in this test.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GMajorRepeatFixture.h"
#include "MidiFileBytes.h"
#include "MidiModelFixture.h"
#include "midi/files/MidiFileReader.h"
#include "midi/files/MidiFileWriter.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/instruments/InstrumentTable.h"
#include "score/structure/PlayOrder.h"

namespace {

namespace fs = std::filesystem;

// ---- A standard MIDI file as its tables give it.

struct SFileEvent {
    int64_t tick = 0;
    uint32_t delta = 0;
    std::vector<uint8_t> bytes; // status byte first, as written
};

struct SFile {
    int format = -1;
    int trackCount = -1;
    int division = -1;
    std::vector<std::vector<SFileEvent>> chunks;
    std::string error;
};

// Reads a file of format 0 or 1 without running status; any departure from the tables goes into error.
SFile Parse(const std::vector<uint8_t>& data) {
    SFile file;
    size_t at = 0;
    auto need = [&](size_t n) { return at + n <= data.size(); };
    auto word = [&](int n) {
        uint32_t value = 0;
        for (int i = 0; i < n; ++i)
            value = (value << 8) | data[at++];
        return value;
    };
    auto varLen = [&](uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4 && need(1); ++i) {
            const uint8_t byte = data[at++];
            value = (value << 7) | (byte & 0x7F);
            if (!(byte & 0x80))
                return true;
        }
        return false;
    };
    if (!need(14) || std::string(data.begin(), data.begin() + 4) != "MThd") {
        file.error = "no header";
        return file;
    }
    at = 4;
    if (word(4) != 6) {
        file.error = "header length";
        return file;
    }
    file.format = int(word(2));
    file.trackCount = int(word(2));
    file.division = int(word(2));
    while (at < data.size()) {
        if (!need(8) || std::string(data.begin() + long(at), data.begin() + long(at) + 4) != "MTrk") {
            file.error = "chunk header at " + std::to_string(at);
            return file;
        }
        at += 4;
        const uint32_t length = word(4);
        const size_t end = at + length;
        if (end > data.size()) {
            file.error = "chunk length";
            return file;
        }
        std::vector<SFileEvent>& events = file.chunks.emplace_back();
        int64_t tick = 0;
        while (at < end) {
            SFileEvent event;
            if (!varLen(event.delta) || !need(1)) {
                file.error = "delta";
                return file;
            }
            tick += event.delta;
            event.tick = tick;
            const size_t start = at;
            const uint8_t status = data[at++];
            size_t length = 0;
            if (status < 0x80) {
                file.error = "running status at " + std::to_string(start);
                return file;
            } else if (status < 0xF0) {
                length = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
            } else if (status == 0xFF) {
                uint32_t n = 0;
                ++at; // type
                if (!varLen(n)) {
                    file.error = "meta length";
                    return file;
                }
                length = n;
            } else if (status == 0xF0 || status == 0xF7) {
                uint32_t n = 0;
                if (!varLen(n)) {
                    file.error = "sysex length";
                    return file;
                }
                length = n;
            } else {
                file.error = "status";
                return file;
            }
            at += length;
            if (at > end) {
                file.error = "event past its chunk";
                return file;
            }
            event.bytes.assign(data.begin() + long(start), data.begin() + long(at));
            events.push_back(event);
        }
    }
    return file;
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes in hexadecimal, for a failure message.
std::string Hex(const std::vector<uint8_t>& bytes) {
    std::ostringstream out;
    out << std::hex;
    for (uint8_t byte : bytes)
        out << (byte < 16 ? "0" : "") << int(byte) << ' ';
    return out.str();
}

// Reads the file at the path, failing the test with its bytes when it departs from the format.
SFile ParseFile(const fs::path& path) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    SFile file = Parse(bytes);
    EXPECT_EQ(file.error, "") << Hex(bytes);
    return file;
}

bool IsNoteOn(const SFileEvent& e) {
    return (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] != 0;
}
bool IsNoteOff(const SFileEvent& e) {
    return (e.bytes[0] & 0xF0) == 0x80 || ((e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] == 0);
}
bool IsEndOfTrack(const SFileEvent& e) {
    return e.bytes.size() >= 3 && e.bytes[0] == 0xFF && e.bytes[1] == 0x2F && e.bytes[2] == 0;
}

// The notes of a chunk as "tick on|off key", optionally of one channel only.
std::vector<std::string> NoteRows(const std::vector<SFileEvent>& events, int channel = -1) {
    std::vector<std::string> rows;
    for (const SFileEvent& e : events) {
        if (!(IsNoteOn(e) || IsNoteOff(e)) || (channel >= 0 && (e.bytes[0] & 0x0F) != channel))
            continue;
        rows.push_back(std::to_string(e.tick) + (IsNoteOn(e) ? " on " : " off ") +
                       std::to_string(e.bytes[1]));
    }
    return rows;
}

int CountEndsOfTrack(const std::vector<SFileEvent>& events) {
    int count = 0;
    for (const SFileEvent& e : events)
        count += IsEndOfTrack(e) ? 1 : 0;
    return count;
}

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class CTempFolder {
public:
    CTempFolder() {
        path = fs::temp_directory_path() / ("midi_writer_" + std::to_string(::getpid()) + "_" +
                                            std::to_string(reinterpret_cast<uintptr_t>(this)));
        fs::create_directories(path);
    }
    ~CTempFolder() {
        std::error_code error;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(path, error);
    }
    fs::path path;
};

// ---- The stand-alone fixture: one part (conductor track and two tracks) with four systems starting at 0,
// 480, 960 and 1320, 120 ticks per quarter; the first instrument plays channel 0, the second channel 1.

class MidiFileWriterTest : public MidiModelTest {
protected:
    CMidiNote* Note(int track, int system, int32_t time, int32_t key, CMidiInstrument* instrument,
                    int32_t duration = 10) {
        auto created = std::make_unique<CMidiNote>(document.midi.NewObjectId(), key, 80, time, duration);
        CMidiNote* note = created.get();
        Measure(track, system)->AddEvent(std::move(created));
        note->SetInstrument(instrument);
        return note;
    }
    CMidiTrackEvent* Text(int track, int system, int32_t time) {
        auto event = std::make_unique<CMidiMetaText>(document.midi.NewObjectId(), 1);
        event->SetTimes(time, time);
        CMidiTrackEvent* added = event.get();
        Measure(track, system)->AddEvent(std::move(event));
        return added;
    }
    SFile Write(int32_t kind) {
        CMidiFileWriter writer(&document.midi);
        const fs::path path = folder.path / "out.mid";
        EXPECT_TRUE(writer.Save(kind, path.string()));
        return ParseFile(path);
    }
    std::vector<const CMidiTrackEvent*> ListOrder(int track, int system) const {
        std::vector<const CMidiTrackEvent*> events;
        for (int i = 0; i < Measure(track, system)->GetEventCount(); ++i)
            events.push_back(Measure(track, system)->GetEvent(i));
        return events;
    }

    CTempFolder folder;
};

} // namespace

TEST_F(MidiFileWriterTest, FormatOneWritesOneChunkPerTrackWithStatusBytesAndTheDivision) {
    document.midi.SetResolutionValue(480);
    Text(0, 0, 0);
    // Two note-ons in a row on one channel: both carry their status byte.
    Note(1, 0, 0, 60, first);
    Note(1, 0, 0, 64, first);
    Note(2, 0, 100, 48, second);
    const int32_t end = part->GetEndTick();
    for (int t = 0; t < 3; ++t)
        Track(t)->SetEndOfTrack(end);

    const SFile file = Write(0);
    EXPECT_EQ(file.format, 1);
    EXPECT_EQ(file.division, 0x01E0);
    ASSERT_EQ(file.trackCount, 3);
    ASSERT_EQ(file.chunks.size(), 3u);
    // Chunks in track order: the conductor's text, then each track's notes; every chunk ends its track.
    EXPECT_EQ(file.chunks[0][0].bytes, (std::vector<uint8_t>{0xFF, 0x01, 0x00}));
    EXPECT_EQ(NoteRows(file.chunks[1]),
              (std::vector<std::string>{"0 on 60", "0 on 64", "10 off 60", "10 off 64"}));
    EXPECT_EQ(file.chunks[1][0].bytes[0], 0x90);
    EXPECT_EQ(file.chunks[1][1].bytes[0], 0x90);
    EXPECT_EQ(NoteRows(file.chunks[2]), (std::vector<std::string>{"100 on 48", "110 off 48"}));
    EXPECT_EQ(file.chunks[2][0].bytes[0], 0x91);
    for (const auto& chunk : file.chunks) {
        EXPECT_EQ(CountEndsOfTrack(chunk), 1);
        EXPECT_TRUE(IsEndOfTrack(chunk.back()));
        EXPECT_EQ(chunk.back().tick, end);
    }
    // The header bytes as the format gives them.
    const std::vector<uint8_t> bytes = ReadFile(folder.path / "out.mid");
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 14),
              (std::vector<uint8_t>{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 3, 0x01, 0xE0}));
}

TEST_F(MidiFileWriterTest, FormatZeroMergesEveryTrackIntoOneChunkWithOneEndOfTrack) {
    Note(1, 0, 30, 60, first);
    Note(2, 0, 10, 48, second);
    Note(2, 1, 0, 50, second);
    Text(0, 0, 20);
    const struct {
        int32_t ends[3];
        int64_t expected;
    } cases[] = {
        {{1400, 1900, 1500}, 1900}, // the latest end of track
        {{100, 200, 300}, 1320},    // all ends before the last event (the conductor's 6/8 at 1320)
    };
    document.midi.SetFileFormat(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        for (int t = 0; t < 3; ++t) {
            if (CMidiMetaEOT* end = Track(t)->GetEndOfTrack())
                end->DeleteFromMeasure();
            Track(t)->SetEndOfTrack(c.ends[t]);
        }
        const SFile file = Write(0);
        EXPECT_EQ(file.format, 0);
        ASSERT_EQ(file.trackCount, 1);
        ASSERT_EQ(file.chunks.size(), 1u);
        const auto& events = file.chunks[0];
        EXPECT_EQ(NoteRows(events), (std::vector<std::string>{"10 on 48", "20 off 48", "30 on 60",
                                                              "40 off 60", "480 on 50", "490 off 50"}));
        EXPECT_EQ(CountEndsOfTrack(events), 1);
        ASSERT_TRUE(IsEndOfTrack(events.back()));
        EXPECT_EQ(events.back().tick, c.expected);
    }
    // The sequence's format decides; back at 1 it is one chunk per track again.
    document.midi.SetFileFormat(1);
    EXPECT_EQ(Write(0).chunks.size(), 3u);
}

TEST_F(MidiFileWriterTest, AnEventBehindTheChunksTimeGetsDeltaZeroAndTheEventsAfterItKeepTheirTimes) {
    // A sounding time past the end of its system (a performance shifted it) comes before the next system's
    // first event in the walk.
    Text(1, 0, 500);
    Text(1, 1, 0);
    Text(1, 1, 30);
    const SFile file = Write(0);
    ASSERT_EQ(file.chunks.size(), 3u);
    const auto& events = file.chunks[1];
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].delta, 500u);
    EXPECT_EQ(events[1].delta, 0u);
    EXPECT_EQ(events[2].tick, 510);
}

TEST_F(MidiFileWriterTest, KindOneWritesNotatedValuesKindZeroSoundingAndTheSoundingOrderComesBack) {
    // Notated first A then B; sounding first B then A, with other velocities and durations.
    auto make = [&](int32_t key, int32_t sounding, int32_t notated, int32_t duration, int32_t notatedDuration,
                    int32_t velocity, int32_t notatedVelocity) {
        auto note = std::make_unique<CMidiNote>(document.midi.NewObjectId(), key, 80, 0, 0);
        note->SetTime(sounding);
        note->SetNotatedTime(notated);
        note->StoreDurations(duration, notatedDuration);
        note->SetVelocity(velocity, notatedVelocity, false);
        CMidiNote* added = note.get();
        Measure(1, 0)->AddEvent(std::move(note));
        added->SetInstrument(first);
        return added;
    };
    make(60, 40, 0, 10, 30, 70, 90);
    make(62, 10, 20, 20, 40, 71, 91);
    const std::vector<const CMidiTrackEvent*> order = ListOrder(1, 0);

    auto velocities = [](const std::vector<SFileEvent>& events) {
        std::vector<int> values;
        for (const SFileEvent& e : events) {
            if (IsNoteOn(e))
                values.push_back(e.bytes[2]);
        }
        return values;
    };
    const SFile notated = Write(1);
    ASSERT_EQ(notated.chunks.size(), 3u);
    EXPECT_EQ(NoteRows(notated.chunks[1]),
              (std::vector<std::string>{"0 on 60", "20 on 62", "30 off 60", "60 off 62"}));
    EXPECT_EQ(velocities(notated.chunks[1]), (std::vector<int>{90, 91}));
    EXPECT_EQ(ListOrder(1, 0), order);

    const SFile sounding = Write(0);
    ASSERT_EQ(sounding.chunks.size(), 3u);
    EXPECT_EQ(NoteRows(sounding.chunks[1]),
              (std::vector<std::string>{"10 on 62", "30 off 62", "40 on 60", "50 off 60"}));
    EXPECT_EQ(velocities(sounding.chunks[1]), (std::vector<int>{71, 70}));
    EXPECT_EQ(ListOrder(1, 0), order);

    // A failing save puts the sounding order back too.
    CMidiFileWriter writer(&document.midi);
    EXPECT_FALSE(writer.Save(1, (folder.path / "missing" / "out.mid").string()));
    EXPECT_EQ(ListOrder(1, 0), order);
}

TEST_F(MidiFileWriterTest, AFailedSaveWritesNothingAndLeavesTheOldFile) {
    Note(1, 0, 0, 60, first);
    CMidiFileWriter writer(&document.midi);
    // A folder that does not exist, and no path at all.
    EXPECT_FALSE(writer.Save(0, (folder.path / "missing" / "out.mid").string()));
    EXPECT_FALSE(fs::exists(folder.path / "missing"));
    EXPECT_FALSE(writer.Save(0, ""));

    // A folder that cannot be written, with a file already in it.
    const fs::path locked = folder.path / "locked";
    fs::create_directories(locked);
    const fs::path target = locked / "old.mid";
    std::ofstream(target, std::ios::binary) << "old bytes";
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    if (::geteuid() != 0) {
        EXPECT_FALSE(writer.Save(0, target.string()));
        fs::permissions(locked, fs::perms::owner_all, fs::perm_options::add);
        const std::vector<uint8_t> kept = ReadFile(target);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "old bytes");
        EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1);
        return;
    }
    // Permissions do not stop root: the kernel's read-only folder does.
    fs::permissions(locked, fs::perms::owner_all, fs::perm_options::add);
    const fs::path kernel = "/proc/version";
    if (!fs::exists(kernel))
        GTEST_SKIP() << "running as root without /proc: no folder that cannot be written";
    const std::vector<uint8_t> before = ReadFile(kernel);
    EXPECT_FALSE(writer.Save(0, kernel.string()));
    EXPECT_EQ(ReadFile(kernel), before);
}

TEST(MidiFileBufferSave, ReplacesOrAppendsThroughACompleteWrite) {
    CTempFolder folder;
    const std::string path = (folder.path / "bytes.bin").string();
    const uint8_t first[] = {1, 2, 3};
    const uint8_t second[] = {4, 5};
    EXPECT_FALSE(CMidiFileBuffer(3, first).Save()); // no path
    CMidiFileBuffer buffer(path);
    ASSERT_TRUE(buffer.WriteBytes(3, first));
    ASSERT_TRUE(buffer.Save(true));
    CMidiFileBuffer more(path);
    ASSERT_TRUE(more.WriteBytes(2, second));
    ASSERT_TRUE(more.Save(false));
    EXPECT_EQ(ReadFile(path), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    ASSERT_TRUE(more.Save(true));
    EXPECT_EQ(ReadFile(path), (std::vector<uint8_t>{4, 5}));
}

// ---- The G-major fixture: one part, a treble (channel 0) and a bass (channel 1) track, play order 0 1 0 1 2
// over columns of 480 ticks.

namespace {

class MidiFileWriterRepeat : public ::testing::Test {
protected:
    void SetUp() override { fixture.Build(true); }
    SFile Write(int32_t kind) {
        CMidiFileWriter writer(fixture.document.midi.get());
        const fs::path path = folder.path / "fixture.mid";
        EXPECT_TRUE(writer.Save(kind, path.string()));
        return ParseFile(path);
    }
    // The rows of one pass through columns 0 and 1, shifted by offset.
    static std::vector<std::string> Shift(const std::vector<std::pair<int, std::string>>& rows, int offset) {
        std::vector<std::string> shifted;
        for (const auto& [tick, what] : rows)
            shifted.push_back(std::to_string(tick + offset) + " " + what);
        return shifted;
    }

    CGMajorRepeatFixture fixture;
    CTempFolder folder;
};

// The treble's sounding notes through columns 0 and 1: the tie over the bar line is one note.
const std::vector<std::pair<int, std::string>> kTreblePass{
    {0, "on 74"},   {20, "off 74"},  {20, "on 71"},  {120, "off 71"}, {120, "on 67"}, {160, "off 67"},
    {160, "on 69"}, {200, "off 69"}, {200, "on 71"}, {240, "off 71"}, {240, "on 74"}, {590, "off 74"},
    {590, "on 76"}, {600, "off 76"}, {600, "on 72"}, {720, "off 72"}, {720, "on 71"}, {960, "off 71"}};
const std::vector<std::pair<int, std::string>> kBassPass{{0, "on 43"},    {480, "off 43"}, {600, "on 47"},
                                                         {720, "off 47"}, {720, "on 50"},  {960, "off 50"}};

} // namespace

TEST_F(MidiFileWriterRepeat, TheRepeatedColumnsAreWrittenTwiceInBothFormats) {
    std::vector<std::string> treble = Shift(kTreblePass, 0);
    for (const std::string& row : Shift(kTreblePass, 960))
        treble.push_back(row);
    treble.push_back("1920 on 67");
    treble.push_back("2400 off 67");
    std::vector<std::string> bass = Shift(kBassPass, 0);
    for (const std::string& row : Shift(kBassPass, 960))
        bass.push_back(row);
    bass.push_back("1920 on 43");
    bass.push_back("2400 off 43");

    const SFile format1 = Write(0);
    EXPECT_EQ(format1.format, 1);
    ASSERT_EQ(format1.chunks.size(), 3u);
    EXPECT_EQ(NoteRows(format1.chunks[1]), treble);
    EXPECT_EQ(NoteRows(format1.chunks[2]), bass);
    for (const auto& chunk : format1.chunks) {
        EXPECT_EQ(CountEndsOfTrack(chunk), 1);
        EXPECT_EQ(chunk.back().tick, 2400);
    }

    fixture.document.midi->SetFileFormat(0);
    const SFile format0 = Write(0);
    EXPECT_EQ(format0.format, 0);
    ASSERT_EQ(format0.chunks.size(), 1u);
    EXPECT_EQ(NoteRows(format0.chunks[0], 0), treble);
    EXPECT_EQ(NoteRows(format0.chunks[0], 1), bass);
    EXPECT_EQ(CountEndsOfTrack(format0.chunks[0]), 1);
    EXPECT_TRUE(IsEndOfTrack(format0.chunks[0].back()));
    EXPECT_EQ(format0.chunks[0].back().tick, 2400);
}

TEST_F(MidiFileWriterRepeat, AStaffTranspositionIsAddedToTheWrittenKey) {
    auto keys = [](const std::vector<SFileEvent>& events) {
        std::vector<int> values;
        for (const SFileEvent& e : events) {
            if (IsNoteOn(e))
                values.push_back(e.bytes[1]);
        }
        return values;
    };
    const std::vector<int> plain = keys(Write(1).chunks.at(1));
    ASSERT_FALSE(plain.empty());

    // The treble's instrument follows its staff (transposition 100); the staff's entry transposes down a
    // major second.
    CStaff* treble = fixture.document.Grid()->GetStaff(0);
    CMidiInstrument* instrument = treble->GetVoiceInstrumentSlot(0);
    ASSERT_NE(instrument, nullptr);
    ASSERT_FALSE(instrument->HasOwnTransposition());
    ASSERT_TRUE(
        fixture.document.score->GetInstrumentTable().SetTransposition(treble->GetInstrumentIndex(), -2));
    std::vector<int> expected;
    for (int key : plain)
        expected.push_back(key - 2);
    EXPECT_EQ(keys(Write(1).chunks.at(1)), expected);
}

// ---- A part of four columns whose repeat runs over columns 1 and 2 (play order 0 1 2 1 2 3): a half G4 and
// a half C5 tied into column 1's quarter C5, and a half G4 and a half E5 tied into column 3's quarter E5.

namespace {

class MidiFileWriterJump : public ::testing::Test {
protected:
    void SetUp() override {
        CGMajorRepeatFixture& f = fixture;
        f.document.AddPart(1, 1, 4);
        f.document.score->SetAutoSpacing(false);
        f.document.midi->AttachToScore(f.document.score.get());
        CSystemManager* grid = f.document.Grid();
        f.Edit([&] { ASSERT_NE(grid->GetSystem(0)->SetTimeSignature(&f.transaction, 4, 4), nullptr); });
        f.Edit([&] {
            grid->GetSystem(0)->GetRightBarline()->SetParamWithUndo(&f.transaction, CBarlineChunk::ParamType,
                                                                    CBarlineChunk::TypeRepeatStart);
            grid->GetSystem(2)->GetRightBarline()->SetParamWithUndo(&f.transaction, CBarlineChunk::ParamType,
                                                                    CBarlineChunk::TypeRepeatEnd);
        });
        for (int column : {0, 2}) {
            const CGMajorRepeatFixture::SPitch pitch{column == 0 ? 0 : 2, 5};
            CNoteChunk* from = nullptr;
            CNoteChunk* to = nullptr;
            // A half G4 first, so that the tied half fills the second half of the bar.
            f.Edit([&] { f.Chord(f.document.Measure(column, 0), 0x1000, CDurationChunk::kHalf, {4, 4}); });
            f.Edit(
                [&] { from = f.Chord(f.document.Measure(column, 0), 0x3000, CDurationChunk::kHalf, pitch); });
            f.Edit([&] {
                to = f.Chord(f.document.Measure(column + 1, 0), 0x1000, CDurationChunk::kQuarter, pitch);
            });
            f.Edit([&] { ASSERT_NE(CreateTie(&f.transaction, from, to), nullptr); });
        }
    }

    CGMajorRepeatFixture fixture;
    CTempFolder folder;
};

} // namespace

TEST_F(MidiFileWriterJump, NotesSoundingAtTheJumpEndThereAndATiedPieceAfterItStartsAgain) {
    CMidiPart* part = fixture.document.midi->GetPart(0);
    ASSERT_NE(part, nullptr);
    std::unique_ptr<CPlayOrder> order = part->CreatePlayOrder();
    ASSERT_NE(order, nullptr);
    ASSERT_EQ(order->GetCount(), 6);

    CMidiFileWriter writer(fixture.document.midi.get());
    const fs::path path = folder.path / "jump.mid";
    ASSERT_TRUE(writer.Save(0, path.string()));
    const SFile file = ParseFile(path);
    ASSERT_EQ(file.chunks.size(), 2u);
    // The E5 sounding at the jump from column 2 back to 1 ends at the jump; on the second pass the C5 piece
    // at the start of column 1, tied from column 0 in the score but played after column 2, is a note of its
    // own; the E5 tied on into column 3 after the second pass stays one note.
    EXPECT_EQ(
        NoteRows(file.chunks[1]),
        (std::vector<std::string>{"0 on 67", "240 off 67", "240 on 72", "600 off 72", "960 on 67",
                                  "1200 off 67", "1200 on 76", "1440 off 76", "1440 on 72", "1560 off 72",
                                  "1920 on 67", "2160 off 67", "2160 on 76", "2520 off 76"}));
}

// ---- Read back: sequences read from files (byte arrays from the format's tables, or files this writer
// wrote) and written again.

namespace {

// A delta time as a variable-length quantity.
midifile::Bytes Delta(uint32_t value) {
    midifile::Bytes bytes{uint8_t(value & 0x7F)};
    while (value >>= 7)
        bytes.insert(bytes.begin(), uint8_t(0x80 | (value & 0x7F)));
    return bytes;
}

midifile::Bytes Concat(std::initializer_list<midifile::Bytes> parts) {
    midifile::Bytes bytes;
    for (const midifile::Bytes& part : parts)
        midifile::Append(bytes, part);
    return bytes;
}

const midifile::Bytes kEnd = {0xFF, 0x2F, 0x00};

// Format 1, 96 ticks per quarter, three chunks with their ends of track at 960, 1500 and 1200: the
// conductor's tempo and meter; a piano on channel 0 (program, two notes in a row); a bass on channel 1.
midifile::Bytes ThreeChunks() {
    return midifile::Smf(
        1, 96,
        {Concat({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08},
                 Delta(960),
                 kEnd}),
         Concat({{0x00, 0xC0, 0x05, 0x00, 0x90, 60, 100},
                 Delta(96),
                 {0x80, 60, 64, 0x00, 0x90, 64, 90},
                 Delta(96),
                 {0x80, 64, 64},
                 Delta(1500 - 192),
                 kEnd}),
         Concat({Delta(48), {0x91, 48, 80}, Delta(432), {0x81, 48, 64}, Delta(1200 - 480), kEnd})});
}

// The events of a chunk as "tick: bytes".
std::vector<std::string> Rows(const std::vector<SFileEvent>& events) {
    std::vector<std::string> rows;
    for (const SFileEvent& e : events)
        rows.push_back(std::to_string(e.tick) + ": " + Hex(e.bytes));
    return rows;
}

class MidiFileWriterReadBack : public ::testing::Test {
protected:
    static void Read(CReaderDocument& document, const std::vector<uint8_t>& bytes) {
        CMidiFileReader reader("");
        ASSERT_TRUE(reader.Read(&document.midi, bytes.data(), int32_t(bytes.size())))
            << reader.GetErrorText();
    }
    std::vector<uint8_t> Write(CMidi& midi, int32_t kind = 1) {
        const fs::path path = folder.path / "readback.mid";
        CMidiFileWriter writer(&midi);
        EXPECT_TRUE(writer.Save(kind, path.string()));
        return ReadFile(path);
    }

    CTempFolder folder;
};

} // namespace

TEST_F(MidiFileWriterReadBack, ThreeChunksReadAreWrittenAsThreeChunksInOrderOrMergedWithOneEndOfTrack) {
    CReaderDocument document;
    Read(document, ThreeChunks());
    const std::vector<std::string> conductor{"0: ff 51 03 07 a1 20 ", "0: ff 58 04 04 02 18 08 ",
                                             "960: ff 2f 00 "};
    // A note-off carries the note-on's velocity, not the release velocity read; the bass ends at its notated
    // end, not at the start of the measure that holds its last piece.
    const std::vector<std::string> piano{"0: c0 05 ",     "0: 90 3c 64 ",   "96: 80 3c 64 ",
                                         "96: 90 40 5a ", "192: 80 40 5a ", "1500: ff 2f 00 "};
    const std::vector<std::string> bass{"48: 91 30 50 ", "480: 81 30 50 ", "1200: ff 2f 00 "};

    SFile file = Parse(Write(document.midi));
    EXPECT_EQ(file.error, "");
    EXPECT_EQ(file.format, 1);
    EXPECT_EQ(file.division, 96);
    ASSERT_EQ(file.trackCount, 3);
    ASSERT_EQ(file.chunks.size(), 3u);
    EXPECT_EQ(Rows(file.chunks[0]), conductor);
    EXPECT_EQ(Rows(file.chunks[1]), piano);
    EXPECT_EQ(Rows(file.chunks[2]), bass);

    // With the format field 0 every track goes into one chunk in time order, ended once at the latest end.
    document.midi.SetFileFormat(0);
    file = Parse(Write(document.midi));
    EXPECT_EQ(file.error, "");
    EXPECT_EQ(file.format, 0);
    ASSERT_EQ(file.trackCount, 1);
    ASSERT_EQ(file.chunks.size(), 1u);
    EXPECT_EQ(Rows(file.chunks[0]),
              (std::vector<std::string>{"0: ff 51 03 07 a1 20 ", "0: ff 58 04 04 02 18 08 ", "0: c0 05 ",
                                        "0: 90 3c 64 ", "48: 91 30 50 ", "96: 80 3c 64 ", "96: 90 40 5a ",
                                        "192: 80 40 5a ", "480: 81 30 50 ", "1500: ff 2f 00 "}));
}

// Each chunk of a format-2 file is a part of its own with one track: none of them is left out.
TEST_F(MidiFileWriterReadBack, EveryPartOfAFormatTwoFileIsWritten) {
    CReaderDocument document;
    Read(document, midifile::Smf(2, 96,
                                 {midifile::Track({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0}),
                                  midifile::Track({0x00, 0x91, 62, 100, 0x60, 0x81, 62, 0}),
                                  midifile::Track({0x00, 0x92, 64, 100, 0x60, 0x82, 64, 0})}));
    ASSERT_EQ(document.midi.GetPartCount(), 3);
    const SFile file = Parse(Write(document.midi));
    EXPECT_EQ(file.error, "");
    ASSERT_EQ(file.trackCount, 3);
    ASSERT_EQ(file.chunks.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(NoteRows(file.chunks[size_t(i)], i),
                  (std::vector<std::string>{"0 on " + std::to_string(60 + 2 * i),
                                            "96 off " + std::to_string(60 + 2 * i)}));
    }
}

// A file this writer wrote, read back and written again, comes out byte for byte, in both formats and both
// kinds: from byte arrays of the format's tables and from the score-linked G-major fixture with its repeat.
// Several tracks merged into format 0 come back as one track, where events of one tick follow the measure's
// order (note-offs and program changes first) rather than the track order of the merge: the file of that one
// track is the one that must come back unchanged, and the merged one differs from it only in that order.
// Likewise the score-linked fixture's tempo mark moves from its staff's track to the first track once read.
TEST_F(MidiFileWriterReadBack, AFileWeWroteReadsBackAndWritesAgainByteForByte) {
    CGMajorRepeatFixture fixture;
    fixture.Build(true);
    const struct {
        const char* name;
        midifile::Bytes source; // empty: the G-major fixture's sequence
        int32_t format;
        int32_t kind;
    } cases[] = {
        {"three chunks", ThreeChunks(), 1, 1},
        {"three chunks", ThreeChunks(), 0, 1},
        {"all kinds", midifile::FixtureFile(), 1, 0},
        {"all kinds", midifile::FixtureFile(), 0, 0},
        {"G major", {}, 1, 1},
        {"G major", {}, 1, 0},
        {"G major", {}, 0, 1},
        {"G major", {}, 0, 0},
    };
    auto sorted = [](std::vector<uint8_t> bytes) {
        std::sort(bytes.begin(), bytes.end());
        return bytes;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " format " + std::to_string(c.format) + " kind " +
                     std::to_string(c.kind));
        std::vector<uint8_t> first;
        if (c.source.empty()) {
            CMidi& midi = *fixture.document.midi;
            midi.SetFileFormat(c.format);
            first = Write(midi, c.kind);
            midi.SetFileFormat(1);
        } else {
            CReaderDocument source;
            Read(source, c.source);
            source.midi.SetFileFormat(c.format);
            first = Write(source.midi, c.kind);
        }
        ASSERT_EQ(Parse(first).error, "") << Hex(first);
        EXPECT_EQ(Parse(first).format, c.format);
        if (c.format == 0) {
            CReaderDocument merged;
            Read(merged, first);
            const std::vector<uint8_t> oneTrack = Write(merged.midi, c.kind);
            EXPECT_EQ(sorted(oneTrack), sorted(first));
            first = oneTrack;
        } else if (c.source.empty()) {
            // The score puts its tempo marks into the tracks of their staves; a read file files every tempo
            // with the first track. The notes stay in their chunks, and that file must come back unchanged.
            CReaderDocument read;
            Read(read, first);
            const std::vector<uint8_t> filed = Write(read.midi, c.kind);
            const SFile before = Parse(first), after = Parse(filed);
            ASSERT_EQ(after.chunks.size(), before.chunks.size());
            for (size_t i = 0; i < before.chunks.size(); ++i)
                EXPECT_EQ(NoteRows(after.chunks[i]), NoteRows(before.chunks[i])) << "chunk " << i;
            first = filed;
        }
        CReaderDocument again;
        Read(again, first);
        EXPECT_EQ(again.midi.GetFileFormat(), c.format);
        const std::vector<uint8_t> second = Write(again.midi, c.kind);
        EXPECT_EQ(Hex(second), Hex(first));
    }
}
