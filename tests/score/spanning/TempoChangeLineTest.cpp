// Tempo-change lines: their defaults by type, the vertical events they act on, their record with its text
// gate, and deleting and changing their values with undo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/model/PasteAssociationsMap.h"
#include "score/spanning/AccelerandoChunk.h"
#include "score/spanning/AccelerandoChunkData.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/OpMeasureChunkDel.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/spanning/SpanningTestScore.h"

namespace {

// Checks tempo-change lines end to end on a small score: each test places a line between two
// marker positions, then reads back its values, its events, its saved bytes or its state after
// undo. The inherited fixture supplies the document, staff, transaction and history that the tests
// share. Line is the common way in; it hands over no transaction, so the undo labels read later
// come from the edit under test. Tests that delete or load a line fetch it again from the staff,
// while those that only change values keep using the same pointer.
class TempoChangeLines : public CSpanningEditScore {
protected:
    CAccelerandoChunkData* Line(CMeasure* start, int32_t startPosition, CMeasure* end, int32_t endPosition,
                                int32_t type) {
        CAccelerandoChunkData* line =
            CreateAccelerando(nullptr, start, startPosition, end, endPosition, type);
        // An ASSERT macro cannot be used in a function that returns a value, so a failed creation
        // is only recorded here and the null pointer still reaches the caller.
        EXPECT_NE(line, nullptr);
        return line;
    }
};

TEST_F(TempoChangeLines, NewLinesTakeTheValuesOfTheirType) {
    struct tagCase {
        int32_t type, expectedType, begin, end;
        uint32_t command;
        const char* word;
    };
    // The last row asks for type 7 and gets type 3, with the same values, command and word as the
    // first row.
    const tagCase cases[] = {
        {3, 3, 100, 150, 16527, "accel."},
        {4, 4, 100, 35, 16552, "decel."},
        {9, 9, 100, 50, 16526, "rit."},
        {7, 3, 100, 150, 16527, "accel."},
    };
    for (const tagCase& entry : cases) {
        SCOPED_TRACE(entry.type);
        // The lines are not removed between rows, so by the last row four of them lie over the
        // same span of the staff.
        CAccelerandoChunkData* line = Line(Measure(0), 0x1000, Measure(1), 0x2000, entry.type);
        EXPECT_EQ(line->GetType(), entry.expectedType);
        EXPECT_EQ(line->GetBeginValue(), entry.begin);
        EXPECT_EQ(line->GetEndValue(), entry.end);
        EXPECT_EQ(line->GetBasePitch(), 0x08801000);
        EXPECT_EQ(line->GetWord(), entry.word);
        EXPECT_FALSE(line->HasUncommonName());
        EXPECT_EQ(line->GetFirstPiece()->GetPaletteCommandId(), entry.command);
    }
}

TEST_F(TempoChangeLines, ActOnTheEventsBetweenTheirMarkers) {
    // The markers will stand at 0x1000 in measure 0 and 0x2000 in measure 1. This event at 0x0800
    // comes before the start, and the one at 0x3000 in measure 1 comes after the end, so each side
    // has an event that must be left out.
    CVerticalEventChunk* before = AddEvent(Measure(0), 0x0800);
    CVerticalEventChunk* first = AddEvent(Measure(0), 0x2000);
    AddChord(first, 0, 5);
    // This event gets no chord, yet it is expected in the line's list below: being between the
    // markers is enough.
    CVerticalEventChunk* second = AddEvent(Measure(1), 0x1000);
    CVerticalEventChunk* after = AddEvent(Measure(1), 0x3000);

    CAccelerandoChunkData* line = Line(Measure(0), 0x1000, Measure(1), 0x2000, 3);
    EXPECT_EQ(line->GetEvents(), (std::vector<CVerticalEventChunk*>{first, second}));
    EXPECT_EQ(line->GetFirstChunk(), first);
    EXPECT_EQ(line->GetLastChunk(), second);
    // The link runs both ways: the line lists its events, and each event inside lists the line.
    EXPECT_EQ(first->GetTempoChanges(), (std::vector<CTempoChunkData*>{line}));
    EXPECT_TRUE(before->GetTempoChanges().empty());
    EXPECT_TRUE(after->GetTempoChanges().empty());
    line->HighlightAssociatedChunks(true);
    EXPECT_TRUE(second->IsHighlighted());
    line->HighlightAssociatedChunks(false);
    EXPECT_FALSE(second->IsHighlighted());

    // A dying event leaves the line; a dying line leaves its events.
    ASSERT_TRUE(DetachChunkFromMeasure(second));
    // The list shrinks without any call on the line itself, so detaching the event has to notify
    // the lines that hold it.
    EXPECT_EQ(line->GetEvents(), (std::vector<CVerticalEventChunk*>{first}));
    ASSERT_TRUE(line->DeleteWithUndo(nullptr));
    EXPECT_TRUE(first->GetTempoChanges().empty());

    // Markers that enclose no event: no events, and times 0.
    CAccelerandoChunkData* empty = Line(Measure(2), 0x1000, Measure(2), 0x2000, 4);
    EXPECT_TRUE(empty->GetEvents().empty());
    EXPECT_EQ(empty->GetFirstChunk(), nullptr);
    EXPECT_EQ(empty->GetStartTime(), 0);
    EXPECT_EQ(empty->GetEndTime(), 0);

    // The last piece's hit rectangle reaches 9/8 of the staff size beyond the end marker.
    CChunkHitRectPool& pool = document.score->GetHitRectPool();
    std::vector<int32_t> rects;
    // With a horizontal offset of 0 and a staff size of 800, the extra reach is 800 * 9 / 8 = 900,
    // the amount added to the end marker's X below.
    empty->GetLastPiece()->BuildHitRects(pool, 0, 800, rects);
    // This has to stop the test on failure, because rects[0] is read next.
    ASSERT_EQ(rects.size(), 1u);
    const CChunkHitRect* rect = pool.GetRecord(rects[0]);
    EXPECT_EQ(rect->GetX2(), empty->GetEnd()->GetX() + 900);
    // The band is placed around the default base pitch 0x08801000, from 256 less to 512 more,
    // which makes it 768 high.
    EXPECT_EQ(rect->GetY1(), 0x08801000 - 256);
    EXPECT_EQ(rect->GetY2(), 0x08801000 + 512);
}

TEST_F(TempoChangeLines, RecordCarriesItsTextFromVersion577) {
    // Each call builds a fresh body, so appending the text for one case cannot alter the other. In
    // order it holds the ids of staff, start marker and end marker, one zero byte, the base pitch,
    // the type, and the begin and end values: 23 bytes in all.
    auto body = [] {
        return CRecordBytes().U32(7).U32(8).U32(9).U8(0).U32(0x08800800).U16(9).U16(90).U16(40);
    };
    struct tagCase {
        uint16_t version;
        CRecordBytes bytes;
        std::string text;
    };
    // Version 576 ends after the end value. Version 577 adds a 16-bit length, here 10, followed by
    // that many characters.
    const tagCase cases[] = {
        {576, body(), ""},
        {577, body().U16(10).Raw({'m', 'o', 'l', 't', 'o', ' ', 'r', 'i', 't', '.'}), "molto rit."},
    };
    for (const tagCase& entry : cases) {
        SCOPED_TRACE(entry.version);
        CRecordReader reader(entry.version, CRecordBytes::Record("acc-", 20, entry.bytes).bytes, &document);
        reader->BeginRecordWindow(10 + 6 + entry.bytes.bytes.size());
        // This line belongs to no staff and is read on its own; ids 7, 8 and 9 are not checked,
        // only the values stored in the record itself.
        CAccelerandoChunkData line(20);
        line.Read(*reader);
        reader->EndRecordWindow();
        EXPECT_FALSE(reader->Overrun());
        EXPECT_EQ(line.GetBasePitch(), 0x08800800);
        EXPECT_EQ(line.GetType(), 9);
        EXPECT_EQ(line.GetBeginValue(), 90);
        EXPECT_EQ(line.GetEndValue(), 40);
        EXPECT_EQ(line.GetUncommonName(), entry.text);
    }

    CAccelerandoChunkData* line = Line(Measure(0), 0x1000, Measure(1), 0x2000, 9);
    line->SetUncommonName("poco rit.");
    CZudWriter writer;
    line->Save(writer);
    // The writer's output is compared byte for byte, so this pins the order and width of the
    // fields. The pitch and the values 100 and 50 are the defaults of type 9, since only the text
    // was set.
    const CRecordBytes expected = CRecordBytes()
                                      .U32(uint32_t(staff->GetId()))
                                      .U32(uint32_t(line->GetStart()->GetId()))
                                      .U32(uint32_t(line->GetEnd()->GetId()))
                                      .U8(0)
                                      .U32(0x08801000)
                                      .U16(9)
                                      .U16(100)
                                      .U16(50)
                                      .Text("poco rit.");
    EXPECT_EQ(WrittenBytes(writer), CRecordBytes::Record("acc-", line->GetId(), expected).bytes);
}

TEST_F(TempoChangeLines, DeletingUndoesWithEveryValue) {
    // Gives the line one event to act on, so that the count after undo shows the event being
    // linked again.
    AddEvent(Measure(0), 0x2000);
    CAccelerandoChunkData* line = Line(Measure(0), 0x1000, Measure(1), 0x2000, 9);
    const int32_t id = line->GetId();
    // Every value is moved away from the type 9 defaults (100 and 50 become 80 and 20), so a line
    // merely created anew by undo would fail the checks below.
    line->SetBeginValue(80);
    line->SetEndValue(20);
    line->SetBasePitch(0x08800C00);
    line->SetHidden(true);
    line->SetUncommonName("allarg.");
    // Deleting goes through a piece, which has to pass the request on and remove the whole line.
    ASSERT_TRUE(line->GetFirstPiece()->DeleteWithUndo(&transaction, 0));
    EXPECT_EQ(staff->GetLongChunkCount(), 0);
    EXPECT_EQ(UndoLabels().front(), "Delete descelerando");
    // The second round undoes a deletion that was made by redo, which shows that redo captures the
    // full state as well.
    for (int round = 0; round < 2; ++round) {
        history.Undo();
        ASSERT_EQ(staff->GetLongChunkCount(), 1);
        // The line is looked up on the staff instead of through the old pointer; the id saved
        // before the deletion proves that it is the same line.
        auto* back = dynamic_cast<CAccelerandoChunkData*>(staff->GetLongChunk(0));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetId(), id);
        EXPECT_EQ(back->GetType(), 9);
        EXPECT_EQ(back->GetBeginValue(), 80);
        EXPECT_EQ(back->GetEndValue(), 20);
        EXPECT_EQ(back->GetBasePitch(), 0x08800C00);
        EXPECT_TRUE(back->IsHidden());
        EXPECT_EQ(back->GetUncommonName(), "allarg.");
        ASSERT_TRUE(back->GetStart() && back->GetEnd());
        EXPECT_EQ(back->GetStart()->GetMeasure(), Measure(0));
        EXPECT_EQ(back->GetStart()->GetPosition(), 0x1000);
        EXPECT_EQ(back->GetEnd()->GetMeasure(), Measure(1));
        EXPECT_EQ(back->GetEnd()->GetPosition(), 0x2000);
        EXPECT_EQ(back->GetEvents().size(), 1u);
        history.Redo();
        EXPECT_EQ(staff->GetLongChunkCount(), 0);
    }
    // The last redo left the staff empty. A type 3 line now checks that the label follows the
    // type.
    Line(Measure(0), 0x1000, Measure(0), 0x2000, 3)->DeleteWithUndo(&transaction);
    EXPECT_EQ(UndoLabels().front(), "Delete accelerando");
}

