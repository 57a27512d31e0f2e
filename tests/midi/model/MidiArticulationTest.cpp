// Performance group framework and chord articulations: generated notes kept, reused and destroyed by their
// group, ties handed to a group's last note, accents, staccato and tenuto dots and velocity as modulation, on
// scores built with the editor's own edits and followed by their sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "GMajorRepeatFixture.h"
#include "MidiModelComparison.h"
#include "midi/model/MidiAccent.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiGeneratedList.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNormalNoteAddingGroup.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiStaccatoTenuto.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/MidiVelocityAsMod.h"
#include "score/model/StemArticulations.h"
#include "score/model/StemChunk.h"
#include "score/undo/Operation.h"

namespace {

// A note-generating group for the framework's tests: after each member note it plays `count` echoes an
// octave apart, each `offset` ticks after the previous one and `length` long, chained after the note; with
// handOver the member is cut to `offset` ticks and its tie goes to its last echo.
class CEchoGroup : public CMidiNormalNoteAddingGroup {
public:
    CEchoGroup() : CMidiNormalNoteAddingGroup(KindTrill) {}

    int count = 2;
    int32_t offset = 120;
    int32_t length = 120;
    bool handOver = false;

    void Apply(CMidiMeasure* measure) override {
        CMidiGeneratedRun run(m_generated, measure);
        for (int i = 0; i < GetNoteCount(); ++i) {
            CMidiNote* note = GetNote(i);
            if (note->GetMeasure() != measure || !note->IsGroupEffective(this))
                continue;
            CMidiNote* tied = handOver ? CMidiGeneratedList::TakeTie(note) : nullptr;
            if (handOver) {
                // The member itself sounds only up to its first echo, as an ornament's main note.
                const int32_t notated = note->GetNotatedDuration();
                note->GetTrack()->SetNoteDuration(note, offset);
                note->SetNotatedDuration(notated);
            }
            CMidiNote* previous = note;
            for (int k = 1; k <= count; ++k) {
                CMidiNote* echo =
                    m_generated.GenerateNote(run, *note, note->GetTime() + k * offset, length, previous);
                ASSERT_NE(echo, nullptr);
                echo->SetKey(note->GetKey() + 12 * k);
                previous = echo;
            }
            CMidiGeneratedList::HandOverTie(previous, tied, false, false);
        }
        std::vector<CMidiMeasure*> measures;
        GetMeasures(measures);
        m_generated.Finish(run, measures);
    }
};

// One part with one staff and four 4/4 columns, the sequence linked before the first edit.
class MidiArticulations : public ::testing::Test, public CGMajorRepeatFixture {
protected:
    CMidiTrack* track = nullptr;

    void SetUp() override {
        document.AddPart(1, 1, 4);
        document.score->SetAutoSpacing(false);
        document.midi->AttachToScore(document.score.get());
        Edit(
            [&] { ASSERT_NE(document.Grid()->GetSystem(0)->SetTimeSignature(&transaction, 4, 4), nullptr); });
        track = document.midi->GetPart(0)->GetTrack(1);
        ASSERT_NE(track, nullptr);
    }

