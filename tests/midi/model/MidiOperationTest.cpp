// The MIDI event and structure operations: each one's round trip, its clean failure when its target has
// gone, the particular cases of their rules, and the undo of the model's deletions.

#include <gtest/gtest.h>

#include <functional>

#include "MidiModelFixture.h"
#include "score/undo/MidiEventOperation.h"
#include "score/undo/MidiStructureOperation.h"

namespace {

// Fills the sequence with targets for the operations under test: events on track 1, tempo, key
// signature and SMPTE events on track 0, an unused instrument, an extra track and an extra system.
// The tests compare text dumps of the model taken before and after an operation, its inverse or an
// undo, so a change shows up even in objects that a test does not name.
class MidiOperation : public MidiModelTest {
protected:
    void SetUp() override {
        MidiModelTest::SetUp();
        CMidiMeasure* measure = Measure(1, 0);
        note = Add<CMidiNote>(measure, 100, 60, 80, 100, 500);
        // Release velocities are not among the values a deletion records (key, velocity and length are).
        note->SetReleaseVelocity(0, 0, true);
        note->SetInstrument(first);
        // The note lasts into system 1: a tie chain of two pieces.
        Track(1)->SetNoteDuration(note, 500);
        control = Add<CMidiControlEvent>(measure, 10);
        // Controller 7 keeps 14 bits, so 9000, which is above the 7 bit limit of 127, is a value
        // that the inverse of the later change to controller 64 has to bring back whole.
        control->SetPrimaryValue(7);
        control->SetValue(9000);
        control->SetInstrument(first);
        pressure = Add<CMidiChannelPressure>(measure, 20);
        pressure->SetInstrument(first);
        keyPressure = Add<CMidiKeyPressure>(measure, 30);
        keyPressure->SetInstrument(first);
        bend = Add<CMidiPitchBend>(measure, 40);
        bend->SetInstrument(first);
        program = Add<CMidiProgramChange>(measure, 0);
        program->SetInstrument(first);
        sysex = Add<CMidiSysExEvent>(measure, 50);
        data = AddMeta<CMidiMetaData>(measure, 60, 0x7F);
        number = AddMeta<CMidiMetaNumber>(measure, 70, -1, 0);
        text = AddMeta<CMidiMetaText>(measure, 80, 1);
        instrumentName = Add<CMidiInstrumentNameText>(measure, 90);
        tempo = Add<CMidiTempo>(Measure(0, 0), 0);
        key = Add<CMidiMetaKeySignature>(Measure(0, 0), 0);
        smpte = Add<CMidiMetaSMPTE>(Measure(0, 0), 0);
        // No event is given this instrument, which matters because an instrument in use refuses
        // deletion. Channel 7 is how the tests look it up once the pointer can no longer be used.
        idle = document.instruments.CreateInstrument();
        idle->SetChannel(7);
        emptyTrack = nullptr;
        InsertMidiTrack(part, document.midi.NewObjectId(), 3, "empty");
        emptyTrack = Track(3);
        // Index 4 puts it behind systems 0 to 3. The SystemDel operations in the tests pass the
        // same 4, so the two must be changed together.
        emptySystem = part->InsertSystem(document.midi.NewObjectId(), 4, false);
    }

    // Creates an event with a new id and hands it to the measure. The further arguments go to the
    // constructor of T after the id, and both time values are set to the same number.
    template <class T, class... A> T* Add(CMidiMeasure* measure, int32_t time, A... args) {
        auto created = std::make_unique<T>(document.midi.NewObjectId(), args...);
        created->SetTimes(time, time);
        // Taken before the move, because the unique_ptr is null afterwards. The returned pointer
        // is borrowed from the measure.
        T* event = created.get();
        measure->AddEvent(std::move(created));
        return event;
    }
    template <class T, class... A> T* AddMeta(CMidiMeasure* measure, int32_t time, A... args) {
        return Add<T>(measure, time, args...);
    }

