// Score edits, undo and redo keep the MIDI model in step: each re-derives only the MIDI measures of the
// systems it touched (the others keep the same event objects with the same values), and afterwards the model
// equals what a fresh build of the score gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "GridTestDocument.h"
#include "MidiModelTools.h"
#include "ScoreMidiDocument.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiChangeSet.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiNoteGroup.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiScoreBuilder.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/MidiChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

// The dump with the numbers after "#", "of ", "head=", "chain=" and "instr=" (ids) left out.
std::string WithoutIds(const std::string& dump) {
    std::string out;
    for (size_t i = 0; i < dump.size();) {
        bool id = false;
        for (const char* prefix : {"#", "of ", "head=", "chain=", "instr="}) {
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
        // The document's instrument list outlives staves (a deleted staff's instruments stay listed, and
        // undo gives the staff new ones): the events' instruments are compared by their channel and program
        // only through the events' own values.
        if (line.rfind("instrument ", 0) == 0)
            continue;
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

// The lines of two model texts that only one of them holds, by a longest-common-subsequence walk: "- " for
// a line of the first, "+ " for one of the second, each after "@ " and the last common line. Empty when
// the texts are equal.
std::string Differences(const std::string& first, const std::string& second) {
    if (first == second)
        return "";
    auto split = [](const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    };
    const std::vector<std::string> a = split(first);
    const std::vector<std::string> b = split(second);
    std::vector<std::vector<int>> common(a.size() + 1, std::vector<int>(b.size() + 1, 0));
    for (size_t i = a.size(); i-- > 0;) {
        for (size_t j = b.size(); j-- > 0;)
            common[i][j] =
                a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    }
    std::ostringstream out;
    std::string context;
    bool open = false;
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && a[i] == b[j]) {
            context = a[i];
            open = false;
            ++i;
            ++j;
            continue;
        }
        if (!open)
            out << "@ " << context << "\n";
        open = true;
        if (j == b.size() || (i < a.size() && common[i + 1][j] >= common[i][j + 1]))
            out << "- " << a[i++] << "\n";
        else
            out << "+ " << b[j++] << "\n";
    }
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
        EXPECT_EQ(midi_test::CheckScoreLinks(*document.midi), "");
        const std::string kept = ValuesOf(*document.midi);
        document.midi->AttachToScore(nullptr);
        document.midi->AttachToScore(document.score.get());
        part = document.midi->GetPart(0);
        EXPECT_EQ(Differences(kept, ValuesOf(*document.midi)), "");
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
    EXPECT_EQ(Differences(ValuesOf(*document.midi), valuesBefore), "");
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
    EXPECT_EQ(Differences(ValuesOf(*document.midi), valuesBefore), "");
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

// A structure edit, its undo and its redo: after the edit and the redo the kept model equals a fresh build
// and passes the check; the undo gives the model back value for value.
struct StructureEditCase {
    const char* name;
    std::function<void(CScoreMidiDocument&, COperationTransaction&)> edit;
    // What the edit leaves: the part's system count and track count.
    int systems;
    int tracks;
};

void PrintTo(const StructureEditCase& step, std::ostream* out) {
    *out << step.name;
}

class MidiScoreStructureEdit : public MidiScoreEdit,
                               public ::testing::WithParamInterface<StructureEditCase> {};

TEST_P(MidiScoreStructureEdit, TheModelFollowsTheEditItsUndoAndItsRedo) {
    const StructureEditCase& step = GetParam();
    const std::string valuesBefore = ValuesOf(*document.midi);
    transaction.Begin(0);
    step.edit(document, transaction);
    transaction.End();
    part = document.midi->GetPart(0);
    EXPECT_EQ(part->GetSystemCount(), step.systems);
    EXPECT_EQ(part->GetTrackCount(), step.tracks);
    EXPECT_EQ(midi_test::Check(*document.midi), "");
    ExpectEqualsFreshBuild();

    ASSERT_EQ(history.Undo(), 1);
    part = document.midi->GetPart(0);
    EXPECT_EQ(midi_test::Check(*document.midi), "");
    EXPECT_EQ(Differences(ValuesOf(*document.midi), valuesBefore), "");

    ASSERT_EQ(history.Redo(), 1);
    part = document.midi->GetPart(0);
    EXPECT_EQ(midi_test::Check(*document.midi), "");
    ExpectEqualsFreshBuild();
}

INSTANTIATE_TEST_SUITE_P(
    Edits, MidiScoreStructureEdit,
    ::testing::Values(
        StructureEditCase{"InsertColumn",
                          [](CScoreMidiDocument& d, COperationTransaction& t) {
                              ASSERT_NE(d.Grid()->InsertSystem(&t, 1, false), nullptr);
                          },
                          4, 3},
        StructureEditCase{"AppendColumn",
                          [](CScoreMidiDocument& d, COperationTransaction& t) {
                              ASSERT_NE(d.Grid()->InsertSystem(&t, 3, false), nullptr);
                          },
                          4, 3},
        StructureEditCase{"DeleteColumn",
                          [](CScoreMidiDocument& d, COperationTransaction& t) {
                              ASSERT_TRUE(d.Grid()->GetSystem(1)->Delete(&t));
                          },
                          2, 3},
        StructureEditCase{"DeleteFirstColumn",
                          [](CScoreMidiDocument& d, COperationTransaction& t) {
                              ASSERT_TRUE(d.Grid()->GetSystem(0)->Delete(&t));
                          },
                          2, 3},
        StructureEditCase{"InsertStaffBetween",
                          [](CScoreMidiDocument& d, COperationTransaction& t) {
                              ASSERT_NE(d.Grid()->InsertStaff(&t, 0, 1), nullptr);
                          },
                          3, 4},
        StructureEditCase{"InsertOssiaStaff",
                          [](CScoreMidiDocument& d, COperationTransaction& t) {
                              ASSERT_NE(d.Grid()->InsertStaff(&t, 1, 0), nullptr);
                          },
                          3, 3},
        StructureEditCase{"DeleteStaff",
                          [](CScoreMidiDocument& d, COperationTransaction& t) {
                              ASSERT_TRUE(d.Grid()->GetStaff(0)->Delete(&t));
                          },
                          3, 2},
        StructureEditCase{"SwapCellsOfOneStaff",
                          [](CScoreMidiDocument& d, COperationTransaction& t) {
                              CStaff* staff = d.Grid()->GetStaff(0);
                              ASSERT_TRUE(SwapMeasureCells(&t, staff, d.Grid()->GetSystem(0), staff,
                                                           d.Grid()->GetSystem(2)));
                          },
                          3, 3},
        StructureEditCase{"SwapCellsAcrossStaves",
                          [](CScoreMidiDocument& d, COperationTransaction& t) {
                              ASSERT_TRUE(SwapMeasureCells(&t, d.Grid()->GetStaff(0), d.Grid()->GetSystem(1),
                                                           d.Grid()->GetStaff(1), d.Grid()->GetSystem(1)));
                          },
                          3, 3},
        StructureEditCase{"InsertMidiSystemOfALinkedPart",
                          [](CScoreMidiDocument& d, COperationTransaction& t) {
                              CMidiSystem* system = InsertMidiSystem(&t, d.midi->GetPart(0), 1);
                              ASSERT_NE(system, nullptr);
                              EXPECT_EQ(system->GetScoreSystem(), d.Grid()->GetSystem(1));
                          },
                          4, 3},
        StructureEditCase{"ExtendALinkedPartByTwoColumns",
                          [](CScoreMidiDocument& d, COperationTransaction& t) {
                              // The part ends at 1440; tick 1930 lies in the second column appended.
                              CMidiSystem* system = d.midi->GetPart(0)->ExtendToTick(&t, 1930, false);
                              ASSERT_NE(system, nullptr);
                              EXPECT_EQ(system->GetStartTick(), 1920);
                              EXPECT_EQ(d.Grid()->GetSystemCount(), 5);
                          },
                          5, 3},
        StructureEditCase{"ChangeTheMeterOfALinkedSystem",
                          [](CScoreMidiDocument& d, COperationTransaction& t) {
                              CMidiSystem* system = d.midi->GetPart(0)->GetSystem(2);
                              system->ChangeTimeSignature(&t, 3, 4);
                              int32_t numerator = 0;
                              int32_t denominator = 0;
                              ASSERT_NE(d.Grid()->GetSystem(2)->GetTimeSignature(), nullptr);
                              d.Grid()->GetSystem(2)->GetTimeSignature()->GetMeter(numerator, denominator);
                              EXPECT_EQ(numerator, 3);
                              EXPECT_EQ(denominator, 4);
                              EXPECT_EQ(system->GetNumerator(), 3);
                          },
                          3, 3},
        StructureEditCase{"AddATrackToALinkedPart",
                          [](CScoreMidiDocument& d, COperationTransaction& t) {
                              CMidiTrack* track = AddMidiTrack(&t, d.midi->GetPart(0), 2, "Viola");
                              ASSERT_NE(track, nullptr);
                              EXPECT_EQ(track->GetIndex(), 2);
                              EXPECT_EQ(track->GetStaff(), d.Grid()->GetStaff(1));
                              EXPECT_EQ(track->GetStaff()->GetOwnName(), "Viola");
                          },
                          3, 4},
        StructureEditCase{"RemoveALinkedTrack",
                          [](CScoreMidiDocument& d, COperationTransaction& t) {
                              ASSERT_TRUE(d.midi->GetPart(0)->GetTrack(1)->RemoveMidiTrack(&t));
                              EXPECT_EQ(d.Grid()->GetStaffCount(), 1);
                          },
                          3, 2},
        StructureEditCase{"RenameALinkedTrackAndReprogramItsInstrument",
                          [](CScoreMidiDocument& d, COperationTransaction& t) {
                              CMidiTrack* track = d.midi->GetPart(0)->GetTrack(2);
                              ASSERT_TRUE(track->SetName(&t, "Cello"));
                              EXPECT_EQ(d.Grid()->GetStaff(1)->GetOwnName(), "Cello");
                              CMidiInstrument* instrument = d.Grid()->GetStaff(1)->GetVoiceInstrument(0, &d);
                              ASSERT_NE(instrument, nullptr);
                              ASSERT_TRUE(instrument->ChangeProgram(&t, 42));
                              EXPECT_EQ(instrument->GetProgram(), 42);
                          },
                          3, 3},
        StructureEditCase{"SetTheKeyOfALinkedMidiMeasure",
                          [](CScoreMidiDocument& d, COperationTransaction& t) {
                              CMidiMeasure* measure = d.midi->GetPart(0)->GetTrack(1)->GetMeasure(1);
                              ASSERT_TRUE(measure->SetKeySignatureWithUndo(&t, -3, false));
                              // The score measure took three flats; the MIDI key event followed.
                              ASSERT_NE(d.Measure(1, 0)->GetKeySignature(), nullptr);
                              EXPECT_EQ(d.Measure(1, 0)->GetKeySignature()->GetSignedKey(), -3);
                              ASSERT_NE(measure->GetKeySignatureEvent(false), nullptr);
                              EXPECT_EQ(measure->GetKeySignatureEvent(false)->GetSharps(), -3);
                              EXPECT_EQ(d.Measure(0, 0)->GetKeySignature(), nullptr);
                          },
                          3, 3},
        StructureEditCase{"SetTheKeyOfAScoreMeasure",
                          [](CScoreMidiDocument& d, COperationTransaction& t) {
                              ASSERT_NE(
                                  d.Measure(2, 1)->SetKeySignature(&t, 2, CKeySignatureChunk::kSharps, true),
                                  nullptr);
                              CMidiMeasure* measure = d.midi->GetPart(0)->GetTrack(2)->GetMeasure(2);
                              ASSERT_NE(measure->GetKeySignatureEvent(false), nullptr);
                              EXPECT_EQ(measure->GetKeySignatureEvent(false)->GetSharps(), 2);
                          },
                          3, 3},
        StructureEditCase{"RepeatLastThroughALinkedMidiMeasure",
                          [](CScoreMidiDocument& d, COperationTransaction& t) {
                              CMidiMeasure* measure = d.midi->GetPart(0)->GetTrack(1)->GetMeasure(2);
                              ASSERT_TRUE(measure->SetRepeatLastWithUndo(&t, true));
                              EXPECT_TRUE(d.Measure(2, 0)->IsRepeatLast());
                              EXPECT_TRUE(measure->GetRepeatLast());
                          },
                          3, 3},
        StructureEditCase{"RepeatLastOfAScoreMeasure",
                          [](CScoreMidiDocument& d, COperationTransaction& t) {
                              ASSERT_TRUE(d.Measure(1, 1)->MakeRepeatLast(&t, true));
                              EXPECT_TRUE(d.midi->GetPart(0)->GetTrack(2)->GetMeasure(1)->GetRepeatLast());
                          },
                          3, 3},
        StructureEditCase{"AMultiRestThroughALinkedMidiSystem",
                          [](CScoreMidiDocument& d, COperationTransaction& t) {
                              CMidiSystem* system = d.midi->GetPart(0)->GetSystem(1);
                              system->SetMultiRest(&t, 3);
                              EXPECT_EQ(d.Grid()->GetSystem(1)->GetMultiRestCount(), 3);
                              EXPECT_EQ(system->GetLength(), 3 * 480);
                              EXPECT_EQ(d.midi->GetPart(0)->GetSystem(2)->GetStartTick(), 480 + 3 * 480);
                          },
                          3, 3},
        StructureEditCase{"ClearMeasure",
                          [](CScoreMidiDocument& d, COperationTransaction& t) {
                              ASSERT_TRUE(d.Measure(1, 0)->ClearContents(&t, false));
                          },
                          3, 3}),
    [](const ::testing::TestParamInfo<StructureEditCase>& info) { return std::string(info.param.name); });

TEST_F(MidiScoreEdit, ReorderingTheVoicesOfALinkedMeasureGoesThroughTheScore) {
    // A higher chord in voice 1 beside the first chord of column 0: the voice order puts it first.
    CNoteChunk* low = HeadAt(0, 0, 0);
    CVerticalEventChunk* event = low->GetStem()->GetVerticalEvent();
    auto chord = std::make_unique<CStemChunk>(nextId++, CDurationChunk::kQuarter, 0);
    chord->SetVoiceIndex(1);
    ASSERT_TRUE(chord->AttachToVerticalEvent(event));
    CStemChunk* high = chord.release();
    auto* highHead = new CNoteChunk(nextId++, 0x8800A);
    ASSERT_TRUE(high->AddNote(highHead));
    document.Grid()->GetSystem(0)->ComputeEventTimes(false);
    document.midi->AttachToScore(nullptr);
    document.midi->AttachToScore(document.score.get());
    part = document.midi->GetPart(0);
    ASSERT_EQ(MidiNoteOf(highHead)->GetVoice(), 1);
    const std::string valuesBefore = ValuesOf(*document.midi);

    transaction.Begin(0);
    EXPECT_TRUE(Treble(0)->ReorderVoicesWithUndo(&transaction));
    transaction.End();
    EXPECT_EQ(event->GetVoiceChunk(0), high);
    EXPECT_EQ(MidiNoteOf(highHead)->GetVoice(), 0);
    EXPECT_EQ(MidiNoteOf(low)->GetVoice(), 1);
    EXPECT_EQ(midi_test::Check(*document.midi), "");
    ExpectEqualsFreshBuild();

    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(MidiNoteOf(highHead)->GetVoice(), 1);
    EXPECT_EQ(Differences(ValuesOf(*document.midi), valuesBefore), "");
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(MidiNoteOf(highHead)->GetVoice(), 0);
    ExpectEqualsFreshBuild();
}

TEST_F(MidiScoreEdit, AMeasureWithoutScoreMeasureKeepsItsOwnKeyAndHasNoScoreEdits) {
    CMidiMeasure* conductor = Conductor(1);
    EXPECT_FALSE(conductor->SetRepeatLastWithUndo(&transaction, true));
    EXPECT_FALSE(conductor->ReorderVoicesWithUndo(&transaction));
    EXPECT_FALSE(conductor->GetRepeatLast());
    transaction.Begin(0);
    ASSERT_TRUE(conductor->SetKeySignatureWithUndo(&transaction, 4, true));
    transaction.End();
    ASSERT_NE(conductor->GetKeySignatureEvent(false), nullptr);
    EXPECT_EQ(conductor->GetKeySignatureEvent(false)->GetSharps(), 4);
    EXPECT_EQ(conductor->GetKeySignatureEvent(false)->GetMode(), 1);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(conductor->GetKeySignatureEvent(false), nullptr);
}

// Events inserted on the MIDI side into a measure linked to a score measure: the score chunk of the kind is
// inserted (in the instrument's staff voice, at the time in duration units) and the event returned is its
// partner; undo takes both out, redo brings both back.
TEST_F(MidiScoreEdit, EventsInsertedIntoALinkedMeasureAreScoreChunks) {
    struct Case {
        const char* name;
        std::function<CMidiTrackEvent*(COperationTransaction*, CMidiMeasure*, CMidiInstrument*)> insert;
        uint32_t tag;
        std::string values;
    };
    auto valuesOf = [](const CMidiTrackEvent* event) {
        std::string text = std::to_string(event->GetTimeInMeasure());
        if (const auto* key = dynamic_cast<const CMidiKeyPressure*>(event))
            text += " key " + std::to_string(key->GetKey());
        if (const auto* pressure = dynamic_cast<const CMidiChannelPressure*>(event))
            text += " pressure " + std::to_string(pressure->GetPressure());
        if (const auto* control = dynamic_cast<const CMidiControlEvent*>(event))
            text += " control " + std::to_string(control->GetController()) + "=" +
                    std::to_string(control->GetValue());
        return text;
    };
    const std::vector<Case> cases{
        {"channel pressure",
         [](COperationTransaction* t, CMidiMeasure* m, CMidiInstrument* i) -> CMidiTrackEvent* {
             return InsertChannelPressure(t, m, i, 60, 70);
         },
         CChanPressureChunk::kTag, "60 pressure 70"},
        {"key pressure",
         [](COperationTransaction* t, CMidiMeasure* m, CMidiInstrument* i) -> CMidiTrackEvent* {
             return InsertKeyPressure(t, m, i, 120, 50, 64);
         },
         CKeyPressureChunk::kTag, "120 key 64 pressure 50"},
        {"controller",
         [](COperationTransaction* t, CMidiMeasure* m, CMidiInstrument* i) -> CMidiTrackEvent* {
             return InsertControlEvent(t, m, i, 240, 11, 90);
         },
         CControlEvChunk::kTag, "240 control 11=90"},
    };
    CMidiInstrument* instrument = document.Grid()->GetStaff(0)->GetVoiceInstrument(0, &document);
    ASSERT_NE(instrument, nullptr);
    CMeasure* scoreMeasure = document.Measure(1, 0);
    for (const Case& step : cases) {
        SCOPED_TRACE(step.name);
        const std::string valuesBefore = ValuesOf(*document.midi);
        const int chunksBefore = scoreMeasure->GetChunkCount();
        transaction.Begin(0);
        CMidiTrackEvent* event = step.insert(&transaction, Treble(1), instrument);
        transaction.End();
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->GetMeasure(), Treble(1));
        EXPECT_EQ(valuesOf(event), step.values);
        ASSERT_NE(dynamic_cast<CMidiEvent*>(event), nullptr);
        EXPECT_EQ(dynamic_cast<CMidiEvent*>(event)->GetInstrument(), instrument);
        ASSERT_EQ(scoreMeasure->GetChunkCount(), chunksBefore + 1);
        const auto* control = dynamic_cast<const CMidiControlEvent*>(event);
        const auto* chunk = dynamic_cast<const CMidiChunk*>(
            control ? dynamic_cast<const CScoreObject*>(control->GetLinkedControl())
                    : event->GetCounterpart());
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(chunk->GetTag(), step.tag);
        EXPECT_EQ(chunk->GetMeasure(), scoreMeasure);
        ExpectEqualsFreshBuild();

        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(scoreMeasure->GetChunkCount(), chunksBefore);
        EXPECT_EQ(Differences(ValuesOf(*document.midi), valuesBefore), "");
        ASSERT_EQ(history.Redo(), 1);
        EXPECT_EQ(scoreMeasure->GetChunkCount(), chunksBefore + 1);
        ExpectEqualsFreshBuild();
        ASSERT_EQ(history.Undo(), 1);
    }
    // Without a transaction nothing is inserted into a linked measure.
    const int eventCount = Treble(1)->GetEventCount();
    EXPECT_EQ(InsertControlEvent(nullptr, Treble(1), instrument, 0, 7, 10), nullptr);
    EXPECT_EQ(Treble(1)->GetEventCount(), eventCount);
}

// A performance group that a spanning symbol of a playing kind already has re-applies itself over the
// measures of its notes; a kind without a group, and a build with such a group, leave nothing stale.
TEST_F(MidiScoreEdit, APerformanceGroupOfASpanningSymbolReAppliesItself) {
    class CRecordingGroup : public CMidiNoteGroup {
    public:
        using CMidiNoteGroup::CMidiNoteGroup;
        void Apply(CMidiMeasure* measure) override { applied.push_back(measure); }
        std::vector<CMidiMeasure*> applied;
    };
    auto* slur = new CSlurChunkData(nextId++);
    ASSERT_TRUE(slur->SetStaff(document.Grid()->GetStaff(0)));
    CRecordingGroup group(CMidiNoteGroup::KindSlur, -1);
    slur->SetCounterpart(&group);
    ASSERT_EQ(CreatePerformanceGroup(slur), &group);
    EXPECT_TRUE(group.GetRegisteredMeasures().empty());

    ASSERT_TRUE(group.AddNote(MidiNoteOf(HeadAt(1, 0, 0))));
    ASSERT_TRUE(group.AddNote(MidiNoteOf(HeadAt(1, 0, 1))));
    ASSERT_EQ(CreatePerformanceGroup(slur), &group);
    EXPECT_EQ(group.GetRegisteredMeasures(), std::vector<CMidiMeasure*>{Treble(1)});
    part->ApplyChanges(true);
    EXPECT_EQ(group.applied, std::vector<CMidiMeasure*>{Treble(1)});

    // A tie plays through its notes and has no group of its own.
    CTieChunkData tie(nextId++);
    CRecordingGroup other(CMidiNoteGroup::KindSlur, -1);
    tie.SetCounterpart(&other);
    EXPECT_EQ(CreatePerformanceGroup(&tie), nullptr);
    EXPECT_EQ(CreatePerformanceGroup(nullptr), nullptr);

    // A fresh build makes new notes: the group keeps none of the old ones and no measure of the old model.
    document.midi->AttachToScore(nullptr);
    document.midi->AttachToScore(document.score.get());
    EXPECT_EQ(group.GetNoteCount(), 0);
    EXPECT_TRUE(group.GetRegisteredMeasures().empty());
    EXPECT_EQ(midi_test::Check(*document.midi), "");
    slur->SetCounterpart(nullptr);
    tie.SetCounterpart(nullptr);
}

// A range pasted into a multi-measure rest: the rest is split so that every bar of the range is a system of
// its own, the bars before and after stay rests, and the part keeps its length.
TEST_F(MidiScoreEdit, SplittingMultiRestsGivesTheRangeBarsOfTheirOwn) {
    struct Case {
        int32_t tick;
        int32_t length;
        int32_t resultStart;
        std::vector<std::string> systems;
    };
    // Column 2 is a rest of five bars from 960 to 3360.
    const std::vector<Case> cases{
        {1920, 480, 1920, {"0 x1", "480 x1", "960 x2 rest", "1920 x1", "2400 x2 rest"}},
        {960, 960, 960, {"0 x1", "480 x1", "960 x1", "1440 x1", "1920 x3 rest"}},
        {1000, 100, 960, {"0 x1", "480 x1", "960 x1", "1440 x4 rest"}},
        {1500, 1500, 1440, {"0 x1", "480 x1", "960 x1 rest", "1440 x1", "1920 x1", "2400 x1", "2880 x1"}},
        {2880, 480, 2880, {"0 x1", "480 x1", "960 x4 rest", "2880 x1"}},
        {3500, 10, 3360, {"0 x1", "480 x1", "960 x5 rest", "3360 x1"}},
    };
    auto systems = [&] {
        std::vector<std::string> found;
        for (int s = 0; s < part->GetSystemCount(); ++s) {
            const CMidiSystem* system = part->GetSystem(s);
            found.push_back(std::to_string(system->GetStartTick()) + " x" +
                            std::to_string(system->GetMeasureCount()) +
                            (system->HasMultiRest() ? " rest" : ""));
        }
        return found;
    };
    document.Grid()->GetSystem(2)->SetMultiRest(&direct, 5);
    ASSERT_EQ(part->GetEndTick(), 3360);
    ExpectEqualsFreshBuild();
    for (const Case& step : cases) {
        SCOPED_TRACE(std::to_string(step.tick) + " + " + std::to_string(step.length));
        const std::string valuesBefore = ValuesOf(*document.midi);
        transaction.Begin(0);
        CMidiSystem* result = part->SplitMultiRests(&transaction, step.tick, step.length);
        transaction.End();
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->GetStartTick(), step.resultStart);
        EXPECT_EQ(systems(), step.systems);
        EXPECT_EQ(midi_test::Check(*document.midi), "");
        ExpectEqualsFreshBuild();
        ASSERT_EQ(history.Undo(), 1);
        part = document.midi->GetPart(0);
        EXPECT_EQ(Differences(ValuesOf(*document.midi), valuesBefore), "");
        ASSERT_EQ(history.Redo(), 1);
        ExpectEqualsFreshBuild();
        ASSERT_EQ(history.Undo(), 1);
        part = document.midi->GetPart(0);
    }
}

