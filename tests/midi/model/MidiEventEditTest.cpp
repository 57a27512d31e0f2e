// Undoable changes and insertions of the program-change, pitch-bend, meta and system events: unchanged values
// record nothing, unlinked events record their own operation, score-linked events change through their
// score partners (each with undo and redo), the track-name rules, and parameters applied through the
// events' own columns.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GridTestDocument.h"
#include "MidiModelFixture.h"
#include "ScoreMidiDocument.h"
#include "midi/model/MidiChannelEvents.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiMetaEvents.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiParams.h"
#include "midi/model/MidiSysExEvents.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "score/model/KeySignatureChunk.h"
#include "score/model/MidiChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/VeLyric.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/Staff.h"
#include "score/structure/System.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

// The checks read only an editor's entries and selection, so no expectation depends on this size.
const DcRect kRect{0, 0, 100, 20};

// Events are set up here without a transaction and edited through one afterwards, so a test can
// count exactly what its edit adds to the undo history.
class MidiEventEdits : public MidiModelTest {
protected:
    // Builds an event with a fresh document id as its first constructor argument, followed by
    // args, and files it at time. The measure takes ownership, so the raw pointer is read before
    // the move. An event may end up in a measure other than the one passed, so ask the event
    // itself where it lives.
    template <class T, class... A> T* Add(CMidiMeasure* measure, int32_t time, A... args) {
        auto created = std::make_unique<T>(document.midi.NewObjectId(), args...);
        created->SetTimes(time, time);
        T* event = created.get();
        measure->AddEvent(std::move(created));
        return event;
    }
    // Tests compare this count before and after an edit, so groups that are already recorded do
    // not matter.
    int Undoable() const { return document.history.CountUndoable(); }
};

} // namespace

