// Edits of the grid with undo: every edit changes the grid, undo gives back exactly the grid before (ids,
// slots, links, barlines, numbers, values) and redo exactly the grid after.
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "score/model/NoteChunk.h"
#include "score/model/ObjectFactory.h"
#include "score/model/RestChunk.h"
#include "score/model/StemChunk.h"
#include "score/model/VerticalEventChunk.h"
#include "score/undo/MultiOperation.h"
#include "score/undo/OpHideMeasure.h"
#include "score/undo/OpMeasureCreate.h"
#include "score/undo/OpMeasureDel.h"
#include "score/undo/OpStaffIns.h"
#include "score/undo/OpSystemDel.h"
#include "score/undo/OpSystemResize.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/GridTestDocument.h"

namespace {

// Runs the edits on a part of three rows and four columns, addressed as Measure(column, row).
// Set-up that passes a null transaction or calls a direct setter leaves no trace in the history,
// which the count in ExpectRoundTrip depends on.
class GridUndo : public ::testing::Test {
protected:
    void SetUp() override {
        document.AddPart(1, 3, 4);
        history.SetOwner(&document);
    }

    CSystemManager* Grid() const { return document.Grid(); }

    // Runs the edit in one undo group and checks the round trip: the edit changes the grid, undo restores
    // the grid before, redo the grid after, twice over. The grid is the first part's unless given.
    void ExpectRoundTrip(const std::function<void(COperationTransaction&)>& edit,
                         const CSystemManager* grid = nullptr) {
        ExpectRoundTrip(edit, &DumpGrid, grid);
    }
    // The same with the dump that shows what the edit touches.
    void ExpectRoundTrip(const std::function<void(COperationTransaction&)>& edit,
                         const std::function<std::string(const CSystemManager&)>& dump,
                         const CSystemManager* grid = nullptr) {
        // Keeps a reference to the grid through all the undo and redo steps, so the edit may
        // change what the grid holds but must not replace the grid itself.
        const CSystemManager& dumped = grid ? *grid : *Grid();
        const std::string before = dump(dumped);
        transaction.Begin(1);
        edit(transaction);
        transaction.End();
        const std::string after = dump(dumped);
        // An edit without effect would make the comparisons below meaningless, so the check stops
        // here.
        ASSERT_NE(after, before) << "the edit changed nothing";
        // Demands that the whole edit is one undo step and that nothing else is waiting to be
        // undone. A test that calls this again must therefore undo the previous edit first.
        ASSERT_EQ(history.CountUndoable(), 1);
        // The second pass works on what the first redo left, so an operation that only finds the
        // objects it first met is caught. The function ends after a redo, with the edit in place.
        for (int pass = 0; pass < 2; ++pass) {
            history.Undo();
            EXPECT_EQ(dump(dumped), before) << "undo, pass " << pass;
            history.Redo();
            EXPECT_EQ(dump(dumped), after) << "redo, pass " << pass;
        }
    }

