// Breath, dynamics, expression, pedal and rehearsal marks: their kinds, widths, volumes, tools, hit records,
// controller events, records, and the insert, delete, undo and paste edits made the way the editor makes
// them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "score/layout/ChunkHitRect.h"
#include "score/layout/ChunkHitRectPool.h"
#include "score/model/BreathChunk.h"
#include "score/model/DynaSymbolChunk.h"
#include "score/model/ExpressionChunk.h"
#include "score/model/ObjectFactory.h"
#include "score/model/PedalChunk.h"
#include "score/model/RehearsalChunk.h"
#include "score/model/VisitingPedalChunk.h"
#include "score/structure/ScoreFile.h"
#include "score/undo/Operation.h"
#include "score/undo/OperationHistory.h"
#include "score/undo/OperationTransaction.h"
#include "tests/score/layout/TestLayoutPools.h"
#include "tests/score/structure/GridTestDocument.h"

namespace {

// Tool-mode bits of the palette manager.
constexpr uint32_t kModeInsert = 0x10;
// Paired in the tool table with a palette command id. A symbol answers for ids of its own group:
// the breath mark takes 16551 and refuses 16508.
constexpr uint32_t kModeDeleteGroup = 0x40;
constexpr uint32_t kModeSelect = 0x100;
constexpr uint32_t kModeInsertAny = 0x10000;
// Passed with no command id. Dynamics and expressions answer it, while a breath mark does not.
constexpr uint32_t kModeProperties = 0x100000;

// A document of one part (one staff, two systems) with an undo history.
class PositionedSymbols : public ::testing::Test {
protected:
    // The inserts work on Measure(0, 0), and the paste test needs Measure(1, 0) as a separate
    // target, so the part is made with two systems.
    void SetUp() override {
        document.AddPart(1, 1, 2);
        history.SetOwner(&document);
    }
    CMeasure* First() const { return document.Measure(0, 0); }
    // The objects read back from one record of the tag with the body.
    static std::unique_ptr<CScoreObject> ReadBack(const char (&tag)[5], int32_t id,
                                                  const CRecordBytes& body) {
        // Builds the smallest stream the reader accepts here: magic, version 585, then a single
        // record made of the tag, the id and the body bytes.
        CRecordBytes stream;
        stream.U32(CScoreFile::kMagic).U16(585).Raw(CRecordBytes::Record(tag, id, body).bytes);
        CZudWriter writer;
        // The reader is constructed from a writer, so the assembled bytes are first fed into one.
        for (uint8_t byte : stream.bytes)
            writer.WriteU8(byte);
        CZudReader reader(writer, nullptr);
        // The header has to be consumed first, so that the list reader starts at the record.
        reader.ReadHeader();
        ScoreObjectList list;
        // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in
        // a function that returns one. Callers therefore check the result for null themselves.
        EXPECT_TRUE(ReadScoreObjectList(list, reader));
        EXPECT_EQ(list.size(), 1u);
        // The list holds raw pointers, so ownership passes to the caller here. An empty list gives
        // null.
        std::unique_ptr<CScoreObject> object(list.empty() ? nullptr : list.front());
        // A surplus object would fail the size check above and still has to be freed, since only
        // the first one is handed out.
        for (size_t i = 1; i < list.size(); ++i)
            delete list[i];
        return object;
    }

    // Declared ahead of the transactions that point to it and to its counter, so it is built
    // before them and destroyed after them.
    CGridTestDocument document;
    COperationHistory history;
    // Edits made through this one between Begin and End reach the history and can be undone as a
    // group.
    COperationTransaction transaction{&document, &history, &document.counter};
    // With no history, edits take effect at once and leave no undo step. Tests use it to set up
    // symbols, so that a later Undo touches just the edit being tested.
    COperationTransaction direct{&document, nullptr, &document.counter};
};

} // namespace

