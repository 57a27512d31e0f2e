// Metronome marks and tempo words: their tempi, kinds, widths, tools, hit records and records, a whole score
// saved and loaded, and the insert, delete, undo, paste and score-wide edits made the way the editor makes
// them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiSystem.h"
#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/model/ObjectFactory.h"
#include "score/model/TempoMarkChunk.h"
#include "score/model/TempoSymbolChunk.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/layout/TestLayoutPools.h"
#include "tests/score/structure/GridTestDocument.h"

namespace {

// Tool-mode bits of the palette manager.
constexpr uint32_t kModeInsert = 0x10;
// The modes are single bits and may be combined; the tool cases below pair the insert bit with the
// insert-any bit.
constexpr uint32_t kModeDeleteGroup = 0x40;
constexpr uint32_t kModeSelect = 0x100;
constexpr uint32_t kModeInsertAny = 0x10000;
constexpr uint32_t kModeProperties = 0x100000;

// A document of one part (two staves, two systems) with an undo history.
class TempoSymbols : public ::testing::Test {
protected:
    void SetUp() override {
        // A part id the document's counter does not hand out again, so that a saved score's ids are unique.
        document.AddPart(1000, 2, 2);
        history.SetOwner(&document);
    }
    CMeasure* First() const { return document.Measure(0, 0); }
    CTempoSymbolChunk* InsertWord(COperationTransaction* on, CMeasure* measure, int32_t kind,
                                  int32_t position) {
        // Gives null when nothing was inserted or the chunk has another type, so the tests check
        // the result before using it.
        return dynamic_cast<CTempoSymbolChunk*>(
            InsertSimpleMeasureChunk(on, measure, CTempoSymbolChunk::kTag, kind, position));
    }
    // The object read back from one record of the tag with the body, in a stream of the version.
    static std::unique_ptr<CScoreObject> ReadBack(const char (&tag)[5], const CRecordBytes& body,
                                                  uint16_t version = 585) {
        CRecordBytes stream;
        // The stream is a header of magic and version followed by a single record with id 9.
        stream.U32(CScoreFile::kMagic).U16(version).Raw(CRecordBytes::Record(tag, 9, body).bytes);
        CZudWriter writer;
        for (uint8_t byte : stream.bytes)
            writer.WriteU8(byte);
        CZudReader reader(writer, nullptr);
        reader.ReadHeader();
        ScoreObjectList list;
        // An ASSERT macro would not compile in a function that returns a value, so failures here
        // are only noted, and the empty list is handled below.
        EXPECT_TRUE(ReadScoreObjectList(list, reader));
        EXPECT_EQ(list.size(), 1u);
        std::unique_ptr<CScoreObject> object(list.empty() ? nullptr : list.front());
        // The first object goes to the caller. Extra ones appear only when the size check has
        // failed, and they are deleted so that they do not leak.
        for (size_t i = 1; i < list.size(); ++i)
            delete list[i];
        return object;
    }

    CGridTestDocument document;
    COperationHistory history;
    // Both transactions take addresses of the members above, so they are declared after them and
    // are destroyed before them.
    COperationTransaction transaction{&document, &history, &document.counter};
    // Without a history an edit takes effect at once and leaves no undo step. Tests use this one
    // to set up what they later change through the other.
    COperationTransaction direct{&document, nullptr, &document.counter};
};

} // namespace

