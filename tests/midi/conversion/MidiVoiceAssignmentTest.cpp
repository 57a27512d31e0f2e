// Voice assignment before a track is written: chords by common start and end, the lowest free voice up to the
// maximum voice index, repeated keys, chords spread over voices silent while they sound, voices freed by the
// first end of any of their notes, and a fresh start at every bar line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MidiConversionTestTools.h"
#include "midi/conversion/MidiVoiceAssignment.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"

using namespace conversion_test;

namespace {

constexpr int kDivision = 120;
constexpr int64_t kBar = 4 * kDivision;

// "key:voice" of every note-on of the measure, in list order.
std::vector<std::string> Voices(const CMidiMeasure& measure) {
    std::vector<std::string> voices;
    for (int i = 0; i < measure.GetEventCount(); ++i)
        if (auto* note = dynamic_cast<const CMidiNote*>(measure.GetEvent(i)); note && !note->IsNoteOff())
            voices.push_back(std::to_string(note->GetKey()) + ":" + std::to_string(note->GetVoice()));
    return voices;
}

class MidiVoiceAssignmentTest : public ::testing::Test {
protected:
    void TearDown() override { CMidiScoreConverter::ResetOptions(); }
    // Reads one track of notes (key, start, length) after a 4/4 conductor track; answers the track.
    CMidiTrack& Read(const std::vector<std::vector<int64_t>>& notes) {
        Track conductor{Meter(0, 4, 2)};
        Track track;
        for (const std::vector<int64_t>& note : notes)
            AddNote(track, note[1], note[2], 0, int(note[0]));
        EXPECT_TRUE(source.Read(FileBytes(1, kDivision, {conductor, track})));
        return *source.midi.GetPart(0)->GetTrack(1);
    }
    // Assigns the voices of the track's first measure with the maximum voice index; answers the notes left
    // without a voice.
    int AssignFirst(CMidiTrack& track, int32_t maxVoiceIndex) {
        CMidiScoreConverter::SetMaxVoiceIndex(maxVoiceIndex);
        MidiVoiceBusyFlags busy{};
        return AssignVoicesInMeasure(*track.GetMeasure(0), busy);
    }

    CSourceDocument source;
};

} // namespace

TEST_F(MidiVoiceAssignmentTest, NotesWithOneStartAndEndAreOneChordInVoiceZero) {
    CMidiTrack& track = Read({{60, 0, kDivision}, {64, 0, kDivision}, {67, 0, kDivision}});
    EXPECT_EQ(AssignFirst(track, 3), 0);
    EXPECT_EQ(Voices(*track.GetMeasure(0)), (std::vector<std::string>{"60:0", "64:0", "67:0"}));
    EXPECT_TRUE(track.GetMeasure(0)->IsVoiceUsed(0));
    EXPECT_FALSE(track.GetMeasure(0)->IsVoiceUsed(1));
}

TEST_F(MidiVoiceAssignmentTest, WithTwoVoicesAThirdNoteWhileBothSoundGetsNone) {
    CMidiTrack& track = Read({{60, 0, kBar}, {67, 0, kDivision}, {72, kDivision / 2, kDivision / 4}});
    EXPECT_EQ(AssignFirst(track, 1), 1);
    EXPECT_EQ(Voices(*track.GetMeasure(0)), (std::vector<std::string>{"60:0", "67:1", "72:-1"}));
    // With one voice the short note finds none either.
    EXPECT_EQ(AssignFirst(track, 0), 2);
    EXPECT_EQ(Voices(*track.GetMeasure(0)), (std::vector<std::string>{"60:0", "67:-1", "72:-1"}));
}

TEST_F(MidiVoiceAssignmentTest, AChordRepeatingAKeyGoesOnInTheNextFreeVoice) {
    CMidiTrack& track =
        Read({{60, 0, kDivision}, {64, 0, kDivision}, {60, 0, kDivision}, {67, 0, kDivision}});
    EXPECT_EQ(AssignFirst(track, 3), 0);
    // The notes of one key and time are read in file order; from the repeated key on the chord is in voice 1.
    std::vector<std::string> voices = Voices(*track.GetMeasure(0));
    std::sort(voices.begin(), voices.end());
    EXPECT_EQ(voices, (std::vector<std::string>{"60:0", "60:1", "64:0", "67:1"}));
}