TEST(DynamicsMark, KindIsKeptInRangeAndTheVolumeComesFromTheKindsSetting) {
    IPropertiesOwner settings;
    settings.CreateSettingSet(false);
    // Each kind reads the setting at the first number plus its kind. Only the one for kind 15 is
    // stored, so a kind without a stored value falls back to its default.
    settings.AddInt(CDynaSymbolChunk::kFirstVolumeSetting + 15, false, 90);
    // The first two fields are the constructor's input, the rest the expected state. The settings
    // pointer may be null, which also selects the default volume.
    struct Case {
        int32_t kind;
        const IPropertiesOwner* settings;
        int32_t kindAfter, volume, width;
        uint32_t command;
    };
    // Kinds are held to 0 through 15: 20 becomes 15 and -1 becomes 0, and the clamped kind then
    // picks the volume, width and command. For kind 4 the setting is 1031 + 4 = 1035.
    const Case cases[] = {
        {20, &settings, 15, 90, 2, 16558}, // "fp", from setting 1046
        {20, nullptr, 15, 80, 2, 16558},   // the setting's default without a store
        {-1, &settings, 0, 0, 2, 16513},   // draws nothing and keeps the initial width
        {4, &settings, 4, 55, 2, 16509},   // "pp": the store lacks 1035, its default stands
        {13, nullptr, 13, 35, 4, 16554},   // "pppp"
        {11, nullptr, 11, 110, 2, 16513},  // "sf" keeps its width
    };
    for (const Case& c : cases) {
        CDynaSymbolChunk mark(1, c.kind, c.settings);
        EXPECT_EQ(mark.GetKind(), c.kindAfter) << c.kind;
        EXPECT_EQ(mark.GetVolume(), c.volume) << c.kind;
        EXPECT_EQ(mark.GetWidth(), c.width) << c.kind;
        EXPECT_EQ(mark.GetPaletteCommandId(), c.command) << c.kind;
        // The starting pitch word does not depend on the kind.
        EXPECT_EQ(mark.GetPitch(), 0x8800C00);
    }
    CDynaSymbolChunk mark(1, 8);
    // Volume is limited to the 16 bits its record field holds. 70000 must stop at 65535, where
    // plain truncation would leave 4464, and a negative value stops at 0.
    mark.SetVolume(70000);
    EXPECT_EQ(mark.GetVolume(), 0xFFFF);
    mark.SetVolume(-5);
    EXPECT_EQ(mark.GetVolume(), 0);
}

TEST(DynamicsMark, CustomTextSetsTheWidthAndEmptyingItGivesTheKindsWidthBack) {
    CDynaSymbolChunk forte(1, 8);
    // The width here is the length of the kind's own sign, one character, until custom text
    // replaces it.
    EXPECT_EQ(forte.GetWidth(), 1);
    forte.SetUncommonName("Subito");
    EXPECT_EQ(forte.GetWidth(), 6);
    EXPECT_EQ(forte.GetUncommonName(), "Subito");
    forte.SetUncommonName("");
    EXPECT_EQ(forte.GetWidth(), 1);
    // Characters, not bytes.
    forte.SetUncommonName("più f");
    // The accented letter takes two bytes in UTF-8, so counting bytes would give 6 where five
    // characters are wanted.
    EXPECT_EQ(forte.GetWidth(), 5);

    // "sf" and "sfz" have no width of their own: they keep the one they had last.
    CDynaSymbolChunk sforzato(2, 12);
    // The six characters of this text become the last width, which is what remains after the text
    // is cleared.
    sforzato.SetUncommonName("Subito");
    sforzato.SetUncommonName("");
    EXPECT_EQ(sforzato.GetWidth(), 6);

    // An expression's text waits for the next width update.
    CExpressionChunk expression(3);
    expression.SetUncommonName("dolce");
    // Setting the text alone leaves the initial width in place. Code that needs the real width has
    // to call Update first, unlike with dynamics, where the setter does it.
    EXPECT_EQ(expression.GetWidth(), CSimpleMeasureChunk::kInitialWidth);
    expression.Update();
    EXPECT_EQ(expression.GetWidth(), 5);
}

