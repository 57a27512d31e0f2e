// Ossias: the snapping and ordering of their ends, the pieces that cover whole measure columns, their record,
// and deleting and pasting with undo.
#include <gtest/gtest.h>

#include <vector>

#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/spanning/OssiaChunk.h"
#include "score/spanning/OssiaChunkData.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/spanning/SpanningTestScore.h"

namespace {

// Builds the ossias that the tests below normalise, draw, save, delete and paste. The helper
// passes no transaction, so making an ossia adds nothing to the undo history, and each Undo in the
// tests meets only the edits made through the transaction. Ossias made in one test stay together
// on the same staff, so the staff's counts and indices depend on the order of creation.
class Ossias : public CSpanningEditScore {
protected:
    COssiaChunkData* Ossia(CMeasure* start, int32_t startPosition, CMeasure* end, int32_t endPosition) {
        COssiaChunkData* ossia = CreateOssia(nullptr, start, startPosition, end, endPosition);
        // EXPECT rather than ASSERT, because an ASSERT can't stand in a function that returns a
        // value.
        EXPECT_NE(ossia, nullptr);
        return ossia;
    }
};

TEST_F(Ossias, NormalisingSnapsTheEndsToTheMeasureEdgesAndOrdersThem) {
    struct tagCase {
        int startColumn;
        int32_t start;
        int endColumn;
        int32_t end;
        int32_t normalStart, normalEnd;
    };
    // The first three rows show the snapping limits: a start of 1637 goes to 0 while 1638 stays,
    // and an end of 31131 goes to 0x7FFF while 31130 stays. The last two have ends out of order or
    // equal in one measure: 20000 and 12000 are swapped and moved one unit outwards to 11999 and
    // 20001, and two ends at 0x4000 part to 0x3FFF and 0x4001.
    const tagCase cases[] = {
        {0, 1000, 1, 32000, 0, 0x7FFF},         {0, 1638, 1, 31130, 1638, 31130},
        {0, 1637, 1, 31131, 0, 0x7FFF},         {0, 20000, 0, 12000, 11999, 20001},
        {0, 0x4000, 0, 0x4000, 0x3FFF, 0x4001},
    };
    for (const tagCase& entry : cases) {
        // The starts differ in all rows, so the start alone tells which row failed.
        SCOPED_TRACE(entry.start);
        COssiaChunkData* ossia =
            Ossia(Measure(entry.startColumn), entry.start, Measure(entry.endColumn), entry.end);
        // One group holds the moves of both markers, so a single Undo returns both.
        transaction.Begin(44001);
        ossia->NormalizeEnds(&transaction);
        transaction.End();
        EXPECT_EQ(ossia->GetStart()->GetPosition(), entry.normalStart);
        EXPECT_EQ(ossia->GetEnd()->GetPosition(), entry.normalEnd);
        // Undo puts the markers back where they stood.
        if (entry.normalStart != entry.start) {
            // The row from 1638 to 31130 doesn't come here: it is normal already, so there is no
            // move to take back.
            history.Undo();
            EXPECT_EQ(ossia->GetStart()->GetPosition(), entry.start);
            EXPECT_EQ(ossia->GetEnd()->GetPosition(), entry.end);
        }
    }
}

TEST_F(Ossias, PiecesCoverWholeColumnsAtTheMeasureEdges) {
    COssiaChunkData* whole = Ossia(Measure(0), 0, Measure(1), 0x7FFF);
    ASSERT_EQ(whole->GetPieceList().size(), 2u);
    for (const CLongChunk* piece : whole->GetPieceList()) {
        EXPECT_EQ(piece->GetStartX(), 0);
        EXPECT_EQ(piece->GetEndX(), piece->GetMeasure()->GetWidth());
    }
    EXPECT_TRUE(whole->IsComplete());
    EXPECT_EQ(whole->GetBasePitch(), 0x08800400);
    // The base pitch of an ossia is fixed: setting it changes nothing.
    whole->SetBasePitch(5);
    EXPECT_EQ(whole->GetBasePitch(), 0x08800400);

    COssiaChunkData* inner = Ossia(Measure(1), 0x2000, Measure(2), 0x4000);
    // Ends inside a measure are drawn at their markers' own x, not at the column's edges.
    EXPECT_EQ(inner->GetFirstPiece()->GetStartX(), inner->GetStart()->GetX());
    EXPECT_EQ(inner->GetLastPiece()->GetEndX(), inner->GetEnd()->GetX());

    // The pieces match only selection, never with extra bit 0, and hit one step around the middle line.
    const CLongChunk* piece = whole->GetFirstPiece();
    EXPECT_TRUE(piece->MatchesCommand(nullptr, 0x100, 0, 0));
    EXPECT_FALSE(piece->MatchesCommand(nullptr, 0x100, 0, 1));
    EXPECT_FALSE(piece->MatchesCommand(nullptr, 0x40, 0, 0));
    EXPECT_EQ(piece->GetPaletteCommandId(), 0u);
    CChunkHitRectPool& pool = document.score->GetHitRectPool();
    std::vector<int32_t> rects;
    whole->GetFirstPiece()->BuildHitRects(pool, 50, 800, rects);
    ASSERT_EQ(rects.size(), 1u);
    const CChunkHitRect* rect = pool.GetRecord(rects[0]);
    EXPECT_EQ(rect->GetX1(), 50);
    EXPECT_EQ(rect->GetX2(), 50 + Measure(0)->GetWidth());
    // One step is 256 pitch units, so the rectangle runs from 0x08800300 to 0x08800500.
    EXPECT_EQ(rect->GetY1(), 0x08800400 - 256);
    EXPECT_EQ(rect->GetY2(), 0x08800400 + 256);
}

TEST_F(Ossias, RecordIsTheCommonBodyAlone) {
    COssiaChunkData* ossia = Ossia(Measure(0), 0, Measure(0), 0x7FFF);
    CZudWriter writer;
    ossia->Save(writer);
    const CRecordBytes body = CRecordBytes()
                                  .U32(uint32_t(staff->GetId()))
                                  .U32(uint32_t(ossia->GetStart()->GetId()))
                                  .U32(uint32_t(ossia->GetEnd()->GetId()))
                                  .U8(0);
    const std::vector<uint8_t> bytes = WrittenBytes(writer);
    EXPECT_EQ(bytes, CRecordBytes::Record("oss-", ossia->GetId(), body).bytes);
    // The header takes 10 bytes (tag 4, length 2, id 4) and the body 13 (three ids of 4 and one
    // byte).
    EXPECT_EQ(bytes.size(), 23u);

    CZudWriter whole;
    ASSERT_TRUE(CScoreFile::SaveZud(*document.score, whole, false));
    CGridTestDocument target;
    CZudReader reader(whole, &target);
    CScore loaded;
    ASSERT_TRUE(CScoreFile::LoadZud(loaded, &target, reader).ok);
    CStaff* loadedStaff = loaded.GetPart(0)->GetSystemManager()->GetStaff(0);
    ASSERT_EQ(loadedStaff->GetLongChunkCount(), 1);
    auto* copy = dynamic_cast<COssiaChunkData*>(loadedStaff->GetLongChunk(0));
    ASSERT_NE(copy, nullptr);
    // The record holds only the markers' ids, so loading has to link them to the markers again.
    ASSERT_TRUE(copy->GetStart() && copy->GetEnd());
    EXPECT_EQ(copy->GetEnd()->GetPosition(), 0x7FFF);
    EXPECT_EQ(copy->GetPieceList().size(), 1u);
}

TEST_F(Ossias, DeletedInsideTheCallersGroupAndPasted) {
    COssiaChunkData* ossia = Ossia(Measure(1), 0, Measure(1), 0x7FFF);
    // Kept for the comparison after the undo, where the ossia is fetched from the staff again
    // instead of through the old pointer.
    const int32_t id = ossia->GetId();
    transaction.Begin(44139);
    ASSERT_TRUE(ossia->GetFirstPiece()->DeleteWithUndo(&transaction, 0));
    transaction.End();
    EXPECT_EQ(staff->GetLongChunkCount(), 0);
    std::vector<std::string> labels;
    history.FillList(labels, COperationHistory::UndoCommand);
    // A single entry shows that the deletion joined the open group and didn't add one of its own.
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels.front(), "Delete ossia");
    history.Undo();
    ASSERT_EQ(staff->GetLongChunkCount(), 1);
    COssiaChunkData* back = dynamic_cast<COssiaChunkData*>(staff->GetLongChunk(0));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetId(), id);
    EXPECT_EQ(back->GetStart()->GetMeasure(), Measure(1));
    EXPECT_EQ(back->GetEnd()->GetPosition(), 0x7FFF);
    EXPECT_EQ(back->GetPieceList().size(), 1u);
    history.Redo();
    EXPECT_EQ(staff->GetLongChunkCount(), 0);
    // Brings the first ossia back, so the source below becomes symbol 1 and its copy symbol 2.
    history.Undo();

    // Pasted so that the end falls before the start in one target measure: the end goes to 0x8000.
    COssiaChunkData* source = Ossia(Measure(0), 0x6000, Measure(1), 0x1000);
    CPasteAssociationsMap map;
    map.AddPastedMeasure(Measure(0)->GetId(), 0, Measure(2));
    map.AddPastedMeasure(Measure(1)->GetId(), 0, Measure(2));
    transaction.Begin(44001);
    // The offset is added to both positions: the start becomes 0x6000 + 0x0800 = 0x6800, the end
    // 0x1000 + 0x0800 = 0x1800. Both land in measure 2, where 0x1800 would precede the start.
    source->PasteCopy(staff, &transaction, map, 0x0800);
    transaction.End();
    ASSERT_EQ(staff->GetLongChunkCount(), 3);
    auto* copy = dynamic_cast<COssiaChunkData*>(staff->GetLongChunk(2));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetStart()->GetMeasure(), Measure(2));
    EXPECT_EQ(copy->GetStart()->GetPosition(), 0x6800);
    EXPECT_EQ(copy->GetEnd()->GetMeasure(), Measure(2));
    EXPECT_EQ(copy->GetEnd()->GetPosition(), 0x8000);
}

} // namespace
