// Hairpins, slurs and arpeggios: the velocity ramp of a dynamics line, the legato lengthening of a slur and
// the rolled starts of an arpeggio, on scores built with the editor's own edits and followed by their
// sequence; after every edit, undo and redo the sequence equals a fresh build of the score.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "GMajorRepeatFixture.h"
#include "MidiModelComparison.h"
#include "midi/model/MidiArpeggio.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSlur.h"
#include "midi/model/MidiTrack.h"
#include "score/model/ArpeggioChunk.h"
#include "score/model/StemChunk.h"
#include "score/spanning/CrescendoChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/SlurChunkData.h"
#include "score/structure/Staff.h"
#include "score/undo/Operation.h"

namespace {

using SPitch = CGMajorRepeatFixture::SPitch;
constexpr SPitch kC4{0, 4};
constexpr SPitch kD4{1, 4};
constexpr SPitch kE4{2, 4};
constexpr SPitch kF4{3, 4};
constexpr SPitch kG4{4, 4};

// One part with two staves (both treble) and three 4/4 columns, the sequence linked before the first edit.
class MidiSpanGroups : public ::testing::Test, public CGMajorRepeatFixture {
protected:
    void SetUp() override {
        document.AddPart(1, 2, 3);
        document.score->SetAutoSpacing(false);
        document.midi->AttachToScore(document.score.get());
        Edit(
            [&] { ASSERT_NE(document.Grid()->GetSystem(0)->SetTimeSignature(&transaction, 4, 4), nullptr); });
    }

    static int32_t Place(int index) { return 0x800 + 0x400 * index; }
    // The vertical event at the position of the measure, or null.
    static CVerticalEventChunk* EventAt(CMeasure* measure, int32_t position) {
        for (CMeasureChunk* chunk = measure->FindNextChunk(nullptr, 0); chunk;
             chunk = measure->FindNextChunk(chunk, 0)) {
            auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
            if (event && event->GetPosition() == position)
                return event;
        }
        return nullptr;
    }

    // A chord of the heads in voice 0 of a new event at the index-th place of the measure.
    CStemChunk* Add(int column, int row, int index, int value, std::vector<SPitch> pitches, int voice = 0) {
        CStemChunk* chord = nullptr;
        Edit([&] {
            CMeasure* measure = document.Measure(column, row);
            CVerticalEventChunk* event = EventAt(measure, Place(index));
            if (!event)
                event = CVerticalEventChunk::InsertVerticalEvent(&transaction, measure, Place(index));
            ASSERT_NE(event, nullptr);
            chord = dynamic_cast<CStemChunk*>(CStemChunk::InsertStemChunk(&transaction, event, voice, value));
            ASSERT_NE(chord, nullptr);
            for (SPitch pitch : pitches) {
                CNoteChunk* head = CNoteChunk::InsertNoteChunk(&transaction, chord, WordOf(measure, pitch));
                ASSERT_NE(head, nullptr);
                head->SetVelocityWithUndo(&transaction, 85);
            }
        });
        return chord;
    }
    // Quarters of one key each at the first places of the column.
    void Quarters(int column, std::vector<SPitch> pitches) {
        for (size_t i = 0; i < pitches.size(); ++i)
            Add(column, 0, int(i), CDurationChunk::kQuarter, {pitches[i]});
    }

