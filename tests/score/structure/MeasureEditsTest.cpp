#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GridTestDocument.h"
#include "score/model/NoteChunk.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/spanning/LongChunkEnd.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"

namespace {

// A one-staff part of n columns with a history; each edit runs in one undo group.
struct EditFixture {
    explicit EditFixture(int columns, int staves = 1) {
        document.AddPart(1, staves, columns);
        history.SetOwner(&document);
    }
    CMeasure* Measure(int column, int row = 0) const { return document.Measure(column, row); }
    std::string Dump() const { return DumpGrid(*document.Grid()); }
    template <typename Edit> void Run(Edit edit) {
        transaction.Begin(1);
        edit(&transaction);
        transaction.End();
    }
    // Undo gives the first dump, redo the second, undo the first again.
    void ExpectRoundTrip(const std::string& before, const std::string& after) {
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(Dump(), before);
        ASSERT_EQ(history.Redo(), 1);
        EXPECT_EQ(Dump(), after);
        ASSERT_EQ(history.Undo(), 1);
        EXPECT_EQ(Dump(), before);
    }

    CGridTestDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
};

// A vertical event at the position and onset with a chord of one note of the velocity in voice 0.
CVerticalEventChunk* AddChordEvent(CMeasure& measure, int32_t id, int32_t position, int32_t velocity) {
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

CTempoMarkChunk* AddTempoMark(CMeasure& measure, int32_t id, int32_t position, int32_t perMinute,
                              bool shown = true) {
    auto mark = std::make_unique<CTempoMarkChunk>(id);
    mark->SetMeasurePosition(position);
    mark->SetTempo(4, 0, perMinute, shown);
    CTempoMarkChunk* added = mark.get();
    measure.AddChunk(mark.release());
    return added;
}

int32_t BeatsPerMinute(const CTempoMarkChunk* mark) {
    int32_t beat = 0;
    int32_t dots = 0;
    int32_t perMinute = 0;
    mark->GetTempo(beat, dots, perMinute);
    return perMinute;
}

} // namespace

// ---- Deleting a measure
// ---------------------------------------------------------------------------------------

TEST(MeasureDelete, KeySignatureGoesOnToTheNextMeasure) {
    EditFixture f(3);
    f.Measure(0)->SetKeySignature(nullptr, 2, CKeySignatureChunk::kSharps, false);
    for (int index = 0; index < CMeasure::ParamCount; ++index)
        f.Measure(0)->SetParamDirect(index, f.Measure(0)->GetParam(index) +
                                                (index == CMeasure::ParamLineCount ? 0 : 7));
    tagRecogRect rect;
    rect.Set(0, 10, 20, 300, 80);
    f.Measure(0)->SetRecognitionRectDirect(rect);
    const std::string before = f.Dump();

    f.Run([&](COperationTransaction* t) { EXPECT_TRUE(f.Measure(0)->DeleteWithUndo(t)); });
    EXPECT_EQ(f.Measure(0), nullptr);
    const CKeySignatureChunk* key = f.Measure(1)->GetKeySignature();
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->IsFirstMeasure(f.Measure(1)));
    EXPECT_EQ(key->GetCount(), 2);
    EXPECT_EQ(key->GetKind(), CKeySignatureChunk::kSharps);
    EXPECT_EQ(f.Measure(2)->GetKeySignature(), key);
    f.ExpectRoundTrip(before, f.Dump());
}

TEST(MeasureDelete, ClefChangeGoesOnToTheNextMeasure) {
    EditFixture f(2);
    AddClef(*f.Measure(0), 900, 0, CClefChunk::KindTreble);
    AddClef(*f.Measure(0), 901, 0x4000, CClefChunk::KindBass);
    ASSERT_EQ(f.Measure(1)->GetStartClef()->GetKind(), CClefChunk::KindBass);
    const std::string before = f.Dump();

    f.Run([&](COperationTransaction* t) { EXPECT_TRUE(f.Measure(0)->DeleteWithUndo(t)); });
    const CClefChunk* clef = f.Measure(1)->GetClefAt(0);
    ASSERT_NE(clef, nullptr);
    EXPECT_EQ(clef->GetMeasure(), f.Measure(1));
    EXPECT_EQ(clef->GetPosition(), 0);
    EXPECT_EQ(clef->GetKind(), CClefChunk::KindBass);
    const std::string after = f.Dump();
    f.ExpectRoundTrip(before, after);
}