// Every Change function given the value the event holds records nothing; given another value it records one
// group that undo takes back and redo gives again.
TEST_F(MidiEventEdits, ChangesRecordNothingForTheCurrentValueAndUndoAnother) {
    // Measure takes the track first and the system second, both from zero: this is the second
    // track in the first system.
    CMidiMeasure* measure = Measure(1, 0);
    auto* bend = Add<CMidiPitchBend>(measure, 0);
    bend->SetInstrument(first);
    bend->SetPrimaryValue(100);
    auto* program = Add<CMidiProgramChange>(measure, 10);
    program->SetInstrument(first);
    program->SetProgram(5);
    auto* data = Add<CMidiMetaData>(measure, 20, 0x7F);
    data->SetData({1, 2});
    auto* number = Add<CMidiMetaNumber>(measure, 30, 0, 0);
    // 258 is 0x0102, so both of its low bytes are in use and losing or swapping one would show.
    number->SetNumber(258);
    auto* smpte = Add<CMidiMetaSMPTE>(measure, 40);
    smpte->SetOffset(0x01020304, 5);
    // The tempo gets no value here: the table below relies on a new event holding 500000
    // microseconds per quarter, which is 60000000 / 500000 = 120 BPM.
    auto* tempo = Add<CMidiTempo>(Measure(0, 0), 0);
    auto* key = Add<CMidiMetaKeySignature>(measure, 0);
    key->SetSharps(-3);
    auto* text = Add<CMidiMetaText>(measure, 50, 1);
    text->SetText("abc");
    auto* sysEx = Add<CMidiSysExEvent>(measure, 60);
    sysEx->SetData({0x43, 0xF7});
    // The signature event is fetched only after the system has settled it, and the table below
    // calls through this pointer.
    part->GetSystem(0)->SettleSignatureEvent();
    auto* signature = part->GetSystem(0)->GetTimeSignatureEvent();
    ASSERT_NE(signature, nullptr);

    using Change = std::function<bool(COperationTransaction*, bool other)>;
    // Each entry passes the value set above when the flag is false and a different one when it is
    // true. A new entry must match its setup exactly, or the "records nothing" half fails. The
    // sharps and mode entries share one key event, so that object has to survive the undo and redo
    // of the first of them.
    const std::vector<std::pair<const char*, Change>> cases = {
        {"bend", [&](auto* t, bool o) { return bend->ChangeValue(t, o ? -1 : 100); }},
        {"program", [&](auto* t, bool o) { return program->ChangeProgram(t, o ? 6 : 5); }},
        {"meta data",
         [&](auto* t, bool o) {
             // Both branches name the vector type because a braced list cannot be an operand of
             // the conditional operator.
             return data->ChangeData(t, o ? std::vector<uint8_t>{3} : std::vector<uint8_t>{1, 2});
         }},
        {"number", [&](auto* t, bool o) { return number->ChangeValue(t, o ? 3 : 258); }},
        {"smpte", [&](auto* t, bool o) { return smpte->ChangeOffset(t, 0x01020304, o ? 6 : 5); }},
        {"tempo", [&](auto* t, bool o) { return tempo->ChangeTempo(t, o ? 600000 : 500000); }},
        {"sharps", [&](auto* t, bool o) { return key->ChangeSharps(t, o ? 2 : -3); }},
        {"mode", [&](auto* t, bool o) { return key->ChangeMode(t, o ? 1 : 0); }},
        {"text", [&](auto* t, bool o) { return text->ChangeText(t, o ? "xyz" : "abc"); }},
        {"sysex",
         [&](auto* t, bool o) {
             // The other value is empty on purpose: clearing the data must count as a change and
             // be undoable like any other.
             return sysEx->ChangeData(t, o ? std::vector<uint8_t>{} : std::vector<uint8_t>{0x43, 0xF7});
         }},
        {"signature", [&](auto* t, bool o) { return signature->ChangeSignature(t, o ? 3 : 4, 4, 120, 8); }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        const std::string state1 = DumpNow();
        const int before = Undoable();
        // A Change function also returns true when the value is already held, so only the undo
        // count and the dump show that nothing was recorded.
        Edit([&](COperationTransaction* t) { EXPECT_TRUE(change(t, false)); });
        EXPECT_EQ(Undoable(), before);
        EXPECT_EQ(DumpNow(), state1);

        Edit([&](COperationTransaction* t) { EXPECT_TRUE(change(t, true)); });
        EXPECT_EQ(Undoable(), before + 1);
        const std::string state2 = DumpNow();
        // Without this check the undo and redo comparisons would pass even if the dump did not
        // show the changed value at all.
        EXPECT_NE(state2, state1);
        ASSERT_EQ(document.history.Undo(), 1);
        EXPECT_EQ(DumpNow(), state1);
        ASSERT_EQ(document.history.Redo(), 1);
        EXPECT_EQ(DumpNow(), state2);
        // Takes the change back once more, so the next case starts from the values its table entry
        // expects.
        ASSERT_EQ(document.history.Undo(), 1);
    }
    EXPECT_CONSISTENT(document.midi);
}

// Insertions into unlinked measures: one group each, the values set, and undo removes the event again.
TEST_F(MidiEventEdits, InsertionsIntoAnUnlinkedMeasureAreOneUndoableGroup) {
    CMidiMeasure* measure = Measure(1, 1);
    // Taken once, before the loop: every case must bring the document back to this state, or the
    // following case fails its undo comparison.
    const std::string state1 = DumpNow();
    using Insert = std::function<CMidiTrackEvent*(COperationTransaction*)>;
    // All insertions ask for time 5 in the same measure, so the loop can check time and place the
    // same way for each kind.
    const std::vector<std::pair<const char*, Insert>> cases = {
        {"bend", [&](auto* t) { return InsertPitchBend(t, measure, 5, first, -8192); }},
        {"program", [&](auto* t) { return InsertProgramChange(t, measure, 5, second, true); }},
        {"meta data",
         [&](auto* t) {
             return InsertMetaData(t, 0x7F, measure, 5, {9, 8});
         }},
        {"number", [&](auto* t) { return InsertMetaNumber(t, 0x20, measure, 5, 3); }},
        {"smpte", [&](auto* t) { return InsertSmpteOffset(t, measure, 5, 0x01000000, 2); }},
        {"tempo", [&](auto* t) { return InsertTempo(t, measure, 5, 400000); }},
        {"key", [&](auto* t) { return InsertKeySignature(t, measure, 5, 2, 1); }},
        {"text", [&](auto* t) { return InsertMetaText(t, 6, measure, 5, "mark"); }},
        {"sysex",
         [&](auto* t) {
             return InsertSysEx(t, measure, 5, {0x7E, 0xF7});
         }},
        {"syscommon",
         [&](auto* t) {
             return InsertSysCommon(t, 0xF2, measure, 5, {0x10, 0x20});
         }},
    };
    for (const auto& [name, insert] : cases) {
        SCOPED_TRACE(name);
        const int before = Undoable();
        // Filled in by the lambda below, so that the checks can run after the group has been
        // closed.
        CMidiTrackEvent* event = nullptr;
        Edit([&](COperationTransaction* t) { event = insert(t); });
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(Undoable(), before + 1);
        EXPECT_EQ(event->GetTimeInMeasure(), 5);
        // A tempo lives in the first track of its system, every other kind where it was inserted.
        CMidiMeasure* home = event->GetMeasure();
        EXPECT_EQ(home, std::string(name) == "tempo" ? Measure(0, 1) : measure);
        // From here on the event is looked up by its id, because undo takes it out of the measure
        // and the pointer cannot be relied on afterwards.
        const int32_t id = event->GetId();
        const std::string state2 = DumpNow();
        ASSERT_EQ(document.history.Undo(), 1);
        EXPECT_EQ(DumpNow(), state1);
        ASSERT_EQ(document.history.Redo(), 1);
        EXPECT_EQ(DumpNow(), state2);
        // Removing it and undoing the removal gives back the event with its values.
        Edit([&](COperationTransaction* t) { EXPECT_TRUE(home->FindEventById(id)->Remove(t)); });
        EXPECT_EQ(home->FindEventById(id), nullptr);
        ASSERT_EQ(document.history.Undo(), 1);
        EXPECT_EQ(DumpNow(), state2);
        // The undo before this one took back the removal; this one takes back the insertion itself
        // and returns to state1 for the next case.
        ASSERT_EQ(document.history.Undo(), 1);
    }
    // The values of a few of them, inserted once more.
    Edit([&](COperationTransaction* t) {
        auto* bend = InsertPitchBend(t, measure, 5, first, -8192);
        // A fatal assertion leaves only this lambda, which must return void for it to compile; the
        // test itself goes on to the consistency check.
        ASSERT_NE(bend, nullptr);
        // -8192 is the lower end of the 14-bit bend range counted from its centre, so an
        // off-by-one in the conversion would show here.
        EXPECT_EQ(bend->GetBend(), -8192);
        EXPECT_EQ(bend->GetInstrument(), first);
        auto* common = InsertSysCommon(t, 0xF2, measure, 5, {0x10, 0x20});
        ASSERT_NE(common, nullptr);
        EXPECT_EQ(common->GetKind(), 0xF2);
        EXPECT_EQ(common->GetDataBytes(), (std::vector<uint8_t>{0x10, 0x20}));
        auto* key = InsertKeySignature(t, measure, 5, 2, 1);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->GetSharps(), 2);
        EXPECT_EQ(key->GetMode(), 1);
    });
    EXPECT_CONSISTENT(document.midi);
}