    // The transaction takes the addresses of the document and the history, so they are declared
    // before it and outlive it.
    CGridTestDocument document;
    COperationHistory history;
    COperationTransaction transaction{&document, &history, &document.counter};
};

TEST_F(GridUndo, MeasureValues) {
    CMeasure* regular = document.Measure(1, 0);
    CMeasure* ossia = document.Measure(1, 2);
    // Set directly and before the first dump, so it belongs to the state that undo returns to.
    Grid()->GetStaff(2)->SetOssiaKind(2);
    ExpectRoundTrip([&](COperationTransaction& t) {
        regular->SetParam(&t, CMeasure::ParamLineCount, 3);
        regular->ScaleDistances(&t, 150);
        regular->SetVisible(&t, false);
        regular->MakeRepeatLast(&t, true);
        tagRecogRect rect;
        rect.Set(2, 10, 20, 30, 40);
        regular->SetRecognitionRect(&t, rect);
        // Runs after the edits above, so the copy starts from the format they have just left, and
        // undo has to take it back before them.
        regular->CopyFormatTo(ossia, &t, true, false);
    });
}

TEST_F(GridUndo, SystemValuesAndAResizeDrag) {
    CSystem* system = Grid()->GetSystem(2);
    const int32_t width = system->GetStoredWidth();
    ExpectRoundTrip([&](COperationTransaction& t) {
        for (int32_t step = 1; step <= 20; ++step)
            system->Resize(&t, width + 100 * step);
        // The steps of the drag fold into one operation that remembers the width before it.
        ASSERT_EQ(t.GetOpenGroup()->GetChildCount(), 1u);
        const auto* resize = dynamic_cast<const COpSystemResize*>(t.GetOpenGroup()->GetChild(0));
        ASSERT_NE(resize, nullptr);
        EXPECT_EQ(resize->GetOldWidth(), width);
        EXPECT_EQ(resize->GetNewWidth(), width + 2000);
        // These edits come after the count above, because they add operations of their own to the
        // group.
        system->SetProperty(&t, CSystem::PropertyLeftIndent, 900);
        system->SetProperty(&t, CSystem::PropertyFollowsMeter, 0);
        Grid()->GetSystem(3)->Resize(&t, 500); // another system: an operation of its own
    });
    // The round trip ends with a redo, so the width after the drag stands: twenty steps of 100
    // make 2000.
    EXPECT_EQ(system->GetStoredWidth(), width + 2000);
}

TEST_F(GridUndo, ResizesThatDoNotChainStayApart) {
    // A resize folds into the one before only when it starts from the width that one left.
    CSystem* system = Grid()->GetSystem(2);
    // Serves only to supply the path of the column. None of these operations is executed, so their
    // widths need not match the real one.
    COpSystemResize first(system, 500);
    CMultiOperation group(uint32_t(1));
    group.Add(std::make_unique<COpSystemResize>(first.GetPath(), 400, 500));
    // Starts from 700 while the one before ended at 500, so the two stay apart.
    group.Add(std::make_unique<COpSystemResize>(first.GetPath(), 700, 800));
    ASSERT_EQ(group.GetChildCount(), 2u);
    // Starts at 800, where the last one ended, so it folds into that one: 700 to 800 and 800 to
    // 900 become 700 to 900, and the count stays at two.
    group.Add(std::make_unique<COpSystemResize>(first.GetPath(), 800, 900));
    ASSERT_EQ(group.GetChildCount(), 2u);
    const auto* last = dynamic_cast<const COpSystemResize*>(group.GetChild(1));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetOldWidth(), 700);
    EXPECT_EQ(last->GetNewWidth(), 900);
}

// The vertical events of a grid with their contents: voices with their ids, values and heads.
std::string DumpEvents(const CSystemManager& grid) {
    std::ostringstream out;
    for (int column = 0; column < grid.GetSystemCount(); ++column) {
        const CSystem* system = grid.GetSystem(column);
        // A missing column ends the loop over the rows at once, and in the same way an empty slot
        // ends the loop over the chunks below, so grids with gaps can be dumped.
        for (int row = 0; system && row < system->GetMeasureCount(); ++row) {
            const CMeasure* measure = system->GetMeasure(row);
            for (int i = 0; measure && i < measure->GetChunkCount(); ++i) {
                const auto* event = dynamic_cast<const CVerticalEventChunk*>(measure->GetChunk(i));
                if (!event)
                    continue;
                // Prints the id of the measure the event points back to, as the lines below do for
                // the owner of a voice and the stem of a head. Something restored with its values
                // but linked to the wrong parent would therefore change the text.
                out << "event " << event->GetId() << " measure " << IdOf(event->GetMeasure()) << " at "
                    << event->GetPosition() << " onset " << event->GetOnset() << " grace "
                    << event->IsGrace();
                for (int v = 0; v < CVerticalEventChunk::kVoiceCount; ++v) {
                    const CDurationChunk* voice = event->GetVoiceChunk(v);
                    if (!voice)
                        continue;
                    out << " | voice " << v << ' ' << voice->GetTag() << ' ' << voice->GetId() << " value "
                        << voice->GetNoteValue() << '.' << voice->GetDots() << " owner "
                        << IdOf(voice->GetVerticalEvent());
                    if (const auto* stem = dynamic_cast<const CStemChunk*>(voice)) {
                        // Passing null asks for the first head and passing a head asks for the one
                        // after it; null ends the walk, so a chord without heads prints none.
                        for (const CNoteChunk* head = stem->GetNextNote(nullptr); head;
                             head = stem->GetNextNote(head))
                            out << " head " << head->GetId() << '@' << head->GetPositionWord() << " stem "
                                << IdOf(head->GetStem());
                    }
                }
                out << '\n';
            }
        }
    }
    return out.str();
}

