/*
 * Runs edits on measures, grid columns and parts, and checks the grid after the edit, after undo
 * and after redo. A test builds its music directly or through a transaction without history, so
 * that undo meets only the edits under test. It then dumps the grid as text, runs the edit as one
 * undo group and hands both dumps to a round-trip check that ends in the undone state. Positions
 * within a measure are fractions of 0x8000, so 0x4000 is the middle. Onsets are separate time
 * units: a quarter lasts 43008, which puts the middle of a 4/4 measure at 86016.
 */
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "GridTestDocument.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/BeamChunkData.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/spanning/TupletChunkData.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

// A one-staff part of n columns with a history; each edit runs in one undo group.
struct EditFixture {
    // The members are complete before this body runs, so the part goes into a finished document
    // and the history knows its owner before the first edit. The part is added outside the
    // transaction and can't be undone.
    explicit EditFixture(int columns, int staves = 1) {
        document.AddPart(1, staves, columns);
        history.SetOwner(&document);
    }
    CMeasure* Measure(int column, int row = 0) const { return document.Measure(column, row); }
    std::string Dump() const { return DumpGrid(*document.Grid()); }
    // The edit is called with the transaction still open. Checks inside it see positions before
    // End() spaces the column, so they can differ from those read after Run. An ASSERT that fails
    // in the edit leaves only the edit, and End() is still reached. An edit that records nothing
    // adds no undo group.
    template <typename Edit> void Run(Edit edit) {
        transaction.Begin(1);
        edit(&transaction);
        transaction.End();
    }
    // Undo gives the first dump, redo the second, undo the first again.
    void ExpectRoundTrip(const std::string& before, const std::string& after) {
        // The edit under test must be the newest group in the history. The last undo leaves the
        // document in its earlier state, so a test that wants to go on from the edited state has
        // to call Redo() first. A failed ASSERT leaves this function only, not the calling test.
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(Dump(), before);
        ASSERT_EQ(history.Redo(), 1);
        EXPECT_EQ(Dump(), after);
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(Dump(), before);
    }

    // The order of the members matters: the transaction takes the addresses of the document and
    // the history, so it is built after them and destroyed before them.
    CGridTestDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
};

// A vertical event at the position and onset with a chord of one note of the velocity in voice 0.
CVerticalEventChunk* AddChordEvent(CMeasure& measure, int32_t id, int32_t position, int32_t velocity) {
    // The chord gets ten times the event's id and the head one more, so event 100 holds chord 1000
    // and head 1001. Ids passed in must be chosen so that these don't meet. The head goes to the
    // chord, the chord to the event and the event to the measure; the pointer returned is only for
    // looking at it.
    auto event = std::make_unique<CVerticalEventChunk>(id);
    event->SetMeasurePosition(position);
    auto* chord = new CStemChunk(id * 10);
    auto* head = new CNoteChunk(id * 10 + 1, 0x88000);
    head->SetVelocity(velocity);
    EXPECT_TRUE(chord->AddNote(head));
    int32_t voice = 0;
    chord->SetVoiceIndex(0);
    EXPECT_TRUE(event->TakeVoiceChunk(chord, voice));
    CVerticalEventChunk* added = event.get();
    measure.AddChunk(event.release());
    return added;
}

// Beat and dots are fixed at 4 and 0, so marks differ only in position, speed and whether they
// show. This lets a test compare speeds as plain numbers.
CTempoMarkChunk* AddTempoMark(CMeasure& measure, int32_t id, int32_t position, int32_t perMinute,
                              bool shown = true) {
    auto mark = std::make_unique<CTempoMarkChunk>(id);
    mark->SetMeasurePosition(position);
    mark->SetTempo(4, 0, perMinute, shown);
    CTempoMarkChunk* added = mark.get();
    measure.AddChunk(mark.release());
    return added;
}

// GetTempo hands back three values through its arguments; the beat and the dots are dropped
// because AddTempoMark gives them the same values throughout.
int32_t BeatsPerMinute(const CTempoMarkChunk* mark) {
    int32_t beat = 0;
    int32_t dots = 0;
    int32_t perMinute = 0;
    mark->GetTempo(beat, dots, perMinute);
    return perMinute;
}

} // namespace

// ---- Grace events
// -----------------------------------------------------------------------------------------------

// A grace event takes no time of its own: deleting one and undoing the deletion gives the events after it
// their times back, and changing the flag with undo retimes them each way.
TEST(GraceEvent, TheEventsAfterItFollowItsFlagThroughDeletionUndoAndRedo) {
    EditFixture f(1);
    CMeasure& measure = *f.Measure(0);
    AddChordEvent(measure, 100, 0x1000, 80)->SetGrace(true);
    CVerticalEventChunk* first = AddChordEvent(measure, 110, 0x2000, 80);
    CVerticalEventChunk* second = AddChordEvent(measure, 120, 0x4000, 80);
    // The events were put in directly, so their times are worked out once here before the first
    // onsets are read.
    f.document.Grid()->ComputeAllEventTimes();
    // Reads the onsets anew at each call. Neither of the two events is itself deleted, so the
    // captured pointers stay good through all the undo and redo steps.
    auto onsets = [&] { return std::vector<int32_t>{first->GetOnset(), second->GetOnset()}; };
    const std::vector<int32_t> graceFirst = onsets();

    f.Run([&](COperationTransaction* t) { measure.GetChunk(0)->DeleteWithUndo(t, 0); });
    ASSERT_EQ(f.history.Undo(), 1);
    // The event is looked up again instead of keeping the pointer from before, since undoing a
    // deletion need not bring back the same object. At 0x1000 it is the first chunk of the
    // measure.
    auto* grace = dynamic_cast<CVerticalEventChunk*>(measure.GetChunk(0));
    ASSERT_NE(grace, nullptr);
    EXPECT_TRUE(grace->IsGrace());
    EXPECT_EQ(onsets(), graceFirst);

    f.Run([&](COperationTransaction* t) { grace->SetGraceWithUndo(t, false); });
    // The event at 0x1000 now plays a quarter of its own before the other two.
    const std::vector<int32_t> quarterFirst = onsets();
    // With the flag off, the chord at 0x1000 sounds from 0 to 43008, so the next two events start
    // at 43008 and 86016.
    EXPECT_EQ(quarterFirst,
              (std::vector<int32_t>{CDurationChunk::kQuarterDuration, 2 * CDurationChunk::kQuarterDuration}));
    ASSERT_EQ(f.history.Undo(), 1);
    EXPECT_EQ(onsets(), graceFirst);
    ASSERT_EQ(f.history.Redo(), 1);
    EXPECT_EQ(onsets(), quarterFirst);
}

// ---- Deleting a measure
// ---------------------------------------------------------------------------------------

TEST(MeasureDelete, KeySignatureGoesOnToTheNextMeasure) {
    EditFixture f(3);
    f.Measure(0)->SetKeySignature(nullptr, 2, CKeySignatureChunk::kSharps, false);
    // Moves each parameter off its present value, except the line count, so a measure rebuilt with
    // default parameters would differ from the deleted one.
    for (int index = 0; index < CMeasure::ParamCount; ++index)
        f.Measure(0)->SetParamDirect(index, f.Measure(0)->GetParam(index) +
                                                (index == CMeasure::ParamLineCount ? 0 : 7));
    tagRecogRect rect;
    rect.Set(0, 10, 20, 300, 80);
    f.Measure(0)->SetRecognitionRectDirect(rect);
    const std::string before = f.Dump();

    f.Run([&](COperationTransaction* t) { EXPECT_TRUE(f.Measure(0)->DeleteWithUndo(t)); });
    // Deletion leaves the column in place with an empty slot. The other measures keep their
    // indices, so Measure(1) below is still the one that followed.
    EXPECT_EQ(f.Measure(0), nullptr);
    const CKeySignatureChunk* key = f.Measure(1)->GetKeySignature();
    ASSERT_NE(key, nullptr);
    // The signature must now count measure 1 as its first measure; otherwise it would still hang
    // on the deleted one. Measure 2 has none of its own and has to answer the very same object.
    EXPECT_TRUE(key->IsFirstMeasure(f.Measure(1)));
    EXPECT_EQ(key->GetCount(), 2);
    EXPECT_EQ(key->GetKind(), CKeySignatureChunk::kSharps);
    EXPECT_EQ(f.Measure(2)->GetKeySignature(), key);
    f.ExpectRoundTrip(before, f.Dump());
}

TEST(MeasureDelete, UndoOfEmptyingKeepsTheOrderOfChunksAtOnePosition) {
    EditFixture f(1);
    // A clef, a chord and a second chord at the start of the measure, in this order in the list.
    AddClef(*f.Measure(0), 900, 0, CClefChunk::KindBass);
    // Both chords share position 0 with the clef, so sorting by position can't tell the three
    // apart. Undo has to bring them back as clef, 901, 902, with 903 after them.
    AddChordEvent(*f.Measure(0), 901, 0, 80);
    AddChordEvent(*f.Measure(0), 902, 0, 90);
    AddChordEvent(*f.Measure(0), 903, 0x4000, 100);
    const std::string before = f.Dump();
    f.Run([&](COperationTransaction* t) { EXPECT_TRUE(f.Measure(0)->ClearContents(t, true)); });
    EXPECT_EQ(f.Measure(0)->GetChunkCount(), 0);
    f.ExpectRoundTrip(before, f.Dump());
}

