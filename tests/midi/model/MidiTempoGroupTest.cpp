// Tempo groups: fermatas and accelerando lines place tempo events in the first track, on scores built with
// the editor's own undoable edits and followed by their sequence.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "GMajorRepeatFixture.h"
#include "MidiModelComparison.h"
#include "midi/model/MidiAccelerando.h"
#include "midi/model/MidiFermata.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/spanning/AccelerandoChunkData.h"
#include "score/undo/Operation.h"

namespace {

// One part, the sequence linked before the first edit, quarter = 120 unless a test says otherwise.
class MidiTempoGroups : public ::testing::Test, public CGMajorRepeatFixture {
protected:
    void Start(int staves, int columns, int numerator = 4, int quarterBpm = 120) {
        document.AddPart(1, staves, columns);
        document.score->SetAutoSpacing(false);
        document.score->SetDefaultTempoDirect(CDurationChunk::kQuarter, 0, quarterBpm);
        document.midi->AttachToScore(document.score.get());
        Edit([&] {
            ASSERT_NE(document.Grid()->GetSystem(0)->SetTimeSignature(&transaction, numerator, 4), nullptr);
        });
    }

    // A chord in voice 0 at the index-th place of the measure (the places only order the events).
    CStemChunk* Add(int column, int row, int index, int value) {
        CNoteChunk* head = nullptr;
        Edit([&] { head = Chord(document.Measure(column, row), 0x800 + 0x400 * index, value, {4, 4}); });
        return head ? dynamic_cast<CStemChunk*>(head->GetStem()) : nullptr;
    }
    CRestChunk* AddRest(int column, int row, int index, int value) {
        CRestChunk* rest = nullptr;
        Edit([&] {
            CVerticalEventChunk* event = CVerticalEventChunk::InsertVerticalEvent(
                &transaction, document.Measure(column, row), 0x800 + 0x400 * index);
            ASSERT_NE(event, nullptr);
            rest = CRestChunk::InsertRestChunk(&transaction, event, 0, value);
        });
        return rest;
    }
    void SetFermata(CDurationChunk* chunk, int placement, int percentage) {
        Edit([&] {
            chunk->SetFermataWithUndo(&transaction, placement);
            chunk->SetParamWithUndo(&transaction, CDurationChunk::ParamFermataPercentage, percentage);
        });
    }

    // The first track's tempo events as "tick:microseconds", "g" after a generated one, in list order; with
    // bySystem the measures are separated by " |".
    std::string Tempos(bool bySystem = false) const {
        std::ostringstream out;
        const CMidiTrack* first = document.midi->GetPart(0)->GetTrack(0);
        for (int m = 0; m < first->GetMeasureCount(); ++m) {
            const CMidiMeasure* measure = first->GetMeasure(m);
            if (bySystem && m > 0)
                out << " |";
            for (int e = 0; e < measure->GetEventCount(); ++e) {
                if (const auto* tempo = dynamic_cast<const CMidiTempo*>(measure->GetEvent(e)))
                    out << (out.tellp() ? " " : "") << tempo->GetTime() << ':' << tempo->GetTempo()
                        << (tempo->GetGeneratingGroup() ? "g" : "");
            }
        }
        return out.str();
    }
    // An accelerando (type 3) or ritenuto (type 9) line from before the place first to after the place last.
    CAccelerandoChunkData* Line(int firstColumn, int first, int lastColumn, int last, int type) {
        CAccelerandoChunkData* line = nullptr;
        Edit([&] {
            line = CreateAccelerando(&transaction, document.Measure(firstColumn, 0),
                                     0x800 + 0x400 * first - 0x100, document.Measure(lastColumn, 0),
                                     0x800 + 0x400 * last + 0x100, type);
        });
        EXPECT_NE(line, nullptr);
        return line;
    }

    void ExpectSoundAndFresh() {
        EXPECT_EQ(midi_test::Check(*document.midi), "");
        EXPECT_EQ(midi_test::FreshBuildDifferences(*document.midi, document.score.get()), "");
    }
};

TEST_F(MidiTempoGroups, FermataHoldsItsPercentageOfTheTempoAndRestoresTheTempoInForce) {
    Start(1, 2);
    std::vector<CStemChunk*> quarters;
    for (int i = 0; i < 4; ++i)
        quarters.push_back(Add(0, 0, i, CDurationChunk::kQuarter));
    ASSERT_EQ(Tempos(), "0:500000");

    // 50 % of 120 is 60 at the onset; after the note the exact microseconds of the tempo in force.
    SetFermata(quarters[1], -1, 50);
    auto* group = dynamic_cast<CMidiFermata*>(quarters[1]->GetFermataPartner());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetNoteCount(), 1);
    EXPECT_EQ(Tempos(), "0:500000 120:1000000g 240:500000g");
    ExpectSoundAndFresh();

    // A new default tempo is the tempo in force the fermata starts from and returns to.
    Edit(
        [&] { ASSERT_TRUE(document.score->SetDefaultTempo(&transaction, CDurationChunk::kQuarter, 0, 60)); });
    EXPECT_EQ(Tempos(), "0:1000000 120:2000000g 240:1000000g");
    ExpectSoundAndFresh();
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(Tempos(), "0:500000 120:1000000g 240:500000g");
    ExpectSoundAndFresh();