TEST_F(GridUndo, MultiMeasureRestRenumbersAndTakesTheVerticalEvents) {
    // A chord of two heads in voice 0 and a rest in voice 1: the rest deletes them with undo, and undo
    // brings them back whole.
    auto event = std::make_unique<CVerticalEventChunk>(900);
    event->SetMeasurePosition(0x1000);
    auto* chord = new CStemChunk(901, CDurationChunk::kHalf, 1);
    // The two heads get different positions, 3 and 7, so a swapped or lost head shows in the dump.
    chord->CreateNote(902)->SetPosition(3, true);
    chord->CreateNote(903)->SetPosition(7, true);
    int32_t voice = 0;
    ASSERT_TRUE(event->TakeVoiceChunk(chord, voice));
    voice = 1;
    ASSERT_TRUE(event->TakeVoiceChunk(new CRestChunk(904, CDurationChunk::kQuarter), voice));
    CMeasure* measure = document.Measure(1, 1);
    // The measure takes the event over from here, so the unique_ptr must let go of it.
    measure->AddChunk(event.release());
    // The dump includes the onsets, so the times are computed before the first text is taken.
    measure->ComputeEventTimes(false);
    const std::string events = DumpEvents(*Grid());
    // Makes sure the dump reaches down to the heads; if it missed them, the later comparisons
    // would prove nothing about the voices.
    ASSERT_NE(events.find("head 903@7"), std::string::npos) << events;

    // Joins both dumps, because the edit changes the measure numbers in the grid as well as the
    // events in the column.
    ExpectRoundTrip([&](COperationTransaction& t) { Grid()->GetSystem(1)->SetMultiRest(&t, 4); },
                    [](const CSystemManager& grid) { return DumpGrid(grid) + DumpEvents(grid); });
    EXPECT_EQ(measure->GetChunkCount(), 0);
    // Column 1 is measure 2 and now stands for four measures, 2 to 5, so the next column carries
    // the number 6.
    EXPECT_EQ(Grid()->GetSystem(2)->GetMeasureNumber(), 6);
    history.Undo();
    EXPECT_EQ(DumpEvents(*Grid()), events);
}

TEST_F(GridUndo, InsertingColumns) {
    struct Case {
        int index;
        bool newBarlineOnLeft;
    };
    // Tries the front, the middle and an index far beyond the four columns, with the new barline
    // on either side. The last must still insert a column.
    for (const Case& c :
         {Case{0, false}, Case{0, true}, Case{2, false}, Case{2, true}, Case{99, false}, Case{99, true}}) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " left " << c.newBarlineOnLeft);
        // Puts a final barline at the end of the grid before the first dump, so that inserting at
        // the end has to deal with a barline that is not a plain one. It is fetched anew in every
        // round.
        Grid()->GetLastSystem()->GetRightBarline()->SetParam(CBarlineChunk::ParamType,
                                                             CBarlineChunk::TypeFinal);
        int32_t systemId = 0;
        ExpectRoundTrip([&](COperationTransaction& t) {
            CSystem* system = Grid()->InsertSystem(&t, c.index, c.newBarlineOnLeft);
            ASSERT_NE(system, nullptr);
            // The id is kept for the checks after the round trip, because redo may have built a
            // new column object.
            systemId = system->GetId();
            for (int row = 0; row < Grid()->GetStaffCount(); ++row)
                EXPECT_NE(system->GetMeasure(row), nullptr);
        });
        EXPECT_EQ(Grid()->GetSystemCount(), 5);
        EXPECT_NE(Grid()->FindSystemById(systemId), nullptr);
        // Undo takes the grid back to four columns, and dropping the redo leaves the history empty
        // for the next case.
        history.Undo();
        EXPECT_EQ(Grid()->FindSystemById(systemId), nullptr);
        history.DiscardRedo();
    }
}

