// MIDI to notation: a MIDI document's sequence (read from file bytes made from the format's tables) turned
// into a new score: staves per track and parts per MIDI part, clefs by pitch, percussion staves, key and time
// signatures, the default tempo and tempo marks, measures per system, ties over bar lines, notes without a
// voice counted, cancel, one conversion at a time, what a valid file may hold; and round trips of the G-major
// fixture through a MIDI file (ours, and the peer notation program's where installed).

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GMajorRepeatFixture.h"
#include "MidiConversionTestTools.h"
#include "exchange/musicxml/MusicXmlExport.h"
#include "midi/conversion/MidiQuantizer.h"
#include "midi/files/MidiFileWriter.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "platform/ProgressDlg.h"
#include "platform/UiRequests.h"
#include "score/model/BarlineChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/System.h"
#include "score/undo/Operation.h"
#include "tests/exchange/musicxml/MusicXmlTestSupport.h"
#include "tests/platform/TestEnvironment.h"

#include "score/layout/ScorePage.h"
#include "score/layout/SystemLine.h"

namespace fs = std::filesystem;
using namespace conversion_test;

namespace {

constexpr int kDivision = 120;
constexpr int64_t kBar = 4 * kDivision;

// A conductor track in 4/4 at quarter = 120 and one track with a name, a program and the notes (key, start,
// length) on a channel, in format 1.
std::vector<uint8_t> OneTrackFile(const std::vector<std::vector<int64_t>>& notes,
                                  const std::string& name = "Line", int channel = 0, int program = 0) {
    Track conductor{Meter(0, 4, 2), Tempo(0, 500000)};
    Track track{TrackName(0, name), Program(0, channel, program)};
    for (const std::vector<int64_t>& note : notes)
        AddNote(track, note[1], note[2], channel, int(note[0]));
    return FileBytes(1, kDivision, {conductor, track});
}

class MidiScoreConverterTest : public ::testing::Test {
protected:
    void TearDown() override { CMidiScoreConverter::ResetOptions(); }
    CStaff* Staff(int index, int part = 0) {
        CSystemManager* grid = Grid(target, part);
        return grid ? grid->GetStaff(index) : nullptr;
    }

    CSourceDocument source;
    CGridTestDocument target;
};

} // namespace

TEST_F(MidiScoreConverterTest, ClefsFollowTheMeanWrittenPitchWithTwoThresholds) {
    // Measure 0 empty, then means 55, 49, 65, 70, 55: treble from the start, bass below 50, treble again only
    // from 70.
    std::vector<std::vector<int64_t>> notes;
    const int means[] = {55, 49, 65, 70, 55};
    for (int m = 0; m < 5; ++m) {
        notes.push_back({means[m] - 2, (m + 1) * kBar, kDivision});
        notes.push_back({means[m] + 2, (m + 1) * kBar + kDivision, kDivision});
    }
    ASSERT_TRUE(source.Read(OneTrackFile(notes)));
    ASSERT_EQ(Convert(source, target).result, 1);
    ASSERT_EQ(target.score->GetPartCount(), 1);
    CStaff* staff = Staff(0);
    ASSERT_NE(staff, nullptr);
    EXPECT_EQ(staff->GetMeasureCount(), 6);
    EXPECT_EQ(Clefs(*staff), (std::vector<std::string>{"0:1", "2:2", "4:1"}));
    EXPECT_FALSE(staff->IsPercussion());
    // A staff with notes shows every measure, the empty first one with a whole rest.
    for (int m = 0; m < staff->GetMeasureCount(); ++m)
        EXPECT_TRUE(staff->GetMeasure(m)->IsVisible()) << m;
    EXPECT_EQ(staff->GetName(), "Line");

    // A low first measure starts in the bass clef.
    CSourceDocument low;
    CGridTestDocument lowTarget;
    ASSERT_TRUE(low.Read(OneTrackFile({{48, 0, kBar}, {72, kBar, kBar}})));
    ASSERT_EQ(Convert(low, lowTarget).result, 1);
    EXPECT_EQ(Clefs(*Grid(lowTarget)->GetStaff(0)), (std::vector<std::string>{"0:2", "1:1"}));
}