    // The sounding notes of a staff's track as "key@start+duration vel" (absolute ticks; "g" marks a note a
    // group generated), by start and key within each measure, measures separated by " |".
    std::string Notes(int row = 0) const {
        const CMidiTrack* track = document.midi->GetPart(0)->GetTrack(row + 1);
        std::ostringstream out;
        for (int m = 0; track && m < track->GetMeasureCount(); ++m) {
            const CMidiMeasure* measure = track->GetMeasure(m);
            out << (m ? " |" : "");
            std::vector<const CMidiNote*> notes;
            for (int e = 0; e < measure->GetEventCount(); ++e) {
                const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(e));
                if (note && !note->IsNoteOff())
                    notes.push_back(note);
            }
            std::stable_sort(notes.begin(), notes.end(), [](const CMidiNote* a, const CMidiNote* b) {
                return a->GetTime() != b->GetTime() ? a->GetTime() < b->GetTime() : a->GetKey() < b->GetKey();
            });
            for (const CMidiNote* note : notes)
                out << ' ' << note->GetKey() << '@' << note->GetTime() << '+' << note->GetDuration() << ' '
                    << note->GetVelocity() << (note->GetGeneratingGroup() ? "g" : "");
        }
        return out.str();
    }
    // The notated values of the notes the score made: "key@notated start+notated duration notated vel".
    std::string Notated(int row = 0) const {
        const CMidiTrack* track = document.midi->GetPart(0)->GetTrack(row + 1);
        std::ostringstream out;
        for (int m = 0; track && m < track->GetMeasureCount(); ++m) {
            const CMidiMeasure* measure = track->GetMeasure(m);
            for (int e = 0; e < measure->GetEventCount(); ++e) {
                const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(e));
                if (note && !note->IsNoteOff() && !note->GetGeneratingGroup())
                    out << ' ' << note->GetKey() << '@' << note->GetNotatedTime() << '+'
                        << note->GetNotatedDuration();
            }
        }
        return out.str();
    }

    // The first slur of the treble staff (an undo or redo makes the symbol anew).
    CSlurChunkData* Slur() const {
        CStaff* staff = document.Grid()->GetStaff(0);
        for (int i = 0; i < staff->GetLongChunkCount(); ++i) {
            if (auto* slur = dynamic_cast<CSlurChunkData*>(staff->GetLongChunk(i)))
                return slur;
        }
        return nullptr;
    }

    void ExpectFreshBuild() {
        EXPECT_EQ(midi_test::FreshBuildDifferences(*document.midi, document.score.get()), "");
    }
    // The edit's table, then undo gives the table before, redo the edit's table again, each equal to a fresh
    // build.
    void ExpectUndoRedo(const std::string& before, const std::string& after) {
        EXPECT_EQ(Notes(), after);
        ExpectFreshBuild();
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(Notes(), before);
        ExpectFreshBuild();
        ASSERT_EQ(history.Redo(), 1);
        EXPECT_EQ(Notes(), after);
        ExpectFreshBuild();
    }
};

// A dynamics line ramps the velocities from its first note to its last by their start times and writes the
// notated velocities too; equal velocities, and velocities a damaged file put outside 0..127, leave the notes
// as written; over one note the line sets the begin velocity.
TEST_F(MidiSpanGroups, DynamicsLinesRampTheVelocitiesOfTheirNotes) {
    Quarters(0, {kC4, kD4, kE4, kF4});
    const std::string written = Notes();
    ASSERT_EQ(written, " 60@0+120 85 62@120+120 85 64@240+120 85 65@360+120 85 | |");
    struct Case {
        const char* name;
        bool hairpin;
        int lastIndex;
        int32_t begin;
        int32_t end;
        const char* notes;
    };
    const std::vector<Case> cases{
        {"hairpin louder", true, 3, 40, 100, " 60@0+120 40 62@120+120 60 64@240+120 80 65@360+120 100 | |"},
        {"crescendo line softer", false, 3, 127, 0,
         " 60@0+120 127 62@120+120 85 64@240+120 43 65@360+120 0 | |"},
        {"equal velocities", true, 3, 70, 70, written.c_str()},
        {"over one note", true, 0, 30, 90, " 60@0+120 30 62@120+120 85 64@240+120 85 65@360+120 85 | |"},
        {"end above 127", true, 3, 40, 200, written.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDynamicsChunkData* line = nullptr;
        Edit([&] {
            CMeasure* measure = document.Measure(0, 0);
            if (c.hairpin)
                line = CreateHairpin(&transaction, measure, Place(0) - 0x100, measure,
                                     Place(c.lastIndex) + 0x100, CDynamicsChunkData::kTypeLouder);
            else
                line = CreateCrescendo(&transaction, measure, Place(0) - 0x100, measure,
                                       Place(c.lastIndex) + 0x100, CDynamicsChunkData::kTypeLouder);
            ASSERT_NE(line, nullptr);
            line->SetVelocityRangeWithUndo(&transaction, c.begin, c.end);
        });
        ExpectUndoRedo(written, c.notes);
        // The ramp is written into the notated velocities as well.
        if (c.begin != c.end && c.end <= 127) {
            const CMidiMeasure* measure = document.midi->GetPart(0)->GetTrack(1)->GetMeasure(0);
            const CMidiNote* first = nullptr;
            for (int e = 0; !first && e < measure->GetEventCount(); ++e)
                first = dynamic_cast<const CMidiNote*>(measure->GetEvent(e));
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->GetNotatedVelocity(), c.begin);
            EXPECT_EQ(first->GetNotatedReleaseVelocity(), c.begin);
        }
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(Notes(), written);
    }
}

