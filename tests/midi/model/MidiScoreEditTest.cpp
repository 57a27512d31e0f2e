// Score edits, undo and redo keep the MIDI model in step: each re-derives only the MIDI measures of the
// systems it touched (the others keep the same event objects with the same values), and afterwards the model
// equals what a fresh build of the score gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "GMajorRepeatFixture.h"
#include "GridTestDocument.h"
#include "MidiModelComparison.h"
#include "MidiModelTools.h"
#include "ScoreMidiDocument.h"
#include "midi/model/Midi.h"
#include "midi/model/MidiChangeSet.h"
#include "midi/model/MidiControlEvents.h"
#include "midi/model/MidiFermata.h"
#include "midi/model/MidiInstrument.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiNoteGroup.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiScoreBuilder.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "platform/ProgressDlg.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/MidiChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/NotePreview.h"
#include "score/model/PedalChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TabulatureNoteChunk.h"
#include "score/model/TabulatureStemChunk.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/TimeSignatureChunk.h"
#include "score/model/VeLyric.h"
#include "score/model/VerticalEventChunk.h"
#include "score/model/ZudWriter.h"
#include "score/spanning/AccelerandoChunkData.h"
#include "score/spanning/GlissChunkData.h"
#include "score/spanning/HairpinChunkData.h"
#include "score/spanning/LongPedalChunkData.h"
#include "score/spanning/LongTremoloChunkData.h"
#include "score/spanning/SlurChunkData.h"
#include "score/spanning/TieChunkData.h"
#include "score/spanning/TrillChunkData.h"
#include "score/spanning/TupletChunkData.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

using midi_test::Differences;
using midi_test::ValuesOf;

// Every event of a measure as (object, description), in list order.
using MeasureEvents = std::vector<std::pair<const CMidiTrackEvent*, std::string>>;

MeasureEvents EventsOf(const CMidiMeasure* measure) {
    MeasureEvents events;
    for (int e = 0; e < measure->GetEventCount(); ++e)
        events.emplace_back(measure->GetEvent(e), midi_test::DescribeEvent(measure->GetEvent(e)));
    return events;
}

// A performance group that records the measures it is asked to apply its rule to and tells when it dies.
class CRecordingGroup : public CMidiNoteGroup {
public:
    explicit CRecordingGroup(int32_t kind, bool* destroyed = nullptr)
        : CMidiNoteGroup(kind, -1), m_destroyed(destroyed) {}
    ~CRecordingGroup() override {
        if (m_destroyed)
            *m_destroyed = true;
    }
    void Apply(CMidiMeasure* measure) override { applied.push_back(measure); }
    std::vector<CMidiMeasure*> applied;

private:
    bool* m_destroyed;
};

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
        EXPECT_EQ(midi_test::FreshBuildDifferences(*document.midi, document.score.get()), "");
        part = document.midi->GetPart(0);
    }
    // Structure and content edits at random (columns and staves inserted and deleted, measures swapped,
    // notes and rests inserted, deleted, re-pitched and moved, velocities set, other chunks moved), each in
    // its own undo group of run (recording into runHistory) and each followed at random by nothing, an undo,
    // or an undo and a redo: the model stays sound and linked after every step and equals a fresh build
    // every freshEvery steps (the fresh build then carries on).
    void RunRandomEdits(std::mt19937& random, int steps, int freshEvery, COperationHistory& runHistory,
                        COperationTransaction& run) {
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
        for (int step = 0; step < steps; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            CSystemManager* grid = document.Grid();
            const int columns = grid->GetSystemCount();
            const int rows = grid->GetStaffCount();
            const std::vector<CNoteChunk*> all = heads();
            CNoteChunk* head = all.empty() ? nullptr : all[size_t(pick(int(all.size())))];
            const int kind = pick(11);
            run.Begin(0);
            switch (kind) {
            case 0:
                if (columns < 6)
                    grid->InsertSystem(&run, pick(columns + 1), false);
                break;
            case 1:
                if (columns > 1)
                    grid->GetSystem(pick(columns))->Delete(&run);
                break;
            case 2:
                if (rows < 4)
                    grid->InsertStaff(&run, pick(4) == 0 ? 1 : 0, pick(rows + 1));
                break;
            case 3:
                if (grid->GetRegularStaffCount() > 1)
                    grid->GetStaff(pick(rows))->Delete(&run);
                break;
            case 4: {
                CSystem* y = grid->GetSystem(pick(columns));
                CStaff* b = grid->GetStaff(pick(rows));
                CSystem* x = grid->GetSystem(pick(columns));
                CStaff* a = grid->GetStaff(pick(rows));
                SwapMeasureCells(&run, a, x, b, y);
                break;
            }
            case 5:
                if (head)
                    head->SetVelocityWithUndo(&run, 20 + pick(100));
                break;
            case 6:
                if (head)
                    head->GetStem()->GetVerticalEvent()->DeleteWithUndo(&run, 0);
                break;
            case 7:
                if (head)
                    head->SetPositionWithUndo(&run, 0x88000 + pick(12), false);
                break;
            case 8: {
                // A note or a rest inserted at a random place of a random measure.
                CStaff* staff = grid->GetStaff(pick(rows));
                CMeasure* measure = staff ? staff->GetMeasure(pick(staff->GetMeasureCount())) : nullptr;
                CVerticalEventChunk* event =
                    measure ? CVerticalEventChunk::InsertVerticalEvent(&run, measure, 0x800 + pick(0x7000))
                            : nullptr;
                if (event && pick(2)) {
                    CRestChunk::InsertRestChunk(&run, event, 0, CDurationChunk::kQuarter);
                } else if (event) {
                    auto* chord = dynamic_cast<CStemChunk*>(
                        CStemChunk::InsertStemChunk(&run, event, 0, CDurationChunk::kEighth));
                    if (chord)
                        CNoteChunk::InsertNoteChunk(&run, chord, 0x88000 + pick(12));
                }
                break;
            }
            case 9:
                // A note moved in time with its chord's event.
                if (head)
                    head->GetStem()->GetVerticalEvent()->SetPositionWithUndo(&run, 0x800 + pick(0x7000));
                break;
            default: {
                // Any other chunk of a random measure moved.
                CStaff* staff = grid->GetStaff(pick(rows));
                CMeasure* measure = staff ? staff->GetMeasure(pick(staff->GetMeasureCount())) : nullptr;
                CMeasureChunk* chunk = measure && measure->GetChunkCount() > 0
                                           ? measure->GetChunk(pick(measure->GetChunkCount()))
                                           : nullptr;
                if (chunk && !chunk->IsLongChunk())
                    chunk->SetPositionWithUndo(&run, 0x100 + pick(0x7E00));
                break;
            }
            }
            run.End();
            const int after = pick(3);
            SCOPED_TRACE("edit " + std::to_string(kind) + " then " + std::to_string(after));
            if (after >= 1)
                runHistory.Undo();
            if (after == 2)
                runHistory.Redo();
            ASSERT_EQ(midi_test::Check(*document.midi), "");
            ASSERT_EQ(midi_test::CheckScoreLinks(*document.midi), "");
            if (step % freshEvery == freshEvery - 1) {
                ExpectEqualsFreshBuild();
                if (HasFailure())
                    return;
            }
        }
    }
    // Random scores of the given content (see RandomScoresStayInStepThroughEditsUndoAndRedo), each attached,
    // compared with a fresh build and edited at random.
    void RunRandomScores(unsigned seed, int rounds, bool withTupletsAndDynamics);
    CMidiMeasure* Treble(int system) const { return part->GetTrack(1)->GetMeasure(system); }
    CMidiMeasure* Bass(int system) const { return part->GetTrack(2)->GetMeasure(system); }
    CMidiMeasure* Conductor(int system) const { return part->GetTrack(0)->GetMeasure(system); }
};

// A tied head sounds the pitch of the first head of its chain: making the tie over the bar line gives the
// second note the first one's key and links the two at once; its undo gives the second note back its own key.
TEST_F(MidiScoreEdit, ATieMadeOrUndoneReKeysAndRelinksTheTiedNote) {
    CNoteChunk* first = HeadAt(0, 0, 3);
    CNoteChunk* second = HeadAt(1, 0, 0);
    // Both heads stand on the middle line (a tie joins one staff position); one flat from the second head's
    // measure on makes that one B flat.
    ASSERT_NE(document.Measure(1, 0)->SetKeySignature(&direct, 1, CKeySignatureChunk::kFlats, true), nullptr);
    const int32_t firstKey = MidiNoteOf(first)->GetKey();
    const int32_t ownKey = MidiNoteOf(second)->GetKey();
    ASSERT_NE(firstKey, ownKey);
    auto linked = [&] {
        return MidiNoteOf(first)->GetTiedTo() == MidiNoteOf(second) &&
               MidiNoteOf(second)->GetTiedFrom() == MidiNoteOf(first);
    };
    transaction.Begin(0);
    ASSERT_NE(first->CreateTieWithUndo(&transaction, second, false, false), nullptr);
    transaction.End();
    EXPECT_EQ(MidiNoteOf(second)->GetKey(), firstKey);
    EXPECT_TRUE(linked());
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(MidiNoteOf(second)->GetKey(), ownKey);
    EXPECT_EQ(MidiNoteOf(first)->GetTiedTo(), nullptr);
    EXPECT_EQ(MidiNoteOf(second)->GetTiedFrom(), nullptr);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(MidiNoteOf(second)->GetKey(), firstKey);
    EXPECT_TRUE(linked());
    EXPECT_EQ(midi_test::Check(*document.midi), "");
    ExpectEqualsFreshBuild();
}