TEST(MidiScoreConverterPercussion, TheTenthChannelMakesAPercussionStaffWithTheMapsLineCount) {
    // Used keys -> lines of the percussion map: 1 -> 1, 2 -> 2, 3 to 5 -> 3, 6 -> 2, more -> 5. The last two
    // keys also fill a measure each, high and then low, which would turn the clef of a pitched staff.
    const std::map<int, int> lines{{1, 1}, {2, 2}, {3, 3}, {5, 3}, {6, 2}, {7, 5}};
    for (const auto& [keys, expected] : lines) {
        CSourceDocument source;
        CGridTestDocument target;
        std::vector<std::vector<int64_t>> notes;
        for (int k = 0; k < keys; ++k)
            notes.push_back({k > 0 && k == keys - 1 ? 81 : 35 + k, k * kDivision / 2, kDivision / 2});
        notes.push_back({keys > 1 ? 81 : 35, kBar, kBar});
        notes.push_back({35, 2 * kBar, kBar});
        ASSERT_TRUE(source.Read(OneTrackFile(notes, "Drums", 9)));
        ASSERT_EQ(Convert(source, target).result, 1);
        CStaff* staff = Grid(target)->GetStaff(0);
        ASSERT_NE(staff, nullptr);
        EXPECT_TRUE(staff->IsPercussion()) << keys;
        EXPECT_EQ(Clefs(*staff), std::vector<std::string>{"0:10"}) << keys;
        for (int m = 0; m < staff->GetMeasureCount(); ++m)
            EXPECT_EQ(staff->GetMeasure(m)->GetVisibleLineCount(), expected)
                << keys << " keys, measure " << m;
        for (int voice = 0; voice < CStaff::kVoiceCount; ++voice) {
            const CMidiInstrument* instrument = staff->GetVoiceInstrumentSlot(voice);
            ASSERT_NE(instrument, nullptr);
            EXPECT_EQ(instrument->GetChannel(), 9);
            EXPECT_TRUE(instrument->GetUseNativePlayer());
        }
        // A percussion staff shows no key.
        EXPECT_EQ(staff->GetMeasure(0)->GetKeySignature(), nullptr);
    }
}

TEST(MidiScoreConverterKeys, KeyValuesBeyondSevenAccidentalsWrapKeepingTheirSign) {
    struct Case {
        int32_t sharps;
        int32_t count;
        uint8_t kind;
    } cases[] = {{9, 1, CKeySignatureChunk::kSharps},
                 {-9, 1, CKeySignatureChunk::kFlats},
                 {3, 3, CKeySignatureChunk::kSharps},
                 {-7, 7, CKeySignatureChunk::kFlats},
                 {8, 0, 0},
                 {-100, 4, CKeySignatureChunk::kFlats},
                 {0, 0, 0}};
    for (const Case& c : cases) {
        int32_t count = -1;
        uint8_t kind = 0xFF;
        MidiKeyToScoreKey(c.sharps, count, kind);
        EXPECT_EQ(count, c.count) << c.sharps;
        EXPECT_EQ(kind, c.kind) << c.sharps;
    }
}

TEST_F(MidiScoreConverterTest, KeySignaturesAndKeyChangesStartTheirMeasures) {
    // Two sharps, then one flat from measure 2: measure 2 starts its own key, measures 1 and 3 follow the
    // key in force, and the notes are spelled in it.
    Track conductor{Meter(0, 4, 2), KeySignature(0, 2), KeySignature(2 * kBar, -1)};
    Track notes;
    for (int m = 0; m < 4; ++m)
        AddNote(notes, m * kBar, kBar, 0, 70);
    ASSERT_TRUE(source.Read(FileBytes(1, kDivision, {conductor, notes})));
    ASSERT_EQ(Convert(source, target).result, 1);
    CStaff* staff = Staff(0);
    std::vector<std::string> keys;
    for (int m = 0; m < 4; ++m) {
        const CMeasure* measure = staff->GetMeasure(m);
        const CKeySignatureChunk* key = measure->GetKeySignature();
        keys.push_back(std::to_string(key ? key->GetCount() : -1) + "/" +
                       std::to_string(key ? key->GetKind() : 0) +
                       (key && key->IsFirstMeasure(measure) ? " own" : ""));
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"2/128 own", "2/128", "1/32 own", "1/32"}));
    // A note that ends at the bar line continues into the next measure's note of its key at the bar line's
    // time (the conversion's rule for notes a file plays again there): tied, except where the key change
    // spells the key anew (A sharp, then B flat).
    EXPECT_EQ(DescribeStaff(*staff),
              (std::vector<std::string>{"0:0:w70~", "1:0:w70", "2:0:w70~", "3:0:w70"}));
}