    // The percentage rounds to whole quarters per minute; 0 removes both events.
    struct SCase {
        int percentage;
        const char* tempos;
    };
    for (const SCase& c :
         {SCase{75, "0:500000 120:666666g 240:500000g"}, SCase{33, "0:500000 120:1500000g 240:500000g"},
          SCase{0, "0:500000"}, SCase{200, "0:500000 120:250000g 240:500000g"}}) {
        SCOPED_TRACE(c.percentage);
        Edit([&] {
            quarters[1]->SetParamWithUndo(&transaction, CDurationChunk::ParamFermataPercentage, c.percentage);
        });
        EXPECT_EQ(Tempos(), c.tempos);
        ExpectSoundAndFresh();
    }

    // Undo brings back each step's events, redo the last; taking the fermata away removes the group.
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(Tempos(), "0:500000");
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(Tempos(), "0:500000 120:1500000g 240:500000g");
    ExpectSoundAndFresh();
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(Tempos(), "0:500000");
    Edit([&] { quarters[1]->SetFermataWithUndo(&transaction, 0); });
    EXPECT_EQ(quarters[1]->GetFermataPartner(), nullptr);
    EXPECT_EQ(Tempos(), "0:500000");
    ExpectSoundAndFresh();
    ASSERT_EQ(history.Undo(), 1);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(Tempos(), "0:500000 120:1500000g 240:500000g");
    ExpectSoundAndFresh();
}

TEST_F(MidiTempoGroups, FermataOnARestChangesTheTempoWithoutMembers) {
    Start(1, 1);
    Add(0, 0, 0, CDurationChunk::kQuarter);
    CRestChunk* rest = AddRest(0, 0, 1, CDurationChunk::kHalf);
    ASSERT_NE(rest, nullptr);
    SetFermata(rest, 1, 50);
    auto* group = dynamic_cast<CMidiFermata*>(rest->GetFermataPartner());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetNoteCount(), 0);
    EXPECT_EQ(Tempos(), "0:500000 120:1000000g 360:500000g");
    ExpectSoundAndFresh();
    // Undo of the insertion removes both events; redo brings the same values.
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(Tempos(), "0:500000");
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(Tempos(), "0:500000 120:1000000g 360:500000g");
    ExpectSoundAndFresh();
}

TEST_F(MidiTempoGroups, FermataEndingInsideASlowerLongerFermataRestoresToItsTempo) {
    Start(2, 1);
    Add(0, 0, 0, CDurationChunk::kQuarter);
    CStemChunk* inner = Add(0, 0, 1, CDurationChunk::kQuarter);
    CStemChunk* outer = Add(0, 1, 0, CDurationChunk::kWhole);
    // The whole note holds 60 from 0 to 480; the quarter holds 96 (80 %) from 120 to 240 and gives the
    // outer fermata's 60 back, not the 120 it interrupted.
    SetFermata(outer, -1, 50);
    SetFermata(inner, -1, 80);
    EXPECT_EQ(Tempos(), "0:500000 0:1000000g 120:625000g 240:1000000g 480:500000g");
    ExpectSoundAndFresh();
    // Without the outer fermata the inner one restores the tempo in force.
    Edit([&] { outer->SetFermataWithUndo(&transaction, 0); });
    EXPECT_EQ(Tempos(), "0:500000 120:625000g 240:500000g");
    ExpectSoundAndFresh();
    // An outer fermata faster than the tempo at the inner one's end leaves the restore alone.
    ASSERT_EQ(history.Undo(), 1);
    Edit([&] { outer->SetParamWithUndo(&transaction, CDurationChunk::ParamFermataPercentage, 150); });
    EXPECT_EQ(Tempos(), "0:500000 0:333333g 120:625000g 240:500000g 480:500000g");
    ExpectSoundAndFresh();
}

