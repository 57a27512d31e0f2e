// The MIDI clipboard: copying flagged events (tie chains whole), deleting with the kept kinds and the
// generated events, the three paste modes with merge, new tracks and repetitions, the touched measures, the
// undo labels, and undo giving back the part exactly.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MidiModelComparison.h"
#include "MidiModelFixture.h"
#include "ScoreMidiDocument.h"
#include "midi/model/MidiChannelEvents.h"
#include "midi/model/MidiClipboard.h"
#include "midi/model/MidiNote.h"
#include "midi/model/MidiNoteGroup.h"
#include "score/model/DurationChunk.h"
#include "score/model/NoteChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/structure/Measure.h"
#include "score/structure/System.h"
#include "score/undo/Operation.h"

namespace {

class CTestGroup : public CMidiNoteGroup {
public:
    CTestGroup(int32_t kind, int32_t id) : CMidiNoteGroup(kind, id) {}
    void Apply(CMidiMeasure*) override {}
};

// The fixture's part: systems start at 0, 480, 960 (3/4) and 1320 (6/8, two bars, to 2040).
class MidiClipboardTest : public MidiModelTest {
protected:
    // A note at an absolute tick of a track, split at bar lines, outside the history.
    CMidiNote* Note(int track, int32_t tick, int32_t duration, int32_t key, CMidiInstrument* instrument) {
        CMidiMeasure* measure = Track(track)->GetMeasureAt(tick, false);
        return InsertMidiNote(nullptr, measure, instrument, tick - measure->GetSystem()->GetStartTick(),
                              duration, key, 80);
    }
    CMidiNote* NoteAt(int track, int32_t tick) const {
        for (int m = 0; m < Track(track)->GetMeasureCount(); ++m) {
            CMidiMeasure* measure = Track(track)->GetMeasure(m);
            for (int i = 0; i < measure->GetEventCount(); ++i) {
                auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i));
                if (note && !note->GetTiedFrom() && note->GetNotatedTime() == tick)
                    return note;
            }
        }
        return nullptr;
    }
    // Starts and tied lengths of the track's notes, "start+length" in time order.
    std::string Notes(int track) const {
        std::string out;
        for (int m = 0; m < Track(track)->GetMeasureCount(); ++m) {
            CMidiMeasure* measure = Track(track)->GetMeasure(m);
            for (int i = 0; i < measure->GetEventCount(); ++i) {
                auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i));
                if (note && !note->GetTiedFrom())
                    out += std::to_string(note->GetNotatedTime()) + "+" +
                           std::to_string(note->GetTiedDuration(true)) + " ";
            }
        }
        return out;
    }
    std::string Values() const { return midi_test::ValuesOf(document.midi); }
    uint32_t LastLabel() const {
        const COperation* current = document.history.GetCurrent();
        return current ? current->GetLabel() : 0;
    }
    // Runs an operation that succeeds; undo gives back the model as it was, redo the changed one.
    void ExpectUndoRedo(const std::function<bool()>& operation, uint32_t label) {
        const std::string before = Values();
        const int undoable = document.history.CountUndoable();
        ASSERT_TRUE(operation());
        EXPECT_CONSISTENT(document.midi);
        EXPECT_EQ(document.history.CountUndoable(), undoable + 1);
        EXPECT_EQ(LastLabel(), label);
        const std::string after = Values();
        ASSERT_EQ(document.history.Undo(), 1);
        EXPECT_EQ(midi_test::Differences(before, Values()), "");
        ASSERT_EQ(document.history.Redo(), 1);
        EXPECT_EQ(midi_test::Differences(after, Values()), "");
    }

    CMidiClipboard clipboard;
};

} // namespace

TEST_F(MidiClipboardTest, CopyTakesTieChainsWholeAndNothingFlaggedKeepsTheContent) {
    CMidiNote* tied = Note(1, 400, 200, 60, first);
    ASSERT_NE(tied->GetTiedTo(), nullptr);
    EXPECT_TRUE(clipboard.IsEmpty());
    tied->SetFlagged(true);
    ASSERT_TRUE(clipboard.Copy(part));
    EXPECT_FALSE(clipboard.IsEmpty());
    const CMidi* content = clipboard.GetContent();
    const CMidiPart* copied = content->GetPart(0);
    ASSERT_EQ(copied->GetTrackCount(), 2);
    ASSERT_EQ(copied->GetSystemCount(), 2);
    EXPECT_EQ(clipboard.GetFirstTrackIndex(), 1);
    EXPECT_EQ(clipboard.GetStart(), 400);
    EXPECT_EQ(clipboard.GetLength(), 200);
    // One chain: its first piece carries the whole written length and the bar line splits it again.
    auto* note = dynamic_cast<CMidiNote*>(copied->GetSystem(0)->GetMeasure(1)->GetEvent(0));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetTiedDuration(true), 200);
    EXPECT_NE(note->GetTiedTo(), nullptr);
    EXPECT_NE(note->GetInstrument(), first) << "the copy names the clipboard's own instrument";
    EXPECT_EQ(note->GetInstrument()->GetChannel(), first->GetChannel());

    // Nothing flagged: the content stays.
    tied->SetFlagged(false);
    EXPECT_FALSE(clipboard.Copy(part));
    EXPECT_EQ(clipboard.GetContent(), content);
    EXPECT_EQ(clipboard.GetStart(), 400);
}