TEST(PedalMark, DownSendsZeroThenFullToEachVoiceAndUpSendsZero) {
    CPedalChunk down(1, CPedalChunk::kKindDown);
    // An ASSERT, because the loop below asks for events 0 through 7 by index.
    ASSERT_EQ(down.GetEventCount(), 8);
    // Events come in pairs per voice: event i belongs to voice i / 2, with value 0 when i is even
    // and 127 when it is odd. Event 5, for example, is voice 2 with 127.
    const int32_t voices[] = {0, 0, 1, 1, 2, 2, 3, 3};
    const int32_t values[] = {0, 127, 0, 127, 0, 127, 0, 127};
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(down.GetEventKind(i), voices[i]) << i;
        EXPECT_EQ(down.GetEventValue(i), values[i]) << i;
    }
    // Controller 64 is the sustain pedal in MIDI.
    EXPECT_EQ(down.GetController(), 64);
    EXPECT_EQ(down.GetWidth(), 3);
    EXPECT_EQ(down.GetPaletteCommandId(), 16532u);
    EXPECT_EQ(down.GetPitch(), 0x87FF900);

    // Every kind other than 1 is a pedal up.
    for (int32_t kind : {0, 2}) {
        CPedalChunk up(2, kind);
        // A pedal up needs one event per voice instead of two, so the event index is the voice
        // itself.
        ASSERT_EQ(up.GetEventCount(), 4);
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(up.GetEventKind(i), i);
            EXPECT_EQ(up.GetEventValue(i), 0);
        }
        EXPECT_EQ(up.GetWidth(), 2);
        EXPECT_EQ(up.GetPaletteCommandId(), 16533u);
    }
}