TEST_F(MidiScoreConverterTest, SixEightAtNinetyGivesQuarterNinetyAndHiddenTempoMarks) {
    // 60000000 / 90 rounds to 666667 microseconds, as files write it.
    Track conductor{Meter(0, 6, 3), Tempo(0, 666667), Tempo(kDivision * 3 + kDivision * 3 / 2, 500000)};
    Track notes;
    for (int m = 0; m < 2; ++m)
        AddNote(notes, m * 3 * kDivision, 3 * kDivision, 0, 67);
    ASSERT_TRUE(source.Read(FileBytes(1, kDivision, {conductor, notes})));
    ASSERT_EQ(Convert(source, target).result, 1);
    int32_t unit = 0, dots = -1, rate = 0;
    target.score->GetDefaultTempo(unit, dots, rate);
    EXPECT_EQ(unit, 4);
    EXPECT_EQ(dots, 0);
    EXPECT_EQ(rate, 90);
    CSystemManager* grid = Grid(target);
    ASSERT_EQ(grid->GetSystemCount(), 2);
    int32_t numerator = 0, denominator = 0;
    grid->GetSystem(0)->GetTimeSignature()->GetMeter(numerator, denominator);
    EXPECT_EQ(numerator, 6);
    EXPECT_EQ(denominator, 8);
    // The tempo events as marks that are not shown: quarter = 90 at the start, 120 half way through measure
    // 1.
    std::vector<std::string> marks;
    for (int m = 0; m < 2; ++m) {
        const CMeasure* measure = grid->GetStaff(0)->GetMeasure(m);
        for (CMeasureChunk* chunk = measure->FindFirstChunk(CTempoMarkChunk::kTag); chunk;
             chunk = measure->FindNextChunk(chunk, CTempoMarkChunk::kTag)) {
            auto* mark = static_cast<CTempoMarkChunk*>(chunk);
            int32_t beat = 0, markDots = 0, bpm = 0;
            mark->GetTempo(beat, markDots, bpm);
            marks.push_back(std::to_string(m) + "@" + std::to_string(mark->GetPosition()) + " " +
                            std::to_string(beat) + "/" + std::to_string(bpm) +
                            (mark->IsDisplayed() ? " shown" : ""));
        }
    }
    EXPECT_EQ(marks, (std::vector<std::string>{"0@0 4/90", "1@16384 4/120"}));
    // The last bar line ends the piece; the systems carry the conversion's layout values.
    EXPECT_EQ(grid->GetSystem(1)->GetRightBarline()->GetParam(CBarlineChunk::ParamType),
              CBarlineChunk::TypeFinal);
    EXPECT_EQ(grid->GetSystem(0)->GetProperty(CSystem::PropertyLeftIndent), 6705);
    EXPECT_EQ(grid->GetSystem(1)->GetProperty(CSystem::PropertyLeftIndent), 2133);
    EXPECT_EQ(grid->GetSystem(1)->GetProperty(CSystem::PropertyNamePosition), -1524);
    EXPECT_EQ(grid->GetSystem(1)->GetProperty(CSystem::PropertySpacing), 304);
    EXPECT_EQ(target.score->GetTitle(), "");
    EXPECT_EQ(target.score->GetComposer(), "");
}

TEST_F(MidiScoreConverterTest, MeasuresPerSystemThreeGivesThreeColumnsToALineAndZeroLeavesTheLayout) {
    std::vector<std::vector<int64_t>> notes;
    for (int m = 0; m < 7; ++m)
        notes.push_back({60 + m, m * kBar, kDivision});
    const std::vector<uint8_t> file = OneTrackFile(notes);
    auto lineColumns = [](CGridTestDocument& document) {
        std::vector<int> columns;
        CPart* part = document.score->GetPart(0);
        for (int p = 0; p < part->GetPageCount(); ++p)
            for (int l = 0; l < part->GetPage(p)->GetLineCount(); ++l)
                columns.push_back(part->GetPage(p)->GetLine(l)->GetColumnCount());
        return columns;
    };

    ASSERT_TRUE(source.Read(file));
    ASSERT_EQ(Convert(source, target, 0, 3).result, 1);
    EXPECT_EQ(lineColumns(target), (std::vector<int>{3, 3, 1}));

    CSourceDocument again;
    CGridTestDocument untouched;
    ASSERT_TRUE(again.Read(file));
    ASSERT_EQ(Convert(again, untouched, 0, 0).result, 1);
    const std::vector<int> automatic = lineColumns(untouched);
    int total = 0;
    for (int columns : automatic)
        total += columns;
    EXPECT_EQ(total, 7);
    EXPECT_NE(automatic, (std::vector<int>{3, 3, 1}));
}