TEST_F(MidiScoreEdit, AnInsertedColumnIsAnEmptyMidiSystemAndMovesTheLaterOnes) {
    transaction.Begin(0);
    CSystem* inserted = document.Grid()->InsertSystem(&transaction, 1, false);
    transaction.End();
    ASSERT_NE(inserted, nullptr);
    ASSERT_EQ(part->GetSystemCount(), 4);
    EXPECT_EQ(part->GetSystem(1)->GetScoreSystem(), inserted);
    EXPECT_EQ(part->GetSystem(1)->GetStartTick(), 480);
    EXPECT_EQ(part->GetSystem(1)->GetLength(), 480);
    EXPECT_EQ(part->GetSystem(2)->GetStartTick(), 960);
    EXPECT_EQ(part->GetSystem(3)->GetStartTick(), 1440);
    for (int t = 1; t < 3; ++t) {
        EXPECT_EQ(part->GetSystem(1)->GetMeasureOf(part->GetTrack(t))->GetEventCount(), 0) << "track " << t;
        ASSERT_NE(part->GetTrack(t)->GetEndOfTrack(), nullptr);
        EXPECT_EQ(part->GetTrack(t)->GetEndOfTrack()->GetTime(), 1920) << "track " << t;
    }
}

TEST_F(MidiScoreEdit, AnInsertedStaffGetsATrackInStaffOrder) {
    CMidiTrack* bass = part->GetTrack(2);
    transaction.Begin(0);
    CStaff* staff = document.Grid()->InsertStaff(&transaction, 0, 1);
    transaction.End();
    ASSERT_NE(staff, nullptr);
    ASSERT_EQ(part->GetTrackCount(), 4);
    EXPECT_EQ(part->GetTrack(2)->GetStaff(), staff);
    EXPECT_EQ(part->GetTrack(2)->GetMeasureCount(), 3);
    EXPECT_EQ(part->GetTrack(3), bass);
    EXPECT_EQ(bass->GetGlobalNumber(), 3);
    ASSERT_NE(part->GetTrack(2)->GetEndOfTrack(), nullptr);
    EXPECT_EQ(part->GetTrack(2)->GetEndOfTrack()->GetTime(), 1440);
}