    // Executes, inverts and executes again, checking the dump and the model each time.
    void RoundTrip(const char* name, std::unique_ptr<COperation> operation, bool backToStart = true) {
        SCOPED_TRACE(name);
        // A failed ASSERT leaves this helper but not the calling test, so the round trips that
        // follow still run, on whatever state this one left behind.
        ASSERT_NE(operation, nullptr);
        // The cast gives null for an operation that is not a CAtomOperation, and that one runs as
        // it was built.
        if (auto* atom = dynamic_cast<CAtomOperation*>(operation.get()))
            atom->SetDocument(&document);
        const std::string before = DumpNow();
        ASSERT_TRUE(operation->Execute());
        // Comes before CreateInverse, so the inverse is made from an operation whose targets have
        // been reset, and the second Execute below starts from that state too.
        operation->ResetTargets();
        const std::string after = DumpNow();
        EXPECT_CONSISTENT(document.midi);
        // The inverse gets no SetDocument call here, so CreateInverse has to pass on whatever the
        // inverse needs to run.
        std::unique_ptr<COperation> inverse = operation->CreateInverse();
        ASSERT_NE(inverse, nullptr);
        ASSERT_TRUE(inverse->Execute());
        // With backToStart false just this comparison is dropped, for operations whose inverse
        // leaves something behind on purpose. The consistency check and the comparison after the
        // second run still apply.
        if (backToStart) {
            EXPECT_EQ(DumpNow(), before);
        }
        EXPECT_CONSISTENT(document.midi);
        // The operation stays applied when the helper returns. Round trips in one test therefore
        // build on each other, and a pointer to something the operation deleted must not be used
        // afterwards.
        ASSERT_TRUE(operation->Execute());
        EXPECT_EQ(DumpNow(), after);
        EXPECT_CONSISTENT(document.midi);
    }

    // These pointers do not own their events. Once an operation or a model call has deleted an
    // event, its pointer must be dropped or the event found again by id, since an undo can make a
    // new object with the old id.
    CMidiNote* note = nullptr;
    CMidiControlEvent* control = nullptr;
    CMidiChannelPressure* pressure = nullptr;
    CMidiKeyPressure* keyPressure = nullptr;
    CMidiPitchBend* bend = nullptr;
    CMidiProgramChange* program = nullptr;
    CMidiSysExEvent* sysex = nullptr;
    CMidiMetaData* data = nullptr;
    CMidiMetaNumber* number = nullptr;
    CMidiMetaText* text = nullptr;
    CMidiInstrumentNameText* instrumentName = nullptr;
    CMidiTempo* tempo = nullptr;
    CMidiMetaKeySignature* key = nullptr;
    CMidiMetaSMPTE* smpte = nullptr;
    CMidiInstrument* idle = nullptr;
    CMidiTrack* emptyTrack = nullptr;
    CMidiSystem* emptySystem = nullptr;
};

} // namespace