TEST_F(MidiScoreConverterTest, TwoTracksOfOnePartGiveTwoStavesAndTwoPartsTwoScoreParts) {
    Track conductor{Meter(0, 4, 2)};
    Track upper{TrackName(0, "Upper")};
    Track lower{TrackName(0, "Lower")};
    AddNote(upper, 0, kBar, 0, 76);
    AddNote(lower, 0, kBar, 1, 40);
    ASSERT_TRUE(source.Read(FileBytes(1, kDivision, {conductor, upper, lower})));
    ASSERT_EQ(Convert(source, target).result, 1);
    ASSERT_EQ(target.score->GetPartCount(), 1);
    ASSERT_EQ(Grid(target)->GetStaffCount(), 2);
    EXPECT_EQ(Staff(0)->GetName(), "Upper");
    EXPECT_EQ(Staff(1)->GetName(), "Lower");
    EXPECT_EQ(DescribeStaff(*Staff(0)), std::vector<std::string>{"0:0:w76"});
    EXPECT_EQ(DescribeStaff(*Staff(1)), std::vector<std::string>{"0:0:w40"});
    EXPECT_EQ(Clefs(*Staff(1)), std::vector<std::string>{"0:2"});

    // Format 2: each track chunk is a part of its own, whose only track holds the notes.
    CSourceDocument parts;
    CGridTestDocument partScore;
    Track first{Meter(0, 3, 2), TrackName(0, "First")};
    Track second{Meter(0, 3, 2), TrackName(0, "Second")};
    AddNote(first, 0, 3 * kDivision, 0, 72);
    AddNote(second, 0, 3 * kDivision, 1, 43);
    ASSERT_TRUE(parts.Read(FileBytes(2, kDivision, {first, second})));
    ASSERT_EQ(parts.midi.GetPartCount(), 2);
    ASSERT_EQ(Convert(parts, partScore).result, 1);
    ASSERT_EQ(partScore.score->GetPartCount(), 2);
    for (int p = 0; p < 2; ++p) {
        ASSERT_EQ(Grid(partScore, p)->GetStaffCount(), 1) << p;
        EXPECT_EQ(DescribeStaff(*Grid(partScore, p)->GetStaff(0)),
                  std::vector<std::string>{p == 0 ? "0:0:h.72" : "0:0:h.43"});
    }
}

TEST_F(MidiScoreConverterTest, ATemplateOfTheTracksNameAndProgramNamesTheStaffAndWritesItsTransposition) {
    // "Sop Sax (Bb)" plays program 64 a whole tone below its written notes: the sounding C5 is written D5,
    // and the sequence itself keeps sounding as it did.
    ASSERT_TRUE(source.Read(OneTrackFile({{72, 0, kBar}}, "Sop Sax (Bb)", 0, 64)));
    const CMidiTrack* track = source.midi.GetPart(0)->GetTrack(1);
    const int32_t transposition = track->GetDefaultInstrument()->GetTransposition();
    ASSERT_EQ(Convert(source, target).result, 1);
    const int index = target.score->GetInstrumentTable().FindByNameAndProgram("Sop Sax (Bb)", 64);
    ASSERT_GE(index, 0);
    EXPECT_EQ(Staff(0)->GetInstrumentIndex(), index);
    EXPECT_EQ(Staff(0)->GetName(), "Sop Sax (Bb)");
    EXPECT_EQ(DescribeStaff(*Staff(0)), std::vector<std::string>{"0:0:w74"});
    EXPECT_EQ(track->GetDefaultInstrument()->GetTransposition(), transposition);

    // Without a template the staff takes the track's name and its program for all four voices.
    CSourceDocument other;
    CGridTestDocument plain;
    ASSERT_TRUE(other.Read(OneTrackFile({{72, 0, kBar}}, "Theremin")));
    ASSERT_EQ(Convert(other, plain).result, 1);
    CStaff* staff = Grid(plain)->GetStaff(0);
    EXPECT_EQ(staff->GetOwnName(), "Theremin");
    for (int voice = 0; voice < CStaff::kVoiceCount; ++voice)
        EXPECT_EQ(staff->GetVoiceProgram(voice), 0) << voice;
    EXPECT_EQ(DescribeStaff(*staff), std::vector<std::string>{"0:0:w72"});
}

