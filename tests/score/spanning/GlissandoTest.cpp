// Glissandi: the record and the heads' links in theirs, inserting from a head, deleting with undo (also with
// a deleted head), pasting, and the heads' staves.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/spanning/GlissChunk.h"
#include "score/spanning/GlissChunkData.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/OpLongChunkAssociate.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/layout/TestLayoutPools.h"
#include "tests/score/spanning/SpanningTestScore.h"

namespace {

// Fixture for the glissando tests. Each test places note heads by measure and position and joins
// two of them, then compares three views of the same link: the glissando's start and end notes,
// the heads' GetGlissando slots (0 incoming, 1 outgoing) and the staff's list of long chunks.
// Edits are recorded through the shared transaction, so that history.Undo and history.Redo can
// step over them and the views are compared again.
class Glissandi : public CSpanningEditScore {
protected:
    // May give null when the staff holds no glissando, so callers that run after a deletion have
    // to test the result.
    CGlissChunkData* Only() const { return OnlySymbol<CGlissChunkData>(); }
};

TEST_F(Glissandi, RecordIs31BytesAndTheHeadsNameItAsOutgoingAndIncoming) {
    CNoteChunk* a = Head(Measure(0), 0x2000, 2);
    CNoteChunk* b = Head(Measure(1), 0x2000, 7);
    CGlissChunkData* glissando = CreateGlissando(nullptr, a, b);
    ASSERT_NE(glissando, nullptr);
    // Hidden is set before saving so that the flag can be checked again on the loaded copy at the
    // end.
    glissando->SetHidden(true);
    CZudWriter writer;
    glissando->Save(writer);
    // The body is 4+4+4+1+4+4 = 21 bytes; the record puts 10 more in front of it, which gives the
    // 31 checked below.
    const CRecordBytes body = CRecordBytes()
                                  .U32(uint32_t(staff->GetId()))
                                  .U32(0)
                                  .U32(0)
                                  .U8(1)
                                  .U32(uint32_t(a->GetId()))
                                  .U32(uint32_t(b->GetId()));
    const std::vector<uint8_t> bytes = WrittenBytes(writer);
    EXPECT_EQ(bytes, CRecordBytes::Record("gli-", glissando->GetId(), body).bytes);
    EXPECT_EQ(bytes.size(), 31u);

    // The heads' link vectors: count 4, then incoming tie, outgoing tie, incoming and outgoing glissando.
    // They follow chord id (4), position (4), accidental, diatonic index, accidental in force and pitch.
    for (auto [head, incoming, outgoing] :
         {std::tuple{a, 0, glissando->GetId()}, std::tuple{b, glissando->GetId(), 0}}) {
        // The start head carries the glissando's id only in its outgoing slot and the end head
        // only in its incoming slot; the unused slots and both ties are written as 0.
        CZudWriter noteWriter;
        head->Save(noteWriter, false);
        const std::vector<uint8_t> note = WrittenBytes(noteWriter);
        const CRecordBytes links =
            CRecordBytes().U16(4).U32(0).U32(0).U32(uint32_t(incoming)).U32(uint32_t(outgoing));
        // The links start at byte 22: 10 bytes ahead of the body, then two 4-byte fields and four
        // single bytes, 12 in all. They take 2 + 4 * 4 = 18 bytes, so a note must have at least 40
        // bytes for the iterators below to stay in range.
        ASSERT_GE(note.size(), 10u + 12u + links.bytes.size());
        EXPECT_EQ(
            std::vector<uint8_t>(note.begin() + 22, note.begin() + 22 + std::ptrdiff_t(links.bytes.size())),
            links.bytes);
    }

    // The whole file loads back with both links and the glissando's pieces.
    CZudWriter whole;
    ASSERT_TRUE(CScoreFile::SaveZud(*document.score, whole, false));
    // The reader gets a document of its own, so the ids in the file must be resolved among the
    // loaded objects and cannot find the heads of the source score.
    CGridTestDocument target;
    CZudReader reader(whole, &target);
    CScore loaded;
    ASSERT_TRUE(CScoreFile::LoadZud(loaded, &target, reader).ok);
    CStaff* loadedStaff = loaded.GetPart(0)->GetSystemManager()->GetStaff(0);
    ASSERT_EQ(loadedStaff->GetLongChunkCount(), 1);
    auto* copy = dynamic_cast<CGlissChunkData*>(loadedStaff->GetLongChunk(0));
    ASSERT_NE(copy, nullptr);
    // Both ends must be resolved before the checks below may dereference the start and end notes.
    ASSERT_TRUE(copy->IsComplete());
    EXPECT_EQ(copy->GetStartNote()->GetGlissando(1), copy);
    EXPECT_EQ(copy->GetEndNote()->GetGlissando(0), copy);
    EXPECT_EQ(copy->GetStartNote()->GetPositionWord(), a->GetPositionWord());
    EXPECT_EQ(copy->GetEndNote()->GetPositionWord(), b->GetPositionWord());
    // The qualified call reads the base class's flag directly, without virtual dispatch or a
    // member of the same name in the derived class.
    EXPECT_TRUE(copy->CLongChunkData::IsHidden());
    // The heads lie in measures 0 and 1, and each of the two measures gets one piece.
    EXPECT_EQ(copy->GetPieceList().size(), 2u);
}

TEST_F(Glissandi, PiecesGapsAndHitBand) {
    CNoteChunk* a = Head(Measure(0), 0x4000);
    CNoteChunk* b = Head(Measure(2), 0x2000);
    CGlissChunkData* glissando = CreateGlissando(nullptr, a, b);
    ASSERT_NE(glissando, nullptr);
    // Measure 1 holds neither head but still gets a piece, so a glissando from measure 0 to
    // measure 2 has three.
    ASSERT_EQ(glissando->GetPieceList().size(), 3u);
    EXPECT_EQ(glissando->GetFirstPiece()->GetStartX(), a->GetStem()->GetVerticalEvent()->GetX());
    EXPECT_EQ(glissando->GetLastPiece()->GetEndX(), b->GetStem()->GetVerticalEvent()->GetX());
    EXPECT_GE(glissando->GetTotalLength(), 1);
    // Both heads on the left of their chords' note x.
    EXPECT_DOUBLE_EQ(glissando->GetStartGap(), 0.3);
    EXPECT_DOUBLE_EQ(glissando->GetEndGap(), 1.3);

    CTestHitRectPool pool;
    std::vector<int32_t> rects;
    // The call fills rects with indices into the pool, not with rectangles. The 40 is added to the
    // piece's start x, while the y values are the bare hit band constants.
    glissando->GetFirstPiece()->BuildHitRects(pool, 40, 800, rects);
    ASSERT_EQ(rects.size(), 1u);
    const CChunkHitRect* rect = pool.GetRecord(rects[0]);
    EXPECT_EQ(rect->GetX1(), glissando->GetFirstPiece()->GetStartX() + 40);
    EXPECT_EQ(rect->GetY1(), CGlissChunk::kHitBandLow);
    EXPECT_EQ(rect->GetY2(), CGlissChunk::kHitBandHigh);

    // A second glissando cannot start on a head that already has one.
    EXPECT_EQ(CreateGlissando(nullptr, a, Head(Measure(1), 0x1000)), nullptr);
}

TEST_F(Glissandi, InsertedFromAHeadThenDeletedWithUndoAndRedo) {
    CNoteChunk* a = Head(Measure(0), 0x2000, 2);
    CNoteChunk* b = Head(Measure(0), 0x4000, 6);
    // The target is the later head in the same measure. Nothing follows b, so it has no target and
    // cannot start a glissando.
    EXPECT_EQ(a->FindGlissandoTarget(), b);
    EXPECT_TRUE(a->CanGlissando());
    EXPECT_EQ(b->FindGlissandoTarget(), nullptr);
    EXPECT_FALSE(b->CanGlissando());

    CGlissChunkData* glissando = a->CreateGlissandoWithUndo(&transaction);
    ASSERT_NE(glissando, nullptr);
    EXPECT_EQ(LastUndoLabel(), "Insert glissando");
    const int32_t id = glissando->GetId();
    // The target b is still there; what now rules a out is the outgoing glissando it already has.
    EXPECT_FALSE(a->CanGlissando());
    // The glissando is looked up afresh on each call, because undo and redo need not bring back
    // the same object. The heads are captured by reference, so when b is reassigned further down
    // the lambda reads the new head.
    auto state = [&] {
        CGlissChunkData* current = Only();
        // The entries guarded by current are 0 whenever the glissando is gone, whatever the heads
        // hold. The two unguarded GetGlissando checks are there to catch a head that still links
        // to a removed glissando, and the last entry counts pieces left in measure 0.
        return std::vector<int64_t>{staff->GetLongChunkCount(),
                                    current ? current->GetId() : 0,
                                    current && current->GetStartNote() == a,
                                    current && current->GetEndNote() == b,
                                    current && a->GetGlissando(1) == current,
                                    current && b->GetGlissando(0) == current,
                                    a->GetGlissando(1) != nullptr,
                                    b->GetGlissando(0) != nullptr,
                                    CountTagged(Measure(0), CGlissChunkData::kPieceTag)};
    };
    // The id is part of the expected state, so undo and redo must restore the glissando under its
    // old id.
    const std::vector<int64_t> linked{1, id, 1, 1, 1, 1, 1, 1, 1};
    const std::vector<int64_t> none{0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(state(), linked);
    history.Undo();
    EXPECT_EQ(state(), none);
    history.Redo();
    EXPECT_EQ(state(), linked);

    // Deleted through its piece.
    ASSERT_TRUE(Only()->GetFirstPiece()->DeleteWithUndo(&transaction, 0));
    EXPECT_EQ(LastUndoLabel(), "Delete glissando");
    EXPECT_EQ(state(), none);
    history.Undo();
    EXPECT_EQ(state(), linked);
    history.Redo();
    EXPECT_EQ(state(), none);
    // Brings the glissando back, so that the next deletion has something to remove.
    history.Undo();

    // Deleted by the head it starts from, and by the head it ends on: the head's deletion takes the
    // glissando along in one step, and undo gives back head and glissando with both links.
    a->DeleteOutgoingGlissandoWithUndo(&transaction);
    EXPECT_EQ(state(), none);
    history.Undo();
    EXPECT_EQ(state(), linked);
    // The chord is fetched before the deletion because it stays in place, empty, and is the way to
    // reach the restored head afterwards.
    CStemChunk* endChord = dynamic_cast<CStemChunk*>(b->GetStem());
    ASSERT_TRUE(b->DeleteWithUndo(&transaction, 0));
    EXPECT_EQ(endChord->GetNoteCount(), 0);
    // These checks do not use state(), since it would read b, which has just been deleted.
    EXPECT_EQ(staff->GetLongChunkCount(), 0);
    EXPECT_EQ(a->GetGlissando(1), nullptr);
    history.Undo();
    ASSERT_EQ(endChord->GetNoteCount(), 1);
    // Undo may restore the head as another object, so b is fetched again from the chord before
    // state() reads it. The position word then confirms that it is the head made with step 6.
    b = endChord->GetNoteAt(0);
    EXPECT_EQ(state(), linked);
    EXPECT_EQ(b->GetPositionWord(), OwnStep(6));
    history.Redo();
    EXPECT_EQ(staff->GetLongChunkCount(), 0);
    EXPECT_EQ(a->GetGlissando(1), nullptr);
}

TEST_F(Glissandi, SelectionAndTheHeadsGlissandoCommand) {
    // Before the glissando exists, a matches with kInsert and not with kFilter; once a starts one,
    // the answers swap.
    constexpr uint32_t kInsert = 0x10, kFilter = 0x40, kGlissando = 16557;
    CNoteChunk* a = Head(Measure(0), 0x2000);
    CNoteChunk* b = Head(Measure(0), 0x4000);
    EXPECT_TRUE(a->MatchesCommand(nullptr, kInsert, kGlissando, 0));
    EXPECT_FALSE(a->MatchesCommand(nullptr, kFilter, kGlissando, 0));
    CGlissChunkData* glissando = CreateGlissando(nullptr, a, b);
    ASSERT_NE(glissando, nullptr);
    EXPECT_FALSE(a->MatchesCommand(nullptr, kInsert, kGlissando, 0));
    EXPECT_TRUE(a->MatchesCommand(nullptr, kFilter, kGlissando, 0));
    // Ending a glissando is not enough for the filter: only the head it starts from matches.
    EXPECT_FALSE(b->MatchesCommand(nullptr, kFilter, kGlissando, 0));

    // The end head alone selected: it joins the selection, the glissando does not count as selected yet.
    b->Select();
    EXPECT_FALSE(glissando->UpdateInSelection());
    EXPECT_TRUE(b->IsInSelection());
    EXPECT_FALSE(a->IsInSelection());
    a->Select();
    EXPECT_TRUE(glissando->UpdateInSelection());
    EXPECT_TRUE(glissando->IsInSelection());
}

TEST_F(Glissandi, AssociationTakesTheHeadItselfAndAChordPathFails) {
    CNoteChunk* a = Head(Measure(0), 0x2000);
    CNoteChunk* b = Head(Measure(1), 0x2000);
    CGlissChunkData* glissando = CreateGlissando(nullptr, a, b);
    ASSERT_NE(glissando, nullptr);
    // The operation is given b's chord in place of the head. It is run directly, outside any
    // transaction, so the score has to be set by hand first.
    COpLongChunkAssociate wrong(glissando, b->GetStem());
    wrong.SetScore(document.score.get());
    EXPECT_FALSE(wrong.Execute());
    // The failed operation must leave both existing ends as they were.
    EXPECT_EQ(glissando->GetEndNote(), b);
    EXPECT_EQ(glissando->GetStartNote(), a);
}

TEST_F(Glissandi, PastingLinksTheCopiesAndAnEndHeadAloneLeavesNoGlissando) {
    CNoteChunk* a = Head(Measure(0), 0x4000);
    CNoteChunk* b = Head(Measure(1), 0x2000);
    CGlissChunkData* source = CreateGlissando(nullptr, a, b);
    ASSERT_NE(source, nullptr);
    CNoteChunk* copyA = Head(Measure(1), 0x6000);
    CNoteChunk* copyB = Head(Measure(2), 0x1000);

    CPasteAssociationsMap both;
    // The map leads from the id of a source head to the head that stands for it in the paste;
    // PasteCopy links the new glissando to those heads.
    both.Associate(a->GetId(), copyA);
    both.Associate(b->GetId(), copyB);
    // Begin and End make the paste one undo step, so the single Undo below removes the copy and
    // its links together.
    transaction.Begin(44001);
    source->PasteCopy(staff, &transaction, both, 0);
    transaction.End();
    ASSERT_EQ(staff->GetLongChunkCount(), 2);
    auto* copy = dynamic_cast<CGlissChunkData*>(staff->GetLongChunk(1));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetStartNote(), copyA);
    EXPECT_EQ(copy->GetEndNote(), copyB);
    EXPECT_EQ(copyA->GetGlissando(1), copy);
    EXPECT_EQ(copyB->GetGlissando(0), copy);
    history.Undo();
    EXPECT_EQ(staff->GetLongChunkCount(), 1);
    EXPECT_EQ(copyA->GetGlissando(1), nullptr);

    // Only the end head: it becomes the start of an incomplete copy, which leaves as empty.
    CPasteAssociationsMap endOnly;
    // The start head's id is left out of the map, so only one end of the copy can be found.
    endOnly.Associate(b->GetId(), copyB);
    transaction.Begin(44001);
    source->PasteCopy(staff, &transaction, endOnly, 0);
    transaction.End();
    ASSERT_EQ(staff->GetLongChunkCount(), 2);
    copy = dynamic_cast<CGlissChunkData*>(staff->GetLongChunk(1));
    EXPECT_EQ(copy->GetStartNote(), copyB);
    EXPECT_FALSE(copy->IsComplete());
    EXPECT_TRUE(copy->RemoveIfEmpty(nullptr));
    EXPECT_EQ(staff->GetLongChunkCount(), 1);
    EXPECT_EQ(copyB->GetGlissando(1), nullptr);
    EXPECT_EQ(copyB->GetGlissando(0), nullptr);

    // The same paste closed by the staff's rebuild of its spanning symbols, in the paste's undo step: the
    // half-pasted glissando goes with undo, and undo then redo give back the staff as it was each time.
    transaction.Begin(44001);
    source->PasteCopy(staff, &transaction, endOnly, 0);
    // The rebuild runs before End, so the paste and the removal of the incomplete copy fall into
    // the same undo step.
    staff->RebuildSpanningSymbols(&transaction);
    transaction.End();
    EXPECT_EQ(staff->GetLongChunkCount(), 1);
    EXPECT_EQ(staff->GetLongChunk(0), source);
    EXPECT_EQ(copyB->GetGlissando(1), nullptr);
    EXPECT_EQ(b->GetGlissando(0), source);
    history.Undo();
    EXPECT_EQ(staff->GetLongChunkCount(), 1);
    EXPECT_EQ(copyB->GetGlissando(1), nullptr);
    history.Redo();
    EXPECT_EQ(staff->GetLongChunkCount(), 1);
    EXPECT_EQ(copyB->GetGlissando(1), nullptr);
    // The source shares the staff with the removed copies and must come through with both ends in
    // place.
    EXPECT_TRUE(source->IsComplete());
}

// Variant with one part of two staves, for glissandi whose heads lie on either or both. Its SetUp
// does not call the inherited one, so it sets the staff and the history's owner itself, and the
// part has to be added before its staves can be fetched.
class GlissandoStaves : public Glissandi {
protected:
    void SetUp() override {
        document.AddPart(90000, 2, 2);
        staff = document.Grid()->GetStaff(0);
        lower = document.Grid()->GetStaff(1);
        history.SetOwner(&document);
    }
    CStaff* lower = nullptr;
};

TEST_F(GlissandoStaves, MovesToItsHeadsStaffOrGoesWhenTheyLieInTwo) {
    // The second argument of Measure picks the staff, so both heads lie on the lower one.
    CNoteChunk* a = Head(document.Measure(0, 1), 0x4000);
    CNoteChunk* b = Head(document.Measure(1, 1), 0x2000);
    CGlissChunkData* glissando = CreateGlissando(nullptr, a, b);
    ASSERT_NE(glissando, nullptr);
    // Puts the glissando on the upper staff, away from its heads, so that there is something to
    // move.
    ASSERT_TRUE(glissando->SetStaff(staff));
    transaction.Begin(0);
    glissando->MoveToEndsStaff(&transaction);
    transaction.End();
    EXPECT_EQ(staff->GetLongChunkCount(), 0);
    ASSERT_EQ(lower->GetLongChunkCount(), 1);
    // The move keeps the same object; it is not replaced by a copy.
    EXPECT_EQ(lower->GetLongChunk(0), glissando);

    CNoteChunk* upper = Head(document.Measure(0, 0), 0x6000);
    CGlissChunkData* across = CreateGlissando(nullptr, upper, Head(document.Measure(1, 1), 0x5000));
    ASSERT_NE(across, nullptr);
    transaction.Begin(0);
    // One head is on each staff, so there is no common staff to move to and the glissando is
    // removed, along with the start head's link.
    across->MoveToEndsStaff(&transaction);
    transaction.End();
    EXPECT_EQ(staff->GetLongChunkCount(), 0);
    EXPECT_EQ(upper->GetGlissando(1), nullptr);
    // Undoes only the second transaction, so the first glissando stays on the lower staff and the
    // upper one gets back just the removed glissando.
    history.Undo();
    ASSERT_EQ(staff->GetLongChunkCount(), 1);
    // Fetched from the staff again instead of using across, which need not be valid after removal
    // and undo.
    auto* restored = dynamic_cast<CGlissChunkData*>(staff->GetLongChunk(0));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(upper->GetGlissando(1), restored);
    ASSERT_NE(restored->GetEndNote(), nullptr);
    EXPECT_EQ(restored->GetEndNote()->GetGlissando(0), restored);
}

} // namespace
