// Score edits, undo and redo keep the MIDI model in step: each re-derives only the MIDI measures of the
// systems it touched (the others keep the same event objects with the same values), and afterwards the model
// equals what a fresh build of the score gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "GridTestDocument.h"
#include "MidiModelTools.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiChangeSet.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/TieChunkData.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

class CScoreMidiDocument : public CGridTestDocument {
public:
    ~CScoreMidiDocument() override { midi.reset(); }
    CMidi* GetMidi() override { return midi.get(); }
    std::unique_ptr<CMidi> midi = std::make_unique<CMidi>();
};

// The dump with the numbers after "#", "of ", "head=" and "chain=" (ids) left out.
std::string WithoutIds(const std::string& dump) {
    std::string out;
    for (size_t i = 0; i < dump.size();) {
        bool id = false;
        for (const char* prefix : {"#", "of ", "head=", "chain="}) {
            const std::string p(prefix);
            if (dump.compare(i, p.size(), p) == 0) {
                out += p;
                i += p.size();
                id = true;
                break;
            }
        }
        if (!id) {
            out += dump[i++];
            continue;
        }
        while (i < dump.size() &&
               (std::isdigit(static_cast<unsigned char>(dump[i])) || dump[i] == '-' || dump[i] == ','))
            ++i;
    }
    return out;
}

// The model as text with ids left out and the events of each measure sorted: two models that hold the same
// events with the same values give the same text, whatever ids the builds handed out.
std::string ValuesOf(const CMidi& midi) {
    std::istringstream in(WithoutIds(midi_test::Dump(midi)));
    std::ostringstream out;
    std::vector<std::string> events;
    auto flush = [&] {
        std::sort(events.begin(), events.end());
        for (const std::string& line : events)
            out << line << "\n";
        events.clear();
    };
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("   ", 0) == 0) {
            events.push_back(line);
            continue;
        }
        flush();
        out << line << "\n";
    }
    flush();
    return out.str();
}

// Every event of a measure as (object, description), in list order.
using MeasureEvents = std::vector<std::pair<const CMidiTrackEvent*, std::string>>;

MeasureEvents EventsOf(const CMidiMeasure* measure) {
    MeasureEvents events;
    for (int e = 0; e < measure->GetEventCount(); ++e)
        events.emplace_back(measure->GetEvent(e), midi_test::DescribeEvent(measure->GetEvent(e)));
    return events;
}

class MidiScoreEdit : public ::testing::Test {
protected:
    CScoreMidiDocument document;
    COperationTransaction direct{&document, nullptr, &document.counter};
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    int32_t nextId = 5000;
    CMidiPart* part = nullptr;

    // Two staves, three columns; four quarter chords on each staff in every column, velocities 60.. so that
    // every note is told apart.
    void SetUp() override {
        document.AddPart(1, 2, 3);
        int32_t velocity = 60;
        for (int column = 0; column < 3; ++column) {
            for (int row = 0; row < 2; ++row) {
                for (int beat = 0; beat < 4; ++beat)
                    AddNote(document.Measure(column, row), 0x1000 * (beat + 1), velocity++);
            }
        }
        for (int i = 0; i < document.Grid()->GetSystemCount(); ++i)
            document.Grid()->GetSystem(i)->ComputeEventTimes(false);
        document.midi->AttachToScore(document.score.get());
        part = document.midi->GetPart(0);
        ASSERT_NE(part, nullptr);
    }