TEST(TempoMark, TempoIsTheBeatsPerMinuteConvertedToQuarters) {
    struct Case {
        int32_t beat, dots, beatsPerMinute;
        int32_t tempo, numerator, denominator;
    };
    // The tempo is the beats per minute times the beat's fraction times 4, with the remainder
    // dropped: 80 * 3/8 * 4 = 120, 64 * 7/16 * 4 = 112, and 1000 * 1/128 * 4 = 31.25, which gives
    // 31.
    const Case cases[] = {
        {4, 0, 120, 120, 1, 4},  // a new mark
        {4, 1, 80, 120, 3, 8},   // dotted quarter
        {3, 0, 60, 120, 1, 2},   // half
        {4, 2, 64, 112, 7, 16},  // double-dotted quarter
        {5, 0, 200, 100, 1, 8},  // eighth
        {0, 0, 90, 90, 1, 4},    // code 0 reads as a quarter
        {1, 0, 30, 240, 2, 1},   // breve
        {1, 1, 10, 120, 3, 1},   // dotted breve
        {9, 0, 1000, 31, 1, 128} // the shortest code
    };
    for (const Case& c : cases) {
        CTempoMarkChunk mark(1);
        mark.SetTempo(c.beat, c.dots, c.beatsPerMinute, true);
        EXPECT_EQ(mark.GetTempo(), c.tempo) << c.beat << "/" << c.dots;
        int32_t numerator = 0, denominator = 0;
        mark.GetBeatFraction(numerator, denominator);
        EXPECT_EQ(numerator, c.numerator) << c.beat << "/" << c.dots;
        EXPECT_EQ(denominator, c.denominator) << c.beat << "/" << c.dots;
    }
    CTempoMarkChunk fresh(2);
    // The variables start with values a new mark does not have, so the checks fail if the getter
    // leaves one unwritten.
    int32_t beat = 0, dots = -1, beatsPerMinute = 0;
    fresh.GetTempo(beat, dots, beatsPerMinute);
    EXPECT_EQ(beat, 4);
    EXPECT_EQ(dots, 0);
    EXPECT_EQ(beatsPerMinute, 120);
    EXPECT_TRUE(fresh.IsDisplayed());
    EXPECT_EQ(fresh.GetPitch(), 0x8800C00);
    EXPECT_EQ(fresh.GetPaletteCommandId(), 16528u);

    // Each dot adds half of what was added before: 16384 + 8192 = 24576, and 4096 more makes
    // 28672. Each higher code halves the length, from 131072 for code 1 to 16384 for code 4.
    EXPECT_EQ(GetNoteValueLength(4, 0), 16384);
    EXPECT_EQ(GetNoteValueLength(4, 1), 24576);
    EXPECT_EQ(GetNoteValueLength(4, 2), 28672);
    EXPECT_EQ(GetNoteValueLength(1, 0), 131072);
    EXPECT_EQ(GetNoteValueLength(0, 0), 16384);
    // Codes and dots from a damaged file shift nothing out of range.
    EXPECT_EQ(GetNoteValueLength(255, 255), 0);
    // A negative code is taken as code 1, the breve.
    EXPECT_EQ(GetNoteValueLength(-7, 0), 131072);

    // Values the record cannot hold are kept within its fields; a beat without a length takes no tempo.
    CTempoMarkChunk wide(3);
    // Beat and dots are stored in one byte each and the speed in two, so 300 becomes 255, -1
    // becomes 0 and 70000 becomes 65535.
    wide.SetTempo(300, -1, 70000, false);
    wide.GetTempo(beat, dots, beatsPerMinute);
    EXPECT_EQ(beat, 255);
    EXPECT_EQ(dots, 0);
    EXPECT_EQ(beatsPerMinute, 0xFFFF);
    EXPECT_EQ(wide.GetTempo(), 0);
    // This setter takes quarters per minute and has to convert them to the mark's beat. Beat 255
    // has length 0, so no conversion exists and the old speed stays.
    wide.SetTempoWithUndo(nullptr, 90);
    wide.GetTempo(beat, dots, beatsPerMinute);
    EXPECT_EQ(beatsPerMinute, 0xFFFF);
}