TEST_F(MidiClipboardTest, DeleteKeepsFollowingProgramChangesAndEndOfTrackAndUndoesExactly) {
    Note(1, 0, 100, 60, first);
    Note(1, 440, 100, 62, first); // across the bar line
    Note(2, 1000, 30, 64, second);
    auto program = std::make_unique<CMidiProgramChange>(document.midi.NewObjectId());
    program->SetUpdatesInstrument(true);
    program->SetTimes(0, 0);
    CMidiProgramChange* kept = program.get();
    Measure(1, 0)->AddEvent(std::move(program));
    kept->SetInstrument(first);
    Track(1)->SetEndOfTrack(2040);
    Track(2)->SetEndOfTrack(2040);
    Track(1)->SetFlaggedAll(true, false);
    Track(2)->SetFlaggedAll(true, false);

    ExpectUndoRedo([&] { return clipboard.Delete(part); }, CMidiClipboard::kLabelCut);
    EXPECT_EQ(Notes(1), "");
    EXPECT_EQ(Notes(2), "");
    EXPECT_EQ(Measure(1, 0)->FindEventById(kept->GetId()), kept);
    EXPECT_NE(Track(1)->GetEndOfTrack(), nullptr);
    EXPECT_NE(Track(2)->GetEndOfTrack(), nullptr);
    // System by system, and track by track within a system.
    EXPECT_EQ(clipboard.GetTouchedMeasures(), (std::vector<CMidiMeasure*>{Measure(1, 0), Measure(2, 2)}));
}

TEST_F(MidiClipboardTest, DeleteDestroysGeneratedEventsWithoutUndo) {
    CTestGroup group(CMidiNoteGroup::KindFermata, document.midi.NewObjectId());
    CMidiNote* kept = Note(1, 0, 100, 60, first);
    CMidiNote* generated = Note(1, 200, 50, 61, first);
    generated->SetGeneratingGroup(&group);
    const int32_t keptId = kept->GetId(), generatedId = generated->GetId();
    part->SetFlaggedAll(true, false);
    ASSERT_TRUE(clipboard.Cut(part));
    // The generated note was not copied either.
    EXPECT_EQ(clipboard.GetContent()->GetPart(0)->GetSystem(0)->GetMeasure(1)->GetEventCount(), 2);
    EXPECT_EQ(LastLabel(), CMidiClipboard::kLabelCut);
    ASSERT_EQ(document.history.Undo(), 1);
    EXPECT_NE(Measure(1, 0)->FindEventById(keptId), nullptr);
    EXPECT_EQ(Measure(1, 0)->FindEventById(generatedId), nullptr);
    EXPECT_CONSISTENT(document.midi);
}

TEST_F(MidiClipboardTest, ReplaceInsideALongNoteKeepsItsHeadAndRest) {
    Note(2, 1400, 60, 72, second)->SetFlagged(true);
    ASSERT_TRUE(clipboard.Copy(part));
    part->SetFlaggedAll(false, false);
    Note(1, 0, 900, 60, first);
    ExpectUndoRedo(
        [&] { return clipboard.PasteSpecial(part, 1, 200, 1, CMidiClipboard::kModeReplace, false, false); },
        CMidiClipboard::kLabelPaste);
    EXPECT_EQ(Notes(1), "0+200 200+60 260+640 ");
    ASSERT_NE(NoteAt(1, 200), nullptr);
    EXPECT_EQ(NoteAt(1, 200)->GetKey(), 72);
    EXPECT_EQ(NoteAt(1, 200)->GetInstrument(), second) << "the same instrument of the same document";
    EXPECT_EQ(NoteAt(1, 260)->GetKey(), 60);
}