TEST_F(TempoChangeLines, RangeAndTextChangesUndoUnderTheirLabels) {
    CAccelerandoChunkData* line = Line(Measure(0), 0x1000, Measure(1), 0x2000, 3);
    // No Begin or End surrounds this call, yet it leaves a labelled step that can be undone; the
    // text change further down is wrapped in a transaction by the test.
    line->SetTempoRangeWithUndo(&transaction, 90, 180);
    EXPECT_EQ(line->GetBeginValue(), 90);
    EXPECT_EQ(line->GetEndValue(), 180);
    EXPECT_EQ(UndoLabels().front(), "Accelerando/descelerando properties");
    history.Undo();
    // Undo brings back the type 3 defaults, 100 and 150, read through the same pointer because the
    // change is made in place.
    EXPECT_EQ(line->GetBeginValue(), 100);
    EXPECT_EQ(line->GetEndValue(), 150);
    history.Redo();
    EXPECT_EQ(line->GetEndValue(), 180);

    transaction.Begin(44115);
    line->SetUncommonNameWithUndo(&transaction, "string.");
    transaction.End();
    EXPECT_EQ(line->GetUncommonName(), "string.");
    history.Undo();
    EXPECT_FALSE(line->HasUncommonName());
    history.Redo();
    EXPECT_EQ(line->GetUncommonName(), "string.");

    // A pasted line keeps type, values, height and text.
    line->SetBasePitch(0x08800400);
    // Both source measures map to measure 2, so the two markers of the copy have a target in the
    // same measure.
    CPasteAssociationsMap map;
    map.AddPastedMeasure(Measure(0)->GetId(), 0, Measure(2));
    map.AddPastedMeasure(Measure(1)->GetId(), 0, Measure(2));
    transaction.Begin(44001);
    line->PasteCopy(staff, &transaction, map, 0);
    transaction.End();
    ASSERT_EQ(staff->GetLongChunkCount(), 2);
    // The copy is appended after its source, hence index 1.
    auto* copy = dynamic_cast<CAccelerandoChunkData*>(staff->GetLongChunk(1));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetType(), 3);
    EXPECT_EQ(copy->GetBeginValue(), 90);
    EXPECT_EQ(copy->GetEndValue(), 180);
    EXPECT_EQ(copy->GetBasePitch(), 0x08800400);
    EXPECT_EQ(copy->GetUncommonName(), "string.");
    // A single undo takes the whole pasted line away and leaves the source in place.
    history.Undo();
    EXPECT_EQ(staff->GetLongChunkCount(), 1);
}