TEST(TempoWord, KindIsKeptInRangeAndTheSpeedComesFromTheKindsSetting) {
    // Each kind reads its speed from its own setting: 1053 for kind 1, 1054 for kind 2, 1067 for
    // kind 9. Only two are stored, so the table covers a found setting, a missing one and no store
    // at all.
    IPropertiesOwner settings;
    settings.CreateSettingSet(false);
    settings.AddInt(1053, false, 44);
    settings.AddInt(1067, false, 96);
    struct Case {
        int32_t kind;
        const IPropertiesOwner* settings;
        int32_t kindAfter, beatsPerMinute, width;
        uint32_t command;
        const char* word;
    };
    const Case cases[] = {
        {0, &settings, 1, 44, 5, 16518, "Lento"},      // kind 0 becomes 1, with setting 1053
        {12, nullptr, 9, 0, 6, 16562, "a tempo"},      // kind 12 becomes 9: the part's default tempo
        {12, &settings, 9, 96, 6, 16562, "a tempo"},   // setting 1067
        {2, &settings, 2, 60, 5, 16519, "Largo"},      // the store lacks 1054: its default stands
        {6, nullptr, 6, 180, 8, 16523, "Allegretto"},  //
        {8, nullptr, 8, 240, 10, 16525, "Prestissimo"} //
    };
    for (const Case& c : cases) {
        CTempoSymbolChunk word(1, c.kind, c.settings);
        EXPECT_EQ(word.GetKind(), c.kindAfter) << c.kind;
        EXPECT_EQ(word.GetBeatsPerMinute(), c.beatsPerMinute) << c.kind;
        // The width belongs to the kind and is not the length of the word: "Allegretto" has ten
        // letters and width 8.
        EXPECT_EQ(word.GetWidth(), c.width) << c.kind;
        EXPECT_EQ(word.GetPaletteCommandId(), c.command) << c.kind;
        EXPECT_EQ(word.GetDisplayedText(), c.word) << c.kind;
        EXPECT_EQ(word.GetPitch(), 0x8800C00);
    }

    // A custom text sets the width and is drawn in place of the word; emptied, the kind's width is back.
    CTempoSymbolChunk andante(2, 4);
    EXPECT_FALSE(andante.HasUncommonName());
    andante.SetUncommonName("Più mosso");
    EXPECT_TRUE(andante.HasUncommonName());
    // A custom text counts characters, not bytes: the "ù" takes two bytes in UTF-8, but the width
    // is 9.
    EXPECT_EQ(andante.GetWidth(), 9);
    EXPECT_EQ(andante.GetDisplayedText(), "Più mosso");
    andante.SetUncommonName("");
    EXPECT_EQ(andante.GetWidth(), 7);
    // The speed is limited to what its 16-bit field can hold.
    andante.SetBeatsPerMinute(70000);
    EXPECT_EQ(andante.GetBeatsPerMinute(), 0xFFFF);
}