TEST_F(MidiScoreEdit, PartsInsertedAndDeletedTakeTheirMidiPartsWithUndo) {
    const std::string valuesBefore = ValuesOf(*document.midi);
    CPart* added = document.score->InsertPartWithUndo(&transaction, 0);
    ASSERT_NE(added, nullptr);
    ASSERT_EQ(document.midi->GetPartCount(), 2);
    EXPECT_EQ(document.midi->GetPart(0)->GetScorePart(), added);
    // The default tempo moved to the conductor of the new first part.
    EXPECT_EQ(document.midi->GetDefaultTempo()->GetMeasure(),
              document.midi->GetConductorTrack()->GetMeasure(0));
    EXPECT_EQ(midi_test::Check(*document.midi), "");
    part = document.midi->GetPart(1);
    ExpectEqualsFreshBuild();
    ASSERT_EQ(history.Undo(), 1);
    ASSERT_EQ(document.midi->GetPartCount(), 1);
    EXPECT_EQ(Differences(ValuesOf(*document.midi), valuesBefore), "");

    ASSERT_TRUE(document.score->DeletePart(document.score->GetPart(0), &transaction));
    EXPECT_EQ(document.midi->GetPartCount(), 0);
    EXPECT_NE(document.midi->GetDefaultTempo(), nullptr);
    ASSERT_EQ(history.Undo(), 1);
    ASSERT_EQ(document.midi->GetPartCount(), 1);
    EXPECT_EQ(midi_test::Check(*document.midi), "");
}