TEST_F(TempoChangeLines, SaveThenLoadKeepsTheLineAndItsEvents) {
    AddChord(AddEvent(Measure(0), 0x2000), 0, 5);
    AddChord(AddEvent(Measure(1), 0x1000), 0, 5);
    CAccelerandoChunkData* line = Line(Measure(0), 0x1000, Measure(1), 0x2000, 4);
    line->SetUncommonName("slentando");
    // Without a transaction the range is still applied. 95 and 30 differ from the type 4 defaults,
    // 100 and 35, so a load that fell back to defaults would be noticed.
    line->SetTempoRangeWithUndo(nullptr, 95, 30);
    CZudWriter writer;
    ASSERT_TRUE(CScoreFile::SaveZud(*document.score, writer, false));
    CGridTestDocument target;
    CZudReader reader(writer, &target);
    CScore loaded;
    ASSERT_TRUE(CScoreFile::LoadZud(loaded, &target, reader).ok);
    CStaff* loadedStaff = loaded.GetPart(0)->GetSystemManager()->GetStaff(0);
    ASSERT_EQ(loadedStaff->GetLongChunkCount(), 1);
    auto* copy = dynamic_cast<CAccelerandoChunkData*>(loadedStaff->GetLongChunk(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetType(), 4);
    EXPECT_EQ(copy->GetBeginValue(), 95);
    EXPECT_EQ(copy->GetEndValue(), 30);
    EXPECT_EQ(copy->GetUncommonName(), "slentando");
    // One piece for each measure the line crosses. The line's own record lists neither pieces nor
    // events, so these two counts show that both are in place again after loading.
    EXPECT_EQ(copy->GetPieceList().size(), 2u);
    EXPECT_EQ(copy->GetEvents().size(), 2u);
}

} // namespace