TEST(MeasureDelete, RepeatLastMeasureEmptiesShowsAndFlags) {
    EditFixture f(1);
    AddTempoMark(*f.Measure(0), 900, 0x1000, 90);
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
    EXPECT_EQ(right->GetMeasure(), f.Measure(1));
    EXPECT_EQ(right->GetPosition(), 0x4000);
    EXPECT_EQ(left->GetMeasure(), f.Measure(0));
    EXPECT_EQ(left->GetPosition(), 0x4000);
    EXPECT_EQ(f.Measure(0)->GetRecognitionRect().right, 300);
    EXPECT_EQ(f.Measure(1)->GetRecognitionRect().left, 300);
    EXPECT_EQ(f.Measure(1)->GetRecognitionRect().right, 500);
    f.ExpectRoundTrip(before, f.Dump());

    // A column without content width is refused and nothing is recorded.
    column->SetLaidOutWidth(0);
    const int groups = f.history.CountUndoable();
    f.Run([&](COperationTransaction* t) { EXPECT_FALSE(f.Measure(0)->SplitAt(10, f.Measure(1), t)); });
    EXPECT_EQ(f.history.CountUndoable(), groups);
}

TEST(MeasureSplitJoin, SplitLeavesARectangleWithoutPageAlone) {
    EditFixture f(2);
    tagRecogRect none;
    f.Measure(0)->SetRecognitionRectDirect(none);
    f.Run([&](COperationTransaction* t) { f.Measure(0)->SplitAt(3000, f.Measure(1), t); });
    EXPECT_EQ(f.Measure(0)->GetRecognitionRect().page, -1);
    EXPECT_EQ(f.Measure(1)->GetRecognitionRect().page, -1);
}