// 100 % to 150 % of quarter = 100 over 1000 ticks: nine steps of 100 ticks, then the tempo comes back.
TEST_F(MidiTempoGroups, AccelerandoStepsTenTimesOverItsLineAndRestoresTheTempo) {
    Start(1, 1, 9, 100);
    Add(0, 0, 0, CDurationChunk::kWhole);
    Add(0, 0, 1, CDurationChunk::kWhole);
    for (int i = 2; i < 5; ++i)
        Add(0, 0, i, CDurationChunk::kEighth);
    Edit([&] {
        CTupletChunkData* tuplet =
            CreateTuplet(&transaction, document.Measure(0, 0), 0x800 + 0x400 * 2 - 0x100,
                         document.Measure(0, 0), 0x800 + 0x400 * 4 + 0x100);
        ASSERT_NE(tuplet, nullptr);
        tuplet->SetVoice(0);
        tuplet->SetRatioWithUndo(&transaction, 3, 2, "");
        tuplet->RebuildChunkList();
    });
    ASSERT_EQ(Tempos(), "0:600000");

    CAccelerandoChunkData* line = Line(0, 0, 0, 2, CAccelerandoChunkData::kTypeAccelerando);
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->GetStartTime(), 0);
    ASSERT_EQ(line->GetEndTime(), 1000);
    auto* group = dynamic_cast<CMidiAccelerando*>(line->GetPlaybackGroup());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetNoteCount(), 3);
    // 105, 111, 116, 122, 127, 133, 138, 144 and 150 quarters per minute, then 100 again.
    const std::string stepped = "0:600000 100:571428g 200:540540g 300:517241g 400:491803g 500:472440g "
                                "600:451127g 700:434782g 800:416666g 900:400000g 1000:600000g";
    EXPECT_EQ(Tempos(), stepped);
    ExpectSoundAndFresh();

    // Recomputing reuses the same events.
    const int32_t firstId = group->GetGenerated().Get(0)->GetId();
    document.midi->GetPart(0)->GetTrack(1)->GetMeasure(0)->MarkChanged(true);
    document.midi->GetPart(0)->ApplyChanges(true);
    EXPECT_EQ(Tempos(), stepped);
    EXPECT_EQ(group->GetGenerated().Get(0)->GetId(), firstId);

    // A ritenuto from 100 % to 50 % steps down the same way.
    Edit([&] { line->SetTempoRangeWithUndo(&transaction, 100, 50); });
    EXPECT_EQ(Tempos(), "0:600000 100:631578g 200:674157g 300:714285g 400:769230g 500:821917g "
                        "600:895522g 700:967741g 800:1071428g 900:1200000g 1000:600000g");
    ExpectSoundAndFresh();

    // Undo of the line's insertion removes every step; redo brings the same values.
    ASSERT_EQ(history.Undo(), 1);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(Tempos(), "0:600000");
    ExpectSoundAndFresh();
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(Tempos(), stepped);
    ExpectSoundAndFresh();
}

TEST_F(MidiTempoGroups, AccelerandoOverTwoSystemsGivesEachTheStepsInsideIt) {
    Start(1, 2, 4, 100);
    Add(0, 0, 0, CDurationChunk::kWhole);
    Add(1, 0, 0, CDurationChunk::kQuarter);
    Add(1, 0, 1, CDurationChunk::kQuarter);
    // 600 ticks: steps of 60, the one on the bar line in the first system, the restoring one in the second.
    Line(0, 0, 1, 0, CAccelerandoChunkData::kTypeAccelerando);
    EXPECT_EQ(Tempos(true), "0:600000 60:571428g 120:540540g 180:517241g 240:491803g 300:472440g 360:451127g "
                            "420:434782g 480:416666g | 540:400000g 600:600000g");
    ExpectSoundAndFresh();
}

// A fermata starting where an accelerando line ends takes the line's last event over: one tempo event at
// that tick, carrying the fermata's tempo.
TEST_F(MidiTempoGroups, FermataWhereALineEndsLeavesOneTempoEventAtThatTick) {
    Start(1, 1, 4, 100);
    Add(0, 0, 0, CDurationChunk::kHalf);
    CStemChunk* held = Add(0, 0, 1, CDurationChunk::kHalf);
    Line(0, 0, 0, 0, CAccelerandoChunkData::kTypeAccelerando);
    EXPECT_EQ(Tempos(), "0:600000 24:571428g 48:540540g 72:517241g 96:491803g 120:472440g 144:451127g "
                        "168:434782g 192:416666g 216:400000g 240:600000g");
    SetFermata(held, 1, 50);
    EXPECT_EQ(Tempos(), "0:600000 24:571428g 48:540540g 72:517241g 96:491803g 120:472440g 144:451127g "
                        "168:434782g 192:416666g 216:400000g 240:1200000g 480:600000g");
    ExpectSoundAndFresh();
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(Tempos(), "0:600000 24:571428g 48:540540g 72:517241g 96:491803g 120:472440g 144:451127g "
                        "168:434782g 192:416666g 216:400000g 240:600000g");
    ExpectSoundAndFresh();
}

// The guards: a line shorter than ten ticks has no steps; a tempo of 0 microseconds has nothing to scale.
TEST_F(MidiTempoGroups, ALineUnderTenTicksGeneratesNothing) {
    Start(1, 1, 4, 100);
    Add(0, 0, 0, CDurationChunk::kEighth + 3);
    Add(0, 0, 1, CDurationChunk::kQuarter);
    CAccelerandoChunkData* line = Line(0, 0, 0, 0, CAccelerandoChunkData::kTypeAccelerando);
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->GetEndTime() - line->GetStartTime(), 7);
    EXPECT_EQ(Tempos(), "0:600000");
    ExpectSoundAndFresh();
}

TEST_F(MidiTempoGroups, ATempoOfZeroMicrosecondsIsSkipped) {
    Start(1, 1, 4, 0);
    Add(0, 0, 0, CDurationChunk::kQuarter);
    CStemChunk* held = Add(0, 0, 1, CDurationChunk::kQuarter);
    Line(0, 0, 0, 1, CAccelerandoChunkData::kTypeAccelerando);
    SetFermata(held, -1, 50);
    EXPECT_EQ(Tempos(), "0:0");
    ExpectSoundAndFresh();
}

} // namespace
