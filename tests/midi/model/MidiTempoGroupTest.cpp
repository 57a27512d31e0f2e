// Tempo groups: fermatas and accelerando lines place tempo events in the first track, on scores built with
// the editor's own undoable edits and followed by their sequence.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "GMajorRepeatFixture.h"
#include "MidiModelComparison.h"
#include "midi/model/MidiFermata.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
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

    // The first track's tempo events as "tick:microseconds", "g" after a generated one, in list order.
    std::string Tempos() const {
        std::ostringstream out;
        const CMidiTrack* first = document.midi->GetPart(0)->GetTrack(0);
        for (int m = 0; m < first->GetMeasureCount(); ++m) {
            const CMidiMeasure* measure = first->GetMeasure(m);
            for (int e = 0; e < measure->GetEventCount(); ++e) {
                if (const auto* tempo = dynamic_cast<const CMidiTempo*>(measure->GetEvent(e)))
                    out << (out.tellp() ? " " : "") << tempo->GetTime() << ':' << tempo->GetTempo()
                        << (tempo->GetGeneratingGroup() ? "g" : "");
            }
        }
        return out.str();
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

} // namespace