// A slur lengthens its notes by its percentage, never past the latest end of its notes, so the last keeps its
// length; switched off it changes nothing. A note lengthened over the bar line goes on in a piece the slur
// generated, which goes again with the slur.
TEST_F(MidiSpanGroups, SlursLengthenTheirNotesUpToTheirLastEnd) {
    Quarters(0, {kC4, kD4, kE4, kF4});
    Quarters(1, {kG4});
    const std::string written = Notes();
    const std::string notated = Notated();
    Edit([&] {
        CSlurChunkData* slur = CreateSlurWithUndo(&transaction, document.Measure(0, 0), Place(0) - 0x100,
                                                  document.Measure(0, 0), Place(2) + 0x100);
        ASSERT_NE(slur, nullptr);
    });
    ExpectUndoRedo(written, " 60@0+150 85 62@120+150 85 64@240+120 85 65@360+120 85 | 67@480+120 85 |");
    EXPECT_EQ(Notated(), notated);

    // Another percentage, and the extension switched off.
    Edit([&] { Slur()->SetExtendDurationWithUndo(&transaction, 50, true); });
    ExpectUndoRedo(" 60@0+150 85 62@120+150 85 64@240+120 85 65@360+120 85 | 67@480+120 85 |",
                   " 60@0+180 85 62@120+180 85 64@240+120 85 65@360+120 85 | 67@480+120 85 |");
    Edit([&] { Slur()->SetExtendDurationWithUndo(&transaction, 50, false); });
    ExpectUndoRedo(" 60@0+180 85 62@120+180 85 64@240+120 85 65@360+120 85 | 67@480+120 85 |", written);
    ASSERT_EQ(history.Undo(), 1);
    ASSERT_EQ(history.Undo(), 1);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(Notes(), written);

    // Over the bar line: the last quarter of column 0 sounds into column 1 through a generated piece.
    Edit([&] {
        CSlurChunkData* slur = CreateSlurWithUndo(&transaction, document.Measure(0, 0), Place(3) - 0x100,
                                                  document.Measure(1, 0), Place(0) + 0x100);
        ASSERT_NE(slur, nullptr);
    });
    ExpectUndoRedo(written,
                   " 60@0+120 85 62@120+120 85 64@240+120 85 65@360+120 85 | 65@480+30 85g 67@480+120 85 |");
    ASSERT_NE(Slur(), nullptr);
    auto* group = dynamic_cast<CMidiSlur*>(Slur()->GetPlaybackGroup());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetGenerated().GetCount(), 1);
    EXPECT_EQ(Notated(), notated);
    // Recomputing the measures again neither adds nor loses a piece.
    document.midi->GetPart(0)->GetTrack(1)->GetMeasure(0)->MarkChanged(true);
    document.midi->GetPart(0)->GetTrack(1)->GetMeasure(1)->MarkChanged(true);
    document.midi->GetPart(0)->ApplyChanges(true);
    EXPECT_EQ(group->GetGenerated().GetCount(), 1);
    ExpectFreshBuild();
    // Deleting the slur takes the piece along.
    Edit([&] { ASSERT_TRUE(Slur()->DeleteWithUndo(&transaction)); });
    EXPECT_EQ(Notes(), written);
    ExpectFreshBuild();
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(Notes(),
              " 60@0+120 85 62@120+120 85 64@240+120 85 65@360+120 85 | 65@480+30 85g 67@480+120 85 |");
    ExpectFreshBuild();
}