TEST(MeasureSplitJoin, AbsorbPlacesBothPartsSideBySide) {
    struct Case {
        int secondPage;
        bool firstRepeat, secondRepeat;
        int joinedPage;
        bool joinedRepeat;
    };
    for (const Case& c : std::vector<Case>{{0, true, true, 0, true}, {1, true, false, -1, false}}) {
        EditFixture f(2);
        CMeasureChunk* own = AddTagged(*f.Measure(0), MakeTag("text"), 900, 0x4000);
        CMeasureChunk* theirs = AddTagged(*f.Measure(1), MakeTag("text"), 901, 0x4000);
        tagRecogRect first;
        first.Set(0, 100, 40, 300, 90);
        tagRecogRect second;
        second.Set(c.secondPage, 300, 30, 500, 95);
        f.Measure(0)->SetRecognitionRectDirect(first);
        f.Measure(1)->SetRecognitionRectDirect(second);
        f.Measure(0)->SetRepeatLast(c.firstRepeat);
        f.Measure(1)->SetRepeatLast(c.secondRepeat);
        const std::string before = f.Dump();

        f.Run([&](COperationTransaction* t) { f.Measure(0)->Absorb(f.Measure(1), t, false); });
        EXPECT_EQ(own->GetPosition(), 0x2000);
        EXPECT_EQ(theirs->GetMeasure(), f.Measure(0));
        EXPECT_EQ(theirs->GetPosition(), 0x6000);
        EXPECT_EQ(f.Measure(0)->IsRepeatLast(), c.joinedRepeat);
        const tagRecogRect joined = f.Measure(0)->GetRecognitionRect();
        EXPECT_EQ(joined.page, c.joinedPage);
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
    auto* marker = new CLongChunkEnd(MakeTag("slu["), 903);
    marker->SetMeasurePosition(0x3800);
    f.Measure(0)->AddChunk(marker);
    const std::string before = f.Dump();

    f.Run([&](COperationTransaction* t) {
        f.Measure(0)->DeleteChunksInRange(t, CTempoMarkChunk::kTag, 0x2000, 0x5000, false, false);
    });
    ASSERT_EQ(f.Measure(0)->GetChunkCount(), 2);
    EXPECT_EQ(f.Measure(0)->GetChunk(0), kept);
    EXPECT_EQ(f.Measure(0)->GetChunk(1), marker);
    f.ExpectRoundTrip(before, f.Dump());

    // Any tag: the marker in the range stays unless forced.
    f.Run([&](COperationTransaction* t) {
        f.Measure(0)->DeleteChunksInRange(t, 0, 0x3800, 0x3800, false, false);
    });
    EXPECT_EQ(f.Measure(0)->FindChunkById(903), marker);
}

TEST(MeasureDeleteChunks, HiddenTempoMarksVoicesAndEmptyEvents) {
    EditFixture f(1);
    AddTempoMark(*f.Measure(0), 900, 0x1000, 100, false);
    CTempoMarkChunk* shown = AddTempoMark(*f.Measure(0), 901, 0x2000, 100, true);
    CVerticalEventChunk* event = AddChordEvent(*f.Measure(0), 50, 0x4000, 85);
    auto* empty = new CVerticalEventChunk(51);
    empty->SetMeasurePosition(0x6000);
    f.Measure(0)->AddChunk(empty);
    const std::string before = f.Dump();

    f.Run([&](COperationTransaction* t) {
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
    left->SetMeasurePosition(0x7000);
    f.Measure(0)->AddChunk(left);
    RemovedObjectList removed;
    f.Measure(0)->DropEmptyVerticals(&removed);
    EXPECT_EQ(f.Measure(0)->GetChunkCount(), 3);
    EXPECT_EQ(removed.size(), 2u);
}

// ---- Clefs over a range
// ---------------------------------------------------------------------------------------

TEST(MeasureClefRange, KindInForceInsertsNothing) {
    EditFixture f(3);
    AddClef(*f.Measure(0), 900, 0, CClefChunk::KindTreble);
    f.Run([&](COperationTransaction* t) {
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
        CRestChunk* second = f.Measure(0)->InsertRestAt(t, 0.5, 0x180, 1);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->GetVerticalEvent(), event);
        EXPECT_EQ(second->GetNoteValue(), CDurationChunk::kHalf);
        EXPECT_EQ(second->GetDots(), 1);
    });
    ASSERT_EQ(f.history.Undo(), 1);
    EXPECT_EQ(f.Dump(), after);
    f.ExpectRoundTrip(before, after);
}

// ---- Velocities and tempo marks
// ---------------------------------------------------------------------------------

TEST(MeasureSpread, VelocitiesMoveTowardsTheMiddle) {
    EditFixture f(1);
    CVerticalEventChunk* soft = AddChordEvent(*f.Measure(0), 50, 0x2000, 40);
    CVerticalEventChunk* loud = AddChordEvent(*f.Measure(0), 51, 0x5000, 100);
    for (double factor : {0.0, 1.0, -0.5}) {
        f.Run([&](COperationTransaction* t) { EXPECT_FALSE(f.Measure(0)->SpreadVelocities(t, factor)); });
        EXPECT_EQ(soft->GetAverageVelocity(), 40);
    }
    f.Run([&](COperationTransaction* t) { EXPECT_TRUE(f.Measure(0)->SpreadVelocities(t, 0.5)); });
    EXPECT_EQ(soft->GetAverageVelocity(), 55);
    EXPECT_EQ(loud->GetAverageVelocity(), 86);
    f.history.Undo();
    EXPECT_EQ(soft->GetAverageVelocity(), 40);
    EXPECT_EQ(loud->GetAverageVelocity(), 100);

    f.Run([&](COperationTransaction* t) { EXPECT_TRUE(f.Measure(0)->ResetVelocities(t)); });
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
    EXPECT_EQ(BeatsPerMinute(slow), 75);
    EXPECT_EQ(BeatsPerMinute(fast), 106);
    f.history.Undo();
    EXPECT_EQ(BeatsPerMinute(slow), 60);
    EXPECT_EQ(BeatsPerMinute(fast), 120);
}