TEST_F(MidiScoreEdit, TheDefaultTempoEventFollowsTheScoreWithUndo) {
    CMidiTempo* tempo = document.midi->GetDefaultTempo();
    ASSERT_NE(tempo, nullptr);
    EXPECT_EQ(tempo->GetTempo(), 600000);
    // Dotted quarter = 80 is 120 quarters a minute.
    ASSERT_TRUE(document.score->SetDefaultTempo(&transaction, 4, 1, 80));
    EXPECT_EQ(document.midi->GetDefaultTempo()->GetTempo(), 500000);
    ExpectEqualsFreshBuild();
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(document.midi->GetDefaultTempo()->GetTempo(), 600000);
}

TEST_F(MidiScoreEdit, SystemFlagsAreHandedToTheMidiSystems) {
    CSystem* system = document.Grid()->GetSystem(1);
    const bool flag = system->GetPlaybackFlag();
    part->GetSystem(1)->SetFree(!flag);
    document.score->SyncMidiSystemFlags();
    EXPECT_EQ(part->GetSystem(1)->IsFree(), flag);
    EXPECT_EQ(midi_test::Check(*document.midi), "");
}

TEST_F(MidiScoreEdit, OutputLevelsComeFromTheScoreAndAreSavedFromTheSequence) {
    document.midi->AttachToScore(nullptr);
    document.score->SetVolumes(3, 1000, 2000);
    document.score->AttachMidi(document.midi.get(), true);
    ASSERT_EQ(document.midi->GetScore(), document.score.get());
    ASSERT_NE(document.midi->GetPartCount(), 0);
    EXPECT_EQ(document.midi->GetLeftLevel(3), 1000);
    EXPECT_EQ(document.midi->GetRightLevel(3), 2000);
    EXPECT_EQ(document.midi->GetLeftLevel(4), 0xFFFF);

    // The console changes the sequence's levels; the file takes them from there.
    document.midi->SetLeftLevel(1234, 3);
    document.midi->SetRightLevel(4321, 3);
    CZudWriter writer;
    ASSERT_TRUE(CScoreFile::SaveZud(*document.score, writer, false));
    CScoreMidiDocument target;
    CZudReader reader(writer, &target);
    ASSERT_TRUE(CScoreFile::LoadZud(*target.score, &target, reader).ok);
    target.score->AttachMidi(target.midi.get(), true);
    EXPECT_EQ(target.midi->GetLeftLevel(3), 1234);
    EXPECT_EQ(target.midi->GetRightLevel(3), 4321);
    EXPECT_EQ(midi_test::Check(*target.midi), "");
}