// A later head of a tie chain sounds the pitch of its first head, which may stand where no MIDI measure
// re-derives it (an ossia staff): when an undo restores the first head after the later note was rebuilt, or
// re-creates it and only then gives it its position, the later note still ends with the first head's key.
TEST_F(MidiScoreEdit, ANoteTiedFromAnOssiaHeadKeepsItsKeyThroughDeletionsAndTheirUndo) {
    CSystemManager* grid = document.Grid();
    ASSERT_NE(grid->InsertStaff(&direct, 1, 0), nullptr);
    CNoteChunk* first = AddNote(document.Measure(1, 0), 0x1000, 70);
    first->SetPositionWithUndo(&direct, 0x88002, true);
    CNoteChunk* later = HeadAt(1, 1, 1);
    // Tied on one position; then the later head alone moves away from it.
    later->SetPositionWithUndo(&direct, 0x88002, true);
    ASSERT_NE(first->CreateTieWithUndo(&direct, later, false, false), nullptr);
    later->SetPositionWithUndo(&direct, 0x88004, true);
    const int32_t firstKey = first->GetMidiPitch(true);
    ASSERT_NE(firstKey, later->GetMidiPitch(true));
    ASSERT_EQ(MidiNoteOf(later)->GetKey(), firstKey);
    const std::vector<std::pair<std::string, std::function<void()>>> deletions{
        {"the column", [&] { ASSERT_TRUE(grid->GetSystem(1)->Delete(&transaction)); }},
        {"the first head's chord",
         [&] { HeadAt(1, 0, 0)->GetStem()->GetVerticalEvent()->DeleteWithUndo(&transaction, 0); }},
    };
    for (const auto& [name, deletion] : deletions) {
        SCOPED_TRACE(name);
        transaction.Begin(0);
        deletion();
        transaction.End();
        // Undo re-creates the deleted heads as new objects.
        ASSERT_EQ(history.Undo(), 1);
        ASSERT_EQ(HeadAt(1, 0, 0)->GetMidiPitch(true), firstKey);
        ASSERT_NE(MidiNoteOf(HeadAt(1, 1, 1)), nullptr);
        EXPECT_EQ(MidiNoteOf(HeadAt(1, 1, 1))->GetKey(), firstKey);
        EXPECT_EQ(midi_test::Check(*document.midi), "");
        ExpectEqualsFreshBuild();
    }
    // Four sharps in the ossia measure make the first head G sharp; the ossia measure has no MIDI partner of
    // its own to pass that on.
    transaction.Begin(0);
    ASSERT_NE(document.Measure(1, 0)->SetKeySignature(&transaction, 4, CKeySignatureChunk::kSharps, true),
              nullptr);
    transaction.End();
    EXPECT_EQ(MidiNoteOf(HeadAt(1, 1, 1))->GetKey(), firstKey + 1);
    ExpectEqualsFreshBuild();
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(MidiNoteOf(HeadAt(1, 1, 1))->GetKey(), firstKey);
    ExpectEqualsFreshBuild();
}

// The same key rule when only the first head's measure changes: its key signature (the measure after it
// keeping its own key), or the first head moved alone.
TEST_F(MidiScoreEdit, ATiedNoteFollowsTheKeyAndPitchOfTheFirstHeadsMeasure) {
    CNoteChunk* first = HeadAt(0, 0, 3);
    CNoteChunk* later = HeadAt(1, 0, 0);
    ASSERT_NE(first->CreateTieWithUndo(&direct, later, false, false), nullptr);
    ASSERT_NE(document.Measure(1, 0)->SetKeySignature(&direct, 2, CKeySignatureChunk::kSharps, true),
              nullptr);
    ASSERT_EQ(MidiNoteOf(later)->GetKey(), 71);
    const std::vector<std::tuple<std::string, std::function<void()>, int32_t>> edits{
        {"one flat in the first head's measure",
         [&] {
             ASSERT_NE(
                 document.Measure(0, 0)->SetKeySignature(&transaction, 1, CKeySignatureChunk::kFlats, true),
                 nullptr);
         },
         70},
        {"the first head moved alone", [&] { first->SetPositionWithUndo(&transaction, 0x88002, true); }, 67},
    };
    for (const auto& [name, edit, key] : edits) {
        SCOPED_TRACE(name);
        transaction.Begin(0);
        edit();
        transaction.End();
        ASSERT_EQ(document.Measure(1, 0)->GetKeySignature()->GetSignedKey(), 2);
        EXPECT_EQ(MidiNoteOf(first)->GetKey(), key);
        EXPECT_EQ(MidiNoteOf(later)->GetKey(), key);
        EXPECT_EQ(MidiNoteOf(first)->GetTiedTo(), MidiNoteOf(later));
        ExpectEqualsFreshBuild();
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(MidiNoteOf(later)->GetKey(), 71);
        ExpectEqualsFreshBuild();
    }
}

// A triplet's chords keep their triplet times through the deletion of their staff or column and its undo,
// which re-associates the tuplet with the re-created chords.
TEST_F(MidiScoreEdit, ATripletKeepsItsTimesThroughDeletionsAndTheirUndo) {
    CMeasure* measure = document.Measure(1, 0);
    for (int beat = 0; beat < 3; ++beat)
        HeadAt(1, 0, beat)->GetStem()->SetDurationValue(CDurationChunk::kEighth);
    CTupletChunkData* tuplet = CreateTuplet(&direct, measure, 0x0f00, measure, 0x3100);
    ASSERT_NE(tuplet, nullptr);
    tuplet->SetVoice(0);
    tuplet->SetRatioWithUndo(&direct, 3, 2, "");
    tuplet->RebuildChunkList();
    document.Grid()->GetSystem(1)->ComputeEventTimes(false);
    document.midi->AttachToScore(nullptr);
    document.midi->AttachToScore(document.score.get());
    part = document.midi->GetPart(0);
    auto times = [&] {
        std::vector<int32_t> found;
        for (int beat = 0; beat < 4; ++beat) {
            CMidiNote* note = MidiNoteOf(HeadAt(1, 0, beat));
            found.push_back(note ? note->GetTime() : -1);
            found.push_back(note ? note->GetDuration() : -1);
        }
        return found;
    };
    const std::vector<int32_t> expected{480, 40, 520, 40, 560, 40, 600, 120};
    ASSERT_EQ(times(), expected);
    const std::vector<std::pair<std::string, std::function<void()>>> deletions{
        {"the staff", [&] { ASSERT_TRUE(document.Grid()->GetStaff(0)->Delete(&transaction)); }},
        {"the column", [&] { ASSERT_TRUE(document.Grid()->GetSystem(1)->Delete(&transaction)); }},
    };
    for (const auto& [name, deletion] : deletions) {
        SCOPED_TRACE(name);
        transaction.Begin(0);
        deletion();
        transaction.End();
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(times(), expected);
        ExpectEqualsFreshBuild();
    }
}