TEST_F(MidiScoreConverterTest, NotesOverABarLineAreTiedAndATrackWithoutNotesKeepsItsMeasuresHidden) {
    Track conductor{Meter(0, 4, 2)};
    Track melody{TrackName(0, "Melody")};
    Track silent{TrackName(0, "Silent"), Program(0, 2, 5)};
    // A dotted half from beat 3 over the bar line: a half tied to a quarter.
    AddNote(melody, 2 * kDivision, 3 * kDivision, 0, 67);
    ASSERT_TRUE(source.Read(FileBytes(1, kDivision, {conductor, melody, silent})));
    ASSERT_EQ(Convert(source, target).result, 1);
    ASSERT_EQ(Grid(target)->GetStaffCount(), 2);
    EXPECT_EQ(DescribeStaff(*Staff(0)),
              (std::vector<std::string>{"0:0:rh", "0:256:h67~", "1:0:q67", "1:128:rh."}));
    EXPECT_EQ(DescribeStaff(*Staff(1)), (std::vector<std::string>{"0:-", "1:-"}));
}

// Stems point away from the middle line where one voice has the staff: quarters below the middle line (G4)
// up, on the middle line (B4) up as the editor sets them, above it (D5) down; four eighths above the middle
// line turn their beam down.
TEST_F(MidiScoreConverterTest, StemsPointAwayFromTheMiddleLineAndBeamsFollowTheirChords) {
    ASSERT_TRUE(source.Read(OneTrackFile({{67, 0, kDivision},
                                          {71, kDivision, kDivision},
                                          {74, 2 * kDivision, kDivision},
                                          {79, 3 * kDivision, kDivision},
                                          {74, kBar, kDivision / 2},
                                          {76, kBar + kDivision / 2, kDivision / 2},
                                          {77, kBar + kDivision, kDivision / 2},
                                          {79, kBar + 3 * kDivision / 2, kDivision / 2}})));
    ASSERT_EQ(Convert(source, target).result, 1);
    std::vector<std::pair<int, bool>> stems;
    for (int m = 0; m < 2; ++m) {
        const CMeasure* measure = Staff(0)->GetMeasure(m);
        for (int i = 0; i < measure->GetChunkCount(); ++i) {
            const auto* event = dynamic_cast<CVerticalEventChunk*>(measure->GetChunk(i));
            const auto* chord = event ? dynamic_cast<CStemChunk*>(event->GetVoiceChunk(0)) : nullptr;
            if (chord && chord->GetLowestNote())
                stems.emplace_back(chord->GetLowestNote()->GetMidiPitch(false), chord->IsStemDown());
        }
    }
    EXPECT_EQ(stems, (std::vector<std::pair<int, bool>>{{67, false},
                                                        {71, false},
                                                        {74, true},
                                                        {79, true},
                                                        {74, true},
                                                        {76, true},
                                                        {77, true},
                                                        {79, true}}));
}

TEST_F(MidiScoreConverterTest, NotesWithoutAFreeVoiceAreCounted) {
    // With two voices: a long and a short note together take voices 0 and 1; a third note while both sound
    // finds none.
    ASSERT_TRUE(
        source.Read(OneTrackFile({{60, 0, kBar}, {67, 0, kDivision}, {72, kDivision / 2, kDivision / 2}})));
    const SConversion converted = Convert(source, target, 1);
    ASSERT_EQ(converted.result, 1);
    EXPECT_EQ(converted.dropped, 1);
    // The whole note and the quarter are written, the third note is not.
    EXPECT_EQ(DescribeStaff(*Staff(0)), (std::vector<std::string>{"0:0:q67|v1/w60", "0:128:rh."}));
}

namespace {

// Stands for the user-interface thread in a model test: requests run at once, and the events it would let run
// after the first progress step are the user's Cancel of the conversion's progress dialog.
class CCancellingDispatcher : public IUiRequestDispatcher {
public:
    bool IsUiThread() const override { return true; }
    int Run(const UiRequest& request) override { return request(); }
    void ProcessPendingEvents() override {
        CMidiScoreConverter* converter = CMidiScoreConverter::GetCurrent();
        CProgressDlg* progress = converter ? converter->GetProgress() : nullptr;
        if (progress && !cancelled.exchange(true))
            progress->UserCancel();
    }
    std::atomic<bool> cancelled{false};
};

} // namespace