// Tempo and time signature set the time of their whole system: filed into any track's measure of an unlinked
// part, they go to the first track's measure of that system; other events stay where they are filed.
TEST_F(MidiEventEdits, TempoAndTimeSignatureLiveInTheFirstTrack) {
    // Asks for the third track of the second system; the pointer from Add stays usable although
    // the event is filed elsewhere.
    auto* tempo = Add<CMidiTempo>(Measure(2, 1), 7);
    EXPECT_EQ(tempo->GetMeasure(), Measure(0, 1));
    EXPECT_EQ(tempo->GetTimeInMeasure(), 7);
    auto* signature = Add<CMidiTimeSignature>(Measure(1, 2), 0);
    EXPECT_EQ(signature->GetMeasure(), Measure(0, 2));
    EXPECT_EQ(signature->GetSystem(), part->GetSystem(2));
    // The key signature stands for the kinds that are not moved: it stays in the second track,
    // where it was added.
    auto* key = Add<CMidiMetaKeySignature>(Measure(1, 1), 0);
    EXPECT_EQ(key->GetMeasure(), Measure(1, 1));
    // A detached measure has no system to look into and keeps the event.
    CMidiMeasure loose(document.midi.NewObjectId());
    auto* kept = Add<CMidiTempo>(&loose, 3);
    EXPECT_EQ(kept->GetMeasure(), &loose);
    // Empties the local measure before it goes out of scope; kept must not be used after this
    // line.
    loose.Clear();

    // Inserted with undo, the event is recorded where it lives: undo and redo find it there.
    const std::string state1 = DumpNow();
    CMidiTempo* inserted = nullptr;
    // Asks for the third track, while the checks below expect the first track's measure of the
    // same system. 400000 microseconds per quarter is 60000000 / 400000 = 150 BPM.
    Edit([&](COperationTransaction* t) { inserted = InsertTempo(t, Measure(2, 2), 11, 400000); });
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(inserted->GetMeasure(), Measure(0, 2));
    EXPECT_EQ(inserted->GetTempo(), 400000);
    const std::string state2 = DumpNow();
    ASSERT_EQ(document.history.Undo(), 1);
    EXPECT_EQ(DumpNow(), state1);
    ASSERT_EQ(document.history.Redo(), 1);
    EXPECT_EQ(DumpNow(), state2);
    EXPECT_CONSISTENT(document.midi);
}

// A program change that follows its instrument reports the instrument's program instead of its
// own, both in GetProgram and in the message it sends. A clone takes over the program in effect
// but no longer follows. An event without an instrument has to answer with neutral values rather
// than reach through a null pointer.
TEST_F(MidiEventEdits, ProgramChangesFollowingTheirInstrumentAndWithoutOne) {
    first->SetProgram(40);
    auto* program = Add<CMidiProgramChange>(Measure(1, 0), 0);
    program->SetInstrument(first);
    // The event's own 3 differs from the instrument's 40, so the checks below can tell which of
    // the two is being read.
    program->SetProgram(3);
    program->SetUpdatesInstrument(true);
    EXPECT_EQ(program->GetProgram(), 40);
    // The program is the second byte of the message, so it is shifted down by 8 and masked to its
    // seven bits.
    EXPECT_EQ((program->GetMessage(0) >> 8) & 0x7F, 40u);
    auto clone = program->Clone();
    auto* copy = dynamic_cast<CMidiProgramChange*>(clone.get());
    ASSERT_NE(copy, nullptr);
    // The clone gives 40, not the 3 stored earlier: it holds the value that was in effect when it
    // was copied.
    EXPECT_EQ(copy->GetProgram(), 40);
    EXPECT_FALSE(copy->FollowsInstrument());

    CMidiProgramChange orphan(1);
    EXPECT_EQ(orphan.GetChannel(), -1);
    EXPECT_EQ(orphan.GetDescription(), "");
    // Without an instrument the channel is -1, and the one-based display adds one, which gives 0.
    EXPECT_EQ(orphan.GetParamText(1, true), "0") << "channel -1 shown one-based";
}

// An instrument-name event linked to an instrument shows and sets the instrument's name; its link is
// undoable and its removal drops the link first.
TEST_F(MidiEventEdits, AnInstrumentNameEventNamesItsInstrument) {
    first->SetName("Flute");
    auto* name = Add<CMidiInstrumentNameText>(Measure(1, 0), 0);
    // This text of its own is covered by the instrument's name as soon as the link is made.
    name->SetText("own");
    Edit([&](COperationTransaction* t) { EXPECT_TRUE(name->ChangeInstrumentLink(t, first)); });
    EXPECT_EQ(name->GetText(), "Flute");
    // While the link exists, setting the text writes through to the instrument. It takes no
    // transaction, so the next undo takes back the link and not this name.
    name->SetText("Piccolo");
    EXPECT_EQ(first->GetName(), "Piccolo");
    ASSERT_EQ(document.history.Undo(), 1);
    EXPECT_EQ(name->GetInstrument(), nullptr);
    // After the link is undone the event shows the last name set through it, not the "own" it had
    // before.
    EXPECT_EQ(name->GetText(), "Piccolo");
    ASSERT_EQ(document.history.Redo(), 1);
    EXPECT_EQ(name->GetInstrument(), first);
    const int32_t id = name->GetId();
    Edit([&](COperationTransaction* t) { EXPECT_TRUE(name->Remove(t)); });
    EXPECT_EQ(Measure(1, 0)->FindEventById(id), nullptr);
    ASSERT_EQ(document.history.Undo(), 1);
    // Found again by id after the removal. One undo has to restore both the event and its link,
    // since dropping the link belongs to the same group as the removal.
    auto* back = dynamic_cast<CMidiInstrumentNameText*>(Measure(1, 0)->FindEventById(id));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetInstrument(), first);
    EXPECT_CONSISTENT(document.midi);
}