TEST(MeasureDelete, ClefChangeGoesOnToTheNextMeasure) {
    EditFixture f(2);
    AddClef(*f.Measure(0), 900, 0, CClefChunk::KindTreble);
    AddClef(*f.Measure(0), 901, 0x4000, CClefChunk::KindBass);
    // Makes sure that the later of the two clefs is in force at the barline before the deletion.
    // That one, the bass, has to survive, not the treble from position 0.
    ASSERT_EQ(f.Measure(1)->GetStartClef()->GetKind(), CClefChunk::KindBass);
    const std::string before = f.Dump();

    f.Run([&](COperationTransaction* t) { EXPECT_TRUE(f.Measure(0)->DeleteWithUndo(t)); });
    const CClefChunk* clef = f.Measure(1)->GetClefAt(0);
    ASSERT_NE(clef, nullptr);
    // GetClefAt also answers a clef that an earlier measure put in force. Only the owner and
    // position 0 show that measure 1 now has a clef of its own.
    EXPECT_EQ(clef->GetMeasure(), f.Measure(1));
    EXPECT_EQ(clef->GetPosition(), 0);
    EXPECT_EQ(clef->GetKind(), CClefChunk::KindBass);
    const std::string after = f.Dump();
    f.ExpectRoundTrip(before, after);
}

TEST(MeasureDelete, RepeatLastMeasureEmptiesShowsAndFlags) {
    EditFixture f(1);
    AddTempoMark(*f.Measure(0), 900, 0x1000, 90);
    // Hidden beforehand, so that the check for visibility below can only pass if the edit itself
    // shows the measure.
    f.Measure(0)->SetVisibleDirect(false);
    const std::string before = f.Dump();
    f.Run([&](COperationTransaction* t) { f.Measure(0)->MakeRepeatLastMeasure(t); });
    EXPECT_EQ(f.Measure(0)->GetChunkCount(), 0);
    EXPECT_TRUE(f.Measure(0)->IsVisible());
    EXPECT_TRUE(f.Measure(0)->IsRepeatLast());
    f.ExpectRoundTrip(before, f.Dump());
}

// ---- Splitting and joining
// ------------------------------------------------------------------------------------

TEST(MeasureSplitJoin, SplitAtHalfSpreadsBothParts) {
    EditFixture f(2);
    CSystem* column = f.document.Grid()->GetSystem(0);
    // Without leading and trailing widths the whole column width counts as content. The split
    // point 5334 is then exactly half of 10668, which keeps the expected positions round.
    column->SetLeadingWidth(0);
    column->SetTrailingWidth(0);
    ASSERT_EQ(column->GetLaidOutWidth(), 10668);
    CMeasureChunk* right = AddTagged(*f.Measure(0), MakeTag("text"), 900, 0x6000);
    CMeasureChunk* left = AddTagged(*f.Measure(0), MakeTag("text"), 901, 0x2000);
    tagRecogRect rect;
    rect.Set(0, 100, 40, 500, 90);
    f.Measure(0)->SetRecognitionRectDirect(rect);
    f.Measure(1)->SetRecognitionRectDirect(rect);
    const std::string before = f.Dump();

    f.Run([&](COperationTransaction* t) { EXPECT_TRUE(f.Measure(0)->SplitAt(5334, f.Measure(1), t)); });
    // Each half is stretched over a full measure. The right chunk was (0x6000 - 0x4000) = 0x2000
    // past the split and doubles to 0x4000; the left one goes from 0x2000 to 0x4000 in its own
    // measure.
    EXPECT_EQ(right->GetMeasure(), f.Measure(1));
    EXPECT_EQ(right->GetPosition(), 0x4000);
    EXPECT_EQ(left->GetMeasure(), f.Measure(0));
    EXPECT_EQ(left->GetPosition(), 0x4000);
    // The rectangle runs from 100 to 500, so the split at half falls on 100 + 400 / 2 = 300. That
    // becomes the right edge of the first measure and the left edge of the second.
    EXPECT_EQ(f.Measure(0)->GetRecognitionRect().right, 300);
    EXPECT_EQ(f.Measure(1)->GetRecognitionRect().left, 300);
    EXPECT_EQ(f.Measure(1)->GetRecognitionRect().right, 500);
    f.ExpectRoundTrip(before, f.Dump());

    // A column without content width is refused and nothing is recorded.
    column->SetLaidOutWidth(0);
    // Counting the groups before and after shows that a refused split leaves no empty undo step
    // for the user to run into.
    const int groups = f.history.CountUndoable();
    f.Run([&](COperationTransaction* t) { EXPECT_FALSE(f.Measure(0)->SplitAt(10, f.Measure(1), t)); });
    EXPECT_EQ(f.history.CountUndoable(), groups);
}

TEST(MeasureSplitJoin, SplitLeavesARectangleWithoutPageAlone) {
    EditFixture f(2);
    // A rectangle left as constructed has page -1, meaning no place on a recognised page.
    // Splitting must not make up a page or divide its coordinates.
    tagRecogRect none;
    f.Measure(0)->SetRecognitionRectDirect(none);
    f.Run([&](COperationTransaction* t) { f.Measure(0)->SplitAt(3000, f.Measure(1), t); });
    EXPECT_EQ(f.Measure(0)->GetRecognitionRect().page, -1);
    EXPECT_EQ(f.Measure(1)->GetRecognitionRect().page, -1);
}

TEST(MeasureSplitJoin, AbsorbPlacesBothPartsSideBySide) {
    struct Case {
        // Two rules are crossed here: the rectangles join only when both lie on the same real
        // page, and the joined measure repeats the last one only if both halves did. In the second
        // row page 0 meets page 1, so the result has page -1, and a single repeat flag is lost.
        int firstPage, secondPage;
        bool firstRepeat, secondRepeat;
        int joinedPage;
        bool joinedRepeat;
    };
    // A rectangle without a page (-1) never joins one with a page.
    for (const Case& c : std::vector<Case>{{0, 0, true, true, 0, true},
                                           {0, 1, true, false, -1, false},
                                           {-1, -1, false, true, -1, false},
                                           {-1, 0, false, false, -1, false}}) {
        EditFixture f(2);
        CMeasureChunk* own = AddTagged(*f.Measure(0), MakeTag("text"), 900, 0x4000);
        CMeasureChunk* theirs = AddTagged(*f.Measure(1), MakeTag("text"), 901, 0x4000);
        tagRecogRect first;
        first.Set(c.firstPage, 100, 40, 300, 90);
        tagRecogRect second;
        second.Set(c.secondPage, 300, 30, 500, 95);
        f.Measure(0)->SetRecognitionRectDirect(first);
        f.Measure(1)->SetRecognitionRectDirect(second);
        f.Measure(0)->SetRepeatLast(c.firstRepeat);
        f.Measure(1)->SetRepeatLast(c.secondRepeat);
        const std::string before = f.Dump();

        f.Run([&](COperationTransaction* t) { f.Measure(0)->Absorb(f.Measure(1), t, false); });
        // Each measure shrinks to half of the joined one. The middle of the first, 0x4000, becomes
        // 0x2000, and the middle of the second becomes 0x4000 + 0x2000 = 0x6000.
        EXPECT_EQ(own->GetPosition(), 0x2000);
        EXPECT_EQ(theirs->GetMeasure(), f.Measure(0));
        EXPECT_EQ(theirs->GetPosition(), 0x6000);
        EXPECT_EQ(f.Measure(0)->IsRepeatLast(), c.joinedRepeat);
        const tagRecogRect joined = f.Measure(0)->GetRecognitionRect();
        EXPECT_EQ(joined.page, c.joinedPage);
        // The joined rectangle encloses both: left 100 and right 500 come from opposite measures,
        // while top 30 and bottom 95 are the second one's, which reaches further both ways.
        // Without a page the edges mean nothing and are not looked at.
        if (c.joinedPage >= 0) {
            EXPECT_EQ(joined.left, 100);
            EXPECT_EQ(joined.top, 30);
            EXPECT_EQ(joined.right, 500);
            EXPECT_EQ(joined.bottom, 95);
        }
        const std::string after = f.Dump();
        f.ExpectRoundTrip(before, after);
    }
}

// ---- Deleting chunks
// ------------------------------------------------------------------------------------------

TEST(MeasureDeleteChunks, RangeOfATagAndMarkersOnlyWhenForced) {
    EditFixture f(1);
    CTempoMarkChunk* kept = AddTempoMark(*f.Measure(0), 900, 0x1000, 100);
    AddTempoMark(*f.Measure(0), 901, 0x3000, 100);
    AddTempoMark(*f.Measure(0), 902, 0x5000, 100);
    // The marker stands between the tempo marks at 0x3000 and 0x5000, so its position is inside
    // the range deleted first and only its tag keeps it.
    auto* marker = new CLongChunkEnd(MakeTag("slu["), 903);
    marker->SetMeasurePosition(0x3800);
    f.Measure(0)->AddChunk(marker);
    const std::string before = f.Dump();

    f.Run([&](COperationTransaction* t) {
        f.Measure(0)->DeleteChunksInRange(t, CTempoMarkChunk::kTag, 0x2000, 0x5000, false, false);
    });
    // The marks at 0x3000 and 0x5000 are gone, so the end of the range counts as inside it. The
    // mark at 0x1000 lies before the range, and the marker has another tag.
    ASSERT_EQ(f.Measure(0)->GetChunkCount(), 2);
    EXPECT_EQ(f.Measure(0)->GetChunk(0), kept);
    EXPECT_EQ(f.Measure(0)->GetChunk(1), marker);
    f.ExpectRoundTrip(before, f.Dump());

    // Any tag: the marker in the range stays unless forced.
    f.Run([&](COperationTransaction* t) {
        // Tag 0 stands for any tag, and a range with equal ends covers that one position. The
        // round trip above has left all four chunks in the measure again.
        f.Measure(0)->DeleteChunksInRange(t, 0, 0x3800, 0x3800, false, false);
    });
    EXPECT_EQ(f.Measure(0)->FindChunkById(903), marker);
    // Forced, it goes too.
    f.Run([&](COperationTransaction* t) {
        f.Measure(0)->DeleteChunksInRange(t, 0, 0x3800, 0x3800, true, false);
    });
    EXPECT_EQ(f.Measure(0)->FindChunkById(903), nullptr);
    EXPECT_EQ(f.Measure(0)->FindChunkById(900), kept);
}