TEST(TempoSymbolTools, MarksAndWordsAnswerTheTempoTools) {
    CTempoMarkChunk mark(1);
    CTempoSymbolChunk word(2, 3);
    struct Case {
        const CChunk* chunk;
        uint32_t mode, command, extra;
        bool matches;
    };
    // The delete tool treats the two classes differently: a mark also answers the commands of the
    // tempo words, 16518 and 16562, while a word does not answer the mark's 16528. Inserting
    // matches only with the insert-any bit and no command chosen. Command 16400 matches in select
    // mode, and also without a mode when the extra argument is set.
    const Case cases[] = {
        {&mark, kModeDeleteGroup, 0, 0, true},
        {&mark, kModeDeleteGroup, 16528, 0, true},
        {&mark, kModeDeleteGroup, 16518, 0, true},
        {&mark, kModeDeleteGroup, 16562, 0, true},
        {&mark, kModeDeleteGroup, 16529, 0, false},
        {&mark, kModeSelect, 16400, 0, true},
        {&mark, kModeProperties, 0, 0, true},
        {&mark, kModeInsert, 0, 0, false},
        {&mark, kModeInsert | kModeInsertAny, 0, 0, true},
        {&mark, kModeInsert | kModeInsertAny, 16528, 0, false},
        {&mark, 0, 16400, 1, true},
        {&word, kModeDeleteGroup, 16525, 0, true},
        {&word, kModeDeleteGroup, 16562, 0, true},
        {&word, kModeDeleteGroup, 16528, 0, false},
        {&word, kModeProperties, 0, 0, true},
        {&word, kModeInsert, 16520, 0, false},
        {&word, kModeInsert | kModeInsertAny, 0, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.chunk->MatchesCommand(nullptr, c.mode, c.command, c.extra), c.matches)
            << c.chunk->GetTag() << " mode " << c.mode << " tool " << c.command;
}

TEST_F(TempoSymbols, MarkHitRecordRisesSixStepsAndAHiddenMarkBuildsNone) {
    CMeasure* measure = First();
    // Position 0x4000 is half of the 0x8000 that spans a measure's content, which is why the
    // expected anchor below adds half the content width to the leading width.
    CTempoMarkChunk* mark = InsertTempoMark(&direct, measure, 0x4000, 500);
    CTempoSymbolChunk* word = InsertWord(&direct, measure, 5, 0x2000);
    ASSERT_NE(mark, nullptr);
    ASSERT_NE(word, nullptr);
    CTestHitRectPool pool;
    std::vector<int32_t> records;
    const int32_t unit = 100;
    mark->BuildHitRects(pool, 1000, unit, records);
    ASSERT_EQ(records.size(), 1u);
    const CChunkHitRect* record = pool.GetRecord(records[0]);
    const int32_t x = 1000 + measure->GetLeadingWidth() + measure->GetContentWidth() / 2;
    EXPECT_EQ(record->GetAnchor(), x);
    // The rectangle starts half a unit left of the anchor and ends eight units right of it, so
    // with a unit of 100 it is 850 wide.
    EXPECT_EQ(record->GetX1(), x - unit / 2);
    EXPECT_EQ(record->GetX2(), x + 8 * unit);
    EXPECT_EQ(record->GetY1(), 0x8800C00);
    // One vertical step is 256 in the position word, so six steps add 1536.
    EXPECT_EQ(record->GetY2(), 0x8800C00 + 6 * 256);
    EXPECT_EQ(record->GetChunk(), mark);

    // A tempo word spans its width, one step either side of its word.
    word->BuildHitRects(pool, 0, unit, records);
    // Building appends to the list, so the mark's record is still at index 0.
    ASSERT_EQ(records.size(), 2u);
    const CChunkHitRect* wordRecord = pool.GetRecord(records[1]);
    EXPECT_EQ(wordRecord->GetX2() - wordRecord->GetAnchor(), 6 * unit);
    EXPECT_EQ(wordRecord->GetY1(), 0x8800C00 - 256);

    // The last argument is the display flag. Turning it off keeps the tempo but leaves nothing to
    // draw or hit.
    mark->SetTempo(4, 0, 100, false);
    records.clear();
    mark->BuildHitRects(pool, 1000, unit, records);
    EXPECT_TRUE(records.empty());
}

TEST_F(TempoSymbols, RecordsCarryTheHiddenFlagTwiceAndOldMarksStayShown) {
    // Measure id, position, word, hidden, then the class's fields.
    auto positioned = [](uint32_t hidden) {
        CRecordBytes body;
        body.U32(0).U32(0x1234).U32(0x8800600).U8(hidden);
        return body;
    };
    CRecordBytes markBody = positioned(0);
    // After the beat, dots and speed come the second hidden flag, here 1, and the display flag,
    // here 0. The first hidden flag was written as 0, so the result shows that the later one
    // decides.
    markBody.U8(3).U8(1).U16(72).U8(1).U8(0);
    auto mark = ReadBack("temk", markBody);
    auto* readMark = dynamic_cast<CTempoMarkChunk*>(mark.get());
    ASSERT_NE(readMark, nullptr);
    int32_t beat = 0, dots = 0, beatsPerMinute = 0;
    readMark->GetTempo(beat, dots, beatsPerMinute);
    EXPECT_EQ(beat, 3);
    EXPECT_EQ(dots, 1);
    EXPECT_EQ(beatsPerMinute, 72);
    EXPECT_TRUE(readMark->IsHidden());
    EXPECT_FALSE(readMark->IsDisplayed());
    EXPECT_EQ(readMark->GetPosition(), 0x1234);
    EXPECT_EQ(readMark->GetPitch(), 0x8800600);

    // Before version 522 there is no display flag (and before 582 no first hidden flag).
    CRecordBytes oldBody;
    // The final zero would mean "not shown" from version 522 on; an older record must not read it
    // that way.
    oldBody.U32(0).U32(0x100).U32(0x8800600).U8(4).U8(0).U16(96).U8(0).U8(0);
    auto old = ReadBack("temk", oldBody, 521);
    auto* oldMark = dynamic_cast<CTempoMarkChunk*>(old.get());
    ASSERT_NE(oldMark, nullptr);
    EXPECT_TRUE(oldMark->IsDisplayed());
    EXPECT_EQ(oldMark->GetTempo(), 96);

    // A tempo word: kind and speed zero-extended, text, the hidden flag of the last byte; a kind outside
    // 1..9 is kept, reports "Allegro" and keeps its width.
    CRecordBytes wordBody = positioned(1);
    // 0xFFFF and 0xC350 would turn negative if the fields were sign-extended; they have to come
    // back as 65535 and 50000.
    wordBody.U16(0xFFFF).U16(0xC350).Text("Grave").U8(0);
    auto word = ReadBack("temp", wordBody);
    auto* readWord = dynamic_cast<CTempoSymbolChunk*>(word.get());
    ASSERT_NE(readWord, nullptr);
    EXPECT_EQ(readWord->GetKind(), 0xFFFF);
    EXPECT_EQ(readWord->GetBeatsPerMinute(), 0xC350);
    EXPECT_EQ(readWord->GetUncommonName(), "Grave");
    EXPECT_FALSE(readWord->IsHidden());
    // The command of "Allegro", kind 5, stands in for a kind outside the range.
    EXPECT_EQ(readWord->GetPaletteCommandId(), 16522u);
    readWord->SetUncommonName("");
    // The 5 comes from the text "Grave". Clearing the text finds no width for this kind, so the
    // old one remains.
    EXPECT_EQ(readWord->GetWidth(), 5);
}

TEST_F(TempoSymbols, ScoreFileKeepsMarksAndWordsAndAnUnshownMarkStillSetsTheTempo) {
    CMeasure* first = First();
    CTempoMarkChunk* mark = InsertTempoMark(&direct, first, 0x1000, 700);
    CTempoSymbolChunk* word = InsertWord(&direct, first, 3, 0x3000);
    CTempoSymbolChunk* aTempo = InsertWord(&direct, document.Measure(1, 1), 9, 0x6000);
    ASSERT_TRUE(mark && word && aTempo);
    mark->SetTempo(4, 1, 80, false);
    mark->SetPitch(0x8800E00);
    mark->SetHidden(true);
    word->SetUncommonName("Adagio molto");
    word->SetBeatsPerMinute(66);
    word->SetHidden(true);
    // The default is 50 half notes a minute, which is 100 quarters. The "a tempo" checks below
    // expect the converted number.
    document.score->SetDefaultTempoDirect(3, 0, 50);

    CZudWriter writer;
    ASSERT_TRUE(CScoreFile::SaveZud(*document.score, writer, false));
    // Loading into a second document keeps the source alive, so both "a tempo" words can be asked
    // for their tempo afterwards.
    CGridTestDocument target;
    CZudReader reader(writer, &target);
    ASSERT_TRUE(CScoreFile::LoadZud(*target.score, &target, reader).ok);

    auto* loadedMark =
        dynamic_cast<CTempoMarkChunk*>(target.Measure(0, 0)->FindFirstChunk(CTempoMarkChunk::kTag));
    auto* loadedWord =
        dynamic_cast<CTempoSymbolChunk*>(target.Measure(0, 0)->FindFirstChunk(CTempoSymbolChunk::kTag));
    auto* loadedATempo =
        dynamic_cast<CTempoSymbolChunk*>(target.Measure(1, 1)->FindFirstChunk(CTempoSymbolChunk::kTag));
    ASSERT_TRUE(loadedMark && loadedWord && loadedATempo);
    int32_t beat = 0, dots = 0, beatsPerMinute = 0;
    loadedMark->GetTempo(beat, dots, beatsPerMinute);
    EXPECT_EQ(beat, 4);
    EXPECT_EQ(dots, 1);
    EXPECT_EQ(beatsPerMinute, 80);
    EXPECT_EQ(loadedMark->GetPosition(), 0x1000);
    EXPECT_EQ(loadedMark->GetPitch(), 0x8800E00);
    EXPECT_TRUE(loadedMark->IsHidden());
    // Not shown: no hit record, so it is neither drawn nor hit; its tempo still plays.
    EXPECT_FALSE(loadedMark->IsDisplayed());
    CTestHitRectPool pool;
    std::vector<int32_t> records;
    loadedMark->BuildHitRects(pool, 0, 100, records);
    EXPECT_TRUE(records.empty());
    // 80 dotted quarters a minute are 120 quarters; neither the hidden flag nor the display flag
    // changes that.
    EXPECT_EQ(static_cast<ITempoChange*>(loadedMark)->GetTempo(), 120);

    EXPECT_EQ(loadedWord->GetKind(), 3);
    EXPECT_EQ(loadedWord->GetBeatsPerMinute(), 66);
    EXPECT_EQ(loadedWord->GetUncommonName(), "Adagio molto");
    // Twelve characters of custom text, not the width of kind 3.
    EXPECT_EQ(loadedWord->GetWidth(), 12);
    EXPECT_TRUE(loadedWord->IsHidden());
    EXPECT_EQ(loadedWord->GetPosition(), 0x3000);

    EXPECT_EQ(loadedATempo->GetKind(), 9);
    EXPECT_EQ(loadedATempo->GetBeatsPerMinute(), 0);

    // "a tempo" plays the score's default, in quarters, and follows it when it changes.
    EXPECT_EQ(aTempo->GetTempo(), 100);
    EXPECT_EQ(loadedATempo->GetTempo(), 100);
    // Nothing is stored in the word itself: it asks its own score each time, so only the target's
    // word follows this change.
    target.score->SetDefaultTempoDirect(4, 0, 132);
    EXPECT_EQ(loadedATempo->GetTempo(), 132);
}

TEST_F(TempoSymbols, InsertingAndDeletingAMarkIsUndoneWithAllItsValues) {
    CMeasure* measure = First();
    // The group makes the insertion and the tempo change a single step, so one undo removes the
    // mark and one redo brings it back with 66 half notes, or 132 quarters, a minute.
    transaction.Begin(44096);
    CTempoMarkChunk* mark = InsertTempoMark(&transaction, measure, 0x2000, 800);
    ASSERT_NE(mark, nullptr);
    mark->SetTempoWithUndo(&transaction, 3, 0, 66);
    transaction.End();
    EXPECT_EQ(mark->GetTempo(), 132);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(measure->FindChunkById(800), nullptr);
    ASSERT_EQ(history.Redo(), 1);
    // Undo took the mark out of the measure, so it is looked up again by its id, which redo keeps;
    // the old pointer must not be used.
    mark = dynamic_cast<CTempoMarkChunk*>(measure->FindChunkById(800));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->GetTempo(), 132);

    // A mark that is not shown, hidden and moved: deleting and undoing gives all of it back.
    mark->SetTempo(4, 1, 80, false);
    mark->SetPitch(0x8800480);
    mark->SetHidden(true);
    // No group is open here: deleting a mark makes an undo step of its own.
    EXPECT_TRUE(mark->DeleteWithUndo(&transaction, 0));
    EXPECT_EQ(measure->FindChunkById(800), nullptr);
    ASSERT_EQ(history.Undo(), 1);
    auto* restored = dynamic_cast<CTempoMarkChunk*>(measure->FindChunkById(800));
    ASSERT_NE(restored, nullptr);
    int32_t beat = 0, dots = 0, beatsPerMinute = 0;
    restored->GetTempo(beat, dots, beatsPerMinute);
    EXPECT_EQ(beat, 4);
    EXPECT_EQ(dots, 1);
    EXPECT_EQ(beatsPerMinute, 80);
    EXPECT_FALSE(restored->IsDisplayed());
    EXPECT_TRUE(restored->IsHidden());
    EXPECT_EQ(restored->GetPitch(), 0x8800480);
    EXPECT_EQ(restored->GetPosition(), 0x2000);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(measure->FindChunkById(800), nullptr);

    // The quarter-tempo setter of a dotted-quarter mark stores the beats per minute of its beat.
    CTempoMarkChunk* dotted = InsertTempoMark(&direct, measure, 0x100, 801);
    ASSERT_NE(dotted, nullptr);
    dotted->SetTempo(4, 1, 80, true);
    // The argument is in quarters: 90 divided by the 1.5 quarters of the beat gives the 60 that is
    // stored.
    static_cast<ITempoChange*>(dotted)->SetTempoWithUndo(&transaction, 90);
    dotted->GetTempo(beat, dots, beatsPerMinute);
    EXPECT_EQ(beatsPerMinute, 60);
    // Undo brings back the stored 80 itself, so no rounding from a second conversion can creep in.
    ASSERT_EQ(history.Undo(), 1);
    dotted->GetTempo(beat, dots, beatsPerMinute);
    EXPECT_EQ(beatsPerMinute, 80);

    // Without a history the deletion is immediate; a detached mark is not deleted.
    EXPECT_TRUE(dotted->DeleteWithUndo(&direct, 0));
    EXPECT_EQ(measure->FindChunkById(801), nullptr);
    CTempoMarkChunk loose(802);
    EXPECT_FALSE(loose.DeleteWithUndo(&transaction, 0));
}