TEST_F(GridUndo, InsertingTheFirstColumnOfAnEmptyGrid) {
    // The column takes two new barlines; redo gives both their ids back, so that the edits recorded on them
    // after the insertion still find them.
    document.AddPart(2, 2, 0);
    // This part starts with two rows and no column, and the round trip has to dump this grid
    // instead of the first part's.
    CSystemManager* grid = document.Grid(1);
    ExpectRoundTrip(
        [&](COperationTransaction& t) {
            CSystem* system = grid->InsertSystem(&t, 0, false);
            ASSERT_NE(system, nullptr);
            // Recorded in the same group, after the insertion that makes the barline, so redo must
            // re-create the barline before it reaches this edit.
            system->GetRightBarline()->SetParamWithUndo(&t, CBarlineChunk::ParamType,
                                                        CBarlineChunk::TypeFinal);
        },
        grid);
    EXPECT_EQ(grid->GetSystem(0)->GetRightBarline()->GetType(), CBarlineChunk::TypeFinal);
}

TEST_F(GridUndo, InsertingRows) {
    // Inserts before the first row, between two rows and after the last of the three.
    for (int index : {0, 1, 3}) {
        SCOPED_TRACE(index);
        ExpectRoundTrip([&](COperationTransaction& t) {
            CStaff* staff = Grid()->InsertStaff(&t, index == 1 ? 1 : 0, index);
            ASSERT_NE(staff, nullptr);
            EXPECT_EQ(staff->GetRowIndex(), index);
            // A new row must come with a measure in every column, with no empty slots left.
            for (int column = 0; column < Grid()->GetSystemCount(); ++column)
                EXPECT_NE(staff->GetMeasure(column), nullptr);
        });
        history.Undo();
        history.DiscardRedo();
    }
}

TEST_F(GridUndo, AddingARowModelledOnAnother) {
    CMeasure* model = document.Measure(0, 0);
    // Gives the model values that differ from a new row's, set without undo so that they are part
    // of the starting state.
    model->SetParamDirect(CMeasure::ParamLineSpacing, 700);
    model->SetRepeatLast(true);
    AddClef(*model, 950, 0, CClefChunk::KindBass);
    const CStaff* modelStaff = Grid()->GetStaff(0);
    CPart* part = document.score->GetPart(0);
    ExpectRoundTrip([&](COperationTransaction& t) {
        // The id is drawn first because two steps need it: the operation creates the row under it,
        // and AddStaffMeasures finds the row by it.
        const int32_t id = t.NewObjectId();
        // Add reports whether the operation succeeded. The row has to exist before it can be
        // filled, so a failure ends the edit here.
        ASSERT_TRUE(t.Add(std::make_unique<COpStaffIns>(part, 3, id, 0)));
        CStaff* staff = Grid()->AddStaffMeasures(&t, id, modelStaff);
        ASSERT_NE(staff, nullptr);
        EXPECT_EQ(staff->GetMeasure(0)->GetParam(CMeasure::ParamLineSpacing), 700);
        EXPECT_TRUE(staff->GetMeasure(0)->IsRepeatLast());
        ASSERT_NE(staff->GetMeasure(0)->GetStartClef(), nullptr);
        EXPECT_EQ(staff->GetMeasure(0)->GetStartClef()->GetKind(), CClefChunk::KindBass);
        // Column 3 must refer to the very clef object that starts the new row, not to a copy of
        // it.
        EXPECT_EQ(staff->GetMeasure(3)->GetStartClef(), staff->GetMeasure(0)->GetStartClef());
    });
}

