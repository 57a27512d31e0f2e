// Text symbols: the styled-text value and its edits by character, the record byte for byte, damaged records,
// the hit box, the palette filter, and insert, style change, delete and paste with undo.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/RecordingDrawContext.h"
#include "score/instruments/TextStyle.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/model/ObjectFactory.h"
#include "score/model/TextChunk.h"
#include "score/model/ZudReader.h"
#include "score/model/ZudWriter.h"
#include "score/structure/Measure.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/structure/GridTestDocument.h"

namespace {

// Exercises text symbols from the plain value up to undoable edits in a document. The value test
// works on CTextData alone, the record and hit box tests build a CTextChunk directly, and the last
// test inserts one through a transaction. RecordOf turns a chunk into its bytes and ReadText turns
// bytes back into a chunk, so a test can alter single bytes of a good record and see what loads.
// The fixture binds one transaction to its document and history, which is why edits made through
// the transaction can be undone from the history.
std::vector<uint8_t> RecordOf(CChunk& chunk) {
    CZudWriter writer;
    chunk.Save(writer, false);
    return std::vector<uint8_t>(writer.Data(), writer.Data() + writer.Size());
}

// Puts the file magic and the version 585 before the record, because ReadHeader has to consume
// them before the object list starts. The caller owns the returned chunk; the result is null when
// nothing was read or the object is not a CTextChunk.
std::unique_ptr<CTextChunk> ReadText(const std::vector<uint8_t>& record) {
    CZudWriter writer;
    writer.WriteU32(CScoreFile::kMagic);
    writer.WriteU16(585);
    for (uint8_t byte : record)
        writer.WriteU8(byte);
    CZudReader reader(writer, nullptr);
    reader.ReadHeader();
    ScoreObjectList list;
    EXPECT_TRUE(ReadScoreObjectList(list, reader));
    EXPECT_EQ(list.size(), 1u);
    // EXPECT does not leave the function, so the list is tested again before front() is used.
    return std::unique_ptr<CTextChunk>(list.empty() ? nullptr : dynamic_cast<CTextChunk*>(list.front()));
}

class TextSymbols : public ::testing::Test {
protected:
    void SetUp() override {
        document.AddPart(1000, 1, 2);
        history.SetOwner(&document);
    }
    CGridTestDocument document;
    COperationHistory history;
    // Declared last because it takes the addresses of the members above; it is also destroyed
    // before them.
    COperationTransaction transaction{&document, &history, &document.counter};
};

} // namespace

TEST(TextData, EditsCountCharactersAndIgnorePositionsOutsideTheText) {
    CTextData empty;
    EXPECT_EQ(empty.GetLineCount(), 1);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.GetStyle(), 0);

    CTextData text("Allegro molto e!", 2);
    ASSERT_EQ(text.GetLineLength(0), 16);
    // Position 7 is the blank after "Allegro". It goes to the new line, and JoinLines adds no
    // separator, so splitting and joining give back the same 16 characters.
    text.SplitLine(0, 7);
    ASSERT_EQ(text.GetLineCount(), 2);
    EXPECT_EQ(text.GetLine(0), "Allegro");
    EXPECT_EQ(text.GetLine(1), " molto e!");
    text.JoinLines(0);
    EXPECT_EQ(text, CTextData("Allegro molto e!", 2));

    // Characters, not bytes: "é" and "日" are one position each.
    CTextData wide("caf\xC3\xA9 \xE6\x97\xA5", 0);
    EXPECT_EQ(wide.GetLineLength(0), 6);
    // Position 3 is "é", so both of its bytes go. Five characters remain, which makes 5 a valid
    // insert position: the end of the line.
    wide.DeleteChar(0, 3);
    EXPECT_EQ(wide.GetLine(0), "caf \xE6\x97\xA5");
    wide.InsertChar(0, 5, "\xC3\xBC");
    EXPECT_EQ(wide.GetLine(0), "caf \xE6\x97\xA5\xC3\xBC");
    wide.SplitLine(0, 5);
    EXPECT_EQ(wide.GetLine(1), "\xC3\xBC");

    // Outside the text nothing changes; GetLine clamps.
    const CTextData before = wide;
    wide.InsertChar(5, 0, "x");
    wide.InsertChar(0, 99, "x");
    wide.DeleteChar(0, -1);
    wide.SplitLine(-1, 0);
    wide.JoinLines(1);
    EXPECT_EQ(wide, before);
    EXPECT_EQ(wide.GetLine(9), "\xC3\xBC");
    EXPECT_EQ(wide.GetLine(-3), "caf \xE6\x97\xA5");
    CTextData none;
    // No lines at all differs from the default text, which has one empty line. GetLine then has
    // nothing to clamp to and returns an empty string.
    none.SetLines({});
    EXPECT_EQ(none.GetLine(0), "");
    EXPECT_TRUE(none.IsEmpty());

    // The style is kept within its u16 field.
    text.SetStyle(70000);
    // The value is held at the limit, not wrapped: cutting 70000 to 16 bits would give 4464.
    EXPECT_EQ(text.GetStyle(), 0xFFFF);
}