TEST_F(TempoSymbols, InsertingDeletingAndPastingAWordKeepItsSpeedTextAndState) {
    document.settings.CreateSettingSet(false);
    // The setting has to exist before the word is inserted, because the speed is read when the
    // word is made.
    document.settings.AddInt(1057, false, 144);
    CMeasure* measure = First();
    transaction.Begin(44000);
    CTempoSymbolChunk* word = InsertWord(&transaction, measure, 5, 0x1800);
    transaction.End();
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->GetBeatsPerMinute(), 144);
    // The id comes from the document's counter, so it is kept here to find the word again after
    // undo and redo replace the object.
    const int32_t id = word->GetId();
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(measure->GetChunkCount(), 0);
    ASSERT_EQ(history.Redo(), 1);
    word = dynamic_cast<CTempoSymbolChunk*>(measure->FindChunkById(id));
    ASSERT_NE(word, nullptr);

    word->SetBeatsPerMinute(152);
    word->SetUncommonName("Allegro vivace");
    word->SetPitch(0x8800A00);
    word->SetHidden(true);
    // Deleting a word joins the caller's group, so the group is opened here, unlike for a mark.
    transaction.Begin(44040);
    EXPECT_TRUE(word->DeleteWithUndo(&transaction, 0));
    transaction.End();
    EXPECT_EQ(measure->FindChunkById(id), nullptr);
    ASSERT_EQ(history.Undo(), 1);
    auto* restored = dynamic_cast<CTempoSymbolChunk*>(measure->FindChunkById(id));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetKind(), 5);
    EXPECT_EQ(restored->GetBeatsPerMinute(), 152);
    EXPECT_EQ(restored->GetUncommonName(), "Allegro vivace");
    // The width follows the restored custom text, which has fourteen characters.
    EXPECT_EQ(restored->GetWidth(), 14);
    EXPECT_EQ(restored->GetPitch(), 0x8800A00);
    EXPECT_TRUE(restored->IsHidden());
    EXPECT_EQ(restored->GetPosition(), 0x1800);

    // Paste: a copy with a new id, the own kind, word, text and speed, at the offset.
    CMeasure* target = document.Measure(1, 0);
    PasteMap pasteMap;
    transaction.Begin(44000);
    restored->PasteCopy(target, &transaction, pasteMap, 0, 0x400);
    transaction.End();
    // The paste map leads from the id of the original to its copy, which lets a caller find what
    // was made.
    auto* copy = dynamic_cast<CTempoSymbolChunk*>(pasteMap[id]);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->GetId(), id);
    EXPECT_EQ(copy->GetMeasure(), target);
    // The offset is added to the original position: 0x1800 + 0x400 = 0x1C00.
    EXPECT_EQ(copy->GetPosition(), 0x1C00);
    EXPECT_EQ(copy->GetKind(), 5);
    EXPECT_EQ(copy->GetBeatsPerMinute(), 152);
    EXPECT_EQ(copy->GetUncommonName(), "Allegro vivace");
    EXPECT_EQ(copy->GetPitch(), 0x8800A00);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(target->GetChunkCount(), 0);
}