// Deleting an emptied column as the deleting code records it: the measures are shown hidden and deleted
// first, the column last.
void DeleteColumn(COperationTransaction& t, CSystem* system, bool dropLeftBarline) {
    // Expects a measure in each row, and relies on a deleted measure leaving its slot in place, so
    // that the row index still reaches the next one.
    for (int row = 0; row < system->GetMeasureCount(); ++row) {
        CMeasure* measure = system->GetMeasure(row);
        // Recorded before the deletion, so that undo, running backwards, first brings the measure
        // back hidden and then shows it.
        measure->SetVisible(&t, false);
        ASSERT_TRUE(t.Add(std::make_unique<COpMeasureDel>(measure)));
    }
    // Comes last in the group, so undo restores the column first and the measures find a place to
    // return to. The flag chooses which of the two barlines goes with it.
    ASSERT_TRUE(t.Add(std::make_unique<COpSystemDel>(system, dropLeftBarline)));
}

TEST_F(GridUndo, DeletingColumnsGivesBackTheirBarlines) {
    struct Case {
        int column;
        bool dropLeftBarline;
    };
    // Covers an inner column, the last and the first, each with either barline dropped. Column 0
    // with its left barline and column 3 with its right one lose an outer edge of the grid.
    for (const Case& c :
         {Case{1, true}, Case{1, false}, Case{3, true}, Case{3, false}, Case{0, true}, Case{0, false}}) {
        SCOPED_TRACE(testing::Message() << "column " << c.column << " drop left " << c.dropLeftBarline);
        CSystem* system = Grid()->GetSystem(c.column);
        const int32_t systemId = system->GetId();
        // Noted before the deletion, since neither the column nor the barline can be asked
        // afterwards.
        const int32_t dropped =
            (c.dropLeftBarline ? system->GetLeftBarline() : system->GetRightBarline())->GetId();
        ExpectRoundTrip([&](COperationTransaction& t) { DeleteColumn(t, system, c.dropLeftBarline); });
        EXPECT_EQ(Grid()->FindSystemById(systemId), nullptr);
        EXPECT_EQ(Grid()->FindBarlineById(dropped), nullptr);
        history.Undo();
        // Looked up by id, because the column that undo brings back need not be the object that
        // was deleted.
        CSystem* back = Grid()->FindSystemById(systemId);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetColumnIndex(), c.column);
        EXPECT_EQ((c.dropLeftBarline ? back->GetLeftBarline() : back->GetRightBarline())->GetId(), dropped);
        history.DiscardRedo();
    }
}

TEST_F(GridUndo, DeletingTheOnlyColumnGivesBackBothBarlines) {
    document.AddPart(2, 2, 1);
    CSystemManager* grid = document.Grid(1);
    // With a single column both barlines must return under their old ids, whichever side the flag
    // names.
    for (bool dropLeftBarline : {true, false}) {
        SCOPED_TRACE(dropLeftBarline);
        // Fetched again in each round, as the deletion and undo of the round before may have
        // replaced the column.
        CSystem* system = grid->GetSystem(0);
        const int32_t left = system->GetLeftBarline()->GetId();
        const int32_t right = system->GetRightBarline()->GetId();
        ExpectRoundTrip([&](COperationTransaction& t) { DeleteColumn(t, system, dropLeftBarline); }, grid);
        EXPECT_EQ(grid->GetSystemCount(), 0);
        history.Undo();
        // Stops here if the column is not back, because the next lines use it without a check.
        ASSERT_EQ(grid->GetSystemCount(), 1);
        EXPECT_EQ(grid->GetSystem(0)->GetLeftBarline()->GetId(), left);
        EXPECT_EQ(grid->GetSystem(0)->GetRightBarline()->GetId(), right);
        history.DiscardRedo();
    }
}