// The track takes the text of its first name event; the name events' own text edits keep to that rule,
// and deleting the first one lets the next one name the track.
TEST_F(MidiEventEdits, AnUnlinkedTrackIsNamedByItsFirstNameEvent) {
    CMidiTrack* track = Track(1);
    auto* firstName = Add<CMidiTrackNameText>(Measure(1, 0), 0);
    // Filed in the next system of the same track, so it comes second in the order that decides
    // which event names the track.
    auto* secondName = Add<CMidiTrackNameText>(Measure(1, 1), 0);
    Edit([&](COperationTransaction* t) { firstName->ChangeText(t, "Flute"); });
    EXPECT_EQ(track->GetName(), "Flute");
    Edit([&](COperationTransaction* t) { secondName->ChangeText(t, "Oboe"); });
    EXPECT_EQ(track->GetName(), "Flute");
    // Set without a transaction: the track must keep its name on this path too, and nothing is
    // added to the history.
    secondName->SetText("Clarinet");
    EXPECT_EQ(track->GetName(), "Flute");
    ASSERT_EQ(document.history.Undo(), 1);
    // The first undo takes back "Oboe" and the second "Flute", which leaves the first name event,
    // and so the track, without a name.
    ASSERT_EQ(document.history.Undo(), 1);
    EXPECT_EQ(track->GetName(), "");
    ASSERT_EQ(document.history.Redo(), 1);
    EXPECT_EQ(track->GetName(), "Flute");
    // Gives the second event a text again after the undos, so that the removal below has a name to
    // hand over to the track.
    Edit([&](COperationTransaction* t) { secondName->ChangeText(t, "Clarinet"); });

    Edit([&](COperationTransaction* t) { EXPECT_TRUE(firstName->Remove(t)); });
    EXPECT_EQ(track->GetName(), "Clarinet");
    ASSERT_EQ(document.history.Undo(), 1);
    EXPECT_EQ(track->GetName(), "Flute");
    EXPECT_CONSISTENT(document.midi);
}