TEST_F(TempoSymbols, ScoreWideRateReachesEveryWordOfTheKindInOneStep) {
    CTempoSymbolChunk* upper = InsertWord(&direct, document.Measure(0, 0), 3, 0x1000);
    CTempoSymbolChunk* lower = InsertWord(&direct, document.Measure(1, 1), 3, 0x2000);
    CTempoSymbolChunk* other = InsertWord(&direct, document.Measure(1, 1), 4, 0x3000);
    ASSERT_TRUE(upper && lower && other);
    // The arguments are the speed and then the kind. Both words of kind 3 change, though they are
    // in different measures, and it takes no open group to make this one undo step.
    document.score->SetTempoWordRate(&transaction, 100, 3);
    // No word has kind 7, so nothing changes; going through the direct transaction, the call adds
    // no step that the undo below would meet first.
    document.score->SetTempoWordRate(&direct, 50, 7);
    EXPECT_EQ(upper->GetBeatsPerMinute(), 100);
    EXPECT_EQ(lower->GetBeatsPerMinute(), 100);
    EXPECT_EQ(other->GetBeatsPerMinute(), 120);
    ASSERT_EQ(history.Undo(), 1);
    // 90 is the speed the words of kind 3 were created with, as no setting is stored in this test.
    EXPECT_EQ(upper->GetBeatsPerMinute(), 90);
    EXPECT_EQ(lower->GetBeatsPerMinute(), 90);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(lower->GetBeatsPerMinute(), 100);
}