// Structure and content edits at random, each in its own undo group and each followed at random by nothing,
// an undo, or an undo and a redo: the model stays sound and linked after every step and equals a fresh
// build every few steps (the fresh build then carries on).
TEST_F(MidiScoreEdit, ARandomRunOfEditsKeepsTheModelEqualToAFreshBuild) {
    std::mt19937 random(31);
    auto pick = [&](int n) { return n > 0 ? int(random() % unsigned(n)) : 0; };
    auto heads = [&] {
        std::vector<CNoteChunk*> found;
        CSystemManager* grid = document.Grid();
        for (int row = 0; row < grid->GetStaffCount(); ++row) {
            CStaff* staff = grid->GetStaff(row);
            for (int column = 0; column < staff->GetMeasureCount(); ++column) {
                CMeasure* measure = staff->GetMeasure(column);
                for (CMeasureChunk* chunk = measure ? measure->FindNextChunk(nullptr, 0) : nullptr; chunk;
                     chunk = measure->FindNextChunk(chunk, 0)) {
                    auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
                    auto* chord = event ? dynamic_cast<CStemChunk*>(event->GetVoiceChunk(0)) : nullptr;
                    for (int n = 0; chord && n < chord->GetNoteCount(); ++n)
                        found.push_back(chord->GetNoteAt(n));
                }
            }
        }
        return found;
    };
    for (int step = 0; step < 200; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        CSystemManager* grid = document.Grid();
        const int columns = grid->GetSystemCount();
        const int rows = grid->GetStaffCount();
        const std::vector<CNoteChunk*> all = heads();
        CNoteChunk* head = all.empty() ? nullptr : all[size_t(pick(int(all.size())))];
        const int kind = pick(8);
        transaction.Begin(0);
        switch (kind) {
        case 0:
            if (columns < 6)
                grid->InsertSystem(&transaction, pick(columns + 1), false);
            break;
        case 1:
            if (columns > 1)
                grid->GetSystem(pick(columns))->Delete(&transaction);
            break;
        case 2:
            if (rows < 4)
                grid->InsertStaff(&transaction, pick(4) == 0 ? 1 : 0, pick(rows + 1));
            break;
        case 3:
            if (grid->GetRegularStaffCount() > 1)
                grid->GetStaff(pick(rows))->Delete(&transaction);
            break;
        case 4: {
            CSystem* y = grid->GetSystem(pick(columns));
            CStaff* b = grid->GetStaff(pick(rows));
            CSystem* x = grid->GetSystem(pick(columns));
            CStaff* a = grid->GetStaff(pick(rows));
            SwapMeasureCells(&transaction, a, x, b, y);
            break;
        }
        case 5:
            if (head)
                head->SetVelocityWithUndo(&transaction, 20 + pick(100));
            break;
        case 6:
            if (head)
                head->GetStem()->GetVerticalEvent()->DeleteWithUndo(&transaction, 0);
            break;
        default:
            if (head)
                head->SetPositionWithUndo(&transaction, 0x88000 + pick(12), false);
            break;
        }
        transaction.End();
        const int after = pick(3);
        SCOPED_TRACE("edit " + std::to_string(kind) + " then " + std::to_string(after));
        if (after >= 1)
            history.Undo();
        if (after == 2)
            history.Redo();
        ASSERT_EQ(midi_test::Check(*document.midi), "");
        ASSERT_EQ(midi_test::CheckScoreLinks(*document.midi), "");
        if (step % 10 == 9) {
            ExpectEqualsFreshBuild();
            if (HasFailure())
                return;
        }
    }
}

} // namespace