TEST(MeasureDeleteChunks, HiddenTempoMarksVoicesAndEmptyEvents) {
    EditFixture f(1);
    // One hidden and one shown mark of the same speed: only the last argument can decide which of
    // them goes.
    AddTempoMark(*f.Measure(0), 900, 0x1000, 100, false);
    CTempoMarkChunk* shown = AddTempoMark(*f.Measure(0), 901, 0x2000, 100, true);
    CVerticalEventChunk* event = AddChordEvent(*f.Measure(0), 50, 0x4000, 85);
    auto* empty = new CVerticalEventChunk(51);
    empty->SetMeasurePosition(0x6000);
    f.Measure(0)->AddChunk(empty);
    const std::string before = f.Dump();

    f.Run([&](COperationTransaction* t) {
        // Both deletions share one undo group, so a single undo has to bring back the hidden mark,
        // the chord of voice 0 and both events.
        EXPECT_TRUE(f.Measure(0)->DeleteHiddenTempoMarks(t));
        f.Measure(0)->DeleteVoice(t, 0);
    });
    // The emptied event and the event that was empty already are deleted.
    ASSERT_EQ(f.Measure(0)->GetChunkCount(), 1);
    EXPECT_EQ(f.Measure(0)->GetChunk(0), shown);
    (void)event;
    (void)empty;
    const std::string after = f.Dump();
    f.ExpectRoundTrip(before, after);

    // Without undo: the empty events leave the measure and are listed.
    auto* left = new CVerticalEventChunk(52);
    // After the round trip the measure holds four chunks again: two tempo marks, the event with
    // its chord and the empty one. This makes five, two of them empty events.
    left->SetMeasurePosition(0x7000);
    f.Measure(0)->AddChunk(left);
    RemovedObjectList removed;
    f.Measure(0)->DropEmptyVerticals(&removed);
    // Five chunks less the two empty events leave three. The list names both, the one restored by
    // undo and the one just added.
    EXPECT_EQ(f.Measure(0)->GetChunkCount(), 3);
    EXPECT_EQ(removed.size(), 2u);
}

// ---- Clefs over a range
// ---------------------------------------------------------------------------------------

TEST(MeasureClefRange, KindInForceInsertsNothing) {
    EditFixture f(3);
    AddClef(*f.Measure(0), 900, 0, CClefChunk::KindTreble);
    f.Run([&](COperationTransaction* t) {
        // The treble clef of measure 0 is still in force here, so a second one would change
        // nothing. The edit answers null, and with nothing recorded there is nothing to undo.
        EXPECT_EQ(f.Measure(1)->SetClefRange(t, CClefChunk::KindTreble, -1, -1), nullptr);
    });
    EXPECT_FALSE(f.history.CanUndo());
}

TEST(MeasureClefRange, BassInsideATrebleMeasure) {
    EditFixture f(2);
    AddClef(*f.Measure(0), 900, 0, CClefChunk::KindTreble);
    const std::string before = f.Dump();
    CClefChunk* bass = nullptr;
    f.Run([&](COperationTransaction* t) {
        bass = f.Measure(0)->SetClefRange(t, CClefChunk::KindBass, 0x2000, 0x6000);
    });
    ASSERT_NE(bass, nullptr);
    EXPECT_EQ(bass->GetPosition(), 0x2000);
    EXPECT_EQ(bass->GetKind(), CClefChunk::KindBass);
    // The edit must also write the clef that ends the range. Without a treble at 0x6000 the bass
    // would stay in force to the end of the measure and on into measure 1, whose start clef is
    // checked below.
    const CClefChunk* back = f.Measure(0)->GetClefAt(0x6000);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetPosition(), 0x6000);
    EXPECT_EQ(back->GetKind(), CClefChunk::KindTreble);
    EXPECT_EQ(f.Measure(1)->GetStartClef()->GetKind(), CClefChunk::KindTreble);
    const std::string after = f.Dump();
    f.ExpectRoundTrip(before, after);
}

// ---- Rests at a time
// ------------------------------------------------------------------------------------------

TEST(MeasureInsertAtTime, ValueBitsGiveNoteValueAndDots) {
    // The highest set bit gives the note value and the set bits directly below it give the dots:
    // 0x180 is the half's 0x100 plus 0x80, so one dot, and 0x1C0 adds 0x40 for a second. The value
    // number falls as the bit rises: bit 10 gives 1 and bit 2 gives 9. No bits at all mean a plain
    // quarter.
    struct Case {
        uint32_t bits;
        int noteValue, dots;
    };
    for (const Case& c : std::vector<Case>{{0x180, CDurationChunk::kHalf, 1},
                                           {0, CDurationChunk::kQuarter, 0},
                                           {0x400, 1, 0},
                                           {0x200, CDurationChunk::kWhole, 0},
                                           {0x4, 9, 0},
                                           {0x1C0, CDurationChunk::kHalf, 2}}) {
        int noteValue = 0;
        int dots = 0;
        CMeasure::DecodeValueBits(c.bits, noteValue, dots);
        EXPECT_EQ(noteValue, c.noteValue) << c.bits;
        EXPECT_EQ(dots, c.dots) << c.bits;
    }
}

TEST(MeasureInsertAtTime, DefaultRestAndTakenVoice) {
    EditFixture f(1);
    const std::string before = f.Dump();
    CRestChunk* rest = nullptr;
    f.Run([&](COperationTransaction* t) { rest = f.Measure(0)->InsertDefaultRest(t); });
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->GetNoteValue(), CDurationChunk::kWhole);
    EXPECT_EQ(rest->GetVoice(), 0);
    CVerticalEventChunk* event = rest->GetVerticalEvent();
    ASSERT_NE(event, nullptr);
    // The default rest is a whole rest, yet its event stands in the middle of the measure, both in
    // position (0x4000) and in time (86016, half of a 4/4 measure).
    EXPECT_EQ(event->GetPosition(), 0x4000);
    EXPECT_EQ(event->GetOnset(), 86016);
    const std::string after = f.Dump();

    // The voice is taken at that time now: nothing is inserted or recorded.
    const int groups = f.history.CountUndoable();
    f.Run(
        [&](COperationTransaction* t) { EXPECT_EQ(f.Measure(0)->InsertRestAt(t, 0.5, 0x100, 0), nullptr); });
    EXPECT_EQ(f.history.CountUndoable(), groups);
    // Another voice at the same time joins the event; a dotted half in voice 1.
    f.Run([&](COperationTransaction* t) {
        // Voices are refused one by one, not the whole time: voice 0 is taken at half the measure,
        // voice 1 is free and goes into the same event.
        CRestChunk* second = f.Measure(0)->InsertRestAt(t, 0.5, 0x180, 1);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->GetVerticalEvent(), event);
        EXPECT_EQ(second->GetNoteValue(), CDurationChunk::kHalf);
        EXPECT_EQ(second->GetDots(), 1);
    });
    // Takes back only the rest in voice 1. The default rest's group is then the newest one again,
    // as the round trip below needs.
    ASSERT_EQ(f.history.Undo(), 1);
    EXPECT_EQ(f.Dump(), after);
    f.ExpectRoundTrip(before, after);
}

// ---- Notes at a time
// ------------------------------------------------------------------------------------------

TEST(MeasureInsertAtTime, NoteJoinsOnlyAChordOfItsValue) {
    EditFixture f(1);
    const std::string before = f.Dump();
    CNoteChunk* head = nullptr;
    // A dotted half G4 at the middle of a 4/4 measure (treble clef), in a new event at the middle of the
    // content until the end of the edit spaces the column.
    f.Run([&](COperationTransaction* t) {
        head = f.Measure(0)->InsertNoteAt(t, 67, 0.5, 0x180, 0);
        ASSERT_NE(head, nullptr);
        // The position is checked before the edit ends, because the spacing at its end may move
        // the event. The onset checked later doesn't depend on the spacing.
        EXPECT_EQ(head->GetStem()->GetVerticalEvent()->GetPosition(), 0x4000);
    });
    ASSERT_NE(head, nullptr);
    auto* chord = dynamic_cast<CStemChunk*>(head->GetStem());
    ASSERT_NE(chord, nullptr);
    EXPECT_EQ(chord->GetNoteValue(), CDurationChunk::kHalf);
    EXPECT_EQ(chord->GetDots(), 1);
    EXPECT_EQ(chord->GetVoice(), 0);
    CVerticalEventChunk* event = chord->GetVerticalEvent();
    EXPECT_EQ(event->GetOnset(), 86016);
    // The last digit counts staff steps: F4 is 1 and G4 is 2 in this treble clef, and B4 further
    // down is 4. G4 needs no sign without a key signature.
    EXPECT_EQ(head->GetPositionWord(), 0x88002);
    EXPECT_EQ(head->GetAccidentalFlags(), CNoteChunk::kAccidentalNone);
    EXPECT_EQ(head->GetMidiPitch(false), 67);
    const std::string after = f.Dump();

    // A second head of the same value joins the chord.
    f.Run([&](COperationTransaction* t) {
        CNoteChunk* second = f.Measure(0)->InsertNoteAt(t, 72, 0.5, 0x180, 0);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->GetStem(), chord);
        EXPECT_EQ(chord->GetNoteCount(), 2);
        EXPECT_EQ(second->GetMidiPitch(false), 72);
    });
    // Another value, or a rest, in that voice at that time is refused and records nothing.
    const int groups = f.history.CountUndoable();
    const std::string joined = f.Dump();
    f.Run([&](COperationTransaction* t) {
        // The chord there is a dotted half (0x180). Neither 0x100 nor 0x140 is that value, and a
        // chord has only one value for all its heads, so the new head can't join. The rest fails
        // because the voice already sounds.
        EXPECT_EQ(f.Measure(0)->InsertNoteAt(t, 60, 0.5, 0x100, 0), nullptr);
        EXPECT_EQ(f.Measure(0)->InsertNoteAt(t, 60, 0.5, 0x100 | 0x40, 0), nullptr);
        EXPECT_EQ(f.Measure(0)->InsertRestAt(t, 0.5, 0x100, 0), nullptr);
    });
    EXPECT_EQ(f.history.CountUndoable(), groups);
    EXPECT_EQ(f.Dump(), joined);
    // Without value bits a quarter; voice 1 at the same time shares the event.
    f.Run([&](COperationTransaction* t) {
        CNoteChunk* quarter = f.Measure(0)->InsertNoteAt(t, 60, 0.5, 0, 1);
        ASSERT_NE(quarter, nullptr);
        EXPECT_EQ(quarter->GetNoteValue(), CDurationChunk::kQuarter);
        EXPECT_EQ(quarter->GetNoteDots(), 0);
        EXPECT_EQ(quarter->GetStem()->GetVerticalEvent(), event);
    });
    // Ends with the quarter of voice 1 undone. The next undo therefore takes away the second head,
    // and the one after it the first note.
    f.ExpectRoundTrip(joined, f.Dump());
    // Undoing the second head and the first gives the earlier grids back.
    ASSERT_EQ(f.history.Undo(), 1);
    // The refused insertions left no groups of their own, so the group below the quarter is the
    // one of the second head.
    EXPECT_EQ(f.Dump(), after);
    ASSERT_EQ(f.history.Undo(), 1);
    EXPECT_EQ(f.Dump(), before);
}