    // A chord of quarters (or another value) at beat index (0-3) of a column, after quarter rests on the
    // beats before it (the column must be empty), with heads of the pitches, each at the velocity.
    CStemChunk* Add(int column, int beat, std::vector<SPitch> pitches, int value = CDurationChunk::kQuarter,
                    int velocity = 100) {
        for (int rest = 0; rest < beat; ++rest) {
            Edit([&] {
                CVerticalEventChunk* event = CVerticalEventChunk::InsertVerticalEvent(
                    &transaction, document.Measure(column, 0), 0x800 + 0x1000 * rest);
                ASSERT_NE(event, nullptr);
                ASSERT_NE(CRestChunk::InsertRestChunk(&transaction, event, 0, CDurationChunk::kQuarter),
                          nullptr);
            });
        }
        CNoteChunk* head = nullptr;
        Edit([&] { head = Chord(document.Measure(column, 0), 0x800 + 0x1000 * beat, value, pitches[0]); });
        auto* chord = head ? dynamic_cast<CStemChunk*>(head->GetStem()) : nullptr;
        if (!chord)
            return nullptr;
        Edit([&] {
            for (size_t i = 1; i < pitches.size(); ++i)
                CNoteChunk::InsertNoteChunk(&transaction, chord,
                                            WordOf(document.Measure(column, 0), pitches[i]));
            for (CNoteChunk* h = chord->GetFirstNote(); h; h = chord->GetNextNote(h))
                h->SetVelocityWithUndo(&transaction, velocity);
        });
        return chord;
    }
    // One undoable edit of a byte of the chord's articulation record.
    void Articulate(CStemChunk* chord, int field, uint8_t value) {
        CStemArticulations record = chord->GetArticulations();
        record.Set(field, value);
        Edit([&] { chord->SetArticulationsWithUndo(&transaction, record); });
    }
    // The track's notes as "start+duration" in absolute sounding ticks ("g" for a generated note), sorted in
    // each measure, measures separated by " |".
    std::string Notes() const {
        std::ostringstream out;
        for (int m = 0; m < track->GetMeasureCount(); ++m) {
            const CMidiMeasure* measure = track->GetMeasure(m);
            std::vector<std::pair<int32_t, std::string>> notes;
            for (int e = 0; e < measure->GetEventCount(); ++e) {
                const auto* note = dynamic_cast<const CMidiNote*>(measure->GetEvent(e));
                if (note && !note->IsNoteOff())
                    notes.emplace_back(note->GetTime(), std::to_string(note->GetTime()) + '+' +
                                                            std::to_string(note->GetDuration()) +
                                                            (note->GetGeneratingGroup() ? "g" : ""));
            }
            std::sort(notes.begin(), notes.end());
            out << (m ? " |" : "");
            for (const auto& note : notes)
                out << ' ' << note.second;
        }
        return out.str();
    }
    int EventCount() const {
        int count = 0;
        for (int m = 0; m < track->GetMeasureCount(); ++m)
            count += track->GetMeasure(m)->GetEventCount();
        return count;
    }
    void Recompute(int column) {
        track->GetMeasure(column)->MarkChanged(false);
        track->ApplyChanges(true);
    }
    // The differences from a fresh build, which replaces the track.
    std::string FreshBuild() {
        std::string differences = midi_test::FreshBuildDifferences(*document.midi, document.score.get());
        track = document.midi->GetPart(0)->GetTrack(1);
        return differences;
    }
    // The model equals a fresh build after the last edit, after its undo and after its redo.
    void ExpectFreshAfterEditUndoRedo(const std::string& edited) {
        EXPECT_EQ(FreshBuild(), "");
        EXPECT_EQ(Notes(), edited);
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(FreshBuild(), "");
        ASSERT_EQ(history.Redo(), 1);
        EXPECT_EQ(FreshBuild(), "");
        EXPECT_EQ(Notes(), edited);
    }
};

// ---- Framework

TEST_F(MidiArticulations, GeneratedNotesAreReusedSplitAtBarLinesAndDestroyedByTheirGroup) {
    CStemChunk* chord = Add(0, 2, {{0, 5}});
    CMidiNote* source = chord->GetFirstNote()->GetMidiNote();
    auto group = std::make_unique<CEchoGroup>();
    group->offset = 100;
    group->length = 180;
    group->AddNote(source);
    Recompute(0);
    // Echoes at 340 and 440, split at the bar line into 140 + 40 and 40 + 140.
    const std::string echoed = Notes();
    EXPECT_EQ(echoed, " 240+120 340+140g 440+40g | 480+140g 480+40g | |");
    ASSERT_EQ(group->GetGenerated().GetCount(), 4);
    CMidiNote* first = source->GetChainNext();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetKey(), source->GetKey() + 12);
    EXPECT_EQ(first->GetTiedTo()->GetGeneratingGroup(), group.get());
    EXPECT_EQ(first->GetChainNext()->GetKey(), source->GetKey() + 24);

    // Recomputing reuses the same notes.
    const int events = EventCount();
    Recompute(0);
    EXPECT_EQ(Notes(), echoed);
    EXPECT_EQ(EventCount(), events);
    EXPECT_EQ(source->GetChainNext(), first);

    // A generated note deleted elsewhere leaves the list and comes back at the next recomputation.
    CMidiNote* second = first->GetChainNext();
    ASSERT_TRUE(second->GetMeasure()->DeleteEvent(second));
    EXPECT_EQ(group->GetGenerated().GetCount(), 3);
    Recompute(0);
    EXPECT_EQ(Notes(), echoed);
    EXPECT_EQ(group->GetGenerated().GetCount(), 4);

    // Fewer echoes: the one left over goes; a deleted group takes its notes along.
    group->count = 1;
    Recompute(0);
    EXPECT_EQ(Notes(), " 240+120 340+140g | 480+40g | |");
    group.reset();
    EXPECT_EQ(Notes(), " 240+120 | | |");
    EXPECT_EQ(source->GetChainNext(), nullptr);
}