// The dynamics mark in force carries on into the next columns. A new volume of the mark reaches the notes
// under it. Deleting a column or the staff and the undo (which re-creates the mark and then gives it its
// volume back, and re-creates a staff's measures one by one) give the later notes the velocities of the
// marks in force again.
TEST_F(MidiScoreEdit, DynamicsInForceFollowVolumeEditsDeletionsAndTheirUndo) {
    for (int column : {0, 1}) {
        CDynaSymbolChunk* mark = InsertDynaSymbol(&direct, document.Measure(column, 0), 5, 0x800);
        ASSERT_NE(mark, nullptr);
        mark->SetVolumeWithUndo(&direct, column == 0 ? 120 : 20);
    }
    document.Grid()->GetStaff(0)->RelinkDynamics();
    ExpectEqualsFreshBuild();
    const int32_t own = HeadAt(2, 0, 0)->GetVelocity();
    ASSERT_EQ(MidiNoteOf(HeadAt(2, 0, 0))->GetVelocity(), own * 20 / 100);
    transaction.Begin(0);
    dynamic_cast<CDynaSymbolChunk*>(document.Measure(1, 0)->FindFirstChunk(CDynaSymbolChunk::kTag))
        ->SetVolumeWithUndo(&transaction, 50);
    transaction.End();
    EXPECT_EQ(MidiNoteOf(HeadAt(2, 0, 0))->GetVelocity(), own * 50 / 100);
    ExpectEqualsFreshBuild();
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(MidiNoteOf(HeadAt(2, 0, 0))->GetVelocity(), own * 20 / 100);
    const std::vector<std::pair<std::string, std::function<void()>>> deletions{
        {"the mark's column", [&] { ASSERT_TRUE(document.Grid()->GetSystem(1)->Delete(&transaction)); }},
        {"the first column", [&] { ASSERT_TRUE(document.Grid()->GetSystem(0)->Delete(&transaction)); }},
        {"the staff", [&] { ASSERT_TRUE(document.Grid()->GetStaff(0)->Delete(&transaction)); }},
    };
    for (const auto& [name, deletion] : deletions) {
        SCOPED_TRACE(name);
        transaction.Begin(0);
        deletion();
        transaction.End();
        ExpectEqualsFreshBuild();
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(MidiNoteOf(HeadAt(2, 0, 0))->GetVelocity(), own * 20 / 100);
        ExpectEqualsFreshBuild();
        ASSERT_EQ(history.Redo(), 1);
        ExpectEqualsFreshBuild();
        ASSERT_EQ(history.Undo(), 1);
        ExpectEqualsFreshBuild();
    }
}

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
    // The end of the edit respaces the column (the chord's event left it): the events of both staves move,
    // each move re-deriving its measure at once, so the last pass is the bass measure's, moved last, the
    // conductor's last.
    const std::vector<const CMidiMeasure*> applied{Bass(1), Conductor(1)};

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

// A linked note changes voice through its head: a lone head's chord moves as a whole to an empty voice;
// a head of a two-head chord, or one going to a voice that already has a chord, moves into that voice's
// chord and a chord left without heads goes. Each edit undoes and redoes with the model equal to a fresh
// build.
TEST_F(MidiScoreEdit, ALinkedNoteChangesVoiceThroughItsHead) {
    auto chordOf = [](CNoteChunk* head) { return dynamic_cast<CStemChunk*>(head->GetStem()); };
    auto step = [&](CNoteChunk* head, int32_t voice, const std::function<void()>& expectAfter) {
        const std::string before = ValuesOf(*document.midi);
        CVerticalEventChunk* event = head->GetStem()->GetVerticalEvent();
        transaction.Begin(0);
        ASSERT_TRUE(MidiNoteOf(head)->ChangeVoice(&transaction, voice));
        transaction.End();
        expectAfter();
        EXPECT_EQ(head->GetStem()->GetVerticalEvent(), event);
        ASSERT_NE(MidiNoteOf(head), nullptr);
        ExpectEqualsFreshBuild();
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(Differences(before, ValuesOf(*document.midi)), "");
        ASSERT_EQ(history.Redo(), 1);
        expectAfter();
        ExpectEqualsFreshBuild();
    };
    CNoteChunk* lone = HeadAt(0, 0, 0);
    CStemChunk* loneChord = chordOf(lone);
    step(lone, 2, [&] {
        EXPECT_EQ(chordOf(lone), loneChord);
        EXPECT_EQ(loneChord->GetVoice(), 2);
    });

    CNoteChunk* low = HeadAt(0, 0, 1);
    CStemChunk* pair = chordOf(low);
    auto* high = new CNoteChunk(nextId++, 0x88008);
    ASSERT_TRUE(pair->AddNote(high));
    step(high, 1, [&] {
        EXPECT_EQ(pair->GetNoteCount(), 1);
        EXPECT_EQ(chordOf(high)->GetVoice(), 1);
        EXPECT_EQ(chordOf(high)->GetNoteValue(), pair->GetNoteValue());
    });
    // The last head joins the chord now in voice 1; its own chord is deleted.
    step(low, 1, [&] {
        EXPECT_EQ(chordOf(low), chordOf(high));
        EXPECT_EQ(chordOf(low)->GetNoteCount(), 2);
        EXPECT_EQ(low->GetStem()->GetVerticalEvent()->CountVoices(false), 1);
    });
    EXPECT_FALSE(MidiNoteOf(low)->ChangeVoice(&transaction, 1));
    EXPECT_FALSE(MidiNoteOf(low)->ChangeVoice(&transaction, 4));
}

// Removing a staff-linked track deletes the staff and lays the score out again.
TEST_F(MidiScoreEdit, RemovingAStaffTrackLaysTheScoreOutAgain) {
    const int32_t generation = document.score->GetLayoutGeneration();
    transaction.Begin(0);
    ASSERT_TRUE(part->GetTrack(2)->RemoveMidiTrack(&transaction));
    transaction.End();
    EXPECT_EQ(document.Grid()->GetStaffCount(), 1);
    EXPECT_EQ(part->GetTrackCount(), 2);
    EXPECT_NE(document.score->GetLayoutGeneration(), generation);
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
            control ? dynamic_cast<const CScoreObject*>(control->GetSource()) : event->GetCounterpart());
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
    auto* slur = new CSlurChunkData(nextId++);
    ASSERT_TRUE(slur->SetStaff(document.Grid()->GetStaff(0)));
    CRecordingGroup group(CMidiNoteGroup::KindSlur);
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
    CRecordingGroup other(CMidiNoteGroup::KindSlur);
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