TEST(MeasureInsertAtTime, NotesAreSpelledInTheKeyAndTheAccidentalsInForce) {
    EditFixture f(1);
    CMeasure* measure = f.Measure(0);
    measure->SetKeySignature(nullptr, 2, CKeySignatureChunk::kSharps, false);
    CNoteChunk* fSharp = nullptr;
    CNoteChunk* natural = nullptr;
    f.Run([&](COperationTransaction* t) {
        // F sharp is in the key; F natural needs its natural sign.
        fSharp = measure->InsertNoteAt(t, 66, 0.0, 0, 0);
        // Runs in the same edit as the F sharp, so the spelling must already work while the
        // transaction is open.
        natural = measure->InsertNoteAt(t, 65, 0.25, 0, 0);
    });
    ASSERT_NE(fSharp, nullptr);
    ASSERT_NE(natural, nullptr);
    // F sharp and F natural both stand on staff step 1. The two sharps of the key already raise
    // the first, so it is written without a sign, and only the second carries one.
    EXPECT_EQ(fSharp->GetPositionWord(), 0x88001);
    EXPECT_EQ(fSharp->GetAccidentalFlags(), CNoteChunk::kAccidentalNone);
    EXPECT_EQ(natural->GetPositionWord(), 0x88001);
    EXPECT_EQ(natural->GetAccidentalFlags(), CNoteChunk::kNatural);
    EXPECT_EQ(natural->GetMidiPitch(false), 65);

    // A B flat written before a B natural: the later head keeps sounding B and takes a natural sign.
    EditFixture g(1);
    CMeasure* plain = g.Measure(0);
    CNoteChunk* b = nullptr;
    CNoteChunk* bFlat = nullptr;
    // The B goes in first, although it sounds later. It needs no sign while nothing stands before
    // it, which is what the later insertion changes.
    g.Run([&](COperationTransaction* t) { b = plain->InsertNoteAt(t, 71, 0.5, 0, 0); });
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetAccidentalFlags(), CNoteChunk::kAccidentalNone);
    const std::string before = g.Dump();
    g.Run([&](COperationTransaction* t) { bFlat = plain->InsertNoteAt(t, 70, 0.0, 0, 0); });
    ASSERT_NE(bFlat, nullptr);
    // Pitch 70 could be A sharp or B flat. Step 4 with a flat shows that it is written as B flat
    // here, on the same line as the B that follows.
    EXPECT_EQ(bFlat->GetPositionWord(), 0x88004);
    EXPECT_EQ(bFlat->GetAccidentalFlags(), CNoteChunk::kFlat);
    // The flat would hold to the end of the measure and lower the later B to 70. The insertion
    // therefore changes a head it did not insert, and one undo has to take back the new note and
    // this sign together.
    EXPECT_EQ(b->GetAccidentalFlags(), CNoteChunk::kNatural);
    plain->UpdatePitchContext();
    EXPECT_EQ(bFlat->GetMidiPitch(false), 70);
    EXPECT_EQ(b->GetMidiPitch(false), 71);
    g.ExpectRoundTrip(before, g.Dump());
}

// ---- Velocities and tempo marks
// ---------------------------------------------------------------------------------

TEST(MeasureSpread, VelocitiesMoveTowardsTheMiddle) {
    EditFixture f(1);
    CVerticalEventChunk* soft = AddChordEvent(*f.Measure(0), 50, 0x2000, 40);
    CVerticalEventChunk* loud = AddChordEvent(*f.Measure(0), 51, 0x5000, 100);
    // None of these factors lies strictly between 0 and 1, and each is refused: the edit answers
    // false and the velocities stay as they were.
    for (double factor : {0.0, 1.0, -0.5}) {
        f.Run([&](COperationTransaction* t) { EXPECT_FALSE(f.Measure(0)->SpreadVelocities(t, factor)); });
        EXPECT_EQ(soft->GetAverageVelocity(), 40);
    }
    f.Run([&](COperationTransaction* t) { EXPECT_TRUE(f.Measure(0)->SpreadVelocities(t, 0.5)); });
    // Half-way towards 70 would be 55 and 85, but the louder one is expected at 86: it falls by 14
    // while the softer rises by 15. The tempo marks below show the same pattern, so rounding has
    // to be kept when this arithmetic is touched.
    EXPECT_EQ(soft->GetAverageVelocity(), 55);
    EXPECT_EQ(loud->GetAverageVelocity(), 86);
    f.history.Undo();
    EXPECT_EQ(soft->GetAverageVelocity(), 40);
    EXPECT_EQ(loud->GetAverageVelocity(), 100);

    f.Run([&](COperationTransaction* t) { EXPECT_TRUE(f.Measure(0)->ResetVelocities(t)); });
    // A reset ignores the earlier values: both chords go to 85, whatever they were.
    EXPECT_EQ(soft->GetAverageVelocity(), 85);
    EXPECT_EQ(loud->GetAverageVelocity(), 85);
}

TEST(MeasureSpread, TempoMarksMoveTowardsTheMiddle) {
    EditFixture f(1);
    CTempoMarkChunk* slow = AddTempoMark(*f.Measure(0), 900, 0x1000, 60);
    CTempoMarkChunk* fast = AddTempoMark(*f.Measure(0), 901, 0x4000, 120);
    for (double factor : {0.0, 1.0}) {
        f.Run([&](COperationTransaction* t) { EXPECT_FALSE(f.Measure(0)->SpreadTempoMarks(t, factor)); });
        EXPECT_EQ(BeatsPerMinute(slow), 60);
    }
    f.Run([&](COperationTransaction* t) { EXPECT_TRUE(f.Measure(0)->SpreadTempoMarks(t, 0.5)); });
    // 60 rises by 15 and 120 falls by 14, with the middle at 90. As with the velocities, the two
    // steps differ by one.
    EXPECT_EQ(BeatsPerMinute(slow), 75);
    EXPECT_EQ(BeatsPerMinute(fast), 106);
    f.history.Undo();
    EXPECT_EQ(BeatsPerMinute(slow), 60);
    EXPECT_EQ(BeatsPerMinute(fast), 120);
}

// ---- Beams
// ----------------------------------------------------------------------------------------------------

namespace {

// The measure's meter, set without a history.
void SetMeter(EditFixture& f, int column, int32_t numerator, int32_t denominator) {
    // With no history behind it, this transaction changes the document but records nothing. An
    // Undo() in a test then reaches the tested edit and not the meter.
    COperationTransaction direct(&f.document, nullptr, &f.document.counter);
    ASSERT_NE(f.document.Grid()->GetSystem(column)->SetTimeSignature(&direct, numerator, denominator),
              nullptr);
}

// Chords of voice 0 of the given values (valueBits) one after the other from the start of the measure,
// each step a fraction of the measure; inserted without a history.
std::vector<CDurationChunk*> AddChords(EditFixture& f, CMeasure* measure,
                                       const std::vector<std::pair<uint32_t, double>>& values) {
    // The direct transaction keeps these chords out of the history. The tests can dump the grid
    // afterwards and expect one undo to bring back exactly that state.
    COperationTransaction direct(&f.document, nullptr, &f.document.counter);
    std::vector<CDurationChunk*> chords;
    double fraction = 0.0;
    for (auto [bits, step] : values) {
        CNoteChunk* head = measure->InsertNoteAt(&direct, 72, fraction, bits, 0);
        EXPECT_NE(head, nullptr) << fraction;
        // A refused insertion reports itself and adds nothing to the result, so the list can be
        // shorter than the input. Callers compare the sizes before they index into it.
        if (head)
            chords.push_back(head->GetStem());
        fraction += step;
    }
    return chords;
}

// The number of chords in each beam of the staff, in the staff's order.
std::vector<int> BeamSizes(const CStaff& staff) {
    std::vector<int> sizes;
    // The staff's list holds long symbols of several kinds, tuplets among them, so anything that
    // is not a beam is passed over.
    for (int i = 0; i < staff.GetLongChunkCount(); ++i) {
        if (const auto* beam = dynamic_cast<const CBeamChunkData*>(staff.GetLongChunk(i)))
            sizes.push_back(beam->GetStemCount());
    }
    return sizes;
}

// These are the value bits that InsertNoteAt takes. Each is half the next longer value, so a
// dotted quarter would be both together, 0xC0.
constexpr uint32_t kEighthBits = 0x40;
constexpr uint32_t kQuarterBits = 0x80;

} // namespace