TEST(PositionedSymbolTools, EachClassAnswersItsOwnTools) {
    CBreathChunk breath(1);
    CDynaSymbolChunk dynamics(2, 8);
    CExpressionChunk expression(3);
    CPedalChunk pedal(4, 1);
    CRehearsalChunk rehearsal(5, 4);
    // Built without a pedal to refer to, which is enough for the tool and command queries made
    // here.
    CVisitingPedalChunk visitor(6, 1, nullptr);
    struct Case {
        const CChunk* chunk;
        uint32_t mode, command, extra;
        bool matches;
    };
    // With the insert bit alone, dynamics accept command 0 or an id of their own, but not the
    // breath mark's 16551. Expressions need their id, a breath mark given no id needs the
    // insert-any bit as well, and the pedal refuses even its own 16532. Command 16400 matches for
    // the breath mark with no mode bit set.
    const Case cases[] = {
        {&breath, kModeDeleteGroup, 16551, 0, true},
        {&breath, kModeDeleteGroup, 16508, 0, false},
        {&breath, kModeInsert, 0, 0, false},
        {&breath, kModeInsert | kModeInsertAny, 0, 0, true},
        {&breath, kModeProperties, 0, 0, false},
        {&breath, 0, 16400, 1, true},
        {&dynamics, kModeInsert, 0, 0, true},
        {&dynamics, kModeInsert, 16558, 0, true},
        {&dynamics, kModeInsert, 16551, 0, false},
        {&dynamics, kModeProperties, 0, 0, true},
        {&dynamics, kModeDeleteGroup, 16555, 0, true},
        {&expression, kModeInsert, 16563, 0, true},
        {&expression, kModeInsert, 0, 0, false},
        {&expression, kModeProperties, 0, 0, true},
        {&pedal, kModeDeleteGroup, 16533, 0, true},
        {&pedal, kModeInsert, 16532, 0, false},
        {&pedal, kModeSelect, 16400, 0, true},
        {&rehearsal, kModeDeleteGroup, 16545, 0, true},
        {&rehearsal, kModeDeleteGroup, 16546, 0, false},
        {&visitor, kModeSelect, 0, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.chunk->MatchesCommand(nullptr, c.mode, c.command, c.extra), c.matches)
            << c.chunk->GetTag() << " mode " << c.mode << " tool " << c.command;
    // The palette id follows the kind, here 4, and differs from the id 16545 that the delete-group
    // tool matches for the same mark.
    EXPECT_EQ(rehearsal.GetPaletteCommandId(), 16540u);
    EXPECT_EQ(visitor.GetPaletteCommandId(), 0u);
}

TEST_F(PositionedSymbols, HitRecordSpansTheWidthAndTheExtentsAroundTheWord) {
    CMeasure* measure = First();
    // Position 0x4000 is the middle of the measure's content, which is why the expected x below
    // adds half the content width.
    CRehearsalChunk* rehearsal = static_cast<CRehearsalChunk*>(
        InsertSimpleMeasureChunk(&direct, measure, CRehearsalChunk::kTag, 2, 0x4000));
    ASSERT_NE(rehearsal, nullptr);
    CTestHitRectPool pool;
    std::vector<int32_t> records;
    const int32_t unit = 100;
    rehearsal->BuildHitRects(pool, 1000, unit, records);
    ASSERT_EQ(records.size(), 1u);
    const CChunkHitRect* record = pool.GetRecord(records[0]);
    const int32_t x = 1000 + measure->GetLeadingWidth() + measure->GetContentWidth() / 2;
    EXPECT_EQ(record->GetAnchor(), x);
    // The box is not centred on the anchor. With a unit of 100 it runs from x - 50 to x + 300, and
    // vertically from 0x8800B00 to 0x8800F00 around the word 0x8800C00.
    EXPECT_EQ(record->GetX1(), x - unit / 2);
    EXPECT_EQ(record->GetX2(), x + 3 * unit);
    EXPECT_EQ(record->GetY1(), 0x8800C00 - 256);
    EXPECT_EQ(record->GetY2(), 0x8800C00 + 3 * 256);
    EXPECT_EQ(record->GetChunk(), rehearsal);
    // The link runs both ways: the record names its mark, and the mark leads back to its first
    // record.
    EXPECT_EQ(rehearsal->GetFirstHitRect(), record);
}

TEST_F(PositionedSymbols, RecordsKeepTheirFieldsAndTheRehearsalHiddenFlagComesFromTheLastByte) {
    // Measure id, position, word, hidden, then the class's fields.
    auto positioned = [](uint32_t hidden) {
        // Zero stands in the measure id field, as the record is read outside any measure.
        CRecordBytes body;
        body.U32(0).U32(0x1234).U32(0x8800600).U8(hidden);
        return body;
    };
    // The two hidden bytes are given opposite values in both orders, so a reader that took the
    // common byte, or a fixed answer, would fail one of the passes.
    for (const auto& [first, last] : {std::pair{0u, 1u}, std::pair{1u, 0u}}) {
        CRecordBytes body = positioned(first);
        body.U16(7).U8(last);
        auto read = ReadBack("fing", 9, body);
        auto* rehearsal = dynamic_cast<CRehearsalChunk*>(read.get());
        // The cast gives null for a missing object as well as for one of the wrong class, so this
        // check covers both.
        ASSERT_NE(rehearsal, nullptr);
        EXPECT_EQ(rehearsal->IsHidden(), last != 0);
        EXPECT_EQ(rehearsal->GetKind(), 7);
        EXPECT_EQ(rehearsal->GetPosition(), 0x1234);
        EXPECT_EQ(rehearsal->GetPitch(), 0x8800600);
    }

    // Breath marks and expressions ignore the kind field.
    CRecordBytes breathBody = positioned(0);
    // Kind 5 is written but 0 must come back. The field still has to be present, because the
    // reader steps over it.
    breathBody.U16(5);
    auto breath = ReadBack("brth", 9, breathBody);
    ASSERT_NE(dynamic_cast<CBreathChunk*>(breath.get()), nullptr);
    EXPECT_EQ(static_cast<CBreathChunk*>(breath.get())->GetKind(), 0);
    // An expression has no trailing hidden byte, so the common one set to 1 here decides, unlike
    // for a rehearsal mark.
    CRecordBytes expressionBody = positioned(1);
    expressionBody.U16(5).Text("cantabile");
    auto expression = ReadBack("expr", 9, expressionBody);
    auto* readExpression = dynamic_cast<CExpressionChunk*>(expression.get());
    ASSERT_NE(readExpression, nullptr);
    EXPECT_EQ(readExpression->GetKind(), 0);
    EXPECT_EQ(readExpression->GetText(), "cantabile");
    EXPECT_TRUE(readExpression->IsHidden());

    // A dynamics kind from a file is kept as it is; kind and volume read zero-extended.
    CRecordBytes dynamicsBody = positioned(0);
    // Kind 0xFFFF lies far outside the range the constructor enforces, yet loading must not clamp
    // it. Volume 0xC350 is 50000 and would turn into -15536 if it were sign-extended.
    dynamicsBody.U16(0xFFFF).U16(0xC350).Text("sfp");
    auto dynamics = ReadBack("dyns", 9, dynamicsBody);
    auto* mark = dynamic_cast<CDynaSymbolChunk*>(dynamics.get());
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->GetKind(), 0xFFFF);
    EXPECT_EQ(mark->GetVolume(), 0xC350);
    EXPECT_EQ(mark->GetUncommonName(), "sfp");
    // Brings the width in line with the loaded text, three characters.
    mark->Update();
    EXPECT_EQ(mark->GetWidth(), 3);

    // What a mark writes reads back the same.
    CDynaSymbolChunk source(4, 9);
    source.SetVolume(123);
    source.SetUncommonName("molto");
    source.SetPitch(0x8800A80);
    source.SetHidden(true);
    CZudWriter writer;
    source.Save(writer, false);
    const std::vector<uint8_t> written = WrittenBytes(writer);
    // Save writes a complete record, while ReadBack puts its own record header with tag and id
    // before the body. The first ten bytes are therefore dropped to avoid a doubled header.
    auto again =
        ReadBack("dyns", 4, CRecordBytes().Raw(std::vector<uint8_t>(written.begin() + 10, written.end())));
    auto* copy = dynamic_cast<CDynaSymbolChunk*>(again.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetKind(), 9);
    EXPECT_EQ(copy->GetVolume(), 123);
    EXPECT_EQ(copy->GetUncommonName(), "molto");
    EXPECT_EQ(copy->GetPitch(), 0x8800A80);
    EXPECT_TRUE(copy->IsHidden());
}