// Parameters created by the events apply through the events' own columns: unchanged records nothing, a
// change records one group that undo takes back.
TEST_F(MidiEventEdits, ParametersApplyThroughTheEventsColumns) {
    auto* tempo = Add<CMidiTempo>(Measure(0, 0), 0);
    // Column 5 is the first one belonging to the event kind itself. For a tempo it shows BPM,
    // while the event stores microseconds per quarter.
    std::unique_ptr<CMidiParam> bpm = tempo->CreateParam(5);
    ASSERT_NE(bpm, nullptr);
    EXPECT_EQ(bpm->GetText(), "120");
    EXPECT_EQ(tempo->GetParamName(5), 25020u);
    const int before = Undoable();
    // Unlike the Change functions, Apply returns false when the value is unchanged. It is called
    // here without Edit around it and still yields exactly one group when something changes.
    EXPECT_FALSE(bpm->Apply(Transaction()));
    EXPECT_EQ(Undoable(), before);
    EXPECT_FALSE(bpm->SetText("3")) << "below 4 BPM";
    ASSERT_TRUE(bpm->SetText("61"));
    EXPECT_TRUE(bpm->Apply(Transaction()));
    // The stored value comes from integer division: 60000000 / 61 gives 983606, with the fraction
    // dropped.
    EXPECT_EQ(tempo->GetTempo(), 60000000 / 61);
    EXPECT_EQ(Undoable(), before + 1);
    ASSERT_EQ(document.history.Undo(), 1);
    EXPECT_EQ(tempo->GetTempo(), CMidiTempo::kDefaultTempo);

    // Texts, hex data and SMPTE fields.
    auto* text = Add<CMidiMetaText>(Measure(1, 0), 0, 1);
    text->SetText("abc");
    std::unique_ptr<CMidiParam> value = text->CreateParam(5);
    ASSERT_NE(value, nullptr);
    ASSERT_TRUE(value->SetText("abd"));
    EXPECT_TRUE(value->Apply(Transaction()));
    EXPECT_EQ(text->GetText(), "abd");
    auto* sysEx = Add<CMidiSysExEvent>(Measure(1, 0), 0);
    EXPECT_EQ(sysEx->GetParamText(5, true), "");
    std::unique_ptr<CMidiParam> hex = sysEx->CreateParam(5);
    ASSERT_NE(hex, nullptr);
    // The text is read as hexadecimal bytes separated by blanks, so this becomes the two bytes
    // 0xF0 and 0x7F.
    ASSERT_TRUE(hex->SetText("F0 7F"));
    EXPECT_TRUE(hex->Apply(Transaction()));
    EXPECT_EQ(sysEx->GetData(), (std::vector<uint8_t>{0xF0, 0x7F}));
    auto* smpte = Add<CMidiMetaSMPTE>(Measure(1, 0), 0);
    EXPECT_EQ(smpte->GetParamCount(), 10);
    std::unique_ptr<CMidiParam> minutes = smpte->CreateParam(6);
    ASSERT_NE(minutes, nullptr);
    // Minutes end at 59. Refusing "60" and accepting it with a corrected value both pass; only a
    // stored 60 fails. The cast is reached only if the text was accepted.
    EXPECT_FALSE(minutes->SetText("60") && static_cast<CMidiNumericParam&>(*minutes).GetValue() == 60);
    ASSERT_TRUE(minutes->SetText("59"));
    EXPECT_TRUE(minutes->Apply(Transaction()));
    // Minutes sit in bits 16 to 23 of the offset word, so 59 is stored as 0x003B0000 and the other
    // fields stay zero.
    EXPECT_EQ(smpte->GetOffsetWord(), 59u << 16);
    EXPECT_EQ(smpte->GetParamText(6, true), "59");

    // The editors each column describes.
    auto* key = Add<CMidiMetaKeySignature>(Measure(1, 0), 0);
    key->SetSharps(-3);
    EXPECT_EQ(key->GetParamText(5, true), "3 b");
    // The parameter is a temporary that is gone after this statement, so the editor description
    // must not refer back to it.
    auto keyEditor = key->CreateParam(5)->CreateEditor(kRect, 1, 10);
    EXPECT_EQ(keyEditor.entries.size(), 15u);
    // The 15 entries run from seven flats to seven sharps, so the index is the sharps value plus
    // 7: -3 + 7 = 4.
    EXPECT_EQ(keyEditor.selected, 4);
    EXPECT_EQ(key->CreateParam(6)->CreateEditor(kRect, 1, 10).entries.size(), 2u);
    part->GetSystem(0)->SettleSignatureEvent();
    CMidiTimeSignature* signature = part->GetSystem(0)->GetTimeSignatureEvent();
    ASSERT_NE(signature, nullptr);
    EXPECT_EQ(signature->GetParamCount(), 9);
    EXPECT_EQ(signature->CreateParam(5)->CreateEditor(kRect, 1, 10).entries.size(), 32u);
    EXPECT_EQ(signature->CreateParam(6)->CreateEditor(kRect, 1, 10).entries.size(), 7u);
    auto* program = Add<CMidiProgramChange>(Measure(1, 0), 0);
    program->SetInstrument(first);
    // One entry for each of the 128 program numbers; the channel column below has one for each of
    // the 16 MIDI channels.
    EXPECT_EQ(program->CreateParam(5)->CreateEditor(kRect, 1, 10).entries.size(), 128u);
    EXPECT_EQ(program->CreateParam(1)->CreateEditor(kRect, 1, 10).entries.size(), 16u);
    auto* bend = Add<CMidiPitchBend>(Measure(1, 0), 0);
    bend->SetInstrument(first);
    std::unique_ptr<CMidiParam> bendValue = bend->CreateParam(5);
    ASSERT_NE(bendValue, nullptr);
    ASSERT_TRUE(bendValue->SetText("-8192"));
    // Counted after SetText and just before Apply, so the single new group can only come from
    // applying the value.
    const int beforeBend = Undoable();
    EXPECT_TRUE(bendValue->Apply(Transaction()));
    EXPECT_EQ(bend->GetBend(), -8192);
    EXPECT_EQ(Undoable(), beforeBend + 1);

    // A key signature edit through its column.
    std::unique_ptr<CMidiParam> sharps = key->CreateParam(5);
    // Stands for a user picking entry 9 of the list, and 9 - 7 = 2 sharps. The event held -3 until
    // now, so Apply has a change to make.
    ASSERT_TRUE(sharps->ReadEditor({SMidiParamEditor::EKind::DropDownList, 9, {}}));
    EXPECT_TRUE(sharps->Apply(Transaction()));
    EXPECT_EQ(key->GetSharps(), 2);
    EXPECT_CONSISTENT(document.midi);
}

// ---- Score-linked events

namespace {

// Works on a real score with a MIDI document attached to it. A test usually puts its chunks into
// the score, calls Attach to create their MIDI partners, and then edits the partners and checks
// the chunks.
class LinkedMidiEventEdits : public ::testing::Test {
protected:
    CScoreMidiDocument document;
    // Has no history, so score content set up through it cannot be undone and does not disturb the
    // undo counts.
    COperationTransaction direct{&document, nullptr, &document.counter};
    // Declared before the transaction that points to it, so it is destroyed after that
    // transaction.
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
    // Chunks built by the tests take their ids from this counter, so each gets a different one.
    int32_t nextId = 5000;

    void SetUp() override { document.AddPart(1, 1, 2); }