// The order of the calls matters, because every round trip leaves its change in place for the next
// ones.
TEST_F(MidiOperation, EveryOperationRoundTrips) {
    // The note operations below are meant to run on a tie chain, so the test stops here if the
    // fixture did not produce one.
    ASSERT_NE(note->GetTiedTo(), nullptr);
    EXPECT_CONSISTENT(document.midi);
    CMidi* midi = &document.midi;
    // Fetched before the structural operations: TrackIns leaves a new track at index 2, after
    // which Track(2) would no longer be this one.
    CMidiTrack* third = Track(2);
    CMidiMeasure* lastOfThird = Measure(2, 3);
    CMidiSystem* lastSystem = part->GetSystem(3);

    RoundTrip("EventIns", std::make_unique<COpMidiEventIns>(Measure(2, 1), midi->NewObjectId(), 30, 0xD0, 0));
    RoundTrip("EventDel", std::make_unique<COpMidiEventDel>(smpte));
    // The round trip ended with the deletion applied, so the object no longer exists. SMPTEChg
    // below adds an event of its own.
    smpte = nullptr;
    // Into the next system and back.
    RoundTrip("EventTimeChg", std::make_unique<COpMidiEventTimeChg>(control, 600, false));
    // Time 600 lies in system 1, while the event began at time 10 in system 0. Reading it through
    // the old pointer relies on the move keeping the same object.
    EXPECT_EQ(control->GetSystem(), part->GetSystem(1));
    RoundTrip("EventTimeDurationChg", std::make_unique<COpMidiEventTimeDurationChg>(note, 1000, 50));
    // Makes the note long again after the previous step cut it to 50. The check after NoteChg
    // reads the tied piece and needs a chain.
    RoundTrip("EventDurationChg", std::make_unique<COpMidiEventDurationChg>(note, 900));
    // The instrument made for the new channel stays.
    RoundTrip("EventChanChg", std::make_unique<COpMidiEventChanChg>(pressure, 5), false);
    RoundTrip("EventInstrChg", std::make_unique<COpMidiEventInstrChg>(bend, second));
    RoundTrip("NoteChg", std::make_unique<COpMidiNoteChg>(note, 72, 99));
    // The operation names one piece, yet the new key has to reach the next piece of the chain as
    // well.
    EXPECT_EQ(note->GetTiedTo()->GetKey(), 72);
    RoundTrip("ControlChg", std::make_unique<COpMidiControlChg>(control, 64, 300));
    // Controller 64 keeps 7 bits: 300 is 256 + 44, so 44 remains.
    EXPECT_EQ(control->GetValue(), 300 & 0x7F);
    RoundTrip("ChannelPressureChg", std::make_unique<COpMidiChannelPressureChg>(pressure, 90));
    RoundTrip("KeyPressureChg", std::make_unique<COpMidiKeyPressureChg>(keyPressure, 33, 70));
    RoundTrip("PitchBendChg", std::make_unique<COpMidiPitchBendChg>(bend, -8000));
    RoundTrip("PChChg", std::make_unique<COpMidiPChChg>(program, 12, true));
    RoundTrip("SysExChg", std::make_unique<COpMidiSysExChg>(sysex, std::vector<uint8_t>{1, 2, 3}));
    RoundTrip("MetaDataChg", std::make_unique<COpMidiMetaDataChg>(data, std::vector<uint8_t>{9}));
    RoundTrip("MetaNumberChg", std::make_unique<COpMidiMetaNumberChg>(number, 12));
    RoundTrip("TextChg", std::make_unique<COpMidiTextChg>(text, "Fine"));
    RoundTrip("TextInstrChg", std::make_unique<COpMidiTextInstrChg>(instrumentName, second));
    RoundTrip("TempoChg", std::make_unique<COpMidiTempoChg>(tempo, 400000));
    RoundTrip("KeySignatureChg", std::make_unique<COpMidiKeySignatureChg>(key, -3, 1));
    // The event is added while the arguments are evaluated, before RoundTrip takes its first dump,
    // so it belongs to the starting state.
    RoundTrip("SMPTEChg", std::make_unique<COpMidiSMPTEChg>(Add<CMidiMetaSMPTE>(Measure(0, 1), 0),
                                                            0x01020304u, uint8_t(5)));
    RoundTrip("TimeSignatureChg",
              std::make_unique<COpMidiTimeSignatureChg>(part->GetSystem(1), 3, 4, 120, 8));

    RoundTrip("TrackIns", std::make_unique<COpMidiTrackIns>(part, midi->NewObjectId(), 2, "inserted"));
    RoundTrip("TrackDel", std::make_unique<COpMidiTrackDel>(emptyTrack));
    RoundTrip("SystemIns", std::make_unique<COpMidiSystemIns>(part, midi->NewObjectId(), 5));
    RoundTrip("SystemDel", std::make_unique<COpMidiSystemDel>(part->GetId(), emptySystem->GetId(), 4));
    RoundTrip("MeasureDel", std::make_unique<COpMidiMeasureDel>(lastOfThird));
    // Uses the place that MeasureDel has just freed in the same track and system, so it has to
    // follow that call. The new id is drawn once, and running the operation again gives the
    // measure the same id.
    RoundTrip("MeasureIns", std::make_unique<COpMidiMeasureIns>(third, lastSystem, midi->NewObjectId()));
    RoundTrip("InstrumentIns", std::make_unique<COpMidiInstrumentIns>(midi->NewObjectId(), uint8_t(3), 0,
                                                                      uint8_t(4), false, true));
    RoundTrip("InstrumentDel", std::make_unique<COpMidiInstrumentDel>(idle));
    EXPECT_EQ(document.instruments.FindByChannel(7), nullptr);
    // The old object was deleted by the round trip above. From here the pointer means the
    // instrument that InstrumentIns left on channel 4.
    idle = document.instruments.FindByChannel(4);
    ASSERT_NE(idle, nullptr);
    RoundTrip("InstrumentChg", std::make_unique<COpMidiInstrumentChg>(idle, uint8_t(42)));
    EXPECT_EQ(idle->GetProgram(), 42);
    RoundTrip("DivisionChg", std::make_unique<COpMidiDivisionChg>(midi, 480));
    EXPECT_EQ(midi->GetResolution(), 480);
}