TEST_F(PositionedSymbols, InsertCreatesEveryTagOfTheTableAndNothingElse) {
    CMeasure* measure = First();
    // Tags outside the table create nothing and leave the measure as it was.
    for (uint32_t tag : {MakeTag("pdv~"), MakeTag("vert")}) {
        // Both routes are tried, since creation with a history and without one must refuse the
        // same tags.
        EXPECT_EQ(InsertSimpleMeasureChunk(&direct, measure, tag, 1, 0x100), nullptr);
        transaction.Begin(44000);
        EXPECT_EQ(InsertSimpleMeasureChunk(&transaction, measure, tag, 1, 0x100), nullptr);
        transaction.End();
        EXPECT_EQ(measure->GetChunkCount(), 0);
    }
    // A transaction in which nothing was created leaves no step in the history.
    EXPECT_FALSE(history.CanUndo());

    document.settings.CreateSettingSet(false);
    // Stores 61 for kind 5, so the check below proves that an inserted mark takes its volume from
    // the document's settings.
    document.settings.AddInt(CDynaSymbolChunk::kFirstVolumeSetting + 5, false, 61);
    // Three inserts share one transaction, so a single Undo removes them together and a single
    // Redo brings them back.
    transaction.Begin(44000);
    CDynaSymbolChunk* piano = InsertDynaSymbol(&transaction, measure, 5, 0x2000);
    CPedalChunk* pedal = InsertPedal(&transaction, measure, 1, 0x3000);
    CExpressionChunk* expression = InsertExpression(&transaction, measure, 0x1000);
    transaction.End();
    ASSERT_NE(piano, nullptr);
    ASSERT_NE(pedal, nullptr);
    ASSERT_NE(expression, nullptr);
    EXPECT_EQ(piano->GetVolume(), 61);
    EXPECT_EQ(piano->GetPosition(), 0x2000);
    EXPECT_TRUE(pedal->IsDown());
    // Chunks are kept in order of position, not of insertion. The expression was added last but
    // sits at 0x1000, ahead of the dynamics mark at 0x2000 and the pedal at 0x3000.
    EXPECT_EQ(measure->GetChunk(0), expression);
    EXPECT_EQ(measure->GetChunkCount(), 3);

    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(measure->GetChunkCount(), 0);
    ASSERT_EQ(history.Redo(), 1);
    ASSERT_EQ(measure->GetChunkCount(), 3);
    // The mark is fetched from the measure again after the redo, at index 1, instead of going
    // through the pointer from before the undo.
    EXPECT_EQ(static_cast<CDynaSymbolChunk*>(measure->GetChunk(1))->GetVolume(), 61);

    // Without a history the symbols are made at once.
    CBreathChunk* breath =
        static_cast<CBreathChunk*>(InsertSimpleMeasureChunk(&direct, measure, CBreathChunk::kTag, 3, 0x7000));
    ASSERT_NE(breath, nullptr);
    // The kind 3 passed to the insert is ignored, as breath marks have only kind 0.
    EXPECT_EQ(breath->GetKind(), 0);
    EXPECT_EQ(measure->GetChunkCount(), 4);
}