    // Puts one whole-note chord with a single note into the measure. It is built from the outside
    // in: the event goes into the measure, the stem into the event, the note into the stem. Each
    // object is handed over when it is added, so the raw pointers are read before release.
    CVerticalEventChunk* AddChord(CMeasure* measure) {
        auto event = std::make_unique<CVerticalEventChunk>(nextId++);
        event->SetMeasurePosition(0x1000);
        CVerticalEventChunk* added = event.get();
        EXPECT_TRUE(measure->AddChunk(event.release()));
        auto chord = std::make_unique<CStemChunk>(nextId++, CDurationChunk::kWhole, 0);
        CStemChunk* stem = chord.get();
        int32_t voice = 0;
        EXPECT_TRUE(added->TakeVoiceChunk(chord.release(), voice));
        EXPECT_TRUE(stem->AddNote(new CNoteChunk(nextId++, 0x88004)));
        return added;
    }
    void Attach() {
        // The times of every system are computed before attaching, so that the attached MIDI
        // document starts from settled event times.
        for (int i = 0; i < document.Grid()->GetSystemCount(); ++i)
            document.Grid()->GetSystem(i)->ComputeEventTimes(false);
        document.midi->AttachToScore(document.score.get());
    }
    CMidiMeasure* MidiMeasureOf(CMeasure* measure) {
        // Gives null when the measure has no MIDI counterpart, so it is of use only after Attach.
        return dynamic_cast<CMidiMeasure*>(measure->GetCounterpart());
    }
    // One edit in one group; then undo and redo, checking the state each time.
    template <class E, class S> void EditUndoRedo(E edit, S state) {
        // The state callback runs again after the edit, the undo and the redo. It should fetch
        // what it reads from the document each time, since an undo or redo may put a different
        // MIDI event in place of the old one.
        const auto state1 = state();
        transaction.Begin(0);
        edit(&transaction);
        transaction.End();
        const auto state2 = state();
        // An edit that changes nothing visible would make the checks below meaningless, so it
        // fails here.
        EXPECT_NE(state2, state1);
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(state(), state1);
        // The edit stays in force when the helper returns, so callers go on to check the new
        // values.
        ASSERT_EQ(history.Redo(), 1);
        EXPECT_EQ(state(), state2);
    }
};

} // namespace

// The lyric event shows a syllable and its separator as one text: a trailing blank means the end
// of a word, and no blank means a hyphen to the next syllable. Changing the text splits it into
// these two parts in the score.
TEST_F(LinkedMidiEventEdits, ALinkedLyricChangesItsSyllable) {
    CVerticalEventChunk* sung = AddChord(document.Measure(0, 0));
    ASSERT_TRUE(sung->SetLyric(CVeLyric("la", ' ', 0), 0));
    Attach();
    // Looked up through the chord on every use, because a lyric change may replace the MIDI event.
    auto lyricOf = [&] { return dynamic_cast<CMidiLyricText*>(sung->GetCounterpart()); };
    ASSERT_NE(lyricOf(), nullptr);
    auto state = [&] {
        return std::make_pair(sung->GetLyric(0).GetText(), sung->GetLyric(0).GetSeparator());
    };

    EditUndoRedo([&](COperationTransaction* t) { EXPECT_TRUE(lyricOf()->ChangeText(t, "")); }, state);
    // An empty text does not remove the syllable: it is held by "_", and without a trailing blank
    // the separator is a hyphen.
    EXPECT_EQ(state(), std::make_pair(std::string("_"), int(CVeLyric::kSeparatorHyphen)));
    EditUndoRedo([&](COperationTransaction* t) { EXPECT_TRUE(lyricOf()->ChangeText(t, "to ")); }, state);
    // "to " is split into the syllable "to" and a word end, and the event below puts them together
    // again as "to ".
    EXPECT_EQ(state(), std::make_pair(std::string("to"), int(CVeLyric::kSeparatorWordEnd)));
    EXPECT_EQ(lyricOf()->GetText(), "to ");
    // Its time belongs to the chord.
    EXPECT_EQ(lyricOf()->CreateParam(2), nullptr);
}

// Meta and system exclusive events hand their data to the score chunk they belong to. The chunk
// pointers stay in use across undo and redo, while the events are fetched from their chunks again
// after an edit.
TEST_F(LinkedMidiEventEdits, LinkedMetaAndSystemEventsChangeTheirChunks) {
    CMeasure* measure = document.Measure(0, 0);
    // The chunks have to exist before Attach, which gives them the MIDI events fetched below.
    auto* meta = InsertMetaEvChunk(&direct, measure, nextId++, 0x7F, 0, {1, 2, 3});
    auto* sysEx = InsertSysExEvChunk(&direct, measure, nextId++, 0xF0, 0, {0x43, 0xF7});
    ASSERT_TRUE(meta && sysEx);
    Attach();
    auto* data = dynamic_cast<CMidiMetaData*>(meta->GetMidiMetaEvent());
    CMidiSysExEvent* system = sysEx->GetMidiSysExEvent();
    ASSERT_TRUE(data && system);
    auto state = [&] { return std::make_pair(meta->GetData().data, sysEx->GetData().data); };

    EditUndoRedo([&](COperationTransaction* t) { EXPECT_TRUE(data->ChangeData(t, {9})); }, state);
    EXPECT_EQ(meta->GetData().data, std::vector<uint8_t>{9});
    // Asks the chunk for its event again instead of using data, which was fetched before the edit,
    // undo and redo.
    EXPECT_EQ(dynamic_cast<CMidiMetaData*>(meta->GetMidiMetaEvent())->GetData(), std::vector<uint8_t>{9});
    EditUndoRedo(
        [&](COperationTransaction* t) { EXPECT_TRUE(sysEx->GetMidiSysExEvent()->ChangeData(t, {0x41})); },
        state);
    EXPECT_EQ(sysEx->GetData().data, std::vector<uint8_t>{0x41});
}