// The operations are built while their targets still exist, since the constructors take pointers,
// and are run after the targets have been destroyed. They have to find that out through ids and
// return false without following an old pointer.
TEST_F(MidiOperation, AnOperationWhoseTargetHasGoneFailsAndChangesNothing) {
    std::vector<std::unique_ptr<COperation>> operations;
    operations.push_back(std::make_unique<COpMidiEventDel>(pressure));
    operations.push_back(std::make_unique<COpMidiEventTimeChg>(pressure, 700, false));
    operations.push_back(std::make_unique<COpMidiEventChanChg>(pressure, 3));
    operations.push_back(std::make_unique<COpMidiEventInstrChg>(pressure, second));
    operations.push_back(std::make_unique<COpMidiChannelPressureChg>(pressure, 3));
    operations.push_back(std::make_unique<COpMidiKeyPressureChg>(keyPressure, 3, 4));
    operations.push_back(std::make_unique<COpMidiEventTimeDurationChg>(note, 10, 10));
    operations.push_back(std::make_unique<COpMidiEventDurationChg>(note, 10));
    operations.push_back(std::make_unique<COpMidiNoteChg>(note, 10, 10));
    operations.push_back(std::make_unique<COpMidiControlChg>(control, 1, 1));
    operations.push_back(std::make_unique<COpMidiPitchBendChg>(bend, 1));
    operations.push_back(std::make_unique<COpMidiPChChg>(program, 1, false));
    operations.push_back(std::make_unique<COpMidiSysExChg>(sysex, std::vector<uint8_t>{1}));
    operations.push_back(std::make_unique<COpMidiMetaDataChg>(data, std::vector<uint8_t>{1}));
    operations.push_back(std::make_unique<COpMidiMetaNumberChg>(number, 1));
    operations.push_back(std::make_unique<COpMidiTextChg>(text, "x"));
    operations.push_back(std::make_unique<COpMidiTextInstrChg>(instrumentName, second));
    operations.push_back(std::make_unique<COpMidiTempoChg>(tempo, 1));
    operations.push_back(std::make_unique<COpMidiKeySignatureChg>(key, 1, 0));
    operations.push_back(std::make_unique<COpMidiSMPTEChg>(smpte, 1u, uint8_t(1)));
    operations.push_back(std::make_unique<COpMidiEventIns>(Measure(1, 0), 99999, 0, 0xD0, 0));
    operations.push_back(std::make_unique<COpMidiTimeSignatureChg>(part->GetSystem(1), 2, 4, 120, 8));
    operations.push_back(std::make_unique<COpMidiTrackDel>(emptyTrack));
    operations.push_back(std::make_unique<COpMidiTrackIns>(part, 77777, 1, "x"));
    operations.push_back(std::make_unique<COpMidiSystemIns>(part, 77778, 1));
    operations.push_back(std::make_unique<COpMidiSystemDel>(part->GetId(), emptySystem->GetId(), 4));
    operations.push_back(std::make_unique<COpMidiMeasureDel>(Measure(2, 0)));
    operations.push_back(std::make_unique<COpMidiMeasureIns>(Track(2), part->GetSystem(0), 77779));
    operations.push_back(std::make_unique<COpMidiInstrumentDel>(idle));
    operations.push_back(std::make_unique<COpMidiInstrumentChg>(idle, uint8_t(9)));
    operations.push_back(
        std::make_unique<COpMidiInstrumentIns>(77780, uint8_t(0), 0, uint8_t(0), false, false));
    operations.push_back(std::make_unique<COpMidiDivisionChg>(&document.midi, 960));

    // The targets go: the part (every path of the sequence fails), and the idle instrument.
    document.instruments.RemoveAndDelete(idle);
    // Resetting the returned owner destroys the part with its tracks, systems and events, so the
    // fixture's pointers to them are invalid from here on.
    document.midi.RemovePart(part).reset();
    part = nullptr;
    // Taken after the removals, so the comparison at the end shows just what the failing
    // operations did.
    const std::string before = DumpNow();
    int index = 0;
    for (auto& operation : operations) {
        if (auto* atom = dynamic_cast<CAtomOperation*>(operation.get()))
            atom->SetDocument(&document);
        // Counting from 0, positions 30 and 31 are InstrumentIns and DivisionChg, which need
        // neither the part nor an existing instrument and so are not run. The limit follows the
        // order of the push_back calls: an operation that must fail belongs before InstrumentIns,
        // and the limit then rises by one.
        bool structural = index >= 30;
        if (!structural) {
            EXPECT_FALSE(operation->Execute()) << index;
        }
        ++index;
    }
    EXPECT_EQ(DumpNow(), before);
    // With no sequence at all, the resolution change fails too.
    COpMidiDivisionChg orphan(nullptr, 960);
    EXPECT_FALSE(orphan.Execute());
}

