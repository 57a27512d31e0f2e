// The spanning-symbol framework, shown with tuplets as the kind: pieces rebuilt from the markers, links that
// stay two-sided as markers, pieces and data objects die, selection of the whole symbol, ownership by the
// staff and the common record.
#include <gtest/gtest.h>

#include <vector>

#include "score/spanning/TupletChunk.h"
#include "score/undo/OpLongChunkDel.h"
#include "score/undo/OpLongChunkEndCreate.h"
#include "score/undo/OpMeasureChunkDel.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/spanning/SpanningTestScore.h"

namespace {

constexpr uint32_t kPieceTag = CTupletChunkData::kPieceTag;

// The grid has four measures in one staff, so columns 0 to 3 are valid, and column 3 is the last
// measure that a symbol with a misplaced end can run to.
class LongChunkPieces : public CSpanningTestScore {
protected:
    void SetUp() override { BuildGrid(4); }

    // Start x, end x, length before and after of each piece, and its measure's column.
    struct tagExtent {
        int column;
        // Both lengths are the raw ones, which leave out the symbol's end indent;
        // GetLengthAfter(staffSize) adds it, as the three-measure test checks.
        int32_t startX, endX, before, after;
        // The defaulted comparison covers all five fields, so one EXPECT_EQ on two vectors checks
        // the number of pieces, their order and their extents together.
        bool operator==(const tagExtent&) const = default;
    };
    // Extents come out in the order of the piece list and are not sorted by column, so a list in
    // the wrong order fails the comparison.
    std::vector<tagExtent> Extents(const CLongChunkData* data) const {
        std::vector<tagExtent> extents;
        for (const CLongChunk* piece : data->GetPieceList())
            extents.push_back({piece->GetMeasure()->GetIndexInStaff(), piece->GetStartX(), piece->GetEndX(),
                               piece->GetRawLengthBefore(), piece->GetRawLengthAfter()});
        return extents;
    }
};

TEST_F(LongChunkPieces, MarkersInOneMeasureGiveOnePieceBetweenThem) {
    CTupletChunkData* tuplet = Span(Measure(1), 0x1000, Measure(1), 0x6000);
    const int32_t startX = tuplet->GetStart()->GetX();
    const int32_t endX = tuplet->GetEnd()->GetX();
    // Equal x values would let a piece of zero length pass the checks below, so the test stops
    // here if the grid doesn't keep the two positions apart.
    ASSERT_LT(startX, endX);
    EXPECT_EQ(Extents(tuplet), (std::vector<tagExtent>{{1, startX, endX, 0, 0}}));
    EXPECT_EQ(tuplet->GetTotalLength(), endX - startX);
    const CLongChunk* piece = tuplet->GetFirstPiece();
    // A lone piece has both roles at once; code that draws the start or the end of a symbol can't
    // treat them as exclusive.
    EXPECT_TRUE(piece->IsFirstPiece() && piece->IsLastPiece());
    EXPECT_EQ(piece->GetTag(), kPieceTag);
    EXPECT_EQ(piece->GetSymbolId(), tuplet->GetId());
    EXPECT_EQ(piece->GetPosition(), CLongChunk::kPiecePosition);
}

TEST_F(LongChunkPieces, ThreeMeasuresGiveThreePiecesWithRunningLengths) {
    CTupletChunkData* tuplet = Span(Measure(0), 0x4000, Measure(2), 0x2000);
    const int32_t startX = tuplet->GetStart()->GetX();
    const int32_t endX = tuplet->GetEnd()->GetX();
    const int32_t width = Measure(1)->GetWidth();
    // The first piece runs from the marker to the right edge of its measure, so its length is the
    // width less the start x, and it becomes the length before the second piece.
    const int32_t first = Measure(0)->GetWidth() - startX;
    EXPECT_EQ(Extents(tuplet), (std::vector<tagExtent>{{0, startX, Measure(0)->GetWidth(), 0, width + endX},
                                                       {1, 0, width, first, endX},
                                                       {2, 0, endX, first + width, 0}}));
    EXPECT_EQ(tuplet->GetTotalLength(), first + width + endX);
    // The end indent reaches past the end on every piece but the last.
    const int32_t staffSize = 800;
    const CLongChunk* middle = tuplet->GetPieceList()[1];
    // The raw length after the middle piece is endX, because only the last piece follows it; the
    // end indent comes on top, since the symbol is drawn past its end marker.
    EXPECT_EQ(middle->GetLengthAfter(staffSize), endX + tuplet->GetEndIndent(staffSize));
    EXPECT_EQ(tuplet->GetLastPiece()->GetLengthAfter(staffSize), 0);
    // At staff size 800 this is 27 * 800 / 16 = 1350. The last piece carries the indent itself,
    // which is why its length after is 0 and the middle piece's own indent is 0.
    EXPECT_EQ(tuplet->GetLastPiece()->GetPieceEndIndent(staffSize), 27 * staffSize / 16);
    EXPECT_EQ(middle->GetPieceEndIndent(staffSize), 0);
}

TEST_F(LongChunkPieces, RebuildingKeepsThePiecesAndTheirIds) {
    CTupletChunkData* tuplet = Span(Measure(0), 0x4000, Measure(2), 0x2000);
    // This is a copy of the list, so it still holds the old pointers after the rebuilds and can
    // prove that the same objects are reused, not equal new ones.
    const std::vector<CLongChunk*> before = tuplet->GetPieceList();
    std::vector<int32_t> ids;
    for (const CLongChunk* piece : before)
        ids.push_back(piece->GetId());
    // If the document's counter stands still over two rebuilds, no rebuild has drawn a number from
    // it for a new piece.
    const int32_t counter = document.counter;
    tuplet->RebuildPieces();
    tuplet->RebuildPieces();
    EXPECT_EQ(tuplet->GetPieceList(), before);
    // Equal pointers alone would not show a piece that was kept but renumbered, so the ids are
    // compared as well.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(tuplet->GetPieceList()[i]->GetId(), ids[i]);
    EXPECT_EQ(document.counter, counter);

    // Moving the end marker back one measure drops the last piece from its measure.
    ASSERT_TRUE(tuplet->GetEnd()->AttachToMeasure(Measure(1)));
    tuplet->RebuildPieces();
    // The first two pieces must survive as the same objects while the third goes. From here on
    // before[2] must not be used, as its piece has left both the list and the measure.
    EXPECT_EQ(tuplet->GetPieceList(), (std::vector<CLongChunk*>{before[0], before[1]}));
    EXPECT_EQ(CountTagged(Measure(2), kPieceTag), 0);
}

TEST_F(LongChunkPieces, EndBeforeStartRunsToTheStaffsLastMeasure) {
    // The end marker lies in column 0, before the start in column 1. A walk from the start measure
    // never meets it, so columns 1, 2 and 3 each get a piece, and the end marker's own measure
    // gets none.
    CTupletChunkData* tuplet = Span(Measure(1), 0x1000, Measure(0), 0x2000);
    ASSERT_EQ(tuplet->GetPieceList().size(), 3u);
    for (int column = 1; column < 4; ++column)
        EXPECT_EQ(CountTagged(Measure(column), kPieceTag), 1) << column;
    EXPECT_EQ(CountTagged(Measure(0), kPieceTag), 0);
}

TEST_F(LongChunkPieces, DeletingAMarkerUnlinksItAndTheRebuildDropsEveryPiece) {
    CTupletChunkData* tuplet = Span(Measure(0), 0x1000, Measure(1), 0x2000);
    // Detaching clears only the link to this marker. The start link stays, and the pieces are
    // dropped by the rebuild that follows, which finds no complete pair of markers.
    ASSERT_TRUE(DetachChunkFromMeasure(tuplet->GetEnd()));
    EXPECT_EQ(tuplet->GetEnd(), nullptr);
    EXPECT_NE(tuplet->GetStart(), nullptr);
    tuplet->RebuildPieces();
    EXPECT_TRUE(tuplet->GetPieceList().empty());
    EXPECT_EQ(CountTagged(Measure(0), kPieceTag) + CountTagged(Measure(1), kPieceTag), 0);

    // A measure that dies with a piece in it takes the piece out of the data object's list.
    CTupletChunkData* other = Span(Measure(2), 0x1000, Measure(3), 0x2000);
    ASSERT_EQ(other->GetPieceList().size(), 2u);
    // Measure 3 holds both the end marker and the second piece, so emptying it breaks two links at
    // once. No rebuild runs here, which is why the piece in measure 2 is still listed although the
    // symbol has lost its end.
    Measure(3)->DetachAllChunks(nullptr, false);
    EXPECT_EQ(other->GetPieceList().size(), 1u);
    EXPECT_EQ(other->GetEnd(), nullptr);
}

TEST_F(LongChunkPieces, DeletingTheDataObjectRemovesItsPiecesAndFreesItsMarkers) {
    CTupletChunkData* tuplet = Span(Measure(0), 0x1000, Measure(1), 0x2000);
    // The pointers are fetched before the deletion because the links are gone afterwards. Later
    // on, pieces and tuplet are compared by address only, while the markers may still be
    // dereferenced, since they outlive their symbol.
    CLongChunkEnd* start = tuplet->GetStart();
    CLongChunkEnd* end = tuplet->GetEnd();
    const std::vector<CLongChunk*> pieces = tuplet->GetPieceList();
    RemovedObjectList removed;
    ASSERT_TRUE(tuplet->DeleteFromStaff(&removed));
    // The order matters here: the pieces come first, in piece order, and the data object comes
    // last.
    EXPECT_EQ(removed, (RemovedObjectList{pieces[0], pieces[1], tuplet}));
    EXPECT_EQ(staff->GetLongChunkCount(), 0);
    EXPECT_EQ(start->GetData(), nullptr);
    EXPECT_EQ(end->GetData(), nullptr);
    EXPECT_EQ(CountTagged(Measure(0), kPieceTag) + CountTagged(Measure(1), kPieceTag), 0);
    // The markers stay with their measures, which own them; deleting one now deletes only itself.
    EXPECT_TRUE(start->DeleteWithUndo(nullptr, 0));
    EXPECT_EQ(CountTagged(Measure(0), CTupletChunkData::kStartTag), 0);
}

TEST_F(LongChunkPieces, AMarkerOfAnotherSymbolOrRoleIsIgnored) {
    CTupletChunkData* tuplet = Span(Measure(0), 0x1000, Measure(1), 0x2000);
    // The tag belongs to another kind of symbol, so AttachEnd must refuse the marker on both
    // sides, and the tuplet keeps the start and end it had.
    CLongChunkEnd stranger(MakeTag("slu["), 777);
    tuplet->AttachEnd(&stranger);
    EXPECT_EQ(stranger.GetData(), nullptr);
    // A second start marker replaces the first, which loses its link.
    CLongChunkEnd* first = tuplet->GetStart();
    CLongChunkEnd second(CTupletChunkData::kStartTag, 778);
    tuplet->AttachEnd(&second);
    EXPECT_EQ(tuplet->GetStart(), &second);
    EXPECT_EQ(first->GetData(), nullptr);
    EXPECT_TRUE(second.IsStart());
    // The second marker is a local variable and dies before the tuplet, which the staff holds, so
    // it is unlinked while both exist. The replaced first marker doesn't come back: the tuplet is
    // left without a start.
    tuplet->DetachEnd(&second);
    EXPECT_EQ(tuplet->GetStart(), nullptr);
    EXPECT_EQ(second.GetData(), nullptr);
}

TEST_F(LongChunkPieces, SelectingAnyPartSelectsTheWholeSymbol) {
    CTupletChunkData* tuplet = Span(Measure(0), 0x1000, Measure(1), 0x2000);
    // The change enters at one marker, passes to the data object and from there to the other
    // marker; clearing it through the data object takes the same way outward.
    tuplet->GetEnd()->SetInSelection(true);
    EXPECT_TRUE(tuplet->IsInSelection());
    EXPECT_TRUE(tuplet->GetStart()->IsInSelection());
    tuplet->SetInSelection(false);
    EXPECT_FALSE(tuplet->GetEnd()->IsInSelection());

    // A piece selects the data object; a selected measure puts the symbol into the selection.
    auto* piece = dynamic_cast<CTupletChunk*>(tuplet->GetFirstPiece());
    ASSERT_NE(piece, nullptr);
    piece->Select();
    EXPECT_TRUE(tuplet->IsSelected());
    EXPECT_TRUE(tuplet->UpdateInSelection());
    // Being selected and being in the selection are two separate states. Both are cleared, so that
    // the next UpdateInSelection can return false and a later true can come only from the selected
    // measure.
    tuplet->Deselect();
    tuplet->SetInSelection(false);
    EXPECT_FALSE(tuplet->UpdateInSelection());
    // Only measure 1, which holds the end marker, is selected, yet the start marker in measure 0
    // must follow.
    Measure(1)->SelectMeasure();
    EXPECT_TRUE(tuplet->UpdateInSelection());
    EXPECT_TRUE(tuplet->GetStart()->IsInSelection());

    // Voices: a symbol of all voices is selected for any voice; a marker only for the symbol's own voice.
    tuplet->SetInSelection(false);
    // The array is passed with its length, 1. The tuplet keeps its default of all voices, so voice
    // 2 matches through the data object but not through a marker.
    const int32_t voices[] = {2};
    tuplet->GetStart()->SelectIfInVoices(voices, 1);
    EXPECT_FALSE(tuplet->IsInSelection());
    tuplet->SelectIfInVoices(voices, 1);
    EXPECT_TRUE(tuplet->IsInSelection());
}

TEST_F(LongChunkPieces, TheStaffOwnsItsSymbolsAndHandsThemOn) {
    CTupletChunkData* tuplet = Span(Measure(0), 0x1000, Measure(1), 0x2000);
    EXPECT_EQ(tuplet->GetStaff(), staff);
    EXPECT_EQ(staff->FindLongChunkData(tuplet->GetId()), tuplet);
    document.Grid()->CreateStaff(0, 0, 1);
    CStaff* other = document.Grid()->GetStaff(1);
    // The handover must take the symbol out of the old staff's list as well as add it to the new
    // one, or two staves would own the same object.
    ASSERT_TRUE(tuplet->SetStaff(other));
    EXPECT_EQ(staff->GetLongChunkCount(), 0);
    EXPECT_EQ(other->GetLongChunk(0), tuplet);
    EXPECT_EQ(tuplet->GetStaff(), other);
    // A symbol cannot be left without a staff.
    EXPECT_FALSE(tuplet->SetStaff(nullptr));
    EXPECT_EQ(tuplet->GetStaff(), other);
}

TEST_F(LongChunkPieces, CommonRecordOfASymbolWithoutMarkersNamesNoMarkers) {
    CTupletChunkData* tuplet = Span(Measure(0), 0x1000, Measure(1), 0x2000);
    // With both markers detached, the record has no ids to name and must write 0 for each; hidden
    // is set so that the flag byte differs from the zeros before it.
    DetachChunkFromMeasure(tuplet->GetStart());
    DetachChunkFromMeasure(tuplet->GetEnd());
    tuplet->SetHidden(true);
    CZudWriter writer;
    tuplet->Save(writer);
    CRecordBytes expected = CRecordBytes().U32(uint32_t(staff->GetId())).U32(0).U32(0).U8(1);
    const std::vector<uint8_t> bytes = WrittenBytes(writer);
    ASSERT_GE(bytes.size(), 10 + CLongChunkData::kCommonBodySize);
    // The body starts after 10 bytes, and the 13 compared here are three 4-byte ids (staff, start,
    // end) and the hidden byte.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 10, bytes.begin() + 10 + 13), expected.bytes);

    CRecordReader reader(585, bytes, &document);
    // The object belongs to no staff. Reading only stores the ids as pending, so the rebuild below
    // runs with no markers linked and must give an empty list.
    CTupletChunkData loaded(1);
    loaded.Read(*reader);
    EXPECT_EQ(loaded.GetPendingStaffId(), staff->GetId());
    EXPECT_EQ(loaded.GetPendingMarkerId(true), 0);
    EXPECT_TRUE(loaded.IsHidden());
    loaded.RebuildPieces();
    EXPECT_TRUE(loaded.GetPieceList().empty());
}

// Two staves: what re-linking staves does to a symbol whose markers ended up elsewhere.
class LongChunkRelink : public CSpanningEditScore {
protected:
    void SetUp() override {
        document.AddPart(90000, 2, 2);
        // The inherited staff is pointed at the upper one, so symbols made by Span start there and
        // the lower staff begins empty.
        staff = document.Grid()->GetStaff(0);
        lower = document.Grid()->GetStaff(1);
        history.SetOwner(&document);
    }
    // Start and end tags are both counted over the two columns, so one complete symbol in a row
    // gives 2, and leftovers beside new markers would give 4.
    int CountMarkers(int row) const {
        int count = 0;
        for (int column = 0; column < 2; ++column)
            count += CountTagged(document.Measure(column, row), CTupletChunkData::kStartTag) +
                     CountTagged(document.Measure(column, row), CTupletChunkData::kEndTag);
        return count;
    }