// Spanning symbols of the kinds that act on notes hand their group the MIDI notes of the chords (or heads)
// they take, and the group queues the measures those lie in; values playback uses queue the group's measures
// and have the staff's track apply them; UpdatePlayback rebuilds the members; a deleted symbol takes its
// group along.
TEST_F(MidiScoreEdit, SpanningSymbolsHandTheirGroupsTheNotesTheyActOn) {
    CStaff* treble = document.Grid()->GetStaff(0);
    auto chordAt = [&](int column, int beat) {
        return dynamic_cast<CStemChunk*>(HeadAt(column, 0, beat)->GetStem());
    };
    using Measures = std::vector<CMidiMeasure*>;
    const CMidiChangeSet& queued = part->GetChangeSet();
    // A recording group linked to a new symbol of the staff.
    auto attach = [&](CLongChunkData* data, int32_t kind) {
        EXPECT_TRUE(data->SetStaff(treble));
        auto* group = new CRecordingGroup(kind);
        data->SetCounterpart(group);
        return group;
    };
    // With nothing queued, a value change applies the group to exactly these measures.
    auto expectReapplied = [&](CRecordingGroup* group, const std::function<void()>& change,
                               const Measures& measures) {
        part->ApplyChanges(true);
        group->applied.clear();
        change();
        EXPECT_EQ(group->applied, measures);
    };

    // A slur over the bar line.
    bool slurGroupGone = false;
    auto* slur = new CSlurChunkData(nextId++);
    ASSERT_TRUE(slur->SetStaff(treble));
    auto* slurGroup = new CRecordingGroup(CMidiNoteGroup::KindSlur, &slurGroupGone);
    slur->SetCounterpart(slurGroup);
    ASSERT_TRUE(chordAt(1, 3)->AddSlur(slur));
    ASSERT_TRUE(chordAt(2, 0)->AddSlur(slur));
    EXPECT_EQ(slurGroup->GetNoteCount(), 2);
    EXPECT_EQ(slurGroup->GetRegisteredMeasures(), (Measures{Treble(1), Treble(2)}));
    EXPECT_TRUE(queued.Contains(Treble(1)) && queued.Contains(Treble(2)));
    part->ApplyChanges(true);
    EXPECT_EQ(slurGroup->applied, (Measures{Treble(1), Treble(2)}));
    chordAt(1, 3)->RemoveSlur(slur);
    EXPECT_EQ(slurGroup->GetNoteCount(), 1);
    EXPECT_EQ(slurGroup->GetRegisteredMeasures(), Measures{Treble(2)});
    EXPECT_TRUE(queued.Contains(Treble(1)));
    slurGroup->applied.clear();
    slur->SetExtend(40, true);
    EXPECT_EQ(slurGroup->applied, Measures{Treble(2)});
    EXPECT_FALSE(queued.Contains(Treble(1)) || queued.Contains(Treble(2)));
    slurGroup->RemoveAllNotes();
    treble->UpdateLongChunkPlayback();
    ASSERT_EQ(slurGroup->GetNoteCount(), 1);
    EXPECT_EQ(slurGroup->GetNote(0), MidiNoteOf(HeadAt(2, 0, 0)));
    part->ApplyChanges(true);
    ASSERT_TRUE(slur->DeleteFromStaff(nullptr));
    EXPECT_TRUE(slurGroupGone);
    EXPECT_TRUE(queued.Contains(Treble(2)));

    // A trill's level.
    auto* trill = new CTrillChunkData(nextId++);
    CRecordingGroup* trillGroup = attach(trill, CMidiNoteGroup::KindTrill);
    ASSERT_TRUE(chordAt(0, 1)->AddTrill(trill));
    expectReapplied(
        trillGroup, [&] { trill->SetValue(5); }, Measures{Treble(0)});

    // A glissando's heads, start and end.
    auto* gliss = new CGlissChunkData(nextId++);
    CRecordingGroup* glissGroup = attach(gliss, CMidiNoteGroup::KindGlissando);
    ASSERT_TRUE(gliss->AddNote(HeadAt(0, 0, 2)));
    ASSERT_TRUE(gliss->AddNote(HeadAt(0, 0, 3)));
    EXPECT_EQ(glissGroup->GetNoteCount(), 2);
    gliss->RemoveNote(HeadAt(0, 0, 2));
    ASSERT_EQ(glissGroup->GetNoteCount(), 1);
    EXPECT_EQ(glissGroup->GetNote(0), MidiNoteOf(HeadAt(0, 0, 3)));
    glissGroup->RemoveAllNotes();
    gliss->UpdatePlayback();
    EXPECT_EQ(glissGroup->GetNoteCount(), 1);

    // A two-chord tremolo plays the top heads of its chords; its strokes are a value playback uses.
    CStemChunk* low = chordAt(2, 1);
    ASSERT_TRUE(low->AddNote(new CNoteChunk(nextId++, 0x88008)));
    auto* tremolo = new CLongTremoloChunkData(nextId++);
    CRecordingGroup* tremoloGroup = attach(tremolo, CMidiNoteGroup::KindAltTremolo);
    ASSERT_TRUE(tremolo->AddChord(low));
    ASSERT_TRUE(tremolo->AddChord(chordAt(2, 2)));
    ASSERT_EQ(tremoloGroup->GetNoteCount(), 2);
    EXPECT_EQ(tremoloGroup->GetNote(0), MidiNoteOf(low->GetHighestNote()));
    expectReapplied(
        tremoloGroup, [&] { tremolo->SetProperty(CLongTremoloChunkData::kStrokesIndex, 3); },
        Measures{Treble(2)});
    tremolo->RemoveChord(low);
    EXPECT_EQ(tremoloGroup->GetNoteCount(), 1);

    // A tempo-change line takes the notes of its events, and its times come from their MIDI system: the
    // events at beats 1 and 2 of column 1 run from tick 480 + 120 to 480 + 360.
    auto* accel = new CAccelerandoChunkData(nextId++);
    CRecordingGroup* accelGroup = attach(accel, CMidiNoteGroup::KindAccelerando);
    EXPECT_EQ(accel->GetStartTime(), 0);
    chordAt(1, 1)->GetVerticalEvent()->AddTempoChange(accel);
    chordAt(1, 2)->GetVerticalEvent()->AddTempoChange(accel);
    EXPECT_EQ(accelGroup->GetNoteCount(), 2);
    EXPECT_EQ(accel->GetStartTime(), 600);
    EXPECT_EQ(accel->GetEndTime(), 840);
    expectReapplied(
        accelGroup, [&] { accel->SetEndValue(80); }, Measures{Treble(1)});

    // A hairpin's velocities.
    auto* hairpin = new CHairpinChunkData(nextId++);
    CRecordingGroup* hairpinGroup = attach(hairpin, CMidiNoteGroup::KindCrescendo);
    ASSERT_TRUE(chordAt(0, 0)->AddDynamicsLine(hairpin));
    EXPECT_EQ(hairpinGroup->GetNoteCount(), 1);
    expectReapplied(
        hairpinGroup, [&] { hairpin->SetBeginVelocity(30); }, Measures{Treble(0)});
    EXPECT_EQ(midi_test::Check(*document.midi), "");
    // The staff deletes the rest with their groups as the score goes.
}

// A chord's fermata group re-applies itself when the percentage changes and goes with the fermata; its
// velocity group stays while "velocity as modulation" is on and goes when the setting is off.
TEST_F(MidiScoreEdit, AChordsFermataAndVelocityGroupsFollowItsSettings) {
    auto* chord = dynamic_cast<CStemChunk*>(HeadAt(1, 0, 0)->GetStem());
    bool fermataGone = false;
    auto fermata = std::make_unique<CRecordingGroup>(CMidiNoteGroup::KindFermata, &fermataGone);
    ASSERT_TRUE(fermata->AddNote(MidiNoteOf(HeadAt(1, 0, 0))));
    chord->SetFermata(1);
    chord->SetFermataPartner(std::move(fermata));
    auto* group = dynamic_cast<CRecordingGroup*>(chord->GetFermataPartner());
    ASSERT_NE(group, nullptr);
    part->ApplyChanges(true);
    group->applied.clear();
    chord->SetFermataPercentage(70);
    EXPECT_EQ(group->applied, std::vector<CMidiMeasure*>{Treble(1)});
    chord->SetFermata(0);
    EXPECT_TRUE(fermataGone);
    EXPECT_EQ(chord->GetFermataPartner(), nullptr);
    EXPECT_FALSE(part->GetChangeSet().Contains(Treble(1)));
    // A fermata set again on a chord in a measure with a MIDI partner gets a fermata group of its own.
    chord->SetFermata(-1);
    auto* made = dynamic_cast<CMidiFermata*>(chord->GetFermataPartner());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetChunk(), chord);

    document.settings.CreateSettingSet(false);
    document.settings.AddBool(CDurationChunk::kSettingVelocityAsModulation, false, true);
    bool velocityGone = false;
    auto velocity = std::make_unique<CRecordingGroup>(CMidiNoteGroup::KindVelocityAsMod, &velocityGone);
    ASSERT_TRUE(velocity->AddNote(MidiNoteOf(HeadAt(1, 0, 0))));
    chord->SetVelocityPartner(std::move(velocity));
    part->ApplyChanges(true);
    document.Measure(1, 0)->ComputeEventTimes(false);
    EXPECT_FALSE(velocityGone);
    EXPECT_TRUE(part->GetChangeSet().Contains(Treble(1)));
    document.settings.SetSettingBool(CDurationChunk::kSettingVelocityAsModulation, false);
    document.Measure(1, 0)->ComputeEventTimes(false);
    EXPECT_TRUE(velocityGone);
    EXPECT_EQ(chord->GetVelocityPartner(), nullptr);
}