// The blocks share one document and run in order, so instruments and values left by one block are
// the starting state of the next.
TEST_F(MidiOperation, TheParticularRulesOfTheOperations) {
    // A control change keeps 7 bits on controller 64 and 14 bits on controller 7.
    COpMidiControlChg sustain(control, 64, 0x3FFF);
    // The operation is run directly instead of through a transaction, so the test has to give it
    // the document itself.
    sustain.SetDocument(&document);
    ASSERT_TRUE(sustain.Execute());
    EXPECT_EQ(control->GetValue(), 0x7F);
    COpMidiControlChg volume(control, 7, 0x3FFF);
    volume.SetDocument(&document);
    ASSERT_TRUE(volume.Execute());
    // All 14 bits of 0x3FFF, 16383, survive although the previous step had cut the value to 127,
    // because the new value comes from the operation and not from the event.
    EXPECT_EQ(control->GetValue(), 0x3FFF);

    // A channel no instrument uses makes a new instrument; undo takes the first one on the old channel,
    // and the new instrument stays.
    const int count = document.instruments.GetCount();
    Edit([&](COperationTransaction* t) { pressure->ChangeChannel(t, 11); });
    EXPECT_EQ(document.instruments.GetCount(), count + 1);
    EXPECT_EQ(pressure->GetInstrument()->GetChannel(), 11);
    EXPECT_TRUE(pressure->GetInstrument()->GetUseNativePlayer());
    ASSERT_EQ(document.history.Undo(), 1);
    EXPECT_EQ(pressure->GetInstrument(), document.instruments.FindByChannel(0));
    EXPECT_EQ(document.instruments.GetCount(), count + 1);

    // A deleted tempo comes back with its id, time and tempo (its removal records the tempo before the
    // deletion), or with the tempo a change recorded before the deletion in the same group gives back.
    tempo->SetTempo(700000);
    tempo->SetTimes(5, 5);
    const int32_t id = tempo->GetId();
    Edit([&](COperationTransaction* t) { tempo->Remove(t); });
    ASSERT_EQ(document.history.Undo(), 1);
    // The deletion destroyed the object behind tempo, so the event is searched by its id. The cast
    // also gives null if the id now belongs to another kind of event.
    auto* back = dynamic_cast<CMidiTempo*>(Measure(0, 0)->FindEventById(id));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetTimeInMeasure(), 5);
    EXPECT_EQ(back->GetTempo(), 700000);
    // Both steps form one undo group. Undo takes them back in reverse: the event returns first,
    // then the recorded change sets the tempo from 650000 back to 700000.
    Edit([&](COperationTransaction* t) {
        back->ChangeTempo(t, 650000);
        back->Remove(t);
    });
    ASSERT_EQ(document.history.Undo(), 1);
    back = dynamic_cast<CMidiTempo*>(Measure(0, 0)->FindEventById(id));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetTempo(), 700000);

    // An undone track deletion puts the track back with its id and name at its index.
    CMidiTrack* named = Track(2);
    // The id is copied because named is no longer valid once the track is deleted.
    const int32_t trackId = named->GetId();
    named->SetNameRaw("Strings");
    const std::string before = DumpNow();
    Edit([&](COperationTransaction* t) { EXPECT_TRUE(named->RemoveMidiTrack(t)); });
    EXPECT_EQ(part->FindTrackById(trackId), nullptr);
    ASSERT_EQ(document.history.Undo(), 1);
    ASSERT_NE(part->FindTrackById(trackId), nullptr);
    EXPECT_EQ(part->FindTrackById(trackId)->GetIndex(), 2);
    EXPECT_EQ(part->FindTrackById(trackId)->GetName(), "Strings");
    EXPECT_EQ(DumpNow(), before);
    EXPECT_CONSISTENT(document.midi);

    // The only system of a part, deleted with its measures and undone.
    CMidiModelDocument other;
    CMidiPart* lone = other.AddPart(2, 1);
    CMidiSystem* only = lone->GetSystem(0);
    const int32_t systemId = only->GetId();
    other.transaction.Begin(0);
    // The measures go before the system within the same group, so the undo restores the system
    // first and the measures then have a system to return to.
    for (int i = lone->GetTrackCount() - 1; i >= 0; --i)
        lone->GetTrack(i)->GetMeasure(0)->DeleteWithUndo(&other.transaction);
    // Adding the operation also runs it, and the result tells whether it succeeded. The 0 is the
    // index at which the undo puts the system back.
    EXPECT_TRUE(other.transaction.Add(std::make_unique<COpMidiSystemDel>(lone->GetId(), systemId, 0)));
    other.transaction.End();
    EXPECT_EQ(lone->GetSystemCount(), 0);
    ASSERT_EQ(other.history.Undo(), 1);
    ASSERT_EQ(lone->GetSystemCount(), 1);
    EXPECT_EQ(lone->GetSystem(0)->GetId(), systemId);
    EXPECT_EQ(lone->GetTrack(1)->GetMeasureCount(), 1);
    EXPECT_CONSISTENT(other.midi);

    // An instrument operation fails once its instrument has gone.
    COpMidiInstrumentChg change(idle, 5);
    // The operation was built while the instrument existed and is run after its deletion, so it
    // must not rely on the pointer it was given.
    change.SetDocument(&document);
    document.instruments.RemoveAndDelete(idle);
    EXPECT_FALSE(change.Execute());
    // An instrument that events use cannot be deleted.
    COpMidiInstrumentDel used(first);
    used.SetDocument(&document);
    EXPECT_FALSE(used.Execute());
    EXPECT_NE(document.instruments.FindById(first->GetId()), nullptr);
}