    CStaff* lower = nullptr;
};

// The symbol is made anew in the lower staff and the old one is deleted, so the tuplet pointer is
// not used after the move; ratio, text, voice and marker positions have to be carried over.
TEST_F(LongChunkRelink, BothMarkersInAnotherStaffMoveTheSymbolThereWithNewIds) {
    CTupletChunkData* tuplet = Span(Measure(0), 0x1000, Measure(1), 0x2000);
    tuplet->SetRatio(5, 4, "5");
    tuplet->SetVoice(1);
    const int32_t id = tuplet->GetId();
    // These two moves take no transaction, so undo can't take them back. That is why the undo
    // further down leaves both markers in the lower staff while the symbol returns to the upper
    // one.
    ASSERT_TRUE(tuplet->GetStart()->AttachToMeasure(document.Measure(0, 1)));
    ASSERT_TRUE(tuplet->GetEnd()->AttachToMeasure(document.Measure(1, 1)));

    transaction.Begin(44102);
    tuplet->MoveToEndsStaff(&transaction);
    transaction.End();
    EXPECT_EQ(staff->GetLongChunkCount(), 0);
    ASSERT_EQ(lower->GetLongChunkCount(), 1);
    auto* moved = dynamic_cast<CTupletChunkData*>(lower->GetLongChunk(0));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved->GetId(), id);
    EXPECT_EQ(moved->GetActual(), 5);
    EXPECT_EQ(moved->GetText(), "5");
    EXPECT_EQ(moved->GetVoice(), 1);
    EXPECT_EQ(moved->GetStart()->GetMeasure(), document.Measure(0, 1));
    EXPECT_EQ(moved->GetStart()->GetPosition(), 0x1000);
    EXPECT_EQ(moved->GetEnd()->GetMeasure(), document.Measure(1, 1));
    EXPECT_EQ(moved->GetPieceList().size(), 2u);
    EXPECT_EQ(CountMarkers(1), 2);