// Fret numbers of a tablature chord sound like note heads: each gets a MIDI note at its string's pitch, a
// new fret re-keys it, and adding or deleting one with undo keeps the model equal to a fresh build.
TEST(MidiTablature, FretNumbersSoundAtTheirStringsPitchThroughEditsAndUndo) {
    CScoreMidiDocument document;
    document.AddPart(1, 1, 1);
    COperationTransaction direct{&document, nullptr, &document.counter};
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    CMeasure* measure = document.Measure(0, 0);
    ASSERT_TRUE(measure->GetStaff()->ConvertToTablature(&direct, 6, nullptr, false, nullptr));
    CVerticalEventChunk* event = CVerticalEventChunk::InsertVerticalEvent(&direct, measure, 4000);
    auto* chord = dynamic_cast<CTabulatureStemChunk*>(
        CTabulatureStemChunk::InsertTabulatureStemChunk(&direct, event, 0, CDurationChunk::kQuarter));
    ASSERT_NE(chord, nullptr);
    CTabulatureNoteChunk* low = CTabulatureNoteChunk::InsertTabulatureNoteChunk(&direct, chord, 0);
    ASSERT_NE(low, nullptr);
    measure->ComputeEventTimes(false);
    document.midi->AttachToScore(document.score.get());
    auto expectFresh = [&document] {
        EXPECT_EQ(midi_test::Check(*document.midi), "");
        EXPECT_EQ(midi_test::FreshBuildDifferences(*document.midi, document.score.get()), "");
    };
    ASSERT_NE(low->GetMidiNote(), nullptr);
    EXPECT_EQ(low->GetMidiNote()->GetKey(), low->GetMidiPitch(false));
    const int32_t open = low->GetMidiPitch(false);
    low->SetParam(CTabulatureNoteChunk::ParamFret, 3);
    EXPECT_EQ(low->GetMidiNote()->GetKey(), open + 3);
    expectFresh();

    transaction.Begin(0);
    CTabulatureNoteChunk* high = CTabulatureNoteChunk::InsertTabulatureNoteChunk(&transaction, chord, 4);
    transaction.End();
    ASSERT_NE(high, nullptr);
    ASSERT_NE(high->GetMidiNote(), nullptr);
    EXPECT_EQ(high->GetMidiNote()->GetKey(), high->GetMidiPitch(false));
    expectFresh();
    history.Undo();
    EXPECT_EQ(chord->GetNoteCount(), 1);
    expectFresh();
    history.Redo();
    ASSERT_EQ(chord->GetNoteCount(), 2);
    EXPECT_NE(chord->GetNoteAt(1)->GetMidiNote(), nullptr);
    expectFresh();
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

// The event table of the fixture with rows changed: each pair replaces a row (an empty replacement removes
// it); rows of added go after the row they name (an empty name puts them first).
std::vector<std::string> EditedTable(const std::vector<std::pair<std::string, std::string>>& changed,
                                     const std::vector<std::pair<std::string, std::string>>& added = {}) {
    std::vector<std::string> rows = CGMajorRepeatFixture::Table();
    for (const auto& [row, replacement] : changed) {
        auto found = std::find(rows.begin(), rows.end(), row);
        EXPECT_NE(found, rows.end()) << row;
        if (found == rows.end())
            continue;
        if (replacement.empty())
            rows.erase(found);
        else
            *found = replacement;
    }
    for (const auto& [after, row] : added) {
        auto found = after.empty() ? rows.begin() : std::find(rows.begin(), rows.end(), after);
        EXPECT_TRUE(after.empty() || found != rows.end()) << after;
        rows.insert(found == rows.end() ? found : (after.empty() ? found : found + 1), row);
    }
    return rows;
}

// The fixture's table with an empty column inserted before system 1: every row from system 1 on moves one
// system and 480 ticks on (its notated tick too), and the tie over the bar line no longer joins its two
// notes, which each keep their own end marker.
std::vector<std::string> TableWithColumnAfterFirst() {
    std::vector<std::string> rows;
    for (const std::string& row : CGMajorRepeatFixture::Table()) {
        std::istringstream in(row);
        int track = 0;
        int system = 0;
        int tick = 0;
        in >> track >> system >> tick;
        std::string rest;
        std::getline(in, rest);
        if (system >= 1) {
            ++system;
            tick += 480;
            const size_t notated = rest.find(" notated ");
            if (notated != std::string::npos) {
                const size_t start = notated + 9;
                const size_t slash = rest.find('/', start);
                rest.replace(start, slash - start,
                             std::to_string(std::stoi(rest.substr(start, slash - start)) + 480));
            }
        }
        rows.push_back(std::to_string(track) + " " + std::to_string(system) + " " + std::to_string(tick) +
                       rest);
    }
    for (std::string& row : rows) {
        if (row == "1 0 240 note ch 0 key 74 vel 55 dur 240 notated 240/240 tied-to") {
            row = "1 0 240 note ch 0 key 74 vel 55 dur 240 notated 240/240";
        } else if (row == "1 2 960 note ch 0 key 74 vel 55 dur 110 notated 960/120 tied-from") {
            row = "1 2 960 note ch 0 key 74 vel 55 dur 110 notated 960/120";
        }
    }
    const auto tied =
        std::find(rows.begin(), rows.end(), "1 0 240 note ch 0 key 74 vel 55 dur 240 notated 240/240");
    if (tied != rows.end())
        rows.insert(tied + 1, "1 0 480 off 74");
    return rows;
}

// The fixture's table with the bass track moved to index 3 and an empty track 2 that ends at 1440.
std::vector<std::string> TableWithTrackBeforeBass() {
    std::vector<std::string> rows;
    for (const std::string& row : CGMajorRepeatFixture::Table()) {
        if (row[0] == '2') {
            if (rows.back()[0] == '1')
                rows.push_back("2 2 1440 end of track");
            rows.push_back("3" + row.substr(1));
        } else {
            rows.push_back(row);
        }
    }
    return rows;
}

// One edit of the fixture in one undo group, then undo, then redo. After each of the three: the model gives
// the stated table and passes the checks; the last apply processed only measures of the systems the edit
// touched (by their index before the edit; systems the edit adds count as touched), the conductor's measure
// last; every measure of the other systems keeps its events as the same objects with the same values; and
// after the redo the model equals a fresh build.
struct FixtureEditCase {
    const char* name;
    std::function<void(CGMajorRepeatFixture&)> edit;
    std::vector<std::string> table;
    std::set<int> touched;
    // Whether the step's applies are checked (a step that re-derives nothing leaves the last apply of the
    // step before).
    bool checkApplied = true;
};

void PrintTo(const FixtureEditCase& step, std::ostream* out) {
    *out << step.name;
}

class MidiFixtureEdit : public ::testing::TestWithParam<FixtureEditCase> {
protected:
    CGMajorRepeatFixture fixture;
    std::set<const CMidiSystem*> oldSystems;
    std::set<const CMidiSystem*> touchedSystems;
    std::map<const CMidiMeasure*, MeasureEvents> kept;

    void SetUp() override {
        fixture.Build(true);
        CMidiPart* part = fixture.document.midi->GetPart(0);
        for (int s = 0; s < part->GetSystemCount(); ++s) {
            oldSystems.insert(part->GetSystem(s));
            if (GetParam().touched.count(s))
                touchedSystems.insert(part->GetSystem(s));
        }
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            for (int m = 0; m < part->GetTrack(t)->GetMeasureCount(); ++m) {
                const CMidiMeasure* measure = part->GetTrack(t)->GetMeasure(m);
                if (!touchedSystems.count(measure->GetSystem()))
                    kept[measure] = EventsOf(measure);
            }
        }
    }

    void ExpectStep(const std::vector<std::string>& table, bool checkApplied) {
        CMidi& midi = *fixture.document.midi;
        EXPECT_EQ(midi_test::Lines(midi_test::TableRows(midi)), midi_test::Lines(table));
        EXPECT_EQ(midi_test::Check(midi), "");
        EXPECT_EQ(midi_test::CheckScoreLinks(midi), "");
        CMidiPart* part = midi.GetPart(0);
        const std::vector<CMidiMeasure*>& applied = part->GetChangeSet().GetLastApplied();
        if (checkApplied) {
            for (const CMidiMeasure* measure : applied) {
                const CMidiSystem* system = measure->GetSystem();
                EXPECT_TRUE(touchedSystems.count(system) || !oldSystems.count(system))
                    << "measure #" << measure->GetId() << " of system " << (system ? system->GetIndex() : -1);
            }
            if (!applied.empty()) {
                EXPECT_TRUE(applied.back()->GetTrack()->IsConductor());
            }
        }
        for (const auto& [measure, events] : kept) {
            // A measure the edit removed is not looked at.
            bool present = false;
            for (int t = 0; t < part->GetTrackCount() && !present; ++t)
                present = part->GetTrack(t)->GetMeasureIndex(measure) >= 0;
            if (present) {
                EXPECT_EQ(EventsOf(measure), events) << "measure #" << measure->GetId();
            }
        }
    }
};