TEST_F(MidiScoreConverterTest, CancelEndsTheBuildWithFailure) {
    std::vector<std::vector<int64_t>> notes;
    for (int m = 0; m < 40; ++m)
        notes.push_back({60, m * kBar, kBar});
    ASSERT_TRUE(source.Read(OneTrackFile(notes)));
    CCancellingDispatcher dispatcher;
    SetUiRequestDispatcher(&dispatcher);
    const SConversion converted = Convert(source, target);
    SetUiRequestDispatcher(nullptr);
    EXPECT_TRUE(dispatcher.cancelled);
    EXPECT_EQ(converted.result, 0);
    // The track stopped after its first measure.
    const std::vector<std::string> written = DescribeStaff(*Staff(0));
    EXPECT_EQ(written.front(), "0:0:w60");
    EXPECT_EQ(written[1], "1:-");
}

TEST_F(MidiScoreConverterTest, OnlyOneConversionRunsAtATime) {
    ASSERT_TRUE(source.Read(OneTrackFile({{60, 0, kBar}})));
    CMidiScoreConverter first;
    ASSERT_TRUE(first.IsActive());
    EXPECT_EQ(CMidiScoreConverter::GetCurrent(), &first);
    {
        CMidiScoreConverter second;
        second.SetMidi(&source.midi);
        EXPECT_FALSE(second.IsActive());
        EXPECT_EQ(second.BuildScore(target), 0);
        EXPECT_EQ(target.score->GetPartCount(), 0);
    }
    // The refused converter left the state to the running one; the options stay while it runs.
    EXPECT_EQ(CMidiScoreConverter::GetCurrent(), &first);
    EXPECT_NE(CMidiScoreConverter::GetOnsetGroups(), nullptr);
    CMidiScoreConverter::SetMeasuresPerSystem(5);
    CMidiScoreConverter::ResetOptions();
    EXPECT_EQ(CMidiScoreConverter::GetMeasuresPerSystem(), 5);
    first.SetMidi(&source.midi);
    EXPECT_EQ(first.BuildScore(target), 1);
}