    history.Undo();
    EXPECT_EQ(lower->GetLongChunkCount(), 0);
    ASSERT_EQ(staff->GetLongChunkCount(), 1);
    EXPECT_EQ(staff->GetLongChunk(0)->GetId(), id);
    EXPECT_EQ(CountMarkers(1), 2);

    // Markers in two different staves: the symbol goes.
    CLongChunkData* restored = staff->GetLongChunk(0);
    // Now the end lies in the upper staff and the start in the lower, so no single staff can take
    // the symbol; it is deleted along with its markers in both rows.
    ASSERT_TRUE(restored->GetEnd()->AttachToMeasure(Measure(1)));
    transaction.Begin(44102);
    restored->MoveToEndsStaff(&transaction);
    transaction.End();
    EXPECT_EQ(staff->GetLongChunkCount() + lower->GetLongChunkCount(), 0);
    EXPECT_EQ(CountMarkers(0) + CountMarkers(1), 0);
}

TEST_F(LongChunkRelink, MarkersInTheOwnStaffLeaveTheSymbolAlone) {
    CTupletChunkData* tuplet = Span(Measure(0), 0x1000, Measure(1), 0x2000);
    transaction.Begin(44102);
    tuplet->MoveToEndsStaff(&transaction);
    transaction.End();
    EXPECT_EQ(staff->GetLongChunk(0), tuplet);
    // The transaction was opened and closed around a call that changed nothing, and such an empty
    // group must not become an undo step.
    EXPECT_FALSE(history.CanUndo());
}