TEST_P(MidiFixtureEdit, TheEditItsUndoAndItsRedoReDeriveOnlyWhatTheyTouch) {
    const FixtureEditCase& step = GetParam();
    fixture.Edit([&] { step.edit(fixture); });
    {
        SCOPED_TRACE("edit");
        ExpectStep(step.table, step.checkApplied);
    }
    ASSERT_EQ(fixture.history.Undo(), 1);
    {
        SCOPED_TRACE("undo");
        ExpectStep(CGMajorRepeatFixture::Table(), step.checkApplied);
    }
    ASSERT_EQ(fixture.history.Redo(), 1);
    {
        SCOPED_TRACE("redo");
        ExpectStep(step.table, step.checkApplied);
    }
    // A fresh build of the score as it stands gives the same model (this rebuilds the kept one, so it comes
    // last).
    EXPECT_EQ(midi_test::FreshBuildDifferences(*fixture.document.midi, fixture.document.score.get()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Steps, MidiFixtureEdit,
    ::testing::Values(
        FixtureEditCase{
            "Velocity",
            [](CGMajorRepeatFixture& f) { f.quarterC5->SetVelocityWithUndo(&f.transaction, 100); },
            EditedTable({{"1 1 600 note ch 0 key 72 vel 55 dur 120 notated 600/120",
                          "1 1 600 note ch 0 key 72 vel 65 dur 120 notated 600/120"}}),
            {1}},
        FixtureEditCase{"DeleteGrace",
                        [](CGMajorRepeatFixture& f) {
                            ASSERT_TRUE(
                                f.graceE5->GetStem()->GetVerticalEvent()->DeleteWithUndo(&f.transaction, 0));
                        },
                        EditedTable({{"1 1 480 note ch 0 key 74 vel 55 dur 110 notated 480/120 tied-from",
                                      "1 1 480 note ch 0 key 74 vel 55 dur 120 notated 480/120 tied-from"},
                                     {"1 1 590 off 74", "1 1 600 off 74"},
                                     {"1 1 590 note ch 0 key 76 vel 55 dur 10 notated 590/10", ""},
                                     {"1 1 600 off 76", ""}}),
                        {1}},
        FixtureEditCase{"ThreeFourOnTheLastColumn",
                        [](CGMajorRepeatFixture& f) {
                            ASSERT_NE(f.document.Grid()->GetSystem(2)->SetTimeSignature(&f.transaction, 3, 4),
                                      nullptr);
                        },
                        EditedTable({{"0 2 1440 end of track", "0 2 1320 end of track"},
                                     {"1 2 960 note ch 0 key 67 vel 80 dur 480 notated 960/480",
                                      "1 2 960 note ch 0 key 67 vel 80 dur 360 notated 960/360"},
                                     {"1 2 1440 off 67", "1 2 1320 off 67"},
                                     {"1 2 1440 end of track", "1 2 1320 end of track"},
                                     {"2 2 960 note ch 1 key 43 vel 85 dur 480 notated 960/480",
                                      "2 2 960 note ch 1 key 43 vel 85 dur 360 notated 960/360"},
                                     {"2 2 1440 off 43", "2 2 1320 off 43"},
                                     {"2 2 1440 end of track", "2 2 1320 end of track"}},
                                    {{"0 0 0 tempo 600000", "0 2 960 meter 3/4 120 8"}}),
                        {2}},
        // A dynamics mark entered before notes that already sound: the staff's dynamics pass runs over the
        // whole staff and re-derives its measures.
        FixtureEditCase{"DynamicsMarkBeforeNotes",
                        [](CGMajorRepeatFixture& f) { f.Dynamics(f.document.Measure(1, 0), 8, 95, 0x100); },
                        EditedTable({{"1 1 480 note ch 0 key 74 vel 55 dur 110 notated 480/120 tied-from",
                                      "1 1 480 note ch 0 key 74 vel 80 dur 110 notated 480/120 tied-from"},
                                     {"1 1 590 note ch 0 key 76 vel 55 dur 10 notated 590/10",
                                      "1 1 590 note ch 0 key 76 vel 80 dur 10 notated 590/10"},
                                     {"1 1 600 note ch 0 key 72 vel 55 dur 120 notated 600/120",
                                      "1 1 600 note ch 0 key 72 vel 80 dur 120 notated 600/120"},
                                     {"1 1 720 note ch 0 key 71 vel 55 dur 240 notated 720/240",
                                      "1 1 720 note ch 0 key 71 vel 80 dur 240 notated 720/240"}}),
                        {0, 1, 2}},
        FixtureEditCase{"DefaultTempo",
                        [](CGMajorRepeatFixture& f) {
                            ASSERT_TRUE(f.document.score->SetDefaultTempo(&f.transaction, 4, 1, 80));
                        },
                        EditedTable({{"0 0 0 tempo 600000", "0 0 0 tempo 500000"}}),
                        {0},
                        false},
        FixtureEditCase{"InsertColumn",
                        [](CGMajorRepeatFixture& f) {
                            ASSERT_NE(f.document.Grid()->InsertSystem(&f.transaction, 1, false), nullptr);
                        },
                        TableWithColumnAfterFirst(),
                        {0, 1}},
        FixtureEditCase{"InsertStaff",
                        [](CGMajorRepeatFixture& f) {
                            ASSERT_NE(f.document.Grid()->InsertStaff(&f.transaction, 0, 1), nullptr);
                        },
                        TableWithTrackBeforeBass(),
                        {0, 1, 2}}),
    [](const ::testing::TestParamInfo<FixtureEditCase>& info) { return std::string(info.param.name); });

TEST(MidiFixtureEditDetails, TheVelocityEditReachesAllFourVelocitiesAndOnlyTheTrebleMeasure) {
    CGMajorRepeatFixture fixture;
    fixture.Build(true);
    CMidiPart* part = fixture.document.midi->GetPart(0);
    auto* note = dynamic_cast<CMidiNote*>(fixture.quarterC5->GetCounterpart());
    ASSERT_NE(note, nullptr);
    auto velocities = [&] {
        return std::vector<int32_t>{note->GetVelocity(), note->GetNotatedVelocity(),
                                    note->GetReleaseVelocity(), note->GetNotatedReleaseVelocity()};
    };
    const std::vector<const CMidiMeasure*> applied{part->GetTrack(1)->GetMeasure(1),
                                                   part->GetTrack(0)->GetMeasure(1)};
    auto lastApplied = [&] {
        const std::vector<CMidiMeasure*>& last = part->GetChangeSet().GetLastApplied();
        return std::vector<const CMidiMeasure*>(last.begin(), last.end());
    };
    fixture.Edit([&] { fixture.quarterC5->SetVelocityWithUndo(&fixture.transaction, 100); });
    EXPECT_EQ(velocities(), (std::vector<int32_t>{65, 65, 65, 65}));
    EXPECT_EQ(lastApplied(), applied);
    ASSERT_EQ(fixture.history.Undo(), 1);
    EXPECT_EQ(velocities(), (std::vector<int32_t>{55, 55, 55, 55}));
    EXPECT_EQ(lastApplied(), applied);
    ASSERT_EQ(fixture.history.Redo(), 1);
    EXPECT_EQ(velocities(), (std::vector<int32_t>{65, 65, 65, 65}));

    // Deleting the grace: the column's timing pass re-derives both staves' measures of system 1; the last
    // apply, when the emptied event leaves, the treble measure and then the conductor's.
    fixture.Edit(
        [&] { fixture.graceE5->GetStem()->GetVerticalEvent()->DeleteWithUndo(&fixture.transaction, 0); });
    EXPECT_EQ(lastApplied(), (std::vector<const CMidiMeasure*>{part->GetTrack(1)->GetMeasure(1),
                                                               part->GetTrack(0)->GetMeasure(1)}));
}

// Random scores: one or two staves and at random an ossia staff, one to eight columns, filled at random with
// chords of one or two heads, rests, graces before the beat and on it (nothing sounding before), ties (in
// the measure and across bar lines), syllables of lyric line 0 (a word, the extender "_" and
// empty entries), pedal marks down and up, tempo marks, multi-measure rests and meters of numerators and
// denominators 0..99; with withTupletsAndDynamics also triplets of eighths and dynamics marks. Each is
// attached, must equal a fresh build, and then takes random edits with undo and redo.
void MidiScoreEdit::RunRandomScores(unsigned seed, int rounds, bool withTupletsAndDynamics) {
    std::mt19937 random(seed);
    auto pick = [&](int n) { return n > 0 ? int(random() % unsigned(n)) : 0; };
    const int values[] = {CDurationChunk::kEighth, CDurationChunk::kQuarter, CDurationChunk::kHalf};
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("score " + std::to_string(round));
        document.midi->AttachToScore(nullptr);
        document.score = std::make_unique<CScore>();
        document.score->SetDocument(&document);
        // The chunks built here take their ids from nextId, the edits theirs from the document's counter:
        // each round sets the two apart, so that no edit gives out the id of a chunk built before it.
        document.counter = std::max(document.counter.load(), nextId);
        nextId = document.counter + 1000000;
        const int columns = 1 + pick(8);
        document.AddPart(1, 1 + pick(2), columns);
        CSystemManager* grid = document.Grid();
        if (pick(2))
            grid->InsertStaff(&direct, 1, pick(grid->GetStaffCount() + 1));
        std::vector<CNoteChunk*> heads;
        for (int column = 0; column < columns; ++column) {
            // A multi-measure rest stands for empty bars.
            const bool multiRest = pick(8) == 0;
            if (multiRest) {
                ASSERT_TRUE(grid->GetSystem(column)->SetMultiRest(&direct, 2 + pick(3)));
            }
            for (int row = 0; !multiRest && row < grid->GetStaffCount(); ++row) {
                CMeasure* measure = document.Measure(column, row);
                for (int beat = 0; measure && beat < 4; ++beat) {
                    const int kind = pick(7);
                    if (kind == 0)
                        continue;
                    const int32_t position = 0x1000 * (beat + 1);
                    if (withTupletsAndDynamics && pick(5) == 0) {
                        CDynaSymbolChunk* mark =
                            InsertDynaSymbol(&direct, measure, 3 + pick(8), position - 0x200);
                        ASSERT_NE(mark, nullptr);
                        mark->SetVolumeWithUndo(&direct, 20 + pick(100));
                    }
                    if (pick(6) == 0) {
                        ASSERT_NE(InsertPedal(&direct, measure,
                                              pick(2) ? CPedalChunk::kKindDown : CPedalChunk::kKindUp,
                                              position - 0x100),
                                  nullptr);
                    }
                    if (kind == 6 && withTupletsAndDynamics) {
                        // A triplet of eighths in the beat.
                        for (int32_t third = 0; third < 3; ++third) {
                            CNoteChunk* head = AddNote(measure, position + 0x400 * third, 40 + pick(80));
                            head->GetStem()->SetDurationValue(CDurationChunk::kEighth);
                            heads.push_back(head);
                        }
                        CTupletChunkData* tuplet =
                            CreateTuplet(&direct, measure, position - 0x80, measure, position + 0x900);
                        ASSERT_NE(tuplet, nullptr);
                        tuplet->SetVoice(0);
                        tuplet->SetRatioWithUndo(&direct, 3, 2, "");
                        tuplet->RebuildChunkList();
                        continue;
                    }
                    if (kind == 1) {
                        auto event = std::make_unique<CVerticalEventChunk>(nextId++);
                        event->SetMeasurePosition(position);
                        CVerticalEventChunk* added = event.get();
                        ASSERT_TRUE(measure->AddChunk(event.release()));
                        int32_t voice = 0;
                        ASSERT_TRUE(added->TakeVoiceChunk(new CRestChunk(nextId++, values[pick(3)]), voice));
                        continue;
                    }
                    if (kind == 2) {
                        auto grace = std::make_unique<CVerticalEventChunk>(nextId++);
                        grace->SetMeasurePosition(position - 0x0800);
                        grace->SetGrace(true);
                        CVerticalEventChunk* added = grace.get();
                        ASSERT_TRUE(measure->AddChunk(grace.release()));
                        auto chord = std::make_unique<CStemChunk>(nextId++, CDurationChunk::kEighth, 0);
                        CStemChunk* stem = chord.get();
                        int32_t voice = 0;
                        ASSERT_TRUE(added->TakeVoiceChunk(chord.release(), voice));
                        ASSERT_TRUE(stem->AddNote(new CNoteChunk(nextId++, 0x88000 + pick(12))));
                    }
                    CNoteChunk* head = AddNote(measure, position, 40 + pick(80));
                    head->GetStem()->SetDurationValue(values[pick(3)]);
                    heads.push_back(head);
                    if (pick(3) == 0) {
                        // A syllable of line 0: a word, the extender "_", or an empty entry.
                        const char* texts[] = {"la", "_", ""};
                        EXPECT_TRUE(head->GetStem()->GetVerticalEvent()->SetLyric(
                            CVeLyric(texts[pick(3)], pick(2) ? '-' : ' ', 0), 0));
                    }
                    if (pick(3) == 0) {
                        auto second = std::make_unique<CNoteChunk>(nextId++, 0x88000 + pick(12));
                        auto* stem = dynamic_cast<CStemChunk*>(head->GetStem());
                        if (stem && stem->AddNote(second.get()))
                            heads.push_back(second.release());
                    }
                }
            }
            if (pick(3) == 0) {
                if (CTimeSignatureChunk* meter = grid->GetSystem(column)->SetTimeSignature(&direct, 3, 4))
                    meter->SetMeter(pick(100), pick(100), 0);
            }
            if (pick(4) == 0) {
                auto mark = std::make_unique<CTempoMarkChunk>(nextId++);
                mark->SetTempo(4, 0, 30 + pick(200), true);
                if (CMeasure* first = document.Measure(column, 0)) {
                    EXPECT_TRUE(first->AddChunk(mark.release()));
                }
            }
        }
        // Ties join a head to one of the next few heads, in the measure or beyond. A tie joins heads of one
        // staff position, so a free head alone in its chord first takes the earlier head's position; other
        // heads keep theirs, and a tie to one on another position is refused.
        for (size_t i = 0; i + 1 < heads.size(); ++i) {
            if (pick(3) == 0) {
                const size_t reach = std::min<size_t>(4, heads.size() - i - 1);
                CNoteChunk* target = heads[i + 1 + size_t(pick(int(reach)))];
                const auto* chord = dynamic_cast<const CStemChunk*>(target->GetStem());
                if (!target->GetTie(0) && chord && chord->GetNoteCount() == 1)
                    target->SetPosition(heads[i]->GetPositionWord(), true);
                heads[i]->CreateTieWithUndo(&direct, target, false, false);
            }
        }
        for (int column = 0; column < columns; ++column) {
            CSystem* system = grid->GetSystem(column);
            system->ComputeEventTimes(false);
            for (int row = 0; row < system->GetMeasureCount(); ++row) {
                if (CMeasure* measure = system->GetMeasure(row))
                    measure->UpdatePitchContext();
            }
        }
        document.midi->AttachToScore(document.score.get());
        part = document.midi->GetPart(0);
        ASSERT_NE(part, nullptr);
        ASSERT_EQ(midi_test::Check(*document.midi), "");
        ExpectEqualsFreshBuild();
        if (HasFailure())
            return;
        COperationHistory roundHistory;
        COperationTransaction roundTransaction{&document, &roundHistory, &document.counter};
        RunRandomEdits(random, 30, 5, roundHistory, roundTransaction);
        if (HasFailure())
            return;
    }
}

TEST_F(MidiScoreEdit, RandomScoresStayInStepThroughEditsUndoAndRedo) {
    RunRandomScores(1, 6, false);
}

// The same with triplets of eighths and dynamics marks.
TEST_F(MidiScoreEdit, RandomScoresWithTripletsAndDynamicsStayInStep) {
    RunRandomScores(10, 6, true);
}

// A random run of 200 edits on the fixture's score.
TEST_F(MidiScoreEdit, ARandomRunOfEditsKeepsTheModelEqualToAFreshBuild) {
    std::mt19937 random(31);
    RunRandomEdits(random, 200, 10, history, transaction);
}

// ---- Files

TEST_F(MidiScoreEdit, ASavedScoreOpensIntoTheSameModel) {
    const std::vector<uint8_t> bytes = SavedBytes(*document.score);
    CScoreMidiDocument target;
    ASSERT_TRUE(OpenAsDocument(bytes, bytes.size(), target));
    EXPECT_EQ(Differences(ValuesOf(*document.midi), ValuesOf(*target.midi)), "");
}

// Every cut of a small score's file that still loads builds a sound, fully linked model. (Each cut is a
// whole load: the fixture's own, longer file would make the run slow.)
TEST(MidiScoreFile, EveryCutOffFileThatLoadsBuildsASoundModel) {
    CScoreMidiDocument source;
    source.AddPart(1, 1, 2);
    int32_t nextId = 5000;
    for (int column = 0; column < 2; ++column) {
        auto event = std::make_unique<CVerticalEventChunk>(nextId++);
        event->SetMeasurePosition(0x1000);
        CVerticalEventChunk* added = event.get();
        ASSERT_TRUE(source.Measure(column, 0)->AddChunk(event.release()));
        auto chord = std::make_unique<CStemChunk>(nextId++, CDurationChunk::kHalf, 0);
        CStemChunk* stem = chord.get();
        int32_t voice = 0;
        ASSERT_TRUE(added->TakeVoiceChunk(chord.release(), voice));
        ASSERT_TRUE(stem->AddNote(new CNoteChunk(nextId++, 0x88004)));
        source.Measure(column, 0)->ComputeEventTimes(false);
    }
    const std::vector<uint8_t> bytes = SavedBytes(*source.score);
    // The loads run on this thread, as documents opened one after another do: a worker thread per cut would
    // make the run slow.
    struct SQuiet {
        SQuiet() { CProgressDlg::SetQuietMode(true); }
        ~SQuiet() { CProgressDlg::SetQuietMode(false); }
    } quiet;
    int loaded = 0;
    for (size_t length = 0; length <= bytes.size(); ++length) {
        CScoreMidiDocument target;
        if (!OpenAsDocument(bytes, length, target))
            continue;
        ++loaded;
        ASSERT_EQ(midi_test::Check(*target.midi), "") << length;
        ASSERT_EQ(midi_test::CheckScoreLinks(*target.midi), "") << length;
        ASSERT_EQ(target.midi->GetPartCount(), target.score->GetPartCount()) << length;
    }
    EXPECT_GT(loaded, 0);
}

// Meters and keys a damaged file may hold reach the sequence as sound values: every system lasts a positive
// number of ticks, no meter is 0/0 and a key event holds at most seven accidentals.
TEST_F(MidiScoreEdit, DamagedMetersAndKeysFromAFileBuildSoundSystems) {
    struct SCase {
        int32_t numerator, denominator; // stored in the file
        int32_t midiNumerator, midiDenominator;
    };
    for (const SCase& c :
         {SCase{0, 4, 4, 4}, SCase{3, 0, 3, 3}, SCase{0, 0, 4, 4}, SCase{1000000000, 4, 1000000000, 4}}) {
        SCOPED_TRACE(std::to_string(c.numerator) + "/" + std::to_string(c.denominator));
        CTimeSignatureChunk* meter = document.Grid()->GetSystem(1)->SetTimeSignature(&direct, 3, 4);
        ASSERT_NE(meter, nullptr);
        meter->SetMeter(c.numerator, c.denominator, 0);
        CMeasure* first = document.Measure(0, 0);
        CKeySignatureChunk* key = first->GetKeySignature();
        if (!key)
            key = InsertKeySignature(&direct, nextId++, first);
        ASSERT_NE(key, nullptr);
        key->SetKey(9, CKeySignatureChunk::kSharps, 0);
        const std::vector<uint8_t> bytes = SavedBytes(*document.score);

        CScoreMidiDocument target;
        ASSERT_TRUE(OpenAsDocument(bytes, bytes.size(), target));
        CMidiPart* opened = target.midi->GetPart(0);
        ASSERT_NE(opened, nullptr);
        ASSERT_EQ(opened->GetSystemCount(), 3);
        for (int i = 0; i < 3; ++i) {
            const CMidiSystem* system = opened->GetSystem(i);
            EXPECT_GT(system->GetLength(), 0) << i;
            EXPECT_GE(system->GetNumerator(), 1) << i;
            EXPECT_GE(system->GetDenominator(), 1) << i;
            if (i > 0) {
                EXPECT_GE(system->GetStartTick(), opened->GetSystem(i - 1)->GetStartTick()) << i;
            }
        }
        EXPECT_EQ(opened->GetSystem(1)->GetNumerator(), c.midiNumerator);
        EXPECT_EQ(opened->GetSystem(1)->GetDenominator(), c.midiDenominator);
        const CMidiMetaKeySignature* keyEvent =
            opened->GetTrack(1)->GetMeasure(0)->GetKeySignatureEvent(false);
        ASSERT_NE(keyEvent, nullptr);
        EXPECT_EQ(keyEvent->GetSharps(), 7);
        EXPECT_EQ(midi_test::Check(*target.midi), "");
    }
}

} // namespace