TEST(MeasureBeams, BeatGroupsOfTheMeter) {
    struct Case {
        int32_t numerator, denominator;
        std::vector<std::pair<uint32_t, double>> chords;
        std::vector<int> beams;
    };
    const std::vector<Case> cases = {
        // Six eighths in 6/8: two beams of three.
        {6, 8, std::vector<std::pair<uint32_t, double>>(6, {kEighthBits, 1.0 / 6}), {3, 3}},
        // Eight eighths in 4/4: four beams of two.
        {4, 4, std::vector<std::pair<uint32_t, double>>(8, {kEighthBits, 1.0 / 8}), {2, 2, 2, 2}},
        // A quarter closes its group and stays unbeamed; the eighths around it are left alone.
        {6,
         8,
         {{kEighthBits, 1.0 / 6},
          {kQuarterBits, 2.0 / 6},
          {kEighthBits, 1.0 / 6},
          {kEighthBits, 1.0 / 6},
          {kEighthBits, 1.0 / 6}},
         {3}},
    };
    for (const Case& c : cases) {
        EditFixture f(1);
        SetMeter(f, 0, c.numerator, c.denominator);
        const std::vector<CDurationChunk*> chords = AddChords(f, f.Measure(0), c.chords);
        ASSERT_EQ(chords.size(), c.chords.size());
        const std::string before = f.Dump();
        f.Run([&](COperationTransaction* t) { f.Measure(0)->BeamAllVoices(t); });
        const CStaff& staff = *f.Measure(0)->GetStaff();
        EXPECT_EQ(BeamSizes(staff), c.beams) << c.numerator << '/' << c.denominator;
        for (const CDurationChunk* chord : chords) {
            // A smaller note value number is a longer note, so this picks quarters and longer,
            // which have no flags for a beam to replace. In the third case the group of the first
            // three eighths holds one eighth and the quarter, which leaves the eighth nothing to
            // be beamed with.
            if (chord->GetNoteValue() <= CDurationChunk::kQuarter) {
                EXPECT_FALSE(chord->IsBeamed());
            }
        }
        f.ExpectRoundTrip(before, f.Dump());
    }
}

TEST(MeasureBeams, GroupsPassOverBeamedChordsAndNeedTwoChords) {
    EditFixture f(1);
    const std::vector<CDurationChunk*> chords =
        AddChords(f, f.Measure(0), std::vector<std::pair<uint32_t, double>>(4, {kEighthBits, 1.0 / 8}));
    ASSERT_EQ(chords.size(), 4u);
    f.Run([&](COperationTransaction* t) {
        // A beam needs at least two chords, so a single one gives null and no beam is left in the
        // staff.
        EXPECT_EQ(f.Measure(0)->BeamChords(t, {chords[0]}), nullptr);
        ASSERT_NE(f.Measure(0)->BeamChords(t, {chords[1], chords[2]}), nullptr);
        // The beamed chords are passed over; the two others form one beam.
        f.Measure(0)->BeamGroups(t, chords);
    });
    // Two beams of two: chords 1 and 2 keep the one they had, and chords 0 and 3 share the new
    // one, which reaches across it.
    EXPECT_EQ(BeamSizes(*f.Measure(0)->GetStaff()), (std::vector<int>{2, 2}));
    EXPECT_EQ(chords[0]->GetBeam(), chords[3]->GetBeam());
}

TEST(MeasureBeams, BrokenBeamsGoAndRebeamFormsTheBeatGroups) {
    EditFixture f(1);
    const std::vector<CDurationChunk*> chords =
        AddChords(f, f.Measure(0), std::vector<std::pair<uint32_t, double>>(4, {kEighthBits, 1.0 / 8}));
    ASSERT_EQ(chords.size(), 4u);
    {
        // A beam left with one chord, as a deleted chord leaves it.
        COperationTransaction direct(&f.document, nullptr, &f.document.counter);
        // Chords 0 and 2 belong to different beats. If the broken beam survived, or were merely
        // filled up again, the groups checked below would not be {0, 1} and {2, 3}.
        CBeamChunkData* beam = f.Measure(0)->BeamChords(&direct, {chords[0], chords[2]});
        ASSERT_NE(beam, nullptr);
        beam->DeassociateWithUndo(&direct, chords[2]);
        ASSERT_EQ(beam->GetStemCount(), 1);
    }
    const std::string before = f.Dump();
    f.Run([&](COperationTransaction* t) { f.Measure(0)->Rebeam(t); });
    // No beam of one chord is in the list any more. The four eighths fill two beats of the 4/4
    // measure, two to a beat.
    EXPECT_EQ(BeamSizes(*f.Measure(0)->GetStaff()), (std::vector<int>{2, 2}));
    EXPECT_EQ(chords[0]->GetBeam(), chords[1]->GetBeam());
    EXPECT_EQ(chords[2]->GetBeam(), chords[3]->GetBeam());
    f.ExpectRoundTrip(before, f.Dump());
}

TEST(MeasureBeams, CopiedFromAnotherMeasureByOnsets) {
    EditFixture f(2);
    const auto eighths = std::vector<std::pair<uint32_t, double>>(8, {kEighthBits, 1.0 / 8});
    const std::vector<CDurationChunk*> model = AddChords(f, f.Measure(0), eighths);
    const std::vector<CDurationChunk*> target = AddChords(f, f.Measure(1), eighths);
    ASSERT_EQ(model.size(), 8u);
    ASSERT_EQ(target.size(), 8u);
    {
        COperationTransaction direct(&f.document, nullptr, &f.document.counter);
        // A beam of four and an off-beat beam of two are both groupings that beaming by beats
        // would not make. Finding them in the other measure shows that they were copied.
        ASSERT_NE(f.Measure(0)->BeamChords(&direct, {model[0], model[1], model[2], model[3]}), nullptr);
        ASSERT_NE(f.Measure(0)->BeamChords(&direct, {model[5], model[6]}), nullptr);
    }
    const std::string before = f.Dump();
    f.Run([&](COperationTransaction* t) { f.Measure(1)->CopyBeamsFrom(t, *f.Measure(0)); });
    ASSERT_NE(target[0]->GetBeam(), nullptr);
    EXPECT_EQ(target[0]->GetBeam()->GetStems(),
              (std::vector<CDurationChunk*>{target[0], target[1], target[2], target[3]}));
    // Chords 4 and 7 are unbeamed in the model and must stay so, even though beaming by beats
    // would have given them partners.
    EXPECT_FALSE(target[4]->IsBeamed());
    ASSERT_NE(target[5]->GetBeam(), nullptr);
    EXPECT_EQ(target[5]->GetBeam()->GetStemCount(), 2);
    EXPECT_EQ(target[5]->GetBeam(), target[6]->GetBeam());
    EXPECT_FALSE(target[7]->IsBeamed());
    f.ExpectRoundTrip(before, f.Dump());
}

// ---- Joining and splitting selected vertical events
// ---------------------------------------------------------------

namespace {

// A chord of one head in the voice slot of the event, selected when asked.
CStemChunk* AddVoiceChord(CVerticalEventChunk* event, int32_t id, int32_t voice, bool selected) {
    // The head takes the id after the chord's, so callers leave a gap between chords. Chord and
    // head are handed on to the event, and the pointer returned doesn't own anything.
    auto* chord = new CStemChunk(id, CDurationChunk::kEighth);
    EXPECT_TRUE(chord->AddNote(new CNoteChunk(id + 1, 0x88004)));
    EXPECT_TRUE(event->TakeVoiceChunk(chord, voice));
    if (selected)
        chord->Select();
    return chord;
}

CVerticalEventChunk* AddEvent(CMeasure& measure, int32_t id, int32_t position) {
    auto* event = new CVerticalEventChunk(id);
    event->SetMeasurePosition(position);
    EXPECT_TRUE(measure.AddChunk(event));
    return event;
}

} // namespace

TEST(MeasureVerticals, NoSelectionDoesNothingOneEventSplits) {
    EditFixture f(1);
    CMeasure& measure = *f.Measure(0);
    AddVoiceChord(AddEvent(measure, 100, 0x2000), 110, 0, false);
    CVerticalEventChunk* middle = AddEvent(measure, 200, 0x4000);
    CStemChunk* first = AddVoiceChord(middle, 210, 0, false);
    CStemChunk* second = AddVoiceChord(middle, 220, 1, false);
    AddVoiceChord(AddEvent(measure, 300, 0x6000), 310, 0, false);
    const std::string before = f.Dump();
    // Nothing is selected yet, so the grid must stay as it is and the history must not even get an
    // empty group.
    f.Run([&](COperationTransaction* t) { f.document.Grid()->SplitOrJoinSelectedVerticals(t); });
    EXPECT_EQ(f.Dump(), before);
    EXPECT_EQ(f.history.CountUndoable(), 0);

    first->Select();
    second->Select();
    f.Run([&](COperationTransaction* t) {
        f.document.Grid()->SplitOrJoinSelectedVerticals(t);
        // A third of the way towards each neighbour: 13653 and 19114; the voices go to 13653 and 16383 in
        // layout-voice order (until the end of the edit spaces the column), and the emptied event is
        // deleted.
        ASSERT_NE(first->GetVerticalEvent(), nullptr);
        ASSERT_NE(second->GetVerticalEvent(), nullptr);
        // In plain numbers the events stand at 8192, 16384 and 24576. A third of 8192 to each side
        // gives 13653 and 19114. The first voice takes the lower end, the second goes half of the
        // 5461 between them further, 13653 + 2730 = 16383.
        EXPECT_EQ(first->GetVerticalEvent()->GetPosition(), 13653);
        EXPECT_EQ(second->GetVerticalEvent()->GetPosition(), 16383);
    });
    ASSERT_NE(first->GetVerticalEvent(), nullptr);
    ASSERT_NE(second->GetVerticalEvent(), nullptr);
    EXPECT_LT(first->GetVerticalEvent()->GetPosition(), second->GetVerticalEvent()->GetPosition());
    // Two neighbours and one new event for each voice. The event they came from, id 200, has no
    // voice left and is gone.
    EXPECT_EQ(measure.CountVerticals(), 4);
    EXPECT_EQ(measure.FindChunkById(200), nullptr);
    f.ExpectRoundTrip(before, f.Dump());
}