TEST_F(MidiClipboardTest, InsertShiftsEveryLaterEvent) {
    Note(1, 100, 50, 60, first)->SetFlagged(true);
    ASSERT_TRUE(clipboard.Copy(part));
    part->SetFlaggedAll(false, false);
    Note(1, 400, 200, 62, first); // across the position: head stays, the rest moves
    Note(2, 1500, 30, 64, second);
    CMidiTrackEvent* text = document.AddEvent(Measure(2, 2));
    text->SetTimes(40, 40);
    const int32_t endBefore = part->GetEndTick();
    ExpectUndoRedo(
        [&] { return clipboard.PasteSpecial(part, 1, 480, 1, CMidiClipboard::kModeInsert, false, false); },
        CMidiClipboard::kLabelPaste);
    EXPECT_EQ(Notes(1), "100+50 400+80 480+50 530+120 ");
    EXPECT_EQ(Notes(2), "1550+30 ");
    EXPECT_EQ(text->GetNotatedTime(), 1050);
    EXPECT_GE(part->GetEndTick(), endBefore + 50);
}

// Two copied tracks (notes at 10 and 20, 30 ticks each: start 10, length 40) pasted at 960.
TEST_F(MidiClipboardTest, MergeNewTracksAndRepetitionsPlaceTheContent) {
    Note(1, 10, 30, 60, first)->SetFlagged(true);
    Note(2, 20, 30, 62, second)->SetFlagged(true);
    ASSERT_TRUE(clipboard.Copy(part));
    ASSERT_EQ(clipboard.GetLength(), 40);
    part->SetFlaggedAll(false, false);

    struct Case {
        const char* name;
        int count;
        bool merge;
        bool newTracks;
        std::vector<std::string> notes; // per track 1..
    };
    const std::vector<Case> cases = {
        {"plain", 1, false, false, {"10+30 960+30 ", "20+30 970+30 "}},
        {"merge", 1, true, false, {"10+30 960+30 970+30 ", "20+30 "}},
        {"new tracks", 1, false, true, {"10+30 ", "20+30 ", "960+30 ", "970+30 "}},
        {"three times", 3, false, false, {"10+30 960+30 1000+30 1040+30 ", "20+30 970+30 1010+30 1050+30 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectUndoRedo(
            [&] {
                return clipboard.PasteSpecial(part, c.count, 960, 1, CMidiClipboard::kModeMix, c.merge,
                                              c.newTracks);
            },
            CMidiClipboard::kLabelPaste);
        ASSERT_EQ(part->GetTrackCount(), int(c.notes.size()) + 1);
        for (size_t t = 0; t < c.notes.size(); ++t)
            EXPECT_EQ(Notes(int(t) + 1), c.notes[t]) << "track " << t + 1;
        // Mixed in: the touched measures are the receiving tracks' measures of the pasted range.
        EXPECT_FALSE(clipboard.GetTouchedMeasures().empty());
        EXPECT_EQ(clipboard.GetTouchedMeasures().front()->GetSystem(), part->GetSystem(2));
        ASSERT_EQ(document.history.Undo(), 1);
    }
}

// Pasted into another document without the instrument: a new one with the copied channel is made, with undo.
TEST_F(MidiClipboardTest, PastingIntoAnotherDocumentMakesTheMissingInstrument) {
    Note(2, 20, 30, 62, second)->SetFlagged(true);
    ASSERT_TRUE(clipboard.Copy(part));
    CMidiModelDocument other;
    other.instruments.SetDocument(&other);
    CMidiPart* target = other.AddPart(2, 1);
    ASSERT_EQ(other.instruments.GetCount(), 0);
    ASSERT_TRUE(clipboard.PasteSpecial(target, 1, 100, 1, CMidiClipboard::kModeMix, false, false));
    ASSERT_EQ(other.instruments.GetCount(), 1);
    CMidiInstrument* made = other.instruments.GetAt(0);
    EXPECT_EQ(made->GetChannel(), second->GetChannel());
    auto* pasted = dynamic_cast<CMidiNote*>(target->GetSystem(0)->GetMeasure(1)->GetEvent(0));
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->GetNotatedTime(), 100);
    EXPECT_EQ(pasted->GetInstrument(), made);
    ASSERT_EQ(other.history.Undo(), 1);
    EXPECT_EQ(other.instruments.GetCount(), 0);
    EXPECT_EQ(target->GetSystem(0)->GetMeasure(1)->GetEventCount(), 0);
}