TEST_F(MidiOperation, EveryModelDeletionUndoesAndRedoesExactly) {
    // Gives track 2 events in systems 1 and 2, so that deleting the measure and the track below
    // has content to restore.
    Edit([&](COperationTransaction* t) {
        InsertControlEvent(t, Measure(2, 1), second, 30, 10, 0x2000);
        InsertKeyPressure(t, Measure(2, 1), second, 40, 55, 66);
        InsertMidiNote(t, Measure(2, 2), second, 100, 500, 64, 90);
    });
    // Release velocities apart from the note-on velocity: no value operation records them, so only the
    // deletion itself can bring them back.
    note->SetReleaseVelocity(33, 44, true);
    const std::string start = DumpNow();
    // Measure(2, 1) and Track(2) are looked up when the deletion runs, after the earlier ones have
    // been undone. A fixture pointer such as note serves a single entry, because it may be invalid
    // after its deletion and undo.
    std::vector<std::function<void(COperationTransaction*)>> deletions = {
        [&](COperationTransaction* t) { note->Remove(t); },
        [&](COperationTransaction* t) { pressure->Remove(t); },
        [&](COperationTransaction* t) { keyPressure->Remove(t); },
        [&](COperationTransaction* t) { control->Remove(t); },
        [&](COperationTransaction* t) { Measure(2, 1)->DeleteWithUndo(t); },
        [&](COperationTransaction* t) { Track(2)->RemoveMidiTrack(t); },
        [&](COperationTransaction* t) { idle->DeleteWithUndo(t); },
    };
    for (size_t i = 0; i < deletions.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string before = DumpNow();
        Edit(deletions[i]);
        const std::string after = DumpNow();
        // Guards against a deletion that does nothing, for which the undo and redo comparisons
        // would pass without proving anything.
        EXPECT_NE(after, before);
        EXPECT_CONSISTENT(document.midi);
        ASSERT_EQ(document.history.Undo(), 1);
        EXPECT_EQ(DumpNow(), before);
        EXPECT_CONSISTENT(document.midi);
        ASSERT_EQ(document.history.Redo(), 1);
        EXPECT_EQ(DumpNow(), after);
        // The second undo starts from a redone deletion, which shows that redo leaves enough
        // behind to restore the objects again. It also returns the model to its starting state for
        // the next entry.
        ASSERT_EQ(document.history.Undo(), 1);
        EXPECT_EQ(DumpNow(), before);
    }
    EXPECT_EQ(DumpNow(), start);
    // The deleted instrument came back with its values.
    EXPECT_NE(document.instruments.FindByChannel(7), nullptr);
}