// Clearing a measure that starts a key signature leaves the key in force, so its MIDI partner keeps the key
// event; undo and redo keep it too.
TEST_F(MidiScoreEdit, AClearedMeasureKeepsItsKeyEvent) {
    CMeasure* measure = document.Measure(0, 0);
    ASSERT_NE(measure->SetKeySignature(&direct, 2, CKeySignatureChunk::kSharps, false), nullptr);
    ExpectEqualsFreshBuild();
    ASSERT_NE(Treble(0)->GetKeySignatureEvent(false), nullptr);
    transaction.Begin(0);
    ASSERT_TRUE(measure->ClearContents(&transaction, true));
    transaction.End();
    ASSERT_NE(Treble(0)->GetKeySignatureEvent(false), nullptr);
    EXPECT_EQ(Treble(0)->GetKeySignatureEvent(false)->GetSharps(), 2);
    ExpectEqualsFreshBuild();
    history.Undo();
    ExpectEqualsFreshBuild();
    history.Redo();
    ExpectEqualsFreshBuild();
}

// Pedal marks between vertical events take their times from the events around them: deleting the event
// before them re-times them at once, and so do undo and redo.
// A column plays in its own meter with a meter event of its own only while that meter differs from the one
// before it: when a change of either column makes the two meters equal, or makes them differ again (by an
// edit, its undo or its redo), the column's event follows as a fresh build gives it.
TEST_F(MidiScoreEdit, AColumnHasAMeterEventOfItsOwnOnlyWhileItsMeterDiffersFromTheOneBefore) {
    document.Grid()->GetSystem(0)->SetTimeSignature(&direct, 4, 4);
    part->ApplyChanges(true);
    ExpectEqualsFreshBuild();
    struct SMeterChange {
        int column;
        int32_t numerator;
    };
    struct SMeterCase {
        const char* name;
        std::vector<SMeterChange> changes; // in quarters, each in its own undo group
    };
    const SMeterCase cases[] = {
        {"the column returns to the meter before it", {{1, 3}, {1, 4}}},
        {"the column before takes the column's meter", {{1, 3}, {0, 3}}},
        {"the meter before changes after the column returned to it", {{1, 3}, {1, 4}, {0, 3}}},
    };
    for (const SMeterCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        for (const SMeterChange& change : entry.changes) {
            transaction.Begin(0);
            document.Grid()->GetSystem(change.column)->SetTimeSignature(&transaction, change.numerator, 4);
            transaction.End();
            ExpectEqualsFreshBuild();
        }
        for (size_t i = 0; i < entry.changes.size(); ++i) {
            SCOPED_TRACE("undo " + std::to_string(i));
            history.Undo();
            ExpectEqualsFreshBuild();
        }
        for (size_t i = 0; i < entry.changes.size(); ++i) {
            SCOPED_TRACE("redo " + std::to_string(i));
            history.Redo();
            ExpectEqualsFreshBuild();
        }
        // Back to the score of the start for the next case.
        for (size_t i = 0; i < entry.changes.size(); ++i)
            history.Undo();
    }
}