TEST_F(MidiArticulations, AGroupHandsTheTieToItsLastNoteOnlyWhenItEndsWhereTheTiedNoteStarts) {
    CStemChunk* half = Add(0, 2, {{1, 5}}, CDurationChunk::kHalf);
    CStemChunk* quarter = Add(1, 0, {{1, 5}});
    Edit([&] { ASSERT_NE(CreateTie(&transaction, half->GetFirstNote(), quarter->GetFirstNote()), nullptr); });
    CMidiNote* source = half->GetFirstNote()->GetMidiNote();
    CMidiNote* tied = quarter->GetFirstNote()->GetMidiNote();
    ASSERT_EQ(source->GetTiedTo(), tied);
    auto group = std::make_unique<CEchoGroup>();
    group->count = 1;
    group->offset = 60;
    group->handOver = true;
    group->AddNote(source);

    struct Case {
        int32_t length;
        bool ties;
    };
    // The echo starts at 300: 180 ticks end it on the tied note's start, 100 leave a gap.
    for (const Case& c : {Case{180, true}, Case{100, false}, Case{180, true}}) {
        SCOPED_TRACE(c.length);
        group->length = c.length;
        // Either measure recomputed alone, or both, keeps the hand-over.
        for (int column : {0, 1, 0}) {
            Recompute(column);
            CMidiNote* echo = source->GetChainNext();
            ASSERT_NE(echo, nullptr);
            EXPECT_EQ(source->GetTiedTo(), nullptr);
            EXPECT_EQ(echo->GetTiedTo(), c.ties ? tied : nullptr);
            EXPECT_EQ(tied->GetTiedFrom(), c.ties ? echo : nullptr);
            EXPECT_EQ(echo->GetChainNext(), c.ties ? nullptr : tied);
        }
    }
    // Without the group the score's tie is back at the next recomputation.
    group.reset();
    Recompute(0);
    EXPECT_EQ(source->GetTiedTo(), tied);
}

// ---- Articulations

TEST_F(MidiArticulations, StaccatoShortensByItsPercentageAndLeavesTheNotatedValues) {
    CStemChunk* chord = Add(0, 0, {{0, 5}});
    CMidiNote* note = chord->GetFirstNote()->GetMidiNote();
    Articulate(chord, CStemArticulations::Staccato, 0xFF);
    ASSERT_EQ(chord->GetArticulationGroupCount(), 1);
    struct Case {
        uint8_t percentage;
        int32_t sounding;
    };
    for (const Case& c : {Case{50, 60}, Case{0x80 + 50, 120}, Case{25, 30}, Case{0, 1}}) {
        SCOPED_TRACE(int(c.percentage));
        Articulate(chord, CStemArticulations::StaccatoPercentage, c.percentage);
        note = chord->GetFirstNote()->GetMidiNote();
        EXPECT_EQ(note->GetDuration(), c.sounding);
        EXPECT_EQ(note->GetNotatedDuration(), 120);
    }
    Articulate(chord, CStemArticulations::StaccatoPercentage, 50);
    ExpectFreshAfterEditUndoRedo(" 0+60 | | |");
    // Taking the dot away plays the note as written.
    Articulate(chord, CStemArticulations::Staccato, 0);
    EXPECT_EQ(chord->GetArticulationGroupCount(), 0);
    ExpectFreshAfterEditUndoRedo(" 0+120 | | |");
}

TEST_F(MidiArticulations, TenutoCarriesANoteOverTheBarLineButNeverPastTheLastMeasure) {
    CStemChunk* fourth = Add(0, 3, {{0, 5}});
    CStemChunk* last = Add(3, 3, {{0, 5}});
    Add(1, 0, {{4, 4}});
    Articulate(last, CStemArticulations::Tenuto, 1);
    Articulate(fourth, CStemArticulations::Tenuto, 1);
    // 120 + 36: the continuation is the group's.
    const std::string held = " 360+120 | 480+120 480+36g | | 1800+120";
    EXPECT_EQ(Notes(), held);
    auto* tenuto = dynamic_cast<CMidiStaccatoTenuto*>(fourth->GetArticulationGroup(0));
    ASSERT_NE(tenuto, nullptr);
    EXPECT_FALSE(tenuto->IsStaccato());
    EXPECT_EQ(tenuto->GetGenerated().GetCount(), 1);
    EXPECT_EQ(fourth->GetFirstNote()->GetMidiNote()->GetTiedDuration(), 156);
    EXPECT_EQ(fourth->GetFirstNote()->GetMidiNote()->GetNotatedDuration(), 120);
    // Recomputing replaces the continuation rather than adding one.
    const int events = EventCount();
    Recompute(0);
    Recompute(1);
    EXPECT_EQ(Notes(), held);
    EXPECT_EQ(EventCount(), events);
    EXPECT_EQ(tenuto->GetGenerated().GetCount(), 1);
    ExpectFreshAfterEditUndoRedo(held);
    // A velocity edit recomputes the measure; the note's own edit keeps the tenuto.
    Edit([&] { fourth->GetFirstNote()->SetVelocityWithUndo(&transaction, 90); });
    EXPECT_EQ(Notes(), held);
    ExpectFreshAfterEditUndoRedo(held);
    // Undoing the marking takes the continuation away.
    ASSERT_EQ(history.Undo(), 1);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(Notes(), " 360+120 | 480+120 | | 1800+120");
    EXPECT_EQ(FreshBuild(), "");
}