TEST_F(GridUndo, BarlineParametersAndEndings) {
    CBarlineChunk* barline = Grid()->GetSystem(1)->GetRightBarline();
    ExpectRoundTrip([&](COperationTransaction& t) {
        barline->SetParamWithUndo(&t, CBarlineChunk::ParamType, CBarlineChunk::TypeDouble);
        barline->SetParamWithUndo(&t, CBarlineChunk::ParamHidden, 1);
        barline->SetEndingEndWithUndo(&t, true); // closes an ending: a double barline becomes a final one
        EXPECT_EQ(barline->GetType(), CBarlineChunk::TypeFinal);
    });
    history.Undo();
    history.DiscardRedo();
    // The same call that closes an ending gives another result here. The double barline above
    // became a final one, while the single barline left by the mask becomes a repeat end.
    ExpectRoundTrip([&](COperationTransaction& t) {
        barline->SetEndingMaskWithUndo(&t, 2); // an ending starts: a single barline
        barline->SetEndingEndWithUndo(&t, true);
        EXPECT_EQ(barline->GetType(), CBarlineChunk::TypeRepeatEnd);
    });
}

TEST_F(GridUndo, KeySignatureWithTheFollowingMeasuresKept) {
    // Two sharps from column 0 hold for the whole row until the edit gives column 1 four flats.
    document.Measure(0, 1)->SetKeySignature(nullptr, 2, CKeySignatureChunk::kSharps, false);
    ExpectRoundTrip([&](COperationTransaction& t) {
        document.Measure(1, 1)->SetKeySignature(&t, 4, CKeySignatureChunk::kFlats, true);
    });
    // Column 2 was never given a signature by the test, yet it must still read 2: the edit has to
    // keep the old signature going behind the changed measure.
    EXPECT_EQ(document.Measure(2, 1)->GetKeySignature()->GetCount(), 2);
    EXPECT_EQ(document.Measure(1, 1)->GetKeySignature()->GetCount(), 4);
}

TEST_F(GridUndo, StartClefOfAnInheritingMeasure) {
    CClefChunk* treble = AddClef(*document.Measure(0, 0), 950, 0, CClefChunk::KindTreble);
    ExpectRoundTrip([&](COperationTransaction& t) {
        // Column 2 takes its clef from column 0 until now. The edit must give it a clef of its
        // own, because changing the shared one would turn the earlier measures to tenor as well.
        CClefChunk* own = document.Measure(2, 0)->SetStartClefKind(&t, CClefChunk::KindTenor);
        ASSERT_NE(own, nullptr);
        EXPECT_NE(own, treble);
    });
    EXPECT_EQ(treble->GetKind(), CClefChunk::KindTreble);
}

TEST_F(GridUndo, StartSymbolsHandedToTheNextMeasure) {
    AddClef(*document.Measure(0, 0), 950, 0, CClefChunk::KindTreble);
    CMeasure* from = document.Measure(1, 0);
    CMeasure* to = document.Measure(2, 0);
    // Gives the measure both kinds of start symbol, with a clef unlike the treble it would
    // otherwise inherit, so the checks below can tell which one each measure ends up with.
    from->SetKeySignature(nullptr, 2, CKeySignatureChunk::kSharps, false);
    AddClef(*from, 951, 0, CClefChunk::KindBass)->SetHidden(true);
    ExpectRoundTrip([&](COperationTransaction& t) { from->MoveStartSymbolsTo(&t, to); });
    ASSERT_NE(to->GetKeySignature(), nullptr);
    // The signature must now begin at the target measure, not merely be visible there.
    EXPECT_TRUE(to->GetKeySignature()->IsFirstMeasure(to));
    EXPECT_EQ(to->GetKeySignature()->GetCount(), 2);
    EXPECT_EQ(from->GetKeySignature(), nullptr);
    ASSERT_TRUE(to->OwnsStartClef());
    EXPECT_EQ(to->GetStartClef()->GetKind(), CClefChunk::KindBass);
    // The hidden state has to travel with the clef, not just its kind.
    EXPECT_TRUE(to->GetStartClef()->IsHidden());
    // Without its own clef the measure falls back to the treble clef of column 0. It has no
    // signature left, since no earlier measure in the row carries one.
    EXPECT_EQ(from->GetStartClef()->GetKind(), CClefChunk::KindTreble);
}