TEST_F(LongChunkRelink, AMarkerReCreatedAfterItsSymbolChangedStaffFindsTheSymbolThroughThePart) {
    CTupletChunkData* tuplet = Span(Measure(0), 0x1000, Measure(1), 0x2000);
    // Recorded while the tuplet lives in the upper staff, run after it moved to the lower one.
    COpLongChunkEndCreate create(tuplet, document.Measure(1, 1), CTupletChunkData::kEndTag, 7777, 0x3000);
    // The operation is run by hand here and not through the history, so the test has to give it
    // the score in which it looks for the symbol.
    create.SetScore(document.score.get());
    COpLongChunkEndCreate unknown(tuplet, document.Measure(1, 1), CTupletChunkData::kEndTag, 7778, 0x3000);
    unknown.SetScore(document.score.get());
    // The old end goes first, so that an end found after Execute can only be the one the operation
    // has created.
    ASSERT_TRUE(DetachChunkFromMeasure(tuplet->GetEnd()));
    ASSERT_TRUE(tuplet->SetStaff(lower));
    // This proves that a lookup in the upper staff alone would fail, so the success below has to
    // come from searching the other staves.
    ASSERT_EQ(staff->FindLongChunkData(tuplet->GetId()), nullptr);

    ASSERT_TRUE(create.Execute());
    ASSERT_NE(tuplet->GetEnd(), nullptr);
    // The marker gets the id the operation was built with, not a fresh one, so whatever refers to
    // it by id still matches.
    EXPECT_EQ(tuplet->GetEnd()->GetId(), 7777);
    EXPECT_EQ(tuplet->GetEnd()->GetMeasure(), document.Measure(1, 1));
    EXPECT_EQ(tuplet->GetEnd()->GetPosition(), 0x3000);

    // A symbol that is in no staff of the part any more is not found.
    ASSERT_TRUE(tuplet->DeleteWithUndo(nullptr));
    // The operation must fail by returning false when the search finds no symbol, although it was
    // built while the tuplet existed.
    EXPECT_FALSE(unknown.Execute());
}

} // namespace