TEST_F(MidiArticulations, AccentsRaiseTheScoreVelocityWithoutAddingUp) {
    CStemChunk* chord = Add(0, 0, {{0, 5}, {4, 5}});
    CMidiNote* low = chord->GetFirstNote()->GetMidiNote();
    CMidiNote* high = chord->GetNextNote(chord->GetFirstNote())->GetMidiNote();
    struct Case {
        const char* name;
        int field;
        uint8_t value;
        int32_t velocity;
    };
    // Applied one after another on the same chord: the record grows by one marking per row.
    for (const Case& c :
         {Case{"accent, default 25", CStemArticulations::Accent, 0xFF, 125},
          Case{"second accent", CStemArticulations::SoftAccent, 0xFF, 125},
          Case{"accent amount off", CStemArticulations::AccentPercentage, 0x80 + 25, 100},
          Case{"strong accent, 130 clamped", CStemArticulations::Sforzato, 1, 127},
          Case{"amount 10, applied after the strong one", CStemArticulations::AccentPercentage, 10, 110},
          Case{"no strong accent", CStemArticulations::Sforzato, 0, 110}}) {
        SCOPED_TRACE(c.name);
        Articulate(chord, c.field, c.value);
        low = chord->GetFirstNote()->GetMidiNote();
        high = chord->GetNextNote(chord->GetFirstNote())->GetMidiNote();
        EXPECT_EQ(low->GetVelocity(), c.velocity);
        EXPECT_EQ(high->GetVelocity(), c.velocity);
        EXPECT_EQ(low->GetNotatedVelocity(), 100);
    }
    EXPECT_EQ(chord->GetArticulationGroupCount(), 2);
    ExpectFreshAfterEditUndoRedo(" 0+120 0+120 | | |");
    // Recomputing does not raise the velocity again.
    Recompute(0);
    EXPECT_EQ(chord->GetFirstNote()->GetMidiNote()->GetVelocity(), 110);
}

TEST_F(MidiArticulations, VelocityAsModulationFollowsTheMeanVelocityWhileTheSettingIsOn) {
    document.settings.CreateSettingSet(false);
    document.settings.AddBool(CDurationChunk::kSettingVelocityAsModulation, false, true);
    CStemChunk* chord = Add(0, 1, {{0, 5}, {4, 5}});
    Edit([&] { chord->GetFirstNote()->SetVelocityWithUndo(&transaction, 64); });
    Edit([&] { chord->GetNextNote(chord->GetFirstNote())->SetVelocityWithUndo(&transaction, 96); });
    auto* group = dynamic_cast<CMidiVelocityAsMod*>(chord->GetVelocityPartner());
    ASSERT_NE(group, nullptr);
    CMidiControlEvent* wheel = group->GetEvent();
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->GetController(), 1);
    EXPECT_EQ(wheel->GetValue(), 80 * 16383 / 128);
    EXPECT_EQ(wheel->GetValue(), 10239);
    EXPECT_EQ(wheel->GetTime(), 120);
    EXPECT_EQ(wheel->GetMeasure(), track->GetMeasure(0));
    EXPECT_EQ(wheel->GetGeneratingGroup(), group);
    // The mean is taken before the accent raises the notes.
    Articulate(chord, CStemArticulations::Accent, 0xFF);
    EXPECT_EQ(chord->GetFirstNote()->GetMidiNote()->GetVelocity(), 80);
    EXPECT_EQ(group->GetEvent()->GetValue(), 10239);
    EXPECT_EQ(FreshBuild(), "");

    document.settings.SetSettingBool(CDurationChunk::kSettingVelocityAsModulation, false);
    chord->RefreshVelocityPartner();
    EXPECT_EQ(chord->GetVelocityPartner(), nullptr);
    for (int e = 0; e < track->GetMeasure(0)->GetEventCount(); ++e)
        EXPECT_EQ(dynamic_cast<CMidiControlEvent*>(track->GetMeasure(0)->GetEvent(e)), nullptr);
}

} // namespace