TEST(MeasureVerticals, UnselectedVoicesStayWhenSplit) {
    EditFixture f(1);
    CMeasure& measure = *f.Measure(0);
    CVerticalEventChunk* event = AddEvent(measure, 200, 0x4000);
    CStemChunk* kept = AddVoiceChord(event, 210, 0, false);
    CStemChunk* moved = AddVoiceChord(event, 220, 1, true);
    f.Run([&](COperationTransaction* t) {
        measure.SplitSelectedVerticals(t);
        // No neighbours: the thirds towards 0 and 0x8000 are 10922 and 21845; the second of two entries
        // lands half-way (until the end of the edit spaces the column).
        ASSERT_NE(moved->GetVerticalEvent(), nullptr);
        // The voice that stays still counts as the first of the two entries, so the moved one gets
        // the second place: 10922 + (21845 - 10922) / 2 = 16383.
        EXPECT_EQ(moved->GetVerticalEvent()->GetPosition(), 16383);
    });
    EXPECT_EQ(kept->GetVerticalEvent(), event);
    ASSERT_NE(moved->GetVerticalEvent(), nullptr);
    EXPECT_NE(moved->GetVerticalEvent(), event);
}

TEST(MeasureVerticals, SelectedEventsJoinIntoTheFirst) {
    EditFixture f(1);
    CMeasure& measure = *f.Measure(0);
    CVerticalEventChunk* a = AddEvent(measure, 100, 0x2000);
    CStemChunk* first = AddVoiceChord(a, 110, 0, true);
    CStemChunk* second = AddVoiceChord(AddEvent(measure, 200, 0x2100), 210, 0, true);
    CStemChunk* third = AddVoiceChord(AddEvent(measure, 300, 0x2200), 310, 0, true);
    CStemChunk* apart = AddVoiceChord(AddEvent(measure, 400, 0x6000), 410, 0, false);
    const std::string before = f.Dump();
    f.Run([&](COperationTransaction* t) { f.document.Grid()->SplitOrJoinSelectedVerticals(t); });
    EXPECT_EQ(first->GetVerticalEvent(), a);
    EXPECT_EQ(second->GetVerticalEvent(), a);
    EXPECT_EQ(third->GetVerticalEvent(), a);
    // All three chords were in voice slot 0 of their own events. In the joined event they need
    // different slots, and the count shows that none has pushed another out.
    EXPECT_EQ(a->CountVoices(false), 3);
    EXPECT_NE(apart->GetVerticalEvent(), a);
    EXPECT_EQ(measure.CountVerticals(), 2);
    f.ExpectRoundTrip(before, f.Dump());
}

TEST(MeasureVerticals, JoiningIntoAFullEventOrAcrossABeamMovesNothing) {
    EditFixture f(1);
    CMeasure& measure = *f.Measure(0);
    CVerticalEventChunk* full = AddEvent(measure, 100, 0x2000);
    // Only the chord in voice 0 of the target is selected. The move is asked of the other event,
    // so this chord and the rest of the target must not be touched.
    for (int32_t voice = 0; voice < 3; ++voice)
        AddVoiceChord(full, 110 + 10 * voice, voice, voice == 0);
    CVerticalEventChunk* beamed = AddEvent(measure, 200, 0x2100);
    CStemChunk* fourth = AddVoiceChord(full, 140, 3, false);
    CStemChunk* partner = AddVoiceChord(beamed, 210, 0, true);
    {
        COperationTransaction direct(&f.document, nullptr, &f.document.counter);
        // The beam ties a chord of the target to the chord to be moved. Two chords under one beam
        // follow each other in time, so they can't end up in the same event.
        ASSERT_NE(measure.BeamChords(&direct, {fourth, partner}), nullptr);
    }
    // Four voices: the event takes nothing, and the selected chord keeps its layout voice.
    const uint8_t before = partner->GetLayoutVoice();
    partner->Select();
    f.Run([&](COperationTransaction* t) { beamed->MoveSelectedVoicesToWithUndo(t, full); });
    EXPECT_EQ(partner->GetVerticalEvent(), beamed);
    EXPECT_EQ(partner->GetLayoutVoice(), before);
    // An event has four voice slots, and a chord that finds none free must stay where it is, not
    // replace one.
    EXPECT_EQ(full->CountVoices(false), 4);
    // With a free slot, the chord beamed with a chord of the target stays but its layout voice rises by 4.
    CDurationChunk* freed = full->GetVoiceChunk(1);
    // Deletes a chord of the target directly to free a slot. From here only the beam can still
    // hold the partner back, which separates the two reasons for a refusal.
    COperationTransaction direct(&f.document, nullptr, &f.document.counter);
    freed->DeleteWithUndo(&direct, 0);
    const uint8_t layout = partner->GetLayoutVoice();
    partner->Select();
    f.Run([&](COperationTransaction* t) { beamed->MoveSelectedVoicesToWithUndo(t, full); });
    EXPECT_EQ(partner->GetVerticalEvent(), beamed);
    // The rise by 4 is counted from the value read just before the move. The chord is also
    // deselected, though it did not change its event.
    EXPECT_EQ(partner->GetLayoutVoice(), layout + 4);
    EXPECT_FALSE(partner->IsSelected());
}

// ---- Column passes: time signatures reset, clef changes carried
// ---------------------------------------------------

TEST(ColumnPasses, ResetTimeSignaturesLeavesOneAtTheStart) {
    {
        // No time signature at the start: the default one goes there and the later one goes.
        EditFixture f(4);
        SetMeter(f, 2, 3, 4);
        const std::string before = f.Dump();
        f.Run([&](COperationTransaction* t) { f.document.Grid()->ResetTimeSignatures(t); });
        CSystemManager& grid = *f.document.Grid();
        ASSERT_TRUE(grid.GetSystem(0)->OwnsTimeSignature());
        const CTimeSignatureChunk* meter = grid.GetSystem(0)->GetTimeSignature();
        // The default time signature answers 4 and 0 here, not 4 and 4, so a caller can't count on
        // a denominator other than zero.
        EXPECT_EQ(meter->GetNumerator(), 4);
        EXPECT_EQ(meter->GetDenominator(), 0);
        for (int column = 1; column < 4; ++column) {
            EXPECT_FALSE(grid.GetSystem(column)->OwnsTimeSignature()) << column;
            // The later columns own no time signature but answer the same object as the first. The
            // 3/4 of column 2 must be gone for column 3 to get through to it as well.
            EXPECT_EQ(grid.GetSystem(column)->GetTimeSignature(), meter) << column;
        }
        f.ExpectRoundTrip(before, f.Dump());
    }
    {
        // The first column's own time signature stays as it is.
        EditFixture f(2);
        SetMeter(f, 0, 6, 8);
        SetMeter(f, 1, 2, 4);
        f.Run([&](COperationTransaction* t) { f.document.Grid()->ResetTimeSignatures(t); });
        const CTimeSignatureChunk* meter = f.document.Grid()->GetSystem(0)->GetTimeSignature();
        ASSERT_NE(meter, nullptr);
        EXPECT_EQ(meter->GetNumerator(), 6);
        EXPECT_EQ(meter->GetDenominator(), 8);
        // The 2/4 of the second column is gone, and the column now answers the 6/8 before it.
        EXPECT_EQ(f.document.Grid()->GetSystem(1)->GetTimeSignature(), meter);
    }
}

TEST(ColumnPasses, ClefChangeOfAnEmptyColumnIsCarriedToTheNextMeasure) {
    EditFixture f(3);
    AddClef(*f.Measure(1), 900, 0x4000, CClefChunk::KindBass);
    f.document.Grid()->GetSystem(1)->CarryClefChanges(&f.document.counter);
    const CClefChunk* carried = f.Measure(2)->GetClefAt(0);
    ASSERT_NE(carried, nullptr);
    // A clef merely in force would be owned by measure 1. The owner shows that measure 2 got a
    // clef of its own at position 0.
    EXPECT_EQ(carried->GetMeasure(), f.Measure(2));
    EXPECT_EQ(carried->GetKind(), CClefChunk::KindBass);
    EXPECT_EQ(f.Measure(2)->GetStartClef(), carried);
    // Done again, the next measure's own clef stays the only one at its start.
    const int chunks = f.Measure(2)->GetChunkCount();
    f.document.Grid()->GetSystem(1)->CarryClefChanges(&f.document.counter);
    // The carried clef is already at the start of measure 2, so a second pass must neither add
    // another nor stack one on top.
    EXPECT_EQ(f.Measure(2)->GetChunkCount(), chunks);

    // A column with music keeps its clef change to itself.
    EditFixture g(3);
    AddClef(*g.Measure(1), 900, 0x4000, CClefChunk::KindBass);
    AddChordEvent(*g.Measure(1), 901, 0x6000, 80);
    g.document.Grid()->GetSystem(1)->CarryClefChanges(&g.document.counter);
    const CClefChunk* inForce = g.Measure(2)->GetClefAt(0);
    ASSERT_NE(inForce, nullptr);
    // The bass is still in force in measure 2, but as the clef of an earlier measure. The owner is
    // compared here because GetClefAt answers either way.
    EXPECT_NE(inForce->GetMeasure(), g.Measure(2));
}