TEST(TextChunk, RecordIsByteExactAndDamagedRecordsReadSafely) {
    CMeasure measure(12);
    auto owned = std::make_unique<CTextChunk>(5);
    CTextChunk* text = owned.get();
    ASSERT_TRUE(text->AttachToMeasure(&measure));
    // The measure owns the chunk once AttachToMeasure succeeds. Releasing only after the ASSERT
    // keeps the chunk owned if the attach fails.
    owned.release();
    // A new symbol saves style 0, one line and an empty string.
    std::vector<uint8_t> record = RecordOf(*text);
    const std::vector<uint8_t> fresh = {0x00, 0x00, 0x00, 0x01, 0x03, 0x00, 0x00};
    // Guards the iterator arithmetic below: end() - 7 is valid only for a record of at least seven
    // bytes.
    ASSERT_GE(record.size(), fresh.size());
    EXPECT_EQ(std::vector<uint8_t>(record.end() - 7, record.end()), fresh);

    text->SetMeasurePosition(8192);
    text->SetTextData(CTextData("Hi", 0));
    // Numbers are stored high byte first. The tag is followed by the length 0x20, which counts all
    // 32 bytes including the header, then the id 5, the measure id 12, the position 0x2000 and the
    // position word 0x08801000. The text's length 0x0002 stands directly before "Hi".
    const std::vector<uint8_t> golden = {0x74, 0x65, 0x78, 0x74, 0x00, 0x20, 0x00, 0x00, 0x00, 0x05, 0x00,
                                         0x00, 0x00, 0x0C, 0x00, 0x00, 0x20, 0x00, 0x08, 0x80, 0x10, 0x00,
                                         0x00, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00, 0x02, 0x48, 0x69};
    EXPECT_EQ(RecordOf(*text), golden);
    std::unique_ptr<CTextChunk> loaded = ReadText(golden);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetTextData(), CTextData("Hi", 0));
    EXPECT_EQ(loaded->GetPitch(), 0x8801000);

    // A line count the record cannot hold reads no line.
    std::vector<uint8_t> tooMany = golden;
    // Byte 25 is the high byte of the line count, so the count becomes 0x7F01, or 32513 lines in a
    // record of 32 bytes.
    tooMany[25] = 0x7F;
    loaded = ReadText(tooMany);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetTextData().GetLineCount(), 0);

    // Invalid UTF-8 reads as U+FFFD for each bad byte.
    std::vector<uint8_t> bad = golden;
    // 0xC3 opens a two-byte sequence, but 0x28 cannot continue it. Only 0xC3 is replaced; 0x28 is
    // read on its own as "(".
    bad[30] = 0xC3;
    bad[31] = 0x28;
    loaded = ReadText(bad);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetTextData().GetLine(0), "\xEF\xBF\xBD(");
}

TEST(TextChunk, HitBoxRunsDownFromThePositionWord) {
    // The pool outlives the symbol, which releases its records when destroyed.
    CChunkHitRectPool pool;
    CTextChunk text(1);
    // The width stays -1 until MeasureText has run, so the text must be measured before its box is
    // built.
    EXPECT_EQ(text.GetWidth(), -1);
    // Two lines in the Default style (-16): at zoom 100 each line is 1524 units high and every character of
    // the recording's fonts 762 wide.
    CTextData data;
    data.SetLines({"abc", "x"});
    text.SetTextData(data);
    CRecordingDrawContext measurer;
    CETextStyleMgr styles;
    text.MeasureText(measurer, &styles);
    // The longest line sets the width, 3 × 762 = 2286, and both lines add to the height, 2 × 1524
    // = 3048.
    EXPECT_EQ(text.GetWidth(), 3 * 762);
    EXPECT_EQ(text.GetHeight(), 3048);
    // Measuring uses the draw context for its fonts and must not put text on it.
    EXPECT_EQ(measurer.CountOf(DrawCall::Kind::TextOut), 0u);
    std::vector<int32_t> records;
    // A third argument of 0 adds no record and leaves the caller's list as it was.
    text.BuildHitRects(pool, 100, 0, records);
    EXPECT_TRUE(records.empty());
    text.BuildHitRects(pool, 100, 609, records);
    ASSERT_EQ(records.size(), 1u);
    const CChunkHitRect* box = pool.GetRecord(records[0]);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetX1(), 100);
    // The box starts at the given x and spans the measured width, 100 to 2386. Vertically it is
    // expressed in the units of the position word, so its height is 2562 and not the measured
    // 3048.
    EXPECT_EQ(box->GetX2(), 100 + 3 * 762);
    EXPECT_EQ(box->GetY2(), 0x8801000);
    EXPECT_EQ(box->GetY1(), 0x8801000 - 2562);

    struct Case {
        uint32_t mode, command, extra;
        bool matches;
    };
    // Mode 0x10 needs the symbol's own command 16529. Mode 0x40 takes that command or none, but
    // refuses 16456. In mode 0x100000 the extra value decides.
    const Case cases[] = {{0x10, 16529, 0, true},  {0x10, 16528, 0, false}, {0x100, 0, 0, true},
                          {0x40, 0, 0, true},      {0x40, 16529, 0, true},  {0x40, 16456, 0, false},
                          {0x100000, 0, 0, false}, {0x100000, 0, 1, true}};
    for (const Case& c : cases)
        EXPECT_EQ(text.MatchesCommand(nullptr, c.mode, c.command, c.extra), c.matches)
            << c.mode << " " << c.command;
    EXPECT_EQ(text.GetPaletteCommandId(), 16529u);
}