TEST_F(MidiClipboardTest, AFailingPasteRollsTheWholeGroupBack) {
    Note(1, 10, 30, 60, first)->SetFlagged(true);
    ASSERT_TRUE(clipboard.Copy(part));
    const std::string before = Values();
    const int undoable = document.history.CountUndoable();
    // New tracks are made first; the part cannot reach the position (past its system cap).
    EXPECT_FALSE(clipboard.PasteSpecial(part, 1, 1'000'000'000, 1, CMidiClipboard::kModeMix, false, true));
    EXPECT_EQ(part->GetTrackCount(), 3);
    EXPECT_EQ(midi_test::Differences(before, Values()), "");
    EXPECT_EQ(document.history.CountUndoable(), undoable);
    EXPECT_EQ(document.transaction.GetDepth(), 0);
    // An empty clipboard pastes nothing.
    CMidiClipboard empty;
    EXPECT_FALSE(empty.PasteSpecial(part, 1, 0, 1, CMidiClipboard::kModeMix, false, false));
}

// ---- A part linked to a score

namespace {

class CLinkedClipboardDocument : public CScoreMidiDocument {
public:
    COperationTransaction* GetTransaction() override { return &transaction; }
    COperationHistory history;
    COperationTransaction transaction{this, &history, &counter};
};

} // namespace

// The notes leave through the private transaction (the caller's conversion into notation records the score's
// changes): nothing reaches the history, and the touched measures come system by system, then track by track.
TEST(MidiClipboardLinked, DeletedNotesLeaveUnrecordedAndTheTouchedMeasuresAreInOrder) {
    CLinkedClipboardDocument document;
    document.AddPart(1, 2, 2);
    int32_t nextId = 5000;
    for (int column = 0; column < 2; ++column) {
        for (int row = 0; row < 2; ++row) {
            auto event = std::make_unique<CVerticalEventChunk>(nextId++);
            event->SetMeasurePosition(0x1000);
            CVerticalEventChunk* added = event.get();
            ASSERT_TRUE(document.Measure(column, row)->AddChunk(event.release()));
            auto chord = std::make_unique<CStemChunk>(nextId++, CDurationChunk::kQuarter, 0);
            CStemChunk* stem = chord.get();
            int32_t voice = 0;
            ASSERT_TRUE(added->TakeVoiceChunk(chord.release(), voice));
            ASSERT_TRUE(stem->AddNote(new CNoteChunk(nextId++, 0x88004)));
        }
    }
    for (int i = 0; i < document.Grid()->GetSystemCount(); ++i)
        document.Grid()->GetSystem(i)->ComputeEventTimes(false);
    document.midi->AttachToScore(document.score.get());
    auto midiMeasure = [&](int column, int row) {
        return dynamic_cast<CMidiMeasure*>(document.Measure(column, row)->GetCounterpart());
    };
    auto noteCount = [](CMidiMeasure* measure) {
        int notes = 0;
        for (int i = 0; i < measure->GetEventCount(); ++i)
            notes += dynamic_cast<CMidiNote*>(measure->GetEvent(i)) != nullptr;
        return notes;
    };
    const std::vector<CMidiMeasure*> flagged = {midiMeasure(1, 1), midiMeasure(0, 1), midiMeasure(1, 0)};
    for (CMidiMeasure* measure : flagged) {
        ASSERT_NE(measure, nullptr);
        ASSERT_EQ(noteCount(measure), 1);
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            if (dynamic_cast<CMidiNote*>(measure->GetEvent(i)))
                measure->GetEvent(i)->SetFlagged(true);
        }
    }
    CMidiPart* part = document.midi->GetPart(0);
    CMidiClipboard clipboard;
    ASSERT_TRUE(clipboard.Cut(part));
    EXPECT_EQ(clipboard.GetContent()->GetPart(0)->GetTrackCount(), 3);
    for (CMidiMeasure* measure : flagged)
        EXPECT_EQ(noteCount(measure), 0);
    EXPECT_EQ(noteCount(midiMeasure(0, 0)), 1);
    EXPECT_EQ(document.history.CountUndoable(), 0);
    EXPECT_EQ(clipboard.GetTouchedMeasures(),
              (std::vector<CMidiMeasure*>{midiMeasure(0, 1), midiMeasure(1, 0), midiMeasure(1, 1)}));

    // Pasted back where they came from: each note goes to its staff's voice instrument, through the score.
    ASSERT_TRUE(clipboard.PasteSpecial(part, 1, clipboard.GetStart(), clipboard.GetFirstTrackIndex(),
                                       CMidiClipboard::kModeMix, false, false));
    for (CMidiMeasure* measure : flagged)
        EXPECT_EQ(noteCount(measure), 1);
    // Mixed in: the measures of both columns in the receiving tracks, the first track's included.
    EXPECT_EQ(clipboard.GetTouchedMeasures().size(), 6u);
}