TEST_F(LinkedMidiEventEdits, ATextCopiedIntoALinkedMeasureBecomesAScoreTextChunk) {
    Attach();
    CMeasure* measure = document.Measure(1, 0);
    CMidiMeasure* target = MidiMeasureOf(measure);
    ASSERT_NE(target, nullptr);
    // A free-standing event in no measure, so the copy can take nothing from it but its type and
    // text.
    CMidiMetaText source(1, 1);
    source.SetText("Allegro");
    // The state is the number of meta chunks in the score measure: 0 before the copy and after
    // undo, 1 after the copy and after redo.
    auto count = [&] {
        int chunks = 0;
        for (int i = 0; i < measure->GetChunkCount(); ++i)
            chunks += dynamic_cast<CMetaEvChunk*>(measure->GetChunk(i)) != nullptr;
        return chunks;
    };
    CMidiTrackEvent* copy = nullptr;
    EditUndoRedo([&](COperationTransaction* t) { copy = source.InsertCopy(t, target, 30); }, count);
    // The chunk is found through the score, not through the inserted event, to prove that the copy
    // really arrived there.
    auto* chunk = dynamic_cast<CMetaEvChunk*>(measure->FindFirstChunk(CMetaEvChunk::kTag));
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->GetMetaType(), 1);
    EXPECT_EQ(chunk->GetText(), "Allegro");
    auto* event = dynamic_cast<CMidiMetaText*>(chunk->GetMidiMetaEvent());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetText(), "Allegro");
}

TEST_F(LinkedMidiEventEdits, InsertTempoInALinkedMeasureMakesAHiddenTempoMark) {
    Attach();
    CMeasure* measure = document.Measure(0, 0);
    CMidiMeasure* target = MidiMeasureOf(measure);
    // Collects the hidden flag and the tempo of each mark, so both a missing and a surplus mark
    // change the state.
    auto marks = [&] {
        std::vector<std::pair<bool, int32_t>> found;
        for (int i = 0; i < measure->GetChunkCount(); ++i) {
            if (auto* mark = dynamic_cast<CTempoMarkChunk*>(measure->GetChunk(i)))
                found.emplace_back(mark->IsHidden(), mark->GetTempo());
        }
        return found;
    };
    EditUndoRedo(
        [&](COperationTransaction* t) {
            // 600000 microseconds per quarter is 60000000 / 600000 = 100 BPM, the unit in which
            // the score's mark holds its tempo.
            CMidiTempo* tempo = InsertTempo(t, target, 0, 600000);
            ASSERT_NE(tempo, nullptr);
            EXPECT_EQ(tempo->GetBpm(), 100);
        },
        marks);
    ASSERT_EQ(marks().size(), 1u);
    EXPECT_TRUE(marks()[0].first);
    EXPECT_EQ(marks()[0].second, 100);
    auto* mark = dynamic_cast<CTempoMarkChunk*>(measure->FindFirstChunk(CTempoMarkChunk::kTag));
    ASSERT_NE(mark, nullptr);
    // Reached through the mark, since the event returned inside the lambda has been through an
    // undo and a redo since then.
    auto* tempo = dynamic_cast<CMidiTempo*>(mark->GetCounterpart());
    ASSERT_NE(tempo, nullptr);
    EXPECT_EQ(tempo->GetBpm(), 100);

    // Moving the tempo event moves its mark in the score.
    auto position = [&] {
        auto* found = dynamic_cast<CTempoMarkChunk*>(measure->FindFirstChunk(CTempoMarkChunk::kTag));
        auto* event = found ? dynamic_cast<CMidiTempo*>(found->GetCounterpart()) : nullptr;
        // A missing mark or event reads as -1, so losing one shows up as a failed comparison
        // instead of a crash.
        return std::make_pair(found ? found->GetTimePosition() : -1, event ? event->GetTime() : -1);
    };
    EditUndoRedo([&](COperationTransaction* t) { EXPECT_TRUE(tempo->ChangeTime(t, 240)); }, position);
    EXPECT_EQ(position().second, 240);
}

TEST_F(LinkedMidiEventEdits, LinkedKeyAndTimeSignaturesChangeTheScore) {
    CMeasure* measure = document.Measure(0, 0);
    // Set before Attach, so the measure's key event is already there when it is first looked up.
    ASSERT_NE(measure->SetKeySignature(&direct, 2, CKeySignatureChunk::kSharps, false), nullptr);
    Attach();
    CMidiMeasure* midiMeasure = MidiMeasureOf(measure);
    // Searches from the start of the measure each time, because changing the score's key may
    // replace the event.
    auto keyEvent = [&] {
        return dynamic_cast<CMidiMetaKeySignature*>(
            midiMeasure->FindNext(nullptr, CMidiTrackEvent::kStatusMeta, CMidiTrackEvent::kMetaKeySignature));
    };
    ASSERT_NE(keyEvent(), nullptr);
    auto keyState = [&] {
        const CKeySignatureChunk* key = measure->GetKeySignature();
        // -1 and 99 lie outside the possible counts and sharps values, so a missing signature
        // cannot pass for a real one.
        return std::make_pair(key ? key->GetCount() : -1, keyEvent() ? keyEvent()->GetSharps() : 99);
    };
    // Five steps from two sharps towards the flats gives 2 - 5 = -3, which the score holds as a
    // count of 3 and the event as -3.
    EditUndoRedo([&](COperationTransaction* t) { EXPECT_TRUE(keyEvent()->ChangeSharps(t, 2 - 5)); },
                 keyState);
    EXPECT_EQ(keyState(), std::make_pair(int32_t(3), int32_t(-3)));

    CSystem* scoreSystem = document.Grid()->GetSystem(0);
    CMidiSystem* midiSystem = midiMeasure->GetSystem();
    auto meter = [&] {
        return std::vector<int32_t>{midiSystem->GetNumerator(), midiSystem->GetDenominator(),
                                    midiSystem->GetEndTick() - midiSystem->GetStartTick()};
    };
    EditUndoRedo(
        [&](COperationTransaction* t) {
            EXPECT_TRUE(midiSystem->GetTimeSignatureEvent()->ChangeSignature(t, 3, 4, 120, 8));
        },
        meter);
    // Three beats of 120 ticks make the system 360 ticks long, so the change must reach the length
    // of the system and not only the numbers shown.
    EXPECT_EQ(meter(), (std::vector<int32_t>{3, 4, 3 * 120}));
    EXPECT_NE(scoreSystem->GetTimeSignature(), nullptr);
}