TEST_F(MidiVoiceAssignmentTest, AChordSoundingWhileAnotherVoiceRestsMovesItsLastNoteThere) {
    // Voice 0: a half note; voice 1: a quarter with it; then a four-note chord after the half note, while
    // voice 1 rests: its last note moves to voice 1.
    CMidiTrack& track = Read({{48, 0, 2 * kDivision},
                              {55, 0, kDivision},
                              {60, 2 * kDivision, 2 * kDivision},
                              {64, 2 * kDivision, 2 * kDivision},
                              {67, 2 * kDivision, 2 * kDivision},
                              {72, 2 * kDivision, 2 * kDivision}});
    EXPECT_EQ(AssignFirst(track, 3), 0);
    EXPECT_EQ(Voices(*track.GetMeasure(0)),
              (std::vector<std::string>{"48:0", "55:1", "60:0", "64:0", "67:0", "72:1"}));
    EXPECT_TRUE(track.GetMeasure(0)->IsVoiceUsed(1));

    // Time points of the measure after the running sums: the chord's point has voice 1 free.
    MidiTimePointList points;
    points.Count(0, 0, +1);
    points.Count(0, 1, +1);
    points.Count(120, 1, -1);
    points.Count(240, 0, -1);
    points.Count(240, 0, +4);
    points.Count(480, 0, -4);
    points.SumUp({true, true, false, false});
    ASSERT_EQ(points.GetPoints().size(), 4u);
    const SMidiTimePoint& chord = points.GetPoints()[2];
    EXPECT_EQ(chord.notes, 4);
    EXPECT_EQ(chord.voicesSounding, 1);
    EXPECT_EQ(chord.freeCount, 1);
    EXPECT_TRUE(chord.free[1]);
    EXPECT_EQ(chord.extraNotes, 3);
    EXPECT_EQ(FindSegment(points, 240, 480), &points.GetPoints()[2]);
    EXPECT_EQ(FindSegment(points, 0, 240), nullptr);
}

TEST_F(MidiVoiceAssignmentTest, AVoiceIsFreeAtTheFirstEndOfItsNotes) {
    // Voice 0 ends at the quarter; a note starting there takes voice 0 again, not voice 2.
    CMidiTrack& track = Read({{60, 0, kDivision}, {48, 0, kBar}, {62, kDivision, kDivision}});
    EXPECT_EQ(AssignFirst(track, 3), 0);
    EXPECT_EQ(Voices(*track.GetMeasure(0)), (std::vector<std::string>{"60:0", "48:1", "62:0"}));
}

TEST_F(MidiVoiceAssignmentTest, EveryMeasureStartsAtVoiceZero) {
    // A whole note in voice 0 held over the bar line with a quarter against it; the next measure's first
    // chord starts at voice 0 again.
    CMidiTrack& track = Read({{48, 0, 2 * kBar}, {60, 0, kDivision}, {64, kBar + kDivision, kDivision}});
    CMidiScoreConverter::SetMaxVoiceIndex(3);
    EXPECT_EQ(AssignVoicesInTrack(track), 0);
    EXPECT_EQ(Voices(*track.GetMeasure(0)), (std::vector<std::string>{"48:0", "60:1"}));
    // The continuing piece of the held note starts the second measure, in voice 0; the quarter after it
    // takes voice 1.
    EXPECT_EQ(Voices(*track.GetMeasure(1)), (std::vector<std::string>{"48:0", "64:1"}));
}

TEST_F(MidiVoiceAssignmentTest, GroupsTakeTheLowestFreeVoiceUpToTheMaximum) {
    MidiVoiceBusyFlags busy{1, 0, 1, 0};
    CMidiScoreConverter::SetMaxVoiceIndex(3);
    EndGroup group(120);
    group.TakeFreeVoice(busy);
    EXPECT_EQ(group.GetVoice(), 1);
    EXPECT_EQ(busy, (MidiVoiceBusyFlags{1, 1, 1, 0}));
    CMidiScoreConverter::SetMaxVoiceIndex(2);
    group.TakeFreeVoice(busy);
    EXPECT_EQ(group.GetVoice(), 1) << "every voice up to the maximum busy: the voice stays";
}