// Two slurs from one chord, the longer first in the staff's list: a whole build lets their groups take their
// notes in the list's order, whichever slur ends first, so the measure performs them in that order.
TEST_F(MidiSpanGroups, SlursFromOneChordKeepTheStaffsOrderInAWholeBuild) {
    Quarters(0, {kC4, kD4, kE4, kF4});
    Quarters(1, {kG4});
    CSlurChunkData* longer = nullptr;
    CSlurChunkData* shorter = nullptr;
    Edit([&] {
        longer = CreateSlurWithUndo(&transaction, document.Measure(0, 0), Place(0) - 0x100,
                                    document.Measure(1, 0), Place(0) + 0x100);
        shorter = CreateSlurWithUndo(&transaction, document.Measure(0, 0), Place(0) - 0x100,
                                     document.Measure(0, 0), Place(1) + 0x100);
    });
    ASSERT_NE(longer, nullptr);
    ASSERT_NE(shorter, nullptr);
    CStaff* staff = document.Grid()->GetStaff(0);
    ASSERT_LT(staff->IndexOfLongChunkData(longer), staff->IndexOfLongChunkData(shorter));

    document.midi->AttachToScore(nullptr);
    document.midi->AttachToScore(document.score.get());
    const CMidiMeasure* measure = document.midi->GetPart(0)->GetTrack(1)->GetMeasure(0);
    std::vector<CMidiNoteGroup*> slurs;
    for (int i = 0; i < measure->GetGroupCount(); ++i) {
        if (measure->GetGroup(i)->GetKind() == CMidiNoteGroup::KindSlur)
            slurs.push_back(measure->GetGroup(i));
    }
    EXPECT_EQ(slurs, (std::vector<CMidiNoteGroup*>{longer->GetPlaybackGroup(), shorter->GetPlaybackGroup()}));
    ExpectFreshBuild();
}