// On a track linked to a staff, the name event renames the staff, with the same text as name and
// abbreviation. The program change that follows the staff's instrument refuses to be removed.
TEST_F(LinkedMidiEventEdits, StaffLinkedTracksRenameTheirStaffAndKeepTheirAutomaticProgramChange) {
    // The chord is needed for its note: the instrument that the automatic program change follows
    // is taken from it further down.
    AddChord(document.Measure(0, 0));
    Attach();
    CMidiMeasure* midiMeasure = MidiMeasureOf(document.Measure(0, 0));
    CMidiTrack* track = midiMeasure->GetTrack();
    ASSERT_NE(track->GetStaff(), nullptr);
    CStaff* staff = track->GetStaff();
    auto created = std::make_unique<CMidiTrackNameText>(document.midi->NewObjectId());
    CMidiTrackNameText* name = created.get();
    midiMeasure->AddEvent(std::move(created));
    auto names = [&] { return std::make_pair(staff->GetName(), staff->GetAbbreviation()); };
    EditUndoRedo([&](COperationTransaction* t) { EXPECT_TRUE(name->ChangeText(t, "Viola")); }, names);
    EXPECT_EQ(names(), std::make_pair(std::string("Viola"), std::string("Viola")));
    EXPECT_EQ(name->GetText(), "Viola");

    // The automatic program change of the staff's track stays.
    for (int i = 0; i < midiMeasure->GetEventCount(); ++i) {
        if (auto* note = dynamic_cast<CMidiEvent*>(midiMeasure->GetEvent(i)); note && note->GetInstrument())
            track->EnsureAutomaticProgramChange(note->GetInstrument());
    }
    CMidiProgramChange* automatic = nullptr;
    for (int i = 0; i < midiMeasure->GetEventCount(); ++i) {
        if (auto* program = dynamic_cast<CMidiProgramChange*>(midiMeasure->GetEvent(i));
            program && program->FollowsInstrument())
            automatic = program;
    }
    ASSERT_NE(automatic, nullptr);
    int32_t voice = -1;
    // Also writes the voice of the staff link into voice, which the next check compares with the
    // event's channel.
    ASSERT_NE(automatic->GetInstrument()->GetStaffLink(&voice), nullptr);
    EXPECT_EQ(automatic->GetChannel(), voice) << "a staff's instrument is named by its voice";
    const int before = history.CountUndoable();
    const int events = midiMeasure->GetEventCount();
    transaction.Begin(0);
    // The refusal is reported by false. The group around it stays empty and must not leave an undo
    // step behind, as the two counts below check.
    EXPECT_FALSE(automatic->Remove(&transaction));
    transaction.End();
    EXPECT_EQ(history.CountUndoable(), before);
    EXPECT_EQ(midiMeasure->GetEventCount(), events);
}

// The document holds a pointer to its default tempo, which must become null once that event is
// removed, or it would still refer to an event that is no longer in its measure.
TEST_F(LinkedMidiEventEdits, DeletingTheDefaultTempoForgetsIt) {
    Attach();
    document.midi->EnsureDefaultTempo();
    CMidiTempo* tempo = document.midi->GetDefaultTempo();
    ASSERT_NE(tempo, nullptr);
    // The removal below is only tried on a tempo that sits in a measure; otherwise the test is
    // reported as skipped, not as passed.
    if (!tempo->GetMeasure())
        GTEST_SKIP() << "the default tempo is not filed in a measure";
    transaction.Begin(0);
    EXPECT_TRUE(tempo->Remove(&transaction));
    transaction.End();
    EXPECT_EQ(document.midi->GetDefaultTempo(), nullptr);
}

// A hidden score chord is played but not written: its notes sound, and the notation (generated events left
// out) leaves them out too.
TEST_F(LinkedMidiEventEdits, TheNotesOfAHiddenChordAreNotPartOfTheNotation) {
    CVerticalEventChunk* event = AddChord(document.Measure(0, 0));
    Attach();
    auto* stem = dynamic_cast<CStemChunk*>(event->GetVoiceChunk(0));
    ASSERT_NE(stem, nullptr);
    ASSERT_NE(stem->GetLowestNote(), nullptr);
    // Fetched once and asked again after the chord is hidden, so the same note object has to give
    // the new answer.
    CMidiNote* note = stem->GetLowestNote()->GetMidiNote();
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->IsPlayable(false));
    EXPECT_TRUE(note->IsPlayable(true));
    // Hidden after Attach and without attaching again: the note must look at its chord's current
    // state each time it is asked.
    stem->SetHidden(true);
    EXPECT_TRUE(note->IsPlayable(false));
    EXPECT_FALSE(note->IsPlayable(true));
    ASSERT_NE(note->GetChainEndEvent(), nullptr);
    // The end of the note has to follow the same rule, or the notation would receive an end
    // without its beginning.
    EXPECT_FALSE(note->GetChainEndEvent()->IsPlayable(true));
}