TEST_F(GridUndo, TimeSignatureOfASharingColumn) {
    Grid()->GetSystem(0)->SetTimeSignature(nullptr, 4, 4);
    // All columns share the 4/4 set on column 0. The change at column 2 must split that run:
    // column 1 keeps 4 and column 3 follows with 3.
    ExpectRoundTrip([&](COperationTransaction& t) { Grid()->GetSystem(2)->SetTimeSignature(&t, 3, 8); });
    EXPECT_EQ(Grid()->GetSystem(1)->GetTimeSignature()->GetNumerator(), 4);
    EXPECT_EQ(Grid()->GetSystem(3)->GetTimeSignature()->GetNumerator(), 3);
}

TEST_F(GridUndo, CellsOfAnEmptySlot) {
    RemovedObjectList removed;
    // Empties the slot outside the history, so undo of the edit below leads back to the empty slot
    // and not to the old measure.
    document.Measure(2, 1)->RemoveFromGrid(&removed);
    ExpectRoundTrip([&](COperationTransaction& t) {
        CMeasure* cell = Grid()->CreateCell(2, 1, &t, nullptr);
        ASSERT_NE(cell, nullptr);
        // The cell fills a gap in the grid and starts out hidden.
        EXPECT_FALSE(cell->IsVisible());
        Grid()->FillStaffRow(1, &t, nullptr); // nothing left to fill
    });
    // A cell that holds a measure is not created again.
    COpMeasureCreate again(Grid()->GetStaff(1), Grid()->GetSystem(2), 4242);
    // The operation runs here without a transaction, so the test gives it its document by hand.
    again.SetDocument(&document);
    EXPECT_FALSE(again.Execute());
}

TEST_F(GridUndo, WithoutAHistoryTheSameEditsApplyDirectly) {
    // The null history is the point of the test: the edits go through the same calls but leave
    // nothing to undo.
    COperationTransaction direct(&document, nullptr, &document.counter);
    direct.Begin(1);
    CSystem* system = Grid()->InsertSystem(&direct, 1, false);
    ASSERT_NE(system, nullptr);
    CStaff* staff = Grid()->InsertStaff(&direct, 0, 1);
    ASSERT_NE(staff, nullptr);
    document.Measure(0, 0)->SetVisible(&direct, false);
    system->SetMultiRest(&direct, 3);
    direct.End();
    EXPECT_EQ(Grid()->GetSystemCount(), 5);
    EXPECT_EQ(Grid()->GetStaffCount(), 4);
    // The row was inserted after the column, so it has to cover all five columns, the new one
    // included.
    EXPECT_EQ(staff->GetMeasureCount(), 5);
    EXPECT_FALSE(document.Measure(0, 0)->IsVisible());
    // The inserted column is measure 2 and stands for three measures, 2 to 4, so the column after
    // it is number 5.
    EXPECT_EQ(Grid()->GetSystem(2)->GetMeasureNumber(), 5);
    EXPECT_EQ(history.GetCount(), 0);
}

TEST_F(GridUndo, OperationsOnAVanishedTargetFailWithoutTouchingAnything) {
    CSystem* system = Grid()->GetSystem(1);
    // Both operations are built while their target still exists, because they take what identifies
    // it from the live objects.
    COpHideMeasure hide(system->GetMeasure(0), true);
    hide.SetDocument(&document);
    // From here on the operation must not lean on the objects it was built from, as they are about
    // to go.
    hide.ResetTargets();
    COpMeasureCreate create(Grid()->GetStaff(0), system, 4242);
    create.SetDocument(&document);
    create.ResetTargets();
    system->GetMeasure(0)->DetachFromGrid(nullptr);
    ASSERT_TRUE(DeleteSystem(system, true));
    // Taken after the column is gone, so the last comparison shows whether the failed operations
    // changed anything, not what the deletion did.
    const std::string before = DumpGrid(*Grid());
    EXPECT_FALSE(hide.Execute());
    EXPECT_FALSE(create.Execute());
    EXPECT_EQ(DumpGrid(*Grid()), before);
}

} // namespace