    CNoteChunk* AddNote(CMeasure* measure, int32_t position, int32_t velocity) {
        auto event = std::make_unique<CVerticalEventChunk>(nextId++);
        event->SetMeasurePosition(position);
        CVerticalEventChunk* added = event.get();
        EXPECT_TRUE(measure->AddChunk(event.release()));
        auto chord = std::make_unique<CStemChunk>(nextId++, CDurationChunk::kQuarter, 0);
        CStemChunk* stem = chord.get();
        int32_t voice = 0;
        EXPECT_TRUE(added->TakeVoiceChunk(chord.release(), voice));
        auto* head = new CNoteChunk(nextId++, 0x88004);
        EXPECT_TRUE(stem->AddNote(head));
        head->SetVelocity(velocity);
        return head;
    }
    // The head of the chord at beat (0..3) of a measure.
    CNoteChunk* HeadAt(int column, int row, int beat) {
        int found = 0;
        CMeasure* measure = document.Measure(column, row);
        for (CMeasureChunk* chunk = measure->FindNextChunk(nullptr, 0); chunk;
             chunk = measure->FindNextChunk(chunk, 0)) {
            auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
            if (event && found++ == beat)
                return dynamic_cast<CStemChunk*>(event->GetVoiceChunk(0))->GetFirstNote();
        }
        return nullptr;
    }
    static CMidiNote* MidiNoteOf(const CNoteBaseChunk* head) {
        return head ? dynamic_cast<CMidiNote*>(head->GetCounterpart()) : nullptr;
    }
    std::map<const CMidiMeasure*, MeasureEvents> Snapshot() const {
        std::map<const CMidiMeasure*, MeasureEvents> all;
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            for (int m = 0; m < part->GetTrack(t)->GetMeasureCount(); ++m)
                all[part->GetTrack(t)->GetMeasure(m)] = EventsOf(part->GetTrack(t)->GetMeasure(m));
        }
        return all;
    }

    // After a step: the last apply processed only measures of the touched system (its conductor measure
    // last), every measure outside it kept its events as the same objects with the same values, the model
    // is consistent and equals a fresh build.
    void ExpectOnlySystemReDerived(const std::map<const CMidiMeasure*, MeasureEvents>& before, int system,
                                   const std::vector<const CMidiMeasure*>& expectedApplied) {
        const std::vector<CMidiMeasure*>& applied = part->GetChangeSet().GetLastApplied();
        EXPECT_EQ(std::vector<const CMidiMeasure*>(applied.begin(), applied.end()), expectedApplied);
        for (const auto& [measure, events] : before) {
            if (measure->GetSystem() != part->GetSystem(system)) {
                EXPECT_EQ(EventsOf(measure), events) << "measure #" << measure->GetId();
            }
        }
        EXPECT_EQ(midi_test::Check(*document.midi), "");
    }
    void ExpectEqualsFreshBuild() {
        const std::string kept = ValuesOf(*document.midi);
        document.midi->AttachToScore(nullptr);
        document.midi->AttachToScore(document.score.get());
        part = document.midi->GetPart(0);
        EXPECT_EQ(ValuesOf(*document.midi), kept);
    }
    CMidiMeasure* Treble(int system) const { return part->GetTrack(1)->GetMeasure(system); }
    CMidiMeasure* Bass(int system) const { return part->GetTrack(2)->GetMeasure(system); }
    CMidiMeasure* Conductor(int system) const { return part->GetTrack(0)->GetMeasure(system); }
};

TEST_F(MidiScoreEdit, AVelocityEditReDerivesOnlyItsMeasureThroughUndoAndRedo) {
    CNoteChunk* head = HeadAt(1, 0, 2);
    ASSERT_EQ(MidiNoteOf(head)->GetVelocity(), 70);
    const auto before = Snapshot();
    const std::vector<const CMidiMeasure*> applied{Treble(1), Conductor(1)};

    transaction.Begin(0);
    head->SetVelocityWithUndo(&transaction, 100);
    transaction.End();
    EXPECT_EQ(MidiNoteOf(head)->GetVelocity(), 100);
    EXPECT_EQ(MidiNoteOf(head)->GetReleaseVelocity(), 100);
    ExpectOnlySystemReDerived(before, 1, applied);

    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(MidiNoteOf(head)->GetVelocity(), 70);
    ExpectOnlySystemReDerived(before, 1, applied);
    EXPECT_EQ(EventsOf(Treble(1)), before.at(Treble(1)));

    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(MidiNoteOf(head)->GetVelocity(), 100);
    ExpectOnlySystemReDerived(before, 1, applied);
    ExpectEqualsFreshBuild();
}

TEST_F(MidiScoreEdit, DeletingAChordTakesItsNoteOutAndRetimesTheRestOfItsSystem) {
    CNoteChunk* deleted = HeadAt(1, 0, 1);
    CNoteChunk* later = HeadAt(1, 0, 2);
    ASSERT_EQ(MidiNoteOf(deleted)->GetTime(), 480 + 120);
    ASSERT_EQ(MidiNoteOf(later)->GetTime(), 480 + 240);
    const auto before = Snapshot();
    const std::string valuesBefore = ValuesOf(*document.midi);
    const int eventCount = Treble(1)->GetEventCount();
    // The column's timing pass queues both staves' measures; the conductor's comes last.
    const std::vector<const CMidiMeasure*> applied{Bass(1), Treble(1), Conductor(1)};

    transaction.Begin(0);
    deleted->GetStem()->GetVerticalEvent()->DeleteWithUndo(&transaction, 0);
    transaction.End();
    // The note and its end marker left; the later chords move up by a quarter.
    EXPECT_EQ(Treble(1)->GetEventCount(), eventCount - 2);
    EXPECT_EQ(MidiNoteOf(later)->GetTime(), 480 + 120);
    ExpectOnlySystemReDerived(before, 1, applied);
    ExpectEqualsFreshBuild();

    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(Treble(1)->GetEventCount(), eventCount);
    EXPECT_EQ(MidiNoteOf(later)->GetTime(), 480 + 240);
    EXPECT_EQ(ValuesOf(*document.midi), valuesBefore);
    EXPECT_EQ(midi_test::Check(*document.midi), "");

    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(Treble(1)->GetEventCount(), eventCount - 2);
    EXPECT_EQ(MidiNoteOf(later)->GetTime(), 480 + 120);
    ExpectEqualsFreshBuild();
}