// ---- Undo keeps what insertions and beams made
// ------------------------------------------------------------------------

TEST(MeasureBeams, PiecesKeepTheirIdsThroughUndoAndRedo) {
    EditFixture f(2);
    const auto eighths = std::vector<std::pair<uint32_t, double>>(2, {kEighthBits, 1.0 / 8});
    std::vector<CDurationChunk*> chords = AddChords(f, f.Measure(0), eighths);
    const std::vector<CDurationChunk*> second = AddChords(f, f.Measure(1), eighths);
    chords.insert(chords.end(), second.begin(), second.end());
    ASSERT_EQ(chords.size(), 4u);
    CBeamChunkData* beam = nullptr;
    f.Run([&](COperationTransaction* t) { beam = f.Measure(0)->BeamChords(t, chords); });
    ASSERT_NE(beam, nullptr);
    const CLongChunkData::PieceIds pieces = beam->GetPieceIds();
    // The chords lie in two measures and the beam has one piece in each. A beam within one measure
    // could not show whether the ids of several pieces are kept in order.
    ASSERT_EQ(pieces.size(), 2u);
    ASSERT_EQ(f.history.Undo(), 1);
    ASSERT_EQ(f.history.Redo(), 1);
    // Redo may build the beam anew, so it is found again through a chord, which has stayed in
    // place. The old pointer is not used after the undo.
    beam = chords[0]->GetBeam();
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(beam->GetPieceIds(), pieces);

    // Deleting the beam and undoing gives the same pieces back as well.
    f.Run([&](COperationTransaction* t) { EXPECT_TRUE(beam->DeleteWithUndo(t)); });
    EXPECT_EQ(chords[0]->GetBeam(), nullptr);
    ASSERT_EQ(f.history.Undo(), 1);
    ASSERT_NE(chords[0]->GetBeam(), nullptr);
    EXPECT_EQ(chords[0]->GetBeam()->GetPieceIds(), pieces);
}

TEST(MeasureInsertAtTime, RedoGivesANewEventTheTimeAskedFor) {
    EditFixture f(1);
    f.Run(
        [&](COperationTransaction* t) { ASSERT_NE(f.Measure(0)->InsertNoteAt(t, 67, 0.5, 0, 0), nullptr); });
    ASSERT_EQ(f.history.Undo(), 1);
    ASSERT_EQ(f.history.Redo(), 1);
    const auto* event = dynamic_cast<const CVerticalEventChunk*>(f.Measure(0)->GetChunk(0));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetOnset(), 86016);
    // The next insertion at that time finds the event again.
    f.Run([&](COperationTransaction* t) {
        // Asks for another voice, so a new event would be possible. Getting the same event shows
        // that the search by time works with the onset restored by redo.
        CNoteChunk* second = f.Measure(0)->InsertNoteAt(t, 60, 0.5, 0, 1);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->GetStem()->GetVerticalEvent(), event);
    });
}

TEST(MeasureInsertAtTime, AskedTimeOutlivesRetimingOfTheMeasure) {
    EditFixture f(1);
    CMeasure* measure = f.Measure(0);
    CNoteChunk* late = nullptr;
    // A quarter at the middle, then a quarter at the start of the same voice: the voice ends at 43008 before
    // the second event, which still starts where it was asked.
    f.Run([&](COperationTransaction* t) { late = measure->InsertNoteAt(t, 67, 0.5, 0, 0); });
    ASSERT_NE(late, nullptr);
    CVerticalEventChunk* event = late->GetStem()->GetVerticalEvent();
    const std::string one = f.Dump();
    CNoteChunk* early = nullptr;
    f.Run([&](COperationTransaction* t) { early = measure->InsertNoteAt(t, 60, 0.0, 0, 0); });
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(event->GetOnset(), 86016);
    // Lengthening the first note retimes the measure again; the event stays at its time.
    f.Run([&](COperationTransaction* t) { early->GetStem()->SetDotsWithUndo(t, 1, false); });
    // The dotted quarter ends at 64512, still before 86016, so it doesn't push the event.
    EXPECT_EQ(event->GetOnset(), 86016);
    // A second head asked at that time joins the chord instead of opening a second event at the same place.
    f.Run([&](COperationTransaction* t) {
        // If the event had slipped to the end of the first note, no chord would be found at 86016
        // and a new event would be opened there.
        CNoteChunk* second = measure->InsertNoteAt(t, 72, 0.5, 0, 0);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->GetStem(), late->GetStem());
    });
    EXPECT_EQ(measure->CountVerticals(), 2);
    const std::string four = f.Dump();
    // Every step undoes and redoes to the same grids; the first event keeps its time throughout.
    for (int step = 0; step < 3; ++step) {
        // The three undos take away the second head, the dot and the early note, in that order.
        // The insertion of the late note stays, which is the state dumped as "one".
        ASSERT_EQ(f.history.Undo(), 1);
        EXPECT_EQ(event->GetOnset(), 86016) << step;
    }
    EXPECT_EQ(f.Dump(), one);
    for (int step = 0; step < 3; ++step)
        ASSERT_EQ(f.history.Redo(), 1);
    EXPECT_EQ(f.Dump(), four);
    // An earlier note that lasts past the asked time pushes the event on: the time is a floor only.
    // (Redo made the first note afresh.)
    CVerticalEventChunk* start = measure->FindVerticalAtTime(0, true);
    ASSERT_NE(start, nullptr);
    ASSERT_NE(start->GetVoiceChunk(0), nullptr);
    f.Run([&](COperationTransaction* t) {
        // Only the value changes and the dot stays, so the note becomes a dotted half of 86016 +
        // 43008 = 129024. It outlasts the asked time of 86016, and the event moves to its end.
        start->GetVoiceChunk(0)->SetDurationValueWithUndo(t, CDurationChunk::kHalf);
    });
    EXPECT_EQ(event->GetOnset(), 129024);
    ASSERT_EQ(f.history.Undo(), 1);
    EXPECT_EQ(event->GetOnset(), 86016);
}

// ---- Selection edits of a part
// ----------------------------------------------------------------------------------------

TEST(PartSelection, ToggleBeamRemovesTheBeamOfItsChordsAndBeamsOtherwise) {
    EditFixture f(1);
    const std::vector<CDurationChunk*> chords =
        AddChords(f, f.Measure(0), std::vector<std::pair<uint32_t, double>>(4, {kEighthBits, 1.0 / 8}));
    ASSERT_EQ(chords.size(), 4u);
    {
        COperationTransaction direct(&f.document, nullptr, &f.document.counter);
        f.Measure(0)->BeamAllVoices(&direct);
    }
    ASSERT_EQ(BeamSizes(*f.Measure(0)->GetStaff()), (std::vector<int>{2, 2}));
    CPart* part = f.document.score->GetPart(0);
    const std::string beamed = f.Dump();

    // The two chords of the first beam: the beam goes, the chords are deselected.
    chords[0]->Select();
    chords[1]->Select();
    f.Run([&](COperationTransaction* t) { part->ToggleBeamSelection(t); });
    // Only the beam of the selected chords has gone; the one of chords 2 and 3 is still there.
    EXPECT_EQ(BeamSizes(*f.Measure(0)->GetStaff()), (std::vector<int>{2}));
    EXPECT_EQ(chords[0]->GetBeam(), nullptr);
    EXPECT_EQ(chords[1]->GetBeam(), nullptr);
    EXPECT_FALSE(chords[0]->IsSelected());
    const std::string unbeamed = f.Dump();
    f.ExpectRoundTrip(beamed, unbeamed);
    // The round trip ends with the beam restored. Redo removes it again, so that the next toggle
    // finds unbeamed chords.
    ASSERT_EQ(f.history.Redo(), 1);

    // The same chords again: they are beamed.
    chords[0]->Select();
    chords[1]->Select();
    f.Run([&](COperationTransaction* t) { part->ToggleBeamSelection(t); });
    ASSERT_NE(chords[0]->GetBeam(), nullptr);
    EXPECT_EQ(chords[0]->GetBeam(), chords[1]->GetBeam());
    EXPECT_EQ(BeamSizes(*f.Measure(0)->GetStaff()).size(), 2u);
    f.ExpectRoundTrip(unbeamed, f.Dump());

    // A selection over two beams is beamed anew as one: the old beams lose those chords.
    ASSERT_EQ(f.history.Redo(), 1);
    for (CDurationChunk* chord : chords)
        chord->Select();
    const std::string twoBeams = f.Dump();
    f.Run([&](COperationTransaction* t) { part->ToggleBeamSelection(t); });
    // A selection that covers exactly one beam loses it, but this one spreads over two. One beam
    // of four takes their place, and neither old beam is left behind empty or with a single chord.
    EXPECT_EQ(BeamSizes(*f.Measure(0)->GetStaff()), (std::vector<int>{4}));
    f.ExpectRoundTrip(twoBeams, f.Dump());
}

TEST(PartSelection, DeletingEveryMarkedMeasureLeavesOneEmptyColumnAndOneStaff) {
    EditFixture f(3, 2);
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 2; ++row) {
            AddChordEvent(*f.Measure(column, row), 100 + column * 10 + row, 0x4000, 80);
            f.Measure(column, row)->SelectMeasure();
        }
    }
    f.document.Grid()->ComputeAllEventTimes();
    const std::string before = f.Dump();
    f.Run([&](COperationTransaction* t) { f.document.score->DeleteSelection(t); });
    const CSystemManager& grid = *f.document.Grid();
    // A score can't be left without columns or staves. Although every measure was marked, one
    // column and one staff stay, with an empty measure.
    ASSERT_EQ(grid.GetSystemCount(), 1);
    ASSERT_EQ(grid.GetStaffCount(), 1);
    EXPECT_EQ(grid.GetSystem(0)->GetMeasure(0)->GetChunkCount(), 0);
    f.ExpectRoundTrip(before, f.Dump());
}