// A pedal line's step in the bass of a grand staff plays in the treble too, through a visitor that takes
// the step's time: a note value that retimes the step's measure retimes the visitor's events as well.
TEST_F(MidiScoreEdit, APedalStepsVisitorFollowsTheTimesOfTheStepsMeasure) {
    document.Grid()->SetTwoStaffBrace(&direct);
    ASSERT_NE(CreateLongPedal(&direct, CLongPedalChunkData::kKindBracket, document.Measure(1, 1), 0x1800,
                              document.Measure(2, 1), 0x1800),
              nullptr);
    part->ApplyChanges(true);
    ExpectEqualsFreshBuild();
    transaction.Begin(0);
    HeadAt(1, 1, 0)->GetStem()->SetDurationValueWithUndo(&transaction, CDurationChunk::kHalf);
    transaction.End();
    ExpectEqualsFreshBuild();
    history.Undo();
    ExpectEqualsFreshBuild();
    history.Redo();
    ExpectEqualsFreshBuild();
}

TEST_F(MidiScoreEdit, PedalMarksFollowTheDeletionOfTheEventBeforeThem) {
    ASSERT_NE(InsertPedal(&direct, document.Measure(1, 0), CPedalChunk::kKindDown, 0x1F00), nullptr);
    ASSERT_NE(InsertPedal(&direct, document.Measure(1, 0), CPedalChunk::kKindUp, 0x2100), nullptr);
    part->ApplyChanges(true);
    ExpectEqualsFreshBuild();
    transaction.Begin(0);
    HeadAt(1, 0, 1)->GetStem()->GetVerticalEvent()->DeleteWithUndo(&transaction, 0);
    transaction.End();
    EXPECT_FALSE(part->GetChangeSet().Contains(Treble(1)));
    ExpectEqualsFreshBuild();
    history.Undo();
    ExpectEqualsFreshBuild();
    history.Redo();
    ExpectEqualsFreshBuild();
}

// A head sounds its playback note's key for half the note's length on the note's track; a head without a
// playback note, or a program without a preview, sounds nothing.
TEST(MidiNotePreview, AHeadSoundsItsPlaybackNoteForHalfItsLength) {
    struct SRecordingPreview : INotePreview {
        void PlayNotePreview(int32_t key, int32_t duration, CMidiTrack* track) override {
            played.push_back({key, duration, track});
        }
        struct SPlayed {
            int32_t key, duration;
            CMidiTrack* track;
        };
        std::vector<SPlayed> played;
    } preview;
    CScoreMidiDocument document;
    document.AddPart(1, 1, 1);
    COperationTransaction direct{&document, nullptr, &document.counter};
    CMeasure* measure = document.Measure(0, 0);
    CVerticalEventChunk* event = CVerticalEventChunk::InsertVerticalEvent(&direct, measure, 4000);
    auto* chord =
        dynamic_cast<CStemChunk*>(CStemChunk::InsertStemChunk(&direct, event, 0, CDurationChunk::kQuarter));
    ASSERT_NE(chord, nullptr);
    CNoteChunk* head = CNoteChunk::InsertNoteChunk(&direct, chord, 0x88004);
    ASSERT_NE(head, nullptr);
    head->PreviewNote(); // no MIDI model yet: nothing to sound
    measure->ComputeEventTimes(false);
    document.midi->AttachToScore(document.score.get());
    head->PreviewNote(); // no preview installed
    SetNotePreview(&preview);
    head->PreviewNote();
    SetNotePreview(nullptr);
    ASSERT_EQ(preview.played.size(), 1u);
    ASSERT_NE(head->GetMidiNote(), nullptr);
    EXPECT_EQ(preview.played[0].key, head->GetMidiPitch(false));
    EXPECT_EQ(preview.played[0].duration, head->GetMidiNote()->GetDuration() / 2);
    EXPECT_GT(preview.played[0].duration, 0);
    EXPECT_EQ(preview.played[0].track, head->GetMidiNote()->GetTrack());
}