// An arpeggio rolls a chord from its lowest key (the highest for a downward one) over roll length / 128 of
// its shortest length, each further key one step later, every note keeping its end; a key held twice counts
// once; arpeggios connected over the staves roll as one, but not when their chords start apart.
TEST_F(MidiSpanGroups, ArpeggiosRollTheirChordsKeyByKey) {
    CStemChunk* rolled = Add(0, 0, 1, CDurationChunk::kQuarter, {kC4, kE4, kG4});
    Add(1, 0, 0, CDurationChunk::kQuarter, {kE4, kG4});
    Add(1, 0, 0, CDurationChunk::kQuarter, {kC4, kG4}, 1);
    Add(2, 0, 0, CDurationChunk::kHalf, {kE4, kG4});
    Add(2, 1, 0, CDurationChunk::kHalf, {kC4});
    Add(2, 0, 2, CDurationChunk::kQuarter, {kE4});
    Add(2, 1, 1, CDurationChunk::kQuarter, {kC4});
    const std::string written = Notes() + " ||" + Notes(1);
    struct Case {
        const char* name;
        int column;
        int index;
        int32_t direction;
        int lowerIndex; // the connected arpeggio's place on the second staff, -1 for none
        const char* notes;
    };
    // Column 1 as written, column 2 as written.
    const std::string column1 = " | 60@480+120 85 64@480+120 85 67@480+120 85 67@480+120 85";
    const std::string column2 =
        " | 64@960+240 85 67@960+240 85 64@1200+120 85 || | | 60@960+240 85 60@1200+120 85";
    // Column 0 as written.
    const std::string column0 = " 60@0+120 85 64@0+120 85 67@0+120 85";
    const std::string upward = " 60@0+120 85 64@10+110 85 67@20+100 85" + column1 + column2;
    const std::string downward = " 67@0+120 85 64@10+110 85 60@20+100 85" + column1 + column2;
    const std::string twice =
        column0 + " | 60@480+120 85 64@490+110 85 67@500+100 85 67@500+100 85" + column2;
    const std::string staves =
        column0 + column1 +
        " | 64@980+220 85 67@1000+200 85 64@1200+120 85 || | | 60@960+240 85 60@1200+120 85";
    const std::vector<Case> cases{
        {"upward", 0, 1, 0, -1, upward.c_str()},
        {"downward", 0, 1, 1, -1, downward.c_str()},
        // Keys 60, 64, 67, 67: three steps of 10.
        {"a key twice", 1, 0, 0, -1, twice.c_str()},
        // Keys 60 on the second staff, 64, 67 on the first: the half notes' spread of 60 in steps of 20.
        {"over the staves", 2, 0, 0, 0, staves.c_str()},
        {"chords apart", 2, 2, 0, 0, written.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Edit([&] {
            CVerticalEventChunk* event = EventAt(document.Measure(c.column, 0), Place(c.index));
            ASSERT_NE(event, nullptr);
            CArpeggioChunk* arpeggio = CArpeggioChunk::InsertArpeggio(&transaction, event, c.direction);
            ASSERT_NE(arpeggio, nullptr);
            if (c.lowerIndex >= 0) {
                CVerticalEventChunk* lowerEvent = EventAt(document.Measure(c.column, 1), Place(c.lowerIndex));
                ASSERT_NE(lowerEvent, nullptr);
                CArpeggioChunk* lower = CArpeggioChunk::InsertArpeggio(&transaction, lowerEvent, 0);
                ASSERT_NE(lower, nullptr);
                ASSERT_TRUE(arpeggio->ConnectWithUndo(&transaction, lower));
            }
        });
        EXPECT_EQ(Notes() + " ||" + Notes(1), c.notes);
        ExpectFreshBuild();
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(Notes() + " ||" + Notes(1), written);
        ExpectFreshBuild();
        ASSERT_EQ(history.Redo(), 1);
        EXPECT_EQ(Notes() + " ||" + Notes(1), c.notes);
        ExpectFreshBuild();
        ASSERT_EQ(history.Undo(), 1);
    }

    // A head added to a rolled chord rolls with it (keys 60, 62, 64, 67: steps of 7.5 ticks), and a hairpin
    // over the rolled notes ramps by their written starts, whatever order the measures are recomputed in.
    Edit([&] {
        ASSERT_NE(CArpeggioChunk::InsertArpeggio(&transaction, EventAt(document.Measure(0, 0), Place(1)), 0),
                  nullptr);
    });
    Edit([&] {
        CNoteChunk* head =
            CNoteChunk::InsertNoteChunk(&transaction, rolled, WordOf(document.Measure(0, 0), kD4));
        ASSERT_NE(head, nullptr);
        head->SetVelocityWithUndo(&transaction, 85);
    });
    EXPECT_EQ(Notes() + " ||" + Notes(1),
              " 60@0+120 85 62@8+112 85 64@15+105 85 67@23+97 85" + column1 + column2);
    ExpectFreshBuild();
    Edit([&] {
        CDynamicsChunkData* line =
            CreateHairpin(&transaction, document.Measure(0, 0), Place(0), document.Measure(1, 0), Place(1),
                          CDynamicsChunkData::kTypeLouder);
        ASSERT_NE(line, nullptr);
        line->SetVelocityRangeWithUndo(&transaction, 40, 100);
    });
    EXPECT_EQ(
        Notes(),
        " 60@0+120 40 62@8+112 40 64@15+105 40 67@23+97 40 | 60@480+120 100 64@480+120 100 67@480+120 100 "
        "67@480+120 100" +
            column2.substr(0, column2.find(" ||")));
    ExpectFreshBuild();
}

} // namespace