TEST_F(MidiScoreEdit, AHeadAddedToAChordSoundsWithItAndLeavesOnUndo) {
    CNoteChunk* head = HeadAt(2, 1, 3);
    auto* chord = dynamic_cast<CStemChunk*>(head->GetStem());
    const int eventCount = Bass(2)->GetEventCount();
    const std::string valuesBefore = ValuesOf(*document.midi);

    transaction.Begin(0);
    CNoteChunk* added = CNoteChunk::InsertNoteChunk(&transaction, chord, 0x88006);
    transaction.End();
    ASSERT_NE(added, nullptr);
    CMidiNote* note = MidiNoteOf(added);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetMeasure(), Bass(2));
    EXPECT_EQ(note->GetKey(), added->GetMidiPitch(false));
    EXPECT_NE(note->GetKey(), MidiNoteOf(head)->GetKey());
    EXPECT_EQ(note->GetTime(), MidiNoteOf(head)->GetTime());
    EXPECT_EQ(Bass(2)->GetEventCount(), eventCount + 2);
    ExpectEqualsFreshBuild();

    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(Bass(2)->GetEventCount(), eventCount);
    EXPECT_EQ(ValuesOf(*document.midi), valuesBefore);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(Bass(2)->GetEventCount(), eventCount + 2);
    ExpectEqualsFreshBuild();
}

TEST_F(MidiScoreEdit, ARePitchedHeadGivesItsNoteTheNewKeyWithUndo) {
    CNoteChunk* head = HeadAt(0, 0, 0);
    const int32_t key = MidiNoteOf(head)->GetKey();
    const auto before = Snapshot();

    transaction.Begin(0);
    head->SetPositionWithUndo(&transaction, 0x88006, false);
    transaction.End();
    EXPECT_EQ(MidiNoteOf(head)->GetKey(), head->GetMidiPitch(false));
    EXPECT_NE(MidiNoteOf(head)->GetKey(), key);
    ExpectOnlySystemReDerived(before, 0, {Treble(0), Conductor(0)});

    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(MidiNoteOf(head)->GetKey(), key);
    ASSERT_EQ(history.Redo(), 1);
    ExpectEqualsFreshBuild();
}

TEST_F(MidiScoreEdit, AKeyAndVelocityEditOfALinkedNoteGoesThroughTheScore) {
    // The last quarter of column 0 is tied over the bar line to the first of column 1.
    CNoteChunk* first = HeadAt(0, 0, 3);
    CNoteChunk* second = HeadAt(1, 0, 0);
    CTieChunkData tie(nextId++);
    tie.AddNote(first);
    tie.AddNote(second);
    document.midi->AttachToScore(nullptr);
    document.midi->AttachToScore(document.score.get());
    part = document.midi->GetPart(0);
    ASSERT_EQ(MidiNoteOf(first)->GetTiedTo(), MidiNoteOf(second));
    const int32_t key = MidiNoteOf(first)->GetKey();
    auto state = [&] {
        return std::vector<int32_t>{first->GetMidiPitch(true),        second->GetMidiPitch(true),
                                    MidiNoteOf(first)->GetKey(),      MidiNoteOf(second)->GetKey(),
                                    MidiNoteOf(first)->GetVelocity(), MidiNoteOf(second)->GetVelocity()};
    };
    const std::vector<int32_t> before{key, key, key, key, 63, 68};

    ASSERT_EQ(state(), before);
    transaction.Begin(0);
    EXPECT_TRUE(MidiNoteOf(first)->ChangeKeyVelocity(&transaction, key + 2, 99));
    transaction.End();
    // The score heads took the key and the velocity (the whole tie chain), and the MIDI notes followed.
    const std::vector<int32_t> after{key + 2, key + 2, key + 2, key + 2, 99, 99};
    EXPECT_EQ(state(), after);
    EXPECT_EQ(midi_test::Check(*document.midi), "");
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(state(), before);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(state(), after);
    ExpectEqualsFreshBuild();
}

TEST_F(MidiScoreEdit, ClosingInEitherOrderIsClean) {
    auto notesIn = [](const CMidiMeasure* measure) {
        int notes = 0;
        for (int e = 0; e < measure->GetEventCount(); ++e)
            notes += dynamic_cast<const CMidiDurationEvent*>(measure->GetEvent(e)) ? 1 : 0;
        return notes;
    };
    ASSERT_EQ(notesIn(Treble(0)), 4);
    // The score goes first: every head takes its MIDI note out of the model as it dies.
    document.score.reset();
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(notesIn(Treble(s)), 0);
        EXPECT_EQ(notesIn(Bass(s)), 0);
    }
    document.midi.reset();
}

TEST_F(MidiScoreEdit, ClosingTheSequenceFirstLeavesTheScoreUnlinked) {
    CNoteChunk* head = HeadAt(0, 0, 0);
    document.midi.reset();
    EXPECT_EQ(head->GetCounterpart(), nullptr);
    EXPECT_EQ(document.Measure(0, 0)->GetCounterpart(), nullptr);
    document.score.reset();
}

} // namespace