TEST_F(PositionedSymbols, DeletingADynamicsMarkAndUndoingRestoresAllItsState) {
    CMeasure* measure = First();
    CDynaSymbolChunk* mark = InsertDynaSymbol(&direct, measure, 9, 0x2800);
    ASSERT_NE(mark, nullptr);
    // The id is saved now because the lookups after the deletion go by id; the old pointer is not
    // used again.
    const int32_t id = mark->GetId();
    // Each property is moved away from what the insert gave it, so a restore that merely rebuilt a
    // default mark of kind 9 would fail.
    mark->SetPitch(0x8800480);
    mark->SetVolume(111);
    mark->SetUncommonName("ffz");
    mark->SetHidden(true);

    transaction.Begin(44040);
    EXPECT_TRUE(mark->DeleteWithUndo(&transaction, 0));
    transaction.End();
    EXPECT_EQ(measure->GetChunkCount(), 0);

    ASSERT_EQ(history.Undo(), 1);
    // The mark has to return under its former id, which keeps lookups by id working after an undo.
    auto* restored = dynamic_cast<CDynaSymbolChunk*>(measure->FindChunkById(id));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetKind(), 9);
    EXPECT_EQ(restored->GetPosition(), 0x2800);
    EXPECT_EQ(restored->GetPitch(), 0x8800480);
    EXPECT_EQ(restored->GetVolume(), 111);
    EXPECT_EQ(restored->GetUncommonName(), "ffz");
    // The width agrees with the restored three-character text without the test calling Update.
    EXPECT_EQ(restored->GetWidth(), 3);
    EXPECT_TRUE(restored->IsHidden());

    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(measure->FindChunkById(id), nullptr);
}

TEST_F(PositionedSymbols, DeletingOtherSymbolsAndUndoingRestoresWordShownStateAndText) {
    CMeasure* measure = First();
    CExpressionChunk* expression = InsertExpression(&direct, measure, 0x1000);
    ASSERT_NE(expression, nullptr);
    expression->SetUncommonName("rit.");
    expression->SetPitch(0x87FFC00);
    CRehearsalChunk* rehearsal = static_cast<CRehearsalChunk*>(
        InsertSimpleMeasureChunk(&direct, measure, CRehearsalChunk::kTag, 6, 0x20));
    ASSERT_NE(rehearsal, nullptr);
    rehearsal->SetHidden(true);
    const int32_t expressionId = expression->GetId();
    const int32_t rehearsalId = rehearsal->GetId();

    // Two deletions of different classes in one transaction check that a single Undo restores
    // both.
    transaction.Begin(44040);
    EXPECT_TRUE(expression->DeleteWithUndo(&transaction, 0));
    EXPECT_TRUE(rehearsal->DeleteWithUndo(&transaction, 0));
    transaction.End();
    EXPECT_EQ(measure->GetChunkCount(), 0);

    ASSERT_EQ(history.Undo(), 1);
    auto* text = dynamic_cast<CExpressionChunk*>(measure->FindChunkById(expressionId));
    auto* mark = dynamic_cast<CRehearsalChunk*>(measure->FindChunkById(rehearsalId));
    ASSERT_NE(text, nullptr);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(text->GetText(), "rit.");
    EXPECT_EQ(text->GetPitch(), 0x87FFC00);
    EXPECT_EQ(mark->GetKind(), 6);
    EXPECT_TRUE(mark->IsHidden());

    // Without a history the deletion is immediate.
    EXPECT_TRUE(mark->DeleteWithUndo(&direct, 0));
    EXPECT_EQ(measure->FindChunkById(rehearsalId), nullptr);
}