TEST_F(TextSymbols, StyleChangeDeleteAndPasteUndoWithTheirText) {
    CMeasure* measure = document.Measure(0, 0);
    transaction.Begin(44126);
    CTextChunk* text = InsertTextChunk(&transaction, measure, 0x1000);
    ASSERT_NE(text, nullptr);
    CTextData two("Andante", 1);
    // Gives the lines "And" and "ante", so the later comparisons also cover a line break.
    two.SplitLine(0, 3);
    text->SetTextWithUndo(&transaction, two);
    transaction.End();
    // The symbol is found again by this id after the delete is undone, not through the old
    // pointer.
    const int32_t id = text->GetId();

    const int before = history.CountUndoable();
    // The style is already 1, and the reset applies only to text in style 3, so neither call may
    // leave an undo step.
    text->SetStyleWithUndo(&transaction, 1);
    text->ResetStyleWithUndo(&transaction, 3);
    EXPECT_EQ(history.CountUndoable(), before);
    text->SetStyleWithUndo(&transaction, 3);
    EXPECT_EQ(text->GetTextData().GetStyle(), 3);
    text->ResetStyleWithUndo(&transaction, 3);
    EXPECT_EQ(text->GetTextData().GetStyle(), 0);
    // The change from 1 to 3 and the reset from 3 to 0 are separate steps, so two undos lead back
    // to style 1.
    ASSERT_EQ(history.Undo(), 1);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(text->GetTextData(), two);

    // Set without the transaction, so finding the word again below shows that undoing the delete
    // restores the symbol as it was when deleted.
    text->SetPitch(0x8800400);
    EXPECT_TRUE(text->DeleteWithUndo(&transaction, 0));
    EXPECT_EQ(measure->FindChunkById(id), nullptr);
    ASSERT_EQ(history.Undo(), 1);
    auto* restored = dynamic_cast<CTextChunk*>(measure->FindChunkById(id));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetTextData(), two);
    EXPECT_EQ(restored->GetPitch(), 0x8800400);

    // Pasting into another measure takes the text, the word and the translated style.
    PasteMap pasteMap;
    tagTextStyleContext context;
    // Style 1 of the source becomes style 6 in the copy, and 6 is then listed in usedStyles.
    context.translation[1] = 6;
    transaction.Begin(44126);
    CTextChunk* copy =
        restored->PasteCopyWithStyles(document.Measure(1, 0), &transaction, pasteMap, 0x200, &context);
    transaction.End();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(pasteMap.FindCopy(id), copy);
    // The paste offset is added to the source position: 0x1000 + 0x200 = 0x1200.
    EXPECT_EQ(copy->GetPosition(), 0x1200);
    EXPECT_EQ(copy->GetPitch(), 0x8800400);
    EXPECT_EQ(copy->GetTextData().GetLines(), two.GetLines());
    EXPECT_EQ(copy->GetTextData().GetStyle(), 6);
    EXPECT_EQ(context.usedStyles, std::vector<int32_t>{6});
    const int32_t copyId = copy->GetId();
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(document.Measure(1, 0)->FindChunkById(copyId), nullptr);
    ASSERT_EQ(history.Redo(), 1);
    // Redo is checked through the id as well, and the copy must come back with the translated
    // style.
    copy = dynamic_cast<CTextChunk*>(document.Measure(1, 0)->FindChunkById(copyId));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTextData().GetStyle(), 6);
}