TEST_F(TempoSymbols, MovingToATimeTakesThePositionOfThatTime) {
    CMeasure* measure = First();
    CTempoSymbolChunk* word = InsertWord(&direct, measure, 4, 0x1000);
    ASSERT_NE(word, nullptr);
    const int32_t half = measure->GetMeasureDuration() / 2;
    // A tempo word's changes join the caller's group.
    transaction.Begin(44000);
    word->MoveToTime(&transaction, nullptr, half);
    transaction.End();
    EXPECT_EQ(word->GetPosition(), measure->GetPositionAtTime(half));
    // Without this check the test could pass even if the word never moved, should half the measure
    // happen to be at 0x1000.
    EXPECT_NE(word->GetPosition(), 0x1000);
    // The interface and the chunk class each offer this method, and both have to give the same
    // time.
    EXPECT_EQ(static_cast<ITempoChange*>(word)->GetTimePosition(), word->GetTimePosition());
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(word->GetPosition(), 0x1000);

    // A detached symbol stays as it is.
    CTempoMarkChunk loose(900);
    // Without a measure there is no way to turn a time into a position, so the call returns
    // without a change.
    loose.MoveToTime(&transaction, nullptr, half);
    EXPECT_EQ(loose.GetPosition(), 0);
}

TEST_F(TempoSymbols, MovingToATimeOfAnotherPlaybackSystemMovesIntoThatSystemsMeasure) {
    // The first score measure plays in one playback system; the second score system is another's partner.
    CMidiSystem own(1, nullptr);
    CMidiSystem other(2, nullptr);
    CMidiSystem unlinked(3, nullptr);
    CMidiMeasure partner(4);
    // The slot has to exist before a measure can be put into it.
    own.InsertSlot(0);
    own.SetMeasure(0, &partner);
    CMeasure* first = document.Measure(0, 1);
    CMeasure* second = document.Measure(1, 1);
    // These links are the path from playback to score: the measure's partner sits in the first
    // playback system, and the second score system is linked directly to the other one.
    first->SetCounterpart(&partner);
    document.Grid()->GetSystem(1)->SetCounterpart(&other);

    CTempoMarkChunk* mark = InsertTempoMark(&direct, first, 0x1000, 600);
    ASSERT_NE(mark, nullptr);
    const int32_t half = first->GetMeasureDuration() / 2;
    // A system without a score partner: the mark stays.
    mark->MoveToTime(&transaction, &unlinked, half);
    EXPECT_EQ(mark->GetMeasure(), first);
    EXPECT_EQ(mark->GetPosition(), 0x1000);
    // The own system: only the position changes (the move joins the caller's group).
    transaction.Begin(44000);
    mark->MoveToTime(&transaction, &own, 0);
    transaction.End();
    EXPECT_EQ(mark->GetMeasure(), first);
    EXPECT_EQ(mark->GetPosition(), first->GetPositionAtTime(0));

    transaction.Begin(44000);
    mark->MoveToTime(&transaction, &other, half);
    transaction.End();
    // The mark changes its owner as well as its position, and the position is worked out in the
    // new measure, whose layout may differ.
    EXPECT_EQ(mark->GetMeasure(), second);
    EXPECT_EQ(mark->GetPosition(), second->GetPositionAtTime(half));
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(mark->GetMeasure(), first);
    // Only the last move is undone, so the mark returns to the position of time 0 from the move
    // before, not to 0x1000.
    EXPECT_EQ(mark->GetPosition(), first->GetPositionAtTime(0));
    // The document belongs to the fixture and outlives the local partner, so this link is cut
    // while both ends still exist.
    first->SetCounterpart(nullptr);
}