TEST_F(PositionedSymbols, PasteCopiesKindWordTextAndVolumeWithFreshIds) {
    CMeasure* source = First();
    CMeasure* target = document.Measure(1, 0);
    CDynaSymbolChunk* mark = InsertDynaSymbol(&direct, source, 7, 0x1000);
    CExpressionChunk* expression = InsertExpression(&direct, source, 0x1800);
    ASSERT_NE(mark, nullptr);
    ASSERT_NE(expression, nullptr);
    mark->SetVolume(77);
    mark->SetUncommonName("mf espr.");
    mark->SetPitch(0x8800900);
    expression->SetUncommonName("dolce");

    // Filled by the pastes: the id of a source symbol leads to its copy.
    PasteMap pasteMap;
    transaction.Begin(44000);
    // The last argument shifts the copy along the measure: 0x1000 + 0x400 gives the 0x1400
    // expected below.
    mark->PasteCopy(target, &transaction, pasteMap, 0, 0x400);
    expression->PasteCopy(target, &transaction, pasteMap, 0, 0x400);
    transaction.End();
    auto* markCopy = dynamic_cast<CDynaSymbolChunk*>(pasteMap[mark->GetId()]);
    auto* textCopy = dynamic_cast<CExpressionChunk*>(pasteMap[expression->GetId()]);
    ASSERT_NE(markCopy, nullptr);
    ASSERT_NE(textCopy, nullptr);
    EXPECT_NE(markCopy->GetId(), mark->GetId());
    EXPECT_EQ(markCopy->GetMeasure(), target);
    EXPECT_EQ(markCopy->GetPosition(), 0x1400);
    EXPECT_EQ(markCopy->GetKind(), 7);
    EXPECT_EQ(markCopy->GetVolume(), 77);
    EXPECT_EQ(markCopy->GetUncommonName(), "mf espr.");
    EXPECT_EQ(markCopy->GetPitch(), 0x8800900);
    EXPECT_EQ(textCopy->GetText(), "dolce");
    // The test never updates the source expression's width, so the copy must have worked out its
    // own five characters.
    EXPECT_EQ(textCopy->GetWidth(), 5);

    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(target->GetChunkCount(), 0);
    // The sources were inserted without a history, so undoing the paste takes away the copies
    // alone.
    EXPECT_EQ(source->GetChunkCount(), 2);
}

TEST_F(PositionedSymbols, VolumeChangeIsOneUndoableStep) {
    CDynaSymbolChunk* mark = InsertDynaSymbol(&direct, First(), 8, 0);
    ASSERT_NE(mark, nullptr);
    // The test stores no volume settings, so kind 8 starts from its default of 95, the value Undo
    // has to return to.
    ASSERT_EQ(mark->GetVolume(), 95);
    // Called without Begin and End around it in the test, yet it must still leave exactly one step
    // to undo.
    mark->SetVolumeWithUndo(&transaction, 120);
    EXPECT_EQ(mark->GetVolume(), 120);
    ASSERT_EQ(history.Undo(), 1);
    EXPECT_EQ(mark->GetVolume(), 95);
    ASSERT_EQ(history.Redo(), 1);
    EXPECT_EQ(mark->GetVolume(), 120);
}