TEST(MidiScoreConverterBadInput, WhatAValidFileMayHoldConverts) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int format0Split;
    };
    std::vector<Case> cases;
    {
        // Keys 0 and 127, far outside any clef.
        Track conductor{Meter(0, 4, 2)};
        Track extremes;
        AddNote(extremes, 0, kDivision, 0, 0);
        AddNote(extremes, kDivision, kDivision, 0, 127);
        cases.push_back({"keys 0 and 127", FileBytes(1, kDivision, {conductor, extremes}), -1});
    }
    {
        // Tempos at both ends of the 24-bit range.
        Track conductor{Meter(0, 4, 2), Tempo(0, 1), Tempo(kBar, 0xFFFFFF)};
        Track notes;
        AddNote(notes, 0, 2 * kBar, 0, 60);
        cases.push_back({"tempo limits", FileBytes(1, kDivision, {conductor, notes}), -1});
    }
    {
        // Sixteen channels in one track of a format-0 file, split by channel.
        Track all{Meter(0, 4, 2)};
        for (int channel = 0; channel < 16; ++channel)
            AddNote(all, channel * kDivision / 4, kDivision, channel, 40 + channel * 2);
        cases.push_back({"sixteen channels", FileBytes(0, kDivision, {all}), 1});
    }
    {
        // Unusual meters: 7/16, 1/64 and 15/1 in turn.
        Track conductor{Meter(0, 7, 4), Meter(7 * kDivision / 4, 1, 6),
                        Meter(7 * kDivision / 4 + kDivision / 16, 15, 0)};
        Track notes;
        AddNote(notes, 0, 7 * kDivision / 4, 0, 60);
        AddNote(notes, 7 * kDivision / 4, kDivision / 16, 0, 62);
        AddNote(notes, 7 * kDivision / 4 + kDivision / 16, 60 * kDivision, 0, 64);
        cases.push_back({"odd meters", FileBytes(1, kDivision, {conductor, notes}), -1});
    }
    {
        // A key signature far outside the seven accidentals, and a track with nothing but a name.
        Track conductor{Meter(0, 4, 2), KeySignature(0, -100)};
        Track notes;
        AddNote(notes, 0, kBar, 0, 61);
        Track empty{TrackName(0, "Empty")};
        cases.push_back({"key -100, empty track", FileBytes(1, kDivision, {conductor, notes, empty}), -1});
    }
    {
        // Two thousand measures.
        Track conductor{Meter(0, 4, 2)};
        Track notes;
        for (int m = 0; m < 2000; ++m)
            AddNote(notes, m * kBar + (m % 4) * kDivision, kDivision, 0, 48 + m % 30);
        cases.push_back({"2000 measures", FileBytes(1, kDivision, {conductor, notes}), -1});
    }
    for (const Case& c : cases) {
        CSourceDocument source;
        CGridTestDocument target;
        ASSERT_TRUE(source.Read(c.bytes)) << c.name;
        if (c.format0Split >= 0)
            source.midi.PrepareParts(c.format0Split == 1);
        const SConversion converted = Convert(source, target, 3);
        ASSERT_EQ(converted.result, 1) << c.name;
        EXPECT_EQ(converted.dropped, 0) << c.name;
        ASSERT_GE(target.score->GetPartCount(), 1) << c.name;
        // Every note of the sequence is in the score: the number of first heads equals the number of notes.
        int notes = 0;
        const CMidiPart* part = source.midi.GetPart(0);
        for (int t = 0; t < part->GetTrackCount(); ++t)
            for (int m = 0; m < part->GetTrack(t)->GetMeasureCount(); ++m)
                for (int e = 0; e < part->GetTrack(t)->GetMeasure(m)->GetEventCount(); ++e)
                    if (auto* note =
                            dynamic_cast<const CMidiNote*>(part->GetTrack(t)->GetMeasure(m)->GetEvent(e));
                        note && !note->IsNoteOff() && !note->GetTiedFrom())
                        ++notes;
        int heads = 0;
        CSystemManager* grid = Grid(target);
        for (int s = 0; s < grid->GetStaffCount(); ++s)
            for (const std::string& row : DescribeStaff(*grid->GetStaff(s)))
                if (row.find(":-") == std::string::npos && row.find(":r") == std::string::npos)
                    ++heads;
        EXPECT_GE(heads, notes) << c.name;
        if (std::string(c.name) == "odd meters") {
            // Fifteen whole notes in 15/1: breves tied from left to right, the rest a dotted breve.
            const std::vector<std::string> written = DescribeStaff(*grid->GetStaff(0));
            ASSERT_EQ(written.size(), 9u);
            EXPECT_EQ(written[2], "2:0:b64~");
            EXPECT_EQ(written[8], "2:6144:b.64");
        }
        if (std::string(c.name) == "sixteen channels") {
            EXPECT_EQ(grid->GetStaffCount(), 16);
            EXPECT_TRUE(grid->GetStaff(9)->IsPercussion());
        }
        if (std::string(c.name) == "key -100, empty track") {
            // The file's reader keeps a key within seven accidentals.
            const CKeySignatureChunk* key = grid->GetStaff(0)->GetMeasure(0)->GetKeySignature();
            ASSERT_NE(key, nullptr);
            EXPECT_EQ(key->GetCount(), 7);
            EXPECT_EQ(key->GetKind(), CKeySignatureChunk::kFlats);
            EXPECT_FALSE(grid->GetStaff(1)->HasVisibleMeasure());
        }
    }
}

// ---- Round trips of the G-major fixture through a MIDI file