TEST(PartSelection, SelectedChunksGoAndEmptiedColumnsAreDeleted) {
    EditFixture f(3);
    CVerticalEventChunk* kept = AddChordEvent(*f.Measure(0), 100, 0x4000, 80);
    CVerticalEventChunk* gone = AddChordEvent(*f.Measure(1), 110, 0x4000, 80);
    f.document.Grid()->ComputeAllEventTimes();
    const std::string before = f.Dump();
    // A marked measure of the middle column, and a selected chord in the first.
    gone->GetVoiceChunk(0)->Select();
    // Both the selected chord and the marked measure lie in column 1. Column 0 has nothing
    // selected, which is why its event has to survive.
    f.Measure(1)->SelectMeasure();
    // The id is noted before the deletion, because the last column moves up to index 1 afterwards.
    // Looking at the index alone could not show which column went.
    const int32_t middle = f.document.Grid()->GetSystem(1)->GetId();
    f.Run([&](COperationTransaction* t) { f.document.score->GetPart(0)->DeleteSelection(t); });
    ASSERT_EQ(f.document.Grid()->GetSystemCount(), 2);
    EXPECT_EQ(f.document.Grid()->FindSystemById(middle), nullptr);
    EXPECT_EQ(f.Measure(0)->GetChunk(0), kept);
    EXPECT_FALSE(f.Measure(0)->IsMeasureSelected());
    f.ExpectRoundTrip(before, f.Dump());
}

TEST(PartSelection, StemResetKeepsTheSelectionWhenNothingWasReset) {
    EditFixture f(1);
    CVerticalEventChunk* event = AddChordEvent(*f.Measure(0), 100, 0x4000, 80);
    CPart* part = f.document.score->GetPart(0);
    // A selected rest is no chord: nothing is reset and the rest stays selected.
    f.Run(
        [&](COperationTransaction* t) { ASSERT_NE(f.Measure(0)->InsertRestAt(t, 0.75, 0x80, 1), nullptr); });
    CDurationChunk* rest = nullptr;
    // The rest was inserted at three quarters of the measure and has an event of its own. The loop
    // takes the first event that isn't the chord's and reads voice 1 from it.
    for (int i = 0; i < f.Measure(0)->GetChunkCount() && !rest; ++i) {
        if (auto* other = dynamic_cast<CVerticalEventChunk*>(f.Measure(0)->GetChunk(i));
            other && other != event)
            rest = other->GetVoiceChunk(1);
    }
    ASSERT_NE(rest, nullptr);
    rest->Select();
    f.Run([&](COperationTransaction* t) { EXPECT_FALSE(part->ResetSelectedStems(t)); });
    EXPECT_TRUE(rest->IsSelected());
    // A selected chord is reset and the selection goes.
    event->GetVoiceChunk(0)->Select();
    // Rest and chord are both selected now. One chord that is reset is enough for the whole
    // selection to go, the rest's included.
    f.Run([&](COperationTransaction* t) { EXPECT_TRUE(part->ResetSelectedStems(t)); });
    EXPECT_FALSE(rest->IsSelected());
    EXPECT_FALSE(event->GetVoiceChunk(0)->IsSelected());
}

TEST(PartSelection, PassesVisitTheSelectedChordsAndEvents) {
    EditFixture f(2);
    CVerticalEventChunk* first = AddChordEvent(*f.Measure(0), 100, 0x2000, 80);
    AddChordEvent(*f.Measure(0), 110, 0x6000, 80);
    CVerticalEventChunk* third = AddChordEvent(*f.Measure(1), 120, 0x4000, 80);
    first->GetVoiceChunk(0)->Select();
    third->GetVoiceChunk(0)->Select();
    CSystemManager& grid = *f.document.Grid();
    std::vector<int32_t> chords;
    std::vector<int32_t> events;
    // Neither of the grid's passes needs a transaction for a visitor that only reads, and neither
    // clears the selection: the second pass and the part's own pass below still find the chords.
    grid.ProcessSelectedChords(
        nullptr, [&](CStemChunk& chord, COperationTransaction*) { chords.push_back(chord.GetId()); });
    grid.ProcessSelectedVerticals(nullptr, [&](CVerticalEventChunk& event, COperationTransaction*) {
        events.push_back(event.GetId());
    });
    // Chord ids are ten times the event's. Chord 1100 of the unselected event is missing, and the
    // order is that of the columns.
    EXPECT_EQ(chords, (std::vector<int32_t>{1000, 1200}));
    EXPECT_EQ(events, (std::vector<int32_t>{100, 120}));
    chords.clear();
    f.document.score->GetPart(0)->UpdateSelectedChords(
        nullptr, [&](CStemChunk& chord, COperationTransaction*) { chords.push_back(chord.GetId()); });
    EXPECT_EQ(chords, (std::vector<int32_t>{1000, 1200}));
    // The part deselects afterwards.
    EXPECT_FALSE(first->GetVoiceChunk(0)->IsSelected());
}

// Tuplets as "start measure:position-end measure:position" of the first staff, in list order.
std::string TupletSpans(const EditFixture& f) {
    const CStaff* staff = f.document.Grid()->GetStaff(0);
    std::ostringstream out;
    for (int i = 0; i < staff->GetLongChunkCount(); ++i) {
        const CLongChunkData* data = staff->GetLongChunk(i);
        const CLongChunkEnd* start = data->GetStart();
        const CLongChunkEnd* end = data->GetEnd();
        // A symbol with only one end has no span to print and is left out, so a string can list
        // fewer tuplets than the staff holds.
        if (!start || !end)
            continue;
        // Positions are printed in hexadecimal and measure numbers in decimal. The stream keeps
        // the last base it was given, so it is set back before each number.
        out << staff->IndexOfMeasure(start->GetMeasure()) << ':' << std::hex << start->GetPosition() << '-'
            << std::dec << staff->IndexOfMeasure(end->GetMeasure()) << ':' << std::hex << end->GetPosition()
            << std::dec << ' ';
    }
    return out.str();
}

TEST(MeasureMarkers, MarkersMoveBesideTheContentIntoTheNextMeasureOrTheirSymbolGoes) {
    EditFixture f(3);
    COperationTransaction direct(&f.document, nullptr, &f.document.counter);
    AddChordEvent(*f.Measure(0), 500, 0x4000, 64);
    AddChordEvent(*f.Measure(2), 600, 0x2000, 64);
    // Reaches past the first event: the start moves to just before it.
    ASSERT_NE(CreateTuplet(&direct, f.Measure(0), 0x1000, f.Measure(0), 0x6000), nullptr);
    // Lies wholly before the event: the symbol is deleted.
    ASSERT_NE(CreateTuplet(&direct, f.Measure(0), 0x1800, f.Measure(0), 0x2000), nullptr);
    // Starts in an empty measure and ends in the next: the start goes just before the next measure's event.
    ASSERT_NE(CreateTuplet(&direct, f.Measure(1), 0x1000, f.Measure(2), 0x6000), nullptr);
    const std::string before = f.Dump();
    ASSERT_EQ(TupletSpans(f), "0:1000-0:6000 0:1800-0:2000 1:1000-2:6000 ");

    std::vector<CScoreObject*> keep;
    f.Run([&](COperationTransaction* t) {
        // Measure 0 has an event and measure 1 has none, so the two calls show both ways out for a
        // marker: up to its own measure's event, or on into the next measure.
        f.Measure(0)->MoveLeadingMarkers(t, &keep);
        f.Measure(1)->MoveLeadingMarkers(t, &keep);
    });
    // One unit before the event is as close as a marker can get: 0x4000 - 1 = 0x3fff in measure 0
    // and 0x2000 - 1 = 0x1fff in measure 2. The ends, which lie after the events, are not moved.
    EXPECT_EQ(TupletSpans(f), "0:3fff-0:6000 2:1fff-2:6000 ");
    // The deleted tuplet's data object and both markers were named (with any pieces).
    EXPECT_GE(keep.size(), 3u);
    f.ExpectRoundTrip(before, f.Dump());
}

TEST(MeasureMarkers, EndMarkersMoveBackwardsAndOtherChunksStay) {
    EditFixture f(2);
    COperationTransaction direct(&f.document, nullptr, &f.document.counter);
    AddChordEvent(*f.Measure(0), 500, 0x2000, 64);
    AddChordEvent(*f.Measure(1), 600, 0x4000, 64);
    ASSERT_NE(CreateTuplet(&direct, f.Measure(0), 0x1000, f.Measure(1), 0x7000), nullptr);
    AddTagged(*f.Measure(1), MakeTag("temk"), 700, 0x7800);
    f.Run([&](COperationTransaction* t) {
        // Null is passed for the list here: a caller that doesn't need the names of the affected
        // objects can leave it out.
        f.Measure(1)->MoveTrailingMarkers(t, nullptr);
        // A chunk that is no marker is left alone.
        f.Measure(1)->MoveMarkerOut(t, dynamic_cast<CMeasureChunk*>(f.Measure(1)->FindChunkById(700)),
                                    nullptr);
    });
    // The end goes from 0x7000 to one unit after the event at 0x4000. The start lies in measure 0,
    // which this pass doesn't touch.
    EXPECT_EQ(TupletSpans(f), "0:1000-1:4001 ");
    const auto* mark = dynamic_cast<const CMeasureChunk*>(f.Measure(1)->FindChunkById(700));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->GetPosition(), 0x7800);
}