namespace {

// The notes of a sequence per track as "tick key length" (ticks of 120 per quarter; a tie chain is one note
// of its whole length), tracks with notes only.
std::vector<std::vector<std::string>> NotesPerTrack(const CMidi& midi) {
    std::vector<std::vector<std::string>> tracks;
    for (int p = 0; p < midi.GetPartCount(); ++p)
        for (int t = 0; t < midi.GetPart(p)->GetTrackCount(); ++t) {
            std::vector<std::string> notes;
            const CMidiTrack* track = midi.GetPart(p)->GetTrack(t);
            for (int m = 0; m < track->GetMeasureCount(); ++m)
                for (int e = 0; e < track->GetMeasure(m)->GetEventCount(); ++e)
                    if (auto* note = dynamic_cast<CMidiNote*>(track->GetMeasure(m)->GetEvent(e));
                        note && !note->IsNoteOff() && !note->GetTiedFrom())
                        notes.push_back(
                            std::to_string(int64_t(note->GetNotatedTime()) * 120 / midi.GetResolution()) +
                            " " + std::to_string(note->GetKey()) + " " +
                            std::to_string(int64_t(note->GetTiedDuration(true)) * 120 /
                                           midi.GetResolution()));
            if (!notes.empty())
                tracks.push_back(notes);
        }
    return tracks;
}

// Only the treble's notes that a 1/16 grid can hold as the fixture wrote them: the grace notes, the notes
// they lead to (which start late by the grace's time when played) and the triplet are left out. Per pass of
// the repeat (960 ticks) the first quarter and the triplet (ticks 0-239) and the grace before the quarter C5
// with it (ticks 590-719) go. The bass has none of these.
std::vector<std::string> Comparable(const std::vector<std::string>& notes) {
    std::vector<std::string> kept;
    for (const std::string& note : notes) {
        const int64_t tick = std::stoll(note);
        const int64_t inPass = tick < 1920 ? tick % 960 : -1;
        if (inPass >= 0 && (inPass < 240 || (inPass >= 590 && inPass < 720)))
            continue;
        kept.push_back(note);
    }
    return kept;
}

// The fixture as played: treble and bass through the repeat, then the last column.
const std::vector<std::string> kTreble{"240 74 360", "720 71 240", "1200 74 360", "1680 71 240",
                                       "1920 67 480"};
const std::vector<std::string> kBass{"0 43 480",    "600 47 120",  "720 50 240", "960 43 480",
                                     "1560 47 120", "1680 50 240", "1920 43 480"};

// Reads the MIDI file as a MIDI document does, quantizes it with grids of 1/16 as the conversion command
// does, converts it and answers the new score's notes as its own sequence plays them.
std::vector<std::vector<std::string>> ConvertFile(const fs::path& file) {
    CSourceDocument source;
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(source.Read(bytes));
    const int32_t grid = GridLength(source.midi, 1, 1, 6, 0);
    CMidiQuantizer quantizer;
    quantizer.SetMode(CMidiQuantizer::kModeJustify);
    quantizer.SetTolerance(std::max(grid / 3, 1));
    quantizer.QuantizeEnds(source.midi, grid, grid);
    quantizer.UnifyChords(source.midi);
    source.midi.PrepareParts(false);
    CScoreMidiDocument target;
    EXPECT_EQ(Convert(source, target).result, 1);
    target.score->ComputeEventTimes();
    target.midi->AttachToScore(target.score.get());
    target.midi->ApplyAllChanges(true);
    return NotesPerTrack(*target.midi);
}

} // namespace

TEST(MidiScoreConverterRoundTrip, TheFixtureThroughOurMidiFileComesBackNoteForNote) {
    CTestHome home;
    const fs::path file = home.Root() / "gmajor.mid";
    {
        CGMajorRepeatFixture fixture;
        fixture.Build();
        fixture.document.midi->SetFileFormat(1);
        CMidiFileWriter writer(fixture.document.midi.get());
        // As performed: the grace notes take their time from the notes around them, the repeat is played.
        ASSERT_TRUE(writer.Save(0, file.string()));
    }
    const std::vector<std::vector<std::string>> tracks = ConvertFile(file);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(Comparable(tracks[0]), kTreble);
    EXPECT_EQ(tracks[1], kBass);
}

TEST(MidiScoreConverterRoundTrip, TheFixtureThroughThePeerProgramsMidiFileComesBackNoteForNote) {
    if (!musicxml_test::HasPeerReader())
        GTEST_SKIP()
            << "mscore3 (Debian package musescore3) is not installed: the peer round trip is skipped";
    CTestHome home;
    const fs::path xml = home.Root() / "gmajor.xml";
    const fs::path mid = home.Root() / "gmajor-peer.mid";
    {
        CGMajorRepeatFixture fixture;
        fixture.Build();
        std::string message;
        ASSERT_TRUE(ExportScoreAsMusicXml(fixture.document.score.get(), xml, nullptr, message)) << message;
    }
    ASSERT_EQ(musicxml_test::ConvertWithPeerReader(xml, mid, home.Root()), "");
    const std::vector<std::vector<std::string>> tracks = ConvertFile(mid);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(Comparable(tracks[0]), kTreble);
    EXPECT_EQ(tracks[1], kBass);
}
